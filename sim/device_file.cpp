/*
 * Turns a JSON description of simulated devices into DeviceEntry values and puts them on a bus.
 * Loading reads the whole file and hands its text to the parser, which checks each field before
 * using it and stops at the first problem with a message saying where it lies. The caller's list
 * is replaced only when the whole text is good. Adding to the bus is a separate step that uses up
 * the entries.
 */
#include "sim/device_file.h"

#include <json/reader.h>
#include <json/value.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string_view>

namespace tolv::sim {
namespace {

// A number as an integer or a text, "0x" and hexadecimal digits or plain decimal digits,
// within [0, max]. A leading 0 does not mean octal: "0100" is one hundred.
bool ReadNumber(const Json::Value& v, uint32_t max, uint32_t& out) {
    // out is set before the range test, so after a false result it may hold a number beyond max;
    // callers must not use it.
    if (v.isUInt()) {
        out = v.asUInt();
        return out <= max;
    }
    // Negative numbers, fractions, booleans and null all end here.
    if (!v.isString()) return false;
    const std::string whole = v.asString();
    std::string_view text = whole;
    unsigned base = 10;
    // A bare "0x" is too short for this branch, is read as decimal and fails at the x.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) return false;
    uint64_t value = 0;
    for (const char c : text) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return false;  // signs, spaces and other letters are not numbers here
        }
        // value is at most max before each step, so 64 bits cannot overflow. "0x1209" goes 1, 18,
        // 288, 4617; with a max of 65535, "65536" is refused at its last digit.
        value = value * base + digit;
        if (value > max) return false;
    }
    out = static_cast<uint32_t>(value);
    return true;
}

// A missing key and an explicit null look the same here. If the number is optional, both succeed
// and leave out alone, so the caller's starting value is the default.
bool Number(const Json::Value& object, const char* key, uint32_t max, uint32_t& out, bool required,
            const std::string& where, std::string& error) {
    const Json::Value& v = object[key];
    if (v.isNull() && !required) return true;
    if (!ReadNumber(v, max, out)) {
        error = where + ": \"" + key + "\" must be a number from 0 to " + std::to_string(max);
        return false;
    }
    return true;
}

}  // namespace

bool ParseDeviceFile(std::string_view text, std::vector<DeviceEntry>& out, std::string& error) {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string parseErrors;
    bool parsed = false;
    try {
        parsed = reader->parse(text.data(), text.data() + text.size(), &root, &parseErrors);
    } catch (const Json::Exception& e) {
        // The parser throws, rather than fails, on nesting beyond its stack limit.
        parseErrors = e.what();
    }
    if (!parsed) {
        error = "device file is not JSON: " + parseErrors;
        return false;
    }
    // The object test must come first, as looking up a key in an array or a plain value makes the
    // JSON library throw.
    if (!root.isObject() || !root["devices"].isArray()) {
        error = "device file: a \"devices\" array is needed";
        return false;
    }
    const Json::Value& descriptors = root["descriptors"];
    if (!descriptors.isNull() && !descriptors.isObject()) {
        error = "device file: \"descriptors\" must be an object";
        return false;
    }
    // Collected apart from out, so an error in a later device leaves the caller's list untouched.
    std::vector<DeviceEntry> entries;
    for (Json::ArrayIndex d = 0; d < root["devices"].size(); ++d) {
        const Json::Value& dev = root["devices"][d];
        std::string where = "device file: devices[" + std::to_string(d) + "]";
        if (!dev.isObject() || !dev["name"].isString() || dev["name"].asString().empty()) {
            error = where + ": an object with a \"name\" is needed";
            return false;
        }
        DeviceEntry entry;
        entry.setup.name = dev["name"].asString();
        where += " (\"" + entry.setup.name + "\")";
        // Both ids are required, while version stays 0 if absent. The limit of 0xFFFF means the
        // casts below lose nothing.
        uint32_t vid = 0, pid = 0, version = 0;
        if (!Number(dev, "vendorId", 0xFFFF, vid, true, where, error) ||
            !Number(dev, "productId", 0xFFFF, pid, true, where, error) ||
            !Number(dev, "version", 0xFFFF, version, false, where, error)) {
            return false;
        }
        entry.setup.vendorId = static_cast<uint16_t>(vid);
        entry.setup.productId = static_cast<uint16_t>(pid);
        entry.setup.version = static_cast<uint16_t>(version);
        // Unlike the optional numbers, a serial given as null is an error, since the key is
        // present but holds no text. The same goes for "plugged" and "model".
        if (dev.isMember("serial")) {
            if (!dev["serial"].isString()) {
                error = where + ": \"serial\" must be a text";
                return false;
            }
            entry.setup.serial = dev["serial"].asString();
        }
        if (dev.isMember("plugged")) {
            if (!dev["plugged"].isBool()) {
                error = where + ": \"plugged\" must be true or false";
                return false;
            }
            entry.plugged = dev["plugged"].asBool();
        }
        const Json::Value& interfaces = dev["interfaces"];
        if (!interfaces.isArray() || interfaces.empty()) {
            error = where + ": an \"interfaces\" array is needed";
            return false;
        }
        for (Json::ArrayIndex i = 0; i < interfaces.size(); ++i) {
            const Json::Value& itf = interfaces[i];
            const std::string at = where + ": interfaces[" + std::to_string(i) + "]";
            if (!itf.isObject() || !itf["descriptor"].isString()) {
                error = at + ": an object with a \"descriptor\" is needed";
                return false;
            }
            InterfaceSetup setup;
            // An interface without a number takes its place in the array, so the third one gets 2.
            uint32_t number = i;
            if (!Number(itf, "number", 0xFF, number, false, at, error)) return false;
            setup.number = static_cast<uint8_t>(number);
            std::string hex = itf["descriptor"].asString();
            // The table of named descriptors is tried first, so a name wins even if it could be
            // read as hexadecimal itself. The text found is not looked up again: one name cannot
            // refer to another.
            if (descriptors.isObject() && descriptors.isMember(hex)) {
                if (!descriptors[hex].isString()) {
                    error = "device file: descriptor \"" + hex + "\" must be a text";
                    return false;
                }
                hex = descriptors[hex].asString();
            }
            // An empty result is refused as well, so no interface is set up without descriptor
            // bytes.
            if (!hid::ParseHexBytes(hex, setup.descriptor) || setup.descriptor.empty()) {
                error = at + ": \"descriptor\" is neither hexadecimal bytes nor a named descriptor";
                return false;
            }
            if (itf.isMember("model")) {
                if (!itf["model"].isString()) {
                    error = at + ": \"model\" must be a text";
                    return false;
                }
                // Only copied here; whether a model of that name is registered is not checked
                // while parsing.
                setup.model = itf["model"].asString();
            }
            entry.setup.interfaces.push_back(std::move(setup));
        }
        entries.push_back(std::move(entry));
    }
    out = std::move(entries);
    return true;
}

bool LoadDeviceFile(const std::filesystem::path& path, std::vector<DeviceEntry>& out, std::string& error) {
    // Opened as binary so that the parser gets the file's bytes without newline translation.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read device file " + path.string();
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file gives empty text, which the parser turns into an error like any other bad
    // input. The path is put before the message because the parser knows only the text.
    if (!ParseDeviceFile(text.str(), out, error)) {
        error = path.string() + ": " + error;
        return false;
    }
    return true;
}

// Stops at the first device the bus refuses, with the bus's message in error. Devices added before
// it are not removed, so a false result can leave the bus partly filled.
bool AddDevices(Bus& bus, const ModelRegistry& models, std::vector<DeviceEntry> entries, std::string& error) {
    for (DeviceEntry& e : entries) {
        const bool plugged = e.plugged;
        if (!bus.Add(std::move(e.setup), models, plugged, error)) return false;
    }
    return true;
}

}  // namespace tolv::sim

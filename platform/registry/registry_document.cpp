/*
 * Turns the registry file's JSON text into a Document in memory and back. Parse rejects the whole
 * text when its outer shape is wrong, but skips single bad keys and values and reports them in
 * dropped. In memory, keys and values are found by their folded names and carry their written
 * spelling beside them; Serialize writes just the spelling, and Parse folds it again. A new kind
 * of value has to be added to both.
 */
#include "platform/registry/registry_document.h"

#include <json/json.h>

#include <memory>

#include "platform/base/text.h"

namespace tolv::registry {
namespace {

// Serialize writes the format and version and Parse demands an exact match; changing either makes
// files already on disk count as damaged, and the next write sets them aside.
constexpr const char* kFormat = "tolv-registry";
constexpr int kVersion = 1;

bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

}  // namespace

std::wstring TidyPath(std::wstring_view path) {
    std::wstring out;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find(L'\\', i);
        if (j == std::wstring_view::npos) j = path.size();
        if (j > i) {
            if (!out.empty()) out += L'\\';
            out.append(path.substr(i, j - i));
        }
        i = j + 1;
    }
    return out;
}

std::optional<Document> Parse(std::string_view bytes, std::string* error, std::vector<std::string>* dropped) {
    const auto drop = [dropped](std::string what) {
        if (dropped) dropped->push_back(std::move(what));
    };
    if (bytes.size() > kMaxFileSize) {
        Fail(error, "registry file larger than " + std::to_string(kMaxFileSize) + " bytes");
        return std::nullopt;
    }
    Json::CharReaderBuilder builder;
    Json::Value settings;
    Json::CharReaderBuilder::strictMode(&settings);
    // strictMode fills in the stack limit along with the other settings, so this one has to be set
    // after it.
    settings["stackLimit"] = 64;
    builder.settings_ = settings;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string why;
    bool parsed = false;
    try {
        parsed = reader->parse(bytes.data(), bytes.data() + bytes.size(), &root, &why);
    } catch (const Json::Exception& e) {
        // The parser throws, rather than fails, on nesting beyond the stack limit.
        why = e.what();
    }
    if (!parsed) {
        Fail(error, "registry file is not valid JSON: " + why);
        return std::nullopt;
    }
    // The object test comes first because looking up a member by name in an array or a number
    // throws, and the handler above no longer applies here.
    if (!root.isObject() || !root["format"].isString() || root["format"].asString() != kFormat) {
        Fail(error, "registry file does not name its format");
        return std::nullopt;
    }
    if (!root["version"].isInt() || root["version"].asInt() != kVersion) {
        Fail(error, "registry file has an unknown version");
        return std::nullopt;
    }
    const Json::Value& keys = root["keys"];
    if (!keys.isObject()) {
        Fail(error, "registry file has no key table");
        return std::nullopt;
    }
    Document doc;
    for (const auto& keyName : keys.getMemberNames()) {
        const Json::Value& values = keys[keyName];
        const std::wstring path = TidyPath(Utf8ToWide(keyName));
        if (!values.isObject()) {
            drop("key \"" + keyName + "\" is not a table of values");
            continue;
        }
        // Names that differ only in ASCII case or extra backslashes meet in one key: the first
        // spelling stays and the values are merged, a later one replacing an earlier one of the
        // same name.
        Key& key = doc.keys[FoldAscii(path)];
        if (key.name.empty()) key.name = path;
        for (const auto& valueName : values.getMemberNames()) {
            const Json::Value& v = values[valueName];
            Value value;
            // isUInt takes 0 to 4294967295, so a dword of -1 or 4294967296 is dropped.
            if (v.isObject() && v.size() == 1 && v["dword"].isUInt()) {
                value.type = Value::Type::Dword;
                value.dword = v["dword"].asUInt();
            } else if (v.isObject() && v.size() == 1 && v["string"].isString()) {
                value.type = Value::Type::String;
                value.text = Utf8ToWide(v["string"].asString());
            } else {
                drop("value \"" + valueName + "\" of key \"" + keyName + "\" is neither a dword nor a string");
                continue;
            }
            const std::wstring name = Utf8ToWide(valueName);
            key.values[FoldAscii(name)] = {name, std::move(value)};
        }
    }
    return doc;
}

std::string Serialize(const Document& doc) {
    Json::Value root(Json::objectValue);
    root["format"] = kFormat;
    root["version"] = kVersion;
    Json::Value& keys = root["keys"] = Json::Value(Json::objectValue);
    for (const auto& [folded, key] : doc.keys) {
        // A key without values is written as an empty table, so one made by Create is still there
        // after a reload.
        Json::Value& values = keys[WideToUtf8(key.name)] = Json::Value(Json::objectValue);
        for (const auto& [vfolded, entry] : key.values) {
            Json::Value v(Json::objectValue);
            if (entry.second.type == Value::Type::Dword) {
                v["dword"] = entry.second.dword;
            } else {
                v["string"] = WideToUtf8(entry.second.text);
            }
            values[WideToUtf8(entry.first)] = v;
        }
    }
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "  ";
    return Json::writeString(writer, root) + "\n";
}

}  // namespace tolv::registry

#include "upgrade_package/package_config.h"

#include <json/reader.h>

#include <memory>

#include "platform/base/text.h"

namespace halvane {

std::array<std::wstring, kTextCount> PackageConfig::DefaultTexts() {
    // Only the two texts the program shows have defaults of their own.
    std::array<std::wstring, kTextCount> texts;
    texts[TEXT_EXE_ERR] = L"exe内部错误";
    texts[TEXT_PROGRAMMING] = L"正在编程，不能退出程序! ";
    return texts;
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

uint16_t HexWordValue(std::string_view text) {
    uint16_t v = 0;
    for (const char c : text) v = static_cast<uint16_t>(v << 4 | HexDigit(c));
    return v;
}

// A member of an object as text: empty when the holder is no object or the member no text.
std::string TextMember(const Json::Value& holder, std::string_view key) {
    if (!holder.isObject()) return {};
    const Json::Value& v = holder[std::string(key)];
    return v.isString() ? v.asString() : std::string();
}

// true and false, and a number that is not 0; anything else reads as false.
bool FlagMember(const Json::Value& holder, const char* key) {
    if (!holder.isObject()) return false;
    const Json::Value& v = holder[key];
    if (v.isBool()) return v.asBool();
    if (v.isNumeric()) return v.asDouble() != 0.0;
    return false;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

}  // namespace

bool IsHexWord(std::string_view text) {
    if (text.size() != 4) return false;
    for (const char c : text) {
        if (HexDigit(c) < 0) return false;
    }
    return true;
}

Json::Value ParseConfigDocument(std::string_view text) {
    if (text.empty()) return Json::Value();
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // A package resource is small; deeper nesting than this is no configuration.
    builder["stackLimit"] = 64;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value document;
    std::string errors;
    try {
        if (!reader->parse(text.data(), text.data() + text.size(), &document, &errors)) return Json::Value();
    } catch (const std::exception&) {
        return Json::Value();
    }
    return document;
}

PackageConfig ReadPackageConfig(const Json::Value& document, PackageConfig config) {
    const Json::Value none;
    const Json::Value& device = document.isObject() && document["device"].isObject() ? document["device"] : none;

    struct IdKey {
        const char* key;
        uint16_t PackageConfig::*member;
    };
    for (const IdKey& k : {IdKey{"device_VID", &PackageConfig::deviceVid}, IdKey{"device_PID", &PackageConfig::devicePid},
                           IdKey{"boot_VID", &PackageConfig::bootVid}, IdKey{"boot_PID", &PackageConfig::bootPid}}) {
        const std::string text = TextMember(device, k.key);
        if (IsHexWord(text)) config.*k.member = HexWordValue(text);
    }
    config.radioRevText = TextMember(device, "device_54LXX_REV");
    if (IsHexWord(config.radioRevText)) config.radioRev = HexWordValue(config.radioRevText);
    config.highSpeedRevText = TextMember(device, "device_16D03A_REV");
    if (IsHexWord(config.highSpeedRevText)) config.highSpeedRev = HexWordValue(config.highSpeedRevText);
    config.automatic_upgrade = FlagMember(device, "automatic_upgrade");
    config.Hide_Window = FlagMember(device, "Hide_Window");

    config.language = TextMember(device, "language");
    if (!EqualsIgnoringCase(config.language, "English") && !EqualsIgnoringCase(config.language, "Chinese")) return config;
    // The object is looked up by the name as written, so "english" finds no "English" object
    // and every text becomes empty.
    const Json::Value& texts = document.isObject() ? document[config.language] : none;
    for (size_t i = 0; i < kTextCount; ++i) config.texts[i] = tolv::Utf8ToWide(TextMember(texts, kTextKeys[i]));
    config.textsFromLanguage = true;
    return config;
}

}  // namespace halvane

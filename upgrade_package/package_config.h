#pragma once
// Halvane's package configuration: the JSON text of its "DOWNLOAD" resource 138, read into the
// ids of the device and its bootloader, the revisions of the package's two images, the two
// modes and the texts of the chosen language. Pure: text in, configuration out.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <json/value.h>

namespace halvane {

// The 30 configurable texts, in the order they are read.
inline constexpr size_t kTextCount = 30;
inline constexpr std::array<std::string_view, kTextCount> kTextKeys = {
    "TEXT_DIG_TITLE",   "TEXT_PASS_TITLE",     "TEXT_BOOT_TITLE",     "TEXT_LOAD_TITLE",  "TEXT_INIT_ERROR",
    "TEXT_PLEASE_DEVICE", "TEXT_FUNC_PUSH",    "TEXT_FUNC_PULL",      "TEXT_BOOT_PUSH",   "TEXT_BOOT_PULL",
    "TEXT_EXE_ERR",     "TEXT_FILE_ERR",       "TEXT_PROGRAMMING",    "TEXT_DOWN_MAX",    "NOTICE",
    "UPDATED_FILE",     "PATCH_NOTES",         "UPDATE_NOW",          "NO_THANKS",        "DEVICE_FW_REV",
    "SOFT_FW_REV",      "UPDATE_TISHI",        "TEXT_UPDATE",         "TEXT_UPDATE1",     "TEXT_UPDATE_ING",
    "TEXT_DEVICE_LOST", "TEXT_DEVICE_UNKNOW",  "TEXT_PRODUCT_UNKNOW", "TEXT_UPDATE_PASS", "TEXT_UPDATE_NG",
};
// The two texts the program shows.
inline constexpr size_t TEXT_EXE_ERR = 10;
inline constexpr size_t TEXT_PROGRAMMING = 12;
static_assert(kTextKeys[TEXT_EXE_ERR] == "TEXT_EXE_ERR" && kTextKeys[TEXT_PROGRAMMING] == "TEXT_PROGRAMMING");

struct PackageConfig {
    // 0 until configured by exactly four hexadecimal digits.
    uint16_t deviceVid = 0;
    uint16_t devicePid = 0;
    uint16_t bootVid = 0;
    uint16_t bootPid = 0;
    // Shown as given; also kept as numbers when they are four hex digits (never compared).
    std::string radioRevText;      // "device_54LXX_REV"
    std::string highSpeedRevText;  // "device_16D03A_REV"
    uint16_t radioRev = 0;
    uint16_t highSpeedRev = 0;
    bool automatic_upgrade = false;  // "automatic_upgrade"
    bool Hide_Window = false;        // "Hide_Window"
    std::string language;
    // The defaults until a language object replaced them all.
    std::array<std::wstring, kTextCount> texts = DefaultTexts();
    bool textsFromLanguage = false;

    static std::array<std::wstring, kTextCount> DefaultTexts();
};

// Exactly four characters, each 0-9, a-f or A-F.
bool IsHexWord(std::string_view text);

// The document of the configuration text; null for an empty text or one that does not parse
// as JSON.
Json::Value ParseConfigDocument(std::string_view text);
// Reads a document into a configuration that starts from `base` (its members stay where a
// key is missing or not usable).
PackageConfig ReadPackageConfig(const Json::Value& document, PackageConfig base = {});

}  // namespace halvane

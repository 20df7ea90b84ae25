#pragma once
// Packed records that panels, profile documents and devices hand to one another by value.
// Their byte layouts are fixed: settings blocks and the light engines index them byte by
// byte, and several travel as 32-bit words. Multi-byte fields are little-endian.
#include <json/value.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#pragma pack(push, 1)

struct KeyFunction {
    uint16_t id;      // position in a key list, a table row or a virtual-key code
    uint8_t type;     // function type code
    uint8_t param1;
    uint8_t param2;
    uint8_t param3;   // not kept in profile files

    // Type and the first two parameters decide what a key does; id and param3 do not.
    bool Equals(const KeyFunction& other) const;
};
static_assert(sizeof(KeyFunction) == 6);

struct KeyEntry {
    KeyFunction current;
    KeyFunction defaults;  // what the key does on a fresh device
};
static_assert(sizeof(KeyEntry) == 12);

struct LightInfo {
    uint8_t mode;          // "SelectItem"
    uint8_t brightness;    // "Light", 0-4
    uint8_t speed;         // "Speed", 0-4
    uint8_t direction;     // "Fx"
    uint8_t multiColor;    // "MultiColor"
    uint8_t red;           // "Red"
    uint8_t green;         // "Green"
    uint8_t blue;          // "Blue"
    uint8_t reserved[3];   // carried unchanged
    uint8_t qrlxMode;      // "QRLXLedMode"
    uint8_t customGroup;   // "CustomGroup"
    uint8_t oldMode;       // "OldLedmode"

    // Words 0-2 are 32-bit; word 3 is 16-bit (upper half zero when passed in 32 bits).
    std::array<uint32_t, 4> ToWords() const;
    static LightInfo FromWords(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3);
};
static_assert(sizeof(LightInfo) == 14);

struct AudioLightInfo {
    uint8_t audioMode;                 // "AudioMode"
    uint8_t bkRed, bkGreen, bkBlue;    // "BkColorR", "BkColorG", "BkColorB"
    uint8_t fgRed, fgGreen, fgBlue;    // "FgColorR", "FgColorG", "FgColorB"
    uint8_t sevenColor;                // "7ColorFlags"
    uint8_t colorType;                 // "ColorTypeFlags": 1 foreground, 0 background

    // Words 0 and 1, then colorType as a byte.
    std::array<uint32_t, 2> ToWords() const;
    static AudioLightInfo FromWords(uint32_t w0, uint32_t w1, uint8_t colorType);
};
static_assert(sizeof(AudioLightInfo) == 9);

struct LightListEntry {
    uint8_t mode;          // "LEDREGMode"
    uint8_t brightness;    // "LEDBrightness"
    uint8_t speed;         // "LEDSpeed"
    uint8_t direction;     // "LEDDirection", 0 or 1
    uint8_t multiColor;    // "LEDMultiColor", 0 or 1
    uint8_t red, green, blue;
    uint8_t reserved1[2];
    uint8_t present;       // 1 when the JSON entry was an object, 0 when it was null
    uint8_t reserved2[3];
};
static_assert(sizeof(LightListEntry) == 14);

struct LedEffectStep {
    LightInfo light;       // bytes 0-7 from the step; 8-13 zero
    uint8_t reserved[2];
    int32_t time;          // "Time": how long the step lasts, ms
    int32_t cycle;         // "Cyle": carried, unused by the players
};
static_assert(sizeof(LedEffectStep) == 24);

struct DpiStage {
    uint8_t enabled;       // "StageActive"
    uint8_t separateXY;    // "StageXY"
    uint16_t dpiX;         // "StageDPIX"
    uint16_t dpiY;         // "StageDPIY"
    uint8_t red, green, blue;  // "StageColorR", "StageColorG", "StageColorB"
};
static_assert(sizeof(DpiStage) == 9);

struct MacroEvent {
    uint16_t delay;  // ms
    uint8_t kind;    // event type, bit 7 set for a press
    uint8_t code;    // key or button code
};
static_assert(sizeof(MacroEvent) == 4);

#pragma pack(pop)

static_assert(offsetof(LightInfo, qrlxMode) == 11 && offsetof(LightInfo, oldMode) == 13);
static_assert(offsetof(LightListEntry, present) == 10);
static_assert(offsetof(LedEffectStep, time) == 16 && offsetof(LedEffectStep, cycle) == 20);
static_assert(offsetof(DpiStage, red) == 6);

inline constexpr uint8_t MACRO_EVENT_PRESSED = 0x80;

// A macro event's "Delay" in ms: its text form (a number is written out first), leading
// white space and a sign allowed, the leading digits read; no digits or a negative value
// give 0, and only the low 16 bits count. The editor and the device write share it, so an
// event shows the delay the device plays.
uint16_t ParseMacroDelay(const Json::Value& delay);
// The same reading before the cut to 16 bits (capped at INT32_MAX): the editor shows a delay
// above 65535 as 65535 rather than by its low bits.
uint32_t MacroDelayValue(const Json::Value& delay);

// One element of a macro file's event list as the device stores it. Always true.
bool ParseMacroAction(const Json::Value& element, MacroEvent& out);

// Fills out.size() entries from a "LightList" array. Always true.
bool ParseLedRecords(const Json::Value& array, std::span<LightListEntry> out);
// The same into count entries at out.
inline bool ParseLedRecords(const Json::Value& array, LightListEntry* out, size_t count) {
    return ParseLedRecords(array, std::span<LightListEntry>(out, out ? count : 0));
}

void ZeroBytes(void* buffer, size_t count);

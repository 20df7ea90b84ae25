/*
 * Converts device records between byte fields, 32-bit words and JSON. The light records pack their
 * fields lowest byte first and FromWords undoes ToWords, so a change to one side must be made in
 * the other. Macro elements and light lists are read through shared JSON helpers, and numbers are
 * cut to the width of the field that stores them. The functions keep no state between calls.
 */
#include "core/device_records.h"

#include <algorithm>
#include <cstring>

#include "core/json_value.h"

bool KeyFunction::Equals(const KeyFunction& other) const {
    return type == other.type && param1 == other.param1 && param2 == other.param2;
}

// Fields fill each word from the low byte up: mode 1, brightness 4, speed 2 and direction 0 give
// 0x00020401 as word 0. Each byte is widened to unsigned 32 bits before the shift, since a
// promoted int would run into its sign bit at << 24.
std::array<uint32_t, 4> LightInfo::ToWords() const {
    return {
        static_cast<uint32_t>(mode) | static_cast<uint32_t>(brightness) << 8 |
            static_cast<uint32_t>(speed) << 16 | static_cast<uint32_t>(direction) << 24,
        static_cast<uint32_t>(multiColor) | static_cast<uint32_t>(red) << 8 |
            static_cast<uint32_t>(green) << 16 | static_cast<uint32_t>(blue) << 24,
        static_cast<uint32_t>(reserved[0]) | static_cast<uint32_t>(reserved[1]) << 8 |
            static_cast<uint32_t>(reserved[2]) << 16 | static_cast<uint32_t>(qrlxMode) << 24,
        static_cast<uint32_t>(customGroup) | static_cast<uint32_t>(oldMode) << 8,
    };
}

LightInfo LightInfo::FromWords(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    auto byte = [](uint32_t w, int n) { return static_cast<uint8_t>(w >> (8 * n)); };
    LightInfo info{};
    info.mode = byte(w0, 0);
    info.brightness = byte(w0, 1);
    info.speed = byte(w0, 2);
    info.direction = byte(w0, 3);
    info.multiColor = byte(w1, 0);
    info.red = byte(w1, 1);
    info.green = byte(w1, 2);
    info.blue = byte(w1, 3);
    info.reserved[0] = byte(w2, 0);
    info.reserved[1] = byte(w2, 1);
    info.reserved[2] = byte(w2, 2);
    info.qrlxMode = byte(w2, 3);
    info.customGroup = byte(w3, 0);  // the upper half of word 3 is ignored
    info.oldMode = byte(w3, 1);
    return info;
}

// Eight of the nine fields fill the two words; colorType is not among them and must be handed to
// FromWords separately.
std::array<uint32_t, 2> AudioLightInfo::ToWords() const {
    return {
        static_cast<uint32_t>(audioMode) | static_cast<uint32_t>(bkRed) << 8 |
            static_cast<uint32_t>(bkGreen) << 16 | static_cast<uint32_t>(bkBlue) << 24,
        static_cast<uint32_t>(fgRed) | static_cast<uint32_t>(fgGreen) << 8 |
            static_cast<uint32_t>(fgBlue) << 16 | static_cast<uint32_t>(sevenColor) << 24,
    };
}

AudioLightInfo AudioLightInfo::FromWords(uint32_t w0, uint32_t w1, uint8_t colorType) {
    auto byte = [](uint32_t w, int n) { return static_cast<uint8_t>(w >> (8 * n)); };
    // The values are matched by position, so they must follow the order in which the struct
    // declares its fields.
    return AudioLightInfo{byte(w0, 0), byte(w0, 1), byte(w0, 2), byte(w0, 3), byte(w1, 0),
                          byte(w1, 1), byte(w1, 2), byte(w1, 3), colorType};
}

uint32_t MacroDelayValue(const Json::Value& delay) {
    const std::string text = JsonScalarText(delay);
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // Capping at every digit keeps a long number from overflowing. Reading stops at the first
        // other character, so the text "12.5" gives 12.
        value = std::min<int64_t>(value * 10 + (text[i] - '0'), INT32_MAX);
    }
    if (negative) return 0;
    return static_cast<uint32_t>(value);
}

uint16_t ParseMacroDelay(const Json::Value& delay) {
    // A delay of 70000 becomes 4464.
    return static_cast<uint16_t>(MacroDelayValue(delay));  // only the low 16 bits travel
}

bool ParseMacroAction(const Json::Value& element, MacroEvent& out) {
    const bool pressed = JsonString(element, "Action") == "down";
    out.code = static_cast<uint8_t>(JsonInt(element, "Button"));
    out.delay = ParseMacroDelay(JsonMember(element, "Delay"));
    out.kind = static_cast<uint8_t>(JsonInt(element, "Type"));
    // Added after Type is stored, because that assignment would erase the bit. With type 1, "down"
    // gives 0x81 and any other action 0x01.
    if (pressed) out.kind |= MACRO_EVENT_PRESSED;
    return true;
}

bool ParseLedRecords(const Json::Value& array, std::span<LightListEntry> out) {
    for (size_t i = 0; i < out.size(); ++i) {
        LightListEntry& entry = out[i];
        entry = LightListEntry{};
        const Json::Value& e = JsonElement(array, static_cast<Json::ArrayIndex>(i));
        // The entry was reset above, so a null element leaves present at 0 and nothing of the
        // slot's earlier content.
        if (e.isNull()) continue;
        entry.present = 1;
        // The casts keep only the low eight bits: 300 would be stored as 44.
        entry.mode = static_cast<uint8_t>(JsonInt(e, "LEDREGMode"));
        entry.brightness = static_cast<uint8_t>(JsonInt(e, "LEDBrightness"));
        entry.speed = static_cast<uint8_t>(JsonInt(e, "LEDSpeed"));
        entry.direction = JsonBool(e, "LEDDirection") ? 1 : 0;
        entry.multiColor = JsonBool(e, "LEDMultiColor") ? 1 : 0;
        entry.red = static_cast<uint8_t>(JsonInt(e, "red"));
        entry.green = static_cast<uint8_t>(JsonInt(e, "green"));
        entry.blue = static_cast<uint8_t>(JsonInt(e, "blue"));
    }
    return true;
}

void ZeroBytes(void* buffer, size_t count) {
    if (buffer && count) std::memset(buffer, 0, count);
}

#include "devices/keyboard/keyboard_settings_block.h"

#include <algorithm>
#include <cstdlib>

namespace {

uint16_t ReadWord(std::span<const uint8_t> block, size_t at) { return uint16_t(block[at] | block[at + 1] << 8); }

void WriteWord(KeyboardSettingsBlock& block, size_t at, uint16_t value) {
    block[at] = uint8_t(value);
    block[at + 1] = uint8_t(value >> 8);
}

// A stored word is a signed number; the host keeps its magnitude, times the factor, within the
// limit its controls take (a device that stores more is brought back inside).
uint16_t Magnitude(uint16_t stored, int factor, int limit) {
    const int value = std::abs(int(int16_t(stored))) * factor;
    return uint16_t(std::min(value, limit));
}

uint16_t Negated(int value) { return uint16_t(int16_t(-value)); }

}  // namespace

uint16_t EncodeRemoteHorizontal(uint16_t value) { return value; }
uint16_t EncodeRemoteVertical(uint16_t value) { return Negated(value / 2); }
uint16_t EncodeRemoteUpward(uint16_t value) { return uint16_t(value / 3); }
uint16_t EncodeRemoteDownward(uint16_t value) { return Negated(value / 3); }
uint16_t DecodeRemoteHorizontal(uint16_t stored) { return Magnitude(stored, 1, KB_REMOTE_LIMIT_PLUS); }
uint16_t DecodeRemoteVertical(uint16_t stored) { return Magnitude(stored, 2, KB_REMOTE_LIMIT_MINUS); }
uint16_t DecodeRemoteUpward(uint16_t stored) { return Magnitude(stored, 3, KB_REMOTE_LIMIT_PLUS); }
uint16_t DecodeRemoteDownward(uint16_t stored) { return Magnitude(stored, 3, KB_REMOTE_LIMIT_MINUS); }

KeyboardBlockReading DecodeKeyboardSettingsBlock(std::span<const uint8_t, KEYBOARD_SETTINGS_BLOCK_SIZE> block,
                                                 uint8_t profile, std::span<const int> modeCodes) {
    KeyboardBlockReading r;
    std::copy(block.begin(), block.end(), r.kept.begin());
    KeyboardSettingsBlock& b = r.kept;
    b[KB_BYTE_PROFILE] = profile;
    // The device's mode code becomes the host's mode, the code's position in the list; a code
    // the list does not have stays as it is.
    const auto code = std::find(modeCodes.begin(), modeCodes.end(), int(b[KB_BYTE_MODE]));
    if (code != modeCodes.end()) b[KB_BYTE_MODE] = uint8_t(code - modeCodes.begin());
    b[KB_BYTE_CLEARED] = 0;

    KeyboardSettingsRecord& rec = r.record;
    rec[KB_RECORD_PROFILE] = profile;
    rec[KB_RECORD_MODE] = b[KB_BYTE_MODE];
    rec[2] = b[KB_BYTE_LIGHT];
    // A speed byte beyond the levels (a keyboard that lies) is read as the slowest level, so
    // no speed row is indexed past its end.
    rec[3] = uint8_t(KB_SPEED_INVERT - std::min(b[KB_BYTE_SPEED], KB_SPEED_INVERT));
    rec[4] = b[KB_BYTE_FX];
    for (size_t i = 0; i < 4; ++i) rec[5 + i] = b[KB_BYTE_MULTICOLOR + i];
    rec[KB_RECORD_QRLX_MODE] = b[KB_BYTE_QRLX_MODE];
    rec[KB_RECORD_CUSTOM_GROUP] = b[KB_BYTE_CUSTOM_GROUP];

    r.key6Flag = b[KB_BYTE_KEY6FLAG];
    r.winFlag = b[KB_BYTE_WINFLAG];
    r.wFlag = b[KB_BYTE_WFLAG];
    r.polling = b[KB_BYTE_POLLING_RATE];
    r.remoteHorizontal = DecodeRemoteHorizontal(ReadWord(b, KB_BYTE_REMOTE_HORIZONTAL));
    r.remoteVertical = DecodeRemoteVertical(ReadWord(b, KB_BYTE_REMOTE_VERTICAL));
    r.remoteUpward = DecodeRemoteUpward(ReadWord(b, KB_BYTE_REMOTE_UPWARD));
    r.remoteDownward = DecodeRemoteDownward(ReadWord(b, KB_BYTE_REMOTE_DOWNWARD));
    return r;
}

void TakeKeyboardBlockStages(const KeyboardBlockReading& r, KeyboardSystemStages& s) {
    s.Key6Flag = r.key6Flag;
    s.WinFlag = r.winFlag;
    s.WFlag = r.wFlag;
    s.PollingRate = r.polling;
    s.RemoteHorizontalPositioning = r.remoteHorizontal;
    s.RemoteVerticalPositioning = r.remoteVertical;
    s.RemoteUpwardDisplacement = r.remoteUpward;
    s.RemoteDownwardDisplacement = r.remoteDownward;
}

uint8_t KeyboardBlockMode(const KeyboardSettingsRecord& record, uint8_t hostMode) {
    return record[KB_RECORD_MODE] == KB_LIGHT_KEEP ? hostMode : record[KB_RECORD_MODE];
}

KeyboardSettingsBlock EncodeKeyboardSettingsBlock(const KeyboardSettingsBlock& kept, const LightInfo& light,
                                                  const KeyboardSystemStages& stages, std::span<const int> modeCodes,
                                                  bool remoteModel) {
    KeyboardSettingsBlock b = kept;
    b[KB_BYTE_WFLAG] = uint8_t(stages.WFlag);
    b[KB_BYTE_KEY6FLAG] = uint8_t(stages.Key6Flag);
    b[KB_BYTE_WINFLAG] = uint8_t(stages.WinFlag);
    // Only one of the keyboard's rates is sent; any other number (an imported profile's) leaves
    // the keyboard's own rate as it is.
    if (stages.PollingRate <= KB_POLLING_RATE_MAX) b[KB_BYTE_POLLING_RATE] = uint8_t(stages.PollingRate);
    if (remoteModel) {
        WriteWord(b, KB_BYTE_REMOTE_HORIZONTAL, EncodeRemoteHorizontal(stages.RemoteHorizontalPositioning));
        WriteWord(b, KB_BYTE_REMOTE_VERTICAL, EncodeRemoteVertical(stages.RemoteVerticalPositioning));
        WriteWord(b, KB_BYTE_REMOTE_UPWARD, EncodeRemoteUpward(stages.RemoteUpwardDisplacement));
        WriteWord(b, KB_BYTE_REMOTE_DOWNWARD, EncodeRemoteDownward(stages.RemoteDownwardDisplacement));
    }
    // A mode past the list (a user light sequence) has no code: it goes as it is, the inverse
    // of the read, which keeps a code the list does not know.
    const int code = light.mode < modeCodes.size() ? modeCodes[light.mode] : int(light.mode);
    b[KB_BYTE_MODE] = code == KB_LIGHT_HELPER_COLOUR || code == KB_LIGHT_MUSIC ? KB_LIGHT_KEEP : uint8_t(code);
    b[KB_BYTE_LIGHT] = light.brightness;
    // A speed past the levels is sent as the slowest level, the inverse of the read.
    b[KB_BYTE_SPEED] = uint8_t(KB_SPEED_INVERT - std::min(light.speed, KB_SPEED_INVERT));
    b[KB_BYTE_FX] = light.direction;
    b[KB_BYTE_MULTICOLOR] = light.multiColor;
    b[KB_BYTE_RED] = light.red;
    b[KB_BYTE_GREEN] = light.green;
    b[KB_BYTE_BLUE] = light.blue;
    b[KB_BYTE_CLEARED] = 0;
    b[KB_BYTE_QRLX_MODE] = light.qrlxMode;
    b[KB_BYTE_CUSTOM_GROUP] = light.customGroup;
    return b;
}

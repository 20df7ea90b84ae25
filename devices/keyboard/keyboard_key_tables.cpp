#include "devices/keyboard/keyboard_key_tables.h"

#include <algorithm>

namespace {

// One key of the picture: its position and the function its key carries from the factory.
struct PositionRow {
    uint8_t position;
    uint8_t type;
    uint8_t param1;
    uint8_t param2;
};

constexpr uint8_t KEY = 0x20;      // a key stroke: param1 modifier bits, param2 HID usage
constexpr uint8_t DEVICE = 0xA0;   // the keyboard's own keys: param1 1 FN, 0x1B game mode
constexpr uint8_t M_KEY = 0xD0;    // macro keys M1-M5: param1 0xA2, param2 1-5
constexpr uint8_t SPECIAL = 0x22;  // the remote's flip and like keys
constexpr uint8_t MEDIA = 0x30;    // consumer usage, low byte first

constexpr PositionRow Usage(uint8_t position, uint8_t usage) { return {position, KEY, 0, usage}; }
constexpr PositionRow Modifier(uint8_t position, uint8_t bit) { return {position, KEY, bit, 0}; }

// The positions follow the page's key grid (the light engine's matrix): the function row, the
// number row, the three letter rows, the bottom row, the navigation keys, the number pad, and
// the column of macro keys at the left. Positions not listed light only.
constexpr PositionRow kKeyboardPositions[] = {
    Usage(0, 0x29),  // Esc
    Usage(1, 0x3A), Usage(2, 0x3B), Usage(3, 0x3C), Usage(4, 0x3D), Usage(5, 0x3E), Usage(6, 0x3F),
    Usage(7, 0x40), Usage(8, 0x41), Usage(9, 0x42), Usage(10, 0x43), Usage(11, 0x44), Usage(12, 0x45),  // F1-F12
    Usage(13, 0x46),  // Print Screen
    Usage(14, 0x28),  // Enter
    Usage(16, 0x57),  // Num +
    Usage(17, 0x47),  // Scroll Lock
    Usage(18, 0x48),  // Pause
    Modifier(19, 0x20),  // right Shift
    Modifier(20, 0x04),  // left Alt
    Usage(21, 0x35),  // `
    Usage(22, 0x1E), Usage(23, 0x1F), Usage(24, 0x20), Usage(25, 0x21), Usage(26, 0x22), Usage(27, 0x23),
    Usage(28, 0x24), Usage(29, 0x25), Usage(30, 0x26), Usage(31, 0x27),  // 1-9, 0
    Usage(32, 0x2D), Usage(33, 0x2E), Usage(34, 0x2A),  // - = Backspace
    Usage(35, 0x49), Usage(36, 0x4A), Usage(37, 0x4B),  // Insert Home Page Up
    Usage(38, 0x53), Usage(39, 0x54), Usage(40, 0x55), Usage(41, 0x56),  // Num Lock / * -
    Usage(42, 0x2B),  // Tab
    Usage(43, 0x14), Usage(44, 0x1A), Usage(45, 0x08), Usage(46, 0x15), Usage(47, 0x17), Usage(48, 0x1C),
    Usage(49, 0x18), Usage(50, 0x0C), Usage(51, 0x12), Usage(52, 0x13),  // Q-P
    Usage(53, 0x2F), Usage(54, 0x30), Usage(55, 0x31),  // [ ] backslash
    Usage(56, 0x4C), Usage(57, 0x4D), Usage(58, 0x4E),  // Delete End Page Down
    Usage(59, 0x5F), Usage(60, 0x60), Usage(61, 0x61),  // Num 7 8 9
    Usage(62, 0x32),  // the key beside Enter on international boards
    Usage(63, 0x39),  // Caps Lock
    Usage(64, 0x04), Usage(65, 0x16), Usage(66, 0x07), Usage(67, 0x09), Usage(68, 0x0A), Usage(69, 0x0B),
    Usage(70, 0x0D), Usage(71, 0x0E), Usage(72, 0x0F),  // A-L
    Usage(73, 0x33), Usage(74, 0x34),  // ; '
    {75, DEVICE, 0x1B, 0},  // game mode
    Usage(76, 0x5C), Usage(77, 0x5D), Usage(78, 0x5E),  // Num 4 5 6
    Modifier(84, 0x02),  // left Shift
    Usage(85, 0x1D), Usage(86, 0x1B), Usage(87, 0x06), Usage(88, 0x19), Usage(89, 0x05), Usage(90, 0x11),
    Usage(91, 0x10),  // Z-M
    Usage(92, 0x36), Usage(93, 0x37), Usage(94, 0x38),  // , . /
    Usage(96, 0x52),  // Up
    Usage(97, 0x59), Usage(98, 0x5A), Usage(99, 0x5B),  // Num 1 2 3
    Usage(100, 0x87),  // the key beside right Shift on international boards
    Usage(102, 0x64),  // the key beside left Shift on international boards
    {104, KEY, 0x08, 0x0B},  // the keyboard's voice key (Windows + H)
    Modifier(105, 0x01),  // left Ctrl
    Modifier(106, 0x08),  // left Windows
    Usage(108, 0x2C),  // Space
    Modifier(109, 0x40),  // right Alt
    Usage(110, 0x65),  // Application
    Modifier(111, 0x10),  // right Ctrl
    Usage(113, 0x50), Usage(114, 0x51), Usage(115, 0x4F),  // Left Down Right
    Usage(116, 0x62), Usage(117, 0x63), Usage(118, 0x58),  // Num 0 . Enter
    {120, M_KEY, 0xA2, 1}, {121, M_KEY, 0xA2, 2}, {122, M_KEY, 0xA2, 3}, {123, M_KEY, 0xA2, 4},
    {124, M_KEY, 0xA2, 5},
    {125, DEVICE, 0x01, 0},  // FN
};

// The remote: flip up, flip down, like, mute, volume up, volume down.
constexpr PositionRow kRemotePositions[] = {
    {0, SPECIAL, 3, 0}, {1, SPECIAL, 1, 0},    {2, SPECIAL, 2, 0},
    {3, MEDIA, 0xE2, 0}, {4, MEDIA, 0xE9, 0}, {5, MEDIA, 0xEA, 0},
};

template <size_t N>
constexpr std::array<KeyFunction, KEY_POSITION_COUNT> PositionTable(const PositionRow (&rows)[N]) {
    std::array<KeyFunction, KEY_POSITION_COUNT> table{};
    for (size_t p = 0; p < KEY_POSITION_COUNT; ++p) {
        table[p] = KEY_POSITION_NO_KEY;
        table[p].id = static_cast<uint16_t>(p);
    }
    for (const PositionRow& row : rows) {
        KeyFunction& entry = table[row.position];
        if (entry.type != KEY_POSITION_NO_KEY.type) throw "a position is listed twice";
        entry = {row.position, row.type, row.param1, row.param2, 0};
    }
    return table;
}

}  // namespace

constexpr std::array<KeyFunction, KEY_POSITION_COUNT> KeyPositionTable = PositionTable(kKeyboardPositions);
constexpr std::array<KeyFunction, KEY_POSITION_COUNT> RemoteKeyPositionTable = PositionTable(kRemotePositions);

static_assert(KeyPositionTable[0].type == 0x20 && KeyPositionTable[0].param2 == 0x29, "position 0 is Escape");

uint8_t FindFactoryKey(std::span<const uint8_t> factoryLayer, int keyCount, const KeyFunction& row) {
    if (!HasKey(row) || keyCount <= 0) return KEY_INDEX_NONE;
    // Key numbers are bytes, and 255 means none.
    const size_t keys = std::min({size_t(keyCount), factoryLayer.size() / KEY_CODE_SIZE, size_t(KEY_INDEX_NONE)});
    for (size_t k = 0; k < keys; ++k) {
        const uint8_t* code = factoryLayer.data() + k * KEY_CODE_SIZE;
        if (code[0] == row.type && code[1] == row.param1 && code[2] == row.param2) return static_cast<uint8_t>(k);
    }
    return KEY_INDEX_NONE;
}

KeyIndexMap MapKeyPositions(std::span<const uint8_t> factoryLayer, int keyCount,
                            const std::array<KeyFunction, KEY_POSITION_COUNT>& positions) {
    KeyIndexMap map{};
    for (size_t p = 0; p < KEY_POSITION_COUNT; ++p) map[p] = FindFactoryKey(factoryLayer, keyCount, positions[p]);
    return map;
}

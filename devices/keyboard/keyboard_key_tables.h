#pragma once
// The keyboard's key positions: the factory function of the key at each position of the page's
// picture (layer 0, the keyboard itself; layer 1, the remote of the model that has one), and
// the maps from a position to the keyboard's own key number in a layer's key table. The
// keyboard numbers its keys its own way; a position finds its key by the factory function
// that key carries.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/device_records.h"

// Positions 0-169; only the first 126 carry keys of the keyboard (the others are lights only),
// and the remote's key list has 15 entries.
inline constexpr size_t KEY_POSITION_COUNT = 170;
inline constexpr size_t KEYBOARD_KEY_POSITIONS = 126;
inline constexpr size_t REMOTE_KEY_POSITIONS = 15;

// A map entry of a position without a key on the keyboard.
inline constexpr uint8_t KEY_INDEX_NONE = 255;
// Three bytes per key in a layer's key table: type, param1, param2.
inline constexpr size_t KEY_CODE_SIZE = 3;
// A key table as the keyboard sends and takes it; 3 x key count of its bytes are used.
inline constexpr size_t KEY_LAYER_BYTES = 512;

using KeyIndexMap = std::array<uint8_t, KEY_POSITION_COUNT>;

// The factory function of each position's key (id = the position, param3 0). A position that
// has no key holds KEY_POSITION_NO_KEY, which names no key of any keyboard.
extern const std::array<KeyFunction, KEY_POSITION_COUNT> KeyPositionTable;
extern const std::array<KeyFunction, KEY_POSITION_COUNT> RemoteKeyPositionTable;
inline constexpr KeyFunction KEY_POSITION_NO_KEY{0, 0xFF, 0xFF, 0xFF, 0};
inline bool HasKey(const KeyFunction& row) { return !row.Equals(KEY_POSITION_NO_KEY); }

// The first of the keyCount keys of a layer's factory table whose three bytes are the row's
// function; KEY_INDEX_NONE when none is (or the row has no key). Keys past the table's bytes
// are not looked at.
uint8_t FindFactoryKey(std::span<const uint8_t> factoryLayer, int keyCount, const KeyFunction& row);
// FindFactoryKey for every position of a position table.
KeyIndexMap MapKeyPositions(std::span<const uint8_t> factoryLayer, int keyCount,
                            const std::array<KeyFunction, KEY_POSITION_COUNT>& positions);

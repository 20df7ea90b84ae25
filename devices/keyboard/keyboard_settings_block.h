#pragma once
// The keyboard's 128-byte settings block, one per on-device profile at profile x 128, and its
// translation to and from the host's records. Pure: bytes in, records out, and back. The bytes
// the host does not know are carried from the last block read into every write.
#include <array>
#include <cstdint>
#include <span>

#include "core/device_records.h"
#include "core/profile_kinds.h"
#include "devices/keyboard/keyboard_light_modes.h"

inline constexpr size_t KEYBOARD_SETTINGS_BLOCK_SIZE = 128;
using KeyboardSettingsBlock = std::array<uint8_t, KEYBOARD_SETTINGS_BLOCK_SIZE>;

// Device addresses: the current profile's index, and profile p's block at p x the stride.
inline constexpr uint32_t KEYBOARD_PROFILE_INDEX_ADDRESS = 0;
inline constexpr uint32_t KEYBOARD_SETTINGS_STRIDE = 128;
// Blocks lie inside the device's 16-bit address space.
inline constexpr int KEYBOARD_MAX_PROFILE = 0xFFFF / KEYBOARD_SETTINGS_STRIDE;

// Bytes of the block.
inline constexpr size_t KB_BYTE_PROFILE = 0;
inline constexpr size_t KB_BYTE_MODE = 1;
inline constexpr size_t KB_BYTE_LIGHT = 2;
inline constexpr size_t KB_BYTE_SPEED = 3;
inline constexpr size_t KB_BYTE_FX = 4;
inline constexpr size_t KB_BYTE_MULTICOLOR = 5;
inline constexpr size_t KB_BYTE_RED = 6, KB_BYTE_GREEN = 7, KB_BYTE_BLUE = 8;
inline constexpr size_t KB_BYTE_CLEARED = 16;
inline constexpr size_t KB_BYTE_PROFILE_VALUE = 17;  // the value of a profile-and-value code
inline constexpr size_t KB_BYTE_QRLX_MODE = 18;
inline constexpr size_t KB_BYTE_WFLAG = 19;
inline constexpr size_t KB_BYTE_KEY6FLAG = 20;
inline constexpr size_t KB_BYTE_WINFLAG = 21;
inline constexpr size_t KB_BYTE_POLLING_RATE = 22;
inline constexpr size_t KB_BYTE_CUSTOM_GROUP = 25;
inline constexpr size_t KB_BYTE_REMOTE_HORIZONTAL = 98;  // four little-endian words from here
inline constexpr size_t KB_BYTE_REMOTE_VERTICAL = 100;
inline constexpr size_t KB_BYTE_REMOTE_UPWARD = 102;
inline constexpr size_t KB_BYTE_REMOTE_DOWNWARD = 104;

// The device stores 4 - the host's speed level (0-4); a byte above 4 reads as level 0.
inline constexpr uint8_t KB_SPEED_INVERT = 4;

// The polling-rate options of a keyboard: 0-3.
inline constexpr uint16_t KB_POLLING_RATE_MAX = 3;
// Mode byte of a block: the keyboard keeps its own stored mode (the host streams the frames).
inline constexpr uint8_t KB_LIGHT_KEEP = 254;

// The model whose keyboard carries the remote's positioning values.
inline constexpr int KEYBOARD_REMOTE_MODEL = 33;
// Caps of the remote values: horizontal and upward, vertical and downward.
inline constexpr int KB_REMOTE_LIMIT_PLUS = 32767;
inline constexpr int KB_REMOTE_LIMIT_MINUS = 32768;

// The parsed light bytes of a block (23 bytes): [0] current profile, [1] light mode as a list
// index, [2] Light, [3] Speed, [4] Fx, [5] MultiColor, [6..8] colour, [21] QRLXLedMode,
// [22] CustomGroup.
struct KeyboardSettingsRecord {
    std::array<uint8_t, 23> bytes{};
    uint8_t& operator[](size_t i) { return bytes[i]; }
    uint8_t operator[](size_t i) const { return bytes[i]; }
};
inline constexpr size_t KB_RECORD_PROFILE = 0;
inline constexpr size_t KB_RECORD_MODE = 1;
inline constexpr size_t KB_RECORD_SPEED = 3;
inline constexpr size_t KB_RECORD_QRLX_MODE = 21;
inline constexpr size_t KB_RECORD_CUSTOM_GROUP = 22;

// What a block read gives: the block as it is kept (byte 0 the profile index, byte 1 the mode
// translated into a list index when the list has its code, byte 16 cleared), its record and
// the system values it carries (the four remote values for every model).
struct KeyboardBlockReading {
    KeyboardSettingsBlock kept{};
    KeyboardSettingsRecord record;
    uint8_t polling = 0, wFlag = 0, key6Flag = 0, winFlag = 0;
    uint16_t remoteHorizontal = 0, remoteVertical = 0, remoteUpward = 0, remoteDownward = 0;
};
KeyboardBlockReading DecodeKeyboardSettingsBlock(std::span<const uint8_t, KEYBOARD_SETTINGS_BLOCK_SIZE> block,
                                                 uint8_t profile, std::span<const int> modeCodes);

// The system values of a reading into the stages (the host-only values stay as they are).
void TakeKeyboardBlockStages(const KeyboardBlockReading& reading, KeyboardSystemStages& stages);

// The light mode a block's record gives: the host's mode for KB_LIGHT_KEEP, else the record's.
uint8_t KeyboardBlockMode(const KeyboardSettingsRecord& record, uint8_t hostMode);

// The block written for a profile, built on the block last read. A host mode past the code
// list (a user light sequence) goes as it is; the streamed modes (codes 19 and 29) as
// KB_LIGHT_KEEP. The remote values are written on the remote model only.
KeyboardSettingsBlock EncodeKeyboardSettingsBlock(const KeyboardSettingsBlock& kept, const LightInfo& light,
                                                  const KeyboardSystemStages& stages, std::span<const int> modeCodes,
                                                  bool remoteModel);

// The remote values as the block stores them (16-bit words) and back.
uint16_t EncodeRemoteHorizontal(uint16_t value);
uint16_t EncodeRemoteVertical(uint16_t value);
uint16_t EncodeRemoteUpward(uint16_t value);
uint16_t EncodeRemoteDownward(uint16_t value);
uint16_t DecodeRemoteHorizontal(uint16_t stored);
uint16_t DecodeRemoteVertical(uint16_t stored);
uint16_t DecodeRemoteUpward(uint16_t stored);
uint16_t DecodeRemoteDownward(uint16_t stored);

#pragma once
// The constant key tables: the functions offered to the user, the keyboard's keys with their
// virtual-key codes, HID usages and scan codes, and the language keys that name the rows.
// Rows have the KeyFunction layout; unless a table says otherwise, id is the row index and
// param3 is 0. Shared read-only by the key-assignment panel, the shoot and macro editors, the
// main window's key capture and the device pages' key texts.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/device_records.h"

// Mouse-key options 0-11 of the key-assignment panel's mouse-key page.
extern const std::array<KeyFunction, 12> MouseKeyTable;
inline constexpr size_t MOUSE_KEY_WHEEL_UP = 7;    // options that show a vertical swing
inline constexpr size_t MOUSE_KEY_WHEEL_DOWN = 8;

// Wheel up and wheel down; row 0 decides how a vertical swing is shown.
extern const std::array<KeyFunction, 2> SwingKeyTable;

extern const std::array<KeyFunction, 3> DpiKeyTable;
extern const std::array<KeyFunction, 3> SystemKeyTable;
extern const std::array<KeyFunction, 18> MediaKeyTable;
extern const std::array<KeyFunction, 11> OfficeKeyTable;

// id is the key's virtual-key code (0x101 and 0x103-0x105 are values of the table's own, 0x00
// and 0xFF mark keys without one of their own). Rows 0-7 are the modifiers, one bit each.
extern const std::array<KeyFunction, 142> KeyboardKeyTable;
inline constexpr size_t KEYBOARD_MODIFIER_ROWS = 8;

// One row per row 0-112 of KeyboardKeyTable, with the same virtual-key code: the set-1 scan
// code and extended flag that a low-level keyboard hook reports for the key.
struct ScanCodeRow {
    uint16_t virtualKey;
    uint8_t scanCode;
    uint8_t extended;
};
static_assert(sizeof(ScanCodeRow) == 4);
extern const std::array<ScanCodeRow, 113> ScanCodeTable;

// Office functions of the mouse pages, id 0x21-0x29, named by OfficeKeyNames 0-8.
extern const std::array<KeyFunction, 9> MouseOfficeKeyTable;

extern const std::array<KeyFunction, 7> SpecialKeyTable;
extern const std::array<KeyFunction, 17> MouseFunctionTable;

// Language keys. A table row and its name share one index.
inline constexpr std::wstring_view KEY_NAME_NOTHING = L"com_key_nothing";
// param3 of an OfficeKeyTable function: the shortcut page's mark.
inline constexpr uint8_t OFFICE_KEY_MARK = 1;

extern const std::array<std::wstring_view, 4> GunNames;
extern const std::array<std::wstring_view, 11> OfficeKeyNames;
extern const std::array<std::wstring_view, 17> MouseFunctionNames;
extern const std::array<std::wstring_view, 3> SystemKeyNames;
extern const std::array<std::wstring_view, 18> MediaKeyNames;
extern const std::array<std::wstring_view, 7> SpecialKeyNames;
// The 142 names of KeyboardKeyTable's rows, then two keys that no row carries.
extern const std::array<std::wstring_view, 144> KeyboardKeyNames;
inline constexpr size_t KEYBOARD_NAME_RIDO = 142;
inline constexpr size_t KEYBOARD_NAME_COLOR = 143;
// Rows 0-4 of MouseKeyTable.
extern const std::array<std::wstring_view, 5> MouseButtonNames;

extern const std::array<std::wstring_view, 8> MouseSpecialNames;
inline constexpr size_t MOUSE_SPECIAL_FIRE = 0;
inline constexpr size_t MOUSE_SPECIAL_DPI_FIRST = 1;  // then DPI down and DPI cycle
inline constexpr size_t MOUSE_SPECIAL_SWING_UP = 4;
inline constexpr size_t MOUSE_SPECIAL_SWING_DOWN = 5;
inline constexpr size_t MOUSE_SPECIAL_SWING_LEFT = 6;
inline constexpr size_t MOUSE_SPECIAL_SWING_RIGHT = 7;

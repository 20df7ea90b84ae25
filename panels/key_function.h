#pragma once
// Key functions: what each type code means and how its parameters are packed (the device
// pages send them to the hardware bit for bit), the code form in which a function reaches the
// key-assignment panel, the panel's encoding and decoding, table searches and names.
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/device_records.h"
#include "panels/key_tables.h"

// Type codes. Codes not listed here are passed through unchanged.
inline constexpr uint8_t KEYFUNC_NONE = 0x00;
inline constexpr uint8_t KEYFUNC_MOUSE_BUTTON = 0x10;      // param1 button bit
inline constexpr uint8_t KEYFUNC_SWING_HORIZONTAL = 0x11;  // param1 timing, param2 count, side
inline constexpr uint8_t KEYFUNC_SWING_VERTICAL = 0x12;    // table form: param1 1 up, 0xFF down
inline constexpr uint8_t KEYFUNC_DPI = 0x13;               // param1 1 up, 2 down, 3 cycle
inline constexpr uint8_t KEYFUNC_FIRE = 0x14;              // param1 interval, param2 shot count
inline constexpr uint8_t KEYFUNC_POINTER_MOVE = 0x15;      // pointer rows of macro events only
inline constexpr uint8_t KEYFUNC_MOUSE_EXTRA = 0x16;       // param1 0 DPI shift, 1/2 swings
inline constexpr uint8_t KEYFUNC_KEYBOARD = 0x20;          // param1 modifiers, param2 HID usage
inline constexpr uint8_t KEYFUNC_SPECIAL = 0x22;
inline constexpr uint8_t KEYFUNC_SHOW_WINDOW = 0x23;       // a MouseFunctionTable row only
inline constexpr uint8_t KEYFUNC_MEDIA = 0x30;             // consumer usage, low byte first
inline constexpr uint8_t KEYFUNC_SYSTEM = 0x40;            // param1 1 power, 2 sleep, 4 wake
inline constexpr uint8_t KEYFUNC_MACRO = 0x70;             // param1 macro row, param2 "MacroType"
inline constexpr uint8_t KEYFUNC_MACRO_REPEAT = 0x71;      // param1 macro row, param2 repeats
// A key that plays a macro: param1 names the macro.
inline constexpr bool IsMacroKeyFunction(uint8_t type) { return type == KEYFUNC_MACRO || type == KEYFUNC_MACRO_REPEAT; }
// Every entry of the table that plays a macro at or past macroCount gets its default function
// back; true when any did.
bool RestoreMissingMacroKeys(std::vector<KeyEntry>& table, size_t macroCount);
inline constexpr uint8_t KEYFUNC_GUN = 0x72;               // param1 gun 0-3
inline constexpr uint8_t KEYFUNC_NO_SHORTCUT = 0xB0;       // shortcut page, no row; no table
inline constexpr uint8_t KEYFUNC_DEVICE_KEY = 0xA0;        // param1 1 FN, 0x1B game mode, 2 smart
inline constexpr uint8_t KEYFUNC_M_KEY = 0xD0;             // param1 0xA2, param2 1-5

// Parameter values.
inline constexpr uint8_t SWING_REVERSE = 0x80;      // param2 bit 7: right, or down when vertical
inline constexpr uint8_t SWING_COUNT_MASK = 0x7F;
inline constexpr int MACRO_TYPE_REPEAT = 4;         // "MacroType" of a macro played n times

// Code form: code = id | type << 16 | param1 << 24, argument = param2 | param3 << 8.
uint32_t KeyFunctionCode(const KeyFunction& fn);
uint16_t KeyFunctionArgument(const KeyFunction& fn);
KeyFunction KeyFunctionFromCode(uint32_t code, uint16_t argument);

// A KeyEntry by value: word 0 the current code; word 1 current param2 | param3 << 8 | default
// id << 16; word 2 default type | param1 << 8 | param2 << 16 | param3 << 24.
std::array<uint32_t, 3> KeyEntryToWords(const KeyEntry& entry);
KeyEntry KeyEntryFromWords(uint32_t word0, uint32_t word1, uint32_t word2);

// Page form of the swings: param1 = delay << 4 | speed, four bits each, the rest cut off.
uint8_t SwingTiming(uint32_t delay, uint32_t speed);
// Horizontal: count in bits 0-6, bit 7 for right.
uint8_t HorizontalSwingParam2(bool right, uint32_t count);
// Vertical: up = count (0-127), down = (0x80 - count) | 0x80, which is -count as a signed byte.
uint8_t VerticalSwingParam2(bool down, uint32_t count);

// The number at the start of an edit's text, by its leading decimal digits; 0 when the text
// does not start with a digit. Only the low bits count, so long inputs wrap.
uint32_t LeadingNumber(std::wstring_view text);

// Which fields a table search compares.
enum KeyMatch : unsigned {
    KEY_MATCH_TYPE = 1,
    KEY_MATCH_PARAM1 = 2,
    KEY_MATCH_PARAM2 = 4,
    KEY_MATCH_PARAM3 = 8,
    KEY_MATCH_FUNCTION = KEY_MATCH_TYPE | KEY_MATCH_PARAM1 | KEY_MATCH_PARAM2,
};

// The first row at or after `first` whose compared fields equal the function's.
std::optional<size_t> FindKeyRow(std::span<const KeyFunction> table, const KeyFunction& fn,
                                 unsigned match, size_t first = 0);

// The first ScanCodeTable row of a low-level key event. The scan code is taken whole, so one
// that does not fit a byte matches no row.
std::optional<size_t> FindScanCodeRow(uint32_t scanCode, bool extended);

// Function pages of the key-assignment panel.
inline constexpr int KEYSET_PAGE_DEFAULT = 0;
inline constexpr int KEYSET_PAGE_MOUSE_KEY = 1;
inline constexpr int KEYSET_PAGE_SWING_HORIZONTAL = 2;
inline constexpr int KEYSET_PAGE_SWING_VERTICAL = 3;
inline constexpr int KEYSET_PAGE_DPI = 4;
inline constexpr int KEYSET_PAGE_FIRE = 5;
inline constexpr int KEYSET_PAGE_KEYBOARD = 6;
inline constexpr int KEYSET_PAGE_MEDIA = 7;
inline constexpr int KEYSET_PAGE_SYSTEM = 8;
inline constexpr int KEYSET_PAGE_MACRO = 9;
inline constexpr int KEYSET_PAGE_GUN = 10;
inline constexpr int KEYSET_PAGE_SHORTCUT = 11;
inline constexpr int KEYSET_PAGE_COUNT = 13;  // page 12 acts like page 0

inline constexpr int KEYSET_NONE = -1;        // no page, option, row or item
// Modifier option 0 means no modifier; option n the modifier of KeyboardKeyTable row n-1.
inline constexpr int KEYSET_MODIFIER_OPTIONS = 9;

// The controls of the key-assignment panel that encoding reads and decoding sets, as plain
// values: the panel copies its controls in before and out after. A control the skin does not
// provide is copied in as not selected, an empty text or no selection.
struct KeySetState {
    // Lowest checked page ("keyset_function_CheckBox_" n and "function_switch_" n), or none.
    int page = KEYSET_NONE;
    // Pages that "keyset_function_combo" offers, by the page number in each item's user data.
    std::bitset<KEYSET_PAGE_COUNT> offeredPages;
    int functionComboPage = KEYSET_NONE;  // the page of the selected "keyset_function_combo" item
    int tabPage = KEYSET_NONE;            // item of "function_switch_tablayout"
    bool keySetLayoutShown = false;       // ShowKeySetLayout's flag
    bool virtualKeyboardShown = false;    // "key_fictitious_keyboard"

    // Selected option of each group, or none: "mouse_key_", "mouse_dpi_key_", "media_key_",
    // "system_key_", "office_key_".
    int mouseKeyOption = KEYSET_NONE;
    int dpiOption = KEYSET_NONE;
    int mediaOption = KEYSET_NONE;
    int systemOption = KEYSET_NONE;
    int shortcutOption = KEYSET_NONE;
    std::bitset<KEYSET_MODIFIER_OPTIONS> modifierOptions;  // "key_ComBox_check_" n
    // "keyset_keyboard_text_edit": decoding puts the language key of the key's name here;
    // encoding only asks whether the edit is empty.
    std::wstring keyText;

    int swingDirection = KEYSET_NONE;  // "keyset_mouseswing_combo": 0 left, 1 right
    std::wstring swingCount, swingDelay, swingSpeed;
    int wheelDirection = KEYSET_NONE;  // "keyset_mousewheel_combo": 0 up, 1 down
    std::wstring wheelCount, wheelDelay, wheelSpeed;
    std::wstring fireInterval, fireCount;

    int macroRows = 0;                 // macro option rows on the panel
    int macroRow = KEYSET_NONE;        // first selected macro option row
    int macroOverItem = KEYSET_NONE;   // "keyset_macro_over_combo"
    bool macroCycleShown = false;      // "keyset_macro_cycle_layout"
    std::wstring macroCycle;           // "keyset_macro_cycle_edit"
    int gunItem = KEYSET_NONE;         // "keyset_gunkey_combo"
};

// Builds the function of the selected page from the panel's controls; the caller makes it the
// panel's current function. macroTypes holds "MacroType" of every "MacroInfo" entry of the
// device's "macro.config" (0 where absent).
KeyFunction EncodeKeyFunction(KeySetState& state, const KeyEntry& entry,
                              std::span<const int> macroTypes);

// Shows a function given in code form on the panel: chooses the page by the type and sets the
// page's options, combos and edits. A plain key that no row names clears param1 and param2 of
// the panel's current function. keyboardPanel: the panel belongs to a keyboard page.
void DecodeKeyFunction(uint32_t code, uint16_t argument, bool keyboardPanel, KeySetState& state,
                       KeyFunction& current);

// Which pages name a function: type 0x22 means different things on mouse and keyboard pages.
enum class KeyPages { Mouse, Keyboard };

// The language key that names a function, empty when no row names it. Macro functions are
// named by the macro itself, taken from macroNames (not a language key). A keyboard function
// with a modifier and a key has no single name.
std::wstring_view KeyFunctionNameKey(const KeyFunction& fn, KeyPages pages,
                                     std::span<const std::wstring> macroNames = {});


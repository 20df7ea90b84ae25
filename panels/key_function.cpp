/*
 * Converts a key's function between packed words, the controls of the key-setting pages, and a
 * name. DecodeKeyFunction fills a KeySetState from the packed form and EncodeKeyFunction builds a
 * function back from such a state, both using the tables of key_tables. In many of these tables
 * the row number doubles as option number or name index, so reordering rows changes what is shown
 * and encoded. Lookups that find nothing give no selection or an empty name rather than an error.
 */
#include "panels/key_function.h"

#include "panels/key_tables.h"

uint32_t KeyFunctionCode(const KeyFunction& fn) {
    // From the low end: id in 16 bits, type in 8, param1 in 8, so id 5, type 0x10 and param1 0x02
    // give 0x02100005. Widening before the shift keeps a param1 of 0x80 or more out of the sign
    // bit of int.
    return static_cast<uint32_t>(fn.id) | static_cast<uint32_t>(fn.type) << 16 |
           static_cast<uint32_t>(fn.param1) << 24;
}

uint16_t KeyFunctionArgument(const KeyFunction& fn) {
    return static_cast<uint16_t>(fn.param2 | fn.param3 << 8);
}

KeyFunction KeyFunctionFromCode(uint32_t code, uint16_t argument) {
    return {static_cast<uint16_t>(code), static_cast<uint8_t>(code >> 16),
            static_cast<uint8_t>(code >> 24), static_cast<uint8_t>(argument),
            static_cast<uint8_t>(argument >> 8)};
}

std::array<uint32_t, 3> KeyEntryToWords(const KeyEntry& entry) {
    const KeyFunction& d = entry.defaults;
    // Each function takes six bytes, so the defaults straddle two words: their id fills the upper
    // half of the second, the type and parameters the third from its low byte up.
    // KeyEntryFromWords has to mirror any change here.
    return {
        KeyFunctionCode(entry.current),
        KeyFunctionArgument(entry.current) | static_cast<uint32_t>(d.id) << 16,
        static_cast<uint32_t>(d.type) | static_cast<uint32_t>(d.param1) << 8 |
            static_cast<uint32_t>(d.param2) << 16 | static_cast<uint32_t>(d.param3) << 24,
    };
}

KeyEntry KeyEntryFromWords(uint32_t word0, uint32_t word1, uint32_t word2) {
    auto byte = [](uint32_t w, int n) { return static_cast<uint8_t>(w >> (8 * n)); };
    return {
        KeyFunctionFromCode(word0, static_cast<uint16_t>(word1)),
        {static_cast<uint16_t>(word1 >> 16), byte(word2, 0), byte(word2, 1), byte(word2, 2),
         byte(word2, 3)},
    };
}

uint8_t SwingTiming(uint32_t delay, uint32_t speed) {
    // Delay 3 and speed 10 give 0x3A. Larger numbers are not clamped but lose their upper bits: a
    // delay of 18 is stored as 2.
    return static_cast<uint8_t>((delay & 0x0F) << 4 | (speed & 0x0F));
}

uint8_t HorizontalSwingParam2(bool right, uint32_t count) {
    // Count and direction share the byte, so the count is masked first; otherwise a large one
    // could set the direction bit.
    const uint32_t value = count & SWING_COUNT_MASK;
    return static_cast<uint8_t>(right ? value | SWING_REVERSE : value);
}

// Down is stored as a negative count, unlike the flag plus plain count of the horizontal form: 3
// down gives 0x80 - 3 = 0x7D, with bit 7 set 0xFD, which is -3 as a signed byte. Up keeps the
// plain count.
uint8_t VerticalSwingParam2(bool down, uint32_t count) {
    // Unsigned arithmetic: a count above 0x80 wraps as the device's signed byte would.
    if (down) return static_cast<uint8_t>(((0x80u - count) | SWING_REVERSE) & 0xFF);
    return static_cast<uint8_t>(count & SWING_COUNT_MASK);
}

// "12ms" gives 12; an empty text, a leading blank or a sign gives 0. A number too large for 32
// bits wraps round.
uint32_t LeadingNumber(std::wstring_view text) {
    uint32_t value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') break;
        value = value * 10 + static_cast<uint32_t>(c - L'0');
    }
    return value;
}

// Compares the fields chosen in match; the id is not looked at. The result counts from the start
// of the table even when first is not 0, so it can index a parallel name array directly.
std::optional<size_t> FindKeyRow(std::span<const KeyFunction> table, const KeyFunction& fn,
                                 unsigned match, size_t first) {
    for (size_t i = first; i < table.size(); ++i) {
        const KeyFunction& row = table[i];
        if ((match & KEY_MATCH_TYPE) && row.type != fn.type) continue;
        if ((match & KEY_MATCH_PARAM1) && row.param1 != fn.param1) continue;
        if ((match & KEY_MATCH_PARAM2) && row.param2 != fn.param2) continue;
        if ((match & KEY_MATCH_PARAM3) && row.param3 != fn.param3) continue;
        return i;
    }
    return std::nullopt;
}

std::optional<size_t> FindScanCodeRow(uint32_t scanCode, bool extended) {
    for (size_t i = 0; i < ScanCodeTable.size(); ++i) {
        const ScanCodeRow& row = ScanCodeTable[i];
        if (row.scanCode == scanCode && (row.extended != 0) == extended) return i;
    }
    return std::nullopt;
}

namespace {

constexpr unsigned KEY_MATCH_PARAMS = KEY_MATCH_PARAM1 | KEY_MATCH_PARAM2;

int RowOrNone(std::optional<size_t> row) {
    return row ? static_cast<int>(*row) : KEYSET_NONE;
}

// The row of a selected option; none selected, or an option past the table, counts as 0.
const KeyFunction& SelectedRow(std::span<const KeyFunction> table, int option) {
    const bool valid = option >= 0 && static_cast<size_t>(option) < table.size();
    return table[valid ? static_cast<size_t>(option) : 0];
}

// The modifier byte of the lowest selected modifier option; option 0 means none.
uint8_t SelectedModifier(const KeySetState& state) {
    // Option 1 is bit 0, so option 4 gives 0x08. One modifier is encoded even when several options
    // are set, and a set option 0 overrides the rest.
    for (int n = 0; n < KEYSET_MODIFIER_OPTIONS; ++n) {
        if (state.modifierOptions[n]) return n == 0 ? 0 : static_cast<uint8_t>(1u << (n - 1));
    }
    return 0;
}

}  // namespace

// Builds the function from the controls of state.page and returns it without touching entry.
// macroTypes holds the type of each macro by its row. state is changed on the keyboard page alone,
// to show the virtual keyboard.
KeyFunction EncodeKeyFunction(KeySetState& state, const KeyEntry& entry,
                              std::span<const int> macroTypes) {
    const KeyFunction& current = entry.current;
    KeyFunction fn{current.id, KEYFUNC_NONE, 0, 0, 0};
    auto takeRow = [&fn](const KeyFunction& row, bool withParam3) {
        fn.type = row.type;
        fn.param1 = row.param1;
        fn.param2 = row.param2;
        if (withParam3) fn.param3 = row.param3;
    };

    switch (state.page) {
    case KEYSET_PAGE_MOUSE_KEY:
        takeRow(SelectedRow(MouseKeyTable, state.mouseKeyOption), false);
        break;
    case KEYSET_PAGE_DPI:
        takeRow(SelectedRow(DpiKeyTable, state.dpiOption), false);
        break;
    case KEYSET_PAGE_MEDIA:
        takeRow(SelectedRow(MediaKeyTable, state.mediaOption), false);
        break;
    case KEYSET_PAGE_SYSTEM:
        takeRow(SelectedRow(SystemKeyTable, state.systemOption), false);
        break;
    case KEYSET_PAGE_SHORTCUT:
        // param3 goes along because DecodeKeyboard compares it with OFFICE_KEY_MARK to recognise a
        // shortcut.
        takeRow(SelectedRow(OfficeKeyTable, state.shortcutOption), true);
        break;
    case KEYSET_PAGE_SWING_HORIZONTAL: {
        fn.type = KEYFUNC_SWING_HORIZONTAL;
        fn.param1 = SwingTiming(LeadingNumber(state.swingDelay), LeadingNumber(state.swingSpeed));
        const uint32_t count = LeadingNumber(state.swingCount);
        // With no direction chosen param2 stays 0, so the count is dropped as well.
        if (state.swingDirection == 0 || state.swingDirection == 1) {
            fn.param2 = HorizontalSwingParam2(state.swingDirection == 1, count);
        }
        break;
    }
    case KEYSET_PAGE_SWING_VERTICAL: {
        fn.type = KEYFUNC_SWING_VERTICAL;
        fn.param1 = SwingTiming(LeadingNumber(state.wheelDelay), LeadingNumber(state.wheelSpeed));
        const uint32_t count = LeadingNumber(state.wheelCount);
        if (state.wheelDirection == 0 || state.wheelDirection == 1) {
            fn.param2 = VerticalSwingParam2(state.wheelDirection == 1, count);
        }
        break;
    }
    case KEYSET_PAGE_FIRE:
        fn.type = KEYFUNC_FIRE;
        // The low byte alone is kept: "300" becomes 44.
        fn.param1 = static_cast<uint8_t>(LeadingNumber(state.fireInterval));
        fn.param2 = static_cast<uint8_t>(LeadingNumber(state.fireCount));
        break;
    case KEYSET_PAGE_KEYBOARD:
        // The captured key stays; the modifiers come from the options.
        fn = current;
        fn.type = KEYFUNC_KEYBOARD;
        state.virtualKeyboardShown = true;
        fn.param1 = SelectedModifier(state);
        // Without a key text just the modifier is encoded; otherwise param2 is still the captured
        // key of current.
        if (state.keyText.empty()) fn.param2 = 0;
        // Removes a shortcut mark that current may carry, which would change how the key is
        // decoded.
        fn.param3 = 0;
        break;
    case KEYSET_PAGE_MACRO: {
        const int row = state.macroRow >= 0 ? state.macroRow : 0;
        // A row without a macro behind it (the list and "macro.config" disagree) would send
        // the device a macro that does not exist: keep the current function instead.
        if (state.macroRows <= 0 || static_cast<size_t>(row) >= macroTypes.size()) {
            fn = current;
            break;
        }
        const int type = macroTypes[static_cast<size_t>(row)];
        fn.param1 = static_cast<uint8_t>(row);
        // The meaning of param2 depends on the type: a repeating macro stores its cycle count
        // there and is known by KEYFUNC_MACRO_REPEAT, other macros store the type itself.
        // DecodeMacro relies on this split.
        if (type == MACRO_TYPE_REPEAT) {
            fn.type = KEYFUNC_MACRO_REPEAT;
            fn.param2 = static_cast<uint8_t>(LeadingNumber(state.macroCycle));
        } else {
            fn.type = KEYFUNC_MACRO;
            fn.param2 = static_cast<uint8_t>(type);
        }
        break;
    }
    case KEYSET_PAGE_GUN:
        // The item's low byte: a combo with nothing selected gives 0xFF, which names no gun.
        fn.type = KEYFUNC_GUN;
        fn.param1 = static_cast<uint8_t>(state.gunItem & 0xFF);
        break;
    default:  // pages 0 and 12, or none checked
        // Taken whole, so the id comes from the defaults too, not from the current function.
        fn = entry.defaults;
        break;
    }
    return fn;
}

namespace {

std::wstring Decimal(unsigned value) { return std::to_wstring(value); }

// Page 6: a plain key, a modifier with a key, or a shortcut.
void DecodeKeyboard(const KeyFunction& fn, KeySetState& state, KeyFunction& current) {
    state.dpiOption = 0;
    // Three forms are tried in turn: param1 0 is a key without modifier, param1 up to 0x80 with
    // param3 0 has modifiers, and after those OFFICE_KEY_MARK in param3 means a shortcut. Anything
    // else leaves the key and modifier controls as they were.
    if (fn.param1 == 0) {
        const auto row = FindKeyRow(KeyboardKeyTable, fn, KEY_MATCH_PARAMS);
        if (row) {
            // No modifier is shown: one left from the last key shown would go into the next
            // encoding of this key.
            state.modifierOptions.reset();
            state.keyText = KeyboardKeyNames[*row];
        } else {
            // An unknown key shows as no key, and current is cleared too, since EncodeKeyFunction
            // would otherwise copy the unknown code back out of it. Setting option 0 suffices, as
            // SelectedModifier stops at the lowest set option.
            state.modifierOptions[0] = true;
            state.keyText.clear();
            current.param1 = 0;
            current.param2 = 0;
        }
        return;
    }
    if (fn.param1 <= 0x80 && fn.param3 == 0) {
        const KeyFunction modifier{0, KEYFUNC_KEYBOARD, fn.param1, 0, 0};
        const auto row = FindKeyRow(std::span(KeyboardKeyTable).first(KEYBOARD_MODIFIER_ROWS),
                                    modifier, KEY_MATCH_FUNCTION);
        if (row) {
            // The key's modifier alone, for the same reason.
            state.modifierOptions.reset();
            // Option 0 means no modifier, so the options lie one above the rows. SelectedModifier
            // gives back the same byte as long as the modifier rows stand in bit order.
            state.modifierOptions[*row + 1] = true;
            state.keyText.clear();
        } else {
            state.modifierOptions[0] = false;  // several modifiers: the options stay as they were
        }
        // The key is looked up without its modifier and behind the modifier rows, so that one of
        // those is not found in its place.
        const KeyFunction key{0, KEYFUNC_KEYBOARD, 0, fn.param2, 0};
        const auto keyRow =
            FindKeyRow(KeyboardKeyTable, key, KEY_MATCH_FUNCTION, KEYBOARD_MODIFIER_ROWS);
        if (keyRow) state.keyText = KeyboardKeyNames[*keyRow];
        return;
    }
    if (fn.param3 == OFFICE_KEY_MARK) {
        state.shortcutOption = RowOrNone(FindKeyRow(OfficeKeyTable, fn, KEY_MATCH_PARAMS));
        state.page = KEYSET_PAGE_SHORTCUT;
    }
}

void DecodeMacro(const KeyFunction& fn, KeySetState& state) {
    const bool listed = fn.param1 <= state.macroRows;
    state.macroRow = listed && fn.param1 < state.macroRows ? fn.param1 : KEYSET_NONE;
    if (fn.type == KEYFUNC_MACRO) {
        state.macroOverItem = listed ? fn.param2 : KEYSET_NONE;
        state.macroCycleShown = false;
    } else {
        state.macroCycleShown = listed;
        state.macroCycle = Decimal(fn.param2);
        state.macroOverItem = MACRO_TYPE_REPEAT;
    }
}

}  // namespace

// Fills the controls from the packed form that KeyFunctionCode and KeyFunctionArgument produce.
// current is not filled from the code; it is changed just when a keyboard function without
// modifier names an unknown key.
void DecodeKeyFunction(uint32_t code, uint16_t argument, bool keyboardPanel, KeySetState& state,
                       KeyFunction& current) {
    const KeyFunction fn = KeyFunctionFromCode(code, argument);
    int page = KEYSET_NONE;
    auto showPage = [&](int p) {
        page = p;
        state.page = p;  // its check box and container; every other page hidden and unchecked
    };
    auto showSwingOption = [&]() {
        const bool up =
            FindKeyRow(std::span(SwingKeyTable).first(1), fn, KEY_MATCH_FUNCTION).has_value();
        state.mouseKeyOption = static_cast<int>(up ? MOUSE_KEY_WHEEL_UP : MOUSE_KEY_WHEEL_DOWN);
    };
    auto showMouseKeyRow = [&]() {
        state.mouseKeyOption = RowOrNone(FindKeyRow(MouseKeyTable, fn, KEY_MATCH_FUNCTION));
    };

    switch (fn.type) {
    case KEYFUNC_NONE:
        showPage(KEYSET_PAGE_DEFAULT);
        break;
    case KEYFUNC_MOUSE_BUTTON:
    case KEYFUNC_SPECIAL:
        showPage(KEYSET_PAGE_MOUSE_KEY);
        showMouseKeyRow();
        break;
    case KEYFUNC_SWING_VERTICAL:
        showPage(KEYSET_PAGE_MOUSE_KEY);
        showSwingOption();
        break;
    case KEYFUNC_MOUSE_EXTRA:
        showPage(KEYSET_PAGE_MOUSE_KEY);
        // The same type is read in two ways: as a swing on the keyboard panel, else as a row of
        // MouseKeyTable.
        if (keyboardPanel) {
            showSwingOption();
        } else {
            showMouseKeyRow();
        }
        break;
    case KEYFUNC_SWING_HORIZONTAL:
        showPage(KEYSET_PAGE_SWING_HORIZONTAL);
        state.swingDelay = Decimal(fn.param1 >> 4);
        state.swingSpeed = Decimal(fn.param1 & 0x0F);
        // 0x83 is 3 to the right; without the direction bit the whole byte is the count.
        if (fn.param2 & SWING_REVERSE) {
            state.swingCount = Decimal(fn.param2 & SWING_COUNT_MASK);
            state.swingDirection = 1;
        } else {
            state.swingCount = Decimal(fn.param2);
            state.swingDirection = 0;
        }
        break;
    case KEYFUNC_DPI:
        showPage(KEYSET_PAGE_DPI);
        state.dpiOption = RowOrNone(FindKeyRow(DpiKeyTable, fn, KEY_MATCH_PARAMS));
        break;
    case KEYFUNC_FIRE:
        showPage(KEYSET_PAGE_FIRE);
        state.fireInterval = Decimal(fn.param1);
        state.fireCount = Decimal(fn.param2);
        break;
    case KEYFUNC_KEYBOARD:
        showPage(KEYSET_PAGE_KEYBOARD);
        // The page has to be shown before this call and read back after it, because a shortcut
        // switches state.page.
        DecodeKeyboard(fn, state, current);
        page = state.page;
        break;
    case KEYFUNC_MEDIA:
        showPage(KEYSET_PAGE_MEDIA);
        state.mediaOption = RowOrNone(FindKeyRow(MediaKeyTable, fn, KEY_MATCH_PARAMS));
        break;
    case KEYFUNC_SYSTEM:
        showPage(KEYSET_PAGE_SYSTEM);
        state.systemOption = RowOrNone(FindKeyRow(SystemKeyTable, fn, KEY_MATCH_PARAMS));
        break;
    case KEYFUNC_MACRO:
    case KEYFUNC_MACRO_REPEAT:
        showPage(KEYSET_PAGE_MACRO);
        DecodeMacro(fn, state);
        break;
    case KEYFUNC_GUN:
        showPage(KEYSET_PAGE_GUN);
        state.gunItem = fn.param1;
        break;
    case KEYFUNC_NO_SHORTCUT:
        showPage(KEYSET_PAGE_SHORTCUT);
        state.shortcutOption = KEYSET_NONE;
        break;
    default:  // no page: the controls stay as they were
        break;
    }

    // The range is checked before page is used as an index, since it may be KEYSET_NONE. For a
    // page not offered, the fields decoded above remain and the layout is hidden; the combo and
    // tab keep their previous page.
    if (page >= 0 && page < KEYSET_PAGE_COUNT && state.offeredPages[static_cast<size_t>(page)]) {
        state.keySetLayoutShown = true;
        state.functionComboPage = page;
        // Uses the final page, so a shortcut, although stored as a keyboard function, hides the
        // virtual keyboard.
        state.virtualKeyboardShown = page == KEYSET_PAGE_KEYBOARD;
        state.tabPage = page;
    } else {
        state.keySetLayoutShown = false;
    }
}

namespace {

template <size_t N>
std::wstring_view NameOfRow(std::span<const KeyFunction> table,
                            const std::array<std::wstring_view, N>& names, const KeyFunction& fn,
                            unsigned match) {
    const auto row = FindKeyRow(table, fn, match);
    // The names run parallel to the table; a row beyond them gives an empty name, as does no
    // match.
    return row && *row < N ? names[*row] : std::wstring_view{};
}

// Table form names the direction by param1 (SwingKeyTable), page form by bit 7 of param2.
bool IsSwingDown(const KeyFunction& fn) {
    if (fn.param2 & SWING_REVERSE) return true;
    // Requiring param2 to be 0 keeps a page-form swing up with a count, such as param2 3, from
    // being taken for down when its timing byte happens to equal the param1 of the down row.
    return fn.param2 == 0 && fn.param1 == SwingKeyTable[1].param1;
}

}  // namespace

// An empty view means there is no name. A macro's name is a view into macroNames, which has to
// outlive the result.
std::wstring_view KeyFunctionNameKey(const KeyFunction& fn, KeyPages pages,
                                     std::span<const std::wstring> macroNames) {
    switch (fn.type) {
    case KEYFUNC_NONE:
        return KEY_NAME_NOTHING;
    case KEYFUNC_MOUSE_BUTTON:
        return NameOfRow(MouseKeyTable, MouseButtonNames, fn, KEY_MATCH_TYPE | KEY_MATCH_PARAM1);
    case KEYFUNC_SWING_HORIZONTAL:
        return MouseSpecialNames[fn.param2 & SWING_REVERSE ? MOUSE_SPECIAL_SWING_RIGHT
                                                           : MOUSE_SPECIAL_SWING_LEFT];
    case KEYFUNC_SWING_VERTICAL:
        return MouseSpecialNames[IsSwingDown(fn) ? MOUSE_SPECIAL_SWING_DOWN
                                                 : MOUSE_SPECIAL_SWING_UP];
    case KEYFUNC_DPI: {
        const auto row = FindKeyRow(DpiKeyTable, fn, KEY_MATCH_PARAM1);
        // The DPI names follow MOUSE_SPECIAL_DPI_FIRST in the row order of DpiKeyTable, so row 2
        // is two behind it. They have to cover the whole table, as the index is not checked.
        return row ? MouseSpecialNames[MOUSE_SPECIAL_DPI_FIRST + *row] : std::wstring_view{};
    }
    case KEYFUNC_FIRE:
        return MouseSpecialNames[MOUSE_SPECIAL_FIRE];
    case KEYFUNC_MOUSE_EXTRA:
        return NameOfRow(MouseFunctionTable, MouseFunctionNames, fn,
                         KEY_MATCH_TYPE | KEY_MATCH_PARAM1);
    case KEYFUNC_SHOW_WINDOW:
        return NameOfRow(MouseFunctionTable, MouseFunctionNames, fn, KEY_MATCH_FUNCTION);
    case KEYFUNC_KEYBOARD: {
        if (fn.param3 == OFFICE_KEY_MARK) {
            const auto office = NameOfRow(OfficeKeyTable, OfficeKeyNames, fn,
                                          KEY_MATCH_FUNCTION | KEY_MATCH_PARAM3);
            // A marked function not found among the shortcuts falls through to the keyboard table.
            if (!office.empty()) return office;
        }
        // Type compared too: {0x20, 0xFF, 0} is all eight modifiers, not the down swing row.
        const auto key = NameOfRow(KeyboardKeyTable, KeyboardKeyNames, fn, KEY_MATCH_FUNCTION);
        return key;
    }
    case KEYFUNC_SPECIAL:
        if (pages == KeyPages::Keyboard) {
            return NameOfRow(SpecialKeyTable, SpecialKeyNames, fn, KEY_MATCH_FUNCTION);
        }
        // OfficeKeyNames also names the rows of OfficeKeyTable, so both tables need the same row
        // order.
        return NameOfRow(MouseOfficeKeyTable, OfficeKeyNames, fn, KEY_MATCH_PARAMS);
    case KEYFUNC_MEDIA:
        return NameOfRow(MediaKeyTable, MediaKeyNames, fn, KEY_MATCH_PARAMS);
    case KEYFUNC_SYSTEM:
        return NameOfRow(SystemKeyTable, SystemKeyNames, fn, KEY_MATCH_PARAMS);
    case KEYFUNC_MACRO:
    case KEYFUNC_MACRO_REPEAT:
        // The macro number comes from the device or a profile file: check it.
        return fn.param1 < macroNames.size() ? std::wstring_view(macroNames[fn.param1])
                                             : std::wstring_view{};
    case KEYFUNC_GUN:
        return fn.param1 < GunNames.size() ? GunNames[fn.param1] : std::wstring_view{};
    case KEYFUNC_DEVICE_KEY:
    case KEYFUNC_M_KEY: {
        const auto name = NameOfRow(MouseFunctionTable, MouseFunctionNames, fn,
                                    KEY_MATCH_TYPE | KEY_MATCH_PARAM1);
        if (!name.empty()) return name;
        return NameOfRow(KeyboardKeyTable, KeyboardKeyNames, fn, KEY_MATCH_FUNCTION);
    }
    default:
        return {};
    }
}

bool RestoreMissingMacroKeys(std::vector<KeyEntry>& table, size_t macroCount) {
    bool changed = false;
    for (KeyEntry& entry : table) {
        // Macros count from 0: with three macros, param1 0 to 2 stay and 3 is replaced; with none,
        // each macro key falls back. The default is copied whole, id included.
        if (IsMacroKeyFunction(entry.current.type) && entry.current.param1 >= macroCount) {
            entry.current = entry.defaults;
            changed = true;
        }
    }
    return changed;
}

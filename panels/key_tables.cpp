/*
 * Builds, at compile time, the constant tables that give mouse buttons, media keys, shortcuts and
 * keyboard keys their function bytes, and the lists of their text names. Compact rows in the
 * unnamed namespace are the single source: small constexpr builders turn each row set into a
 * function table and, for most sets, a name list, so entry i of both describes the same row. The
 * ids differ by table: the row index for the Row sets, the virtual key for the keyboard, and
 * handwritten values in MouseOfficeKeyTable. Nothing runs at startup, and a misplaced row, missing
 * name or wrong size stops the build.
 */
#include "panels/key_tables.h"


namespace {

// A table row as written below; the id is the row's index.
struct Row {
    // The function kind. Param1 and param2 have a meaning only together with it: 0x01 is the left
    // button under 0x10, but wheel up under 0x12.
    uint8_t type;
    uint8_t param1;
    uint8_t param2;
    // May stay empty, but then the row must lie behind the leading rows that NamesOf is asked for.
    std::wstring_view name = {};
    // Stands last, after the name, so that rows without a mark can leave it out and get 0;
    // FunctionsOf puts it back behind param2.
    uint8_t param3 = 0;
};

// N comes from the row array, and the result is assigned to an array of a written size, so adding
// a row compiles only when that size is changed too. Because the id is the position, a row
// inserted in the middle shifts the id of each row after it; appending keeps the existing ids.
template <size_t N>
constexpr std::array<KeyFunction, N> FunctionsOf(const Row (&rows)[N]) {
    // The empty braces are needed: before C++20 a constexpr function may not declare an
    // uninitialized variable.
    std::array<KeyFunction, N> table{};
    for (size_t i = 0; i < N; ++i) {
        // The cast is required, since braces reject the narrowing from size_t to the 16-bit id.
        table[i] = {static_cast<uint16_t>(i), rows[i].type, rows[i].param1, rows[i].param2,
                    rows[i].param3};
    }
    return table;
}

// The names of the first Count rows; every one of them must have a name.
template <size_t Count, size_t N>
constexpr std::array<std::wstring_view, Count> NamesOf(const Row (&rows)[N]) {
    // Count is given by the caller and N is deduced, so a list may cover just the front of a row
    // set but never reach past its end.
    static_assert(Count <= N);
    std::array<std::wstring_view, Count> names{};
    for (size_t i = 0; i < Count; ++i) {
        // The callers initialize constexpr arrays, so reaching this throw is a compile error, not
        // an exception at run time. NamesOf<6>(kMouseKeyRows) would stop here, because row 5, left
        // swing, has no name.
        if (rows[i].name.empty()) throw "a named row has no name";
        names[i] = rows[i].name;
    }
    return names;
}

// A consumer-control usage goes low byte first into param1 and param2.
constexpr Row Media(uint16_t usage, std::wstring_view name) {
    // For example 0x0183 becomes param1 0x83 and param2 0x01, while 0x00CD becomes 0xCD and 0x00.
    // The casts are needed because braces do not accept the narrowing from int.
    return {0x30, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8), name};
}

// This is the bit of the RCtrl row in kKeyboardRows; LCtrl has 0x01 there. A comparison of a
// shortcut's bytes with a left Ctrl combination therefore fails.
constexpr uint8_t OFFICE_CTRL = 0x10;

// The five named rows must stay in front, because MouseButtonNames takes its names from exactly
// those. The position is also the id, so like, the last row, has id 11.
constexpr Row kMouseKeyRows[] = {
    {0x10, 0x01, 0, L"mouse_key_left"},
    {0x10, 0x04, 0, L"mouse_key_middle"},
    {0x10, 0x02, 0, L"mouse_key_right"},
    {0x10, 0x10, 0, L"mouse_key_forward"},
    {0x10, 0x08, 0, L"mouse_key_back"},
    {0x16, 0x01, 0},  // left swing
    {0x16, 0x02, 0},  // right swing
    {0x12, 0x01, 0},  // wheel up
    {0x12, 0xFF, 0},  // wheel down
    {0x22, 0x01, 0},  // flip up
    {0x22, 0x02, 0},  // flip down
    {0x22, 0x03, 0},  // like
};

// The same bytes as the wheel rows 7 and 8 of kMouseKeyRows, but with ids 0 and 1. An id therefore
// says nothing without the table it came from.
constexpr Row kSwingKeyRows[] = {
    {0x12, 0x01, 0},
    {0x12, 0xFF, 0},
};

// Param1 is the row index plus one. By the names in kMouseFunctionRows, 1 is DPI add, 2 is DPI sub
// and 3 is the DPI loop, so id 2 means the loop.
constexpr Row kDpiKeyRows[] = {
    {0x13, 1, 0},
    {0x13, 2, 0},
    {0x13, 3, 0},
};

// Param1 holds one bit per row, so it runs 1, 2, 4 and not 1, 2, 3: wake up has id 2 but param1
// 0x04. The Power, Sleep and Wakeup rows of the keyboard table carry the same bytes.
constexpr Row kSystemKeyRows[] = {
    {0x40, 0x01, 0, L"system_power"},
    {0x40, 0x02, 0, L"system_sleep"},
    {0x40, 0x04, 0, L"system_wake_up"},
};

// The same 18 usages appear in kKeyboardRows in another order and with virtual keys as ids. Mute,
// usage 0x00E2, has id 7 here and 0xAD there, so match the two tables by their bytes, not by id or
// position.
constexpr Row kMediaKeyRows[] = {
    Media(0x0183, L"media_text"),
    Media(0x00CD, L"media_play"),
    Media(0x00B7, L"media_stop"),
    Media(0x00B6, L"media_prev"),
    Media(0x00B5, L"media_next"),
    Media(0x00EA, L"media_vol_sub"),
    Media(0x00E9, L"media_vol_add"),
    Media(0x00E2, L"media_mute"),
    Media(0x0223, L"web_text"),
    Media(0x0227, L"web_refresh"),
    Media(0x0226, L"wed_stop"),
    Media(0x0224, L"wed_back"),
    Media(0x0225, L"wed_forward"),
    Media(0x022A, L"wed_favorite"),
    Media(0x0221, L"web_search"),
    Media(0x0194, L"media_mypc"),
    Media(0x0192, L"media_calc"),
    Media(0x018A, L"media_mail"),
};

// Ctrl with a letter or key; param3 marks the row as a shortcut.
constexpr Row kOfficeKeyRows[] = {
    {0x20, OFFICE_CTRL, 0x12, L"custem_open", OFFICE_KEY_MARK},
    {0x20, OFFICE_CTRL, 0x11, L"custem_new", OFFICE_KEY_MARK},
    {0x20, OFFICE_CTRL, 0x1D, L"custem_undo", OFFICE_KEY_MARK},
    {0x20, OFFICE_CTRL, 0x16, L"custem_save", OFFICE_KEY_MARK},
    {0x20, OFFICE_CTRL, 0x06, L"custem_copy", OFFICE_KEY_MARK},
    {0x20, OFFICE_CTRL, 0x1B, L"custem_cut", OFFICE_KEY_MARK},
    {0x20, OFFICE_CTRL, 0x19, L"custem_paste", OFFICE_KEY_MARK},
    {0x20, OFFICE_CTRL, 0x09, L"custem_find", OFFICE_KEY_MARK},
    {0x20, OFFICE_CTRL, 0x04, L"custem_select_all", OFFICE_KEY_MARK},
    {0x20, OFFICE_CTRL, 0x2D, L"custem_narrow", OFFICE_KEY_MARK},
    {0x20, OFFICE_CTRL, 0x2E, L"custem_magnify", OFFICE_KEY_MARK},
};

// Repeats functions of other sets under ids 0 to 6: the first three rows have the bytes of rows 9
// to 11 of kMouseKeyRows, and the volume rows those of the media set. The closing row is type 0x20
// with no modifier and no key.
constexpr Row kSpecialKeyRows[] = {
    {0x22, 1, 0, L"keyboard_key_Flip Up"},
    {0x22, 2, 0, L"keyboard_key_Flip Down"},
    {0x22, 3, 0, L"keyboard_key_Like"},
    Media(0x00EA, L"keyboard_key_Volume Down"),
    Media(0x00E9, L"keyboard_key_Volume Up"),
    Media(0x00E2, L"keyboard_key_Volume Mute"),
    {0x20, 0, 0, L"close_text"},
};

// Here bit 0x02 is named middle and 0x04 right, the reverse of MouseKeyTable; the names are
// what the device pages have always shown for these rows.
constexpr Row kMouseFunctionRows[] = {
    {0x10, 0x01, 0, L"mouse_key_left"},
    {0x10, 0x02, 0, L"mouse_key_middle"},
    {0x10, 0x04, 0, L"mouse_key_right"},
    {0x10, 0x10, 0, L"mouse_key_forward"},
    {0x10, 0x08, 0, L"mouse_key_back"},
    {0x14, 0x50, 0x02, L"mouse_key_fire_key"},
    {0x20, 0x00, 0, L"mouse_key_shortcut_key"},
    {0x20, 0x80, 0, L"win_key_text"},
    {0xA0, 0x02, 0, L"mouse_key_smart_key"},
    {0xA0, 0x00, 0, KEY_NAME_NOTHING},
    {0x13, 0x03, 0, L"mouse_key_DPI_loop"},
    {0x13, 0x01, 0, L"mouse_key_DPI_add"},
    {0x13, 0x02, 0, L"mouse_key_DPI_sub"},
    {0x16, 0x00, 0, L"mouse_key_DPI_shift"},
    {0x23, 0x00, 0, L"show_window"},
    {0x16, 0x01, 0, L"mouse_key_left_Swing"},
    {0x16, 0x02, 0, L"mouse_key_right_Swing"},
};

// A key of the keyboard table: its function, its name and, for the keys a low-level hook
// reports, its scan code.
constexpr int NO_SCAN = -1;
// Tells apart keys that share a scan code: 0x1C is Enter without it and Num Enter with it, and
// 0x47 is Num 7 without it and Home with it. A lookup by scan code has to compare both values.
constexpr uint8_t EXT = 1;

// Unlike Row, it carries its own id, the virtual key, and has no param3, which is 0 for all
// keyboard functions.
struct KeyboardRow {
    // Needs 16 bits, as some rows use values above a byte, such as 0x101 for Num Enter. It is not
    // unique: several rows share 0xFF or 0x00, and K42 has the same 0xBF as the slash key.
    uint16_t virtualKey;
    uint8_t type;
    uint8_t param1;
    uint8_t param2;
    std::wstring_view name;
    // An int, so that NO_SCAN, -1, lies outside the byte range of real scan codes.
    int scanCode = NO_SCAN;
    uint8_t extended = 0;
};

// Splits the usage as Media does, but leaves the scan code at NO_SCAN. Such a row belongs behind
// the scan-coded rows; placed among them it stops the build in ScanCodes.
constexpr KeyboardRow Consumer(uint16_t virtualKey, uint16_t usage, std::wstring_view name) {
    return {virtualKey, 0x30, static_cast<uint8_t>(usage & 0xFF), static_cast<uint8_t>(usage >> 8),
            name};
}

// Order matters: the rows with a scan code come first, and positions are shared by the function,
// name and scan code tables. For type 0x20 a modifier row sets only param1 and an ordinary key
// only param2: RCtrl is 0x10 and 0x00, A is 0x00 and 0x04. A new key with a scan code goes before
// K42 and raises SCAN_CODE_ROWS and the written sizes of all three tables.
constexpr KeyboardRow kKeyboardRows[] = {
    // Modifiers: one bit of the modifier byte each.
    {0xA2, 0x20, 0x01, 0x00, L"keyboard_key_LCtrl", 0x1D},
    {0xA0, 0x20, 0x02, 0x00, L"keyboard_key_LShift", 0x2A},
    {0xA4, 0x20, 0x04, 0x00, L"keyboard_key_LAlt", 0x38},
    {0x5B, 0x20, 0x08, 0x00, L"keyboard_key_LWin", 0x5B, EXT},
    {0xA3, 0x20, 0x10, 0x00, L"keyboard_key_RCtrl", 0x1D, EXT},
    {0xA1, 0x20, 0x20, 0x00, L"keyboard_key_RShift", 0x36, EXT},
    {0xA5, 0x20, 0x40, 0x00, L"keyboard_key_RAlt", 0x38, EXT},
    {0x5C, 0x20, 0x80, 0x00, L"keyboard_key_RWin", 0x5C, EXT},
    {0x41, 0x20, 0x00, 0x04, L"keyboard_key_A", 0x1E},
    {0x42, 0x20, 0x00, 0x05, L"keyboard_key_B", 0x30},
    {0x43, 0x20, 0x00, 0x06, L"keyboard_key_C", 0x2E},
    {0x44, 0x20, 0x00, 0x07, L"keyboard_key_D", 0x20},
    {0x45, 0x20, 0x00, 0x08, L"keyboard_key_E", 0x12},
    {0x46, 0x20, 0x00, 0x09, L"keyboard_key_F", 0x21},
    {0x47, 0x20, 0x00, 0x0A, L"keyboard_key_G", 0x22},
    {0x48, 0x20, 0x00, 0x0B, L"keyboard_key_H", 0x23},
    {0x49, 0x20, 0x00, 0x0C, L"keyboard_key_I", 0x17},
    {0x4A, 0x20, 0x00, 0x0D, L"keyboard_key_J", 0x24},
    {0x4B, 0x20, 0x00, 0x0E, L"keyboard_key_K", 0x25},
    {0x4C, 0x20, 0x00, 0x0F, L"keyboard_key_L", 0x26},
    {0x4D, 0x20, 0x00, 0x10, L"keyboard_key_M", 0x32},
    {0x4E, 0x20, 0x00, 0x11, L"keyboard_key_N", 0x31},
    {0x4F, 0x20, 0x00, 0x12, L"keyboard_key_O", 0x18},
    {0x50, 0x20, 0x00, 0x13, L"keyboard_key_P", 0x19},
    {0x51, 0x20, 0x00, 0x14, L"keyboard_key_Q", 0x10},
    {0x52, 0x20, 0x00, 0x15, L"keyboard_key_R", 0x13},
    {0x53, 0x20, 0x00, 0x16, L"keyboard_key_S", 0x1F},
    {0x54, 0x20, 0x00, 0x17, L"keyboard_key_T", 0x14},
    {0x55, 0x20, 0x00, 0x18, L"keyboard_key_U", 0x16},
    {0x56, 0x20, 0x00, 0x19, L"keyboard_key_V", 0x2F},
    {0x57, 0x20, 0x00, 0x1A, L"keyboard_key_W", 0x11},
    {0x58, 0x20, 0x00, 0x1B, L"keyboard_key_X", 0x2D},
    {0x59, 0x20, 0x00, 0x1C, L"keyboard_key_Y", 0x15},
    {0x5A, 0x20, 0x00, 0x1D, L"keyboard_key_Z", 0x2C},
    {0x31, 0x20, 0x00, 0x1E, L"keyboard_key_1", 0x02},
    {0x32, 0x20, 0x00, 0x1F, L"keyboard_key_2", 0x03},
    {0x33, 0x20, 0x00, 0x20, L"keyboard_key_3", 0x04},
    {0x34, 0x20, 0x00, 0x21, L"keyboard_key_4", 0x05},
    {0x35, 0x20, 0x00, 0x22, L"keyboard_key_5", 0x06},
    {0x36, 0x20, 0x00, 0x23, L"keyboard_key_6", 0x07},
    {0x37, 0x20, 0x00, 0x24, L"keyboard_key_7", 0x08},
    {0x38, 0x20, 0x00, 0x25, L"keyboard_key_8", 0x09},
    {0x39, 0x20, 0x00, 0x26, L"keyboard_key_9", 0x0A},
    {0x30, 0x20, 0x00, 0x27, L"keyboard_key_0", 0x0B},
    {0x0D, 0x20, 0x00, 0x28, L"keyboard_key_Enter", 0x1C},
    {0x1B, 0x20, 0x00, 0x29, L"keyboard_key_Esc", 0x01},
    {0x08, 0x20, 0x00, 0x2A, L"keyboard_key_BackSpace", 0x0E},
    {0x09, 0x20, 0x00, 0x2B, L"keyboard_key_Tab", 0x0F},
    {0x20, 0x20, 0x00, 0x2C, L"keyboard_key_Space", 0x39},
    {0xBD, 0x20, 0x00, 0x2D, L"keyboard_key_-", 0x0C},
    {0xBB, 0x20, 0x00, 0x2E, L"keyboard_key_=", 0x0D},
    {0xDB, 0x20, 0x00, 0x2F, L"keyboard_key_[", 0x1A},
    {0xDD, 0x20, 0x00, 0x30, L"keyboard_key_]", 0x1B},
    {0xDC, 0x20, 0x00, 0x31, L"keyboard_key_xiegang", 0x2B},
    {0xBA, 0x20, 0x00, 0x33, L"keyboard_key_;", 0x27},
    {0xDE, 0x20, 0x00, 0x34, L"keyboard_key_'", 0x28},
    {0xC0, 0x20, 0x00, 0x35, L"keyboard_key_`", 0x29},
    {0xBC, 0x20, 0x00, 0x36, L"keyboard_key_<", 0x33},
    {0xBE, 0x20, 0x00, 0x37, L"keyboard_key_.", 0x34},
    {0xBF, 0x20, 0x00, 0x38, L"keyboard_key_/", 0x35},
    {0x14, 0x20, 0x00, 0x39, L"keyboard_key_Caplk", 0x3A},
    {0x70, 0x20, 0x00, 0x3A, L"keyboard_key_F1", 0x3B},
    {0x71, 0x20, 0x00, 0x3B, L"keyboard_key_F2", 0x3C},
    {0x72, 0x20, 0x00, 0x3C, L"keyboard_key_F3", 0x3D},
    {0x73, 0x20, 0x00, 0x3D, L"keyboard_key_F4", 0x3E},
    {0x74, 0x20, 0x00, 0x3E, L"keyboard_key_F5", 0x3F},
    {0x75, 0x20, 0x00, 0x3F, L"keyboard_key_F6", 0x40},
    {0x76, 0x20, 0x00, 0x40, L"keyboard_key_F7", 0x41},
    {0x77, 0x20, 0x00, 0x41, L"keyboard_key_F8", 0x42},
    {0x78, 0x20, 0x00, 0x42, L"keyboard_key_F9", 0x43},
    {0x79, 0x20, 0x00, 0x43, L"keyboard_key_F10", 0x44},
    {0x7A, 0x20, 0x00, 0x44, L"keyboard_key_F11", 0x57},
    {0x7B, 0x20, 0x00, 0x45, L"keyboard_key_F12", 0x58},
    {0x2C, 0x20, 0x00, 0x46, L"keyboard_key_Print Scr", 0x37, EXT},
    {0x91, 0x20, 0x00, 0x47, L"keyboard_key_Scroll Lock", 0x46},
    {0x13, 0x20, 0x00, 0x48, L"keyboard_key_Pause", 0x45},
    {0x2D, 0x20, 0x00, 0x49, L"keyboard_key_Insert", 0x52, EXT},
    {0x24, 0x20, 0x00, 0x4A, L"keyboard_key_Home", 0x47, EXT},
    {0x21, 0x20, 0x00, 0x4B, L"keyboard_key_Page Up", 0x49, EXT},
    {0x2E, 0x20, 0x00, 0x4C, L"keyboard_key_Delete", 0x53, EXT},
    {0x23, 0x20, 0x00, 0x4D, L"keyboard_key_End", 0x4F, EXT},
    {0x22, 0x20, 0x00, 0x4E, L"keyboard_key_Page Down", 0x51, EXT},
    {0x27, 0x20, 0x00, 0x4F, L"keyboard_key_Right", 0x4D, EXT},
    {0x25, 0x20, 0x00, 0x50, L"keyboard_key_Left", 0x4B, EXT},
    {0x28, 0x20, 0x00, 0x51, L"keyboard_key_Down", 0x50, EXT},
    {0x26, 0x20, 0x00, 0x52, L"keyboard_key_Up", 0x48, EXT},
    {0x90, 0x20, 0x00, 0x53, L"keyboard_key_Num Lock", 0x45, EXT},
    {0x6F, 0x20, 0x00, 0x54, L"keyboard_key_Num /", 0x35, EXT},
    {0x6A, 0x20, 0x00, 0x55, L"keyboard_key_Num *", 0x37},
    {0x6D, 0x20, 0x00, 0x56, L"keyboard_key_Num -", 0x4A},
    {0x6B, 0x20, 0x00, 0x57, L"keyboard_key_Num +", 0x4E},
    {0x101, 0x20, 0x00, 0x58, L"keyboard_key_Num Enter", 0x1C, EXT},
    {0x61, 0x20, 0x00, 0x59, L"keyboard_key_Num 1", 0x4F},
    {0x62, 0x20, 0x00, 0x5A, L"keyboard_key_Num 2", 0x50},
    {0x63, 0x20, 0x00, 0x5B, L"keyboard_key_Num 3", 0x51},
    {0x64, 0x20, 0x00, 0x5C, L"keyboard_key_Num 4", 0x4B},
    {0x65, 0x20, 0x00, 0x5D, L"keyboard_key_Num 5", 0x4C},
    {0x66, 0x20, 0x00, 0x5E, L"keyboard_key_Num 6", 0x4D},
    {0x67, 0x20, 0x00, 0x5F, L"keyboard_key_Num 7", 0x47},
    {0x68, 0x20, 0x00, 0x60, L"keyboard_key_Num 8", 0x48},
    {0x69, 0x20, 0x00, 0x61, L"keyboard_key_Num 9", 0x49},
    {0x60, 0x20, 0x00, 0x62, L"keyboard_key_Num 0", 0x52},
    {0x6E, 0x20, 0x00, 0x63, L"keyboard_key_Decimal", 0x53},
    {0x5D, 0x20, 0x00, 0x65, L"keyboard_key_App", 0x5D, EXT},
    {0xE2, 0x20, 0x00, 0x64, L"keyboard_key_K45", 0x56},
    {0xC1, 0x20, 0x00, 0x87, L"keyboard_key_K56", 0x73},
    // Two scan codes of the table stand for vertical swings, not keys.
    {0xFF, 0x12, 0x01, 0x00, L"mouse_key_up_Swing", 0x7D},
    {0xC2, 0x12, 0xFF, 0x00, L"mouse_key_down_Swing", 0x7E},
    {0xEB, 0x20, 0x00, 0x8B, L"keyboard_key_K131", 0x7B},
    {0xFF, 0x20, 0x00, 0x8A, L"keyboard_key_K132", 0x79},
    {0xFF, 0x20, 0x00, 0x88, L"keyboard_key_K133", 0x70},
    {0xE9, 0x20, 0x00, 0x91, L"keyboard_key_K150", 0x71},
    {0xFF, 0x20, 0x00, 0x90, L"keyboard_key_K151", 0x72},
    // From here on no scan code: keys a low-level hook does not capture.
    {0xBF, 0x20, 0x00, 0x32, L"keyboard_key_K42"},
    Consumer(0xB7, 0x0192, L"keyboard_key_Launch App2"),
    Consumer(0xAC, 0x0223, L"keyboard_key_Browaer Home"),
    Consumer(0xB3, 0x00CD, L"keyboard_key_Media Play Pause"),
    Consumer(0xAA, 0x0221, L"keyboard_key_Browser Search"),
    Consumer(0xB4, 0x018A, L"keyboard_key_Launch Mail"),
    Consumer(0xAF, 0x00E9, L"keyboard_key_Volume Up"),
    Consumer(0xAD, 0x00E2, L"keyboard_key_Volume Mute"),
    Consumer(0xB2, 0x00B7, L"keyboard_key_Media Stop"),
    Consumer(0xAE, 0x00EA, L"keyboard_key_Volume Down"),
    Consumer(0xAB, 0x022A, L"keyboard_key_Browser Favorites"),
    Consumer(0xA7, 0x0225, L"keyboard_key_Browser ForWard"),
    Consumer(0xA6, 0x0224, L"keyboard_key_Browser Back"),
    Consumer(0xB1, 0x00B6, L"keyboard_key_Media Prev Track"),
    Consumer(0xB0, 0x00B5, L"keyboard_key_Media Next Track"),
    Consumer(0xB6, 0x0194, L"keyboard_key_Computer"),
    Consumer(0xA8, 0x0227, L"keyboard_key_Browser Refresh"),
    Consumer(0xA9, 0x0226, L"wed_stop"),
    Consumer(0xB5, 0x0183, L"keyboard_key_Launch Media Select"),
    {0x103, 0x40, 0x01, 0x00, L"keyboard_key_Power"},
    {0x104, 0x40, 0x02, 0x00, L"keyboard_key_Sleep"},
    {0x105, 0x40, 0x04, 0x00, L"keyboard_key_Wakeup"},
    {0x00, 0xD0, 0xA2, 1, L"keyboard_key_M1"},
    {0x00, 0xD0, 0xA2, 2, L"keyboard_key_M2"},
    {0x00, 0xD0, 0xA2, 3, L"keyboard_key_M3"},
    {0x00, 0xD0, 0xA2, 4, L"keyboard_key_M4"},
    {0x00, 0xD0, 0xA2, 5, L"keyboard_key_M5"},
    {0x00, 0xA0, 0x01, 0x00, L"keyboard_key_FN"},
    {0x00, 0xA0, 0x1B, 0x00, L"keyboard_key_GM"},
};

// Follows the table by itself, 142 at present, while SCAN_CODE_ROWS below is written by hand and
// checked row by row in ScanCodes.
constexpr size_t KEYBOARD_ROWS = std::size(kKeyboardRows);
constexpr size_t SCAN_CODE_ROWS = 113;

// The id is the virtual key here, not the row index as in FunctionsOf, so a search by id can meet
// several rows and the position is the only unique key.
constexpr std::array<KeyFunction, KEYBOARD_ROWS> KeyboardFunctions() {
    std::array<KeyFunction, KEYBOARD_ROWS> table{};
    for (size_t i = 0; i < KEYBOARD_ROWS; ++i) {
        const KeyboardRow& row = kKeyboardRows[i];
        table[i] = {row.virtualKey, row.type, row.param1, row.param2, 0};
    }
    return table;
}

// Two names follow the rows and have no entry in KeyboardKeyTable, so an index of 142 or 143 is
// valid for the names but past the end of the functions.
constexpr std::array<std::wstring_view, KEYBOARD_ROWS + 2> KeyboardNames() {
    std::array<std::wstring_view, KEYBOARD_ROWS + 2> names{};
    for (size_t i = 0; i < KEYBOARD_ROWS; ++i) names[i] = kKeyboardRows[i].name;
    names[KEYBOARD_ROWS] = L"keyboard_key_Rido";
    names[KEYBOARD_ROWS + 1] = L"keyboard_key_COLOR";
    return names;
}

// The leading rows carry a scan code and the others none.
constexpr std::array<ScanCodeRow, SCAN_CODE_ROWS> ScanCodes() {
    std::array<ScanCodeRow, SCAN_CODE_ROWS> table{};
    for (size_t i = 0; i < KEYBOARD_ROWS; ++i) {
        const KeyboardRow& row = kKeyboardRows[i];
        // The two conditions must agree. Row 112 needs a scan code and row 113 must have none; if
        // either breaks this, or SCAN_CODE_ROWS is off by one, the throw makes the constant
        // evaluation fail and the build stops.
        if ((i < SCAN_CODE_ROWS) != (row.scanCode != NO_SCAN)) throw "scan codes out of place";
        if (i < SCAN_CODE_ROWS) {
            // The check above has already ruled out NO_SCAN for these rows, so the cast cannot
            // turn -1 into 0xFF.
            table[i] = {row.virtualKey, static_cast<uint8_t>(row.scanCode), row.extended};
        }
    }
    return table;
}

}  // namespace

// The sizes of this table and of the DPI, system, media and office tables, 12, 3, 3, 18 and 11,
// equal the option counts that the key-assignment panel lists for its groups.
constexpr std::array<KeyFunction, 12> MouseKeyTable = FunctionsOf(kMouseKeyRows);
constexpr std::array<KeyFunction, 2> SwingKeyTable = FunctionsOf(kSwingKeyRows);
constexpr std::array<KeyFunction, 3> DpiKeyTable = FunctionsOf(kDpiKeyRows);
constexpr std::array<KeyFunction, 3> SystemKeyTable = FunctionsOf(kSystemKeyRows);
constexpr std::array<KeyFunction, 18> MediaKeyTable = FunctionsOf(kMediaKeyRows);
constexpr std::array<KeyFunction, 11> OfficeKeyTable = FunctionsOf(kOfficeKeyRows);
// Its last entry, close_text, has the same type and parameters as mouse_key_shortcut_key in
// MouseFunctionTable, so those bytes alone do not tell which of the two names applies.
constexpr std::array<KeyFunction, 7> SpecialKeyTable = FunctionsOf(kSpecialKeyRows);
constexpr std::array<KeyFunction, 17> MouseFunctionTable = FunctionsOf(kMouseFunctionRows);
constexpr std::array<KeyFunction, 142> KeyboardKeyTable = KeyboardFunctions();
// Entry i describes the same key as KeyboardKeyTable[i], so a position found here by scan code
// leads directly to the function and the name.
constexpr std::array<ScanCodeRow, 113> ScanCodeTable = ScanCodes();

// Written out because the ids are not positions: they run from 0x21 to 0x29 while param2 counts 0
// to 8, so id 0x25 goes with param2 4. Type 0x22 is shared with the flip and like rows, which have
// 1 to 3 in param1 where these have 0.
constexpr std::array<KeyFunction, 9> MouseOfficeKeyTable = {{
    {0x21, 0x22, 0x00, 0, 0},
    {0x22, 0x22, 0x00, 1, 0},
    {0x23, 0x22, 0x00, 2, 0},
    {0x24, 0x22, 0x00, 3, 0},
    {0x25, 0x22, 0x00, 4, 0},
    {0x26, 0x22, 0x00, 5, 0},
    {0x27, 0x22, 0x00, 6, 0},
    {0x28, 0x22, 0x00, 7, 0},
    {0x29, 0x22, 0x00, 8, 0},
}};

// Indexed by the gun number from 0, while the names count from 1: gun 0 is gun_1_txt.
constexpr std::array<std::wstring_view, 4> GunNames = {
    L"gun_1_txt", L"gun_2_txt", L"gun_3_txt", L"gun_4_txt"};
// Made from the same rows as OfficeKeyTable, so one index serves both: entry 4 is custem_copy here
// and Ctrl with 0x06 there. The other NamesOf lists pair with their tables in the same way.
constexpr std::array<std::wstring_view, 11> OfficeKeyNames = NamesOf<11>(kOfficeKeyRows);
constexpr std::array<std::wstring_view, 17> MouseFunctionNames = NamesOf<17>(kMouseFunctionRows);
constexpr std::array<std::wstring_view, 3> SystemKeyNames = NamesOf<3>(kSystemKeyRows);
constexpr std::array<std::wstring_view, 18> MediaKeyNames = NamesOf<18>(kMediaKeyRows);
constexpr std::array<std::wstring_view, 7> SpecialKeyNames = NamesOf<7>(kSpecialKeyRows);
constexpr std::array<std::wstring_view, 144> KeyboardKeyNames = KeyboardNames();
// Covers only the five buttons at the front of MouseKeyTable; an index of 5 or more is valid in
// that table but not here.
constexpr std::array<std::wstring_view, 5> MouseButtonNames = NamesOf<5>(kMouseKeyRows);
// Indexed by the MOUSE_SPECIAL constants, not by function ids, and in an order of its own: DPI add
// comes before the loop here and after it in kMouseFunctionRows.
constexpr std::array<std::wstring_view, 8> MouseSpecialNames = {
    L"mouse_key_fire_key",   L"mouse_key_DPI_add",    L"mouse_key_DPI_sub",
    L"mouse_key_DPI_loop",   L"mouse_key_up_Swing",   L"mouse_key_down_Swing",
    L"mouse_key_left_Swing", L"mouse_key_right_Swing"};

// As the names differ, this holds only for index 142, and the next line only for 143. Adding a
// keyboard row moves both names, so the two constants must be raised with it.
static_assert(KeyboardKeyNames[KEYBOARD_NAME_RIDO] == L"keyboard_key_Rido");
static_assert(KeyboardKeyNames[KEYBOARD_NAME_COLOR] == L"keyboard_key_COLOR");
// Pins the last entry to index 7, and the next line pins the first to 0. The six entries between
// them are not checked, so reordering those needs a look at their constants.
static_assert(MouseSpecialNames[MOUSE_SPECIAL_SWING_RIGHT] == L"mouse_key_right_Swing");
static_assert(MouseSpecialNames[MOUSE_SPECIAL_FIRE] == L"mouse_key_fire_key");

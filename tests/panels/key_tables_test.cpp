/*
 * Compares the key tables with values written out by hand, then with each other, and finally runs
 * the scan-code lookup over them. The tests share no fixture or state, so they can run in any
 * order. What ties them together is the row index: the same number addresses a key in
 * KeyboardKeyTable, its name in KeyboardKeyNames and, for the leading rows, its codes in
 * ScanCodeTable. Inserting or moving a row therefore shifts everything after it, and several tests
 * here fail together.
 */
#include "panels/key_tables.h"

#include <gtest/gtest.h>

#include <bit>
#include <span>
#include <string>

#include "key_test_support.h"
#include "panels/key_function.h"
#include "platform/hook/key_codes.h"

namespace {

// Pins the length of each listed table, so an added or dropped row is noticed before the
// index-based tests are read. Lengths that look paired need not match: KeyboardKeyNames has 144
// entries for the 142 rows of KeyboardKeyTable, so names 142 and 143 belong to no row, and
// ScanCodeTable stops after row 112.
TEST(KeyTables, RowCounts) {
    // Holds the size as a plain number, because tables of different lengths and row types could
    // not sit in one array themselves.
    struct Case {
        const char* table;
        size_t rows;
        size_t expected;
    };
    const Case cases[] = {
        {"MouseKeyTable", MouseKeyTable.size(), 12},
        {"SwingKeyTable", SwingKeyTable.size(), 2},
        {"DpiKeyTable", DpiKeyTable.size(), 3},
        {"SystemKeyTable", SystemKeyTable.size(), 3},
        {"MediaKeyTable", MediaKeyTable.size(), 18},
        {"OfficeKeyTable", OfficeKeyTable.size(), 11},
        {"KeyboardKeyTable", KeyboardKeyTable.size(), 142},
        {"ScanCodeTable", ScanCodeTable.size(), 113},
        {"MouseOfficeKeyTable", MouseOfficeKeyTable.size(), 9},
        {"SpecialKeyTable", SpecialKeyTable.size(), 7},
        {"MouseFunctionTable", MouseFunctionTable.size(), 17},
        {"GunNames", GunNames.size(), 4},
        {"OfficeKeyNames", OfficeKeyNames.size(), 11},
        {"MouseFunctionNames", MouseFunctionNames.size(), 17},
        {"SystemKeyNames", SystemKeyNames.size(), 3},
        {"MediaKeyNames", MediaKeyNames.size(), 18},
        {"SpecialKeyNames", SpecialKeyNames.size(), 7},
        {"MouseSpecialNames", MouseSpecialNames.size(), 8},
        {"KeyboardKeyNames", KeyboardKeyNames.size(), 144},
        {"MouseButtonNames", MouseButtonNames.size(), 5},
    };
    for (const Case& c : cases) EXPECT_EQ(c.rows, c.expected) << c.table;
}

// Rows the tables single out, written from the documented values.
TEST(KeyTables, SpotRows) {
    // The row values run id, type, param1, param2, param3. The text in where is printed on failure
    // and repeats the index, so change both together.
    struct Case {
        const char* where;
        KeyFunction row;
        KeyFunction expected;
    };
    // The rows chosen sit mostly at the ends of runs and at breaks in them. A to Z fill rows 8 to
    // 33 with usages 0x04 to 0x1D, so checking both ends catches a shift in between. Row 54 goes
    // from 0x31 to 0x33, and the usage left out, 0x32, turns up at row 113. Wheel down is 0xFF,
    // which is -1 as a signed byte. The shortcuts carry modifier 0x10, the bit of row 4 (right
    // Ctrl), not the 0x01 of row 0.
    const Case cases[] = {
        {"mouse key 1: middle is bit 0x04", MouseKeyTable[1], {1, 0x10, 0x04, 0, 0}},
        {"mouse key 2: right is bit 0x02", MouseKeyTable[2], {2, 0x10, 0x02, 0, 0}},
        {"mouse key 6: right swing", MouseKeyTable[6], {6, 0x16, 0x02, 0, 0}},
        {"mouse key 8: wheel down", MouseKeyTable[8], {8, 0x12, 0xFF, 0, 0}},
        {"mouse key 11: like", MouseKeyTable[11], {11, 0x22, 0x03, 0, 0}},
        {"swing 0: wheel up", SwingKeyTable[0], {0, 0x12, 0x01, 0, 0}},
        {"dpi 2: cycle", DpiKeyTable[2], {2, 0x13, 3, 0, 0}},
        {"system 2: wake up", SystemKeyTable[2], {2, 0x40, 0x04, 0, 0}},
        {"media 0: usage 0x0183 low byte first", MediaKeyTable[0], {0, 0x30, 0x83, 0x01, 0}},
        {"media 5: volume down", MediaKeyTable[5], {5, 0x30, 0xEA, 0x00, 0}},
        {"media 17: mail", MediaKeyTable[17], {17, 0x30, 0x8A, 0x01, 0}},
        {"office 0: Ctrl+O", OfficeKeyTable[0], {0, 0x20, 0x10, 0x12, 1}},
        {"office 4: Ctrl+C", OfficeKeyTable[4], {4, 0x20, 0x10, 0x06, 1}},
        {"office 10: Ctrl+=", OfficeKeyTable[10], {10, 0x20, 0x10, 0x2E, 1}},
        {"keyboard 0: LCtrl", KeyboardKeyTable[0], {0xA2, 0x20, 0x01, 0, 0}},
        {"keyboard 7: RWin", KeyboardKeyTable[7], {0x5C, 0x20, 0x80, 0, 0}},
        {"keyboard 8: A", KeyboardKeyTable[8], {0x41, 0x20, 0, 0x04, 0}},
        {"keyboard 33: Z", KeyboardKeyTable[33], {0x5A, 0x20, 0, 0x1D, 0}},
        {"keyboard 34: 1", KeyboardKeyTable[34], {0x31, 0x20, 0, 0x1E, 0}},
        {"keyboard 43: 0", KeyboardKeyTable[43], {0x30, 0x20, 0, 0x27, 0}},
        {"keyboard 53: backslash", KeyboardKeyTable[53], {0xDC, 0x20, 0, 0x31, 0}},
        {"keyboard 54: usage 0x32 skipped", KeyboardKeyTable[54], {0xBA, 0x20, 0, 0x33, 0}},
        {"keyboard 72: F12", KeyboardKeyTable[72], {0x7B, 0x20, 0, 0x45, 0}},
        {"keyboard 91: Num Enter", KeyboardKeyTable[91], {0x101, 0x20, 0, 0x58, 0}},
        {"keyboard 101: Num 0", KeyboardKeyTable[101], {0x60, 0x20, 0, 0x62, 0}},
        {"keyboard 103: App", KeyboardKeyTable[103], {0x5D, 0x20, 0, 0x65, 0}},
        {"keyboard 106: up swing", KeyboardKeyTable[106], {0xFF, 0x12, 0x01, 0, 0}},
        {"keyboard 107: down swing", KeyboardKeyTable[107], {0xC2, 0x12, 0xFF, 0, 0}},
        {"keyboard 113: K42", KeyboardKeyTable[113], {0xBF, 0x20, 0, 0x32, 0}},
        {"keyboard 114: launch app 2", KeyboardKeyTable[114], {0xB7, 0x30, 0x92, 0x01, 0}},
        {"keyboard 131: media select", KeyboardKeyTable[131], {0xB5, 0x30, 0x83, 0x01, 0}},
        {"keyboard 132: power", KeyboardKeyTable[132], {0x103, 0x40, 0x01, 0, 0}},
        {"keyboard 134: wake up", KeyboardKeyTable[134], {0x105, 0x40, 0x04, 0, 0}},
        {"keyboard 135: M1", KeyboardKeyTable[135], {0, 0xD0, 0xA2, 1, 0}},
        {"keyboard 139: M5", KeyboardKeyTable[139], {0, 0xD0, 0xA2, 5, 0}},
        {"keyboard 141: game mode", KeyboardKeyTable[141], {0, 0xA0, 0x1B, 0, 0}},
        {"mouse office 0", MouseOfficeKeyTable[0], {0x21, 0x22, 0, 0, 0}},
        {"mouse office 8", MouseOfficeKeyTable[8], {0x29, 0x22, 0, 8, 0}},
        {"special 3: volume down", SpecialKeyTable[3], {3, 0x30, 0xEA, 0, 0}},
        {"special 6: close", SpecialKeyTable[6], {6, 0x20, 0, 0, 0}},
        {"function 1: bit 0x02", MouseFunctionTable[1], {1, 0x10, 0x02, 0, 0}},
        {"function 5: fire", MouseFunctionTable[5], {5, 0x14, 0x50, 0x02, 0}},
        {"function 7: win key", MouseFunctionTable[7], {7, 0x20, 0x80, 0, 0}},
        {"function 14: show window", MouseFunctionTable[14], {14, 0x23, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(SameFunction(c.row, c.expected))
            << c.where << ": " << Describe(c.row) << " expected " << Describe(c.expected);
    }
}

// Names are compared character for character, including spaces and unusual spellings, so tidying
// one up in the table breaks this test. Indexes 142 and 143 are covered here although
// KeyboardKeyTable has no rows for them.
TEST(KeyTables, SpotNames) {
    struct Case {
        std::wstring_view name;
        std::wstring_view expected;
    };
    const Case cases[] = {
        {KeyboardKeyNames[0], L"keyboard_key_LCtrl"},
        {KeyboardKeyNames[53], L"keyboard_key_xiegang"},
        {KeyboardKeyNames[56], L"keyboard_key_`"},
        {KeyboardKeyNames[73], L"keyboard_key_Print Scr"},
        {KeyboardKeyNames[101], L"keyboard_key_Num 0"},
        {KeyboardKeyNames[106], L"mouse_key_up_Swing"},
        {KeyboardKeyNames[115], L"keyboard_key_Browaer Home"},
        {KeyboardKeyNames[130], L"wed_stop"},
        {KeyboardKeyNames[141], L"keyboard_key_GM"},
        {KeyboardKeyNames[142], L"keyboard_key_Rido"},
        {KeyboardKeyNames[143], L"keyboard_key_COLOR"},
        {MouseButtonNames[1], L"mouse_key_middle"},
        {MouseButtonNames[4], L"mouse_key_back"},
        {MouseFunctionNames[1], L"mouse_key_middle"},
        {MouseFunctionNames[9], L"com_key_nothing"},
        {MouseFunctionNames[16], L"mouse_key_right_Swing"},
        {MediaKeyNames[10], L"wed_stop"},
        {MediaKeyNames[14], L"web_search"},
        {OfficeKeyNames[8], L"custem_select_all"},
        {OfficeKeyNames[10], L"custem_magnify"},
        {SystemKeyNames[2], L"system_wake_up"},
        {SpecialKeyNames[6], L"close_text"},
        {GunNames[3], L"gun_4_txt"},
        {MouseSpecialNames[5], L"mouse_key_down_Swing"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.name, c.expected);
}

// A table row and its name share an index, so every named row must have a name.
TEST(KeyTables, EveryRowNamed) {
    for (size_t i = 0; i < KeyboardKeyNames.size(); ++i) {
        EXPECT_FALSE(KeyboardKeyNames[i].empty()) << i;
    }
    // Spans give lists of different lengths one common type, which the braced list needs for its
    // element type to be deduced. They only view the tables and copy nothing.
    for (auto names : {std::span<const std::wstring_view>(OfficeKeyNames),
                       std::span<const std::wstring_view>(MouseFunctionNames),
                       std::span<const std::wstring_view>(MediaKeyNames),
                       std::span<const std::wstring_view>(SpecialKeyNames)}) {
        for (auto name : names) EXPECT_FALSE(name.empty());
    }
}

// In the tables listed first, an id is just the row's position. KeyboardKeyTable is left out of
// that check because its ids are key codes, such as 0x41 for A at row 8, and only its param3 is
// tested.
TEST(KeyTables, IdsAreRowIndexesAndOnlyShortcutsMarked) {
    for (auto table : {std::span<const KeyFunction>(MouseKeyTable),
                       std::span<const KeyFunction>(SwingKeyTable),
                       std::span<const KeyFunction>(DpiKeyTable),
                       std::span<const KeyFunction>(SystemKeyTable),
                       std::span<const KeyFunction>(MediaKeyTable),
                       std::span<const KeyFunction>(SpecialKeyTable),
                       std::span<const KeyFunction>(MouseFunctionTable)}) {
        for (size_t i = 0; i < table.size(); ++i) {
            EXPECT_EQ(table[i].id, i);
            EXPECT_EQ(table[i].param3, 0);
        }
    }
    for (const KeyFunction& row : KeyboardKeyTable) EXPECT_EQ(row.param3, 0) << Describe(row);
    // The mark is what tells a shortcut from the same keys assigned as an ordinary combination:
    // Ctrl+C is type 0x20, 0x10, 0x06 either way, and only param3 differs.
    for (const KeyFunction& row : OfficeKeyTable) EXPECT_EQ(row.param3, OFFICE_KEY_MARK);
}

// Row i must hold bit i, so the order of the modifier rows is part of their meaning: row 0 gives
// 0x01, row 4 gives 0x10 and row 7 gives 0x80.
TEST(KeyTables, ModifierRowsCarryOneBitEach) {
    for (size_t i = 0; i < KEYBOARD_MODIFIER_ROWS; ++i) {
        EXPECT_EQ(KeyboardKeyTable[i].type, KEYFUNC_KEYBOARD);
        EXPECT_EQ(KeyboardKeyTable[i].param1, 1u << i);
        // A zero usage here is what the last test relies on to recognise a modifier row and work
        // out its usage from the bit instead.
        EXPECT_EQ(KeyboardKeyTable[i].param2, 0);
    }
}

// Guards the pairing of the two tables row by row. The loop is bounded by the shorter
// ScanCodeTable, so keyboard rows from 113 on are not compared.
TEST(KeyTables, ScanCodeRowsMatchKeyboardRows) {
    for (size_t i = 0; i < ScanCodeTable.size(); ++i) {
        EXPECT_EQ(ScanCodeTable[i].virtualKey, KeyboardKeyTable[i].id) << "row " << i;
    }
}

// Several cases come in pairs that share a code and differ only in the flag: 0x1D at rows 0 and 4,
// 0x1C at 44 and 91, 0x37 at 88 and 73, 0x45 at 75 and 86. Losing the flag would merge those keys.
TEST(KeyTables, ScanCodes) {
    struct Case {
        size_t row;
        uint8_t scan;
        bool extended;
    };
    const Case cases[] = {
        {0, 0x1D, false},  {3, 0x5B, true},   {4, 0x1D, true},   {5, 0x36, true},
        {6, 0x38, true},   {8, 0x1E, false},  {20, 0x32, false}, {33, 0x2C, false},
        {34, 0x02, false}, {43, 0x0B, false}, {44, 0x1C, false}, {56, 0x29, false},
        {70, 0x44, false}, {71, 0x57, false}, {73, 0x37, true},  {75, 0x45, false},
        {86, 0x45, true},  {88, 0x37, false}, {91, 0x1C, true},  {92, 0x4F, false},
        {101, 0x52, false}, {103, 0x5D, true}, {105, 0x73, false}, {106, 0x7D, false},
        {107, 0x7E, false}, {108, 0x7B, false}, {112, 0x72, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ScanCodeTable[c.row].scanCode, c.scan) << "row " << c.row;
        // The table stores the flag as a number, so any non-zero value counts as extended.
        EXPECT_EQ(ScanCodeTable[c.row].extended != 0, c.extended) << "row " << c.row;
    }
}

// Every key is found by its own scan code and flag: no two rows share both.
TEST(KeyTables, ScanCodeLookupFindsEveryRow) {
    for (size_t i = 0; i < ScanCodeTable.size(); ++i) {
        const auto row = FindScanCodeRow(ScanCodeTable[i].scanCode, ScanCodeTable[i].extended != 0);
        // Must be an ASSERT, since the next line dereferences the optional. Were two rows to share
        // code and flag, the lookup could return only one index for both, and the other row would
        // fail there.
        ASSERT_TRUE(row.has_value()) << i;
        EXPECT_EQ(*row, i);
    }
}

TEST(KeyTables, ScanCodeLookupEdges) {
    struct Case {
        const char* what;
        uint32_t scan;
        bool extended;
        // An empty optional means that no row may be found.
        std::optional<size_t> row;
    };
    // Both parts of the key have to match: 0x36 is found with the flag and not without it. The
    // wide case uses 0x11D because its low byte is 0x1D, so a lookup that narrowed the code would
    // wrongly answer row 4, right Ctrl.
    const Case cases[] = {
        {"left Ctrl", 0x1D, false, 0},
        {"right Ctrl differs by the flag", 0x1D, true, 4},
        {"Enter", 0x1C, false, 44},
        {"numeric-pad Enter", 0x1C, true, 91},
        {"right Shift is listed with the flag", 0x36, true, 5},
        {"right Shift without the flag", 0x36, false, std::nullopt},
        {"a wide scan code is not cut to a byte", 0x11D, true, std::nullopt},
        {"unknown", 0x00, false, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(FindScanCodeRow(c.scan, c.extended), c.row) << c.what;
}

// A key pressed on the display reaches the hooks with the scan code that the key table reads
// back as the same key: every key row with a scan code, by its HID usage (the modifiers' usages
// are 0xE0 + their bit), comes back from the input layer's codes of that usage.
TEST(KeyTables, TheInputLayersCodesOfEachKeyFindItsOwnRow) {
    for (size_t row = 0; row < ScanCodeTable.size(); ++row) {
        const KeyFunction& key = KeyboardKeyTable[row];
        // Rows 106 and 107 have type 0x12 and hold a wheel step in param1, so reading a usage out
        // of them would be meaningless.
        if (key.type != 0x20) continue;  // the swing rows: no key
        uint32_t usage = key.param2;
        // The position of the single set bit gives the offset: right Ctrl has param1 0x10, bit 4,
        // hence usage 0xE4. An ordinary key such as A skips this and uses its param2, 0x04. A row
        // with both params zero would have no bit to find and would yield a usage outside the
        // modifiers.
        if (usage == 0) usage = 0xE0 + static_cast<uint32_t>(std::countr_zero(static_cast<unsigned>(key.param1)));
        SCOPED_TRACE(std::to_string(row) + ", usage " + std::to_string(usage));
        const std::optional<tolv::KeyCodes> codes = tolv::KeyCodesOfUsage(usage, true);
        // Stops the test at the first usage without codes, because the checks below dereference
        // the result.
        ASSERT_TRUE(codes.has_value());
        EXPECT_EQ(codes->scanCode, ScanCodeTable[row].scanCode);
        EXPECT_EQ(codes->extended, ScanCodeTable[row].extended != 0);
        // Closes the circle from row to usage to codes and back to the row, so the input layer and
        // the lookup are tested together and not just against the table's stored values.
        EXPECT_EQ(FindScanCodeRow(codes->scanCode, codes->extended), row);
    }
}

}  // namespace

// Macro files: the key texts of events, the name makers, the written event file, and index
// and event files that are damaged or hostile.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/device_records.h"
#include "core/diagnostics.h"
#include "core/json_file_store.h"
#include "macro/macro_files.h"
#include "tests/core/test_support.h"

namespace {

// A file that cannot be opened gives an empty string. The cases that expect no log line rely on
// this, since the log may not exist then.
std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Type picks the meaning of Button. For type 9 and type 1 it is a bit: 1 is the left and 16 the
// right Ctrl key, and 3 joins two bits and matches nothing. For the moves, types 4 and 5, Button
// plays no part in the text. Action gives the direction: with type 4, "down" is left and anything
// else is right.
TEST(MacroFiles, KeyTextOfEvents) {
    struct Case {
        const char* event;
        const wchar_t* key;
    } cases[] = {
        {R"({"Action":"down","Button":4,"Type":10})", L"keyboard_key_A"},
        {R"({"Action":"DOWN","Button":4,"Type":10})", L"keyboard_key_A"},  // a release, same key
        {R"({"Action":"down","Button":1,"Type":9})", L"keyboard_key_LCtrl"},
        {R"({"Action":"up","Button":16,"Type":9})", L"keyboard_key_RCtrl"},
        {R"({"Action":"down","Button":3,"Type":9})", L""},  // two modifier bits: no row
        {R"({"Action":"down","Button":1,"Type":1})", L"mouse_key_left"},
        {R"({"Action":"up","Button":2,"Type":1})", L"mouse_key_right"},
        {R"({"Action":"down","Button":4,"Type":1})", L"mouse_key_middle"},
        {R"({"Action":"down","Button":16,"Type":1})", L"mouse_key_forward"},
        {R"({"Action":"up","Button":8,"Type":1})", L"mouse_key_back"},
        {R"({"Action":"down","Button":3,"Type":1})", L""},
        {R"({"Action":"down","Button":200,"Type":4})", L"mouse_move_to_left_text"},
        {R"({"Action":"up","Button":0,"Type":4})", L"mouse_move_to_right_text"},
        {R"({"Action":"down","Button":7,"Type":5})", L"mouse_move_to_up_text"},
        {R"({"Button":7,"Type":5})", L"mouse_move_to_down_text"},  // no Action: a release
        {R"({"Action":"down","Button":0,"Type":18})", L""},         // the wheel row is not searched
        {R"({"Action":"down","Button":"4","Type":"10"})", L""},     // wrong types read as 0
        {R"([1,2,3])", L""},
        {R"("text")", L""},
    };
    // An event without a row gives an empty text, and so does an element that is no object at all.
    // Neither may throw.
    for (const Case& c : cases) {
        EXPECT_EQ(MacroEventKeyText(ParseJson(c.event)), c.key) << c.event;
    }
}

// The positions matter, not just the contents. Press and release rows alternate, so forward (16)
// starts at row 6 and back (8) at row 8, the same bits that KeyTextOfEvents expects.
TEST(MacroFiles, EventTableRowsAndNames) {
    // The button rows come press first, so each button has one name; forward before back.
    EXPECT_EQ(MouseEventTable[6].param1, 16);
    EXPECT_EQ(MouseEventTable[8].param1, 8);
    EXPECT_EQ(MouseEventTable[0].param2, 0x81);
    EXPECT_EQ(MouseEventTable[13].param2, 0x05);
    EXPECT_EQ(MouseEventTable[14].id, 0x20A);
    EXPECT_EQ(MouseEventNames[14], L"mouse_cursor_text");
}

// The editor and the device read the delay through different functions, and a macro must play with
// the delay that is shown. Leading spaces and trailing text are accepted, negative values become
// 0. Large values are cut to 16 bits, not capped: 65536 gives 0. The result for 99999999999 fits a
// number first limited to 2147483647, whose low 16 bits are 0xFFFF.
TEST(MacroFiles, DelayParsedAlikeForEditorAndDevice) {
    struct Case {
        const char* delay;
        uint16_t ms;
    } cases[] = {
        {R"({"Delay":"50"})", 50},      {R"({"Delay":35})", 35},         {R"({"Delay":" 35"})", 35},
        {R"({"Delay":"35ms"})", 35},    {R"({"Delay":"-5"})", 0},        {R"({"Delay":"x1"})", 0},
        {R"({"Delay":[5]})", 0},        {R"({"Delay":{"a":1}})", 0},     {R"({})", 0},
        {R"({"Delay":"65536"})", 0},    {R"({"Delay":"99999999999"})", 0xFFFF},
    };
    for (const Case& c : cases) {
        const Json::Value element = ParseJson(c.delay);
        // One parsed element feeds both readers, so a difference can only come from the readers.
        MacroEvent device{};
        ParseMacroAction(element, device);
        EXPECT_EQ(ReadMacroFileEvent(element).delay, c.ms) << c.delay;
        EXPECT_EQ(device.delay, c.ms) << c.delay;
    }
}

TEST(MacroFiles, NewMacroNames) {
    using Names = std::vector<std::wstring>;
    EXPECT_EQ(MakeNewMacroName(Names{}), L"macro_1");
    // The lowest free number is taken, not the highest plus one, so the gap at 2 is filled.
    EXPECT_EQ(MakeNewMacroName(Names{L"macro_1", L"macro_3"}), L"macro_2");
    // Names that differ only in case count as equal, here and in the rename.
    EXPECT_EQ(MakeNewMacroName(Names{L"MACRO_1"}), L"macro_2");
    // The order of the list does not matter: 1 and 2 are both taken, and "x" has no influence on
    // the number.
    EXPECT_EQ(MakeNewMacroName(Names{L"macro_2", L"Macro_1", L"x"}), L"macro_3");
}

TEST(MacroFiles, ImportedMacroNames) {
    using Names = std::vector<std::wstring>;
    // Both kinds of slash end the folder part, whatever the platform.
    EXPECT_EQ(MakeImportedMacroName(L"C:\\Users\\u\\Macro.mac", Names{L"macro"}), L"Macro_1");
    // Each try adds to the one before: fire, fire_1 and fire_1_2 are taken, the last in capitals,
    // so the result is fire_1_2_3 and not fire_2.
    EXPECT_EQ(MakeImportedMacroName(L"/home/u/fire.mac", Names{L"fire", L"fire_1", L"FIRE_1_2"}), L"fire_1_2_3");
    EXPECT_EQ(MakeImportedMacroName(L"dir/fire.mac", Names{L"other"}), L"fire");
}

TEST(MacroFiles, SavedEventFileKeyOrderVersionAndDelayStrings) {
    TestFolder dir;
    JsonFileStore store;
    // A press and a release of one key. The second delay is 0 to show that a zero is still
    // written.
    const std::vector<MacroFileEvent> events = {{true, 4, MACRO_EVENT_KEY, 50}, {false, 4, MACRO_EVENT_KEY, 0}};
    const std::wstring path = dir.Wide("2024_03_07_09_05_03_007.mac");
    ASSERT_TRUE(store.WriteJsonFileChecked(path, MakeMacroEventFile(L"2024_03_07_09_05_03_007", L"macro_1", events)));
    const std::string text = ReadText(dir.Path() / "2024_03_07_09_05_03_007.mac");
    const size_t e = text.find("\"Events\""), g = text.find("\"Guid\""), m = text.find("\"MacroName\""),
                 v = text.find("\"Version\" : 64");
    // Stopping here also makes the next check sound: a key that was not found has the largest
    // size_t as its position, which can never be less than v.
    ASSERT_NE(v, std::string::npos) << text;
    EXPECT_TRUE(e < g && g < m && m < v) << text;
    // In memory the delay is a number, but the file holds it as a quoted string, and readers of
    // the format depend on that.
    EXPECT_NE(text.find("\"Delay\" : \"50\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Delay\" : \"0\""), std::string::npos) << text;

    // Reading the file back shows that the quoted delays and the press and release states survive
    // the round trip.
    const std::vector<MacroFileEvent> back = ReadMacroEvents(store.ReadJsonFile(path));
    ASSERT_EQ(back.size(), 2u);
    EXPECT_TRUE(back[0].pressed);
    EXPECT_EQ(back[0].delay, 50);
    EXPECT_FALSE(back[1].pressed);
}

TEST(MacroFiles, GuidsNameFilesOnlyInTheTimeStampPattern) {
    EXPECT_EQ(MacroEventFilePath(L"/d/", L"2024_03_07_09_05_03_007"), L"/d/2024_03_07_09_05_03_007.mac");
    // Digits with a stray space, point or backslash are refused just like a path.
    for (const wchar_t* bad : {L"", L"..\\x", L"../x", L"/etc/passwd", L"12 3", L"1.5", L"a", L"12\\"}) {
        EXPECT_FALSE(IsMacroGuid(bad));
        // The result is empty and not "/d/.mac", so a caller can tell that there is no file to
        // open or delete.
        EXPECT_EQ(MacroEventFilePath(L"/d/", bad), L"");
    }
}

// Damaged and hostile index files give an entry of defaults per element, never a path outside
// the folder, and a log line for what was refused.
TEST(MacroFiles, DamagedIndexFilesGiveDefaultsAndALogLine) {
    // Absent members become defaults silently, while a member of the wrong type or a refused
    // identifier also leaves a log line. Only the bad part is lost: with the identifier "..\x" the
    // name "m" is kept. A bad element still yields an entry, so entry positions match the file.
    // The type 1e300 is limited to 2147483647 without a message.
    struct Case {
        const char* name;
        const char* config;
        std::vector<MacroInfoEntry> expected;
        const char* logged;  // part of the log line, or null when nothing is logged
    } cases[] = {
        {"good", R"({"MacroInfo":[{"Guid":"2024_01_01_00_00_00_000","MacroName":"a","MacroType":2}]})",
         {{L"a", L"2024_01_01_00_00_00_000", 2}}, nullptr},
        {"missing members", R"({"MacroInfo":[{}]})", {{L"", L"", 0}}, nullptr},
        {"wrong types", R"({"MacroInfo":[{"Guid":true,"MacroName":5,"MacroType":"3"}]})", {{L"", L"", 0}},
         "wrong type"},
        {"dot-dot guid", R"({"MacroInfo":[{"Guid":"..\\x","MacroName":"m"}]})", {{L"m", L"", 0}},
         "is not a time stamp"},
        {"absolute guid", R"({"MacroInfo":[{"Guid":"/etc/passwd","MacroName":"m"}]})", {{L"m", L"", 0}},
         "is not a time stamp"},
        {"numeric guid", R"({"MacroInfo":[{"Guid":20240101,"MacroName":"m"}]})", {{L"m", L"", 0}},
         "is not a time stamp"},
        {"digits without the stamp's groups", R"({"MacroInfo":[{"Guid":"1_2","MacroName":"m"}]})", {{L"m", L"", 0}},
         "is not a time stamp"},
        {"element not object", R"({"MacroInfo":[7,{"MacroName":"b"}]})", {{L"", L"", 0}, {L"b", L"", 0}},
         "is not an object"},
        {"list not array", R"({"MacroInfo":{"MacroName":"b"}})", {}, "is not a list"},
        {"root array", R"([1,2])", {}, "is not a list"},
        {"huge type", R"({"MacroInfo":[{"MacroType":1e300}]})", {{L"", L"", 2147483647}}, nullptr},
    };
    for (const Case& c : cases) {
        // Each case has its own folder and with it its own log, so a line from an earlier case
        // cannot satisfy or spoil this one.
        TestFolder dir;
        ASSERT_FALSE(GetUserDataFolder().empty());
        const std::vector<MacroInfoEntry> got = ReadMacroInfo(ParseJson(c.config));
        // The loop indexes both lists by the same i, so unequal sizes must end the test before it.
        ASSERT_EQ(got.size(), c.expected.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].name, c.expected[i].name) << c.name;
            EXPECT_EQ(got[i].guid, c.expected[i].guid) << c.name;
            EXPECT_EQ(got[i].type, c.expected[i].type) << c.name;
        }
        const std::string log = ReadText(dir.Path() / "Tolv" / "Corvun.log");
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
        } else {
            // Files that are merely incomplete are normal and must not fill the log.
            EXPECT_EQ(log, "") << c.name;
        }
    }
}

TEST(MacroFiles, DamagedEventFilesGiveDefaultsAndALogLine) {
    // As in the index, bad elements are counted: null, 3 and one good object give three events.
    // Dropping the bad ones would shift the positions of those that follow.
    struct Case {
        const char* name;
        const char* file;
        size_t count;
        const char* logged;
    } cases[] = {
        {"no events", R"({"Guid":"1"})", 0, nullptr},
        {"events not array", R"({"Events":"x"})", 0, "is not a list"},
        {"element not object", R"({"Events":[null,3,{"Type":10,"Button":4}]})", 3, "is not an object"},
        {"wrong member types", R"({"Events":[{"Action":1,"Button":"4","Type":[10],"Delay":{}}]})", 1, "wrong type"},
    };
    for (const Case& c : cases) {
        TestFolder dir;
        ASSERT_FALSE(GetUserDataFolder().empty());
        const std::vector<MacroFileEvent> events = ReadMacroEvents(ParseJson(c.file));
        ASSERT_EQ(events.size(), c.count) << c.name;
        for (const MacroFileEvent& e : events) {
            // The one good element is a key event and is passed over. What remains came from
            // damaged elements and must be all defaults, with an Action that is no string read as
            // a release.
            if (e.type == MACRO_EVENT_KEY) continue;
            EXPECT_FALSE(e.pressed) << c.name;
            EXPECT_EQ(e.button, 0) << c.name;
            EXPECT_EQ(e.type, 0) << c.name;
            EXPECT_EQ(e.delay, 0) << c.name;
        }
        const std::string log = ReadText(dir.Path() / "Tolv" / "Corvun.log");
        if (c.logged) {
            EXPECT_NE(log.find(c.logged), std::string::npos) << c.name << ": " << log;
        } else {
            EXPECT_EQ(log, "") << c.name;
        }
    }
}

}  // namespace

// Halvane's configuration resource and texts, its dialog at start, the status log and the
// message boxes; no thread of the dialog runs here.
#include <gtest/gtest.h>

#include "platform/base/clock.h"
#include "platform/ui/window.h"
#include "tests/upgrade_package/halvane_fixture.h"

namespace halvane::test {
namespace {

using tolv::ui::MessageBoxRequest;

// Chains the two steps under test, so a text the parser rejects goes on as a null document and
// must still yield a usable PackageConfig of defaults.
PackageConfig Read(const std::string& text) { return ReadPackageConfig(ParseConfigDocument(text)); }

TEST(PackageConfig, IdsAreTakenOnlyFromFourHexDigits) {
    // A value counts when it is a JSON string of exactly four hex digits in either case. "38e" and
    // "038e0" miss the length; " 123" has four characters but one is a space, which a lenient
    // number parser would skip. The bare number 4660 equals 0x1234 and still reads as 0, because
    // it is no string.
    struct Case {
        const char* value;
        uint16_t expected;
    } cases[] = {
        {"\"000D\"", 0x000D}, {"\"beef\"", 0xBEEF}, {"\"38e\"", 0},   {"\"038e0\"", 0},
        {"\"12G4\"", 0},      {"\" 123\"", 0},      {"4660", 0},      {"null", 0},
    };
    for (const Case& c : cases) {
        const PackageConfig config = Read(std::string("{\"device\":{\"device_VID\":") + c.value + ",\"boot_PID\":" +
                                          c.value + "}}");
        EXPECT_EQ(config.deviceVid, c.expected) << c.value;
        EXPECT_EQ(config.bootPid, c.expected) << c.value;
        // device_PID is left out of the document, so it has to stay 0 even when its neighbours
        // hold a valid id.
        EXPECT_EQ(config.devicePid, 0) << c.value;
    }
    EXPECT_TRUE(IsHexWord("aF09"));
    EXPECT_FALSE(IsHexWord(""));
}

TEST(PackageConfig, ModesAndRevisions) {
    // JSON true and the number 1 switch the mode on; the string "true" and an object do not,
    // though both are present and non-empty.
    struct Case {
        const char* automatic;
        bool expected;
    } cases[] = {{"true", true}, {"1", true}, {"false", false}, {"0", false}, {"\"true\"", false}, {"{}", false}};
    for (const Case& c : cases) {
        EXPECT_EQ(Read(std::string("{\"device\":{\"automatic_upgrade\":") + c.automatic + "}}").automatic_upgrade,
                  c.expected)
            << c.automatic;
    }
    // A revision is kept twice, as text for display and as a number read in hex: "0120" becomes
    // 0x0120, which is 288 and not 120.
    const PackageConfig config =
        Read(R"({"device":{"device_54LXX_REV":"0120","device_16D03A_REV":"v1.05","Hide_Window":true}})");
    EXPECT_EQ(config.radioRevText, "0120");
    EXPECT_EQ(config.radioRev, 0x0120);
    EXPECT_EQ(config.highSpeedRevText, "v1.05");  // shown as given, no number
    EXPECT_EQ(config.highSpeedRev, 0);
    EXPECT_TRUE(config.Hide_Window);
    EXPECT_FALSE(config.automatic_upgrade);
}

TEST(PackageConfig, LanguageChoosesTheTextObjectByItsNameAsWritten) {
    const std::string objects = R"("English":{"TEXT_EXE_ERR":"Internal error","TEXT_PROGRAMMING":"Busy"},)"
                                R"("Chinese":{"TEXT_EXE_ERR":"内部错误"})";
    const PackageConfig english = Read("{\"device\":{\"language\":\"English\"}," + objects + "}");
    EXPECT_EQ(english.texts[TEXT_EXE_ERR], L"Internal error");
    EXPECT_EQ(english.texts[TEXT_PROGRAMMING], L"Busy");
    EXPECT_EQ(english.texts[0], L"");  // a key the object lacks
    const PackageConfig chinese = Read("{\"device\":{\"language\":\"Chinese\"}," + objects + "}");
    EXPECT_EQ(chinese.texts[TEXT_EXE_ERR], L"内部错误");
    // Once a language is accepted, a key its object lacks becomes empty; it does not fall back to
    // the built-in default, unlike the unknown language below.
    EXPECT_EQ(chinese.texts[TEXT_PROGRAMMING], L"");
    // Accepted without regard to case, looked up as written: no "english" object, all empty.
    const PackageConfig lower = Read("{\"device\":{\"language\":\"english\"}," + objects + "}");
    EXPECT_TRUE(lower.textsFromLanguage);
    for (const auto& text : lower.texts) EXPECT_EQ(text, L"");
    // Another language keeps the defaults.
    const PackageConfig french = Read("{\"device\":{\"language\":\"French\"}," + objects + "}");
    EXPECT_EQ(french.texts[TEXT_EXE_ERR], L"exe内部错误");
    EXPECT_EQ(french.texts[TEXT_PROGRAMMING], L"正在编程，不能退出程序! ");
}

TEST(PackageConfig, DamagedDocumentsReadAsNone) {
    // Each text breaks at a different level: nothing at all, an unclosed object, a root of the
    // wrong type (array, string), a "device" that is an array, and a text object that is a number.
    for (const char* text : {"", "{", "[1,2]", "\"device\"", "{\"device\":[]}", "{\"device\":{\"language\":\"English\"},\"English\":7}"}) {
        const PackageConfig config = Read(text);
        EXPECT_EQ(config.deviceVid, 0) << text;
        EXPECT_FALSE(config.automatic_upgrade) << text;
    }
    EXPECT_TRUE(ParseConfigDocument("{").isNull());
    EXPECT_TRUE(ParseConfigDocument(std::string(100, '[')).isNull());  // nested beyond the limit
}

TEST(PackageResources, TypesIgnoreCaseAndNameOneFolder) {
    ScopedEnvFolder program("TOLV_PROGRAM_DIR");
    std::filesystem::create_directories(ResourceFolder() / "DOWNLOAD");
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before LoadResource reads it.
    std::ofstream(ResourceFolder() / "DOWNLOAD" / "137", std::ios::binary) << "abc";
    ASSERT_TRUE(LoadResource("Download", 137));
    EXPECT_EQ(*LoadResource("DOWNLOAD", 137), (std::vector<uint8_t>{'a', 'b', 'c'}));
    EXPECT_FALSE(LoadResource("DOWNLOAD", 136));
    EXPECT_FALSE(LoadResource("../DOWNLOAD", 137));
    EXPECT_FALSE(LoadResource("", 137));
    std::filesystem::create_directories(ResourceFolder() / "DOWNLOAD" / "138");  // a folder is no resource
    EXPECT_FALSE(LoadResource("DOWNLOAD", 138));
}

class HalvaneDialog : public HalvaneFixture {};

TEST_F(HalvaneDialog, StartsWithThePackagesConfigurationAndItsControls) {
    CHalvaneDlg& dlg = Open();
    EXPECT_TRUE(boxes_.Shown().empty());
    EXPECT_EQ(dlg.Caption(), L"Halvane");
    const std::vector<tolv::ui::SystemMenuItem> menu = dlg.SystemMenu();
    ASSERT_EQ(menu.size(), 2u);
    EXPECT_TRUE(menu[0].separator);
    EXPECT_EQ(menu[1].id, IDM_ABOUTBOX);
    EXPECT_EQ(menu[1].text, L"关于 Halvane(&A)...");
    EXPECT_TRUE(menu[1].enabled);
    EXPECT_EQ(dlg.Config().deviceVid, 0x1209);
    EXPECT_EQ(dlg.Config().devicePid, 0x000D);
    EXPECT_EQ(dlg.Config().bootPid, 0xB00D);
    EXPECT_EQ(dlg.GetItemText(IDC_54LXX_NEW_VERSION), L"0120");
    EXPECT_EQ(dlg.GetItemText(IDC_HIGH_SPEED_NEW_VERSION), L"0105");
    // The old version comes from the device itself. No watcher thread runs and the test makes no
    // scan, so the box still shows its initial zeros.
    EXPECT_EQ(dlg.GetItemText(IDC_54LXX_OLD_VERSION), L"0000");
    EXPECT_EQ(dlg.GetItemText(IDC_UPGRADE), L"Upgrade");
    for (const int id : {IDC_54LXX_UPGRADE, IDC_HIGH_SPEED_UPGRADE}) {
        EXPECT_FALSE(dlg.IsItemVisible(id)) << id;
        EXPECT_FALSE(dlg.IsItemEnabled(id)) << id;
    }
    EXPECT_TRUE(dlg.IsItemVisible(IDC_UPGRADE));
    EXPECT_TRUE(dlg.IsWindowVisible());
    EXPECT_EQ(dlg.Config().texts[TEXT_PROGRAMMING], L"Programming in progress, the program cannot be closed! ");
}

TEST_F(HalvaneDialog, MissingConfigurationShowsTheDefaultErrorTextAndConfiguresNothing) {
    // Has to come before Open(), which creates the dialog that reads the configuration. With no
    // language object to read, the box can only use the built-in text.
    RemoveResource(kResConfig);
    CHalvaneDlg& dlg = Open();
    ASSERT_EQ(boxes_.Shown().size(), 1u);
    EXPECT_EQ(boxes_.Shown()[0].text, L"exe内部错误");
    EXPECT_EQ(dlg.Config().deviceVid, 0);
    EXPECT_EQ(dlg.Config().bootVid, 0);
    EXPECT_FALSE(dlg.Config().automatic_upgrade);
    EXPECT_EQ(dlg.Config().texts[TEXT_PROGRAMMING], L"正在编程，不能退出程序! ");
}

TEST_F(HalvaneDialog, InvalidConfigurationConfiguresNothingWithoutABox) {
    // The vendor id is complete, but the braces are never closed: the document is rejected as a
    // whole, with nothing salvaged from it. Unlike a missing resource, this raises no box.
    WriteResource(kResConfig, "{\"device\": {\"device_VID\": \"1209\"");
    CHalvaneDlg& dlg = Open();
    EXPECT_TRUE(boxes_.Shown().empty());
    EXPECT_EQ(dlg.Config().deviceVid, 0);
}

TEST_F(HalvaneDialog, HiddenOnlyInAutomaticHiddenMode) {
    // Hide_Window counts only together with automatic_upgrade; in manual mode the user needs the
    // window to start the upgrade, so the second case stays visible.
    struct Case {
        bool automatic, hide, visible;
    } cases[] = {{true, true, false}, {false, true, true}, {true, false, true}, {false, false, true}};
    for (const Case& c : cases) {
        WriteResource(kResConfig, std::string("{\"device\":{\"automatic_upgrade\":") + (c.automatic ? "true" : "false") +
                                      ",\"Hide_Window\":" + (c.hide ? "true" : "false") + "}}");
        // Open() replaces the fixture's dialog and destroys the one before, so a reference from an
        // earlier round must not be used after this call.
        CHalvaneDlg& dlg = Open();
        EXPECT_EQ(dlg.IsWindowVisible(), c.visible) << c.automatic << c.hide;
        // The two styles swap together: a hidden dialog is a tool window, which gets no taskbar
        // button, and a visible one is an application window, which does.
        EXPECT_EQ((dlg.ExStyle() & tolv::ui::WS_EX_TOOLWINDOW) != 0, !c.visible);
        EXPECT_EQ((dlg.ExStyle() & tolv::ui::WS_EX_APPWINDOW) != 0, c.visible);
    }
}

TEST_F(HalvaneDialog, StatusLogLinesCarryTheLocalTimeAndTheClearButtonEmptiesThem) {
    // Milliseconds are dropped, not rounded: 999 leaves the second at 5.
    EXPECT_EQ(FormatStatusLine({2026, 1, 2, 3, 4, 5, 999}, L"Find function device"),
              L"2026-01-02-03-04-05:--- Find function device\r\n");
    // The year is padded to four places with a space, while the other fields are padded with
    // zeros.
    EXPECT_EQ(FormatStatusLine({987, 12, 31, 23, 59, 59, 0}, L""), L" 987-12-31-23-59-59:--- \r\n");
    tolv::ManualClock clock({2024, 3, 7, 9, 5, 3, 7});
    tolv::ScopedClock use(clock);
    CHalvaneDlg& dlg = Open();
    dlg.AppendStatusLog(L"one");
    // 61000 ms is one minute and one second, so 09:05:03 becomes 09:06:04 and the carry into the
    // minutes is covered too.
    clock.Advance(61000);
    dlg.AppendStatusLog(L"two");
    const std::wstring expected = L"2024-03-07-09-05-03:--- one\r\n2024-03-07-09-06-04:--- two\r\n";
    EXPECT_EQ(dlg.StatusLog(), expected);
    EXPECT_EQ(dlg.GetItemText(IDC_STATUS_LOG), expected);
    ASSERT_TRUE(dlg.ClickItem(IDC_CLEAR_STATUS));
    // The button must empty the dialog's own log as well as the control, or the next appended line
    // could bring the old ones back.
    EXPECT_EQ(dlg.StatusLog(), L"");
    EXPECT_EQ(dlg.GetItemText(IDC_STATUS_LOG), L"");
}

TEST_F(HalvaneDialog, ClosesWhenNothingRuns) {
    CHalvaneDlg& dlg = Open();
    // Takes the route of the title bar's close button. The result is read straight afterwards
    // without pumping messages, so the close must be complete when SendMessage returns. During an
    // upgrade the same request is answered with the TEXT_PROGRAMMING box instead.
    tolv::SendMessage(dlg.GetHWND(), tolv::WM_SYSCOMMAND, tolv::SC_CLOSE, 0);
    EXPECT_EQ(dlg.Result(), tolv::ui::IDCANCEL);
    EXPECT_TRUE(boxes_.Shown().empty());
}

}  // namespace
}  // namespace halvane::test

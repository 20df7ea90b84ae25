// The shoot editor on the program's skin part: gun and bullet selection, a bullet's moves into
// its six events of the gun's file and back, and the file copies of reset, import and export,
// which never lose the user's file to a source that cannot be read or is no gun file. The
// direction checks show their language keys' English texts.
#include "panels/shoot_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/json_value.h"
#include "panels/shoot_files.h"
#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "tests/core/test_support.h"
#include "tests/panels/panel_test_window.h"

using namespace tolv::ui;
namespace fs = std::filesystem;

namespace {

// The skin includes the program's own XML for the shoot editor instead of a copy, so control names
// such as bullet_x_eidt that the tests look up have to match that file. SetUp finds the panel by
// the name ShootControlItem given here.
std::wstring ShootSkin() {
    return L"<Window size=\"560,520\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
           L"<HorizontalLayout><ShootControl name=\"ShootControlItem\">"
           L"<Include source=\"XML/CustomControlXML/ShootControl.xml\"/>"
           L"</ShootControl></HorizontalLayout></Window>";
}

// Reads in binary, so comparisons see each byte, line ends included. A file that cannot be opened
// gives an empty string, the same result as an empty file.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates missing parent folders and replaces an existing file. The stream is a temporary, so the
// file is closed before the function returns and can be renamed or read at once.
void WriteText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Builds one expected entry of the "Events" array. The numbers are stored as integers because
// JsonCpp's equality also compares the value types: a 5 read back as a real number would not
// match.
Json::Value Element(const char* action, int button, int delay, int type) {
    Json::Value e;
    e["Action"] = action;
    e["Button"] = button;
    e["Delay"] = delay;
    e["Type"] = type;
    return e;
}

// Googletest builds a new fixture for each test, so each starts with its own data folder, window
// and panel. SetUp writes only the defaults; the user's folder stays empty until a test or Bind
// fills it.
class ShootPanel : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(User());
        fs::create_directories(Defaults());
        fs::create_directories(data_.Path() / "Tolv");  // where the log goes
        // Each gun gets a different default, so a file copied to the wrong gun shows up in a
        // comparison.
        for (int g = 0; g < SHOOT_GUN_COUNT; ++g) {
            WriteText(Defaults() / tolv::WideToUtf8(ShootFileName(g)), DefaultText(g));
        }
        window_ = OpenPanelWindow(ShootSkin(), 560, 520);
        ASSERT_NE(window_, nullptr);
        // The cast gives null if the skin produced another class under this name, and the
        // assertion then stops the test before its body uses panel_.
        panel_ = dynamic_cast<CShootControlUI*>(Pm().FindControl(L"ShootControlItem"));
        ASSERT_NE(panel_, nullptr);
    }
    // The mouse page's binding.
    void Bind() {
        // Both folders are set before InitControls, and any user file a test wants to be found has
        // to be written before Bind is called. Afterwards gun 0 and bullet 0 are selected.
        panel_->SetShootDataFolder(tolv::FromFsPath(User()) + L"/");
        panel_->SetDefaultShootDataFolder(tolv::FromFsPath(Defaults()) + L"/");
        panel_->InitControls();
        panel_->SelectGun(0);
        panel_->SelectBullet(0);
    }
    // A default pattern whose bullet 0 moves 10 + g to the right and 20 + g down.
    static std::string DefaultText(int g) {
        Json::Value doc;
        // The values run x, left, y, up, delay, as in Enter. Gun 2, for example, gets 12 to the
        // right, 22 down and a delay of 50.
        WriteShootBullet(doc, 0, {10 + g, false, 20 + g, false, 50});
        return FormatJsonFileText(doc);
    }
    fs::path User() const { return data_.Path() / "user"; }
    fs::path Defaults() const { return data_.Path() / "defaults"; }
    fs::path UserFile(int g) const { return User() / tolv::WideToUtf8(ShootFileName(g)); }
    Json::Value UserDoc(int g) const { return ParseJson(FileText(UserFile(g))); }

    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    CEditUI* Edit(const wchar_t* name) { return dynamic_cast<CEditUI*>(Pm().FindControl(name)); }
    COptionUI* Option(const wchar_t* name) { return dynamic_cast<COptionUI*>(Pm().FindControl(name)); }
    // The name must exist in the skin, as the control found is used without a check.
    std::wstring Text(const wchar_t* name) { return Pm().FindControl(name)->GetText(); }
    // Only fills the editor's controls; nothing reaches a file until SaveBulletEvents is called. A
    // checked x direction means left and a checked y direction means up.
    void Enter(int x, bool left, int y, bool up, int delay) {
        Edit(L"bullet_x_eidt")->SetText(std::to_wstring(x));
        Edit(L"bullet_y_eidt")->SetText(std::to_wstring(y));
        Edit(L"bullet_delay_eidt")->SetText(std::to_wstring(delay));
        Option(L"bullet_x_check")->Selected(left, false);
        Option(L"bullet_y_check")->Selected(up, false);
    }

    // Declared before window_, so the folder object is destroyed after the window.
    TestFolder data_;
    std::unique_ptr<UiTestWindow> window_;
    // Not owned: the control is found through window_ and is used only while that window lives.
    CShootControlUI* panel_ = nullptr;
};

TEST_F(ShootPanel, BindingRepairsOnlyUnusableFilesAndShowsTheFirstBullet) {
    // The four guns cover the four states of a user's file before binding: gun 0 has none, gun 1
    // has broken JSON, gun 2 a valid pattern that must survive, and gun 3 an empty file.
    WriteText(UserFile(1), "{ not json");
    Json::Value kept;
    WriteShootBullet(kept, 0, {3, true, 4, true, 70});
    WriteText(UserFile(2), FormatJsonFileText(kept));
    WriteText(UserFile(3), "");
    Bind();
    EXPECT_EQ(FileText(UserFile(0)), DefaultText(0)) << "a missing file gets the default";
    EXPECT_EQ(FileText(UserFile(1)), DefaultText(1)) << "invalid JSON gets the default";
    EXPECT_EQ(FileText(UserFile(2)), FormatJsonFileText(kept));
    EXPECT_EQ(FileText(UserFile(3)), DefaultText(3));

    EXPECT_TRUE(Option(L"shoot_gun_op_0")->IsSelected());
    EXPECT_TRUE(Option(L"bullet_op_0")->IsSelected());
    // The label counts from 1 while the selection counts from 0.
    EXPECT_EQ(Text(L"bullet_select_index"), L"1");
    EXPECT_EQ(Text(L"bullet_x_eidt"), L"10");
    EXPECT_EQ(Text(L"bullet_y_eidt"), L"20");
    EXPECT_EQ(Text(L"bullet_delay_eidt"), L"50");
    EXPECT_EQ(Text(L"bullet_x_check"), L"Move right");
    EXPECT_EQ(Text(L"bullet_y_check"), L"Move down");

    // Gun 2 kept its own file, so its x of 3 with left checked must appear here, not the 12 to the
    // right of its default.
    panel_->SelectGun(2);
    panel_->LoadSelectedBullet();
    EXPECT_FALSE(Option(L"shoot_gun_op_0")->IsSelected());
    EXPECT_TRUE(Option(L"shoot_gun_op_2")->IsSelected());
    EXPECT_EQ(dynamic_cast<CTabLayoutUI*>(Pm().FindControl(L"shoot_image_display_switch"))->GetCurSel(), 2);
    EXPECT_EQ(Text(L"bullet_x_eidt"), L"3");
    EXPECT_TRUE(Option(L"bullet_x_check")->IsSelected());
    EXPECT_EQ(Text(L"bullet_x_check"), L"Move left");
    EXPECT_EQ(Text(L"bullet_y_check"), L"Move up");
}

TEST_F(ShootPanel, SelectionIsClampedToTheGunsAndBullets) {
    Bind();
    // Bullets run from 0 to 29, so 45 ends at 29. Next and previous stop at the two ends and do
    // not wrap round.
    panel_->SelectBullet(45);
    EXPECT_EQ(panel_->GetSelectedBullet(), 29);
    EXPECT_EQ(Text(L"bullet_select_index"), L"30");
    EXPECT_TRUE(Option(L"bullet_op_29")->IsSelected());
    panel_->SelectNextBullet();
    EXPECT_EQ(panel_->GetSelectedBullet(), 29);
    panel_->SelectBullet(0);
    panel_->SelectPreviousBullet();
    EXPECT_EQ(panel_->GetSelectedBullet(), 0);
    EXPECT_FALSE(Option(L"bullet_op_29")->IsSelected());
    // Guns run from 0 to 3: 9 becomes 3 and -2 becomes 0.
    panel_->SelectGun(9);
    EXPECT_EQ(panel_->GetSelectedGun(), 3);
    panel_->SelectGun(-2);
    EXPECT_EQ(panel_->GetSelectedGun(), 0);
}

TEST_F(ShootPanel, ABulletIsSavedAsItsSixEventsAndReadBack) {
    Bind();
    // Bullet 0: 12 to the left, 7 upwards, a 95 ms pause.
    Enter(12, true, 7, true, 95);
    ASSERT_TRUE(panel_->SaveBulletEvents(0, 0));
    const Json::Value events = UserDoc(0)["Events"];
    // Event 2 carries the horizontal move and event 3 the vertical one, with "down" for left or up
    // and "up" for right or down. The pause of 95 goes into event 3, while event 2 has a fixed
    // delay of 5.
    const Json::Value want[] = {Element("down", 1, 10, 1), Element("up", 1, 0, 1),   Element("down", 12, 5, 4),
                                Element("down", 7, 95, 5), Element("down", 0, 0, 4), Element("down", 0, 0, 5)};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(events[i], want[i]) << i;
    EXPECT_TRUE(events[2]["Delay"].isInt()) << "the editor writes its delays as integers";

    // Bullet 5 of gun 2 into a missing file: 36 elements, the first 30 null.
    fs::remove(UserFile(2));
    Enter(1, false, 2, false, 3);
    ASSERT_TRUE(panel_->SaveBulletEvents(2, 5));
    const Json::Value created = UserDoc(2)["Events"];
    ASSERT_EQ(created.size(), 36u);
    for (Json::ArrayIndex i = 0; i < 30; ++i) EXPECT_TRUE(created[i].isNull()) << i;
    // Bullet 5 starts at 5 * 6 = 30, so its horizontal event is at 32. The move is to the right,
    // hence "up".
    EXPECT_EQ(created[32], Element("up", 1, 5, 4));

    // Loaded back into the fields; an edit's text is read by its leading number.
    Enter(0, false, 0, false, 0);
    panel_->LoadShootData(0, 0);
    EXPECT_EQ(Text(L"bullet_x_eidt"), L"12");
    EXPECT_EQ(Text(L"bullet_y_eidt"), L"7");
    EXPECT_EQ(Text(L"bullet_delay_eidt"), L"95");
    // The blank before the number and the letters after it are ignored, giving -4; a text without
    // a number gives 0.
    Edit(L"bullet_x_eidt")->SetText(L" -4px");
    Edit(L"bullet_delay_eidt")->SetText(L"none");
    ASSERT_TRUE(panel_->SaveBulletEvents(0, 0));
    EXPECT_EQ(UserDoc(0)["Events"][2]["Button"].asInt(), -4);
    EXPECT_EQ(UserDoc(0)["Events"][3]["Delay"].asInt(), 0);
}

TEST_F(ShootPanel, ImportedFilesAreReadLeniently) {
    Bind();
    // A hand-made file: upper-case direction, a text where a number belongs, a bullet missing.
    const fs::path source = data_.Path() / "lenient.shoot";
    // The two leading nulls are accepted, and they keep the moves at indexes 2 and 3, where bullet
    // 0 has them.
    WriteText(source, R"({"Events": [null, null, {"Action": "DOWN", "Button": 6},
                                     {"Action": "Up", "Button": "9", "Delay": 40}]})");
    ASSERT_TRUE(panel_->ImportShootData(tolv::FromFsPath(source)));
    EXPECT_EQ(FileText(UserFile(0)), FileText(source)) << "imported byte for byte";
    EXPECT_EQ(Text(L"bullet_x_eidt"), L"6");
    EXPECT_TRUE(Option(L"bullet_x_check")->IsSelected());
    EXPECT_EQ(Text(L"bullet_y_eidt"), L"0") << "a text is no number";
    // The delay of an event is still read when its Button is unusable.
    EXPECT_EQ(Text(L"bullet_delay_eidt"), L"40");
    EXPECT_FALSE(Option(L"bullet_y_check")->IsSelected());
    // Bullet 1 would start at index 6, but the array has four elements, so it loads as zeros with
    // both directions unchecked.
    panel_->LoadShootData(0, 1);
    EXPECT_EQ(Text(L"bullet_x_eidt"), L"0");
    EXPECT_EQ(Text(L"bullet_y_check"), L"Move down");
}

TEST_F(ShootPanel, ImportRefusesWhatIsNoGunFileAndKeepsTheUsersFile) {
    Bind();
    // A gun other than the first, so the test also shows that the import is aimed at the selected
    // gun.
    panel_->SelectGun(1);
    const std::string before = FileText(UserFile(1));
    std::string huge = R"({"Events": [)";
    // Each element is valid by itself, so only the count can be refused: 30 bullets of six events
    // make 180, and this is one more.
    for (int i = 0; i < 181; ++i) huge += std::string(i ? "," : "") + R"({"Action":"up","Button":1,"Delay":0,"Type":4})";
    huge += "]}";
    struct Case {
        const char* name;
        const char* text;  // null: no file at all
    };
    // The last entry points into huge, which therefore must not change or go out of scope while
    // the cases run. In "element number" the null is acceptable and the 5 is what gets refused.
    const Case cases[] = {
        {"missing", nullptr},
        {"empty", ""},
        {"not JSON", "Events: 1"},
        {"root array", "[1, 2]"},
        {"events object", R"({"Events": {"Action": "up"}})"},
        {"events number", R"({"Events": 7})"},
        {"element number", R"({"Events": [null, 5]})"},
        {"element array", R"({"Events": [[1, 2]]})"},
        {"181 events", huge.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path source = data_.Path() / (std::string("hostile-") + c.name + ".shoot");
        if (c.text) WriteText(source, c.text);
        EXPECT_FALSE(panel_->ImportShootData(tolv::FromFsPath(source)));
        // Checked after each case, so a refusal that had already touched the file is pinned to the
        // source that caused it.
        EXPECT_EQ(FileText(UserFile(1)), before);
    }
    const std::string log = FileText(data_.Path() / "Tolv" / "Corvun.log");
    EXPECT_NE(log.find("not imported, gun 1 keeps its pattern: its \"Events\" holds 181 elements"), std::string::npos)
        << log;
    // An empty path does nothing.
    EXPECT_FALSE(panel_->ImportShootData(L""));
    EXPECT_EQ(FileText(UserFile(1)), before);
}

// The source is replaced by a file that is no gun file while the import reads it (just after
// it was opened): what is stored is what was checked, never the later file.
TEST_F(ShootPanel, AnImportStoresTheFileItChecked) {
    Bind();
    const fs::path source = data_.Path() / "changing.shoot";
    const std::string checked = R"({"Events": [null, null, {"Action": "down", "Button": 3}]})";
    WriteText(source, checked);
    int reads = 0;
    // The sink runs inside the import, on the debug line written when the file is read, which lets
    // the test act in the middle of it.
    const tolv::DebugSink previous = tolv::SetDebugSink([&](std::wstring_view line) {
        // The counter rises only for lines that start with this text, and the swap happens at the
        // first of them alone.
        if (line.rfind(L"readjsonFile", 0) != 0 || reads++) return;
        WriteText(data_.Path() / "swap.tmp", R"({"Events": 5})");
        // A rename puts a new file under the name and leaves the opened one as it was. Writing
        // into source directly would change the content the import is still reading.
        fs::rename(data_.Path() / "swap.tmp", source);
    });
    const bool imported = panel_->ImportShootData(tolv::FromFsPath(source));
    // Put back before any assertion can leave the test, because the lambda refers to local
    // variables.
    tolv::SetDebugSink(previous);
    ASSERT_TRUE(imported);
    EXPECT_EQ(FileText(UserFile(0)), checked);
    EXPECT_EQ(Text(L"bullet_x_eidt"), L"3");
}

TEST_F(ShootPanel, ResetAndExportCopyByteForByteAndNeverLoseTheDestination) {
    Bind();
    Enter(5, true, 6, true, 7);
    // Bullet 3 is added so that the user's file differs from the default; otherwise a wrong reset
    // could not be told from a file left alone.
    ASSERT_TRUE(panel_->SaveBulletEvents(0, 3));
    const std::string edited = FileText(UserFile(0));

    // Export: the user's file as it is, CR LF and all.
    const fs::path out = data_.Path() / "out.shoot";
    EXPECT_FALSE(panel_->ExportShootData(L""));
    ASSERT_TRUE(panel_->ExportShootData(tolv::FromFsPath(out)));
    EXPECT_EQ(FileText(out), edited);
    // The folder "no" does not exist, and the export fails instead of creating it.
    EXPECT_FALSE(panel_->ExportShootData(tolv::FromFsPath(data_.Path() / "no" / "folder.shoot")));

    // A reset whose default is gone leaves the user's pattern, rather than emptying it.
    fs::remove(Defaults() / "ShootData_0.Shoot");
    EXPECT_FALSE(panel_->ResetShootData(0));
    EXPECT_EQ(FileText(UserFile(0)), edited);
    // With its default the gun gets it back and shows it.
    WriteText(Defaults() / "ShootData_0.Shoot", DefaultText(0));
    panel_->SelectBullet(0);
    // Typed but not saved. The 10 expected below shows that the reset also reloads the fields, not
    // just the file.
    Edit(L"bullet_x_eidt")->SetText(L"99");
    panel_->ResetSelectedGun();
    EXPECT_EQ(FileText(UserFile(0)), DefaultText(0));
    EXPECT_EQ(Text(L"bullet_x_eidt"), L"10");
}

TEST_F(ShootPanel, DirectionTextsFollowTheChecks) {
    Bind();
    Option(L"bullet_x_check")->Selected(true, false);
    // The test asks for the new text itself after setting each check, so it covers the step from
    // the check's state to the text.
    panel_->UpdateXDirectionText();
    EXPECT_EQ(Text(L"bullet_x_check"), L"Move left");
    Option(L"bullet_y_check")->Selected(false, false);
    panel_->UpdateYDirectionText();
    EXPECT_EQ(Text(L"bullet_y_check"), L"Move down");
    Option(L"bullet_y_check")->Selected(true, false);
    panel_->UpdateYDirectionText();
    EXPECT_EQ(Text(L"bullet_y_check"), L"Move up");
}

// The program's own default patterns are gun files, and a pattern drawn into the editor.
TEST_F(ShootPanel, TheInstalledDefaultsAndASnapshot) {
    const fs::path installed = fs::path(TOLV_SOURCE_DIR) / "DefaultData";
    for (int g = 0; g < SHOOT_GUN_COUNT; ++g) {
        const Json::Value doc = ParseJson(FileText(installed / tolv::WideToUtf8(ShootFileName(g))));
        EXPECT_FALSE(ShootDocumentProblem(doc)) << g;
        // Installed patterns are full length, with events for all 30 bullets, unlike the short
        // ones the fixture writes.
        EXPECT_EQ(doc["Events"].size(), SHOOT_GUN_EVENT_LIMIT) << g;
    }
    // Bind is not used here, because it would name the fixture's defaults; this binding takes the
    // installed ones, and the user's folder is still empty.
    panel_->SetShootDataFolder(tolv::FromFsPath(User()) + L"/");
    panel_->SetDefaultShootDataFolder(tolv::FromFsPath(installed) + L"/");
    panel_->InitControls();
    panel_->SelectGun(1);
    panel_->SelectBullet(3);
    Enter(4, true, 9, false, 80);
    ASSERT_TRUE(panel_->SaveBulletEvents(1, 3));
    panel_->SelectBullet(3);
    // The layout is brought up to date before the window is compared with its stored picture.
    Pm().UpdateLayout();
    ExpectPanelSnapshot(*window_, "shoot_control");
}

}  // namespace

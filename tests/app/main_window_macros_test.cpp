// The main window's macro and shoot commands against a simulated mouse: a macro recorded from
// the keyboard hook, edited and written reaches the mouse's macro area; deleting a macro fixes
// the keys of every profile; renaming refusals; the shoot editor's pattern reaches the shoot
// area, and its files are imported and exported through the file dialogs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "core/json_file_store.h"
#include "core/profile_kinds.h"
#include "macro/macro_action_row.h"
#include "macro/macro_control.h"
#include "macro/macro_files.h"
#include "panels/device_profile.h"
#include "panels/key_function.h"
#include "panels/shoot_control.h"
#include "panels/shoot_files.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/hook/hook_injector.h"
#include "platform/ui/controls.h"
#include "tests/app/main_window_mouse_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// The file dialogs answered with the path the test gives; the filters they were shown with.
class DialogWnd : public CMainWnd {
public:
    // The filter is logged before the answer is looked at, so a cancelled dialog is recorded too.
    // An empty answer plays the cancel: 0 comes back and path keeps what it held.
    int ShowOpenFileDialog(const std::wstring& filter, tolv::Hwnd, std::wstring& path) override {
        filters.push_back(filter);
        if (answer.empty()) return 0;
        path = answer;
        return 1;
    }
    // Saving shares the answer and the log with opening, so filters holds both kinds of dialog in
    // the order they were shown.
    int ShowSaveFileDialog(const std::wstring& filter, tolv::Hwnd owner, std::wstring& path) override {
        return ShowOpenFileDialog(filter, owner, path);
    }
    // Stays in force for each later dialog until the test changes or clears it.
    std::wstring answer;
    std::vector<std::wstring> filters;
};

// Key A as the keyboard hook reports it; the mouse stores the same key under a code of its own,
// kDeviceKeyA.
constexpr uint32_t kVkA = 0x41, kScanA = 0x1E;
// The mouse's code of key A, and the press bit of a device event.
constexpr uint8_t kDeviceKeyA = 4;

// Binary mode keeps line ends as they are, so two files can be compared byte for byte. A file that
// cannot be opened gives an empty string, the same as an empty file, so a test that compares must
// first make sure its reference is not empty.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class MainWindowMacroThreads : public MainWindowMouseFixture<DialogWnd> {
protected:
    void SetUp() override {
        MainWindowMouseFixture::SetUp();
        CMacroControlUI::ResetRecordMemories();
        mouse_ = PlugMouse("Badger");
        ASSERT_NE(mouse_, nullptr);
        // The commands under test act on the window's current device. Were it another page,
        // macros_ would be a panel those commands never touch.
        ASSERT_EQ(main_->GetCurrentDevice(), mouse_);
        macros_ = mouse_->GetMacroPanel();
        ASSERT_NE(macros_, nullptr);
    }
    // Feeds one event of key A to the hook, with the message and the flag agreeing on press or
    // release. The time is taken at the call, so advancing clock_ between two calls is what sets
    // the recorded delay.
    void Key(bool down) {
        tolv::KBDLLHOOKSTRUCT record;
        record.vkCode = kVkA;
        record.scanCode = kScanA;
        record.flags = down ? 0 : tolv::LLKHF_UP;
        record.time = tolv::GetTickCount();
        tolv::InjectKeyboardEvent(down ? tolv::WM_KEYDOWN : tolv::WM_KEYUP, record);
    }
    // A new macro, selected and shown.
    void AddAndSelect() {
        // The old count doubles as the index of the new row, because a macro is added at the end:
        // with one macro there, the new one is row 1.
        const int before = macros_->GetMacroCount();
        main_->OnAddMacro();
        ASSERT_EQ(macros_->GetMacroCount(), before + 1);
        // The row has to be marked before the command runs, since OnMacroSelected takes no
        // argument that would tell it which macro is meant.
        macros_->GetMacroRow(before)->SetSelected(true);
        main_->OnMacroSelected();
    }
    void UseMacro(size_t key, uint8_t macro) {
        // This is a copy, so the change counts only once SetKeyTable hands it back; SaveProfile
        // then brings it into the profile file.
        std::vector<KeyEntry> table = mouse_->GetKeyTable();
        ASSERT_GT(table.size(), key);
        // The key keeps its own id. The macro's index, counted from 0, goes into param1, which is
        // the value that deleting a macro has to renumber.
        table[key].current = {table[key].current.id, KEYFUNC_MACRO, macro, 0, 0};
        mouse_->SetKeyTable(table);
        mouse_->SaveProfile();
    }
    fs::path Folder() { return tolv::ToFsPath(std::wstring(mouse_->GetUserProfileFolder())); }

    CQuandrelMouseDevice* mouse_ = nullptr;
    CMacroControlUI* macros_ = nullptr;
};

TEST_F(MainWindowMacroThreads, ARecordedAndEditedMacroReachesTheMouseMacroArea) {
    AddAndSelect();
    // A fatal assertion inside AddAndSelect only leaves that helper, so the test has to stop
    // itself here.
    ASSERT_FALSE(HasFailure());
    // Recording turns the hooks on and locks device switching, so that the keys cannot end up with
    // another mouse halfway. Stopping has to undo both.
    main_->OnMacroRecordButton();
    EXPECT_TRUE(main_->AreHooksOn());
    EXPECT_FALSE(main_->IsDeviceSwitchEnabled());
    // Time passes before the first key so that a lead-in counted by mistake would show: the press
    // must come out with a delay of 120, not 10 or 130.
    clock_.Advance(10);
    Key(true);
    // A delay belongs to the event before it. The press comes at 10 and the release at 130, so the
    // press carries the 120.
    clock_.Advance(120);
    Key(false);
    main_->StopMacroRecording();
    EXPECT_FALSE(main_->AreHooksOn());
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled());
    ASSERT_EQ(macros_->GetActionCount(), 2);
    Key(true);  // the hooks are off: nothing more is recorded
    EXPECT_EQ(macros_->GetActionCount(), 2);

    // The release first, then a left button press inserted below it.
    main_->OnActionRowClick(macros_->GetActionRow(1)->GetTag());
    main_->OnMoveActionUp();
    EXPECT_FALSE(macros_->GetActionRow(0)->IsDown());
    // The moved release is still the selected row, now row 0, so the button press lands at row 1
    // and the order becomes release, button, key press.
    main_->InsertLeftButtonDown();
    main_->SaveCurrentMacro();
    ASSERT_EQ(macros_->GetActionCount(), 3);
    main_->ReloadCurrentMacro();
    ASSERT_EQ(macros_->GetActionCount(), 3) << "the edits are in the macro's file";

    // WriteMacros is given just what CollectUsedMacros gathers, so the macro must be on a key
    // before it can reach the mouse.
    UseMacro(2, 0);
    ASSERT_EQ(mouse_->WriteMacros(mouse_->CollectUsedMacros()), 0);
    const auto stored = tolv::sim::StoredEventImage(CommandState("Badger"), HID_CMD_WRITE_MACROS);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    const std::vector<MacroEvent>& events = (*stored)[0];
    ASSERT_EQ(events.size(), 3u);
    // The kind is compared whole: without MACRO_EVENT_PRESSED beside the event type it is a
    // release.
    EXPECT_EQ(events[0].kind, MACRO_EVENT_KEY) << "the release, moved up";
    EXPECT_EQ(events[0].code, kDeviceKeyA);
    EXPECT_EQ(events[1].kind, MACRO_EVENT_MOUSE_BUTTON | MACRO_EVENT_PRESSED) << "inserted below the selection";
    EXPECT_EQ(events[2].kind, MACRO_EVENT_KEY | MACRO_EVENT_PRESSED);
    EXPECT_EQ(events[2].code, kDeviceKeyA);
    EXPECT_EQ(events[2].delay, 120) << "the delay stays with its press";
}

TEST_F(MainWindowMacroThreads, TheCustomDelayOptionRecordsTheFixedDelay) {
    AddAndSelect();
    auto* custom = dynamic_cast<tolv::ui::COptionUI*>(FindNamedDescendant(*macros_, L"macro_redio_customize_delay_checkbox"));
    ASSERT_NE(custom, nullptr);
    custom->Selected(true);
    // Both settings are in place before recording starts. The press then gets 75 although 500 pass
    // on the clock, and the row shows it with its unit.
    FindNamedDescendant(*macros_, L"macro_fixed_time_edit")->SetText(L"75");
    main_->OnMacroRecordButton();
    Key(true);
    clock_.Advance(500);  // the time between is not what counts
    Key(false);
    main_->StopMacroRecording();
    ASSERT_EQ(macros_->GetActionCount(), 2);
    EXPECT_EQ(macros_->GetActionRow(0)->GetDelay(), L"75ms");
}

TEST_F(MainWindowMacroThreads, StoppingAfterTheMouseWentAwayStillRemovesTheHooks) {
    AddAndSelect();
    main_->OnMacroRecordButton();
    ASSERT_TRUE(main_->AreHooksOn());
    Unplug("Badger");
    // The page closes some time after Unplug returns. Without this wait the next key could still
    // find a current panel and be recorded.
    Until([&] { return main_->GetCurrentDevice() == nullptr; }, "the mouse is gone");
    Key(true);  // no macro panel is current: dropped
    // The hooks are the window's and not the page's, so they must come off with no current device,
    // or they would stay on with nothing to record into.
    main_->StopMacroRecording();
    EXPECT_FALSE(main_->AreHooksOn());
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled());
    EXPECT_EQ(macros_->GetActionCount(), 0);
}

TEST_F(MainWindowMacroThreads, DeletingAMacroFixesTheKeysOfEveryProfile) {
    AddAndSelect();
    AddAndSelect();
    ASSERT_FALSE(HasFailure());
    // Key 5 plays the macro that will go and key 6 the one after it, so one deletion covers both
    // the reset and the renumbering.
    UseMacro(5, 0);
    UseMacro(6, 1);
    // A second profile whose key 3 plays macro 1.
    auto* header = dynamic_cast<CDeviceProfileUI*>(FindNamedDescendant(*mouse_, L"DeviceProfileItem"));
    ASSERT_NE(header, nullptr);
    JsonFileStore store;
    const std::wstring listPath = std::wstring(mouse_->GetUserProfileFolder()) + L"ProfileList.ini";
    Json::Value list = store.ReadJsonFile(listPath);
    ASSERT_TRUE(list["profilelist"].isArray());
    // Copying the first entry keeps its other fields valid. Just the name and the UUID must
    // differ, and the UUID is also the name of the profile's file below.
    Json::Value second = list["profilelist"][0];
    second["profilename"] = "second";
    second["profileUUID"] = "2026_02_02_02_02_02_002";
    list["profilelist"].append(second);
    ASSERT_TRUE(store.WriteJsonFileChecked(listPath, list));
    const std::wstring secondPath = std::wstring(mouse_->GetUserProfileFolder()) + L"2026_02_02_02_02_02_002.Json";
    Json::Value secondFile = store.ReadJsonFile(mouse_->GetProfileData().GetProfilePath());
    std::vector<KeyEntry> secondKeys = mouse_->GetKeyTable();
    // The keys come from the first profile, where 5 and 6 play macros by now. Back on their
    // defaults, they leave key 3 as the one this test gives a macro in the second profile.
    secondKeys[5].current = secondKeys[5].defaults;
    secondKeys[6].current = secondKeys[6].defaults;
    secondKeys[3].current = {secondKeys[3].current.id, KEYFUNC_MACRO, 1, 0, 0};
    {
        CBasicProfiledata writer;
        writer.SetDeviceIndex(0);
        writer.LoadOtherProfile(mouse_->GetProfileData().GetProfilePath());
        writer.WriteOtherKeyList(secondKeys);
        // The first profile's contents go to the new path before SaveOtherProfile puts the changed
        // key list there.
        ASSERT_TRUE(store.WriteJsonFileChecked(secondPath, secondFile));
        ASSERT_TRUE(writer.SaveOtherProfile(secondPath));
    }
    // The list was changed on disk and not through the window, so this makes sure the header
    // counts the second profile before a deletion relies on it.
    ASSERT_EQ(header->GetProfileCount(), 2);

    // Cancelled at the first question: nothing goes.
    answer_ = 0;
    main_->OnDeleteMacro(macros_->GetMacroRow(0)->GetTag());
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_4"}));
    EXPECT_EQ(macros_->GetMacroCount(), 2);

    answer_ = 1;
    asked_.clear();
    // Macro 0 goes and macro 1 takes its number. Key 5 held 0 and returns to its default; key 6,
    // and key 3 of the other profile, held 1 and must now hold 0.
    main_->OnDeleteMacro(macros_->GetMacroRow(0)->GetTag());
    // Once for the other profile's renumbered key, once for key 5 of this one.
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_4", L"message_text_2", L"message_text_2"}));
    EXPECT_EQ(macros_->GetMacroCount(), 1);
    const std::vector<KeyEntry> table = mouse_->GetKeyTable();
    EXPECT_TRUE(table[5].current.Equals(table[5].defaults)) << "key 5 played the deleted macro";
    EXPECT_EQ(table[6].current.type, KEYFUNC_MACRO);
    EXPECT_EQ(table[6].current.param1, 0) << "macro 1 is macro 0 now";
    CBasicProfiledata reader;
    reader.SetDeviceIndex(0);
    reader.LoadOtherProfile(secondPath);
    // Read through a fresh object from the file, because the other profile is not the one the page
    // has loaded.
    const std::vector<KeyEntry> other = reader.ReadOtherKeyList();
    ASSERT_GT(other.size(), 3u);
    EXPECT_EQ(other[3].current.type, KEYFUNC_MACRO);
    EXPECT_EQ(other[3].current.param1, 0) << "the other profile follows the renumbering in its file";

    // A macro no key uses goes after the first question only.
    AddAndSelect();
    asked_.clear();
    // Row 1 is the macro just added. Row 0 is still played by key 6, so deleting that one would
    // bring the second question.
    main_->OnDeleteMacro(macros_->GetMacroRow(1)->GetTag());
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_4"}));
    EXPECT_EQ(macros_->GetMacroCount(), 1);
}

TEST_F(MainWindowMacroThreads, RenamingRefusesABlankOrATakenName) {
    AddAndSelect();
    AddAndSelect();
    ASSERT_FALSE(HasFailure());
    CMacroNameControlUI* row = macros_->GetMacroRow(1);
    // Spaces alone count as blank, and this refusal has a text of its own, message_text_5_1, apart
    // from the one for a taken name.
    row->GetNameEdit()->SetText(L"   ");
    main_->OnRenameMacro(row->GetTag());
    // Row 1 asks for the name row 0 already has.
    row->GetNameEdit()->SetText(macros_->GetMacroRow(0)->GetMacroName());
    main_->OnRenameMacro(row->GetTag());
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_5_1", L"message_text_5"}));
    asked_.clear();
    row->GetNameEdit()->SetText(L"jump");
    main_->OnRenameMacro(row->GetTag());
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(mouse_->GetMacroNames().at(1), L"jump");
}

TEST_F(MainWindowMacroThreads, MacroFilesGoThroughTheDialogsWithTheMacroFilter) {
    AddAndSelect();
    main_->OnMacroRecordButton();
    Key(true);
    Key(false);
    main_->StopMacroRecording();
    const fs::path exported = data_.Path() / "out.mac";
    main_->answer = exported.wstring();
    main_->OnExportMacro();
    ASSERT_EQ(main_->filters.size(), 1u);
    // The filter has zero characters inside it. The sv literal carries its length, while a plain
    // literal would end at the first zero and compare only the part before it.
    EXPECT_EQ(main_->filters[0], std::wstring(L"Macro Files(*.mac)\0*.mac;\0\0"sv));
    EXPECT_FALSE(ReadBytes(exported).empty());

    // The answer still names the file just exported, so this reads it back. An import adds a macro
    // and does not replace the selected one, hence two.
    main_->OnImportMacro();
    EXPECT_EQ(macros_->GetMacroCount(), 2);
    EXPECT_EQ(macros_->GetActionCount(), 2) << "the imported macro is shown";
    main_->answer.clear();
    main_->OnImportMacro();  // cancelled
    EXPECT_EQ(macros_->GetMacroCount(), 2);
}

TEST_F(MainWindowMacroThreads, AnEditedShootPatternReachesTheShootArea) {
    CShootControlUI* shoot = mouse_->GetShootPanel();
    ASSERT_NE(shoot, nullptr);
    main_->SelectShootGun(1);
    // Two steps forward and one back from bullet 0 leave bullet 1 chosen, which tests both
    // directions and the edit of a bullet other than the first.
    main_->StepShootBullet(true);
    main_->StepShootBullet(true);
    main_->StepShootBullet(false);
    EXPECT_EQ(shoot->GetSelectedBullet(), 1);
    // The lookup goes by the layout's control names, so the spelling here has to match them letter
    // for letter.
    FindNamedDescendant(*shoot, L"bullet_x_eidt")->SetText(L"7");
    FindNamedDescendant(*shoot, L"bullet_y_eidt")->SetText(L"12");
    FindNamedDescendant(*shoot, L"bullet_delay_eidt")->SetText(L"33");
    main_->SaveShootBullet();

    main_->WriteShootDataToDevice();
    const auto stored = tolv::sim::StoredEventImage(CommandState("Badger"), HID_CMD_WRITE_SHOOT);
    ASSERT_TRUE(stored);
    // One event list for each of the four guns: the write covers them all, not just the edited
    // one.
    ASSERT_EQ(stored->size(), 4u);
    for (int g = 0; g < 4; ++g) {
        const Json::Value doc = JsonFileStore().ReadJsonFile(std::wstring(shoot->UserShootFile(g)));
        const auto want = ReadShootEvents(doc);
        ASSERT_TRUE(want) << g;
        // Fatal, because the loop below indexes both lists by the same k.
        ASSERT_EQ((*stored)[size_t(g)].size(), want->size()) << g;
        for (size_t k = 0; k < want->size(); ++k) {
            EXPECT_EQ((*stored)[size_t(g)][k].delay, (*want)[k].delay);
            EXPECT_EQ((*stored)[size_t(g)][k].kind, (*want)[k].kind);
            EXPECT_EQ((*stored)[size_t(g)][k].code, (*want)[k].code);
        }
    }
    // The loop only shows that the mouse and the files agree, which would also hold if the edit
    // had been lost. These checks show that the typed values got into gun 1's file.
    const Json::Value gun1 = JsonFileStore().ReadJsonFile(std::wstring(shoot->UserShootFile(1)));
    EXPECT_EQ(ReadShootBullet(gun1, 1).x, 7);
    EXPECT_EQ(ReadShootBullet(gun1, 1).y, 12);
    EXPECT_EQ(ReadShootBullet(gun1, 1).delay, 33);
}

TEST_F(MainWindowMacroThreads, ShootFilesImportOnlyGunFilesAndExportByteForByte) {
    CShootControlUI* shoot = mouse_->GetShootPanel();
    ASSERT_NE(shoot, nullptr);
    // Export and import act on the chosen gun, so gun 2's file is the one to watch.
    main_->SelectShootGun(2);
    const fs::path gunFile = tolv::ToFsPath(std::wstring(shoot->UserShootFile(2)));
    const std::string original = ReadBytes(gunFile);
    // A missing file reads as empty, and the comparisons below would then prove nothing.
    ASSERT_FALSE(original.empty());

    const fs::path exported = data_.Path() / "gun.shoot";
    main_->answer = exported.wstring();
    main_->OnExportShootData();
    EXPECT_EQ(main_->filters.back(), std::wstring(L"Shoot Files(*.shoot)\0*.shoot;\0\0"sv));
    EXPECT_EQ(ReadBytes(exported), original);

    // Damaged and hostile files never replace the user's.
    const std::vector<std::string> bad = {"", "{ broken", "[1,2,3]", "{\"ShootData\": 5}",
                                          std::string(3 * 1024 * 1024, '[')};
    // Each text is wrong in its own way: nothing at all, broken syntax, a list at the top, a
    // number under ShootData, and 3,145,728 opening brackets, which a recursive parser would
    // follow level by level.
    for (const std::string& text : bad) {
        const fs::path path = data_.Path() / "bad.shoot";
        // The stream is a temporary, closed at the end of this statement, so the whole text is on
        // disk before the import opens it.
        std::ofstream(path, std::ios::binary) << text;
        main_->answer = path.wstring();
        main_->OnImportShootData();
        EXPECT_EQ(ReadBytes(gunFile), original) << text.substr(0, 20);
    }

    // A gun file of another gun's pattern does.
    Json::Value doc;
    WriteShootBullet(doc, 0, {5, true, 6, false, 40});
    const fs::path good = data_.Path() / "good.shoot";
    ASSERT_TRUE(JsonFileStore().WriteJsonFileChecked(good.wstring(), doc));
    main_->answer = good.wstring();
    main_->OnImportShootData();
    // The bytes match the imported file, so the import keeps its exact form.
    EXPECT_EQ(ReadBytes(gunFile), ReadBytes(good));
    main_->answer.clear();
    main_->OnImportShootData();  // cancelled: nothing
    EXPECT_EQ(ReadBytes(gunFile), ReadBytes(good));
}

TEST_F(MainWindowMacroThreads, ProfileMenuToggles) {
    auto* header = dynamic_cast<CDeviceProfileUI*>(FindNamedDescendant(*mouse_, L"DeviceProfileItem"));
    ASSERT_NE(header, nullptr);
    // The starting state is read and not assumed; two toggles must lead back to it.
    const bool before = header->IsProfileMenuVisible();
    main_->ToggleProfileMenu();
    EXPECT_NE(header->IsProfileMenuVisible(), before);
    main_->ToggleProfileMenu();
    EXPECT_EQ(header->IsProfileMenuVisible(), before);
}

}  // namespace

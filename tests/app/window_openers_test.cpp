// The main window's secondary windows opened as the user opens them, worked inside their
// modal loops: settings and update list, about, pop-up, colour palette, firmware update and
// music lighting, with the files they keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/about_window.h"
#include "app/color_select_window.h"
#include "app/music_window.h"
#include "app/pop_window.h"
#include "app/set_window.h"
#include "app/update_window.h"
#include "core/json_file_store.h"
#include "platform/base/clock.h"
#include "platform/base/process_start.h"
#include "platform/base/text.h"
#include "platform/registry/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"
#include "platform/ui/resource_manager.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/modal_script.h"

namespace fs = std::filesystem;
using tolv::ui::CControlUI;
using tolv::ui::UiTestDriver;

namespace {

// Records what the update window asks of the main window.
class OpenersMainWnd : public CMainWnd {
public:
    // The wParam of each WM_DEVICE_IO_ENABLE in order of arrival: 0 turns the device I/O off, 1
    // turns it on.
    std::vector<tolv::WParam> ioRequests;
    std::vector<tolv::WParam> languages;

protected:
    tolv::LResult HandleCustomMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                      bool& bHandled) override {
        // Records before passing the message on to the base class, which still does its usual
        // work, so the window behaves as it does without the recording.
        if (uMsg == WM_DEVICE_IO_ENABLE) ioRequests.push_back(wParam);
        if (uMsg == WM_LANGUAGE_CHANGED) languages.push_back(wParam);
        return CMainWnd::HandleCustomMessage(uMsg, wParam, lParam, bHandled);
    }
};

class WindowOpenersTest : public MainWindowFixture<OpenersMainWnd> {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // The clock goes in before Open(), so that what runs while the window opens already sees
        // the fixed time.
        installed_.emplace(clock_);
        Open();
    }
    void TearDown() override {
        // Takes down in the reverse order of SetUp: the window is closed and destroyed while the
        // manual clock is still installed.
        CloseAndQuit();
        main_.reset();
        installed_.reset();
        MainWindowFixture::TearDown();
    }
    std::wstring UserFile(const wchar_t* name) const { return tolv::FromFsPath(data_.Path()) + L"/Tolv/" + name; }
    static void SetInstalledVersion(const wchar_t* text) {
        tolv::RegKey key;
        ASSERT_EQ(tolv::RegKey::Create(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolv", key), 0u);
        ASSERT_EQ(key.SetString(L"DisplayVersion", text), 0u);
    }
    template <class W>
    static W* Window(const wchar_t* cls) {
        W* w = ModalScript::Find<W>(cls);
        // ASSERT cannot be used in a function that returns a value, so a missing window is
        // reported here and the null pointer goes back to the caller.
        EXPECT_NE(w, nullptr) << "no open window of class " << tolv::WideToUtf8(cls);
        return w;
    }
    static CControlUI* Find(tolv::ui::WindowImplBase& w, const wchar_t* name) {
        return w.GetPaintManager().FindControl(name);
    }

    // Declared before installed_, so the clock outlives the object that installs it. The date is 7
    // March 2026, which the settings window writes as 2026-3-7, without leading zeros.
    tolv::ManualClock clock_{{2026, 3, 7, 10, 0, 0, 0}};
    std::optional<tolv::ScopedClock> installed_;
    ModalScript script_;
    JsonFileStore store_;
};

}  // namespace

TEST_F(WindowOpenersTest, InstalledVersionFromTheUninstallEntry) {
    EXPECT_EQ(GetInstalledVersion(), 0);  // no entry
    // The dotted text becomes one whole number, 1.0.155 giving 10155; text that does not parse as
    // a version gives the same 0 as a missing entry.
    SetInstalledVersion(L"1.0.155");
    EXPECT_EQ(GetInstalledVersion(), 10155);
    SetInstalledVersion(L"v2");
    EXPECT_EQ(GetInstalledVersion(), 0);
    // A value of another type is no version.
    tolv::RegKey key;
    ASSERT_EQ(tolv::RegKey::Create(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolv", key), 0u);
    ASSERT_EQ(key.SetDword(L"DisplayVersion", 10155), 0u);
    EXPECT_EQ(GetInstalledVersion(), 0);
}

TEST_F(WindowOpenersTest, SettingsWindowListsTheProgramRowKeepsTheFirstDateAndClosesOnUpdaterStatus) {
    // Without devices and without an installed version nothing is handed over.
    std::vector<UpdateInfoRow> rows;
    std::string date;
    // -2 is no entry of the three-item box, so the comparison after the call fails if the step
    // below never ran.
    int combo = -2;
    // The step is queued first because OpenSettingsWindow returns only when its modal loop ends:
    // the step runs inside that loop, fills the captured locals and must close the window itself.
    // The checks after the call then read what it left.
    script_.Then([&] {
        auto* set = Window<CSetWnd>(L"SetWnd");
        rows = set->GetUpdateRows();
        date = set->GetLastCheckDate();
        EXPECT_EQ(main_->GetSecondaryWindow(SecondaryWindow::Settings), set->GetHWND());
        combo = dynamic_cast<tolv::ui::CComboUI*>(Find(*set, L"Language_combox_info"))->GetCurSel();
        EXPECT_EQ(dynamic_cast<tolv::ui::CComboUI*>(Find(*set, L"Language_combox_info"))->GetCount(), 3);
        // A second request while it is open is ignored.
        main_->OpenSettingsWindow(1);
        UiTestDriver(set->GetPaintManager()).Click(L"laterbtn");
    });
    main_->OpenSettingsWindow(1);
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(date, "2026-3-7");
    EXPECT_EQ(combo, main_->GetLanguageIndex());
    EXPECT_EQ(main_->GetSecondaryWindow(SecondaryWindow::Settings), tolv::kNullHwnd);
    const Json::Value written = store_.ReadJsonFile(UserFile(UPDATE_TIME_FILE));
    EXPECT_EQ(written["updatelasttime"]["value"].asString(), "2026-3-7");
    EXPECT_EQ(written.size(), 1u);

    // A later opening keeps the first date; the program's own row comes with its version; an
    // updater's status closes the window.
    SetInstalledVersion(L"1.0.155");
    // Three days are 259,200,000 ms and put the clock at 10 March, so the unchanged 2026-3-7 can
    // only come from the stored file.
    clock_.Advance(3 * 24 * 3600 * 1000u);
    script_.Then([&] {
        auto* set = Window<CSetWnd>(L"SetWnd");
        rows = set->GetUpdateRows();
        date = set->GetLastCheckDate();
        set->SendMessage(RegisteredIds().WM_UPDATER_STATUS_MSG, UPDATER_STATUS_PROGRESS, 10);
    });
    main_->OpenSettingsWindow(0);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].Version, 10155);
    // The number comes from the registry entry, the text from the table's last row, which belongs
    // to the program itself.
    EXPECT_EQ(rows[0].VersionText, UpdateInfoTable.back().VersionText);
    EXPECT_EQ(date, "2026-3-7");
    EXPECT_EQ(store_.ReadJsonFile(UserFile(UPDATE_TIME_FILE)), written);
}

TEST_F(WindowOpenersTest, SettingsWindowBesideTheMainWindowAndItsLanguageChoice) {
    tolv::ui::RECT placed;
    script_.Then([&] {
        auto* set = Window<CSetWnd>(L"SetWnd");
        placed = set->GetWindowRect();
        UiTestDriver(set->GetPaintManager()).Select(L"Language_combox_info", 2);
        UiTestDriver(set->GetPaintManager()).Click(L"closebtn");
    });
    main_->OpenSettingsWindow(0);
    const tolv::ui::RECT mainRect = main_->GetWindowRect();
    // The window sits inside the main window's top right corner: with a main window whose right
    // edge is 1000 and top 0, its right edge is 970 and its top 60.
    EXPECT_EQ(placed.right, mainRect.right - 30);
    EXPECT_EQ(placed.top, mainRect.top + 60);
    EXPECT_EQ(placed.Width(), SET_WINDOW_WIDTH);
    EXPECT_EQ(main_->languages, std::vector<tolv::WParam>{2});
}

TEST_F(WindowOpenersTest, UpdateRowStatesAndTheUpdateButton) {
    script_.Then([&] {
        auto* set = Window<CSetWnd>(L"SetWnd");
        auto* list = dynamic_cast<tolv::ui::CListUI*>(Find(*set, L"device_update_list_info"));
        ASSERT_NE(list, nullptr);
        auto* row = dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(0));
        auto* other = dynamic_cast<CUpdateInfoListItemUI*>(list->GetItemAt(1));
        ASSERT_NE(row, nullptr);
        ASSERT_NE(other, nullptr);
        auto* check = dynamic_cast<tolv::ui::COptionUI*>(set->GetPaintManager().FindSubControlByName(row, L"check_name_select"));
        auto* status = set->GetPaintManager().FindSubControlByName(row, L"update_status_text");
        auto* progress = set->GetPaintManager().FindSubControlByName(row, L"update_progress_value");
        CControlUI* updateNow = Find(*set, L"update_fw_and_zq");
        struct Case {
            int state;
            const wchar_t* text;
            bool progressShown;
            bool checkEnabled;
            tolv::ui::DWORD disabledColour;
        } cases[] = {
            {1, L"NeedUpdateText", false, true, 0xFF0078C8}, {4, L"DownloadIngText", true, false, 0xFF0078C8},
            {7, L"UpdateOkText", false, false, 0xFF666666},  {8, L"UpdateFailText", false, true, 0xFF0078C8},
        };
        // Of the four states, progress shows only in 4; the check box is open in 1 and 8, so a
        // failed update can be picked again, and the finished state 7 alone is greyed. GetRawText
        // gives the text key, which does not change with the language.
        for (const Case& c : cases) {
            row->SetUpdateState(c.state);
            EXPECT_EQ(row->GetUpdateState(), c.state);
            EXPECT_EQ(status->GetRawText(), c.text) << c.state;
            EXPECT_EQ(progress->IsVisible(), c.progressShown) << c.state;
            EXPECT_EQ(check->IsEnabled(), c.checkEnabled) << c.state;
            EXPECT_EQ(check->GetDisabledTextColor(), c.disabledColour) << c.state;
        }
        row->SetUpdateState(9);  // beyond the states: nothing
        EXPECT_EQ(row->GetUpdateState(), 8);
        row->SetProgress(42);
        // The row is still in state 8, where the progress is hidden, and the text is updated all
        // the same.
        EXPECT_EQ(progress->GetText(), L"42%");

        // Checking a row shows the update button; unchecking every row hides it again.
        row->SetUpdateState(1);
        // State 2 and no check mark make this the row that must stay out of the update started
        // below.
        other->SetUpdateState(2);
        UiTestDriver driver(set->GetPaintManager());
        check->Selected(true);
        EXPECT_TRUE(updateNow->IsVisible() && updateNow->IsEnabled());
        check->Selected(false);
        EXPECT_FALSE(updateNow->IsVisible() || updateNow->IsEnabled());
        check->Selected(true);
        // The first click only turns to tab page 1; the update begins with update_OK_btn, which
        // returns to page 0.
        ASSERT_TRUE(driver.Click(L"update_fw_and_zq"));
        EXPECT_EQ(dynamic_cast<tolv::ui::CTabLayoutUI*>(Find(*set, L"get_update_tab_layout"))->GetCurSel(), 1);
        ASSERT_TRUE(driver.Click(L"update_OK_btn"));
        EXPECT_EQ(row->GetUpdateState(), 3);  // checked: waits for its download
        EXPECT_EQ(other->GetUpdateState(), 2);
        // Even the row left out is locked once the update is confirmed, and so is the button, so
        // the selection cannot change midway.
        EXPECT_FALSE(dynamic_cast<tolv::ui::COptionUI*>(set->GetPaintManager().FindSubControlByName(other, L"check_name_select"))->IsEnabled());
        EXPECT_FALSE(updateNow->IsEnabled());
        EXPECT_EQ(dynamic_cast<tolv::ui::CTabLayoutUI*>(Find(*set, L"get_update_tab_layout"))->GetCurSel(), 0);
        driver.Click(L"closebtn");
    });
    main_->OpenSettingsWindow(1);
    // The expectations sit inside the step, so without this check a window that never opened would
    // pass the test.
    EXPECT_TRUE(script_.Done());
}

TEST_F(WindowOpenersTest, AboutWindowJoinsTheCaptionAndTheVersion) {
    std::wstring shown;
    script_.Then([&] {
        auto* about = Window<CAboutWnd>(L"AboutWnd");
        shown = Find(*about, L"software_ver_label")->GetText();
        UiTestDriver(about->GetPaintManager()).Click(L"closebtn");
    });
    main_->OpenAboutWindow();
    const std::wstring caption = tolv::ui::CResourceManager::GetInstance().GetText(L"software_rev_text");
    // If the key came back in place of a missing text, the comparison below could still hold; this
    // check rules that out.
    EXPECT_NE(caption, L"software_rev_text");
    EXPECT_EQ(shown, caption + UpdateInfoTable.back().VersionText);
}

TEST_F(WindowOpenersTest, PopUpOpenedOnceAtATime) {
    int nested = 0;
    script_.Then([&] {
        auto* pop = Window<CPopWnd>(L"PopWnd");
        EXPECT_EQ(main_->GetSecondaryWindow(SecondaryWindow::Pop), pop->GetHWND());
        main_->OpenPopWindow(POP_MODE_RENAME);  // ignored: returns at once
        // Counts the runs of this step. The ignored call above has to return at once, as the step
        // can go on to close the window only after it.
        ++nested;
        UiTestDriver driver(pop->GetPaintManager());
        driver.Type(L"pop_edit", L"Mine");
        driver.Click(L"confirm_btn");
    });
    main_->OpenPopWindow(POP_MODE_ADD_PROFILE);
    EXPECT_EQ(nested, 1);
    EXPECT_TRUE(PopInputConfirmed);
    EXPECT_EQ(PopInputText, L"Mine");
    EXPECT_EQ(main_->GetSecondaryWindow(SecondaryWindow::Pop), tolv::kNullHwnd);
}

TEST_F(WindowOpenersTest, UpdateWindowStatusesAndTheUpgradeProgram) {
    // A program folder whose "DefaultData" holds the two-chip device's upgrade program.
    ScopedEnvFolder program{"TOLV_PROGRAM_DIR"};
    fs::create_directories(program.Path() / "DefaultData");
    std::ofstream(program.Path() / "DefaultData" / "Finch-Kite-3395.exe") << "#!/bin/sh\n";
    std::vector<tolv::StartCommand> started;
    // The comma expression records the command and then answers 0 as the result of the start.
    tolv::SetStartRecorder([&](const tolv::StartCommand& c) { return started.push_back(c), 0u; });
    const uint32_t status = RegisteredIds().WM_UPDATER_STATUS_MSG;

    script_.Then([&] {
        auto* update = Window<CUpdateWnd>(L"UpdateWnd");
        auto* pages = dynamic_cast<tolv::ui::CTabLayoutUI*>(Find(*update, L"update_switch"));
        auto* progress = dynamic_cast<tolv::ui::CProgressUI*>(Find(*update, L"upgrade_progress"));
        EXPECT_EQ(Find(*update, L"update_tip")->GetRawText(), L"message_text_25");
        UiTestDriver driver(update->GetPaintManager());
        ASSERT_TRUE(driver.Click(L"update_btn"));
        EXPECT_EQ(pages->GetCurSel(), UPDATE_PAGE_PROGRESS);
        update->SendMessage(status, UPDATER_STATUS_PROGRESS, 100);
        update->SendMessage(status, UPDATER_STATUS_PROGRESS, 101);
        update->SendMessage(status, UPDATER_STATUS_PROGRESS, static_cast<tolv::LParam>(-5));
        // Values outside 0 to 100 are dropped rather than clamped to an end: -5 would otherwise
        // leave 0 here.
        EXPECT_EQ(progress->GetValue(), 100);
        update->SendMessage(status, UPDATER_STATUS_NO_DEVICE, 0);
        // A missing device reported midway does not end the update; only the success below turns
        // to the result page.
        EXPECT_EQ(pages->GetCurSel(), UPDATE_PAGE_PROGRESS);
        // Received twice, as broadcast and relayed: the same result.
        update->SendMessage(status, UPDATER_STATUS_SUCCESS, 0);
        update->SendMessage(status, UPDATER_STATUS_SUCCESS, 0);
        EXPECT_EQ(pages->GetCurSel(), UPDATE_PAGE_RESULT);
        EXPECT_EQ(Find(*update, L"update_finish_btn")->GetRawText(), L"message_text_36");
        ASSERT_TRUE(driver.Click(L"update_finish_btn"));
    });
    main_->OpenUpdateWindow(UPDATE_SIDE_DEVICE, 8);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, program.Path() / "DefaultData" / "Finch-Kite-3395.exe");
    EXPECT_EQ(started[0].argv.size(), 1u);  // no arguments
    // One 0 as the update begins, then 1 three times in a row, so the main window must bear being
    // told to turn the I/O on when it is on already.
    EXPECT_EQ(main_->ioRequests, (std::vector<tolv::WParam>{0, 1, 1, 1}));

    // A model without an upgrade program: I/O off, the progress page, nothing started. The
    // receiver side's program is missing here: the window says the update failed at once.
    main_->ioRequests.clear();
    int page = -1;
    for (int model : {12, 7}) {
        script_.Then([&, model] {
            auto* update = Window<CUpdateWnd>(L"UpdateWnd");
            EXPECT_EQ(Find(*update, L"update_tip")->GetRawText(), L"message_text_34");
            UiTestDriver(update->GetPaintManager()).Click(L"update_btn");
            page = dynamic_cast<tolv::ui::CTabLayoutUI*>(Find(*update, L"update_switch"))->GetCurSel();
            if (model == 7) {
                EXPECT_EQ(Find(*update, L"update_finish_btn")->GetRawText(), L"message_text_37");
            }
            UiTestDriver(update->GetPaintManager()).Click(L"update_closebtn");
        });
        main_->OpenUpdateWindow(UPDATE_SIDE_RECEIVER, model);
        EXPECT_EQ(page, model == 12 ? UPDATE_PAGE_PROGRESS : UPDATE_PAGE_RESULT) << model;
    }
    // Still the one start from the first part: model 12 has no program, and model 7's file is
    // found missing before a start is tried.
    EXPECT_EQ(started.size(), 1u);
    // Model 12 gives the first 0 and stays off; model 7 gives the second 0 and, as its update
    // fails, the 1.
    EXPECT_EQ(main_->ioRequests, (std::vector<tolv::WParam>{0, 0, 1}));
    // The recorder holds a reference to started, so it has to go before that local does.
    tolv::SetStartRecorder(nullptr);
}

TEST_F(WindowOpenersTest, UpgradeProgramsAndThresholds) {
    EXPECT_STREQ(UpgradeProgramFor(8, UPDATE_SIDE_DEVICE), L"Finch-Kite-3395.exe");
    EXPECT_STREQ(UpgradeProgramFor(8, UPDATE_SIDE_RECEIVER), L"Finch-Kite-3395-DONGLE.exe");
    EXPECT_STREQ(UpgradeProgramFor(28, UPDATE_SIDE_DEVICE), L"Halvane_D.exe");
    EXPECT_STREQ(UpgradeProgramFor(27, UPDATE_SIDE_RECEIVER), L"Finch-Kite-3950-DONGLE.exe");
    EXPECT_EQ(UpgradeProgramFor(12, UPDATE_SIDE_DEVICE), nullptr);
    struct Case {
        int model, side;
        uint32_t version;
        bool offered;
    } cases[] = {
        {7, 1, 0x108, true},  {7, 1, 0x109, false}, {7, 0, 0x103, true},  {7, 0, 0, false},
        {9, 1, 0x101, true},  {9, 0, 0x102, false}, {13, 0, 0xFF, true},  {13, 0, 0x100, false},
        {12, 1, 1, false},    {-1, 1, 1, false},
    };
    // An update is offered below the model's limit for that side: model 7 on side 1 takes 0x108
    // but not 0x109. Version 0 is not offered, though it is the lowest. Model 13 turns between
    // 0xFF and 0x100, which holds only if the whole number is compared and not its low byte. Model
    // 12 and index -1 are offered nothing.
    for (const Case& c : cases) EXPECT_EQ(IsUpdateOffered(c.model, c.side, c.version), c.offered) << c.model;
    EXPECT_EQ(main_->CheckFirmwareUpdate(), 0);  // no current device
}

TEST_F(WindowOpenersTest, MusicWindowEditsTheStylesAndSavesOnlyOnConfirmation) {
    const std::wstring file = main_->GetMusicSettingsPath();
    ASSERT_FALSE(file.empty());
    main_->WriteMusicSettingsFile(main_->GetMusicStyleDocument(), file);
    const Json::Value before = store_.ReadJsonFile(file);

    // Cancelled: nothing changes.
    script_.Then([&] {
        auto* music = Window<MusicWnd>(L"MusicWnd");
        UiTestDriver driver(music->GetPaintManager());
        // Changes the selected style in the window's own copy, which closing throws away.
        driver.Click(L"audio_select_tab3");
        driver.Click(L"closebtn");
    });
    main_->OpenMusicWindow();
    EXPECT_EQ(store_.ReadJsonFile(file), before);

    MusicStyleSet edited;
    script_.Then([&] {
        auto* music = Window<MusicWnd>(L"MusicWnd");
        UiTestDriver driver(music->GetPaintManager());
        ASSERT_TRUE(driver.Click(L"audio_select_tab3"));
        auto* green = dynamic_cast<tolv::ui::CSliderUI*>(Find(*music, L"audio_g_slider"));
        EXPECT_EQ(green->GetMaxValue(), 9);
        green->SetValue(7);
        // The value is set from code, so the notification that a drag would bring is sent by hand.
        music->GetPaintManager().SendNotify(green, L"valuechanged");
        // An emptied name gets the style's default name when it loses the focus.
        Find(*music, L"audio_edit_name3")->SetText(L"");
        music->GetPaintManager().SendNotify(Find(*music, L"audio_edit_name3"), L"killfocus");
        EXPECT_EQ(Find(*music, L"audio_edit_name3")->GetText(), L"第三组");
        // Copied before okbtn closes the window, for comparison with what reaches the file.
        edited = music->GetStyles();
        driver.Click(L"okbtn");
    });
    main_->OpenMusicWindow();
    EXPECT_EQ(edited.CurrentIndex, 2);
    EXPECT_EQ(edited.Colours[2][1], 7);
    const Json::Value info = store_.ReadJsonFile(file)["Device"]["AudioLightInfo"];
    EXPECT_EQ(info["nAudioStyle"].asInt(), 2);
    // Colour keys count the styles from 0 and name keys from 1: nStyleG2 and nStyleName3 both
    // belong to the third style, whose index is 2.
    EXPECT_EQ(info["nStyleG2"].asInt(), 7);
    EXPECT_EQ(info["nStyleName3"].asString(), "第三组");
    EXPECT_EQ(main_->GetMusicStyleSet().Colours[2][1], 7);

    // The reset writes the default file over the user's.
    main_->ResetMusicStyles();
    // The empty wide literal joins with the narrow path macro, making the whole string wide.
    EXPECT_EQ(store_.ReadJsonFile(file), store_.ReadJsonFile(L"" TOLV_SOURCE_DIR L"/DefaultData/AudioFile.json"));
}

TEST_F(WindowOpenersTest, MusicFileWrittenWhenMissingOrDamaged) {
    const std::wstring path = UserFile(L"music_test.json");
    Json::Value device(Json::objectValue);
    device["AudioLightInfo"]["nAudioStyle"] = 1;
    main_->WriteMusicSettingsFile(device, path);
    EXPECT_EQ(store_.ReadJsonFile(path)["Device"], device);
    // The temporary stream closes at the end of this statement, so the broken text is on disk
    // before the next call reads it.
    std::ofstream(tolv::WideToUtf8(path)) << "{ damaged";
    main_->WriteMusicSettingsFile(device, path);
    Json::Value only(Json::objectValue);
    only["Device"] = device;
    // Comparing the whole document shows that the damaged content is replaced, not merged.
    EXPECT_EQ(store_.ReadJsonFile(path), only);
    main_->SetMusicSettingsPath(L"");  // ignored
    EXPECT_FALSE(main_->GetMusicSettingsPath().empty());
}

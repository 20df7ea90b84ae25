// The main window: the builder callback's tags, the window as built from the skin, the order
// of its "windowinit" steps, the music settings file, skin changes and the messages from
// outside it refuses.
#include "app/main_window.h"
#include "app/message_box.h"
#include "platform/hook/hook_injector.h"
#include "tests/app/main_window_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/startup.h"
#include "panels/light_control.h"
#include "core/json_file_store.h"
#include "platform/base/debug_out.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/menu.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/window.h"
#include "tests/support/scoped_env.h"

namespace fs = std::filesystem;
using tolv::ui::CControlUI;

namespace {

std::wstring Lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
    return s;
}

// A main window whose "windowinit" steps say when they run, each still doing its work.
class RecordingMainWnd : public CMainWnd {
public:
    void LoadMusicSettings() override { steps.push_back("LoadMusicSettings"), CMainWnd::LoadMusicSettings(); }
    std::vector<std::string> steps;
    size_t admittedAtLanguage = 0;
    bool timerArmedBeforeTables = false;
    bool startedAtWorkers = true;
    bool eventsAtWorkers = false;
    bool startedAtDpi = false;

protected:
    int ReadLanguageSetting() override {
        steps.push_back("ReadLanguageSetting");
        admittedAtLanguage = tolv::AdmittedMessages().size();
        return CMainWnd::ReadLanguageSetting();
    }
    void ApplyLanguage(int index) override { steps.push_back("ApplyLanguage"), CMainWnd::ApplyLanguage(index); }
    void BuildLanguageList() override { steps.push_back("BuildLanguageList"), CMainWnd::BuildLanguageList(); }
    int ReadDeviceIndex() override { return steps.push_back("ReadDeviceIndex"), CMainWnd::ReadDeviceIndex(); }
    void PublishMainWindow() override { steps.push_back("PublishMainWindow"), CMainWnd::PublishMainWindow(); }
    void CopyWorkingTables() override {
        steps.push_back("CopyWorkingTables");
        timerArmedBeforeTables = tolv::NextTimerDue().has_value();
        CMainWnd::CopyWorkingTables();
    }
    void CreateDeviceOptions() override { steps.push_back("CreateDeviceOptions"), CMainWnd::CreateDeviceOptions(); }
    void StartWorkerThreads() override {
        steps.push_back("StartWorkerThreads");
        startedAtWorkers = IsStarted();
        eventsAtWorkers = GetStopEvent(0) && GetStopEvent(19);
        CMainWnd::StartWorkerThreads();
    }
    void ChooseWindowDpi() override {
        steps.push_back("ChooseWindowDpi");
        startedAtDpi = IsStarted();
        CMainWnd::ChooseWindowDpi();
    }
    MusicStyleSet GetMusicStyles() override { return steps.push_back("GetMusicStyles"), CMainWnd::GetMusicStyles(); }
    void SendStyleColour(const MusicStyleSet& s) override { steps.push_back("SendStyleColour"), CMainWnd::SendStyleColour(s); }
};

using MainWindowTest = MainWindowFixture<RecordingMainWnd>;

TEST_F(MainWindowTest, CreateControlMakesEveryTagInAnyCaseAndNothingForOthers) {
    ASSERT_EQ(MainControlTags().size(), 34u);
    for (const MainControlTag& row : MainControlTags()) {
        for (const std::wstring& tag : {std::wstring(row.Tag), Lower(row.Tag)}) {
            SCOPED_TRACE(tag);
            std::unique_ptr<CControlUI> made(main_->CreateControl(tag.c_str()));
            if (row.LayoutFile) {
                ASSERT_TRUE(made) << "layout " << std::wstring(row.LayoutFile);
            } else if (row.Create) {
                ASSERT_TRUE(made);
                std::unique_ptr<CControlUI> expected(row.Create());
                EXPECT_EQ(typeid(*made), typeid(*expected));
            } else {
                EXPECT_FALSE(made);  // the kit builds or skips it
            }
        }
    }
    // The program's own picture and meter controls are built here too, not left to the kit.
    for (auto [tag, cls] : {std::pair{L"CircleProgress", L"CircleProgress"}, {L"AudioRecord", L"AudioRecord"},
                            {L"HandImgButton", L"HandImgButton"}, {L"HandImgSelectButton", L"HandImgSelectButton"},
                            {L"RedioMacroButton", L"RedioMacroButton"}}) {
        std::unique_ptr<CControlUI> made(main_->CreateControl(tag));
        ASSERT_TRUE(made) << tag;
        EXPECT_EQ(made->GetClass(), cls);
    }
    std::unique_ptr<CControlUI> light(main_->CreateControl(L"lightcontrol"));
    EXPECT_NE(dynamic_cast<CLightControlUI*>(light.get()), nullptr);
    for (const wchar_t* other : {L"Button", L"QuandrelMouse", L"", L"PerformanceControlUIx"}) {
        EXPECT_EQ(main_->CreateControl(other), nullptr) << other;
    }
    EXPECT_EQ(main_->CreateControl(nullptr), nullptr);
}

TEST_F(MainWindowTest, WindowIsBuiltFromTheSkinWithEveryNamedControl) {
    Open();
    EXPECT_EQ(tolv::GetWindowText(main_->GetHWND()), L"Tolv");
    EXPECT_EQ(tolv::GetClassName(main_->GetHWND()), L"MainWnd");
    EXPECT_EQ(main_->GetWindowRect().Width(), 1200);
    EXPECT_EQ(main_->GetWindowRect().Height(), 768);
    EXPECT_TRUE(main_->IsWindowVisible());
    EXPECT_EQ(GetMainWindowHandle(), main_->GetHWND());
    EXPECT_EQ(main_->GetIcon(), IDI_MAIN_ICON);
    EXPECT_TRUE(main_->GetTrayIcon().IsCreated());
    EXPECT_EQ(main_->GetTrayIcon().GetIconId(), IDI_MAIN_ICON);
    EXPECT_EQ(main_->GetTrayIcon().GetTooltipText(), L"Tolv");
    for (const wchar_t* name :
         {L"root", L"closebtn", L"maxbtn", L"restorebtn", L"minbtn", L"skinbtn", L"gamemodebtn", L"cloudbtn",
          L"smarteyesbtn", L"setbtn", L"home_page_layout", L"returnbtn", L"msg_bos_layout",
          L"language_option_list_layout", L"str_test", L"setting_progress", L"device_select_layout", L"device_switch",
          L"device_power_switch", L"No_device_Link", L"device_select_prev", L"device_select_next"}) {
        EXPECT_NE(main_->GetPaintManager().FindControl(name), nullptr) << std::wstring(name);
    }
    // The Chinese texts of InitWindow gave way to the stored language: none yet, so English.
    EXPECT_EQ(tolv::ui::CResourceManager::GetInstance().GetLanguageFile(), L"Language\\English.xml");
    EXPECT_EQ(tolv::ui::CResourceManager::GetInstance().GetTextQueryInterface(), main_.get());
    CloseAndQuit();
    main_.reset();
    EXPECT_EQ(GetMainWindowHandle(), tolv::kNullHwnd);
    // The window answered text queries; once gone, lookups go to the language texts alone.
    EXPECT_EQ(tolv::ui::CResourceManager::GetInstance().GetTextQueryInterface(), nullptr);
    EXPECT_FALSE(tolv::ui::CResourceManager::GetInstance().GetText(L"returnbtn_text").empty());
}

TEST_F(MainWindowTest, SkinChangesPaintTheRoot) {
    Open();
    CControlUI* root = main_->GetPaintManager().FindControl(L"root");
    ASSERT_TRUE(root);
    GetSkinObserver().SendToAll({true, 0xFF204060, L"ignored.png"});
    EXPECT_EQ(root->GetBkColor(), 0xFF204060u);
    EXPECT_EQ(root->GetBkImage(), L"");
    GetSkinObserver().SendToAll({false, 0xFF204060, L"bk/one.png"});
    EXPECT_EQ(root->GetBkColor(), 0u);
    EXPECT_EQ(root->GetBkImage(), L"bk/one.png");
    CloseAndQuit();
    main_.reset();
    EXPECT_EQ(GetSkinObserver().ReceiverCount(), 0u);  // unsubscribed with the window
}

TEST_F(MainWindowTest, ForgedMenuClickAndBadCopyDataAreRefused) {
    Open();
    // A number posted as a menu ticket names no menu of ours: no command, no crash.
    main_->PostMessage(tolv::ui::WM_MENUCLICK, 0x1234, 0);
    main_->PostMessage(tolv::ui::WM_MENUCLICK, reinterpret_cast<tolv::WParam>(main_.get()), 0);
    tolv::PumpMessages();
    EXPECT_TRUE(tolv::IsWindow(main_->GetHWND()));

    const int32_t values[3] = {7, -8, 9};
    tolv::CopyDataStruct cds{COPYDATA_AUDIO_SPECTRUM, sizeof values, values};
    main_->SendMessage(tolv::WM_COPYDATA, 0, reinterpret_cast<tolv::LParam>(&cds));
    EXPECT_EQ(main_->GetSpectrum()[1], -8);
    cds = {COPYDATA_AUDIO_SPECTRUM, 2000, nullptr};
    main_->SendMessage(tolv::WM_COPYDATA, 0, reinterpret_cast<tolv::LParam>(&cds));
    EXPECT_EQ(main_->GetSpectrum()[1], -8);
    std::vector<int32_t> big(1000, 5);
    cds = {COPYDATA_AUDIO_EXTRA, 4000, big.data()};
    main_->SendMessage(tolv::WM_COPYDATA, 0, reinterpret_cast<tolv::LParam>(&cds));
    EXPECT_EQ(main_->GetExtraValues()[5], 5);
    main_->SendMessage(tolv::WM_COPYDATA, 0, 0);
    CloseAndQuit();
}

TEST_F(MainWindowTest, HooksFollowTheKeyEditAndAFailedInstallLeavesThemOff) {
    Open();
    main_->SendMessage(WM_HOOK_CONTROL, 1, 0);
    EXPECT_TRUE(CDeviceHook::IsOwnHookInstalled());
    EXPECT_EQ(CDeviceHook::GetTargetWindow(), main_->GetHWND());
    EXPECT_EQ(CDeviceHook::GetHookMode(), HOOK_MODE_SINGLEKEY);
    main_->SendMessage(WM_HOOK_CONTROL, 0, 0);
    EXPECT_FALSE(CDeviceHook::IsOwnHookInstalled());

    EXPECT_TRUE(main_->SetHookMode(HOOK_MODE_KBMACRO, true, true, true));
    EXPECT_TRUE(main_->AreHooksOn());
    EXPECT_FALSE(main_->IsDeviceSwitchEnabled());
    tolv::SetHookInstallFailure(true);
    EXPECT_FALSE(main_->SetHookMode(HOOK_MODE_KBMACROLATER, true, true, true));
    main_->SendMessage(WM_HOOK_CONTROL, 1, 0);
    tolv::SetHookInstallFailure(false);
    EXPECT_FALSE(main_->AreHooksOn());
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled());
    EXPECT_FALSE(CDeviceHook::IsOwnHookInstalled());
    EXPECT_EQ(tolv::InjectMouseEvent(tolv::WM_LBUTTONDOWN, tolv::MOUSEHOOKSTRUCTEX{}), 0);
    EXPECT_TRUE(main_->SetHookMode(HOOK_MODE_KBMACRO, true, true, true));
    CloseAndQuit();  // the window's end removes them
    EXPECT_FALSE(CDeviceHook::IsOwnHookInstalled());
}

TEST_F(MainWindowTest, TheMessageWindowShowsTheTextAndAnswersTheButton) {
    Open();
    std::wstring shown;
    bool cancelShown = true;
    tolv::Hwnd registered = tolv::kNullHwnd;
    // Runs inside the message window's modal loop: reads it, then closes it as its OK does.
    tolv::Window helper({L"Helper", L"", false}, [&](tolv::Hwnd, uint32_t m, tolv::WParam, tolv::LParam) -> tolv::LResult {
        if (m != tolv::WM_USER + 9) return 0;
        const tolv::Hwnd box = tolv::FindWindow(std::wstring_view(L"MsgWnd"), std::nullopt);
        auto* wnd = dynamic_cast<tolv::ui::WindowImplBase*>(tolv::ui::CWindowWnd::FromHandle(box));
        if (!wnd) return 0;
        shown = wnd->GetPaintManager().FindControl(L"MessageText")->GetText();
        cancelShown = wnd->GetPaintManager().FindControl(L"cancel_btn")->IsVisible();
        registered = main_->GetSecondaryWindow(SecondaryWindow::MessageBox);
        tolv::PostMessage(box, tolv::WM_CLOSE, 1, 0);
        return 0;
    });
    tolv::PostMessage(helper.Handle(), tolv::WM_USER + 9, 0, 0);
    EXPECT_EQ(ShowMessageBox(main_->GetHWND(), L"", L"message_text_39", 96, true, MSGBOX_BUTTONS_CONFIRM), 1);
    EXPECT_EQ(shown, tolv::ui::CResourceManager::GetInstance().GetText(L"message_text_39", L"Label"));  // translated
    EXPECT_NE(shown, L"message_text_39");
    EXPECT_FALSE(cancelShown);
    EXPECT_NE(registered, tolv::kNullHwnd);
    EXPECT_EQ(main_->GetSecondaryWindow(SecondaryWindow::MessageBox), tolv::kNullHwnd);
    CloseAndQuit();
}

TEST_F(MainWindowTest, MusicSettingsFile) {
    JsonFileStore store;
    const std::wstring user = tolv::FromFsPath(data_.Path()) + L"/Tolv/AudioFile.json";
    const Json::Value defaults = store.ReadJsonFile(L"" TOLV_SOURCE_DIR L"/DefaultData/AudioFile.json");
    ASSERT_TRUE(defaults.isObject());

    // An empty user folder gets the default file, whose styles are used.
    main_->LoadMusicSettings();
    EXPECT_EQ(store.ReadJsonFile(user), defaults);
    EXPECT_EQ(main_->GetMusicStyleDocument(), defaults["Device"]);
    EXPECT_EQ(main_->GetMusicSettingsPath(), user);

    // The user's own settings stay.
    Json::Value mine = defaults;
    mine["Device"]["AudioLightInfo"]["nAudioStyle"] = 3;
    store.WriteJsonFile(user, mine);
    main_->LoadMusicSettings();
    EXPECT_EQ(main_->GetMusicStyleDocument()["AudioLightInfo"]["nAudioStyle"].asInt(), 3);

    // A damaged user file with no default to take its place is left alone.
    ScopedEnvFolder bareProgram("TOLV_PROGRAM_DIR");
    std::ofstream(tolv::ToFsPath(user), std::ios::trunc) << "{ damaged";
    main_->LoadMusicSettings();
    EXPECT_TRUE(main_->GetMusicStyleDocument().isNull());
    EXPECT_EQ(store.ReadFileText(user), "{ damaged");
    // A file without "Device" is treated the same.
    std::ofstream(tolv::ToFsPath(user), std::ios::trunc) << "{\"Other\": 1}";
    main_->LoadMusicSettings();
    EXPECT_EQ(store.ReadFileText(user), "{\"Other\": 1}");
}

TEST_F(MainWindowTest, MusicStylesComeFromTheDocument) {
    main_->LoadMusicSettings();
    const MusicStyleSet set = ReadMusicStyles(main_->GetMusicStyleDocument());
    EXPECT_EQ(set.Names[0], L"第一组");
    EXPECT_EQ(set.Colours[0], (std::array<uint8_t, 3>{0, 128, 255}));
    EXPECT_TRUE(ReadMusicStyles(Json::Value()).Names[3].empty());
    MusicStyleSet dark;
    dark.CurrentIndex = 2;
    dark.Colours[2] = {5, 0, 9};
    const auto block = MusicColourBlock(dark);
    int32_t rgb[3];
    std::memcpy(rgb, block.data(), sizeof rgb);
    EXPECT_EQ(rgb[0], 5);
    EXPECT_EQ(rgb[1], 1);  // a green of 0 goes as 1
    EXPECT_EQ(rgb[2], 9);
    for (size_t i = 12; i < block.size(); ++i) EXPECT_EQ(block[i], 0) << i;
}

class MainWindowInitThreads : public MainWindowTest {};

TEST_F(MainWindowInitThreads, WindowInitStepsRunInOrder) {
    // Another top-level window of the program hears the start broadcast.
    std::vector<std::pair<tolv::WParam, tolv::LParam>> started;
    const uint32_t appStarted = RegisteredIds().WM_APP_STARTED_MSG;
    tolv::Window listener({L"Listener", L"", true}, [&](tolv::Hwnd, uint32_t msg, tolv::WParam w, tolv::LParam l) {
        if (msg == appStarted) started.emplace_back(w, l);
        return tolv::LResult{0};
    });
    Open();
    const std::vector<std::string> expected = {
        "ReadLanguageSetting", "ApplyLanguage",   "BuildLanguageList", "ReadDeviceIndex",  "PublishMainWindow",
        "CopyWorkingTables",   "CreateDeviceOptions", "StartWorkerThreads", "ChooseWindowDpi", "LoadMusicSettings",
        "GetMusicStyles",      "SendStyleColour"};
    EXPECT_EQ(main_->steps, expected);
    EXPECT_EQ(main_->admittedAtLanguage, MainWindowFilterMessages().size());
    EXPECT_EQ(tolv::AdmittedMessages(), MainWindowFilterMessages());
    EXPECT_TRUE(main_->timerArmedBeforeTables);
    EXPECT_FALSE(main_->startedAtWorkers);
    EXPECT_TRUE(main_->eventsAtWorkers);
    EXPECT_TRUE(main_->startedAtDpi);
    EXPECT_TRUE(main_->IsStarted());
    EXPECT_TRUE(main_->IsWorkerRunning(WORKER_SLOT_CAPTURE));
    EXPECT_TRUE(main_->IsWorkerRunning(WORKER_SLOT_LIGHT_SYNC));
    ASSERT_NE(main_->GetSlotTables(), nullptr);
    EXPECT_EQ(main_->GetSlotTables()->SlotCount(), 147u);
    EXPECT_EQ(main_->GetSlotTables()->DeviceIds().size(), 60u);
    for (size_t slot = 1; slot < WORKER_SLOT_COUNT; ++slot) {
        if (slot != WORKER_SLOT_LIGHT_SYNC) {
            EXPECT_FALSE(main_->IsWorkerRunning(slot)) << slot;
        }
    }
    EXPECT_EQ(main_->GetLanguageIndex(), DEFAULT_LANGUAGE_INDEX);
    EXPECT_EQ(main_->GetDeviceIndex(), -1);
    EXPECT_EQ(main_->GetWindowDpi(), 96);
    tolv::PumpMessages();
    EXPECT_EQ(started, (std::vector<std::pair<tolv::WParam, tolv::LParam>>{{1, 1}}));
    // Closing stops the workers at once: both wait on their stop events.
    CloseAndQuit();
    EXPECT_FALSE(main_->IsWorkerRunning(WORKER_SLOT_CAPTURE));
    EXPECT_FALSE(main_->IsWorkerRunning(WORKER_SLOT_LIGHT_SYNC));
}

// The loop can end by a quit that did not come through this window's close (the system close
// of a secondary window posts it): deleting the window then stops its workers first, as its
// close would, before the pages they use go.
TEST_F(MainWindowInitThreads, DeletingTheWindowWithoutItsCloseStopsTheWorkersFirst) {
    Open();
    ASSERT_TRUE(main_->IsWorkerRunning(WORKER_SLOT_CAPTURE));
    ASSERT_TRUE(main_->IsWorkerRunning(WORKER_SLOT_LIGHT_SYNC));
    tolv::DebugCapture debug;
    main_.reset();
    // The capture thread ended on its stop event. Whether the stop still had to wait for it
    // depends on how fast it answered, so only its end is certain; a worker outliving the pages
    // it uses is what the sanitizer runs of this test catch.
    size_t exited = 0;
    for (const std::wstring& line : debug.Lines()) exited += line.find(L"抓取设备线程设定退出") != std::wstring::npos;
    EXPECT_EQ(exited, 1u);
}

}  // namespace

// The main window's dispatch: the drop-down closing rules, suspend and resume, WM_COPYDATA
// from outside, the DPI choice, the one-shot timers, the closing of the secondary windows,
// the control panel start and the shutdown of the worker threads.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "catalogue/device_option.h"
#include "core/json_file_store.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/process_start.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/paint_manager.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"
#include "platform/winmsg/window.h"
#include "tests/app/main_window_fixture.h"

namespace fs = std::filesystem;
using tolv::ui::CControlUI;

namespace {

// A main window whose calls into the other parts of the program say what they were given.
class DispatchMainWnd : public CMainWnd {
public:
    // One entry per recorded call, in order of arrival, as "name value". Tests clear it after
    // Open() so that the comparison covers only their own messages.
    std::vector<std::string> calls;
    // The lists the window was asked to hide, in order, kept apart from the recorded calls.
    std::vector<DropDownList> hidden;
    using CMainWnd::ChooseWindowDpi;
    using CMainWnd::StartWorker;

protected:
    // The text form lets a test compare names, values and order in a single vector equality.
    void Record(const std::string& what, long long value) { calls.push_back(what + " " + std::to_string(value)); }
    void SetWindowActiveAll(int on) override { Record("SetWindowActiveAll", on); }
    void SetLightControlAll(int on) override { Record("SetLightControlAll", on); }
    void OnDeviceArrived(tolv::WParam w, tolv::LParam) override { Record("OnDeviceArrived", static_cast<long long>(w)); }
    void ShowFirmwareInfo(int model) override { Record("ShowFirmwareInfo", model); }
    int CheckFirmwareUpdate() override {
        Record("CheckFirmwareUpdate", 0);
        return 1;
    }
    void ApplySelectedProfile() override { Record("ApplySelectedProfile", 0); }
    void FollowRegistry() override { Record("FollowRegistry", 0); }
    // Records the first stored value, not a fixed one, so the entry also shows that the block was
    // already in the member when the call came.
    void ProcessAudioSpectrum() override { Record("ProcessAudioSpectrum", GetSpectrum()[0]); }
    void ForwardAudioHelperValues() override { Record("ForwardAudioHelperValues", GetExtraValues()[0]); }
    void OnHookSingleKey(tolv::WParam w, tolv::LParam) override { Record("OnHookSingleKey", static_cast<long long>(w)); }
    // Packs both parameters into one number: 1 and 7 give 107, 2 and 3 give 203. They can be told
    // apart only while the second stays between 0 and 99.
    void OnGameEvent(tolv::WParam w, tolv::LParam l) override { Record("OnGameEvent", static_cast<long long>(w * 100 + l)); }
    // Notes the request and then runs the real hiding, so tests can check both the order of the
    // requests and the visibility that results.
    void HideDropDown(DropDownList list) override {
        hidden.push_back(list);
        CMainWnd::HideDropDown(list);
    }
};

class MainWindowDispatchTest : public MainWindowFixture<DispatchMainWnd> {
protected:
    // The search goes by the control's name in the loaded layout, so renaming a control there
    // breaks the tests that look it up.
    CControlUI* Find(const wchar_t* name) { return main_->GetPaintManager().FindControl(name); }
    // The send is synchronous: the handler has finished when this returns, so its effects can be
    // checked on the next line without running a message loop.
    void Send(uint32_t msg, tolv::WParam w = 0, tolv::LParam l = 0) { main_->SendMessage(msg, w, l); }
    // The device bar gets one entry, as once a device is there.
    void AddBarEntry() {
        // The cast gives null both for a missing control and for one that is no container. The
        // assertion leaves only this helper, not the test that called it.
        auto* bar = dynamic_cast<tolv::ui::CContainerUI*>(Find(L"device_select_layout"));
        ASSERT_NE(bar, nullptr);
        bar->Add(new CDeviceOptionUI);
    }
};

using DL = DropDownList;

// The pure rule, checked without a window. A flag of 1 means the pointer has left that list, and
// the flags stand in the same order as the lists in "all".
TEST(DropDownClosing, MatrixOfMessagesAndHoverFlags) {
    const DropDownHoverFlags allLeft{1, 1, 1, 1, 1, 1, 1};
    const DropDownHoverFlags noneLeft{0, 0, 0, 0, 0, 0, 0};
    const DropDownHoverFlags start{1, 1, 1, 1, 0, 0, 0};
    // Flags 1, 4 and 6 are set, which picks StabilizationOptions, Language and ConfigMenu out of
    // "all". A left press then drops the first of them, as it closes none of the first four lists.
    const DropDownHoverFlags some{0, 1, 0, 0, 1, 0, 1};
    struct Case {
        const char* name;
        uint32_t message;
        DropDownHoverFlags hover;
        bool languageShown;
        std::vector<DL> closed;
    };
    const std::vector<DL> all = {DL::RateOptions, DL::StabilizationOptions, DL::LodOptions, DL::SleepOptions,
                                 DL::Language,    DL::MacroType,            DL::ConfigMenu};
    // The wheel's set is everything but Language, and neither the hover flags nor the shown state
    // changes it.
    const std::vector<DL> wheel = {DL::RateOptions, DL::StabilizationOptions, DL::LodOptions, DL::SleepOptions,
                                   DL::MacroType,   DL::ConfigMenu};
    // The shown state of the language list matters to the left press alone: the middle press row
    // closes Language although it is given as hidden.
    const Case cases[] = {
        {"right press, all left", tolv::WM_RBUTTONDOWN, allLeft, true, all},
        {"middle press, all left", tolv::WM_MBUTTONDOWN, allLeft, false, all},
        {"right press, some left", tolv::WM_RBUTTONDOWN, some, true, {DL::StabilizationOptions, DL::Language, DL::ConfigMenu}},
        {"right press, none left", tolv::WM_RBUTTONDOWN, noneLeft, true, {}},
        {"left press closes no mouse list", tolv::WM_LBUTTONDOWN, allLeft, true, {DL::Language, DL::MacroType, DL::ConfigMenu}},
        {"left press, language list hidden", tolv::WM_LBUTTONDOWN, allLeft, false, {DL::MacroType, DL::ConfigMenu}},
        {"left press, flags at start", tolv::WM_LBUTTONDOWN, start, true, {}},
        {"left press, some left", tolv::WM_LBUTTONDOWN, some, true, {DL::Language, DL::ConfigMenu}},
        {"wheel whatever the flags", tolv::WM_MOUSEWHEEL, noneLeft, true, wheel},
        {"wheel never the language list", tolv::WM_MOUSEWHEEL, allLeft, true, wheel},
        {"button up closes nothing", tolv::WM_LBUTTONUP, allLeft, true, {}},
    };
    for (const Case& c : cases) {
        // Vector equality makes the order of closing part of the rule, not just the set of lists.
        EXPECT_EQ(DropDownsClosedBy(c.message, c.hover, c.languageShown), c.closed) << c.name;
    }
}

// The same rule through the real window, where a left press also depends on the device bar having
// an entry.
TEST_F(MainWindowDispatchTest, ClicksCloseTheShownListsOnlyWithAnEntryInTheBar) {
    Open();
    CControlUI* languages = Find(L"language_option_list_layout");
    ASSERT_NE(languages, nullptr);
    languages->SetVisible(true);
    // Without this flag the pointer would count as still over the list, and the press would leave
    // it open.
    main_->SetDropDownHover(DL::Language, 1);
    // An empty device bar: a left press closes nothing. (Its entries are taken out for this.)
    auto* bar = dynamic_cast<tolv::ui::CContainerUI*>(Find(L"device_select_layout"));
    ASSERT_NE(bar, nullptr);
    std::vector<CControlUI*> entries;
    // Takes the entries out from the front until none is left. They go back into the bar below, so
    // they have to outlive their removal.
    while (bar->GetCount() > 0) {
        entries.push_back(bar->GetItemAt(0));
        bar->RemoveAt(0, true);
    }
    Send(tolv::WM_LBUTTONDOWN, 0, 0);
    EXPECT_TRUE(main_->hidden.empty());
    EXPECT_TRUE(languages->IsVisible());
    for (CControlUI* entry : entries) bar->Add(entry);
    // A bar that was empty from the start had nothing to put back, so it needs an entry made for
    // the second press.
    if (entries.empty()) AddBarEntry();
    Send(tolv::WM_LBUTTONDOWN, 0, 0);
    // Language is expected alone: the test set no other hover flag, and a left press leaves the
    // four mouse lists as they are.
    EXPECT_EQ(main_->hidden, std::vector<DL>{DL::Language});
    EXPECT_FALSE(languages->IsVisible());
    // The wheel takes the focus to "setbtn" and closes the page lists.
    main_->hidden.clear();
    Send(tolv::WM_MOUSEWHEEL, 0, 0);
    // Six is every list but Language. They are asked to hide whether or not they are shown, since
    // the wheel looks at no flag.
    EXPECT_EQ(main_->hidden.size(), 6u);
    EXPECT_EQ(main_->GetPaintManager().GetFocus(), Find(L"setbtn"));
    CloseAndQuit();
}

// While suspended, device messages and window timers are dropped, not queued; activation still
// gets through.
TEST_F(MainWindowDispatchTest, SuspendGatesDeviceMessagesUntilResume) {
    Open();
    main_->calls.clear();
    Send(tolv::WM_POWERBROADCAST, PBT_APMSUSPEND);
    EXPECT_FALSE(IsSystemAwake());
    Send(WM_DEVICE_ARRIVED, 3);
    Send(WM_SHOW_SETTING_PROGRESS);
    // Sent by hand instead of waiting for a timer. "ApplySelectedProfile 0" must be missing from
    // the calls below.
    Send(tolv::WM_TIMER, TIMER_ID_PROFILE_APPLY, 0);
    // Activation still counts while asleep.
    Send(tolv::WM_ACTIVATE, 1);
    EXPECT_EQ(main_->GetWindowActive(), 1);
    EXPECT_FALSE(Find(L"setting_progress")->IsVisible());
    // The first entry comes from the suspend itself, which switches the light control off. Neither
    // the arrival nor the timer left one.
    EXPECT_EQ(main_->calls, (std::vector<std::string>{"SetLightControlAll 0", "SetWindowActiveAll 1"}));

    main_->calls.clear();
    Send(tolv::WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC);
    EXPECT_TRUE(IsSystemAwake());
    Send(WM_DEVICE_ARRIVED, 3);
    Send(WM_SHOW_SETTING_PROGRESS);
    EXPECT_TRUE(Find(L"setting_progress")->IsVisible());
    // A single arrival is listed, the one sent after the resume. Had the earlier message been held
    // back and replayed, there would be two.
    EXPECT_EQ(main_->calls, (std::vector<std::string>{"SetLightControlAll 1", "OnDeviceArrived 3"}));
    // Other power events change nothing.
    Send(tolv::WM_POWERBROADCAST, 7);
    EXPECT_TRUE(IsSystemAwake());
    CloseAndQuit();
}

TEST_F(MainWindowDispatchTest, ActivationAndHoverFlags) {
    Open();
    main_->calls.clear();
    Send(tolv::WM_ACTIVATE, 0);
    Send(tolv::WM_MOUSEHOVER);  // not active: the hover flag follows the pointer
    EXPECT_EQ(main_->GetWindowHover(), 1);
    Send(tolv::WM_MOUSELEAVE);
    EXPECT_EQ(main_->GetWindowHover(), 0);
    // The value 2 is passed on as active, 1, and activation also raises the hover flag, which the
    // leave before it had set to 0.
    Send(tolv::WM_ACTIVATE, 2);
    Send(tolv::WM_MOUSELEAVE);  // active: leaving changes nothing
    EXPECT_EQ(main_->GetWindowHover(), 1);
    // Five messages give four calls, since leaving an active window passes nothing on. The middle
    // two come from the pointer, the outer two from activation.
    EXPECT_EQ(main_->calls, (std::vector<std::string>{"SetWindowActiveAll 0", "SetWindowActiveAll 1",
                                                      "SetWindowActiveAll 0", "SetWindowActiveAll 1"}));
    CloseAndQuit();
}

TEST_F(MainWindowDispatchTest, CopyDataIsCappedAndEmptyOrNullPayloadsIgnored) {
    Open();
    main_->calls.clear();
    // The struct lives on the lambda's stack, which is enough because the send returns only after
    // the window has handled it.
    auto send = [&](uintptr_t kind, uint32_t size, const void* data) {
        tolv::CopyDataStruct cds{kind, size, data};
        Send(tolv::WM_COPYDATA, 0, reinterpret_cast<tolv::LParam>(&cds));
    };
    std::vector<int32_t> big(1000);
    // Each element holds its position counted from 1, so the last value kept tells how many were
    // copied: 2000 bytes are 500 values, 24 bytes are 6.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<int32_t>(i + 1);
    send(COPYDATA_AUDIO_SPECTRUM, 4000, big.data());
    EXPECT_EQ(main_->GetSpectrum().back(), 500);  // cut at 2000 bytes
    send(COPYDATA_AUDIO_EXTRA, 4000, big.data());
    EXPECT_EQ(main_->GetExtraValues().back(), 6);  // cut at 24 bytes
    // From here on nothing may reach a handler: zero size, null data with and without a size, an
    // unknown kind, and no struct at all.
    send(COPYDATA_AUDIO_SPECTRUM, 0, big.data());
    send(COPYDATA_AUDIO_SPECTRUM, 2000, nullptr);
    send(COPYDATA_AUDIO_EXTRA, 0, nullptr);
    send(7, 8, big.data());
    Send(tolv::WM_COPYDATA, 0, 0);
    // Only the two filled blocks are passed on; each ignored one would have added an entry here.
    EXPECT_EQ(main_->calls, (std::vector<std::string>{"ProcessAudioSpectrum 1", "ForwardAudioHelperValues 1"}));
    // A short block leaves nothing of the one before.
    const int32_t two[2] = {-4, 9};
    send(COPYDATA_AUDIO_EXTRA, sizeof two, two);
    // The 8 bytes fill the first two values and the other four read 0, not the 3 to 6 left by the
    // large block.
    EXPECT_EQ(main_->GetExtraValues(), (std::array<int32_t, 6>{-4, 9, 0, 0, 0, 0}));
    CloseAndQuit();
}

TEST(WindowDpi, ChoiceByMonitorSize) {
    struct Case {
        int cx, cy, dpi;
    };
    // 144 needs a width over 1920 and a height over 1200 together. 1921x1201 is just past both;
    // 1921x1200, 1920x1201 and even 3840x1080 miss one and stay at 96.
    for (const Case& c : {Case{1920, 1200, 96}, Case{2560, 1440, 144}, Case{1921, 1201, 144}, Case{1921, 1200, 96},
                          Case{1920, 1201, 96}, Case{3840, 1080, 96}, Case{1366, 768, 96}, Case{3840, 2160, 144}}) {
        EXPECT_EQ(ChooseDpiForMonitor({c.cx, c.cy}), c.dpi) << c.cx << "x" << c.cy;
    }
}

TEST_F(MainWindowDispatchTest, DisplayChangeChoosesTheDpiAndKeepsTheWindowsShowState) {
    // The screen size is static in the kit and shared by the whole process, so it is saved here
    // and put back at the end for the tests that follow.
    const tolv::ui::SIZE before = tolv::ui::CPaintManagerUI::GetScreenSize();
    Open();
    tolv::ui::CPaintManagerUI::SetScreenSize({2560, 1440});
    Send(tolv::WM_DISPLAYCHANGE);
    EXPECT_TRUE(main_->IsDisplayChanged());
    EXPECT_EQ(main_->GetWindowDpi(), 144);
    EXPECT_EQ(main_->GetPaintManager().GetDPIObj()->GetDPI(), 144);
    EXPECT_TRUE(main_->IsWindowVisible());
    const tolv::ui::RECT rc = main_->GetWindowRect();
    EXPECT_EQ(rc.Width(), MAIN_WINDOW_WIDTH);
    EXPECT_EQ(rc.left, (2560 - MAIN_WINDOW_WIDTH) / 2);  // centred on the screen
    // The second change runs on a hidden window: choosing the DPI must not bring it back on
    // screen.
    main_->ShowWindow(false);
    tolv::ui::CPaintManagerUI::SetScreenSize({1920, 1200});
    main_->ChooseWindowDpi();
    EXPECT_EQ(main_->GetWindowDpi(), 96);
    EXPECT_EQ(main_->GetPaintManager().GetDPIObj()->GetDPI(), 96);
    EXPECT_FALSE(main_->IsWindowVisible());
    tolv::ui::CPaintManagerUI::SetScreenSize(before);
    // Undoes the other static setting, so that windows opened by later tests do not start from a
    // DPI chosen here.
    tolv::ui::CPaintManagerUI::SetAllDPI(96);
    CloseAndQuit();
}

// Counts the kit's timer events that reach it.
class TimerProbeUI : public CControlUI {
public:
    void DoEvent(tolv::ui::TEventUI& event) override {
        // Keeps only timer events and notes their id; every event still goes on to the base class.
        if (event.Type == tolv::ui::UIEVENT_TIMER) ids.push_back(static_cast<unsigned>(event.wParam));
        CControlUI::DoEvent(event);
    }
    std::vector<unsigned> ids;
};

TEST_F(MainWindowDispatchTest, WindowTimersAreOneShotAndControlTimersReachTheKit) {
    tolv::ManualClock clock;
    // Installed before Open(), so that the timers started during opening run on the manual clock
    // too.
    tolv::ScopedClock installed(clock);
    Open();
    main_->calls.clear();
    // The registry check: first 5000 ms after "windowinit", then every 500 ms.
    tolv::AdvanceTimers(clock, 4999);
    EXPECT_TRUE(main_->calls.empty());
    tolv::AdvanceTimers(clock, 1);
    tolv::AdvanceTimers(clock, 1000);
    // One call at 5000 ms and two more within the next 1000 ms, at 500 ms each, make three.
    EXPECT_EQ(main_->calls, std::vector<std::string>(3, "FollowRegistry 0"));

    main_->calls.clear();
    Send(WM_DEVICE_CONNECTED, 42);
    // Only the firmware information is shown at once; the update check is counted further down,
    // after the clock has moved on.
    EXPECT_EQ(main_->calls, std::vector<std::string>{"ShowFirmwareInfo 42"});
    tolv::SetTimer(main_->GetHWND(), TIMER_ID_PROFILE_APPLY, PROFILE_APPLY_DELAY_MS);
    // A control timer with a main-window id is the kit's, not the window's.
    auto* probe = new TimerProbeUI;
    auto* root = dynamic_cast<tolv::ui::CContainerUI*>(main_->GetPaintManager().GetRoot());
    ASSERT_NE(root, nullptr);
    root->Add(probe);
    // Uses the id of the window's own firmware timer on purpose. If the dispatch went by the id
    // alone, each tick of this control would be taken for the window's timer.
    ASSERT_TRUE(main_->GetPaintManager().SetTimer(probe, TIMER_ID_FIRMWARE_CHECK, 300));
    tolv::AdvanceTimers(clock, 3000);
    // Counts by name because the registry check keeps firing every 500 ms and mixes its entries
    // with these.
    auto count = [&](const std::string& call) { return std::count(main_->calls.begin(), main_->calls.end(), call); };
    EXPECT_EQ(count("CheckFirmwareUpdate 0"), 1);
    EXPECT_EQ(count("ApplySelectedProfile 0"), 1);
    // 3000 ms at 300 ms per tick are ten events, while the window's check with the same id ran
    // once.
    EXPECT_EQ(probe->ids, std::vector<unsigned>(10, TIMER_ID_FIRMWARE_CHECK));
    main_->GetPaintManager().KillTimer(probe);
    // An id that is not the window's: nothing happens.
    main_->calls.clear();
    Send(tolv::WM_TIMER, 4242, 0);
    EXPECT_TRUE(main_->calls.empty());
    CloseAndQuit();
}

TEST_F(MainWindowDispatchTest, HookAndGameMessagesReachTheirRelays) {
    Open();
    main_->calls.clear();
    // The messages are picked by their place in this table, so reordering it changes which relay
    // each send below should reach.
    const auto& ids = HookAndGameMessageIds();
    Send(ids[0], 65, 0);
    Send(ids[1], 66, 0);  // no relay
    Send(ids[19], 1, 7);
    Send(ids[22], 2, 3);
    EXPECT_EQ(main_->calls, (std::vector<std::string>{"OnHookSingleKey 65", "OnGameEvent 107", "OnGameEvent 203"}));
    CloseAndQuit();
}

TEST_F(MainWindowDispatchTest, BrandMessageRestoresTheWindowAndLogsIt) {
    Open();
    // Minimised first and then hidden, so the brand message has two separate states to undo.
    main_->SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_MINIMIZE, 0);
    main_->ShowWindow(false);
    Send(RegisteredIds().brand, 0, 1);
    EXPECT_TRUE(main_->IsWindowVisible());
    EXPECT_FALSE(main_->IsIconic());
    JsonFileStore store;
    // Looks for the text anywhere in the log under the fixture's data folder, so other lines there
    // do not matter.
    EXPECT_NE(store.ReadFileText(tolv::FromFsPath(data_.Path()) + L"/Tolv/Corvun.log").find(":WM_APPACTIVE"),
              std::string::npos);
    CloseAndQuit();
}

TEST_F(MainWindowDispatchTest, CloseChildWindowsInOrderLeavingTheUpdateWindow) {
    Open();
    // Declared before the windows, whose procedures hold a reference to it, so that it outlives
    // them.
    std::vector<std::wstring> closed;
    std::vector<tolv::Window> windows;
    const std::pair<SecondaryWindow, const wchar_t*> children[] = {
        {SecondaryWindow::Music, L"music"},     {SecondaryWindow::Update, L"update"},
        {SecondaryWindow::About, L"about"},     {SecondaryWindow::Settings, L"settings"},
        {SecondaryWindow::Pop, L"pop"},         {SecondaryWindow::ColourPalette, L"colour"},
        {SecondaryWindow::MessageBox, L"message"}};
    for (const auto& [which, name] : children) {
        std::wstring title = name;
        // The title is captured by value because the loop variable is gone by the time the window
        // is asked to close.
        windows.emplace_back(tolv::WindowInfo{L"Child", title, false},
                             [&closed, title](tolv::Hwnd, uint32_t msg, tolv::WParam, tolv::LParam) {
                                 if (msg == tolv::WM_CLOSE) closed.push_back(title);
                                 return tolv::LResult{0};
                             });
        main_->SetSecondaryWindow(which, windows.back().Handle());
    }
    main_->CloseChildWindows();
    // The order is the main window's own, not the one in which the windows were set: settings was
    // set fourth and closes first. The update window gets no close message at all.
    EXPECT_EQ(closed, (std::vector<std::wstring>{L"settings", L"message", L"about", L"pop", L"colour", L"music"}));
    // A handle whose window is gone is skipped.
    windows.clear();
    closed.clear();
    main_->CloseChildWindows();
    EXPECT_TRUE(closed.empty());
    CloseAndQuit();
}

TEST(ControlPanel, StartsTheDesktopPanelNeverAPlantedCopy) {
    ScopedEnvFolder program("TOLV_PROGRAM_DIR");
    ScopedEnvFolder bin("TOLV_TEST_BIN");
    // The search path is this one folder, so the result does not depend on what the machine has
    // installed.
    ScopedEnv path("PATH", bin.Path().c_str());
    auto makeExecutable = [](const fs::path& p) {
        // The temporary stream is closed at the end of this statement, so the script is written
        // out before its mode is set.
        std::ofstream(p) << "#!/bin/sh\n";
        ::chmod(p.c_str(), 0755);
    };
    makeExecutable(bin.Path() / "gnome-control-center");
    // These lie in the program's own folder and must not be picked, though they carry the name of
    // the Windows starter.
    makeExecutable(program.Path() / "rundll32.exe");
    makeExecutable(program.Path() / "rundll32");
    std::vector<tolv::StartCommand> started;
    // Takes the place of a real start: the command is kept and nothing is run.
    tolv::SetStartRecorder([&](const tolv::StartCommand& c) {
        started.push_back(c);
        return uint32_t{0};
    });
    EXPECT_TRUE(StartControlPanel(0));
    EXPECT_TRUE(StartControlPanel(1));
    // Only 0 and 1 name a page. Other values fail before any start, which the count of two below
    // confirms.
    EXPECT_FALSE(StartControlPanel(2));
    EXPECT_FALSE(StartControlPanel(-1));
    // Removed before the first assertion that can leave the test, because the recorder refers to a
    // local vector.
    tolv::SetStartRecorder(nullptr);
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].argv, (std::vector<std::string>{"gnome-control-center", "keyboard"}));
    EXPECT_EQ(started[1].argv, (std::vector<std::string>{"gnome-control-center", "mouse"}));
    // The program is given by its full path in the search folder, while the first argument stays
    // the bare name.
    for (const auto& c : started) EXPECT_EQ(c.program, bin.Path() / "gnome-control-center");
}

// A worker that sends to the UI thread and waits for the answer, as the capture thread does.
void SendingWorker(const WorkerContext& context) {
    // Blocks this worker until the UI thread handles the message, so the stop event is not looked
    // at before then.
    tolv::SendMessage(context.MainWnd->GetHWND(), WM_SHOW_SETTING_PROGRESS, 0, 0);
    // Waits in short turns and leaves only once the event is signalled; a wait that merely times
    // out goes round again.
    while (context.StopEvent->Wait(1) != tolv::WaitResult::Signalled) {
    }
}

// Adds nothing to the fixture; it gives the thread test a suite name of its own.
class MainWindowShutdownThreads : public MainWindowDispatchTest {};

TEST_F(MainWindowShutdownThreads, WorkersInASendAndIdleEndWithinTheStopWait) {
    Open();
    // Slot 3 blocks in its send until the UI thread serves it: only the stop does here.
    ASSERT_TRUE(main_->StartWorker(3, &SendingWorker));
    // This worker was not started by the test; it is already running after Open() and is the idle
    // one of the pair.
    ASSERT_TRUE(main_->IsWorkerRunning(WORKER_SLOT_LIGHT_SYNC));
    main_->StopWorkerThreads();
    EXPECT_TRUE(Find(L"setting_progress")->IsVisible());  // its send was answered
    // Goes over all slots, including those that never had a worker, as both checks hold for an
    // empty slot too.
    for (size_t slot = 0; slot < WORKER_SLOT_COUNT; ++slot) {
        EXPECT_FALSE(main_->IsWorkerRunning(slot)) << slot;
        EXPECT_EQ(main_->GetStopEvent(slot), nullptr) << slot;  // ended: the slot is empty
    }
    // The stop also hides the window but does not destroy it; closing is still done by the call
    // below, with the workers already ended.
    EXPECT_FALSE(main_->IsWindowVisible());
    CloseAndQuit();
}

}  // namespace

// The main window's handlers of user actions by control name: the three stages of the click
// table (case, exact-case rows, indexed names, rows that end the click), hover flags, focus,
// activation and colour notifications, the light-control switch, the message layer, the
// settings-written tip, the model table for the production tool, the ring step; and, against a
// simulated mouse, the lift-off and zone steps, the return button and key capture.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/message_box.h"
#include "catalogue/catalogue_tables.h"
#include "core/json_file_store.h"
#include "core/text_util.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_control.h"
#include "panels/config_control.h"
#include "panels/device_picture.h"
#include "panels/device_profile.h"
#include "panels/edit_controls.h"
#include "panels/key_function.h"
#include "panels/key_set_control.h"
#include "platform/base/paths.h"
#include "platform/base/process_start.h"
#include "platform/hook/hook.h"
#include "platform/hook/hook_injector.h"
#include "macro/device_hook.h"
#include "platform/registry/registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/resource_manager.h"
#include "platform/winmsg/timers.h"
#include "platform/winmsg/window.h"
#include "tests/app/main_window_mouse_fixture.h"

namespace {

using tolv::ui::CButtonUI;
using tolv::ui::CControlUI;
using tolv::ui::CHorizontalLayoutUI;
using tolv::ui::TNotifyUI;

// A page that writes down the keys it is asked to paint.
class PaintRecordingPage : public CQuandrelUSBDevice {
public:
    // Positions in the order they were asked for. The override does not call the base class, so
    // nothing but this list changes.
    std::vector<int> painted;
    void SetCustomLedColor(int position) override { painted.push_back(position); }
};

// A main window whose calls into the other parts of the program are written down.
class RecordingMainWnd : public CMainWnd {
public:
    // Not owned. Null lets the window answer with its own current page; a test that points this at
    // a local page has to set it back to null before that page goes out of scope.
    CQuandrelUSBDevice* standInPage = nullptr;  // the current page when set
    CQuandrelUSBDevice* GetCurrentDevice() override { return standInPage ? standInPage : CMainWnd::GetCurrentDevice(); }
    std::vector<std::string> calls;
    // What CheckFirmwareUpdate returns to its caller. With 1 the message layer stays hidden, with
    // 0 the caller shows it with a text.
    int firmwareAnswer = 1;
    bool realOnScreenKeyboard = false;  // the real start instead of the record alone
    using CMainWnd::ShowDeviceSwitch;
    using CMainWnd::ShowMessageLayer;

protected:
    void Record(const std::string& what) { calls.push_back(what); }
    // The value follows the name after one space, and flags arrive as 0 or 1:
    // OnFillCustomLight(false) is written down as "OnFillCustomLight 0". The expected lists in the
    // tests depend on this exact form.
    void Record(const std::string& what, long long v) { calls.push_back(what + " " + std::to_string(v)); }
    void ApplyKeyFunction() override { Record("ApplyKeyFunction"); }
    void OnDeviceKeyClicked(int n) override { Record("OnDeviceKeyClicked", n); }
    void OnAddProfile() override { Record("OnAddProfile"); }
    void OnDeleteProfile() override { Record("OnDeleteProfile"); }
    void WriteMacrosToDevice() override { Record("WriteMacrosToDevice"); }
    void ShowMacroActionMenu(TNotifyUI&) override { Record("ShowMacroActionMenu"); }
    void OnFillCustomLight(bool on) override { Record("OnFillCustomLight", on); }
    void ApplyAudioOptionColour(int n) override { Record("ApplyAudioOptionColour", n); }
    void ApplyAudioPaletteColour(TNotifyUI&) override { Record("ApplyAudioPaletteColour"); }
    void OpenColorWindow(int n) override { Record("OpenColorWindow", n); }
    void OpenMusicWindow() override { Record("OpenMusicWindow"); }
    void OpenSkinFrame(CControlUI*) override { Record("OpenSkinFrame"); }
    void StartControlPanelThread(int n) override { Record("StartControlPanelThread", n); }
    // The call is recorded in either case, but the real start runs only when a test asks for it,
    // so the click table can send this name without starting a program.
    void OpenOnScreenKeyboard() override {
        Record("OpenOnScreenKeyboard");
        if (realOnScreenKeyboard) CMainWnd::OpenOnScreenKeyboard();
    }
    int CheckFirmwareUpdate() override {
        Record("CheckFirmwareUpdate");
        return firmwareAnswer;
    }
    void SetLightControlAll(int on) override { Record("SetLightControlAll", on); }
    // Recorded and then carried out, because the capture and macro tests check afterwards that the
    // hooks are really on.
    void InstallHooks() override {
        Record("InstallHooks");
        CMainWnd::InstallHooks();
    }
    // Record takes a single number, so the first flag is joined to the name.
    // "SetDeviceSwitchEnabled 1 0" therefore reads as alsoSelector 1, enable 0. The base call
    // still runs, so IsDeviceSwitchEnabled follows.
    void SetDeviceSwitchEnabled(bool alsoSelector, bool enable) override {
        Record("SetDeviceSwitchEnabled " + std::to_string(alsoSelector), enable);
        CMainWnd::SetDeviceSwitchEnabled(alsoSelector, enable);
    }
};

using Calls = std::vector<std::string>;

// Notifications from a control of a given name; the controls outlive the test's notifications.
class Senders {
public:
    // Makes a new control without a parent on each call, even for a name used before. It suits
    // handlers that go by name alone; those that compare the sender with a control of the window
    // need the one from Find.
    CControlUI* Named(const std::wstring& name) {
        auto c = std::make_unique<CButtonUI>();
        c->SetName(name);
        owned_.push_back(std::move(c));
        return owned_.back().get();
    }
    // A control named `name` inside a parent and grandparent; the parent's tag is parentTag and
    // the grandparent's grandTag.
    CControlUI* Nested(const std::wstring& name, uintptr_t parentTag, uintptr_t grandTag) {
        auto grand = std::make_unique<CHorizontalLayoutUI>();
        grand->SetTag(grandTag);
        auto* parent = new CHorizontalLayoutUI;
        parent->SetTag(parentTag);
        grand->Add(parent);
        auto* child = new CButtonUI;
        child->SetName(name);
        parent->Add(child);
        owned_.push_back(std::move(grand));
        return child;
    }

private:
    // The vector may move its pointers as it grows, but the controls stay where they are, so
    // addresses handed out earlier remain valid until this object is destroyed.
    std::vector<std::unique_ptr<CControlUI>> owned_;
};

// Calls Notify directly rather than through a message queue, so what the handler did can be
// checked as soon as this returns. Only the type and the sender are filled in.
void Deliver(CMainWnd& wnd, const wchar_t* type, CControlUI* sender) {
    TNotifyUI msg;
    msg.sType = type;
    msg.pSender = sender;
    wnd.Notify(msg);
}

// An open main window with no mouse plugged in. Handlers that need a device must do nothing here,
// while the others show up in the recorded calls.
class ClickDispatchTest : public MainWindowFixture<RecordingMainWnd> {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Open();
        // Opening the window may itself go through recorded functions; those calls are dropped so
        // that a test starts with an empty list.
        main_->calls.clear();
    }
    void TearDown() override {
        // The handler goes first, since the one a test installed refers to local variables of that
        // test, which no longer exist here. The window is then closed before the base fixture
        // takes down what it runs on.
        SetMessageBoxHandler({});
        CloseAndQuit();
        MainWindowFixture::TearDown();
    }
    Calls Click(const std::wstring& name) { return ClickOn(senders_.Named(name)); }
    // The list is emptied before the click, so the returned copy holds the calls of this click
    // alone, in the order they were made. An empty result means that no recorded function was
    // reached, not that nothing happened.
    Calls ClickOn(CControlUI* sender) {
        main_->calls.clear();
        Deliver(*main_, L"click", sender);
        return main_->calls;
    }
    // Looks through the window's own controls, unlike Senders::Named, and gives null when there is
    // none of that name.
    CControlUI* Find(const wchar_t* name) { return main_->GetPaintManager().FindControl(name); }

    Senders senders_;
};

TEST_F(ClickDispatchTest, NamesReachTheirRowsInEachStage) {
    struct Case {
        const wchar_t* name;
        Calls calls;
    };
    // An indexed name is split after its last underscore, and the part before it is matched in any
    // case. "dpi_COLOR_option_4" gives the prefix "dpi_COLOR_option_" and the number 4;
    // "windowdeviceset_" has nothing after the underscore and counts as 0. Rows with an empty list
    // must reach no recorded function.
    const Case cases[] = {
        // indexed names: the prefix in any case, the number passed on
        {L"key_3", {"OnDeviceKeyClicked 3"}},
        {L"Key_3", {"OnDeviceKeyClicked 3"}},
        {L"KEY_3", {"OnDeviceKeyClicked 3"}},
        {L"key_-2", {"OnDeviceKeyClicked -2"}},  // the callee bounds it
        {L"audiocolor_option_1", {"ApplyAudioOptionColour 1"}},
        {L"dpi_COLOR_option_4", {"OpenColorWindow 4"}},
        {L"windowdeviceset_", {"StartControlPanelThread 0"}},
        {L"windowdeviceset_1", {"StartControlPanelThread 1"}},
        // whole names of stage 1 and 3
        {L"keyset_mousefire_confirm_btn", {"ApplyKeyFunction"}},
        {L"key_butt_keysave", {"ApplyKeyFunction"}},  // splits as "key_butt_", not "key_"
        {L"ADD_CONFIG_BTN", {"OnAddProfile"}},
        {L"sub_config_btn", {"OnDeleteProfile"}},
        {L"custom_off_color_btn", {"OnFillCustomLight 0"}},
        {L"music_setting_btn", {"OpenMusicWindow"}},
        {L"key_fictitious_keyboard", {"OpenOnScreenKeyboard"}},
        {L"macro_btn_revoke", {"WriteMacrosToDevice"}},  // without a device only the write-back
        {L"macro_btn_insert", {}},                       // needs a device
        {L"macro_btn_stopredio", {"SetDeviceSwitchEnabled 1 1", "SetDeviceSwitchEnabled 0 0"}},  // edit pending
        // no row, and a step without its device
        {L"no_such_btn", {}},
        {L"performance_LOD_add_btn", {}},
        {L"quay_add_btn", {}},
        {L"returnbtn", {}},
    };
    // The wide name is narrowed one character at a time for the failure message, which works
    // because the names in the table are plain ASCII.
    for (const Case& c : cases) EXPECT_EQ(Click(c.name), c.calls) << std::string(c.name, c.name + std::wcslen(c.name));
    // A name without an underscore runs no prefix test.
    EXPECT_EQ(Click(L"key"), Calls{});
    // The return button without a device stores no return flag.
    tolv::RegKey key;
    uint32_t flag = 0;
    // Both calls answer 0 for success. The flag counts as stored only if the key opens and the
    // value can be read, and the value is not queried when the key did not open.
    EXPECT_FALSE(tolv::RegKey::Open(REGISTRY_KEY, tolv::RegAccess::Read, key) == 0 &&
                 key.QueryDword(REG_VALUE_RETURN, flag) == 0);
}

// The first three clicks reach a page of keyboard kind and paint 5, 0 and 0, as a bare "light_"
// counts as number 0. The fourth comes after the same page was turned into a mouse, so 7 must not
// be in the list.
TEST_F(ClickDispatchTest, LightKeysPaintOnAKeyboardPageOnly) {
    PaintRecordingPage page;
    page.SetDeviceKind(DEVICE_KIND_KEYBOARD, 0);
    main_->standInPage = &page;
    Click(L"light_5");
    Click(L"LIGHT_0");
    Click(L"light_");
    page.SetDeviceKind(DEVICE_KIND_MOUSE, 0);
    Click(L"light_7");
    // The page is a local of this test while the window lives on into TearDown, so the window has
    // to let go of it here.
    main_->standInPage = nullptr;
    EXPECT_EQ(page.painted, (std::vector<int>{5, 0, 0}));
}

TEST_F(ClickDispatchTest, ClearingAllActionsAsksFirst) {
    int asked = 0;
    int answer = 0;
    std::wstring text;
    // The handler reads answer by reference, so one handler serves both clicks: 0 leaves the
    // actions alone, 1 lets the clearing go on. The text arrives as a language key, which keeps
    // the comparison independent of the language in use.
    SetMessageBoxHandler([&](const MessageBoxRequest& r) {
        ++asked;
        text = r.text;
        EXPECT_TRUE(r.textIsKey);
        EXPECT_EQ(r.buttonMode, MSGBOX_BUTTONS_CONFIRM_CANCEL);
        return answer;
    });
    EXPECT_EQ(Click(L"macro_btn_deleteall"), Calls{});
    answer = 1;
    // The order counts: the device switch is turned off before the macros are written back. The
    // refused click before it made neither call.
    EXPECT_EQ(Click(L"macro_btn_deleteall"),
              (Calls{"SetDeviceSwitchEnabled 0 0", "WriteMacrosToDevice"}));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(text, L"message_text_39");
}

TEST_F(ClickDispatchTest, WindowButtonsActByReferenceAndEndTheClick) {
    // The senders come from Find because the window recognises its own buttons by address. A made
    // control with the same name takes the ordinary path by name and finds no row there.
    EXPECT_EQ(ClickOn(Find(L"skinbtn")), Calls{"OpenSkinFrame"});
    EXPECT_EQ(ClickOn(Find(L"minbtn")), Calls{});
    EXPECT_TRUE(main_->IsIconic());
    // Clicking a window button also moves the focus to the settings button, so the clicked one
    // does not keep it.
    EXPECT_TRUE(Find(L"setbtn")->IsFocused());
    ClickOn(Find(L"maxbtn"));
    EXPECT_TRUE(main_->IsZoomed());
    ClickOn(Find(L"restorebtn"));
    EXPECT_FALSE(main_->IsZoomed());
    // Another control named like a window button is not one.
    EXPECT_EQ(Click(L"skinbtn"), Calls{});
}

TEST_F(ClickDispatchTest, OnScreenKeyboardStartsUnlessItsWindowIsThere) {
    ScopedEnvFolder bin("TOLV_TEST_BIN");
    // The search path is reduced to the test's own folder, so the only "onboard" that can be found
    // is the script written below, whatever the machine has installed.
    ScopedEnv path("PATH", bin.Path().c_str());
    {
        std::ofstream(bin.Path() / "onboard") << "#!/bin/sh\n";
    }
    // The file needs its execute permission to count as a program. It is already closed by now,
    // since the stream was a temporary that ended with its statement.
    std::filesystem::permissions(bin.Path() / "onboard", std::filesystem::perms::owner_all);
    std::vector<tolv::StartCommand> started;
    // Each start command is kept for the checks, and 0 is given back as the result. The recorder
    // refers to a local vector, so it is taken out again before the test ends.
    tolv::SetStartRecorder([&](const tolv::StartCommand& c) {
        started.push_back(c);
        return uint32_t{0};
    });
    main_->realOnScreenKeyboard = true;
    Click(L"key_fictitious_keyboard");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, bin.Path() / "onboard");
    {
        // A window of the class "OSKMainClass" stands for a keyboard that is already open. The
        // click made while it exists must start nothing, so the count stays at the 1 from the
        // first click. The window goes at the end of this block.
        tolv::Window osk({L"OSKMainClass", L"keyboard"}, [](tolv::Hwnd, uint32_t, tolv::WParam, tolv::LParam) {
            return tolv::LResult{0};
        });
        Click(L"key_fictitious_keyboard");
    }
    tolv::SetStartRecorder(nullptr);
    EXPECT_EQ(started.size(), 1u);
}

TEST_F(ClickDispatchTest, CloseButtonClosesTheSecondaryWindowsAndTheMainWindow) {
    int closes = 0;
    // Stands in for an open settings window. It counts WM_CLOSE and answers 0 without destroying
    // itself, so its handle stays valid for the checks.
    tolv::Window settings({L"SetWnd", L"settings"}, [&](tolv::Hwnd, uint32_t m, tolv::WParam, tolv::LParam) {
        closes += m == tolv::WM_CLOSE ? 1 : 0;
        return tolv::LResult{0};
    });
    main_->SetSecondaryWindow(SecondaryWindow::Settings, settings.Handle());
    EXPECT_EQ(ClickOn(Find(L"closebtn")), Calls{});  // no stage after it
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(main_->IsWindowVisible());
    for (CQuandrelUSBDevice* page : main_->GetMousePages()) {
        // Closing pauses power polling on exactly those mouse pages that show their power; the
        // others must be left at 0.
        EXPECT_EQ(page->IsPowerPollingPaused(), page->GetShowPower() ? 1 : 0) << page->GetModelIndex();
    }
    // The window ends as a close ends it: its end posts the quit that TearDown takes.
}

TEST_F(ClickDispatchTest, NoDeviceButtonHidesTheWindow) {
    ASSERT_TRUE(main_->IsWindowVisible());
    Click(L"nodevice_ok_btn");
    EXPECT_FALSE(main_->IsWindowVisible());
}

TEST_F(ClickDispatchTest, LightControlSwitchBroadcastsAndLabels) {
    std::vector<tolv::LParam> broadcasts;
    // The identifier of a registered message is given out at run time, so it is fetched here and
    // compared in the listener rather than in a switch.
    const uint32_t started = RegisteredIds().WM_APP_STARTED_MSG;
    tolv::Window listener({L"Listener", L"listener"}, [&](tolv::Hwnd, uint32_t m, tolv::WParam w, tolv::LParam l) {
        if (m == started) {
            EXPECT_EQ(w, 1u);
            broadcasts.push_back(l);
        }
        return tolv::LResult{0};
    });
    // Delivers whatever opening the window has already broadcast, so that after the clear only the
    // two clicks below are counted.
    tolv::PumpMessages();
    broadcasts.clear();
    ASSERT_EQ(main_->GetLightControlFlag(), 1);
    // One control of that name: the title bar's switch, which shows the state it switches to.
    ASSERT_TRUE(Find(L"control_light_status")->IsVisible());
    EXPECT_EQ(ClickOn(Find(L"control_light_status")), Calls{"SetLightControlAll 0"});
    EXPECT_EQ(Find(L"control_light_status")->GetText(), L"不控制灯光");
    EXPECT_EQ(ClickOn(Find(L"control_light_status")), Calls{"SetLightControlAll 1"});
    // The broadcasts wait in the queue until it is pumped, so the list is complete only after
    // this. Each carries the new state in lParam, and the clicks went from 1 to 0 and back, hence
    // 0 and then 1.
    tolv::PumpMessages();
    EXPECT_EQ(broadcasts, (std::vector<tolv::LParam>{0, 1}));
    EXPECT_EQ(Find(L"control_light_status")->GetText(), L"控制灯光");
    EXPECT_EQ(main_->GetLightControlFlag(), 1);
}

TEST_F(ClickDispatchTest, MessageLayerShowsTheFirmwareAnswerAndItsButtonsHideIt) {
    CControlUI* layer = Find(L"msg_bos_layout");
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(Click(L"check_firmware_update"), Calls{"CheckFirmwareUpdate"});
    EXPECT_FALSE(layer->IsVisible());  // the update window was offered
    // With this answer there is no update window to offer, so the same handler has to tell the
    // user through the message layer instead.
    main_->firmwareAnswer = 0;
    EXPECT_EQ(Click(L"check_dongle_update"), Calls{"CheckFirmwareUpdate"});
    EXPECT_TRUE(layer->IsVisible());
    EXPECT_EQ(Find(L"MessageText")->GetText(), tolv::ui::CResourceManager::GetInstance().GetText(L"message_text_33"));
    EXPECT_TRUE(Find(L"setbtn")->IsFocused());
    ClickOn(Find(L"confirm_btn"));
    EXPECT_FALSE(layer->IsVisible());
    // Shows the layer a second time, directly, because the first button has already hidden it and
    // the other button must be tested on a visible layer.
    main_->ShowMessageLayer(L"message_text_39", true);
    ClickOn(Find(L"closetipbtn"));
    EXPECT_FALSE(layer->IsVisible());
}

TEST_F(ClickDispatchTest, DeviceSetButtonShowsTheDeviceSwitch) {
    // All three are hidden beforehand, so finding them visible afterwards can only come from the
    // click.
    for (const wchar_t* name : {L"device_power_switch", L"device_switch", L"returnbtn"}) Find(name)->SetVisible(false);
    CControlUI* button = Find(L"device_set_btn");
    ASSERT_NE(button, nullptr) << "the home page's button";
    EXPECT_TRUE(button->IsVisible());
    ClickOn(button);
    for (const wchar_t* name : {L"device_power_switch", L"device_switch", L"returnbtn"}) {
        EXPECT_TRUE(Find(name)->IsVisible());
    }
    main_->ShowDeviceSwitch(false);
    EXPECT_FALSE(Find(L"device_switch")->IsVisible());
}

TEST_F(ClickDispatchTest, HoverFlagsFollowThePointer) {
    struct Case {
        const wchar_t* name;
        DropDownList list;
        bool enterClears;
    };
    const Case cases[] = {
        {L"rate_option_item_3", DropDownList::RateOptions, true},
        {L"RATE_OPTION", DropDownList::RateOptions, true},
        {L"stabilization_option_list_layout", DropDownList::StabilizationOptions, true},
        {L"LOD_option_item_0", DropDownList::LodOptions, true},
        {L"sleep_option", DropDownList::SleepOptions, true},
        {L"language_option_item_2", DropDownList::Language, true},
        {L"VScrollBar", DropDownList::Language, true},
        {L"language_option_list_item_layout", DropDownList::Language, false},  // leave only
        {L"macro_type_combo_itme_1", DropDownList::MacroType, true},
        {L"macro_type_combo_box", DropDownList::MacroType, true},
        {L"config_operation_menu_layout", DropDownList::ConfigMenu, true},
        {L"export_config_btn", DropDownList::ConfigMenu, true},
    };
    for (const Case& c : cases) {
        CControlUI* sender = senders_.Named(c.name);
        // A flag of 1 means the pointer has left the list and 0 that it is over it. Starting from
        // 0 makes the leave a real change to 1; the enter then has to bring it back to 0, except
        // in the row that reacts to leaving only.
        main_->SetDropDownHover(c.list, 0);
        Deliver(*main_, L"msleave", sender);
        EXPECT_EQ(main_->GetDropDownHover(c.list), 1) << static_cast<int>(c.list);
        Deliver(*main_, L"msenter", sender);
        EXPECT_EQ(main_->GetDropDownHover(c.list), c.enterClears ? 0 : 1) << static_cast<int>(c.list);
    }
    // A name of no list moves no flag.
    const DropDownHoverFlags before{1, 0, 1, 0, 1, 0, 1};
    // The flags alternate between 1 and 0, so a handler that wrongly set or wrongly cleared one
    // would be noticed either way. "rate_optionx" tests a name that merely begins like a known
    // one.
    for (size_t i = 0; i < DROP_DOWN_COUNT; ++i) main_->SetDropDownHover(static_cast<DropDownList>(i), before[i]);
    Deliver(*main_, L"msenter", senders_.Named(L"rate_optionx"));
    Deliver(*main_, L"msleave", senders_.Named(L"dpi_option_item_1"));
    for (size_t i = 0; i < DROP_DOWN_COUNT; ++i) EXPECT_EQ(main_->GetDropDownHover(static_cast<DropDownList>(i)), before[i]);
}

TEST_F(ClickDispatchTest, FocusActivationSelectionEndAndColourNotifications) {
    main_->calls.clear();
    Deliver(*main_, L"setfocus", senders_.Named(L"Keyset_Keyboard_Text_Edit"));
    Deliver(*main_, L"setfocus", senders_.Named(L"DPI_value_edit"));
    Deliver(*main_, L"itemactivate", senders_.Named(L"macro_action"));
    Deliver(*main_, L"itemactivate", senders_.Named(L"macro_actions"));
    Deliver(*main_, L"colorchanged", senders_.Named(L"DENG_AUDIOCOLOR_PALLET"));
    Deliver(*main_, L"itemclick", senders_.Named(L"key_1"));
    Deliver(*main_, L"windowsize", senders_.Named(L"root"));
    // Three of the seven notifications reach a recorded function. The names are matched whole and
    // in any case: "macro_action" opens the menu and "macro_actions" does not. An item click on
    // "key_1" is not taken for a click on the key.
    EXPECT_EQ(main_->calls, (Calls{"InstallHooks", "ShowMacroActionMenu", "ApplyAudioPaletteColour"}));
}

// ---- The settings-written tip and the production tool's table ----

TEST_F(ClickDispatchTest, SettingsWrittenTipIsPlacedForTheLanguageAndHidesAfterASecond) {
    tolv::ManualClock clock;
    tolv::ScopedClock installed(clock);
    CControlUI* layout = Find(L"modify_tip_layout");
    CControlUI* tip = Find(L"modify_tip");
    ASSERT_TRUE(layout && tip);
    struct Case {
        int language;
        int left;
    };
    // English (1) at start; Russian (2); an index beyond the table takes the centring rule.
    const int fallback = (layout->GetFixedWidth() - tip->GetFixedWidth() / 2) / 2;
    for (const Case& c : {Case{1, 389}, Case{2, 350}, Case{0, 410}, Case{11, fallback}}) {
        main_->ApplyLanguage(c.language);
        // wParam 1 shows the tip. The message is sent and not posted, so the padding can be read
        // right after it. Only the left side is set for the language; the other three sides add up
        // to 0.
        main_->SendMessage(WM_DEVICE_SETTINGS_WRITTEN, 1, 0);
        EXPECT_TRUE(layout->IsVisible()) << c.language;
        EXPECT_EQ(tip->GetPadding().left, c.left) << c.language;
        EXPECT_EQ(tip->GetPadding().top + tip->GetPadding().right + tip->GetPadding().bottom, 0);
    }
    // The clock did not move while the four languages were shown, so the last show and the earlier
    // ones share one start time. The tip has to stay until the full hide time has passed and be
    // gone at that very millisecond.
    tolv::AdvanceTimers(clock, MODIFY_TIP_HIDE_MS - 1);
    EXPECT_TRUE(layout->IsVisible());
    tolv::AdvanceTimers(clock, 1);
    EXPECT_FALSE(layout->IsVisible());
    // wParam 0 only hides: no timer is left to fire.
    main_->SendMessage(WM_DEVICE_SETTINGS_WRITTEN, 1, 0);
    main_->SendMessage(WM_DEVICE_SETTINGS_WRITTEN, 0, 0);
    EXPECT_FALSE(layout->IsVisible());
    // KillTimer answers true only if the timer was there, so hiding with wParam 0 leaves the timer
    // of the earlier show running. It is removed here to prove that a second hide, checked below,
    // does not start one of its own.
    EXPECT_TRUE(tolv::KillTimer(main_->GetHWND(), TIMER_ID_MODIFY_TIP_HIDE));  // the first one's
    main_->SendMessage(WM_DEVICE_SETTINGS_WRITTEN, 0, 0);
    EXPECT_FALSE(tolv::KillTimer(main_->GetHWND(), TIMER_ID_MODIFY_TIP_HIDE));
}

TEST(ModelTableReply, HeaderCountAndModelRows) {
    const ModelTableReply words = BuildModelTableReply();
    EXPECT_EQ(words[0], 2u);
    EXPECT_EQ(words[1], 3u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 2u);
    EXPECT_EQ(words[4], 38u);
    // Five header words come first, then three words for each model, so row i starts at word 5 + 3
    // * i. Rows 0 to 3 fill words 5 to 16 and are sent as zeros; the loop below therefore starts
    // at row 4.
    for (size_t w = 5; w <= 16; ++w) EXPECT_EQ(words[w], 0u) << w;
    for (size_t i = 4; i < DEVICE_MODEL_COUNT; ++i) {
        EXPECT_EQ(words[5 + 3 * i], static_cast<uint32_t>(DeviceOptionTable[i].VendorId)) << i;
        EXPECT_EQ(words[6 + 3 * i], static_cast<uint32_t>(DeviceOptionTable[i].ProductId)) << i;
        EXPECT_EQ(words[7 + 3 * i], static_cast<uint32_t>(DeviceOptionTable[i].DeviceKind)) << i;
    }
    // Row 4 starts at 5 + 12 = 17 and row 37, the last of 38, at 5 + 111 = 116. That row ends with
    // word 118, so all words from 119 on must be 0.
    EXPECT_NE(words[17], 0u);   // row 4's vendor id
    EXPECT_NE(words[116], 0u);  // row 37's
    for (size_t w = 119; w < words.size(); ++w) EXPECT_EQ(words[w], 0u) << w;
}

TEST_F(ClickDispatchTest, ModelTableGoesToTheWorkToolWindowOnRequest) {
    std::vector<uint8_t> received;
    tolv::Hwnd from = tolv::kNullHwnd;
    // The window title is what makes this window the receiver. It exists before the request is
    // sent, since the reply goes out while the request is being handled.
    tolv::Window tool({L"Tool", WORK_TOOL_TITLE}, [&](tolv::Hwnd, uint32_t m, tolv::WParam w, tolv::LParam l) {
        if (m == tolv::WM_COPYDATA) {
            const auto* cds = reinterpret_cast<const tolv::CopyDataStruct*>(l);
            EXPECT_EQ(cds->dwData, COPYDATA_MODEL_TABLE);
            const auto* bytes = static_cast<const uint8_t*>(cds->lpData);
            // The bytes are copied at once, because the data behind a WM_COPYDATA message may be
            // used only while that message is being handled.
            received.assign(bytes, bytes + cds->cbData);
            from = static_cast<tolv::Hwnd>(w);
        }
        return tolv::LResult{0};
    });
    main_->SendMessage(RegisteredIds().WM_MODEL_TABLE_REQUEST_MSG, 0, 0);
    ASSERT_EQ(received.size(), MODEL_TABLE_BYTES);
    EXPECT_EQ(from, main_->GetHWND());
    const ModelTableReply words = BuildModelTableReply();
    EXPECT_EQ(std::memcmp(received.data(), words.data(), MODEL_TABLE_BYTES), 0);
    // Word 4 holds the row count and covers bytes 16 to 19. 38 fits in the lowest byte, so byte 16
    // is 38 and the next one 0.
    EXPECT_EQ(received[16], 38);  // word 4, low byte first
    EXPECT_EQ(received[17], 0);
}

// ---- Against a simulated mouse ----

constexpr int kBadger = 6;  // a wired mouse of the default device file

// The same recording window, now with a simulated wired mouse as its current device. Commands
// travel to the simulated device, whose records show whether a click wrote anything.
class MouseClicksThreads : public MainWindowMouseFixture<RecordingMainWnd> {
protected:
    void SetUp() override {
        MainWindowMouseFixture::SetUp();
        mouse_ = PlugMouse("Badger");
        ASSERT_NE(mouse_, nullptr);
        // The handlers act on the current device, so plugging the mouse in must also have selected
        // it; otherwise the clicks below would be ignored.
        ASSERT_EQ(main_->GetCurrentDevice(), mouse_);
        device_ = bus_.Find("Badger");
        main_->calls.clear();
    }
    // The page's or the window's own control of that name, or one made for the name.
    void Click(const std::wstring& name) {
        // The page is searched first, so its own control wins over one of the same name elsewhere
        // in the window. The made control comes last and still lets the name reach handlers that
        // need no real button.
        CControlUI* button = tolv::ui::FindNamedDescendant(*mouse_, name);
        if (!button) button = Find(name.c_str());
        if (!button) button = senders_.Named(name);
        Deliver(*main_, L"click", button);
    }
    // Counts only what was sent to the device. Its answers are in the same records and would
    // otherwise make a plain read look like a write.
    size_t Writes() {
        size_t n = 0;
        for (const auto& r : device_->Records()) n += r.direction == tolv::sim::Direction::ToDevice ? 1 : 0;
        return n;
    }

    // Belongs to the main window; the test only refers to it.
    CQuandrelMouseDevice* mouse_ = nullptr;
    std::shared_ptr<tolv::sim::SimDevice> device_;
    Senders senders_;
};

TEST_F(MouseClicksThreads, LiftOffStepsWithinZeroToTenAndCommits) {
    CControlUI* tip = Find(L"modify_tip_layout");
    // At the upper limit a further step has to be dropped completely: the slider stays at 10,
    // nothing is sent and no tip appears. The records are cleared after the slider is set, so that
    // only the click can fill them.
    mouse_->SetLodSlider(10);
    device_->ClearRecords();
    Click(L"performance_LOD_add_btn");
    EXPECT_EQ(mouse_->GetLodSlider(), 10);
    EXPECT_TRUE(device_->Records().empty());
    EXPECT_FALSE(tip->IsVisible());

    // One below the limit, the step goes through: 9 becomes 10, the value is taken over into the
    // stages and then written to the device.
    mouse_->SetLodSlider(9);
    Click(L"performance_LOD_add_btn");
    EXPECT_EQ(mouse_->GetLodSlider(), 10);
    EXPECT_EQ(mouse_->GetSystemStages().Lod, 10);
    EXPECT_GT(Writes(), 0u);
    // The device answered: the tip shows for a second.
    EXPECT_TRUE(tip->IsVisible());
    tolv::AdvanceTimers(clock_, MODIFY_TIP_HIDE_MS);
    EXPECT_FALSE(tip->IsVisible());

    mouse_->SetLodSlider(0);
    device_->ClearRecords();
    // The lower limit works in the same way: at 0 nothing changes and nothing is sent. The name is
    // given in capitals because it is matched in any case.
    Click(L"PERFORMANCE_LOD_DELECT_BTN");
    EXPECT_EQ(mouse_->GetLodSlider(), 0);
    EXPECT_TRUE(device_->Records().empty());
}

TEST_F(MouseClicksThreads, ZoneStepsWithinZeroToSixty) {
    // The zone follows the same pattern with the range 0 to 60. At 60 a click must send nothing,
    // 59 moves to 60 and is written, and at 0 the button for the other direction must send
    // nothing.
    mouse_->SelectLightZone(60);
    device_->ClearRecords();
    Click(L"quay_add_btn");
    EXPECT_EQ(mouse_->GetSelectedLightZone(), 60);
    EXPECT_TRUE(device_->Records().empty());
    mouse_->SelectLightZone(59);
    Click(L"quay_add_btn");
    EXPECT_EQ(mouse_->GetSelectedLightZone(), 60);
    EXPECT_EQ(mouse_->GetSystemStages().MouseQuay, 60);
    EXPECT_GT(Writes(), 0u);
    mouse_->SelectLightZone(0);
    device_->ClearRecords();
    Click(L"quay_del_btn");
    EXPECT_EQ(mouse_->GetSelectedLightZone(), 0);
    EXPECT_TRUE(device_->Records().empty());
}

TEST_F(MouseClicksThreads, ReturnButtonClosesTheKeyPanelFirstThenLeaves) {
    // Gives -1 while the key or the value does not exist, so that "never stored" can be told apart
    // from a stored 0.
    auto returnFlag = [] {
        tolv::RegKey key;
        uint32_t v = 0;
        if (tolv::RegKey::Open(REGISTRY_KEY, tolv::RegAccess::Read, key) != 0 || key.QueryDword(REG_VALUE_RETURN, v) != 0) {
            return -1;
        }
        return static_cast<int>(v);
    };
    int closes = 0;
    tolv::Window settings({L"SetWnd", L"settings"}, [&](tolv::Hwnd, uint32_t m, tolv::WParam, tolv::LParam) {
        closes += m == tolv::WM_CLOSE ? 1 : 0;
        return tolv::LResult{0};
    });
    main_->SetSecondaryWindow(SecondaryWindow::Settings, settings.Handle());
    mouse_->ShowKeySetPanel(true);
    ASSERT_TRUE(mouse_->IsKeySetPanelVisible());
    // With the key panel open, the button only closes that panel: no flag is stored and the
    // settings window gets no close message. The second click finds no panel open and leaves the
    // page, which stores 1, closes the settings window and writes the button's name to the log.
    Click(L"returnbtn");
    EXPECT_FALSE(mouse_->IsKeySetPanelVisible());
    EXPECT_EQ(returnFlag(), -1);
    EXPECT_EQ(closes, 0);
    Click(L"returnbtn");
    EXPECT_EQ(returnFlag(), 1);
    EXPECT_EQ(closes, 1);
    JsonFileStore store;
    EXPECT_NE(store.ReadFileText(tolv::FromFsPath(data_.Path()) + L"/Tolv/Corvun.log").find("returnbtn"), std::string::npos);
    // The settings window is a local and ends with this test, while the main window lives on, so
    // its stored handle is cleared first.
    main_->SetSecondaryWindow(SecondaryWindow::Settings, tolv::kNullHwnd);
}

TEST_F(MouseClicksThreads, InsertRecordsAndStopMarksTheEditPending) {
    Click(L"macro_btn_insert");
    EXPECT_TRUE(main_->AreHooksOn());
    // Clears what starting the recording has called, so that the last entry checked below comes
    // from the stop button.
    main_->calls.clear();
    Click(L"macro_btn_stopredio");
    EXPECT_FALSE(main_->AreHooksOn());
    ASSERT_FALSE(main_->calls.empty());
    // Only the last call is compared, because with a device present the stop may go through other
    // recorded functions first. The edit is left pending, which keeps the device switch disabled.
    EXPECT_EQ(main_->calls.back(), "SetDeviceSwitchEnabled 0 0");
    EXPECT_FALSE(main_->IsDeviceSwitchEnabled());
}

TEST_F(MouseClicksThreads, ExactCaseNamesActOnlyInTheirCase) {
    auto* header = dynamic_cast<CDeviceProfileUI*>(tolv::ui::FindNamedDescendant(*mouse_, L"DeviceProfileItem"));
    ASSERT_NE(header, nullptr);
    // The starting state is read and not assumed. The two wrong spellings must leave it as it is,
    // the exact one flips it, and a second exact click flips it back.
    const bool shown = header->IsProfileMenuVisible();
    Click(L"Profile_fun_spread_btn");
    Click(L"PROFILE_FUN_SPREAD_BTN");
    EXPECT_EQ(header->IsProfileMenuVisible(), shown);
    Click(L"profile_fun_spread_btn");
    EXPECT_EQ(header->IsProfileMenuVisible(), !shown);
    Click(L"profile_fun_spread_btn");
    EXPECT_EQ(header->IsProfileMenuVisible(), shown);
}

TEST_F(MouseClicksThreads, ASelectionOverEveryLedReloadsTheProfileOnlyWithTheLightFile) {
    auto* panel = dynamic_cast<tolv::ui::CContainerUI*>(tolv::ui::FindNamedDescendant(*mouse_, L"mouse_device_key_light"));
    ASSERT_NE(panel, nullptr);
    std::vector<CDeviceKeyButtonUI*> leds;
    for (int i = 0; i < panel->GetCount(); ++i) {
        auto* button = dynamic_cast<CDeviceKeyButtonUI*>(panel->GetItemAt(i));
        // The panel may hold other controls as well. A button counts as an LED only if its name is
        // "light_" with a number; a negative result marks any other name.
        if (button && IndexedNameNumber(button->GetName(), L"light_") >= 0) leds.push_back(button);
    }
    ASSERT_GE(leds.size(), size_t(mouse_->GetLedCount()));
    ASSERT_GT(mouse_->GetLedCount(), 0);
    for (CDeviceKeyButtonUI* led : leds) led->SetInSelectionRect(1);
    // With a single LED outside the rectangle the selection does not cover them all, so ending it
    // must write nothing.
    leds[0]->SetInSelectionRect(0);
    device_->ClearRecords();
    Deliver(*main_, L"click_select_end", panel);
    EXPECT_EQ(Writes(), 0u) << "one LED left out";
    leds[0]->SetInSelectionRect(1);
    Deliver(*main_, L"click_select_end", panel);
    EXPECT_EQ(Writes(), 0u) << "no light file";
    // The suffix is added to the folder path itself, so the file lies beside that folder and not
    // in it. An empty object is enough. The temporary stream closes at the end of the statement,
    // so the file is complete before the notification.
    std::ofstream(tolv::ToFsPath(main_->GetUserDataFolder() + L".json")) << "{}";
    Deliver(*main_, L"click_select_end", panel);
    EXPECT_GT(Writes(), 0u) << "the settings written";
}

TEST_F(MouseClicksThreads, ProfileRowMenuButtonTogglesTheOperationMenu) {
    mouse_->SwitchFunctionTab(FUNCTION_TAB_PROFILES);
    CConfigControlUI* config = mouse_->GetConfigControlItem();
    ASSERT_NE(config, nullptr);
    CControlUI* button = tolv::ui::FindNamedDescendant(*config, L"config_menu_btn");
    ASSERT_NE(button, nullptr);
    ASSERT_FALSE(config->IsOperationMenuVisible());
    // The real button is the sender here, found below the profile control, and each click reverses
    // the menu: the first opens it and the second closes it.
    Deliver(*main_, L"click", button);
    EXPECT_TRUE(config->IsOperationMenuVisible());
    Deliver(*main_, L"click", button);
    EXPECT_FALSE(config->IsOperationMenuVisible());
}

TEST_F(MouseClicksThreads, MacroRowNameEditSelectsAndItsButtonStartsRenaming) {
    mouse_->SwitchFunctionTab(FUNCTION_TAB_MACROS);
    CMacroControlUI* panel = mouse_->GetMacroPanel();
    ASSERT_NE(panel, nullptr);
    while (panel->GetMacroCount() < 2) ASSERT_FALSE(panel->AddMacro().empty());
    CMacroNameControlUI* first = panel->GetMacroRow(0);
    CMacroNameControlUI* second = panel->GetMacroRow(1);
    // Both rows start unselected, so the selection checked afterwards can only come from the
    // click.
    first->SetSelected(false);
    second->SetSelected(false);
    // Every row has controls with these same names, so the search starts at the wanted row. A
    // search by name over the whole page would stop at the first match and could not reach the
    // second row.
    Deliver(*main_, L"click", tolv::ui::FindNamedDescendant(*second, L"macro_name_edit"));
    EXPECT_TRUE(second->IsSelected());
    EXPECT_FALSE(first->IsSelected());
    // The selected row's edit takes the select style, another row's the normal one; the edit
    // gets the focus and goes into editing with its text selected.
    auto* secondEdit = dynamic_cast<CCustomEditUI*>(second->GetNameEdit());
    auto* firstEdit = dynamic_cast<CCustomEditUI*>(first->GetNameEdit());
    ASSERT_TRUE(firstEdit && secondEdit);
    Deliver(*main_, L"click", tolv::ui::FindNamedDescendant(*second, L"macro_btn_name_edit"));
    EXPECT_TRUE(secondEdit->IsFocused());
    EXPECT_EQ(secondEdit->GetTextColor(), 0xFFFFFFFFu);
    // The native edit exists only while the field is being edited, so finding one proves that
    // renaming has started.
    ASSERT_NE(secondEdit->GetNativeEdit(), nullptr);
    EXPECT_TRUE(secondEdit->GetNativeEdit()->IsAllSelected());
    // The rename button does not need a selected row: the first one goes into editing too, but
    // keeps the normal text colour because the second is still the selected one.
    Deliver(*main_, L"click", tolv::ui::FindNamedDescendant(*first, L"macro_btn_name_edit"));
    EXPECT_TRUE(firstEdit->IsFocused());
    EXPECT_EQ(firstEdit->GetTextColor(), 0xFFD6DCE4u);
    EXPECT_NE(firstEdit->GetNativeEdit(), nullptr);
}

TEST_F(MouseClicksThreads, LinkChangesShowAndHideTheModelsEntry) {
    JsonFileStore store;
    const std::wstring log = tolv::FromFsPath(data_.Path()) + L"/Tolv/Corvun.log";
    // Reads the log anew on each call and counts every place where the text occurs. Plugging the
    // mouse in may already have logged some, so the test compares with the number taken at its
    // start.
    auto linkLines = [&] {
        const std::string text = store.ReadFileText(log);
        size_t n = 0;
        for (size_t at = text.find("On2_4GDeviceLinkChaner link "); at != std::string::npos;
             at = text.find("On2_4GDeviceLinkChaner link ", at + 1)) {
            ++n;
        }
        return n;
    };
    CDeviceOptionUI* entry = EntryOf(kBadger);
    const size_t before = linkLines();
    // Already shown: nothing, and no line.
    main_->SendMessage(WM_DEVICE_LINK_CHANGED, kBadger, 1);
    EXPECT_TRUE(entry->IsShown());
    EXPECT_EQ(linkLines(), before);
    // A model no entry stands for, and a state that is neither: nothing.
    main_->SendMessage(WM_DEVICE_LINK_CHANGED, 0, 0);
    main_->SendMessage(WM_DEVICE_LINK_CHANGED, 999, 0);
    main_->SendMessage(WM_DEVICE_LINK_CHANGED, kBadger, 2);
    EXPECT_TRUE(entry->IsShown());
    // Offline hides it; online again with no other entry shown shows and selects it.
    main_->SendMessage(WM_DEVICE_LINK_CHANGED, kBadger, 0);
    // The only entry shown is now hidden, so no page is left to be current and the window answers
    // null.
    EXPECT_FALSE(entry->IsShown());
    EXPECT_EQ(main_->GetCurrentDevice(), nullptr);
    main_->SendMessage(WM_DEVICE_LINK_CHANGED, kBadger, 1);
    EXPECT_TRUE(entry->IsShown());
    EXPECT_TRUE(entry->IsSelected());
    EXPECT_EQ(CurrentModel(), kBadger);
    // Going offline and coming back add one line between them, and the messages that changed
    // nothing added none.
    EXPECT_EQ(linkLines(), before + 1);
}

// Key capture: the hook's record of each key reaches the current page's key-assignment panel.
class KeyCaptureThreads : public MouseClicksThreads {
protected:
    // Hands the window a key record as the hook would. The record is a local, which works because
    // SendMessage returns only after the handler is done. The virtual key is not filled in, so the
    // result must come from the scan code and the extended flag alone.
    void Press(uint32_t scanCode, bool extended) {
        tolv::KBDLLHOOKSTRUCT record;
        record.scanCode = scanCode;
        record.flags = extended ? tolv::LLKHF_EXTENDED : 0;
        main_->SendMessage(HookAndGameMessageIds()[0], 0, reinterpret_cast<tolv::LParam>(&record));
    }
    CKeySetControlUI& Panel() { return *mouse_->GetKeySetPanel(); }
    KeyFunction Current() { return Panel().GetKeyEntry().current; }
    // Brings the panel to a known state: no modifier checked, the keyboard page open and a current
    // function of another type. Its parameters are all 9, a value no case expects, so anything the
    // capture failed to write stands out, and the id 7 has to survive.
    void Start() {
        ASSERT_NE(mouse_->GetKeySetPanel(), nullptr);
        for (int n = 0; n < KEYSET_MODIFIER_OPTIONS; ++n) Panel().SelectModifierCheck(n, false);
        Panel().SelectFunctionPage(KEYSET_PAGE_KEYBOARD, true);
        KeyFunction fn{7, 0x01, 9, 9, 9};
        Panel().SetCurrentKeyFunction(fn);
    }
};

TEST_F(KeyCaptureThreads, ShiftThenAGivesShiftA) {
    Start();
    // A modifier alone is already a complete assignment: the mask is 2, the key text is empty and
    // there is no key code yet.
    Press(0x2A, false);  // left Shift
    EXPECT_EQ(Panel().GetSelectedModifierCheck(), 2);
    EXPECT_EQ(Panel().GetKeyboardKeyText(), L"");
    EXPECT_EQ(Current().param1, 2);
    // The next key joins the modifier held in the panel, so the mask stays 2 and the code becomes
    // 4, the HID usage of A. The third parameter goes from the 9 set by Start to 0.
    Press(0x1E, false);  // A
    EXPECT_EQ(Panel().GetSelectedModifierCheck(), 2);
    EXPECT_EQ(Panel().GetKeyboardKeyText(), tolv::ui::CResourceManager::GetInstance().GetText(L"keyboard_key_A"));
    const KeyFunction fn = Current();
    EXPECT_EQ(fn.id, 7);
    EXPECT_EQ(fn.type, KEYFUNC_KEYBOARD);
    EXPECT_EQ(fn.param1, 2);
    EXPECT_EQ(fn.param2, 4);
    EXPECT_EQ(fn.param3, 0);
    // The release of the same key gives the same result.
    Press(0x1E, false);
    EXPECT_EQ(Current().param1, 2);
    EXPECT_EQ(Current().param2, 4);
}

TEST_F(KeyCaptureThreads, KeysAndModifiersByScanCodeAndExtendedFlag) {
    struct Case {
        const char* what;
        uint32_t scan;
        bool extended;
        uint8_t mask;
        uint8_t code;
    };
    // Pairs with the same scan code differ only in the extended flag: 1C is Enter with code 28 hex
    // or Num Enter with 58 hex, and 1D is left Ctrl with mask 01 or right Ctrl with mask 10. A
    // modifier fills the mask and leaves the code 0, a plain key does the opposite.
    const Case cases[] = {
        {"A alone", 0x1E, false, 0, 4},          {"Enter", 0x1C, false, 0, 0x28},
        {"Num Enter", 0x1C, true, 0, 0x58},      {"left Ctrl", 0x1D, false, 0x01, 0},
        {"right Ctrl", 0x1D, true, 0x10, 0},     {"right Win", 0x5C, true, 0x80, 0},
    };
    for (const Case& c : cases) {
        // Needed for each case, because a modifier stays checked in the panel and would otherwise
        // be added to the next key.
        Start();
        Press(c.scan, c.extended);
        EXPECT_EQ(Current().type, KEYFUNC_KEYBOARD) << c.what;
        EXPECT_EQ(Current().param1, c.mask) << c.what;
        EXPECT_EQ(Current().param2, c.code) << c.what;
    }
    // The swing rows of the table (scan 7D, 7E), and a scan code no row has, change nothing.
    for (uint32_t scan : {0x7Du, 0x7Eu, 0x6Fu, 0x11Eu}) {
        Start();
        // Gives the panel a visible key text, so that an ignored key can be told from one that
        // cleared it. The type must also still be the 01 set by Start.
        Panel().SetKeyboardKeyText(L"keyboard_key_B");
        const std::wstring before = Panel().GetKeyboardKeyText();
        Press(scan, false);
        EXPECT_EQ(Current().type, 0x01) << scan;
        EXPECT_EQ(Panel().GetKeyboardKeyText(), before) << scan;
    }
}

TEST_F(KeyCaptureThreads, TheKeyEditsFocusPutsTheHookOnAndTheKeyPressedReachesThePanel) {
    Start();
    CControlUI* edit = tolv::ui::FindNamedDescendant(Panel(), L"keyset_keyboard_text_edit");
    ASSERT_NE(edit, nullptr);
    // The edit lies in this panel, so the panel is shown before the edit is given the focus.
    mouse_->ShowKeySetPanel(true);
    ASSERT_TRUE(edit->IsVisible());
    // This focus change is what turns the hook on, so the whole path is covered here: focus, hook,
    // key event, message to the window and panel. The other capture tests enter at the message.
    edit->SetFocus();
    ASSERT_TRUE(CDeviceHook::IsOwnHookInstalled());
    EXPECT_EQ(CDeviceHook::GetHookMode(), HOOK_MODE_SINGLEKEY);
    tolv::KBDLLHOOKSTRUCT record;
    record.vkCode = 0x1B;  // Esc
    record.scanCode = 0x01;
    tolv::InjectKeyboardEvent(tolv::WM_KEYDOWN, record);
    // Handles what the injected key has left in the message queue; the panel is read only after
    // that.
    tolv::PumpMessages();
    EXPECT_EQ(Current().type, KEYFUNC_KEYBOARD);
    EXPECT_EQ(Current().param2, 0x29);  // the HID usage of Esc
    EXPECT_EQ(Panel().GetKeyboardKeyText(), tolv::ui::CResourceManager::GetInstance().GetText(L"keyboard_key_Esc"));
}

}  // namespace

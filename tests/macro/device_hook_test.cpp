// The main window's input hooks: the message of each hook mode, the keys withheld and the
// lock keys passed, the key capture's keys passed while another program has the user, a
// failed install, the order of the calls when the mode changes, and removing twice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "macro/device_hook.h"
#include "platform/hook/hook_injector.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/window.h"

using namespace tolv;

namespace {

// Feeds injected keys and clicks through a CDeviceHook and checks three results: whether the key
// got through, which registered messages the target window received, and which hook calls were
// journalled. The target's window procedure fills got_ and scanCodes_, and Names() and Calls()
// turn the raw records into readable lists. The foreground window, the journal and the
// install-failure switch are set through free functions and not held by the fixture, so SetUp and
// TearDown put them back around each test.
class DeviceHook : public ::testing::Test {
protected:
    void SetUp() override {
        SetForegroundWindow(target_.Handle());
        // Calls() returns the whole journal and the tests compare exact lists, so entries left by
        // an earlier test would break them.
        ClearHookJournal();
    }
    void TearDown() override {
        hook_.RemoveHooks();
        // Left on, this switch would make the first SetHook of the next test fail.
        SetHookInstallFailure(false);
        SetForegroundWindow(kNullHwnd);
    }
    // The names of the registered messages the target got, in order.
    std::vector<std::wstring> Names() {
        std::vector<std::wstring> names;
        for (uint32_t m : got_) names.push_back(RegisteredMessageName(m));
        return names;
    }
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (const HookCall& c : HookJournal()) {
            // An install entry carries its mode, as in "InstallHook 4"; other entries are the bare
            // function name.
            calls.push_back(c.function + (c.function == "InstallHook" ? " " + std::to_string(c.mode) : ""));
        }
        return calls;
    }

    // Both lists are declared before target_, whose window procedure writes to them, so they are
    // destroyed after the window.
    std::vector<uint32_t> got_;
    std::vector<uint32_t> scanCodes_;
    Window target_{{L"MainWnd", L"Tolv", true}, [this](Hwnd, uint32_t m, WParam, LParam lp) -> LResult {
                       // Ordinary window messages lie below this bound and are dropped, so the
                       // counts hold registered messages alone.
                       if (m >= kFirstRegisteredMessage) {
                           got_.push_back(m);
                           if (lp) scanCodes_.push_back(reinterpret_cast<const KBDLLHOOKSTRUCT*>(lp)->scanCode);
                       }
                       return 0;
                   }};
    Window other_{{L"Other", L"", true}, [](Hwnd, uint32_t, WParam, LParam) -> LResult { return 0; }};
    // Declared last and so destroyed first, while both windows still exist.
    CDeviceHook hook_;
};

TEST_F(DeviceHook, EachModeSendsItsMessage) {
    struct Case {
        int mode;
        const wchar_t* message;  // null: none
    };
    const Case cases[] = {
        {1, L"WM_HOOK_KEY_SINGLEKEY_MSG"},        {2, L"WM_HOOK_KEY_HITKEY_MSG"},
        {4, L"WM_HOOK_KEY_KBMACRO_MSG"},          {8, L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG"},
        {16, L"WM_HOOK_KEY_KBMACROLATER_MSG"},    {32, L"WM_HOOK_KEY_KBMACROSINGLE_MSG"},
        {256, L"WM_HOOK_MOU_SINGLEKEY_MSG"},      {512, L"WM_HOOK_MOU_HITKEY_MSG"},
        {1024, L"WM_HOOK_MOU_KBMACRO_MSG"},       {64, nullptr},
        {0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        got_.clear();
        scanCodes_.clear();
        // The fourth argument asks for the class's own hook, the fifth for the library's. With the
        // library off, each message counted here comes from the own hook. The loop never removes
        // hooks itself, so each SetHook also has to replace those of the previous case.
        ASSERT_EQ(hook_.SetHook(0, c.mode, target_.Handle(), true, false), 1);
        EXPECT_FALSE(InjectKeyStroke('A', 0x1E, false));  // withheld in every mode
        if (c.message) {
            // One stroke is a press and a release, hence the message and the scan code twice.
            EXPECT_EQ(Names(), (std::vector<std::wstring>{c.message, c.message}));
            EXPECT_EQ(scanCodes_, (std::vector<uint32_t>{0x1E, 0x1E}));
        } else {
            EXPECT_TRUE(got_.empty());
        }
    }
}

TEST_F(DeviceHook, LockKeysGetThroughAndARecordingWithholdsTheRestEverywhere) {
    ASSERT_EQ(hook_.SetHook(0, HOOK_MODE_KBMACRO, target_.Handle(), true, true), 1);
    EXPECT_TRUE(InjectKeyStroke(VK_CAPITAL, 0x3A, false));
    EXPECT_TRUE(InjectKeyStroke(VK_NUMLOCK, 0x45, false));
    EXPECT_TRUE(InjectKeyStroke(VK_SCROLL, 0x46, false));
    EXPECT_FALSE(InjectKeyStroke('A', 0x1E, false));
    EXPECT_EQ(got_.size(), 8u);  // the lock keys are recorded too
    // Typing into another program while a recording runs gives it no characters.
    SetForegroundWindow(other_.Handle());
    EXPECT_FALSE(InjectKeyStroke('A', 0x1E, false));
    SetForegroundWindow(kNullHwnd);
    EXPECT_FALSE(InjectKeyStroke('A', 0x1E, false));
    EXPECT_TRUE(InjectKeyStroke(VK_CAPITAL, 0x3A, false));
    // Three more strokes, two of A and one of Caps Lock, add 3 x 2 = 6 to the earlier 8.
    EXPECT_EQ(got_.size(), 14u);
}

TEST_F(DeviceHook, KeyCaptureLetsKeysThroughWhileAnotherProgramHasTheUser) {
    ASSERT_EQ(hook_.SetHook(0, HOOK_MODE_SINGLEKEY, target_.Handle(), true, true), 1);
    EXPECT_FALSE(InjectKeyStroke('A', 0x1E, false));
    // The key edit kept the focus while the user went elsewhere: the keys reach that
    // program, and the capture still sees them.
    SetForegroundWindow(other_.Handle());
    EXPECT_TRUE(InjectKeyStroke('A', 0x1E, false));
    SetForegroundWindow(kNullHwnd);
    EXPECT_TRUE(InjectKeyStroke('A', 0x1E, false));
    // Three strokes give 3 x 2 = 6 messages: the two that passed through were captured as well as
    // the one withheld.
    EXPECT_EQ(got_.size(), 6u);
    SetForegroundWindow(target_.Handle());
    EXPECT_FALSE(InjectKeyStroke('A', 0x1E, false));
}

TEST_F(DeviceHook, TheLibraryAloneLeavesTheKeysAlone) {
    ASSERT_EQ(hook_.SetHook(0, HOOK_MODE_KBMACRO, target_.Handle(), false, true), 1);
    EXPECT_FALSE(CDeviceHook::IsOwnHookInstalled());
    EXPECT_TRUE(InjectKeyStroke('A', 0x1E, false));
    EXPECT_TRUE(got_.empty());
    MOUSEHOOKSTRUCTEX click;
    EXPECT_EQ(InjectMouseEvent(WM_LBUTTONDOWN, click), 1);
    // With the own hook off, the click still arrives through the library, while the key before it
    // produced no message.
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"WM_HOOK_KEY_MSMACRO_MSG"}));
}

TEST_F(DeviceHook, AFailedInstallIsReportedAndChangesNothingMore) {
    ASSERT_EQ(hook_.SetHook(0, HOOK_MODE_SINGLEKEY, target_.Handle(), true, true), 1);
    ClearHookJournal();
    SetHookInstallFailure(true);
    // The failing call asks for a different mode and a different window, so a value stored too
    // early would show in the checks below.
    EXPECT_EQ(hook_.SetHook(0, HOOK_MODE_KBMACRO, other_.Handle(), true, true), 0);
    // The old hooks are gone, the library was not asked again, target and mode stay.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"UnhookWindowsHookEx", "UnInstallHook", "SetWindowsHookEx"}));
    EXPECT_FALSE(CDeviceHook::IsOwnHookInstalled());
    // The old target has to stay stored because a later removal hands it to UnInstallHook, as
    // RemoveTwice shows.
    EXPECT_EQ(CDeviceHook::GetTargetWindow(), target_.Handle());
    EXPECT_EQ(CDeviceHook::GetHookMode(), HOOK_MODE_SINGLEKEY);
    EXPECT_TRUE(InjectKeyStroke('A', 0x1E, false));
}

TEST_F(DeviceHook, AModeChangeReplacesBothHooksInOrder) {
    ASSERT_EQ(hook_.SetHook(0, HOOK_MODE_SINGLEKEY, target_.Handle(), true, true), 1);
    ASSERT_EQ(hook_.SetHook(0, HOOK_MODE_KBMACRO, target_.Handle(), true, true), 1);
    // Both old hooks go before a new one is installed, and the own hook precedes the library in
    // removal and in installation.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetWindowsHookEx", "InstallHook 1", "UnhookWindowsHookEx",
                                                 "UnInstallHook", "SetWindowsHookEx", "InstallHook 4"}));
    InjectKeyStroke('A', 0x1E, false);
    EXPECT_EQ(Names(), (std::vector<std::wstring>{L"WM_HOOK_KEY_KBMACRO_MSG", L"WM_HOOK_KEY_KBMACRO_MSG"}));

    // Moving to another window takes the registration of the stored target away.
    ClearHookJournal();
    ASSERT_EQ(hook_.SetHook(0, HOOK_MODE_KBMACRO, other_.Handle(), false, true), 1);
    const std::vector<HookCall> calls = HookJournal();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[1].function, "UnInstallHook");
    // The call asked for other_, yet the library is told to release target_: the removal must run
    // before the new window is stored.
    EXPECT_EQ(calls[1].handle, target_.Handle());
    EXPECT_EQ(calls[1].result, 1);
}

TEST_F(DeviceHook, RemoveTwice) {
    ASSERT_EQ(hook_.SetHook(0, HOOK_MODE_KBMACRO, target_.Handle(), true, true), 1);
    ClearHookJournal();
    EXPECT_NE(hook_.RemoveHooks(), 0);
    EXPECT_EQ(hook_.RemoveHooks(), 0);
    // The second removal finds no own hook, so it skips UnhookWindowsHookEx, but it still calls
    // UnInstallHook. That gives three entries, and the stored target is still the handle in the
    // last one.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"UnhookWindowsHookEx", "UnInstallHook", "UnInstallHook"}));
    EXPECT_EQ(HookJournal()[2].handle, target_.Handle());
    EXPECT_TRUE(InjectKeyStroke('A', 0x1E, false));
    EXPECT_TRUE(got_.empty());
}

TEST_F(DeviceHook, TheDestructorRemovesTheHooks) {
    {
        CDeviceHook another;
        ASSERT_EQ(another.SetHook(0, HOOK_MODE_KBMACRO, target_.Handle(), true, true), 1);
    }
    // This state belongs to the class and not to an object, so it can be asked after the object is
    // gone.
    EXPECT_FALSE(CDeviceHook::IsOwnHookInstalled());
    EXPECT_TRUE(InjectKeyStroke('A', 0x1E, false));
    EXPECT_EQ(InjectMouseEvent(WM_LBUTTONDOWN, MOUSEHOOKSTRUCTEX{}), 0);
}

}  // namespace

// The keyboard hook chain and the mouse hook library: events through the chain newest first,
// withheld or passed on, installs that fail, a hook of another thread reached by a sent
// message, mouse events sent to the installed windows by mode, and the codes of each key.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/base/event.h"
#include "platform/hook/hook_injector.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/window.h"

using namespace tolv;

namespace {

// Hook procedures are plain functions with no context argument, so they reach the running test's
// vector through this pointer. It is null outside a HookChain test, and PassFirst and WithholdA
// use it unchecked, so install those two only from that fixture.
std::vector<int>* gSeen = nullptr;
// Written by Recorder on whichever thread runs it and read by the test only after ui.join(), which
// puts the write before the read.
std::thread::id gRanOn;

// Logs before passing on, so the log shows the order of calling and not of returning. The answer
// of the older hooks is handed back unchanged, so a 1 from further down still reaches the
// injector.
LResult PassFirst(int code, WParam w, LParam l) {
    gSeen->push_back(1);
    return CallNextHookEx(0, code, w, l);
}
// Logs before it decides, so a withheld key still leaves a 2. Returning 1 without CallNextHookEx
// does two things: older hooks never see the event, and the caller learns that it was withheld.
LResult WithholdA(int code, WParam w, LParam l) {
    gSeen->push_back(2);
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
    if (k->vkCode == 'A') return 1;
    return CallNextHookEx(0, code, w, l);
}
// Leaves gSeen alone, so it also works in a test without the HookChain fixture, where that pointer
// is null.
LResult Recorder(int code, WParam w, LParam l) {
    gRanOn = std::this_thread::get_id();
    return CallNextHookEx(0, code, w, l);
}

class HookChain : public ::testing::Test {
protected:
    void SetUp() override {
        gSeen = &seen_;
        // The first test counts journal entries exactly, so calls made by earlier tests must not
        // be in it.
        ClearHookJournal();
    }
    void TearDown() override {
        SetHookInstallFailure(false);
        gSeen = nullptr;
    }
    std::vector<int> seen_;
};

TEST_F(HookChain, NewestFirstAndAWithheldKeyStopsThere) {
    const HHOOK older = SetWindowsHookEx(WH_KEYBOARD_LL, &WithholdA, GetModuleHandle(), 0);
    const HHOOK newer = SetWindowsHookEx(WH_KEYBOARD_LL, &PassFirst, GetModuleHandle(), 0);
    ASSERT_NE(older, 0u);
    ASSERT_NE(newer, 0u);
    // A stroke is a press and a release, and each goes down the chain by itself: newer logs 1,
    // older logs 2, then the same again, giving 1, 2, 1, 2.
    EXPECT_FALSE(InjectKeyStroke('A', 0x1E, false));
    EXPECT_EQ(seen_, (std::vector<int>{1, 2, 1, 2}));
    seen_.clear();
    EXPECT_TRUE(InjectKeyStroke('B', 0x30, false));
    EXPECT_TRUE(UnhookWindowsHookEx(older));
    EXPECT_FALSE(UnhookWindowsHookEx(older));  // gone already
    seen_.clear();
    EXPECT_TRUE(InjectKeyStroke('A', 0x1E, false));
    // With older gone only PassFirst is left, once for the press and once for the release, and the
    // A that was withheld before now gets through.
    EXPECT_EQ(seen_, (std::vector<int>{1, 1}));
    EXPECT_TRUE(UnhookWindowsHookEx(newer));
    EXPECT_TRUE(InjectKeyStroke('A', 0x1E, false));  // no hook: every key gets through
    EXPECT_EQ(CallNextHookEx(0, HC_ACTION, 0, 0), 0);  // outside a procedure
    // The journal holds installs and unhooks, not strokes or CallNextHookEx: two installs, two
    // unhooks of older and one of newer make five. Entry 3 is therefore the second unhook of
    // older, the one that failed with 0.
    const std::vector<HookCall> calls = HookJournal();
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[0].function, "SetWindowsHookEx");
    EXPECT_EQ(calls[3].function, "UnhookWindowsHookEx");
    EXPECT_EQ(calls[3].result, 0);
}

TEST_F(HookChain, InstallsThatFail) {
    SetHookInstallFailure(true);
    EXPECT_EQ(SetWindowsHookEx(WH_KEYBOARD_LL, &PassFirst, GetModuleHandle(), 0), 0u);
    SetHookInstallFailure(false);
    EXPECT_EQ(SetWindowsHookEx(2, &PassFirst, GetModuleHandle(), 0), 0u);  // not a low-level hook
    EXPECT_EQ(SetWindowsHookEx(WH_KEYBOARD_LL, nullptr, GetModuleHandle(), 0), 0u);
    EXPECT_EQ(SetWindowsHookEx(WH_KEYBOARD_LL, &PassFirst, GetModuleHandle(), 7), 0u);  // one thread only
    // A stroke after the four refused installs shows that none of them slipped into the chain
    // despite its zero handle.
    EXPECT_TRUE(InjectKeyStroke('A', 0x1E, false));
    EXPECT_TRUE(seen_.empty());
}

TEST(HookChainThreads, AHookRunsOnTheThreadThatInstalledIt) {
    // Manual reset events stay signalled once set, so it does not matter whether a thread starts
    // waiting before or after the Set.
    Event installed(EventReset::Manual), stop(EventReset::Manual);
    std::atomic<HHOOK> hook{0};
    std::thread::id uiThread;
    std::thread ui([&] {
        // Stored in a plain variable, which is sound because the test reads it only after the
        // join.
        uiThread = std::this_thread::get_id();
        hook = SetWindowsHookEx(WH_KEYBOARD_LL, &Recorder, GetModuleHandle(), 0);
        installed.Set();
        Event* events[] = {&stop};
        // The thread must service messages while it waits: the stroke injected on the test's
        // thread reaches this hook as a sent message, which a plain wait would leave unanswered.
        WaitServicingMessages(events, 10000);
        UnhookWindowsHookEx(hook);
    });
    // Without this wait the key could be injected before the hook exists, and gRanOn would keep
    // its default value.
    ASSERT_EQ(installed.Wait(10000), WaitResult::Signalled);
    ASSERT_NE(hook.load(), 0u);
    EXPECT_TRUE(InjectKeyStroke('A', 0x1E, false));
    // Set only after the stroke has returned, so the hook is still installed while the key passes.
    stop.Set();
    ui.join();
    EXPECT_EQ(gRanOn, uiThread);
}

TEST(MouseHookLibrary, SendsTheModesMessageToTheInstalledWindows) {
    struct Got {
        uint32_t message;
        WParam wParam;
        MOUSEHOOKSTRUCTEX record;
    };
    std::vector<Got> got;
    Window w({L"Target", L"", true}, [&](Hwnd, uint32_t m, WParam wp, LParam lp) -> LResult {
        // Other window messages carry an lParam that is no address, so only registered ones are
        // read as a record. The record is copied, so the checks below do not depend on the
        // sender's memory after the call.
        if (m >= kFirstRegisteredMessage && lp) got.push_back({m, wp, *reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(lp)});
        return 0;
    });
    MOUSEHOOKSTRUCTEX record;
    record.x = 120;
    // A negative coordinate, as on a screen above the primary one, shows that the sign survives
    // the trip.
    record.y = -4;
    // The X button number travels in the high word: XBUTTON2 is 2, so mouseData is 0x20000, and
    // the shift by 16 further down gives 2 again.
    record.mouseData = XBUTTON2 << 16;
    EXPECT_EQ(InjectMouseEvent(WM_XBUTTONDOWN, record), 0);  // nothing installed
    struct Mode {
        int mode;
        const wchar_t* message;
    };
    for (const Mode m : {Mode{4, L"WM_HOOK_KEY_MSMACRO_MSG"}, Mode{8, L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG"},
                         Mode{16, L"WM_HOOK_KEY_MSMACROLATER_MSG"}, Mode{32, L"WM_HOOK_KEY_MSMACROSINGLE_MSG"}}) {
        got.clear();
        // The same window is installed again with no uninstall between. The new mode replaces the
        // old one, since a single message arrives and it bears the new mode's name.
        EXPECT_EQ(InstallHook(w.Handle(), m.mode), 1);
        EXPECT_EQ(InjectMouseEvent(WM_XBUTTONDOWN, record), 1);
        EXPECT_EQ(InjectMouseEvent(WM_MOUSEMOVE, record), 0);  // moves go nowhere
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(RegisteredMessageName(got[0].message), m.message);
        EXPECT_EQ(got[0].wParam, WM_XBUTTONDOWN);
        EXPECT_EQ(got[0].record.x, 120);
        EXPECT_EQ(got[0].record.y, -4);
        EXPECT_EQ(got[0].record.mouseData >> 16, XBUTTON2);
    }
    got.clear();
    InstallHook(w.Handle(), 2);  // not a recording mode: nothing is sent
    EXPECT_EQ(InjectMouseEvent(WM_LBUTTONDOWN, record), 0);
    // One uninstall undoes all five installs of this window, so the second finds nothing and
    // answers 0.
    EXPECT_EQ(UnInstallHook(w.Handle()), 1);
    EXPECT_EQ(UnInstallHook(w.Handle()), 0);
    EXPECT_EQ(InstallHook(kNullHwnd, 4), 0);
    EXPECT_TRUE(got.empty());
}

TEST(KeyCodes, EachKeyByItsUsageAsTheHookReportsIt) {
    const struct {
        const char* key;
        uint32_t usage;
        bool numLock;
        // Virtual key, scan code and extended flag. The flag can be the only difference: Insert
        // and pad 0 with Num Lock off are both 0x2D and 0x52, but only Insert is extended.
        KeyCodes codes;
    } cases[] = {
        {"A", 0x04, true, {'A', 0x1E, false}},
        {"Z", 0x1D, true, {'Z', 0x2C, false}},
        {"1", 0x1E, true, {'1', 0x02, false}},
        {"0", 0x27, true, {'0', 0x0B, false}},
        {"F1", 0x3A, true, {0x70, 0x3B, false}},
        {"F11", 0x44, true, {0x7A, 0x57, false}},
        {"F12", 0x45, true, {0x7B, 0x58, false}},
        {"F24", 0x73, true, {0x87, 0x76, false}},
        {"Up", 0x52, true, {0x26, 0x48, true}},
        {"Left", 0x50, true, {0x25, 0x4B, true}},
        {"Insert", 0x49, true, {0x2D, 0x52, true}},
        {"Delete", 0x4C, true, {0x2E, 0x53, true}},
        {"Print Screen", 0x46, true, {0x2C, 0x37, true}},
        {"Pause", 0x48, true, {0x13, 0x45, false}},
        {"Num Lock", 0x53, true, {0x90, 0x45, true}},
        {"Application", 0x65, true, {0x5D, 0x5D, true}},
        {"left Ctrl", 0xE0, true, {0xA2, 0x1D, false}},
        {"right Ctrl", 0xE4, true, {0xA3, 0x1D, true}},
        {"left Shift", 0xE1, true, {0xA0, 0x2A, false}},
        {"right Shift", 0xE5, true, {0xA1, 0x36, true}},
        {"left Alt", 0xE2, true, {0xA4, 0x38, false}},
        {"right Alt", 0xE6, true, {0xA5, 0x38, true}},
        {"left Windows", 0xE3, true, {0x5B, 0x5B, true}},
        {"right Windows", 0xE7, true, {0x5C, 0x5C, true}},
        {"pad Enter", 0x58, true, {0x0D, 0x1C, true}},
        {"pad /", 0x54, true, {0x6F, 0x35, true}},
        {"pad *", 0x55, true, {0x6A, 0x37, false}},
        {"pad 1", 0x59, true, {0x61, 0x4F, false}},
        {"pad 0", 0x62, true, {0x60, 0x52, false}},
        {"pad .", 0x63, true, {0x6E, 0x53, false}},
        {"pad 1, Num Lock off: End", 0x59, false, {0x23, 0x4F, false}},
        {"pad 5, Num Lock off: Clear", 0x5D, false, {0x0C, 0x4C, false}},
        {"pad 0, Num Lock off: Insert", 0x62, false, {0x2D, 0x52, false}},
        {"pad *, Num Lock off: unchanged", 0x55, false, {0x6A, 0x37, false}},
        {"ISO key beside left Shift", 0x64, true, {0xE2, 0x56, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // The result is an optional, so a usage without codes fails the comparison here instead of
        // being read while empty.
        EXPECT_EQ(KeyCodesOfUsage(c.usage, c.numLock), c.codes);
    }
    // Values around the known usages: 0x03 lies just below A and 0xE8 just above right Windows.
    // 0x104 is 0x04 plus 0x100, so a lookup that kept only the low byte would wrongly answer A.
    for (uint32_t none : {0x00u, 0x01u, 0x03u, 0x66u, 0x80u, 0xE8u, 0x104u}) {
        EXPECT_FALSE(KeyCodesOfUsage(none, true).has_value()) << none;
    }
    // Key messages name the modifiers without their side.
    EXPECT_EQ(MessageVirtualKey(0xA1), 0x10u);
    EXPECT_EQ(MessageVirtualKey(0xA3), 0x11u);
    EXPECT_EQ(MessageVirtualKey(0xA4), 0x12u);
    // Only Shift, Ctrl and Alt lose their side. Left Windows keeps its own code, and so does an
    // ordinary key such as A.
    EXPECT_EQ(MessageVirtualKey(0x5B), 0x5Bu);
    EXPECT_EQ(MessageVirtualKey('A'), uint32_t{'A'});
}

}  // namespace

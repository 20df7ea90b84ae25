// Input on the SDL display (SDL's dummy video driver): every key and mouse button or wheel
// event passes the keyboard hook chain or the mouse hook library, with the records the
// system gives, before the window gets its message; a key a hook withholds, and its text,
// never reach the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/clock.h"
#include "platform/hook/hook_injector.h"
#include "platform/ui/display.h"
#include "platform/ui/test_driver.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "tests/support/sdl_events.h"

namespace tolv::ui {
namespace {

using namespace sdl_events;

constexpr const wchar_t* kSkin = L"<Window size=\"200,100\"><HorizontalLayout bkcolor=\"#FF202020\"/></Window>";

struct KeySeen {
    WParam message;
    KBDLLHOOKSTRUCT record;
};
struct MouseSeen {
    WParam message;
    MOUSEHOOKSTRUCTEX record;
};
struct WindowSeen {
    uint32_t message;
    WParam wParam;
    LParam lParam;
};

std::vector<std::string>* gOrder = nullptr;
std::vector<KeySeen>* gKeys = nullptr;

// Sees every key; withholds B.
LResult KeyHook(int code, WParam w, LParam l) {
    const auto* k = reinterpret_cast<const KBDLLHOOKSTRUCT*>(l);
    gKeys->push_back({w, *k});
    gOrder->push_back("hook " + std::to_string(k->vkCode));
    if (k->vkCode == 'B') return 1;
    return CallNextHookEx(0, code, w, l);
}

class DisplayInput : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("TOLV_DISPLAY", "sdl", 1);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        gOrder = &order_;
        gKeys = &keys_;
    }
    void TearDown() override {
        SetFramePaintedHook({});
        if (hook_) UnhookWindowsHookEx(hook_);
        UnInstallHook(window_.GetHWND());
        gOrder = nullptr;
        gKeys = nullptr;
        unsetenv("TOLV_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
    }

    // Opens the window at (300, 200) with both hooks on, pushes events once the display shows
    // it, and runs the loop until the window gets the wheel (the last event pushed).
    void Run(const std::vector<SDL_Event>& (*events)(uint32_t)) {
        ASSERT_TRUE(window_.Open(200, 100));
        window_.MoveWindow({300, 200, 500, 300});
        hook_ = SetWindowsHookEx(WH_KEYBOARD_LL, &KeyHook, GetModuleHandle(), 0);
        ASSERT_NE(hook_, 0u);
        ASSERT_EQ(InstallHook(window_.GetHWND(), 4), 1);
        const uint32_t mouseMessage = RegisterWindowMessage(LATCHKIT_MACRO_MSG);
        window_.onCustomMessage = [&](UINT msg, WParam w, LParam l, bool& handled) -> LResult {
            if (msg == mouseMessage) {
                mouse_.push_back({w, *reinterpret_cast<const MOUSEHOOKSTRUCTEX*>(l)});
                order_.push_back("mouse hook " + std::to_string(w));
                handled = true;
                return 0;
            }
            if ((msg >= WM_KEYDOWN && msg <= WM_CHAR) || (msg >= WM_LBUTTONDOWN && msg <= WM_XBUTTONUP)) {
                seen_.push_back({msg, w, l});
                order_.push_back(msg >= WM_LBUTTONDOWN ? "window " + std::to_string(msg)
                                                       : "window " + std::to_string(w));
            }
            if (msg == WM_MOUSEWHEEL) PostQuitMessage(0);
            return 0;
        };
        bool pushed = false;
        SetFramePaintedHook([&](Hwnd, const RECT&) {
            if (pushed) return;
            pushed = true;
            const uint32_t id = WindowTitled("test");
            ASSERT_NE(id, 0u);
            for (SDL_Event e : events(id)) ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
        });
        EXPECT_EQ(RunDisplayLoop(), 0);
        EXPECT_TRUE(pushed);
    }

    std::vector<WindowSeen> WindowGot(uint32_t message) const {
        std::vector<WindowSeen> out;
        for (const WindowSeen& s : seen_) {
            if (s.message == message) out.push_back(s);
        }
        return out;
    }

    ManualClock clock_{{2024, 3, 7, 9, 5, 3, 7}, 5000};
    ScopedClock scoped_{clock_};
    UiTestWindow window_{kSkin};
    HHOOK hook_ = 0;
    std::vector<std::string> order_;
    std::vector<KeySeen> keys_;
    std::vector<MouseSeen> mouse_;
    std::vector<WindowSeen> seen_;
};

const std::vector<SDL_Event>& KeyEvents(uint32_t id) {
    static std::vector<SDL_Event> events;
    events = {Key(id, true, SDL_SCANCODE_A, SDLK_a), Text(id, "a"), Key(id, false, SDL_SCANCODE_A, SDLK_a),
              Key(id, true, SDL_SCANCODE_B, SDLK_b), Text(id, "b"), Key(id, false, SDL_SCANCODE_B, SDLK_b),
              Key(id, true, SDL_SCANCODE_RIGHT, SDLK_RIGHT),
              Key(id, true, SDL_SCANCODE_LALT, SDLK_LALT, KMOD_LALT),
              Key(id, true, SDL_SCANCODE_F4, SDLK_F4, KMOD_LALT),
              Key(id, false, SDL_SCANCODE_LALT, SDLK_LALT),
              Key(id, true, SDL_SCANCODE_VOLUMEUP, SDLK_VOLUMEUP),  // no key of the system's: dropped
              Wheel(id, 1)};
    return events;
}

TEST_F(DisplayInput, KeysPassTheHookChainFirstAndAWithheldKeyNeverReachesTheWindow) {
    Run(&KeyEvents);
    ASSERT_EQ(keys_.size(), 8u);
    const struct {
        WParam message;
        uint32_t vk, scan, flags;
    } expected[] = {
        {WM_KEYDOWN, 'A', 0x1E, 0},
        {WM_KEYUP, 'A', 0x1E, LLKHF_UP},
        {WM_KEYDOWN, 'B', 0x30, 0},
        {WM_KEYUP, 'B', 0x30, LLKHF_UP},
        {WM_KEYDOWN, 0x27, 0x4D, LLKHF_EXTENDED},
        {WM_SYSKEYDOWN, 0xA4, 0x38, LLKHF_ALTDOWN},
        {WM_SYSKEYDOWN, 0x73, 0x3E, LLKHF_ALTDOWN},
        {WM_KEYUP, 0xA4, 0x38, LLKHF_UP},
    };
    for (size_t i = 0; i < keys_.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys_[i].message, expected[i].message);
        EXPECT_EQ(keys_[i].record.vkCode, expected[i].vk);
        EXPECT_EQ(keys_[i].record.scanCode, expected[i].scan);
        EXPECT_EQ(keys_[i].record.flags, expected[i].flags);
        EXPECT_EQ(keys_[i].record.time, 5000u);
    }
    // The window: A, its text, Right and Alt (without its side), F4; nothing of B.
    std::vector<WParam> downs;
    for (const WindowSeen& s : WindowGot(WM_KEYDOWN)) downs.push_back(s.wParam);
    EXPECT_EQ(downs, (std::vector<WParam>{'A', 0x27, 0x12, 0x73}));
    const std::vector<WindowSeen> chars = WindowGot(WM_CHAR);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(chars[0].wParam, WParam{'a'});
    std::vector<WParam> ups;
    for (const WindowSeen& s : WindowGot(WM_KEYUP)) ups.push_back(s.wParam);
    EXPECT_EQ(ups, (std::vector<WParam>{'A', 0x12}));
    // Key messages carry the scan code, the extended bit and the transition bits.
    EXPECT_EQ(WindowGot(WM_KEYDOWN)[1].lParam, LParam{1 | (0x4D << 16) | (1 << 24)});
    EXPECT_EQ(WindowGot(WM_KEYUP)[0].lParam, static_cast<LParam>(1 | (0x1E << 16) | (1u << 30) | (1u << 31)));
    // The hook saw A before the window did.
    const auto at = [&](const std::string& s) { return std::find(order_.begin(), order_.end(), s) - order_.begin(); };
    EXPECT_LT(at("hook 65"), at("window 65"));
}

const std::vector<SDL_Event>& MouseEvents(uint32_t id) {
    static std::vector<SDL_Event> events;
    events = {Button(id, true, SDL_BUTTON_LEFT, 10, 20, 2), Button(id, false, SDL_BUTTON_LEFT, 10, 20),
              Button(id, true, SDL_BUTTON_MIDDLE, 11, 21), Button(id, true, SDL_BUTTON_X1, 12, 22),
              Button(id, false, SDL_BUTTON_X2, 13, 23), Wheel(id, -1)};
    return events;
}

TEST_F(DisplayInput, MouseButtonsAndTheWheelReachTheHookLibraryWithScreenPositionsFirst) {
    Run(&MouseEvents);
    const struct {
        WParam message;
        int x, y;
        uint32_t mouseData;
    } expected[] = {
        {WM_LBUTTONDOWN, 310, 220, 0},  // a double click is a press to the hooks
        {WM_LBUTTONUP, 310, 220, 0},
        {WM_MBUTTONDOWN, 311, 221, 0},
        {WM_XBUTTONDOWN, 312, 222, XBUTTON1 << 16},
        {WM_XBUTTONUP, 313, 223, XBUTTON2 << 16},
        {WM_MOUSEWHEEL, 313, 223, 0xFF880000u},  // one notch towards the user: -120
    };
    ASSERT_EQ(mouse_.size(), std::size(expected));
    for (size_t i = 0; i < mouse_.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(mouse_[i].message, expected[i].message);
        EXPECT_EQ(mouse_[i].record.x, expected[i].x);
        EXPECT_EQ(mouse_[i].record.y, expected[i].y);
        EXPECT_EQ(mouse_[i].record.mouseData, expected[i].mouseData);
        EXPECT_EQ(mouse_[i].record.hwnd, static_cast<uint32_t>(window_.GetHWND()));
    }
    // The window gets them after the hooks, in its own coordinates, the double click as one.
    std::vector<uint32_t> got;
    for (const WindowSeen& s : seen_) got.push_back(s.message);
    EXPECT_EQ(got, (std::vector<uint32_t>{WM_LBUTTONDBLCLK, WM_LBUTTONUP, WM_MBUTTONDOWN, WM_XBUTTONDOWN, WM_XBUTTONUP,
                                         WM_MOUSEWHEEL}));
    EXPECT_EQ(seen_[5].wParam >> 16, WParam{0xFF88});
    EXPECT_EQ(seen_[0].lParam, MakeLParam(10, 20));
    EXPECT_EQ(seen_[3].wParam >> 16, WParam{XBUTTON1});
    EXPECT_LT(std::find(order_.begin(), order_.end(), "mouse hook " + std::to_string(WM_LBUTTONDOWN)),
              std::find(order_.begin(), order_.end(), "window " + std::to_string(WM_LBUTTONDBLCLK)));
}

// A modal window opened from the display's loop is painted and closed like any other window:
// its run goes on with the display instead of a bare message loop that paints nothing.
class DisplayModalThreads : public DisplayInput {};

TEST_F(DisplayModalThreads, AModalWindowOnTheDisplayIsPaintedWhileItRuns) {
    ASSERT_TRUE(window_.Open(200, 100));
    UiTestWindow modal{kSkin};
    int result = -1;
    bool modalPainted = false;
    window_.onCustomMessage = [&](UINT msg, WParam, LParam, bool& handled) -> LResult {
        if (msg != WM_APP) return 0;
        handled = true;
        if (modal.Open(120, 60, window_.GetHWND())) result = modal.ShowModal();
        PostQuitMessage(0);
        return 0;
    };
    SetFramePaintedHook([&](Hwnd painted, const RECT&) {
        if (painted == modal.GetHWND() && !modalPainted) {
            modalPainted = true;
            modal.Close(7);
        }
    });
    // A modal run that paints nothing would wait forever; closed from outside it still ends.
    std::atomic<bool> done{false};
    std::thread guard([&] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) PostMessage(modal.GetHWND(), WM_CLOSE, 0, 0);
    });
    PostMessage(window_.GetHWND(), WM_APP, 0, 0);
    EXPECT_EQ(RunDisplayLoop(), 0);
    done = true;
    guard.join();
    EXPECT_TRUE(modalPainted);
    EXPECT_EQ(result, 7);
}

}  // namespace
}  // namespace tolv::ui

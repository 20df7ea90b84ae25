/*
 * Keeps a list of windows, each with a recording mode, and forwards injected mouse events to them.
 * InstallHook and UnInstallHook edit the list under a mutex and record each call in the journal
 * shared with the keyboard hooks. InjectMouseEvent works from a copy of the list and sends each
 * window the registered message of its mode.
 */
#include "platform/hook/latchkit.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "platform/hook/hook_injector.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"

namespace tolv {
namespace {

struct Registration {
    Hwnd window = kNullHwnd;
    int mode = 0;
};

struct LibraryState {
    std::mutex mutex;
    std::vector<Registration> windows;
};

LibraryState& State() {
    static LibraryState state;
    return state;
}

// The message of a recording mode; 0 for a mode that sends nothing.
uint32_t ModeMessage(int mode) {
    switch (mode) {
    // The same string yields the same message number on every call, so nothing needs to be cached.
    case 4: return RegisterWindowMessage(LATCHKIT_MACRO_MSG);
    case 8: return RegisterWindowMessage(LATCHKIT_MACRO_PREVIOUS_MSG);
    case 16: return RegisterWindowMessage(LATCHKIT_MACRO_LATER_MSG);
    case 32: return RegisterWindowMessage(LATCHKIT_MACRO_SINGLE_MSG);
    default: return 0;
    }
}

}  // namespace

int InstallHook(Hwnd window, int mode) {
    int result = 0;
    if (window != kNullHwnd) {
        LibraryState& s = State();
        std::lock_guard lock(s.mutex);
        auto it = std::find_if(s.windows.begin(), s.windows.end(), [&](const Registration& r) { return r.window == window; });
        // A window is listed once: installing again only changes its mode, so it never gets an
        // event twice. The mode is not checked; one without a message still answers 1 but receives
        // nothing.
        if (it != s.windows.end()) it->mode = mode;
        else s.windows.push_back({window, mode});
        result = 1;
    }
    detail::JournalHookCall({"InstallHook", window, mode, result});
    return result;
}

int UnInstallHook(Hwnd window) {
    int result = 0;
    {
        LibraryState& s = State();
        std::lock_guard lock(s.mutex);
        // Answers 0 for a window that was not installed.
        result = std::erase_if(s.windows, [&](const Registration& r) { return r.window == window; }) > 0 ? 1 : 0;
    }
    detail::JournalHookCall({"UnInstallHook", window, 0, result});
    return result;
}

int InjectMouseEvent(WParam message, const MOUSEHOOKSTRUCTEX& record) {
    // Pointer moves are not sent: no recording takes them, and they would flood the windows.
    if (message == WM_MOUSEMOVE) return 0;
    std::vector<Registration> targets;
    {
        LibraryState& s = State();
        std::lock_guard lock(s.mutex);
        // Copied so the lock is free during SendMessage; a window may install or remove itself
        // while handling the event.
        targets = s.windows;
    }
    int sent = 0;
    for (const Registration& r : targets) {
        const uint32_t msg = ModeMessage(r.mode);
        if (msg == 0) continue;
        // Each window gets a fresh copy, so changes made by one do not reach the next.
        MOUSEHOOKSTRUCTEX copy = record;  // valid while the window handles it
        SendMessage(r.window, msg, message, reinterpret_cast<LParam>(&copy));
        ++sent;
    }
    return sent;
}

}  // namespace tolv

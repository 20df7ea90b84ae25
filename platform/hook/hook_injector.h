#pragma once
// The input side of the hooks: where key and mouse events of the desktop enter, as the
// system would deliver them. Tests feed records through it; a reader of the input devices
// can do the same. Also a journal of the hook calls, so a caller's order of installs and
// removals can be checked.
#include <string>
#include <vector>

#include "platform/hook/hook.h"
#include "platform/hook/key_codes.h"
#include "platform/hook/latchkit.h"

namespace tolv {

// Runs the keyboard hook chain for one key event (message WM_KEYDOWN, WM_KEYUP,
// WM_SYSKEYDOWN or WM_SYSKEYUP), each procedure on its own thread (a procedure of another
// thread gets the event by a sent message, so that thread must take messages). Answers
// true when the event reaches the programs, false when a procedure withheld it.
bool InjectKeyboardEvent(WParam message, const KBDLLHOOKSTRUCT& record);
// One key going down (again, when held) or up, with the record the system makes of it: the
// message is WM_SYSKEYDOWN or WM_SYSKEYUP while Alt is held (altDown, counting the Alt key's own
// press and not its release) and the flags carry LLKHF_EXTENDED, LLKHF_ALTDOWN and LLKHF_UP;
// the time is the tick count now. Answers whether the event reaches the programs.
bool InjectKeyEvent(const KeyCodes& key, bool up, bool altDown);
// A key press and release of one key, as two events; answers whether both got through.
bool InjectKeyStroke(uint32_t vkCode, uint32_t scanCode, bool extended);
// Hands one mouse event to the mouse hook library, which sends it to the windows it is
// installed for (pointer moves go to none). Mouse events always reach the programs;
// answers how many windows got it.
int InjectMouseEvent(WParam message, const MOUSEHOOKSTRUCTEX& record);

// While set, SetWindowsHookEx fails as when the system refuses a hook.
void SetHookInstallFailure(bool fail);

// One call of the hook functions: "SetWindowsHookEx", "UnhookWindowsHookEx",
// "InstallHook" or "UnInstallHook", with the handle or window, the mode and the result.
struct HookCall {
    std::string function;
    uintptr_t handle = 0;  // the hook handle, or the window
    int mode = 0;          // InstallHook only
    intptr_t result = 0;
};
std::vector<HookCall> HookJournal();
void ClearHookJournal();

namespace detail {
void JournalHookCall(HookCall call);
}

}  // namespace tolv

#pragma once
// Low-level keyboard hooks as the system gives them: a chain of procedures, newest first,
// that every key event of the desktop passes before any program receives it. A procedure
// sees the event's window message and record, passes it on with CallNextHookEx, or answers
// nonzero to withhold it from everyone after it. Each procedure runs on the thread that
// installed it, while that thread takes messages.
#include <cstdint>

#include "platform/winmsg/messages.h"

namespace tolv {

using HHOOK = uintptr_t;
using HMODULE = uintptr_t;
using HookProc = LResult (*)(int code, WParam wParam, LParam lParam);

inline constexpr int WH_KEYBOARD_LL = 13;
inline constexpr int HC_ACTION = 0;

// Bits of KBDLLHOOKSTRUCT::flags.
inline constexpr uint32_t LLKHF_EXTENDED = 0x01;
inline constexpr uint32_t LLKHF_INJECTED = 0x10;
inline constexpr uint32_t LLKHF_ALTDOWN = 0x20;
inline constexpr uint32_t LLKHF_UP = 0x80;

// Virtual-key codes the hooks look at.
inline constexpr uint32_t VK_CAPITAL = 0x14;
inline constexpr uint32_t VK_NUMLOCK = 0x90;
inline constexpr uint32_t VK_SCROLL = 0x91;

// lParam of a WH_KEYBOARD_LL procedure, valid while the procedure runs.
struct KBDLLHOOKSTRUCT {
    uint32_t vkCode = 0;
    uint32_t scanCode = 0;  // set-1 scan code; the extended prefix is in flags
    uint32_t flags = 0;
    uint32_t time = 0;      // tick count of the event
    uintptr_t dwExtraInfo = 0;
};

// The handle of the running program's module.
HMODULE GetModuleHandle();

// Installs proc at the head of the idHook chain for the calling thread to run. Only
// WH_KEYBOARD_LL with thread 0 (the whole desktop) is offered; 0 for anything else, a null
// procedure, or when installing is made to fail (SetHookInstallFailure).
HHOOK SetWindowsHookEx(int idHook, HookProc proc, HMODULE module, uint32_t threadId);
// Removes the hook. False for a handle that names no installed hook, or from a thread other
// than the one that installed it.
bool UnhookWindowsHookEx(HHOOK hook);
// Inside a procedure: runs the rest of the chain for the event being handled and answers
// its result (0 when the event reaches the programs). The handle is not needed to find the
// place in the chain, as on current systems; outside a procedure it answers 0.
LResult CallNextHookEx(HHOOK hook, int code, WParam wParam, LParam lParam);

}  // namespace tolv

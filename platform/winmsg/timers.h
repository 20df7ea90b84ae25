#pragma once
// Timers on the platform clock, delivered by the owner thread's message loop as WM_TIMER:
// wParam = the timer id, lParam = the owner (0 for the window's own timers, otherwise the
// UI-kit control that set it). Periods below USER_TIMER_MINIMUM become that minimum, periods
// above USER_TIMER_MAXIMUM that maximum; a timer runs until killed, and a due timer gives
// one WM_TIMER however late the loop looks.
#include <cstdint>
#include <optional>

#include "platform/base/clock.h"
#include "platform/winmsg/messages.h"

namespace tolv {

// Identifies who a control timer belongs to; never 0.
using TimerOwner = uintptr_t;
TimerOwner NewTimerOwner();

// Window timers. Setting an existing id restarts it. Only the window's thread may set or
// kill them. SetTimer answers the id, or 0 when it failed.
uintptr_t SetTimer(Hwnd hwnd, uintptr_t id, uint32_t elapseMs);
bool KillTimer(Hwnd hwnd, uintptr_t id);

// Control timers: the same, on behalf of an owner inside the window.
bool SetOwnerTimer(Hwnd hwnd, TimerOwner owner, uintptr_t id, uint32_t elapseMs);
bool KillOwnerTimer(Hwnd hwnd, TimerOwner owner, uintptr_t id);
void KillOwnerTimers(Hwnd hwnd, TimerOwner owner);

// Milliseconds until the current thread's next timer is due (0 when one is due), none
// without timers.
std::optional<uint32_t> NextTimerDue();

// For tests with a manual clock: advances it by ms in steps, stopping at every due time of
// the current thread's timers and handling what is ready there, so timers fire in order
// and as often as they would in real time.
void AdvanceTimers(ManualClock& clock, uint32_t ms);

}  // namespace tolv

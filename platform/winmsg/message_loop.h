#pragma once
// Message queues, the message loop, posted and sent messages, and waits that keep
// servicing sent messages.
//
// SendMessage to a window of another thread blocks until the owner thread has run the
// procedure. The owner runs sent messages whenever it is in GetMessage, PeekMessage,
// PumpMessages, its own SendMessage, or WaitServicingMessages; a UI thread that must wait
// for something uses WaitServicingMessages, so a worker sending to it cannot deadlock.
#include <cstdint>
#include <functional>
#include <span>

#include "platform/base/event.h"
#include "platform/winmsg/messages.h"

namespace tolv {

// Queues a message for the window's thread (HWND_BROADCAST: BroadcastMessage). False for a
// handle that names no window, or a message that may not go to another program.
bool PostMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
// Runs the window's procedure on its thread and returns its result; 0 when the window does
// not exist or goes away first. HWND_BROADCAST sends to the top-level windows of this
// process only (other programs get broadcasts posted).
LResult SendMessage(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam);
// As SendMessage, but gives up after timeoutMs (real time): false on time-out or when the
// window does not exist, *result untouched then. SMTO_BLOCK: no sent messages are serviced
// while waiting. A message that timed out may still run later; its result is dropped.
bool SendMessageTimeout(Hwnd hwnd, uint32_t message, WParam wParam, LParam lParam, uint32_t flags,
                        uint32_t timeoutMs, LResult* result);
// Posts to every top-level window of this process and of the other running programs.
// Only registered messages reach other programs; they travel by name.
bool BroadcastMessage(uint32_t message, WParam wParam, LParam lParam);

// Asks the current thread's loop to end: GetMessage answers WM_QUIT (wParam = exitCode)
// once the posted messages are gone.
void PostQuitMessage(int exitCode);

// Waits for the next posted message or due timer, servicing sent messages meanwhile.
// False when it is WM_QUIT.
bool GetMessage(Msg& msg);
// The next posted message or due timer without waiting (sent messages are serviced first).
bool PeekMessage(Msg& msg);
LResult DispatchMessage(const Msg& msg);
// GetMessage and DispatchMessage until WM_QUIT; answers the quit code.
int RunMessageLoop();
// Handles everything that is ready now (sent, posted, due timers) and returns without
// waiting. False when a quit is pending (it stays pending for the loop).
bool PumpMessages();

// Waits until something is queued or sent to this thread, its next timer is due, or
// timeoutMs (kInfinite: no limit) has passed; returns at once when something is ready.
void WaitMessage(uint32_t timeoutMs);
// A function told (on the poster's thread) whenever something is queued or sent to the
// current thread, so that a loop waiting on another source of events (a display's) wakes up
// for it. Empty: none.
void SetMessageWakeHook(std::function<void()> hook);

// WaitForAny that services messages sent to this thread while it waits.
WaitAnyResult WaitServicingMessages(std::span<Event* const> events, uint32_t timeoutMs);
WaitResult WaitServicingMessages(Event& event, uint32_t timeoutMs);

// True while the current thread runs a procedure for a message sent from another thread
// or another program.
bool InSendMessage();

}  // namespace tolv

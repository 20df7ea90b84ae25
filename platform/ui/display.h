#pragma once
// The display of the kit's windows. The UI thread's message loop runs here: between messages
// it paints what each shown window has invalidated and presents it, and it sleeps until a
// message, a timer or an input event is due (an idle window costs no CPU).
//
// Back ends: SDL2 shows the frames in real windows and turns the user's mouse, wheel, key,
// text, focus, move, minimise and close events into the windows' messages; headless paints
// the same frames into memory only, so a program runs its whole logic without a display.
// SIGINT and SIGTERM close the program's main window (the first window without an owner),
// which ends the program the way the user closing it does. UI thread only.
#include <cstdint>
#include <functional>

#include "platform/ui/ui_types.h"

namespace tolv::ui {

enum class DisplayBackend { Headless, Sdl };

// The back end a loop would use now: TOLV_DISPLAY ("headless" or "sdl") when set; otherwise
// SDL when a display is named (DISPLAY or WAYLAND_DISPLAY), else headless. SDL that cannot
// start falls back to headless (said once on the debug output).
DisplayBackend ChooseDisplayBackend();
// Runs the loop until WM_QUIT and answers its code.
int RunDisplayLoop();
// The loop of a modal window: runs until done answers true (true then) or a WM_QUIT comes
// (false; the quit stays pending for the outer loop). Inside a running loop it goes on with
// that loop's back end and windows; otherwise it starts the display and stops it at the end.
// Installs no quit signals: the program owns those.
bool RunDisplayLoopUntil(const std::function<bool()>& done);
// The back end of the running loop; Headless when none runs.
DisplayBackend ActiveDisplayBackend();

// Brings the window to the front (out of its minimised state) at the next frame.
void BringWindowToFront(Hwnd hwnd);

struct DisplayCounters {
    uint64_t framesPainted = 0;  // frames that painted an invalidated part of a window
    uint64_t wakeups = 0;        // times the loop woke from waiting
};
DisplayCounters GetDisplayCounters();
// Told (on the UI thread) after each painted frame, with the window and the part painted;
// empty: none.
void SetFramePaintedHook(std::function<void(Hwnd, const RECT&)> hook);

}  // namespace tolv::ui

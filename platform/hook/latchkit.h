#pragma once
// The mouse hook library: while installed for a window with a recording mode (4, 8, 16 or
// 32) it sends that window every mouse event but pointer moves of the desktop as the registered
// message of the mode, synchronously, wParam the mouse window message and lParam a pointer
// to the event's MOUSEHOOKSTRUCTEX (valid while the message is handled). Other modes send
// nothing. Mouse events always go on to the programs.
#include <cstddef>
#include <cstdint>

#include "platform/winmsg/messages.h"

namespace tolv {

// The record behind lParam, laid out as the 32-bit system's mouse hook record.
struct MOUSEHOOKSTRUCTEX {
    int32_t x = 0;  // pointer position, screen pixels
    int32_t y = 0;
    uint32_t hwnd = 0;          // window under the pointer
    uint32_t wHitTestCode = 0;
    uint32_t dwExtraInfo = 0;
    uint32_t mouseData = 0;     // X buttons: the button number (XBUTTON1, XBUTTON2) in the high word
};
static_assert(sizeof(MOUSEHOOKSTRUCTEX) == 24);
static_assert(offsetof(MOUSEHOOKSTRUCTEX, y) == 4 && offsetof(MOUSEHOOKSTRUCTEX, mouseData) == 20);

inline constexpr uint32_t XBUTTON1 = 1;
inline constexpr uint32_t XBUTTON2 = 2;

// The messages sent per mode, registered by these names.
inline constexpr const wchar_t* LATCHKIT_MACRO_MSG = L"WM_HOOK_KEY_MSMACRO_MSG";                  // mode 4
inline constexpr const wchar_t* LATCHKIT_MACRO_PREVIOUS_MSG = L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG";  // mode 8
inline constexpr const wchar_t* LATCHKIT_MACRO_LATER_MSG = L"WM_HOOK_KEY_MSMACROLATER_MSG";        // mode 16
inline constexpr const wchar_t* LATCHKIT_MACRO_SINGLE_MSG = L"WM_HOOK_KEY_MSMACROSINGLE_MSG";      // mode 32

// Starts sending the events of mode to window (a second call for the window changes its
// mode). Answers 1, or 0 for a null window.
int InstallHook(Hwnd window, int mode);
// Stops sending to window. Answers 1 when the window was registered, else 0.
int UnInstallHook(Hwnd window);

}  // namespace tolv

#pragma once
// The input hooks of the main window: the program's own low-level keyboard hook, which turns
// every key event into the registered message of the hook mode and sends it to the target
// window, and the mouse hook library, asked to send mouse events to the same window. One set
// of hooks exists per process (the hook procedure gets no object), so every CDeviceHook works
// on the same state. UI thread only.
#include <array>
#include <cstdint>

#include "platform/hook/hook.h"
#include "platform/winmsg/messages.h"

inline constexpr int HOOK_MODE_SINGLEKEY = 1;
inline constexpr int HOOK_MODE_HITKEY = 2;
inline constexpr int HOOK_MODE_KBMACRO = 4;
inline constexpr int HOOK_MODE_KBMACROPREVIOUS = 8;
inline constexpr int HOOK_MODE_KBMACROLATER = 16;
inline constexpr int HOOK_MODE_KBMACROSINGLE = 32;
inline constexpr int HOOK_MODE_MOU_SINGLEKEY = 256;
inline constexpr int HOOK_MODE_MOU_HITKEY = 512;
inline constexpr int HOOK_MODE_MOU_KBMACRO = 1024;

// The message the own hook sends in each mode, by its registered name.
struct HookModeMessage {
    int mode;
    const wchar_t* name;
};
extern const std::array<HookModeMessage, 9> HookModeMessages;
// The registered id of a mode's message; 0 for a mode that sends none.
uint32_t HookModeMessageId(int mode);

class CDeviceHook {
public:
    CDeviceHook() = default;
    virtual ~CDeviceHook();
    CDeviceHook(const CDeviceHook&) = delete;
    CDeviceHook& operator=(const CDeviceHook&) = delete;

    // Replaces whatever is installed by the chosen hooks for window in mode. 1, or 0 when the
    // own hook could not be installed (the library is then not asked either, and the
    // previous target and mode stay).
    int SetHook(int reserved, int mode, tolv::Hwnd window, bool ownHook, bool libraryHook);
    // Removes both hooks; nonzero when the own hook was installed and removed.
    int RemoveHooks();

    // The own hook's procedure. The event goes to the target window as the mode's message;
    // the lock keys, and in the key-capture mode every key while the target is not the
    // foreground window, then go on to the other programs; every other key is withheld.
    static tolv::LResult LowLevelKeyboardProc(int code, tolv::WParam wParam, tolv::LParam lParam);

    // The process-wide state, for callers that show it.
    static bool IsOwnHookInstalled();
    static tolv::Hwnd GetTargetWindow();
    static int GetHookMode();
};

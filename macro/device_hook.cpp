#include "macro/device_hook.h"

#include "platform/hook/latchkit.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/window.h"

namespace {

struct HookState {
    tolv::HHOOK ownHook = 0;
    tolv::Hwnd target = tolv::kNullHwnd;
    int mode = 0;
    bool libraryInstalled = false;
};

// UI thread only, as the hook procedure runs on the thread that installed it.
HookState& State() {
    static HookState state;
    return state;
}

}  // namespace

const std::array<HookModeMessage, 9> HookModeMessages = {{
    {HOOK_MODE_SINGLEKEY, L"WM_HOOK_KEY_SINGLEKEY_MSG"},
    {HOOK_MODE_HITKEY, L"WM_HOOK_KEY_HITKEY_MSG"},
    {HOOK_MODE_KBMACRO, L"WM_HOOK_KEY_KBMACRO_MSG"},
    {HOOK_MODE_KBMACROPREVIOUS, L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG"},
    {HOOK_MODE_KBMACROLATER, L"WM_HOOK_KEY_KBMACROLATER_MSG"},
    {HOOK_MODE_KBMACROSINGLE, L"WM_HOOK_KEY_KBMACROSINGLE_MSG"},
    {HOOK_MODE_MOU_SINGLEKEY, L"WM_HOOK_MOU_SINGLEKEY_MSG"},
    {HOOK_MODE_MOU_HITKEY, L"WM_HOOK_MOU_HITKEY_MSG"},
    {HOOK_MODE_MOU_KBMACRO, L"WM_HOOK_MOU_KBMACRO_MSG"},
}};

uint32_t HookModeMessageId(int mode) {
    for (const HookModeMessage& m : HookModeMessages) {
        if (m.mode == mode) return tolv::RegisterWindowMessage(m.name);
    }
    return 0;
}

CDeviceHook::~CDeviceHook() { RemoveHooks(); }

tolv::LResult CDeviceHook::LowLevelKeyboardProc(int code, tolv::WParam wParam, tolv::LParam lParam) {
    if (code != tolv::HC_ACTION || lParam == 0) return tolv::CallNextHookEx(State().ownHook, code, wParam, lParam);
    const HookState& s = State();
    const tolv::Hwnd target = s.target;
    if (const uint32_t message = HookModeMessageId(s.mode)) tolv::SendMessage(target, message, wParam, lParam);
    const auto* record = reinterpret_cast<const tolv::KBDLLHOOKSTRUCT*>(lParam);
    const bool lockKey = record->vkCode == tolv::VK_CAPITAL || record->vkCode == tolv::VK_NUMLOCK ||
                         record->vkCode == tolv::VK_SCROLL;
    // A recording withholds every key from the whole desktop. The key capture of the key
    // edit stays on for as long as the edit has the focus, also while the user has gone to
    // another program: its keys pass there, so the keyboard is not dead outside our window.
    const bool captureElsewhere = s.mode == HOOK_MODE_SINGLEKEY && tolv::GetForegroundWindow() != target;
    if (lockKey || captureElsewhere) {
        return tolv::CallNextHookEx(State().ownHook, code, wParam, lParam);
    }
    return 1;
}

int CDeviceHook::SetHook(int, int mode, tolv::Hwnd window, bool ownHook, bool libraryHook) {
    HookState& s = State();
    if (s.ownHook != 0) {
        tolv::UnhookWindowsHookEx(s.ownHook);
        s.ownHook = 0;
    }
    if (s.libraryInstalled) {
        // The registration made for the stored target, whatever window this call names.
        tolv::UnInstallHook(s.target);
        s.libraryInstalled = false;
    }
    if (ownHook) {
        s.ownHook = tolv::SetWindowsHookEx(tolv::WH_KEYBOARD_LL, &CDeviceHook::LowLevelKeyboardProc,
                                           tolv::GetModuleHandle(), 0);
        if (s.ownHook == 0) return 0;
    }
    if (libraryHook) {
        tolv::InstallHook(window, mode);
        s.libraryInstalled = true;
    }
    s.target = window;
    s.mode = mode;
    return 1;
}

int CDeviceHook::RemoveHooks() {
    HookState& s = State();
    int result = 0;
    if (s.ownHook != 0) {
        result = tolv::UnhookWindowsHookEx(s.ownHook) ? 1 : 0;
        s.ownHook = 0;
    }
    tolv::UnInstallHook(s.target);
    s.libraryInstalled = false;
    return result;
}

bool CDeviceHook::IsOwnHookInstalled() { return State().ownHook != 0; }
tolv::Hwnd CDeviceHook::GetTargetWindow() { return State().target; }
int CDeviceHook::GetHookMode() { return State().mode; }

#pragma once
// The window messages of Corvun: the private message numbers its windows use, the names of the
// registered messages shared with the other programs (each process maps a name to its own id
// at run time), and the status codes of the updaters' progress message. One table, so that a
// sender and its receiver can never disagree on a number.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "app/updater_messages.h"
#include "platform/ui/ui_types.h"
#include "platform/ui/window.h"

// ---- Private messages, to the main window unless said otherwise ----

// The tray icon's mouse messages (wParam the icon id, lParam the mouse message) and the UI
// kit's menu click (wParam the menu command ticket) carry the kit's own numbers.
static_assert(tolv::ui::UIMSG_TRAYICON == 0x0401);
static_assert(tolv::ui::WM_MENUCLICK == 0x0479);

// The main window to itself: wParam 1 installs the input hooks, 0 removes them.
inline constexpr uint32_t WM_HOOK_CONTROL = 0x041E;
// Shows the settings progress; no sender in the program.
inline constexpr uint32_t WM_SHOW_SETTING_PROGRESS = 0x0C00;
// wParam the language index (0 Chinese, 1 English, 2 Russian); to the secondary windows (0, 0).
inline constexpr uint32_t WM_LANGUAGE_CHANGED = 0x0C11;
// From the capture thread, sent: wParam the slot index of the interface table.
inline constexpr uint32_t WM_DEVICE_ARRIVED = 0x0C12;
inline constexpr uint32_t WM_DEVICE_REMOVED = 0x0C13;
// Opens the settings window centred; no sender in the program.
inline constexpr uint32_t WM_OPEN_SETTINGS_WND = 0x0C15;
// From the settings window: clears the update badge of the settings button.
inline constexpr uint32_t WM_CLEAR_UPDATE_BADGE = 0x0C16;
// From the mouse-pad and headset pages: wParam the device's profile index. Not handled.
inline constexpr uint32_t WM_DEVICE_PROFILE_INDEX = 0x0D00;
// From the pages that poll power: wParam the battery level. Not handled.
inline constexpr uint32_t WM_DEVICE_POWER_STATUS = 0x0D01;
// From the device-bar timers and the link switch, sent: wParam the model index, lParam 1 when
// the device behind the receiver came online, 0 when it went offline.
inline constexpr uint32_t WM_DEVICE_LINK_CHANGED = 0x0D03;
// From the mouse and keyboard pages once a connection has been read in, sent: wParam the
// model index, lParam 0.
inline constexpr uint32_t WM_DEVICE_CONNECTED = 0x0D04;
// From the device pages once keys or settings reached the device, sent: wParam 1, lParam 0.
inline constexpr uint32_t WM_DEVICE_SETTINGS_WRITTEN = 0x0D05;
// From the update window: wParam 0 stops the current device's command I/O, 1 allows it.
inline constexpr uint32_t WM_DEVICE_IO_ENABLE = 0x0D06;

// ---- Registered messages: the names every module registers ----

// The brand message: a second instance broadcasts it (0, 1) and the capture thread posts it
// after its first pass (0, 0); the main window comes to the front.
inline constexpr const wchar_t* BRAND_MESSAGE_NAME = L"Tolv";

// The GUID-named messages, in the order the program registers them.
// UPDATER_STATUS_MSG_NAME and the status codes: app/updater_messages.h.
inline constexpr const wchar_t* APP_STARTED_MSG_NAME = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}";
inline constexpr const wchar_t* LIGHT_CONTROL_MSG_NAME = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}";
inline constexpr const wchar_t* MODEL_TABLE_REQUEST_MSG_NAME = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}";
inline constexpr const wchar_t* AUDIO_HELPER_CMD_MSG_NAME = L"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}";

// The input hooks' and the game events' messages, in registration order. A module without a
// use for the game messages registers the first HOOK_MESSAGE_COUNT only; those are also the
// ones the main window admits through its message filter.
inline constexpr std::array<const wchar_t*, 23> HOOK_AND_GAME_MESSAGE_NAMES = {
    L"WM_HOOK_KEY_SINGLEKEY_MSG",       L"WM_HOOK_KEY_HITKEY_MSG",          L"WM_HOOK_KEY_KBMACRO_MSG",
    L"WM_HOOK_KEY_MSMACRO_MSG",         L"WM_HOOK_KEY_KBMACROSINGLE_MSG",   L"WM_HOOK_KEY_KBMACROPREVIOUS_MSG",
    L"WM_HOOK_KEY_KBMACROLATER_MSG",    L"WM_HOOK_MOU_SINGLEKEY_MSG",       L"WM_HOOK_MOU_HITKEY_MSG",
    L"WM_HOOK_MOU_KBMACRO_MSG",         L"WM_HOOK_MOU_MSMACRO_MSG",         L"WM_HOOK_KEY_MSMACROSINGLE_MSG",
    L"WM_HOOK_KEY_MSMACROPREVIOUS_MSG", L"WM_HOOK_KEY_MSMACROLATER_MSG",    L"UWM_MOUSERBUTTONDOWN_USER_MSG",
    L"UWM_MOUSELBUTTONUP_USER_MSG",     L"UWM_MOUSELBUTTONDOWN_USER_MSG",   L"UWM_MOUSERBUTTONUP_USER_MSG",
    L"UWM_MOUSEMOVE_USER_MSG",          L"Game_Start",                      L"Game_End",
    L"Game_Kill",                       L"Game_Death",
};
inline constexpr size_t HOOK_MESSAGE_COUNT = 19;

// ---- Registered ids, process-wide ----

// The ids this process got for the names above; 0 until registered (and for a name whose
// registration failed, which then never matches).
struct RegisteredMessageIds {
    uint32_t brand = 0;  // "Tolv" (WM_APPACTIVE in log texts)
    uint32_t WM_UPDATER_STATUS_MSG = 0;
    uint32_t WM_APP_STARTED_MSG = 0;
    uint32_t WM_LIGHT_CONTROL_MSG = 0;
    uint32_t WM_MODEL_TABLE_REQUEST_MSG = 0;
    uint32_t WM_AUDIO_HELPER_CMD_MSG = 0;
};
const RegisteredMessageIds& RegisteredIds();
// Start-up registers the brand message first, the five GUID-named ones later, in table order.
uint32_t RegisterBrandMessage();
void RegisterGuidMessages();
// The hook and game messages' ids, in list order; registered before main runs.
const std::array<uint32_t, HOOK_AND_GAME_MESSAGE_NAMES.size()>& HookAndGameMessageIds();

// What the main window admits through the message filter, in order: the brand message, the
// updater status, the start message, the model-table request, then the first 19 hook
// messages. The light-control request, the audio helper's commands and the game messages stay
// out. Ids that failed to register (0) are left out.
std::vector<uint32_t> MainWindowFilterMessages();

// ---- WM_COPYDATA kinds (dwData) ----

// From the audio-capture program: the spectrum, 500 signed 32-bit values.
inline constexpr uintptr_t COPYDATA_AUDIO_SPECTRUM = 1;
inline constexpr size_t AUDIO_SPECTRUM_BYTES = 2000;
// From the audio-capture program: the extra value block, six 32-bit values.
inline constexpr uintptr_t COPYDATA_AUDIO_EXTRA = 2;
inline constexpr size_t AUDIO_EXTRA_BYTES = 24;
// To the window titled "WorkTool": the model table.
inline constexpr uintptr_t COPYDATA_MODEL_TABLE = 5;
inline constexpr size_t MODEL_TABLE_BYTES = 1024;
inline constexpr const wchar_t* WORK_TOOL_TITLE = L"WorkTool";
// To the audio-capture program: the colour block.
inline constexpr uintptr_t COPYDATA_STYLE_COLOUR = 10;
inline constexpr size_t STYLE_COLOUR_BYTES = 40;

// Copies a WM_COPYDATA payload, which comes from outside, into a buffer of the kind's size:
// at most the buffer's size; nothing at all (the buffer untouched) for an empty payload or
// one that claims bytes it does not carry; after a short payload the rest of the buffer is
// zeroed so no value of an earlier one mixes in. Answers the bytes copied.
size_t CopyDataPayload(const tolv::CopyDataStruct* cds, std::span<std::byte> buffer);

// ---- The UI kit's message maps of the windows ----

// A binding of a notification type (any control) to the window's handler of that type, or to
// a handler that does nothing.
struct NotifyBinding {
    const wchar_t* type;
    bool handled;
};
struct WindowMessageMap {
    const wchar_t* window;
    std::span<const NotifyBinding> bindings;
};
// Every window's map: CMainWnd, CMainPage, CAboutWnd, CMsgWnd, MusicWnd, CColorSelectWnd,
// CPopWnd, CSetWnd, CUpdateWnd.
std::span<const WindowMessageMap> WindowMessageMaps();
// The map of one window; empty for a window that has none.
std::span<const NotifyBinding> MessageMapOf(std::wstring_view window);
// Binds the window's map on pump: each handled type to handler (called with the
// notification), each other type to a handler that does nothing. What the map does not bind
// falls back to the window base's map.
void BindMessageMap(tolv::ui::CNotifyPump& pump, std::wstring_view window,
                    const std::function<void(tolv::ui::TNotifyUI&)>& handler);

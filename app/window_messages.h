#pragma once
// The window messages of Corvun: the private message numbers its windows use, the names of the
// registered messages shared with the other programs (each process maps a name to its own id
// at run time), and the status codes of the updaters' progress message. One table, so that a
// sender and its receiver can never disagree on a number.
#include <array>
#include <cstdint>

#include "platform/ui/ui_types.h"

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
inline constexpr const wchar_t* UPDATER_STATUS_MSG_NAME = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";
inline constexpr const wchar_t* APP_STARTED_MSG_NAME = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF16}";
inline constexpr const wchar_t* LIGHT_CONTROL_MSG_NAME = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF17}";
inline constexpr const wchar_t* MODEL_TABLE_REQUEST_MSG_NAME = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF18}";
inline constexpr const wchar_t* AUDIO_HELPER_CMD_MSG_NAME = L"{4695579F-999A-41d4-9FAF-EFFCE93EBE19}";

// wParam of the updaters' status message.
inline constexpr uint32_t UPDATER_STATUS_SUCCESS = 1;
inline constexpr uint32_t UPDATER_STATUS_NO_DEVICE = 2;
inline constexpr uint32_t UPDATER_STATUS_FAILED = 3;
inline constexpr uint32_t UPDATER_STATUS_PROGRESS = 4;  // lParam: percent 0-100
inline constexpr uint32_t UPDATER_STATUS_FINISHED = 5;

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

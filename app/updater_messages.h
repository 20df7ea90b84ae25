#pragma once
// The updaters' status message: its registered name and the status codes in its wParam. The
// updaters broadcast it and Corvun's windows follow it; both read them from here only.
#include <cstdint>

// Registered by every program that sends or receives the status message.
inline constexpr const wchar_t* UPDATER_STATUS_MSG_NAME = L"{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";

// wParam of the updaters' status message.
inline constexpr uint32_t UPDATER_STATUS_SUCCESS = 1;
inline constexpr uint32_t UPDATER_STATUS_NO_DEVICE = 2;
inline constexpr uint32_t UPDATER_STATUS_FAILED = 3;
inline constexpr uint32_t UPDATER_STATUS_PROGRESS = 4;  // lParam: percent 0-100
inline constexpr uint32_t UPDATER_STATUS_FINISHED = 5;  // the updater is done and closes

#pragma once
// The capture thread: the one place where Corvun learns that a device was plugged in or
// pulled out. Every cycle it lists the present HID interfaces while a slot is free, binds
// each interface the catalogue accepts to a slot of the main window's working tables and
// sends WM_DEVICE_ARRIVED; it then probes every bound slot and sends WM_DEVICE_REMOVED for
// each one whose device went away. Both are sent, so the main window's handlers run while
// the thread waits. After its first pass it posts the brand message once.
#include <cstdint>
#include <functional>

#include "platform/base/event.h"
#include "platform/winmsg/messages.h"

class DeviceSlotTables;

// The pause between two cycles, spent waiting on the stop event.
inline constexpr uint32_t CAPTURE_POLL_MS = 100;
// A failing enumeration is logged about once in this time while it keeps failing.
inline constexpr uint32_t ENUMERATION_ERROR_LOG_INTERVAL_MS = 10000;

struct DeviceCaptureContext {
    tolv::Hwnd mainWindow = tolv::kNullHwnd;
    // Manual-reset; the starter resets it before the thread starts, so an early stop is kept.
    tolv::Event* stopEvent = nullptr;
    DeviceSlotTables* slots = nullptr;  // the main window's working tables
    uint32_t pollMs = CAPTURE_POLL_MS;
    // Called on the thread at the end of every cycle, for observers that wait for a pass.
    std::function<void()> afterCycle;
};

// The thread procedure; returns once the stop event is set (or its wait fails).
void DeviceCaptureThread(DeviceCaptureContext& context);

#include "catalogue/device_capture.h"

#include <optional>
#include <string>

#include "app/window_messages.h"
#include "catalogue/device_path.h"
#include "catalogue/device_slots.h"
#include "core/diagnostics.h"
#include "core/usb_hid_comm.h"
#include "platform/base/clock.h"
#include "platform/hid/hid.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"

namespace {

constexpr uint32_t kStopPollMs = 1;

bool Stopping(tolv::Event& stop) { return stop.IsSet(); }

// Binds one listed path when the catalogue accepts it; the main window has connected the
// page by the time the arrival send returns. True when the path is settled (bound, or no slot
// of its numbers is free); false when a later pass should try it again.
bool MatchPath(const wchar_t* path, DeviceSlotTables& slots, CUsbHidComm& channel, tolv::Hwnd mainWindow) {
    HidDeviceId candidate;
    candidate.Path = path;
    candidate.VendorId = ParseVidFromPath(candidate.Path);
    candidate.ProductId = ParsePidFromPath(candidate.Path);
    candidate.InterfaceNumber = ParseInterfaceFromPath(candidate.Path);
    candidate.CollectionNumber = ParseCollectionFromPath(candidate.Path);
    // A bound interface would only be opened to be turned away by its path; an idle cycle
    // then opens nothing but the probes.
    if (slots.IsBound(candidate.Path) || !slots.FindFreeDeviceSlot(candidate)) return true;

    HidInterface& hid = channel.WiredInterface();
    if (hid.OpenPath(path, true, true, true, false) != 1) return false;  // tried again next pass
    // The device's own word on its identity and usage; the path numbers stay as listed.
    candidate.VendorId = hid.Attributes().VendorID;
    candidate.ProductId = hid.Attributes().ProductID;
    candidate.UsagePage = hid.Caps().UsagePage;
    candidate.Usage = hid.Caps().Usage;

    size_t slot = 0;
    const bool bound = slots.CheckDeviceAndReadId(candidate, channel) && slots.ClaimDeviceSlot(candidate, slot);
    if (bound) tolv::SendMessage(mainWindow, WM_DEVICE_ARRIVED, slot, 0);
    hid.ClosePath();
    return bound;
}

// Opens the path with no access rights, which leaves the page's own handles alone and sends
// nothing to the device: it only asks whether the device is still there.
bool StillPresent(const std::wstring& path) {
    tolv::hid::OpenFlags probe;
    probe.read = false;
    probe.write = false;
    std::string error;
    return tolv::hid::Device::Open(path, probe, error) != nullptr;
}

}  // namespace

void DeviceCaptureThread(DeviceCaptureContext& context) {
    tolv::Event& stop = *context.stopEvent;
    DeviceSlotTables& slots = *context.slots;
    CUsbHidComm channel;  // default state: wired, not opened
    HidInterface& hid = channel.WiredInterface();
    const uint32_t brandMessage = tolv::RegisterWindowMessage(BRAND_MESSAGE_NAME);
    bool firstPass = true;
    // The back end's listing generation of the last listing that left no path to try again;
    // while the generation stays, listing again would bind nothing, so the pass skips it.
    std::optional<uint64_t> settledGeneration;
    bool enumerationFailing = false;
    uint32_t enumerationLoggedAt = 0;

    for (;;) {
        if (stop.Wait(kStopPollMs) != tolv::WaitResult::TimedOut) break;

        // Read before the listing, so that whatever comes during it changes the generation.
        const std::optional<uint64_t> generation = tolv::hid::InterfaceListGeneration();
        const bool unchanged = generation && generation == settledGeneration;
        if (!slots.AllDeviceSlotsTaken() && !unchanged) {
            settledGeneration.reset();
            if (hid.EnumeratePaths() != 1) {
                // Hot-plug must survive a listing that fails once: log it (not every cycle)
                // and list again next cycle.
                const uint32_t now = tolv::GetTickCount();
                if (!enumerationFailing || uint32_t(now - enumerationLoggedAt) >= ENUMERATION_ERROR_LOG_INTERVAL_MS) {
                    WriteLog("EnumerateHidPaths error ");
                    DebugOut(L"capture thread: the HID interfaces could not be listed; trying again");
                    enumerationLoggedAt = now;
                }
                enumerationFailing = true;
            } else {
                enumerationFailing = false;
                bool settled = true;
                const wchar_t* path = hid.NextPath();
                for (; path && *path && !Stopping(stop); path = hid.NextPath()) {
                    settled = MatchPath(path, slots, channel, context.mainWindow) && settled;
                }
                if (settled && !(path && *path)) settledGeneration = generation;
                if (firstPass) {
                    firstPass = false;
                    tolv::PostMessage(context.mainWindow, brandMessage, 0, 0);
                }
                hid.FreePathList();
            }
        }

        for (const auto& [index, path] : slots.BoundSlots()) {
            if (StillPresent(path)) continue;
            if (!slots.FreeSlot(index, path)) continue;
            // A freed slot may take a path that an earlier listing had to turn away.
            settledGeneration.reset();
            tolv::SendMessage(context.mainWindow, WM_DEVICE_REMOVED, index, 0);
        }

        if (context.afterCycle) context.afterCycle();
        if (stop.Wait(context.pollMs) != tolv::WaitResult::TimedOut) break;
    }
    DebugOut(L"抓取设备线程设定退出");
}

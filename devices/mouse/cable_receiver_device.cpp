// The mouse's and the keyboard's common page operations: the listening channel's readers and
// threads, the power status and the binding of the function panels.
#include "devices/mouse/cable_receiver_device.h"

#include <array>
#include <string>

#include "app/window_messages.h"
#include "catalogue/device_power.h"
#include "core/diagnostics.h"
#include "devices/mouse/mouse_session.h"
#include "macro/macro_control.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "platform/ui/paint_manager.h"
#include "platform/winmsg/message_loop.h"

namespace {

// The power status the page reads, and where the link flag and the battery level sit.
constexpr size_t kPowerStatusSize = 6;
// Both offsets index the six status bytes. The link byte is overwritten on the PC side before the
// report is passed on; the level byte also travels alone to the main window.
constexpr size_t kPowerLinkByte = 3;
constexpr size_t kPowerLevelByte = 4;

}  // namespace

// ---- the listening channel ----

void CCableReceiverDevice::OpenSyncChannel(const wchar_t* path, int kind) {
    if (!SyncLinks.Handles(kind)) return;
    // The reader is opened before the thread starts, so a successful open is already in place when
    // the thread first looks at the channel.
    OpenSyncReader(ListeningChannel, SyncLinks.IsReceiver(kind), path, SyncInterfaceName);
    StartSyncThread(kind);
}

void CCableReceiverDevice::CloseSyncChannel(int kind) {
    if (!SyncLinks.Handles(kind)) return;
    // The thread is stopped whatever the flag says: a failed open leaves one running too.
    StopSyncThread(kind);
    // The reader is closed only after the stop, because the thread reads through it; the other
    // order would take the channel away from a read still in progress.
    CloseSyncReader(ListeningChannel, SyncLinks.IsReceiver(kind));
}

void CCableReceiverDevice::ReopenSyncChannel(const wchar_t* path, int kind) {
    if (!SyncLinks.Handles(kind)) return;
    CloseSyncChannel(kind);
    OpenSyncChannel(path, kind);
}

void CCableReceiverDevice::StartSyncThread(int kind) {
    if (!SyncLinks.Handles(kind)) return;
    // Codes go to this page's window, named here on the UI thread.
    tolv::ui::CPaintManagerUI* pm = GetManager();
    // The target is set before the start, so the first code a new thread hands over already has a
    // window to go to. Without a paint manager the target is the null window with timer owner 0.
    SyncCodes->SetTarget(pm ? pm->GetPaintWindow() : tolv::kNullHwnd, pm ? GetTimerOwner() : 0);
    // The body is built here with the model index passed by value, so the thread need not read
    // that field from the page.
    SyncLinks.Start(kind, SyncThreadBody(ModelIndex));
}

void CCableReceiverDevice::StopSyncThread(int kind) { SyncLinks.Stop(kind); }

bool CCableReceiverDevice::IsSyncThreadRunning(int kind) const { return SyncLinks.Running(kind); }

void CCableReceiverDevice::FinishSyncThreads() { SyncLinks.Finish(); }

void CCableReceiverDevice::DoEvent(tolv::ui::TEventUI& event) {
    if (event.Type == tolv::ui::UIEVENT_TIMER && event.wParam == TIMER_ID_SYNC_CODES) {
        // The timer is killed before the codes are taken: one set again while they are being
        // handled then survives for the next round.
        if (tolv::ui::CPaintManagerUI* pm = GetManager()) pm->KillTimer(this, TIMER_ID_SYNC_CODES);
        TakeSyncCodes();
        return;
    }
    CQuandrelUSBDevice::DoEvent(event);
}

// ---- power and link ----

void CCableReceiverDevice::PollPowerStatus() { ReadPowerStatus(); }

void CCableReceiverDevice::ReadPowerStatus() {
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened() || IsPowerPollingPaused() || !channel.IsDeviceReachable()) return;
    // Zeroed first, so a byte the read does not fill is 0 rather than whatever the stack held.
    std::array<uint8_t, kPowerStatusSize> status{};
    const int result = channel.ReadStatus(status.data(), uint32_t(status.size()), 0);
    if (result != HID_OK) {
        DebugOut(L"ReadPowerStatus: the power status was not read, result " + std::to_wstring(result));
        return;
    }
    // The link flag comes from the channel's own mode, not from the device's answer, and must be
    // set before the indicator gets the bytes.
    status[kPowerLinkByte] = channel.IsReceiverMode() ? 1 : 0;
    if (PowerWidget) PowerWidget->SetPowerReport(status.data(), status.size());
    tolv::SendMessage(MainWindow, WM_DEVICE_POWER_STATUS, status[kPowerLevelByte], 0);
}

bool CCableReceiverDevice::IsWirelessOnline() {
    CUsbHidComm& channel = CommandChannel;
    return channel.IsOpened() && channel.IsReceiverMode() && channel.IsDeviceReachable();
}

void CCableReceiverDevice::LoadNameLists() { ReadNameLists(L"macro.config"); }

// ---- the settings block ----

int CCableReceiverDevice::WriteSettingsBlock(int profile, std::span<const uint8_t> block, uint32_t stride, int quiet) {
    // The block lands at profile x stride: profile 2 with a stride of 128 starts at byte 256. The
    // profile must not be negative, since the cast to unsigned would turn it into a huge offset.
    const int result = mouse_io::WriteInBatch(CommandChannel, [&] {
        return CommandChannel.WriteBlock(block.data(), uint32_t(block.size()), uint32_t(profile) * stride);
    });
    if (result != HID_OK) {
        DebugOut(L"WriteSettings: the settings block of profile " + std::to_wstring(profile) +
                 L" was not written, result " + std::to_wstring(result));
        return result;
    }
    if (!quiet) tolv::SendMessage(MainWindow, WM_DEVICE_SETTINGS_WRITTEN, 1, 0);
    return HID_OK;
}

// ---- the function panels ----

void CCableReceiverDevice::BindFunctionPanels(int lightKind, int lightLevelMax, int keySetKind, bool mouseKeyOptions,
                                              bool wheelOptions) {
    const tolv::ui::CDuiString userFolder = GetUserProfileFolder();
    // The cast gives null both when the page has no such control and when the control is of
    // another type, so each panel is tested before use.
    LightControlItem = dynamic_cast<CLightControlUI*>(FindPageControl(L"LightControlItem"));
    if (LightControlItem) {
        LightControlItem->SetDeviceKind(lightKind);
        // The names must be loaded before the next call, which passes the light names and their
        // visibility to the panel.
        LoadNameLists();
        LightControlItem->SetLightModes(DefaultLightNames, DefaultLightVisible, lightLevelMax, lightLevelMax);
    }
    MacroPanel = dynamic_cast<CMacroControlUI*>(FindPageControl(L"MacroControlItem"));
    if (MacroPanel) {
        // The folder, model and owner are set before the macros are listed, so the list is made
        // from the user's own folder.
        MacroPanel->SetMacroFolder(userFolder);
        MacroPanel->SetModelIndex(ModelIndex);
        MacroPanel->SetOwnerWindow(MainWindow);
        MacroPanel->LoadMacroList();
    }
    KeySetPanel = dynamic_cast<CKeySetControlUI*>(FindPageControl(L"KeySetControlItem"));
    if (KeySetPanel) {
        KeySetPanel->SetMacroFolder(userFolder);
        KeySetPanel->InitControls();
        KeySetPanel->SetDeviceKind(keySetKind);
        KeySetPanel->ShowKeySetLayout(false);
        KeySetPanel->SetOwnerHwnd(MainWindow);
        KeySetPanel->ResetControls();
        KeySetPanel->ShowMouseKeyOptions(mouseKeyOptions, wheelOptions);
        // This relies on the macro panel having been bound and its list loaded above; without that
        // panel no names are passed on.
        if (MacroPanel) KeySetPanel->SetMacroNames(MacroPanel->GetMacroNames());
    }
}

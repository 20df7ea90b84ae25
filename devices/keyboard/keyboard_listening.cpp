// The keyboard's listening codes (its readers and threads are those of every cable-and-receiver
// page): key codes go to the light engine on the thread, refresh codes arm the device-bar
// entry's re-read timer, profile codes are handed to the UI thread.
#include <mutex>
#include <string>

#include "core/diagnostics.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "platform/ui/paint_manager.h"

namespace {

// The per-thread count of SYNC_CODE_COUNTED codes wraps to 0 above this.
constexpr int kCountedWrap = 3;
constexpr uint16_t kKeyCodeMask = 0xFF;
constexpr uint16_t kCodeKindMask = 0xFF00;
constexpr uint16_t kProfileBits = 0x0F;
constexpr int kValueShift = 4;

}  // namespace

SyncLinkPair::Body CQuandrelKeyboardDevice::SyncThreadBody(int modelIndex) {
    return [this, modelIndex](tolv::Event& stop, bool receiver) {
        if (receiver) {
            DongleSyncThreadProc(stop, modelIndex);
        } else {
            SyncThreadProc(stop, modelIndex);
        }
    };
}

void CQuandrelKeyboardDevice::SyncThreadProc(tolv::Event& stop, int modelIndex) { ListenOnLink(stop, false, modelIndex); }

void CQuandrelKeyboardDevice::DongleSyncThreadProc(tolv::Event& stop, int modelIndex) {
    ListenOnLink(stop, true, modelIndex);
}

// The listening thread. It reaches the page only through atomics (the open flags, the refresh
// target, PendingSyncCode), the code queue and the light engine's key events; what a profile
// code changes on the page happens on the UI thread. Nothing here dispatches through the page's
// vtable: the page's destructors rewrite it while they stop this thread.
void CQuandrelKeyboardDevice::ListenOnLink(tolv::Event& stop, bool receiverLink, int modelIndex) {
    const std::shared_ptr<SyncCodeQueue> codes = SyncCodes;
    int counted = 0;
    ListenForSyncCodes(stop, ListeningChannel, receiverLink, [&](uint16_t code) {
        DebugOut(SYNC_TRACE_REQUEST);
        WriteLog(SyncLogLine(receiverLink, modelIndex, code));
        const uint16_t kind = code & kCodeKindMask;
        if (kind == SYNC_CODE_KEY_DOWN) {
            CQuandrelKeyboardDevice::OnDeviceKeyEvent(code & kKeyCodeMask, KEY_EVENT_PRESS);
        } else if (kind == SYNC_CODE_KEY_UP) {
            CQuandrelKeyboardDevice::OnDeviceKeyEvent(code & kKeyCodeMask, KEY_EVENT_RELEASE);
        } else if (code == SYNC_CODE_REFRESH || code == SYNC_CODE_RELOAD) {
            DebugOut(SYNC_TRACE_REFRESH);
            if (code == SYNC_CODE_RELOAD) PendingSyncCode.store(SYNC_CODE_RELOAD);
            if (!RequestRefresh(SYNC_REFRESH_DELAY_MS)) {
                DebugOut(L"Keyboard listening thread: the page is in no device bar; the settings are not re-read");
            }
        } else if (code == SYNC_CODE_COUNTED) {
            if (++counted > kCountedWrap) counted = 0;
        } else if (code > SYNC_CODE_RELOAD && (kind == SYNC_CODE_PROFILE || kind == SYNC_CODE_PROFILE_EX)) {
            if (!codes->Push(code, receiverLink)) {
                DebugOut(L"Keyboard listening thread: the page is in no window; code " + std::to_wstring(code) +
                         L" is dropped");
            }
        }
    });
    DebugOut(SYNC_TRACE_LEAVING);
}

void CQuandrelKeyboardDevice::TakeSyncCodes() {
    for (const SyncCodeQueue::Entry& entry : SyncCodes->Take()) ApplyProfileSyncCode(entry.code);
}

void CQuandrelKeyboardDevice::ApplyProfileSyncCode(uint16_t code) {
    if (!CommandChannel.IsOpened()) return;
    const uint16_t kind = code & kCodeKindMask;
    if (kind == SYNC_CODE_PROFILE_EX) {
        SettingsRecord[KB_RECORD_PROFILE] = uint8_t(code & kProfileBits);
        SettingsBlock[KB_BYTE_PROFILE_VALUE] = uint8_t((code >> kValueShift) & kProfileBits);
    } else if (kind == SYNC_CODE_PROFILE) {
        SettingsRecord[KB_RECORD_PROFILE] = uint8_t(code & kProfileBits);
    } else {
        return;
    }
    ApplyStateToUi();
}

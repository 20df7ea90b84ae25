#pragma once
// What the mouse and the keyboard pages share: each device is reached on its cable or through
// its receiver, has a notification interface on either link (one listening thread per link,
// codes handed to the UI thread), reports its power status the same way, and binds the same
// lighting, macro and key-assignment panels. Each kind brings its own listening thread body
// (what a code does) and its own handling of the codes on the UI thread. UI thread unless an
// operation says otherwise.
#include <cstdint>
#include <memory>
#include <span>

#include "core/quandrel_usb_device.h"
#include "devices/mouse/mouse_listening.h"

class CKeySetControlUI;
class CMacroControlUI;

class CCableReceiverDevice : public CQuandrelUSBDevice {
public:
    // ---- the listening channel ----
    // Kinds other than the page's cable and receiver kinds do nothing. An open starts the
    // link's listening thread whether the interface opened or not (it then waits until the
    // link is opened); a running thread is stopped first.
    void OpenSyncChannel(const wchar_t* path, int kind);
    // Stops the link's thread (the read it blocks in is cut short) and closes its reader,
    // whatever its open flag says: a failed open leaves a thread running too.
    void CloseSyncChannel(int kind);
    void ReopenSyncChannel(const wchar_t* path, int kind);
    void StartSyncThread(int kind);
    // Signals the thread, cuts its read short and waits SYNC_THREAD_STOP_WAIT_MS; a thread
    // that outlives the wait keeps what it uses and is joined by the next start or by the
    // destructor.
    void StopSyncThread(int kind);
    bool IsSyncThreadRunning(int kind) const;
    // The page's code timer takes the codes the threads handed over; other events go on to the
    // base.
    void DoEvent(tolv::ui::TEventUI& event) override;

    // ---- power and link ----
    // Only while the command channel is open, power polling is not paused and the device is
    // within reach: the 6-byte power status to the battery indicator and, as
    // WM_DEVICE_POWER_STATUS with the battery level, to the main window; byte 3 says whether
    // the device is reached through the receiver. A failed read hands on nothing.
    void ReadPowerStatus();
    void PollPowerStatus() override;
    // Through a receiver only: the channel is open and the device behind it answers.
    bool IsWirelessOnline() override;

    // The macro names of the user's "macro.config", and the light names of the config index.
    void LoadNameLists() override;

    CKeySetControlUI* GetKeySetPanel() const { return KeySetPanel; }
    CMacroControlUI* GetMacroPanel() const { return MacroPanel; }

protected:
    // wiredKind and receiverKind: the device kinds of the cable's and the receiver's
    // notification interfaces; syncInterface names the interface in the trace of a failed open.
    CCableReceiverDevice(int wiredKind, int receiverKind, const wchar_t* syncInterface)
        : SyncLinks(ListeningChannel, wiredKind, receiverKind), SyncInterfaceName(syncInterface) {}

    // The body of a link's listening thread, made on the UI thread when the thread starts: it
    // reads the link's reader while it is open and acts on each code, reaching the page only
    // through atomics, the code queue and what the kind makes thread-safe. The body calls the
    // kind's own (non-virtual) procedure, so the thread never dispatches through the page's
    // vtable, which the page's destructors rewrite while they stop the thread.
    virtual SyncLinkPair::Body SyncThreadBody(int modelIndex) = 0;
    // UI thread: the codes the threads handed over, oldest first.
    virtual void TakeSyncCodes() = 0;
    // For destructors: both listening threads ended for good. Each kind calls it before its
    // own members go, since the threads run the kind's body.
    void FinishSyncThreads();

    // The encoded settings block of the profile into the device at profile x stride, in a batch
    // of its own. HID_OK when the device took it, then, unless quiet,
    // WM_DEVICE_SETTINGS_WRITTEN (1, 0) to the main window; otherwise the failing exchange's
    // result (HID_NOT_SENT on a closed channel or a device out of the receiver's reach),
    // traced, and no message.
    int WriteSettingsBlock(int profile, std::span<const uint8_t> block, uint32_t stride, int quiet);

    // The page's lighting panel ("LightControlItem", for lightKind, its brightness and speed
    // sliders up to lightLevelMax, the name lists loaded first), macro panel
    // ("MacroControlItem", the user's macros listed) and key-assignment panel
    // ("KeySetControlItem", for keySetKind, hidden, with the mouse-key and wheel options shown
    // as asked and the macro rows of the macro panel); each one the page lacks is skipped.
    void BindFunctionPanels(int lightKind, int lightLevelMax, int keySetKind, bool mouseKeyOptions,
                            bool wheelOptions);

    CKeySetControlUI* KeySetPanel = nullptr;
    CMacroControlUI* MacroPanel = nullptr;

    // The listening records of the cable and the receiver, and the codes their threads hand
    // to the UI thread.
    SyncLinkPair SyncLinks;
    std::shared_ptr<SyncCodeQueue> SyncCodes = std::make_shared<SyncCodeQueue>();

private:
    const wchar_t* SyncInterfaceName;
};

// The mouse's listening channel: the notification interfaces opened and closed, one listening
// thread per link, the codes decoded, logged and handed to the UI thread.
#include "devices/mouse/mouse_listening.h"

#include <cstdio>
#include <mutex>
#include <string>

#include "core/diagnostics.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "platform/ui/paint_manager.h"

namespace {

constexpr size_t kCodeLowByte = 1, kCodeHighByte = 2;
constexpr const wchar_t* kSyncRequestTest = SYNC_TRACE_REQUEST;
constexpr const wchar_t* kSyncRefreshRequest = SYNC_TRACE_REFRESH;
constexpr const wchar_t* kSyncThreadLeaving = SYNC_TRACE_LEAVING;
constexpr const wchar_t* kThreadEnded = L"线程退出：：对象处于激发状态\n";
constexpr const wchar_t* kThreadTimedOut = L"线程退出：：对象处于非激发状态，超时\n";
// The code timer's period; the kit raises it to its shortest timer.
constexpr unsigned kSyncCodeTimerMs = 1;


}  // namespace

std::string SyncLogLine(bool receiverLink, int modelIndex, uint16_t code) {
    // Long enough for the fixed text with any int and 16-bit code; snprintf would cut and still
    // terminate a longer line.
    char line[96];
    std::snprintf(line, sizeof line, "Device Index=%d %s Model Receive Synchro Command %02x", modelIndex,
                  receiverLink ? "Dongle" : "USB", unsigned(code));
    return line;
}

std::optional<uint16_t> DecodeSyncCode(const HidInputReport& report, bool decoded) {
    if (decoded && !report.data.empty()) {
        const HidData& first = report.data.front();
        // Only the first usage of the first item counts. A usage of 0 is no code, so such a report
        // falls through to its raw bytes.
        if (first.isButtonData && !first.buttonData.usages.empty() && first.buttonData.usages.front() != 0) {
            return first.buttonData.usages.front();
        }
    }
    // Both sizes are tested, the reported length and the buffer itself, because byte 2 is read
    // next; three bytes are the least that carry a code.
    if (report.length <= kCodeHighByte || report.bytes.size() <= kCodeHighByte) return std::nullopt;
    // Bytes 1 and 2 holding 01 and 04 give 0x401, SYNC_CODE_REFRESH.
    return uint16_t(report.bytes[kCodeLowByte] | report.bytes[kCodeHighByte] << 8);
}

void SyncCodeQueue::SetTarget(tolv::Hwnd window, tolv::TimerOwner owner) {
    // Window and owner change under one lock, so Push never pairs a new window with an old owner.
    std::lock_guard lock(mutex_);
    window_ = window;
    owner_ = owner;
}

bool SyncCodeQueue::Push(uint16_t code, bool receiverLink) {
    std::lock_guard lock(mutex_);
    if (window_ == tolv::kNullHwnd || owner_ == 0) return false;
    codes_.push_back({code, receiverLink});
    // One request serves the whole batch: later codes just join the queue until Take clears the
    // flag.
    if (requested_) return true;
    if (!tolv::ui::CPaintManagerUI::PostSetTimer(window_, owner_, TIMER_ID_SYNC_CODES, kSyncCodeTimerMs)) {
        // The code is taken back out, so false means it was not kept. This also holds the rule
        // that codes wait in the queue only while a request is pending.
        codes_.pop_back();
        return false;
    }
    requested_ = true;
    return true;
}

std::vector<SyncCodeQueue::Entry> SyncCodeQueue::Take() {
    std::lock_guard lock(mutex_);
    // The flag is cleared under the same lock that empties the queue. A code pushed afterwards
    // posts a new request and cannot be left waiting without one.
    requested_ = false;
    std::vector<Entry> taken(codes_.begin(), codes_.end());
    codes_.clear();
    return taken;
}

bool StopSyncLink(SyncLink& link, HidInterface& record, uint32_t waitMs) {
    if (!link.started) return true;
    // The stop event is set before the read is cut short, so when the thread comes back from the
    // read its next wait on the event ends the loop instead of starting another read.
    link.thread.StopEvent().Set();
    record.AbortEvent().Set();
    const bool ended = link.thread.Stop(waitMs);
    DebugOut(ended ? kThreadEnded : kThreadTimedOut);
    // After a time-out started stays true, so a later call signals and waits again.
    if (ended) link.started = false;
    return ended;
}

void FinishSyncLink(SyncLink& link, HidInterface& record, std::recursive_mutex& recordLock, uint32_t waitMs) {
    StopSyncLink(link, record, waitMs);
    if (!link.thread.Running()) return;
    {
        std::lock_guard lock(recordLock);
        record.ClosePath();
    }
    // Waits without limit, because the thread's body still uses objects that the calling
    // destructor is about to take down.
    link.thread.Stop(tolv::kInfinite);
    link.started = false;
}

bool OpenSyncReader(CUsbHidComm& channel, bool receiverLink, const wchar_t* path, const wchar_t* what) {
    std::lock_guard lock(receiverLink ? channel.SecondLock() : channel.IoLock());
    HidInterface& record = receiverLink ? channel.ReceiverInterface() : channel.WiredInterface();
    // The record is reused for each opening, so the old path goes first, under the link's own
    // lock.
    record.ClosePath();
    // The flag says whether this opening holds: a failed one leaves the link closed.
    const bool opened = record.OpenPath(path, true, true, true, false) == 1;
    if (receiverLink) {
        // Set only after OpenPath has returned: the listening thread polls this flag without the
        // lock and starts reading once it is true.
        channel.SetReceiverMode(opened);
    } else {
        channel.SetOpened(opened);
    }
    if (!opened) {
        // A null path is replaced by an empty text, since a wstring must not be built from a null
        // pointer.
        DebugOut(L"OpenSyncChannel: " + std::wstring(what) + L" " + std::wstring(path ? path : L"") +
                 L" did not open; its listening thread waits until it does");
    }
    return opened;
}

void CloseSyncReader(CUsbHidComm& channel, bool receiverLink) {
    std::lock_guard lock(receiverLink ? channel.SecondLock() : channel.IoLock());
    if (receiverLink) {
        // The flag goes down before the path is closed, so the listening thread does not begin a
        // new read on the strength of an outdated flag once closing is under way.
        channel.SetReceiverMode(false);
        channel.ReceiverInterface().ClosePath();
    } else {
        channel.SetOpened(false);
        channel.WiredInterface().ClosePath();
    }
}

bool IsSyncReaderOpen(CUsbHidComm& channel, bool receiverLink) {
    return receiverLink ? channel.IsReceiverMode() : channel.IsOpened();
}

void ListenForSyncCodes(tolv::Event& stop, CUsbHidComm& channel, bool receiverLink,
                        const std::function<void(uint16_t)>& onCode) {
    HidInterface& record = receiverLink ? channel.ReceiverInterface() : channel.WiredInterface();
    HidInputReport report;
    // The wait is both the stop test and the pause: with the link closed the loop looks again
    // about every millisecond instead of spinning. Any result but a time-out ends it.
    while (stop.Wait(1) == tolv::WaitResult::TimedOut) {
        if (!IsSyncReaderOpen(channel, receiverLink)) continue;
        // The report object is reused between reads, so decoded tells DecodeSyncCode whether its
        // items belong to this read.
        const bool decoded = record.ReadInputReport(report, tolv::kInfinite);
        if (report.length == 0) continue;  // failed, aborted or closed
        const std::optional<uint16_t> code = DecodeSyncCode(report, decoded);
        if (!code) {
            DebugOut(L"Listening thread: a report of " + std::to_wstring(report.length) +
                     L" bytes carries no code; it is ignored");
            continue;
        }
        // Runs on the listening thread; the next report is not read until it returns.
        onCode(*code);
    }
}

SyncLink* SyncLinkPair::LinkOf(int kind) {
    if (kind == wiredKind_) return &wired_;
    if (kind == receiverKind_) return &receiver_;
    return nullptr;
}

HidInterface& SyncLinkPair::RecordOf(int kind) {
    // Any kind but the receiver's gets the cable's record, so a caller checks the kind with LinkOf
    // first.
    return IsReceiver(kind) ? channel_.ReceiverInterface() : channel_.WiredInterface();
}

void SyncLinkPair::Start(int kind, const Body& body) {
    SyncLink* link = LinkOf(kind);
    if (!link) return;
    Stop(kind);
    if (link->thread.Running()) link->thread.Stop(tolv::kInfinite);
    // Needed after a timed-out Stop, which leaves the flag set although the join has since ended
    // the thread.
    link->started = false;
    const bool receiver = IsReceiver(kind);
    // The body is copied into the thread's function, so the caller's Body need not outlive this
    // call.
    link->started = link->thread.Start([body, receiver](tolv::Event& stop) { body(stop, receiver); });
}

void SyncLinkPair::Stop(int kind) {
    if (SyncLink* link = LinkOf(kind)) StopSyncLink(*link, RecordOf(kind), SYNC_THREAD_STOP_WAIT_MS);
}

bool SyncLinkPair::Running(int kind) const {
    // Asks the thread itself, not the started flag, which can still be true after a late end.
    if (kind == wiredKind_) return wired_.thread.Running();
    if (kind == receiverKind_) return receiver_.thread.Running();
    return false;
}

void SyncLinkPair::Finish() {
    FinishSyncLink(wired_, channel_.WiredInterface(), channel_.IoLock(), SYNC_THREAD_STOP_WAIT_MS);
    FinishSyncLink(receiver_, channel_.ReceiverInterface(), channel_.SecondLock(), SYNC_THREAD_STOP_WAIT_MS);
}

// ---- the mouse's listening codes ----

SyncLinkPair::Body CQuandrelMouseDevice::SyncThreadBody(int modelIndex) {
    // Captures the page by pointer, so the page must outlive the thread; the model index is a copy
    // and stays what it was at the start.
    return [this, modelIndex](tolv::Event& stop, bool receiver) { SyncThreadProc(stop, receiver, modelIndex); };
}

// The listening thread: reads the link's record while the link is open and hands on each code.
// It reaches the page only through atomics (the open flags, the refresh target) and the code
// queue; everything a code changes on the page happens on the UI thread.
void CQuandrelMouseDevice::SyncThreadProc(tolv::Event& stop, bool receiverLink, int modelIndex) {
    // The thread's own share keeps the queue alive until the thread is done with it.
    const std::shared_ptr<SyncCodeQueue> codes = SyncCodes;
    ListenForSyncCodes(stop, ListeningChannel, receiverLink, [&](uint16_t code) {
        if (receiverLink) DebugOut(kSyncRequestTest);
        WriteLog(SyncLogLine(receiverLink, modelIndex, code));
        if (!receiverLink) DebugOut(kSyncRequestTest);
        // The two re-read codes bypass the queue. Higher codes such as 0x403 are queued for the UI
        // thread, while those below 0x401 are logged and go no further.
        if (code == SYNC_CODE_REFRESH || code == SYNC_CODE_RELOAD) {
            DebugOut(kSyncRefreshRequest);
            if (!RequestRefresh(SYNC_REFRESH_DELAY_MS)) {
                DebugOut(L"Listening thread: the page is in no device bar; the settings are not re-read");
            }
        } else if (code > SYNC_CODE_RELOAD && !codes->Push(code, receiverLink)) {
            DebugOut(L"Listening thread: the page is in no window; code " + std::to_wstring(code) + L" is dropped");
        }
    });
    DebugOut(kSyncThreadLeaving);
}

void CQuandrelMouseDevice::TakeSyncCodes() {
    // Take empties the queue before the first code is applied, so codes that arrive during the
    // loop form the next batch.
    for (const SyncCodeQueue::Entry& entry : SyncCodes->Take()) {
        // The starlight code restarts the effect only from the cable; through the receiver it goes
        // the way of the other codes.
        if (entry.code == SYNC_CODE_STARLIGHT && !entry.receiverLink) {
            RestartStarlight();
        } else {
            ApplyProfileSyncCode(entry.code);
        }
    }
}

/*
 * Runs one thread that reads a notification interface and turns refresh codes into a delayed
 * re-read on the page. Open sets the channel's opened flag under the I/O lock and then starts the
 * thread through Start; the Run loop polls that flag and reads only while it is set. Close works
 * in the opposite order, the thread first and then the flag and the path. link_ holds the thread
 * that Start, Stop and the destructor work on.
 */
#include "devices/pad/refresh_listener.h"

#include <string>

#include "core/diagnostics.h"

namespace {

constexpr const wchar_t* kSyncRequestTest = L"接收到自动添加设备的同步信息要求  TEST";
constexpr const wchar_t* kSyncRefreshRequest = L"接收到自动添加设备的同步信息要求";
constexpr const wchar_t* kSyncThreadLeaving = L"MS设备同步线程设定退出";

}  // namespace

// Only the kindName pointer is stored, so its text has to outlive the listener as well.
RefreshListener::RefreshListener(CQuandrelUSBDevice& page, CUsbHidComm& channel, const wchar_t* kindName,
                                 uint32_t refreshDelayMs, uint32_t stopWaitMs)
    : page_(page), channel_(channel), kindName_(kindName), refreshDelayMs_(refreshDelayMs), stopWaitMs_(stopWaitMs) {}

RefreshListener::~RefreshListener() {
    FinishSyncLink(link_, channel_.WiredInterface(), channel_.IoLock(), stopWaitMs_);
}

void RefreshListener::Open(const wchar_t* path) {
    if (channel_.IsOpened()) return;
    {
        // The lock ends with this block, so it is not held while Start waits for an earlier
        // thread.
        std::lock_guard lock(channel_.IoLock());
        HidInterface& record = channel_.WiredInterface();
        record.ClosePath();
        const bool opened = record.OpenPath(path, true, true, true, false) == 1;
        channel_.SetOpened(opened);
        if (!opened)
            DebugOut(std::wstring(L"OpenSyncChannel: the ") + kindName_ + L"'s notification interface " +
                     std::wstring(path ? path : L"") + L" did not open; its listening thread waits until it does");
    }
    Start();
}

void RefreshListener::Close() {
    // Stopped whatever the flag says: a failed open leaves a thread running too.
    Stop();
    std::lock_guard lock(channel_.IoLock());
    channel_.SetOpened(false);
    channel_.WiredInterface().ClosePath();
}

void RefreshListener::Start() {
    // One reader: a running thread is stopped first and, should it outlive the wait, joined.
    Stop();
    if (link_.thread.Running()) link_.thread.Stop(tolv::kInfinite);
    link_.started = link_.thread.Start([this](tolv::Event& stop) { Run(stop); });
}

void RefreshListener::Stop() { StopSyncLink(link_, channel_.WiredInterface(), stopWaitMs_); }

// Reaches the page only through the channel's atomic flag, its record and the refresh target.
void RefreshListener::Run(tolv::Event& stop) {
    HidInterface& record = channel_.WiredInterface();
    HidInputReport report;
    // One wait both watches for the stop and paces the loop, so a thread whose channel is closed
    // looks at the flag again and again without spinning.
    while (stop.Wait(1) == tolv::WaitResult::TimedOut) {
        if (!channel_.IsOpened()) continue;
        const bool decoded = record.ReadInputReport(report, tolv::kInfinite);
        if (report.length == 0) continue;  // failed, aborted or closed
        DebugOut(kSyncRequestTest);
        const std::optional<uint16_t> code = DecodeSyncCode(report, decoded);
        if (!code) continue;
        if (*code != SYNC_CODE_REFRESH) {
            // An empty std::function throws when called, so without a handler the code is dropped
            // here.
            if (otherCode_) otherCode_(*code);
            continue;
        }
        DebugOut(kSyncRefreshRequest);
        if (!page_.RequestRefresh(refreshDelayMs_))
            DebugOut(std::wstring(kindName_) + L" listening thread: the page is in no device bar; the settings are not re-read");
    }
    DebugOut(kSyncThreadLeaving);
}

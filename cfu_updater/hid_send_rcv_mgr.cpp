/*
 * Sends queued reports to one device in order from a background thread, so callers do not wait for
 * the transfer. Queuing copies the report under the queue mutex and signals an event; the thread
 * wakes, takes entries off the front and sends them until the queue is empty. Starting and
 * stopping are serialised by a second mutex, and stopping waits for a send in progress to finish.
 */
#include "cfu_updater/hid_send_rcv_mgr.h"

#include <string>

#include "platform/base/debug_out.h"

CHidSendRcvMgr::~CHidSendRcvMgr() {
    Enable(false);
    std::lock_guard control(controlMutex_);
    if (sender_.joinable()) sender_.join();  // one that ended on a failed send
}

int CHidSendRcvMgr::Enable(bool on) {
    std::lock_guard control(controlMutex_);
    if (on) {
        if (!stopped_.load()) return 0;
        if (sender_.joinable()) sender_.join();
        // Cleared before the thread starts, because SendThread leaves at once when it finds the
        // flag set.
        stopped_.store(false);
        sender_ = std::thread([this] { SendThread(); });
        // Reports queued while the sender was stopped go out now.
        wake_.Set();
        return 0;
    }
    if (stopped_.load()) return 0;
    // Set before the wake, so that the thread finds the flag when its endless wait returns.
    stopped_.store(true);
    wake_.Set();
    if (sender_.joinable()) sender_.join();
    return 0;
}

void CHidSendRcvMgr::QueueReport(const uint8_t* report, uint16_t length, uint8_t kind) {
    if (!report || length == 0) return;
    {
        std::lock_guard lock(mutex_);
        queue_.push_back({std::vector<uint8_t>(report, report + length), kind});
    }
    wake_.Set();
}

size_t CHidSendRcvMgr::QueuedCount() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void CHidSendRcvMgr::SendThread() {
    while (!stopped_.load()) {
        wake_.Wait(tolv::kInfinite);
        // One wake can stand for several reports, so the queue is emptied before waiting again.
        while (!stopped_.load()) {
            Entry entry;
            {
                // Held only to take the entry, not during the send, so a slow device does not
                // block QueueReport.
                std::lock_guard lock(mutex_);
                if (queue_.empty()) break;
                entry = std::move(queue_.front());
                queue_.pop_front();
            }
            const uint16_t length = static_cast<uint16_t>(entry.report.size());
            const int sent = entry.kind == SEND_KIND_FEATURE
                                 ? device_.SetFeatureReport(entry.report.data(), length)
                                 : device_.WriteOutputReport(entry.report.data(), length);
            if (sent != HID_DEVICE_OK) {
                // The sender ends here; say so, or the reports behind this one vanish unseen.
                tolv::OutputDebugText(std::wstring(L"CHidSendRcvMgr: sending the queued ") +
                                      (entry.kind == SEND_KIND_FEATURE ? L"feature" : L"output") + L" report " +
                                      std::to_wstring(entry.report[0]) + L" of " + std::to_wstring(length) +
                                      L" bytes failed; the sender stops with " + std::to_wstring(QueuedCount()) +
                                      L" report(s) still queued");
                return;
            }
        }
    }
}

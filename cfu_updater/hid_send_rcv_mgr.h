#pragma once
// A first-in first-out queue of reports for one endpoint, sent by a thread of its own through
// the endpoint's CHIDDevice.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "cfu_updater/hid_device.h"
#include "platform/base/event.h"

// How a queued report is sent.
inline constexpr uint8_t SEND_KIND_FEATURE = 0;
inline constexpr uint8_t SEND_KIND_OUTPUT = 1;

class CHidSendRcvMgr {
public:
    explicit CHidSendRcvMgr(CHIDDevice& device) : device_(device) {}
    // Stops the sender; reports still queued are dropped.
    ~CHidSendRcvMgr();
    CHidSendRcvMgr(const CHidSendRcvMgr&) = delete;
    CHidSendRcvMgr& operator=(const CHidSendRcvMgr&) = delete;

    // On starts the sender when it is stopped; off stops it and waits for it. Always 0.
    int Enable(bool on);
    // Appends a copy of the report and wakes the sender.
    void QueueReport(const uint8_t* report, uint16_t length, uint8_t kind);
    size_t QueuedCount() const;

private:
    struct Entry {
        std::vector<uint8_t> report;
        uint8_t kind = SEND_KIND_OUTPUT;
    };
    void SendThread();

    CHIDDevice& device_;
    mutable std::mutex mutex_;  // the queue
    std::deque<Entry> queue_;
    tolv::Event wake_{tolv::EventReset::Auto};
    std::atomic<bool> stopped_{true};
    std::mutex controlMutex_;
    std::thread sender_;
};

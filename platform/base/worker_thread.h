#pragma once
// A worker thread that loops until its manual-reset stop event is set.
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>

#include "platform/base/event.h"

namespace tolv {

class WorkerThread {
public:
    // The body runs on the new thread and should return soon after the stop event is set.
    using Body = std::function<void(Event& stop)>;

    WorkerThread() = default;
    // Signals the stop event and joins: nothing the body uses is freed while it still runs.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // False when a thread is already running.
    bool Start(Body body);
    // Signals the stop event and waits up to timeoutMs for the body to return. True when the
    // thread has ended (or never ran). A thread that outlives the wait stays owned by this
    // object and is joined by a later Stop or by the destructor, never abandoned.
    bool Stop(uint32_t timeoutMs);
    bool Running() const;
    Event& StopEvent();
    // Set once the body has returned, so a UI thread can join the worker with
    // WaitServicingMessages and go on handling what the worker sends it meanwhile. Valid
    // until the next Start; never set before the first one.
    Event& FinishedEvent();

private:
    struct Shared {
        Event stop{EventReset::Manual};
        Event finished{EventReset::Manual};
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::thread thread_;
};

}  // namespace tolv

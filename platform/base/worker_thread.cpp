/*
 * Runs a body on one thread at a time and tracks it through a stop and a finished event, which the
 * thread co-owns with the object.
 */
#include "platform/base/worker_thread.h"

namespace tolv {

WorkerThread::~WorkerThread() {
    shared_->stop.Set();
    if (thread_.joinable()) thread_.join();
}

bool WorkerThread::Start(Body body) {
    if (thread_.joinable()) {
        if (!shared_->finished.IsSet()) return false;
        thread_.join();
    }
    // New events for each run, so a stop requested before Start does not affect it. References
    // from StopEvent or FinishedEvent must be fetched again after this.
    shared_ = std::make_shared<Shared>();
    thread_ = std::thread([shared = shared_, body = std::move(body)] {
        body(shared->stop);
        shared->finished.Set();
    });
    return true;
}

bool WorkerThread::Stop(uint32_t timeoutMs) {
    shared_->stop.Set();
    if (!thread_.joinable()) return true;
    if (shared_->finished.Wait(timeoutMs) != WaitResult::Signalled) return false;
    thread_.join();
    return true;
}

bool WorkerThread::Running() const { return thread_.joinable() && !shared_->finished.IsSet(); }

Event& WorkerThread::StopEvent() { return shared_->stop; }

Event& WorkerThread::FinishedEvent() { return shared_->finished; }

}  // namespace tolv

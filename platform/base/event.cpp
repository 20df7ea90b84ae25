/*
 * Implements events on mutexes and condition variables, including waits on several events at once.
 * A waiting thread registers one Waiter with its events, then alternates between trying to take a
 * set event and sleeping until a Set marks the Waiter woken. Set only wakes; the signal is claimed
 * in TryTake, so a woken thread may find it already taken and sleep again. EventPollFd instead
 * stays registered for its whole life and lets Set write to an eventfd. Where both locks are
 * needed, the event's is taken before the waiter's.
 */
#include "platform/base/event.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <sys/eventfd.h>
#include <unistd.h>

namespace tolv {
namespace detail {

// One thread waiting on one or more events; an event that is set wakes its waiters.
struct Waiter {
    std::mutex mutex;
    std::condition_variable wake;
    // Guarded by mutex. It remembers a wake that arrives before the thread sleeps, which the
    // condition variable alone would lose.
    bool woken = false;
    int fd = -1;  // an eventfd to write to as well (EventPollFd), or -1
};

struct EventState {
    std::mutex mutex;
    bool manualReset = false;
    bool signalled = false;
    // Not owned: whoever registers a waiter must remove it before destroying it.
    std::vector<Waiter*> waiters;
};

}  // namespace detail

struct WaitAnyAccess {
    static detail::EventState& State(Event& e) { return *e.state_; }
};

Event::Event(EventReset reset, bool initiallySet) : state_(std::make_shared<detail::EventState>()) {
    state_->manualReset = reset == EventReset::Manual;
    state_->signalled = initiallySet;
}

Event::~Event() = default;

void Event::Set() {
    std::lock_guard lock(state_->mutex);
    state_->signalled = true;
    for (detail::Waiter* w : state_->waiters) {
        // The event's mutex is still held here, and removing a waiter needs that mutex too, so w
        // cannot disappear during the notification.
        std::lock_guard wl(w->mutex);
        w->woken = true;
        w->wake.notify_one();
        if (w->fd >= 0) {
            const uint64_t one = 1;
            // Non-blocking: a full counter is readable already, which is all a poller needs.
            [[maybe_unused]] const ssize_t n = ::write(w->fd, &one, sizeof one);
        }
    }
}

void Event::Reset() {
    std::lock_guard lock(state_->mutex);
    state_->signalled = false;
}

bool Event::IsSet() const {
    std::lock_guard lock(state_->mutex);
    return state_->signalled;
}

WaitResult Event::Wait(uint32_t timeoutMs) {
    Event* self = this;
    return WaitForAny(std::span<Event* const>(&self, 1), timeoutMs).result;
}

namespace {

// Takes the first set event, clearing it when it resets automatically.
bool TryTake(std::span<Event* const> events, size_t& index) {
    for (size_t i = 0; i < events.size(); ++i) {
        detail::EventState& s = WaitAnyAccess::State(*events[i]);
        std::lock_guard lock(s.mutex);
        if (s.signalled) {
            // Cleared under the same lock as the check, so two threads cannot both take one Set of
            // an auto-reset event.
            if (!s.manualReset) s.signalled = false;
            index = i;
            return true;
        }
    }
    return false;
}

void Register(std::span<Event* const> events, detail::Waiter* w, bool add) {
    for (Event* e : events) {
        detail::EventState& s = WaitAnyAccess::State(*e);
        std::lock_guard lock(s.mutex);
        if (add) {
            s.waiters.push_back(w);
        } else {
            // Drops all entries of this waiter, so an event listed twice is already clean after
            // the first pass.
            s.waiters.erase(std::remove(s.waiters.begin(), s.waiters.end(), w), s.waiters.end());
        }
    }
}

}  // namespace

WaitAnyResult WaitForAny(std::span<Event* const> events, uint32_t timeoutMs) {
    if (events.empty() || std::any_of(events.begin(), events.end(), [](Event* e) { return !e; })) {
        return {WaitResult::Failed, 0};
    }
    using Steady = std::chrono::steady_clock;
    const bool infinite = timeoutMs == kInfinite;
    // Fixed once, so wakes that find nothing to take do not lengthen the wait. Unused for an
    // infinite wait.
    const auto deadline = Steady::now() + std::chrono::milliseconds(infinite ? 0 : timeoutMs);

    size_t index = 0;
    if (TryTake(events, index)) return {WaitResult::Signalled, index};
    if (timeoutMs == 0) return {WaitResult::TimedOut, 0};

    detail::Waiter waiter;
    Register(events, &waiter, true);
    WaitAnyResult result{WaitResult::TimedOut, 0};
    for (;;) {
        // Registered before looking, so a Set between the look and the wait is not missed.
        if (TryTake(events, index)) {
            result = {WaitResult::Signalled, index};
            break;
        }
        std::unique_lock lock(waiter.mutex);
        if (infinite) {
            waiter.wake.wait(lock, [&] { return waiter.woken; });
        } else if (!waiter.wake.wait_until(lock, deadline, [&] { return waiter.woken; })) {
            // One last look, for a Set that came right at the deadline. The waiter's lock goes
            // first: Set locks event then waiter, and taking them the other way round here could
            // deadlock.
            lock.unlock();
            if (TryTake(events, index)) result = {WaitResult::Signalled, index};
            break;
        }
        // Cleared before the next look, so a Set after that look marks it again; clearing it later
        // could wipe out a wake.
        waiter.woken = false;
    }
    // The waiter lives on this stack frame, so no event may keep a pointer to it after the return.
    Register(events, &waiter, false);
    return result;
}

EventPollFd::EventPollFd(std::span<Event* const> events) : waiter_(std::make_unique<detail::Waiter>()) {
    for (Event* e : events) {
        if (e) events_.push_back(e);
    }
    if (events_.empty()) return;
    fd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (fd_ < 0) return;
    // Stored before registering, because Set may read it as soon as the waiter is listed.
    waiter_->fd = fd_;
    Register(events_, waiter_.get(), true);
    // An event set before the registration wakes no one: make the descriptor readable for it.
    for (Event* e : events_) {
        if (e->IsSet()) {
            const uint64_t one = 1;
            [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
            break;
        }
    }
}

EventPollFd::~EventPollFd() {
    if (fd_ < 0) return;
    // Removed before the close, so that no Set writes to a closed descriptor or to an unrelated
    // one that reuses its number.
    Register(events_, waiter_.get(), false);
    ::close(fd_);
}

bool EventPollFd::TryTake(size_t& index) {
    if (fd_ >= 0) {
        uint64_t count = 0;
        // One read returns the whole counter and zeroes it, however many Sets added to it; with
        // nothing to read it fails at once instead of blocking.
        [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
    }
    return tolv::TryTake(events_, index);
}

}  // namespace tolv

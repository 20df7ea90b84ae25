#pragma once
// Events in the manner the programs expect of the platform: auto- or manual-reset, waits
// with a time-out in milliseconds, and a wait for any of several events.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tolv {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signalled, TimedOut, Failed };

namespace detail {
struct EventState;
struct Waiter;
}

enum class EventReset { Auto, Manual };

class Event {
public:
    explicit Event(EventReset reset = EventReset::Auto, bool initiallySet = false);
    ~Event();
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Signalled (an auto-reset event is then cleared again) or timed out.
    WaitResult Wait(uint32_t timeoutMs);

private:
    friend struct WaitAnyAccess;
    std::shared_ptr<detail::EventState> state_;
};

struct WaitAnyResult {
    WaitResult result = WaitResult::Failed;
    size_t index = 0;  // which event, when signalled; the lowest index wins
};

// Waits until one of the events is set. Failed for an empty list or a null entry.
WaitAnyResult WaitForAny(std::span<Event* const> events, uint32_t timeoutMs);

// A file descriptor that becomes readable whenever one of the events is set, so that a thread
// waiting in poll() on devices or sockets also wakes for the events. TryTake then takes the
// event the way WaitForAny would (clearing an auto-reset one).
class EventPollFd {
public:
    explicit EventPollFd(std::span<Event* const> events);
    ~EventPollFd();
    EventPollFd(const EventPollFd&) = delete;
    EventPollFd& operator=(const EventPollFd&) = delete;

    // -1 when no descriptor could be made (or no events were given).
    int Fd() const { return fd_; }
    // The first set event, taken; false when none is set. Empties the descriptor first, so a
    // Set that comes after the look makes it readable again.
    bool TryTake(size_t& index);

private:
    std::vector<Event*> events_;
    std::unique_ptr<detail::Waiter> waiter_;
    int fd_ = -1;
};

}  // namespace tolv

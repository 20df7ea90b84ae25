#pragma once
// Events in the manner the programs expect of the platform: auto- or manual-reset, waits
// with a time-out in milliseconds, and a wait for any of several events.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tolv {

inline constexpr uint32_t kInfinite = 0xFFFFFFFFu;

enum class WaitResult { Signalled, TimedOut, Failed };

namespace detail {
struct EventState;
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

}  // namespace tolv

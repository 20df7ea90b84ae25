#pragma once
// One clock for tick counts, local time and every timer of the programs.
// Tests install a ManualClock and advance it, so timers run without waiting.
#include <cstdint>
#include <mutex>

namespace tolv {

struct LocalTime {
    int year = 0;
    int month = 0;   // 1-12
    int day = 0;     // 1-31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps at 2^32 like GetTickCount.
    virtual uint32_t TickCount() = 0;
    // Milliseconds since 1970-01-01 00:00 UTC (negative before it).
    virtual int64_t EpochMs() = 0;
    // The local time of EpochMs().
    LocalTime Now();
    // EpochMs(), but never the same value twice from this clock: a request within the
    // millisecond of the last one gets the next unused millisecond.
    int64_t UniqueEpochMs();

private:
    std::mutex uniqueMutex_;
    int64_t lastUniqueMs_ = INT64_MIN;
};

class SystemClock final : public Clock {
public:
    uint32_t TickCount() override;
    int64_t EpochMs() override;
};

// A clock that moves only when told to. Local time starts at the given moment and
// advances together with the tick count.
class ManualClock final : public Clock {
public:
    explicit ManualClock(LocalTime start = {2024, 3, 7, 9, 5, 3, 7}, uint32_t startTick = 0);
    uint32_t TickCount() override;
    int64_t EpochMs() override;
    void Advance(uint32_t ms);

private:
    std::mutex mutex_;
    uint32_t tick_;
    int64_t startEpochMs_;
    int64_t elapsedMs_ = 0;
};

// The clock everything reads. Never null: the system clock unless a test installed another.
Clock& CurrentClock();
// Installs a clock (null restores the system clock); the caller keeps it alive while installed.
void InstallClock(Clock* clock);

// Local time <-> milliseconds since the epoch, in the machine's time zone. A local time
// the zone cannot convert is taken as UTC.
int64_t ToEpochMs(const LocalTime& t);
LocalTime FromEpochMs(int64_t epochMs);

inline uint32_t GetTickCount() { return CurrentClock().TickCount(); }
inline LocalTime GetLocalTime() { return CurrentClock().Now(); }

// Installs a clock for the lifetime of the object.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) { InstallClock(&clock); }
    ~ScopedClock() { InstallClock(nullptr); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;
};

}  // namespace tolv

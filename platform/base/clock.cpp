/*
 * Converts between epoch milliseconds and local calendar time, and supplies a real clock and a
 * hand-driven one behind one process-wide pointer. CurrentClock reads that pointer, and null in it
 * stands for the built-in system clock. Now and UniqueEpochMs build on the virtual EpochMs, so
 * they work the same for both clocks.
 */
#include "platform/base/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>

namespace tolv {
namespace {

SystemClock g_systemClock;
std::atomic<Clock*> g_clock{nullptr};

}  // namespace

LocalTime FromEpochMs(int64_t epochMs) {
    // Floor, not truncation: 500 ms before the epoch is second -1 plus 500 ms.
    int64_t seconds = epochMs / 1000;
    int64_t ms = epochMs % 1000;
    // Division truncates toward zero: -1500 gives second -1 and remainder -500, which becomes
    // second -2 plus 500 ms. The millisecond field thus stays within 0-999.
    if (ms < 0) {
        ms += 1000;
        --seconds;
    }
    const auto t = static_cast<std::time_t>(seconds);
    std::tm parts{};
    if (!localtime_r(&t, &parts)) return LocalTime{};
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min, parts.tm_sec, static_cast<int>(ms)};
}

int64_t ToEpochMs(const LocalTime& t) {
    std::tm parts{};
    parts.tm_year = t.year - 1900;
    parts.tm_mon = t.month - 1;
    parts.tm_mday = t.day;
    parts.tm_hour = t.hour;
    parts.tm_min = t.minute;
    parts.tm_sec = t.second;
    // A negative value leaves it to mktime to work out whether daylight saving time applies at
    // that moment.
    parts.tm_isdst = -1;
    // mktime answers -1 both for an error and for 1969-12-31 23:59:59 UTC; only an error
    // leaves tm_wday alone.
    parts.tm_wday = -1;
    const std::time_t seconds = std::mktime(&parts);
    if (seconds == static_cast<std::time_t>(-1) && parts.tm_wday == -1) {
        using namespace std::chrono;
        const auto day = sys_days(year_month_day(year(t.year), month(static_cast<unsigned>(t.month)),
                                                 std::chrono::day(static_cast<unsigned>(t.day))));
        return duration_cast<milliseconds>(day.time_since_epoch()).count() +
               ((t.hour * 60LL + t.minute) * 60LL + t.second) * 1000LL + t.millisecond;
    }
    return static_cast<int64_t>(seconds) * 1000 + t.millisecond;
}

LocalTime Clock::Now() { return FromEpochMs(EpochMs()); }

int64_t Clock::UniqueEpochMs() {
    int64_t ms = EpochMs();
    std::lock_guard lock(uniqueMutex_);
    // With 1000 handed out last and the clock still at 1000, this gives 1001, then 1002. If the
    // system time is set back, values go on counting up from the last one.
    if (ms <= lastUniqueMs_) ms = lastUniqueMs_ + 1;
    lastUniqueMs_ = ms;
    return ms;
}

uint32_t SystemClock::TickCount() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; take differences
    // in uint32_t.
    return static_cast<uint32_t>(ms);
}

int64_t SystemClock::EpochMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(LocalTime start, uint32_t startTick)
    : tick_(startTick), startEpochMs_(ToEpochMs(start)) {}

uint32_t ManualClock::TickCount() {
    std::lock_guard lock(mutex_);
    return tick_;
}

int64_t ManualClock::EpochMs() {
    std::lock_guard lock(mutex_);
    return startEpochMs_ + elapsedMs_;
}

void ManualClock::Advance(uint32_t ms) {
    std::lock_guard lock(mutex_);
    tick_ += ms;  // wraps, as the real tick count does
    // Kept in 64 bits apart from the tick, so the local time goes on rising when the tick wraps to
    // 0.
    elapsedMs_ += ms;
}

Clock& CurrentClock() {
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : g_systemClock;
}

// Pairs with the acquire load in CurrentClock: a thread that sees the new pointer also sees the
// clock fully constructed.
void InstallClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace tolv

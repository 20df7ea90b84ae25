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
    const std::time_t seconds = static_cast<std::time_t>(epochMs / 1000);
    std::tm parts{};
    localtime_r(&seconds, &parts);
    return LocalTime{parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                     parts.tm_min, parts.tm_sec, static_cast<int>(epochMs % 1000)};
}

int64_t ToEpochMs(const LocalTime& t) {
    std::tm parts{};
    parts.tm_year = t.year - 1900;
    parts.tm_mon = t.month - 1;
    parts.tm_mday = t.day;
    parts.tm_hour = t.hour;
    parts.tm_min = t.minute;
    parts.tm_sec = t.second;
    parts.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&parts)) * 1000 + t.millisecond;
}

uint32_t SystemClock::TickCount() {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    return static_cast<uint32_t>(ms);
}

LocalTime SystemClock::Now() {
    using namespace std::chrono;
    return FromEpochMs(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

ManualClock::ManualClock(LocalTime start, uint32_t startTick)
    : tick_(startTick), startEpochMs_(ToEpochMs(start)) {}

uint32_t ManualClock::TickCount() {
    std::lock_guard lock(mutex_);
    return tick_;
}

LocalTime ManualClock::Now() {
    std::lock_guard lock(mutex_);
    return FromEpochMs(startEpochMs_ + elapsedMs_);
}

void ManualClock::Advance(uint32_t ms) {
    std::lock_guard lock(mutex_);
    tick_ += ms;  // wraps, as the real tick count does
    elapsedMs_ += ms;
}

Clock& CurrentClock() {
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock ? *clock : g_systemClock;
}

void InstallClock(Clock* clock) { g_clock.store(clock, std::memory_order_release); }

}  // namespace tolv

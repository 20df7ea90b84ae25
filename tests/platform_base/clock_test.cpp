/*
 * Checks the manual clock, which a test installs in place of the system clock: one Advance moves
 * both the tick count and the local time. Calendar times have to survive conversion to epoch
 * milliseconds and back, also before 1970. Installation lasts as long as the ScopedClock, so the
 * global time calls read the manual clock only within that scope.
 */
#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(ManualClock, AdvancesTicksAndLocalTimeTogether) {
    ManualClock clock({2024, 12, 31, 23, 59, 59, 990}, 0xFFFFFFF0u);
    ScopedClock installed(clock);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
    // 0x20 is 32 ms. The ticks start 16 short of 2^32 and end at 16; the local time goes from
    // 59.990 s to 60.022 s, which carries through to the new year and leaves 22 ms.
    clock.Advance(0x20);
    EXPECT_EQ(GetTickCount(), 0x10u) << "the tick count wraps at 2^32";
    const LocalTime t = GetLocalTime();
    EXPECT_EQ(t.year, 2025);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    EXPECT_EQ(t.hour, 0);
    EXPECT_EQ(t.minute, 0);
    EXPECT_EQ(t.second, 0);
    EXPECT_EQ(t.millisecond, 22);
}

TEST(ManualClock, TimesAroundTheEpochReadBackAsSet) {
    // Before 1970 the epoch value is negative, so the split must round down: -500 ms is
    // 23:59:59.500 of the day before, while rounding toward zero would give second 0.
    const LocalTime cases[] = {
        {1969, 12, 31, 23, 59, 59, 500},
        {1969, 12, 31, 23, 59, 59, 0},
        {1969, 12, 31, 23, 59, 59, 999},
        {1970, 1, 1, 0, 0, 0, 0},
        {1900, 3, 1, 12, 0, 0, 1},
    };
    const auto same = [](const LocalTime& a, const LocalTime& b) {
        return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour && a.minute == b.minute &&
               a.second == b.second && a.millisecond == b.millisecond;
    };
    for (const auto& t : cases) {
        ManualClock clock(t);
        const LocalTime back = clock.Now();
        EXPECT_TRUE(same(back, t)) << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":" << t.minute << ":"
                                   << t.second << "." << t.millisecond << " read back as " << back.year << "-"
                                   << back.month << "-" << back.day << " " << back.hour << ":" << back.minute << ":"
                                   << back.second << "." << back.millisecond;
    }
    ManualClock clock({1969, 12, 31, 23, 59, 59, 500});
    EXPECT_EQ(ToEpochMs({1970, 1, 1, 0, 0, 0, 0}) - clock.EpochMs(), 500);
    clock.Advance(500);
    EXPECT_TRUE(same(clock.Now(), FromEpochMs(ToEpochMs({1970, 1, 1, 0, 0, 0, 0}))));
}

TEST(ManualClock, UninstallRestoresSystemClock) {
    ManualClock clock;
    {
        ScopedClock installed(clock);
        EXPECT_EQ(&CurrentClock(), &clock);
    }
    EXPECT_NE(&CurrentClock(), &clock);
    EXPECT_GE(GetLocalTime().year, 2024);
}

}  // namespace
}  // namespace tolv

#include "platform/base/clock.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(ManualClock, AdvancesTicksAndLocalTimeTogether) {
    ManualClock clock({2024, 12, 31, 23, 59, 59, 990}, 0xFFFFFFF0u);
    ScopedClock installed(clock);
    EXPECT_EQ(GetTickCount(), 0xFFFFFFF0u);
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

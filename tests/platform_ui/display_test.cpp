// The headless display loop: it paints what was invalidated, only that, and sleeps between
// events instead of spinning.
#include "platform/ui/display.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/ui/test_driver.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"

namespace tolv::ui {
namespace {

// The button takes 40 by 20 of the 200 by 100 window, so a repaint of it alone gives a rectangle
// that can't be mistaken for a full frame.
constexpr const wchar_t* kSkin =
    L"<Window size=\"200,100\"><HorizontalLayout bkcolor=\"#FF202020\">"
    L"<Button name=\"one\" width=\"40\" height=\"20\" bkcolor=\"#FF404040\"/><Control/></HorizontalLayout></Window>";

class DisplayLoopTest : public ::testing::Test {
protected:
    void SetUp() override { setenv("TOLV_DISPLAY", "headless", 1); }
    void TearDown() override {
        // The first test's hook captures that test's locals by reference, and they are gone by
        // now, so it must not stay installed.
        SetFramePaintedHook({});
        unsetenv("TOLV_DISPLAY");
    }
};

TEST_F(DisplayLoopTest, PaintsTheWholeWindowFirstThenOnlyWhatWasInvalidated) {
    EXPECT_EQ(ChooseDisplayBackend(), DisplayBackend::Headless);
    UiTestWindow window(kSkin);
    ASSERT_TRUE(window.Open(200, 100));
    std::vector<RECT> frames;
    SetFramePaintedHook([&](Hwnd hwnd, const RECT& painted) {
        EXPECT_EQ(hwnd, window.GetHWND());
        frames.push_back(painted);
        // Frame 1 invalidates the button, which has to bring on frame 2; frame 2 posts the quit.
        // The frame is pushed before this check, so the size is already 1 on the first call.
        if (frames.size() == 1) window.GetPaintManager().FindControl(L"one")->Invalidate();
        else PostQuitMessage(3);
    });
    // 3 is the code posted from the second frame, so getting it back shows that the loop ended
    // there.
    EXPECT_EQ(RunDisplayLoop(), 3);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], (RECT{0, 0, 200, 100}));
    const RECT one = window.GetPaintManager().FindControl(L"one")->GetPos();
    EXPECT_EQ(frames[1], one);
    EXPECT_EQ(ActiveDisplayBackend(), DisplayBackend::Headless);  // no loop runs now
}

TEST_F(DisplayLoopTest, IdleLoopSleepsUntilItsTimer) {
    UiTestWindow window(kSkin);
    ASSERT_TRUE(window.Open(200, 100));
    // Only WM_TIMER is marked handled, and it ends the loop; other messages are left unhandled.
    window.onCustomMessage = [](UINT msg, WParam, LParam, bool& handled) -> LResult {
        handled = msg == WM_TIMER;
        if (handled) PostQuitMessage(0);
        return 0;
    };
    ASSERT_NE(SetTimer(window.GetHWND(), 7, 200), 0u);
    // The test compares differences, so counts from before this run don't matter.
    const DisplayCounters before = GetDisplayCounters();
    EXPECT_EQ(RunDisplayLoop(), 0);
    const DisplayCounters after = GetDisplayCounters();
    EXPECT_EQ(after.framesPainted - before.framesPainted, 1u);
    // The first frame, the timer and the quit: a loop that spun would wake thousands of times.
    EXPECT_LE(after.wakeups - before.wakeups, 4u);
    KillTimer(window.GetHWND(), 7);
}

}  // namespace
}  // namespace tolv::ui

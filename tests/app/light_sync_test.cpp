// The shared light effect's steps and tick counting on pages of the base device class, on a
// manual clock; and its thread's idle wait and stop.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/light_sync.h"
#include "app/main_window.h"
#include "app/ring_step.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/light_engine.h"
#include "devices/mouse/light_tables.h"
#include "platform/base/clock.h"
#include "platform/base/worker_thread.h"

namespace {

// Two base-class pages of three LEDs each, both flagged for the effect and with an opened channel,
// so a test starts with every page taking part. The step state and the parameters are reached
// through global getters, so the state is reset on both sides of each test.
class LightSyncTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLightSyncState();
        for (int i = 0; i < 2; ++i) {
            pages_.push_back(std::make_unique<CQuandrelUSBDevice>());
            pages_.back()->SetLedCount(3);
            pages_.back()->SetLightSyncEnabled(1);
            pages_.back()->GetCommandChannel().SetOpened(true);
            mice_.push_back(pages_.back().get());
        }
    }
    void TearDown() override { ResetLightSyncState(); }
    LightSyncPages Pages() { return {mice_, {}, {}, {}}; }
    uint32_t Led(int page = 0, int led = 0) { return mice_[size_t(page)]->GetLedColor(led); }

    tolv::ManualClock clock_;
    // Declared after clock_, so it is destroyed first and the installed clock never dangles.
    tolv::ScopedClock scoped_{clock_};
    std::vector<std::unique_ptr<CQuandrelUSBDevice>> pages_;
    // Plain pointers into pages_, which owns the pages; they go into the first of the four page
    // lists.
    std::vector<CQuandrelUSBDevice*> mice_;
    LightSyncParams& params_ = GetLightSyncParams();
};

// A step past the end lands on 0 and not on the remainder: 190 + 16 = 206 in a ring of 192 gives
// 0, not 14. Backwards, 0 - 1 in a ring of 128 gives 127.
TEST(RingStepTest, WrapsAsBytes) {
    EXPECT_EQ(RingStep(1, 192, 191, 1), 0);
    EXPECT_EQ(RingStep(0, 128, 0, 1), 127);
    EXPECT_EQ(RingStep(1, 192, 190, 16), 0);
    EXPECT_EQ(RingStep(1, 192, 10, 16), 26);
    EXPECT_EQ(RingStep(0, 128, 5, 1), 4);
}

TEST_F(LightSyncTest, ColourWheelComesBackToItsStartAfter192Steps) {
    params_.Brightness.store(4);
    ColorWheelStep(Pages());
    const uint32_t first = Led();
    EXPECT_EQ(first, MakeLedWord(WheelColor(1), 255));
    // The first step already shows wheel position 1, as the position moves before the colour is
    // taken. 191 more steps reach 192, which wraps to 0, and one further step is back at 1.
    for (int i = 0; i < 191; ++i) ColorWheelStep(Pages());
    EXPECT_EQ(Led(), MakeLedWord(WheelColor(0), 255));
    ColorWheelStep(Pages());
    EXPECT_EQ(Led(), first);
    EXPECT_EQ(Led(1, 2), first) << "every LED of every page";
}

TEST_F(LightSyncTest, BreathingBackwardsMovesTheColourAtPhaseOneAndZero) {
    params_.Direction.store(0);
    params_.MultiColor.store(1);
    std::vector<uint8_t> phases;
    std::vector<uint8_t> colours;
    // Backwards from 0 the phase goes to 127 first, so entry i holds 127 - i: entry 126 is phase
    // 1, entry 127 is phase 0 and entry 128 wraps to 127. The colour moves by 16 at each of the
    // phases 1 and 0, giving 16 and then 32.
    for (int i = 0; i < 130; ++i) {
        StepSyncBreathing(Pages());
        phases.push_back(GetLightSyncStepState().BreathPhase);
        colours.push_back(GetLightSyncStepState().BreathColor);
    }
    EXPECT_EQ(phases[0], 127);
    EXPECT_EQ(phases[1], 126);
    EXPECT_EQ(phases[126], 1);
    EXPECT_EQ(phases[127], 0);
    EXPECT_EQ(phases[128], 127);
    EXPECT_EQ(colours[125], 0);
    EXPECT_EQ(colours[126], 16);
    EXPECT_EQ(colours[127], 32);
    EXPECT_EQ(colours[128], 32);
    // Brightness follows the curve: at phase 127 the curve is 0, at phase 64 it is full.
    EXPECT_EQ(LedBrightness(Led()), uint8_t(255 * BreathingCurve[1] / 256));
}

TEST_F(LightSyncTest, BreathingInOneColourUsesTheColourGiven) {
    params_.Direction.store(1);
    params_.Red.store(9);
    params_.Green.store(8);
    params_.Blue.store(7);
    // 64 forward steps reach the peak of the curve. The scaling divides by 256, so even there 255
    // * 255 / 256 gives 254 and not 255.
    for (int i = 0; i < 64; ++i) StepSyncBreathing(Pages());
    EXPECT_EQ(Led(), MakeLedWord(9, 8, 7, uint8_t(255 * 255 / 256)));
}

TEST_F(LightSyncTest, BlinkTogglesByWallTimeHoweverFastTheStepsCome) {
    params_.Speed.store(4);  // 1 tick: 200 ms
    params_.Red.store(200);
    clock_.Advance(1000);
    StepSyncBlink(Pages());
    EXPECT_EQ(Led(), MakeLedWord(200, 0, 0, 255)) << "on at the first step";
    // The clock stands still here, so 50 steps must not toggle anything; the light turns only once
    // 200 ms have gone by since the last toggle, not at 199.
    for (int i = 0; i < 50; ++i) StepSyncBlink(Pages());
    EXPECT_EQ(Led(), MakeLedWord(200, 0, 0, 255));
    clock_.Advance(199);
    StepSyncBlink(Pages());
    EXPECT_EQ(Led(), MakeLedWord(200, 0, 0, 255));
    clock_.Advance(1);
    StepSyncBlink(Pages());
    EXPECT_EQ(Led(), 0u);
    clock_.Advance(199);
    StepSyncBlink(Pages());
    EXPECT_EQ(Led(), 0u);
    clock_.Advance(1);
    StepSyncBlink(Pages());
    EXPECT_EQ(Led(), MakeLedWord(200, 0, 0, 255));
}

TEST_F(LightSyncTest, OnlyFlaggedPagesTakeColoursAndOnlyOpenOnesKeepTheThreadBusy) {
    mice_[1]->SetLightSyncEnabled(0);
    params_.Red.store(1);
    params_.Brightness.store(200);  // beyond the table: full brightness, no read past it
    StepSyncStatic(Pages());
    EXPECT_EQ(Led(0), MakeLedWord(1, 0, 0, 255));
    EXPECT_EQ(Led(1), 0u);

    EXPECT_TRUE(AnyPageTakesPart(Pages()));
    mice_[0]->GetCommandChannel().SetOpened(false);
    EXPECT_FALSE(AnyPageTakesPart(Pages())) << "a closed page alone does not keep the effect running";
    StepSyncOff(Pages());
    EXPECT_EQ(Led(0), 0u) << "but it still gets the colours";
}

TEST_F(LightSyncTest, CounterStepsAtTheSpeedsTicksAndOnlyWhenTimeMoves) {
    params_.EffectType.store(LIGHT_SYNC_COLOR_WHEEL);
    struct Case {
        uint8_t speed;
        int ticks;
    };
    for (const Case c : {Case{0, 8}, Case{1, 6}, Case{2, 4}, Case{3, 2}, Case{4, 1}, Case{250, 1}}) {
        params_.Speed.store(c.speed);
        // A new counter for each speed, so ticks left from the case before cannot shorten this
        // one.
        LightSyncCounter counter(clock_.TickCount());
        int steps = 0;
        int passes = 0;
        // Passes in the same millisecond count nothing.
        for (int i = 0; i < 5; ++i) EXPECT_FALSE(counter.Pass(Pages()));
        // One pass after each clock move is one tick, so the passes needed for a step equal the
        // ticks of the speed. The bound of 100 ends the loop if no step ever comes.
        while (steps == 0 && passes < 100) {
            clock_.Advance(2);
            ++passes;
            if (counter.Pass(Pages())) ++steps;
        }
        EXPECT_EQ(passes, c.ticks) << int(c.speed);
    }
    // An effect type beyond the table runs nothing.
    params_.EffectType.store(9);
    params_.Speed.store(4);
    const uint32_t before = Led();
    LightSyncCounter counter(clock_.TickCount());
    clock_.Advance(2);
    // Pass answers true because a step was due, even though no effect ran and the LEDs kept their
    // colour.
    EXPECT_TRUE(counter.Pass(Pages()));
    EXPECT_EQ(Led(), before);
}

// The thread over a main window without pages: idle, and a stop ends it at once.
TEST(LightSyncThreads, IdleThreadEndsOnItsStopEvent) {
    CMainWnd main;
    // Declared after the window, so the worker is destroyed before the window its thread uses.
    tolv::WorkerThread worker;
    ASSERT_TRUE(worker.Start([&](tolv::Event& stop) { LightSyncThread(WorkerContext{&main, &stop}); }));
    EXPECT_TRUE(worker.Running());
    EXPECT_TRUE(worker.Stop(200)) << "the idle wait is a wait on the stop event";
}

}  // namespace

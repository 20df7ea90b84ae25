// The mouse's light modes on its light thread, one pass at a time on a manual clock: the mode
// and the speed level come from the mouse's light state (the colours from its light record),
// each mode's step and speed row, the user-sequence modes, and every mode run long, after
// every other one, with the values a damaged profile can hold.
#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <thread>
#include <vector>

#include "devices/mouse/quandrel_mouse_device.h"
#include "platform/base/clock.h"
#include "platform/base/event.h"

namespace {

using Mouse = CQuandrelMouseDevice;
using Page = CQuandrelUSBDevice;

class MouseWithLightState : public CQuandrelMouseDevice {
public:
    using CQuandrelMouseDevice::SetMouseLightState;
};

class MouseLightModesTest : public ::testing::Test {
protected:
    MouseLightModesTest() {
        mouse_.GetLightState().SetClock(&clock_);
        mouse_.SetLedCount(16);
        mouse_.GetCommandChannel().SetOpened(true);
        // The record says static red; the thread goes by the light state.
        mouse_.SetLightParameters(MOUSE_LIGHT_STATIC | 1u << 24, 0 | 200u << 8, 0, 0);
    }
    void Select(uint8_t mode, uint8_t speed) {
        MouseLightSettings state;
        state.mode = mode;
        state.speed = speed;
        mouse_.SetMouseLightState(state);
    }
    void Passes(int count) {
        for (int i = 0; i < count; ++i) {
            clock_.Advance(2);
            mouse_.RunLightPass(map_, counter_);
        }
    }

    tolv::ManualClock clock_{{2024, 3, 7, 9, 5, 3, 7}, 1000};
    MouseWithLightState mouse_;
    const LightModeMap& map_ = mouse_.GetLightModeMap();
    LightTickCounter counter_{map_.counting, clock_.TickCount()};
};

TEST(MouseLightModeMap, EachModeRunsItsStepAtItsSpeedRow) {
    struct Row {
        uint8_t mode;
        LightStepFn step;
        LightCadence cadence;
        uint8_t value;
    };
    const Row rows[] = {
        {MOUSE_LIGHT_WAVE, &RunLightStep<Mouse, &Mouse::StepWave>, LightCadence::SpeedRow, 0},
        {MOUSE_LIGHT_BREATHING, &RunLightStep<Page, &Page::StepBreathing>, LightCadence::SpeedRow, 1},
        {MOUSE_LIGHT_COLOUR_WHEEL, &RunLightStep<Page, &Page::StepColorWheel>, LightCadence::SpeedRow, 2},
        {MOUSE_LIGHT_STATIC, &RunLightStep<Page, &Page::StepStaticColor>, LightCadence::SpeedRow, 3},
        {MOUSE_LIGHT_FOUR_COLOUR_BREATHING, &RunLightStep<Page, &Page::StepFourColorBreathing>,
         LightCadence::SpeedRow, 1},
        {MOUSE_LIGHT_FOUR_COLOUR_BLINK, &RunLightStep<Page, &Page::StepBlinkFourColor>, LightCadence::SpeedRow, 13},
        {MOUSE_LIGHT_CHASE, &RunLightStep<Mouse, &Mouse::StepChase>, LightCadence::SpeedRow, 9},
        {MOUSE_LIGHT_OFF, &RunLightStep<Page, &Page::StepLightsOff>, LightCadence::SpeedRow, 10},
        {MOUSE_LIGHT_MUSIC, &RunLightStep<Mouse, &Mouse::StepMusic>, LightCadence::EveryTicks, 2},
        {MOUSE_LIGHT_BLINK, &RunLightStep<Page, &Page::StepBlink>, LightCadence::SpeedRow, 13},
        {MOUSE_LIGHT_STARLIGHT, &RunLightStep<Mouse, &Mouse::StepStarlight>, LightCadence::SpeedRow, 14},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.mode));
        const LightModeRow& row = MouseLightModeMap.RowFor(r.mode);
        EXPECT_EQ(row.step, r.step);
        EXPECT_EQ(row.cadence, r.cadence);
        EXPECT_EQ(row.value, r.value);
    }
    // The second chase is the chase at the common speed values.
    const LightModeRow& alt = MouseLightModeMap.RowFor(MOUSE_LIGHT_CHASE_ALT);
    EXPECT_EQ(alt.step, (&RunLightStep<Mouse, &Mouse::StepChase>));
    ASSERT_EQ(alt.cadence, LightCadence::SpeedRow);
    const uint8_t common[] = {8, 6, 4, 2, 1};
    for (uint8_t speed = 0; speed < 5; ++speed) EXPECT_EQ(SpeedThreshold(MouseSpeedTable, alt.value, speed), common[speed]);
    // Every other mode plays the user sequence on every pass.
    for (uint8_t mode : {4, 5, 6, 12, 16, 200, 255}) {
        const LightModeRow& row = MouseLightModeMap.RowFor(mode);
        EXPECT_EQ(row.step, (&RunLightStep<Page, &Page::StepUserLightSequence>)) << int(mode);
        EXPECT_EQ(row.cadence, LightCadence::EveryPass);
    }
}

TEST_F(MouseLightModesTest, ModeAndSpeedComeFromTheLightState) {
    Select(MOUSE_LIGHT_COLOUR_WHEEL, 1);  // row 2 at speed 1: every 6 ticks
    Passes(12);
    EXPECT_EQ(mouse_.GetLightState().EffectPhase, 2);
    EXPECT_EQ(mouse_.GetLedColor(0), MakeLedWord(ColorWheel[2], 255));

    Select(MOUSE_LIGHT_STATIC, 4);
    Passes(1);
    EXPECT_EQ(mouse_.GetLedColor(2), MakeLedWord(200, 0, 0, 255));
    Select(MOUSE_LIGHT_OFF, 4);
    Passes(1);
    EXPECT_EQ(mouse_.GetLedColor(2), 0u);
}

// How many steps each mode took in a number of counted ticks, seen in the phase it moves.
TEST_F(MouseLightModesTest, StepsArePacedByTheirRows) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t speed;
        int passes;
        uint8_t phase;
    };
    const Case cases[] = {
        {"wave_row0_speed0_every_8", MOUSE_LIGHT_WAVE, 0, 24, 3},
        {"wave_row0_speed4_every_tick", MOUSE_LIGHT_WAVE, 4, 5, 5},
        {"breathing_row1_speed0", MOUSE_LIGHT_BREATHING, 0, 16, 2},
        {"four_colour_breathing_row1_speed2", MOUSE_LIGHT_FOUR_COLOUR_BREATHING, 2, 12, 3},
        {"chase_row9_speed1_every_6", MOUSE_LIGHT_CHASE, 1, 12, 2},
        {"chase_alt_common_speed0_every_8", MOUSE_LIGHT_CHASE_ALT, 0, 16, 2},
        // The bars effect (audio mode 0) moves its phase once a step, every 2 ticks whatever
        // the speed level.
        {"music_every_2_ticks", MOUSE_LIGHT_MUSIC, 0, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mouse_.GetLightState().EffectPhase = 0;
        counter_ = LightTickCounter(map_.counting, clock_.TickCount());
        Select(c.mode, c.speed);
        Passes(c.passes);
        EXPECT_EQ(mouse_.GetLightState().EffectPhase, c.phase);
    }
}

TEST_F(MouseLightModesTest, UserSequenceModesPlayTheSequence) {
    // An empty sequence shows the LEDs off.
    for (uint8_t mode : {uint8_t(4), uint8_t(5), uint8_t(6), uint8_t(12), uint8_t(16), uint8_t(99)}) {
        SCOPED_TRACE(int(mode));
        mouse_.SetLedColor(1, 0x01020304);
        Select(mode, 0);
        Passes(1);
        EXPECT_EQ(mouse_.GetLedColor(1), 0u);
    }
}

// The mouse's starlight starts on the listening thread's call, in the starlight mode only.
TEST_F(MouseLightModesTest, StarlightRestartsOnlyInItsMode) {
    mouse_.SetLightParameters(MOUSE_LIGHT_STATIC, 0, 0, 0);
    mouse_.RestartStarlight();
    EXPECT_EQ(mouse_.GetLightEffects().StarState[3], STAR_IDLE);
    mouse_.SetLightParameters(MOUSE_LIGHT_STARLIGHT | 4u << 16, 10 << 8, 0, 0);
    Select(MOUSE_LIGHT_STARLIGHT, 4);
    mouse_.RestartStarlight();
    Passes(3);
    EXPECT_EQ(mouse_.GetLedColor(3), MakeLedWord(10, 0, 0, ScaleByte(255, 225)));
}

// ---- long runs ----

// The modes the light-mode lists name, the ones the mouse knows beyond them, and bytes no list
// gives.
constexpr uint8_t kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 255};

// A profile's light record and music record, as the main window hands them to the page and a
// damaged or hand-edited file can hold them: any byte for level, speed, direction and colour.
struct ProfileLight {
    uint8_t mode, brightness, speed, direction, multiColor, red, green, blue;
    uint8_t audioMode, sevenColor;
};

class MouseLightRunTest : public ::testing::Test {
protected:
    MouseLightRunTest() {
        mouse_.GetLightState().SetClock(&clock_);
        mouse_.GetLightState().SeedRandom(11);
        mouse_.GetCommandChannel().SetOpened(true);
    }
    // Into the profile document and loaded from it, as the page switches modes.
    void Load(const ProfileLight& p) {
        mouse_.SetLightParameters(uint32_t(p.mode) | uint32_t(p.brightness) << 8 | uint32_t(p.speed) << 16 |
                                      uint32_t(p.direction) << 24,
                                  uint32_t(p.multiColor) | uint32_t(p.red) << 8 | uint32_t(p.green) << 16 |
                                      uint32_t(p.blue) << 24,
                                  0, 0);
        mouse_.SetAudioLightInfo(uint32_t(p.audioMode) | 0xFFu << 8 | 0x80u << 24, 0xFF | uint32_t(p.sevenColor) << 24,
                                 1);
        mouse_.LoadProfileState();
    }
    // Passes with a spectrum now and then (the main window's every third), and the mouse's
    // starlight report.
    void Run(int passes) {
        static constexpr int32_t kSpectra[][9] = {
            {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000},
            {INT_MIN, INT_MAX, -1, 0, 3579140, -3579140, 1, 2003, 600000},
            {0, 0, 0, 0, 0, 0, 0, 0, 0},
            {INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX, INT_MAX},
            {INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN, INT_MIN},
        };
        for (int i = 0; i < passes; ++i) {
            clock_.Advance(i % 7 == 0 ? 1 : 3);
            ASSERT_NE(mouse_.RunLightPass(map_, counter_), LightPass::ChannelClosed);
            if (++fed_ % 3 == 0) mouse_.FeedAudioSpectrum(kSpectra[fed_ / 3 % 5], 500);
            if (fed_ % 997 == 0) mouse_.RestartStarlight();
        }
    }
    ProfileLight Hostile(uint8_t mode, int variant) const {
        const uint8_t v = uint8_t(variant * 37);
        return {mode, uint8_t(255 - v), uint8_t(v | 5), uint8_t(variant & 1), uint8_t(variant >> 1 & 1),
                v, uint8_t(~v), 255, uint8_t(variant % 7), uint8_t(variant & 1)};
    }

    tolv::ManualClock clock_{{2024, 3, 7, 9, 5, 3, 7}, 4000};
    CQuandrelMouseDevice mouse_;
    const LightModeMap& map_ = mouse_.GetLightModeMap();
    LightTickCounter counter_{map_.counting, clock_.TickCount()};
    int fed_ = 0;
};

// Each mode 20,000 passes after each other mode, whose state it takes over, on a page of the
// mouse's 16 LEDs. ASan and UBSan watch every index and every sum.
TEST_F(MouseLightRunTest, EveryModeRunsLongAfterEveryOther) {
    mouse_.SetLedCount(16);
    int variant = 0;
    for (uint8_t to : kModes) {
        for (uint8_t from : kModes) {
            SCOPED_TRACE(testing::Message() << int(from) << " -> " << int(to));
            Load(Hostile(from, ++variant));
            Run(300);
            Load(Hostile(to, ++variant));
            Run(20000);
            if (HasFatalFailure()) return;
        }
    }
}

// Pages with fewer LEDs than the mouse's tables, with none, and with more than the per-LED
// state holds.
TEST_F(MouseLightRunTest, EveryModeOnPagesOfOtherSizes) {
    for (int leds : {0, 5, 15, 170, 200}) {
        mouse_.SetLedCount(leds);
        int variant = 0;
        for (uint8_t mode : kModes) {
            SCOPED_TRACE(testing::Message() << leds << " LEDs, mode " << int(mode));
            Load(Hostile(mode, ++variant));
            Run(1500);
            if (HasFatalFailure()) return;
        }
        ASSERT_EQ(mouse_.GetLightState().LedColorWords.size(), size_t(leds));
    }
}


// ---- beside the light thread ----

// A mouse page whose light thread tells each pass and counts the steps of the music and
// starlight modes.
class SteppingMouse : public CQuandrelMouseDevice {
public:
    using CQuandrelMouseDevice::SetMouseLightState;
    ~SteppingMouse() override { FinishLightThread(); }
    LightSelection GetLightSelection() override {
        const LightSelection selection = CQuandrelMouseDevice::GetLightSelection();
        passed.Set();
        return selection;
    }
    void StepMusic() override {
        CQuandrelMouseDevice::StepMusic();
        ++steps;
    }
    void StepStarlight() override {
        CQuandrelMouseDevice::StepStarlight();
        ++steps;
    }
    tolv::Event passed{tolv::EventReset::Auto};
    std::atomic<int> steps{0};
};

// The audio feed and the painting on the UI thread, the mouse's starlight report on the
// listening thread, and the page's light thread stepping the effects they touch, all at once.
TEST(MouseLightEffectsThreads, FeedStarlightAndPaintingBesideTheLightThread) {
    tolv::ManualClock clock;
    SteppingMouse mouse;
    mouse.GetLightState().SetClock(&clock);
    mouse.SetLedCount(16);
    mouse.GetCommandChannel().SetOpened(true);
    auto select = [&](uint8_t mode) {
        mouse.SetLightParameters(mode | 4u << 16 | 1u << 24, 1, 0, 0);
        MouseLightSettings state;
        state.mode = mode;
        state.speed = 4;
        mouse.SetMouseLightState(state);
    };
    mouse.SetAudioLightInfo(MOUSE_MUSIC_RIPPLE | 40u << 24, 200, 1);
    select(MOUSE_LIGHT_MUSIC);
    mouse.StartLightThread();
    ASSERT_TRUE(mouse.IsLightThreadRunning());

    std::atomic<bool> done{false};
    std::thread listening([&] {
        while (!done) {
            mouse.RestartStarlight();
            std::this_thread::yield();
        }
    });
    const int loud[9] = {2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000, 2000};
    bool passing = true;
    for (int i = 0; i < 400 && passing; ++i) {
        if (i == 200) select(MOUSE_LIGHT_STARLIGHT);
        mouse.FeedAudioSpectrum(loud, 500);
        clock.Advance(2);
        // The second pass from now has seen the clock move on.
        for (int pass = 0; pass < 2 && passing; ++pass)
            passing = mouse.passed.Wait(60000) == tolv::WaitResult::Signalled;
        if (i >= 200) mouse.RenderLights();
        (void)mouse.GetLedColor(7);
    }
    done = true;
    listening.join();
    mouse.StopLightThread();
    ASSERT_TRUE(passing) << "the light thread stopped passing";
    // Every second tick in the music mode, every tick in the starlight.
    EXPECT_GE(mouse.steps, 290);
    // The last restart reached the LEDs in the starlight mode.
    EXPECT_NE(mouse.GetLightEffects().StarState[3], STAR_IDLE);
}

}  // namespace

// The mouse's light modes on its light thread, one pass at a time on a manual clock: the mode
// and the speed level come from the mouse's light state (the colours from its light record),
// each base kernel at its speed row, the modes of the mouse's own kernels drawing nothing, and
// the user-sequence modes.
#include <gtest/gtest.h>

#include "devices/mouse/quandrel_mouse_device.h"
#include "platform/base/clock.h"

namespace {

class MouseWithLightState : public CQuandrelMouseDevice {
public:
    using CQuandrelMouseDevice::SetMouseLightState;
};

class MouseLightModesTest : public ::testing::Test {
protected:
    MouseLightModesTest() {
        mouse_.GetLightState().SetClock(&clock_);
        mouse_.SetLedCount(3);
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

TEST_F(MouseLightModesTest, SpeedRowsOfTheBreathingModes) {
    struct Case {
        const char* name;
        uint8_t mode;
        uint8_t speed;
        int passes;
        uint8_t phase;
    };
    const Case cases[] = {
        {"breathing_row1_speed0", MOUSE_LIGHT_BREATHING, 0, 16, 2},
        {"four_colour_breathing_row1_speed2", MOUSE_LIGHT_FOUR_COLOUR_BREATHING, 2, 12, 3},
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

TEST_F(MouseLightModesTest, OwnKernelModesKeepTheWordsAndOthersPlayTheSequence) {
    for (uint8_t mode : {MOUSE_LIGHT_WAVE, MOUSE_LIGHT_CHASE, MOUSE_LIGHT_MUSIC, MOUSE_LIGHT_STARLIGHT,
                         MOUSE_LIGHT_CHASE_ALT}) {
        SCOPED_TRACE(int(mode));
        mouse_.SetLedColor(1, 0x01020304);
        Select(mode, 4);
        Passes(30);
        EXPECT_EQ(mouse_.GetLedColor(1), 0x01020304u);
    }
    // An empty sequence shows the LEDs off.
    for (uint8_t mode : {uint8_t(4), uint8_t(5), uint8_t(6), uint8_t(12), uint8_t(16), uint8_t(99)}) {
        SCOPED_TRACE(int(mode));
        mouse_.SetLedColor(1, 0x01020304);
        Select(mode, 0);
        Passes(1);
        EXPECT_EQ(mouse_.GetLedColor(1), 0u);
    }
}

}  // namespace

/*
 * Checks the light effects that LightState computes as one colour word per LED, and the free
 * functions that pack such words and turn them into a frame. A test steps one effect a known
 * number of times and compares LedColorWords with words built from the same colour tables and
 * curves. The effects share state such as EffectPhase, EffectColorIndex and BlinkOn, so several
 * tests plant a value another effect could have left behind. Blinking and the length of sequence
 * steps depend on the clock, which the tests move by hand, while other effects count calls.
 * SetLedCount sizes the words and comes before layers are loaded, because loading already draws
 * once.
 */
#include "devices/mouse/light_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

LightInfo Info(uint8_t mode, uint8_t brightness, uint8_t speed, uint8_t direction, uint8_t multiColor, uint8_t red = 0,
               uint8_t green = 0, uint8_t blue = 0) {
    // The values are matched to the fields by position, so the argument order must follow
    // LightInfo. In the calls below the third number is the speed and the fourth the direction.
    return LightInfo{mode, brightness, speed, direction, multiColor, red, green, blue, {}, 0, 0, 0};
}

LightListEntry Entry(uint8_t mode, uint8_t speed, uint8_t multiColor, uint8_t red = 0, uint8_t green = 0,
                     uint8_t blue = 0, uint8_t brightness = 2) {
    LightListEntry entry{};
    entry.mode = mode;
    entry.brightness = brightness;
    entry.speed = speed;
    entry.multiColor = multiColor;
    entry.red = red;
    entry.green = green;
    entry.blue = blue;
    // Marks the entry as in use. A default LightListEntry{} has 0 here, and the layers pass over
    // its LED.
    entry.present = 1;
    return entry;
}

// The time in milliseconds comes before the colour, and the direction comes last. The brightness
// is fixed at 1, which the expected words never reflect: sequence steps are drawn at full or curve
// brightness.
LedEffectStep Step(uint8_t mode, uint8_t speed, uint8_t multiColor, int32_t time, uint8_t red = 0, uint8_t green = 0,
                   uint8_t blue = 0, uint8_t direction = 0) {
    LedEffectStep step{};
    step.light = Info(mode, 1, speed, direction, multiColor, red, green, blue);
    step.time = time;
    return step;
}

uint32_t Word(RgbColor color, uint8_t brightness) { return MakeLedWord(color, brightness); }

class LightEngineTest : public ::testing::Test {
protected:
    // The three LEDs and the mouse settings hold for every test that doesn't change them. The
    // clock is set first, so nothing is timed against another one.
    explicit LightEngineTest(LightKindSettings settings = MOUSE_LIGHT_SETTINGS) : light(settings) {
        light.SetClock(&clock);
        light.SetLedCount(3);
    }

    // The words of every LED, which the base kernels keep equal.
    void ExpectAll(uint32_t word, const char* where) {
        for (size_t i = 0; i < light.LedColorWords.size(); ++i)
            EXPECT_EQ(light.LedColorWords[i], word) << where << ", LED " << i;
    }

    // Declared before the state that points to it, so it is destroyed after it. The start at
    // 100000 ms is far beyond the longest blink period of 1600 ms, so the first blink step of a
    // fresh state toggles at once.
    tolv::ManualClock clock{{2024, 3, 7, 9, 5, 3, 7}, 100000};
    LightState light;
};

TEST(StepPhase, WrapsAroundBothWays) {
    struct Case {
        uint8_t direction, limit, value, step, result;
    };
    // Direction 1 adds the step and gives 0 once the limit is reached or passed: 188 + 6 = 194
    // gives 0 for limit 192. Direction 0 subtracts, and gives limit minus step when the result
    // would be below 0 or still outside the range: 3 - 6 gives 186, and 200 - 1 gives 191.
    const Case cases[] = {
        {1, 192, 191, 1, 0},   {0, 192, 0, 1, 191}, {0, 128, 0, 1, 127}, {1, 128, 127, 1, 0},
        {0, 9, 0, 1, 8},       {1, 192, 200, 1, 0}, {1, 192, 5, 1, 6},   {0, 192, 5, 1, 4},
        {0, 192, 200, 1, 191}, {1, 192, 188, 6, 0}, {0, 192, 3, 6, 186}, {1, 96, 95, 1, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StepPhase(c.direction, c.limit, c.value, c.step), c.result)
            << int(c.direction) << ", " << int(c.limit) << ", " << int(c.value) << ", " << int(c.step);
}

TEST(StepPhase, FullTurnsVisitEveryValueOnce) {
    uint8_t forward = 0, backward = 0;
    std::vector<int> seenForward(192), seenBackward(192);
    for (int i = 0; i < 192; ++i) {
        forward = StepPhase(1, 192, forward, 1);
        backward = StepPhase(0, 192, backward, 1);
        ++seenForward[forward];
        ++seenBackward[backward];
        // The first step down from 0 must land on 191, not on the 255 that plain uint8_t
        // arithmetic would give.
        if (i == 0) {
            EXPECT_EQ(backward, 191);
        }
    }
    EXPECT_EQ(forward, 0);
    EXPECT_EQ(backward, 0);
    // Each direction passes through a value once, so the two counts add up to 2.
    for (int v = 0; v < 192; ++v) EXPECT_EQ(seenForward[v] + seenBackward[v], 2) << v;
}

TEST(LedWord, PackingForFrameButtonsAndFrames) {
    const uint32_t word = MakeLedWord(0x11, 0x22, 0x33, 0x80);
    // Red is the lowest byte, then green and blue, with the brightness on top. The button word
    // drops the brightness and swaps green and blue.
    EXPECT_EQ(word, 0x80332211u);
    EXPECT_EQ(ButtonColorWord(word), 0x223311u);  // red | blue << 8 | green << 16
    EXPECT_EQ(LedBrightness(word), 0x80);
}

TEST_F(LightEngineTest, BreathingForwardRisesThenChangesColourAfterPhase127) {
    const LightInfo info = Info(1, 2, 0, 1, 0, 10, 20, 30);
    // Phases 1, 2, 3: brightness = curve x 255 >> 8.
    const uint8_t expected[] = {0, 1, 2};
    for (uint8_t b : expected) {
        // The phase moves before the LEDs are drawn, so the first call shows phase 1, not 0.
        light.StepBreathing(info);
        ExpectAll(MakeLedWord(10, 20, 30, b), "rising");
    }
    // 61 more calls after the first three reach phase 64, the top of the curve. The peak is 254
    // and not 255 because 255 x 255 >> 8 is 254.
    for (int i = 3; i < 64; ++i) light.StepBreathing(info);
    EXPECT_EQ(light.EffectPhase, 64);
    ExpectAll(MakeLedWord(10, 20, 30, 254), "peak");
    for (int i = 64; i < 127; ++i) light.StepBreathing(info);
    EXPECT_EQ(light.EffectPhase, 127);
    EXPECT_EQ(light.EffectColorIndex, 0);
    // Call 128 closes the breath: the phase goes from 127 to 0 and the colour index moves on by
    // 16, even though this entry shows a single fixed colour.
    light.StepBreathing(info);
    EXPECT_EQ(light.EffectPhase, 0);
    EXPECT_EQ(light.EffectColorIndex, 16);
}

TEST_F(LightEngineTest, BreathingColourfulWalksTheWheelIn16s) {
    const LightInfo info = Info(1, 0, 0, 1, 1);
    light.StepBreathing(info);
    ExpectAll(Word(ColorWheel[0], 0), "first breath");
    // Index after each breath: 16, 32, ..., 192 (read as entry 0), then past 192 back to 0.
    for (int breath = 1; breath <= 13; ++breath) {
        // One call was made before the loop, so each round of 128 ends at phase 1 again, one call
        // after the colour changed.
        for (int i = 0; i < 128; ++i) light.StepBreathing(info);
        const int index = breath == 13 ? 0 : 16 * breath;
        EXPECT_EQ(light.EffectColorIndex, index) << breath;
        // The mask leaves out the brightness byte and compares the colour only. WheelColor is used
        // rather than the table because the index may stand at 192, one past the last entry.
        EXPECT_EQ(light.LedColorWords[0] & 0xFFFFFF, Word(WheelColor(uint8_t(index)), 0) & 0xFFFFFF) << breath;
    }
}

TEST_F(LightEngineTest, BreathingBackwardRunsDownFrom127) {
    const LightInfo info = Info(1, 0, 0, 0, 0, 1, 2, 3);
    // From phase 0 the first backward step goes to 127, the dark end of the curve. With the 127
    // steps that follow, a whole breath is again 128 calls and moves the colour index once.
    light.StepBreathing(info);
    EXPECT_EQ(light.EffectPhase, 127);
    ExpectAll(MakeLedWord(1, 2, 3, 0), "phase 127");
    for (int i = 0; i < 127; ++i) light.StepBreathing(info);
    EXPECT_EQ(light.EffectPhase, 0);
    EXPECT_EQ(light.EffectColorIndex, 16);
}

TEST_F(LightEngineTest, FourColourBreathingChangesColourOnEachBreath) {
    const LightInfo info = Info(7, 0, 0, 1, 0);
    // Index 9 lies outside the table of four colours, so the effect has to bring it back to 0
    // before it reads a colour.
    light.EffectColorIndex = 9;  // left by another kernel
    light.StepFourColorBreathing(info);
    EXPECT_EQ(light.EffectColorIndex, 0);
    ExpectAll(Word(FourColorTable[0], 0), "phase 1");
    for (int breath = 1; breath <= 5; ++breath) {
        for (int i = 0; i < 128; ++i) light.StepFourColorBreathing(info);
        // The fifth breath shows the wrap: after colours 1, 2, 3 and 0 comes 1 again.
        EXPECT_EQ(light.EffectColorIndex, breath % 4) << breath;
        ExpectAll(Word(FourColorTable[breath % 4], 0), "breath");
    }
}

TEST_F(LightEngineTest, StaticColourIsFullBrightnessAtEveryLevel) {
    // The brightness field has no effect here: level 0 isn't dark, and 9, beyond the other levels,
    // changes nothing.
    for (int level : {0, 1, 2, 3, 4, 9}) {
        light.StepStaticColor(Info(3, uint8_t(level), 0, 0, 0, 200, 100, 50));
        ExpectAll(MakeLedWord(200, 100, 50, 255), "static");
    }
}

TEST_F(LightEngineTest, ColourWheelTurnsBothWays) {
    light.StepColorWheel(Info(2, 0, 0, 1, 0));
    ExpectAll(Word(ColorWheel[1], 255), "forward from 0");
    // Puts the phase back to where the forward step began, so both directions are compared from 0.
    // The phase moves before drawing, which is why entry 0 itself is not shown.
    light.EffectPhase = 0;
    light.StepColorWheel(Info(2, 0, 0, 0, 0));
    ExpectAll(Word(ColorWheel[191], 255), "backward from 0");
    light.StepColorWheel(Info(2, 0, 0, 0, 0));
    ExpectAll(Word(ColorWheel[190], 255), "backward");
    // The wheel has 192 entries, so 230 must not be used as an index. The step forward finds it
    // past the limit and starts over at 0.
    light.EffectPhase = 230;  // out of range, left by another kernel
    light.StepColorWheel(Info(2, 0, 0, 1, 0));
    EXPECT_EQ(light.EffectPhase, 0);
}

TEST_F(LightEngineTest, BlinkTogglesByTimeNotByCalls) {
    struct Case {
        uint8_t speed;
        uint32_t period;
    };
    // Speed 7 is past the last level and blinks like speed 4.
    for (const Case& c : {Case{0, 1600}, Case{1, 1200}, Case{2, 800}, Case{3, 400}, Case{4, 200}, Case{7, 200}}) {
        // A fresh state and clock for each speed, because BlinkOn and the time of the last toggle
        // carry over between calls. This clock starts at 0, so nothing toggles on the first call.
        LightState state;
        tolv::ManualClock local({2024, 1, 1, 0, 0, 0, 0}, 0);
        state.SetClock(&local);
        state.SetLedCount(2);
        const LightInfo info = Info(13, 0, c.speed, 0, 0, 9, 8, 7);
        int toggles = 0;
        uint8_t last = state.BlinkOn;
        for (uint32_t t = 0; t < 8000; t += 5) {
            state.StepBlink(info);
            if (state.BlinkOn != last) {
                ++toggles;
                // Each period is a multiple of the 5 ms step, so a toggle must fall exactly on a
                // multiple of it.
                EXPECT_EQ(local.TickCount() % c.period, 0u) << "speed " << int(c.speed);
                last = state.BlinkOn;
            }
            EXPECT_EQ(state.LedColorWords[1], state.BlinkOn ? MakeLedWord(9, 8, 7, 255) : 0u);
            local.Advance(5);
        }
        // The last call is at 7995 ms, so a toggle due at 8000 isn't seen. That makes 7999 / 1600
        // = 4 toggles at speed 0 and 7999 / 200 = 39 at speed 4.
        EXPECT_EQ(toggles, int(7999 / c.period)) << "speed " << int(c.speed);
    }
}

TEST_F(LightEngineTest, BlinkColourfulMovesSixteenEntriesPerToggle) {
    const LightInfo info = Info(13, 0, 2, 0, 1);
    light.StepBlink(info);  // 100000 ms since tick 0: toggles on at once
    EXPECT_EQ(light.BlinkOn, 1);
    ExpectAll(Word(ColorWheel[16], 255), "on");
    // Speed 2 has a period of 800 ms: after 799 the light must stay on, and the next millisecond
    // turns it off.
    clock.Advance(799);
    light.StepBlink(info);
    ExpectAll(Word(ColorWheel[16], 255), "still on");
    clock.Advance(1);
    light.StepBlink(info);
    ExpectAll(0, "off");
    // 176 + 16 = 192 is one past the end of the wheel, so the next toggle has to start over at
    // entry 0.
    light.EffectPhase = 176;
    clock.Advance(800);
    light.StepBlink(info);
    EXPECT_EQ(light.EffectPhase, 0);  // 192 starts over
    ExpectAll(Word(ColorWheel[0], 255), "on again");
}

TEST_F(LightEngineTest, FourColourBlinkStepsThroughTheFourColours) {
    const LightInfo info = Info(8, 0, 4, 0, 0);
    // Far outside the table of four, so the first lit phase must show colour 0 and not read past
    // the table.
    light.EffectPhase = 100;  // left by another kernel
    std::vector<uint32_t> seen;
    for (int i = 0; i < 8; ++i) {
        light.StepBlinkFourColor(info);
        seen.push_back(light.LedColorWords[2]);
        // Exactly one period at speed 4, so each round of the loop toggles once.
        clock.Advance(200);
    }
    // The index moves on by two between one lit phase and the next, so the lit colours alternate
    // between entries 0 and 2.
    const std::vector<uint32_t> expected = {Word(FourColorTable[0], 255), 0, Word(FourColorTable[2], 255), 0,
                                            Word(FourColorTable[0], 255), 0, Word(FourColorTable[2], 255), 0};
    EXPECT_EQ(seen, expected);
}

TEST_F(LightEngineTest, LightsOffAndSingleLedAccess) {
    light.StepStaticColor(Info(3, 0, 0, 0, 0, 1, 1, 1));
    light.StepLightsOff();
    ExpectAll(0, "off");
    light.SetLedColor(2, 0x12345678);
    // With three LEDs the valid indices are 0 to 2. A write to 3 or -1 is dropped, and a read
    // there gives 0 instead of touching memory outside the words.
    light.SetLedColor(3, 0xFFFFFFFF);
    light.SetLedColor(-1, 0xFFFFFFFF);
    EXPECT_EQ(light.GetLedColor(2), 0x12345678u);
    EXPECT_EQ(light.GetLedColor(3), 0u);
    EXPECT_EQ(light.GetLedColor(-1), 0u);
    EXPECT_EQ(light.LedColorWords, (std::vector<uint32_t>{0, 0, 0x12345678}));
}

// Fades LED 5 until it is dark and returns each value on the way, the start and the final 0
// included. The limit of 300 ends the loop if a fade gets stuck; one unit per call from 255 needs
// only 256 values.
std::vector<int> FadeFrom(LightState& light, uint8_t start, uint8_t mode) {
    light.LedIntensity[5] = start;
    std::vector<int> values{start};
    while (light.LedIntensity[5] != 0 && values.size() < 300) {
        light.FadeLed(5, mode);
        values.push_back(light.LedIntensity[5]);
    }
    return values;
}

// Appends the tail of a fade, where the intensity falls by one per call down to 0.
std::vector<int> Then(std::vector<int> head, int from) {
    for (int v = from; v >= 0; --v) head.push_back(v);
    return head;
}

TEST_F(LightEngineTest, FadeSequencesFromFullIntensity) {
    struct Case {
        uint8_t mode;
        std::vector<int> sequence;
    };
    // The braces hold the large steps, and the number after them begins the tail of single steps.
    // In mode 0 the intensity falls by 40 from 255 to 95, then by 30 to 35, by 15 to 20, by 8 to
    // 12, and from there one at a time. Modes 7 and 14 share a sequence.
    const Case cases[] = {
        {0, Then({255, 215, 175, 135, 95, 65, 35, 20, 12}, 11)},
        {11, Then({255, 210, 165, 120, 75, 40, 5}, 4)},
        {29, Then({255, 215, 175, 135, 95, 55, 15}, 14)},
        {7, Then({255, 215, 175, 135, 95, 65, 35, 25, 17, 9}, 8)},
        {14, Then({255, 215, 175, 135, 95, 65, 35, 25, 17, 9}, 8)},
    };
    for (const Case& c : cases) EXPECT_EQ(FadeFrom(light, 255, c.mode), c.sequence) << "mode " << int(c.mode);
}

TEST_F(LightEngineTest, FadeSaturatesAtZeroInsteadOfWrapping) {
    struct Case {
        const char* name;
        uint8_t start, mode, next;
    };
    // The intensity is a uint8_t, so taking 35 from 33 without a check would give 254 and light a
    // nearly dark LED to almost full. The row for mode 0 shows a step that needs no such limit: 20
    // - 8 = 12.
    const Case cases[] = {
        {"mode 11, bit 4", 20, 11, 0},  {"mode 11, bit 5", 33, 11, 0}, {"mode 11, 35 - 35", 35, 11, 0},
        {"mode 29, bit 4", 16, 29, 0},  {"mode 29, bit 5", 40, 29, 10}, {"mode 0 keeps its steps", 20, 0, 12},
        {"at 0 nothing applies", 0, 0, 0},
    };
    for (const Case& c : cases) {
        light.LedIntensity[7] = c.start;
        light.FadeLed(7, c.mode);
        EXPECT_EQ(light.LedIntensity[7], c.next) << c.name;
    }
}

TEST_F(LightEngineTest, FadeIgnoresLedsBeyondThePerLedState) {
    // A nonzero value everywhere makes a fade that lands on the wrong LED visible. LED numbers 170
    // and 255 have no intensity of their own and must change nothing.
    light.LedIntensity.fill(200);
    light.FadeLed(170, 0);
    light.FadeLed(255, 0);
    for (uint8_t v : light.LedIntensity) EXPECT_EQ(v, 200);
}

TEST_F(LightEngineTest, TrailRingLightsFirstNinePositionsAndRotates) {
    // Marks at both ends of the range that lights, 0 and 8, and one just past it. Position n of
    // the ring sets LED n to 255; the mark at 9 stays in the ring without lighting anything.
    light.TrailRing[0] = 1;
    light.TrailRing[8] = 1;
    light.TrailRing[9] = 1;
    light.LightTrailRing();
    EXPECT_EQ(light.LedIntensity[0], 255);
    EXPECT_EQ(light.LedIntensity[8], 255);
    EXPECT_EQ(light.LedIntensity[9], 0);

    light.TrailRing = {};
    light.TrailRing[22] = 1;
    light.TrailRing[3] = 1;
    // Direction 1 moves each mark one position up, and the mark at the last position, 22, comes
    // round to 0.
    light.RotateTrailRing(1);
    EXPECT_EQ(light.TrailRing[0], 1);
    EXPECT_EQ(light.TrailRing[4], 1);
    EXPECT_EQ(light.TrailRing[22], 0);
    // Two steps back carry the mark at 0 across the seam to 22 and then 21, and the mark at 4 down
    // to 2.
    light.RotateTrailRing(0);
    light.RotateTrailRing(0);
    EXPECT_EQ(light.TrailRing[22], 0);
    EXPECT_EQ(light.TrailRing[21], 1);
    EXPECT_EQ(light.TrailRing[2], 1);
    // The ring has 23 positions, so 23 steps bring each mark back to where it was.
    for (int i = 0; i < 23; ++i) light.RotateTrailRing(1);  // a full turn
    EXPECT_EQ(light.TrailRing[21], 1);
    EXPECT_EQ(light.TrailRing[2], 1);

    light.ClearLightState();
    EXPECT_EQ(light.TrailRing, decltype(light.TrailRing){});
    EXPECT_EQ(light.LedIntensity, decltype(light.LedIntensity){});
}

TEST_F(LightEngineTest, PartialRotationTouchesOnlyTheFirstMarks) {
    for (size_t i = 0; i < TRAIL_RING_SIZE; ++i) light.TrailRing[i] = uint8_t(i);
    // Only positions 0 to 4 turn: the 4 at their end comes round to the front, and the 5 behind
    // them stays.
    light.RotateTrailRingPart(5, 1);
    EXPECT_EQ((std::vector<uint8_t>(light.TrailRing.begin(), light.TrailRing.begin() + 6)),
              (std::vector<uint8_t>{4, 0, 1, 2, 3, 5}));
    light.RotateTrailRingPart(5, 0);
    light.RotateTrailRingPart(5, 0);
    EXPECT_EQ((std::vector<uint8_t>(light.TrailRing.begin(), light.TrailRing.begin() + 6)),
              (std::vector<uint8_t>{1, 2, 3, 4, 0, 5}));
    // A length past the ring is held at its size, so the 22 from the last position comes to the
    // front and the former first mark, 1, moves to position 1.
    light.RotateTrailRingPart(99, 1);  // the whole ring
    EXPECT_EQ(light.TrailRing[0], 22);
    EXPECT_EQ(light.TrailRing[1], 1);
    const auto before = light.TrailRing;
    // With a length below 2 there is nothing to rotate, and a negative one must not be turned into
    // a huge unsigned count.
    light.RotateTrailRingPart(-4, 1);
    light.RotateTrailRingPart(1, 1);
    EXPECT_EQ(light.TrailRing, before);
}

TEST_F(LightEngineTest, WaveFillSpreadsTheWheelOrTheCurveOverTheLeds) {
    light.SetLedCount(4);
    struct Case {
        const char* name;
        uint8_t direction, phase;
        std::array<int, 4> wheel;  // wheel entries of LEDs 0-3
    };
    // Neighbouring LEDs are 12 wheel entries apart. Direction 0 starts at phase + 1, so phase 191
    // gives 192, which wraps to 0. Direction 1 starts at 192 - phase: phase 10 gives 182, and the
    // next LED is at 194 - 192 = 2. At phase 0 it starts at 191, the last entry.
    const Case cases[] = {
        {"forward from 0", 0, 0, {1, 13, 25, 37}},
        {"forward at the end", 0, 191, {0, 12, 24, 36}},
        {"backward from 0", 1, 0, {191, 11, 23, 35}},
        {"backward", 1, 10, {182, 2, 14, 26}},
    };
    for (const Case& c : cases) {
        light.FillWave(Info(4, 0, 0, c.direction, 1), c.phase);
        for (size_t i = 0; i < 4; ++i) EXPECT_EQ(light.LedColorWords[i], Word(ColorWheel[c.wheel[i]], 255)) << c.name << i;
    }
    // One colour, brightness from the wave curve 12 entries apart, starting 12 after d.
    light.FillWave(Info(4, 0, 0, 0, 0, 5, 6, 7), 0);
    const int curve[] = {13, 25, 37, 49};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(light.LedColorWords[i], MakeLedWord(5, 6, 7, ScaleByte(255, WaveCurve[curve[i]])));
    // Here d is 192 - 100 = 92. The first LED would be at 104, but the wave curve starts over at
    // 96, which gives 8; the fourth is 3 x 12 further on, at 44.
    light.FillWave(Info(4, 0, 0, 1, 0, 5, 6, 7), 100);  // d = 92: curve 8, 20, 32, 44
    EXPECT_EQ(light.LedColorWords[0], MakeLedWord(5, 6, 7, ScaleByte(255, WaveCurve[8])));
    EXPECT_EQ(light.LedColorWords[3], MakeLedWord(5, 6, 7, ScaleByte(255, WaveCurve[44])));
}

TEST_F(LightEngineTest, SequenceFills) {
    light.FillStatic(Info(1, 3, 0, 0, 0, 4, 5, 6));
    ExpectAll(MakeLedWord(4, 5, 6, 255), "static");
    // The second argument is the wheel entry itself; this fill adds no offset, unlike the blink
    // fill.
    light.FillWheelColor(Info(5, 0, 0, 0, 0), 70);
    ExpectAll(Word(ColorWheel[70], 255), "wheel");
    // A colourful breathing step always shows the first colour of the wheel.
    light.FillBreathing(Info(0, 0, 0, 0, 1, 9, 9, 9), 64);
    ExpectAll(Word(ColorWheel[0], 254), "breathing colourful");
    light.FillBreathing(Info(0, 0, 0, 0, 0, 9, 9, 9), 10);
    ExpectAll(MakeLedWord(9, 9, 9, ScaleByte(BreathingCurve[10], 255)), "breathing");
}

// The last argument of FillBlink, not the step's own speed, sets the period. If the step's speed 0
// were used, the LEDs would still be lit after 200 ms.
TEST_F(LightEngineTest, BlinkFillKeepsTheDevicesSpeed) {
    const LightInfo step = Info(2, 0, 0, 0, 1);  // the step's speed 0 would be 1600 ms
    light.FillBlink(step, 20, 4);
    ExpectAll(Word(ColorWheel[34], 255), "on, index phase + 14");
    clock.Advance(199);
    light.FillBlink(step, 21, 4);
    ExpectAll(Word(ColorWheel[34], 255), "still on");
    clock.Advance(1);
    light.FillBlink(step, 22, 4);
    ExpectAll(0, "off after 200 ms");
    clock.Advance(200);
    light.FillBlink(step, 180, 4);
    ExpectAll(Word(ColorWheel[0], 255), "index 194 starts over");
}

TEST_F(LightEngineTest, SequenceEmptyShowsAllLedsOff) {
    // Lit first, so the test can tell LEDs turned off from LEDs never drawn.
    light.StepStaticColor(Info(3, 0, 0, 0, 0, 1, 2, 3));
    light.StepUserLightSequence(Info(4, 0, 0, 0, 0));
    ExpectAll(0, "empty sequence");
}

TEST_F(LightEngineTest, SequenceBreathingStepFillsAtItsThreshold) {
    // The clock never moves in this test, so the step cannot run out.
    light.LoadSequence({Step(0, 0, 0, 100000, 50, 60, 70)});  // pad row 1 at speed 0: every 8th pass
    // Stays visible for the first seven passes, because a pass below the threshold draws nothing
    // and leaves the words as they were.
    light.StepStaticColor(Info(3, 0, 0, 0, 0, 1, 2, 3));
    for (int pass = 1; pass <= 24; ++pass) {
        light.StepUserLightSequence(Info(4, 0, 0, 0, 0));
        const int breaths = pass / 8;
        const uint32_t expected =
            breaths == 0 ? MakeLedWord(1, 2, 3, 255) : MakeLedWord(50, 60, 70, ScaleByte(BreathingCurve[breaths], 255));
        EXPECT_EQ(light.LedColorWords[0], expected) << "pass " << pass;
    }
}

TEST_F(LightEngineTest, SequenceStepModesAndTheirThresholds) {
    struct Case {
        const char* name;
        uint8_t mode, speed, multiColor;
        int passesPerPhase;  // 0: drawn on every pass
    };
    // The number of passes for one phase depends on the step's mode as well as its speed: speed 0
    // takes 10 passes for the colour wheel but 8 for breathing. Speed 40 must be held at the
    // fastest level, since it would otherwise select a threshold outside the table.
    const Case cases[] = {
        {"static, pad row 3", 1, 1, 0, 6},
        {"wave, pad row 4", 4, 3, 1, 2},
        {"colour wheel, keyboard row 2", 5, 0, 0, 10},
        {"colour wheel fastest", 5, 4, 0, 1},
        {"speed from a file beyond 4", 5, 40, 0, 1},
    };
    for (const Case& c : cases) {
        LightState state;
        state.SetClock(&clock);
        state.SetLedCount(2);
        state.LoadSequence({Step(c.mode, c.speed, c.multiColor, 100000, 7, 7, 7)});
        int fills = 0;
        for (int pass = 1; pass <= 30; ++pass) {
            // A word that no fill produces is planted before each pass, so a pass that draws the
            // same colour as before is still counted.
            state.LedColorWords[1] = 0xDEADBEEF;
            state.StepUserLightSequence(Info(4, 0, 0, 0, 0));
            if (state.LedColorWords[1] != 0xDEADBEEF) ++fills;
        }
        EXPECT_EQ(fills, 30 / c.passesPerPhase) << c.name;
    }
}

TEST_F(LightEngineTest, SequenceColourWheelStepWalksTheWheel) {
    light.LoadSequence({Step(5, 4, 0, 100000)});
    for (int pass = 1; pass <= 200; ++pass) {
        light.StepUserLightSequence(Info(4, 0, 0, 0, 0));
        // At speed 4 each pass moves one entry. Pass 192 shows entry 0 again, and pass 200 shows
        // entry 8.
        EXPECT_EQ(light.LedColorWords[0], Word(ColorWheel[pass % 192], 255)) << pass;
    }
}

TEST_F(LightEngineTest, SequenceBlinkStepMovesItsPhaseOnEveryPass) {
    light.LoadSequence({Step(2, 0, 1, 100000)});
    const LightInfo device = Info(4, 0, 4, 0, 0);  // blinks every 200 ms at the device's speed
    light.StepUserLightSequence(device);           // phase 1: on, index 15
    ExpectAll(Word(ColorWheel[15], 255), "first pass");
    // No time goes by during these two passes, so the LEDs stay on, yet the phase goes on to 3.
    // Blinking follows the clock while the colour follows the number of passes.
    light.StepUserLightSequence(device);
    light.StepUserLightSequence(device);
    clock.Advance(200);
    light.StepUserLightSequence(device);  // phase 4: off
    ExpectAll(0, "off");
    clock.Advance(200);
    light.StepUserLightSequence(device);  // phase 5: on, index 19
    ExpectAll(Word(ColorWheel[19], 255), "on again");
}

TEST_F(LightEngineTest, SequenceUnknownModeLeavesTheLeds) {
    light.LoadSequence({Step(3, 0, 0, 100000)});
    light.StepStaticColor(Info(3, 0, 0, 0, 0, 1, 2, 3));
    // Twenty passes are more than the slowest threshold tested above, 10, so the LEDs aren't
    // unchanged merely because a fill was not yet due.
    for (int i = 0; i < 20; ++i) light.StepUserLightSequence(Info(4, 0, 0, 0, 0));
    ExpectAll(MakeLedWord(1, 2, 3, 255), "mode 3 step");
}

TEST_F(LightEngineTest, SequenceAdvancesAfterEachStepsTimeAndKeepsThePhase) {
    // Two wheel steps with a fixed colour of time 0 between them. At speed 4 each pass moves the
    // phase by one, so the wheel entry shown tells how many passes have been made in all.
    light.LoadSequence({Step(5, 4, 0, 100), Step(1, 4, 0, 0, 9, 9, 9), Step(5, 4, 0, 50)});
    const LightInfo device = Info(4, 0, 0, 0, 0);
    light.StepUserLightSequence(device);  // the first call starts the clock of step 0
    EXPECT_EQ(light.EffectStepIndex, 0);
    clock.Advance(100);
    light.StepUserLightSequence(device);
    EXPECT_EQ(light.EffectStepIndex, 0) << "100 ms is not more than 100 ms";
    clock.Advance(1);
    // A pass draws the current step first and then decides whether its time is over. That is why
    // the index is already 1 while the LEDs still show step 0.
    light.StepUserLightSequence(device);
    EXPECT_EQ(light.EffectStepIndex, 1);
    ExpectAll(Word(ColorWheel[3], 255), "step 0, third pass");
    // Time 0 lasts until the tick count moves.
    light.StepUserLightSequence(device);
    light.StepUserLightSequence(device);
    EXPECT_EQ(light.EffectStepIndex, 1);
    ExpectAll(MakeLedWord(9, 9, 9, 255), "step 1");
    clock.Advance(1);
    // The sixth pass: it still plays step 1, and then moves on because more than 0 ms have gone
    // by.
    light.StepUserLightSequence(device);
    EXPECT_EQ(light.EffectStepIndex, 2);
    // The phase runs on from where the earlier steps left it: the seventh pass shows entry 7.
    light.StepUserLightSequence(device);
    ExpectAll(Word(ColorWheel[7], 255), "step 2 continues the phase");
    // One more than the 50 ms of step 2, since reaching the time exactly does not end a step.
    clock.Advance(51);
    light.StepUserLightSequence(device);
    EXPECT_EQ(light.EffectStepIndex, 0) << "past the last step";
}

TEST_F(LightEngineTest, SequenceIndexOutsideTheListPlaysTheFirstStep) {
    light.LoadSequence({Step(1, 4, 0, 100000, 3, 3, 3)});
    {
        // The sequence fields are changed under their lock, and the braces release it before the
        // sequence is stepped again.
        tolv::LockGuard guard(light.SequenceLock);
        light.EffectStepCount = 5;  // out of step with the list
        // Below the planted count of 5 but past the one step in the list, so a check against the
        // count alone would let it through.
        light.EffectStepIndex = 3;
    }
    light.StepUserLightSequence(Info(4, 0, 0, 0, 0));
    EXPECT_EQ(light.EffectStepIndex, 0);
    ExpectAll(MakeLedWord(3, 3, 3, 255), "first step");
    // A negative index must also lead back to step 0 and not be used to read the list.
    light.EffectStepIndex = -2;
    light.StepUserLightSequence(Info(4, 0, 0, 0, 0));
    EXPECT_EQ(light.EffectStepIndex, 0);
}

TEST_F(LightEngineTest, BreathingLayerAddsSpeedPlusFourAndChangesColourEvery32Calls) {
    light.LoadLayers(std::vector<LightListEntry>{Entry(0, 0, 1), LightListEntry{}, Entry(0, 4, 0, 100, 0, 0)});
    // Reset zeroed the state; the load applied the layer once (phase 4).
    EXPECT_EQ(light.LedColorWords[0], Word(ColorWheel[0], ScaleByte(BreathingCurve[4], 255)));
    EXPECT_EQ(light.LedColorWords[1], 0u) << "absent entry";
    EXPECT_EQ(light.LedColorWords[2], MakeLedWord(100, 0, 0, ScaleByte(BreathingCurve[8], 255)));
    // With the call made by the load this makes 31 calls of 4 each, which is phase 124.
    for (int call = 2; call <= 31; ++call) light.ApplyBreathingLayer(light.LightLayers, false);
    EXPECT_EQ(light.LedColorWords[0], Word(ColorWheel[0], ScaleByte(BreathingCurve[124], 255)));
    light.ApplyBreathingLayer(light.LightLayers, false);  // call 32: phase 128 -> 0, next colour
    EXPECT_EQ(light.LedColorWords[0], Word(ColorWheel[0], 0));
    // The new colour first appears on call 33. Call 32 still drew entry 0, at brightness 0, so the
    // change happens while the LED is dark.
    light.ApplyBreathingLayer(light.LightLayers, false);
    EXPECT_EQ(light.LedColorWords[0], Word(ColorWheel[1], ScaleByte(BreathingCurve[4], 255)));
}

TEST_F(LightEngineTest, BreathingLayerSpeedFromAFileCountsAsTheFastest) {
    light.LoadLayers(std::vector<LightListEntry>{Entry(0, 200, 0, 1, 1, 1)});
    light.ApplyBreathingLayer(light.LightLayers, false);
    // Speed 200 is held at 4 and adds 8 per call. The load and the call above make 2 x 8 = 16.
    EXPECT_EQ(light.LedColorWords[0], MakeLedWord(1, 1, 1, ScaleByte(BreathingCurve[16], 255)));
}

// The colour of LED 0 after the given number of breaths of a colourful speed-4 entry
// (16 calls a breath).
RgbColor ColourAfterBreaths(LightKindSettings settings, int breaths) {
    LightState state(settings);
    state.SetLedCount(1);
    state.LoadLayers(std::vector<LightListEntry>{Entry(0, 4, 1)});
    // A breath is 128 / 8 = 16 calls. The load has already made one, so after the loop the state
    // is one call into the next breath, where the new colour shows.
    for (int call = 1; call < breaths * 16 + 1; ++call) state.ApplyBreathingLayer(state.LightLayers, false);
    const uint32_t word = state.LedColorWords[0];
    // The brightness depends on the phase, so only the colour is returned.
    return {LedRed(word), LedGreen(word), LedBlue(word)};
}

TEST(LightLayers, BreathingLayerColourAtTheEndOfTheWheelDependsOnTheKind) {
    // Index after b breaths is b; mouse and pad pages then hold 191, 192, 191, ...;
    // keyboard and headset pages start again at 0.
    EXPECT_EQ(ColourAfterBreaths(MOUSE_LIGHT_SETTINGS, 191), ColorWheel[191]);
    EXPECT_EQ(ColourAfterBreaths(MOUSE_LIGHT_SETTINGS, 192), WheelColor(192));
    // The index moves between 191 and 192 from here on: 193 and 195 breaths give 191, 194 and 196
    // give 192.
    EXPECT_EQ(ColourAfterBreaths(MOUSE_LIGHT_SETTINGS, 193), ColorWheel[191]);
    EXPECT_EQ(ColourAfterBreaths(MOUSE_LIGHT_SETTINGS, 196), WheelColor(192));
    EXPECT_EQ(ColourAfterBreaths(KEYBOARD_LIGHT_SETTINGS, 191), ColorWheel[191]);
    EXPECT_EQ(ColourAfterBreaths(KEYBOARD_LIGHT_SETTINGS, 192), ColorWheel[0]);
    // Back at 0 after 192 breaths, the index counts on, so 195 breaths give 195 - 192 = 3.
    EXPECT_EQ(ColourAfterBreaths(KEYBOARD_LIGHT_SETTINGS, 195), ColorWheel[3]);
}

TEST_F(LightEngineTest, BlinkLayerPeriodComesFromEachEntrysSpeedAtLoad) {
    light.SetLedCount(3);
    tolv::ManualClock local({2024, 1, 1, 0, 0, 0, 0}, 0);
    // Replaced before the layers are loaded, because the load applies them once and their periods
    // are timed from this clock.
    light.SetClock(&local);
    // The third entry has the colour wheel's mode; the blink layer leaves it alone and its LED
    // isn't counted.
    light.LoadLayers(std::vector<LightListEntry>{Entry(2, 0, 0, 10, 10, 10), Entry(2, 4, 1), Entry(3, 0, 0)});
    std::array<int, 2> toggles{};
    std::array<uint32_t, 2> last = {light.LedColorWords[0], light.LedColorWords[1]};
    for (uint32_t t = 0; t < 6400; t += 10) {
        // 640 rounds of 10 ms end at exactly 6400 ms, and that last call is included: 6400 / 1600
        // = 4 toggles and 6400 / 200 = 32.
        local.Advance(10);
        light.ApplyBlinkLayer(light.LightLayers, false);
        for (size_t i = 0; i < 2; ++i)
            if (light.LedColorWords[i] != last[i]) {
                ++toggles[i];
                last[i] = light.LedColorWords[i];
            }
    }
    EXPECT_EQ(toggles[0], 4) << "speed 0: every 1600 ms";
    EXPECT_EQ(toggles[1], 32) << "speed 4: every 200 ms";
    EXPECT_EQ(light.LedColorWords[1], 0u) << "an even number of toggles ends off";
    // One more period gives toggle 33, an odd number, so the LED is lit and its colour can be
    // read.
    local.Advance(200);
    light.ApplyBlinkLayer(light.LightLayers, false);
    // Index after 33 toggles: +14 each, back to 0 from 192 on: 182 -> 0 after 14 toggles.
    // 33 = 14 + 14 + 5: 5 x 14 = 70.
    EXPECT_EQ(light.LedColorWords[1], Word(ColorWheel[70], 255));
}

TEST_F(LightEngineTest, ColourWheelLayerStepsAtItsThreshold) {
    light.LoadLayers(std::vector<LightListEntry>{Entry(3, 0, 0), Entry(3, 4, 0)});
    // The load applied once: speed 4 (threshold 1) moved to 1; speed 0 (threshold 8) counts.
    EXPECT_EQ(light.LedColorWords[0], Word(ColorWheel[0], 255));
    EXPECT_EQ(light.LedColorWords[1], Word(ColorWheel[1], 255));
    // Sixteen calls in all, counting the one made by the load: two steps at threshold 8 and
    // sixteen at threshold 1.
    for (int call = 2; call <= 16; ++call) light.ApplyColorWheelLayer(light.LightLayers, false);
    EXPECT_EQ(light.LedColorWords[0], Word(ColorWheel[2], 255));
    EXPECT_EQ(light.LedColorWords[1], Word(ColorWheel[16], 255));
    for (int call = 17; call <= 192; ++call) light.ApplyColorWheelLayer(light.LightLayers, false);
    EXPECT_EQ(light.LedColorWords[1], Word(ColorWheel[0], 255)) << "192 starts over";
}

TEST_F(LightEngineTest, ComposedLayersLaterOnesWin) {
    light.SetLedCount(5);
    // One LED for each outcome: breathing, fixed colour, off, a mode that no layer draws, and an
    // absent entry.
    std::vector<LightListEntry> layers = {Entry(0, 0, 0, 1, 1, 1), Entry(1, 0, 0, 20, 30, 40), Entry(6, 0, 0),
                                          Entry(9, 0, 0), LightListEntry{}};
    light.LoadLayers(layers);
    // Painted after the load and before composing, so an LED that still shows 5, 5, 5 was not
    // touched by any layer.
    light.StepStaticColor(Info(3, 0, 0, 0, 0, 5, 5, 5));
    light.ComposeCustomLayers();
    // Phase 8: the load applied the breathing layer once and composing applied it again, at 4 per
    // call.
    EXPECT_EQ(light.LedColorWords[0], MakeLedWord(1, 1, 1, ScaleByte(BreathingCurve[8], 255)));
    EXPECT_EQ(light.LedColorWords[1], MakeLedWord(20, 30, 40, 255));
    EXPECT_EQ(light.LedColorWords[2], 0u);
    EXPECT_EQ(light.LedColorWords[3], MakeLedWord(5, 5, 5, 255)) << "no layer for mode 9";
    EXPECT_EQ(light.LedColorWords[4], MakeLedWord(5, 5, 5, 255)) << "absent entry";

    // A fixed colour drawn after a breathing layer on the same LED wins.
    light.ApplyBreathingLayer(std::vector<LightListEntry>{Entry(0, 0, 0, 1, 1, 1)}, false);
    light.ApplyStaticLayer(std::vector<LightListEntry>{Entry(1, 0, 0, 7, 7, 7)});
    EXPECT_EQ(light.LedColorWords[0], MakeLedWord(7, 7, 7, 255));
}

TEST_F(LightEngineTest, LayerEntriesBeyondTheLedsAreIgnored) {
    light.SetLedCount(200);
    std::vector<LightListEntry> layers(200, Entry(1, 0, 0, 9, 9, 9));
    light.LoadLayers(layers);
    light.ComposeCustomLayers();
    // Layers hold state for 170 LEDs, so entry 169 is the last one drawn, although there are 200
    // words and 200 entries.
    EXPECT_EQ(light.LedColorWords[169], MakeLedWord(9, 9, 9, 255));
    EXPECT_EQ(light.LedColorWords[170], 0u);
    EXPECT_EQ(light.LedColorWords[199], 0u);

    // Now the list is much longer than the words. Each layer must stop at the second LED and
    // neither write past the words nor make them grow.
    light.SetLedCount(2);
    light.ApplyStaticLayer(layers);
    light.ApplyBreathingLayer(layers, true);
    light.ApplyBlinkLayer(layers, true);
    light.ApplyColorWheelLayer(layers, true);
    light.ApplyOffLayer(layers);
    EXPECT_EQ(light.LedColorWords.size(), 2u);
}

TEST_F(LightEngineTest, SetLedCountZeroesWordsAndLayers) {
    light.LoadLayers(std::vector<LightListEntry>{Entry(1, 0, 0, 1, 1, 1)});
    // The count is the one the fixture already set, and the call must still clear the words and
    // replace the list with absent entries.
    light.SetLedCount(3);
    EXPECT_EQ(light.LedColorWords, std::vector<uint32_t>(3, 0));
    ASSERT_EQ(light.LightLayers.size(), 3u);
    for (const LightListEntry& entry : light.LightLayers) EXPECT_EQ(entry.present, 0);
}

TEST(LightFrame, LengthByLinkCappedAtTheBuffer) {
    struct Case {
        const char* name;
        bool receiver;
        size_t ledCount;
        uint8_t keyCount;
        size_t length;
    };
    // Three bytes per LED: through the receiver the LED count is used (16 x 3 = 48), by wire the
    // key count (20 x 3 = 60). Both are capped at 510 bytes, which is 170 LEDs; 255 keys would
    // need 765.
    const Case cases[] = {
        {"receiver, 16 LEDs", true, 16, 99, 48},
        {"wired uses the reported key count", false, 16, 20, 60},
        {"reported key count beyond the buffer", false, 16, 255, 510},
        {"receiver, LED count beyond the buffer", true, 1000, 0, 510},
        {"exactly 170", true, 170, 0, 510},
        {"none", false, 16, 0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LightFrameLength(c.receiver, c.ledCount, c.keyCount), c.length) << c.name;
}

TEST(LightFrame, ScalesEachWordByItsBrightnessAndStopsAt170Leds) {
    std::vector<uint32_t> words(200, MakeLedWord(255, 255, 255, 255));
    // Each channel is multiplied by the brightness and shifted right by 8: 200 x 128 >> 8 = 100.
    // Brightness 0 gives black whatever the colour, and full white comes out as 254.
    words[0] = MakeLedWord(200, 100, 50, 128);
    words[1] = MakeLedWord(255, 1, 0, 0);
    std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame;
    // Filled with a pattern, so bytes the build leaves alone would show up as 0xAA.
    frame.fill(0xAA);
    BuildLightFrame(words, frame);
    EXPECT_EQ((std::vector<int>(frame.begin(), frame.begin() + 9)), (std::vector<int>{100, 50, 25, 0, 0, 0, 254, 254, 254}));
    // The last byte of LED 169. The two bytes after it belong to no LED and must be 0, even though
    // there are words for 30 more.
    EXPECT_EQ(frame[509], 254);
    EXPECT_EQ(frame[510], 0);
    EXPECT_EQ(frame[511], 0);

    BuildLightFrame(std::vector<uint32_t>{MakeLedWord(9, 9, 9, 255)}, frame);
    // 9 x 255 >> 8 = 8: even at full brightness the shift takes a little off.
    EXPECT_EQ(frame[2], 8);
    EXPECT_EQ(frame[3], 0) << "the frame is cleared first";
}

TEST(LightRandom, SameSeedSameSequence) {
    LightState a, b;
    a.SeedRandom(42);
    b.SeedRandom(42);
    std::vector<uint32_t> first, second;
    // The draws alternate between the two states, so the sequences only match if each state keeps
    // its own generator.
    for (int i = 0; i < 8; ++i) {
        first.push_back(a.Random());
        second.push_back(b.Random());
    }
    EXPECT_EQ(first, second);
    b.SeedRandom(43);
    EXPECT_NE(b.Random(), first[0]);
}

// The light thread steps under LedLock while the UI thread reads words, sets single LEDs and
// replaces the profile's layers and sequence.
TEST(LightEngineThreads, ProfileLoadsAndLedAccessBesideTheLightThread) {
    LightState light;
    light.SetLedCount(16);
    std::atomic<bool> stop{false};
    std::thread lightThread([&] {
        const LightInfo info = Info(4, 0, 0, 1, 1);
        while (!stop) {
            {
                // Held over all three steps, so a reader that takes the same lock never sees words
                // from between two of them.
                tolv::LockGuard guard(light.LedLock);
                light.StepUserLightSequence(info);
                light.StepColorWheel(info);
                light.ComposeCustomLayers();
            }
            // Done after the lock is released, to give the loading thread a chance to take it.
            std::this_thread::yield();
        }
    });
    std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame;
    for (int i = 0; i < 300; ++i) {
        // The modes run from 0 to 5 and the times from 0 to 2 ms, so steps also end and change
        // while the list is being replaced.
        light.LoadSequence({Step(uint8_t(i % 6), 4, 1, i % 3), Step(5, 4, 0, 0)});
        light.LoadLayers(std::vector<LightListEntry>(16, Entry(uint8_t(i % 4), 4, 1)));
        // These calls are made without holding LedLock here, so any locking they need has to
        // happen inside them.
        light.SetLedColor(i % 16, 0x01020304);
        (void)light.GetLedColor(i % 16);
        // The words are read directly here, so the caller has to hold the lock. It is taken after
        // the loads and released at the end of each round.
        tolv::LockGuard guard(light.LedLock);
        BuildLightFrame(light.LedColorWords, frame);
    }
    // Set before the join, or the light thread would never leave its loop. After the join no other
    // thread is left, and the words can be read without the lock.
    stop = true;
    lightThread.join();
    EXPECT_EQ(light.LedColorWords.size(), 16u);
}

}  // namespace

// The mouse's own light kernels on a page's light state, one step at a time: the layout
// lookups, the ripple planes, the wave and the chase along the rows, the starlight, the four
// music effects at quiet, loud and beyond-loud levels, the beats of the audio feed, and levels,
// indices and LED counts no honest source gives.
#include "devices/mouse/mouse_light_effects.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

constexpr uint8_t kChase = 9, kMusic = 11, kStarlight = 14;

// Mode, brightness level, speed, direction, colourful flag and colour of a light record.
LightInfo Light(uint8_t mode, uint8_t direction, uint8_t multiColor, RgbColor color = {10, 20, 30}) {
    return LightInfo{mode, 4, 0, direction, multiColor, color.red, color.green, color.blue, {}, 0, 0, 0};
}

constexpr RgbColor kFg{200, 0, 0}, kBk{0, 0, 50};
AudioLightInfo Audio(uint8_t mode, uint8_t sevenColor = 0) {
    return AudioLightInfo{mode, kBk.red, kBk.green, kBk.blue, kFg.red, kFg.green, kFg.blue, sevenColor, 1};
}

RgbColor ColorOf(uint32_t word) { return {LedRed(word), LedGreen(word), LedBlue(word)}; }
// An intensity at the full brightness level, as the kernels scale it.
uint8_t B(uint8_t intensity) { return ScaleByte(255, intensity); }

class MouseEffectsTest : public ::testing::Test {
protected:
    MouseEffectsTest() { light_.SetLedCount(16); }
    uint32_t Word(size_t led) const { return light_.LedColorWords[led]; }
    void Levels(int32_t v) { fx_.AudioLevels.fill(v); }

    LightState light_;
    MouseLightEffects fx_{light_};
};

TEST(MouseLightTables, LookupLedAnswersOnlyTheMousesLeds) {
    const std::pair<int, uint8_t> cases[] = {{15, 15}, {16, 16}, {-1, 16}, {0, 0},
                                             {14, 14}, {255, 16}, {INT_MIN, 16}, {INT_MAX, 16}};
    for (const auto& [value, led] : cases) EXPECT_EQ(LookupLed(value), led) << value;
}

// Every LED once in each of the row map, the ripple grid, the visiting order and the bars.
TEST(MouseLightTables, EachTableHoldsEveryLedOnce) {
    auto count = [](auto const& rows) {
        std::vector<int> seen(MOUSE_TABLE_LEDS);
        for (const auto& row : rows)
            for (uint8_t led : row)
                if (led != MOUSE_NO_LED) ++seen.at(led);
        return seen;
    };
    const std::vector<int> once(MOUSE_TABLE_LEDS, 1);
    EXPECT_EQ(count(MouseLedRowMap), once);
    EXPECT_EQ(count(MouseRippleGrid), once);
    EXPECT_EQ(count(MouseBarTable), once);
    EXPECT_EQ(count(MouseGridTable), once);
    EXPECT_EQ(count(std::array<std::array<uint8_t, MOUSE_TABLE_LEDS>, 1>{MouseLedOrder}), once);
}

TEST_F(MouseEffectsTest, MarkRippleBitSetsTheLedsColumnInEveryPlane) {
    struct Case {
        const char* name;
        int led, type;
        size_t row;
        uint8_t bits;  // of that row in every plane; 0: nothing marked anywhere
    };
    const Case cases[] = {
        {"led7_beat", 7, 1, 0, 0x02},    {"led7_other_type", 7, 2, 0, 0},   {"led15_beat", 15, 1, 6, 0x04},
        {"led0_beat", 0, 1, 6, 0x01},    {"led6_beat", 6, 1, 0, 0x01},      {"no_such_led", 16, 1, 0, 0},
        {"negative_led", -1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx_.ResetEffectState();
        fx_.MarkRippleBit(c.led, c.type);
        for (size_t p = 0; p < RIPPLE_PLANES; ++p)
            for (size_t r = 0; r < MOUSE_LED_ROWS; ++r)
                EXPECT_EQ(fx_.RippleBits[p][r], r == c.row ? c.bits : 0) << "plane " << p << " row " << r;
    }
}

TEST_F(MouseEffectsTest, EachRipplePlaneSpreadsTowardsItsOwnQuarter) {
    fx_.MarkRippleBit(7, RIPPLE_TYPE_BEAT);  // row 0, bit 1
    fx_.SpreadRippleBits();
    using Plane = std::array<uint8_t, MOUSE_LED_ROWS>;
    EXPECT_EQ(fx_.RippleBits[0], (Plane{1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fx_.RippleBits[1], (Plane{1, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fx_.RippleBits[2], (Plane{4, 2, 0, 0, 0, 0, 0}));
    EXPECT_EQ(fx_.RippleBits[3], (Plane{4, 0, 0, 0, 0, 0, 0}));
    // Bits shifted beyond bit 7 are lost; the edge rows take nothing from outside.
    fx_.RippleBits = {};
    fx_.RippleBits[2][0] = 0x80;
    fx_.RippleBits[3][6] = 0x81;
    fx_.SpreadRippleBits();
    EXPECT_EQ(fx_.RippleBits[2][0], 0);
    EXPECT_EQ(fx_.RippleBits[2][1], 0x80);
    EXPECT_EQ(fx_.RippleBits[3][6], 0x02);
    EXPECT_EQ(fx_.RippleBits[3][5], 0x81);
}

TEST_F(MouseEffectsTest, WaveWalksTheRowsSevenEntriesApart) {
    // Colourful, forward from phase 0: row 0 at wheel entry 2, each next row 7 on.
    fx_.StepWave(Light(0, 1, 1));
    EXPECT_EQ(light_.EffectPhase, 1);
    for (size_t r = 0; r < MOUSE_LED_ROWS; ++r)
        for (uint8_t led : MouseLedRowMap[r])
            if (led != MOUSE_NO_LED) {
                EXPECT_EQ(Word(led), MakeLedWord(ColorWheel[2 + 7 * r], 255)) << int(led);
            }

    // One colour, forward: the wave curve from entry 2 (27), rows 7 entries apart.
    light_.EffectPhase = 0;
    fx_.StepWave(Light(0, 1, 0));
    EXPECT_EQ(Word(0), MakeLedWord(10, 20, 30, B(WaveCurve[2])));
    EXPECT_EQ(Word(13), MakeLedWord(10, 20, 30, B(WaveCurve[2])));
    EXPECT_EQ(Word(1), MakeLedWord(10, 20, 30, B(WaveCurve[9])));
    EXPECT_EQ(Word(7), MakeLedWord(10, 20, 30, B(WaveCurve[44])));
    EXPECT_EQ(WaveCurve[2], 27);

    // Backward from 0 the curve's phase wraps to 95 and row 0 reads entry 0.
    light_.EffectPhase = 0;
    fx_.StepWave(Light(0, 0, 0));
    EXPECT_EQ(light_.EffectPhase, 95);
    EXPECT_EQ(Word(15), MakeLedWord(10, 20, 30, B(22)));
    // A phase another kernel left beyond the curve comes back into it.
    light_.EffectPhase = 150;
    fx_.StepWave(Light(0, 1, 0));
    EXPECT_EQ(light_.EffectPhase, 0);
}

TEST_F(MouseEffectsTest, ChaseLightsOneRowAroundTheRingAndLetsItFade) {
    light_.TrailRing[0] = 1;  // as the page marks it on a mode change
    const LightInfo info = Light(kChase, 1, 0);
    fx_.StepChase(info);
    EXPECT_EQ(Word(0), MakeLedWord(10, 20, 30, B(215)));
    EXPECT_EQ(Word(13), MakeLedWord(10, 20, 30, B(215)));
    EXPECT_EQ(Word(1), MakeLedWord(10, 20, 30, 0));
    fx_.StepChase(info);
    EXPECT_EQ(LedBrightness(Word(15)), B(175));
    EXPECT_EQ(LedBrightness(Word(12)), B(215));  // row 1
    EXPECT_EQ(LedBrightness(Word(2)), 0);
    // After the whole ring the mark is back at row 0, which lights again.
    for (int i = 2; i < 23; ++i) fx_.StepChase(info);
    EXPECT_EQ(light_.TrailRing[0], 1);
    fx_.StepChase(info);
    EXPECT_EQ(LedBrightness(Word(0)), B(215));
    // Backward the mark goes the other way round the ring.
    light_.ClearLightState();
    light_.TrailRing[0] = 1;
    fx_.StepChase(Light(kChase, 0, 0));
    EXPECT_EQ(light_.TrailRing[22], 1);
}

TEST_F(MouseEffectsTest, ColourfulChaseRowsKeepTheirColourWhileTheHeadIsLit) {
    // Head dark: each row takes the wheel, 12 entries on per row.
    fx_.StepChase(Light(kChase, 1, 1));
    for (size_t r = 0; r < MOUSE_LED_ROWS; ++r)
        EXPECT_EQ(ColorOf(Word(MouseLedRowMap[r][2])), ColorWheel[1 + 12 * (r + 1)]) << r;
    EXPECT_EQ(light_.EffectPhase, 85);

    // Head lit: every row keeps the colour of its column-0 LED.
    light_.LedIntensity[0] = 255;
    light_.LedColorWords[3] = MakeLedWord(1, 2, 3, 9);
    fx_.StepChase(Light(kChase, 1, 1));
    EXPECT_EQ(ColorOf(Word(10)), (RgbColor{1, 2, 3}));
    // Backward the head is row 6.
    light_.ClearLightState();
    light_.LedIntensity[6] = 255;
    light_.LedColorWords[6] = MakeLedWord(4, 5, 6, 9);
    fx_.StepChase(Light(kChase, 0, 1));
    EXPECT_EQ(ColorOf(Word(14)), (RgbColor{4, 5, 6}));
}

TEST_F(MouseEffectsTest, StarlightRisesToFullThenFallsInStepsOf15) {
    const LightInfo info = Light(kStarlight, 1, 0);
    fx_.StartStarlightLed(Light(3, 1, 0), 4, STAR_RISING);  // not the starlight mode: nothing
    EXPECT_EQ(fx_.StarState[4], STAR_IDLE);
    light_.LedIntensity[4] = 240;
    fx_.StepStarlight(info);
    EXPECT_EQ(light_.LedIntensity[4], 240);  // idle LEDs keep their intensity

    light_.SeedRandom(7);
    fx_.RestartStarlight(info);
    std::vector<int> brightness;
    for (int i = 0; i < 20; ++i) {
        fx_.StepStarlight(info);
        brightness.push_back(LedBrightness(Word(4)));
    }
    std::vector<int> expected;
    for (int v = 255; v >= 0; v -= 15) expected.push_back(B(uint8_t(v)));
    expected.resize(20, 0);
    EXPECT_EQ(brightness, expected);
    EXPECT_NE(fx_.StarState[4], STAR_IDLE);
    EXPECT_EQ(ColorOf(Word(4)), (RgbColor{10, 20, 30}));

    // Colourful: each LED its own wheel colour, drawn at random.
    fx_.RestartStarlight(info);
    fx_.StepStarlight(Light(kStarlight, 1, 1));
    for (size_t i = 0; i < 16; ++i) {
        ASSERT_LT(light_.LedColorIndex[i], COLOR_WHEEL_SIZE);
        EXPECT_EQ(Word(i), MakeLedWord(ColorWheel[light_.LedColorIndex[i]], B(255)));
    }
}

// The starlight's per-LED state has 170 places: LEDs beyond them are never started or drawn.
TEST_F(MouseEffectsTest, StarlightStopsAtTheLastLedWithState) {
    light_.SetLedCount(200);
    for (size_t i = LIGHT_LED_LIMIT; i < 200; ++i) light_.LedColorWords[i] = 0x01020304;
    const LightInfo info = Light(kStarlight, 1, 1);
    fx_.RestartStarlight(info);
    fx_.StartStarlightLed(info, 185, STAR_RISING);
    fx_.StartStarlightLed(info, -3, STAR_RISING);
    for (int i = 0; i < 5; ++i) fx_.StepStarlight(info);
    EXPECT_EQ(fx_.StarState[169], STAR_FALLING);
    EXPECT_EQ(LedBrightness(Word(169)), B(195));
    for (size_t i = LIGHT_LED_LIMIT; i < 200; ++i) EXPECT_EQ(Word(i), 0x01020304u) << i;
}

// ---- music ----

struct LevelCase {
    const char* name;
    int32_t level;
    std::vector<uint8_t> lit;  // LEDs in the foreground (bars, grid) or at full intensity (rows)
};

TEST_F(MouseEffectsTest, GridLightsRowsByTheMeanLevel) {
    const LevelCase cases[] = {
        {"silence_all_background", 0, {}},
        {"loud_rows_0_to_4", 2000, {14, 15, 3, 10, 2, 11, 4, 9, 1, 12, 5, 8, 0, 13, 6, 7}},
        {"beyond_loud_row_0", 3000, {14, 15}},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        Levels(c.level);
        fx_.StepMusicEffect1(Light(kMusic, 1, 0), Audio(MOUSE_MUSIC_GRID));
        for (uint8_t led = 0; led < 16; ++led) {
            const bool lit = std::find(c.lit.begin(), c.lit.end(), led) != c.lit.end();
            EXPECT_EQ(Word(led), MakeLedWord(lit ? kFg : kBk, 255)) << int(led);
        }
        EXPECT_EQ(fx_.AudioLevels, decltype(fx_.AudioLevels){});  // consumed
    }
}

TEST_F(MouseEffectsTest, RowsLightByTheMeanLevelAndTheOthersFade) {
    const LevelCase cases[] = {
        {"silence_no_row", 0, {}},
        {"loud_every_row", 2000, {6, 7, 14, 5, 8, 4, 9, 3, 10, 2, 11, 1, 12, 0, 13, 15}},
        {"beyond_loud_rows_0_and_1", 3000, {6, 7, 14, 5, 8}},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        light_.LedIntensity.fill(95);
        Levels(c.level);
        fx_.StepMusicEffect3(Light(kMusic, 1, 0));
        for (uint8_t led = 0; led < 16; ++led) {
            const bool lit = std::find(c.lit.begin(), c.lit.end(), led) != c.lit.end();
            EXPECT_EQ(light_.LedIntensity[led], lit ? 255 : 65) << int(led);
            EXPECT_EQ(LedBrightness(Word(led)), B(lit ? 255 : 65)) << int(led);
        }
    }
    // The lit rows take the wheel from the phase on, 9 entries a row: at 2000 the step is 0.
    light_.EffectPhase = 20;
    Levels(2000);
    fx_.StepMusicEffect3(Light(kMusic, 1, 0));
    EXPECT_EQ(ColorOf(Word(6)), ColorWheel[29]);
    EXPECT_EQ(ColorOf(Word(0)), ColorWheel[20 + 63]);
}

TEST_F(MouseEffectsTest, BarsLightFromTheLevelOfTheirBand) {
    const LevelCase cases[] = {
        {"silence_nothing_new", 0, {}},
        {"loud_positions_2_to_7", 2000, {4, 3, 2, 1, 0, 15, 11, 10, 9, 8, 7, 14}},
        {"beyond_loud_every_position", 3000, {6, 5, 4, 3, 2, 1, 0, 15, 13, 12, 11, 10, 9, 8, 7, 14}},
    };
    for (const LevelCase& c : cases) {
        SCOPED_TRACE(c.name);
        light_.LedIntensity.fill(0);
        Levels(c.level);
        fx_.StepMusicEffect0(Light(kMusic, 1, 0), Audio(MOUSE_MUSIC_BARS));
        for (uint8_t led = 0; led < 16; ++led) {
            const bool lit = std::find(c.lit.begin(), c.lit.end(), led) != c.lit.end();
            EXPECT_EQ(Word(led), lit ? MakeLedWord(kFg, B(255)) : MakeLedWord(kBk, 255)) << int(led);
            EXPECT_EQ(light_.LedIntensity[led], lit ? 255 : 0) << int(led);
        }
    }
    // Lit positions fade by the music mode's rules and keep the foreground while bright.
    light_.LedIntensity.fill(0);
    Levels(2000);
    fx_.StepMusicEffect0(Light(kMusic, 1, 0), Audio(MOUSE_MUSIC_BARS));
    fx_.StepMusicEffect0(Light(kMusic, 1, 0), Audio(MOUSE_MUSIC_BARS));  // silence now
    EXPECT_EQ(light_.LedIntensity[4], 210);  // position 2: always fades
    EXPECT_EQ(Word(4), MakeLedWord(kFg, B(210)));
    EXPECT_EQ(light_.LedIntensity[3], 255);  // position 3: the one below is still bright
}

// Bar 0 reads the band after the colour index, bar 1 the one after that; the index moves on
// every tenth frame. An index another kernel left anywhere in a byte counts modulo the bands.
TEST_F(MouseEffectsTest, BarsReadTheBandsAfterTheColourIndex) {
    struct Case {
        const char* name;
        uint8_t colorIndex;
        size_t loudBand;
        bool bar0Lit, bar1Lit;
    };
    const Case cases[] = {
        {"index0_band1_is_bar0", 0, 1, true, false},
        {"index0_band2_is_bar1", 0, 2, false, true},
        {"index8_wraps_to_band0", 8, 0, true, false},
        {"index_left_by_breathing", 192, 4, true, false},  // 192 mod 9 = 3
        {"index_at_byte_end", 255, 5, false, true},        // 255 mod 9 = 3
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        light_.LedIntensity.fill(0);
        light_.EffectColorIndex = c.colorIndex;
        fx_.EffectCounter = 0;
        fx_.AudioLevels.fill(0);
        fx_.AudioLevels[c.loudBand] = 2000;
        fx_.StepMusicEffect0(Light(kMusic, 1, 0), Audio(MOUSE_MUSIC_BARS));
        EXPECT_EQ(light_.LedIntensity[MouseBarTable[0][7]] == 255, c.bar0Lit);
        EXPECT_EQ(light_.LedIntensity[MouseBarTable[1][7]] == 255, c.bar1Lit);
        EXPECT_EQ(light_.EffectColorIndex, c.colorIndex);
    }
    // Frame 11 moves the index on.
    light_.EffectColorIndex = 0;
    fx_.EffectCounter = 0;
    for (int i = 0; i < 11; ++i) fx_.StepMusicEffect0(Light(kMusic, 1, 0), Audio(MOUSE_MUSIC_BARS));
    EXPECT_EQ(light_.EffectColorIndex, 1);
    EXPECT_EQ(fx_.EffectCounter, 1);
}

TEST_F(MouseEffectsTest, ColourfulForegroundFollowsTheWheel) {
    light_.EffectPhase = 0;
    Levels(2000);
    fx_.StepMusicEffect1(Light(kMusic, 1, 0), Audio(MOUSE_MUSIC_GRID, 1));
    // Step 0 at 2000: the phase stays, each cell one entry on; LED 14 is cell 0.
    EXPECT_EQ(Word(14), MakeLedWord(ColorWheel[1], 255));
    EXPECT_EQ(Word(7), MakeLedWord(ColorWheel[24], 255));  // row 4, cell 3
}

// Feeding: nine levels of 2000 add 9 a spectrum (a beat every 8th), 3000 adds 2, silence 0.
TEST_F(MouseEffectsTest, FeedCountsBeatsOnlyInTheRippleEffect) {
    struct Case {
        const char* name;
        int32_t level;
        int spectraToBeat;  // 0: never within 100
    };
    const Case cases[] = {{"loud", 2000, 8}, {"beyond_loud", 3000, 32}, {"silence", 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fx_.ResetEffectState();
        fx_.BeatAccumulator = 0;
        const std::vector<int> levels(9, c.level);
        int beatAt = 0;
        for (int i = 1; i <= 100 && !beatAt; ++i) {
            fx_.FeedAudioSpectrum(levels.data(), true, MOUSE_MUSIC_RIPPLE);
            if (fx_.RippleBits[0][0]) beatAt = i;
        }
        EXPECT_EQ(beatAt, c.spectraToBeat);
        if (!beatAt) continue;
        EXPECT_EQ(fx_.BeatAccumulator, 0);
        for (const auto& plane : fx_.RippleBits) {
            EXPECT_EQ(plane[0], 0x02);  // LED 7
            EXPECT_EQ(plane[6], 0x02);  // LED 13
        }
        EXPECT_EQ(fx_.AudioLevels, decltype(fx_.AudioLevels){});
    }
    // In another effect, or another light mode, the levels are kept and nothing is counted.
    const std::vector<int> levels = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    fx_.BeatAccumulator = 60;
    fx_.FeedAudioSpectrum(levels.data(), true, MOUSE_MUSIC_GRID);
    fx_.FeedAudioSpectrum(levels.data(), false, MOUSE_MUSIC_RIPPLE);
    EXPECT_EQ(fx_.BeatAccumulator, 60);
    EXPECT_EQ(fx_.AudioLevels[8], 9);
    fx_.FeedAudioSpectrum(nullptr, true, MOUSE_MUSIC_RIPPLE);
    EXPECT_EQ(fx_.AudioLevels[8], 9);
}

TEST_F(MouseEffectsTest, RippleSpreadsFromTheBeatLeds) {
    fx_.MarkRippleBit(7, RIPPLE_TYPE_BEAT);
    const AudioLightInfo audio = Audio(MOUSE_MUSIC_RIPPLE);
    fx_.StepMusicEffect5(Light(kMusic, 1, 0), audio);
    for (uint8_t led = 0; led < 16; ++led) EXPECT_EQ(ColorOf(Word(led)), led == 7 ? kFg : kBk) << int(led);
    EXPECT_EQ(light_.LedIntensity[7], 210);
    // One step on, the ripple has reached the LEDs around 7.
    fx_.StepMusicEffect5(Light(kMusic, 1, 0), audio);
    for (uint8_t led : {6, 7, 8, 14}) EXPECT_EQ(ColorOf(Word(led)), kFg) << int(led);
    for (uint8_t led : {0, 5, 9, 13}) EXPECT_EQ(ColorOf(Word(led)), kBk) << int(led);
    // Colourful: each LED's own wheel index moves 2 a step.
    const uint8_t before = light_.LedColorIndex[8];
    fx_.StepMusicEffect5(Light(kMusic, 1, 0), Audio(MOUSE_MUSIC_RIPPLE, 1));
    EXPECT_EQ(light_.LedColorIndex[8], uint8_t(before + 2));
    EXPECT_EQ(Word(8), MakeLedWord(ColorWheel[light_.LedColorIndex[8]], 255));
}

TEST_F(MouseEffectsTest, OtherAudioModesDrawNothing) {
    for (uint8_t mode : {2, 4, 6, 255}) {
        light_.LedColorWords.assign(16, 0x0A0B0C0D);
        Levels(2000);
        fx_.StepMusic(Light(kMusic, 1, 1), Audio(mode));
        EXPECT_EQ(light_.LedColorWords, std::vector<uint32_t>(16, 0x0A0B0C0D)) << int(mode);
    }
}

// Levels come from another program: any 32-bit value, also ones whose products overflow 32
// bits, and a beat sum that would run out of its range. UBSan watches the arithmetic.
TEST_F(MouseEffectsTest, HostileLevelsStayInRange) {
    const int32_t hostile[] = {INT_MIN, INT_MAX, -1, 3579140, -3579140};
    for (int32_t v : hostile) {
        SCOPED_TRACE(v);
        for (uint8_t mode : {MOUSE_MUSIC_BARS, MOUSE_MUSIC_GRID, MOUSE_MUSIC_ROWS, MOUSE_MUSIC_RIPPLE}) {
            Levels(v);
            fx_.StepMusic(Light(kMusic, uint8_t(v & 1), 1), Audio(mode, 1));
        }
        const std::vector<int> levels(9, v);
        for (int i = 0; i < 1000; ++i) fx_.FeedAudioSpectrum(levels.data(), true, MOUSE_MUSIC_RIPPLE);
        EXPECT_LT(fx_.BeatAccumulator, 64);
    }
    EXPECT_EQ(AudioLevelDepth(INT_MAX), 600 - 644245094);
    EXPECT_EQ(AudioLevelDepthOrQuiet(INT_MAX), 500);
    EXPECT_EQ(AudioLevelDepthOrQuiet(INT_MIN), 600 + 644245094);
    // The most negative levels leave the sum at the bottom of its range, not wrapped round.
    EXPECT_EQ(fx_.BeatAccumulator, INT_MIN);
}

// A page with fewer LEDs than the tables: the LEDs it lacks are skipped by every kernel.
TEST_F(MouseEffectsTest, KernelsSkipTheLedsThePageLacks) {
    light_.SetLedCount(5);
    fx_.MarkRippleBit(13, RIPPLE_TYPE_BEAT);
    fx_.MarkRippleBit(0, RIPPLE_TYPE_BEAT);
    light_.TrailRing[0] = 1;
    fx_.RestartStarlight(Light(kStarlight, 1, 1));
    for (int i = 0; i < 50; ++i) {
        fx_.StepWave(Light(0, 1, i & 1));
        fx_.StepChase(Light(kChase, i & 1, 1));
        fx_.StepRowTrail(Light(kChase, 1, 0));
        fx_.StepStarlight(Light(kStarlight, 1, 1));
        for (uint8_t mode : {MOUSE_MUSIC_BARS, MOUSE_MUSIC_GRID, MOUSE_MUSIC_ROWS, MOUSE_MUSIC_RIPPLE}) {
            Levels(i * 100);
            fx_.StepMusic(Light(kMusic, 1, 1), Audio(mode, uint8_t(i & 1)));
        }
    }
    EXPECT_EQ(light_.LedColorWords.size(), 5u);
    EXPECT_NE(fx_.StarState[4], STAR_IDLE);
    EXPECT_EQ(fx_.StarState[5], STAR_IDLE);
    light_.SetLedCount(0);
    fx_.StepWave(Light(0, 1, 1));
    fx_.StepChase(Light(kChase, 1, 1));
    fx_.StepStarlight(Light(kStarlight, 1, 1));
    fx_.StepMusicEffect5(Light(kMusic, 1, 1), Audio(MOUSE_MUSIC_RIPPLE));
    EXPECT_TRUE(light_.LedColorWords.empty());
}

}  // namespace

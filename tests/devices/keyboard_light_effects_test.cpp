// The keyboard's own light kernels on a page's light state, one step at a time: the key
// position tables, the maps to the keyboard's keys and the frames built from them, the waves
// and ambient effects, key presses and ripples, the music effects, and phases, levels and
// counts that no honest source gives.
#include "devices/keyboard/keyboard_light_effects.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "tests/support/keyboard_light_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <set>
#include <string>
#include <vector>

namespace {

LightInfo Light(uint8_t mode, uint8_t direction, uint8_t multiColor, RgbColor color = {10, 20, 30}) {
    return LightInfo{mode, 4, 0, direction, multiColor, color.red, color.green, color.blue, {}, 0, 0, 0};
}

constexpr RgbColor kFg{200, 0, 0}, kBk{0, 0, 50};
AudioLightInfo Audio(uint8_t mode, uint8_t sevenColor = 0) {
    return AudioLightInfo{mode, kBk.red, kBk.green, kBk.blue, kFg.red, kFg.green, kFg.blue, sevenColor, 1};
}

RgbColor ColorOf(uint32_t word) { return {LedRed(word), LedGreen(word), LedBlue(word)}; }

class KeyboardEffectsTest : public ::testing::Test {
protected:
    KeyboardEffectsTest() {
        light_.SetLedCount(KEY_POSITION_COUNT);
        light_.SeedRandom(7);
        KeyboardLightEffects::ResetBeatSum();
    }
    uint32_t Word(size_t p) const { return light_.LedColorWords[p]; }
    uint8_t Intensity(size_t p) const { return light_.LedIntensity[p]; }
    // The grid cell's position.
    static uint8_t At(size_t column, size_t row) { return KeyboardLedMatrix[column][row]; }
    // Maps where the keyboard's key k is key position k.
    void IdentityKeys() {
        for (size_t p = 0; p < KEY_POSITION_COUNT; ++p) fx_.Maps.LedKeyIndexMap[p] = uint8_t(p);
    }

    LightState light_{KEYBOARD_LIGHT_SETTINGS};
    KeyboardLightEffects fx_{light_};
};

TEST(KeyboardLightTables, TheKeyWalkHolds107KeysOnceEachAndNoPositionAbove125) {
    std::set<uint8_t> seen;
    for (uint8_t p : KeyboardLedOrder)
        if (p != GRID_CELL_NONE) {
            EXPECT_LT(p, KEYBOARD_KEY_POSITIONS);
            EXPECT_TRUE(seen.insert(p).second) << int(p);
        }
    EXPECT_EQ(seen.size(), 107u);
    EXPECT_EQ(PhaseCurve[24], 255);
    EXPECT_EQ(PhaseCurve[87], 1);
    EXPECT_EQ(PhaseCurve[88], 0);
}

TEST(KeyboardLightTables, GridWaveCellsOutsideTheKeyWalkAreTheKnownOnes) {
    std::set<int> outside;
    for (const auto& row : GridWaveTable)
        for (uint8_t p : row)
            if (p != GRID_CELL_NONE && KeyboardLightEffects::LookupLed(p) == GRID_CELL_NONE) outside.insert(p);
    // Of the positions the order lacks (17-20, 79-83, 100, 101, 103, 104, 120-124) the grid
    // wave names these.
    const std::set<int> known = {17, 18, 19, 20, 79, 80, 81, 82, 83, 100, 101, 103, 104, 120, 121, 122, 123, 124};
    for (int p : outside) EXPECT_TRUE(known.count(p)) << p;
    EXPECT_TRUE(outside.count(104));
}

TEST(KeyboardLedMaps, EachPositionFindsTheFirstKeyOfItsFunctionAndThatKeysSlot) {
    // Four keys; keys 1 and 3 share a function, so position 1 finds key 1.
    const std::vector<uint8_t> layer0 = {0x20, 0, 0x29, 0x20, 0, 0x04, 0x20, 0, 0x05, 0x20, 0, 0x04};
    const std::vector<uint8_t> layer1 = {0x22, 3, 0, 0x30, 0xE2, 0};
    const std::vector<uint8_t> bytes = {9, 40, 2, 7};
    std::array<KeyFunction, KEY_POSITION_COUNT> positions, remote;
    positions.fill(KEY_POSITION_NO_KEY);
    remote.fill(KEY_POSITION_NO_KEY);
    positions[0] = {0, 0x20, 0, 0x29, 0};
    positions[1] = {1, 0x20, 0, 0x04, 0};
    positions[2] = {2, 0x20, 0, 0x05, 0};
    positions[3] = {3, 0x20, 0, 0x77, 0};
    remote[0] = {0, 0x30, 0xE2, 0, 0};
    remote[1] = {1, 0x22, 3, 0, 0};
    LedMaps maps = BuildLedMaps(layer0, layer1, bytes, 4, positions, remote);
    EXPECT_EQ(maps.LedKeyIndexMap[0], 0);
    EXPECT_EQ(maps.LedKeyIndexMap[1], 1);
    EXPECT_EQ(maps.LedKeyIndexMap[2], 2);
    EXPECT_EQ(maps.LedKeyIndexMap[3], KEY_INDEX_NONE);
    EXPECT_EQ(maps.LedKeyIndexMap[169], KEY_INDEX_NONE);
    EXPECT_EQ(maps.RemoteLedKeyIndexMap[0], 1);
    EXPECT_EQ(maps.RemoteLedKeyIndexMap[1], 0);
    EXPECT_EQ(maps.LedKeyByteMap[0], 9);
    EXPECT_EQ(maps.LedKeyByteMap[1], 40);
    EXPECT_EQ(maps.LedKeyByteMap[3], KEY_INDEX_NONE);

    // A key-byte table shorter than the keys leaves the rest without a slot.
    maps = BuildLedMaps(layer0, layer1, std::vector<uint8_t>{9}, 4, positions, remote);
    EXPECT_EQ(maps.LedKeyByteMap[0], 9);
    EXPECT_EQ(maps.LedKeyByteMap[1], KEY_INDEX_NONE);
    maps = BuildLedMaps(layer0, layer1, bytes, 1, positions, remote);
    EXPECT_EQ(maps.LedKeyIndexMap[1], KEY_INDEX_NONE);
    EXPECT_EQ(maps.RemoteLedKeyIndexMap[0], KEY_INDEX_NONE);
}

TEST(KeyboardFrames, OnlyMainKeysWithASlotAreWrittenInsideTheFrame) {
    std::vector<uint32_t> words(KEY_POSITION_COUNT, MakeLedWord(200, 100, 50, 128));
    KeyIndexMap slots;
    slots.fill(KEY_INDEX_NONE);
    slots[0] = 5;
    slots[1] = 169;    // the frame's last whole slot
    slots[2] = 170;    // would end beyond the 512 bytes
    slots[126] = 10;   // not a main key: never streamed
    std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame;
    frame.fill(0xEE);
    BuildKeyboardLightFrame(words, slots, true, frame);
    EXPECT_EQ(frame[15], 100);
    EXPECT_EQ(frame[16], 50);
    EXPECT_EQ(frame[17], 25);
    EXPECT_EQ(frame[507], 100);
    EXPECT_EQ(std::count(frame.begin(), frame.end(), 0), std::ptrdiff_t(LIGHT_FRAME_BUFFER_SIZE - 6));

    BuildKeyboardLightFrame(words, slots, false, frame);
    EXPECT_EQ(frame[15], 200);
    EXPECT_EQ(frame[17], 50);

    // And back: slots into the words, their brightness kept.
    std::vector<uint32_t> read(3, MakeLedWord(1, 1, 1, 77));
    ReadKeyboardColorImage(frame, slots, read);
    EXPECT_EQ(read[0], MakeLedWord(200, 100, 50, 77));
    EXPECT_EQ(read[2], MakeLedWord(1, 1, 1, 77));

    EXPECT_EQ(KeyboardFrameLength(104), 312u);
    EXPECT_EQ(KeyboardFrameLength(255), 510u);
}

TEST_F(KeyboardEffectsTest, RowWaveDrawsTheWheelEvenWithOneColour) {
    fx_.StepRowWave(Light(12, 1, 0));
    // Phase 1; row 0 starts at wheel 2, each row 24 further.
    EXPECT_EQ(ColorOf(Word(At(4, 0))), ColorWheel[2]);
    EXPECT_EQ(ColorOf(Word(At(1, 1))), ColorWheel[26]);
    EXPECT_EQ(ColorOf(Word(At(1, 5))), ColorWheel[122]);
}

TEST_F(KeyboardEffectsTest, ColumnWaveSpacesColumnsSevenApart) {
    fx_.StepColumnWave(Light(5, 1, 1));
    for (size_t c = 0; c < KEYBOARD_GRID_COLUMNS; ++c)
        for (uint8_t p : KeyboardLedMatrix[c])
            if (p < KEYBOARD_KEY_POSITIONS) {
                EXPECT_EQ(ColorOf(Word(p)), ColorWheel[(2 + 7 * c) % 192]) << c;
            }
    // Cells of 126 and above are left alone.
    EXPECT_EQ(Word(126), 0u);
}

TEST_F(KeyboardEffectsTest, ProfileColourFollowsOnlyItsThreeModes) {
    const std::pair<uint8_t, uint8_t> cases[] = {{1, 25}, {2, 70}, {3, 95}, {0, 174}, {4, 174}, {255, 174}};
    for (const auto& [mode, wheel] : cases) {
        LightInfo info = Light(17, 0, 0);
        info.qrlxMode = mode;
        fx_.StepProfileColor(info);
        EXPECT_EQ(Word(0), MakeLedWord(ColorWheel[wheel], 255)) << int(mode);
        EXPECT_EQ(Word(169), Word(0));
    }
}

TEST_F(KeyboardEffectsTest, HelperColourTakesTheProgramsValuesAsColourBytes) {
    const int values[6] = {300, -4, 77, 1, 2, 3};
    fx_.FeedHelperValues(values);
    fx_.StepHelperColor(Light(19, 0, 0));
    EXPECT_EQ(Word(0), MakeLedWord(255, 0, 77, 255));
    EXPECT_EQ(Word(150), Word(0));
}

// Start phases include odd ones and 192 itself; phases must wrap at the curve's end however
// they came, and stale phases from another mode too.
TEST_F(KeyboardEffectsTest, KeyBreathingAndPhaseFieldPhasesStayOnTheCurve) {
    fx_.InitKeyBreathing();
    EXPECT_EQ(Intensity(At(13, 0)), 192);
    EXPECT_EQ(light_.LedColorIndex[At(3, 1)], 18);
    fx_.InitPhaseField();
    fx_.LedPhase[62] = 250;
    fx_.LedPhase[102] = 191;
    for (int step = 0; step < 400; ++step) {
        fx_.StepKeyBreathing(Light(15, 0, 1));
        fx_.StepPhaseField(Light(22, 0, 1));
        for (uint8_t p : KeyboardLedOrder) {
            if (p == GRID_CELL_NONE) continue;
            ASSERT_LT(Intensity(p), PHASE_CURVE_SIZE) << int(p);
            ASSERT_LT(fx_.LedPhase[p], PHASE_CURVE_SIZE) << int(p);
        }
    }
}

TEST_F(KeyboardEffectsTest, PhaseFieldSeedsFromItsGeometry) {
    fx_.InitPhaseField();
    // Column 1: a = 184; cells 0 and 1 are empty, cell 2 (position 21) gets 184 - 105 = 79.
    EXPECT_EQ(fx_.LedPhase[21], 79);
    EXPECT_EQ(light_.LedColorIndex[21], 7);
    // Column 0: 192 - 35 x 7 wraps below 0 and back onto the curve: cell 6 (position 105).
    EXPECT_EQ(fx_.LedPhase[105], 192 - (255 - uint8_t(192 - 245)));
}

TEST_F(KeyboardEffectsTest, SnakeRunsItsPathBothWays) {
    LightInfo forward = Light(21, 1, 0);
    for (int step = 0; step < 170; ++step) fx_.StepSnake(forward);
    EXPECT_EQ(light_.EffectPhase, 170);
    fx_.StepSnake(forward);
    EXPECT_EQ(light_.EffectPhase, 0);  // nothing lit this step

    LightInfo backward = Light(21, 0, 0);
    fx_.StepSnake(backward);
    EXPECT_EQ(light_.EffectPhase, 169);
    // A phase left beyond the path by another mode starts at the path's end.
    light_.EffectPhase = 230;
    fx_.StepSnake(backward);
    EXPECT_EQ(light_.EffectPhase, 168);
    light_.LedIntensity.fill(0);
    light_.EffectPhase = 5;
    fx_.StepSnake(backward);
    EXPECT_GT(Intensity(SnakePath[5]), 200);
}

TEST_F(KeyboardEffectsTest, FrameAnimationFadesToZeroWithoutWrapping) {
    for (uint8_t v : {1, 4, 5, 6}) light_.LedIntensity[v + 100] = v;
    light_.EffectPhase = 0;
    fx_.StepFrameTable(Light(24, 1, 0));
    EXPECT_EQ(Intensity(101), 0);
    EXPECT_EQ(Intensity(104), 0);
    EXPECT_EQ(Intensity(105), 0);
    EXPECT_EQ(Intensity(106), 1);
    // Frame 1 lights its keys at full and restarts their colour.
    EXPECT_EQ(Intensity(26), 250);
    EXPECT_EQ(light_.LedColorIndex[26], 3);
}

TEST_F(KeyboardEffectsTest, KeyPressesMarkOnlyInTheReactiveModes) {
    IdentityKeys();
    const uint8_t esc = 0;  // grid column 4, row 0
    for (uint8_t mode : {1, 2, 7, 10, 29}) {
        fx_.OnDeviceKeyEvent(esc, KEY_EVENT_PRESS, Light(mode, 0, 0));
        for (const auto& plane : fx_.RipplePlanes) EXPECT_EQ(plane[4], 0) << int(mode);
        EXPECT_EQ(Intensity(esc), 0) << int(mode);
    }
    fx_.OnDeviceKeyEvent(esc, 3, Light(KB_LIGHT_REACTIVE_RIPPLE, 0, 0));  // no such event type
    fx_.OnDeviceKeyEvent(esc, KEY_EVENT_RELEASE, Light(KB_LIGHT_REACTIVE_RIPPLE, 0, 0));
    EXPECT_EQ(fx_.RipplePlanes[0][4], 0);
    fx_.OnDeviceKeyEvent(esc, KEY_EVENT_PRESS, Light(KB_LIGHT_REACTIVE_RIPPLE, 0, 0));
    for (const auto& plane : fx_.RipplePlanes) EXPECT_EQ(plane[4], 0x01);
    // A key the maps do not know marks nothing.
    fx_.Maps.LedKeyIndexMap.fill(KEY_INDEX_NONE);
    fx_.OnDeviceKeyEvent(esc, KEY_EVENT_PRESS, Light(KB_LIGHT_REACTIVE_FADE, 0, 0));
    EXPECT_EQ(Intensity(esc), 0);
}

TEST_F(KeyboardEffectsTest, ReactiveFadeTakesANewColourOnPressAndRelease) {
    IdentityKeys();
    fx_.OnDeviceKeyEvent(30, KEY_EVENT_PRESS, Light(KB_LIGHT_REACTIVE_FADE, 0, 0));
    const uint8_t pressed = light_.LedColorIndex[30];
    EXPECT_EQ(fx_.ReactiveState[30], REACTIVE_PRESSED);
    fx_.OnDeviceKeyEvent(30, KEY_EVENT_RELEASE, Light(KB_LIGHT_REACTIVE_FADE, 0, 0));
    EXPECT_EQ(fx_.ReactiveState[30], REACTIVE_RELEASED);
    EXPECT_NE(light_.LedColorIndex[30], pressed);
    EXPECT_EQ(Intensity(30), 255);
    fx_.StepReactiveFade(Light(6, 0, 1));
    EXPECT_EQ(Intensity(30), 250);
    for (int i = 0; i < 60; ++i) fx_.StepReactiveFade(Light(6, 0, 1));
    EXPECT_EQ(Intensity(30), 0);
}

TEST_F(KeyboardEffectsTest, ReleasingOneOfTwoHeldNeighboursKeepsTheSharedOnesGlowing) {
    // Positions 45 and 47 sit at columns 4 and 6 of row 2; 46 lies between them.
    fx_.MarkReactiveNeighbours(45, KEY_EVENT_PRESS);
    fx_.MarkReactiveNeighbours(47, KEY_EVENT_PRESS);
    EXPECT_EQ(Intensity(46), 255);
    EXPECT_EQ(Intensity(24), 150);  // above 45
    fx_.MarkReactiveNeighbours(45, KEY_EVENT_RELEASE);
    // 46 and 25 (diagonal to both) lie beside the still-held 47; 24 above 45 and 44 left of it
    // do not.
    EXPECT_EQ(fx_.ReactiveState[46], REACTIVE_PRESSED);
    EXPECT_EQ(fx_.ReactiveState[25], REACTIVE_PRESSED);
    EXPECT_EQ(fx_.ReactiveState[24], REACTIVE_RELEASED);
    EXPECT_EQ(Intensity(24), 150 - 15);
    EXPECT_EQ(fx_.ReactiveState[44], REACTIVE_RELEASED);
    EXPECT_EQ(fx_.ReactiveState[23], REACTIVE_RELEASED);
    EXPECT_EQ(Intensity(23), 90 - 90);
    EXPECT_EQ(fx_.ReactiveState[45], REACTIVE_PRESSED);  // 47 is two columns away
    EXPECT_EQ(fx_.HeldKeys[45], 0);
    fx_.MarkReactiveNeighbours(47, KEY_EVENT_RELEASE);
    EXPECT_EQ(fx_.ReactiveState[47], REACTIVE_RELEASED);
    EXPECT_EQ(fx_.ReactiveState[46], REACTIVE_RELEASED);
    // Beyond the main keys nothing is marked.
    fx_.MarkReactiveNeighbours(126, KEY_EVENT_PRESS);
    EXPECT_EQ(fx_.HeldKeys[126], 0);
}

TEST_F(KeyboardEffectsTest, RipplePlanesSpreadTowardsTheirQuarters) {
    fx_.MarkRippleBitMode3(At(10, 2), KEY_EVENT_PRESS);
    fx_.SpreadRippleBits();
    // Plane 1: left and up: column 10 moves up to row 1, column 11's (none) comes in; column 9
    // takes column 10's row 2.
    EXPECT_EQ(fx_.RipplePlanes[0][10], 0x02);
    EXPECT_EQ(fx_.RipplePlanes[0][9], 0x04);
    EXPECT_EQ(fx_.RipplePlanes[1][11], 0x04);
    EXPECT_EQ(fx_.RipplePlanes[2][10], 0x08);
    EXPECT_EQ(fx_.RipplePlanes[3][9], 0x04);
    fx_.SpreadRippleBitsSideways();
    EXPECT_EQ(fx_.RipplePlanes[3][8], 0x04);
    EXPECT_EQ(fx_.RipplePlanes[1][12], 0x04);
    EXPECT_EQ(fx_.RipplePlanes[0][10], 0);
    EXPECT_EQ(fx_.RipplePlanes[2][10], 0);
}

TEST_F(KeyboardEffectsTest, BouncingRipplesKeepBouncing) {
    fx_.ResetEffectState();
    fx_.SeedRippleEdge();
    fx_.SeedRippleCentre();
    for (int step = 0; step < 2000; ++step) {
        fx_.StepBouncingRipple(Light(16, 0, 0));
        if (step % 2) fx_.StepBouncingRippleCentre(Light(13, 0, 0));
    }
    int lit = 0;
    for (uint8_t p = 0; p < KEYBOARD_KEY_POSITIONS; ++p) lit += Intensity(p) > 0;
    EXPECT_GT(lit, 0);
}

TEST_F(KeyboardEffectsTest, PathTraceGoesThroughItsFiveStagesAndStartsAgain) {
    fx_.ResetEffectState();
    std::vector<uint8_t> stages{fx_.RippleStage};
    int steps = 0;
    for (; steps < 5000 && stages.size() < 6; ++steps) {
        fx_.StepPathTrace(Light(14, 0, 0));
        if (fx_.RippleStage != stages.back()) stages.push_back(fx_.RippleStage);
    }
    EXPECT_EQ(stages, (std::vector<uint8_t>{0, 1, 2, 3, 4, 0}));
    // A phase another mode left beyond the trace's rows starts it again instead of reading on.
    fx_.RippleStage = 0;
    light_.EffectPhase = 200;
    fx_.StepPathTrace(Light(14, 0, 0));
    EXPECT_EQ(light_.EffectPhase, 1);
}

TEST_F(KeyboardEffectsTest, SilenceSettlesEveryColumnToTheQuietColour) {
    light_.LedIntensity.fill(255);
    for (int step = 0; step < 200; ++step) fx_.StepMusic(Light(29, 1, 0), Audio(0));
    for (size_t c = 0; c < KEYBOARD_GRID_COLUMNS; ++c)
        for (uint8_t p : KeyboardLedMatrix[c])
            if (p < KEYBOARD_KEY_POSITIONS) {
                EXPECT_EQ(Word(p), MakeLedWord(kBk, 255)) << int(p);
            }
}

TEST_F(KeyboardEffectsTest, ALoudLevelLightsRowsOneToFiveOfItsColumn) {
    fx_.AudioLevels[2] = 2000;
    fx_.StepMusic(Light(29, 1, 0), Audio(0));
    EXPECT_EQ(Word(At(2, 0)), MakeLedWord(kBk, 255));
    for (size_t row = 1; row < KEYBOARD_GRID_ROWS; ++row) EXPECT_EQ(Word(At(2, row)), MakeLedWord(kFg, 254)) << row;
    EXPECT_EQ(Word(At(3, 3)), MakeLedWord(kBk, 255));
    // Levels are consumed by the step: the next one sees silence.
    EXPECT_EQ(fx_.AudioLevels[2], 0);
}

// The level meter no mode steps: the bar of a loud level at once, no fade, every other cell
// quiet, and the levels taken.
TEST_F(KeyboardEffectsTest, LevelMeterShowsEachLevelAsABarOfItsColumn) {
    light_.LedIntensity.fill(255);
    fx_.AudioLevels[2] = 2000;
    fx_.StepMusicMeter(Light(29, 1, 0), Audio(0));
    EXPECT_EQ(Word(At(2, 0)), MakeLedWord(kBk, 255));
    for (size_t row = 1; row < KEYBOARD_GRID_ROWS; ++row) EXPECT_EQ(Word(At(2, row)), MakeLedWord(kFg, 255)) << row;
    EXPECT_EQ(Word(At(3, 3)), MakeLedWord(kBk, 255));
    EXPECT_EQ(fx_.AudioLevels[2], 0);
}

TEST_F(KeyboardEffectsTest, GridEffectInSilenceMovesTwentyStepsAndLightsNothing) {
    light_.EffectPhase = 0;
    fx_.StepMusicEffect3(Light(29, 1, 0));
    EXPECT_EQ(light_.EffectPhase, 20);
    for (uint8_t p = 0; p < KEYBOARD_KEY_POSITIONS; ++p) EXPECT_EQ(Intensity(p), 0);
    // Loud: every row lit.
    fx_.AudioLevels.fill(2000);
    fx_.StepMusicEffect3(Light(29, 1, 0));
    EXPECT_EQ(light_.EffectPhase, 20);
    EXPECT_EQ(Intensity(51), 255);
}

TEST_F(KeyboardEffectsTest, SubModeSevenLeavesThePicture) {
    fx_.StepMusic(Light(29, 1, 0), Audio(0));
    const auto before = light_.LedColorWords;
    fx_.AudioLevels.fill(2000);
    fx_.StepMusic(Light(29, 1, 0), Audio(7));
    EXPECT_EQ(light_.LedColorWords, before);
}

TEST_F(KeyboardEffectsTest, SpectrumBeatsAddUpToARippleAtOneKey) {
    const std::vector<int> silent(25, 0), loud(25, 2000);
    fx_.FeedAudioSpectrum(silent.data(), KB_LIGHT_MUSIC, KB_MUSIC_RIPPLE);
    EXPECT_EQ(KeyboardLightEffects::BeatSum(), 0);
    // Outside the ripple effect the levels are only kept.
    fx_.FeedAudioSpectrum(loud.data(), KB_LIGHT_MUSIC, 0);
    EXPECT_EQ(fx_.AudioLevels[0], 2000);
    EXPECT_EQ(KeyboardLightEffects::BeatSum(), 0);
    // Each loud spectrum adds 25: the third passes 70 and marks key 51 (column 10, row 2).
    fx_.FeedAudioSpectrum(loud.data(), KB_LIGHT_MUSIC, KB_MUSIC_RIPPLE);
    fx_.FeedAudioSpectrum(loud.data(), KB_LIGHT_MUSIC, KB_MUSIC_RIPPLE);
    EXPECT_EQ(KeyboardLightEffects::BeatSum(), 50);
    EXPECT_EQ(fx_.AudioLevels[0], 0);
    EXPECT_EQ(fx_.RipplePlanes[0][10], 0);
    fx_.FeedAudioSpectrum(loud.data(), KB_LIGHT_MUSIC, KB_MUSIC_RIPPLE);
    EXPECT_EQ(KeyboardLightEffects::BeatSum(), 0);
    EXPECT_EQ(fx_.RipplePlanes[0][10], 0x04);
}

// Levels of another program may be any 32-bit value: every effect stays on its tables.
TEST_F(KeyboardEffectsTest, HostileLevelsAndPhasesStayInRange) {
    const std::vector<int> extremes = {INT_MAX, INT_MIN, -1, 4000, 0, INT_MAX, INT_MIN};
    for (uint8_t mode = 0; mode < KB_MUSIC_EFFECTS; ++mode) {
        for (int v : extremes) {
            fx_.AudioLevels.fill(v);
            light_.EffectPhase = 255;
            fx_.EffectPhase2 = 255;
            fx_.StepMusic(Light(29, uint8_t(v & 1), 1), Audio(mode, 1));
            // The ripple and drop effects leave the colour phase alone.
            if (mode != 2 && mode != 4) {
                ASSERT_LT(light_.EffectPhase, 192) << int(mode) << " " << v;
            }
        }
    }
    std::vector<int> levels(25, INT_MIN);
    for (int i = 0; i < 10; ++i) fx_.FeedAudioSpectrum(levels.data(), KB_LIGHT_MUSIC, KB_MUSIC_RIPPLE);
    fx_.FeedAudioSpectrum(nullptr, KB_LIGHT_MUSIC, KB_MUSIC_RIPPLE);
}

// A page with fewer LEDs than key positions: no kernel writes past its words.
TEST_F(KeyboardEffectsTest, KernelsWriteNoPositionAtOrAboveTheLedCount) {
    light_.SetLedCount(40);
    for (KeyboardKernelStep step : kKeyboardKernelSteps)
        for (uint8_t multi : {0, 1}) (fx_.*step)(Light(1, multi, multi));
    for (uint8_t mode = 0; mode < KB_MUSIC_EFFECTS; ++mode) fx_.StepMusic(Light(29, 1, 1), Audio(mode, 1));
    EXPECT_EQ(light_.LedColorWords.size(), 40u);
}

}  // namespace

namespace {

// Passes of the light thread, 2 ms apart (one tick each), until the mode's step is due.
int PassesUntilStep(uint8_t mode, uint8_t speed) {
    const LightModeMap& map = KeyboardLightModeMap;
    const LightModeRow& row = map.RowFor(mode);
    uint32_t now = 1000;
    LightTickCounter counter(map.counting, now);
    for (int pass = 1; pass <= 100; ++pass) {
        now += 2;
        if (row.cadence != LightCadence::EveryPass) counter.Pass(now);
        if (counter.StepDue(map, row, speed)) return pass;
    }
    return -1;
}

TEST(KeyboardLightModeMap, EachModeStepsAtItsRowsThresholds) {
    struct Case {
        uint8_t mode, speed;
        int passes;
    };
    const Case cases[] = {
        {KB_LIGHT_STATIC, 4, 1},           {KB_LIGHT_STATIC, 0, 10},       {KB_LIGHT_STATIC, 2, 5},
        {KB_LIGHT_BOUNCING_RIPPLE, 0, 3},  {KB_LIGHT_BOUNCING_RIPPLE, 4, 3}, {KB_LIGHT_GRID_WAVE, 0, 3},
        {KB_LIGHT_FOUR_COLOUR_BREATHING, 0, 10}, {KB_LIGHT_FOUR_COLOUR_BLINK, 3, 3},
        {KB_LIGHT_MUSIC, 0, 2},            {KB_LIGHT_MUSIC, 4, 2},         {KB_LIGHT_SWEEP_WAVE, 0, 10},
        {KB_LIGHT_SWEEP_WAVE, 4, 1},       {0, 0, 1},                       {28, 0, 1},
        {40, 3, 1},                        {KB_LIGHT_STATIC, 200, 1},  // a speed beyond 4 counts as 4
    };
    for (const Case& c : cases) EXPECT_EQ(PassesUntilStep(c.mode, c.speed), c.passes) << int(c.mode) << " " << int(c.speed);
    // Every mode but the user-sequence ones has a step of its own.
    for (uint8_t mode = 1; mode <= 30; ++mode) {
        if (mode == 28) continue;
        EXPECT_NE(KeyboardLightModeMap.RowFor(mode).mode, KB_LIGHT_USER_SEQUENCE) << int(mode);
        EXPECT_NE(KeyboardLightModeMap.RowFor(mode).step, nullptr) << int(mode);
    }
    EXPECT_TRUE(KeyboardLightModeMap.composeLayers);
    EXPECT_EQ(std::wstring(KeyboardLightModeMap.exitTrace), L"KB灯光线程设定退出");
}

}  // namespace

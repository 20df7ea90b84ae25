/*
 * Computes the keyboard's light effects one step at a time and converts between LED colour words
 * and the three-bytes-per-key frames the keyboard uses. A step moves its phase, intensities or
 * ripple bits on, then writes the colour words in the shared light state, from which
 * BuildKeyboardLightFrame makes the bytes. Key presses, audio levels and helper values come in
 * from outside under the LED lock and are picked up by a later step; the steps take no lock
 * themselves. The effects share EffectPhase, LedIntensity, LedColorIndex, RippleStage and the
 * ripple planes, so a value left by one mode can meet the next. ResetEffectState clears these, and
 * an effect's Init or Seed method has to run after it, since it would wipe what they set.
 */
#include "devices/keyboard/keyboard_light_effects.h"

#include <algorithm>
#include <atomic>

namespace {

// StepPhase is given its limit as a byte, so the wheel must have fewer than 256 entries.
constexpr uint8_t kWheelSize = uint8_t(COLOR_WHEEL_SIZE);
// A fixed direction for colours that drift by themselves, whatever direction the user chose.
constexpr uint8_t kForward = 1;
constexpr uint8_t kFullIntensity = 255;
// Intensity a snake head starts from.
constexpr uint8_t kSnakeHead = 254;
constexpr size_t kStarsPerStep = 6;
// The frame animation: intensity lost and colour index gained per step, and where the index stops.
constexpr uint8_t kFrameFade = 5;
constexpr uint8_t kFrameColorStep = 3;
// A key set to index 0 climbs by 3 and stops at 189 after 63 steps, while its intensity falls from
// 255 to 0 in 51.
constexpr uint8_t kFrameColorEnd = 189;
// Reactive fade: intensity gained while pressed and lost after release, per step.
constexpr uint8_t kReactiveRise = 15;
// A released key goes from 255 to dark in 51 steps; a pressed one climbs from 0 to 255 in 17.
constexpr uint8_t kReactiveFall = 5;
// Neighbour glow of the reactive-neighbours mode on a press, and its loss on a release.
constexpr uint8_t kNearGlow = 150;
constexpr uint8_t kFarGlow = 90;
constexpr uint8_t kFarthestGlow = 60;
constexpr uint8_t kNearLoss = 15;
// Used for each neighbour that is not directly beside the key, the farthest ones included. Those
// gain only 60 on a press, so the subtraction has to stop at 0.
constexpr uint8_t kFarLoss = 90;
// Ripple seeds and the bits of a lone front at the grid's top and bottom.
constexpr uint8_t kTopBit = 0x01;
// This is bit 6. One shift right in SpreadRippleBits makes it 0x20, the bit of row 5.
constexpr uint8_t kBottomBit = 0x40;
constexpr size_t kEdgeSeedColumn = 1;
constexpr size_t kCentreSeedColumn = 9;
constexpr size_t kLastColumn = KEYBOARD_GRID_COLUMNS - 1;
// Path trace: the stages, the pair steps, and the keys that end a stage.
constexpr uint8_t kTraceRows = 0, kTracePairs = 1, kTraceMark = 2, kTraceRipple = 3, kTraceWait = 4;
// Counted from 0, so the stage runs 31 pair steps, going round the pair table by remainder.
constexpr uint8_t kTraceLastPairStep = 30;
constexpr uint8_t kTracePairsDoneKey = 72;
constexpr uint8_t kTraceRippleKey = 52;
constexpr uint8_t kTraceRippleEndKey = 124;
// Profile colour: the wheel index of each QRLXLedMode, and of any other value.
constexpr uint8_t kProfileWheel[] = {174, 25, 70, 95};
// Music: the fade rule set, the intensity under which a cell shows the quiet colour, and the
// neighbour intensity that holds a cell.
constexpr uint8_t kMusicFade = 29;
constexpr uint8_t kMusicQuiet = 9;
constexpr uint8_t kMusicHold = 10;
constexpr uint8_t kDropHold = 5;
constexpr uint8_t kMusicCounterLimit = 30;
constexpr uint8_t kBeatKey = 51;
constexpr int64_t kBeatSteps = 25;
// The sum must exceed this, not just reach it: exactly 70 waits for another feed.
constexpr int64_t kBeatThreshold = 70;
constexpr uint8_t kGridSilentSteps = 20;

// One sum for the whole program, not one per object. It is atomic so that BeatSum and ResetBeatSum
// can use it without the LED lock.
std::atomic<int64_t> gBeatSum{0};

RgbColor ColorOf(const LightInfo& info) { return {info.red, info.green, info.blue}; }
// The wheel index matters only with sevenColor set; otherwise each cell gets the one foreground
// colour.
RgbColor Foreground(const AudioLightInfo& audio, uint8_t wheel) {
    return audio.sevenColor ? WheelColor(wheel) : RgbColor{audio.fgRed, audio.fgGreen, audio.fgBlue};
}
RgbColor Background(const AudioLightInfo& audio) { return {audio.bkRed, audio.bkGreen, audio.bkBlue}; }

// A wheel index one on, from its last entry (or anything beyond) back to 0.
uint8_t NextWheel(uint8_t index) { return index + 1u >= COLOR_WHEEL_SIZE ? 0 : uint8_t(index + 1); }
// The sum is formed as an unsigned int before the remainder is taken. In a byte, 250 + 10 would
// wrap to 4 and the colour would jump.
uint8_t WheelAdd(uint8_t index, unsigned step) { return uint8_t((index + step) % COLOR_WHEEL_SIZE); }
uint8_t RandomWheel(LightState& light) { return uint8_t(light.Random() % COLOR_WHEEL_SIZE); }

// Stops at the top instead of wrapping: 200 + 150 gives 255, where a plain byte would hold 94.
uint8_t AddClamped(uint8_t value, unsigned amount) { return uint8_t(std::min(255u, value + amount)); }
// The comparison comes before the subtraction, so 60 less 90 is 0 and not 226.
uint8_t SubClamped(uint8_t value, unsigned amount) { return value > amount ? uint8_t(value - amount) : 0; }

// A bar height from a level depth: (depth + 100) * rows / 600, in 64 bits.
int64_t BarHeight(int64_t depth, int64_t rows) { return (depth + 100) * rows / AUDIO_DEPTH_SCALE; }

}  // namespace

// ---- maps and frames ----

LedMaps BuildLedMaps(std::span<const uint8_t> layer0Defaults, std::span<const uint8_t> layer1Defaults,
                     std::span<const uint8_t> keyBytes, int keyCount,
                     const std::array<KeyFunction, KEY_POSITION_COUNT>& positions,
                     const std::array<KeyFunction, KEY_POSITION_COUNT>& remotePositions) {
    LedMaps maps;
    maps.LedKeyIndexMap = MapKeyPositions(layer0Defaults, keyCount, positions);
    maps.RemoteLedKeyIndexMap = MapKeyPositions(layer1Defaults, keyCount, remotePositions);
    // Each position starts without a slot. One with no key, or with a key past the end of the byte
    // table, stays that way, and the frame functions skip it.
    maps.LedKeyByteMap.fill(KEY_INDEX_NONE);
    for (size_t p = 0; p < KEY_POSITION_COUNT; ++p) {
        const uint8_t key = maps.LedKeyIndexMap[p];
        if (key != KEY_INDEX_NONE && key < keyBytes.size()) maps.LedKeyByteMap[p] = keyBytes[key];
    }
    return maps;
}

size_t KeyboardFrameLength(uint8_t keyCount) {
    // The key count comes from the keyboard: up to 255 keys would name 765 bytes.
    constexpr size_t kWholeSlots = LIGHT_FRAME_BUFFER_SIZE / 3;
    // Three bytes per key, limited to slots that fit whole: 100 keys ask for 300 bytes, or for as
    // many whole slots as the buffer has if that is fewer.
    return 3 * std::min<size_t>(keyCount, kWholeSlots);
}

void BuildKeyboardLightFrame(std::span<const uint32_t> words, const KeyIndexMap& byteMap, bool scaled,
                             std::span<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame) {
    // Slots that no position maps to must go out dark, and callers pass buffers they have not set.
    std::fill(frame.begin(), frame.end(), uint8_t{0});
    const size_t count = std::min<size_t>(words.size(), KEYBOARD_KEY_POSITIONS);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t slot = byteMap[i];
        // Checks the last of the slot's three bytes: slot 10 uses bytes 30 to 32, so the frame
        // must be longer than 32.
        if (slot == KEY_INDEX_NONE || 3u * slot + 2 >= frame.size()) continue;
        const uint32_t word = words[i];
        const uint8_t brightness = scaled ? LedBrightness(word) : 0;
        // Unscaled colours go through untouched; the 0 in brightness is then not used.
        const auto put = [&](uint8_t value) { return scaled ? ScaleByte(value, brightness) : value; };
        frame[3u * slot] = put(LedRed(word));
        frame[3u * slot + 1] = put(LedGreen(word));
        frame[3u * slot + 2] = put(LedBlue(word));
    }
}

// The reverse of BuildKeyboardLightFrame in its unscaled form. The frame has no brightness, so
// each word keeps its own, and a position without a slot keeps its whole word.
void ReadKeyboardColorImage(std::span<const uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame, const KeyIndexMap& byteMap,
                            std::span<uint32_t> words) {
    const size_t count = std::min(words.size(), KEY_POSITION_COUNT);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t slot = byteMap[i];
        if (slot == KEY_INDEX_NONE || 3u * slot + 2 >= frame.size()) continue;
        words[i] = MakeLedWord(frame[3u * slot], frame[3u * slot + 1], frame[3u * slot + 2], LedBrightness(words[i]));
    }
}

// ---- common ----

size_t KeyboardLightEffects::Leds() const { return std::min(light_.LedColorWords.size(), KEY_POSITION_COUNT); }

// Positions that Drawn refuses are dropped here, which lets the steps loop over more positions
// than have an LED.
void KeyboardLightEffects::SetLed(uint8_t position, RgbColor color, uint8_t brightness) {
    if (Drawn(position)) light_.LedColorWords[position] = MakeLedWord(color, brightness);
}

RgbColor KeyboardLightEffects::ColorOfLed(uint8_t position) const {
    if (!Drawn(position)) return {0, 0, 0};
    const uint32_t word = light_.LedColorWords[position];
    return {LedRed(word), LedGreen(word), LedBlue(word)};
}

// In the multicolour setting each key has its own wheel index; otherwise the index is ignored and
// the user's colour applies to every key.
RgbColor KeyboardLightEffects::KeyColor(const LightInfo& info, uint8_t position) const {
    return info.multiColor ? WheelColor(light_.LedColorIndex[position]) : ColorOf(info);
}

// Two factors make the brightness: the user's level and the key's own intensity. Intensity 0 is
// dark whatever the level.
void KeyboardLightEffects::DrawAtIntensity(const LightInfo& info, uint8_t position) {
    SetLed(position, KeyColor(info, position), ScaleByte(BrightnessOf(info.brightness), light_.LedIntensity[position]));
}

// Fades before drawing, so a key set to full intensity in this step appears already one fade
// lower.
void KeyboardLightEffects::DrawFaded(const LightInfo& info, uint8_t fadeRule) {
    for (uint8_t p = 0; p < KEYBOARD_KEY_POSITIONS; ++p) {
        light_.FadeLed(p, fadeRule);
        DrawAtIntensity(info, p);
    }
}

// Anything off the grid reads as an empty cell, so callers can probe around a key at the edge
// without checks of their own. The sign is tested before the casts, which would turn -1 into a
// huge index.
uint8_t KeyboardLightEffects::Cell(int column, int row) {
    if (column < 0 || row < 0 || size_t(column) >= KEYBOARD_GRID_COLUMNS || size_t(row) >= KEYBOARD_GRID_ROWS)
        return GRID_CELL_NONE;
    return KeyboardLedMatrix[size_t(column)][size_t(row)];
}

bool KeyboardLightEffects::FindCell(uint8_t position, int& column, int& row) {
    // Empty cells hold this same value, so a search for it would report the first gap in the grid
    // as a key.
    if (position == GRID_CELL_NONE) return false;
    for (size_t c = 0; c < KEYBOARD_GRID_COLUMNS; ++c)
        for (size_t r = 0; r < KEYBOARD_GRID_ROWS; ++r)
            if (KeyboardLedMatrix[c][r] == position) {
                // The outputs are written on a match only; after a false return they hold what the
                // caller put there.
                column = int(c);
                row = int(r);
                return true;
            }
    return false;
}

// The column must lie inside the grid; it is not checked. The comparison below also leaves out
// empty cells.
void KeyboardLightEffects::FillColumn(size_t column, RgbColor color, uint8_t brightness) {
    for (uint8_t p : KeyboardLedMatrix[column])
        if (p < KEYBOARD_KEY_POSITIONS) SetLed(p, color, brightness);
}

// A membership test: the position comes back unchanged if the LED order contains it, and as
// GRID_CELL_NONE if not.
uint8_t KeyboardLightEffects::LookupLed(uint8_t position) {
    if (position == GRID_CELL_NONE) return GRID_CELL_NONE;
    return std::find(KeyboardLedOrder.begin(), KeyboardLedOrder.end(), position) != KeyboardLedOrder.end()
               ? position
               : GRID_CELL_NONE;
}

// The holds matter to StepMusicEffect4, which frees a column once its bottom key is below 10.
// After ResetEffectState has zeroed the intensities, that happens on its first step.
void KeyboardLightEffects::ResetAudioLevels() {
    AudioLevels.fill(0);
    LevelHistory.fill(0);
    PeakHistory.fill(0);
    // Every byte 1: every column starts held.
    ColumnHold.fill(0x01010101u);
}

// The colour words are not touched, so the last picture stays until a step draws over it.
// HeldKeys, LedPhase, EffectPhase2 and EffectCounter also keep their values.
void KeyboardLightEffects::ResetEffectState() {
    light_.EffectPhase = 0;
    RippleStage = 0;
    light_.LedColorIndex.fill(0);
    ReactiveState.fill(0);
    light_.LedIntensity.fill(0);
    for (auto& plane : RipplePlanes) plane.fill(0);
    ResetAudioLevels();
}

// ---- waves and ambient effects ----

void KeyboardLightEffects::StepBreathing(const LightInfo& info) {
    light_.EffectPhase = uint8_t(light_.EffectPhase + 1);
    // The test is for at or past the end, so a larger phase left by another effect also goes back
    // to 0 and does not index beyond the curve.
    if (light_.EffectPhase >= BREATHING_CURVE_SIZE) light_.EffectPhase = 0;
    const uint8_t brightness = ScaleByte(BrightnessOf(info.brightness), BreathingCurve[light_.EffectPhase]);
    for (size_t i = 0; i < KEYBOARD_GRID_COLUMNS; ++i)
        FillColumn(i, info.multiColor ? WheelColor(uint8_t(7 * i)) : ColorOf(info), brightness);
}

// One phase drives two kinds of wave: in multicolour the wheel colours travel at a steady level,
// otherwise one colour travels as a change of brightness along WaveCurve.
void KeyboardLightEffects::StepColumnWave(const LightInfo& info) {
    const uint8_t level = BrightnessOf(info.brightness);
    if (info.multiColor) {
        light_.EffectPhase = StepPhase(info.direction, kWheelSize, light_.EffectPhase, 1);
        // With a phase of 10 the columns show wheel entries 11, 18, 25 and so on, 7 apart. Moving
        // the phase by 1 shifts the whole pattern.
        uint8_t c = WheelAdd(light_.EffectPhase, 1);
        for (size_t i = 0; i < KEYBOARD_GRID_COLUMNS; ++i, c = WheelAdd(c, 7)) FillColumn(i, ColorWheel[c], level);
        return;
    }
    light_.EffectPhase = StepPhase(info.direction, uint8_t(WAVE_CURVE_SIZE), light_.EffectPhase, 1);
    size_t w = (light_.EffectPhase + 1u) % WAVE_CURVE_SIZE;
    for (size_t i = 0; i < KEYBOARD_GRID_COLUMNS; ++i, w = (w + 7) % WAVE_CURVE_SIZE)
        FillColumn(i, ColorOf(info), ScaleByte(level, WaveCurve[w]));
}

void KeyboardLightEffects::StepRowWave(const LightInfo& info) {
    // The wheel whatever the colourful flag.
    const uint8_t level = BrightnessOf(info.brightness);
    light_.EffectPhase = StepPhase(info.direction, kWheelSize, light_.EffectPhase, 1);
    uint8_t c = WheelAdd(light_.EffectPhase, 1);
    // Rows lie 24 wheel entries apart: at phase 10 row 0 shows entry 35 - 24 = 11 and row 1 shows
    // 35.
    for (size_t r = 0; r < KEYBOARD_GRID_ROWS; ++r, c = WheelAdd(c, 24))
        for (size_t i = 0; i < KEYBOARD_GRID_COLUMNS; ++i) {
            const uint8_t p = KeyboardLedMatrix[i][r];
            if (p < KEYBOARD_KEY_POSITIONS) SetLed(p, ColorWheel[c], level);
        }
}

// The wave follows KeyboardLedOrder and not the grid. Empty entries are skipped before the colour
// moves on, so a gap in the order leaves no jump of colour.
void KeyboardLightEffects::StepSweepWave(const LightInfo& info) {
    const uint8_t level = BrightnessOf(info.brightness);
    if (info.multiColor) {
        uint8_t c = light_.EffectPhase = StepPhase(info.direction, kWheelSize, light_.EffectPhase, 1);
        for (uint8_t p : KeyboardLedOrder) {
            if (p == GRID_CELL_NONE) continue;
            SetLed(p, ColorWheel[c], level);
            c = WheelAdd(c, 5);
        }
        return;
    }
    // The first key reads WaveCurve with this value directly, so the phase has to come back below
    // the curve's size.
    size_t w = light_.EffectPhase = StepPhase(info.direction, uint8_t(WAVE_CURVE_SIZE), light_.EffectPhase, 1);
    for (uint8_t p : KeyboardLedOrder) {
        if (p == GRID_CELL_NONE) continue;
        SetLed(p, ColorOf(info), ScaleByte(level, WaveCurve[w]));
        w = (w + 5) % WAVE_CURVE_SIZE;
    }
}

void KeyboardLightEffects::StepGridWave(const LightInfo& info) {
    const uint8_t level = BrightnessOf(info.brightness);
    uint8_t c = light_.EffectPhase = StepPhase(info.direction, kWheelSize, light_.EffectPhase, 1);
    for (const KeyPositionRow& row : GridWaveTable) {
        // Moved on before the row is drawn: at phase 10 the first table row shows wheel entry 17.
        c = WheelAdd(c, 7);
        for (uint8_t p : row)
            if (LookupLed(p) != GRID_CELL_NONE) SetLed(p, ColorWheel[c], level);
    }
}

void KeyboardLightEffects::StepColumnGradientWave(const LightInfo& info) {
    const uint8_t level = BrightnessOf(info.brightness);
    if (info.multiColor) {
        uint8_t c = light_.EffectPhase = StepPhase(info.direction, kWheelSize, light_.EffectPhase, 1);
        for (size_t i = 0; i < KEYBOARD_GRID_COLUMNS; ++i, c = WheelAdd(c, 2)) FillColumn(i, ColorWheel[c], level);
        return;
    }
    // The single-colour wave runs over the first 128 entries of PhaseCurve: from phase 100 the
    // columns read 100, 107, 114, 121 and then 0.
    constexpr size_t kGradientSteps = 128;
    size_t w = light_.EffectPhase = StepPhase(info.direction, uint8_t(kGradientSteps), light_.EffectPhase, 1);
    for (size_t i = 0; i < KEYBOARD_GRID_COLUMNS; ++i, w = (w + 7) % kGradientSteps)
        FillColumn(i, ColorOf(info), ScaleByte(level, PhaseCurve[w]));
}

// Spreads the starting colours: positions 0, 1 and 2 get 33, 66 and 99. StepPerKeyRainbow moves
// each index by one, so these distances last for as long as the effect runs.
void KeyboardLightEffects::InitRainbowPhases() {
    unsigned s = 0;
    for (size_t p = 0; p < KEY_POSITION_COUNT; ++p) {
        s = (s + 33) % COLOR_WHEEL_SIZE;
        light_.LedColorIndex[p] = uint8_t(s);
    }
}

void KeyboardLightEffects::StepPerKeyRainbow(const LightInfo& info) {
    const uint8_t level = BrightnessOf(info.brightness);
    for (size_t p = 0; p < KEY_POSITION_COUNT; ++p) {
        light_.LedColorIndex[p] = NextWheel(light_.LedColorIndex[p]);
        if (p < KEYBOARD_KEY_POSITIONS) SetLed(uint8_t(p), ColorWheel[light_.LedColorIndex[p]], level);
    }
}

// Here LedIntensity is not a brightness but each key's place on PhaseCurve, which StepKeyBreathing
// moves on. No fade may touch it while this effect runs.
void KeyboardLightEffects::InitKeyBreathing() {
    for (size_t i = 0; i < KEYBOARD_GRID_COLUMNS; ++i)
        for (size_t j = 0; j < KEYBOARD_GRID_ROWS; ++j) {
            const uint8_t p = KeyboardLedMatrix[i][j];
            if (p >= KEYBOARD_KEY_POSITIONS) continue;
            light_.LedIntensity[p] = KeyBreathingStart[i][j];
            light_.LedColorIndex[p] = uint8_t(6 * i);
        }
}

void KeyboardLightEffects::StepKeyBreathing(const LightInfo& info) {
    const uint8_t level = BrightnessOf(info.brightness);
    for (uint8_t p : KeyboardLedOrder) {
        if (p >= KEYBOARD_KEY_POSITIONS) continue;
        // Start phases may be odd or 192 itself: wrap at or beyond the curve's end.
        uint8_t& phase = light_.LedIntensity[p];
        phase = uint8_t(phase + 2);
        if (phase >= PHASE_CURVE_SIZE) {
            phase = 0;
            // A new colour is drawn each time a key's curve starts over. It shows only in the
            // multicolour setting, since KeyColor otherwise ignores the index.
            light_.LedColorIndex[p] = RandomWheel(light_);
        }
        SetLed(p, KeyColor(info, p), ScaleByte(level, PhaseCurve[phase]));
    }
}

void KeyboardLightEffects::InitPhaseField() {
    for (size_t i = 0; i < KEYBOARD_GRID_COLUMNS; ++i) {
        uint8_t a = uint8_t(COLOR_WHEEL_SIZE - 8 * i);
        for (size_t j = 0; j < PHASE_FIELD_CELLS; ++j) {
            // The phase moves before the empty cells are skipped, so a cell's phase depends on its
            // place in the column and not on how many keys come before it.
            a = uint8_t(a - 35);
            // The byte subtraction wraps below zero: 10 - 35 gives 231, and if that lies past the
            // wheel it becomes COLOR_WHEEL_SIZE - 24, near the upper end.
            if (a >= COLOR_WHEEL_SIZE) a = uint8_t(COLOR_WHEEL_SIZE - (255 - a));
            const uint8_t p = PhaseFieldGeometry[i][j];
            if (p == GRID_CELL_NONE) continue;
            LedPhase[p] = a;
            light_.LedColorIndex[p] = uint8_t(7 * i);
        }
    }
}

// As StepKeyBreathing, but one curve entry per step in place of two, and with the phase in
// LedPhase, so the intensities are not used.
void KeyboardLightEffects::StepPhaseField(const LightInfo& info) {
    const uint8_t level = BrightnessOf(info.brightness);
    for (uint8_t p : KeyboardLedOrder) {
        if (p == GRID_CELL_NONE) continue;
        // Positions the field's cells do not seed, and a seed of 192, wrap like the others.
        uint8_t& phase = LedPhase[p];
        phase = uint8_t(phase + 1);
        if (phase >= PHASE_CURVE_SIZE) {
            phase = 0;
            light_.LedColorIndex[p] = RandomWheel(light_);
        }
        SetLed(p, KeyColor(info, p), ScaleByte(level, PhaseCurve[phase]));
    }
}

void KeyboardLightEffects::StepStarlight(const LightInfo& info) {
    // Six draws, not six keys: a draw may hit an empty entry or repeat a key, so a step can light
    // fewer.
    for (size_t n = 0; n < kStarsPerStep; ++n) {
        const uint8_t p = KeyboardLedOrder[StarlightPicks[light_.Random() % STARLIGHT_PICKS]];
        if (p == GRID_CELL_NONE) continue;
        light_.LedColorIndex[p] = RandomWheel(light_);
        light_.LedIntensity[p] = kFullIntensity;
    }
    DrawFaded(info, KB_LIGHT_STARLIGHT);
}

// Lights one path entry per step at the head; the tail is simply the earlier heads fading out.
void KeyboardLightEffects::StepSnake(const LightInfo& info) {
    uint8_t& phase = light_.EffectPhase;
    const auto light = [this](uint8_t index) {
        const uint8_t p = SnakePath[index];
        if (p != GRID_CELL_NONE) light_.LedIntensity[p] = kSnakeHead;
    };
    if (info.direction) {
        // At the end of the path one step passes without a new head, in which the tail goes on
        // fading; the next step starts at entry 0.
        if (phase >= SNAKE_PATH_SIZE) {
            phase = 0;
        } else {
            light(phase);
            ++phase;
        }
    } else if (phase == 0) {
        // Going backwards, phase 0 is the turning point: the step sets the path's last index and
        // lights no head.
        phase = SNAKE_PATH_SIZE - 1;
    } else {
        // A phase another mode left beyond the path comes in at its end.
        phase = std::min<uint8_t>(phase, SNAKE_PATH_SIZE - 1);
        light(phase);
        --phase;
    }
    for (uint8_t p : KeyboardLedOrder) {
        if (p == GRID_CELL_NONE) continue;
        light_.FadeLed(p, KB_LIGHT_SNAKE);
        DrawAtIntensity(info, p);
    }
}

void KeyboardLightEffects::StepFrameTable(const LightInfo& info) {
    light_.EffectPhase = StepPhase(info.direction, uint8_t(FRAME_TABLE_FRAMES), light_.EffectPhase, 1);
    // Keys in the current frame are set to full intensity and colour index 0. The loop below then
    // ages every key, these included, so they are drawn at intensity 250 and index 3.
    for (uint8_t p : FrameTable[light_.EffectPhase]) {
        if (p == GRID_CELL_NONE) continue;
        light_.LedIntensity[p] = kFullIntensity;
        light_.LedColorIndex[p] = 0;
    }
    const uint8_t level = BrightnessOf(info.brightness);
    // A byte counter, so KEY_POSITION_COUNT must stay below 256 or the loop would not end.
    for (uint8_t p = 0; p < KEY_POSITION_COUNT; ++p) {
        light_.LedIntensity[p] = SubClamped(light_.LedIntensity[p], kFrameFade);
        if (light_.LedColorIndex[p] < kFrameColorEnd) light_.LedColorIndex[p] = uint8_t(light_.LedColorIndex[p] + kFrameColorStep);
        // The colourful frames show every key at full level, its colour the trace of its last frame.
        if (info.multiColor)
            SetLed(p, WheelColor(light_.LedColorIndex[p]), level);
        else
            SetLed(p, ColorOf(info), ScaleByte(level, light_.LedIntensity[p]));
    }
}

void KeyboardLightEffects::StepProfileColor(const LightInfo& info) {
    // A mode outside the table is treated as 0, which gives wheel entry 174; mode 2 gives 70.
    const uint8_t mode = info.qrlxMode < std::size(kProfileWheel) ? info.qrlxMode : 0;
    light_.EffectPhase = kProfileWheel[mode];
    const uint8_t level = BrightnessOf(info.brightness);
    // Leds is capped at KEY_POSITION_COUNT, which keeps this byte counter from running round.
    for (uint8_t p = 0; p < Leds(); ++p) SetLed(p, ColorWheel[light_.EffectPhase], level);
}

void KeyboardLightEffects::StepHelperColor(const LightInfo& info) {
    // Values of another program: brought into a colour byte each.
    const auto byte = [this](size_t i) { return uint8_t(std::clamp(HelperValues[i], 0, 255)); };
    // Clamped and not cut off: 300 becomes 255, where a bare cast would give 44, and -5 becomes 0.
    const RgbColor color{byte(0), byte(1), byte(2)};
    const uint8_t level = BrightnessOf(info.brightness);
    for (uint8_t p = 0; p < Leds(); ++p) SetLed(p, color, level);
}

// ---- key presses ----

void KeyboardLightEffects::OnDeviceKeyEvent(int key, int type, const LightInfo& info) {
    // KEY_INDEX_NONE marks positions without a key in the map, so looking it up would find one of
    // those as if it had been pressed.
    if (key < 0 || key >= KEY_INDEX_NONE) return;
    if (type != KEY_EVENT_PRESS && type != KEY_EVENT_RELEASE) return;
    // The listening thread marks while the light thread steps, and the maps are rebuilt on the
    // UI thread: all under the LED lock.
    tolv::LockGuard guard(light_.LedLock);
    // The map runs from position to key, so it is searched backwards from the key. If two
    // positions carry the same key, the first one reacts.
    const auto found = std::find(Maps.LedKeyIndexMap.begin(), Maps.LedKeyIndexMap.end(), uint8_t(key));
    if (found == Maps.LedKeyIndexMap.end()) return;
    DispatchReactiveKey(uint8_t(found - Maps.LedKeyIndexMap.begin()), type, info.mode);
}

// Takes no lock itself; OnDeviceKeyEvent holds the LED lock around the call. Modes without a
// reaction to keys fall through to default.
void KeyboardLightEffects::DispatchReactiveKey(uint8_t position, int type, uint8_t mode) {
    switch (mode) {
        case KB_LIGHT_REACTIVE_NEIGHBOURS: MarkReactiveNeighbours(position, type); break;
        case KB_LIGHT_REACTIVE_RIPPLE: MarkRippleBitMode3(position, type); break;
        case KB_LIGHT_REACTIVE_FADE: MarkReactiveKey(position, type); break;
        case KB_LIGHT_KEY_RIPPLE: MarkRippleBitMode9(position, type); break;
        default: break;
    }
}

// Sets the cell's bit in each of the four planes, row 2 being 0x04. SpreadRippleBits then moves
// each plane its own way, so one mark grows in all directions.
void KeyboardLightEffects::MarkPlanes(int column, int row) {
    for (auto& plane : RipplePlanes) plane[size_t(column)] = uint8_t(plane[size_t(column)] | 1u << row);
}

void KeyboardLightEffects::MarkRippleBitMode3(uint8_t position, int type) {
    int column = 0, row = 0;
    // A release adds no mark, so each press starts one ripple.
    if (type != KEY_EVENT_PRESS || !FindCell(position, column, row)) return;
    MarkPlanes(column, row);
}

void KeyboardLightEffects::MarkReactiveKey(uint8_t position, int type) {
    if (position >= KEY_POSITION_COUNT) return;
    // The event type is stored as it comes and StepReactiveFade compares it with REACTIVE_PRESSED
    // and REACTIVE_RELEASED, so the two sets of values have to agree. Intensity is set to full on
    // a release too, so the fade starts from 255.
    ReactiveState[position] = uint8_t(type);
    light_.LedIntensity[position] = kFullIntensity;
    light_.LedColorIndex[position] = RandomWheel(light_);
}

namespace {

// Distance classes that GlowOf turns into the intensity gained on a press.
enum class Reach : uint8_t { Near, Far, Farthest };
struct Neighbour {
    int column, row;
    Reach reach;
    bool beside;  // directly above, below, left or right
};
// The twelve cells around a key, as column and row offsets.
constexpr Neighbour kNeighbours[] = {
    {0, -1, Reach::Near, true},      {0, 1, Reach::Near, true},      {-1, 0, Reach::Near, true},
    {1, 0, Reach::Near, true},       {0, -2, Reach::Far, false},     {0, 2, Reach::Far, false},
    {-1, -1, Reach::Far, false},     {1, -1, Reach::Far, false},     {-1, 1, Reach::Far, false},
    {1, 1, Reach::Far, false},       {-2, 0, Reach::Farthest, false}, {2, 0, Reach::Farthest, false},
};

// The return after the switch covers a value that is none of the three enumerators.
uint8_t GlowOf(Reach reach) {
    switch (reach) {
        case Reach::Near: return kNearGlow;
        case Reach::Far: return kFarGlow;
        case Reach::Farthest: return kFarthestGlow;
    }
    return 0;
}

}  // namespace

// Goes by HeldKeys, not by intensity: is the cell itself, or one of the twelve around it, held
// down? The excluded position is the key being released, which still counts as held at that
// moment.
int KeyboardLightEffects::HasLitNeighbour(int column, int row, uint8_t excluded) const {
    const auto held = [&](int c, int r) {
        const uint8_t q = Cell(c, r);
        return q != GRID_CELL_NONE && q != excluded && HeldKeys[q] == 1;
    };
    if (held(column, row)) return 1;
    for (const Neighbour& n : kNeighbours)
        if (held(column + n.column, row + n.row)) return 1;
    return 0;
}

// A press lights the key and adds glow to the cells around it. A release lets go of just those
// cells that no other held key still reaches.
void KeyboardLightEffects::MarkReactiveNeighbours(uint8_t position, int type) {
    int j = 0, i = 0;
    if (position >= KEYBOARD_KEY_POSITIONS || !FindCell(position, j, i)) return;
    if (type == KEY_EVENT_PRESS) {
        ReactiveState[position] = REACTIVE_PRESSED;
        HeldKeys[position] = 1;
        light_.LedIntensity[position] = kFullIntensity;
        for (const Neighbour& n : kNeighbours) {
            const uint8_t q = Cell(j + n.column, i + n.row);
            if (q == GRID_CELL_NONE) continue;
            ReactiveState[q] = REACTIVE_PRESSED;
            // Glow from several keys adds up: two pressed keys beside the same cell bring it from
            // 0 to 150, then to 255 and not 300.
            light_.LedIntensity[q] = AddClamped(light_.LedIntensity[q], GlowOf(n.reach));
        }
        return;
    }
    if (type != KEY_EVENT_RELEASE) return;
    for (const Neighbour& n : kNeighbours) {
        const int c = j + n.column, r = i + n.row;
        const uint8_t q = Cell(c, r);
        // Without this test, releasing one of two nearby keys would put out the cells that the
        // other still keeps lit.
        if (q == GRID_CELL_NONE || HasLitNeighbour(c, r, position)) continue;
        ReactiveState[q] = REACTIVE_RELEASED;
        // From 255, a cell directly beside the key drops to 240 and the others to 165;
        // StepReactiveFade then takes 5 per step, reaching dark after 48 and 33 steps.
        light_.LedIntensity[q] = SubClamped(light_.LedIntensity[q], n.beside ? kNearLoss : kFarLoss);
    }
    // The key itself stays in the pressed state while another held key is near enough to light it.
    if (!HasLitNeighbour(j, i, position)) ReactiveState[position] = REACTIVE_RELEASED;
    HeldKeys[position] = 0;
}

// ---- ripples ----

void KeyboardLightEffects::LightPosition(const LightInfo& info, uint8_t position) {
    light_.LedIntensity[position] = kFullIntensity;
    // A fresh colour is drawn only when it can be seen, so single-colour effects do not use up
    // random numbers here.
    if (info.multiColor) light_.LedColorIndex[position] = RandomWheel(light_);
}

// Lights each cell marked in at least one plane. The ripple steps call it before spreading, so a
// newly pressed key lights first and its neighbours a step later.
void KeyboardLightEffects::LightRippleBits(const LightInfo& info) {
    for (size_t c = 0; c < KEYBOARD_GRID_COLUMNS; ++c) {
        const uint8_t bits = ColumnBits(c);
        for (size_t r = 0; r < KEYBOARD_GRID_ROWS; ++r) {
            const uint8_t p = KeyboardLedMatrix[c][r];
            // Bits below the grid's last row have no cell here and stay unseen, though the planes
            // still carry them.
            if ((bits >> r & 1) && p < KEYBOARD_KEY_POSITIONS) LightPosition(info, p);
        }
    }
}

// Each plane covers a quarter of the ripple: 0 moves up and left, 1 up and right, 2 down and
// right, 3 down and left. A mark at column 5, row 3 (0x08) gives plane 0 the value 0x04 in column
// 5 and 0x08 in column 4. Together the planes form a growing diamond.
void KeyboardLightEffects::SpreadRippleBits() {
    // Columns read their neighbours' old values. Working in place, a bit taken from column c - 1
    // would run across the whole grid in one step.
    const auto old = RipplePlanes;
    // Nothing enters from outside the grid, and bits shifted out of the byte are lost, so a ripple
    // dies out by itself.
    const auto at = [](const std::array<uint8_t, KEYBOARD_GRID_COLUMNS>& plane, int c) -> uint8_t {
        return c < 0 || size_t(c) >= KEYBOARD_GRID_COLUMNS ? 0 : plane[size_t(c)];
    };
    for (int c = 0; c < int(KEYBOARD_GRID_COLUMNS); ++c) {
        // Bit r is row r: one row up is a shift right, one row down a shift left.
        RipplePlanes[0][size_t(c)] = uint8_t(old[0][size_t(c)] >> 1 | at(old[0], c + 1));
        RipplePlanes[1][size_t(c)] = uint8_t(old[1][size_t(c)] >> 1 | at(old[1], c - 1));
        RipplePlanes[2][size_t(c)] = uint8_t(old[2][size_t(c)] << 1 | at(old[2], c - 1));
        RipplePlanes[3][size_t(c)] = uint8_t(old[3][size_t(c)] << 1 | at(old[3], c + 1));
    }
}

void KeyboardLightEffects::SpreadRippleBitsSideways() {
    auto& left = RipplePlanes[3];
    auto& right = RipplePlanes[1];
    // The ranges overlap, so the direction of copying matters: forwards when moving left,
    // backwards when moving right. The other way round would smear one column over the rest.
    std::copy(left.begin() + 1, left.end(), left.begin());
    left[kLastColumn] = 0;
    std::copy_backward(right.begin(), right.end() - 1, right.end());
    right[0] = 0;
    // A press marks all four planes. These two do not move sideways, so if they were kept they
    // would light the pressed key again on every step.
    RipplePlanes[0].fill(0);
    RipplePlanes[2].fill(0);
}

uint8_t KeyboardLightEffects::ColumnBits(size_t column) const {
    uint8_t bits = 0;
    for (const auto& plane : RipplePlanes) bits = uint8_t(bits | plane[column]);
    return bits;
}

// Sets the bit in all four planes, so that a ripple spreads from it in every direction.
void KeyboardLightEffects::SetColumnBit(size_t column, uint8_t bit) {
    for (auto& plane : RipplePlanes) plane[column] = uint8_t(plane[column] | bit);
}

void KeyboardLightEffects::SeedRippleEdge() { SetColumnBit(kEdgeSeedColumn, kTopBit); }
void KeyboardLightEffects::SeedRippleCentre() { SetColumnBit(kCentreSeedColumn, kBottomBit); }

void KeyboardLightEffects::StepReactiveRipple(const LightInfo& info) {
    // Lit, spread, then faded and drawn: the front shows near full and earlier fronts darken
    // behind it.
    LightRippleBits(info);
    SpreadRippleBits();
    for (uint8_t p = 0; p < KEYBOARD_KEY_POSITIONS; ++p) {
        light_.FadeLed(p, KB_LIGHT_REACTIVE_RIPPLE);
        // The colour index drifts by 7 each step, so in the multicolour setting the trail changes
        // colour as it fades.
        light_.LedColorIndex[p] = StepPhase(kForward, kWheelSize, light_.LedColorIndex[p], 7);
        DrawAtIntensity(info, p);
    }
}

void KeyboardLightEffects::StepKeyRipple(const LightInfo& info) {
    LightRippleBits(info);
    SpreadRippleBitsSideways();
    DrawFaded(info, KB_LIGHT_KEY_RIPPLE);
}

void KeyboardLightEffects::StepBouncingRipple(const LightInfo& info) {
    // A lone front back at a seed cell starts the next bounce.
    if (ColumnBits(kEdgeSeedColumn) == kTopBit) SetColumnBit(kEdgeSeedColumn, kTopBit);
    // The comparison takes the whole column: with another bit beside it, as in 0x60, the front is
    // not alone and no new ripple starts.
    if (ColumnBits(kLastColumn) == kBottomBit) SetColumnBit(kLastColumn, kBottomBit);
    LightRippleBits(info);
    SpreadRippleBits();
    for (uint8_t p : KeyboardLedOrder) {
        if (p == GRID_CELL_NONE) continue;
        light_.FadeLed(p, KB_LIGHT_BOUNCING_RIPPLE);
        DrawAtIntensity(info, p);
    }
}

void KeyboardLightEffects::StepBouncingRippleCentre(const LightInfo& info) {
    const uint8_t bits = ColumnBits(kCentreSeedColumn);
    // Once the bit stands in all four planes, the next spread sends it in every direction and not
    // just the one it arrived in.
    if (bits == kTopBit) SetColumnBit(kCentreSeedColumn, kTopBit);
    if (bits == kBottomBit) SetColumnBit(kCentreSeedColumn, kBottomBit);
    // The ripple moves every second step.
    if (RippleStage > 1) {
        RippleStage = 0;
        LightRippleBits(info);
        SpreadRippleBits();
    }
    ++RippleStage;
    DrawFaded(info, KB_LIGHT_CENTRE_RIPPLE);
}

// A fixed show in stages held in RippleStage: table rows one per step, 31 pair steps, a ripple
// from key 52, then a wait for key 124 to go dark before it starts over. EffectPhase counts within
// the first two stages.
void KeyboardLightEffects::StepPathTrace(const LightInfo& info) {
    uint8_t& phase = light_.EffectPhase;
    const auto light = [&](uint8_t p) {
        if (p < KEY_POSITION_COUNT) LightPosition(info, p);
    };
    switch (RippleStage) {
        case kTraceRows:
            // A phase another mode left beyond the rows starts the trace again.
            if (phase >= PATH_TRACE_ROWS) phase = 0;
            for (uint8_t p : PathTraceTable[phase]) light(p);
            if (++phase >= PATH_TRACE_ROWS) {
                phase = 0;
                RippleStage = kTracePairs;
            }
            break;
        case kTracePairs:
            if (phase <= kTraceLastPairStep) {
                for (uint8_t p : PathTracePairs[phase % PATH_TRACE_PAIRS]) light(p);
                ++phase;
            } else if (light_.LedIntensity[kTracePairsDoneKey] == 0) {
                // Reached once key 72 has faded to 0, so the ripple does not start over the
                // remains of the pairs.
                phase = 0;
                RippleStage = kTraceMark;
            }
            break;
        case kTraceMark:
            // Uses the mark of a real key press, so the ripple spreads in all four directions.
            MarkRippleBitMode3(kTraceRippleKey, KEY_EVENT_PRESS);
            RippleStage = kTraceRipple;
            break;
        case kTraceRipple:
            LightRippleBits(info);
            SpreadRippleBits();
            // The front has reached key 124 when its intensity leaves 0. From then on the ripple
            // is neither lit nor spread, and the keys just fade.
            if (light_.LedIntensity[kTraceRippleEndKey] != 0) RippleStage = kTraceWait;
            break;
        case kTraceWait:
            if (light_.LedIntensity[kTraceRippleEndKey] == 0) {
                RippleStage = kTraceRows;
                phase = 0;
            }
            break;
        default:
            RippleStage = kTraceRows;
            phase = 0;
            break;
    }
    // Runs in every stage. The waits for keys 72 and 124 depend on it, since without the fade
    // their intensity would not get back to 0.
    DrawFaded(info, KB_LIGHT_PATH_TRACE);
}

// Serves both the single-key and the neighbours mode; they differ in what a key event marks. A
// pressed cell gains 15 per step up to 255, a released one loses 5 down to 0.
void KeyboardLightEffects::StepReactiveFade(const LightInfo& info) {
    for (uint8_t p = 0; p < KEYBOARD_KEY_POSITIONS; ++p) {
        uint8_t& intensity = light_.LedIntensity[p];
        if (ReactiveState[p] == REACTIVE_PRESSED) intensity = AddClamped(intensity, kReactiveRise);
        if (ReactiveState[p] == REACTIVE_RELEASED) intensity = SubClamped(intensity, kReactiveFall);
        DrawAtIntensity(info, p);
    }
}

// ---- music ----

int64_t KeyboardLightEffects::BeatSum() { return gBeatSum.load(); }
void KeyboardLightEffects::ResetBeatSum() { gBeatSum.store(0); }

// The array must hold KEYBOARD_AUDIO_LEVELS values; null is ignored. New levels replace the old
// ones, so a step sees just the latest feed.
void KeyboardLightEffects::FeedAudioSpectrum(const int* levels, uint8_t mode, uint8_t audioMode) {
    if (!levels) return;
    tolv::LockGuard guard(light_.LedLock);
    std::copy(levels, levels + KEYBOARD_AUDIO_LEVELS, AudioLevels.begin());
    if (mode != KB_LIGHT_MUSIC || audioMode != KB_MUSIC_RIPPLE) return;
    int64_t sum = 0;
    // In the ripple effect the levels are used up here, as StepMusicEffect2 does not read them:
    // sound reaches that picture through the beat mark alone.
    for (int32_t level : TakeLevels()) sum += AudioLevelDepthOrQuiet(level);
    const int64_t mean = sum / int64_t(KEYBOARD_AUDIO_LEVELS);
    // Louder sound has less depth and adds more. A mean depth of 0 adds 25, so the third feed
    // brings 75 and a beat; at half the scale each feed adds 13 and the sixth brings 78; at full
    // depth nothing is added.
    const int64_t beat = gBeatSum.load() + kBeatSteps - mean * kBeatSteps / AUDIO_DEPTH_SCALE;
    if (beat > kBeatThreshold) {
        gBeatSum.store(0);
        MarkRippleBitMode3(kBeatKey, KEY_EVENT_PRESS);
    } else {
        gBeatSum.store(beat);
    }
}

void KeyboardLightEffects::FeedHelperValues(const int* values) {
    if (!values) return;
    tolv::LockGuard guard(light_.LedLock);
    std::copy(values, values + KEYBOARD_LIGHT_HELPER_VALUES, HelperValues.begin());
}

// Hands over the levels and clears them, so each feed drives one step, and a step without a new
// feed sees zeros. An effect must therefore take them once and keep the copy.
std::array<int32_t, KEYBOARD_AUDIO_LEVELS> KeyboardLightEffects::TakeLevels() {
    const auto levels = AudioLevels;
    AudioLevels.fill(0);
    return levels;
}

// Cells off the grid and empty ones count as dark, so a cell at the edge is not held by a
// neighbour that does not exist.
bool KeyboardLightEffects::Bright(int column, int row, uint8_t threshold) const {
    const uint8_t q = Cell(column, row);
    return q < KEYBOARD_KEY_POSITIONS && light_.LedIntensity[q] >= threshold;
}

// The fade comes first, so a sounding cell ends at full intensity whatever it was. A silent one
// keeps the foreground until its intensity is down to 9, then takes the background at the user's
// full level.
void KeyboardLightEffects::DrawMusicCell(const LightInfo& info, const AudioLightInfo& audio, const MusicCell& cell) {
    const uint8_t p = cell.position;
    const uint8_t level = BrightnessOf(info.brightness);
    if (cell.fades) light_.FadeLed(p, kMusicFade);
    if (cell.sounding) {
        light_.LedIntensity[p] = kFullIntensity;
        SetLed(p, Foreground(audio, cell.wheel), ScaleByte(level, kFullIntensity));
    } else if (light_.LedIntensity[p] > kMusicQuiet) {
        SetLed(p, Foreground(audio, cell.wheel), ScaleByte(level, light_.LedIntensity[p]));
    } else {
        SetLed(p, Background(audio), level);
    }
}

void KeyboardLightEffects::StepMusic(const LightInfo& info, const AudioLightInfo& audio) {
    switch (audio.audioMode) {
        case 0: StepMusicEffect0(info, audio); break;
        case 1: StepMusicEffect1(info, audio); break;
        case 2: StepMusicEffect2(info, audio); break;
        case 3: StepMusicEffect3(info); break;
        case 4: StepMusicEffect4(info, audio); break;
        case 5: StepMusicEffect5(info, audio); break;
        case 6: StepMusicEffect6(info, audio); break;
        default: break;  // the last picture stays
    }
}

void KeyboardLightEffects::StepMusicMeter(const LightInfo& info, const AudioLightInfo& audio) {
    const auto levels = TakeLevels();
    const uint8_t level = BrightnessOf(info.brightness);
    for (int i = 0; i < int(KEYBOARD_GRID_COLUMNS); ++i) {
        // Column i reads level i. A depth of 200 gives (200 + 100) * 6 / 600 = 3, so rows 3 and
        // below light; a depth of 600 gives 7, which lies under the grid, and the column stays
        // quiet.
        const int64_t h = BarHeight(AudioLevelDepth(levels[size_t(i)]), 6);
        for (int j = 0; j < int(KEYBOARD_GRID_ROWS); ++j) {
            const uint8_t p = Cell(i, j);
            if (p >= KEYBOARD_KEY_POSITIONS) continue;
            SetLed(p, j >= h ? Foreground(audio, light_.EffectPhase) : Background(audio), level);
        }
    }
}

void KeyboardLightEffects::StepMusicEffect0(const LightInfo& info, const AudioLightInfo& audio) {
    const auto levels = TakeLevels();
    light_.EffectPhase = StepPhase(info.direction, kWheelSize, light_.EffectPhase, 1);
    // The second phase moves once every 31 steps. This effect's picture does not use it;
    // StepMusicEffect1 and StepMusicEffect4 read it.
    if (EffectCounter > kMusicCounterLimit) {
        EffectCounter = 0;
        EffectPhase2 = StepPhase(info.direction, uint8_t(KEYBOARD_AUDIO_LEVELS), EffectPhase2, 1);
    }
    ++EffectCounter;
    uint8_t c = light_.EffectPhase;
    for (int i = 0; i < int(KEYBOARD_GRID_COLUMNS); ++i) {
        c = WheelAdd(c, 10);
        const int64_t h = BarHeight(AudioLevelDepth(levels[size_t(i)]), 6);
        for (int j = 0; j < int(KEYBOARD_GRID_ROWS); ++j) {
            const uint8_t p = Cell(i, j);
            if (p >= KEYBOARD_KEY_POSITIONS) continue;
            // A cell does not fade while the one above it is at 10 or more. Rows are drawn from
            // the top, so a bar that falls silent empties downwards.
            DrawMusicCell(info, audio, {p, j >= h, !Bright(i, j - 1, kMusicHold), c});
        }
    }
}

void KeyboardLightEffects::StepMusicEffect1(const LightInfo& info, const AudioLightInfo& audio) {
    const auto levels = TakeLevels();
    light_.EffectPhase = StepPhase(info.direction, kWheelSize, light_.EffectPhase, 1);
    EffectPhase2 = StepPhase(info.direction, uint8_t(KEYBOARD_AUDIO_LEVELS), EffectPhase2, 1);
    size_t k = EffectPhase2;
    for (int r = 0; r < int(KEYBOARD_GRID_ROWS); ++r) {
        // The left half reads levels 3 apart, starting from a phase that moves each step: from
        // phase 5 the rows read 8, 11, 14. The right half reads the fixed levels 1, 3, 5.
        k = (k + 3) % KEYBOARD_AUDIO_LEVELS;
        const int64_t hA = BarHeight(AudioLevelDepthOrQuiet(levels[k]), 12);
        const int64_t hB = BarHeight(AudioLevelDepthOrQuiet(levels[size_t(2 * r + 1)]), 12);
        uint8_t c = light_.EffectPhase;
        for (int i = 0; i < int(KEYBOARD_GRID_COLUMNS); ++i) {
            c = WheelAdd(c, 7);
            const uint8_t p = Cell(i, r);
            if (p >= KEYBOARD_KEY_POSITIONS) continue;
            // Both bars start in the middle and grow outwards. A depth of 200 gives a height of 6:
            // columns 6 to 8 light on the left and 9 to 15 on the right. The outer neighbour holds
            // a cell, so the bars shrink towards the middle.
            if (i <= 8) {
                const bool held = i > 0 && Bright(i - 1, r, kMusicHold);
                DrawMusicCell(info, audio, {p, i >= hA, !held, c});
            } else {
                const bool held = i < 21 && Bright(i + 1, r, kMusicHold);
                DrawMusicCell(info, audio, {p, i - 9 <= 12 - hB, !held, c});
            }
        }
    }
}

// Draws the ripples that FeedAudioSpectrum marks on a beat. It takes no levels of its own.
void KeyboardLightEffects::StepMusicEffect2(const LightInfo& info, const AudioLightInfo& audio) {
    LightRippleBits(info);
    SpreadRippleBits();
    const uint8_t level = BrightnessOf(info.brightness);
    for (uint8_t p = 0; p < Leds(); ++p) {
        light_.FadeLed(p, kMusicFade);
        light_.LedColorIndex[p] = StepPhase(kForward, kWheelSize, light_.LedColorIndex[p], 9);
        if (light_.LedIntensity[p] > kMusicQuiet)
            SetLed(p, Foreground(audio, light_.LedColorIndex[p]), ScaleByte(level, light_.LedIntensity[p]));
        else
            SetLed(p, Background(audio), level);
    }
}

void KeyboardLightEffects::StepMusicEffect3(const LightInfo& info) {
    int64_t sum = 0;
    for (int32_t level : TakeLevels()) sum += AudioLevelDepthOrQuiet(level);
    const int64_t mean = sum / int64_t(KEYBOARD_AUDIO_LEVELS);
    // Levels below silence (negative ones) count as silence.
    const uint8_t s = uint8_t(std::clamp<int64_t>(mean * kGridSilentSteps / AUDIO_DEPTH_SCALE, 0, kGridSilentSteps));
    // The measure s runs from 0 for loud to 20 for silence and also sets the speed: the colours
    // stand still at 0 and move 20 entries a step in silence.
    light_.EffectPhase = StepPhase(info.direction, kWheelSize, light_.EffectPhase, s);
    const uint8_t level = BrightnessOf(info.brightness);
    uint8_t c = light_.EffectPhase;
    for (size_t i = 0; i < GRID_WAVE_ROWS; ++i) {
        c = WheelAdd(c, 9);
        for (uint8_t p : GridWaveTable[i]) {
            if (LookupLed(p) == GRID_CELL_NONE || p >= KEYBOARD_KEY_POSITIONS) continue;
            // A fading key keeps the colour it shows, read back from its word. Only the brightness
            // byte changes, so repeated fading does not wear the colour down.
            RgbColor color = ColorOfLed(p);
            // The louder it is, the more table rows light: a mean depth of 150 gives s = 5, and
            // rows 0 to 14 get full intensity.
            if (int(i) < kGridSilentSteps - s) {
                light_.LedIntensity[p] = kFullIntensity;
                color = ColorWheel[c];
            } else {
                light_.FadeLed(p, 0);
            }
            SetLed(p, color, ScaleByte(level, light_.LedIntensity[p]));
        }
    }
}

void KeyboardLightEffects::StepMusicEffect4(const LightInfo& info, const AudioLightInfo& audio) {
    const auto levels = TakeLevels();
    constexpr int kBottom = int(KEYBOARD_GRID_ROWS) - 1;
    for (int i = 0; i < int(KEYBOARD_GRID_COLUMNS); ++i) {
        const uint8_t bottom = Cell(i, kBottom);
        // A column without a bottom key is left out, since the hold below is released by that
        // key's intensity.
        if (bottom >= KEYBOARD_KEY_POSITIONS) continue;
        const size_t index = (EffectPhase2 + 1u + unsigned(i)) % KEYBOARD_AUDIO_LEVELS;
        const int64_t h = BarHeight(AudioLevelDepth(levels[index]), 6);
        uint32_t& hold = ColumnHold[size_t(i)];
        // The hold ends once the bottom key is below 10, and the column may then light a new cell.
        if (hold && light_.LedIntensity[bottom] < kMusicHold) hold = 0;
        for (int j = 0; j < int(KEYBOARD_GRID_ROWS); ++j) {
            const uint8_t p = Cell(i, j);
            if (p >= KEYBOARD_KEY_POSITIONS) continue;
            // The cell is passed as not sounding, so it shows what is left of its intensity, and
            // it does not fade while the cell above is at 5 or more.
            DrawMusicCell(info, audio, {p, false, !Bright(i, j - 1, kDropHold), light_.LedColorIndex[p]});
            // The new drop shows from the next step.
            if (j >= h && !hold) {
                light_.LedIntensity[p] = kFullIntensity;
                // Set at the first cell that qualifies, so one cell per column lights and not the
                // whole bar below h.
                hold = 1;
            }
        }
    }
}

namespace {

// Bands: consecutive levels summed in groups, each sum divided by 3 whatever the group's size.
template <size_t N>
std::array<int64_t, 6> Bands(const std::array<int32_t, KEYBOARD_AUDIO_LEVELS>& levels, const size_t (&groups)[N]) {
    // There is room for six bands, so N must not exceed 6, and the groups together must not ask
    // for more levels than there are. Bands past N stay 0.
    std::array<int64_t, 6> bands{};
    size_t next = 0;
    for (size_t b = 0; b < N; ++b) {
        int64_t sum = 0;
        for (size_t k = 0; k < groups[b]; ++k) sum += levels[next++];
        // Larger groups therefore weigh more: two levels of 30 give 20, seven of them give 70.
        bands[b] = sum / 3;
    }
    return bands;
}

// A band's depth, clamped as a level's; the band is a level of 64 bits.
int64_t BandDepth(int64_t band) {
    // A band of 0 has the full depth, one at AUDIO_LOUD_LEVEL has depth 0, and anything louder
    // would go negative and gets the fixed value instead.
    const int64_t depth = AUDIO_DEPTH_SCALE - band * AUDIO_DEPTH_SCALE / AUDIO_LOUD_LEVEL;
    return depth < 0 ? AUDIO_BEYOND_LOUD_DEPTH : depth;
}

// Covers levels 0-1, 2-4, 5-7, 8-11, 12-16 and 17-23.
constexpr size_t kEffect5Groups[] = {2, 3, 3, 4, 5, 7};
// Covers levels 0 to 20 only; later ones have no part in this effect.
constexpr size_t kEffect6Groups[] = {2, 2, 3, 4, 5, 5};

}  // namespace

void KeyboardLightEffects::StepMusicEffect5(const LightInfo& info, const AudioLightInfo& audio) {
    const auto bands = Bands(TakeLevels(), kEffect5Groups);
    light_.EffectPhase = StepPhase(info.direction, kWheelSize, light_.EffectPhase, 1);
    for (int i = 0; i < int(KEYBOARD_GRID_ROWS); ++i) {
        // The order is turned over: row 5 shows band 0 and row 0 shows band 5.
        const int64_t v = BandDepth(bands[size_t(5 - i)]);
        // The last lit column: a depth of 200 gives 23 - 6900 / 600 = 12, so columns 0 to 12
        // light. At a depth of 600 the result is -3 and the row stays quiet.
        const int64_t w = 23 - (v * 23 + 2300) / AUDIO_DEPTH_SCALE;
        uint8_t c = light_.EffectPhase;
        for (int j = 0; j < int(KEYBOARD_GRID_COLUMNS); ++j) {
            c = WheelAdd(c, 3);
            const uint8_t p = Cell(j, i);
            if (p >= KEYBOARD_KEY_POSITIONS) continue;
            // The neighbour on the right holds the cell, so a bar shrinks back from its right end.
            const bool held = j < 21 && Bright(j + 1, i, kMusicHold);
            DrawMusicCell(info, audio, {p, j <= w, !held, c});
        }
    }
}

void KeyboardLightEffects::StepMusicEffect6(const LightInfo& info, const AudioLightInfo& audio) {
    const auto bands = Bands(TakeLevels(), kEffect6Groups);
    light_.EffectPhase = StepPhase(info.direction, kWheelSize, light_.EffectPhase, 1);
    // One wheel colour for the whole step, where the other bar effects change it from column to
    // column.
    const uint8_t c = light_.EffectPhase;
    for (int r = 0; r < int(KEYBOARD_GRID_ROWS); ++r) {
        const int64_t w = BandDepth(bands[size_t(r)]) * 23 / AUDIO_DEPTH_SCALE;
        // Odd rows grow from the left, even rows from the right. A depth of 300 gives w = 11: odd
        // rows light columns 0 to 12, even rows column 11 and up.
        const bool fromLeft = r % 2 == 1;
        for (int i = 0; i < int(KEYBOARD_GRID_COLUMNS); ++i) {
            const uint8_t p = Cell(i, r);
            if (p >= KEYBOARD_KEY_POSITIONS) continue;
            if (fromLeft) {
                // The holding neighbour lies towards the bar's tip, right for these rows and left
                // for the others, so both kinds shrink back to the side they grow from.
                const bool held = i < 21 && Bright(i + 1, r, kMusicHold);
                DrawMusicCell(info, audio, {p, i <= 23 - w, !held, c});
            } else {
                const bool held = i > 1 && Bright(i - 1, r, kMusicHold);
                DrawMusicCell(info, audio, {p, i >= w, !held, c});
            }
        }
    }
}

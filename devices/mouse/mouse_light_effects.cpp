/*
 * Draws one frame per step call: a light record, plus the audio settings for music, becomes colour
 * words in the light state the class refers to. EffectPhase, LedIntensity and LedColorIndex in
 * that state carry motion from frame to frame and are shared between effects, so a newly selected
 * effect starts from what the last one left. FeedAudioSpectrum stores levels that the next music
 * frame takes and clears; in the ripple mode it takes them itself and turns them into beat marks,
 * which later frames light, spread and fade.
 */
#include "devices/mouse/mouse_light_effects.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kDepthScale = AUDIO_DEPTH_SCALE;
// Beats: each spectrum adds up to 9; a ripple starts once the sum reaches this.
constexpr int64_t kBeatSteps = 9;
// With a mean depth of 0 a spectrum adds the full 9, so the sum is 63 after seven spectra and the
// eighth, at 72, gives the beat.
constexpr int32_t kBeatThreshold = 64;
// Both sit in column 1 of MouseRippleGrid, LED 7 in its first row and LED 13 in its last, so a
// beat starts one ripple at each end.
constexpr uint8_t kBeatLeds[] = {7, 13};
// The bars effect moves its first band every this many frames.
constexpr uint8_t kBarFrames = 9;
// Column positions of a bar that always fade; the higher ones fade once the one below is dark.
constexpr size_t kBarAlwaysFading = 3;
constexpr uint8_t kDarkIntensity = 10;
// The bars fade by the music mode's decay rules.
constexpr uint8_t kBarFadeRules = 11;
// At or below this an LED of the ripple effect shows the background.
constexpr uint8_t kRippleBackground = 2;
// A falling star goes from 255 to 0 in 17 frames (17 * 15 = 255).
constexpr uint8_t kStarStep = 15;

RgbColor ColorOf(const LightInfo& info) { return {info.red, info.green, info.blue}; }
RgbColor Foreground(const AudioLightInfo& audio, uint8_t wheelIndex) {
    return audio.sevenColor ? WheelColor(wheelIndex) : RgbColor{audio.fgRed, audio.fgGreen, audio.fgBlue};
}
RgbColor Background(const AudioLightInfo& audio) { return {audio.bkRed, audio.bkGreen, audio.bkBlue}; }

// A wheel index moved on by step, back by a turn once it went past the wheel's end.
uint8_t WheelAdvance(uint8_t index, uint8_t step) {
    // Added as unsigned because the sum may not fit a byte. One subtraction is enough only while
    // index is on the wheel and step is no larger than the wheel.
    unsigned next = unsigned(index) + step;
    if (next >= COLOR_WHEEL_SIZE) next -= COLOR_WHEEL_SIZE;
    return uint8_t(next);
}

// A phase step taken from a level count: a byte, as every stepper argument.
uint8_t StepOf(int64_t count) { return uint8_t(uint64_t(count) & 0xFF); }

}  // namespace

// The shorter of the two bounds keeps an index valid both in the page's word list and in
// StarState, which has LIGHT_LED_LIMIT entries.
size_t MouseLightEffects::Leds() const { return std::min(light_.LedColorWords.size(), LIGHT_LED_LIMIT); }

void MouseLightEffects::SetLed(uint8_t led, RgbColor color, uint8_t brightness) {
    // Table cells without an LED hold 255 and drop out here as long as the page has no more than
    // 255 LEDs, so callers may pass whole rows.
    if (Drawn(led)) light_.LedColorWords[led] = MakeLedWord(color, brightness);
}

RgbColor MouseLightEffects::ColorOfLed(uint8_t led) const {
    // No range check here: callers test Drawn(led) before they read a colour back.
    const uint32_t word = light_.LedColorWords[led];
    return {LedRed(word), LedGreen(word), LedBlue(word)};
}

// ---- along the rows ----

void MouseLightEffects::StepWave(const LightInfo& info) {
    const uint8_t level = BrightnessOf(info.brightness);
    if (info.multiColor) {
        light_.EffectPhase = StepPhase(info.direction, COLOR_WHEEL_SIZE, light_.EffectPhase, 1);
        // From phase 0 the rows take wheel entries 1, 8, 15 and so on up to 43, modulo the wheel's
        // size; the LEDs of one row share a colour.
        size_t b = (light_.EffectPhase + 1u) % COLOR_WHEEL_SIZE;
        for (const auto& row : MouseLedRowMap) {
            for (uint8_t led : row) SetLed(led, ColorWheel[b], level);
            b = (b + 7) % COLOR_WHEEL_SIZE;
        }
        return;
    }
    // In one colour the same phase counter runs round the brightness curve instead of the wheel,
    // so it wraps at the curve's length.
    light_.EffectPhase = StepPhase(info.direction, WAVE_CURVE_SIZE, light_.EffectPhase, 1);
    size_t w = (light_.EffectPhase + 1u) % WAVE_CURVE_SIZE;
    for (const auto& row : MouseLedRowMap) {
        for (uint8_t led : row) SetLed(led, ColorOf(info), ScaleByte(level, WaveCurve[w]));
        w = (w + 7) % WAVE_CURVE_SIZE;
    }
}

void MouseLightEffects::TrailRows(const LightInfo& info, bool colourful) {
    // The ring's marks light rows 0-6 (their intensity index is the row number).
    light_.LightTrailRing();
    light_.RotateTrailRing(info.direction != 0 ? 1 : 0);
    const uint8_t level = BrightnessOf(info.brightness);
    for (size_t r = 0; r < MOUSE_LED_ROWS; ++r) {
        // The intensity faded here belongs to the row, not to the LED with that number; the SetLed
        // loop below applies it to the whole row.
        light_.FadeLed(uint8_t(r), info.mode);
        const auto& row = MouseLedRowMap[r];
        RgbColor color = ColorOf(info);
        if (colourful) {
            // Moves on for every row, even one that keeps its colour, so a frame adds 7 * 12 = 84.
            // The byte may wrap at 256 before the modulo brings it onto the wheel.
            light_.EffectPhase = uint8_t(light_.EffectPhase + 12);
            const uint8_t wheelIndex = light_.EffectPhase % COLOR_WHEEL_SIZE;
            // The head is row 0 for a non-zero direction, else the last row.
            const uint8_t head = light_.LedIntensity[info.direction ? 0 : MOUSE_LED_ROWS - 1];
            if (head != 0) {
                // A lit head keeps each row's colour until the trail has passed.
                if (!Drawn(row[0])) continue;
                color = ColorOfLed(row[0]);
            } else {
                color = ColorWheel[wheelIndex];
            }
        }
        for (uint8_t led : row) SetLed(led, color, ScaleByte(level, light_.LedIntensity[r]));
    }
}

void MouseLightEffects::StepChase(const LightInfo& info) {
    light_.EffectPhase = StepPhase(info.direction, COLOR_WHEEL_SIZE, light_.EffectPhase, 1);
    TrailRows(info, info.multiColor != 0);
}

// Passing false leaves out the colourful branch, so no row reads its old colour back and TrailRows
// does not add its steps to EffectPhase.
void MouseLightEffects::StepRowTrail(const LightInfo& info) { TrailRows(info, false); }

// ---- starlight ----

void MouseLightEffects::StepStarlight(const LightInfo& info) {
    const uint8_t level = BrightnessOf(info.brightness);
    const size_t leds = Leds();
    for (size_t i = 0; i < leds; ++i) {
        uint8_t& intensity = light_.LedIntensity[i];
        // At 255 a rising star spends one frame only changing state; the fall begins in the next,
        // with 240. An idle star keeps its intensity but is still redrawn.
        if (StarState[i] == STAR_RISING) {
            if (intensity < 255)
                intensity = uint8_t(std::min(255, intensity + kStarStep));
            else
                StarState[i] = STAR_FALLING;
        } else if (StarState[i] == STAR_FALLING) {
            // The comparison stops the byte from wrapping: 10 goes to 0, not to 251.
            intensity = intensity > kStarStep ? uint8_t(intensity - kStarStep) : 0;
        }
        const RgbColor color = info.multiColor ? WheelColor(light_.LedColorIndex[i]) : ColorOf(info);
        light_.LedColorWords[i] = MakeLedWord(color, ScaleByte(level, intensity));
    }
}

void MouseLightEffects::StartStarlightLed(const LightInfo& info, int led, uint8_t state) {
    // The sign is tested before the cast, since a negative led would turn into a huge index. No
    // lock is taken here; RestartStarlight already holds LedLock when it calls this.
    if (info.mode != MOUSE_STARLIGHT_MODE || led < 0 || size_t(led) >= Leds()) return;
    StarState[size_t(led)] = state;
    // Because the star starts at full intensity, STAR_RISING has nothing left to climb and the
    // first step turns it to falling.
    light_.LedIntensity[size_t(led)] = 255;
    light_.LedColorIndex[size_t(led)] = uint8_t(light_.Random() % COLOR_WHEEL_SIZE);
}

void MouseLightEffects::RestartStarlight(const LightInfo& info) {
    // Held over the whole loop, so a light step sees either all stars restarted or none.
    tolv::LockGuard guard(light_.LedLock);
    const size_t leds = Leds();
    for (size_t i = 0; i < leds; ++i) StartStarlightLed(info, int(i), STAR_RISING);
}

// ---- ripple ----

void MouseLightEffects::LightRippleBits(const LightInfo& info) {
    for (size_t r = 0; r < MOUSE_LED_ROWS; ++r) {
        uint8_t bits = 0;
        // The four planes are drawn as one picture; an LED marked in several of them is lit once.
        for (const auto& plane : RippleBits) bits |= plane[r];
        for (size_t c = 0; c < MOUSE_LED_COLUMNS; ++c) {
            const uint8_t led = MouseRippleGrid[r][c];
            if (!(bits & (1u << c)) || !Drawn(led)) continue;
            light_.LedIntensity[led] = 255;
            if (info.multiColor) {
                // The phase moves per lit LED, not per frame, so LEDs lit together get successive
                // wheel positions.
                light_.EffectPhase = StepPhase(info.direction, COLOR_WHEEL_SIZE, light_.EffectPhase, 1);
                light_.LedColorIndex[led] = light_.EffectPhase;
            }
        }
    }
}

void MouseLightEffects::SpreadRippleBits() {
    constexpr size_t last = MOUSE_LED_ROWS - 1;
    auto& p = RippleBits;
    // Planes 0 and 3 move towards row 0, planes 1 and 2 towards row 6; 0 and 1 towards
    // column 0, 2 and 3 away from it. Each row reads the row it comes from before that changes.
    for (size_t r = 0; r < last; ++r) p[0][r] = uint8_t(p[0][r] >> 1 | p[0][r + 1]);
    p[0][last] = uint8_t(p[0][last] >> 1);
    // Runs downwards because each row now reads the one before it; upwards, a mark would be
    // carried through all the rows in a single step.
    for (size_t r = last; r > 0; --r) p[1][r] = uint8_t(p[1][r] >> 1 | p[1][r - 1]);
    p[1][0] = uint8_t(p[1][0] >> 1);
    for (size_t r = last; r > 0; --r) p[2][r] = uint8_t(p[2][r] << 1 | p[2][r - 1]);
    p[2][0] = uint8_t(p[2][0] << 1);
    for (size_t r = 0; r < last; ++r) p[3][r] = uint8_t(p[3][r] << 1 | p[3][r + 1]);
    p[3][last] = uint8_t(p[3][last] << 1);
}

void MouseLightEffects::MarkRippleBit(int led, int type) {
    if (type != RIPPLE_TYPE_BEAT) return;
    for (size_t r = 0; r < MOUSE_LED_ROWS; ++r) {
        for (size_t c = 0; c < MOUSE_LED_COLUMNS; ++c) {
            if (MouseRippleGrid[r][c] != led) continue;
            // Marked in all four planes, so the ripple leaves the LED in every diagonal direction.
            // An LED that is not in the grid marks nothing.
            for (auto& plane : RippleBits) plane[r] = uint8_t(plane[r] | 1u << c);
            return;
        }
    }
}

void MouseLightEffects::ResetEffectState() {
    // Only the ripple marks and the waiting levels are cleared; star states, the bars' frame
    // counter and the beat sum stay.
    for (auto& plane : RippleBits) plane.fill(0);
    AudioLevels.fill(0);
}

// ---- music ----

std::array<int32_t, MOUSE_AUDIO_LEVELS> MouseLightEffects::TakeLevels() {
    const auto levels = AudioLevels;
    // Clearing makes each spectrum count once: a frame that comes before the next spectrum works
    // on nine zeros.
    AudioLevels.fill(0);
    return levels;
}

int64_t MouseLightEffects::MeanDepth(const std::array<int32_t, MOUSE_AUDIO_LEVELS>& levels) {
    int64_t sum = 0;
    for (int32_t v : levels) sum += AudioLevelDepthOrQuiet(v);
    return sum / int64_t(MOUSE_AUDIO_LEVELS);
}

void MouseLightEffects::FeedAudioSpectrum(const int* levels, bool musicMode, uint8_t audioMode) {
    if (!levels) return;
    tolv::LockGuard guard(light_.LedLock);
    std::copy(levels, levels + MOUSE_AUDIO_LEVELS, AudioLevels.begin());
    // In the other modes the levels stay in AudioLevels until a music frame takes them. The ripple
    // frame never reads them, so they are used up here.
    if (!musicMode || audioMode != MOUSE_MUSIC_RIPPLE) return;
    const int64_t mean = MeanDepth(TakeLevels());
    // Loud spectra beat sooner. Levels from another program may be anything: the sum stays in
    // its range.
    const int64_t beat = std::clamp<int64_t>(int64_t(BeatAccumulator) + kBeatSteps - mean * kBeatSteps / kDepthScale,
                                             std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
    BeatAccumulator = int32_t(beat);
    if (BeatAccumulator < kBeatThreshold) return;
    // The excess is dropped: a sum of 72 restarts at 0, not at 8.
    BeatAccumulator = 0;
    for (uint8_t led : kBeatLeds) MarkRippleBit(led, RIPPLE_TYPE_BEAT);
}

void MouseLightEffects::StepMusic(const LightInfo& info, const AudioLightInfo& audio) {
    switch (audio.audioMode) {
        case MOUSE_MUSIC_BARS: return StepMusicEffect0(info, audio);
        case MOUSE_MUSIC_GRID: return StepMusicEffect1(info, audio);
        // This effect gets no audio settings: its lit rows use wheel colours whatever the
        // foreground is set to.
        case MOUSE_MUSIC_ROWS: return StepMusicEffect3(info);
        case MOUSE_MUSIC_RIPPLE: return StepMusicEffect5(info, audio);
        default: return;
    }
}

void MouseLightEffects::StepMusicEffect0(const LightInfo& info, const AudioLightInfo& audio) {
    const auto levels = TakeLevels();
    light_.EffectPhase = StepPhase(info.direction, COLOR_WHEEL_SIZE, light_.EffectPhase, 1);
    uint8_t ci = light_.EffectPhase;
    // Counting from 0, the band first moves in the eleventh frame. The counter leaves that frame
    // at 1, so further moves follow every ten frames.
    if (EffectCounter > kBarFrames) {
        EffectCounter = 0;
        light_.EffectColorIndex = StepPhase(info.direction, MOUSE_AUDIO_LEVELS, light_.EffectColorIndex, 1);
    }
    EffectCounter = uint8_t(EffectCounter + 1);
    // The other kernels leave the colour index anywhere in a byte; as a band it counts modulo
    // the bands.
    size_t band = light_.EffectColorIndex % MOUSE_AUDIO_LEVELS;
    const uint8_t level = BrightnessOf(info.brightness);
    for (const auto& bar : MouseBarTable) {
        // Advanced before use: with a colour index of 8 the two bars show bands 0 and 1.
        band = (band + 1) % MOUSE_AUDIO_LEVELS;
        const int64_t depth = AudioLevelDepth(levels[band]);
        // Positions from this one up light at full intensity; the lower ones fade.
        const int64_t lit = (depth + 100) * 6 / kDepthScale;
        for (size_t j = 0; j < MOUSE_BAR_LENGTH; ++j) {
            const uint8_t led = bar[j];
            // Stepped before the Drawn test, so an LED the page lacks does not shift the colours
            // of those after it.
            ci = WheelAdvance(ci, 7);
            if (!Drawn(led)) continue;
            // The first condition also guards the second: bar[j - 1] is looked up only for j of 3
            // or more. The LED below has already been handled in this frame.
            if (j < kBarAlwaysFading || light_.LedIntensity[bar[j - 1]] < kDarkIntensity) light_.FadeLed(led, kBarFadeRules);
            uint8_t& intensity = light_.LedIntensity[led];
            // With lit at 4, positions 5, 6 and 7 light; from 7 up none do. The signed cast
            // matters at j = 0, where an unsigned j - 1 would wrap and always pass.
            if (int64_t(j) - 1 >= lit) {
                intensity = 255;
                SetLed(led, Foreground(audio, ci), ScaleByte(level, 255));
            } else if (intensity < kDarkIntensity) {
                SetLed(led, Background(audio), level);
            } else {
                SetLed(led, Foreground(audio, ci), ScaleByte(level, intensity));
            }
        }
    }
}

void MouseLightEffects::StepMusicEffect1(const LightInfo& info, const AudioLightInfo& audio) {
    // 0 when loud, up to 6 when quiet: the rows from this one on show the background.
    const int64_t quiet = MeanDepth(TakeLevels()) * 6 / kDepthScale;
    light_.EffectPhase = StepPhase(info.direction, COLOR_WHEEL_SIZE, light_.EffectPhase, StepOf(quiet));
    uint8_t ci = light_.EffectPhase;
    const uint8_t level = BrightnessOf(info.brightness);
    for (size_t r = 0; r < MOUSE_GRID_SIZE; ++r) {
        for (uint8_t cell : MouseGridTable[r]) {
            // Empty cells advance the colour too, so a cell's colour depends on its place in the
            // grid alone within a frame.
            ci = WheelAdvance(ci, 1);
            const uint8_t led = LookupLed(cell);
            // The first test is needed because LookupLed answers 16 for an empty cell, which would
            // count as drawn on a page with more than 16 LEDs.
            if (led == MOUSE_TABLE_LEDS || !Drawn(led)) continue;
            // With quiet at 3, rows 0-2 are lit; at 0 or 1 all five are, and at 6 none.
            if (int64_t(r) < 6 - quiet) {
                light_.LedIntensity[led] = 255;
                SetLed(led, Foreground(audio, ci), level);
            } else {
                SetLed(led, Background(audio), level);
            }
        }
    }
}

void MouseLightEffects::StepMusicEffect3(const LightInfo& info) {
    // 0 when loud, up to 8 when quiet: the rows from this one on fade.
    const int64_t quiet = MeanDepth(TakeLevels()) * 8 / kDepthScale;
    light_.EffectPhase = StepPhase(info.direction, COLOR_WHEEL_SIZE, light_.EffectPhase, StepOf(quiet));
    uint8_t ci = light_.EffectPhase;
    const uint8_t level = BrightnessOf(info.brightness);
    for (size_t r = 0; r < MOUSE_LED_ROWS; ++r) {
        ci = WheelAdvance(ci, 9);
        for (uint8_t led : MouseRippleGrid[r]) {
            if (!Drawn(led)) continue;
            // A fading LED keeps the colour it last had, read back from its word; only its
            // brightness follows the intensity down.
            RgbColor color = ColorOfLed(led);
            // With quiet at 3, rows 0-4 are lit; at 0 or 1 all seven are, and at 8 none.
            if (int64_t(r) < 8 - quiet) {
                light_.LedIntensity[led] = 255;
                color = WheelColor(ci);
            } else {
                light_.FadeLed(led, 0);
            }
            SetLed(led, color, ScaleByte(level, light_.LedIntensity[led]));
        }
    }
}

void MouseLightEffects::StepMusicEffect5(const LightInfo& info, const AudioLightInfo& audio) {
    // Lighting comes before spreading: a spread moves every mark off its cell, so in the other
    // order the LED of the beat itself would not light.
    LightRippleBits(info);
    SpreadRippleBits();
    const uint8_t level = BrightnessOf(info.brightness);
    for (uint8_t led : MouseLedOrder) {
        if (!Drawn(led)) continue;
        light_.FadeLed(led, info.mode);
        uint8_t& index = light_.LedColorIndex[led];
        index = StepPhase(1, COLOR_WHEEL_SIZE, index, 2);
        const bool dark = light_.LedIntensity[led] <= kRippleBackground;
        // Intensity only chooses between the two colours here; both are drawn at the record's full
        // brightness, so an LED switches to the background instead of dimming.
        SetLed(led, dark ? Background(audio) : Foreground(audio, index), level);
    }
}

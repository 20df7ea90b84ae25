/*
 * Computes the colours of a device's LEDs frame by frame and packs them into the bytes of a light
 * frame. The step functions each advance one effect by a tick, the sequence player runs a timed
 * list of such effects, and the layer functions give each LED its own effect. All three write
 * packed colour and brightness words to LedColorWords, and BuildLightFrame scales such words into
 * three bytes per LED. The step, fill and layer functions do not take LedLock themselves, and
 * where LedLock and LayerLock are both needed, LedLock comes first. Several step functions share
 * EffectPhase and EffectColorIndex, so one can start from a value another left behind.
 */
#include "devices/mouse/light_engine.h"

#include <algorithm>

namespace {

RgbColor ColorOf(const LightInfo& info) { return {info.red, info.green, info.blue}; }
RgbColor ColorOf(const LightListEntry& entry) { return {entry.red, entry.green, entry.blue}; }

// Speed levels come from files and devices; past the last level they count as the fastest.
uint8_t SpeedLevel(uint8_t speed) { return std::min<uint8_t>(speed, SPEED_LEVEL_COUNT - 1); }

// The blink period in milliseconds: the tick threshold for this speed in row 0 of the table, times
// the length of a tick.
uint32_t BlinkPeriod(const LightSpeedTable& table, uint8_t speed) {
    return uint32_t(SpeedThreshold(table, 0, speed)) * BLINK_MS_PER_TICK;
}

}  // namespace

// Moves a phase round the range 0 to limit - 1. Going up with limit 100 and step 1, 99 gives 100,
// which is not below the limit, so 0. Going down, 0 - 1 wraps to 255 in a byte, which also fails
// the test and gives 99. The downward case needs a limit of at most 256 - step, or a wrapped value
// could pass as a valid phase.
uint8_t StepPhase(uint8_t direction, uint8_t limit, uint8_t value, uint8_t step) {
    if (direction != 0) {
        const uint8_t next = uint8_t(value + step);
        return next < limit ? next : 0;
    }
    const uint8_t next = uint8_t(value - step);
    return next < limit ? next : uint8_t(limit - step);
}

// Falls linearly from AUDIO_DEPTH_SCALE at level 0 to 0 at AUDIO_LOUD_LEVEL, and turns negative
// for levels well beyond it. The product is taken in 64 bits, since a large level would overflow
// 32.
int64_t AudioLevelDepth(int32_t level) {
    return AUDIO_DEPTH_SCALE - int64_t(level) * AUDIO_DEPTH_SCALE / AUDIO_LOUD_LEVEL;
}

// Replaces the negative depths of levels beyond the loud one with a fixed depth, so callers need
// not handle a sign.
int64_t AudioLevelDepthOrQuiet(int32_t level) {
    const int64_t depth = AudioLevelDepth(level);
    return depth < 0 ? AUDIO_BEYOND_LOUD_DEPTH : depth;
}

size_t LightFrameLength(bool receiverMode, size_t ledCount, uint8_t infoKeyCount) {
    // The key count comes from the device and may name more LEDs than a frame carries.
    const size_t leds = receiverMode ? ledCount : infoKeyCount;
    // Three bytes per LED, so 10 LEDs give 30 bytes.
    return 3 * std::min(leds, LIGHT_LED_LIMIT);
}

void BuildLightFrame(std::span<const uint32_t> words, std::span<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame) {
    // Clearing the whole buffer first leaves the LEDs beyond the given words dark instead of
    // showing an earlier frame; words beyond the limit are dropped.
    std::fill(frame.begin(), frame.end(), uint8_t{0});
    const size_t count = std::min(words.size(), LIGHT_LED_LIMIT);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t word = words[i];
        // Brightness is applied only here. The stored words keep the unscaled colour next to its
        // brightness.
        const uint8_t brightness = LedBrightness(word);
        frame[3 * i] = ScaleByte(LedRed(word), brightness);
        frame[3 * i + 1] = ScaleByte(LedGreen(word), brightness);
        frame[3 * i + 2] = ScaleByte(LedBlue(word), brightness);
    }
}

LightState::LightState(LightKindSettings settings) : Settings(settings) {}

// When clock_ is set it replaces the system tick count, so all timing in this class follows it.
uint32_t LightState::Now() const { return clock_ ? clock_->TickCount() : tolv::GetTickCount(); }

void LightState::SetLedCount(size_t count) {
    // LedLock is taken before LayerLock, as in LoadLayers. Taking them the other way round in one
    // place could deadlock two threads.
    tolv::LockGuard led(LedLock);
    tolv::LockGuard layers(LayerLock);
    LedColorWords.assign(count, 0);
    LightLayers.assign(count, LightListEntry{});
}

void LightState::LoadLayers(std::span<const LightListEntry> layers) {
    tolv::LockGuard led(LedLock);
    tolv::LockGuard guard(LayerLock);
    LightLayers.assign(layers.begin(), layers.end());
    // Only these three layers keep state between frames, so only they are reset; static and off
    // entries are worked out afresh each time. The calls also draw the first frame of the new
    // layers.
    ApplyBreathingLayer(LightLayers, true);
    ApplyBlinkLayer(LightLayers, true);
    ApplyColorWheelLayer(LightLayers, true);
}

void LightState::LoadSequence(std::vector<LedEffectStep> steps) {
    tolv::LockGuard guard(SequenceLock);
    // The list, its count and the index change under one lock, so the player never sees a new list
    // with an old count.
    EffectSteps = std::move(steps);
    EffectStepCount = int(EffectSteps.size());
    EffectStepIndex = 0;
}

void LightState::FillAll(uint32_t word) { std::fill(LedColorWords.begin(), LedColorWords.end(), word); }

void LightState::StepBreathing(const LightInfo& info) {
    EffectPhase = StepPhase(info.direction, BREATHING_CURVE_SIZE, EffectPhase, 1);
    // Phase 0 is met once per pass through the curve in either direction, so the colour changes
    // once per breath.
    if (EffectPhase == 0) {
        EffectColorIndex = uint8_t(EffectColorIndex + 16);
        if (EffectColorIndex > COLOR_WHEEL_SIZE) EffectColorIndex = 0;
    }
    const RgbColor color = info.multiColor ? WheelColor(EffectColorIndex) : ColorOf(info);
    // The curve value is scaled by the user's brightness, which therefore sets the peak of the
    // breath.
    FillAll(MakeLedWord(color, ScaleByte(BreathingCurve[EffectPhase], BrightnessOf(info.brightness))));
}

void LightState::StepFourColorBreathing(const LightInfo& info) {
    EffectPhase = StepPhase(info.direction, BREATHING_CURVE_SIZE, EffectPhase, 1);
    if (EffectPhase == 0) EffectColorIndex = uint8_t(EffectColorIndex + 1);
    // Also brings back an index that another kernel left beyond the four colours.
    if (EffectColorIndex >= FOUR_COLOR_COUNT) EffectColorIndex = 0;
    FillAll(MakeLedWord(FourColorTable[EffectColorIndex],
                        ScaleByte(BreathingCurve[EffectPhase], BrightnessOf(info.brightness))));
}

void LightState::StepStaticColor(const LightInfo& info) {
    FillAll(MakeLedWord(ColorOf(info), BrightnessOf(info.brightness)));
}

void LightState::StepColorWheel(const LightInfo& info) {
    EffectPhase = StepPhase(info.direction, COLOR_WHEEL_SIZE, EffectPhase, 1);
    // The table is indexed directly because StepPhase has just brought the phase below
    // COLOR_WHEEL_SIZE.
    FillAll(MakeLedWord(ColorWheel[EffectPhase], BrightnessOf(info.brightness)));
}

bool LightState::BlinkToggled(uint8_t speed) {
    const uint32_t now = Now();
    // The unsigned difference stays right when the tick count wraps: from 4294967291 to 5 it gives
    // 10.
    if (now - BlinkTick < BlinkPeriod(PadSpeedTable, speed)) return false;
    BlinkOn = BlinkOn ? 0 : 1;
    // The next period counts from now, not from when the toggle was due, so a late call causes one
    // toggle and not a burst of them.
    BlinkTick = now;
    return true;
}

void LightState::StepBlink(const LightInfo& info) {
    // The colour moves on at every toggle, lit or dark, so two successive lit phases are normally
    // 32 wheel positions apart.
    if (BlinkToggled(info.speed)) {
        EffectPhase = uint8_t(EffectPhase + 16);
        if (EffectPhase >= COLOR_WHEEL_SIZE) EffectPhase = 0;
    }
    if (!BlinkOn) return FillAll(0);
    const RgbColor color = info.multiColor ? WheelColor(EffectPhase) : ColorOf(info);
    FillAll(MakeLedWord(color, BrightnessOf(info.brightness)));
}

void LightState::StepBlinkFourColor(const LightInfo& info) {
    if (BlinkToggled(info.speed)) EffectPhase = uint8_t(EffectPhase + 1);
    // Checked on every call and not just after a toggle, because another effect may have left a
    // phase beyond the four colours.
    if (EffectPhase >= FOUR_COLOR_COUNT) EffectPhase = 0;
    if (!BlinkOn) return FillAll(0);
    FillAll(MakeLedWord(FourColorTable[EffectPhase], BrightnessOf(info.brightness)));
}

void LightState::StepLightsOff() { FillAll(0); }

void LightState::SetLedColor(int index, uint32_t word) {
    tolv::LockGuard guard(LedLock);
    // The sign is tested before the cast, which would turn a negative index into a huge one. An
    // index without an LED is ignored here and reads as 0 in GetLedColor.
    if (index >= 0 && size_t(index) < LedColorWords.size()) LedColorWords[size_t(index)] = word;
}

uint32_t LightState::GetLedColor(int index) const {
    tolv::LockGuard guard(LedLock);
    return index >= 0 && size_t(index) < LedColorWords.size() ? LedColorWords[size_t(index)] : 0;
}

// Lowers one LED's intensity by the first rule that fits and then stops, so the order of the rules
// matters. A rule with a mask fits when the value has any of those bits; one without fits when the
// value is above its threshold. When no rule fits, the value stays as it is.
void LightState::FadeLed(uint8_t led, uint8_t mode) {
    if (led >= LIGHT_LED_LIMIT) return;
    uint8_t& value = LedIntensity[led];
    const FadeRuleSet& set = FadeRulesFor(mode);
    for (size_t r = 0; r < set.count; ++r) {
        const FadeRule& rule = set.rules[r];
        if (rule.mask ? (value & rule.mask) != 0 : value > rule.above) {
            // Saturates: a low intensity with a high bit set would otherwise wrap and flash.
            value = value > rule.amount ? uint8_t(value - rule.amount) : 0;
            return;
        }
    }
}

void LightState::LightTrailRing() {
    // Sets full intensity where the ring is marked and leaves the other LEDs alone, so they keep
    // the intensity they have faded to.
    for (size_t p = 0; p < TRAIL_RING_LIT; ++p)
        if (TrailRing[p]) LedIntensity[p] = 255;
}

void LightState::RotateTrailRing(uint8_t forward) { RotateTrailRingPart(int(TRAIL_RING_SIZE), forward); }

void LightState::RotateTrailRingPart(int count, uint8_t forward) {
    // A negative count becomes 0 and a large one the ring's size. Fewer than two positions have
    // nothing to rotate, and leaving early also keeps n - 1 from wrapping below zero.
    const size_t n = std::min(size_t(std::max(count, 0)), TRAIL_RING_SIZE);
    if (n < 2) return;
    const auto first = TrailRing.begin();
    // Forward brings the last mark to the front, so a b c d becomes d a b c; backward gives b c d
    // a.
    if (forward)
        std::rotate(first, first + (n - 1), first + n);
    else
        std::rotate(first, first + 1, first + n);
}

void LightState::ClearLightState() {
    LedIntensity.fill(0);
    TrailRing.fill(0);
}

void LightState::FillWave(const LightInfo& step, uint8_t phase) {
    uint8_t d;
    if (step.direction == 0) {
        d = uint8_t(phase + 1);
        if (d >= COLOR_WHEEL_SIZE) d = 0;
    } else {
        // The wheel runs backwards here. Phase 0 would give COLOR_WHEEL_SIZE itself, one past the
        // last position, so it takes the last one instead.
        d = phase == 0 ? uint8_t(COLOR_WHEEL_SIZE - 1) : uint8_t(COLOR_WHEEL_SIZE - phase);
    }
    const uint8_t level = BrightnessOf(step.brightness);
    if (step.multiColor) {
        for (uint32_t& word : LedColorWords) {
            word = MakeLedWord(WheelColor(d), level);
            // Each LED sits 12 positions further round the wheel than the one before; as the phase
            // moves between calls, the pattern travels along the LEDs.
            d = uint8_t((d + 12) % COLOR_WHEEL_SIZE);
        }
        return;
    }
    // With a single colour it is the brightness that travels. The first LED reads the curve at d +
    // 12, the second at d + 24, wrapping at the curve's end.
    size_t w = (d + 12) % WAVE_CURVE_SIZE;
    for (uint32_t& word : LedColorWords) {
        word = MakeLedWord(ColorOf(step), ScaleByte(level, WaveCurve[w]));
        w = (w + 12) % WAVE_CURVE_SIZE;
    }
}

void LightState::FillStatic(const LightInfo& step) {
    FillAll(MakeLedWord(ColorOf(step), BrightnessOf(step.brightness)));
}

void LightState::FillWheelColor(const LightInfo& step, uint8_t phase) {
    FillAll(MakeLedWord(WheelColor(phase), BrightnessOf(step.brightness)));
}

void LightState::FillBreathing(const LightInfo& step, uint8_t phase) {
    const RgbColor color = step.multiColor ? ColorWheel[0] : ColorOf(step);
    // The modulo keeps any phase inside the curve, whatever limit the caller counts to.
    FillAll(MakeLedWord(color, ScaleByte(BreathingCurve[phase % BREATHING_CURVE_SIZE], BrightnessOf(step.brightness))));
}

// Keeps its own on flag, tick and colour in blinkFill_, apart from those of StepBlink, so neither
// disturbs the other. The rate follows the speed passed in, not the speed of the step.
void LightState::FillBlink(const LightInfo& step, uint8_t phase, uint8_t deviceSpeed) {
    const uint32_t now = Now();
    if (now - blinkFill_.toggleTick >= BlinkPeriod(PadSpeedTable, deviceSpeed)) {
        blinkFill_.on = blinkFill_.on ? 0 : 1;
        blinkFill_.toggleTick = now;
        const unsigned index = phase + 14u;
        blinkFill_.colorIndex = index >= COLOR_WHEEL_SIZE ? 0 : uint8_t(index);
    }
    if (!blinkFill_.on) return FillAll(0);
    const RgbColor color = step.multiColor ? WheelColor(blinkFill_.colorIndex) : ColorOf(step);
    FillAll(MakeLedWord(color, BrightnessOf(step.brightness)));
}

// Plays the loaded steps in a loop: copies the current step out, draws it when its speed says so,
// and moves on once its time is over. The step's own light settings decide the drawing; info
// supplies only the speed for blinking steps.
void LightState::StepUserLightSequence(const LightInfo& info) {
    const uint32_t now = Now();
    if (!player_.started) {
        player_.started = true;
        player_.stepStart = now;
    }
    {
        tolv::LockGuard guard(SequenceLock);
        if (EffectStepIndex >= EffectStepCount) EffectStepIndex = 0;
        if (EffectSteps.empty()) return StepLightsOff();
        // The count and the list are replaced together; an index that still misses the list
        // plays the first step rather than read past it.
        if (EffectStepIndex < 0 || size_t(EffectStepIndex) >= EffectSteps.size()) EffectStepIndex = 0;
        const LedEffectStep& current = EffectSteps[size_t(EffectStepIndex)];
        // The step is copied under the lock so that drawing can go on without it while
        // LoadSequence replaces the list.
        player_.step = current.light;
        player_.duration = current.time;
    }

    ++player_.frameCounter;
    const LightInfo& step = player_.step;
    // A mode without a row draws nothing: the LEDs keep their last colours while the step's time
    // still runs out.
    const auto row = std::find_if(UserSequenceModes.begin(), UserSequenceModes.end(),
                                  [&](const SequenceModeRow& r) { return r.mode == step.mode; });
    if (row != UserSequenceModes.end()) {
        const bool reached = player_.frameCounter >= SpeedThreshold(*row->speeds, row->row, step.speed);
        // Blink is drawn on every frame because FillBlink times itself by the clock. The other
        // fills wait for the frame counter, so with a threshold of 3 they draw on every third
        // frame.
        const bool every = row->fill == SequenceFill::Blink;
        if (reached) player_.frameCounter = 0;
        if (reached || every) {
            player_.phase = uint8_t(player_.phase + 1);
            if (player_.phase >= row->phaseLimit) player_.phase = 0;
            switch (row->fill) {
                case SequenceFill::Breathing: FillBreathing(step, player_.phase); break;
                case SequenceFill::Static: FillStatic(step); break;
                case SequenceFill::Blink: FillBlink(step, player_.phase, info.speed); break;
                case SequenceFill::Wave: FillWave(step, player_.phase); break;
                case SequenceFill::WheelColor: FillWheelColor(step, player_.phase); break;
            }
        }
    }
    // For a mode without a row nothing else restarts the counter.
    if (player_.frameCounter == 255) player_.frameCounter = 0;

    // The test is strict: a step of 100 ms is still current at 100 and ends on the first frame
    // after that.
    if (int64_t(now - player_.stepStart) > int64_t(player_.duration)) {
        {
            tolv::LockGuard guard(SequenceLock);
            ++EffectStepIndex;
            // Compared with the count as it is now, since the list may have been replaced while
            // the step was drawn.
            if (EffectStepIndex >= EffectStepCount) EffectStepIndex = 0;
        }
        player_.stepStart = now;
    }
}

// The number of LEDs a layer pass may touch: 120 entries over 104 words give at most 104, so
// neither list is read past its end.
size_t LightState::LayerLimit(size_t entries) const {
    return std::min({entries, LedColorWords.size(), LIGHT_LED_LIMIT});
}

// With Restart the index goes from the last wheel position back to 0. Otherwise it climbs to
// COLOR_WHEEL_SIZE, drops back to COLOR_WHEEL_SIZE - 1 and then alternates between the two.
uint8_t LightState::NextBreathingLayerIndex(uint8_t index) const {
    const unsigned next = index + 1u;
    if (Settings.breathingLayerWrap == BreathingLayerWrap::Restart) return next >= COLOR_WHEEL_SIZE ? 0 : uint8_t(next);
    return next > COLOR_WHEEL_SIZE ? uint8_t(COLOR_WHEEL_SIZE - 1) : uint8_t(next);
}

void LightState::ApplyBreathingLayer(std::span<const LightListEntry> layers, bool reset) {
    if (reset) breathingLayer_ = {};
    const size_t n = LayerLimit(layers.size());
    for (size_t i = 0; i < n; ++i) {
        const LightListEntry& entry = layers[i];
        if (!entry.present || entry.mode != LAYER_MODE_BREATHING) continue;
        uint8_t& phase = breathingLayer_.phase[i];
        uint8_t& colorIndex = breathingLayer_.colorIndex[i];
        // The colour is picked before the index moves, so a new colour first shows on the call
        // after the curve restarts.
        const RgbColor color = entry.multiColor ? WheelColor(colorIndex) : ColorOf(entry);
        // Even speed 0 advances the phase by 4 per call, and each further level adds 1.
        phase = uint8_t(phase + SpeedLevel(entry.speed) + 4);
        if (phase >= BREATHING_CURVE_SIZE) {
            phase = 0;
            colorIndex = NextBreathingLayerIndex(colorIndex);
        }
        LedColorWords[i] = MakeLedWord(color, ScaleByte(BreathingCurve[phase], BrightnessOf(entry.brightness)));
    }
}

void LightState::ApplyBlinkLayer(std::span<const LightListEntry> layers, bool reset) {
    const size_t n = LayerLimit(layers.size());
    if (reset) {
        for (size_t i = 0; i < n; ++i) {
            // With a toggle tick of 0 the period normally counts as long over, so the pass below
            // switches the entry on at once and blinking starts lit.
            blinkLayer_.toggleTick[i] = 0;
            blinkLayer_.on[i] = 0;
            blinkLayer_.colorIndex[i] = 0;
            // The period is fixed at the reset; a different speed takes effect only through
            // another reset.
            blinkLayer_.period[i] = BlinkPeriod(LayerSpeedTable, layers[i].speed);
        }
    }
    const uint32_t now = Now();
    for (size_t i = 0; i < n; ++i) {
        // Every entry keeps time, so an entry that becomes a blink entry is already in step.
        if (now - blinkLayer_.toggleTick[i] >= blinkLayer_.period[i]) {
            blinkLayer_.on[i] = blinkLayer_.on[i] ? 0 : 1;
            blinkLayer_.toggleTick[i] = now;
            blinkLayer_.colorIndex[i] = uint8_t(blinkLayer_.colorIndex[i] + 14);
            if (blinkLayer_.colorIndex[i] >= COLOR_WHEEL_SIZE) blinkLayer_.colorIndex[i] = 0;
        }
        const LightListEntry& entry = layers[i];
        if (entry.mode != LAYER_MODE_BLINK) continue;
        if (!blinkLayer_.on[i]) {
            LedColorWords[i] = 0;
            continue;
        }
        const RgbColor color = entry.multiColor ? WheelColor(blinkLayer_.colorIndex[i]) : ColorOf(entry);
        LedColorWords[i] = MakeLedWord(color, BrightnessOf(entry.brightness));
    }
}

void LightState::ApplyColorWheelLayer(std::span<const LightListEntry> layers, bool reset) {
    const size_t n = LayerLimit(layers.size());
    if (reset) {
        for (size_t i = 0; i < n; ++i) {
            if (!layers[i].present) continue;
            wheelLayer_.counter[i] = 0;
            wheelLayer_.index[i] = 0;
            // The wheel uses row 1 of the speed table, where blinking uses row 0, and counts calls
            // rather than milliseconds.
            wheelLayer_.threshold[i] = SpeedThreshold(LayerSpeedTable, 1, layers[i].speed);
        }
    }
    for (size_t i = 0; i < n; ++i) {
        const LightListEntry& entry = layers[i];
        if (!entry.present || entry.mode != LAYER_MODE_COLOR_WHEEL) continue;
        // The counter is raised before the test, so a threshold of 3 moves the colour on every
        // third call.
        if (++wheelLayer_.counter[i] >= wheelLayer_.threshold[i]) {
            wheelLayer_.counter[i] = 0;
            wheelLayer_.index[i] = uint8_t(wheelLayer_.index[i] + 1);
            if (wheelLayer_.index[i] >= COLOR_WHEEL_SIZE) wheelLayer_.index[i] = 0;
        }
        LedColorWords[i] = MakeLedWord(WheelColor(wheelLayer_.index[i]), BrightnessOf(entry.brightness));
    }
}

void LightState::ApplyStaticLayer(std::span<const LightListEntry> layers) {
    const size_t n = LayerLimit(layers.size());
    for (size_t i = 0; i < n; ++i)
        if (layers[i].mode == LAYER_MODE_STATIC)
            LedColorWords[i] = MakeLedWord(ColorOf(layers[i]), BrightnessOf(layers[i].brightness));
}

void LightState::ApplyOffLayer(std::span<const LightListEntry> layers) {
    const size_t n = LayerLimit(layers.size());
    for (size_t i = 0; i < n; ++i)
        if (layers[i].mode == LAYER_MODE_OFF) LedColorWords[i] = 0;
}

// Draws one frame of the custom layers. Each pass picks the entries of its own mode, and an entry
// that no pass picks keeps its LED's last word. Only LayerLock is taken here, so a caller that
// also needs LedLock must take it before the call to keep the order LoadLayers uses.
void LightState::ComposeCustomLayers() {
    tolv::LockGuard guard(LayerLock);
    ApplyBreathingLayer(LightLayers, false);
    ApplyStaticLayer(LightLayers);
    ApplyColorWheelLayer(LightLayers, false);
    ApplyBlinkLayer(LightLayers, false);
    ApplyOffLayer(LightLayers);
}

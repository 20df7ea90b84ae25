#pragma once
// The light state of one device page and the light kernels that every device kind shares.
// The device's light thread computes one colour word per LED into LedColorWords, frame by frame;
// the UI thread paints the words on the page and, in the streamed modes, sends them to the
// device as a light frame built by BuildLightFrame. The kinds add kernels of their own over
// the same state.
//
// Locking is the caller's, except where a function says otherwise: the light thread holds
// LedLock for the whole of one step; the sequence player and ComposeCustomLayers take
// SequenceLock and LayerLock inside it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "core/device_records.h"
#include "devices/mouse/light_tables.h"
#include "platform/base/clock.h"
#include "platform/base/lock.h"

// LEDs that have per-LED state and that a light frame can carry.
inline constexpr size_t LIGHT_LED_LIMIT = 170;
inline constexpr size_t TRAIL_RING_SIZE = 23;
// Ring positions 0-8 light the LED of the same index.
inline constexpr size_t TRAIL_RING_LIT = 9;
inline constexpr size_t LIGHT_FRAME_BUFFER_SIZE = 512;
inline constexpr size_t LIGHT_FRAME_MAX_LENGTH = 3 * LIGHT_LED_LIMIT;

// Modes of a custom per-LED layer entry; other values draw no layer.
inline constexpr uint8_t LAYER_MODE_BREATHING = 0;
inline constexpr uint8_t LAYER_MODE_STATIC = 1;
inline constexpr uint8_t LAYER_MODE_BLINK = 2;
inline constexpr uint8_t LAYER_MODE_COLOR_WHEEL = 3;
inline constexpr uint8_t LAYER_MODE_OFF = 6;

// LED colour word: red in the low byte, then green, blue and brightness.
constexpr uint32_t MakeLedWord(uint8_t red, uint8_t green, uint8_t blue, uint8_t brightness) {
    return uint32_t(red) | uint32_t(green) << 8 | uint32_t(blue) << 16 | uint32_t(brightness) << 24;
}
constexpr uint32_t MakeLedWord(RgbColor color, uint8_t brightness) {
    return MakeLedWord(color.red, color.green, color.blue, brightness);
}
constexpr uint8_t LedRed(uint32_t word) { return uint8_t(word); }
constexpr uint8_t LedGreen(uint32_t word) { return uint8_t(word >> 8); }
constexpr uint8_t LedBlue(uint32_t word) { return uint8_t(word >> 16); }
constexpr uint8_t LedBrightness(uint32_t word) { return uint8_t(word >> 24); }
// The colour an LED button of the page is given (its brightness travels beside it).
constexpr uint32_t ButtonColorWord(uint32_t word) {
    return uint32_t(LedRed(word)) | uint32_t(LedBlue(word)) << 8 | uint32_t(LedGreen(word)) << 16;
}
// x * y >> 8, the engine's way of applying a brightness.
constexpr uint8_t ScaleByte(uint8_t x, uint8_t y) { return uint8_t((unsigned(x) * unsigned(y)) >> 8); }

// The wrap-around stepper. Forward: value + step, or 0 once that is not below limit.
// Backward: value - step, or limit - step once that is not below limit (so 0 goes to the top).
// Byte arithmetic throughout; a value at or beyond limit comes back into range.
uint8_t StepPhase(uint8_t direction, uint8_t limit, uint8_t value, uint8_t step);

// Audio levels of the music modes: silence is 0, loud AUDIO_LOUD_LEVEL.
inline constexpr int64_t AUDIO_LOUD_LEVEL = 2000;
inline constexpr int64_t AUDIO_DEPTH_SCALE = 600;
inline constexpr int64_t AUDIO_BEYOND_LOUD_DEPTH = 500;
// How far an audio level lies below a loud one: 600 for silence, 0 at 2000, negative beyond.
// In 64 bits, since the levels come from another program and may be any 32-bit value.
int64_t AudioLevelDepth(int32_t level);
// The same with a level beyond loud taken as 500, as the music effects count the louder ones.
int64_t AudioLevelDepthOrQuiet(int32_t level);

// Bytes of a light frame: three per LED, for the LED count through a receiver and for the key
// count the device reports (its information block) by cable, never more than the frame holds.
size_t LightFrameLength(bool receiverMode, size_t ledCount, uint8_t infoKeyCount);
// Clears the frame and writes red, green and blue of each word, scaled by its brightness, for
// the first LIGHT_LED_LIMIT words.
void BuildLightFrame(std::span<const uint32_t> words, std::span<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame);

// How the breathing layer's colour index goes on past the end of the wheel: mouse and pad
// pages stay at its end (191, 192, 191, ...); keyboard and headset pages start it again at 0.
enum class BreathingLayerWrap : uint8_t { HoldAtEnd, Restart };
struct LightKindSettings {
    BreathingLayerWrap breathingLayerWrap;
};
inline constexpr LightKindSettings MOUSE_LIGHT_SETTINGS{BreathingLayerWrap::HoldAtEnd};
inline constexpr LightKindSettings KEYBOARD_LIGHT_SETTINGS{BreathingLayerWrap::Restart};

class LightState {
public:
    explicit LightState(LightKindSettings settings = MOUSE_LIGHT_SETTINGS);
    LightState(const LightState&) = delete;
    LightState& operator=(const LightState&) = delete;

    // Where time and chance come from: the program's clock unless one is set (null restores
    // it); a fixed pseudo-random sequence from the given seed.
    void SetClock(tolv::Clock* clock) { clock_ = clock; }
    uint32_t Now() const;
    void SeedRandom(uint32_t seed) { random_.seed(seed); }
    uint32_t Random() { return uint32_t(random_()); }

    // Sizes LedColorWords and LightLayers to the page's LED count and zeroes both. Takes LedLock
    // and LayerLock.
    void SetLedCount(size_t count);
    // A profile's custom layers, with the three layer resets; takes LedLock and LayerLock.
    void LoadLayers(std::span<const LightListEntry> layers);
    // A profile's light sequence, played from its first step; takes SequenceLock.
    void LoadSequence(std::vector<LedEffectStep> steps);

    // Base kernels: one frame of a built-in effect on every LED.
    void StepBreathing(const LightInfo& info);
    void StepFourColorBreathing(const LightInfo& info);
    void StepStaticColor(const LightInfo& info);
    void StepColorWheel(const LightInfo& info);
    void StepBlink(const LightInfo& info);
    void StepBlinkFourColor(const LightInfo& info);
    void StepLightsOff();

    // One LED word; an index outside the LEDs sets nothing and reads 0. Both take LedLock.
    void SetLedColor(int index, uint32_t word);
    uint32_t GetLedColor(int index) const;

    // Per-LED intensity and the trail ring.
    void FadeLed(uint8_t led, uint8_t mode);
    void LightTrailRing();
    void RotateTrailRing(uint8_t forward);
    // As RotateTrailRing over the first count marks (at most all of them).
    void RotateTrailRingPart(int count, uint8_t forward);
    void ClearLightState();

    // Fills for one step of a user light sequence; step is the head of the step's record.
    void FillWave(const LightInfo& step, uint8_t phase);
    void FillStatic(const LightInfo& step);
    void FillWheelColor(const LightInfo& step, uint8_t phase);
    void FillBreathing(const LightInfo& step, uint8_t phase);
    // Blinks at the device's own speed level, not the step's.
    void FillBlink(const LightInfo& step, uint8_t phase, uint8_t deviceSpeed);
    // One pass of the light thread in a user-sequence mode; info is the device's light record.
    void StepUserLightSequence(const LightInfo& info);

    // Custom per-LED layers: entry i drives LED i. Reset clears the layer's state for the list
    // first. Entries beyond the LEDs or beyond LIGHT_LED_LIMIT are ignored.
    void ApplyBreathingLayer(std::span<const LightListEntry> layers, bool reset);
    void ApplyBlinkLayer(std::span<const LightListEntry> layers, bool reset);
    void ApplyColorWheelLayer(std::span<const LightListEntry> layers, bool reset);
    void ApplyStaticLayer(std::span<const LightListEntry> layers);
    void ApplyOffLayer(std::span<const LightListEntry> layers);
    // All five layers of LightLayers over the frame, later ones on top; takes LayerLock.
    void ComposeCustomLayers();

    LightKindSettings Settings;

    std::vector<uint32_t> LedColorWords;
    std::array<uint8_t, LIGHT_LED_LIMIT> LedIntensity{};
    std::array<uint8_t, LIGHT_LED_LIMIT> LedColorIndex{};
    std::array<uint8_t, TRAIL_RING_SIZE> TrailRing{};
    uint8_t EffectPhase = 0;
    uint8_t EffectColorIndex = 0;
    uint8_t BlinkOn = 0;
    uint32_t BlinkTick = 0;  // tick count of the last blink toggle

    std::vector<LedEffectStep> EffectSteps;  // under SequenceLock, as are the two counters
    int EffectStepIndex = 0;
    int EffectStepCount = 0;
    std::vector<LightListEntry> LightLayers;  // under LayerLock

    mutable tolv::RecursiveLock LedLock;
    mutable tolv::RecursiveLock SequenceLock;
    mutable tolv::RecursiveLock LayerLock;

private:
    struct SequencePlayer {
        LightInfo step{};
        int32_t duration = 0;
        uint32_t stepStart = 0;  // tick count of the last step change
        bool started = false;
        uint8_t frameCounter = 0;
        uint8_t phase = 0;
    };
    struct BlinkFill {
        uint8_t on = 0;
        uint32_t toggleTick = 0;
        uint8_t colorIndex = 0;
    };
    struct BreathingLayer {
        std::array<uint8_t, LIGHT_LED_LIMIT> phase{};
        std::array<uint8_t, LIGHT_LED_LIMIT> colorIndex{};
    };
    struct BlinkLayer {
        std::array<uint32_t, LIGHT_LED_LIMIT> period{};  // ms
        std::array<uint32_t, LIGHT_LED_LIMIT> toggleTick{};
        std::array<uint8_t, LIGHT_LED_LIMIT> on{};
        std::array<uint8_t, LIGHT_LED_LIMIT> colorIndex{};
    };
    struct ColorWheelLayer {
        std::array<uint8_t, LIGHT_LED_LIMIT> counter{};
        std::array<uint8_t, LIGHT_LED_LIMIT> threshold{};
        std::array<uint8_t, LIGHT_LED_LIMIT> index{};
    };

    void FillAll(uint32_t word);
    // Blink timing shared by StepBlink and StepBlinkFourColor: true when BlinkOn was toggled.
    bool BlinkToggled(uint8_t speed);
    size_t LayerLimit(size_t entries) const;
    uint8_t NextBreathingLayerIndex(uint8_t index) const;

    tolv::Clock* clock_ = nullptr;
    std::minstd_rand random_{1};
    SequencePlayer player_;
    BlinkFill blinkFill_;
    BreathingLayer breathingLayer_;
    BlinkLayer blinkLayer_;
    ColorWheelLayer wheelLayer_;
};

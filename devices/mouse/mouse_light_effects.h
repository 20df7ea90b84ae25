#pragma once
// The mouse's own light effects, drawn into a page's light state along the rows of the mouse:
// the wave and the chase, the starlight the mouse itself starts, the ripple, and the four
// effects of the music mode, fed with the audio levels the main window hands the page. The
// state here is the mouse page's, beside the engine's.
//
// Locking is the caller's (the light thread holds LedLock for a whole step), except for
// RestartStarlight and FeedAudioSpectrum, which come from other threads and take LedLock.
#include <array>
#include <cstddef>
#include <cstdint>

#include "core/device_records.h"
#include "devices/mouse/light_engine.h"
#include "devices/mouse/mouse_light_tables.h"

inline constexpr size_t MOUSE_AUDIO_LEVELS = 9;
inline constexpr size_t RIPPLE_PLANES = 4;
// The ripple type that MarkRippleBit starts; it ignores every other.
inline constexpr int RIPPLE_TYPE_BEAT = 1;
// Audio modes of the music light mode (AudioLightInfo); the others draw nothing.
inline constexpr uint8_t MOUSE_MUSIC_BARS = 0;
inline constexpr uint8_t MOUSE_MUSIC_GRID = 1;
inline constexpr uint8_t MOUSE_MUSIC_ROWS = 3;
inline constexpr uint8_t MOUSE_MUSIC_RIPPLE = 5;
// Starlight states of an LED.
inline constexpr uint8_t STAR_IDLE = 0;
inline constexpr uint8_t STAR_RISING = 1;
inline constexpr uint8_t STAR_FALLING = 2;
// The light mode in which the mouse starts the starlight.
inline constexpr uint8_t MOUSE_STARLIGHT_MODE = 14;

class MouseLightEffects {
public:
    explicit MouseLightEffects(LightState& light) : light_(light) {}
    MouseLightEffects(const MouseLightEffects&) = delete;
    MouseLightEffects& operator=(const MouseLightEffects&) = delete;

    // The colours, brightness, direction and colourful flag come from info, the device's light
    // record; the music effects take theirs from audio.
    void StepWave(const LightInfo& info);
    void StepChase(const LightInfo& info);
    // The chase's trail along the rows in the record's colour, without the colour wheel.
    void StepRowTrail(const LightInfo& info);
    void StepStarlight(const LightInfo& info);
    // Starts the LED's starlight with a random wheel colour, only in the starlight mode.
    void StartStarlightLed(const LightInfo& info, int led, uint8_t state);
    // Starts every LED's starlight, when the mouse reports it; takes LedLock.
    void RestartStarlight(const LightInfo& info);

    // The ripple: four bit-planes over MouseRippleGrid, each spreading towards its own corner.
    void LightRippleBits(const LightInfo& info);
    void SpreadRippleBits();
    void MarkRippleBit(int led, int type);
    void ResetEffectState();

    // Takes nine levels (levels must hold them; null changes nothing); while the music mode
    // runs the ripple effect they add up to beats, each of which starts a ripple. Takes LedLock.
    void FeedAudioSpectrum(const int* levels, bool musicMode, uint8_t audioMode);
    // One frame of the music effect the audio mode selects.
    void StepMusic(const LightInfo& info, const AudioLightInfo& audio);
    // Two level bars; level rows on the grid; level rows with fading; ripples on beats.
    void StepMusicEffect0(const LightInfo& info, const AudioLightInfo& audio);
    void StepMusicEffect1(const LightInfo& info, const AudioLightInfo& audio);
    void StepMusicEffect3(const LightInfo& info);
    void StepMusicEffect5(const LightInfo& info, const AudioLightInfo& audio);

    std::array<uint8_t, LIGHT_LED_LIMIT> StarState{};
    std::array<std::array<uint8_t, MOUSE_LED_ROWS>, RIPPLE_PLANES> RippleBits{};
    std::array<int32_t, MOUSE_AUDIO_LEVELS> AudioLevels{};
    uint8_t EffectCounter = 0;    // frames of the bars effect since its band moved
    int32_t BeatAccumulator = 0;  // kept across modes

private:
    // LEDs with per-LED state and a word: the page's, at most LIGHT_LED_LIMIT.
    size_t Leds() const;
    bool Drawn(uint8_t led) const { return led < Leds(); }
    void SetLed(uint8_t led, RgbColor color, uint8_t brightness);
    RgbColor ColorOfLed(uint8_t led) const;
    // The levels of the last spectrum, which the effect consumes.
    std::array<int32_t, MOUSE_AUDIO_LEVELS> TakeLevels();
    // The mean depth of the levels, in 64 bits.
    static int64_t MeanDepth(const std::array<int32_t, MOUSE_AUDIO_LEVELS>& levels);
    // The row trail of the chase; colourful rows take the wheel at EffectPhase.
    void TrailRows(const LightInfo& info, bool colourful);

    LightState& light_;
};

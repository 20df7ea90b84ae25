#pragma once
// The keyboard's own light effects, drawn into a page's light state over the key positions of
// the keyboard: waves over its columns, rows, key walk and grid, the snake, starlight, per-key
// rainbow and breathing fields, the frame animation, the profile and helper colours; ripples
// and key-press effects; the seven music effects; and the maps from key positions to the
// keyboard's key numbers and light-frame slots, with the frames built from them.
//
// Locking is the caller's (the light thread holds LedLock for a whole step), except for
// OnDeviceKeyEvent and FeedAudioSpectrum, which come from other threads and take LedLock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "core/device_records.h"
#include "devices/keyboard/keyboard_light_modes.h"
#include "devices/keyboard/keyboard_light_tables.h"
#include "devices/mouse/light_engine.h"

// Key event types of the listening channel.
inline constexpr int KEY_EVENT_PRESS = 1;
inline constexpr int KEY_EVENT_RELEASE = 2;
// Press states of a key position in the reactive modes.
inline constexpr uint8_t REACTIVE_IDLE = 0;
inline constexpr uint8_t REACTIVE_PRESSED = 1;
inline constexpr uint8_t REACTIVE_RELEASED = 2;

inline constexpr size_t KEYBOARD_RIPPLE_PLANES = 4;
inline constexpr size_t KEYBOARD_AUDIO_LEVELS = 25;
inline constexpr size_t KEYBOARD_LIGHT_HELPER_VALUES = 6;
// Audio sub-modes of the music mode that draw something; 2 is the ripple fed by the spectrum.
inline constexpr uint8_t KB_MUSIC_EFFECTS = 7;
inline constexpr uint8_t KB_MUSIC_RIPPLE = 2;
// The maps from key positions to the keyboard's keys: LedKeyIndexMap and RemoteLedKeyIndexMap,
// the keyboard's key of each position in its layer-0 and layer-1 key tables (found by factory
// function, as MapKeyPositions does); LedKeyByteMap, that key's light-frame slot as the
// keyboard reported it. KEY_INDEX_NONE where there is none.
struct LedMaps {
    KeyIndexMap LedKeyIndexMap;
    KeyIndexMap RemoteLedKeyIndexMap;
    KeyIndexMap LedKeyByteMap;
};
LedMaps BuildLedMaps(std::span<const uint8_t> layer0Defaults, std::span<const uint8_t> layer1Defaults,
                     std::span<const uint8_t> keyBytes, int keyCount,
                     const std::array<KeyFunction, KEY_POSITION_COUNT>& positions = KeyPositionTable,
                     const std::array<KeyFunction, KEY_POSITION_COUNT>& remotePositions = RemoteKeyPositionTable);

// Light frames and per-key colour images: three bytes per slot in a 512-byte buffer. The
// frame's length for a key count the keyboard reports, never beyond the buffer's whole slots.
size_t KeyboardFrameLength(uint8_t keyCount);
// Clears the frame and writes the colour of each main key position with a slot; scaled: each
// byte times the word's brightness / 256. Slots beyond the buffer are not written.
void BuildKeyboardLightFrame(std::span<const uint32_t> words, const KeyIndexMap& byteMap, bool scaled,
                             std::span<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame);
// The opposite: the colour of each position below words' size with a slot from the frame,
// its brightness byte kept.
void ReadKeyboardColorImage(std::span<const uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame, const KeyIndexMap& byteMap,
                            std::span<uint32_t> words);

class KeyboardLightEffects {
public:
    explicit KeyboardLightEffects(LightState& light) : light_(light) {}
    KeyboardLightEffects(const KeyboardLightEffects&) = delete;
    KeyboardLightEffects& operator=(const KeyboardLightEffects&) = delete;

    void ResetEffectState();
    void ResetAudioLevels();

    // Waves and ambient effects. info is the device's light record.
    void StepBreathing(const LightInfo& info);
    void StepColumnWave(const LightInfo& info);
    void StepRowWave(const LightInfo& info);
    void StepSweepWave(const LightInfo& info);
    void StepGridWave(const LightInfo& info);
    void StepColumnGradientWave(const LightInfo& info);
    void InitRainbowPhases();
    void StepPerKeyRainbow(const LightInfo& info);
    void InitKeyBreathing();
    void StepKeyBreathing(const LightInfo& info);
    void InitPhaseField();
    void StepPhaseField(const LightInfo& info);
    void StepStarlight(const LightInfo& info);
    void StepSnake(const LightInfo& info);
    void StepFrameTable(const LightInfo& info);
    // The wheel colour that the record's QRLXLedMode names.
    void StepProfileColor(const LightInfo& info);
    // The colour the audio-capture program sends.
    void StepHelperColor(const LightInfo& info);
    // The position when the key walk holds it, else GRID_CELL_NONE.
    static uint8_t LookupLed(uint8_t position);

    // Key presses: key is the keyboard's key number, type KEY_EVENT_PRESS or KEY_EVENT_RELEASE;
    // info the device's light record, whose mode is read under LedLock, which this takes.
    void OnDeviceKeyEvent(int key, int type, const LightInfo& info);
    void DispatchReactiveKey(uint8_t position, int type, uint8_t mode);
    void MarkRippleBitMode3(uint8_t position, int type);
    void MarkRippleBitMode9(uint8_t position, int type) { MarkRippleBitMode3(position, type); }
    void MarkReactiveKey(uint8_t position, int type);
    void MarkReactiveNeighbours(uint8_t position, int type);
    int HasLitNeighbour(int column, int row, uint8_t excluded) const;

    // Ripples.
    void LightRippleBits(const LightInfo& info);
    void SpreadRippleBits();
    void SpreadRippleBitsSideways();
    void SeedRippleEdge();
    void SeedRippleCentre();
    void StepReactiveRipple(const LightInfo& info);
    void StepKeyRipple(const LightInfo& info);
    void StepBouncingRipple(const LightInfo& info);
    void StepBouncingRippleCentre(const LightInfo& info);
    void StepPathTrace(const LightInfo& info);
    void StepReactiveFade(const LightInfo& info);

    // Music. The spectrum's 25 levels (levels must hold them; null changes nothing); in the
    // music mode's ripple effect they add up to beats that start a ripple at one key. Takes
    // LedLock.
    void FeedAudioSpectrum(const int* levels, uint8_t mode, uint8_t audioMode);
    // The helper block of the audio-capture program (values must hold six). Takes LedLock.
    void FeedHelperValues(const int* values);
    void StepMusic(const LightInfo& info, const AudioLightInfo& audio);
    void StepMusicEffect0(const LightInfo& info, const AudioLightInfo& audio);
    void StepMusicEffect1(const LightInfo& info, const AudioLightInfo& audio);
    void StepMusicEffect2(const LightInfo& info, const AudioLightInfo& audio);
    void StepMusicEffect3(const LightInfo& info);
    void StepMusicEffect4(const LightInfo& info, const AudioLightInfo& audio);
    void StepMusicEffect5(const LightInfo& info, const AudioLightInfo& audio);
    void StepMusicEffect6(const LightInfo& info, const AudioLightInfo& audio);
    // A plain level meter: level i as a bar on column i, sounding cells in the sounding colour,
    // the rest in the quiet colour, nothing faded. No light mode steps it.
    void StepMusicMeter(const LightInfo& info, const AudioLightInfo& audio);

    LedMaps Maps{};
    std::array<uint8_t, KEY_POSITION_COUNT> LedPhase{};
    std::array<uint8_t, KEY_POSITION_COUNT> ReactiveState{};
    std::array<uint8_t, KEY_POSITION_COUNT> HeldKeys{};
    uint8_t EffectPhase2 = 0;
    uint8_t EffectCounter = 0;
    uint8_t RippleStage = 0;
    // Byte c of a plane is grid column c, bit r grid row r.
    std::array<std::array<uint8_t, KEYBOARD_GRID_COLUMNS>, KEYBOARD_RIPPLE_PLANES> RipplePlanes{};
    std::array<int32_t, KEYBOARD_AUDIO_LEVELS> AudioLevels{};
    std::array<uint8_t, 100> LevelHistory{};
    std::array<uint8_t, 100> PeakHistory{};
    std::array<uint32_t, KEYBOARD_GRID_COLUMNS> ColumnHold{};
    std::array<int32_t, KEYBOARD_LIGHT_HELPER_VALUES> HelperValues{};

    // The beat sum of the spectrum ripple, shared by every keyboard (the UI thread feeds it).
    static int64_t BeatSum();
    static void ResetBeatSum();

private:
    // What a music cell shows when it is not sounding, and whether it fades first.
    struct MusicCell {
        uint8_t position;
        bool sounding;
        bool fades;
        uint8_t wheel;
    };

    size_t Leds() const;
    bool Drawn(uint8_t position) const { return position < Leds(); }
    void SetLed(uint8_t position, RgbColor color, uint8_t brightness);
    RgbColor ColorOfLed(uint8_t position) const;
    // The position's wheel colour, or the record's colour.
    RgbColor KeyColor(const LightInfo& info, uint8_t position) const;
    // Every main key position's intensity faded by rule, then drawn at it.
    void DrawFaded(const LightInfo& info, uint8_t fadeRule);
    void DrawAtIntensity(const LightInfo& info, uint8_t position);
    void FillColumn(size_t column, RgbColor color, uint8_t brightness);
    // The grid cell of a position (first in column order), false when it has none.
    static bool FindCell(uint8_t position, int& column, int& row);
    static uint8_t Cell(int column, int row);
    void MarkPlanes(int column, int row);
    uint8_t ColumnBits(size_t column) const;
    void SetColumnBit(size_t column, uint8_t bit);
    void LightPosition(const LightInfo& info, uint8_t position);
    std::array<int32_t, KEYBOARD_AUDIO_LEVELS> TakeLevels();
    void DrawMusicCell(const LightInfo& info, const AudioLightInfo& audio, const MusicCell& cell);
    // The neighbour rule of a music cell: whether the neighbour is a key bright enough to hold
    // the cell's intensity.
    bool Bright(int column, int row, uint8_t threshold) const;

    LightState& light_;
};

#pragma once
// The constant tables of the light-effect engine, shared read-only by the light kernels of
// every device kind: the colour wheel, the brightness curves, the brightness levels, the
// four-colour set, the tick thresholds per light mode and speed level, and the decay rules
// of the per-LED intensities.
#include <array>
#include <cstddef>
#include <cstdint>

struct RgbColor {
    uint8_t red;
    uint8_t green;
    uint8_t blue;

    friend constexpr bool operator==(const RgbColor&, const RgbColor&) = default;
};

// Six segments of 32 colours: red, yellow, green, cyan, blue, magenta and back to red.
inline constexpr size_t COLOR_WHEEL_SIZE = 192;
extern const std::array<RgbColor, COLOR_WHEEL_SIZE> ColorWheel;

// One breath: 64 entries rising from 0 to 255, then the same falling.
inline constexpr size_t BREATHING_CURVE_SIZE = 128;
extern const std::array<uint8_t, BREATHING_CURVE_SIZE> BreathingCurve;

// The middle of the breathing curve (22 ... 255 ... 22): a wave never goes quite dark.
inline constexpr size_t WAVE_CURVE_SIZE = 96;
extern const std::array<uint8_t, WAVE_CURVE_SIZE> WaveCurve;

// Brightness by brightness level 0-4. Every level is full brightness: the levels do not dim
// the frames the computer renders.
inline constexpr size_t BRIGHTNESS_LEVEL_COUNT = 5;
extern const std::array<uint8_t, BRIGHTNESS_LEVEL_COUNT> BrightnessLevels;

inline constexpr size_t FOUR_COLOR_COUNT = 4;
extern const std::array<RgbColor, FOUR_COLOR_COUNT> FourColorTable;

// Tick thresholds: a row per light mode, a column per speed level. Only the columns of the
// five speed levels hold values; the others are 0. Rows cover the keyboard's modes 0-30; the
// kinds with fewer modes repeat their common row in the rest.
inline constexpr size_t SPEED_TABLE_ROWS = 31;
inline constexpr size_t SPEED_TABLE_COLUMNS = 15;
inline constexpr size_t SPEED_LEVEL_COUNT = 5;
using LightSpeedTable = std::array<std::array<uint8_t, SPEED_TABLE_COLUMNS>, SPEED_TABLE_ROWS>;

extern const LightSpeedTable LayerSpeedTable;     // custom per-LED layers
extern const LightSpeedTable PadSpeedTable;       // pad thread, base blink kernels, sequence player
extern const LightSpeedTable MouseSpeedTable;     // mouse light thread
extern const LightSpeedTable KeyboardSpeedTable;  // keyboard light thread; the sequence player's colour-wheel steps

// The blink kernels turn a threshold into a toggle period at this many milliseconds per tick.
inline constexpr uint32_t BLINK_MS_PER_TICK = 200;

// One decay rule of FadeLed: it matches when the intensity has a bit of mask set or, for a
// rule without a mask, when it is above the value given; it then takes amount off.
struct FadeRule {
    uint8_t mask;
    uint8_t above;
    uint8_t amount;
};
// The rules of one light mode, tried in order; the first that matches applies.
struct FadeRuleSet {
    uint8_t mode;
    std::array<FadeRule, 5> rules;
    uint8_t count;
};
// The modes with rules of their own, then the rules of every other mode.
extern const std::array<FadeRuleSet, 3> FadeRuleSets;
extern const FadeRuleSet DefaultFadeRules;

// The step modes of a user light sequence that draw something. A step of any other mode leaves
// the LEDs as they are. A fill runs when the player's frame counter reaches the row's threshold
// at the step's speed, after its phase has moved one on (back to 0 at phaseLimit); a blink step
// instead moves its phase and fills on every call, and the threshold only restarts the counter.
enum class SequenceFill : uint8_t { Breathing, Static, Blink, Wave, WheelColor };
struct SequenceModeRow {
    uint8_t mode;
    SequenceFill fill;
    const LightSpeedTable* speeds;
    uint8_t row;
    uint8_t phaseLimit;
};
extern const std::array<SequenceModeRow, 5> UserSequenceModes;

// Lookups that take indices from profile files, ".light" files and devices: any 8-bit value is
// safe. A wheel index from 192 on reads the wheel from its start again; a brightness level
// beyond the table gives full brightness; a speed level beyond 4 counts as 4 and a row beyond
// the table as its last row.
RgbColor WheelColor(uint8_t index);
uint8_t BrightnessOf(uint8_t level);
uint8_t SpeedThreshold(const LightSpeedTable& table, size_t row, uint8_t speed);
const FadeRuleSet& FadeRulesFor(uint8_t mode);

/*
 * Builds the light engine's constant tables at compile time and gives the kernels bounded lookups
 * into them. The colour wheel is put together from two ramps and a segment table, the breathing
 * curve from one rising half, the wave curve from a slice of the breathing curve, and the speed
 * tables from a common row with single rows replaced. The finished tables are constant-initialised
 * and never change, so threads can read them without a lock. The lookup functions wrap or clamp
 * their indices; code that indexes a table directly has to keep within its bounds itself.
 */
#include "devices/mouse/light_tables.h"

#include <algorithm>

namespace {

using Ramp = std::array<uint8_t, 32>;

constexpr Ramp RisingRamp = {1,   3,   5,   7,   10,  14,  18,  22,  26,  32,  38,  44,  50,  57,  65,  73,
                             81,  89,  99,  109, 119, 129, 140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
// Starts at 248 because the segment before has already ended on the full 255, and ends at 0; no
// colour is repeated where two segments meet.
constexpr Ramp FallingRamp = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124, 114, 104, 94, 85, 77,
                              69,  61,  53,  47,  41,  35,  29,  24,  20,  16,  12,  8,   6,   4,  2,  0};

// How each 32-entry segment of the wheel is made: each channel is full, off, or follows a ramp.
enum class Channel : uint8_t { Full, Off, Rising, Falling };
struct WheelSegment {
    Channel red, green, blue;
};
// Exactly one channel moves in each segment. The last one ends on pure red (255, 0, 0) and entry 0
// is (255, 1, 0), so wrapping from 191 to 0 shows no jump.
constexpr std::array<WheelSegment, 6> WheelSegments = {{
    {Channel::Full, Channel::Rising, Channel::Off},
    {Channel::Falling, Channel::Full, Channel::Off},
    {Channel::Off, Channel::Full, Channel::Rising},
    {Channel::Off, Channel::Falling, Channel::Full},
    {Channel::Rising, Channel::Off, Channel::Full},
    {Channel::Full, Channel::Off, Channel::Falling},
}};

constexpr uint8_t ChannelValue(Channel channel, size_t k) {
    switch (channel) {
        case Channel::Full: return 255;
        case Channel::Off: return 0;
        case Channel::Rising: return RisingRamp[k];
        case Channel::Falling: return FallingRamp[k];
    }
    // Reached only by a value outside the enumeration.
    return 0;
}

// Entry 40, for example, is segment 1 at k = 8: red 146 from the falling ramp, green 255, blue 0.
constexpr std::array<RgbColor, COLOR_WHEEL_SIZE> BuildColorWheel() {
    std::array<RgbColor, COLOR_WHEEL_SIZE> wheel{};
    for (size_t i = 0; i < COLOR_WHEEL_SIZE; ++i) {
        const WheelSegment& segment = WheelSegments[i / 32];
        const size_t k = i % 32;
        wheel[i] = {ChannelValue(segment.red, k), ChannelValue(segment.green, k), ChannelValue(segment.blue, k)};
    }
    return wheel;
}

constexpr std::array<uint8_t, 64> BreathRise = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,  22,  24,  27,  30,  33, 36,
    39,  42,  45,  49,  53,  57,  61,  65,  69,  73,  77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124,
    129, 134, 140, 146, 152, 158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};

// The second half mirrors the first, so 255 stands at both 63 and 64, and 0 at both ends.
constexpr std::array<uint8_t, BREATHING_CURVE_SIZE> BuildBreathingCurve() {
    std::array<uint8_t, BREATHING_CURVE_SIZE> curve{};
    for (size_t k = 0; k < 64; ++k) {
        curve[k] = BreathRise[k];
        curve[64 + k] = BreathRise[63 - k];
    }
    return curve;
}

// A constexpr copy, because BuildWaveCurve runs at compile time and could not read the constinit
// BreathingCurve there.
constexpr std::array<uint8_t, BREATHING_CURVE_SIZE> Breathing = BuildBreathingCurve();

constexpr std::array<uint8_t, WAVE_CURVE_SIZE> BuildWaveCurve() {
    std::array<uint8_t, WAVE_CURVE_SIZE> curve{};
    // Takes entries 16 to 111, which lie evenly about the peak, so both ends are 22.
    for (size_t k = 0; k < WAVE_CURVE_SIZE; ++k) curve[k] = Breathing[k + 16];
    return curve;
}

using SpeedRow = std::array<uint8_t, SPEED_TABLE_COLUMNS>;

// Columns past the fifth stay 0. A threshold of 0 would make a step due on every pass, which is
// why SpeedThreshold keeps to the first five.
constexpr SpeedRow Row(uint8_t s0, uint8_t s1, uint8_t s2, uint8_t s3, uint8_t s4) {
    return {s0, s1, s2, s3, s4};
}

constexpr LightSpeedTable EveryRow(const SpeedRow& row) {
    LightSpeedTable table{};
    table.fill(row);
    return table;
}

// Works on its own copy of the table, so calls can be nested to replace several rows.
constexpr LightSpeedTable WithRow(LightSpeedTable table, size_t index, const SpeedRow& row) {
    table[index] = row;
    return table;
}

constexpr SpeedRow StandardRow = Row(8, 6, 4, 2, 1);

constexpr FadeRule Bits(uint8_t mask, uint8_t amount) { return {mask, 0, amount}; }
constexpr FadeRule Above(uint8_t value, uint8_t amount) { return {0, value, amount}; }

}  // namespace

constinit const std::array<RgbColor, COLOR_WHEEL_SIZE> ColorWheel = BuildColorWheel();
constinit const std::array<uint8_t, BREATHING_CURVE_SIZE> BreathingCurve = Breathing;
constinit const std::array<uint8_t, WAVE_CURVE_SIZE> WaveCurve = BuildWaveCurve();
constinit const std::array<uint8_t, BRIGHTNESS_LEVEL_COUNT> BrightnessLevels = {255, 255, 255, 255, 255};
constinit const std::array<RgbColor, FOUR_COLOR_COUNT> FourColorTable = {{{0, 255, 180}, {0, 255, 0}, {255, 255, 255}, {255, 0, 0}}};

constinit const LightSpeedTable LayerSpeedTable = EveryRow(StandardRow);
constinit const LightSpeedTable PadSpeedTable = EveryRow(StandardRow);
// Row 5 has doubled thresholds, so its steps come half as often as those of the common row.
constinit const LightSpeedTable MouseSpeedTable = WithRow(EveryRow(StandardRow), 5, Row(16, 12, 8, 4, 2));
// The keyboard's bouncing ripple (16) and grid wave (18) step every third tick at any speed.
// Its sweep wave (30) keeps the common row: the firmware's own row for it (1, 0, 0, 0, 0) would
// run the wave on every pass at all speeds but the slowest.
constinit const LightSpeedTable KeyboardSpeedTable =
    WithRow(WithRow(EveryRow(Row(10, 8, 5, 3, 1)), 16, Row(3, 3, 3, 3, 3)), 18, Row(3, 3, 3, 3, 3));

constinit const std::array<SequenceModeRow, 5> UserSequenceModes = {{
    {0, SequenceFill::Breathing, &PadSpeedTable, 1, 128},
    {1, SequenceFill::Static, &PadSpeedTable, 3, 9},
    {2, SequenceFill::Blink, &PadSpeedTable, 13, 128},
    {4, SequenceFill::Wave, &PadSpeedTable, 4, 192},
    {5, SequenceFill::WheelColor, &KeyboardSpeedTable, 2, 192},
}};

// Rules run from the strongest decay to the weakest, and the first match wins: in mode 0 an
// intensity of 200 has bit 0x80 set and loses 40. Each set's last number says how many rules are
// filled in; the rest are zero.
constinit const std::array<FadeRuleSet, 3> FadeRuleSets = {{
    {0, {Bits(0x80, 40), Bits(0x40, 30), Bits(0x20, 15), Above(16, 8), Above(0, 1)}, 5},
    {11, {Bits(0x90, 45), Bits(0x60, 35), Above(0, 1)}, 3},
    {29, {Bits(0x90, 40), Bits(0x60, 30), Above(0, 1)}, 3},
}};
constinit const FadeRuleSet DefaultFadeRules = {0, {Bits(0x80, 40), Bits(0x40, 30), Bits(0x20, 10), Above(16, 8), Above(0, 1)}, 5};

RgbColor WheelColor(uint8_t index) { return ColorWheel[index % COLOR_WHEEL_SIZE]; }

uint8_t BrightnessOf(uint8_t level) {
    return BrightnessLevels[std::min<size_t>(level, BRIGHTNESS_LEVEL_COUNT - 1)];
}

uint8_t SpeedThreshold(const LightSpeedTable& table, size_t row, uint8_t speed) {
    return table[std::min(row, SPEED_TABLE_ROWS - 1)][std::min<size_t>(speed, SPEED_LEVEL_COUNT - 1)];
}

// Modes with their own set are found first, so the mode number stored in DefaultFadeRules is never
// compared.
const FadeRuleSet& FadeRulesFor(uint8_t mode) {
    for (const FadeRuleSet& set : FadeRuleSets)
        if (set.mode == mode) return set;
    return DefaultFadeRules;
}

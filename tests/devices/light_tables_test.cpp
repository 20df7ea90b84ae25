/*
 * Pins the lighting tables and their lookup helpers to exact values, so a changed entry shows up
 * as a failed test. Whole tables are rebuilt from short literal ramps and compared entry by entry,
 * while the helpers are also given indexes beyond the tables' useful range. The tests only read
 * the tables and share no state, so they can run in any order. The checks are EXPECT macros, so
 * one run reports every mismatch instead of stopping at the first.
 */
#include "devices/mouse/light_tables.h"

#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(LightTables, ColorWheelEntries) {
    struct Case {
        int index;
        RgbColor color;
    };
    // Samples sit mostly on both sides of a segment seam: entry 31 is full yellow and entry 32 has
    // already dropped red to 248, so no color repeats at the join.
    const Case cases[] = {
        {0, {255, 1, 0}},   {9, {255, 32, 0}},  {31, {255, 255, 0}}, {32, {248, 255, 0}},  {63, {0, 255, 0}},
        {64, {0, 255, 1}},  {95, {0, 255, 255}}, {96, {0, 248, 255}}, {127, {0, 0, 255}},  {128, {1, 0, 255}},
        {159, {255, 0, 255}}, {160, {255, 0, 248}}, {191, {255, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(ColorWheel[c.index], c.color) << "entry " << c.index;
}

TEST(LightTables, ColorWheelSegmentsFollowTheirRamps) {
    // Starts at 1, not 0, because the segment before it already ends with this channel at 0.
    const uint8_t rising[32] = {1,  3,  5,  7,  10, 14, 18, 22,  26,  32,  38,  44,  50,  57,  65,  73,
                                81, 89, 99, 109, 119, 129, 140, 152, 164, 176, 188, 200, 213, 227, 241, 255};
    // Starts at 248 because the preceding segment ends at 255. It is not the rising ramp reversed,
    // so each needs its own list.
    const uint8_t falling[32] = {248, 234, 220, 206, 194, 182, 170, 158, 146, 134, 124, 114, 104, 94, 85, 77,
                                 69,  61,  53,  47,  41,  35,  29,  24,  20,  16,  12,  8,   6,   4,  2,  0};
    // Six segments of 32 make 192 entries; in each, one channel stays at 255, one at 0 and the
    // third follows a ramp.
    for (int k = 0; k < 32; ++k) {
        EXPECT_EQ(ColorWheel[k], (RgbColor{255, rising[k], 0}));
        EXPECT_EQ(ColorWheel[32 + k], (RgbColor{falling[k], 255, 0}));
        EXPECT_EQ(ColorWheel[64 + k], (RgbColor{0, 255, rising[k]}));
        EXPECT_EQ(ColorWheel[96 + k], (RgbColor{0, falling[k], 255}));
        EXPECT_EQ(ColorWheel[128 + k], (RgbColor{rising[k], 0, 255}));
        EXPECT_EQ(ColorWheel[160 + k], (RgbColor{255, 0, falling[k]}));
    }
}

TEST(LightTables, WheelReadWithAnyByteStartsOverAt192) {
    // 200 - 192 = 8, and entry 8 is the ninth rising step, 26.
    EXPECT_EQ(WheelColor(200), (RgbColor{255, 26, 0}));
    for (int i = 192; i < 256; ++i) EXPECT_EQ(WheelColor(uint8_t(i)), ColorWheel[i - 192]);
}

TEST(LightTables, BreathingAndWaveCurves) {
    const uint8_t rise[64] = {0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  12,  14,  16,  18,  20,
                              22,  24,  27,  30,  33,  36,  39,  42,  45,  49,  53,  57,  61,  65,  69,  73,
                              77,  81,  85,  89,  94,  99,  104, 109, 114, 119, 124, 129, 134, 140, 146, 152,
                              158, 164, 170, 176, 182, 188, 194, 200, 206, 213, 220, 227, 234, 241, 248, 255};
    for (int k = 0; k < 64; ++k) {
        EXPECT_EQ(BreathingCurve[k], rise[k]);
        // The second half mirrors the first, so the peak 255 stands twice, at 63 and 64.
        EXPECT_EQ(BreathingCurve[64 + k], rise[63 - k]);
    }
    // The wave is the middle 96 entries of the breathing curve, 16 to 111, so it never falls below
    // 22.
    for (int k = 0; k < 96; ++k) EXPECT_EQ(WaveCurve[k], BreathingCurve[k + 16]);
    EXPECT_EQ(WaveCurve[0], 22);
    EXPECT_EQ(WaveCurve[47], 255);
    EXPECT_EQ(WaveCurve[48], 255);
    EXPECT_EQ(WaveCurve[95], 22);
}

TEST(LightTables, EveryBrightnessLevelIsFullAndLevelsFromFilesAreSafe) {
    for (uint8_t level : BrightnessLevels) EXPECT_EQ(level, 255);
    // Levels are held as int so that a failure prints a number, not a character.
    for (int level : {0, 1, 2, 3, 4, 5, 14, 255}) EXPECT_EQ(BrightnessOf(uint8_t(level)), 255) << level;
}

TEST(LightTables, FourColorTable) {
    EXPECT_EQ(FourColorTable[0], (RgbColor{0, 255, 180}));
    EXPECT_EQ(FourColorTable[1], (RgbColor{0, 255, 0}));
    EXPECT_EQ(FourColorTable[2], (RgbColor{255, 255, 255}));
    EXPECT_EQ(FourColorTable[3], (RgbColor{255, 0, 0}));
}

TEST(LightTables, SpeedTables) {
    struct Case {
        const char* name;
        const LightSpeedTable& table;
        std::vector<int> specialRows;  // empty: every row the same
        std::array<uint8_t, 5> row;
        // Stays zeroed for tables without special rows, where it is never selected.
        std::array<uint8_t, 5> special;
    };
    const Case cases[] = {
        {"layer", LayerSpeedTable, {}, {8, 6, 4, 2, 1}, {}},
        {"pad", PadSpeedTable, {}, {8, 6, 4, 2, 1}, {}},
        {"mouse", MouseSpeedTable, {5}, {8, 6, 4, 2, 1}, {16, 12, 8, 4, 2}},
        {"keyboard", KeyboardSpeedTable, {16, 18}, {10, 8, 5, 3, 1}, {3, 3, 3, 3, 3}},
    };
    for (const Case& c : cases) {
        for (size_t r = 0; r < SPEED_TABLE_ROWS; ++r) {
            // For the mouse table only row 5 matches, so it expects 16, 12, 8, 4, 2 and the other
            // rows 8, 6, 4, 2, 1.
            const bool special = std::find(c.specialRows.begin(), c.specialRows.end(), int(r)) != c.specialRows.end();
            const auto& expected = special ? c.special : c.row;
            for (size_t s = 0; s < SPEED_TABLE_COLUMNS; ++s)
                EXPECT_EQ(c.table[r][s], s < 5 ? expected[s] : 0) << c.name << " row " << r << " column " << s;
        }
    }
}

TEST(LightTables, SpeedThresholdClampsLevelsAndRows) {
    EXPECT_EQ(SpeedThreshold(MouseSpeedTable, 5, 0), 16);
    EXPECT_EQ(SpeedThreshold(MouseSpeedTable, 5, 4), 2);
    // A speed level from a file or a device beyond 4 counts as 4 (columns 5-14 hold 0, which
    // would step on every pass, and 15 on would read past the row).
    EXPECT_EQ(SpeedThreshold(PadSpeedTable, 0, 5), 1);
    // Both 5 and 250 must give column 4 of the row, which is 1.
    EXPECT_EQ(SpeedThreshold(PadSpeedTable, 0, 250), 1);
    EXPECT_EQ(SpeedThreshold(MouseSpeedTable, 15, 0), 8);
    // Row 99 must resolve to an ordinary row: column 2 there is 5, while special rows 16 and 18
    // would give 3.
    EXPECT_EQ(SpeedThreshold(KeyboardSpeedTable, 99, 2), 5);
}

}  // namespace

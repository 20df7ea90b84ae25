#pragma once
// Which parts of the lighting panel each light mode uses, per device kind: a preamble that
// every mode of the kind runs first, then the row of the mode (or the kind's fallback row).
#include <cstdint>
#include <vector>

// The parts the rules switch, by index; LightLayoutPartName gives the control name.
enum LightLayoutPart : int {
    kPartLightEffect,   // "lighteffect_layout", enabled by every rule set
    kPartSevenColor,    // "deng_7color_check"
    kPartColor,         // "deng_color_layout"
    kPartPalette,       // "colorpallet_layout"
    kPartDirection,     // "deng_fx_layout"
    kPartBrightness,    // "deng_light_layout"
    kPartSpeed,         // "deng_speed_layout"
    kPartLightColor,    // "light_color_layout"
    kPartRgb,           // "deng_rgb_layout"
    kPartCustom,        // "lightcustom_layout"
    kPartQrlxLayout,    // "light_combo_QRLXmodeSelectLayout"
    kPartAudioLayout,   // "light_combo_AudiomodeSelectLayout"
    kPartColorTabs,     // "light_color_tablayout"
    kPartSameMode,      // "deng_same_mode"
    kLightLayoutPartCount
};

const wchar_t* LightLayoutPartName(int part);

struct LightLayoutStep {
    enum class Act : uint8_t { Enable, Disable, Show, Hide, SelectTab, DirectionTexts };
    Act act;
    int part = 0;                    // Enable, Disable, Show, Hide
    int tab = 0;                     // SelectTab of kPartColorTabs
    const wchar_t* left = nullptr;   // DirectionTexts: "deng_FXL_check", then "deng_FXR_check"
    const wchar_t* right = nullptr;
};

struct LightLayoutRow {
    static constexpr int8_t kLeave = -1;
    std::vector<int> modes;          // empty in the fallback row
    // Enabled (1) or disabled (0) for 7c, col, pal, fx, lit, spd; kLeave leaves the part as is.
    int8_t enable[6];
    std::vector<LightLayoutStep> further;
};

struct LightLayoutRuleSet {
    std::vector<LightLayoutStep> preamble;
    std::vector<LightLayoutRow> rows;
    LightLayoutRow otherwise;        // modes that no row names

    const LightLayoutRow& RowFor(int mode) const;
};

// The rule set of a device kind, or null for a kind whose layout never changes.
const LightLayoutRuleSet* LightLayoutRulesFor(int kind);

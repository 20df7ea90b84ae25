/*
 * Holds, as constant tables, which panel parts are enabled, shown or relabelled for a device kind
 * and light mode. LightLayoutRulesFor picks the rule set and RowFor the row within it; the panel
 * runs the set's preamble, then the row's six columns, then its further steps. Parts are plain
 * numbers here, and LightLayoutPartName turns them into the control names the panel searches for.
 */
#include "panels/light_layout_rules.h"

#include <algorithm>
#include <array>

namespace {

using Act = LightLayoutStep::Act;
// Marks a column the row does not touch; 1 enables the part and 0 disables it.
constexpr int8_t _ = LightLayoutRow::kLeave;

LightLayoutStep Enable(int part) { return {Act::Enable, part}; }
LightLayoutStep Disable(int part) { return {Act::Disable, part}; }
LightLayoutStep Show(int part) { return {Act::Show, part}; }
LightLayoutStep Hide(int part) { return {Act::Hide, part}; }
// The part is fixed to the colour tabs, so only the page index varies.
LightLayoutStep Tab(int item) { return {Act::SelectTab, kPartColorTabs, item}; }
// Part and tab are fillers here. The step keeps bare pointers, so the texts have to outlive the
// tables, as the literals below do.
LightLayoutStep Texts(const wchar_t* left, const wchar_t* right) { return {Act::DirectionTexts, 0, 0, left, right}; }

constexpr const wchar_t* kRightToLeft = L"light_set_right_to_left_text";
constexpr const wchar_t* kLeftToRight = L"light_set_left_to_right_text";
constexpr const wchar_t* kDownToUp = L"light_set_down_to_up_text";
constexpr const wchar_t* kUpToDown = L"light_set_up_to_down_text";
constexpr const wchar_t* kOutsideToInside = L"light_set_outside_to_inside_text";
constexpr const wchar_t* kInsideToOutside = L"light_set_inside_to_outside_text";
constexpr const wchar_t* kClockwise = L"light_set_clockwise_text";
constexpr const wchar_t* kAnticlockwise = L"light_set_anticlockwise_text";

// Columns: 7c, col, pal, fx, lit, spd.
const LightLayoutRuleSet kKeyboard{
    {Enable(kPartLightEffect), Hide(kPartCustom), Hide(kPartSameMode), Enable(kPartDirection), Show(kPartSpeed),
     Hide(kPartQrlxLayout), Enable(kPartLightColor), Texts(kRightToLeft, kLeftToRight), Hide(kPartAudioLayout),
     Tab(0), Hide(kPartBrightness)},
    {
        {{1}, {0, 1, 1, 0, 1, 0}, {}},
        {{2, 23}, {1, 1, 1, 0, 1, 1}, {}},
        {{4}, {0, 0, 0, 0, 1, 1}, {Disable(kPartLightColor)}},
        {{5, 20}, {1, 1, 1, _, 1, 1}, {}},
        {{7}, {0, 1, 1, 0, 1, 0}, {Hide(kPartSpeed), Show(kPartCustom)}},
        {{8, 28}, {0, 0, 0, 0, 0, 0}, {}},
        {{11, 26}, {0, 0, 0, 0, 1, 1}, {Disable(kPartLightColor)}},
        {{12}, {0, 0, 0, _, 1, 1}, {Texts(kDownToUp, kUpToDown)}},
        {{16}, {1, 1, 1, 0, 1, 0}, {}},
        {{17}, {0, 0, 0, 0, 1, 1}, {Hide(kPartSpeed), Show(kPartQrlxLayout), Disable(kPartLightColor)}},
        {{18}, {0, 0, 0, 1, 1, 0}, {Disable(kPartLightColor), Texts(kOutsideToInside, kInsideToOutside)}},
        {{19}, {0, 0, 0, 0, 1, 0}, {Disable(kPartLightColor)}},
        {{21}, {1, 1, 1, _, 1, 1}, {Texts(kUpToDown, kDownToUp)}},
        {{24, 30}, {1, 1, 1, _, 1, 1}, {Texts(kClockwise, kAnticlockwise)}},
        {{27}, {0, 0, 0, 0, 1, 1}, {}},
        {{29}, {1, 1, 1, _, 1, 0}, {Hide(kPartSpeed), Show(kPartAudioLayout), Tab(1)}},
        {{3, 6, 9, 10, 13, 14, 15, 22, 25}, {1, 1, 1, 0, 1, 1}, {}},
    },
    {{}, {0, 0, 0, 0, 0, 0}, {}},
};

// The preamble undoes what single rows change. Mode 11 hides the speed part, shows the audio
// layout and selects tab 1; the next mode's preamble reverses all three. Modes 0-14 each have a
// row, and other modes disable the six column parts.
const LightLayoutRuleSet kMouse{
    {Enable(kPartLightEffect), Hide(kPartAudioLayout), Tab(0), Show(kPartSpeed), Enable(kPartRgb),
     Hide(kPartSameMode), Enable(kPartDirection), Texts(kDownToUp, kUpToDown)},
    {
        {{0, 4}, {0, 0, 0, _, 1, 1}, {Disable(kPartRgb)}},
        {{1, 14}, {0, 1, 1, 0, 1, 1}, {}},
        {{2, 7, 8}, {0, 0, 0, 0, 1, 1}, {}},
        {{3}, {0, 1, 1, 0, 0, 0}, {}},
        {{5}, {0, 1, 1, _, 1, 0}, {Enable(kPartRgb)}},
        {{6, 10, 12}, {0, 0, 0, 0, 0, 0}, {}},
        {{9}, {1, 1, 1, _, 1, 1}, {}},
        {{11}, {1, 1, 1, _, 1, 0}, {Hide(kPartSpeed), Show(kPartAudioLayout), Tab(1)}},
        {{13}, {1, 1, 1, 0, 1, 1}, {Disable(kPartRgb)}},
    },
    {{}, {0, 0, 0, 0, 0, 0}, {}},
};

// No row has further steps, so the short preamble is enough: it leaves tabs, direction texts and
// the speed part's visibility alone. A row that changed one of these would need a matching reset
// in the preamble.
const LightLayoutRuleSet kPadAndHeadset{
    {Enable(kPartLightEffect), Hide(kPartSameMode), Enable(kPartDirection)},
    {
        {{0}, {1, 1, 1, _, 1, 1}, {}},
        {{1}, {0, 0, 0, 0, 1, 1}, {}},
        {{2, 4}, {1, 1, 1, 0, 1, 1}, {}},
        {{3}, {0, 1, 1, 0, 1, 0}, {}},
    },
    {{}, {0, 0, 0, 0, 0, 0}, {}},
};

// Kind 5 leaves the direction part alone and has no preamble of its own.
const LightLayoutRuleSet kKindFive{
    {Enable(kPartLightEffect)},
    {
        {{0, 2, 3}, {1, 1, 1, _, 1, 1}, {}},
        {{1}, {0, 1, 1, _, 1, 0}, {}},
        {{4}, {0, 0, 0, _, 1, 1}, {}},
    },
    {{}, {0, 0, 0, _, 0, 0}, {}},
};

// The position is the part number, so the order must match the kPart constants. A name left out
// would still compile and leave a null pointer at the end.
constexpr std::array<const wchar_t*, kLightLayoutPartCount> kPartNames{
    L"lighteffect_layout", L"deng_7color_check", L"deng_color_layout", L"colorpallet_layout",
    L"deng_fx_layout", L"deng_light_layout", L"deng_speed_layout", L"light_color_layout",
    L"deng_rgb_layout", L"lightcustom_layout", L"light_combo_QRLXmodeSelectLayout",
    L"light_combo_AudiomodeSelectLayout", L"light_color_tablayout", L"deng_same_mode"};

}  // namespace

// A number out of range gives an empty string instead of null, so the result can be used as a
// string without a test.
const wchar_t* LightLayoutPartName(int part) {
    if (part < 0 || part >= kLightLayoutPartCount) return L"";
    return kPartNames[static_cast<size_t>(part)];
}

// The first row listing the mode wins, so a mode entered twice would follow the earlier row.
// Keyboard mode 20 finds the row {5, 20}; mode 0 is in no keyboard row and gets otherwise. The
// reference points into this rule set.
const LightLayoutRow& LightLayoutRuleSet::RowFor(int mode) const {
    for (const LightLayoutRow& row : rows) {
        if (std::find(row.modes.begin(), row.modes.end(), mode) != row.modes.end()) return row;
    }
    return otherwise;
}

// Null means that no layout is defined for the kind, and UpdateLightLayout then leaves the panel
// untouched; this includes 0, the kind a new panel starts with. Otherwise the pointer is to a
// constant table that the caller must not free.
const LightLayoutRuleSet* LightLayoutRulesFor(int kind) {
    switch (kind) {
    case 1: return &kKeyboard;
    case 2: return &kMouse;
    // These three kinds share one table, so an edit to it changes all of them.
    case 3:
    case 4:
    case 7: return &kPadAndHeadset;
    case 5: return &kKindFive;
    default: return nullptr;
    }
}

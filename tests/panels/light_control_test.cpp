// The lighting panel built from the skin: the layout rules of every device kind and light mode,
// the getters and setters of both light records, the music-light controls, a skin that lacks
// controls, the callers' safe calls, and snapshots of a mouse and a keyboard panel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/device_records.h"
#include "panels/light_control.h"
#include "panels/light_panel_calls.h"
#include "panels/panel_controls.h"
#include "tests/panels/panel_test_window.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/image_compare.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"
#include "tests/support/scoped_env.h"

using namespace tolv;
using namespace tolv::ui;
namespace fs = std::filesystem;

namespace {

// The default body includes the real panel layout; a test can pass other controls to build a panel
// that lacks some. The name LightControlItem must match the lookup in LightPanel::Open.
std::wstring PanelSkin(const std::wstring& inside = L"<Include source=\"XML/CustomControlXML/LightControl.xml\"/>") {
    return L"<Window size=\"580,330\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
           L"<HorizontalLayout><LightControl name=\"LightControlItem\">" + inside +
           L"</LightControl></HorizontalLayout></Window>";
}

std::vector<CDuiString> ModeNames(int count) {
    std::vector<CDuiString> names;
    for (int i = 0; i < count; ++i) names.push_back(L"mode " + std::to_wstring(i));
    return names;
}

// Gives each test a fresh window holding the panel. panel_ and the controls found by name belong
// to that window's control tree, so none of them may be used after window_ is reset.
class LightPanel : public ::testing::Test {
protected:
    void SetUp() override { Open(PanelSkin()); }
    void TearDown() override { window_.reset(); }
    void Open(const std::wstring& skin) {
        // The control classes are registered before the skin is built; without that the
        // LightControl tag would not become a CLightControlUI and the cast below would give null.
        RegisterPanelControls();
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
        window_ = std::make_unique<UiTestWindow>(skin);
        // ASSERT macros leave only this function. Because Open runs inside SetUp, GoogleTest then
        // skips the test body, so no test goes on with a null panel_.
        ASSERT_TRUE(window_->Open(580, 330));
        Pm().UpdateLayout();
        panel_ = dynamic_cast<CLightControlUI*>(Pm().FindControl(L"LightControlItem"));
        ASSERT_NE(panel_, nullptr);
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    CControlUI* Find(const wchar_t* name) { return Pm().FindControl(name); }
    template <class T>
    T* As(const wchar_t* name) {
        // The check is non-fatal because ASSERT cannot be used in a function that returns a value.
        // A missing name and a control of another class both record a failure and give null.
        T* c = dynamic_cast<T*>(Find(name));
        EXPECT_NE(c, nullptr) << WideToUtf8(name);
        return c;
    }
    COptionUI* Option(const wchar_t* name) { return As<COptionUI>(name); }
    CComboUI* Combo(const wchar_t* name) { return As<CComboUI>(name); }

    // Declared before scoped_, which is built from it. Members are destroyed in reverse order, so
    // the window goes first, then the clock's scope, then the clock itself.
    ManualClock clock_;
    ScopedClock scoped_{clock_};
    std::unique_ptr<UiTestWindow> window_;
    CLightControlUI* panel_ = nullptr;
};

// ---- layout rules ----

// The parts in the order of the expectation strings: L 7 c p f l s C r u q a m.
constexpr const wchar_t* kParts[13] = {
    L"lighteffect_layout", L"deng_7color_check", L"deng_color_layout", L"colorpallet_layout",
    L"deng_fx_layout", L"deng_light_layout", L"deng_speed_layout", L"light_color_layout",
    L"deng_rgb_layout", L"lightcustom_layout", L"light_combo_QRLXmodeSelectLayout",
    L"light_combo_AudiomodeSelectLayout", L"deng_same_mode"};
// Parts the rules show or hide; they sit directly in the always-visible "lighteffect_layout".
constexpr int kShownParts[] = {5, 6, 9, 10, 11, 12};

// One row is applied to every pair of its kinds and modes. Character i speaks of kParts[i]:
// "10110101-----" means that parts 0, 2, 3, 5 and 7 become enabled, 1, 4 and 6 disabled, and 8 to
// 12 keep their state.
struct LayoutCase {
    std::vector<int> kinds;
    std::vector<int> modes;
    const char* enabled;  // per part: '1' enabled, '0' disabled, '-' as before
    const char* visible;  // per part (only kShownParts are checked)
    int tab;              // -1: as before
    const wchar_t* left = nullptr;  // direction texts; null: as before
    const wchar_t* right = nullptr;
};

// These are resource keys, not the words shown. The layout test compares them with the raw text of
// the options, so it does not depend on the loaded language.
constexpr const wchar_t* R2L = L"light_set_right_to_left_text";
constexpr const wchar_t* L2R = L"light_set_left_to_right_text";
constexpr const wchar_t* D2U = L"light_set_down_to_up_text";
constexpr const wchar_t* U2D = L"light_set_up_to_down_text";
constexpr const wchar_t* O2I = L"light_set_outside_to_inside_text";
constexpr const wchar_t* I2O = L"light_set_inside_to_outside_text";
constexpr const wchar_t* CW = L"light_set_clockwise_text";
constexpr const wchar_t* ACW = L"light_set_anticlockwise_text";

const std::vector<int> kBeyond = {-1, 31, 32, 200};

// Keyboard: "deng_light_layout" is hidden in every mode.
const char* const kKbVis = "-----01--0000";
// Visibility strings count only at positions 5, 6 and 9 to 12. For example, kKbVis hides part 5,
// shows the speed part 6 and hides 9 to 12, while the string of keyboard mode 7, "-----00--1000",
// hides the speed part and shows the custom part 9 instead.
const std::vector<LayoutCase> kLayoutCases = {
    {{1}, {1}, "10110101-----", kKbVis, 0, R2L, L2R},
    {{1}, {2, 23}, "11110111-----", kKbVis, 0, R2L, L2R},
    {{1}, {4}, "10000110-----", kKbVis, 0, R2L, L2R},
    {{1}, {5, 20}, "11111111-----", kKbVis, 0, R2L, L2R},
    {{1}, {7}, "10110101-----", "-----00--1000", 0, R2L, L2R},
    {{1}, {8, 28}, "10000001-----", kKbVis, 0, R2L, L2R},
    {{1}, {11, 26}, "10000110-----", kKbVis, 0, R2L, L2R},
    {{1}, {12}, "10001111-----", kKbVis, 0, D2U, U2D},
    {{1}, {16}, "11110101-----", kKbVis, 0, R2L, L2R},
    {{1}, {17}, "10000110-----", "-----00--0100", 0, R2L, L2R},
    {{1}, {18}, "10001100-----", kKbVis, 0, O2I, I2O},
    {{1}, {19}, "10000100-----", kKbVis, 0, R2L, L2R},
    {{1}, {21}, "11111111-----", kKbVis, 0, U2D, D2U},
    {{1}, {24, 30}, "11111111-----", kKbVis, 0, CW, ACW},
    {{1}, {27}, "10000111-----", kKbVis, 0, R2L, L2R},
    {{1}, {29}, "11111101-----", "-----00--0010", 1, R2L, L2R},
    {{1}, {3, 6, 9, 10, 13, 14, 15, 22, 25}, "11110111-----", kKbVis, 0, R2L, L2R},
    {{1}, {0, -1, 31, 32, 200}, "10000001-----", kKbVis, 0, R2L, L2R},
    // Mouse.
    {{2}, {0, 4}, "1000111-0----", "------1----00", 0, D2U, U2D},
    {{2}, {1, 14}, "1011011-1----", "------1----00", 0, D2U, U2D},
    {{2}, {2, 7, 8}, "1000011-1----", "------1----00", 0, D2U, U2D},
    {{2}, {3}, "1011000-1----", "------1----00", 0, D2U, U2D},
    {{2}, {5}, "1011110-1----", "------1----00", 0, D2U, U2D},
    {{2}, {6, 10, 12}, "1000000-1----", "------1----00", 0, D2U, U2D},
    {{2}, {9}, "1111111-1----", "------1----00", 0, D2U, U2D},
    {{2}, {11}, "1111110-1----", "------0----10", 1, D2U, U2D},
    {{2}, {13}, "1111011-0----", "------1----00", 0, D2U, U2D},
    {{2}, {15, 16, -1, 31, 200}, "1000000-1----", "------1----00", 0, D2U, U2D},
    // Mouse pad, kind 4 and headset.
    {{3, 4, 7}, {0}, "1111111------", "------------0", -1},
    {{3, 4, 7}, {1}, "1000011------", "------------0", -1},
    {{3, 4, 7}, {2, 4}, "1111011------", "------------0", -1},
    {{3, 4, 7}, {3}, "1011010------", "------------0", -1},
    {{3, 4, 7}, {5, 6, 11, 29, -1}, "1000000------", "------------0", -1},
    // Kind 5 leaves the direction part alone.
    {{5}, {0, 2, 3}, "1111-11------", "-------------", -1},
    {{5}, {1}, "1011-10------", "-------------", -1},
    {{5}, {4}, "1000-11------", "-------------", -1},
    {{5}, {5, 9, 29, -1}, "1000-00------", "-------------", -1},
    // Devices through a receiver and unknown kinds: nothing changes.
    {{0, 6, 8, 9}, {0, 3, 7, 11, 29}, "-------------", "-------------", -1},
};

TEST_F(LightPanel, LayoutRulesOfEveryKindAndMode) {
    for (const LayoutCase& c : kLayoutCases) {
        for (int kind : c.kinds) {
            for (int mode : c.modes) {
                // From both extremes, so that "as before" is told apart from a rule.
                for (const bool before : {true, false}) {
                    // All cases share one panel, so every part is first put into a known state;
                    // otherwise the result of the previous case could pass for the result of this
                    // one.
                    for (const wchar_t* name : kParts) Find(name)->SetEnabled(before);
                    for (int i : kShownParts) Find(kParts[i])->SetVisible(before);
                    // The tab starts at 1 in the first pass and at 0 in the second. A row that
                    // wants tab 0 must therefore move it in the first pass, and a row with -1 must
                    // leave both starts alone.
                    const int tabBefore = before ? 1 : 0;
                    As<CTabLayoutUI>(L"light_color_tablayout")->SelectItem(tabBefore);
                    Option(L"deng_FXL_check")->SetText(L"left before");
                    Option(L"deng_FXR_check")->SetText(L"right before");

                    panel_->UpdateLightLayout(kind, mode);

                    const std::string where = "kind " + std::to_string(kind) + " mode " + std::to_string(mode) +
                                              (before ? " from on" : " from off");
                    // A '-' expects the value set before the call. With "10001111-----" for
                    // keyboard mode 12, part 8 must end enabled in the first pass and disabled in
                    // the second, while part 1 must end disabled in both.
                    for (int i = 0; i < 13; ++i) {
                        const bool want = c.enabled[i] == '-' ? before : c.enabled[i] == '1';
                        EXPECT_EQ(Find(kParts[i])->IsSelfEnabled(), want) << WideToUtf8(kParts[i]) << " enabled, " << where;
                    }
                    for (int i : kShownParts) {
                        const bool want = c.visible[i] == '-' ? before : c.visible[i] == '1';
                        EXPECT_EQ(Find(kParts[i])->IsVisible(), want) << WideToUtf8(kParts[i]) << " visible, " << where;
                    }
                    EXPECT_EQ(As<CTabLayoutUI>(L"light_color_tablayout")->GetCurSel(), c.tab < 0 ? tabBefore : c.tab)
                        << where;
                    EXPECT_EQ(Option(L"deng_FXL_check")->GetRawText(), c.left ? c.left : L"left before") << where;
                    EXPECT_EQ(Option(L"deng_FXR_check")->GetRawText(), c.right ? c.right : L"right before") << where;
                }
            }
        }
    }
}

TEST_F(LightPanel, DirectionTextsAreTranslated) {
    // Keyboard mode 24 sets the two clockwise keys. GetText gives their English words from the
    // language file loaded in Open, where GetRawText would give the keys.
    panel_->UpdateLightLayout(1, 24);
    EXPECT_EQ(Option(L"deng_FXL_check")->GetText(), L"Clockwise");
    EXPECT_EQ(Option(L"deng_FXR_check")->GetText(), L"Anticlockwise");
}

TEST_F(LightPanel, KeyboardCustomModeThenAnotherHidesTheCustomPartAgain) {
    panel_->SetDeviceKind(1);
    // 31 names give modes 0 to 30, so both modes chosen below are in the list. The empty flag list
    // hides none of them.
    panel_->SetLightModes(ModeNames(31), {}, 4, 4);
    // Goes through the mode list instead of calling UpdateLightLayout, which shows that selecting
    // a mode also applies the layout rule of the device kind set before. Mode 2 must then undo
    // what mode 7 showed and hid.
    panel_->SelectLightMode(7);
    EXPECT_FALSE(Find(L"deng_speed_layout")->IsEnabled());
    EXPECT_FALSE(Find(L"deng_speed_layout")->IsVisible());
    EXPECT_TRUE(Find(L"lightcustom_layout")->IsVisible());
    panel_->SelectLightMode(2);
    EXPECT_FALSE(Find(L"lightcustom_layout")->IsVisible());
    EXPECT_TRUE(Find(L"deng_speed_layout")->IsVisible());
    EXPECT_EQ(panel_->GetLightMode(), 2);
}

// ---- light modes and LightInfo ----

TEST_F(LightPanel, SetLightModesFillsTheComboAndTheMaxima) {
    // The flags run parallel to the names. A 0 hides its item but leaves it in the list, so "c"
    // keeps index 2 and mode numbers do not shift. A name that is a resource key is shown
    // translated, with the key kept as user data.
    panel_->SetLightModes({L"light_set_clockwise_text", L"b", L"c"}, {1, 0, 1}, 7, 9);
    CComboUI* combo = Combo(L"light_combo_modeSelect");
    ASSERT_EQ(combo->GetCount(), 3);
    auto* first = dynamic_cast<CListLabelElementUI*>(combo->GetItemAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetFixedHeight(), 30);
    EXPECT_TRUE(first->IsResourceText());
    EXPECT_EQ(first->GetText(), L"Clockwise");
    EXPECT_EQ(first->GetUserData(), L"light_set_clockwise_text");
    EXPECT_FALSE(combo->GetItemAt(1)->IsVisible());
    EXPECT_TRUE(combo->GetItemAt(2)->IsVisible());
    // The third argument is the maximum of the brightness slider and the fourth that of the speed
    // slider; the different values 7 and 9 would reveal a swap.
    EXPECT_EQ(As<CSliderUI>(L"deng_light_slider")->GetMaxValue(), 7);
    EXPECT_EQ(As<CSliderUI>(L"deng_speed_slider")->GetMaxValue(), 9);
    // A second call replaces the list; a missing flag shows its mode.
    panel_->SetLightModes(ModeNames(2), {0}, 4, 4);
    ASSERT_EQ(combo->GetCount(), 2);
    EXPECT_FALSE(combo->GetItemAt(0)->IsVisible());
    EXPECT_TRUE(combo->GetItemAt(1)->IsVisible());
}

TEST_F(LightPanel, SetLightInfoShowsTheRecordWithoutNotifying) {
    panel_->SetDeviceKind(2);
    panel_->SetLightModes(ModeNames(15), {}, 4, 4);
    // Drops whatever the setup raised, so the empty list at the end speaks for SetLightInfo alone.
    window_->Driver().Clear();
    LightInfo info{};
    info.mode = 9, info.brightness = 3, info.speed = 1, info.direction = 0;
    info.multiColor = 1, info.red = 1, info.green = 128, info.blue = 255, info.qrlxMode = 2;
    const auto w = info.ToWords();
    panel_->SetLightInfo(w[0], w[1], w[2]);
    EXPECT_EQ(panel_->GetRedText(), L"1");
    EXPECT_EQ(panel_->GetGreenText(), L"128");
    EXPECT_EQ(panel_->GetBlueText(), L"255");
    EXPECT_TRUE(panel_->IsSevenColor());
    // 1, 128 and 255 are 01, 80 and FF in hexadecimal, placed behind an opaque FF alpha. Three
    // different channel values make a swapped order visible.
    EXPECT_EQ(panel_->GetPaletteColor(), 0xFF0180FFu);
    EXPECT_EQ(Find(L"deng_colordp_btn")->GetBkColor(), 0xFF0180FFu);
    EXPECT_FALSE(Option(L"deng_FXL_check")->IsSelected());
    EXPECT_TRUE(Option(L"deng_FXR_check")->IsSelected());
    EXPECT_TRUE(Find(L"deng_7color_check")->IsEnabled());  // mouse mode 9 uses it
    EXPECT_TRUE(window_->Driver().Notifications().empty());
}

TEST_F(LightPanel, EveryLightInfoFieldRoundTrips) {
    // The panel shows all but the reserved bytes and the old mode, which it does not hold.
    struct Row { uint8_t mode, brightness, speed, direction, multi, red, green, blue, qrlx, group; };
    const Row rows[] = {
        {3, 4, 0, 1, 0, 1, 128, 255, 2, 4},
        {0, 0, 4, 0, 1, 255, 0, 7, 0, 0},
        {14, 2, 2, 1, 1, 0, 0, 0, 3, 1},
    };
    panel_->SetDeviceKind(2);
    panel_->SetLightModes(ModeNames(15), {}, 4, 4);
    // The rows share one panel, so each must overwrite what the one before left: the second has to
    // bring brightness down from 4 to 0 and turn the seven-colour check on.
    for (const Row& r : rows) {
        LightInfo in{};
        in.mode = r.mode, in.brightness = r.brightness, in.speed = r.speed, in.direction = r.direction;
        in.multiColor = r.multi, in.red = r.red, in.green = r.green, in.blue = r.blue, in.qrlxMode = r.qrlx;
        in.customGroup = r.group;
        const auto w = in.ToWords();
        panel_->SetLightInfo(w[0], w[1], w[2]);
        // The custom group is selected through its own setter, so its round trip is checked for
        // this call and not for SetLightInfo.
        panel_->SelectCustomLightMode(in.customGroup);

        LightInfo out{};
        // No row uses 0xEE, so a missing selection shows up as a mismatch. A fallback of 0 would
        // look right for the second row, whose mode is 0.
        out.mode = ReadLightMode(*panel_).value_or(0xEE);
        out.brightness = static_cast<uint8_t>(panel_->GetBrightness());
        out.speed = static_cast<uint8_t>(panel_->GetSpeed());
        // Direction is read from the options, where the left one stands for 1. The rows hold only
        // 0 and 1 because two options cannot give back any other number.
        out.direction = Option(L"deng_FXL_check")->IsSelected() ? 1 : 0;
        out.multiColor = panel_->IsSevenColor() ? 1 : 0;
        // std::stoi throws on empty text, so a colour field that was never filled ends the test
        // instead of reading as 0.
        out.red = static_cast<uint8_t>(std::stoi(panel_->GetRedText()));
        out.green = static_cast<uint8_t>(std::stoi(panel_->GetGreenText()));
        out.blue = static_cast<uint8_t>(std::stoi(panel_->GetBlueText()));
        out.qrlxMode = ReadQRLXMode(*panel_).value_or(0xEE);
        out.customGroup = ReadCustomLightMode(*panel_).value_or(0xEE);
        // Comparing the packed words checks the fields in one go. Fields the panel does not hold
        // have the same initial value in both records and cannot cause a difference.
        EXPECT_EQ(out.ToWords(), in.ToWords()) << "mode " << int(r.mode);
        // The shifts bind tighter than the bitwise or, so each channel is moved first. The second
        // row, 255, 0 and 7, gives 0xFFFF0007.
        EXPECT_EQ(panel_->GetPaletteColor(), 0xFF000000u | r.red << 16 | r.green << 8 | r.blue);
    }
}

TEST_F(LightPanel, PresetColoursAndDirection) {
    // Indices 0 and 7 are the two ends of the presets. One step beyond either end answers 0, which
    // cannot be mistaken for a preset because these have an opaque alpha.
    EXPECT_EQ(panel_->GetColorOptionColor(0), 0xFFFF0000u);
    EXPECT_EQ(panel_->GetColorOptionColor(7), 0xFFFFFFFFu);
    EXPECT_EQ(panel_->GetColorOptionColor(8), 0u);
    EXPECT_EQ(panel_->GetColorOptionColor(-1), 0u);
    // A direction of 5 counts like 1: non-zero selects the left option and 0 the right one.
    // Exactly one of the two is selected after either call.
    panel_->SetDirection(5);
    EXPECT_TRUE(Option(L"deng_FXL_check")->IsSelected());
    EXPECT_FALSE(Option(L"deng_FXR_check")->IsSelected());
    panel_->SetDirection(0);
    EXPECT_FALSE(Option(L"deng_FXL_check")->IsSelected());
    EXPECT_TRUE(Option(L"deng_FXR_check")->IsSelected());
    // Must exist before the two calls below, since their debug text is what the last checks look
    // for.
    DebugCapture debug;
    EXPECT_EQ(panel_->GetAudioOptionColor(2), 0xFFFFFF00u);
    EXPECT_EQ(panel_->GetAudioOptionColor(9), 0u);
    EXPECT_TRUE(debug.Contains(L"audiocolor_option_2"));
    EXPECT_TRUE(debug.Contains(L"GetLightAudioColor"));
}

TEST_F(LightPanel, ModeOutsideTheListReadsAsNone) {
    EXPECT_EQ(panel_->GetLightMode(), -1);  // empty combo
    // GetLightMode answers -1 when nothing is selected. ReadLightMode turns that into an empty
    // optional; a plain cast to uint8_t would make it mode 255.
    EXPECT_FALSE(ReadLightMode(*panel_).has_value());
    panel_->SetLightModes(ModeNames(3), {}, 4, 4);
    panel_->SelectLightMode(2);
    panel_->SelectLightMode(40);  // not in the list: the selection stays
    EXPECT_EQ(ReadLightMode(*panel_), std::optional<uint8_t>(2));
}

TEST_F(LightPanel, AControlRemovedFromThePanelIsNeverReachedAgain) {
    // The panel holds on to a control once it has found it. After its removal later calls must
    // treat it as missing, so that the getter answers 0 and the setter does nothing, instead of
    // reaching a destroyed object.
    panel_->SetSpeed(2);  // the slider is kept from here on
    EXPECT_EQ(panel_->GetSpeed(), 2);
    CControlUI* slider = Find(L"deng_speed_slider");
    auto* holder = dynamic_cast<CContainerUI*>(slider->GetParent());
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(holder->Remove(slider));  // destroyed at once, outside any event
    EXPECT_EQ(panel_->GetSpeed(), 0);
    panel_->SetSpeed(3);
    // A layout part kept by the rules goes the same way.
    panel_->UpdateLightLayout(1, 7);
    CControlUI* custom = Find(L"lightcustom_layout");
    ASSERT_TRUE(dynamic_cast<CContainerUI*>(custom->GetParent())->Remove(custom));
    // Leaving mode 7 would hide the custom part again. That part is gone now, so the rule has to
    // pass over it and still handle the others.
    panel_->UpdateLightLayout(1, 2);
    // A control of the same name put back is found again.
    auto* fresh = new CSliderUI;
    fresh->SetName(L"deng_speed_slider");
    // The container takes over the slider, as it owns its children, so the test does not delete
    // it.
    ASSERT_TRUE(holder->Add(fresh));
    panel_->SetSpeed(1);
    // Read from the new slider itself, which proves that the value reached this control and was
    // not merely remembered by the panel.
    EXPECT_EQ(fresh->GetValue(), 1);
    EXPECT_EQ(panel_->GetSpeed(), 1);
}

// ---- music light ----

TEST_F(LightPanel, EveryAudioLightInfoFieldRoundTrips) {
    // The values are the audio mode, the background red, green and blue, the foreground red, green
    // and blue, a flag, and the colour type, where 1 means foreground and 0 background.
    const AudioLightInfo rows[] = {
        {0, 255, 0, 128, 1, 2, 3, 0, 0},
        {5, 10, 20, 30, 200, 100, 50, 1, 1},
        {1, 9, 8, 7, 6, 5, 4, 0, 1},
        {3, 0, 0, 0, 255, 255, 255, 1, 1},
    };
    for (const AudioLightInfo& in : rows) {
        ASSERT_TRUE(ShowAudioLightInfo(*panel_, in));
        const bool foreground = in.colorType == 1;
        // Points at the first channel and steps on to green and blue, so the three bytes must lie
        // next to each other in that order. The second row has type 1 and shows 200, 100 and 50,
        // which makes the palette colour 0xFFC86432.
        const uint8_t* shown = foreground ? &in.fgRed : &in.bkRed;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ReadLightAudioColor(*panel_, i), std::to_wstring(shown[i]));
        }
        EXPECT_EQ(panel_->GetLightAudioColor(3), L"");
        EXPECT_EQ(panel_->GetAudioPaletteColor(), 0xFF000000u | shown[0] << 16 | shown[1] << 8 | shown[2]);
        EXPECT_EQ(Option(L"audio_FgColor_check")->IsSelected(), foreground);
        EXPECT_EQ(Option(L"audio_BkColor_check")->IsSelected(), !foreground);
        EXPECT_EQ(Find(L"deng_7audiocolor_check")->IsEnabled(), foreground);
        // Among these rows only audio mode 3 disables the two colour parts. Its colours must still
        // come back from the read below, although the user cannot change them.
        const bool colours = in.audioMode != 3;
        EXPECT_EQ(Find(L"light_audiocolor_layout")->IsEnabled(), colours);
        EXPECT_EQ(Find(L"audiocolorpallet_layout")->IsEnabled(), colours);

        // Starts from an empty record, so the non-zero values compared below must have come from
        // the panel.
        AudioLightInfo out{};
        ASSERT_TRUE(ReadAudioLightInfo(*panel_, true, out));
        EXPECT_EQ(out.ToWords(), in.ToWords()) << "audio mode " << int(in.audioMode);
        // The type is checked on its own because SetAudioLightInfo takes it as a separate argument
        // beside the two words.
        EXPECT_EQ(out.colorType, in.colorType);
    }
}

TEST_F(LightPanel, TakingTheButtonColourFollowsTheCheckedColour) {
    ASSERT_TRUE(ShowAudioLightInfo(*panel_, {1, 10, 20, 30, 40, 50, 60, 0, 0}));
    // The user checks the foreground only and picks a colour.
    Option(L"audio_BkColor_check")->Selected(false, false);
    Option(L"audio_FgColor_check")->Selected(true, false);
    Find(L"deng_audiocolordp_btn")->SetBkColor(0xFF112233);
    // Passing true takes the button's colour into whichever colour is checked. Here 0xFF112233
    // becomes the foreground 11 22 33, and the background keeps 10, 20 and 30 from the record
    // shown before.
    const AudioLightInfo a = panel_->GetAudioLightInfo(true);
    EXPECT_EQ(a.colorType, 1);
    EXPECT_EQ((AudioLightInfo{1, 10, 20, 30, 0x11, 0x22, 0x33, 0, 1}).ToWords(), a.ToWords());
    // Back to the background: the button colour goes there.
    Option(L"audio_BkColor_check")->Selected(true, false);
    Find(L"deng_audiocolordp_btn")->SetBkColor(0xFF445566);
    const AudioLightInfo b = panel_->GetAudioLightInfo(true);
    EXPECT_EQ(b.colorType, 0);
    // The foreground is still 11 22 33 from the first read, so a read also stores its result in
    // the panel, and the next one builds on it.
    EXPECT_EQ((AudioLightInfo{1, 0x44, 0x55, 0x66, 0x11, 0x22, 0x33, 0, 0}).ToWords(), b.ToWords());
    // Without taking the button colour only mode, flag and type are read.
    Find(L"deng_audiocolordp_btn")->SetBkColor(0xFF000000);
    // The button is black by now; a background red of 0x44 shows that its colour was not taken.
    EXPECT_EQ(panel_->GetAudioLightInfo(false).bkRed, 0x44);
}

TEST_F(LightPanel, NoAudioModeSelectedKeepsTheRecordsMode) {
    ASSERT_TRUE(ShowAudioLightInfo(*panel_, {2, 1, 1, 1, 9, 9, 9, 0, 1}));
    // Index -1 clears the selection, a state that showing a record would not produce for a mode in
    // the list.
    Combo(L"light_combo_audiomodeSelect")->SelectItem1(-1, false, false);
    EXPECT_EQ(panel_->GetAudioLightInfo(false).audioMode, CLightControlUI::kNoAudioMode);
    AudioLightInfo record{4, 0, 0, 0, 0, 0, 0, 0, 1};
    // The result is put together from two sources: mode 4 stays from the caller's record because
    // the panel has none to offer, while the foreground red of 9 comes from the panel.
    ASSERT_TRUE(ReadAudioLightInfo(*panel_, true, record));
    EXPECT_EQ(record.audioMode, 4);
    EXPECT_EQ(record.fgRed, 9);
}

// ---- a skin without the panel's controls ----

class BareLightPanel : public LightPanel {
protected:
    // Controls of the wrong kind under the right names count as missing.
    void SetUp() override {
        // Two labels carry names under which a slider and a combo box are expected, so a lookup by
        // name alone would find them. The maximum of 9 gives the real slider a value that a later
        // call could visibly change.
        Open(PanelSkin(L"<Combo name=\"light_combo_modeSelect\"/><Label name=\"deng_light_slider\"/><Slider name=\"deng_speed_slider\" max=\"9\"/>"
                       L"<Label name=\"light_combo_audiomodeSelect\"/>"));
    }
};

TEST_F(BareLightPanel, GettersAnswerTheirAbsentValues) {
    panel_->SetDeviceKind(1);
    LightInfo info{};
    info.mode = 3, info.red = 9;
    const auto w = info.ToWords();
    // The mode combo box exists but is empty, so there is no item for mode 3. This setter and
    // those after it must return quietly whether their control is empty, missing or of the wrong
    // kind.
    panel_->SetLightInfo(w[0], w[1], w[2]);
    panel_->SelectCustomLightMode(1);
    panel_->SelectQRLXMode(1);
    panel_->SetSevenColor(true);
    panel_->SetDirection(1);
    panel_->SetBrightness(3);
    // The absent values differ by type: -1 for a selection, 0 for a level or a preset colour,
    // empty text for a channel, and opaque black for the palettes.
    EXPECT_EQ(panel_->GetLightMode(), -1);
    EXPECT_EQ(panel_->GetCustomLightMode(), -1);
    EXPECT_EQ(panel_->GetQRLXMode(), -1);
    EXPECT_EQ(panel_->GetBrightness(), 0);
    EXPECT_EQ(panel_->GetRedText(), L"");
    EXPECT_EQ(panel_->GetPaletteColor(), 0xFF000000u);
    EXPECT_EQ(panel_->GetAudioPaletteColor(), 0xFF000000u);
    EXPECT_EQ(panel_->GetColorOptionColor(0), 0u);
    EXPECT_FALSE(panel_->IsSevenColor());
    EXPECT_FALSE(ReadLightMode(*panel_));
    EXPECT_FALSE(ReadCustomLightMode(*panel_));
    EXPECT_FALSE(ReadQRLXMode(*panel_));
    // The speed slider exists, the brightness slider does not: neither maximum changes.
    panel_->SetLightModes(ModeNames(3), {}, 2, 3);
    EXPECT_EQ(As<CSliderUI>(L"deng_speed_slider")->GetMaxValue(), 9);
}

TEST_F(BareLightPanel, AudioOperationsRaiseAndTheCallsCatchAndLog) {
    // Comes before the first failing call so that the log is written under this temporary folder,
    // from which it is read back at the end.
    ScopedEnvFolder data("TOLV_DATA_HOME");
    fs::create_directory(data.Path() / "Tolv");
    const AudioLightInfo shown{1, 2, 3, 4, 5, 6, 7, 1, 1};
    const auto w = shown.ToWords();
    try {
        panel_->SetAudioLightInfo(w[0], w[1], 1);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The leading space belongs to the message, and the comparison covers every character.
        EXPECT_STREQ(e.what(), " SetAudioLightInfo control is NULL");
    }
    // The record is stored all the same, and a failed read leaves it so.
    EXPECT_EQ(panel_->GetStoredAudioLightInfo().ToWords(), shown.ToWords());
    EXPECT_THROW(
        {
            try {
                // EXPECT_THROW checks only the type of the exception, so the inner handler
                // compares the text and throws it on.
                panel_->GetAudioLightInfo(true);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "GetAudioLightInfo control is NULL");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(panel_->GetStoredAudioLightInfo().ToWords(), shown.ToWords());
    EXPECT_THROW(panel_->GetLightAudioColor(0), std::runtime_error);

    // Unlike the methods above, these calls do not let the exception out: they answer false or an
    // empty optional and leave the message in the log.
    EXPECT_FALSE(ShowAudioLightInfo(*panel_, shown));
    AudioLightInfo record{4, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_FALSE(ReadAudioLightInfo(*panel_, true, record));
    // The panel's stored record has mode 1, so a 4 here shows that the failed read did not touch
    // the caller's record.
    EXPECT_EQ(record.audioMode, 4);
    EXPECT_FALSE(ReadLightAudioColor(*panel_, 1).has_value());
    std::ifstream log(data.Path() / "Tolv" / "Corvun.log");
    // The empty braces stand for the end-of-stream iterator, so the whole log is read. It is
    // opened only after the last failing call.
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("SetAudioLightInfo control is NULL"), std::string::npos) << text;
    EXPECT_NE(text.find("GetAudioLightInfo control is NULL"), std::string::npos);
    EXPECT_NE(text.find("GetLightAudioColor control is NULL"), std::string::npos);
}

TEST(LightPanelClass, TheFactoryMakesItByClassAndTag) {
    RegisterPanelControls();
    // The caller owns a control made by the factory until it is put into a container, hence the
    // unique_ptr.
    const std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(L"CLightControlUI"));
    EXPECT_NE(dynamic_cast<CLightControlUI*>(made.get()), nullptr);
    // Outside a window too, a panel without children does nothing.
    CLightControlUI bare;
    bare.UpdateLightLayout(1, 3);
    EXPECT_EQ(bare.GetSpeed(), 0);
}

// ---- snapshots ----

TEST_F(LightPanel, MousePanelSnapshot) {
    // The kind comes before the record: SetLightInfo selects a mode, and which parts that mode
    // enables depends on the kind.
    panel_->SetDeviceKind(2);
    panel_->SetLightModes({L"Breathing", L"Wave", L"Neon", L"Static", L"Flash", L"Reactive", L"Off", L"Spectrum",
                           L"Star", L"Colour cycle", L"Off", L"Music", L"Off", L"Ripple", L"Marquee"},
                          {}, 4, 4);
    LightInfo info{};
    // For a mouse, mode 5 enables the colour, direction and brightness parts and disables the
    // seven-colour check and the speed part, so the image holds both looks.
    info.mode = 5, info.brightness = 3, info.speed = 1, info.direction = 1;
    info.red = 0x3A, info.green = 0x9B, info.blue = 0xDC;
    const auto w = info.ToWords();
    panel_->SetLightInfo(w[0], w[1], w[2]);
    ExpectPanelSnapshot(*window_, "light_panel_mouse");
}

TEST_F(LightPanel, KeyboardMusicPanelSnapshot) {
    panel_->SetDeviceKind(1);
    panel_->SetLightModes(ModeNames(31), {}, 4, 4);
    LightInfo info{};
    // Mode 29 is the keyboard mode that shows the music part and selects colour tab 1. LightInfo
    // carries no music colours, so the audio record is shown by a call of its own.
    info.mode = 29, info.brightness = 4, info.multiColor = 0;
    const auto w = info.ToWords();
    panel_->SetLightInfo(w[0], w[1], w[2]);
    ASSERT_TRUE(ShowAudioLightInfo(*panel_, {1, 0, 0, 0, 0xFF, 0x80, 0x00, 0, 1}));
    ExpectPanelSnapshot(*window_, "light_panel_keyboard_music");
}

}  // namespace

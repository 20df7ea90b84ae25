// The headset's audio panels driven headless by control name: presets, bands, levels, the
// custom preset names and the voice changer, a skin without their controls, and a snapshot of
// the equaliser panel.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "panels/panel_controls.h"
#include "panels/voice_controls.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "tests/panels/panel_test_window.h"

using namespace tolv::ui;

namespace {

const std::wstring kVoiceSkin = L"<Include source=\"XML/CustomControlXML/Voice6533Control.xml\"/>";
const std::wstring kMagicSkin = L"<Include source=\"XML/CustomControlXML/MagicControl.xml\"/>";

// Each argument becomes the child markup of one control, so a test picks which inner controls
// exist: the two include constants give the full panels, and shorter markup leaves out whatever it
// does not name.
std::wstring PanelsSkin(const std::wstring& voice, const std::wstring& magic) {
    return L"<Window size=\"700,480\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
           L"<VerticalLayout><Voice6533Control name=\"Voice6533ControlItem\" height=\"400\">" + voice +
           L"</Voice6533Control><MagicControl name=\"MagicControlItem\">" + magic +
           L"</MagicControl></VerticalLayout></Window>";
}

// SetUp opens the full skin, so a test starts with both controls found. A test that needs another
// skin calls Open again, which replaces the window and looks both pointers up anew; controls
// fetched earlier belong to the old window.
class HeadsetPanels : public ::testing::Test {
protected:
    void SetUp() override { Open(PanelsSkin(kVoiceSkin, kMagicSkin)); }
    void Open(const std::wstring& skin) {
        window_ = OpenPanelWindow(skin, 700, 480);
        // A fatal failure here during SetUp makes gtest skip the test body, so tests can use
        // voice_ and magic_ without a null check.
        ASSERT_NE(window_, nullptr);
        voice_ = dynamic_cast<CVoice6533ControlUI*>(Pm().FindControl(L"Voice6533ControlItem"));
        magic_ = dynamic_cast<CMagicControlUI*>(Pm().FindControl(L"MagicControlItem"));
        ASSERT_NE(voice_, nullptr);
        ASSERT_NE(magic_, nullptr);
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    COptionUI* Option(const std::wstring& name) { return dynamic_cast<COptionUI*>(Pm().FindControl(name)); }
    template <class T>
    T* As(const wchar_t* name) {
        return dynamic_cast<T*>(Pm().FindControl(name));
    }
    // Which of count options "<prefix>1".."<prefix>count" are selected, as "0010...".
    std::string Selection(const std::wstring& prefix, int count) {
        std::string s;
        for (int i = 1; i <= count; ++i) {
            COptionUI* o = Option(prefix + std::to_wstring(i));
            // A missing option gives '?', which matches neither digit, so it fails the comparison
            // instead of passing as unselected.
            s += !o ? '?' : o->IsSelected() ? '1' : '0';
        }
        return s;
    }
    int Notifications() { return static_cast<int>(window_->Driver().Notifications().size()); }

    std::unique_ptr<UiTestWindow> window_;
    CVoice6533ControlUI* voice_ = nullptr;
    CMagicControlUI* magic_ = nullptr;
};

TEST_F(HeadsetPanels, PresetsAndVoicesSelectOneOrNone) {
    // Counted after SetUp, so whatever opening the window raised is not blamed on the setters.
    const int before = Notifications();
    struct Case {
        // n is the number passed in, remembered what the getter answers afterwards, and presets
        // the expected Selection string, which the voice cases below use too.
        int n;
        int remembered;
        const char* presets;
    };
    // Numbers count from 1: 5 puts the '1' in fifth place. 0 means none, and 14 and -1, outside 1
    // to 13, end as 0 too.
    const Case presets[] = {
        {5, 5, "0000100000000"}, {13, 13, "0000000000001"}, {1, 1, "1000000000000"},
        {0, 0, "0000000000000"}, {14, 0, "0000000000000"}, {-1, 0, "0000000000000"},
    };
    for (const Case& c : presets) {
        // Starting from 3 shows that a number out of range clears the earlier choice: for 14 the
        // '1' in third place has to go, where ignoring the call would leave it.
        voice_->SelectEqPreset(3);
        voice_->SelectEqPreset(c.n);
        EXPECT_EQ(voice_->GetSelectedEqPreset(), c.remembered) << c.n;
        EXPECT_EQ(Selection(L"6533_eq_option_", 13), c.presets) << c.n;
    }
    const Case voices[] = {{2, 2, "0100"}, {4, 4, "0001"}, {0, 0, "0000"}, {5, 0, "0000"}};
    for (const Case& c : voices) {
        magic_->SelectMagicOption(1);
        magic_->SelectMagicOption(c.n);
        EXPECT_EQ(magic_->GetSelectedMagicOption(), c.remembered) << c.n;
        EXPECT_EQ(Selection(L"magic_option_", 4), c.presets) << c.n;
    }
    EXPECT_EQ(Notifications(), before);  // setting from the device state never notifies
}

TEST_F(HeadsetPanels, BandsLevelsAndSwitches) {
    // Bands count from 0, unlike the presets. The ten get different values, 0 to 18, before any is
    // read, so a write that reached another band's slider would show.
    for (int band = 0; band < 10; ++band) voice_->SetEqBandValue(band, band * 2);
    for (int band = 0; band < 10; ++band) {
        EXPECT_EQ(voice_->GetEqBandValue(band), band * 2);
        EXPECT_EQ(As<CSliderUI>((L"6533_eq_hz_slider_" + std::to_wstring(band)).c_str())->GetValue(), band * 2);
    }
    EXPECT_EQ(voice_->GetEqBandValue(10), -1);
    EXPECT_EQ(voice_->GetEqBandValue(-1), -1);
    voice_->SetMicInLevel(64);
    voice_->SetMicMonitorLevel(12);
    EXPECT_EQ(voice_->GetMicInLevel(), 64);
    EXPECT_EQ(voice_->GetMicMonitorLevel(), 12);
    voice_->SetMicInOption(true);
    voice_->SetMicMonitorOption(true);
    voice_->SetMicMonitorOption(false);
    EXPECT_TRUE(Option(L"6533_MicIn_option")->IsSelected());
    EXPECT_FALSE(Option(L"6533_MicMoniter_option")->IsSelected());

    voice_->EnableCustomEqOptions(true);
    EXPECT_TRUE(Pm().FindControl(L"custom_eq_option_layout")->IsEnabled());
    voice_->EnableCustomEqOptions(false);
    EXPECT_FALSE(Pm().FindControl(L"custom_eq_option_layout")->IsEnabled());

    magic_->SetMagicEnabled(true);
    EXPECT_TRUE(magic_->IsMagicEnabled());
    EXPECT_TRUE(Pm().FindControl(L"magic_option_layout")->IsEnabled());
    magic_->SetMagicEnabled(false);
    EXPECT_FALSE(magic_->IsMagicEnabled());
    EXPECT_FALSE(Pm().FindControl(L"magic_option_layout")->IsEnabled());
}

TEST_F(HeadsetPanels, CustomPresetNames) {
    // Duplicates both appear; a name that is a language key is shown as written.
    for (const wchar_t* name : {L"Night", L"Night", L"6533_eq_preset_1_text"}) voice_->AddCustomEqName(name);
    ASSERT_EQ(voice_->GetCustomEqCount(), 3);
    EXPECT_EQ(voice_->GetCustomEqNameAt(0), L"Night");
    EXPECT_EQ(voice_->GetCustomEqNameAt(1), L"Night");
    EXPECT_EQ(voice_->GetCustomEqNameAt(2), L"6533_eq_preset_1_text");
    EXPECT_EQ(voice_->GetCustomEqNameAt(3), L"");
    EXPECT_EQ(voice_->GetCustomEqNameAt(-1), L"");
    auto* combo = As<CComboUI>(L"custom_eq_name_combo");
    EXPECT_EQ(combo->GetItemAt(1)->GetUserData(), L"Night");
    EXPECT_EQ(combo->GetItemAt(1)->GetFixedHeight(), 30);
    EXPECT_EQ(voice_->GetSelectedCustomEq(), -1);

    voice_->SetCustomEqName(L"Typed");
    EXPECT_EQ(voice_->GetCustomEqName(), L"Typed");
    // Choosing from the list drops the typed text: GetCustomEqName then answers neither "Typed"
    // nor the name of the chosen entry.
    voice_->SelectCustomEq(1);
    EXPECT_EQ(voice_->GetSelectedCustomEq(), 1);
    EXPECT_EQ(voice_->GetCustomEqName(), L"");
    voice_->SelectCustomEq(-1);
    EXPECT_EQ(voice_->GetSelectedCustomEq(), -1);

    // Index 7 is past the end and removes nothing, so the count goes from 3 to 2 with the second
    // call alone. The key-like name then moves from index 2 to 1.
    voice_->RemoveCustomEqAt(7);
    voice_->RemoveCustomEqAt(0);
    ASSERT_EQ(voice_->GetCustomEqCount(), 2);
    EXPECT_EQ(voice_->GetCustomEqNameAt(1), L"6533_eq_preset_1_text");
    voice_->RemoveAllCustomEq();
    EXPECT_EQ(voice_->GetCustomEqCount(), 0);
}

// The voice part holds just preset option 1 and the slider of band 2, and the voice changer gets
// no inner controls, so the other calls meet an absent control.
TEST_F(HeadsetPanels, MissingControlsAnswerTheAbsentValues) {
    // Only band 3's slider and preset 2 are missing.
    Open(PanelsSkin(L"<VerticalLayout><Option name=\"6533_eq_option_1\"/><Slider name=\"6533_eq_hz_slider_2\"/>"
                    L"</VerticalLayout>",
                    L""));
    // The preset number is remembered apart from the options, so it reads back though option 2
    // does not exist. A band value is not: the 5 written to band 3 is lost and reads as -1.
    voice_->SelectEqPreset(2);
    EXPECT_EQ(voice_->GetSelectedEqPreset(), 2);
    voice_->SetEqBandValue(3, 5);
    EXPECT_EQ(voice_->GetEqBandValue(3), -1);
    voice_->SetEqBandValue(2, 5);
    EXPECT_EQ(voice_->GetEqBandValue(2), 5);
    voice_->SetMicInLevel(3);
    EXPECT_EQ(voice_->GetMicInLevel(), -1);
    EXPECT_EQ(voice_->GetMicMonitorLevel(), -1);
    voice_->SetCustomEqName(L"x");
    EXPECT_EQ(voice_->GetCustomEqName(), L"");
    voice_->AddCustomEqName(L"x");
    EXPECT_EQ(voice_->GetCustomEqCount(), 0);
    EXPECT_EQ(voice_->GetSelectedCustomEq(), -1);
    EXPECT_EQ(voice_->GetCustomEqNameAt(0), L"");
    // These calls have no result to check here; they only have to return when their controls are
    // missing.
    voice_->SelectCustomEq(0);
    voice_->RemoveCustomEqAt(0);
    voice_->RemoveAllCustomEq();
    voice_->EnableCustomEqOptions(true);
    voice_->SetMicInOption(true);
    magic_->SetMagicEnabled(true);
    EXPECT_FALSE(magic_->IsMagicEnabled());
    magic_->SelectMagicOption(2);
    EXPECT_EQ(magic_->GetSelectedMagicOption(), 2);
}

TEST_F(HeadsetPanels, EqualiserSnapshot) {
    voice_->SetDeviceKind(7);
    voice_->SelectEqPreset(13);
    voice_->EnableCustomEqOptions(true);
    // Apart from the two 9s the values differ, and two are negative, so two swapped sliders would
    // show in the picture unless both hold 9.
    const int bands[10] = {7, 11, 2, -3, -1, 4, 9, 12, 9, 5};
    for (int b = 0; b < 10; ++b) voice_->SetEqBandValue(b, bands[b]);
    voice_->AddCustomEqName(L"Night");
    voice_->SelectCustomEq(0);
    voice_->SetMicInOption(true);
    voice_->SetMicInLevel(70);
    voice_->SetMicMonitorLevel(30);
    magic_->SetMagicEnabled(true);
    magic_->SelectMagicOption(3);
    ExpectPanelSnapshot(*window_, "headset_equaliser_panel");
}

}  // namespace

// The mouse settings page: the DPI rules of each sensor both ways, the option sliders, the
// lift-off texts, and the page's controls driven by name on the mouse page of the program's
// skin, against simulated mice that report the sensors (one of them a DPI step of 0).
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "devices/mouse/mouse_dpi_rules.h"
#include "panels/key_function.h"
#include "platform/ui/controls.h"
#include "tests/devices/mouse_page_fixture.h"

using namespace tolv::ui;

namespace {

// ---- the rules ----

struct DpiCase {
    const char* name;
    // The scale lists the sensor, the DPI step, the minimum DPI and the model index, in that
    // order. The model matters because it can raise the cap of a sensor.
    MouseDpiScale scale;
    int index;     // a slider index
    int dpi;       // its DPI by the sensor rule
};

// Checks that slider index and DPI convert into each other. On 0x3311 the step grows with the
// index: 199 is 10000 DPI, each index up to 299 adds 100 and each one after that adds 200, so 329
// is 20000 + 30 x 200 = 26000.
TEST(MouseDpiRules, SensorRuleBothWays) {
    const MouseDpiScale s3311{0x3311, 50, 50, 7}, s3809{0x3809, 100, 100, 7}, s3955{0x3955, 50, 100, 7};
    const DpiCase cases[] = {
        {"3311 last fine index", s3311, 199, 10000},
        {"3311 first 100-DPI index", s3311, 200, 10100},
        {"3311 last 100-DPI index", s3311, 299, 20000},
        {"3311 first 200-DPI index", s3311, 300, 20200},
        {"3311 top of models 12 and 18", s3311, 329, 26000},
        {"3315 as 3311", {0x3315, 50, 50, 7}, 300, 20200},
        {"3809 starts at min", s3809, 0, 100},
        {"3809 index 59", s3809, 59, 6000},
        {"3395 index is DPI", {0x3395, 50, 50, 7}, 12345, 12345},
        {"3950 index is DPI", {0x3950, 50, 50, 7}, 41000, 41000},
        {"3955 n x step", {0x3955, 50, 50, 7}, 2, 100},
        {"other sensor n x step", {0x1234, 25, 25, 7}, 40, 1000},
    };
    for (const DpiCase& c : cases) {
        EXPECT_EQ(DpiOfIndex(c.scale, c.index), c.dpi) << c.name;
        EXPECT_EQ(IndexOfDpi(c.scale, c.dpi), c.index) << c.name;
    }
    // A result at or below the minimum shows the minimum.
    EXPECT_EQ(DpiOfIndex(s3955, 1), 100);
    // Indices 0, 1 and 2 all show 100 DPI here, as 0, 50 and 100 are not above the minimum. Such
    // an index cannot be recovered from its DPI, which is why these checks stand outside the
    // two-way table.
    EXPECT_EQ(DpiOfIndex(s3955, 0), 100);
}

// Typed text passes through three steps in this order: it is read and raised to the minimum,
// capped for the sensor and model, then turned into an index. 30000 on 0x3311 becomes 12000 on
// model 7, which is index 199 + 20 = 219, but 26000 on model 12, which is index 329.
TEST(MouseDpiRules, TypedNumbersAreCappedPerSensorAndReadWithoutOverflow) {
    struct Typed {
        const char* name;
        MouseDpiScale scale;
        const wchar_t* text;
        int index;
    };
    const Typed cases[] = {
        {"3311 capped to 12000", {0x3311, 50, 50, 7}, L"30000", 219},
        {"3311 on model 12 reaches 26000", {0x3311, 50, 50, 12}, L"30000", 329},
        {"3395 capped to 40000", {0x3395, 50, 50, 7}, L"50000", 40000},
        {"3809 capped to 6000", {0x3809, 100, 100, 7}, L"7000", 59},
        {"3955 capped to 65000", {0x3955, 50, 50, 7}, L"70000", 1300},
        {"empty is raised to min", {0x3809, 100, 100, 7}, L"", 0},
        {"text is raised to min", {0x3809, 100, 100, 7}, L"fast", 0},
        {"negative is raised to min", {0x3809, 100, 100, 7}, L"-5000", 0},
        {"beyond int saturates, then capped", {0x3955, 50, 50, 7}, L"99999999999999999999", 1300},
        {"beyond int on an uncapped sensor", {0x1234, 50, 50, 7}, L"99999999999999999999", INT_MAX / 50},
    };
    for (const Typed& c : cases) {
        EXPECT_EQ(IndexOfDpi(c.scale, CapDpi(c.scale, TypedDpi(c.text, c.scale.minDpi))), c.index) << c.name;
    }
    // The range label of 0x3809 counts from 0, not from the minimum.
    EXPECT_EQ(RangeLabelDpi({0x3809, 100, 100, 7}, 59), 5900);
    EXPECT_EQ(RangeLabelDpi({0x3311, 50, 50, 7}, 219), 12000);
}

TEST(MouseDpiRules, StageRuleOf3325AndOtherSensors) {
    const MouseDpiScale s3325{0x3325, 100, 100, 7};
    // A stage index counts steps above the minimum: 100 + 48 x 100 = 4900. At the upper end 0x3325
    // departs from this, and its two directions do not match: index 50 shows 5300, but 5300 reads
    // back as 49.
    EXPECT_EQ(StageDpiOfIndex(s3325, 48), 4900);
    EXPECT_EQ(StageDpiOfIndex(s3325, 50), 5300);
    EXPECT_EQ(StageIndexOfDpi(s3325, 5300), 49);
    EXPECT_EQ(StageIndexOfDpi(s3325, 4000), 39);
    const MouseDpiScale other{0x3955, 50, 50, 7};
    // The plain stage rule, 50 + 50 x 50 = 2550, works both ways. The slider rule of the same
    // sensor has no such offset: there, index 2 is 100 DPI.
    EXPECT_EQ(StageDpiOfIndex(other, 50), 2550);
    EXPECT_EQ(StageIndexOfDpi(other, 2550), 50);
}

TEST(MouseDpiRules, AStepOfZeroNeverDivides) {
    for (const uint16_t sensor : {0x3311, 0x3315, 0x3325, 0x3395, 0x3809, 0x3950, 0x3955, 0x1234}) {
        const MouseDpiScale s{sensor, 0, 100, 7};
        // Taken as a step of 1: both directions stay inverse below the sensors' special ranges.
        EXPECT_EQ(IndexOfDpi(s, DpiOfIndex(s, 150)), 150) << std::hex << sensor;
        // The stage rule adds the minimum instead, so on 0x3955 index 30 becomes 130 DPI and
        // converts back without loss.
        EXPECT_EQ(StageIndexOfDpi(s, StageDpiOfIndex(s, 30)), 30) << std::hex << sensor;
    }
}

// The options are spread evenly over positions 0 to 84, and the last one is put at the slider's
// end, 85. Four options are 28 apart, so option 2 is at 56; seven options are 14 apart, so option
// 5 is at 70.
TEST(MouseOptionSliders, PositionsAndIndicesByModel) {
    struct Case {
        const char* name;
        OptionSlider slider;
        int model;
        int option;    // -> position
        int position;
    };
    const Case positions[] = {
        {"rate, four options, last at the end", OptionSlider::PollingRate, 4, 3, 85},
        {"rate, four options", OptionSlider::PollingRate, 4, 2, 56},
        {"rate, seven options", OptionSlider::PollingRate, 5, 5, 70},
        {"rate, seven options, last at the end", OptionSlider::PollingRate, 5, 6, 85},
        {"stabilisation, three options", OptionSlider::Stabilization, 6, 1, 42},
        {"stabilisation, three options, last", OptionSlider::Stabilization, 6, 2, 85},
        {"stabilisation, seven options", OptionSlider::Stabilization, 5, 3, 42},
        {"sleep, 84 raised to 85", OptionSlider::Sleep, 4, 6, 85},
    };
    for (const Case& c : positions) EXPECT_EQ(OptionSliderPosition(c.slider, c.model, c.option), c.position) << c.name;
    // The table is used in reverse here: the position goes in and the option is expected. A
    // position takes the nearest option. With four options 14 is halfway between 0 and 28 and
    // still gives option 0, while 15 gives option 1.
    const Case indices[] = {
        {"rate, four options", OptionSlider::PollingRate, 4, 2, 50},
        {"rate, four options, first", OptionSlider::PollingRate, 4, 0, 14},
        {"rate, four options, second from 15", OptionSlider::PollingRate, 4, 1, 15},
        {"rate, seven options", OptionSlider::PollingRate, 5, 4, 50},
        {"rate, seven options, 7 and 8", OptionSlider::PollingRate, 5, 1, 8},
        {"stabilisation, three options", OptionSlider::Stabilization, 12, 2, 64},
        {"sleep at the end", OptionSlider::Sleep, 12, 6, 85},
        {"above the range unchanged", OptionSlider::Sleep, 12, 90, 90},
    };
    for (const Case& c : indices) EXPECT_EQ(OptionIndexAt(c.slider, c.model, c.position), c.option) << c.name;
}

// Model 15 counts in tenths from 0.7, so count 5 is 1.2 and count 13 is 2.0. Model 5 has three
// fixed texts, and a count beyond them gives an empty text.
TEST(MouseLiftOff, Texts) {
    EXPECT_EQ(LodCountText(15, 0), L"0.7");
    EXPECT_EQ(LodCountText(15, 3), L"1.0");
    EXPECT_EQ(LodCountText(15, 5), L"1.2");
    EXPECT_EQ(LodCountText(15, 13), L"2.0");
    EXPECT_EQ(LodCountText(5, 0), L"0.7");
    EXPECT_EQ(LodCountText(5, 1), L"1.0");
    EXPECT_EQ(LodCountText(5, 2), L"2.0");
    EXPECT_EQ(LodCountText(5, 3), L"");
}

// ---- the page's controls ----

class MouseSettingsPage : public testing::Test, protected mousepage::MousePageFixture {
protected:
    void TearDown() override { TearDownPage(); }
    // The page of the model with the mouse's identity and its active block read (the
    // simulated mouse's active stage is 1).
    void Open(int model, tolv::sim::SimMouseOptions options, uint16_t wiredPid = 16) {
        OpenPage(model, wiredPid);
        // An ASSERT inside OpenPage() leaves that function alone, so its failure has to be checked
        // here before page_ is used.
        ASSERT_FALSE(HasFatalFailure());
        // The simulated mouse must use the layout that the page will choose for the same wired ID
        // with no receiver; otherwise the page would read the values from the wrong bytes.
        options.layoutB = ChooseMouseBlockLayout(wiredPid, 0) == MouseBlockLayout::B;
        ConnectCableMouse(options);
        ASSERT_FALSE(HasFatalFailure());
        uint8_t profile = 0;
        // The settings block is read last, after ConnectCableMouse() has read the identity and the
        // profile. The tests then start from the mouse's own stages and active stage.
        ASSERT_EQ(page_->ReadProfileSettings(&profile, 10), 1);
    }
    // Shows a function page of the page, as its operation tab does.
    void ShowTab(int tab) {
        // The tab is switched before the layout is updated, so that the controls of the new page
        // are placed when a test looks at them.
        ASSERT_EQ(page_->SwitchFunctionTab(tab), 1);
        Pm().UpdateLayout();
    }
    static tolv::sim::SimMouseOptions Sensor(uint16_t sensor, uint8_t step, uint16_t minDpi, uint16_t maxDpi) {
        tolv::sim::SimMouseOptions o;
        o.sensorId = sensor;
        o.dpiStep = step;
        o.minDpi = minDpi;
        o.maxDpi = maxDpi;
        return o;
    }
    std::wstring Text(const std::wstring& name) {
        CControlUI* c = Control(name);
        // A missing control gives a text of its own, so it cannot pass for a control whose text is
        // empty.
        return c ? c->GetText() : L"<missing>";
    }
    bool Selected(const std::wstring& name) {
        auto* o = Control<COptionUI>(name);
        // A missing control also counts as not selected, so a false result alone does not show
        // that the option exists.
        return o && o->IsSelected();
    }
};

TEST_F(MouseSettingsPage, DpiValueSliderRangeLabelsAndTypedValues) {
    Open(7, Sensor(0x3311, 50, 50, 26000));
    ShowTab(FUNCTION_TAB_DPI);
    auto* slider = Control<CSliderUI>(L"DPI_value_slider");
    ASSERT_NE(slider, nullptr);
    // The sensor reports up to 26000 DPI, but 0x3311 is capped at 12000 on this model, and 219 is
    // the index of 12000. The label of the maximum follows the same cap.
    EXPECT_EQ(slider->GetMaxValue(), 219) << "model 7 stops at 12000 DPI";
    EXPECT_EQ(Text(L"DPI_min_text"), L"50 DPI");
    EXPECT_EQ(Text(L"DPI_max_text"), L"12000 DPI");
    page_->SetDpiValue(200);
    EXPECT_EQ(slider->GetValue(), 200);
    EXPECT_EQ(Text(L"DPI_value_edit"), L"10100");

    // What the user types goes through the edit's own input path.
    ASSERT_TRUE(Driver().Type(L"DPI_value_edit", L"0"));
    EXPECT_EQ(Text(L"DPI_value_edit"), L"10100") << "the edit takes five digits";
    Control(L"DPI_value_edit")->SetText(L"");
    ASSERT_TRUE(Driver().Type(L"DPI_value_edit", L"30000"));
    EXPECT_EQ(page_->GetDpiValueEditIndex(), 219) << "capped to 12000";
    Control(L"DPI_value_edit")->SetText(L"");
    EXPECT_EQ(page_->GetDpiValueEditIndex(), 0) << "empty reads as the minimum";
    Control(L"DPI_y_value_edit")->SetText(L"20000");
    // The Y edit goes through the same cap as the X edit: 20000 becomes 12000, which is index 219.
    EXPECT_EQ(page_->GetDpiYValueEditIndex(), 219);

    page_->SetXyOpen(true);
    EXPECT_TRUE(page_->IsXyOpen());
    EXPECT_TRUE(Control(L"y_layout")->IsVisible());
    page_->SetXyOpen(false);
    EXPECT_FALSE(Control(L"y_layout")->IsVisible());
}

TEST_F(MouseSettingsPage, DefaultSimulatedSensorShowsItsRealRange) {
    // The simulated mouse reports its identity as its firmware does, so the page's own rules
    // give the sensor's real range: 50 to 26000 DPI.
    Open(7, tolv::sim::SimMouseOptions{});
    ShowTab(FUNCTION_TAB_DPI);
    auto* slider = Control<CSliderUI>(L"DPI_value_slider");
    ASSERT_NE(slider, nullptr);
    // The step is 50 DPI here, so index 520 is 520 x 50 = 26000, the sensor's own maximum and not
    // the 12000 of the 0x3311 case.
    EXPECT_EQ(slider->GetMaxValue(), 520);
    EXPECT_EQ(Text(L"DPI_min_text"), L"50 DPI");
    EXPECT_EQ(Text(L"DPI_max_text"), L"26000 DPI");
    page_->SetDpiValue(slider->GetMaxValue());
    EXPECT_EQ(Text(L"DPI_value_edit"), L"26000");
}

TEST_F(MouseSettingsPage, DpiListItemsShowAndReadTheSensorsDpi) {
    Open(7, Sensor(0x3955, 50, 100, tolv::sim::SIM_MAX_DPI_POSITION));
    // The second argument is a slider index, not a DPI. With a step of 50 and a minimum of 100,
    // index 2 is exactly 100 DPI, and index 1 would be 50 and is raised to 100.
    page_->SetDpiItemText(0, 2);
    page_->SetDpiItemText(1, 1);
    page_->SetDpiItemText(2, 40);
    EXPECT_EQ(Text(L"dpi_option_item_0"), L"100");
    EXPECT_EQ(Text(L"dpi_option_item_1"), L"100") << "at or below the minimum shows the minimum";
    EXPECT_EQ(page_->GetDpiItemIndex(2), 40);
    // For an item that does not exist the result is the minimum DPI, not an index, so a caller has
    // to pass a valid item number.
    EXPECT_EQ(page_->GetDpiItemIndex(8), 100) << "no such item: the minimum DPI";
    EXPECT_EQ(page_->GetSelectedDpiItem(), 0);
    page_->SelectDpiItem(3, false);
    EXPECT_EQ(page_->GetSelectedDpiItem(), 3);
}

TEST_F(MouseSettingsPage, StageRowsKeepOneStageOnAndMarkTheActiveStage) {
    Open(7, Sensor(0x3325, 100, 100, 12000));
    // Stages 0 to 3 start on and 4 to 7 off. Switching off 0 and 1 leaves two stages on; switching
    // off 2 leaves stage 3 alone, and its check box is then locked.
    for (int i = 0; i < 4; ++i) page_->SetDpiStageEnabled(i, true);
    for (int i = 4; i < 8; ++i) page_->SetDpiStageEnabled(i, false);
    page_->SetDpiStageEnabled(0, false);
    page_->SetDpiStageEnabled(1, false);
    EXPECT_TRUE(Control(L"DPI_enable_check_3")->IsEnabled()) << "two stages are still on";
    page_->SetDpiStageEnabled(2, false);
    EXPECT_FALSE(Control(L"DPI_enable_check_3")->IsEnabled()) << "the last stage on cannot be switched off";
    EXPECT_FALSE(Control(L"DPI_layout_2")->IsEnabled());
    EXPECT_FALSE(page_->IsDpiStageEnabled(2));
    // Switching a second stage on does not unlock stage 3 by itself. Its check box stays locked
    // until SetDpiStageSlider() updates that row below.
    page_->SetDpiStageEnabled(1, true);
    EXPECT_FALSE(Control(L"DPI_enable_check_3")->IsEnabled()) << "until the stage sliders are refreshed";

    // The checks below rely on the active stage being 1, as the simulated mouse reported it: row 3
    // is tested as an inactive stage and row 1 as the active one.
    ASSERT_EQ(page_->GetProfileData().GetActiveDpiStage(), 1);
    page_->SetDpiStageSlider(3, 50);
    EXPECT_TRUE(Control(L"DPI_enable_check_3")->IsEnabled());
    EXPECT_FALSE(Selected(L"DPI_select_check_3"));
    EXPECT_EQ(Control<CSliderUI>(L"DPI_slider_3")->GetThumbImage(), L"Control/SliderBar2_Thumb.png");
    EXPECT_EQ(Text(L"DPI_edit_3"), L"5300") << "the 0x3325 stage rule";
    // Updating the active stage's row locks its check box even though other stages are on, and
    // gives its slider the images that mark the active stage.
    page_->SetDpiStageSlider(1, 48);
    EXPECT_FALSE(Control(L"DPI_enable_check_1")->IsEnabled()) << "the active stage stays on";
    EXPECT_TRUE(Selected(L"DPI_select_check_1"));
    EXPECT_EQ(Control<CSliderUI>(L"DPI_slider_1")->GetThumbImage(), L"Control/SliderBar1_Thumb.png");
    EXPECT_EQ(Control<CSliderUI>(L"DPI_slider_1")->GetThumbPushedImage(), L"Control/SliderBar1_Thumb.png");
    EXPECT_EQ(Control<CSliderUI>(L"DPI_slider_1")->GetForeImage(), L"Control/SliderBar_BK1.png");
    EXPECT_EQ(Text(L"DPI_edit_1"), L"4900");
    Control(L"DPI_edit_3")->SetText(L"5300");
    // The edit's index and the slider's index differ for the same 5300 DPI, because the 0x3325
    // stage rule is not the same in both directions.
    EXPECT_EQ(page_->GetDpiStageEditIndex(3), 49);
    EXPECT_EQ(page_->GetDpiStageSlider(3), 50);
}

TEST_F(MouseSettingsPage, OptionSlidersPollingOptionsAndLiftOff) {
    Open(4, Sensor(0x3955, 50, 50, tolv::sim::SIM_MAX_DPI_POSITION));
    page_->SetRateSlider(3);
    EXPECT_EQ(Control<CSliderUI>(L"rate_value_slider")->GetValue(), 85);
    Control<CSliderUI>(L"rate_value_slider")->SetValue(50);
    // Position 50 lies nearest to 56, the place of option 2 when four options are 28 apart.
    EXPECT_EQ(page_->GetRateSlider(), 2) << "a model of four polling rates";
    page_->SetSleepSlider(6);
    EXPECT_EQ(Control<CSliderUI>(L"sleep_value_slider")->GetValue(), 85);
    page_->SetStabilizationSlider(1);
    EXPECT_EQ(page_->GetStabilizationSlider(), 1);

    // The polling-rate and lift-off options of a page that shows them as rows (this skin's
    // lists hold "rate_option_item_" and "LOD_option_item_" rows).
    auto addOptions = [&](const std::wstring& prefix, int count) {
        for (int k = 0; k < count; ++k) {
            auto* option = new COptionUI;
            option->SetName(prefix + std::to_wstring(k));
            page_->Add(option);
        }
    };
    addOptions(L"polling_rate_option_", 5);
    addOptions(L"performance_LOD_", 11);
    page_->SetPollingRateOption(7);
    // An index outside the options selects option 0 instead of leaving nothing selected.
    EXPECT_TRUE(Selected(L"polling_rate_option_0")) << "outside 0-4 is option 0";
    page_->SetPollingRateOption(3);
    EXPECT_TRUE(Selected(L"polling_rate_option_3"));
    EXPECT_FALSE(Selected(L"polling_rate_option_0"));

    page_->SetLodSlider(2);
    EXPECT_EQ(Text(L"performance_LOD_count"), L"2.0");
    page_->SetLodSlider(3);
    EXPECT_EQ(Text(L"performance_LOD_count"), L"") << "no text beyond 2 on this model";
    page_->SetLodCountText(-4);
    EXPECT_EQ(Text(L"performance_LOD_count"), L"0.7") << "below 0 counts as 0";
    EXPECT_EQ(Control(L"performance_LOD_count")->GetToolTip(), L"0.7");
    page_->SelectLodOption(4);
    EXPECT_TRUE(Selected(L"performance_LOD_4"));
    page_->SelectLodOption(10);
    EXPECT_TRUE(Selected(L"performance_LOD_10"));
    EXPECT_FALSE(Selected(L"performance_LOD_4"));

    // Changing the model index alone changes the rules of the open page: the lift-off text now
    // counts in tenths, so 5 gives 0.7 + 0.5 = 1.2.
    page_->SetModelIndex(15);
    page_->SetLodCountText(5);
    EXPECT_EQ(Text(L"performance_LOD_count"), L"1.2");
    page_->SetLodCountText(99);
    EXPECT_EQ(Text(L"performance_LOD_count"), L"2.0") << "above the slider's maximum counts as the maximum";
    page_->SetModelIndex(5);
    Control<CSliderUI>(L"rate_value_slider")->SetValue(50);
    // The same position 50 was option 2 on model 4. With seven options 14 apart the nearest place
    // is 56, which is option 4.
    EXPECT_EQ(page_->GetRateSlider(), 4) << "a model of seven polling rates";
}

TEST_F(MouseSettingsPage, DropDownListsOpenUnderTheirButtonAndClose) {
    Open(7, Sensor(0x3955, 50, 50, tolv::sim::SIM_MAX_DPI_POSITION));
    ShowTab(FUNCTION_TAB_OTHER);
    RECT button;
    // The rectangle stands for the button that was clicked. The list gets its place from it, so
    // the position expected below holds for these numbers.
    button.left = 300, button.top = 200, button.right = 420, button.bottom = 226;
    page_->ShowStabilizationOptionList(true, button);
    CControlUI* list = Control(L"stabilization_option_list_layout");
    EXPECT_TRUE(list->IsVisible());
    EXPECT_EQ(list->GetFixedWidth(), 300);
    EXPECT_EQ(list->GetFixedHeight(), 102);
    EXPECT_EQ(list->GetFixedXY(), (SIZE{300, 106}));
    EXPECT_TRUE(Selected(L"stabilization_option"));
    // Setting the text also finishes the choice: it hides the list, sets its width to 0, moves it
    // to its resting place and clears the button's selected state.
    page_->SetStabilizationOptionText(L"Level 2");
    EXPECT_EQ(Text(L"stabilization_option"), L"Level 2");
    EXPECT_FALSE(list->IsVisible());
    EXPECT_EQ(list->GetFixedWidth(), 0);
    EXPECT_EQ(list->GetFixedXY(), (SIZE{25, 245}));
    EXPECT_FALSE(Selected(L"stabilization_option"));

    page_->ShowRateOptionList(true, button);
    // The rate list has a height of its own, 132 where the stabilisation list has 102.
    EXPECT_EQ(Control(L"rate_option_list_layout")->GetFixedHeight(), 132);
    page_->SetRateOptionOpen(false);
    EXPECT_FALSE(Selected(L"rate_option"));
}

TEST_F(MouseSettingsPage, SwitchesScrollSettingsAndLeftRightCheck) {
    Open(7, Sensor(0x3955, 50, 50, tolv::sim::SIM_MAX_DPI_POSITION));
    page_->SetRippleControl(true);
    EXPECT_TRUE(page_->IsRippleControlOn());
    page_->SelectFpsSwitchDpiOption(1);
    EXPECT_TRUE(Selected(L"fps_switch_dpi_1"));
    EXPECT_FALSE(Selected(L"fps_switch_dpi_0"));
    page_->SetScrollSettings(true, 7);
    EXPECT_TRUE(page_->IsScrollPageMode());
    EXPECT_EQ(page_->GetScrollSpeed(), 7);
    EXPECT_TRUE(page_->GetStoredScrollPageMode());
    EXPECT_EQ(page_->GetDoubleClickSpeedMax(), 11);

    // This is a local copy of the key table. A change to it reaches the page through
    // SetKeyTable(), and the check box follows once SyncLeftRightExchangeCheck() is called.
    auto table = page_->GetKeyTable();
    ASSERT_GE(table.size(), 2u);
    table[0].current = {0, KEYFUNC_MOUSE_BUTTON, 2, 0, 0};
    table[1].current = {0, KEYFUNC_MOUSE_BUTTON, 1, 0, 0};
    page_->SetKeyTable(table);
    page_->SyncLeftRightExchangeCheck();
    EXPECT_TRUE(Selected(L"left_right_key_exchange_checkbox")) << "right on the left key: exchanged";
    // The first key now sends a keyboard key, so the pair is neither normal nor exchanged. The
    // check box must keep its state, which is still selected from the step before.
    table[0].current = {0, KEYFUNC_KEYBOARD, 0, 4, 0};
    page_->SetKeyTable(table);
    page_->SyncLeftRightExchangeCheck();
    EXPECT_TRUE(Selected(L"left_right_key_exchange_checkbox")) << "neither order: left as it was";
    std::swap(table[0], table[1]);
    // Both functions are set again after the swap, so the table ends in the normal order, with 1
    // on the first entry and 2 on the second, and the check box is cleared.
    table[1].current = {0, KEYFUNC_MOUSE_BUTTON, 2, 0, 0};
    table[0].current = {0, KEYFUNC_MOUSE_BUTTON, 1, 0, 0};
    page_->SetKeyTable(table);
    page_->SyncLeftRightExchangeCheck();
    EXPECT_FALSE(Selected(L"left_right_key_exchange_checkbox"));
}

TEST_F(MouseSettingsPage, ProfileSyncCodes) {
    // Wired ID 11 makes the page use layout B, whose settings image is checked further down.
    Open(4, Sensor(0x3955, 50, 50, tolv::sim::SIM_MAX_DPI_POSITION), 11);
    ASSERT_EQ(page_->GetDpiStages().size(), 6u) << "the generic mouse's profile keeps six stages";
    const int before = page_->GetProfileData().GetActiveDpiStage();
    struct Case {
        const char* name;
        uint16_t code;
        uint8_t profile;
        int stage;
    };
    // The cases run in order on the same page, and each starts from the state the last one left.
    // In 0x1123 the last digit is profile 3 and the one before it stage 2. 0x1045 changes the
    // profile alone, 0x1203 changes nothing, and 0x11F1 sets profile 1 but ignores stage 15, as
    // there are six stages.
    const Case cases[] = {
        {"profile and stage", 0x1123, 3, 2},
        {"profile only", 0x1045, 5, 2},
        {"another kind of code", 0x1203, 5, 2},
        {"a stage the mouse has not", 0x11F1, 1, 2},
    };
    for (const Case& c : cases) {
        page_->ApplyProfileSyncCode(c.code);
        EXPECT_EQ(page_->GetDeviceProfileIndex(), c.profile) << c.name;
        EXPECT_EQ(page_->GetProfileData().GetActiveDpiStage(), c.stage) << c.name;
    }
    // Had the active stage already been 2 at the start, the first case could pass without any
    // change being made.
    EXPECT_NE(before, 2);
    // The new stage must also reach the settings image, since the next block is encoded from it.
    EXPECT_EQ(page_->GetSettingsImage(MouseBlockLayout::B)[MOUSE_BLOCK_ACTIVE_STAGE], 2);
    EXPECT_TRUE(Selected(L"dpi_option_item_2")) << "the page shows the new stage";

    // With the channel closed a code is ignored altogether: 0x1104 would otherwise choose profile
    // 4 and stage 0. The count of ApplyStateToUi() calls shows that the page was not redrawn from
    // its state either.
    page_->GetCommandChannel().SetOpened(false);
    const int applied = page_->applied;
    page_->ApplyProfileSyncCode(0x1104);
    EXPECT_EQ(page_->GetDeviceProfileIndex(), 1) << "the channel is closed";
    EXPECT_EQ(page_->applied, applied);
}

TEST_F(MouseSettingsPage, ADeviceReportingAStepOfZero) {
    Open(7, Sensor(0x3955, 0, 50, tolv::sim::SIM_MAX_DPI_POSITION));
    page_->ApplyStateToUi();
    Control(L"DPI_value_edit")->SetText(L"800");
    // A step of 0 is taken as 1, so 800 DPI is slider index 800.
    EXPECT_EQ(page_->GetDpiValueEditIndex(), 800);
    Control(L"DPI_edit_1")->SetText(L"800");
    // A stage index counts from the minimum, so the same 800 DPI gives 800 - 50 = 750.
    EXPECT_EQ(page_->GetDpiStageEditIndex(1), 750);
    // Stage 0's 8 steps of 1 DPI show the minimum, which reads back as its own index.
    EXPECT_EQ(Text(L"dpi_option_item_0"), L"50");
    EXPECT_EQ(page_->GetDpiItemIndex(0), 50);
}

// The settings tabs: an index beyond the pages selects the first page and its option.
TEST(MouseSettingsTabs, AnIndexBeyondThePagesSelectsTheFirst) {
    CControlFactory::GetInstance()->RegistControl(L"CQuandrelMouseDevice", &CQuandrelMouseDevice::CreateControl);
    // A small page is built by hand, with three options, one check box among them and four tab
    // pages. No profile or device is needed to test the choice of tabs.
    UiTestWindow window(
        L"<Window size=\"300,200\"><QuandrelMouseDevice name=\"page\"><VerticalLayout>"
        L"<HorizontalLayout name=\"mouse_option_layout\" height=\"20\">"
        L"<Option name=\"mouse_device_seting_option_0\" width=\"30\"/><Option name=\"mouse_device_seting_option_1\" width=\"30\"/>"
        L"<CheckBox name=\"mouse_device_seting_option_2\" width=\"30\"/><Option name=\"mouse_device_seting_option_3\" width=\"30\"/>"
        L"</HorizontalLayout><TabLayout name=\"mouse_device_seting_layout\">"
        L"<Control/><Control/><Control/><Control/></TabLayout></VerticalLayout></QuandrelMouseDevice></Window>");
    window.onCreateControl = [](const wchar_t* tag) -> CControlUI* {
        return std::wstring_view(tag) == L"QuandrelMouseDevice" ? new CQuandrelMouseDevice : nullptr;
    };
    ASSERT_TRUE(window.Open(300, 200));
    auto* page = dynamic_cast<CQuandrelMouseDevice*>(window.GetPaintManager().FindControl(L"page"));
    ASSERT_NE(page, nullptr);
    auto* tabs = dynamic_cast<CTabLayoutUI*>(window.GetPaintManager().FindControl(L"mouse_device_seting_layout"));
    auto option = [&](int i) {
        // The check box is found through the same cast as the options, because a check box is a
        // kind of option in this library. That is also why the page has to tell the two apart when
        // it clears the others.
        return dynamic_cast<COptionUI*>(
            window.GetPaintManager().FindControl((L"mouse_device_seting_option_" + std::to_wstring(i)).c_str()));
    };
    page->SelectSettingsTab(3);
    EXPECT_EQ(tabs->GetCurSel(), 3);
    EXPECT_TRUE(option(3)->IsSelected());
    option(2)->Selected(true, false);
    // There are pages 0 to 3, so 9 falls back to page 0. The options have no group in this layout,
    // so clearing option 3 is up to SelectSettingsTab(), and the check box selected just before
    // must stay as it is.
    page->SelectSettingsTab(9);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(option(0)->IsSelected());
    EXPECT_FALSE(option(3)->IsSelected());
    EXPECT_TRUE(option(2)->IsSelected()) << "a check box is no tab option";
}

}  // namespace

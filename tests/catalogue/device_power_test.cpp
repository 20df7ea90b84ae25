// The device bar's entry and the battery indicator built from their skin files: the entry's
// tab binding, the indicator's level bands and charging images, short and oversized reports,
// and that every image they name is in the skin.
#include "catalogue/device_power.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue_controls.h"
#include "catalogue/device_option.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/test_driver.h"

using namespace tolv::ui;

namespace {

// Looks in the skin folder of the source tree, so an image missing there is noticed even if a copy
// lies elsewhere. A folder of that name does not count.
bool SkinHas(const std::wstring& image) {
    return std::filesystem::is_regular_file(std::filesystem::path(TOLV_SOURCE_DIR) / "skin" / tolv::WideToUtf8(image));
}

class DeviceBarSkinTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration has to come before the window is opened. Without it the skin files' own
        // tags would not become catalogue controls, and the casts below would give null.
        RegisterCatalogueControls();
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        window_ = std::make_unique<UiTestWindow>(
            L"<Window size=\"600,300\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
            L"<VerticalLayout><HorizontalLayout name=\"device_select_layout\" height=\"90\">"
            L"<Include source=\"XML/CustomControlXML/DeviceOption.xml\"/>"
            L"<Include source=\"XML/CustomControlXML/DeviceOption.xml\"/></HorizontalLayout>"
            L"<TabLayout name=\"device_switch\" height=\"100\"><Control name=\"page_0\"/><Control name=\"page_1\"/>"
            L"<Control name=\"page_2\"/></TabLayout>"
            L"<TabLayout name=\"device_power_switch\" height=\"30\">"
            L"<Include source=\"XML/CustomControlXML/MpDevicePower.xml\"/></TabLayout></VerticalLayout></Window>");
        ASSERT_TRUE(window_->Open(600, 300));
        auto* bar = dynamic_cast<CContainerUI*>(Pm().FindControl(L"device_select_layout"));
        ASSERT_NE(bar, nullptr);
        ASSERT_EQ(bar->GetCount(), 2);
        for (int i = 0; i < 2; ++i) {
            entries_.push_back(dynamic_cast<CDeviceOptionUI*>(bar->GetItemAt(i)));
            // A fatal failure in SetUp keeps the test body from running, which is why the tests
            // use entries_ and power_ without checking them.
            ASSERT_NE(entries_.back(), nullptr);
        }
        auto* powers = dynamic_cast<CContainerUI*>(Pm().FindControl(L"device_power_switch"));
        ASSERT_NE(powers, nullptr);
        power_ = dynamic_cast<CMpDevicePowerUI*>(powers->GetItemAt(0));
        ASSERT_NE(power_, nullptr);
    }

    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    // Searches only beneath the indicator, so an equal name elsewhere in the window cannot be
    // returned.
    CControlUI* InPower(const wchar_t* name) { return Pm().FindSubControlByName(power_, name); }

    // Holds the window whose control tree entries_ and power_ point into. They own nothing.
    std::unique_ptr<UiTestWindow> window_;
    std::vector<CDeviceOptionUI*> entries_;
    CMpDevicePowerUI* power_ = nullptr;
};

TEST_F(DeviceBarSkinTest, SelectingAnEntryBringsItsBoundPageToTheFront) {
    auto* pages = dynamic_cast<CTabLayoutUI*>(Pm().FindControl(L"device_switch"));
    ASSERT_NE(pages, nullptr);
    for (int i = 0; i < 2; ++i) {
        entries_[i]->SetOptionGroup(L"tab_header_device");
        // Entry 0 gets page 2 and entry 1 gets page 1. A control that used its place in the bar in
        // place of the bound index would bring up the wrong page.
        entries_[i]->BindDeviceTab(L"device_switch", 2 - i);
        entries_[i]->SetVisible(true);
    }
    EXPECT_EQ(entries_[0]->GetDeviceTabIndex(), 2);
    EXPECT_EQ(entries_[0]->GetDeviceTabName(), L"device_switch");

    UiTestDriver driver(Pm());
    // Both entries come from the same skin file, so the name exists twice. This makes sure that
    // the click by name lands on the first entry.
    ASSERT_EQ(driver.Find(L"device_select"), Pm().FindSubControlByName(entries_[0], L"device_select"));
    ASSERT_TRUE(driver.Click(L"device_select"));
    EXPECT_EQ(pages->GetCurSel(), 2);
    EXPECT_TRUE(entries_[0]->IsSelected());
    // Selecting from code must switch the page just as a click does, and the shared option group
    // clears the other entry.
    entries_[1]->SetSelected(true);
    EXPECT_EQ(pages->GetCurSel(), 1);
    EXPECT_FALSE(entries_[0]->IsSelected());

    CDeviceOptionUI bare;  // no "device_select": nothing to bind
    bare.BindDeviceTab(L"device_switch", 1);
    EXPECT_EQ(bare.GetDeviceTabIndex(), -1);
    EXPECT_EQ(bare.GetDeviceTabName(), L"");
}

TEST_F(DeviceBarSkinTest, EveryKindsIconsAreInTheSkin) {
    // Eight kinds, two sub-kinds and four icons each make 64 lookups. The trace names the kind and
    // sub-kind of a missing file.
    for (int kind : {0, 1, 2, 3, 4, 5, 6, 7}) {
        for (int subKind : {0, 1}) {
            SCOPED_TRACE(std::to_string(kind) + "/" + std::to_string(subKind));
            entries_[0]->SetDeviceInfo({kind, subKind, L"mouse", L"mouse"});
            for (int which = 0; which < 4; ++which) EXPECT_TRUE(SkinHas(entries_[0]->GetIconPath(which)));
        }
    }
}

TEST_F(DeviceBarSkinTest, LevelBandsAndChargingImages) {
    struct Case {
        std::vector<uint8_t> report;
        const wchar_t* image;
    };
    // Byte 0 is the level and any non-zero byte 1 means charging; later bytes do not alter the
    // image. The upper end of a band belongs to it: 5 gives 1_5 and 6 gives 6_10, while 90 gives
    // 81_90. From 91 up, even at 255, the full image is used.
    const Case cases[] = {
        {{0, 0}, L"power/device_1_5_power.png"},
        {{5, 0}, L"power/device_1_5_power.png"},
        {{6, 0}, L"power/device_6_10_power.png"},
        {{20, 0}, L"power/device_11_20_power.png"},
        {{21, 0}, L"power/device_21_30_power.png"},
        {{55, 0, 9, 9}, L"power/device_51_60_power.png"},
        {{90, 0}, L"power/device_81_90_power.png"},
        {{91, 0}, L"power/device_100_power.png"},
        {{100, 0}, L"power/device_100_power.png"},
        {{255, 0}, L"power/device_100_power.png"},
        {{42, 1}, L"power/device_41_50_powering.png"},
        {{75, 7, 0, 0, 0, 0}, L"power/device_71_80_powering.png"},
        {{77}, L"power/device_71_80_power.png"},  // byte 1 missing: not charging
        {{}, L"power/device_1_5_power.png"},      // empty: level 0
    };
    CControlUI* status = InPower(L"device_power_status");
    ASSERT_NE(status, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(tolv::WideToUtf8(c.image));
        power_->SetPowerReport(c.report.data(), c.report.size());
        EXPECT_EQ(status->GetBkImage(), c.image);
        EXPECT_TRUE(SkinHas(c.image));
    }
    // Every band in both variants is drawn.
    for (int level = 0; level <= 100; ++level) {
        EXPECT_TRUE(SkinHas(PowerLevelImage(uint8_t(level), false)));
        EXPECT_TRUE(SkinHas(PowerLevelImage(uint8_t(level), true)));
    }
}

TEST_F(DeviceBarSkinTest, ReportIsKeptToItsBufferAndTheRestZeroed) {
    // Longer than the indicator's buffer. Byte 0 is 64, so the level falls in the 61 to 70 band,
    // and byte 1 is 0x33, not zero, so the charging variant is expected.
    std::vector<uint8_t> big(200, 0x33);
    big[0] = 64;
    power_->SetPowerReport(big.data(), big.size());
    EXPECT_EQ(power_->GetPowerReport()[63], 0x33);
    EXPECT_EQ(InPower(L"device_power_status")->GetBkImage(), L"power/device_61_70_powering.png");
    const uint8_t shorter[] = {30};
    power_->SetPowerReport(shorter, sizeof shorter);
    EXPECT_EQ(power_->GetPowerReport()[0], 30);
    // Nothing of the long report may linger. A leftover 0x33 in byte 1 would make a one-byte
    // report look like charging.
    for (size_t i = 1; i < POWER_REPORT_SIZE; ++i) ASSERT_EQ(power_->GetPowerReport()[i], 0) << i;
    // A null pointer counts as an empty report whatever length comes with it, so the level falls
    // to 0 and the lowest band is shown.
    power_->SetPowerReport(nullptr, 6);
    EXPECT_EQ(InPower(L"device_power_status")->GetBkImage(), L"power/device_1_5_power.png");

    CMpDevicePowerUI bare;  // no children: reports are kept, nothing is shown, nothing breaks
    bare.SetPowerReport(big.data(), big.size());
    bare.SetPowerLevel(50, 1);
    bare.ShowPowerLayout(1);
    EXPECT_EQ(bare.GetPowerReport()[0], 64);
}

TEST_F(DeviceBarSkinTest, BatteryAreaFollowsTheModel) {
    CControlUI* area = InPower(L"device_power_Layout");
    ASSERT_NE(area, nullptr);
    // The skin starts with the battery area hidden, so a model without a battery needs no call to
    // keep it out of sight.
    EXPECT_FALSE(area->IsVisible());
    power_->ShowPowerLayout(1);
    EXPECT_TRUE(area->IsVisible());
    power_->ShowPowerLayout(0);
    EXPECT_FALSE(area->IsVisible());
    power_->SetDeviceKind(2, 0);
    EXPECT_EQ(power_->GetDeviceKind(), 2);
    EXPECT_EQ(power_->GetClass(), L"MpDevicePower");
}

}  // namespace

// The mouse page's device picture as the light modes paint it: the generic mouse's page built
// from the real skin, its light kernels stepped on a manual clock to a fixed frame, the LED
// buttons painted by the page's render step and the window compared with its expected image
// (TOLV_UPDATE_EXPECTED=1 writes it anew). Also what the mouse's own render step paints:
// the logo button and the buttons that mirror LEDs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "devices/mouse/quandrel_mouse_device.h"
#include "panels/device_picture.h"
#include "panels/panel_controls.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/image_compare.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"
#include "tests/core/test_support.h"
#include "tests/devices/mouse_page_window.h"
#include "tests/support/scoped_env.h"

using namespace tolv::ui;
namespace fs = std::filesystem;

namespace {

class PictureMouse : public CQuandrelMouseDevice {
public:
    using CQuandrelMouseDevice::SetMouseLightState;
};

class MouseLightPictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        programDir_.emplace("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
        // The picture's corner of the page.
        window_ = OpenMousePageWindow<PictureMouse>(452, 496);
        ASSERT_NE(window_, nullptr);
        const CDuiString pageFile = L"XML\\DeviceXml\\mousedevice.xml";
        page_ = BuildMousePage<PictureMouse>(*window_, pageFile);
        ASSERT_NE(page_, nullptr);
        page_->SetPageSkinFile(pageFile);
        page_->SetKeyCount(11);
        page_->SetLedCount(15);
        page_->SetModelFolderName(L"mouse");
        page_->SetConfigIndex(1);
        page_->InitDevicePage();
        page_->GetLightState().SetClock(&clock_);
        page_->GetLightState().SeedRandom(5);
        page_->GetCommandChannel().SetOpened(true);
        Pm().UpdateLayout();
        dir_ = fs::temp_directory_path() / ("tolv_mouse_light_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override {
        window_.reset();
        programDir_.reset();
        if (!HasFailure()) fs::remove_all(dir_);
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    std::optional<ScopedEnv> programDir_;

    // The mode as a profile load leaves it: in the record and in the light state.
    void Select(uint8_t mode, uint8_t multiColor, uint8_t red, uint8_t green, uint8_t blue) {
        page_->SetLightParameters(uint32_t(mode) | 4u << 16 | 1u << 24,
                                  uint32_t(multiColor) | uint32_t(red) << 8 | uint32_t(green) << 16 |
                                      uint32_t(blue) << 24,
                                  0, 0);
        MouseLightSettings state;
        state.mode = mode;
        state.speed = 4;  // a step at every counted tick
        state.multiColor = multiColor;
        page_->SetMouseLightState(state);
        page_->ClearLightState();
        page_->GetLightState().TrailRing[0] = 1;
    }
    void Steps(int count) {
        const LightModeMap& map = page_->GetLightModeMap();
        LightTickCounter counter(map.counting, clock_.TickCount());
        for (int i = 0; i < count; ++i) {
            clock_.Advance(2);
            ASSERT_EQ(page_->RunLightPass(map, counter), LightPass::Stepped);
        }
    }
    void ExpectPicture(const char* name) {
        page_->RenderLights();
        const fs::path actual = dir_ / (std::string(name) + ".png");
        ASSERT_TRUE(Snapshot(*window_, actual, 0xFF0E0F11));
        const fs::path expected =
            fs::path(TOLV_SOURCE_DIR) / "tests/fixtures/mouse" / ("light_" + std::string(name) + "_expected.png");
        if (std::getenv("TOLV_UPDATE_EXPECTED")) fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
        // The LED glow is anti-aliased: a small tolerance.
        const TImageDiffResult r = ComparePngFiles(actual, expected, {12, 20}, dir_ / (std::string(name) + "_diff.png"));
        EXPECT_TRUE(r.match) << r.message << " (new image: " << actual << ")";
    }

    TestFolder data_;
    tolv::ManualClock clock_{{2024, 3, 7, 9, 5, 3, 7}, 1000};
    std::unique_ptr<UiTestWindow> window_;
    PictureMouse* page_ = nullptr;
    fs::path dir_;
};

// The colourful wave, 40 steps on: each row its own wheel colour, 7 entries apart.
TEST_F(MouseLightPictureTest, WaveAtStep40) {
    Select(MOUSE_LIGHT_WAVE, 1, 0, 0, 0);
    Steps(40);
    ExpectPicture("wave");
}

// The one-colour chase, 5 steps on: row 4 brightest, the rows before it fading.
TEST_F(MouseLightPictureTest, ChaseAtStep5) {
    Select(MOUSE_LIGHT_CHASE, 0, 255, 140, 0);
    Steps(5);
    ExpectPicture("chase");
}

// The colourful starlight 6 steps after the mouse reported it: every LED its own colour,
// fading.
TEST_F(MouseLightPictureTest, StarlightAtStep6) {
    Select(MOUSE_LIGHT_STARLIGHT, 1, 0, 0, 0);
    page_->RestartStarlight();
    Steps(6);
    ExpectPicture("starlight");
}

// The logo button shows the LED the page names; a button that mirrors an LED shows that LED,
// one beyond the page's LEDs shows none, a hidden one is left as it was.
TEST_F(MouseLightPictureTest, LogoAndMirrorButtonsShowTheirLeds) {
    auto* pages = dynamic_cast<CContainerUI*>(Pm().FindControl(L"device_switch"));
    CDialogBuilder builder;
    auto* page = dynamic_cast<CQuandrelMouseDevice*>(builder.Create(
        L"<QuandrelMouseDevice><TabLayout name=\"mouse_device_seting_layout\"><SelectPanel name=\"p\">"
        L"<DeviceKeyButton name=\"light_0\"/><DeviceKeyButton name=\"light_0_0\"/>"
        L"<DeviceKeyButton name=\"light_0_1\"/><DeviceKeyButton name=\"light_0_2\"/>"
        L"<DeviceKeyButton name=\"light_0_3\" visible=\"false\"/><DeviceKeyButton name=\"badge\" tooltip=\"logo\"/>"
        L"</SelectPanel></TabLayout></QuandrelMouseDevice>",
        nullptr, window_.get(), &Pm(), pages));
    ASSERT_NE(page, nullptr);
    dynamic_cast<CTabLayoutUI*>(pages)->SelectItem(page);  // hidden buttons are not painted
    page->SetPageSkinFile(L"inline");
    page->SetLedCount(2);
    page->InitDevicePage();
    const auto& mirrors = page->GetExtraLedButtons();
    ASSERT_EQ(mirrors.size(), 4u);
    ASSERT_NE(page->GetLogoButton(), nullptr);
    page->SetLedColor(0, MakeLedWord(1, 2, 3, 200));
    page->SetLedColor(1, MakeLedWord(4, 5, 6, 100));

    const uint32_t logoBefore = page->GetLogoButton()->GetLightColor();
    page->RenderLights();  // no logo LED named yet: the logo is left as it was
    EXPECT_EQ(page->GetLogoButton()->GetLightColor(), logoBefore);
    page->SetLogoLedIndex(1);
    page->RenderLights();
    EXPECT_EQ(mirrors[0]->GetLightColor(), ButtonColorWord(MakeLedWord(1, 2, 3, 0)));
    EXPECT_EQ(mirrors[0]->GetLightBrightness(), 200);
    EXPECT_EQ(mirrors[1]->GetLightBrightness(), 100);
    EXPECT_EQ(mirrors[2]->GetLightColor(), 0u);
    EXPECT_EQ(mirrors[2]->GetLightBrightness(), 0);
    EXPECT_EQ(mirrors[3]->GetLightColor(), 0xFFFFFFu);
    EXPECT_EQ(page->GetLogoButton()->GetLightColor(), ButtonColorWord(MakeLedWord(4, 5, 6, 0)));
    EXPECT_EQ(page->GetLogoButton()->GetLightBrightness(), 100);
    EXPECT_EQ(page->GetLedButtons()[0]->GetLightBrightness(), 200);  // then the base render
}

}  // namespace

// The keyboard page's binding of its picture and panels, its function tabs, its link state and
// the music mode's beat detection, on small pages built from skin text.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>

#include "devices/keyboard/quandrel_keyboard_device.h"
#include "macro/macro_control.h"
#include "panels/device_picture.h"
#include "panels/panel_controls.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "tests/core/test_support.h"
#include "tests/support/scoped_env.h"

namespace {

// The page as the skin creates it.
class BeatKeyboard : public CQuandrelKeyboardDevice {
public:
    // Ripple fronts marked in column 10 (key position 51 sits in row 2 of it).
    uint8_t BeatFronts() { return GetLightEffects().RipplePlanes[0][10]; }
};

class KeyboardPageBinding : public testing::Test {
protected:
    void SetUp() override {
        RegisterPanelControls();
        RegisterMacroControls();
        tolv::ui::CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        ASSERT_TRUE(tolv::ui::CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
        window_ = std::make_unique<tolv::ui::UiTestWindow>(
            L"<Window size=\"1200,600\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
            L"<TabLayout name=\"device_switch\"/></Window>");
        window_->onCreateControl = [](const wchar_t* tag) -> tolv::ui::CControlUI* {
            return std::wstring_view(tag) == L"QuandrelKeyboardDevice" ? new BeatKeyboard : nullptr;
        };
        ASSERT_TRUE(window_->Open(1200, 600));
    }

    // A page of the skin text, configured as the main window configures it.
    BeatKeyboard* Build(const std::wstring& skin, const wchar_t* pageFile, int keys, int leds, int model = 11) {
        auto& pm = window_->GetPaintManager();
        auto* pages = dynamic_cast<tolv::ui::CContainerUI*>(pm.FindControl(L"device_switch"));
        tolv::ui::CDialogBuilder builder;
        auto* page = dynamic_cast<BeatKeyboard*>(builder.Create(skin, nullptr, window_.get(), &pm, pages));
        EXPECT_NE(page, nullptr);
        if (!page) return nullptr;
        page->SetPageSkinFile(pageFile);
        page->SetMainWindow(window_->GetHWND());
        page->SetKeyCount(keys);
        page->SetLedCount(leds);
        page->SetModelIndex(model);
        page->SetModelFolderName(L"Mole");
        page->SetConfigIndex(0);
        page->SetLightConfigName(L"mirel_light");
        page->InitDevicePage();
        return page;
    }

    TestFolder data_;
    ScopedEnv programDir_{"TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR};
    std::unique_ptr<tolv::ui::UiTestWindow> window_;
};

constexpr const wchar_t* kSmallPage =
    L"<QuandrelKeyboardDevice><SelectPanel name=\"keyboard_device_key_light\">"
    L"<DeviceKeyButton name=\"key_5\" userdata=\"light_40\"/>"
    L"<DeviceKeyButton name=\"light_7\"/>"
    L"<DeviceKeyButton name=\"light_300\"/>"
    L"<DeviceKeyButton name=\"key_110\"/>"
    L"</SelectPanel></QuandrelKeyboardDevice>";

TEST_F(KeyboardPageBinding, ButtonsBindByNameAndUserData) {
    BeatKeyboard* page = Build(kSmallPage, L"small.xml", 170, 200);
    ASSERT_NE(page, nullptr);
    const auto& keys = page->GetKeyButtons();
    const auto& leds = page->GetLedButtons();
    ASSERT_NE(keys[5], nullptr);
    EXPECT_EQ(keys[5], leds[40]);  // key 5 by its name, LED 40 by its user data
    EXPECT_EQ(keys[5]->GetName(), L"key_5");
    EXPECT_EQ(leds[7]->GetName(), L"light_7");
    EXPECT_EQ(std::count_if(leds.begin(), leds.end(), [](auto* b) { return b != nullptr; }), 2);  // light_300 ignored
    EXPECT_EQ(page->GetSelectPanel(), page->FindControl([](tolv::ui::CControlUI* c) {
        return c->GetName() == L"keyboard_device_key_light";
    }));
}

TEST_F(KeyboardPageBinding, APageWithoutLayoutFileBindsNothing) {
    BeatKeyboard* page = Build(kSmallPage, L"", 170, 170);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetKeyCount(), 0);
    EXPECT_EQ(page->GetLedCount(), 0);
    EXPECT_TRUE(page->GetKeyButtons().empty());
    EXPECT_TRUE(page->GetLedButtons().empty());
    EXPECT_TRUE(page->GetRemoteKeyButtons().empty());
}

TEST_F(KeyboardPageBinding, OnlyTheLightingAndKeyTabsTouchKey110) {
    BeatKeyboard* page = Build(L"XML\\DeviceXml\\Mole.xml", L"XML\\DeviceXml\\Mole.xml", 170, 170);
    ASSERT_NE(page, nullptr);
    CDeviceKeyButtonUI* key = page->GetKeyButtons()[KEYBOARD_LIGHT_TAB_KEY];
    ASSERT_NE(key, nullptr);
    page->SwitchFunctionTab(FUNCTION_TAB_LIGHTING);
    EXPECT_TRUE(key->IsEnabled());
    page->SwitchFunctionTab(FUNCTION_TAB_DPI);
    EXPECT_TRUE(key->IsEnabled());
    page->SwitchFunctionTab(FUNCTION_TAB_KEYS);
    EXPECT_FALSE(key->IsEnabled());
    page->SwitchFunctionTab(FUNCTION_TAB_DPI);
    EXPECT_FALSE(key->IsEnabled());
    // The skin's panels are bound, and a wired keyboard with no channel is not online.
    EXPECT_NE(page->GetLightControlItem(), nullptr);
    EXPECT_NE(page->GetKeySetPanel(), nullptr);
    EXPECT_NE(page->GetMacroPanel(), nullptr);
    EXPECT_FALSE(page->IsWirelessOnline());
    EXPECT_EQ(page->IsKeySetPanelVisible(), 0);
}

TEST_F(KeyboardPageBinding, MusicBeatsAccumulateToARipple) {
    BeatKeyboard* page = Build(kSmallPage, L"small.xml", 170, 170);
    ASSERT_NE(page, nullptr);
    LightInfo light{};
    light.mode = KB_LIGHT_MUSIC;
    const auto words = light.ToWords();
    page->SetLightParameters(words[0], words[1], words[2], words[3]);
    AudioLightInfo audio{};
    audio.audioMode = 2;
    const auto a = audio.ToWords();
    page->SetAudioLightInfo(a[0], a[1], 0);
    CQuandrelKeyboardDevice::ResetSpectrumAccumulator();

    std::array<int, KEYBOARD_SPECTRUM_LEVELS> levels{};
    page->FeedAudioSpectrum(levels.data(), 25);  // silence: every v is 600, the mean 600, adds 0
    EXPECT_EQ(CQuandrelKeyboardDevice::GetSpectrumAccumulator(), 0);
    levels.fill(2000);  // v = 0 each: adds 25
    page->FeedAudioSpectrum(levels.data(), 25);
    EXPECT_EQ(CQuandrelKeyboardDevice::GetSpectrumAccumulator(), 25);
    levels.fill(4000);  // v below 0 counts as 500: mean 500 adds 25 - 20 = 5
    page->FeedAudioSpectrum(levels.data(), 25);
    EXPECT_EQ(CQuandrelKeyboardDevice::GetSpectrumAccumulator(), 30);
    EXPECT_EQ(page->BeatFronts(), 0);
    levels.fill(2000);
    page->FeedAudioSpectrum(levels.data(), 25);  // 55
    page->FeedAudioSpectrum(levels.data(), 25);  // 80 > 70: a beat, and the count starts over
    EXPECT_EQ(page->BeatFronts(), 0x04);
    EXPECT_EQ(CQuandrelKeyboardDevice::GetSpectrumAccumulator(), 0);
    // Levels far beyond any real program's are taken without overflow.
    levels.fill(std::numeric_limits<int>::min());
    page->FeedAudioSpectrum(levels.data(), 25);
    EXPECT_EQ(page->GetSpectrumLevels()[0], 0);  // taken and cleared in the ripple sub-mode
    // Outside the ripple sub-mode the levels are only kept.
    audio.audioMode = 1;
    const auto b = audio.ToWords();
    page->SetAudioLightInfo(b[0], b[1], 0);
    levels.fill(7);
    page->FeedAudioSpectrum(levels.data(), 25);
    EXPECT_EQ(page->GetSpectrumLevels()[24], 7);
}

}  // namespace

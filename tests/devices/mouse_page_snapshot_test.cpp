// Pictures of the whole mouse page on each of its function pages, as the profile header's
// operation tabs choose them, with the state of the model's default profile; and the keys page
// with a key selected, the key-assignment panel beside the narrowed page.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "devices/mouse/quandrel_mouse_device.h"
#include "panels/device_profile.h"
#include "platform/ui/image_compare.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"
#include "tests/core/test_support.h"
#include "tests/devices/mouse_page_window.h"
#include "tests/support/scoped_env.h"

using namespace tolv::ui;
namespace fs = std::filesystem;

namespace {

struct TabCase {
    const char* name;
    int tab;
};

// Builds one configured mouse page for a test and connects no device to it, so a picture shows
// what the profile and the page itself supply. The tab cases and the selected-key case share this
// set-up.
class MousePageSnapshot : public ::testing::TestWithParam<TabCase> {
protected:
    void SetUp() override {
        programDir_.emplace("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
        window_ = OpenMousePageWindow<CQuandrelMouseDevice>(1200, 640);
        ASSERT_NE(window_, nullptr);
        const CDuiString pageFile = L"XML\\DeviceXml\\mousedevice.xml";
        page_ = BuildMousePage<CQuandrelMouseDevice>(*window_, pageFile);
        ASSERT_NE(page_, nullptr);
        page_->SetPageSkinFile(pageFile);
        page_->SetKeyCount(11);
        page_->SetLedCount(15);
        page_->SetModelIndex(9);
        page_->SetModelFolderName(L"mouse");
        page_->SetConfigIndex(1);
        page_->SetLightConfigName(L"mirel_light");
        // The model, the counts, the folder and the light configuration are set before
        // InitDevicePage(). The profile is loaded after it, and ApplyStateToUi() comes last so
        // that the controls show what was loaded.
        page_->InitDevicePage();
        page_->ReloadProfile();
        page_->ApplyStateToUi();
        dir_ = data_.Path() / "pictures";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The window goes first, while TOLV_PROGRAM_DIR is still set. page_ is a plain pointer
        // into the window's controls and must not be used after this.
        window_.reset();
        programDir_.reset();
    }

    void ExpectPicture(const std::string& name) {
        // Choosing a tab or a key can change which controls show and how wide they are, so the
        // layout is settled before the picture is taken.
        window_->GetPaintManager().UpdateLayout();
        const fs::path actual = dir_ / (name + ".png");
        ASSERT_TRUE(Snapshot(*window_, actual, 0xFF0E0F11));
        const fs::path expected = fs::path(TOLV_SOURCE_DIR) / "tests/fixtures/mouse" / ("page_" + name + "_expected.png");
        // Setting the variable, even to an empty value, overwrites the expected picture, and the
        // comparison below then runs against a copy of the picture just taken.
        if (std::getenv("TOLV_UPDATE_EXPECTED")) fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
        const TImageDiffResult r = ComparePngFiles(actual, expected, {12, 20}, dir_ / (name + "_diff.png"));
        EXPECT_TRUE(r.match) << r.message;
    }

    TestFolder data_;
    ScopedEnvFolder config_{"TOLV_CONFIG_HOME"};
    std::optional<ScopedEnv> programDir_;
    std::unique_ptr<UiTestWindow> window_;
    CQuandrelMouseDevice* page_ = nullptr;
    fs::path dir_;
};

// As the main window handles a click on an operation tab.
void ChooseTab(CQuandrelMouseDevice& page, int tab) {
    // The page switches first, then its header marks the tab. A page without a header still
    // switches.
    page.SwitchFunctionTab(tab);
    auto* pm = page.GetManager();
    if (auto* header = dynamic_cast<CDeviceProfileUI*>(pm->FindSubControlByName(&page, L"DeviceProfileItem")))
        header->SelectOperationTab(tab);
}

TEST_P(MousePageSnapshot, Tab) {
    ChooseTab(*page_, GetParam().tab);
    ExpectPicture(GetParam().name);
}

// The case name ends the test's name and also picks the picture, so it must be unique and use
// characters GoogleTest accepts: "quay" is compared with page_quay_expected.png.
INSTANTIATE_TEST_SUITE_P(Tabs, MousePageSnapshot,
                         ::testing::Values(TabCase{"keys", FUNCTION_TAB_KEYS}, TabCase{"dpi", FUNCTION_TAB_DPI},
                                           TabCase{"macros", FUNCTION_TAB_MACROS},
                                           TabCase{"performance", FUNCTION_TAB_OTHER},
                                           TabCase{"quay", FUNCTION_TAB_QUAY}, TabCase{"about", FUNCTION_TAB_ABOUT},
                                           TabCase{"lighting", FUNCTION_TAB_LIGHTING},
                                           TabCase{"profiles", FUNCTION_TAB_PROFILES},
                                           TabCase{"system", FUNCTION_TAB_SYSTEM}),
                         [](const auto& info) { return std::string(info.param.name); });

// This is a plain test on the parameterized fixture, so it has no parameter: it must not call
// GetParam() and names its picture itself.
TEST_F(MousePageSnapshot, KeySelected) {
    ChooseTab(*page_, FUNCTION_TAB_KEYS);
    page_->SelectKey(0);
    ExpectPicture("key_selected");
}

}  // namespace

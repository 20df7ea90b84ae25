// The mouse page's binding of its buttons and panels, the state it shows, and the key and
// light-zone selection on its picture, on the program's skin and on small pages that show a
// naming rule.
#include <gtest/gtest.h>

#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_control.h"
#include "panels/device_picture.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "platform/ui/controls.h"
#include "tests/devices/mouse_page_fixture.h"

using namespace tolv::ui;

namespace {

// Checks how the mouse page binds controls from its skin and how key and light-zone selection
// change them. MousePageBinding opens the program's own page for a given model number, calls the
// page's selection methods and reads the outcome from the controls. Tests that need the key table
// or the shown state call ReloadProfile first. MouseButtonNames further down builds tiny pages
// from markup, so that one naming rule at a time decides what is bound.
class MousePageBinding : public testing::Test, protected mousepage::MousePageFixture {
protected:
    void TearDown() override { TearDownPage(); }
    CDeviceKeyButtonUI* Key(int i) { return page_->GetKeyButtons().at(size_t(i)); }
    bool Highlighted(CDeviceKeyButtonUI* b) { return !b->IsKeySetImageHidden(); }
    bool KeySetShown() { return Control(L"KeySetUI")->IsVisible(); }
};

TEST_F(MousePageBinding, TheProgramsPageBindsEveryPanelAndOpensOnTheKeysTab) {
    OpenPage(9);
    EXPECT_NE(page_->GetKeySetPanel(), nullptr);
    EXPECT_NE(page_->GetMacroPanel(), nullptr);
    EXPECT_NE(page_->GetShootPanel(), nullptr);
    EXPECT_NE(page_->GetLightControlItem(), nullptr);
    EXPECT_NE(page_->GetConfigControlItem(), nullptr);
    ASSERT_EQ(page_->GetQuayControls().size(), 61u);
    // The quay list has 61 places whether or not controls were found, so its size proves nothing
    // and each entry is checked for null.
    for (size_t k = 0; k < 61; ++k) EXPECT_NE(page_->GetQuayControls()[k], nullptr) << k;
    EXPECT_EQ(page_->GetKeyButtons().size(), 11u);
    EXPECT_NE(page_->GetLogoButton(), nullptr);
    // The header created the model's profile list: the page names its selected profile.
    auto* header = Control<CDeviceProfileUI>(L"DeviceProfileItem");
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(header->GetSelectedProfileUUID().empty());
    EXPECT_TRUE(Control<COptionUI>(L"key_Op_tab")->IsSelected());
    EXPECT_EQ(Control<CTabLayoutUI>(L"device_function_switch")->GetCurSel(), 0);
    EXPECT_EQ(page_->GetFunctionTab(), FUNCTION_TAB_KEYS);
    EXPECT_FALSE(KeySetShown());
    EXPECT_EQ(page_->IsKeySetPanelVisible(), 0);
}

TEST_F(MousePageBinding, TheQuayPageShowsForItsModelsOnly) {
    const struct {
        int model;
        bool shown;
    } cases[] = {{8, false}, {9, true}, {25, false}, {37, true}, {38, false}};
    for (const auto& c : cases) {
        OpenPage(c.model);
        page_->SwitchFunctionTab(FUNCTION_TAB_QUAY);
        auto* quays = Control(L"quay_layout");
        ASSERT_NE(quays, nullptr);
        EXPECT_EQ(quays->IsVisible(), c.shown) << c.model;
        // Each model gets a new page, so the tab chosen for one cannot carry over to the next.
        // TearDown calls this once more after the loop, so a second call on a closed page has to
        // be harmless.
        TearDownPage();
    }
}

TEST_F(MousePageBinding, SelectingAKeyShowsTheKeySetPanelAndASecondSelectionHidesIt) {
    OpenPage(9);
    page_->ReloadProfile();
    // Key 3 is used below, and a key outside the table would show the panel without being marked,
    // so the table needs at least four entries.
    ASSERT_GE(page_->GetKeyTable().size(), 4u);
    page_->SelectKey(3);
    EXPECT_TRUE(Highlighted(Key(3)));
    EXPECT_EQ(Key(3)->IsKeySelected(), 1);
    EXPECT_FALSE(Highlighted(Key(2)));
    EXPECT_TRUE(KeySetShown());
    EXPECT_FALSE(Control(L"DeviceProfileItem")->IsVisible());
    // The page gives up 405 of its 1200 units of width while the panel is shown, and the profile
    // header is hidden for the same time.
    EXPECT_EQ(Control(L"ms_device")->GetFixedWidth(), 795);

    // Another key takes the highlight.
    page_->SelectKey(1);
    EXPECT_FALSE(Highlighted(Key(3)));
    EXPECT_EQ(Key(3)->IsKeySelected(), 0);
    EXPECT_TRUE(Highlighted(Key(1)));
    EXPECT_TRUE(KeySetShown());

    // The same key again: no highlight, the panel hidden, the page at its full width.
    page_->SelectKey(1);
    EXPECT_FALSE(Highlighted(Key(1)));
    EXPECT_EQ(Key(1)->IsKeySelected(), 0);
    EXPECT_FALSE(KeySetShown());
    EXPECT_TRUE(Control(L"DeviceProfileItem")->IsVisible());
    EXPECT_EQ(Control(L"ms_device")->GetFixedWidth(), 1200);
    // Switching the highlight off does not forget the key: the index stays 1, so the selected key
    // alone does not tell whether the panel is open.
    EXPECT_EQ(page_->GetSelectedKey(), 1);

    // A key outside the table shows the panel but marks nothing.
    page_->SelectKey(40);
    EXPECT_TRUE(KeySetShown());
    for (CDeviceKeyButtonUI* b : page_->GetKeyButtons()) EXPECT_EQ(b->IsKeySelected(), 0);

    page_->SelectKey(2);
    // Closing hides the panel and clears the marks of all buttons, whereas ResetKeySelection below
    // clears the highlight but leaves the panel open.
    page_->CloseKeySetPanel();
    EXPECT_FALSE(KeySetShown());
    for (CDeviceKeyButtonUI* b : page_->GetKeyButtons()) {
        EXPECT_FALSE(Highlighted(b));
        EXPECT_EQ(b->IsKeyUnsetImageHidden(), 1);
        EXPECT_EQ(b->IsKeySelected(), 0);
    }
    page_->SelectKey(0);
    page_->ResetKeySelection();
    EXPECT_FALSE(Highlighted(Key(0)));
    EXPECT_TRUE(KeySetShown());  // a reset keeps the panel
}

// Zones differ from keys on a second selection: the highlight image stays and only the selected
// mark is switched off. Choosing another zone moves the highlight, here from quay 4 to quay 60,
// the last of the 61.
TEST_F(MousePageBinding, ALightZoneHighlightsItsQuayAndItsMarkToggles) {
    OpenPage(9);
    auto quay = [&](size_t k) { return dynamic_cast<CDeviceKeyButtonUI*>(page_->GetQuayControls().at(k)); };
    page_->SelectLightZone(4);
    EXPECT_FALSE(quay(4)->IsKeySetImageHidden());
    EXPECT_EQ(quay(4)->IsKeySelected(), 1);
    EXPECT_EQ(quay(5)->IsKeySetImageHidden(), 1);
    page_->SelectLightZone(4);
    EXPECT_FALSE(quay(4)->IsKeySetImageHidden());
    EXPECT_EQ(quay(4)->IsKeySelected(), 0);
    page_->SelectLightZone(60);
    EXPECT_EQ(quay(4)->IsKeySetImageHidden(), 1);
    EXPECT_EQ(quay(60)->IsKeySelected(), 1);
    // A zone without a quay control changes no control.
    page_->SelectLightZone(61);
    EXPECT_EQ(quay(60)->IsKeySelected(), 1);
}

TEST_F(MousePageBinding, ShownStateChecksTheMacroRecordDelay) {
    OpenPage(9);
    page_->ReloadProfile();
    // Runs after the profile is loaded, as it copies the page's state into the controls; the check
    // box is read only then.
    page_->ApplyStateToUi();
    ASSERT_NE(page_->GetMacroPanel(), nullptr);
    auto* delay = Control<COptionUI>(L"macro_redio_delay_checkbox");
    ASSERT_NE(delay, nullptr);
    EXPECT_TRUE(delay->IsSelected());
}

// Small pages for the naming rules of the picture's buttons.
class MouseButtonNames : public testing::Test {
protected:
    void SetUp() override {
        programDir_.emplace("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
        window_ = OpenMousePageWindow<CQuandrelMouseDevice>(600, 400);
        ASSERT_NE(window_, nullptr);
    }
    // The window and its page are destroyed before the program directory is restored, so the page
    // never outlives the setting it was built with.
    void TearDown() override {
        window_.reset();
        programDir_.reset();
    }
    // Wraps the given buttons in the nesting the page expects: ms_device, then the settings tab
    // layout, then a SelectPanel. The counts are set before InitDevicePage because they size the
    // lists the names index into; 11 keys and 15 LEDs leave room for key_3 and light_5. It returns
    // null if the page could not be built, so callers assert on the result.
    CQuandrelMouseDevice* Build(const std::wstring& buttons) {
        auto* page = BuildMousePage<CQuandrelMouseDevice>(
            *window_, L"<QuandrelMouseDevice><VerticalLayout name=\"ms_device\"><TabLayout "
                      L"name=\"mouse_device_seting_layout\"><SelectPanel name=\"picture\">" +
                          buttons + L"</SelectPanel></TabLayout></VerticalLayout></QuandrelMouseDevice>");
        if (!page) return nullptr;
        page->SetPageSkinFile(L"page.xml");
        page->SetKeyCount(11);
        page->SetLedCount(15);
        page->SetModelFolderName(L"mouse");
        page->InitDevicePage();
        return page;
    }
    TestFolder data_;
    std::optional<ScopedEnv> programDir_;
    std::unique_ptr<UiTestWindow> window_;
};

// The name key_3 fills key slot 3 and the user data light_5 fills LED slot 5, both with the same
// button. The logo button is found by its tooltip, which is why its name can be anything.
TEST_F(MouseButtonNames, KeyNameAndLightUserDataBindOneButtonTwice) {
    CQuandrelMouseDevice* page = Build(
        L"<DeviceKeyButton name=\"key_3\" userdata=\"light_5\"/><DeviceKeyButton name=\"light_0_7\"/>"
        L"<DeviceKeyButton name=\"other\" tooltip=\"LOGO\"/>");
    ASSERT_NE(page, nullptr);
    CDeviceKeyButtonUI* key = page->GetKeyButtons().at(3);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->GetName(), L"key_3");
    EXPECT_EQ(page->GetLedButtons().at(5), key);
    EXPECT_EQ(key->GetLightBrightness(), 255);
    // A mirrored LED beyond an empty list is appended as its first entry.
    ASSERT_EQ(page->GetExtraLedButtons().size(), 1u);
    EXPECT_EQ(page->GetExtraLedButtons()[0]->GetName(), L"light_0_7");
    ASSERT_NE(page->GetLogoButton(), nullptr);
    EXPECT_EQ(page->GetLogoButton()->GetName(), L"other");
    // No panels on this page: nothing else bound, the quay list all empty.
    EXPECT_EQ(page->GetKeySetPanel(), nullptr);
    ASSERT_EQ(page->GetQuayControls().size(), 61u);
    EXPECT_EQ(page->GetQuayControls()[0], nullptr);
}

// The tab layout's only child is a plain VerticalLayout, so binding stops early. The KeySetControl
// stays unbound although it is on the page, and the quay list is empty instead of holding 61 null
// entries as in the test above.
TEST_F(MouseButtonNames, APageWithoutASelectPanelBindsNoPanel) {
    auto* page = BuildMousePage<CQuandrelMouseDevice>(
        *window_, L"<QuandrelMouseDevice><TabLayout name=\"mouse_device_seting_layout\"><VerticalLayout/></TabLayout>"
                  L"<KeySetControl name=\"KeySetControlItem\"/></QuandrelMouseDevice>");
    ASSERT_NE(page, nullptr);
    page->SetPageSkinFile(L"page.xml");
    page->InitDevicePage();
    EXPECT_EQ(page->GetKeySetPanel(), nullptr);
    EXPECT_TRUE(page->GetQuayControls().empty());
}

}  // namespace

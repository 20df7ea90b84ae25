// The mouse key-info list: the text chosen for a table of key functions, and on the generic
// mouse's page built from the real skin the key buttons' texts and tooltips, the rows of
// "device_setkeyinfo_list" and the logo tooltip.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "devices/mouse/mouse_key_info.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "panels/device_picture.h"
#include "panels/panel_controls.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/list.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "tests/core/test_support.h"
#include "tests/devices/mouse_page_window.h"
#include "tests/support/scoped_env.h"

using namespace tolv::ui;
namespace fs = std::filesystem;

namespace {

// Marks what was translated, so a test sees which texts went through the language files.
CDuiString Marked(std::wstring_view key) { return L"[" + CDuiString(key) + L"]"; }

struct InfoCase {
    const char* name;
    KeyFunction fn;
    const wchar_t* text;  // empty: no text, the key keeps what it showed
};

// Leaves the identifier at 0, as the text depends on the type and the parameters alone.
KeyFunction Fn(uint8_t type, uint8_t p1 = 0, uint8_t p2 = 0, uint8_t p3 = 0) { return {0, type, p1, p2, p3}; }

TEST(MouseKeyInfoText, TextOfEachFunction) {
    // Macro keys pick their name by index, so indexes 0 to 2 are valid here.
    const std::vector<CDuiString> macros = {L"reload", L"burst", L"combo"};
    // Brackets in an expected text show that it passed through the translation callback. For 0x20,
    // 0x01, 0x04 the modifier and the key are translated separately and joined by "+". A macro's
    // name, which the user chose, and the text for unknown types must come back without brackets.
    const InfoCase cases[] = {
        {"modifier and key", Fn(0x20, 0x01, 0x04), L"[keyboard_key_LCtrl]+[keyboard_key_A]"},
        {"a shortcut row", Fn(0x20, 0x10, 0x12, 1), L"[custem_open]"},
        {"keyboard nothing", Fn(0x20, 0, 0), L"[com_key_nothing]"},
        {"nothing", Fn(0x00, 0, 0), L"[com_key_nothing]"},
        {"a plain key", Fn(0x20, 0, 0x2C), L"[keyboard_key_Space]"},
        {"type 0 with a usage names the key", Fn(0x00, 0, 0x04), L"[keyboard_key_A]"},
        {"a modifier alone", Fn(0x20, 0x80, 0), L"[keyboard_key_RWin]"},
        // Not every plain key of the table joined by "+".
        {"an unknown usage without modifier", Fn(0x20, 0, 0x99), L""},
        {"right button by its bit", Fn(0x10, 0x02), L"[mouse_key_right]"},
        {"an unknown button", Fn(0x10, 0x40), L""},
        {"left swing of the mouse", Fn(0x16, 1), L"[mouse_key_left_Swing]"},
        {"DPI shift", Fn(0x16, 0), L"[mouse_key_DPI_shift]"},
        {"horizontal swing right", Fn(0x11, 0x37, 0x85), L"[mouse_key_right_Swing]"},
        {"horizontal swing left", Fn(0x11, 0x37, 0x05), L"[mouse_key_left_Swing]"},
        {"vertical swing down of the page", Fn(0x12, 0x37, 0xFB), L"[mouse_key_down_Swing]"},
        {"wheel down of the table", Fn(0x12, 0xFF, 0), L"[mouse_key_down_Swing]"},
        {"wheel up of the table", Fn(0x12, 0x01, 0), L"[mouse_key_up_Swing]"},
        {"DPI cycle", Fn(0x13, 3), L"[mouse_key_DPI_loop]"},
        {"an unknown DPI step", Fn(0x13, 7), L""},
        {"fire", Fn(0x14, 0x50, 2), L"[mouse_key_fire_key]"},
        {"office function of the mouse", Fn(0x22, 0, 5), L"[custem_cut]"},
        {"show window", Fn(0x23), L"[show_window]"},
        {"volume up", Fn(0x30, 0xE9, 0), L"[media_vol_add]"},
        {"wake up", Fn(0x40, 0x04), L"[system_wake_up]"},
        {"a macro by its name, untranslated", Fn(0x70, 1, 0), L"burst"},
        {"a repeated macro", Fn(0x71, 2, 9), L"combo"},
        {"a macro past the list", Fn(0x70, 4, 0), L""},
        {"gun 3", Fn(0x72, 2), L"[gun_3_txt]"},
        {"a gun past the list", Fn(0x72, 4), L""},
        {"smart key", Fn(0xA0, 0x02), L"[mouse_key_smart_key]"},
        {"game-mode key from the keyboard table", Fn(0xA0, 0x1B), L"[keyboard_key_GM]"},
        {"pointer move keeps its text", Fn(0x15, 1), L""},
        {"no shortcut keeps its text", Fn(0xB0), L""},
        {"type 0x60 keeps its text", Fn(0x60), L""},
        {"an unknown type", Fn(0x99), L"关闭"},
        {"an M key has no mouse page", Fn(0xD0, 0xA2, 1), L"关闭"},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both sides are converted to UTF-8 so that a mismatch prints as readable text.
        EXPECT_EQ(tolv::WideToUtf8(MouseKeyInfoText(c.fn, macros, &Marked)), tolv::WideToUtf8(c.text));
    }
}

// Makes the setter for the light state public, so a test can choose a light mode without a device.
class KeyInfoMouse : public CQuandrelMouseDevice {
public:
    using CQuandrelMouseDevice::SetMouseLightState;
};

class MouseKeyInfoPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before the window opens, because the skin and the language files are
        // looked up under this directory.
        programDir_.emplace("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
        window_ = OpenMousePageWindow<KeyInfoMouse>(1200, 460);
        ASSERT_NE(window_, nullptr);
    }
    void TearDown() override {
        // The window goes first, so that its controls are destroyed while the program directory is
        // still in place.
        window_.reset();
        programDir_.reset();
    }
    // The skin may be the path of a skin file or the XML text itself; the tests use both.
    void Build(const CDuiString& skin, int keyCount) {
        page_ = BuildMousePage<KeyInfoMouse>(*window_, skin);
        ASSERT_NE(page_, nullptr);
        page_->SetPageSkinFile(L"mousedevice.xml");
        page_->SetKeyCount(keyCount);
        page_->SetLedCount(15);
        page_->SetModelFolderName(L"mouse");
        page_->SetConfigIndex(0);
        // Comes after the setters because the page is set up from the skin, the key count and the
        // folder name given above. The layout is updated afterwards so that the controls have
        // their final places.
        page_->InitDevicePage();
        Pm().UpdateLayout();
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    CDeviceKeyButtonUI* Key(int i) { return page_->GetKeyButtons().at(static_cast<size_t>(i)); }
    // Looked up anew on each call and null when the skin has no such list or it is not a
    // container.
    CContainerUI* List() { return dynamic_cast<CContainerUI*>(Pm().FindControl(L"device_setkeyinfo_list")); }
    // Label 0 of a row is the key's name, label 1 its function. A missing row gives a marker text,
    // so the comparison fails with a message instead of dereferencing null.
    CDuiString RowText(int row, int label) {
        auto* r = dynamic_cast<CContainerUI*>(List()->GetItemAt(row));
        return r ? r->GetItemAt(label)->GetText() : L"<no row>";
    }
    // Two effects in the first inner array, so "sunrise" has index 0 and "ocean" index 1 in the
    // user's list.
    void WriteUserLights() {
        const fs::path folder = data_.Path() / "Tolv" / "mouse";
        fs::create_directories(folder);
        std::ofstream(folder / "mirel_light.config")
            << R"({"LightInfo": [[{"LightName": "sunrise"}, {"LightName": "ocean"}]]})";
    }

    TestFolder data_;
    std::optional<ScopedEnv> programDir_;
    std::unique_ptr<UiTestWindow> window_;
    // Null until a test calls Build(), which each test on this fixture does first.
    KeyInfoMouse* page_ = nullptr;
};

// Gives each key the same function as current and as default. A test that needs the two to differ
// changes the defaults afterwards.
std::vector<KeyEntry> Keys(std::initializer_list<KeyFunction> current) {
    std::vector<KeyEntry> keys;
    for (const KeyFunction& fn : current) keys.push_back({fn, fn});
    return keys;
}

TEST_F(MouseKeyInfoPage, ButtonsAndRowsShowEachKeysFunction) {
    Build(L"XML\\DeviceXml\\mousedevice.xml", 11);
    ASSERT_NE(List(), nullptr);
    // The keys tab, where the list lives.
    auto* tabs = dynamic_cast<CTabLayoutUI*>(Pm().FindControl(L"device_function_switch"));
    ASSERT_NE(tabs, nullptr);
    tabs->SelectItem(0);
    ASSERT_GE(page_->GetKeyButtons().size(), 4u);
    // Key 2 keeps what it showed: pointer moves give no text.
    Key(2)->SetText(L"before");
    // Four functions for a page of eleven keys, so just the first four can produce rows. The third
    // gives no text on purpose.
    page_->SetKeyTable(Keys({Fn(0x10, 0x01), Fn(0x20, 0x01, 0x04), Fn(0x15, 1), Fn(0x30, 0xE9, 0)}));
    page_->FillKeyInfoList();

    EXPECT_EQ(Key(0)->GetText(), L"Left button");
    EXPECT_EQ(Key(0)->GetToolTip(), L"Left button");
    // The tooltip's title is the key's own name and its text the function assigned to it. Key 1 is
    // the right button and now plays Left Ctrl+A, so the two differ.
    EXPECT_EQ(Key(1)->GetUserToolTipTitle(), L"Right button");
    EXPECT_EQ(Key(1)->GetUserToolTipText(), L"Left Ctrl+A");
    EXPECT_EQ(Key(2)->GetText(), L"before");
    EXPECT_EQ(Key(3)->GetText(), L"Volume up");
    // The picture's buttons are too small for their texts: the skin does not draw them.
    EXPECT_EQ(Key(0)->GetTextColor() >> 24, 0u);
    // The top byte of the colour is its opacity; zero means fully transparent.
    EXPECT_EQ(Key(0)->GetDisabledTextColor() >> 24, 0u);

    // One row per key up to the last with a text; rows of keys without one stay hidden.
    ASSERT_EQ(List()->GetCount(), 4);
    EXPECT_EQ(RowText(0, 0), L"Left button");
    EXPECT_EQ(RowText(0, 1), L"Left button");
    EXPECT_EQ(RowText(1, 1), L"Left Ctrl+A");
    EXPECT_EQ(RowText(3, 0), L"Forward button");
    EXPECT_TRUE(List()->GetItemAt(0)->IsVisible());
    // The row for key 2 exists although the key has no text. Were it left out, the rows after it
    // would no longer match their key's index.
    EXPECT_FALSE(List()->GetItemAt(2)->IsVisible());
    EXPECT_FALSE(List()->GetItemAt(2)->IsSelfEnabled());
    auto* row = dynamic_cast<CContainerUI*>(List()->GetItemAt(1));
    auto* name = dynamic_cast<CLabelUI*>(row->GetItemAt(0));
    auto* function = dynamic_cast<CLabelUI*>(row->GetItemAt(1));
    EXPECT_EQ(row->GetFixedHeight(), 25);
    EXPECT_EQ(name->GetFixedWidth(), 200);
    EXPECT_EQ(name->GetTextColor(), 0xFFFFFFFFu);
    EXPECT_EQ(function->GetFixedWidth(), 180);
    EXPECT_EQ(function->GetTextColor(), 0xFF0099FFu);
    EXPECT_TRUE(function->GetTextStyle() & 0x8000);

    // A rebuild starts the list afresh from the key table.
    page_->SetKeyTable(Keys({Fn(0x99)}));
    // Filling again must remove the four earlier rows first, otherwise the single key of the new
    // table would be appended to them.
    page_->FillKeyInfoList();
    ASSERT_EQ(List()->GetCount(), 1);
    EXPECT_EQ(Key(0)->GetText(), L"关闭");
}

TEST_F(MouseKeyInfoPage, MacroKeysAndTheMacroList) {
    Build(L"XML\\DeviceXml\\mousedevice.xml", 11);
    const fs::path folder = data_.Path() / "Tolv" / "mouse";
    fs::create_directories(folder);
    std::ofstream(folder / "macro.config") << R"({"MacroInfo": [{"MacroName": "reload"}, {"MacroName": "burst"},
                                                               {"MacroName": "combo"}]})";
    // The file was written after the page was built, so the names have to be loaded before the
    // list can show them.
    page_->LoadNameLists();
    Key(1)->SetText(L"before");
    // Index 2 is the third macro, "combo". Index 4 lies past the list and gives no text, so key 1
    // keeps "before".
    page_->SetKeyTable(Keys({Fn(0x70, 2, 0), Fn(0x70, 4, 0)}));
    page_->FillKeyInfoList();
    EXPECT_EQ(Key(0)->GetText(), L"combo");
    EXPECT_EQ(Key(1)->GetText(), L"before");

    // With the list gone the macro keys get their defaults back, and the list shows them.
    fs::remove(folder / "macro.config");
    std::vector<KeyEntry> keys = Keys({Fn(0x70, 2, 0)});
    // The default has to differ from the macro here, because Keys() sets both alike and the key
    // would otherwise fall back to the same missing macro.
    keys[0].defaults = Fn(0x10, 0x04);
    page_->SetKeyTable(keys);
    // Notices that the index is gone, restores the default function and refreshes the texts
    // itself; no further FillKeyInfoList() call is needed.
    page_->FixMacroReferences();
    EXPECT_EQ(Key(0)->GetText(), L"Middle button");
}

TEST_F(MouseKeyInfoPage, LogoTooltipNamesTheLightMode) {
    WriteUserLights();
    Build(L"XML\\DeviceXml\\mousedevice.xml", 11);
    CDeviceKeyButtonUI* logo = page_->GetLogoButton();
    ASSERT_NE(logo, nullptr);
    page_->LoadNameLists();
    MouseLightSettings state;
    // The user's effects begin at mode 12, so mode 13 is index 1 of that list, "ocean".
    state.mode = 13;
    page_->SetMouseLightState(state);
    // Filling the list also refreshes the logo's tooltip. The later steps change just the mode and
    // call UpdateLogoToolTip() directly.
    page_->FillKeyInfoList();
    EXPECT_EQ(logo->GetUserToolTipTitle(), L"Logo");
    EXPECT_EQ(logo->GetUserToolTipText(), L"Lighting\nEffect: ocean");

    // A default mode is named by its translated name; one past the user list by nothing.
    ASSERT_FALSE(page_->GetDefaultLightNames().empty());
    state.mode = 0;
    page_->SetMouseLightState(state);
    page_->UpdateLogoToolTip();
    // Takes the expected name from the same resources the page uses, so the test does not depend
    // on the wording of the first effect.
    const CDuiString first = CResourceManager::GetInstance().GetText(page_->GetDefaultLightNames()[0], L"Label");
    EXPECT_EQ(logo->GetUserToolTipText(), L"Lighting\nEffect: " + first);
    // Mode 20 would be index 8 of a list of two. The label stays and the name after it is empty.
    state.mode = 20;
    page_->SetMouseLightState(state);
    page_->UpdateLogoToolTip();
    EXPECT_EQ(logo->GetUserToolTipText(), L"Lighting\nEffect: ");
}

// More buttons than named keys: the others get their text under no name.
TEST_F(MouseKeyInfoPage, ButtonsBeyondTheNamedKeys) {
    // Fifteen buttons in a row, one every 20 pixels and 16 wide, named key_0 to key_14 so that the
    // page finds them by index.
    CDuiString buttons;
    for (int i = 0; i < 15; ++i) {
        buttons += L"<DeviceKeyButton name=\"key_" + std::to_wstring(i) + L"\" float=\"true\" pos=\"" +
                   std::to_wstring(i * 20) + L",0," + std::to_wstring(i * 20 + 16) + L",16\"/>";
    }
    Build(L"<QuandrelMouseDevice><VerticalLayout><Label name=\"text_test\" visible=\"false\"/>"
          L"<TabLayout name=\"mouse_device_seting_layout\"><SelectPanel>" + buttons +
              L"</SelectPanel></TabLayout><List name=\"device_setkeyinfo_list\"/></VerticalLayout></QuandrelMouseDevice>",
          15);
    ASSERT_EQ(page_->GetKeyButtons().size(), 15u);
    // The same function for all keys, "DPI up", so differences between the tooltips can come just
    // from the keys' names.
    std::vector<KeyEntry> keys(15, KeyEntry{Fn(0x13, 1), Fn(0x13, 1)});
    page_->SetKeyTable(keys);
    page_->FillKeyInfoList();
    EXPECT_EQ(Key(12)->GetUserToolTipTitle(), L"Wheel right");
    // Key 14 has no name, which leaves the title empty but does not keep the key from getting its
    // text or its row.
    EXPECT_EQ(Key(14)->GetUserToolTipTitle(), L"");
    EXPECT_EQ(Key(14)->GetText(), L"DPI up");
    EXPECT_EQ(List()->GetCount(), 15);
    // A key index past the buttons changes nothing.
    page_->SetKeyInfoText(40, L"x");
    EXPECT_EQ(List()->GetCount(), 15);
}

}  // namespace

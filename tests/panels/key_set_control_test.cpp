// The key-assignment panel built from the program's skin: every function page round-trips a
// table of functions through decoding and encoding, pages filled in by control name encode
// their functions, the macro rows (duplicates, removal, the types from "macro.config"), the
// binding calls, a skin that lacks controls, and snapshots of three function pages.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/hid_device_id.h"
#include "panels/key_function.h"
#include "panels/key_set_control.h"
#include "platform/base/text.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/test_driver.h"
#include "tests/core/test_support.h"
#include "tests/panels/key_test_support.h"
#include "tests/panels/panel_test_window.h"

using namespace tolv::ui;

namespace {

// The style the main window's skin gives the macro rows.
const std::wstring kMacroRowStyle =
    L"<Style name=\"macro_option_style\" value=\"font=&quot;1&quot; textcolor=&quot;#FFD6DCE4&quot; "
    L"selectedbkcolor=&quot;#FF3A9BDC&quot;\"/>";

std::wstring PanelSkin(const std::wstring& inside = L"<Include source=\"XML/CustomControlXML/KeySetControl.xml\"/>") {
    return L"<Window size=\"600,470\"><Font id=\"1\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>" + kMacroRowStyle +
           L"<HorizontalLayout><KeySetControl name=\"KeySetControlItem\">" + inside +
           L"</KeySetControl></HorizontalLayout></Window>";
}

KeyFunction Fn(uint8_t type, uint8_t p1 = 0, uint8_t p2 = 0, uint8_t p3 = 0) { return {7, type, p1, p2, p3}; }

// The default function of the key the tests select: the right button.
const KeyFunction kDefault{7, 0x10, 0x02, 0, 0};

class KeySetPanel : public ::testing::Test {
protected:
    void SetUp() override {
        // Three macros; the second plays a number of times.
        std::ofstream(folder_.Path() / "macro.config")
            << R"({"MacroInfo": [{"MacroName": "reload", "Guid": "2024_01_01_00_00_00_001", "MacroType": 0},
                                 {"MacroName": "burst", "Guid": "2024_01_01_00_00_00_002", "MacroType": 4},
                                 {"MacroName": "combo", "Guid": "2024_01_01_00_00_00_003", "MacroType": 2}]})";
        Open(PanelSkin(), DEVICE_KIND_MOUSE);
    }
    void Open(const std::wstring& skin, int kind) {
        window_ = OpenPanelWindow(skin, 600, 470);
        ASSERT_NE(window_, nullptr);
        panel_ = dynamic_cast<CKeySetControlUI*>(Pm().FindControl(L"KeySetControlItem"));
        ASSERT_NE(panel_, nullptr);
        // The device page's binding.
        panel_->SetMacroFolder(folder_.Wide("") );
        panel_->InitControls();
        panel_->SetDeviceKind(kind);
        panel_->ShowKeySetLayout(false);
        panel_->SetOwnerHwnd(window_->GetHWND());
        panel_->ResetControls();
        panel_->ShowMouseKeyOptions(true, true);
        panel_->SetMacroNames({L"reload", L"burst", L"combo"});
        Pm().UpdateLayout();
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    UiTestDriver& Driver() { return window_->Driver(); }
    template <class T>
    T* As(const wchar_t* name) {
        return dynamic_cast<T*>(Pm().FindControl(name));
    }
    bool Selected(const wchar_t* name) {
        auto* option = As<COptionUI>(name);
        return option && option->IsSelected();
    }
    bool Shown(const wchar_t* name) {
        CControlUI* c = Pm().FindControl(name);
        return c && c->IsVisible();
    }
    // What the main window does when a page check box is clicked.
    void CheckPage(int page) {
        ASSERT_TRUE(Driver().Click(L"keyset_function_CheckBox_" + std::to_wstring(page)));
        panel_->ResetControls();
        panel_->SelectFunctionPage(page, true);
        Pm().UpdateLayout();
    }
    // What the main window does when an item of the function combo is picked.
    void PickPage(int page) {
        ASSERT_TRUE(Driver().Select(L"keyset_function_combo", panel_->FindFunctionItem(page)));
        panel_->SelectFunctionTab(panel_->GetFunctionItemId(panel_->GetSelectedFunctionItem()));
        Pm().UpdateLayout();
    }

    TestFolder folder_;
    std::unique_ptr<UiTestWindow> window_;
    CKeySetControlUI* panel_ = nullptr;
};

// ---- round trips ----

struct RoundTrip {
    const char* name;
    KeyFunction fn;
    int page;
};

TEST_F(KeySetPanel, EveryPageRoundTripsThroughDecodeAndEncode) {
    const RoundTrip cases[] = {
        {"left button", Fn(0x10, 0x01), KEYSET_PAGE_MOUSE_KEY},
        {"back button", Fn(0x10, 0x08), KEYSET_PAGE_MOUSE_KEY},
        {"mouse extra swing", Fn(0x16, 0x02), KEYSET_PAGE_MOUSE_KEY},
        {"wheel up of the table", Fn(0x12, 0x01), KEYSET_PAGE_MOUSE_KEY},
        {"wheel down of the table", Fn(0x12, 0xFF), KEYSET_PAGE_MOUSE_KEY},
        {"keyboard like", Fn(0x22, 0x03), KEYSET_PAGE_MOUSE_KEY},
        {"horizontal swing right", Fn(0x11, 0x37, 0x85), KEYSET_PAGE_SWING_HORIZONTAL},
        {"horizontal swing left", Fn(0x11, 0xF0, 0x7F), KEYSET_PAGE_SWING_HORIZONTAL},
        {"DPI cycle", Fn(0x13, 3), KEYSET_PAGE_DPI},
        {"fire", Fn(0x14, 0x78, 0x02), KEYSET_PAGE_FIRE},
        {"plain key", Fn(0x20, 0, 0x04), KEYSET_PAGE_KEYBOARD},
        {"shift and Z", Fn(0x20, 0x02, 0x1D), KEYSET_PAGE_KEYBOARD},
        {"right Win and F12", Fn(0x20, 0x80, 0x45), KEYSET_PAGE_KEYBOARD},
        {"plain key after a modified one", Fn(0x20, 0, 0x2C), KEYSET_PAGE_KEYBOARD},
        {"volume up", Fn(0x30, 0xE9, 0x00), KEYSET_PAGE_MEDIA},
        {"browser search", Fn(0x30, 0x21, 0x02), KEYSET_PAGE_MEDIA},
        {"sleep", Fn(0x40, 0x02), KEYSET_PAGE_SYSTEM},
        {"macro played once", Fn(0x70, 0, 0), KEYSET_PAGE_MACRO},
        {"macro of type 2", Fn(0x70, 2, 2), KEYSET_PAGE_MACRO},
        {"macro played 9 times", Fn(0x71, 1, 9), KEYSET_PAGE_MACRO},
        {"gun 3", Fn(0x72, 3), KEYSET_PAGE_GUN},
        {"shortcut: paste", Fn(0x20, 0x10, 0x19, 1), KEYSET_PAGE_SHORTCUT},
        {"shortcut: magnify", Fn(0x20, 0x10, 0x2E, 1), KEYSET_PAGE_SHORTCUT},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(c.name);
        panel_->ShowKeySetLayout(true);
        panel_->SetKeyFunction({c.fn, kDefault});
        EXPECT_EQ(panel_->GetSelectedFunctionPage(), c.page);
        EXPECT_TRUE(Shown((L"function_switch_" + std::to_wstring(c.page)).c_str()));
        EXPECT_EQ(panel_->GetFunctionItemId(panel_->GetSelectedFunctionItem()), c.page);
        EXPECT_EQ(Shown(L"key_fictitious_keyboard"), c.page == KEYSET_PAGE_KEYBOARD);
        const KeyEntry out = panel_->EncodeKeyFunction();
        EXPECT_TRUE(SameFunction(out.current, c.fn)) << Describe(out.current);
        EXPECT_TRUE(SameFunction(out.defaults, kDefault));
    }
}

// The default page, no page at all and a function no page shows.
TEST_F(KeySetPanel, DefaultPagesAndFunctionsWithoutAPage) {
    panel_->SetKeyFunction({Fn(0x00), kDefault});
    EXPECT_EQ(panel_->GetSelectedFunctionPage(), KEYSET_PAGE_DEFAULT);
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, kDefault));

    // No page checked: the default function.
    panel_->SetKeyFunction({Fn(0x13, 1), kDefault});
    panel_->ResetControls();
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, kDefault));

    // An M key has no page on this panel: the controls stay as they were, the body too.
    panel_->SetKeyFunction({Fn(0x40, 0x04), kDefault});
    panel_->DecodeKeyFunction(KeyFunctionCode(Fn(0xD0, 0xA2, 2)), KeyFunctionArgument(Fn(0xD0, 0xA2, 2)));
    EXPECT_EQ(panel_->GetSelectedFunctionPage(), KEYSET_PAGE_SYSTEM);
    EXPECT_EQ(panel_->GetSelectedSystemOption(), 2);
    EXPECT_TRUE(Shown(L"keyset_layout"));
}

// The default shown, the current kept until a save on page 0 takes it.
TEST_F(KeySetPanel, DefaultShownWithoutReplacingCurrent) {
    const KeyFunction media = Fn(0x30, 0xCD, 0x00);
    panel_->SetKeyFunction({media, kDefault});
    panel_->ShowDefaultKeyFunction();
    EXPECT_EQ(panel_->GetSelectedMouseKeyOption(), 2);
    EXPECT_TRUE(SameFunction(panel_->GetKeyEntry().current, media));
    panel_->ShowCurrentKeyFunction();
    EXPECT_EQ(panel_->GetSelectedMediaOption(), 1);
    panel_->SelectFunctionPage(KEYSET_PAGE_DEFAULT, true);
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, kDefault));
}

// ---- pages filled in by control name ----

TEST_F(KeySetPanel, PagesFilledInByControlName) {
    // The wheel page, which decoding never shows: down 5 times, delay 3, speed 7.
    PickPage(KEYSET_PAGE_SWING_VERTICAL);
    CheckPage(KEYSET_PAGE_SWING_VERTICAL);
    ASSERT_TRUE(Driver().Select(L"keyset_mousewheel_combo", 1));
    ASSERT_TRUE(Driver().Type(L"keyset_mousewheel_num_edit", L"5"));
    ASSERT_TRUE(Driver().Type(L"keyset_mousewheel_delay_edit", L"3"));
    ASSERT_TRUE(Driver().Type(L"keyset_mousewheel_speed_edit", L"7"));
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, {0, 0x12, 0x37, 0xFB, 0})) << Describe(panel_->GetKeyEntry().current);

    // The horizontal swing: delay and speed keep their low four bits.
    PickPage(KEYSET_PAGE_SWING_HORIZONTAL);
    CheckPage(KEYSET_PAGE_SWING_HORIZONTAL);
    ASSERT_TRUE(Driver().Select(L"keyset_mouseswing_combo", 1));
    ASSERT_TRUE(Driver().Type(L"keyset_mouseswing_num_edit", L"5"));
    panel_->SetPageEditText(KeySetEdit::SwingDelay, L"19");
    panel_->SetPageEditText(KeySetEdit::SwingSpeed, L"18");
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, {0, 0x11, 0x32, 0x85, 0}));

    // The media page: a click on an option.
    PickPage(KEYSET_PAGE_MEDIA);
    CheckPage(KEYSET_PAGE_MEDIA);
    ASSERT_TRUE(Driver().Click(L"media_key_7"));
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, {0, 0x30, 0xE2, 0x00, 0}));

    // Fire: the reset's values, as the user finds them.
    PickPage(KEYSET_PAGE_FIRE);
    CheckPage(KEYSET_PAGE_FIRE);
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, {0, 0x14, 50, 2, 0}));

    // The keyboard page: the captured key stays, the lowest modifier counts, an emptied key
    // text leaves only the modifier.
    panel_->SetCurrentKeyFunction(KeyFunctionCode({0, 0x20, 0, 0x04, 0}), 0x04);
    PickPage(KEYSET_PAGE_KEYBOARD);
    CheckPage(KEYSET_PAGE_KEYBOARD);
    panel_->SetKeyboardKeyText(L"keyboard_key_A");
    ASSERT_TRUE(Driver().Click(L"key_ComBox_check_5"));
    ASSERT_TRUE(Driver().Click(L"key_ComBox_check_2"));
    EXPECT_EQ(panel_->GetKeyboardKeyText(), L"A");
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, {0, 0x20, 0x02, 0x04, 0}));
    EXPECT_TRUE(Shown(L"key_fictitious_keyboard"));
    panel_->SetKeyboardKeyText(L"");
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, {0, 0x20, 0x02, 0x00, 0}));
}

// ---- macro rows ----

TEST_F(KeySetPanel, MacroRowsFollowTheCallsAndListDuplicates) {
    ASSERT_EQ(panel_->GetMacroOptionCount(), 3);
    COptionUI* first = panel_->GetMacroOptionRow(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), L"macro_option_item_0");
    EXPECT_EQ(first->GetTag(), 1u);
    EXPECT_EQ(first->GetGroup(), L"macro_option_item");
    EXPECT_EQ(first->GetFixedHeight(), 30);
    EXPECT_EQ(first->GetFixedWidth(), 244);
    EXPECT_EQ(first->GetPadding().top, 6);
    EXPECT_EQ(panel_->GetMacroOptionRow(1)->GetPadding().top, 0);
    EXPECT_EQ(panel_->GetMacroOptionRow(2)->GetTag(), 3u);

    // A second listing appends every macro again.
    panel_->SetMacroNames({L"reload", L"burst", L"combo"});
    ASSERT_EQ(panel_->GetMacroOptionCount(), 6);
    EXPECT_EQ(panel_->GetMacroOptionRow(4)->GetText(), L"burst");

    // After a removal the next row's name repeats the last row's: rows go by position.
    panel_->RemoveMacroOptionAt(1);
    panel_->AddMacroOption(L"new");
    ASSERT_EQ(panel_->GetMacroOptionCount(), 6);
    EXPECT_EQ(panel_->GetMacroOptionRow(4)->GetName(), L"macro_option_item_5");
    EXPECT_EQ(panel_->GetMacroOptionRow(5)->GetName(), L"macro_option_item_5");
    panel_->SetMacroOptionText(5, L"");
    panel_->SetMacroOptionText(-1, L"x");
    panel_->SetMacroOptionText(5, L"renamed");
    EXPECT_EQ(panel_->GetMacroOptionRow(5)->GetText(), L"renamed");
    panel_->RemoveMacroOptionAt(-1);
    panel_->RemoveMacroOptionAt(40);
    EXPECT_EQ(panel_->GetMacroOptionCount(), 6);
}

TEST_F(KeySetPanel, MacroPageEncodesTheRowsMacro) {
    // No row chosen reads row 0.
    EXPECT_EQ(panel_->GetSelectedMacroType(), 0);
    panel_->SelectMacroOptionRow(1);
    EXPECT_EQ(panel_->GetSelectedMacroType(), 4);
    EXPECT_EQ(As<COptionUI>(L"macro_option")->GetText(), L"burst");

    // The user opens the list and picks the third macro.
    PickPage(KEYSET_PAGE_MACRO);
    CheckPage(KEYSET_PAGE_MACRO);
    panel_->ShowMacroOptionList(true);
    Pm().UpdateLayout();
    EXPECT_TRUE(Shown(L"macro_option_list_layout"));
    ASSERT_TRUE(Driver().Click(L"macro_option_item_2"));
    panel_->SetMacroOptionTitle(panel_->GetMacroOptionRow(2)->GetText());
    EXPECT_FALSE(Shown(L"macro_option_list_layout"));
    EXPECT_EQ(panel_->GetSelectedMacroOptionRow(), 2);
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, {0, 0x70, 2, 2, 0}));

    // The repeated macro takes its count from the cycle edit.
    panel_->SelectMacroOptionRow(1);
    panel_->SetPageEditText(KeySetEdit::MacroCycle, L"300");
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, {0, 0x71, 1, 300 & 0xFF, 0}));
}

TEST_F(KeySetPanel, MacroRowsWithoutAMacroKeepTheCurrentFunction) {
    // A duplicate row beyond the macros of "macro.config" names no macro on the device.
    panel_->SetMacroNames({L"reload", L"burst", L"combo"});
    const KeyFunction gun = Fn(0x72, 1);
    panel_->SetKeyFunction({gun, kDefault});
    panel_->SelectFunctionPage(KEYSET_PAGE_MACRO, true);
    panel_->SelectMacroOptionRow(4);
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, gun)) << Describe(panel_->GetKeyEntry().current);

    // A function pointing past the rows selects none and no playback item.
    panel_->DecodeKeyFunction(KeyFunctionCode(Fn(0x70, 9, 1)), KeyFunctionArgument(Fn(0x70, 9, 1)));
    EXPECT_EQ(panel_->GetSelectedFunctionPage(), KEYSET_PAGE_MACRO);
    for (int n = 0; n < panel_->GetMacroOptionCount(); ++n) EXPECT_FALSE(panel_->GetMacroOptionRow(n)->IsSelected());
    EXPECT_EQ(panel_->GetPageComboItem(KeySetCombo::MacroOver), -1);

    // An empty list keeps the current function too.
    std::filesystem::remove(folder_.Path() / "macro.config");
    for (int n = panel_->GetMacroOptionCount(); n > 0; --n) panel_->RemoveMacroOptionAt(0);
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, gun));
    EXPECT_EQ(panel_->GetSelectedMacroType(), 0);
}

// ---- binding and state ----

TEST_F(KeySetPanel, BindingResetAndLanguage) {
    // The reset's resting values.
    EXPECT_EQ(panel_->GetPageEditText(KeySetEdit::FireInterval), L"50");
    EXPECT_EQ(panel_->GetPageEditText(KeySetEdit::FireCount), L"2");
    EXPECT_EQ(panel_->GetPageEditText(KeySetEdit::MacroCycle), L"1");
    EXPECT_EQ(panel_->GetPageComboItem(KeySetCombo::Gun), 0);
    for (const wchar_t* older : {L"keyset_mousekey_combo", L"keyset_mousedpi_combo", L"keyset_media_combo",
                                 L"keyset_system_combo", L"keyset_macro_combo", L"keyset_combokey_combo"}) {
        ASSERT_NE(As<CComboUI>(older), nullptr) << older;
        EXPECT_EQ(As<CComboUI>(older)->GetCurSel(), 0) << older;
        EXPECT_FALSE(Shown(older)) << older;
    }
    EXPECT_EQ(As<COptionUI>(L"macro_option")->GetText(), L"Select the recorded macro here");
    for (int page = 0; page < KEYSET_PAGE_COUNT; ++page) EXPECT_FALSE(Shown((L"function_switch_" + std::to_wstring(page)).c_str()));

    // The swing page's edits survive a reset.
    panel_->SetPageEditText(KeySetEdit::SwingCount, L"12");
    panel_->ResetControls();
    EXPECT_EQ(panel_->GetPageEditText(KeySetEdit::SwingCount), L"12");

    panel_->SetLanguageIndex(2);
    EXPECT_EQ(As<COptionUI>(L"macro_option")->GetText(), L"Выберите записанный макрос");
    EXPECT_EQ(As<COptionUI>(L"macro_option")->GetToolTip(), L"Выберите записанный макрос");
    panel_->SetLanguageIndex(0);
    EXPECT_EQ(As<COptionUI>(L"macro_option")->GetText(), L"这里选择已录制的宏");
    panel_->SetLanguageIndex(5);
    EXPECT_EQ(As<COptionUI>(L"macro_option")->GetText(), L"Select the recorded macro here");

    // The extra mouse-key options follow the model.
    panel_->SelectFunctionPage(KEYSET_PAGE_MOUSE_KEY, true);
    EXPECT_TRUE(As<CControlUI>(L"mouse_key_5")->IsVisible());
    panel_->ShowMouseKeyOptions(false, true);
    EXPECT_FALSE(As<CControlUI>(L"mouse_key_6")->IsVisible());
    EXPECT_TRUE(As<CControlUI>(L"mouse_key_11")->IsVisible());

    panel_->EnableSaveButtons(false);
    EXPECT_FALSE(As<CControlUI>(L"key_butt_keysave")->IsEnabled());
    EXPECT_FALSE(As<CControlUI>(L"key_butt_prosave")->IsEnabled());
    EXPECT_TRUE(As<CControlUI>(L"key_butt_keydefalut")->IsEnabled());
}

// A keyboard hides the DPI and gun items, yet a DPI function still finds and shows them.
TEST_F(KeySetPanel, KeyboardPanelHidesDpiAndGunItems) {
    Open(PanelSkin(), DEVICE_KIND_KEYBOARD);
    auto* combo = As<CComboUI>(L"keyset_function_combo");
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->GetItemAt(panel_->FindFunctionItem(KEYSET_PAGE_DPI))->IsVisible());
    EXPECT_FALSE(combo->GetItemAt(panel_->FindFunctionItem(KEYSET_PAGE_GUN))->IsVisible());
    EXPECT_TRUE(combo->GetItemAt(panel_->FindFunctionItem(KEYSET_PAGE_MEDIA))->IsVisible());
    panel_->SetKeyFunction({Fn(0x13, 2), kDefault});
    EXPECT_EQ(panel_->GetFunctionItemId(panel_->GetSelectedFunctionItem()), KEYSET_PAGE_DPI);
    EXPECT_EQ(panel_->GetSelectedDpiOption(), 1);
    // On a keyboard a mouse extra function shows as wheel down.
    panel_->SetKeyFunction({Fn(0x16, 1), kDefault});
    EXPECT_EQ(panel_->GetSelectedMouseKeyOption(), 8);
}

// Two panels in one window keep their own choices.
TEST_F(KeySetPanel, PanelsOfTwoPagesKeepTheirOwnOptions) {
    const std::wstring include = L"<Include source=\"XML/CustomControlXML/KeySetControl.xml\"/>";
    window_ = OpenPanelWindow(
        L"<Window size=\"1200,470\"><Font id=\"1\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
        L"<HorizontalLayout><KeySetControl name=\"a\">" + include + L"</KeySetControl><KeySetControl name=\"b\">" +
            include + L"</KeySetControl></HorizontalLayout></Window>",
        1200, 470);
    ASSERT_NE(window_, nullptr);
    auto* a = dynamic_cast<CKeySetControlUI*>(Pm().FindControl(L"a"));
    auto* b = dynamic_cast<CKeySetControlUI*>(Pm().FindControl(L"b"));
    ASSERT_TRUE(a && b);
    a->InitControls();
    b->InitControls();
    a->SetKeyFunction({Fn(0x30, 0xB5, 0), kDefault});
    b->SetKeyFunction({Fn(0x30, 0xB6, 0), kDefault});
    EXPECT_EQ(a->GetSelectedMediaOption(), 4);
    EXPECT_EQ(b->GetSelectedMediaOption(), 3);
}

// A skin without the panel's parts: every operation skips what is missing.
TEST_F(KeySetPanel, MissingControlsAreSkipped) {
    Open(PanelSkin(L"<VerticalLayout/>"), DEVICE_KIND_MOUSE);
    EXPECT_EQ(panel_->GetMacroOptionCount(), 0);
    panel_->SetKeyFunction({Fn(0x20, 0x02, 0x04), kDefault});
    EXPECT_EQ(panel_->GetSelectedFunctionPage(), 0);
    EXPECT_EQ(panel_->GetSelectedModifierCheck(), -1);
    EXPECT_EQ(panel_->GetSelectedMacroOptionRow(), 0);
    EXPECT_EQ(panel_->FindFunctionItem(KEYSET_PAGE_DPI), -1);
    EXPECT_EQ(panel_->GetKeyboardKeyText(), L"");
    EXPECT_TRUE(SameFunction(panel_->EncodeKeyFunction().current, kDefault));
    panel_->SelectMacroOptionRow(0);
    panel_->ShowMacroOptionList(true);
    panel_->EnableSaveButtons(false);
}

// ---- snapshots ----

TEST_F(KeySetPanel, SnapshotMouseKeyPage) {
    panel_->SetKeyFunction({Fn(0x10, 0x04), kDefault});
    Pm().UpdateLayout();
    ExpectPanelSnapshot(*window_, "keyset_panel_mouse_key");
}

TEST_F(KeySetPanel, SnapshotKeyboardPage) {
    panel_->SetKeyFunction({Fn(0x20, 0x01, 0x06), kDefault});
    Pm().UpdateLayout();
    ExpectPanelSnapshot(*window_, "keyset_panel_keyboard");
}

TEST_F(KeySetPanel, SnapshotMacroPage) {
    panel_->SetKeyFunction({Fn(0x71, 1, 5), kDefault});
    panel_->ShowMacroOptionList(true);
    Pm().UpdateLayout();
    ExpectPanelSnapshot(*window_, "keyset_panel_macro");
}

}  // namespace

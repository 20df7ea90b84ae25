// The kit driven through windows built from the fixture skins: notifications, option
// groups, combos, edits, sliders, modal windows, menus, timers, languages, removal.
#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/list.h"
#include "platform/ui/menu.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

// Writes through pointers into finished stack frames are caught too (the modal run's result).
extern "C" const char* __asan_default_options() { return "detect_stack_use_after_return=1"; }

namespace tolv::ui {
namespace {

class UiKitTest : public ::testing::Test {
protected:
    void SetUp() override {
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/tests/fixtures/ui/");
        ASSERT_TRUE(CResourceManager::GetInstance().LoadResource(L"res.xml"));
        ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"lan_en.xml"));
        Reopen();
    }
    void Reopen() {
        window_ = std::make_unique<UiTestWindow>(L"XML_MAIN");
        window_->onCreateControl = [](const wchar_t*) -> CControlUI* { return nullptr; };
        ASSERT_TRUE(window_->Open());
    }
    void Send(UINT msg, POINT pt) { window_->SendMessage(msg, 0, MakeLParam(pt.x, pt.y)); }
    void TearDown() override {
        window_.reset();
        CResourceManager::GetInstance().Release();
    }
    UiTestDriver& D() { return window_->Driver(); }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    template <class T>
    T* Get(const wchar_t* name) {
        return dynamic_cast<T*>(Pm().FindControl(name));
    }

    ManualClock clock_;
    ScopedClock scoped_{clock_};
    std::unique_ptr<UiTestWindow> window_;
};

TEST_F(UiKitTest, BuildsEveryKindFromTheSkin) {
    const std::pair<const wchar_t*, const wchar_t*> kinds[] = {
        {L"root", L"VerticalLayout"}, {L"title", L"Label"},     {L"bar", L"HorizontalLayout"},
        {L"okbtn", L"Button"},        {L"op_0", L"Option"},     {L"check", L"CheckBox"},
        {L"num_edit", L"Edit"},       {L"slider", L"Slider"},   {L"progress", L"Progress"},
        {L"combo", L"Combo"},         {L"c1", L"ListLabelElement"}, {L"tabs", L"TabLayout"},
        {L"page0", L"Text"},          {L"palette", L"ColorPalette"}, {L"list", L"List"},
        {L"float_box", L"Control"},
    };
    for (const auto& [name, cls] : kinds) {
        CControlUI* c = Pm().FindControl(name);
        ASSERT_NE(c, nullptr) << WideToUtf8(name);
        EXPECT_EQ(c->GetClass(), cls);
        EXPECT_NE(c->GetInterface(cls), nullptr);
    }
    // Unknown tags are skipped with their children; includes are repeated.
    EXPECT_EQ(Pm().FindControl(L"unknown"), nullptr);
    EXPECT_EQ(Pm().FindControl(L"lost"), nullptr);
    auto* list = Get<CListUI>(L"list");
    ASSERT_EQ(list->GetCount(), 3);
    EXPECT_EQ(Pm().FindSubControlByName(list->GetItemAt(2), L"row_label"), list->GetItemAt(2)->FindControl(
        [](CControlUI* c) { return c->GetName() == L"row_label"; }));
    EXPECT_EQ(Pm().FindSubControlByClass(list, L"ListContainerElement", 1), list->GetItemAt(1));
    // Default and Style elements.
    EXPECT_EQ(Get<CButtonUI>(L"okbtn")->GetTextColor(), 0xFF112233u);
    EXPECT_EQ(Get<CButtonUI>(L"okbtn")->GetFixedHeight(), 20);
    EXPECT_EQ(Get<CButtonUI>(L"wide")->GetFixedWidth(), 120);
    EXPECT_EQ(Get<CButtonUI>(L"wide")->GetTextStyle() & (DT_CENTER | DT_RIGHT), 0u);
    // The window took the skin's size and announced itself once.
    EXPECT_EQ(window_->GetWindowRect().Width(), 400);
    EXPECT_EQ(D().Count(L"windowinit", L"root"), 1);
}

TEST_F(UiKitTest, ButtonClickAndDisabledButton) {
    D().Clear();
    ASSERT_TRUE(D().Click(L"okbtn"));
    EXPECT_EQ(D().Count(L"click", L"okbtn"), 1);
    Get<CButtonUI>(L"okbtn")->SetEnabled(false);
    D().Click(L"okbtn");
    EXPECT_EQ(D().Count(L"click", L"okbtn"), 1);
    // Pressing on the button and releasing elsewhere is no click.
    Get<CButtonUI>(L"okbtn")->SetEnabled(true);
    D().Drag(L"okbtn", D().PointIn(L"title"));
    EXPECT_EQ(D().Count(L"click", L"okbtn"), 1);
}

TEST_F(UiKitTest, OptionGroupNotifiesOnlyTheNewlySelected) {
    D().Clear();
    ASSERT_TRUE(D().Click(L"op_1"));
    EXPECT_EQ(D().Count(L"selectchanged"), 1);
    EXPECT_EQ(D().Count(L"selectchanged", L"op_1"), 1);
    EXPECT_FALSE(Get<COptionUI>(L"op_0")->IsSelected());
    EXPECT_TRUE(Get<COptionUI>(L"op_1")->IsSelected());
    D().Click(L"op_1");  // already selected: no change
    EXPECT_EQ(D().Count(L"selectchanged"), 1);
    Get<COptionUI>(L"op_2")->Selected(true, false);
    EXPECT_EQ(D().Count(L"selectchanged"), 1);
    EXPECT_FALSE(Get<COptionUI>(L"op_1")->IsSelected());
    // A check box without group toggles.
    D().Click(L"check");
    D().Click(L"check");
    EXPECT_EQ(D().Count(L"selectchanged", L"check"), 2);
    EXPECT_FALSE(Get<CCheckBoxUI>(L"check")->GetCheck());
}

TEST_F(UiKitTest, ComboSelectsWithAndWithoutNotification) {
    auto* combo = Get<CComboUI>(L"combo");
    D().Clear();
    EXPECT_TRUE(combo->SelectItem1(1, false, false));
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetText(), L"one");
    EXPECT_TRUE(combo->SelectItem1(-1, false, false));
    EXPECT_EQ(combo->GetCurSel(), -1);
    EXPECT_FALSE(combo->SelectItem1(5, false, false));
    EXPECT_EQ(D().Notifications().size(), 0u);
    ASSERT_TRUE(D().Select(L"combo", 0));
    ASSERT_EQ(D().Count(L"itemselect", L"combo"), 1);
    EXPECT_EQ(D().Notifications().back().wParam, 0u);
    EXPECT_EQ(D().Notifications().back().lParam, -1);
}

TEST_F(UiKitTest, ComboDropDownOpensAndPicksWithTheMouse) {
    auto* combo = Get<CComboUI>(L"combo");
    D().Clear();
    ASSERT_TRUE(D().Click(L"combo"));
    ASSERT_TRUE(combo->IsDropped());
    EXPECT_EQ(D().Count(L"dropdown", L"combo"), 1);
    // A pop-up of the window under the combo, as wide, one row per item, slid left to stay
    // inside the window (the combo ends a pixel beyond it).
    const RECT drop = combo->GetDropRect();
    EXPECT_EQ(drop.top, combo->GetPos().bottom);
    EXPECT_EQ(drop.Width(), combo->GetPos().Width());
    EXPECT_EQ(drop.right, std::min<int>(combo->GetPos().right, Pm().GetClientSize().cx));
    EXPECT_EQ(Pm().GetPopupOwner(), combo);
    EXPECT_TRUE(drop.Contains(D().PointIn(L"c1")));
    // It is hit before what lies beneath and painted after it.
    EXPECT_EQ(Pm().FindControl(D().PointIn(L"c1")), Pm().FindControl(L"c1"));
    CRecordingRenderEngine render;
    Pm().Paint(render);
    ASSERT_FALSE(render.Calls().empty());
    const auto& last = render.Calls().back();
    EXPECT_EQ(last.text, L"one");
    EXPECT_TRUE(drop.Contains({last.rc.left, last.rc.top}));
    // Hovering an item makes it hot; a press on it chooses it and closes the list.
    D().Hover(L"c1");
    EXPECT_EQ(Pm().GetHot(), Pm().FindControl(L"c1"));
    ASSERT_TRUE(D().Click(L"c1"));
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(Pm().GetPopupOwner(), nullptr);
    EXPECT_EQ(combo->GetCurSel(), 1);
    EXPECT_EQ(combo->GetText(), L"one");
    ASSERT_EQ(D().Count(L"itemselect", L"combo"), 1);
    EXPECT_EQ(Pm().GetFocus(), combo);
    EXPECT_FALSE(Pm().FindControl(L"c1")->GetPos().Contains(D().PointIn(L"c1")));  // gone from the screen
    // Picking the chosen item again closes without a notification.
    ASSERT_TRUE(D().Select(L"combo", 1));
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(D().Count(L"itemselect", L"combo"), 1);
    ASSERT_TRUE(D().Select(L"combo", 0));
    EXPECT_EQ(D().Count(L"itemselect", L"combo"), 2);
    // A press on the open combo closes it; a press elsewhere closes it and still acts there.
    D().Click(L"combo");
    ASSERT_TRUE(combo->IsDropped());
    D().Click(L"combo");
    EXPECT_FALSE(combo->IsDropped());
    D().Click(L"combo");
    D().Clear();
    ASSERT_TRUE(D().Click(L"okbtn"));
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(D().Count(L"click", L"okbtn"), 1);
    EXPECT_EQ(D().Count(L"itemselect"), 0);
    // The wheel outside, the window losing the focus, hiding or disabling the combo close it.
    const std::function<void()> closers[] = {
        [&] { D().Wheel(L"okbtn", -120); },
        [&] { window_->SendMessage(WM_KILLFOCUS, 0, 0); },
        [&] { combo->SetVisible(false); combo->SetVisible(true); },
        [&] { combo->SetEnabled(false); combo->SetEnabled(true); },
        [&] { Get<CContainerUI>(L"inputs")->SetVisible(false); Get<CContainerUI>(L"inputs")->SetVisible(true); },
    };
    for (const auto& close : closers) {
        ASSERT_TRUE(D().Click(L"combo"));
        ASSERT_TRUE(combo->IsDropped());
        close();
        EXPECT_FALSE(combo->IsDropped());
        EXPECT_EQ(Pm().GetPopupOwner(), nullptr);
    }
    // Disabled, it does not open.
    combo->SetEnabled(false);
    D().Click(L"combo");
    EXPECT_FALSE(combo->IsDropped());
}

TEST_F(UiKitTest, ComboDropDownFollowsTheKeys) {
    auto* combo = Get<CComboUI>(L"combo");
    for (const wchar_t* text : {L"two", L"three", L"four"}) {
        auto* item = new CListLabelElementUI;
        item->SetText(text);
        combo->Add(item);
    }
    combo->GetItemAt(2)->SetVisible(false);  // a hidden item is never chosen
    combo->SetFocus();
    D().Clear();
    // Closed: the arrows choose neighbours; F4 opens.
    window_->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(combo->GetCurSel(), 0);
    window_->SendMessage(WM_KEYDOWN, VK_F4, 0);
    ASSERT_TRUE(combo->IsDropped());
    // Open: the arrows browse and keep it open, one "itemselect" each; Enter keeps the choice.
    window_->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    window_->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(combo->GetCurSel(), 3);
    EXPECT_TRUE(combo->IsDropped());
    window_->SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(combo->GetCurSel(), 4);
    window_->SendMessage(WM_KEYDOWN, VK_DOWN, 0);  // nothing below the last
    EXPECT_EQ(combo->GetCurSel(), 4);
    window_->SendMessage(WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(combo->GetCurSel(), 3);
    EXPECT_EQ(D().Count(L"itemselect", L"combo"), 5);
    // An item shown or hidden while open: the list follows at the next layout.
    const int shortHeight = combo->GetDropRect().Height();
    combo->GetItemAt(2)->SetVisible(true);
    Pm().UpdateLayout();
    EXPECT_GT(combo->GetDropRect().Height(), shortHeight);
    EXPECT_FALSE(combo->GetItemAt(2)->GetPos().IsEmpty());
    combo->GetItemAt(2)->SetVisible(false);
    Pm().UpdateLayout();
    EXPECT_EQ(combo->GetDropRect().Height(), shortHeight);
    window_->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetCurSel(), 3);
    // Escape takes back what the keys chose while the list was open.
    ASSERT_TRUE(D().Click(L"combo"));
    window_->SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(combo->GetCurSel(), 0);
    D().Clear();
    window_->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_EQ(combo->GetCurSel(), 3);
    ASSERT_EQ(D().Count(L"itemselect", L"combo"), 1);
    EXPECT_EQ(D().Notifications().back().wParam, 3u);
    // The focus going elsewhere closes it.
    ASSERT_TRUE(D().Click(L"combo"));
    Get<CEditUI>(L"num_edit")->SetFocus();
    EXPECT_FALSE(combo->IsDropped());
}

TEST_F(UiKitTest, ComboDropDownScrollsAndStaysInTheWindow) {
    auto* combo = Get<CComboUI>(L"combo");
    for (int i = 0; i < 20; ++i) {
        auto* item = new CListLabelElementUI;
        item->SetText(L"item " + std::to_wstring(i));
        item->SetFixedHeight(20);
        combo->Add(item);
    }
    combo->SetAttribute(L"dropboxsize", L"120,80");
    combo->SetAttribute(L"textpadding", L"8,0,24,0");
    combo->SetAttribute(L"dropbox", L"bkcolor=\"#FFFFFFFF\" bordercolor=\"#FF808080\" bordersize=\"1\"");
    ASSERT_TRUE(D().Click(L"combo"));
    RECT drop = combo->GetDropRect();
    EXPECT_EQ(drop.Height(), 80);
    EXPECT_EQ(drop.Width(), 120);
    // The wheel inside scrolls the list, not the choice.
    const int firstTop = combo->GetItemAt(0)->GetPos().top;
    window_->SendMessage(WM_MOUSEWHEEL, WParam(uint16_t(-120)) << 16, MakeLParam(drop.left + 5, drop.top + 5));
    EXPECT_LT(combo->GetItemAt(0)->GetPos().top, firstTop);
    EXPECT_TRUE(combo->IsDropped());
    EXPECT_EQ(combo->GetCurSel(), -1);
    // Rows scrolled partly out are cut at the list's frame, not drawn over it or beyond.
    CRecordingRenderEngine render;
    Pm().Paint(render);
    int rows = 0;
    for (const auto& call : render.Calls()) {
        if (call.kind != CRecordingRenderEngine::Kind::Text || call.text.rfind(L"item ", 0) != 0) continue;
        ++rows;
        EXPECT_EQ(call.rc.left, drop.left + 1 + 8) << "the combo's text padding, inside the frame";
        EXPECT_GE(call.rcClip.top, drop.top + 1) << WideToUtf8(call.text);
        EXPECT_LE(call.rcClip.bottom, drop.bottom - 1) << WideToUtf8(call.text);
    }
    EXPECT_GE(rows, 4);
    // An item scrolled out is brought in to be chosen.
    ASSERT_TRUE(D().Select(L"combo", 21));
    EXPECT_EQ(combo->GetText(), L"item 19");
    // Near the bottom of the window it opens above the combo.
    window_->SendMessage(WM_SIZE, 0, MakeLParam(400, combo->GetPos().bottom + 20));
    Pm().UpdateLayout();
    ASSERT_TRUE(D().Click(L"combo"));
    drop = combo->GetDropRect();
    EXPECT_EQ(drop.bottom, combo->GetPos().top);
    window_->SendMessage(WM_SIZE, 0, MakeLParam(400, 300));
    EXPECT_FALSE(combo->IsDropped());  // resizing closes it
    // A window's Escape closes the window, but not while the list is open: it closes the list.
    ASSERT_TRUE(D().Click(L"combo"));
    window_->SendMessage(WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_FALSE(combo->IsDropped());
    EXPECT_NE(Pm().FindControl(L"combo"), nullptr);
}

TEST_F(UiKitTest, ComboRemovedWhileOpenLeavesNothingBehind) {
    // Removed from inside its own notification, or from outside; then the pointer moves and
    // presses where its list was (ASan checks no freed combo or item is reached).
    for (bool fromHandler : {true, false}) {
        Reopen();
        auto* combo = Get<CComboUI>(L"combo");
        auto* row = Get<CContainerUI>(L"inputs");
        if (fromHandler) {
            window_->BindNotify(L"dropdown", L"combo", [row](TNotifyUI& msg) { row->Remove(msg.pSender); });
        }
        ASSERT_TRUE(D().Click(L"combo"));
        const POINT inList = D().PointIn(L"combo", 0.5, 1.5);
        if (!fromHandler) {
            D().Hover(L"c1");
            ASSERT_TRUE(combo->IsDropped());
            ASSERT_TRUE(row->Remove(combo));
        }
        EXPECT_EQ(Pm().FindControl(L"combo"), nullptr);
        EXPECT_EQ(Pm().GetPopupOwner(), nullptr);
        Send(WM_MOUSEMOVE, inList);
        Send(WM_LBUTTONDOWN, inList);
        Send(WM_LBUTTONUP, inList);
        window_->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        CRecordingRenderEngine render;
        Pm().Paint(render);
    }
}

TEST_F(UiKitTest, NumbersOnlyEditSendsTextChangedAndReturn) {
    D().Clear();
    ASSERT_TRUE(D().Type(L"num_edit", L"12a3"));
    auto* edit = Get<CEditUI>(L"num_edit");
    EXPECT_EQ(edit->GetText(), L"123");
    EXPECT_EQ(D().Count(L"textchanged", L"num_edit"), 3);
    D().Type(L"num_edit", L"45");  // max 4 characters
    EXPECT_EQ(edit->GetText(), L"1234");
    ASSERT_TRUE(D().KeyDown(L"num_edit", VK_RETURN));
    EXPECT_EQ(D().Count(L"return", L"num_edit"), 1);
    D().Click(L"okbtn");
    EXPECT_EQ(D().Count(L"killfocus", L"num_edit"), 1);
    // The maximum holds while typing; the minimum only once the number is finished (Enter
    // or leaving the edit), or no number above it could be typed digit by digit.
    edit->SetText(L"");
    edit->SetMaxNum(100);
    edit->SetMinNum(10);
    D().Clear();
    D().Type(L"num_edit", L"5");
    EXPECT_EQ(edit->GetText(), L"5");
    D().Type(L"num_edit", L"0");
    EXPECT_EQ(edit->GetText(), L"50");
    D().Type(L"num_edit", L"0");
    EXPECT_EQ(edit->GetText(), L"100");
    EXPECT_EQ(D().Count(L"textchanged", L"num_edit"), 3);
    edit->SetText(L"");
    D().Type(L"num_edit", L"3");
    D().KeyDown(L"num_edit", VK_RETURN);
    EXPECT_EQ(edit->GetText(), L"10");
    edit->SetText(L"");
    D().Type(L"num_edit", L"4");
    D().Clear();
    D().Click(L"okbtn");
    EXPECT_EQ(edit->GetText(), L"10");
    EXPECT_EQ(D().Count(L"textchanged", L"num_edit"), 1);
    // Password mode keeps the text and paints masks.
    D().Type(L"pwd_edit", L"ab");
    EXPECT_EQ(Get<CEditUI>(L"pwd_edit")->GetText(), L"ab");
}

TEST_F(UiKitTest, SliderDragReportsMovesThenTheValue) {
    D().Clear();
    auto* slider = Get<CSliderUI>(L"slider");
    const RECT rc = slider->GetPos();
    // The pointer stands for the thumb's centre, which travels over the width less a thumb.
    const int travel = rc.right - rc.left - slider->GetThumbSize().cx;
    ASSERT_TRUE(D().Drag(L"slider", {rc.left + slider->GetThumbSize().cx / 2 + travel * 3 / 4, (rc.top + rc.bottom) / 2}));
    EXPECT_EQ(slider->GetValue(), 75);
    EXPECT_GE(D().Count(L"movevaluechanged", L"slider"), 1);
    ASSERT_EQ(D().Count(L"valuechanged", L"slider"), 1);
    EXPECT_EQ(D().Notifications().back().type, L"valuechanged");
    D().Wheel(L"slider", 120);
    EXPECT_EQ(slider->GetValue(), 76);
}

TEST_F(UiKitTest, ModalWindowClosedWithAResult) {
    constexpr UINT kPress = WM_USER + 50;
    UiTestWindow dialog(L"XML_MSG");
    dialog.BindNotify(L"click", L"confirm_btn", [&](TNotifyUI&) { dialog.Close(7); });
    dialog.onCustomMessage = [&](UINT msg, WParam, LParam, bool& handled) -> LResult {
        if (msg == kPress) {
            handled = true;
            dialog.Driver().Click(L"confirm_btn");
        }
        return 0;
    };
    ASSERT_TRUE(dialog.Open(0, 0, window_->GetHWND()));
    dialog.CenterWindow();
    EXPECT_EQ(dialog.GetWindowRect(), (RECT{100, 100, 300, 200}));
    bool finalSeen = false;
    dialog.onFinalMessage = [&] { finalSeen = true; };
    dialog.PostMessage(kPress);
    EXPECT_EQ(dialog.ShowModal(), 7);
    EXPECT_TRUE(finalSeen);
    EXPECT_EQ(dialog.GetHWND(), kNullHwnd);
}

TEST_F(UiKitTest, MenuClickDeliversTheItemNameByValue) {
    std::optional<MenuCmd> got;
    window_->onCustomMessage = [&](UINT msg, WParam w, LParam, bool& handled) -> LResult {
        if (msg == WM_MENUCLICK) {
            handled = true;
            got = TakeMenuCommand(w);
            EXPECT_FALSE(TakeMenuCommand(w).has_value());  // a ticket is good once
        }
        return 0;
    };
    auto menu = std::make_unique<CMenuWnd>();
    auto checks = std::make_unique<std::map<CDuiString, bool>>();
    (*checks)[L"about_menu"] = true;
    menu->Init(nullptr, L"menu.xml", {300, 200}, &Pm(), checks.get(), eMenuAlignment_Right | eMenuAlignment_Bottom);
    checks.reset();  // the states are the menu's own once Init returns
    ASSERT_NE(menu->GetHWND(), kNullHwnd);
    EXPECT_EQ(menu->GetWindowRect(), (RECT{200, 140, 300, 200}));
    const Hwnd menuHwnd = menu->GetHWND();
    {
        UiTestDriver md(menu->GetPaintManager());
        ASSERT_TRUE(md.Click(L"about_menu"));
    }
    PumpMessages();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->szName, L"about_menu");
    EXPECT_FALSE(got->bChecked);  // the click toggled the given check state
    EXPECT_FALSE(IsWindow(menuHwnd));
    menu.reset();  // the owner deletes its closed menu
    EXPECT_FALSE(TakeMenuCommand(12345).has_value());
    // An item without a given state reports its own and is never added to the caller's map.
    std::map<CDuiString, bool> kept = {{L"about_menu", true}};
    got.reset();
    menu = std::make_unique<CMenuWnd>();
    menu->Init(nullptr, L"menu.xml", {300, 200}, &Pm(), &kept);
    {
        UiTestDriver md(menu->GetPaintManager());
        ASSERT_TRUE(md.Click(L"exit"));
    }
    PumpMessages();
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->szName, L"exit");
    EXPECT_TRUE(got->bChecked);
    EXPECT_EQ(kept, (std::map<CDuiString, bool>{{L"about_menu", true}}));
}

TEST_F(UiKitTest, ControlTimerFiresOnTheManualClockAndDiesWithItsControl) {
    CControlUI* title = Pm().FindControl(L"title");
    ASSERT_TRUE(Pm().SetTimer(title, 7, 100));
    D().Clear();
    D().StepTimers(clock_, 99);
    EXPECT_EQ(D().Count(L"timer"), 0);
    D().StepTimers(clock_, 1);
    ASSERT_EQ(D().Count(L"timer", L"title"), 1);
    EXPECT_EQ(D().Notifications().back().wParam, 7u);
    D().StepTimers(clock_, 200);
    EXPECT_EQ(D().Count(L"timer", L"title"), 3);
    ASSERT_TRUE(Get<CContainerUI>(L"root")->Remove(title));
    D().StepTimers(clock_, 500);
    EXPECT_EQ(D().Count(L"timer"), 3);
}

TEST_F(UiKitTest, LanguageSwitchChangesEveryKeyedText) {
    auto* textTest = Get<CLabelUI>(L"text_test");
    auto lookup = [&](const wchar_t* key) {
        textTest->SetText(key);
        return textTest->GetText();
    };
    EXPECT_EQ(Pm().FindControl(L"title")->GetText(), L"Settings");
    EXPECT_EQ(lookup(L"ok_text"), L"OK");
    CRecordingRenderEngine render;
    Pm().Paint(render);
    ASSERT_FALSE(Pm().IsInvalid() || Pm().IsUpdateNeeded());
    ASSERT_TRUE(CResourceManager::GetInstance().LoadLanguage(L"lan_cn.xml"));
    // Every window is laid out and painted again in the new language.
    EXPECT_TRUE(Pm().IsInvalid());
    EXPECT_TRUE(Pm().IsUpdateNeeded());
    EXPECT_EQ(Pm().FindControl(L"title")->GetText(), L"设置");
    EXPECT_EQ(Pm().FindControl(L"okbtn")->GetText(), L"确定");
    EXPECT_EQ(lookup(L"ok_text"), L"确定");
    EXPECT_EQ(lookup(L"no_such_key"), L"no_such_key");
    // A language text is a template, never a format.
    EXPECT_EQ(FormatTemplate(lookup(L"version_text"), {1LL, 5LL}), L"版本 1.05");
    EXPECT_EQ(FormatTemplate(L"%s%s%n%d", {CDuiString(L"a")}), L"a%s%n%d");
    // A file that cannot be read, or none named (a language entry without its file), leaves
    // the texts as they were.
    EXPECT_FALSE(CResourceManager::GetInstance().LoadLanguage(L"missing.xml"));
    EXPECT_FALSE(CResourceManager::GetInstance().LoadLanguage(L""));
    EXPECT_EQ(lookup(L"ok_text"), L"确定");
    // The shell's sequence: name, file, reload; the reload lays out and paints every window.
    auto& res = CResourceManager::GetInstance();
    res.SetLanguage(L"English");
    ASSERT_TRUE(res.LoadLanguage(L"lan_en.xml"));
    Pm().Paint(render);
    ASSERT_FALSE(Pm().IsInvalid() || Pm().IsUpdateNeeded());
    res.ReloadText();
    EXPECT_TRUE(Pm().IsInvalid());
    EXPECT_TRUE(Pm().IsUpdateNeeded());
    EXPECT_EQ(res.GetLanguage(), L"English");
    EXPECT_EQ(Pm().FindControl(L"title")->GetText(), L"Settings");
}

// The shell's font switch: every font removed (shared, then the window's own), then the new
// set added as shared fonts with a shared default, which every window sees.
TEST_F(UiKitTest, SharedFontsAndTheDefaultFontReachEveryWindow) {
    CPaintManagerUI other;
    struct Restore {
        ~Restore() { CPaintManagerUI().RemoveAllFonts(true); }
    } restore;
    Pm().RemoveAllFonts(true);
    Pm().RemoveAllFonts();
    EXPECT_EQ(Pm().GetFontInfo(0).sFontName, L"");  // nothing left: the kit's fallback
    Pm().AddFont(0, L"MiSans Semibold", 30, false, false, false, true);
    Pm().SetDefaultFont(L"MiSans Semibold", 14, false, false, false, true);
    for (int i = 1; i <= 9; ++i) Pm().AddFont(i, L"MiSans Semibold", 10 + 2 * i, false, false, false, true);
    Pm().AddFont(31, L"MiSans", 8, false, false, false, true);
    for (CPaintManagerUI* pm : {&Pm(), &other}) {
        EXPECT_EQ(pm->GetFontInfo(0).iSize, 30);
        EXPECT_EQ(pm->GetFontInfo(5).iSize, 20);
        EXPECT_EQ(pm->GetFontInfo(31).sFontName, L"MiSans");
        EXPECT_EQ(pm->GetFontInfo(77).iSize, 14);  // no such font: the default
        EXPECT_EQ(pm->GetFontInfo(-1).sFontName, L"MiSans Semibold");
    }
    EXPECT_TRUE(other.IsInvalid());
    // A window's own font and default come before the shared ones, and go on their own.
    other.AddFont(5, L"DejaVu Sans", 11, true, false, false);
    other.SetDefaultFont(L"DejaVu Sans", 12, false, false, false);
    EXPECT_EQ(other.GetFontInfo(5).iSize, 11);
    EXPECT_TRUE(other.GetFontInfo(5).bBold);
    EXPECT_EQ(other.GetFontInfo(77).iSize, 12);
    EXPECT_EQ(Pm().GetFontInfo(5).iSize, 20);
    other.RemoveAllFonts();
    EXPECT_EQ(other.GetFontInfo(5).iSize, 20);
    EXPECT_EQ(other.GetFontInfo(77).iSize, 14);
    // Sizes follow the window's DPI.
    other.SetDPI(144);
    EXPECT_EQ(other.GetFontInfo(0).iSize, 45);
    Pm().RemoveAllFonts(true);
    EXPECT_EQ(other.GetFontInfo(5).sFontName, L"");
}

TEST_F(UiKitTest, RemovingAGroupedOptionLeavesNoDanglingEntry) {
    auto* bar = Get<CContainerUI>(L"bar");
    // The option removes itself from inside its own click: it must outlive the event.
    window_->BindNotify(L"click", L"op_1", [bar](TNotifyUI& msg) { bar->Remove(msg.pSender); });
    D().Click(L"op_1");
    EXPECT_EQ(Pm().FindControl(L"op_1"), nullptr);
    const auto* group = Pm().GetOptionGroup(L"grp");
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->size(), 2u);
    D().Clear();
    D().Click(L"op_2");
    EXPECT_EQ(D().Count(L"selectchanged", L"op_2"), 1);
    EXPECT_FALSE(Get<COptionUI>(L"op_0")->IsSelected());
    // A member moved to another group leaves from that one.
    Get<COptionUI>(L"op_2")->SetGroup(L"moved");
    ASSERT_NE(Pm().GetOptionGroup(L"moved"), nullptr);
    EXPECT_EQ(Pm().GetOptionGroup(L"grp")->size(), 1u);
    bar->RemoveAll();
    EXPECT_EQ(Pm().GetOptionGroup(L"grp"), nullptr);
    EXPECT_EQ(Pm().GetOptionGroup(L"moved"), nullptr);
    EXPECT_EQ(Pm().FindControl(L"okbtn"), nullptr);
}

TEST_F(UiKitTest, ControlRemovedByTheOldFocusOnItsClickIsNeverPressed) {
    ASSERT_TRUE(D().Type(L"num_edit", L"1"));
    auto* bar = Get<CContainerUI>(L"bar");
    window_->BindNotify(L"killfocus", L"num_edit", [&](TNotifyUI&) { bar->Remove(Pm().FindControl(L"okbtn")); });
    const POINT at = D().PointIn(L"okbtn");
    D().Clear();
    Send(WM_LBUTTONDOWN, at);
    EXPECT_EQ(Pm().FindControl(L"okbtn"), nullptr);
    Send(WM_MOUSEMOVE, {at.x + 1, at.y});
    Send(WM_LBUTTONUP, at);
    EXPECT_EQ(D().Count(L"click"), 0);
}

TEST_F(UiKitTest, SkinReloadedFromAClickHandlerOutlivesTheEvent) {
    window_->BindNotify(L"click", L"okbtn", [&](TNotifyUI&) {
        CDialogBuilder builder;
        ASSERT_TRUE(Pm().AttachDialog(builder.Create(L"XML_MAIN", nullptr, nullptr, &Pm())));
    });
    D().Clear();
    ASSERT_TRUE(D().Click(L"okbtn"));
    ASSERT_TRUE(D().Click(L"okbtn"));  // the button of the new tree
    EXPECT_EQ(D().Count(L"click", L"okbtn"), 2);
}

TEST_F(UiKitTest, RemoveAtKeepsSelectionsAndIndices) {
    const struct {
        const char* why;
        const wchar_t* owner;
        int select, removeAt, curSel;
    } cases[] = {
        {"the selected last tab page", L"tabs", 1, 1, 0},
        {"a tab page before the selected one", L"tabs", 1, 0, 0},
        {"the selected combo item", L"combo", 1, 1, -1},
        {"a combo item before the selected one", L"combo", 1, 0, 0},
        {"a list row before the selected one", L"list", 2, 0, 1},
    };
    for (const auto& c : cases) {
        Reopen();
        auto* owner = Get<CContainerUI>(c.owner);
        ASSERT_TRUE(D().Select(c.owner, c.select)) << c.why;
        ASSERT_TRUE(owner->RemoveAt(c.removeAt)) << c.why;
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(owner)) {
            EXPECT_EQ(tab->GetCurSel(), c.curSel) << c.why;
            for (int i = 0; i < tab->GetCount(); ++i) EXPECT_EQ(tab->GetItemAt(i)->IsVisible(), i == c.curSel) << c.why;
            continue;
        }
        EXPECT_EQ(dynamic_cast<IListOwnerUI*>(owner)->GetCurSel(), c.curSel) << c.why;
        for (int i = 0; i < owner->GetCount(); ++i) {
            auto* item = static_cast<IListItemUI*>(owner->GetItemAt(i)->GetInterface(L"ListItem"));
            EXPECT_EQ(item->GetIndex(), i) << c.why;
            EXPECT_EQ(item->IsSelected(), i == c.curSel) << c.why;
        }
    }
}

TEST_F(UiKitTest, ModalRunEndedByDestroyingTheWindowLeavesNoResultPointer) {
    constexpr UINT kGone = WM_USER + 51;
    UiTestWindow dialog(L"XML_MSG");
    dialog.onCustomMessage = [&](UINT msg, WParam, LParam, bool& handled) -> LResult {
        if (msg == kGone) handled = true, DestroyWindow(dialog.GetHWND());
        return 0;
    };
    ASSERT_TRUE(dialog.Open(0, 0, window_->GetHWND()));
    dialog.PostMessage(kGone);
    EXPECT_EQ(dialog.ShowModal(), 0);
    // The same object opened and closed again without a modal run: the close result has
    // nowhere to go (AddressSanitizer sees a write into the finished run's frame).
    ASSERT_TRUE(dialog.Open(0, 0, window_->GetHWND()));
    dialog.Close(9);
    PumpMessages();
    EXPECT_EQ(dialog.GetHWND(), kNullHwnd);
}

TEST_F(UiKitTest, HiddenControlIsNeitherHotNorPressed) {
    auto* ok = Get<CButtonUI>(L"okbtn");
    const POINT at = D().PointIn(L"okbtn");
    D().Clear();
    Send(WM_MOUSEMOVE, at);
    Send(WM_LBUTTONDOWN, at);
    ok->SetVisible(false);
    EXPECT_NE(Pm().GetHot(), ok);
    EXPECT_FALSE(ok->GetButtonState() & UISTATE_HOT);
    ok->SetVisible(true);
    Send(WM_LBUTTONUP, D().PointIn(L"okbtn"));
    EXPECT_EQ(D().Count(L"click", L"okbtn"), 0);
    // Hidden with its container.
    D().Hover(L"okbtn");
    ASSERT_EQ(Pm().GetHot(), ok);
    Get<CContainerUI>(L"bar")->SetVisible(false);
    EXPECT_EQ(Pm().GetHot(), nullptr);
}

TEST_F(UiKitTest, ControlRemovedByANotificationOutsideAnyMessageGoesAtOnce) {
    struct Probe : CControlUI {
        bool* gone;
        explicit Probe(bool* g) : gone(g) {}
        ~Probe() override { *gone = true; }
    };
    bool gone = false;
    auto* bar = Get<CContainerUI>(L"bar");
    auto* probe = new Probe(&gone);
    ASSERT_TRUE(bar->Add(probe));
    window_->BindNotify(L"probe", [&](TNotifyUI& msg) { bar->Remove(msg.pSender); });
    Pm().SendNotify(probe, L"probe");
    EXPECT_TRUE(gone);
}

// A list whose rows overflow, so its scroll bar shows, beside a button and a slider.
const wchar_t* const kScrolledListSkin =
    L"<Window size='200,200'><VerticalLayout name='root'>"
    L"<HorizontalLayout name='part' height='30'><Slider name='part_slider' width='100' thumbsize='10,10' "
    L"text='level' textcolor='#FF000000' disabledtextcolor='#FF8A93A0'/>"
    L"<Button name='part_button' width='60' disabledimage='file=&apos;off.png&apos;'/></HorizontalLayout>"
    L"<List name='list' height='100' vscrollbar='true' vscrollbarstyle='width=&quot;8&quot;'>"
    L"<ListLabelElement text='1' height='40'/><ListLabelElement text='2' height='40'/>"
    L"<ListLabelElement text='3' height='40'/><ListLabelElement text='4' height='40'/></List>"
    L"<Button name='other' height='30'/></VerticalLayout></Window>";

TEST_F(UiKitTest, RemovedListLeavesNoPointerToItsScrollBar) {
    enum class Hold { Hover, Press, Focus };
    const struct {
        const char* why;
        Hold hold;
        bool insideMessage;
    } cases[] = {
        {"hovered, removed outside a message", Hold::Hover, false},
        {"hovered, removed inside a message", Hold::Hover, true},
        {"pressed, removed outside a message", Hold::Press, false},
        {"pressed, removed inside a message", Hold::Press, true},
        {"focused, removed outside a message", Hold::Focus, false},
        {"focused, removed inside a message", Hold::Focus, true},
    };
    for (const auto& c : cases) {
        UiTestWindow window(kScrolledListSkin);
        ASSERT_TRUE(window.Open(200, 200));
        CPaintManagerUI& pm = window.GetPaintManager();
        pm.UpdateLayout();
        auto* root = static_cast<CContainerUI*>(pm.FindControl(L"root"));
        auto* list = static_cast<CContainerUI*>(pm.FindControl(L"list"));
        CScrollBarUI* bar = list->GetVerticalScrollBar();
        ASSERT_TRUE(bar && bar->IsVisible()) << c.why;
        const RECT b = bar->GetPos();
        const LParam onBar = MakeLParam((b.left + b.right) / 2, (b.top + b.bottom) / 2);
        window.SendMessage(WM_MOUSEMOVE, 0, onBar);
        ASSERT_EQ(pm.GetHot(), bar) << c.why;
        if (c.hold == Hold::Press) window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onBar);
        if (c.hold == Hold::Focus) {
            pm.SetFocus(bar);
            ASSERT_EQ(pm.GetFocus(), bar) << c.why;
        }
        if (c.insideMessage) {
            // From a timer's notification: inside the paint manager's message handling.
            CControlUI* other = pm.FindControl(L"other");
            window.BindNotify(L"timer", L"other", [&](TNotifyUI&) { root->Remove(list); });
            ASSERT_TRUE(pm.SetTimer(other, 7, 10)) << c.why;
            window.Driver().StepTimers(clock_, 10);
            pm.KillTimer(other, 7);
        } else {
            root->Remove(list);
        }
        ASSERT_EQ(pm.FindControl(L"list"), nullptr) << c.why;
        EXPECT_EQ(pm.GetHot(), nullptr) << c.why;
        EXPECT_EQ(pm.GetFocus(), nullptr) << c.why;
        // What comes next reads nothing freed (AddressSanitizer watches).
        window.SendMessage(WM_MOUSEMOVE, 0, onBar);
        window.SendMessage(WM_LBUTTONUP, 0, onBar);
        window.SendMessage(WM_KEYDOWN, VK_DOWN, 0);
        window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, onBar);
        window.SendMessage(WM_LBUTTONUP, 0, onBar);
        window.SendMessage(WM_MOUSELEAVE, 0, 0);
    }
    // Hidden with its list, the bar is no longer hot, and shows again with it.
    UiTestWindow window(kScrolledListSkin);
    ASSERT_TRUE(window.Open(200, 200));
    CPaintManagerUI& pm = window.GetPaintManager();
    pm.UpdateLayout();
    auto* list = static_cast<CContainerUI*>(pm.FindControl(L"list"));
    CScrollBarUI* bar = list->GetVerticalScrollBar();
    const RECT b = bar->GetPos();
    window.SendMessage(WM_MOUSEMOVE, 0, MakeLParam((b.left + b.right) / 2, (b.top + b.bottom) / 2));
    ASSERT_EQ(pm.GetHot(), bar);
    list->SetVisible(false);
    EXPECT_EQ(pm.GetHot(), nullptr);
    EXPECT_FALSE(bar->IsVisible());
    list->SetVisible(true);
    pm.UpdateLayout();
    EXPECT_TRUE(bar->IsVisible());
}

TEST_F(UiKitTest, DisabledPartDisablesWhatItHolds) {
    UiTestWindow window(kScrolledListSkin);
    ASSERT_TRUE(window.Open(200, 200));
    CPaintManagerUI& pm = window.GetPaintManager();
    UiTestDriver& d = window.Driver();
    pm.UpdateLayout();
    auto* part = static_cast<CContainerUI*>(pm.FindControl(L"part"));
    auto* slider = static_cast<CSliderUI*>(pm.FindControl(L"part_slider"));
    // The hovered button is left while still enabled, so its leave is reported.
    ASSERT_TRUE(d.Hover(L"part_button"));
    d.Clear();
    part->SetEnabled(false);
    EXPECT_EQ(d.Count(L"msleave", L"part_button"), 1);
    EXPECT_EQ(pm.GetHot(), nullptr);
    d.Clear();
    // A click, a drag and the wheel change nothing and tell no one.
    ASSERT_TRUE(d.Click(L"part_slider"));
    d.Drag(L"part_slider", d.PointIn(L"part_slider", 0.9));
    d.Wheel(L"part_slider", 120);
    d.Click(L"part_button");
    EXPECT_EQ(slider->GetValue(), 0);
    EXPECT_EQ(d.Count(L"valuechanged"), 0);
    EXPECT_EQ(d.Count(L"movevaluechanged"), 0);
    EXPECT_EQ(d.Count(L"click"), 0);
    EXPECT_EQ(pm.GetHot(), part);
    // Painted disabled: the button's disabled image.
    CRecordingRenderEngine r;
    pm.Paint(r);
    bool disabledImage = false;
    for (const auto& call : r.Calls()) {
        disabledImage |= call.kind == CRecordingRenderEngine::Kind::Image && call.image.sImageName == L"off.png";
    }
    EXPECT_TRUE(disabledImage);
    // The slider paints as one disabled itself does.
    auto paintSlider = [&] {
        CRecordingRenderEngine one;
        slider->DoPaint(one, slider->GetPos());
        std::vector<std::pair<CDuiString, DWORD>> calls;
        for (const auto& call : one.Calls()) calls.emplace_back(call.text, call.color);
        return calls;
    };
    const auto inherited = paintSlider();
    part->SetEnabled(true);
    slider->SetEnabled(false);
    EXPECT_EQ(paintSlider(), inherited);
    slider->SetEnabled(true);
    EXPECT_NE(paintSlider(), inherited);
    // Enabled again, the same click works.
    part->SetEnabled(true);
    ASSERT_TRUE(d.Click(L"part_slider"));
    const int middle = slider->GetValue();
    EXPECT_NEAR(middle, 50, 1);
    EXPECT_EQ(d.Count(L"valuechanged", L"part_slider"), 1);
    // A drag in progress ends when the part is disabled: later moves do not drag.
    const POINT at = d.PointIn(L"part_slider", 0.5);
    window.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(at.x, at.y));
    part->SetEnabled(false);
    part->SetEnabled(true);
    const POINT right = d.PointIn(L"part_slider", 0.95);
    window.SendMessage(WM_MOUSEMOVE, 0, MakeLParam(right.x, right.y));
    window.SendMessage(WM_LBUTTONUP, 0, MakeLParam(right.x, right.y));
    EXPECT_EQ(slider->GetValue(), middle);
    EXPECT_EQ(d.Count(L"valuechanged", L"part_slider"), 1);
}

TEST(StrFormatText, WideTextsForStringsAndCharacters) {
    const struct {
        const char* why;
        CDuiString got;
        const wchar_t* expected;
    } cases[] = {
        {"product name", StrFormat(L"PRODUCT_NAME %s", L"Tolv"), L"PRODUCT_NAME Tolv"},
        {"control name", StrFormat(L"%s%d", L"DPI_slider_", 5), L"DPI_slider_5"},
        {"Russian", StrFormat(L"%s%d", L"Профиль ", 3), L"Профиль 3"},
        {"Chinese", StrFormat(L"%s%d", L"配置文件", 4), L"配置文件4"},
        {"copy suffix", StrFormat(L"%s copy", L"灯光效果"), L"灯光效果 copy"},
        {"number first", StrFormat(L"%d%s", 12, L"ms"), L"12ms"},
        {"characters", StrFormat(L"%c%c%c", L'Ж', L'灯', L'x'), L"Ж灯x"},
        {"width and precision", StrFormat(L"[%-6s][%.2s][%5s]", L"ab", L"Подсветка", L"灯"), L"[ab    ][По][    灯]"},
        {"narrow on request", StrFormat(L"%hs/%S", "ascii", "bytes"), L"ascii/bytes"},
        {"already wide", StrFormat(L"%ls%lc", L"Свет", L'!'), L"Свет!"},
        {"image description", StrFormat(L"file='%s' dest='%d,%d,%d,%d'", L"图/a.png", 0, 1, 2, 3),
         L"file='图/a.png' dest='0,1,2,3'"},
        {"percent", StrFormat(L"%d%%", 40), L"40%"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.why;
}

TEST_F(UiKitTest, TrayIconReportsMouseMessagesToItsWindow) {
    std::vector<std::pair<WParam, LParam>> seen;
    window_->onCustomMessage = [&](UINT msg, WParam w, LParam l, bool& handled) -> LResult {
        if (msg == UIMSG_TRAYICON) seen.emplace_back(w, l), handled = true;
        return 0;
    };
    CTrayIcon tray;
    EXPECT_FALSE(tray.DeliverMouseMessage(WM_LBUTTONUP));
    tray.CreateTrayIcon(window_->GetHWND(), 107, L"Tolv");
    EXPECT_EQ(tray.GetTooltipText(), L"Tolv");
    EXPECT_TRUE(tray.DeliverMouseMessage(WM_RBUTTONUP));
    tray.DeleteTrayIcon();
    EXPECT_FALSE(tray.DeliverMouseMessage(WM_LBUTTONUP));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (std::pair<WParam, LParam>{107, WM_RBUTTONUP}));
}

TEST_F(UiKitTest, ListRowsSelectClickActivateAndMenu) {
    auto* list = Get<CListUI>(L"list");
    list->GetItemAt(1)->SetName(L"row1");
    D().Clear();
    ASSERT_TRUE(D().Click(L"row1"));
    EXPECT_EQ(list->GetCurSel(), 1);
    EXPECT_EQ(D().Count(L"itemselect", L"list"), 1);
    EXPECT_EQ(D().Count(L"itemclick", L"row1"), 1);
    D().DoubleClick(L"row1");
    EXPECT_EQ(D().Count(L"itemactivate", L"row1"), 1);
    D().RightClick(L"row1");
    EXPECT_EQ(D().Count(L"menu", L"row1"), 1);
}

TEST_F(UiKitTest, ListKeepsSeveralSelectedItemsWithMultiSelection) {
    auto* list = Get<CListUI>(L"list");
    auto row = [&](int i) { return static_cast<IListItemUI*>(list->GetItemAt(i)->GetInterface(L"ListItem")); };
    // An element's own multi-selection (a Ctrl click) marks it only: no owner, no notification.
    D().Clear();
    EXPECT_TRUE(row(2)->SelectMulti(true));
    EXPECT_TRUE(row(2)->IsSelected());
    EXPECT_EQ(list->GetCurSel(), -1);
    EXPECT_TRUE(D().Notifications().empty());
    list->GetItemAt(1)->SetEnabled(false);
    EXPECT_FALSE(row(1)->SelectMulti(true));
    EXPECT_FALSE(row(1)->IsSelected());
    list->GetItemAt(1)->SetEnabled(true);
    // A plain selection leaves one item selected.
    ASSERT_TRUE(list->SelectItem(0));
    EXPECT_FALSE(row(2)->IsSelected());
    EXPECT_EQ(list->GetSelectItemCount(), 1);
    // Multi-selection: items add up, the last chosen is current, each choice notifies.
    list->SetAttribute(L"multiselect", L"true");
    D().Clear();
    ASSERT_TRUE(list->SelectMultiItem(2));
    EXPECT_EQ(list->GetSelectItemCount(), 2);
    EXPECT_EQ(list->GetCurSel(), 2);
    EXPECT_EQ(list->GetNextSelItem(-1), 0);
    EXPECT_EQ(list->GetNextSelItem(0), 2);
    EXPECT_EQ(list->GetNextSelItem(2), -1);
    EXPECT_EQ(D().Count(L"itemselect", L"list"), 1);
    EXPECT_FALSE(list->SelectMultiItem(7));
    ASSERT_TRUE(list->UnSelectItem(2));
    EXPECT_EQ(list->GetCurSel(), 0);
    list->SelectMultiItem(1);
    list->UnSelectItem(1, true);  // every other one
    EXPECT_EQ(list->GetSelectItemCount(), 1);
    EXPECT_EQ(list->GetCurSel(), 1);
    list->SelectMultiItem(2);
    list->SetMultiSelect(false);  // back to one: the current one stays
    EXPECT_EQ(list->GetSelectItemCount(), 1);
    EXPECT_TRUE(row(2)->IsSelected());
    list->UnSelectAllItems();
    EXPECT_EQ(list->GetSelectItemCount(), 0);
    EXPECT_EQ(list->GetCurSel(), -1);
}

TEST_F(UiKitTest, HoverEntersAndLeaves) {
    auto* ok = Get<CButtonUI>(L"okbtn");
    D().Clear();
    D().Hover(L"okbtn");
    EXPECT_TRUE(ok->GetButtonState() & UISTATE_HOT);
    D().Hover(L"title");
    EXPECT_FALSE(ok->GetButtonState() & UISTATE_HOT);
    EXPECT_EQ(Pm().GetHot(), Pm().FindControl(L"title"));
    D().Leave();
    EXPECT_EQ(Pm().GetHot(), nullptr);
    // Every control the pointer enters or leaves says so ("msenter", "msleave"): buttons,
    // labels, the layout between controls, edits, sliders, combos and list rows alike; a
    // disabled one says nothing.
    using Rec = UiTestDriver::Record;
    auto hovers = [&] {
        std::vector<std::pair<CDuiString, CDuiString>> out;
        for (const Rec& r : D().Notifications()) {
            if (r.type == L"msenter" || r.type == L"msleave") out.emplace_back(r.type, r.sender);
        }
        return out;
    };
    const std::vector<std::pair<CDuiString, CDuiString>> expected = {
        {L"msenter", L"okbtn"}, {L"msleave", L"okbtn"}, {L"msenter", L"title"}, {L"msleave", L"title"}};
    EXPECT_EQ(hovers(), expected);
    for (const wchar_t* name : {L"num_edit", L"slider", L"combo", L"check", L"bar"}) {
        D().Clear();
        ASSERT_TRUE(D().Hover(name));
        if (std::wstring_view(name) == L"bar") {
            // Over the gap between the bar's buttons.
            const RECT a = Pm().FindControl(L"okbtn")->GetPos();
            Send(WM_MOUSEMOVE, {a.right + 2, (a.top + a.bottom) / 2});
        }
        D().Leave();
        EXPECT_EQ(D().Count(L"msenter", name), 1) << WideToUtf8(name);
        EXPECT_EQ(D().Count(L"msleave", name), 1) << WideToUtf8(name);
    }
    ASSERT_TRUE(D().Click(L"combo"));  // a row of the open list
    D().Clear();
    D().Hover(L"c1");
    EXPECT_EQ(D().Count(L"msenter", L"c1"), 1);
    D().Leave();
    EXPECT_EQ(D().Count(L"msleave", L"c1"), 1);
    ok->SetEnabled(false);
    D().Clear();
    D().Hover(L"okbtn");
    D().Leave();
    EXPECT_EQ(D().Count(L"msenter"), 0);
    EXPECT_EQ(D().Count(L"msleave"), 0);
}

TEST_F(UiKitTest, PaletteClickSelectsAColour) {
    ASSERT_TRUE(D().Select(L"tabs", 1));
    D().Clear();
    ASSERT_TRUE(D().Click(L"palette"));
    EXPECT_EQ(D().Count(L"colorchanged", L"palette"), 1);
    EXPECT_EQ(Get<CColorPaletteUI>(L"palette")->GetSelectColor() >> 24, 0xFFu);
}

TEST_F(UiKitTest, PaintingReachesTheRenderEngine) {
    CRecordingRenderEngine render;
    Get<CButtonUI>(L"okbtn")->SetNormalImage(L"file='btn.png' dest='0,0,10,10'");
    Pm().Paint(render);
    bool text = false, image = false, fill = false;
    for (const auto& call : render.Calls()) {
        text |= call.kind == CRecordingRenderEngine::Kind::Text && call.text == L"OK";
        fill |= call.kind == CRecordingRenderEngine::Kind::Color && call.color == 0xFF202020;
        if (call.kind == CRecordingRenderEngine::Kind::Image) {
            image = true;
            const RECT ok = Pm().FindControl(L"okbtn")->GetPos();
            EXPECT_EQ(call.image.rcDest, (RECT{ok.left, ok.top, ok.left + 10, ok.top + 10}));
            EXPECT_EQ(call.image.sImageName, L"btn.png");
        }
    }
    EXPECT_TRUE(text);
    EXPECT_TRUE(image);
    EXPECT_TRUE(fill);
}

}  // namespace
}  // namespace tolv::ui

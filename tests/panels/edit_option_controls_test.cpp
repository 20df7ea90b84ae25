// The option layout, the custom edit with its native edit, and the action-list row, built from
// skin tags and driven as a user does.
#include <gtest/gtest.h>

#include <memory>

#include "panels/edit_controls.h"
#include "panels/option_layout.h"
#include "panels/panel_controls.h"
#include "platform/base/clock.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"

using namespace tolv;
using namespace tolv::ui;

namespace {

// Groups and sizes matter to the tests: a and b share the group g, solo has none, and a carries a
// label so that a click can land on a child. The heights add up to 5 * 30 + 60 = 210, below the
// window's 320, so each row is on screen and can be hit by the driver.
const wchar_t kSkin[] =
    L"<Window size=\"300,320\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/><VerticalLayout>"
    L"<HorizontalLayoutOption name=\"a\" group=\"g\" height=\"30\"><Label name=\"a_label\" text=\"a\"/></HorizontalLayoutOption>"
    L"<HorizontalLayoutOption name=\"b\" group=\"g\" height=\"30\"/>"
    L"<HorizontalLayoutOption name=\"solo\" height=\"30\"/>"
    L"<CustomEdit name=\"edit\" height=\"30\" text=\"abc\"/>"
    L"<CustomEdit name=\"num\" height=\"30\" numberonly=\"true\" maxnum=\"100\" nativebkcolor=\"#FF202020\"/>"
    L"<List name=\"list\" height=\"60\"><ComboEditContainerElement name=\"row0\" height=\"26\"/>"
    L"<ComboEditContainerElement name=\"row1\" height=\"26\"/></List>"
    L"</VerticalLayout></Window>";

// Gives each test its own window on the skin above. Controls found by name belong to that window's
// tree, so a raw pointer from Option or Edit is good only until the control is removed or the
// window goes.
class PanelControls : public ::testing::Test {
protected:
    void SetUp() override {
        // The panel tags have to be known to the control factory before the skin that uses them is
        // built.
        RegisterPanelControls();
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        window_ = std::make_unique<UiTestWindow>(kSkin);
        ASSERT_TRUE(window_->Open(300, 320));
        Pm().UpdateLayout();
        Driver().Clear();
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    UiTestDriver& Driver() { return window_->Driver(); }
    CHorizontalLayoutOptionUI* Option(const wchar_t* name) {
        return dynamic_cast<CHorizontalLayoutOptionUI*>(Pm().FindControl(name));
    }
    CCustomEditUI* Edit(const wchar_t* name) { return dynamic_cast<CCustomEditUI*>(Pm().FindControl(name)); }
    // Hands the start event straight to the control, without moving the focus, so the tests call
    // SetFocus first. The point is looked up by name, so the control must have one and be in the
    // window.
    void StartEdit(CCustomEditUI* edit) {
        TEventUI event;
        event.Type = UIEVENT_STARTEDIT;
        event.pSender = edit;
        event.ptMouse = Driver().PointIn(edit->GetName());
        edit->Event(event);
    }
    // Sends one character event per letter to the control itself, past the window's focus
    // handling, so it is the control's own state that decides whether a letter is taken.
    void TypeInto(CCustomEditUI* edit, const std::wstring& text) {
        for (wchar_t ch : text) {
            TEventUI key;
            key.Type = UIEVENT_CHAR;
            key.chKey = ch;
            edit->Event(key);
        }
    }

    ManualClock clock_;
    // Members are destroyed in reverse order: the window goes first, then the scoped clock is
    // undone, and the clock it refers to goes last. Keep this order when adding members.
    ScopedClock scoped_{clock_};
    std::unique_ptr<UiTestWindow> window_;
};

TEST_F(PanelControls, OptionLayoutsOfAGroupSelectOneAtATime) {
    ASSERT_NE(Option(L"a"), nullptr);
    EXPECT_EQ(Option(L"a")->GetClass(), L"CHorizontalLayoutOptionUI");
    Option(L"a")->Selected(true);
    Driver().Clear();
    Option(L"b")->Selected(true);
    EXPECT_FALSE(Option(L"a")->IsSelected());
    // One in total: b reports its selection, and a being deselected by it stays silent.
    EXPECT_EQ(Driver().Count(L"selectchanged"), 1);
    EXPECT_EQ(Driver().Count(L"selectchanged", L"b"), 1);

    // A click on the selected one keeps it and says nothing; a click on a child selects its row.
    Driver().Clear();
    ASSERT_TRUE(Driver().Click(L"b"));
    EXPECT_TRUE(Option(L"b")->IsSelected());
    EXPECT_EQ(Driver().Count(L"selectchanged"), 0);
    ASSERT_TRUE(Driver().Click(L"a_label"));
    EXPECT_TRUE(Option(L"a")->IsSelected());
    EXPECT_FALSE(Option(L"b")->IsSelected());

    // Without notification, the others are deselected silently too.
    Driver().Clear();
    Option(L"b")->Selected(true, false);
    EXPECT_FALSE(Option(L"a")->IsSelected());
    EXPECT_EQ(Driver().Count(L"selectchanged"), 0);
}

// With no group there is no other row to take the selection, so a second click clears it. Both
// changes notify, hence 2, unlike in a group, where a click on the selected row does nothing.
TEST_F(PanelControls, OptionLayoutWithoutGroupToggles) {
    ASSERT_TRUE(Driver().Click(L"solo"));
    EXPECT_TRUE(Option(L"solo")->IsSelected());
    ASSERT_TRUE(Driver().Click(L"solo"));
    EXPECT_FALSE(Option(L"solo")->IsSelected());
    EXPECT_EQ(Driver().Count(L"selectchanged", L"solo"), 2);
}

TEST_F(PanelControls, DisabledOptionLayoutKeepsOnlyItsSelection) {
    CHorizontalLayoutOptionUI* b = Option(L"b");
    b->Selected(true);
    ASSERT_TRUE(Driver().Hover(L"b"));
    EXPECT_TRUE(b->GetState() & UISTATE_HOT);
    b->SetEnabled(false);
    // Compared as a whole value, not by bit: disabling must drop the hot state left by the hover
    // and keep the selected one.
    EXPECT_EQ(b->GetState(), UISTATE_SELECTED);
    Option(L"a")->SetEnabled(false);
    Driver().Clear();
    Driver().Click(L"a_label");
    Driver().Hover(L"a_label");
    EXPECT_FALSE(Option(L"a")->IsSelected());
    EXPECT_EQ(Option(L"a")->GetState(), 0u);
    EXPECT_EQ(Driver().Count(L"selectchanged"), 0);
}

TEST_F(PanelControls, ARemovedOptionLayoutLeavesItsGroup) {
    auto* parent = dynamic_cast<CContainerUI*>(Option(L"a")->GetParent());
    ASSERT_NE(parent, nullptr);
    ASSERT_TRUE(parent->Remove(Option(L"a")));
    const auto* group = Pm().GetOptionGroup(L"g");
    ASSERT_NE(group, nullptr);
    // The group held a and b, as solo has no group attribute, so one entry remains. Selecting b
    // goes through the group's entries, so one left behind would be used after its removal.
    EXPECT_EQ(group->size(), 1u);
    Option(L"b")->Selected(true);  // ASan reports a touch of the removed one
    EXPECT_TRUE(Option(L"b")->IsSelected());
}

TEST_F(PanelControls, OptionLayoutAttributes) {
    CHorizontalLayoutOptionUI* solo = Option(L"solo");
    solo->SetAttribute(L"SelectedBkColor", L"#FF102030");
    EXPECT_EQ(solo->GetSelectedBkColor(), 0xFF102030u);
    solo->SetAttribute(L"selectedbkcolor", L"FF405060");
    EXPECT_EQ(solo->GetSelectedBkColor(), 0xFF405060u);
    Driver().Clear();
    solo->SetAttribute(L"selected", L"TRUE");
    EXPECT_TRUE(solo->IsSelected());
    EXPECT_EQ(Driver().Count(L"selectchanged", L"solo"), 1);
    // solo joins the group while already selected, so selecting a must find it there and deselect
    // it.
    solo->SetAttribute(L"group", L"g");
    Option(L"a")->Selected(true);
    EXPECT_FALSE(solo->IsSelected());
}

TEST(OptionLayoutPaint, SelectedShowsItsSelectedColourOrNoBackground) {
    RegisterPanelControls();
    UiTestWindow window(
        L"<Window size=\"120,40\"><HorizontalLayout bkcolor=\"#FF00FF00\">"
        L"<HorizontalLayoutOption name=\"plain\" width=\"40\" bkcolor=\"#FFFF0000\"/>"
        L"<HorizontalLayoutOption name=\"coloured\" width=\"40\" bkcolor=\"#FFFF0000\" selectedbkcolor=\"#FF0000FF\"/>"
        L"<HorizontalLayoutOption name=\"off\" width=\"40\" bkcolor=\"#FFFF0000\"/>"
        L"</HorizontalLayout></Window>");
    ASSERT_TRUE(window.Open(120, 40));
    CPaintManagerUI& pm = window.GetPaintManager();
    // Only the first two are selected; off stays unselected to show the plain bkcolor. The three
    // are 40 wide side by side, so x = 20, 60 and 100 are their middles.
    dynamic_cast<CHorizontalLayoutOptionUI*>(pm.FindControl(L"plain"))->Selected(true);
    dynamic_cast<CHorizontalLayoutOptionUI*>(pm.FindControl(L"coloured"))->Selected(true);
    CWindowCanvas canvas(pm);
    canvas.PaintAll();
    EXPECT_EQ(canvas.Engine().PixelAt(20, 20), 0xFF00FF00u);  // selected, no colour: the parent shows
    EXPECT_EQ(canvas.Engine().PixelAt(60, 20), 0xFF0000FFu);
    EXPECT_EQ(canvas.Engine().PixelAt(100, 20), 0xFFFF0000u);
}

TEST_F(PanelControls, CustomEditOpensItsNativeEditOnlyOnStartEdit) {
    CCustomEditUI* edit = Edit(L"edit");
    ASSERT_NE(edit, nullptr);
    ASSERT_TRUE(Driver().Click(L"edit"));
    EXPECT_EQ(Driver().Count(L"click", L"edit"), 1);
    EXPECT_EQ(edit->GetNativeEdit(), nullptr);
    TypeInto(edit, L"zz");  // a label takes no keys
    EXPECT_EQ(edit->GetText(), L"abc");

    // The native edit lives while its control has the focus, so focus comes before the start
    // event; moving the focus to num below closes it.
    edit->SetFocus();
    StartEdit(edit);
    ASSERT_NE(edit->GetNativeEdit(), nullptr);
    EXPECT_TRUE(edit->GetNativeEdit()->IsAllSelected());
    Driver().Clear();
    TypeInto(edit, L"xy");  // the selection is replaced
    EXPECT_EQ(edit->GetText(), L"xy");
    // One notification per letter: x replaces the selected abc, then y is appended to it.
    EXPECT_EQ(Driver().Count(L"textchanged", L"edit"), 2);
    ASSERT_TRUE(Driver().KeyDown(L"edit", VK_RETURN));
    EXPECT_EQ(Driver().Count(L"return", L"edit"), 1);

    // Leaving the edit ends the native edit.
    Edit(L"num")->SetFocus();
    EXPECT_EQ(edit->GetNativeEdit(), nullptr);
}

TEST_F(PanelControls, NumbersOnlyCustomEditClampsToItsMaximum) {
    CCustomEditUI* num = Edit(L"num");
    num->SetFocus();
    StartEdit(num);
    ASSERT_NE(num->GetNativeEdit(), nullptr);
    Driver().Clear();
    // The text goes 2, then a is refused, then 25, then 250, which exceeds maxnum and becomes 100.
    // Three letters were accepted, so there are three notifications and none for a.
    TypeInto(num, L"2a50");
    EXPECT_EQ(num->GetText(), L"100");
    EXPECT_EQ(Driver().Count(L"textchanged", L"num"), 3);
}

TEST_F(PanelControls, NativeEditColours) {
    CCustomEditUI* edit = Edit(L"edit");
    edit->SetFocus();
    StartEdit(edit);
    EXPECT_EQ(edit->GetNativeEdit()->OnColorRequest(), 0u);  // system colours
    EXPECT_EQ(edit->GetNativeEditBkColor(), 0xFFFFFFFFu);
    CCustomEditUI* num = Edit(L"num");
    num->SetFocus();
    StartEdit(num);
    EXPECT_EQ(num->GetNativeEdit()->OnColorRequest(), 0xFF161616u);
    EXPECT_EQ(num->GetNativeEditBkColor(), 0xFF161616u);
}

TEST_F(PanelControls, DestroyingTheOwnerClosesItsNativeEditAtOnce) {
    auto* edit = new CCustomEditUI;
    edit->SetFocus();
    // Built by hand because StartEdit looks the point up by name, and this edit has no name and is
    // in no window.
    TEventUI start;
    start.Type = UIEVENT_STARTEDIT;
    edit->Event(start);
    delete edit;  // ASan reports a native edit left writing to its freed owner
    CCustomEditUI* inTree = Edit(L"edit");
    inTree->SetFocus();
    StartEdit(inTree);
    ASSERT_NE(inTree->GetNativeEdit(), nullptr);
    // The second way to lose the owner: removal from the tree while its native edit is open. The
    // layout pass afterwards runs over the remaining controls.
    ASSERT_TRUE(dynamic_cast<CContainerUI*>(inTree->GetParent())->Remove(inTree));
    Pm().UpdateLayout();
}

TEST_F(PanelControls, ComboEditRowSelectionAndClicks) {
    auto* row0 = dynamic_cast<CComboEditContainerElementUI*>(Pm().FindControl(L"row0"));
    ASSERT_NE(row0, nullptr);
    EXPECT_EQ(row0->GetClass(), L"ComboEditContainerElement");
    EXPECT_EQ(row0->GetInterface(L"ComboEditContainerElement"), row0);
    EXPECT_NE(row0->GetText1(), nullptr);
    EXPECT_NE(row0->GetText2(), nullptr);
    EXPECT_NE(row0->GetDelayEdit(), nullptr);

    TEventUI press;
    press.Type = UIEVENT_BUTTONDOWN;
    press.ptMouse = Driver().PointIn(L"row0", 0.1);
    press.wKeyState = MK_CONTROL;
    // A press with Ctrl held toggles the row: on with the first, off with the second. No release
    // follows, and neither press notifies.
    row0->Event(press);
    EXPECT_TRUE(row0->IsSelected());
    row0->Event(press);
    EXPECT_FALSE(row0->IsSelected());
    EXPECT_EQ(Driver().Notifications().size(), 0u);

    ASSERT_TRUE(Driver().Click(L"text1"));  // through its label, as a user clicks the row
    EXPECT_TRUE(row0->IsSelected());
    EXPECT_EQ(Driver().Count(L"itemclick", L"row0"), 1);
    EXPECT_EQ(Driver().Count(L"itemselect"), 0);
}

}  // namespace

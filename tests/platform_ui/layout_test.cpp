// Layout positions of nested layouts, hit testing on them, and scrolling.
#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "platform/base/paths.h"
#include "platform/base/text.h"

#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/render.h"

namespace tolv::ui {
namespace {

// Builds control trees from skin text and checks the rectangles their layouts give, the control a
// point or a name finds, scrolling, and how damaged or extreme skins end. The usual path is that
// CDialogBuilder turns the text into a tree, AttachDialog hands the root to a paint manager,
// SetClientSize and UpdateLayout compute positions, and the test reads them through FindControl
// and GetPos. Sizes have to be set before the layout runs, since stretched children divide what
// the client area leaves. The tests with included files also set the resource path, which is
// static in CPaintManagerUI and so outlives the test that set it.
struct LayoutCase {
    // Also becomes the test's name once its other characters are replaced, so two rows must not
    // end up with the same letters and digits.
    const char* name;
    const wchar_t* xml;
    // Client size in pixels at the default scale; the root layout fills it.
    SIZE client;
    // Must name a control in xml, because the test stops if the lookup gives null.
    const wchar_t* control;
    // Left, top, right, bottom in client coordinates, with right and bottom one past the last
    // pixel.
    RECT expected;
};

// Insets and paddings run left, top, right, bottom. With inset 5,6,7,8 and child padding 4, b
// starts at 6 + 10 + 4 = 20 and spans 5 to 100 - 7 = 93. A child's own padding works in both
// directions: a is 20 wide from 3 to 23, then 5 of padding puts b at 28, while a's height runs
// from 4 to 50 - 6 = 44. Of 101 pixels two stretched children get 50 and 51, so no pixel is left
// over.
const LayoutCase kCases[] = {
    {"vertical fixed and stretched", L"<VerticalLayout><Control name='a' height='30'/><Control name='b'/></VerticalLayout>",
     {100, 100}, L"b", {0, 30, 100, 100}},
    {"two stretched share, the last takes the remainder",
     L"<VerticalLayout><Control name='a'/><Control name='b'/></VerticalLayout>", {10, 101}, L"b", {0, 50, 10, 101}},
    {"insets and child padding", L"<VerticalLayout inset='5,6,7,8' childpadding='4'><Control name='a' height='10'/>"
                                 L"<Control name='b' height='10'/></VerticalLayout>",
     {100, 100}, L"b", {5, 20, 93, 30}},
    {"child padding and fixed width", L"<HorizontalLayout><Control name='a' width='20' padding='3,4,5,6'/>"
                                      L"<Control name='b'/></HorizontalLayout>",
     {100, 50}, L"a", {3, 4, 23, 44}},
    {"horizontal stretch after padded child", L"<HorizontalLayout><Control name='a' width='20' padding='3,4,5,6'/>"
                                              L"<Control name='b'/></HorizontalLayout>",
     {100, 50}, L"b", {28, 0, 100, 50}},
    {"hidden child takes no room", L"<VerticalLayout><Control name='a' height='30' visible='false'/>"
                                   L"<Control name='b' height='10'/></VerticalLayout>",
     {100, 100}, L"b", {0, 0, 100, 10}},
    {"float at its position, outside the flow", L"<VerticalLayout inset='10,10,10,10'><Control name='f' float='true' "
                                                L"pos='5,6,25,16'/><Control name='b' height='10'/></VerticalLayout>",
     {100, 100}, L"f", {5, 6, 25, 16}},
    {"float does not move the flow", L"<VerticalLayout inset='10,10,10,10'><Control name='f' float='true' "
                                     L"pos='5,6,25,16'/><Control name='b' height='10'/></VerticalLayout>",
     {100, 100}, L"b", {10, 10, 90, 20}},
    {"nested", L"<VerticalLayout><Control height='20'/><HorizontalLayout inset='2,2,2,2'><Control width='10'/>"
               L"<VerticalLayout><Control name='deep' height='5'/></VerticalLayout></HorizontalLayout></VerticalLayout>",
     {100, 100}, L"deep", {12, 22, 98, 27}},
    {"fixed sizes larger than the room overflow, not wrap",
     L"<HorizontalLayout><Control width='80'/><Control name='b' width='80'/></HorizontalLayout>", {100, 10}, L"b",
     {80, 0, 160, 10}},
    {"tab layout shows only the selected page", L"<TabLayout selectedid='1'><Control name='p0'/><Control name='p1'/>"
                                                L"</TabLayout>",
     {50, 40}, L"p1", {0, 0, 50, 40}},
};

// Holds no state: every row of kCases runs as a test of its own with a new manager, so one failing
// row does not stop the others.
class LayoutTable : public ::testing::TestWithParam<LayoutCase> {};

// A paint manager holding the tree of a skin text, laid out at the client size.
struct BuiltSkin {
    // Controls found through the manager are plain pointers into its tree, so a test uses them
    // while this object lives.
    CPaintManagerUI pm;
    // The skin has to be valid, as the result of Create goes straight to AttachDialog. The builder
    // ends with the constructor while the tree lives on in the manager.
    BuiltSkin(const std::wstring& xml, SIZE client) {
        CDialogBuilder builder;
        pm.AttachDialog(builder.Create(xml, nullptr, nullptr, &pm));
        pm.SetClientSize(client);
        // Positions are final when the constructor returns; a test that changes the tree
        // afterwards lays it out again.
        pm.UpdateLayout();
    }
    // The cast is unchecked, so the name must belong to a container that exists in the skin.
    CContainerUI* Container(const wchar_t* name) { return static_cast<CContainerUI*>(pm.FindControl(name)); }
};

// A vertical list "list" of ten 20-pixel rows i0..i9 with a scroll bar.
std::wstring ScrolledList(const std::wstring& attrs = {}) {
    std::wstring xml = L"<VerticalLayout name='list' vscrollbar='true' " + attrs + L">";
    for (int i = 0; i < 10; ++i) xml += L"<Control name='i" + std::to_wstring(i) + L"' height='20'/>";
    return xml + L"</VerticalLayout>";
}

TEST_P(LayoutTable, Position) {
    const LayoutCase& c = GetParam();
    CPaintManagerUI pm;
    CDialogBuilder builder;
    CControlUI* root = builder.Create(c.xml, nullptr, nullptr, &pm);
    // Stops before AttachDialog and prints the builder's reason, which tells a skin that failed to
    // build from one laid out wrongly.
    ASSERT_NE(root, nullptr) << builder.GetError();
    pm.AttachDialog(root);
    pm.SetClientSize(c.client);
    pm.UpdateLayout();
    CControlUI* control = pm.FindControl(c.control);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->GetPos(), c.expected);
}

// GoogleTest accepts letters, digits and underscores in these names, so "insets and child padding"
// turns into insets_and_child_padding.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTable, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string n = info.param.name;
    // The cast matters because isalnum is undefined for a negative char.
    for (char& ch : n) if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// 144 dpi is 1.5 times the base of 96, so the inset of 10 becomes 15 and the height of 20 becomes
// 30. The client size is in real pixels and stays 300.
TEST(Layout, DpiScalesFixedSizes) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    pm.AttachDialog(builder.Create(L"<VerticalLayout inset='10,0,0,0'><Control name='a' height='20'/></VerticalLayout>",
                                   nullptr, nullptr, &pm));
    pm.SetClientSize({300, 300});
    // The scale changes after the tree is built, so sizes already read from the skin must follow
    // it at the next layout.
    pm.SetDPI(144);
    pm.UpdateLayout();
    EXPECT_EQ(pm.FindControl(L"a")->GetPos(), (RECT{15, 0, 300, 30}));
    RECT back = pm.FindControl(L"a")->GetPos();
    // ScaleBack changes the rectangle in place, hence the copy. The right edge shows the division:
    // 300 / 1.5 = 200.
    pm.GetDPIObj()->ScaleBack(&back);
    EXPECT_EQ(back, (RECT{10, 0, 200, 20}));
}

// The row covers y 0 to 50, with the button at x 0 to 40 and the label at 40 to 80. The float
// overlaps the button's top left corner and comes later in the tree.
TEST(Layout, HitTestFindsTopMostVisibleControl) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    pm.AttachDialog(builder.Create(
        L"<VerticalLayout name='root'><HorizontalLayout name='row' height='50'><Button name='b' width='40'/>"
        L"<Label name='l' width='40' mouse='false'/></HorizontalLayout>"
        L"<Control name='hidden' height='50' visible='false'/><Control name='f' float='true' pos='0,0,10,10'/>"
        L"</VerticalLayout>",
        nullptr, nullptr, &pm));
    // No UpdateLayout follows, so the point lookups below must already see positions for the new
    // size.
    pm.SetClientSize({200, 200});
    EXPECT_EQ(pm.FindControl(POINT{5, 5})->GetName(), L"f");  // the float lies over the button
    EXPECT_EQ(pm.FindControl(POINT{20, 20})->GetName(), L"b");
    EXPECT_EQ(pm.FindControl(POINT{60, 20})->GetName(), L"row");  // a label without mouse is passed over
    // If the hidden control took room it would cover y 50 to 100 and this point with it; instead
    // the point falls through to the root.
    EXPECT_EQ(pm.FindControl(POINT{20, 70})->GetName(), L"root");
    // A point outside the client area hits nothing, not even the root.
    EXPECT_EQ(pm.FindControl(POINT{500, 500}), nullptr);
}

// Ten rows of 20 make 200 pixels in a view of 50, which leaves a range of 150.
TEST(Layout, ScrollingBringsAnItemIntoView) {
    BuiltSkin skin(ScrolledList(), {100, 50});
    CPaintManagerUI& pm = skin.pm;
    CContainerUI* list = skin.Container(L"list");
    EXPECT_EQ(list->GetScrollRange().cy, 150);
    // Row 7 covers 140 to 160 of the content. The list moves just far enough to bring its lower
    // edge to the bottom of the view: 160 - 50 = 110.
    list->EnsureVisible(7);
    EXPECT_EQ(list->GetScrollPos().cy, 110);
    // Scrolling moves the children at once; no UpdateLayout is needed before their positions are
    // read.
    EXPECT_EQ(pm.FindControl(L"i7")->GetPos().bottom, 50);
    list->HomeUp();
    EXPECT_EQ(pm.FindControl(L"i0")->GetPos().top, 0);
    list->EndDown();
    EXPECT_EQ(pm.FindControl(L"i9")->GetPos().bottom, 50);
}

TEST(Layout, ScrollingFollowsContentThatShrinks) {
    BuiltSkin skin(ScrolledList(), {100, 50});
    CPaintManagerUI& pm = skin.pm;
    CContainerUI* list = skin.Container(L"list");
    // The children leave room for the shown scroll bar.
    EXPECT_EQ(pm.FindControl(L"i0")->GetPos().right, 92);
    // Goes to the end, position 150, so that the removals below leave the position beyond the new
    // range.
    list->EndDown();
    // Always takes the first row, so i5 to i9 remain: 100 pixels of content and a range of 50.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(list->RemoveAt(0));
    pm.UpdateLayout();
    // The old position of 150 is cut to the new end. Without that the view would show empty space
    // below the last row.
    EXPECT_EQ(list->GetScrollPos().cy, 50);
    EXPECT_EQ(pm.FindControl(L"i9")->GetPos().bottom, 50);
    EXPECT_EQ(pm.FindControl(L"i5")->GetPos().top, -50);
    // Now i8 and i9 remain, 40 pixels in a view of 50. Nothing is left to scroll, so the position
    // returns to 0 and the rows get back the 8 pixels of the bar.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(list->RemoveAt(0));
    pm.UpdateLayout();
    EXPECT_EQ(list->GetScrollPos().cy, 0);
    EXPECT_EQ(pm.FindControl(L"i8")->GetPos(), (RECT{0, 0, 100, 20}));
}

TEST(Layout, DpiRoundsHalfAwayFromZeroAndScalesBackToTheSameValue) {
    // Rounded both ways, every skin value survives a scale and a scale back.
    for (const int dpi : {120, 144, 168, 192}) {
        CDPI d;
        d.SetScale(dpi);
        // Counts the values that fail, so a broken rounding rule gives one message per scale
        // instead of thousands.
        int lost = 0;
        // At 120 dpi 2 becomes 2.5, rounded to 3, and 3 scales back to 2.4, rounded to 2. Rounding
        // is off by at most a half, and dividing by a scale above 1 brings that below a half, so
        // the second rounding finds the old value.
        for (int v = -1000; v <= 1000; ++v) lost += d.ScaleBack(d.Scale(v)) != v;
        EXPECT_EQ(lost, 0) << dpi << " dpi";
    }
    // Halves move away from zero on both sides: 2 * 120 / 96 = 2.5 gives 3 and -2 gives -3.
    // Products past the range of int stop at its ends, and a zero denominator answers -1.
    const struct {
        int number, numerator, denominator, expected;
    } cases[] = {
        {1, 120, 96, 1},   {2, 120, 96, 3},   {-2, 120, 96, -3}, {3, 96, 120, 2},
        {-3, 96, 120, -2}, {5, 144, 96, 8},   {7, -144, 96, -11}, {INT_MAX, 192, 96, INT_MAX},
        {INT_MIN, 192, 96, INT_MIN}, {1, 1, 0, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MulDiv(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
    }
    CDPI d;
    d.SetScale(120);
    // The scale is a percentage: 120 / 96 is 125.
    EXPECT_EQ(d.GetScale(), 125);
}

// The bar keeps 2 pixels from the edge, the width of the border, and the inset of 1 adds nothing
// to that. With a width of 6 it covers x 92 to 98 and, in a height of 60, y 2 to 58.
TEST(Layout, ScrollBarStaysInsideTheBorderAndTheInsets) {
    BuiltSkin skin(ScrolledList(L"bordersize='2' bordercolor='#FF000000' inset='1,1,1,1' "
                                L"vscrollbarstyle='width=&quot;6&quot;'"),
                   {100, 60});
    CScrollBarUI* bar = skin.Container(L"list")->GetVerticalScrollBar();
    ASSERT_TRUE(bar->IsVisible());
    EXPECT_EQ(bar->GetPos(), (RECT{92, 2, 98, 58}));
    // The rows end where the bar begins.
    EXPECT_EQ(skin.pm.FindControl(L"i0")->GetPos(), (RECT{1, 1, 92, 21}));
}

// The point lies on both the disabled row and the slider inside it. The disabled row answers for
// its children, so a press there cannot reach the slider or a control behind the row.
TEST(Layout, DisabledContainerTakesThePointer) {
    BuiltSkin skin(L"<VerticalLayout name='root'><HorizontalLayout name='part' height='40' enabled='false'>"
                   L"<Slider name='s' width='80'/></HorizontalLayout><Button name='b' height='20'/></VerticalLayout>",
                   {100, 100});
    CPaintManagerUI& pm = skin.pm;
    CContainerUI* part = skin.Container(L"part");
    CControlUI* slider = pm.FindControl(L"s");
    EXPECT_EQ(pm.FindControl(POINT{10, 10}), part);
    // IsEnabled takes the parents into account, while IsSelfEnabled gives the control's own flag.
    // Keeping them apart lets the slider work again once its parent does.
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_TRUE(slider->IsSelfEnabled());
    part->SetEnabled(true);
    EXPECT_EQ(pm.FindControl(POINT{10, 10}), slider);
    EXPECT_TRUE(slider->IsEnabled());
    // The root is two levels above the slider, so this shows that the state comes down from any
    // ancestor and not just from the direct parent.
    skin.Container(L"root")->SetEnabled(false);
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_FALSE(pm.FindControl(L"b")->IsEnabled());
}

// Both options ask to be selected. Attributes are applied in document order, so b, which comes
// later, clears a.
TEST(Layout, OneSelectedOptionPerGroupFromTheSkin) {
    CPaintManagerUI pm;
    CDialogBuilder builder;
    pm.AttachDialog(builder.Create(L"<HorizontalLayout><Option name='a' group='g' selected='true'/>"
                                   L"<Option name='b' group='g' selected='true'/></HorizontalLayout>",
                                   nullptr, nullptr, &pm));
    auto selected = [&](const wchar_t* name) { return static_cast<COptionUI*>(pm.FindControl(name))->IsSelected(); };
    EXPECT_FALSE(selected(L"a"));
    EXPECT_TRUE(selected(L"b"));
}

}  // namespace
}  // namespace tolv::ui

namespace tolv::ui {
namespace {

// Hostile skins give an error or are cut; none may crash or leave the manager holding
// pointers into a discarded tree.
TEST(HostileSkin, IsRefusedOrCut) {
    std::wstring deep;
    // The openings and closings match, so the text is well-formed XML and its depth alone is the
    // reason for refusal.
    for (int i = 0; i < 400; ++i) deep += L"<VerticalLayout>";
    for (int i = 0; i < 400; ++i) deep += L"</VerticalLayout>";
    const std::pair<const char*, std::wstring> refused[] = {
        {"not XML", L"<VerticalLayout><Button"},
        {"no control", L"<Window size='10,10'><Font id='1'/></Window>"},
        {"nested too deeply", deep},
        {"include of a missing file", L"<VerticalLayout><Include source='missing.xml'/></VerticalLayout>"},
    };
    for (const auto& [why, xml] : refused) {
        // A new manager and builder for each skin, so that no error text or option group is
        // carried over.
        CPaintManagerUI pm;
        CDialogBuilder builder;
        // A refused skin gives null and not the part built so far, and the error text is set.
        EXPECT_EQ(builder.Create(xml, nullptr, nullptr, &pm), nullptr) << why;
        EXPECT_FALSE(builder.GetError().empty()) << why;
        EXPECT_EQ(pm.GetOptionGroup(L"g"), nullptr) << why;
    }
    // Bad values are ignored, huge ones cut.
    CPaintManagerUI pm;
    CDialogBuilder builder;
    // One bad attribute does not refuse the skin: the value is dropped or cut and the rest of the
    // control is still built.
    CControlUI* root = builder.Create(
        L"<HorizontalLayout inset='x,y'><Option name='o' group='g' width='99999999' height='-5' bkcolor='#zz' "
        L"selected='maybe' style='nosuchstyle'/><Control name='c' width='99999999'/>"
        L"<Control name='p' pos='a,b' padding='1'/>"
        L"</HorizontalLayout>",
        nullptr, nullptr, &pm);
    ASSERT_NE(root, nullptr) << builder.GetError();
    pm.AttachDialog(root);
    pm.SetClientSize({100, 100});
    pm.UpdateLayout();
    EXPECT_EQ(pm.FindControl(L"o")->GetFixedWidth(), kMaxSkinDimension);
    // A negative height ends as 0, which is also the value of a control without a fixed height.
    EXPECT_EQ(pm.FindControl(L"o")->GetFixedHeight(), 0);
    EXPECT_EQ(pm.FindControl(L"o")->GetBkColor(), 0u);
    // The option before it takes its full cut width, so c starts right there although the client
    // is 100 wide.
    EXPECT_EQ(pm.FindControl(L"c")->GetPos().left, kMaxSkinDimension);
    // An unreadable selected value does not keep the option out of its group.
    EXPECT_EQ(pm.GetOptionGroup(L"g")->size(), 1u);
}

TEST(HostileSkin, ExtremeNumbersAreCutLikeOtherDimensions) {
    const struct {
        const char* why;
        const wchar_t* attrs;
        // Expected fixed size at 96 dpi; the checks double it because the layout runs at 192.
        int width, height;
    } cases[] = {
        {"a position spanning every int", L"pos='-1,0,2147483647,0'", kMaxSkinDimension, 0},
        {"a position from the lowest int", L"pos='-2147483648,-2147483648,2147483647,2147483647'", kMaxSkinDimension,
         kMaxSkinDimension},
        {"a position running backwards", L"pos='2147483647,2147483647,-2147483648,-2147483648'", 0, 0},
        {"numbers past int", L"pos='0,0,99999999999999999999,-99999999999999999999'", kMaxSkinDimension, 0},
        {"extreme image places", L"width='40' height='20' bkimage=\"file='x.png' dest='-2147483648,0,2147483647,"
                                 L"2147483647' source='2147483647,0,-2147483648,1'\"",
         40, 20},
        {"extreme insets and paddings", L"width='40' height='20' padding='2147483647,-2147483648,2147483647,1'", 40, 20},
    };
    // The same attributes go on a child in the flow and on a floating one, since the two are
    // placed in different ways, and the parent has extreme insets too. From -1 to 2147483647 is a
    // width of 2147483648, one more than int holds, so the difference has to be cut and not
    // wrapped.
    for (const auto& c : cases) {
        CPaintManagerUI pm;
        CDialogBuilder builder;
        const std::wstring xml = L"<HorizontalLayout inset='2147483647,-2147483648,-1,2147483647'><Control name='c' " +
                                 std::wstring(c.attrs) + L"/><Control name='d' float='true' " + c.attrs +
                                 L"/></HorizontalLayout>";
        CControlUI* root = builder.Create(xml, nullptr, nullptr, &pm);
        ASSERT_NE(root, nullptr) << c.why;
        pm.AttachDialog(root);
        pm.SetDPI(192);
        pm.SetClientSize({100, 100});
        pm.UpdateLayout();
        CControlUI* control = pm.FindControl(L"c");
        // The limit applies to the skin's value before scaling, so the scaled size may be twice
        // kMaxSkinDimension.
        EXPECT_EQ(control->GetFixedWidth(), 2 * c.width) << c.why;
        EXPECT_EQ(control->GetFixedHeight(), 2 * c.height) << c.why;
        CRecordingRenderEngine render;
        pm.Paint(render);  // laid out and painted without overflow
        EXPECT_NE(pm.FindControl(POINT{50, 50}), nullptr) << c.why;
    }
}

// The skin fuzz target's seeds of extreme numbers: built, laid out, painted and clicked.
TEST(HostileSkin, ExtremeNumberSeedsBuildLayOutAndPaint) {
    const std::filesystem::path dir = std::filesystem::path(TOLV_SOURCE_DIR) / "tests/fixtures/ui/extreme";
    // Counts the seeds, so that an empty folder cannot pass as success.
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        // Binary, so the builder gets the file's bytes unchanged.
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), {});
        CPaintManagerUI pm;
        CDialogBuilder builder;
        CControlUI* root = builder.CreateFromBuffer(bytes, nullptr, &pm);
        ASSERT_NE(root, nullptr) << entry.path() << ": " << WideToUtf8(builder.GetError());
        pm.AttachDialog(root);
        // The same tree goes through both scales, which also covers scaling again after the first
        // layout and the clicks.
        for (const int dpi : {96, 192}) {
            pm.SetDPI(dpi);
            pm.SetClientSize({640, 480});
            pm.UpdateLayout();
            CRecordingRenderEngine render;
            pm.Paint(render);
            // Near the first corner, in the middle, and on the last pixel inside 640 by 480.
            for (const POINT pt : {POINT{1, 1}, POINT{320, 240}, POINT{639, 479}}) {
                LResult r = 0;
                pm.MessageHandler(WM_MOUSEMOVE, 0, MakeLParam(pt.x, pt.y), r);
                pm.MessageHandler(WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(pt.x, pt.y), r);
                pm.MessageHandler(WM_LBUTTONUP, 0, MakeLParam(pt.x, pt.y), r);
                for (const int16_t delta : {-120, 120}) {
                    // The wheel distance sits in the high word. Going through uint16_t keeps -120
                    // as 0xFF88, so its sign does not spread into the bits above.
                    pm.MessageHandler(WM_MOUSEWHEEL, WParam(static_cast<uint16_t>(delta)) << 16, MakeLParam(pt.x, pt.y), r);
                }
            }
        }
        ++seen;
    }
    EXPECT_GE(seen, 2);
}

// Include chains over several files: every expansion counts against one budget per build,
// and nesting depth runs on through the included files.
TEST(HostileSkin, IncludesAreBoundedAcrossFiles) {
    std::string nested100, close100;
    // Opening and closing tags grow together, so any text put between the two strings stays
    // well-formed.
    for (int i = 0; i < 100; ++i) nested100 += "<VerticalLayout>", close100 += "</VerticalLayout>";
    const struct {
        const char* why;
        // File names with their contents; top.xml is the one handed to the builder.
        std::vector<std::pair<const char*, std::string>> files;
        // A word the error must contain, which shows that the intended limit stopped the build.
        const wchar_t* error;
    } cases[] = {
        {"three levels of fan-out",
         {{"top.xml", "<VerticalLayout><Include source='a.xml' count='1000'/></VerticalLayout>"},
          {"a.xml", "<Include source='b.xml' count='1000'/>"},
          {"b.xml", "<Include source='c.xml' count='1000'/>"},
          {"c.xml", "<Font id='1'/>"}},
         L"include"},
        {"depth carried into the included file",
         {{"top.xml", nested100 + "<Include source='a.xml'/>" + close100}, {"a.xml", nested100 + close100}},
         L"nested"},
    };
    // The process id keeps test runs at the same time out of each other's files.
    const auto dir = std::filesystem::temp_directory_path() / ("tolv_ui_include_budget_" + std::to_string(::getpid()));
    // In the first case counts of 1000 on three levels multiply to a billion expansions, though no
    // single file asks for more than 1000. In the second, each file nests 100 deep and only their
    // sum of 200 goes too far.
    for (const auto& c : cases) {
        // Clears the files of the case before, so that an include cannot find a leftover.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the build reads it.
        for (const auto& [name, text] : c.files) std::ofstream(dir / name) << text;
        CPaintManagerUI::SetResourcePath(FromFsPath(dir));
        CPaintManagerUI pm;
        CDialogBuilder builder;
        EXPECT_EQ(builder.Create(L"top.xml", nullptr, nullptr, &pm), nullptr) << c.why;
        EXPECT_NE(builder.GetError().find(c.error), std::wstring::npos) << c.why << ": " << WideToUtf8(builder.GetError());
    }
    std::filesystem::remove_all(dir);
}

// Each level includes the file three times, so the work would triple per level without an end. The
// build must give up with an error and return no tree.
TEST(HostileSkin, SelfIncludeStopsAtTheIncludeDepth) {
    const auto dir = std::filesystem::temp_directory_path() / ("tolv_ui_self_include_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        std::ofstream(dir / "self.xml") << "<VerticalLayout><Include source='self.xml' count='3'/></VerticalLayout>";
    }
    CPaintManagerUI::SetResourcePath(FromFsPath(dir));
    CPaintManagerUI pm;
    CDialogBuilder builder;
    EXPECT_EQ(builder.Create(L"self.xml", nullptr, nullptr, &pm), nullptr);
    EXPECT_NE(builder.GetError().find(L"include"), std::wstring::npos);
    std::filesystem::remove_all(dir);
}


// The first control of a name by walking the whole tree, as the lookup must answer it.
CControlUI* FirstNamed(CControlUI* root, const CDuiString& name) {
    return root->FindControl([&](CControlUI* c) { return c->GetName() == name; });
}

// The predicate never accepts, so the walk goes through the whole tree and collects it in order,
// the root first.
void AllControls(CContainerUI* root, std::vector<CControlUI*>& out) {
    root->FindControl([&](CControlUI* c) {
        out.push_back(c);
        return false;
    });
}

// Additions (at any place, of trees with names repeated inside), removals, renames and
// moves in random order: after each, every name's lookup answers the first control of that
// name in the tree, as a walk of the whole tree would.
TEST(NameLookup, FollowsEveryChangeOfTheTree) {
    const CDuiString names[] = {L"a", L"b", L"c", L""};
    // A fixed seed, so a failing step number can be reproduced.
    std::mt19937 random(7);
    // Needs n above 0; the callers below check for empty containers first.
    auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
    CPaintManagerUI pm;
    auto* root = new CVerticalLayoutUI;
    root->SetName(L"root");
    pm.AttachDialog(root);
    // Builds a random tree that is not attached yet. The lambda takes itself as a parameter to
    // recurse and needs its return type spelled out for that. From depth 3 it makes at most 1 + 3
    // + 9 + 27 = 40 controls.
    auto makeTree = [&](auto& self, int depth) -> CControlUI* {
        CControlUI* c = depth > 0 && pick(2) ? static_cast<CControlUI*>(new CHorizontalLayoutUI) : new CLabelUI;
        c->SetName(names[pick(4)]);
        // Null for a label, which therefore stays a leaf; a layout gets one to three children.
        if (auto* box = static_cast<CContainerUI*>(c->GetInterface(L"Container"))) {
            for (size_t i = pick(3) + 1; i > 0; --i) box->Add(self(self, depth - 1));
        }
        return c;
    };
    for (int step = 0; step < 600; ++step) {
        // Collected anew at each step, because a removal may have taken controls that the last
        // list pointed to.
        std::vector<CControlUI*> all;
        AllControls(root, all);
        std::vector<CContainerUI*> boxes;
        for (CControlUI* c : all) {
            if (auto* box = static_cast<CContainerUI*>(c->GetInterface(L"Container"))) boxes.push_back(box);
        }
        // The root is itself a container, so there is at least one to pick.
        CContainerUI* box = boxes[pick(boxes.size())];
        // Above 60 controls the choice leaves out case 0, so nothing is added until the tree
        // shrinks. It cannot pass 60 + 40 = 100.
        switch (all.size() > 60 ? 1 + pick(3) : pick(4)) {
        case 0:
            // The place may equal the count, which appends.
            box->AddAt(makeTree(makeTree, 3), static_cast<int>(pick(size_t(box->GetCount()) + 1)));
            break;
        case 1:
            if (box->GetCount()) box->RemoveAt(static_cast<int>(pick(size_t(box->GetCount()))));
            break;
        case 2:
            // Entry 0 is the root, which is skipped so that it keeps its name.
            if (all.size() > 1) all[1 + pick(all.size() - 1)]->SetName(names[pick(4)]);
            break;
        default:
            if (box->GetCount() > 1) {
                // Moves the first child to a random place among its siblings. No control joins or
                // leaves, yet the first one of a name may change.
                box->SetItemIndex(box->GetItemAt(0), static_cast<int>(pick(size_t(box->GetCount()))));
            }
        }
        for (const CDuiString& name : names) {
            // The empty name marks controls without a name; they take part in the changes but are
            // not looked up.
            if (name.empty()) continue;
            // Compares pointers, since several controls share a name and it matters which one is
            // found.
            ASSERT_EQ(pm.FindControl(name), FirstNamed(root, name)) << "step " << step << ", name " << WideToUtf8(name);
        }
    }
}

TEST(NameLookup, AControlOutsideTheTreeIsNotFoundUntilItJoins) {
    CPaintManagerUI pm;
    auto* root = new CVerticalLayoutUI;
    pm.AttachDialog(root);
    auto* page = new CVerticalLayoutUI;
    page->SetManager(&pm, nullptr, false);  // as a page is prepared before it is shown
    auto* inner = new CButtonUI;
    inner->SetName(L"inner");
    page->Add(inner);
    // The page knows the manager but hangs under no parent in its tree, so its children must stay
    // unknown to the lookup.
    EXPECT_EQ(pm.FindControl(L"inner"), nullptr);
    auto* first = new CButtonUI;
    first->SetName(L"inner");
    root->Add(first);
    EXPECT_EQ(pm.FindControl(L"inner"), first);
    // Place 0 puts the page before the button of the same name, so the answer changes although
    // that button did not move.
    root->AddAt(page, 0);
    EXPECT_EQ(pm.FindControl(L"inner"), inner) << "the page now comes first";
    root->Remove(page);
    // With the page gone the lookup must fall back to the other control of that name and not keep
    // the removed one.
    EXPECT_EQ(pm.FindControl(L"inner"), first);
}

// Builds reuse the parse of a skin file only while the file is unchanged.
TEST(SkinFiles, AChangedFileIsReadAgain) {
    // mkdtemp overwrites the six X characters in place, so the string must be writable.
    std::string templ = (std::filesystem::temp_directory_path() / "tolv-skin.XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    const std::filesystem::path dir = templ;
    // Writes beside the target and renames over it, so the name then belongs to a new file even
    // when the size is unchanged.
    auto write = [&](const char* name, const std::string& text) {
        const std::filesystem::path tmp = dir / (std::string(name) + ".new");
        std::ofstream(tmp) << text;
        std::filesystem::rename(tmp, dir / name);
    };
    write("top.xml", "<VerticalLayout><Include source='row.xml' count='2'/></VerticalLayout>");
    write("row.xml", "<Button name='one'/>");
    CPaintManagerUI::SetResourcePath(FromFsPath(dir) + L"/");
    auto build = [&] {
        CDialogBuilder builder;
        // No manager takes this tree, so the test frees it itself.
        std::unique_ptr<CControlUI> root(builder.Create(L"top.xml"));
        // Names in tree order, each followed by a semicolon. The root has no name, so the list
        // starts with an empty entry.
        std::wstring names;
        if (root) {
            root->FindControl([&](CControlUI* c) {
                names += c->GetName() + L";";
                return false;
            });
        }
        return std::pair{names, builder.GetError()};
    };
    EXPECT_EQ(build().first, L";one;one;");
    // Nothing changed on disk, so a reused parse must build the same tree as the first time.
    EXPECT_EQ(build().first, L";one;one;");
    write("row.xml", "<Button name='two'/>");  // same size, another file
    EXPECT_EQ(build().first, L";two;two;");
    {
        // Opening for reading and writing does not cut the file. The new text has the old one's
        // length, so size and file identity stay the same and the change has to be noticed
        // otherwise. The stream closes with the block, before the next build.
        std::fstream inPlace(dir / "row.xml", std::ios::in | std::ios::out);  // same file, rewritten
        inPlace << "<Button name='six'/>";
    }
    EXPECT_EQ(build().first, L";six;six;");
    // A row that no longer parses must give its error and not the tree of the last good version.
    write("row.xml", "<Button name='six'");
    EXPECT_EQ(build().second, L"included file is not XML: row.xml");
    std::filesystem::remove(dir / "row.xml");
    // The same holds for a deleted file: what was kept from it may not stand in for it.
    EXPECT_EQ(build().second, L"cannot read included file row.xml");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolv::ui

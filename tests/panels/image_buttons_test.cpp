// The image buttons: the parser of outside hand images, what the hand-image button hands to
// the render engine for pictures in and outside the skin, its hover and click notifications,
// the select button's window dragged across a larger picture, its cursor names, and the pulse
// of the record button on the manual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panels/image_buttons.h"
#include "panels/image_description.h"
#include "panels/panel_controls.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/render_cairo.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"

using namespace tolv;
using namespace tolv::ui;

namespace {

namespace fs = std::filesystem;

// ---- the parser ----

struct ParseCase {
    const char* name;
    const wchar_t* description;
    // The expected sImageName; it equals the whole description when no file or res value was
    // stored.
    const wchar_t* image;
    RECT dest;
    RECT source;
    RECT corner;
    // Expected fade, 0 to 255; 255 is also the default, so a row with 255 may mean the item was
    // not read.
    int fade;
};

TEST(HandImageParser, ReadsItemsAsTheButtonsExpect) {
    // Several rows pin where parsing stops or falls back. An item must be key='value' with quotes
    // and a blank before the next one: fade=100 without quotes and ,fade='9' after a comma both
    // end the parse, so fade keeps its 255. An item that stores nothing does not end it: file=''
    // is passed over and fade='7' still counts.
    const ParseCase cases[] = {
        {"bare name", L"pic.png", L"pic.png", {}, {}, {}, 255},
        {"outside file with source", L"file='C:\\pics\\me.png' source='0,0,64,64'", L"C:\\pics\\me.png", {}, {0, 0, 64, 64}, {}, 255},
        {"stops at an item without quotes", L"file='a.png' fade=100", L"a.png", {}, {}, {}, 255},
        {"four numbers", L"file='a.png' dest='1,2,3,4'", L"a.png", {1, 2, 3, 4}, {}, {}, 255},
        {"a blank before a number", L"file='a.png' dest='1, 2,3,4'", L"a.png", {1, 2, 3, 4}, {}, {}, 255},
        {"one number of four", L"file='a.png' dest='1'", L"a.png", {1, 0, 0, 0}, {}, {}, 255},
        {"two numbers and a separator", L"file='a.png' corner='5,6,'", L"a.png", {}, {}, {5, 6, 0, 0}, 255},
        {"an empty number", L"file='a.png' source='1,,3,4'", L"a.png", {}, {1, 0, 3, 4}, {}, 255},
        {"negative numbers", L"file='a.png' dest='-5,-6,7,8'", L"a.png", {-5, -6, 7, 8}, {}, {}, 255},
        {"huge numbers saturate", L"file='a.png' dest='99999999999,2,3,4'", L"a.png", {2147483647, 2, 3, 4}, {}, {}, 255},
        {"blanks around the equals sign", L"file = 'a.png'  fade='100'", L"a.png", {}, {}, {}, 100},
        {"fade above the range", L"file='a.png' fade='300'", L"a.png", {}, {}, {}, 255},
        {"res names the image too", L"res='b.png' fade='0'", L"b.png", {}, {}, {}, 0},
        {"an empty value is not stored", L"file='' fade='7'", L"file='' fade='7'", {}, {}, {}, 7},
        {"a value without its closing quote", L"file='a.png", L"file='a.png", {}, {}, {}, 255},
        {"items joined without a blank", L"file='a.png',fade='9'", L"a.png", {}, {}, {}, 255},
        {"keys compare exactly", L"FILE='a.png' fade='9'", L"FILE='a.png' fade='9'", {}, {}, {}, 9},
        {"a key at the very end", L"file='a.png' dest", L"a.png", {}, {}, {}, 255},
        {"empty", L"", L"", {}, {}, {}, 255},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TDrawInfo info = ParseHandImageDescription(c.description);
        EXPECT_EQ(info.sDrawString, c.description);
        // A bare pic.png is its own image name by the same rule that makes an unclosed file='a.png
        // or an upper-case FILE= return the whole text: no image value was stored, so the
        // description stands in.
        EXPECT_EQ(info.sImageName, c.image);
        // Rectangles are filled from the left and a missing number stays 0: '1' gives 1,0,0,0 and
        // '1,,3,4' gives 1,0,3,4. A number too large for an int becomes 2147483647.
        EXPECT_EQ(info.rcDest, c.dest);
        EXPECT_EQ(info.rcSource, c.source);
        EXPECT_EQ(info.rcCorner, c.corner);
        EXPECT_EQ(info.uFade, c.fade);
    }
}

TEST(HandImageParser, FlagsMaskAndModifier) {
    const TDrawInfo info = ParseHandImageDescription(
        L"file='a.png' mask='#FF00FF' hole='TRUE' xtiled='true' ytiled='no' hsl='True' restype='PNG'");
    EXPECT_TRUE(info.bHasMask);
    EXPECT_EQ(info.dwMask, 0xFF00FFu);
    // Flag values match true in upper, lower or mixed case, unlike the keys, which compare
    // exactly; another word such as no gives false.
    EXPECT_TRUE(info.bHole);
    EXPECT_TRUE(info.bTiledX);
    EXPECT_FALSE(info.bTiledY);
    EXPECT_TRUE(info.bHSL);
    EXPECT_EQ(info.sResType, L"PNG");
    EXPECT_EQ(ParseHandImageDescription(L"file='a.png' mask='ff0000'").dwMask, 0xFF0000u);
    // The modifier is parsed after the description, over it.
    const TDrawInfo over = ParseHandImageDescription(L"file='a.png' dest='1,2,3,4'", L"dest='5,6,7,8' fade='10'");
    // The modifier names only dest and fade, so the image name of the description survives while
    // its dest is replaced.
    EXPECT_EQ(over.sImageName, L"a.png");
    EXPECT_EQ(over.rcDest, (RECT{5, 6, 7, 8}));
    EXPECT_EQ(over.uFade, 10);
}

// ---- the buttons in a window ----

void WritePng(const fs::path& path, int w, int h) {
    CCairoRenderEngine e(w, h);
    e.DrawColor({0, 0, w, h}, 0xFF3A7BD5);
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(e.WritePng(path));
}

class ImageButtonsTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPanelControls();
        // Process id and test name make the folder unique, so tests running side by side do not
        // share or delete each other's pictures.
        dir_ = fs::temp_directory_path() /
               ("tolv_imgbtn_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        WritePng(dir_ / "skin/pic.png", 40, 30);
        WritePng(dir_ / "skin/wide.png", 200, 100);
        // Outside the resource path set below, with a blank in the folder name, so a quoted path
        // has to survive it.
        outside_ = dir_ / "outside pictures/me.png";
        WritePng(outside_, 100, 100);
        CPaintManagerUI::SetResourcePath((dir_ / "skin/").wstring());
    }
    void TearDown() override {
        // The window goes before the folder its pictures were read from; after a failure the
        // folder stays on disk.
        window_.reset();
        if (!HasFailure()) fs::remove_all(dir_);
    }
    void Open(const std::wstring& body) {
        // The body sits inside a vertical layout filling 300 by 200, so children without pos stack
        // from the top and float ones sit at their own pos.
        window_ = std::make_unique<UiTestWindow>(L"<Window size=\"300,200\"><VerticalLayout>" + body +
                                                 L"</VerticalLayout></Window>");
        ASSERT_TRUE(window_->Open(300, 200));
        Pm().UpdateLayout();
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    UiTestDriver& D() { return window_->Driver(); }
    template <class T>
    T* Find(const wchar_t* name) {
        return dynamic_cast<T*>(Pm().FindControl(name));
    }
    // Goes through the window's messages, so hit testing, capture and hover take part, unlike a
    // direct Event call.
    void Send(uint32_t msg, WParam w, POINT pt) { tolv::SendMessage(window_->GetHWND(), msg, w, MakeLParam(pt.x, pt.y)); }
    std::vector<CRecordingRenderEngine::Call> Images(CControlUI* c, RECT paint = {0, 0, 300, 200}) {
        // The recording engine keeps the calls, so a test can read which image, source and
        // destination the control asked for. An empty result means no image was drawn.
        CRecordingRenderEngine engine;
        c->DoPaint(engine, paint);
        std::vector<CRecordingRenderEngine::Call> images;
        for (const auto& call : engine.Calls()) {
            if (call.kind == CRecordingRenderEngine::Kind::Image) images.push_back(call);
        }
        return images;
    }

    fs::path dir_;
    fs::path outside_;
    std::unique_ptr<UiTestWindow> window_;
};

TEST_F(ImageButtonsTest, SkinTagsBuildTheRegisteredClasses) {
    Open(L"<HandImgButton name=\"h\"/><HandImgSelectButton name=\"s\"/><RedioMacroButton name=\"r\"/>");
    const struct {
        const wchar_t* name;
        const wchar_t* cls;
        const wchar_t* factory;
    } rows[] = {{L"h", L"HandImgButton", L"CHandImgButtonUI"},
                {L"s", L"HandImgSelectButton", L"CHandImgSelectButtonUI"},
                {L"r", L"RedioMacroButton", L"CRedioMacroButtonUI"}};
    for (const auto& row : rows) {
        CControlUI* c = Pm().FindControl(row.name);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetClass(), row.cls);
        EXPECT_EQ(c->GetInterface(row.cls), c);
        EXPECT_NE(c->GetInterface(L"Button"), nullptr);
        const std::unique_ptr<CControlUI> made(CControlFactory::GetInstance()->CreateControl(row.factory));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetClass(), row.cls);
    }
    // The select button is no hand-image button of the other kind.
    EXPECT_EQ(Find<CHandImgButtonUI>(L"s"), nullptr);
}

TEST_F(ImageButtonsTest, HandImageDrawsPicturesOfTheSkinAndOutsideIt) {
    const std::wstring outside = outside_.wstring();
    Open(L"<HandImgButton name=\"skin\" height=\"50\" handimage=\"pic.png\" deletenormalimage=\"del.png\" "
         L"deletehotimage=\"del_hot.png\"/>"
         L"<HandImgButton name=\"outside\" height=\"50\" handimage=\"file='" + outside + L"' source='0,0,64,64'\"/>"
         L"<HandImgButton name=\"cut\" height=\"50\" handimage=\"file='pic.png' source='10,5,90,90' dest='10,10,500,20'\"/>"
         L"<HandImgButton name=\"missing\" height=\"50\" handimage=\"file='none.png'\"/>");
    auto* skin = Find<CHandImgButtonUI>(L"skin");
    ASSERT_NE(skin, nullptr);
    EXPECT_EQ(skin->GetDeleteNormalImage(), L"del.png");
    EXPECT_EQ(skin->GetDeleteHotImage(), L"del_hot.png");

    auto images = Images(skin);
    // One image only: the two delete images are set on the button, yet painting leaves them out.
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image.sImageName, L"pic.png");
    EXPECT_EQ(images[0].image.rcDest, skin->GetPos());
    EXPECT_EQ(images[0].image.rcSource, (RECT{0, 0, 40, 30}));  // four zeros: the whole image

    auto* out = Find<CHandImgButtonUI>(L"outside");
    images = Images(out);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image.sImageName, outside);
    EXPECT_EQ(images[0].image.sFilePath, outside);
    EXPECT_EQ(images[0].image.rcSource, (RECT{0, 0, 64, 64}));
    EXPECT_EQ(images[0].image.rcDest, out->GetPos());

    // A source beyond the picture is cut to it; a destination beyond the button to the button.
    auto* cut = Find<CHandImgButtonUI>(L"cut");
    images = Images(cut);
    ASSERT_EQ(images.size(), 1u);
    // The picture is 40 by 30, so right and bottom go from 90,90 to 40,30 while left and top stay
    // 10,5.
    EXPECT_EQ(images[0].image.rcSource, (RECT{10, 5, 40, 30}));
    const RECT pos = cut->GetPos();
    // dest counts from the button's corner: 10,10,500,20 becomes left + 10, top + 10 and top + 20,
    // and the right side of 500 stops at the button's edge.
    EXPECT_EQ(images[0].image.rcDest, (RECT{pos.left + 10, pos.top + 10, pos.right, pos.top + 20}));
    // Nothing when the destination lies outside the part being painted.
    EXPECT_TRUE(Images(cut, {0, 0, 300, pos.top + 5}).empty());

    // No such file was written in SetUp, so loading fails and painting makes no image call.
    EXPECT_TRUE(Images(Find<CHandImgButtonUI>(L"missing")).empty());
}

TEST_F(ImageButtonsTest, HandButtonReportsHoverAndClicks) {
    Open(L"<HandImgButton name=\"h\" height=\"50\"/><HandImgButton name=\"off\" height=\"50\" enabled=\"false\"/>"
         L"<Control/>");
    ASSERT_TRUE(D().Hover(L"h"));
    EXPECT_EQ(D().Count(L"msenter", L"h"), 1);
    EXPECT_TRUE(Find<CButtonUI>(L"h")->GetButtonState() & UISTATE_HOT);
    ASSERT_TRUE(D().Click(L"h"));
    EXPECT_EQ(D().Count(L"click", L"h"), 1);
    // Released outside: no click, and no longer pressed.
    const POINT in = D().PointIn(L"h");
    Send(WM_LBUTTONDOWN, MK_LBUTTON, in);
    EXPECT_TRUE(Find<CButtonUI>(L"h")->GetButtonState() & UISTATE_PUSHED);
    // The two buttons take the first 100 pixel rows and the bare Control the rest, so y = 190 is
    // off the button. The mouse button flag is still held, which makes this a drag out, not a
    // hover.
    Send(WM_MOUSEMOVE, MK_LBUTTON, {in.x, 190});
    EXPECT_FALSE(Find<CButtonUI>(L"h")->GetButtonState() & UISTATE_PUSHED);
    Send(WM_LBUTTONUP, 0, {in.x, 190});
    EXPECT_EQ(D().Count(L"click", L"h"), 1);
    D().Leave();
    EXPECT_EQ(D().Count(L"msleave", L"h"), 1);
    // Both carry no pointer data: wParam and lParam 0.
    for (const auto& note : D().Notifications()) {
        if (note.type != L"msenter" && note.type != L"msleave") continue;
        EXPECT_EQ(note.wParam, 0u) << note.type;
        EXPECT_EQ(note.lParam, 0) << note.type;
    }
    // A disabled button says nothing.
    TEventUI enter;
    enter.Type = UIEVENT_MOUSEENTER;
    // Sent directly to the control, so its own handling is what keeps it silent.
    Find<CControlUI>(L"off")->Event(enter);
    EXPECT_EQ(D().Count(L"msenter", L"off"), 0);
}

TEST_F(ImageButtonsTest, SelectWindowFollowsTheDrag) {
    Open(L"<HandImgSelectButton name=\"s\" float=\"true\" pos=\"100,60,150,110\"/>");
    auto* s = Find<CHandImgSelectButtonUI>(L"s");
    ASSERT_NE(s, nullptr);
    s->SetHandImage(L"wide.png");
    EXPECT_EQ(s->GetPictureSize(), (SIZE{200, 100}));
    // The source window has the button's size, 50 by 50, and starts at the picture's top left.
    EXPECT_EQ(s->GetSourceWindow(), (RECT{0, 0, 50, 50}));
    EXPECT_EQ(s->GetDrawnImage(), L"file='wide.png' source='0,0,50,50'");

    const POINT start{125, 85};
    Send(WM_MOUSEMOVE, 0, start);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, start);
    EXPECT_TRUE(s->IsDragging());
    Send(WM_MOUSEMOVE, MK_LBUTTON, {start.x - 30, start.y});
    // Dragging moves the picture under the button, so the window goes the other way: 30 to the
    // left shifts the source 30 to the right.
    EXPECT_EQ(s->GetSourceWindow(), (RECT{30, 0, 80, 50}));
    EXPECT_EQ(s->GetDrawnImage(), L"file='wide.png' source='30,0,80,50'");
    EXPECT_FALSE(s->GetButtonState() & UISTATE_PUSHED);  // the pointer left the button
    // Stops at the picture's right edge.
    Send(WM_MOUSEMOVE, MK_LBUTTON, {start.x - 230, start.y});
    // A further 200 would put left at 230; the limit is 200 - 50 = 150, the picture's width less
    // the window's. The pointer is at x = -105 here, so coordinates must keep their sign.
    EXPECT_EQ(s->GetSourceWindow(), (RECT{150, 0, 200, 50}));
    // Down and back up: the picture is 100 high.
    Send(WM_MOUSEMOVE, MK_LBUTTON, {start.x - 230, start.y - 70});
    // Up by 70 asks for top = 70, and the limit is 100 - 50 = 50.
    EXPECT_EQ(s->GetSourceWindow(), (RECT{150, 50, 200, 100}));
    Send(WM_MOUSEMOVE, MK_LBUTTON, {start.x - 230, start.y - 60});
    // Moves count from the last pointer position, not from the press: 10 back down takes 50 to 40.
    // Counted from the press, 60 up would still be held at 50.
    EXPECT_EQ(s->GetSourceWindow(), (RECT{150, 40, 200, 90}));
    Send(WM_LBUTTONUP, 0, {start.x - 230, start.y - 60});
    EXPECT_FALSE(s->IsDragging());
    EXPECT_EQ(D().Count(L"click"), 0);

    // The window is drawn: the part of the picture it shows, over the whole button.
    const auto images = Images(s);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image.sImageName, L"wide.png");
    EXPECT_EQ(images[0].image.rcSource, (RECT{150, 40, 200, 90}));
    EXPECT_EQ(images[0].image.rcDest, (RECT{100, 60, 150, 110}));
}

TEST_F(ImageButtonsTest, SelectWindowStopsAtTheLeftEdge) {
    Open(L"<HandImgSelectButton name=\"s\" float=\"true\" pos=\"100,60,150,110\"/>");
    auto* s = Find<CHandImgSelectButtonUI>(L"s");
    s->SetHandImage(L"wide.png");
    Send(WM_MOUSEMOVE, 0, {125, 85});
    Send(WM_LBUTTONDOWN, MK_LBUTTON, {125, 85});
    Send(WM_MOUSEMOVE, MK_LBUTTON, {95, 85});
    ASSERT_EQ(s->GetSourceWindow(), (RECT{30, 0, 80, 50}));
    // 40 to the right of the last point asks for 30 - 40 = -10, which is held at 0.
    Send(WM_MOUSEMOVE, MK_LBUTTON, {135, 85});
    EXPECT_EQ(s->GetSourceWindow(), (RECT{0, 0, 50, 50}));
    Send(WM_LBUTTONUP, 0, {135, 85});
}

TEST_F(ImageButtonsTest, DisabledSelectButtonDragsFromItsLastPoint) {
    Open(L"<HandImgSelectButton name=\"s\" float=\"true\" pos=\"100,60,150,110\"/>");
    auto* s = Find<CHandImgSelectButtonUI>(L"s");
    s->SetHandImage(L"wide.png");
    s->SetEnabled(false);
    auto event = [&](int type, POINT pt) {
        TEventUI e;
        e.Type = type;
        e.pSender = s;
        e.ptMouse = pt;
        s->Event(e);
    };
    event(UIEVENT_BUTTONDOWN, {125, 85});
    EXPECT_TRUE(s->IsDragging());
    EXPECT_FALSE(s->GetButtonState() & UISTATE_CAPTURED);
    EXPECT_EQ(s->GetLastPoint(), (POINT{0, 0}));  // the press did not take the point
    // The move is measured from the untouched last point 0,0, not from 125,85: 20 to the left
    // gives left = 20.
    event(UIEVENT_MOUSEMOVE, {-20, 0});
    EXPECT_EQ(s->GetSourceWindow(), (RECT{20, 0, 70, 50}));
    event(UIEVENT_BUTTONUP, {-20, 0});
    EXPECT_FALSE(s->IsDragging());
}

TEST_F(ImageButtonsTest, SelectButtonSizedAfterItsPictureShowsItThroughItsWindow) {
    // The layout file sets the picture before the button has its size.
    Open(L"<HandImgSelectButton name=\"big\" float=\"true\" pos=\"0,0,50,50\" handimage=\"wide.png\"/>"
         L"<HandImgSelectButton name=\"small\" float=\"true\" pos=\"60,0,260,120\" handimage=\"wide.png\"/>"
         L"<HandImgSelectButton name=\"none\" float=\"true\" pos=\"0,130,50,180\" handimage=\"none.png\"/>");
    auto* big = Find<CHandImgSelectButtonUI>(L"big");
    // The picture was set first, so this window must be derived after the button got its size of
    // 50 by 50.
    EXPECT_EQ(big->GetSourceWindow(), (RECT{0, 0, 50, 50}));
    EXPECT_EQ(big->GetDrawnImage(), L"file='wide.png' source='0,0,50,50'");
    // A button as large as the picture draws it as it is.
    auto* small = Find<CHandImgSelectButtonUI>(L"small");
    // The button is 200 by 120 and the picture 200 by 100: there is nothing to drag in, so the
    // name goes without a source item.
    EXPECT_EQ(small->GetDrawnImage(), L"wide.png");
    const auto images = Images(small);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image.rcSource, (RECT{0, 0, 200, 100}));
    // A picture that cannot be loaded leaves nothing to draw.
    auto* none = Find<CHandImgSelectButtonUI>(L"none");
    EXPECT_TRUE(none->GetDrawnImage().empty());
    EXPECT_TRUE(Images(none).empty());
}

TEST_F(ImageButtonsTest, SelectButtonCursorNames) {
    CHandImgSelectButtonUI s;
    // The numbers are the ids Windows gives its predefined cursors.
    const struct {
        const wchar_t* value;
        int cursor;
    } rows[] = {{L"arrow", 32512}, {L"ibeam", 32513}, {L"wait", 32514},    {L"cross", 32515}, {L"uparrow", 32516},
                {L"size", 32640},  {L"icon", 32641},  {L"sizenwse", 32642}, {L"sizenesw", 32643},
                {L"sizewe", 32644}, {L"sizens", 32645}, {L"sizeall", 32646}, {L"no", 32648},   {L"hand", 32649}};
    for (const auto& row : rows) {
        s.SetAttribute(L"cursor", row.value);
        EXPECT_EQ(s.GetCursor(), row.cursor) << WideToUtf8(row.value);
    }
    s.SetAttribute(L"cursor", L"pointer");  // unknown: no change
    EXPECT_EQ(s.GetCursor(), 32649);
    s.SetAttribute(L"Cursor", L"ARROW");
    EXPECT_EQ(s.GetCursor(), 32512);
}

TEST_F(ImageButtonsTest, RecordButtonPulsesOnItsTimer) {
    ManualClock clock;
    ScopedClock scoped(clock);
    Open(L"<RedioMacroButton name=\"r\" height=\"40\" redioimage=\"rec.png\" normalimage=\"rec_idle.png\"/>"
         L"<RedioMacroButton name=\"plain\" height=\"40\" normalimage=\"rec_idle.png\"/>");
    auto* r = Find<CRedioMacroButtonUI>(L"r");
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->GetRecordImage(), L"rec.png");
    EXPECT_EQ(r->GetFadeLevel(), 255);
    D().StepTimers(clock, 200);
    EXPECT_EQ(r->GetNormalImage(), L"rec_idle.png");  // nothing pulses by itself

    r->SetPulsing(true);
    std::vector<int> levels;
    for (int i = 0; i < 20; ++i) {
        D().StepTimers(clock, CRedioMacroButtonUI::kPulseMs);
        levels.push_back(r->GetFadeLevel());
    }
    // Steps of 20 between 80 and 255, with the ends held: 95 - 20 = 75 becomes 80, and 240 + 20 =
    // 260 becomes 255. Down takes 9 steps and up 9, so entries 19 and 20 repeat the first two.
    const std::vector<int> expected = {235, 215, 195, 175, 155, 135, 115, 95, 80, 100,
                                       120, 140, 160, 180, 200, 220, 240, 255, 235, 215};
    EXPECT_EQ(levels, expected);
    // The pulse is shown by putting the level into the normal image's description as a fade item,
    // in the form the hand image parser reads too.
    EXPECT_EQ(r->GetNormalImage(), L"res='rec.png' fade='215'");
    r->SetPulsing(false);
    D().StepTimers(clock, CRedioMacroButtonUI::kPulseMs);  // the last step
    // Switching off leaves the timer one more tick, so the level is read after it; from then on
    // 500 ms must not change it.
    const int last = r->GetFadeLevel();
    D().StepTimers(clock, 500);
    EXPECT_EQ(r->GetFadeLevel(), last);

    // Without a record image the button keeps its images.
    auto* plain = Find<CRedioMacroButtonUI>(L"plain");
    plain->SetPulsing(true);
    D().StepTimers(clock, 200);
    // With no redioimage there is nothing to fade, so normalimage is not replaced and the level
    // stays at 255 even while pulsing is on.
    EXPECT_EQ(plain->GetNormalImage(), L"rec_idle.png");
    EXPECT_EQ(plain->GetFadeLevel(), 255);
}

}  // namespace

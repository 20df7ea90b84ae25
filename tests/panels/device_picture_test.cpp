// The device picture driven headless: key buttons and the selection panel built from skin
// tags through the registered classes, rubber-band drags, double clicks, the setters'
// repaints, what the key buttons hand to the render engine, and the picture they paint
// compared with its expected image (TOLV_UPDATE_EXPECTED=1 writes it anew).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panels/device_picture.h"
#include "panels/panel_controls.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/image_compare.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"

using namespace tolv;
using namespace tolv::ui;

namespace {

// A key button whose class name differs from the real one; the panel must skip it.
class LookAlikeButton : public CDeviceKeyButtonUI {
public:
    explicit LookAlikeButton(const wchar_t* cls) : cls_(cls) {}
    // Nothing but the reported name differs. A cast to CDeviceKeyButtonUI still succeeds, so the
    // tests can read the flags of a button that the panel passes over.
    CDuiString GetClass() const override { return cls_; }

private:
    CDuiString cls_;
};

// The outer quotes delimit the skin attribute and the single quotes its inner values. There is no
// disabled image here; the snapshot skin adds one.
constexpr const wchar_t* kKeyImages =
    L"normalimage=\"file='device_key/key_normal.png' corner='8,8,8,8'\" "
    L"hotimage=\"file='device_key/key_hot.png' corner='8,8,8,8'\" "
    L"lightimage=\"file='device_key/key_light.png'\" "
    L"keysetimage=\"file='device_key/key_set.png'\" "
    L"keyunsetimage=\"file='device_key/key_unset.png' corner='8,8,8,8'\"";

// The panel fills the window, so its window coordinates are the buttons' pos values.
std::wstring PictureSkin() {
    // A std::wstring, so that the + below joins strings; two plain literals could not be added.
    const std::wstring images = kKeyImages;
    // key_a and key_b lie close together, so that a narrow rectangle can touch one and miss the
    // other. key_deep sits inside a layout, which makes it a grandchild of the panel; drags leave
    // it alone.
    return L"<Window size=\"200,120\"><SelectPanel name=\"device_key_light\">"
           L"<DeviceKeyButton name=\"key_a\" float=\"true\" pos=\"11,0,20,20\" " + images + L"/>"
           L"<DeviceKeyButton name=\"key_b\" float=\"true\" pos=\"8,12,20,20\" " + images + L"/>"
           L"<DeviceKeyButton name=\"key_c\" float=\"true\" pos=\"30,30,50,50\" " + images + L"/>"
           L"<LowerKeyButton name=\"look_lower\" float=\"true\" pos=\"60,0,80,20\"/>"
           L"<LongerKeyButton name=\"look_longer\" float=\"true\" pos=\"60,30,80,50\"/>"
           L"<HorizontalLayout float=\"true\" pos=\"100,0,140,40\">"
           L"<DeviceKeyButton name=\"key_deep\"/></HorizontalLayout>"
           L"</SelectPanel></Window>";
}

// Drives the panel and its buttons through window messages, with the real classes made from skin
// tags and two look-alikes supplied by a hook.
class DevicePictureTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPanelControls();
        // The source folder is a narrow literal; next to a wide literal the two join into one wide
        // string.
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        window_ = std::make_unique<UiTestWindow>(PictureSkin());
        // The hook is in place before Open. It answers for the two made-up tags and returns null
        // for the others.
        window_->onCreateControl = [](const wchar_t* tag) -> CControlUI* {
            // One name differs from DeviceKeyButton in the case of its first letter, the other by
            // one letter more at the end, so neither a comparison without case nor one by prefix
            // would pass. The string_view compares the text; comparing the pointers would compare
            // addresses.
            if (std::wstring_view(tag) == L"LowerKeyButton") return new LookAlikeButton(L"deviceKeyButton");
            if (std::wstring_view(tag) == L"LongerKeyButton") return new LookAlikeButton(L"DeviceKeyButtonX");
            return nullptr;
        };
        ASSERT_TRUE(window_->Open(200, 120));
        Pm().UpdateLayout();
    }
    void TearDown() override { window_.reset(); }

    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    UiTestDriver& D() { return window_->Driver(); }
    CDeviceKeyButtonUI* Key(const wchar_t* name) { return dynamic_cast<CDeviceKeyButtonUI*>(Pm().FindControl(name)); }
    CSelectPanelUI* Panel() { return dynamic_cast<CSelectPanelUI*>(Pm().FindControl(L"device_key_light")); }
    // The message goes to the window, which finds the control under the point as it does for real
    // input. SendMessage returns after the message is handled, so results can be checked on the
    // next line.
    void Send(uint32_t msg, WParam w, POINT pt) { tolv::SendMessage(window_->GetHWND(), msg, w, MakeLParam(pt.x, pt.y)); }
    // Press at from, `moves` pointer moves ending at to, release at to.
    void Drag(POINT from, POINT to, int moves) {
        // A move with no button held puts the pointer over the starting point before the press.
        Send(WM_MOUSEMOVE, 0, from);
        Send(WM_LBUTTONDOWN, MK_LBUTTON, from);
        // The steps are evenly spaced with whole-number division, and the last lands exactly on
        // `to`. From (10, 10) to (5, 30) in 4 moves: (9, 15), (8, 20), (7, 25), (5, 30). With 0
        // moves the loop is skipped, so nothing is divided by 0 and the drag is a plain click.
        for (int i = 1; i <= moves; ++i) {
            Send(WM_MOUSEMOVE, MK_LBUTTON,
                 {from.x + (to.x - from.x) * i / moves, from.y + (to.y - from.y) * i / moves});
        }
        Send(WM_LBUTTONUP, 0, to);
    }
    // Paints this one button and returns the image names in the order drawn, so that comparing the
    // vectors also checks what lies on top.
    std::vector<CDuiString> ImagesPainted(CDeviceKeyButtonUI* key) {
        CRecordingRenderEngine engine;
        key->DoPaint(engine, {0, 0, 200, 120});
        std::vector<CDuiString> images;
        for (const auto& call : engine.Calls()) {
            if (call.kind == CRecordingRenderEngine::Kind::Image) images.push_back(call.image.sImageName);
        }
        return images;
    }

    // The clock comes before the scope that refers to it, and members are destroyed in reverse
    // order, so the scope ends while its clock still exists.
    tolv::ManualClock clock_;
    tolv::ScopedClock scoped_{clock_};
    std::unique_ptr<UiTestWindow> window_;
};

TEST_F(DevicePictureTest, SkinTagsBuildTheRegisteredClasses) {
    ASSERT_NE(Panel(), nullptr);
    EXPECT_EQ(Panel()->GetClass(), L"SelectPanel");
    // The interface pointer must be the panel object itself.
    EXPECT_EQ(Panel()->GetInterface(L"SelectPanel"), Panel());
    ASSERT_NE(Key(L"key_a"), nullptr);
    EXPECT_EQ(Key(L"key_a")->GetClass(), L"DeviceKeyButton");
    // The attribute text is kept whole, quotes and file part included; the name without them
    // appears in the recorded paint calls.
    EXPECT_EQ(Key(L"key_a")->GetLightImage(), L"file='device_key/key_light.png'");
    // The pos values come back unchanged because the panel's corner is the window's corner.
    EXPECT_EQ(Key(L"key_a")->GetPos(), (RECT{11, 0, 20, 20}));
    // The factory knows both classes by their class names.
    const std::unique_ptr<CControlUI> panel(CControlFactory::GetInstance()->CreateControl(L"CSelectPanelUI"));
    const std::unique_ptr<CControlUI> key(CControlFactory::GetInstance()->CreateControl(L"CDeviceKeyButtonUI"));
    EXPECT_NE(dynamic_cast<CSelectPanelUI*>(panel.get()), nullptr);
    EXPECT_NE(dynamic_cast<CDeviceKeyButtonUI*>(key.get()), nullptr);
}

TEST_F(DevicePictureTest, NewKeyButtonState) {
    // In a new button both markers are hidden and the light is off. Its stored colour of 255 is
    // pure red in the packing used by the next test, where red is the low byte.
    CDeviceKeyButtonUI key;
    EXPECT_EQ(key.IsKeySetImageHidden(), 1);
    EXPECT_EQ(key.IsKeyUnsetImageHidden(), 1);
    EXPECT_EQ(key.IsKeySelected(), 0);
    EXPECT_FALSE(key.IsLightShown());
    EXPECT_EQ(key.GetLightColor(), 255u);
    EXPECT_EQ(key.GetLightBrightness(), 200);
    EXPECT_EQ(key.IsInSelectionRect(), 0);
    // A new button of the picture draws only its button image.
    EXPECT_EQ(ImagesPainted(Key(L"key_c")), std::vector<CDuiString>{L"device_key/key_normal.png"});
}

TEST_F(DevicePictureTest, DrawsButtonLightUnsetAndSetImagesInOrderWithTheTint) {
    CDeviceKeyButtonUI* key = Key(L"key_c");
    // The light engine's packing: red low, then blue, then green.
    const uint32_t red = 0x11, green = 0x33, blue = 0x22;
    // The packed value is 0x332211: 0x11 in the low byte, 0x22 above it and 0x33 on top. Three
    // different bytes make a swapped channel show up.
    key->SetLightColor(red | blue << 8 | green << 16, 180, 1);
    key->SetKeyUnsetImageHidden(0);
    key->SetKeySetImageHidden(0);
    CRecordingRenderEngine engine;
    const RECT paint{0, 0, 40, 120};  // the left half of the button
    key->DoPaint(engine, paint);
    std::vector<CRecordingRenderEngine::Call> images;
    for (const auto& call : engine.Calls()) {
        if (call.kind == CRecordingRenderEngine::Kind::Image) images.push_back(call);
    }
    // The order is the stacking: the light lies over the button image, and both markers lie over
    // the light and are not hidden by it.
    ASSERT_EQ(images.size(), 4u);
    EXPECT_EQ(images[0].image.sImageName, L"device_key/key_normal.png");
    EXPECT_EQ(images[1].image.sImageName, L"device_key/key_light.png");
    EXPECT_EQ(images[2].image.sImageName, L"device_key/key_unset.png");
    EXPECT_EQ(images[3].image.sImageName, L"device_key/key_set.png");
    const CRecordingRenderEngine::Call& light = images[1];
    // The packed colour reaches the tint with its bytes in the same places, and the brightness
    // becomes the tint's level.
    EXPECT_EQ(light.tint.dwColor & 0xFF, red);
    EXPECT_EQ((light.tint.dwColor >> 8) & 0xFF, blue);
    EXPECT_EQ((light.tint.dwColor >> 16) & 0xFF, green);
    EXPECT_EQ(light.tint.iLevel, 180);
    EXPECT_TRUE(light.tint.bFlag);
    // The destination stays the whole button while the paint rectangle is cut at x 40. Shrinking
    // both would squeeze the picture into the visible half.
    EXPECT_EQ(light.rc, (RECT{30, 30, 50, 50}));
    EXPECT_EQ(light.image.rcDest, (RECT{30, 30, 50, 50}));
    EXPECT_EQ(light.rcPaint, (RECT{30, 30, 40, 50}));  // clipped to the paint rectangle
    EXPECT_FALSE(images[2].tint.bFlag);                 // markers are not tinted
    // The relative name was resolved against the resource path to a real file.
    EXPECT_TRUE(std::filesystem::exists(light.image.sFilePath));

    // Switched off again, the light is no longer drawn.
    key->SetLightColor(0xFFFFFF, 255, 0);
    // The last argument decides: a light at brightness 255 is still not drawn when it is 0. The
    // two markers are separate and remain.
    EXPECT_EQ(ImagesPainted(key), (std::vector<CDuiString>{L"device_key/key_normal.png", L"device_key/key_unset.png",
                                                           L"device_key/key_set.png"}));
}

TEST_F(DevicePictureTest, SettersRepaintOnlyWhenTheValueChanges) {
    // Pointers to member functions let one loop run the same checks on three setters of the same
    // shape.
    struct Setter {
        const char* name;
        void (CDeviceKeyButtonUI::*set)(int32_t);
        int32_t (CDeviceKeyButtonUI::*get)() const;
        int32_t initial;
    };
    const Setter setters[] = {
        {"key-set hidden", &CDeviceKeyButtonUI::SetKeySetImageHidden, &CDeviceKeyButtonUI::IsKeySetImageHidden, 1},
        {"key-unset hidden", &CDeviceKeyButtonUI::SetKeyUnsetImageHidden, &CDeviceKeyButtonUI::IsKeyUnsetImageHidden,
         1},
        {"key selected", &CDeviceKeyButtonUI::SetKeySelected, &CDeviceKeyButtonUI::IsKeySelected, 0},
    };
    CRecordingRenderEngine engine;
    for (const Setter& s : setters) {
        SCOPED_TRACE(s.name);
        CDeviceKeyButtonUI* key = Key(L"key_a");
        // Painting clears the window's pending repaint, so an invalid state seen later must come
        // from the setter under test.
        Pm().Paint(engine);
        ASSERT_FALSE(Pm().IsInvalid());
        (key->*s.set)(s.initial);
        EXPECT_FALSE(Pm().IsInvalid()) << "same value repainted";
        (key->*s.set)(1 - s.initial);
        // The flags are 0 or 1, so 1 - initial is the other value whichever one a button starts
        // with.
        EXPECT_EQ((key->*s.get)(), 1 - s.initial);
        EXPECT_TRUE(Pm().IsInvalid()) << "changed value not repainted";
        // The repaint is used up again, so that setting the same value a second time can be told
        // from the change before it.
        Pm().Paint(engine);
        (key->*s.set)(1 - s.initial);
        EXPECT_FALSE(Pm().IsInvalid()) << "same value repainted";
    }
    // The light colour never repaints: the page repaints the picture after a frame.
    Pm().Paint(engine);
    Key(L"key_b")->SetLightColor(0x00FF00, 90, 1);
    EXPECT_FALSE(Pm().IsInvalid());
    // The colour was stored although no repaint was asked for.
    EXPECT_EQ(Key(L"key_b")->GetLightColor(), 0x00FF00u);
    // The image attributes (names without regard to case) do repaint.
    Key(L"key_b")->SetAttribute(L"KeySetImage", L"device_key/key_set.png");
    EXPECT_EQ(Key(L"key_b")->GetKeySetImage(), L"device_key/key_set.png");
    EXPECT_TRUE(Pm().IsInvalid());
}

TEST_F(DevicePictureTest, DragFlagsTheKeyButtonsTheRectangleTouches) {
    // The last three are buttons the panel has to leave alone: two report another class name and
    // one lies deeper in the tree.
    const wchar_t* const buttons[] = {L"key_a", L"key_b", L"key_c", L"look_lower", L"look_longer", L"key_deep"};
    // One flag value is given to every button before the drag, and each has its own expected value
    // afterwards.
    struct Case {
        const char* name;
        POINT from, to;
        int moves;
        int32_t before;         // every button's flag before the drag
        int32_t after[6];       // in the order of `buttons`
        int notifications;
        RECT rect;              // the panel's rectangle afterwards
    };
    // Starting from 1 shows that the last three buttons are neither set nor cleared by a drag. The
    // rectangle (25, 25, 50, 50) sets key_c and clears key_a and key_b. A line at x 40 crosses
    // key_c but has no area, so it touches nothing, yet the notification is sent. A press and
    // release without a move changes no flag and notifies nobody.
    const Case cases[] = {
        // The rectangle (5, 10, 10, 30) touches key_b (8, 12, 20, 20), not key_a (11, 0, 20, 20).
        {"up and left", {10, 10}, {5, 30}, 4, 0, {0, 1, 0, 0, 0, 0}, 1, {5, 10, 10, 30}},
        {"over all", {0, 0}, {199, 119}, 3, 0, {1, 1, 1, 0, 0, 0}, 1, {0, 0, 199, 119}},
        {"flags cleared by the next drag", {50, 50}, {25, 25}, 2, 1, {0, 0, 1, 1, 1, 1}, 1, {25, 25, 50, 50}},
        {"zero area still notifies", {25, 25}, {25, 25}, 1, 1, {0, 0, 0, 1, 1, 1}, 1, {25, 25, 25, 25}},
        {"zero width across a key", {40, 25}, {40, 60}, 2, 1, {0, 0, 0, 1, 1, 1}, 1, {40, 25, 40, 60}},
        {"click without a move", {5, 100}, {5, 100}, 0, 1, {1, 1, 1, 1, 1, 1}, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const wchar_t* b : buttons) Key(b)->SetInSelectionRect(c.before);
        // Records of earlier cases are dropped, so the counts below belong to this drag.
        D().Clear();
        Drag(c.from, c.to, c.moves);
        for (size_t i = 0; i < std::size(buttons); ++i) {
            EXPECT_EQ(Key(buttons[i])->IsInSelectionRect(), c.after[i]) << tolv::WideToUtf8(buttons[i]);
        }
        EXPECT_EQ(D().Count(L"click_select_end", L"device_key_light"), c.notifications);
        // Besides the pointer's entering and leaving, which every control reports.
        std::vector<UiTestDriver::Record> others;
        for (const auto& r : D().Notifications()) {
            if (r.type != L"msenter" && r.type != L"msleave") others.push_back(r);
        }
        // The two counts being equal means that the drag sent nothing besides click_select_end,
        // not even an ordinary click.
        EXPECT_EQ(static_cast<int>(others.size()), c.notifications) << "other notifications";
        // A click without a move sends no record to look at, and its row gives no rectangle to
        // compare.
        if (c.notifications) {
            EXPECT_EQ(others[0].wParam, 0u);
            EXPECT_EQ(others[0].lParam, 0);
            // The corners are put in order whichever way the drag went: from (10, 10) to (5, 30)
            // gives (5, 10, 10, 30).
            EXPECT_EQ(Panel()->GetSelectionRect(), c.rect);
        }
        // The button-up ends the selection in every case, the plain click included.
        EXPECT_FALSE(Panel()->IsSelecting());
    }
}

// The drag starts like the first case of the test above, but the panel is hidden before the button
// comes up.
TEST_F(DevicePictureTest, HidingThePanelDropsTheDragUnderWay) {
    Send(WM_MOUSEMOVE, 0, {10, 10});
    Send(WM_LBUTTONDOWN, MK_LBUTTON, {10, 10});
    Send(WM_MOUSEMOVE, MK_LBUTTON, {5, 30});
    // Without a drag under way the checks that follow would pass for no reason, so the test stops
    // here.
    ASSERT_TRUE(Panel()->IsSelecting());
    // The page goes away under the pointer; the button-up reaches no control.
    Panel()->SetVisible(false);
    EXPECT_FALSE(Panel()->IsSelecting());
    Send(WM_LBUTTONUP, 0, {5, 30});
    Panel()->SetVisible(true);
    // Shown again, the panel is laid out before the next messages look for the control under the
    // pointer.
    Pm().UpdateLayout();
    D().Clear();
    // Shown again, a hover and a click without a move are no drag.
    Send(WM_MOUSEMOVE, 0, {5, 100});
    Send(WM_LBUTTONDOWN, MK_LBUTTON, {5, 100});
    Send(WM_LBUTTONUP, 0, {5, 100});
    EXPECT_EQ(D().Count(L"click_select_end"), 0);
    // The dropped rectangle (5, 10, 10, 30) would have touched key_b, so a 0 here shows that the
    // drag was not finished late.
    EXPECT_EQ(Key(L"key_b")->IsInSelectionRect(), 0);
    EXPECT_FALSE(Panel()->IsSelecting());
}

// The same drag over the whole panel flags key_a when the panel is enabled, so the 0 here comes
// from the disabling.
TEST_F(DevicePictureTest, DisabledPanelStartsNoDrag) {
    Panel()->SetEnabled(false);
    Drag({0, 0}, {199, 119}, 3);
    EXPECT_EQ(D().Count(L"click_select_end"), 0);
    EXPECT_EQ(Key(L"key_a")->IsInSelectionRect(), 0);
}

TEST_F(DevicePictureTest, DoubleClickSendsDbclickOnlyOnAnEnabledButton) {
    ASSERT_TRUE(D().DoubleClick(L"key_c"));
    EXPECT_EQ(D().Count(L"dbclick", L"key_c"), 1);
    // The button-up after the double click is an ordinary click, as after the first press.
    EXPECT_EQ(D().Count(L"click", L"key_c"), 2);
    // No pressed or captured state is left after the last button-up, so the button does not stay
    // drawn as held down.
    EXPECT_EQ(Key(L"key_c")->GetButtonState() & (UISTATE_PUSHED | UISTATE_CAPTURED), 0u);

    D().Clear();
    Key(L"key_c")->SetEnabled(false);
    // The driver returns true for a disabled button as well; the zero counts below mean that the
    // button let the events pass.
    ASSERT_TRUE(D().DoubleClick(L"key_c"));
    EXPECT_EQ(D().Count(L"dbclick"), 0);
    EXPECT_EQ(D().Count(L"click"), 0);
}

// The images are loaded through the window's own lookup. key_pushed is used by neither of the two
// test skins, so this is where it gets checked.
TEST_F(DevicePictureTest, KeySkinImagesAreReadable) {
    for (const wchar_t* image : {L"key_normal", L"key_hot", L"key_pushed", L"key_disabled", L"key_light", L"key_set",
                                 L"key_unset"}) {
        const TImageInfo* info = Pm().GetImage(CDuiString(L"device_key/") + image + L".png");
        ASSERT_NE(info, nullptr) << tolv::WideToUtf8(image);
        // 48 x 48 is also the size of the keys in the snapshot skin, so the images are drawn there
        // without scaling.
        EXPECT_EQ(info->nX, 48);
        EXPECT_EQ(info->nY, 48);
    }
}

// ---- the painted picture ----

namespace fs = std::filesystem;

// Three rows of four 48 x 48 keys, 8 pixels apart, inside a 8-pixel margin.
std::wstring SnapshotSkin() {
    // One of the painted keys is disabled, so this skin adds an image for that state.
    const std::wstring images = std::wstring(kKeyImages) +
                                L" disabledimage=\"file='device_key/key_disabled.png' corner='8,8,8,8'\"";
    std::wstring skin = L"<Window size=\"232,176\"><SelectPanel name=\"picture\">";
    for (int i = 0; i < 12; ++i) {
        // A step of 56 is one key plus its gap. Key 6 is in column 2 of row 1: x = 8 + 2 x 56 =
        // 120, y = 8 + 56 = 64. Four steps and the margin make the width of 232, three make the
        // height of 176.
        const int x = 8 + i % 4 * 56, y = 8 + i / 4 * 56;
        skin += StrFormat(L"<DeviceKeyButton name=\"k%d\" float=\"true\" pos=\"%d,%d,%d,%d\" ", i, x, y, x + 48,
                          y + 48) + images + L"/>";
    }
    return skin + L"</SelectPanel></Window>";
}

// Opens the grid of twelve keys and gives each its look in SetUp, so both tests start from the
// same picture.
class DevicePictureSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterPanelControls();
        CPaintManagerUI::SetResourcePath(TOLV_SOURCE_DIR L"/skin/");
        window_ = std::make_unique<UiTestWindow>(SnapshotSkin());
        ASSERT_TRUE(window_->Open(232, 176));
        Pm().UpdateLayout();
        dir_ = fs::temp_directory_path() /
               ("tolv_picture_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        // The states come last, because the keys have to exist before Key can find them.
        SetStates();
    }
    void TearDown() override {
        window_.reset();
        if (!HasFailure()) fs::remove_all(dir_);
    }
    CPaintManagerUI& Pm() { return window_->GetPaintManager(); }
    CDeviceKeyButtonUI* Key(int i) {
        return dynamic_cast<CDeviceKeyButtonUI*>(Pm().FindControl(StrFormat(L"k%d", i).c_str()));
    }
    // Packs a colour in the light's order, with blue in the middle and green on top: orange (255,
    // 140, 0) becomes 0x8C00FF.
    static uint32_t Led(uint32_t red, uint32_t green, uint32_t blue) { return red | blue << 8 | green << 16; }

    // Row 1: plain, key-unset marker, key-set marker, both. Row 2: the edited key of a mouse
    // page (selected, key-set marker), hot, disabled, lit red. Row 3: lit green at the
    // default brightness, dim blue, orange, faint white under the key-unset marker.
    void SetStates() {
        Key(1)->SetKeyUnsetImageHidden(0);
        Key(2)->SetKeySetImageHidden(0);
        Key(3)->SetKeyUnsetImageHidden(0);
        Key(3)->SetKeySetImageHidden(0);
        Key(4)->SetKeySelected(1);
        Key(4)->SetKeySetImageHidden(0);
        // The enter event is handed to the key directly, so it turns hot without the window's
        // pointer being over it.
        TEventUI enter;
        enter.Type = UIEVENT_MOUSEENTER;
        enter.pSender = Key(5);
        Key(5)->Event(enter);
        Key(6)->SetEnabled(false);
        // From here on the third argument switches the light on. The brightness differs as well as
        // the colour, so the picture also covers dim lights.
        Key(7)->SetLightColor(Led(255, 0, 0), 255, 1);
        Key(8)->SetLightColor(Led(0, 255, 0), 200, 1);
        Key(9)->SetLightColor(Led(0, 0, 255), 110, 1);
        Key(10)->SetLightColor(Led(255, 140, 0), 255, 1);
        Key(11)->SetLightColor(Led(255, 255, 255), 90, 1);
        Key(11)->SetKeyUnsetImageHidden(0);
    }
    // The check is an EXPECT because a function that returns a value cannot use ASSERT. The path
    // comes back even when the snapshot failed.
    fs::path Shot(const char* name) {
        const fs::path file = dir_ / name;
        EXPECT_TRUE(Snapshot(*window_, file, kBackground));
        return file;
    }
    void Send(uint32_t msg, WParam w, POINT pt) {
        tolv::SendMessage(window_->GetHWND(), msg, w, MakeLParam(pt.x, pt.y));
    }

    // Every shot uses the same opaque ground, so a difference between two pictures comes from the
    // window's contents.
    static constexpr DWORD kBackground = 0xFF0E0F11;
    std::unique_ptr<UiTestWindow> window_;
    fs::path dir_;
};

TEST_F(DevicePictureSnapshotTest, KeyStatesMatchTheExpectedImage) {
    const fs::path actual = Shot("picture.png");
    const fs::path expected = fs::path(TOLV_SOURCE_DIR) / "tests/fixtures/panels/device_picture_expected.png";
    // On a fresh tree the folder may not exist yet, so it is made before the copy. The comparison
    // below then reads the file just written.
    if (std::getenv("TOLV_UPDATE_EXPECTED")) {
        fs::create_directories(expected.parent_path());
        fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
    }
    // The rounded edges and the glow are anti-aliased: a small tolerance.
    const TImageDiffResult r = ComparePngFiles(actual, expected, {12, 20}, dir_ / "picture_diff.png");
    // After a mismatch the folder is kept, with the new image named in the message.
    EXPECT_TRUE(r.match) << r.message << " (new image: " << actual << ")";
}

TEST_F(DevicePictureSnapshotTest, DragDrawsNoRubberBand) {
    const fs::path before = Shot("before.png");
    // From the margin across the first two columns of the top two rows.
    Send(WM_MOUSEMOVE, 0, {2, 2});
    Send(WM_LBUTTONDOWN, MK_LBUTTON, {2, 2});
    Send(WM_MOUSEMOVE, MK_LBUTTON, {40, 40});
    Send(WM_MOUSEMOVE, MK_LBUTTON, {80, 90});
    // This makes sure that a drag is really under way. Otherwise two equal pictures would say
    // nothing about the rubber band.
    ASSERT_TRUE(dynamic_cast<CSelectPanelUI*>(Pm().FindControl(L"picture"))->IsSelecting());
    const fs::path during = Shot("during.png");
    // Both shots come from the same window in the same states, so not even a small difference is
    // allowed.
    const TImageDiffResult r = ComparePngFiles(during, before, {0, 0}, dir_ / "during_diff.png");
    EXPECT_TRUE(r.match) << r.message;
    Send(WM_LBUTTONUP, 0, {80, 90});
    // The rectangle (2, 2, 80, 90) reaches into the columns at x 8 and 64 and the rows at y 8 and
    // 64, but not to those at 120. That leaves keys 0, 1, 4 and 5.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(Key(i)->IsInSelectionRect(), i % 4 < 2 && i < 8 ? 1 : 0) << i;
}

}  // namespace

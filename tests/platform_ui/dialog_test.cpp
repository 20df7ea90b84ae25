// The dialog layer of the dialog programs: what a user can do with a control, the modal run
// ended from the dialog's own thread or another, a quit on the way, the presenters, and the
// window that shows a dialog: its controls painted where the template puts them, following
// changes made on any thread, and a user's clicks and typing reaching the items.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_view.h"
#include "platform/ui/snapshot.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

namespace tolv::ui {
namespace {

// Fields that set does not touch keep DialogItem's defaults. The check is needed because calling
// an empty std::function throws.
DialogItem Make(int id, DialogItemKind kind, const std::function<void(DialogItem&)>& set = {}) {
    DialogItem item;
    item.id = id;
    item.kind = kind;
    if (set) set(item);
    return item;
}

// One item for each state the tests ask about: plain, hidden, disabled, limited in length,
// read-only. The last reuses id 10 on purpose, to show which of two items a lookup finds.
std::vector<DialogItem> Items() {
    return {Make(10, DialogItemKind::Button, [](DialogItem& i) { i.text = L"Go"; }),
            Make(11, DialogItemKind::Button, [](DialogItem& i) { i.visible = false; }),
            Make(12, DialogItemKind::Button, [](DialogItem& i) { i.enabled = false; }),
            Make(20, DialogItemKind::Edit, [](DialogItem& i) { i.maxChars = 5; }),
            Make(21, DialogItemKind::Edit, [](DialogItem& i) { i.readOnly = true; }),
            Make(30, DialogItemKind::CheckBox),
            Make(40, DialogItemKind::RichEdit, [](DialogItem& i) { i.readOnly = true; }),
            Make(10, DialogItemKind::Static, [](DialogItem& i) { i.text = L"second of one id"; })};
}

class TestDialog : public CDialog {
public:
    TestDialog() : CDialog(7, Items()) {
        OnCommand(10, [this] { ++clicks; });
        OnCommand(30, [this] { ++checkClicks; });
    }
    int clicks = 0;
    int checkClicks = 0;
};

TEST(Dialog, ControlsTakeWhatAUserCanDo) {
    TestDialog d;
    // Eight items but seven ids: the repeated 10 is listed once, at its first place.
    EXPECT_EQ(d.ItemIds(), (std::vector<int>{10, 11, 12, 20, 21, 30, 40}));
    EXPECT_EQ(d.GetItemText(10), L"Go") << "the first item of an id wins";
    EXPECT_TRUE(d.ClickItem(10));
    EXPECT_FALSE(d.ClickItem(11)) << "hidden";
    EXPECT_FALSE(d.ClickItem(12)) << "disabled";
    EXPECT_FALSE(d.ClickItem(20)) << "an edit is no button";
    EXPECT_FALSE(d.ClickItem(99));
    EXPECT_EQ(d.clicks, 1);
    // A click on a check box does two things, turning the tick and running the command, and both
    // are checked.
    EXPECT_TRUE(d.ClickItem(30));
    EXPECT_TRUE(d.IsChecked(30));
    EXPECT_EQ(d.checkClicks, 1);
    // Text over the limit is cut and not refused: eight characters go in, the call succeeds, and
    // the first five stay.
    EXPECT_TRUE(d.TypeIntoItem(20, L"abcdefgh"));
    EXPECT_EQ(d.GetItemText(20), L"abcde");
    EXPECT_FALSE(d.TypeIntoItem(21, L"x"));
    // Read-only binds the user and not the program, so typing fails where setting the text
    // succeeds.
    EXPECT_TRUE(d.SetItemText(21, L"the program may"));
    EXPECT_FALSE(d.SetCheck(20, true));
    EXPECT_TRUE(d.AppendRichText(40, L"a", {1, 2, 3}));
    EXPECT_TRUE(d.AppendRichText(40, L"b", {1, 2, 3}));
    EXPECT_TRUE(d.AppendRichText(40, L"c", {255, 0, 0}));
    // Runs of one colour are joined: a and b share a colour and become one segment, while the red
    // c starts a second. The plain text is simply all segments in order.
    EXPECT_EQ(d.RichText(40), (std::vector<RichTextSegment>{{L"ab", {1, 2, 3}}, {L"c", {255, 0, 0}}}));
    EXPECT_EQ(d.GetItemText(40), L"abc");
    EXPECT_FALSE(d.AppendRichText(20, L"x", {}));
}

TEST(DialogThreads, ModalRunEndsFromAnyThreadAndLeavesAQuitForTheOuterLoop) {
    TestDialog d;
    // Declared outside the hook because the thread may still be running when the hook returns. It
    // refers to d, so it is joined before d goes.
    std::thread ender;
    // The hook runs inside DoModal once the dialog is shown, and so plays the part of the user.
    // The earlier hook is kept and put back at the end.
    const DialogShownHook previous = SetDialogShownHook([&](CDialog& shown) {
        EXPECT_TRUE(shown.IsRunning());
        EXPECT_TRUE(shown.ClickItem(10));  // a command runs inside the loop
        ender = std::thread([&] { shown.EndDialog(42); });
    });
    EXPECT_EQ(d.DoModal(), 42);
    ender.join();
    EXPECT_FALSE(d.IsRunning());
    EXPECT_EQ(d.clicks, 1);

    SetDialogShownHook([](CDialog&) { PostQuitMessage(3); });
    // A quit ends the modal run as a cancel, but it was meant for the whole program, so it has to
    // remain for the loop outside.
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    Msg msg;
    // GetMessage answers false for a quit and takes it off the queue. Left there, it would end the
    // next DoModal before WM_CLOSE could be tested.
    EXPECT_FALSE(GetMessage(msg)) << "the quit is posted again";
    EXPECT_EQ(msg.wParam, 3u);
    SetDialogShownHook([](CDialog& shown) { PostMessage(shown.GetHWND(), WM_CLOSE, 0, 0); });
    EXPECT_EQ(d.DoModal(), IDCANCEL) << "closing the window cancels";
    SetDialogShownHook(previous);
}

TEST(Dialog, PresentersAnswerBoxesAndFileChoices) {
    // With no responder set, a box is answered with OK at once and a file choice gives nothing, so
    // code run without a user does not hang.
    EXPECT_EQ(MessageBox(kNullHwnd, L"nobody answers"), IDOK);
    EXPECT_EQ(GetOpenFileName({}), std::nullopt);
    std::vector<std::wstring> texts;
    auto previous = SetMessageBoxResponder([&](const MessageBoxRequest& r) {
        texts.push_back(r.text + L"|" + r.caption);
        return IDCANCEL;
    });
    EXPECT_EQ(MessageBox(kNullHwnd, L"text", L"caption"), IDCANCEL);
    EXPECT_EQ(texts, std::vector<std::wstring>{L"text|caption"});
    // The responder refers to texts, so it must be replaced before that vector goes out of scope.
    SetMessageBoxResponder(std::move(previous));
    auto before = SetOpenFilePresenter([](const OpenFileRequest& r) { return std::optional<std::wstring>(r.initialName + L".bin"); });
    OpenFileRequest request;
    request.initialName = L"x";
    EXPECT_EQ(GetOpenFileName(request), L"x.bin");
    SetOpenFilePresenter(std::move(before));
}

class PaintedDialog : public CDialog {
public:
    // The tests click and read pixels at fixed points inside these rectangles, given as left, top,
    // right, bottom. (60, 44) is on the button, (100, 82) in the edit and (220, 82) on the check
    // box, so moving an item means changing those numbers too.
    PaintedDialog()
        : CDialog(8, {Make(IDC_STATIC, DialogItemKind::GroupBox, [](DialogItem& i) { i.text = L"Frame", i.rect = {8, 8, 292, 120}; }),
                      Make(1, DialogItemKind::Button, [](DialogItem& i) { i.text = L"Run", i.rect = {16, 30, 116, 58}; }),
                      Make(2, DialogItemKind::Edit, [](DialogItem& i) { i.maxChars = 4, i.rect = {16, 70, 200, 94}; }),
                      Make(3, DialogItemKind::CheckBox, [](DialogItem& i) { i.text = L"Tick", i.rect = {210, 70, 290, 94}; }),
                      Make(4, DialogItemKind::Progress, [](DialogItem& i) { i.rect = {16, 130, 292, 150}; }),
                      Make(5, DialogItemKind::RichEdit, [](DialogItem& i) { i.rect = {16, 160, 292, 230}; }),
                      Make(6, DialogItemKind::Static, [](DialogItem& i) { i.visible = false, i.rect = {16, 240, 100, 260}; })}) {
        SetCaption(L"Painted");
        OnCommand(1, [this] { ++runs; });
    }
    int runs = 0;
};

// The messages are sent and not posted, so the click has been handled in full when this returns.
// It must run on both halves at one point, down and up, to count as a click.
void Click(Hwnd h, int x, int y) {
    SendMessage(h, WM_LBUTTONDOWN, MK_LBUTTON, MakeLParam(x, y));
    SendMessage(h, WM_LBUTTONUP, 0, MakeLParam(x, y));
}

// The pixel of a painted canvas as 0xRRGGBB.
uint32_t PixelAt(CWindowCanvas& canvas, int x, int y) {
    // The stride is in bytes, so the row is found through a byte pointer and the pixel lies 4 * x
    // bytes further on.
    const unsigned char* row = canvas.Engine().Pixels() + static_cast<size_t>(y) * canvas.Engine().Stride();
    uint32_t argb;
    // Copied with memcpy because the bytes may not be read directly through a uint32_t pointer.
    std::memcpy(&argb, row + 4 * x, 4);
    return argb & 0xFFFFFF;
}

// Right and bottom are exclusive. The exact pixels of a letter depend on the font, so text is
// looked for in an area and not at a point.
bool AnyPixelIn(CWindowCanvas& canvas, RECT rc, const std::function<bool(uint32_t)>& test) {
    for (int y = rc.top; y < rc.bottom; ++y) {
        for (int x = rc.left; x < rc.right; ++x) {
            if (test(PixelAt(canvas, x, y))) return true;
        }
    }
    return false;
}

TEST(DialogThreads, ItsWindowShowsTheItemsFollowsChangesFromAnyThreadAndTakesTheUsersInput) {
    PaintedDialog d;
    ASSERT_TRUE(d.Create());
    CDialogView* view = d.View();
    ASSERT_NE(view, nullptr);
    const Hwnd h = d.GetHWND();
    EXPECT_EQ(view->GetHWND(), h);
    EXPECT_EQ(GetWindowText(h), L"Painted");
    EXPECT_TRUE(view->IsWindowVisible());
    // The furthest edges are 292 to the right and 260 down, plus 12 each. The 260 comes from item
    // 6, so a hidden item still takes up room; without it the height would be 242.
    EXPECT_EQ(d.ClientSize(), (SIZE{304, 272})) << "the items' bounds and a margin";
    EXPECT_EQ(view->GetWindowRect().Width(), 304);
    EXPECT_EQ(view->GetWindowRect().Height(), 272);
    // Positions are given out by the layout, so it has to run before GetPos is asked.
    view->GetPaintManager().UpdateLayout();
    ASSERT_NE(view->ControlOf(1), nullptr);
    EXPECT_EQ(view->ControlOf(1)->GetPos(), (RECT{16, 30, 116, 58}));
    EXPECT_EQ(view->ControlOf(1)->GetText(), L"Run");
    EXPECT_FALSE(view->ControlOf(6)->IsVisible());

    // The user: a click on the button, typing into the edit (cut at its limit), a tick.
    Click(h, 60, 44);
    EXPECT_EQ(d.runs, 1);
    Click(h, 100, 82);
    // Characters are sent to the window, not to a control, and land in the edit because the click
    // before gave it the focus. Of the five the last is dropped, since the limit is 4.
    for (wchar_t c : std::wstring(L"abcde")) SendMessage(h, WM_CHAR, c, 0);
    EXPECT_EQ(d.GetItemText(2), L"abcd");
    Click(h, 220, 82);
    EXPECT_TRUE(d.IsChecked(3));
    // The dialog's item and the control in the window each hold a tick, and the two must agree.
    EXPECT_TRUE(dynamic_cast<CCheckBoxUI*>(view->ControlOf(3))->GetCheck());

    // Changes from a worker reach the window once its thread runs its messages.
    std::thread worker([&] {
        d.EnableItem(1, false);
        d.SetItemText(1, L"Again");
        d.SetProgressPos(4, 50);
        d.AppendRichText(5, L"first\n", {0, 0, 0});
        d.AppendRichText(5, L"failed\n", {255, 0, 0});
        d.SetCheck(3, false);
    });
    worker.join();
    // Joining first makes sure every change has been made; pumping then lets this thread, which
    // owns the window, bring the controls up to date.
    PumpMessages();
    EXPECT_EQ(view->ControlOf(1)->GetText(), L"Again");
    EXPECT_FALSE(view->ControlOf(1)->IsEnabled());
    EXPECT_EQ(dynamic_cast<CProgressUI*>(view->ControlOf(4))->GetValue(), 50);
    EXPECT_FALSE(dynamic_cast<CCheckBoxUI*>(view->ControlOf(3))->GetCheck());
    Click(h, 60, 44);
    EXPECT_EQ(d.runs, 1) << "a disabled button takes no click";

    // What is painted: the progress half filled, the log's red line, the button's text.
    CWindowCanvas canvas(view->GetPaintManager());
    canvas.PaintAll();
    // The bar runs from 16 to 292, 276 wide, so at 50 percent it is filled up to 154. The samples
    // at 85 and 223 are the middles of the filled and the empty half.
    EXPECT_EQ(PixelAt(canvas, 16 + 276 / 4, 140), 0x06B025u);
    EXPECT_EQ(PixelAt(canvas, 16 + 3 * 276 / 4, 140), 0xE6E6E6u);
    // Accepts shades near red and not only the pure colour, since the smoothed edges of letters
    // mix with the background.
    const auto red = [](uint32_t p) { return (p >> 16) > 0xC0 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60; };
    EXPECT_TRUE(AnyPixelIn(canvas, {18, 162, 290, 228}, red));
    // The same test on the upper part of the window finds nothing, so the red above does come from
    // the log.
    EXPECT_FALSE(AnyPixelIn(canvas, {18, 30, 290, 120}, red));
    // Dark in all three channels. The button is disabled by now, so the bound lets grey text count
    // as well as black.
    const auto ink = [](uint32_t p) { return (p >> 16) < 0xC0 && ((p >> 8) & 0xFF) < 0xC0 && (p & 0xFF) < 0xC0; };
    EXPECT_TRUE(AnyPixelIn(canvas, {18, 32, 114, 56}, ink)) << "the button's text";

    std::thread([&] { d.ShowWindow(false); }).join();
    PumpMessages();
    EXPECT_FALSE(view->IsWindowVisible());
    d.Destroy();
    EXPECT_EQ(d.View(), nullptr);
    // The handle was copied before Destroy, so it can still be asked about, while the view pointer
    // must not be used any more.
    EXPECT_FALSE(IsWindow(h));
}

TEST(Dialog, AModalWindowKeepsTheUsersInputFromItsOwner) {
    PaintedDialog owner;
    ASSERT_TRUE(owner.Create());
    PaintedDialog child;
    const DialogShownHook previous = SetDialogShownHook([&](CDialog& shown) {
        // Sent straight to the owner while the child's modal run is on, so only the owner's being
        // blocked can stop it from counting.
        Click(owner.GetHWND(), 60, 44);
        shown.EndDialog(IDOK);
    });
    EXPECT_EQ(child.DoModal(owner.GetHWND()), IDOK);
    SetDialogShownHook(previous);
    EXPECT_EQ(owner.runs, 0);
    // The same click at the same place now works, which shows that the earlier zero was due to the
    // modal run and not to a missed button.
    Click(owner.GetHWND(), 60, 44);
    EXPECT_EQ(owner.runs, 1) << "the owner takes input again";
}

// On a display (SDL's dummy driver here) the file dialog asks for the path itself: a missing
// file is refused with a box while the dialog stays, the default extension is added, Cancel
// answers nothing.
TEST(DialogOnScreen, FileDialogTakesATypedPathAndChecksIt) {
    // Set before any dialog is made, since they choose how it is shown, and removed at the end so
    // that later tests run without a display.
    setenv("TOLV_DISPLAY", "sdl", 1);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    // The process id keeps test runs that go on at the same time out of each other's folder.
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("file_dialog_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "image.bin") << "x";
    // Has no extension, and only image.bin exists, so the check for the file must come after .bin
    // is added: image passes as image.bin, while image-missing.bin is refused.
    const std::wstring base = Utf8ToWide((folder / "image").string());
    std::vector<std::wstring> boxes;
    auto previousBox = SetMessageBoxResponder([&](const MessageBoxRequest& r) {
        boxes.push_back(r.text);
        return IDOK;
    });
    std::vector<std::wstring> seen;
    const DialogShownHook previous = SetDialogShownHook([&](CDialog& d) {
        // The path edit is taken to be the first item, so the file dialog has to list it first.
        const int path = d.ItemIds().front();
        seen.push_back(d.Caption() + L"|" + d.GetItemText(path));
        EXPECT_TRUE(d.TypeIntoItem(path, base + L"-missing"));
        EXPECT_TRUE(d.ClickItem(IDOK));
        // Clicking OK has run its command, yet no result is set, so the same dialog can take a
        // second path.
        EXPECT_FALSE(d.Result()) << "a missing file keeps the dialog open";
        EXPECT_TRUE(d.TypeIntoItem(path, base));
        EXPECT_TRUE(d.ClickItem(IDOK));
    });
    OpenFileRequest request;
    request.defaultExtension = L"bin";
    request.initialName = L"old.bin";
    request.flags = OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;
    request.filter = L"FIREWARE (*.bin)|*.bin|All (*.*)|*.*||";
    EXPECT_EQ(GetOpenFileName(request), base + L".bin");
    EXPECT_EQ(seen, std::vector<std::wstring>{L"Open|old.bin"});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find(L"File not found."), std::wstring::npos);
    // Only Cancel is clicked this time, so the save dialog must answer nothing although its path
    // edit may hold a name.
    SetDialogShownHook([](CDialog& d) { EXPECT_TRUE(d.ClickItem(IDCANCEL)); });
    EXPECT_EQ(GetSaveFileName(request), std::nullopt);
    SetDialogShownHook(previous);
    // The responder refers to boxes, so the earlier one goes back before the test ends.
    SetMessageBoxResponder(std::move(previousBox));
    std::filesystem::remove_all(folder);
    unsetenv("TOLV_DISPLAY");
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace tolv::ui

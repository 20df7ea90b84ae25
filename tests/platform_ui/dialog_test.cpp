// The dialog layer of the dialog programs: what a user can do with a control, the modal run
// ended from the dialog's own thread or another, a quit on the way, and the presenters.
#include <gtest/gtest.h>

#include <functional>
#include <thread>

#include "platform/ui/dialog.h"
#include "platform/winmsg/message_loop.h"

namespace tolv::ui {
namespace {

DialogItem Make(int id, DialogItemKind kind, const std::function<void(DialogItem&)>& set = {}) {
    DialogItem item;
    item.id = id;
    item.kind = kind;
    if (set) set(item);
    return item;
}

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
    EXPECT_EQ(d.ItemIds(), (std::vector<int>{10, 11, 12, 20, 21, 30, 40}));
    EXPECT_EQ(d.GetItemText(10), L"Go") << "the first item of an id wins";
    EXPECT_TRUE(d.ClickItem(10));
    EXPECT_FALSE(d.ClickItem(11)) << "hidden";
    EXPECT_FALSE(d.ClickItem(12)) << "disabled";
    EXPECT_FALSE(d.ClickItem(20)) << "an edit is no button";
    EXPECT_FALSE(d.ClickItem(99));
    EXPECT_EQ(d.clicks, 1);
    EXPECT_TRUE(d.ClickItem(30));
    EXPECT_TRUE(d.IsChecked(30));
    EXPECT_EQ(d.checkClicks, 1);
    EXPECT_TRUE(d.TypeIntoItem(20, L"abcdefgh"));
    EXPECT_EQ(d.GetItemText(20), L"abcde");
    EXPECT_FALSE(d.TypeIntoItem(21, L"x"));
    EXPECT_TRUE(d.SetItemText(21, L"the program may"));
    EXPECT_FALSE(d.SetCheck(20, true));
    EXPECT_TRUE(d.AppendRichText(40, L"a", {1, 2, 3}));
    EXPECT_TRUE(d.AppendRichText(40, L"b", {1, 2, 3}));
    EXPECT_TRUE(d.AppendRichText(40, L"c", {255, 0, 0}));
    EXPECT_EQ(d.RichText(40), (std::vector<RichTextSegment>{{L"ab", {1, 2, 3}}, {L"c", {255, 0, 0}}}));
    EXPECT_EQ(d.GetItemText(40), L"abc");
    EXPECT_FALSE(d.AppendRichText(20, L"x", {}));
}

TEST(DialogThreads, ModalRunEndsFromAnyThreadAndLeavesAQuitForTheOuterLoop) {
    TestDialog d;
    std::thread ender;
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
    EXPECT_EQ(d.DoModal(), IDCANCEL);
    Msg msg;
    EXPECT_FALSE(GetMessage(msg)) << "the quit is posted again";
    EXPECT_EQ(msg.wParam, 3u);
    SetDialogShownHook([](CDialog& shown) { PostMessage(shown.GetHWND(), WM_CLOSE, 0, 0); });
    EXPECT_EQ(d.DoModal(), IDCANCEL) << "closing the window cancels";
    SetDialogShownHook(previous);
}

TEST(Dialog, PresentersAnswerBoxesAndFileChoices) {
    EXPECT_EQ(MessageBox(kNullHwnd, L"nobody answers"), IDOK);
    EXPECT_EQ(GetOpenFileName({}), std::nullopt);
    std::vector<std::wstring> texts;
    auto previous = SetMessageBoxResponder([&](const MessageBoxRequest& r) {
        texts.push_back(r.text + L"|" + r.caption);
        return IDCANCEL;
    });
    EXPECT_EQ(MessageBox(kNullHwnd, L"text", L"caption"), IDCANCEL);
    EXPECT_EQ(texts, std::vector<std::wstring>{L"text|caption"});
    SetMessageBoxResponder(std::move(previous));
    auto before = SetOpenFilePresenter([](const OpenFileRequest& r) { return std::optional<std::wstring>(r.initialName + L".bin"); });
    OpenFileRequest request;
    request.initialName = L"x";
    EXPECT_EQ(GetOpenFileName(request), L"x.bin");
    SetOpenFilePresenter(std::move(before));
}

}  // namespace
}  // namespace tolv::ui

// The secondary window frame, the message box and the pop-up input window, driven headless
// inside their modal loops.
#include <gtest/gtest.h>

#include "app/about_window.h"
#include "app/color_select_window.h"
#include "app/message_box.h"
#include "app/music_window.h"
#include "app/pop_window.h"
#include "app/set_window.h"
#include "app/update_window.h"
#include "platform/base/debug_out.h"
#include "platform/ui/resource_manager.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/modal_script.h"
#include "tests/support/expect_snapshot.h"

using tolv::ui::CControlUI;
using tolv::ui::UiTestDriver;

namespace {

// A frame with all five window buttons, built from XML text.
class FrameWnd : public CSecondaryWnd {
public:
    FrameWnd() : CSecondaryWnd(L"CAboutWnd") {}
    using WindowImplBase::GetPaintManager;
    // Counts the clicks that get through to OnWindowClick. The frame test reads it to tell a
    // button the frame handled itself (count stays 0) from one passed on to the window.
    int clicks = 0;

protected:
    const wchar_t* GetWindowClassName() const override { return L"FrameWnd"; }
    // Returns the skin's markup itself instead of a file name, so the window depends on no
    // resource file. The restore button starts hidden, as in a window that is not maximised, and
    // "other" is a plain button with no frame role.
    tolv::ui::CDuiString GetSkinFile() override {
        return L"<Window size=\"300,200\"><HorizontalLayout>"
               L"<Button name=\"minbtn\" width=\"30\"/><Button name=\"maxbtn\" width=\"30\"/>"
               L"<Button name=\"restorebtn\" width=\"30\" visible=\"false\"/><Button name=\"closebtn\" width=\"30\"/>"
               L"<Button name=\"menubtn\" width=\"30\"/><Button name=\"other\" width=\"30\"/>"
               L"</HorizontalLayout></Window>";
    }
    void InitWindow() override { FindFrameControls(); }
    void OnWindowClick(tolv::ui::TNotifyUI&) override { ++clicks; }
};

// Tests that need the main window call Open() themselves; the rest work on windows they create on
// their own.
class SecondaryWindowsTest : public MainWindowFixture<CMainWnd> {
protected:
    // The quit message a test's step left behind, taken so it reaches no later loop.
    bool TakeQuit() {
        // Messages ahead of the quit are dispatched, not dropped, and an empty queue without a
        // quit gives false. A script step still queued would run here, outside its modal loop, so
        // steps are queued after this call.
        tolv::Msg msg;
        while (tolv::PeekMessage(msg)) {
            if (msg.message == tolv::WM_QUIT) return true;
            tolv::DispatchMessage(msg);
        }
        return false;
    }
    // Steps capture the test's locals by reference, so each must run before those locals go out of
    // scope. Queueing a step right before the modal call that takes it ensures that.
    ModalScript script_;
};

}  // namespace

TEST_F(SecondaryWindowsTest, DpiSetterAcceptsTheListedValuesOnly) {
    // The DPI asked for, the DPI expected afterwards, and whether the error text is expected. 100
    // and 0 fall back to 96 with the error; 144, 48 and 192 are applied as given.
    struct Case {
        int dpi;
        int applied;
        bool error;
    } cases[] = {{100, 96, true}, {144, 144, false}, {48, 48, false}, {192, 192, false}, {0, 96, true}};
    for (const Case& c : cases) {
        FrameWnd wnd;
        ASSERT_NE(wnd.Create(tolv::kNullHwnd, L"", tolv::ui::WS_POPUP, 0), tolv::kNullHwnd);
        wnd.SetDpi(120);  // away from the start value, so every case applies something
        // Declared after the 120 set-up call, so the check below concerns the call under test.
        tolv::DebugCapture debug;
        wnd.SetDpi(c.dpi);
        // The window and its paint manager each hold a DPI, and the last part of this test shows
        // that the two can differ, so both are checked.
        EXPECT_EQ(wnd.GetDpi(), c.applied) << c.dpi;
        EXPECT_EQ(wnd.GetPaintManager().GetDPIObj()->GetDPI(), c.applied) << c.dpi;
        EXPECT_EQ(debug.Contains(L"SET_WND DPI SET ERROR"), c.error) << c.dpi;
    }
    // The same value again applies nothing: a DPI set on the paint manager meanwhile stays.
    FrameWnd wnd;
    ASSERT_NE(wnd.Create(tolv::kNullHwnd, L"", tolv::ui::WS_POPUP, 0), tolv::kNullHwnd);
    wnd.SetDpi(144);
    // Changes the paint manager without telling the window, which still has 144 on record. The
    // next SetDpi(144) compares with that record and returns early; had it compared with the paint
    // manager, the final value would be 144 instead of 96.
    wnd.GetPaintManager().SetDPI(96);
    wnd.SetDpi(144);
    EXPECT_EQ(wnd.GetPaintManager().GetDPIObj()->GetDPI(), 96);
}

TEST_F(SecondaryWindowsTest, FrameButtonsKeysAndSystemClose) {
    FrameWnd wnd;
    ASSERT_NE(wnd.Create(tolv::kNullHwnd, L"", tolv::ui::WS_POPUP | tolv::ui::WS_VISIBLE, 0), tolv::kNullHwnd);
    UiTestDriver driver(wnd.GetPaintManager());
    CControlUI* maxBtn = driver.Find(L"maxbtn");
    CControlUI* restoreBtn = driver.Find(L"restorebtn");
    ASSERT_TRUE(driver.Click(L"maxbtn"));
    EXPECT_TRUE(wnd.IsZoomed());
    // Maximise and restore trade places: one of the two is visible at a time, following the zoomed
    // state.
    EXPECT_FALSE(maxBtn->IsVisible());
    EXPECT_TRUE(restoreBtn->IsVisible());
    ASSERT_TRUE(driver.Click(L"restorebtn"));
    EXPECT_FALSE(wnd.IsZoomed());
    EXPECT_TRUE(maxBtn->IsVisible());
    EXPECT_FALSE(restoreBtn->IsVisible());
    ASSERT_TRUE(driver.Click(L"minbtn"));
    EXPECT_TRUE(wnd.IsIconic());
    // Brings the window back from its minimised state before the next buttons are clicked.
    wnd.SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_RESTORE, 0);
    // The menu button and the frame buttons never reach the window's own clicks.
    ASSERT_TRUE(driver.Click(L"menubtn"));
    EXPECT_EQ(wnd.clicks, 0);
    ASSERT_TRUE(driver.Click(L"other"));
    EXPECT_EQ(wnd.clicks, 1);

    // Alt+F4 ends the program's loop, not only this window.
    wnd.SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_CLOSE, 0);
    EXPECT_TRUE(tolv::IsWindow(wnd.GetHWND()));
    // The quit has to be taken before ShowModal below, or that loop would receive it and could end
    // before the Esc step ran.
    EXPECT_TRUE(TakeQuit());

    // Esc is the kit's default key response: the window closes with the cancel result.
    script_.Then([&] { driver.KeyDown(L"other", tolv::ui::VK_ESCAPE); });
    EXPECT_EQ(wnd.ShowModal(), tolv::ui::IDCANCEL);
}

TEST_F(SecondaryWindowsTest, MessageBoxButtonsAndResults) {
    // The button set, the button pressed, the answer expected from ShowMessageBox, and whether the
    // cancel button should be visible. Closing by the frame button answers 0, the same as cancel.
    struct Case {
        int mode;
        const wchar_t* press;
        int result;
        bool cancelShown;
    } cases[] = {
        {MSGBOX_BUTTONS_CONFIRM, L"confirm_btn", 1, false},
        {MSGBOX_BUTTONS_CONFIRM_CANCEL, L"cancel_btn", 0, true},
        {MSGBOX_BUTTONS_CONFIRM_CANCEL, L"closebtn", 0, true},
        {MSGBOX_BUTTONS_CONFIRM_CANCEL, L"confirm_btn", 1, true},
    };
    for (const Case& c : cases) {
        // Starts as the opposite of what is expected, so the check after the loop fails if the
        // step never ran.
        bool cancelShown = !c.cancelShown;
        std::wstring title, text;
        script_.Then([&] {
            auto* box = ModalScript::Find<CMsgWnd>(L"MsgWnd");
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(GetOpenMessageBox(), box->GetHWND());
            UiTestDriver driver(box->GetPaintManager());
            cancelShown = driver.Find(L"cancel_btn")->IsVisible();
            title = driver.Find(L"MessageTitle")->GetText();
            text = driver.Find(L"MessageText")->GetText();
            // The click comes last because it closes the box, which deletes itself on closing.
            // Whatever the test needs is copied into locals before it.
            EXPECT_TRUE(driver.Click(c.press));
        });
        // The fifth argument makes the text a resource key to look up; the call with false further
        // down shows the same string literally.
        EXPECT_EQ(ShowMessageBox(tolv::kNullHwnd, L"Title", L"message_text_39", 96, true, c.mode), c.result) << c.press;
        EXPECT_EQ(cancelShown, c.cancelShown);
        EXPECT_EQ(title, L"Title");
        EXPECT_EQ(text, tolv::ui::CResourceManager::GetInstance().GetText(L"message_text_39"));
        EXPECT_EQ(GetOpenMessageBox(), tolv::kNullHwnd);
    }
    // A text that is no key is shown as it is; Esc answers 0, never the kit's cancel code.
    std::wstring text;
    script_.Then([&] {
        auto* box = ModalScript::Find<CMsgWnd>(L"MsgWnd");
        text = box->GetPaintManager().FindControl(L"MessageText")->GetText();
        UiTestDriver(box->GetPaintManager()).KeyDown(L"MessageText", tolv::ui::VK_ESCAPE);
    });
    EXPECT_EQ(ShowMessageBox(tolv::kNullHwnd, L"", L"message_text_39", 96, false, MSGBOX_BUTTONS_CONFIRM), 0);
    EXPECT_EQ(text, L"message_text_39");
}

TEST_F(SecondaryWindowsTest, ASecondMessageBoxClosesTheFirst) {
    // Neither possible answer, so a second box that never ran cannot pass for one that did.
    int inner = -1;
    // The first box's loop takes this step, which queues another and then blocks in a second
    // ShowMessageBox. That nested loop takes the inner step and confirms, so inner becomes 1; the
    // calls then unwind and the first box answers 0. ModalScript removes a step from its queue
    // before running it, so the inner step is at the front by then.
    script_.Then([&] {
        // Inside the first box's loop: the second one closes it, then is confirmed.
        script_.Then([&] {
            // Both boxes share one class name; the first is closed by now, so the lookup yields
            // the second.
            auto* second = ModalScript::Find<CMsgWnd>(L"MsgWnd");
            UiTestDriver(second->GetPaintManager()).Click(L"confirm_btn");
        });
        inner = ShowMessageBox(tolv::kNullHwnd, L"", L"message_text_40", 96, true, MSGBOX_BUTTONS_CONFIRM);
    });
    EXPECT_EQ(ShowMessageBox(tolv::kNullHwnd, L"", L"message_text_39", 96, true, MSGBOX_BUTTONS_CONFIRM_CANCEL), 0);
    EXPECT_EQ(inner, 1);
    EXPECT_TRUE(script_.Done());
}

TEST_F(SecondaryWindowsTest, MessageBoxDpiIsTheWholeProgramsAndItKeepsTheKitsKeys) {
    Open();
    int mainDpi = 0;
    script_.Then([&] {
        // Read while the box is still open: the 120 given to the box must already have reached the
        // main window.
        mainDpi = main_->GetPaintManager().GetDPIObj()->GetDPI();
        UiTestDriver(ModalScript::Find<CMsgWnd>(L"MsgWnd")->GetPaintManager()).Click(L"confirm_btn");
    });
    EXPECT_EQ(ShowMessageBox(main_->GetHWND(), L"", L"message_text_39", 120, true, MSGBOX_BUTTONS_CONFIRM), 1);
    EXPECT_EQ(mainDpi, 120);
    // The DPI change reached windows beyond the box, so it is put back to 96 before the main
    // window closes.
    tolv::ui::CPaintManagerUI::SetAllDPI(96);
    CloseAndQuit();
}

TEST_F(SecondaryWindowsTest, PopUpModesAndOutputs) {
    struct Case {
        int mode;
        const wchar_t* title;
        const wchar_t* confirm;
    } modes[] = {{POP_MODE_ADD_PROFILE, L"profile_add_text", L"ok_text"},
                 {POP_MODE_RENAME, L"macro_btn_rename_text", L"custem_save"}};
    for (const Case& c : modes) {
        CPopWnd pop;
        ASSERT_NE(pop.Create(tolv::kNullHwnd, L"  ", tolv::ui::WS_POPUP, tolv::ui::WS_EX_TOOLWINDOW, 0, 0,
                             POP_WINDOW_WIDTH, POP_WINDOW_HEIGHT),
                  tolv::kNullHwnd);
        pop.SetMode(c.mode);
        // The raw text is the resource key, while the tooltip holds the text looked up from it.
        EXPECT_EQ(pop.GetPaintManager().FindControl(L"pop_title_lable")->GetRawText(), c.title);
        EXPECT_EQ(pop.GetPaintManager().FindControl(L"pop_title_lable")->GetToolTip(),
                  tolv::ui::CResourceManager::GetInstance().GetText(c.title));
        EXPECT_EQ(pop.GetPaintManager().FindControl(L"confirm_btn")->GetRawText(), c.confirm);
        pop.SetMode(7);  // changes nothing
        EXPECT_EQ(pop.GetPaintManager().FindControl(L"confirm_btn")->GetRawText(), c.confirm);
    }

    // Typed and confirmed: the text goes out; typed and cancelled or closed: nothing does.
    for (const wchar_t* press : {L"confirm_btn", L"cancel_btn", L"closebtn"}) {
        CPopWnd pop;
        ASSERT_NE(pop.Create(tolv::kNullHwnd, L"  ", tolv::ui::WS_POPUP, tolv::ui::WS_EX_TOOLWINDOW, 0, 0,
                             POP_WINDOW_WIDTH, POP_WINDOW_HEIGHT),
                  tolv::kNullHwnd);
        script_.Then([&] {
            UiTestDriver driver(pop.GetPaintManager());
            EXPECT_TRUE(driver.Type(L"pop_edit", L"Team A"));
            EXPECT_TRUE(driver.Click(press));
        });
        // The modal result is 0 for all three buttons; PopInputConfirmed and PopInputText are what
        // tell confirm from cancel.
        EXPECT_EQ(pop.ShowModal(), 0);
        const bool confirmed = std::wstring(press) == L"confirm_btn";
        EXPECT_EQ(PopInputConfirmed, confirmed) << press;
        EXPECT_EQ(PopInputText, confirmed ? L"Team A" : L"") << press;
    }
}

// Every secondary window as it first shows, painted headless and compared with its picture.
TEST_F(SecondaryWindowsTest, WindowPictures) {
    const std::filesystem::path snapshots = std::filesystem::path(TOLV_SOURCE_DIR) / "tests/app/snapshots";
    // Loaded before any window is created, so the pictures have their texts in one known language.
    ASSERT_TRUE(tolv::ui::CResourceManager::GetInstance().LoadLanguage(L"Language/English.xml"));
    // No modal loop runs for these windows, so their init is delivered by hand before the picture
    // is taken.
    auto create = [](CSecondaryWnd& w, int cx, int cy) {
        ASSERT_NE(w.Create(tolv::kNullHwnd, L"  ", tolv::ui::WS_POPUP, tolv::ui::WS_EX_TOOLWINDOW, 0, 0, cx, cy),
                  tolv::kNullHwnd);
        w.DeliverWindowInit();
    };
    {
        // On the heap because WM_CLOSE makes the box delete itself; the other windows here live on
        // the stack. Nothing may use the pointer after that message.
        auto* box = new CMsgWnd;
        ASSERT_NE(box->Create(tolv::kNullHwnd, L"msgwnd", tolv::ui::WS_POPUP, tolv::ui::WS_EX_TOOLWINDOW), tolv::kNullHwnd);
        box->SetTitle(L"Tolv");
        box->SetMessage(L"message_text_39", true);
        box->SetButtons(MSGBOX_BUTTONS_CONFIRM_CANCEL);
        ExpectWindowSnapshot(*box, snapshots, "message_box");
        box->SendMessage(tolv::WM_CLOSE, 0, 0);  // deletes itself
    }
    {
        CPopWnd pop;
        create(pop, POP_WINDOW_WIDTH, POP_WINDOW_HEIGHT);
        // Comes after creation because the mode sets texts on controls that the skin has to build
        // first.
        pop.SetMode(POP_MODE_RENAME);
        ExpectWindowSnapshot(pop, snapshots, "pop_window");
    }
    {
        CAboutWnd about;
        create(about, ABOUT_WINDOW_WIDTH, ABOUT_WINDOW_HEIGHT);
        about.SetSoftwareVersion(L"V0155");
        ExpectWindowSnapshot(about, snapshots, "about_window");
    }
    {
        CColorSelectWnd palette;
        create(palette, COLOR_WINDOW_WIDTH, COLOR_WINDOW_HEIGHT);
        palette.SetCurrentColor(0xFF3A9BDC);
        palette.EnableSevenColor(false);
        ExpectWindowSnapshot(palette, snapshots, "color_window");
    }
    {
        CSetWnd set;
        create(set, SET_WINDOW_WIDTH, SET_WINDOW_HEIGHT);
        ExpectWindowSnapshot(set, snapshots, "set_window");
    }
    {
        CUpdateWnd update;
        create(update, UPDATE_WINDOW_WIDTH, UPDATE_WINDOW_HEIGHT);
        update.SetSideAndOwner(UPDATE_SIDE_RECEIVER, tolv::kNullHwnd);
        ExpectWindowSnapshot(update, snapshots, "update_window");
    }
    {
        MusicWnd music;
        MusicStyleSet styles;
        // Selects "Jazz", counting from 0, and the colours below are set for that same index. The
        // empty name at index 2 puts an unnamed style between named ones in the picture.
        styles.CurrentIndex = 1;
        styles.Names = {L"Rock", L"Jazz", L"", L"Pop"};
        styles.Colours[1] = {9, 4, 0};
        // Unlike the setters of the windows above, this runs before creation, so the styles are
        // already in place when the window initialises.
        music.SetStyles(styles);
        create(music, MUSIC_WINDOW_WIDTH, MUSIC_WINDOW_HEIGHT);
        ExpectWindowSnapshot(music, snapshots, "music_window");
    }
}

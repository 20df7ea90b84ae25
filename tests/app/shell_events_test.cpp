// The skin picker and its observer, the tray icon with its menus and the menu commands that
// open windows, on the main window headless.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/about_window.h"
#include "app/skin_frame.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/dialog.h"
#include "platform/ui/menu.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"
#include "platform/winmsg/window.h"
#include "tests/app/main_window_fixture.h"
#include "tests/app/modal_script.h"

namespace fs = std::filesystem;
using tolv::ui::CControlUI;
using tolv::ui::UiTestDriver;

namespace {

// Keeps a copy of each received choice in order of arrival, so a test can check both the last one
// and the count. An unchanged count is how the tests see that an action broadcast nothing.
struct RecordingReceiver : ReceiverImpl<int, SkinChangedParam> {
    std::vector<SkinChangedParam> got;
    bool Receive(SkinChangedParam p) override {
        got.push_back(p);
        return true;
    }
};

// A taskbar at a place of the screen.
class TaskbarWnd : public tolv::ui::CWindowWnd {
protected:
    // The class name by which the Windows shell's taskbar is known. The window needs no content:
    // only its name and rectangle matter to the menu position.
    const wchar_t* GetWindowClassName() const override { return L"Shell_TrayWnd"; }
};

// Makes OnMenuCommand callable from the tests, so a command can be given by name without opening a
// menu and clicking in it.
struct EventsMainWnd : CMainWnd {
    using CMainWnd::OnMenuCommand;
};

class ShellEventsTest : public MainWindowFixture<EventsMainWnd> {
protected:
    // The manual clock goes in before the window opens, so timers started while opening already
    // run on it. The receiver subscribes last, so whatever is broadcast during opening is not in
    // its list and the counts in the tests start at zero.
    void SetUp() override {
        MainWindowFixture::SetUp();
        installed_.emplace(clock_);
        Open();
        GetSkinObserver().Subscribe(&receiver_);
    }
    // Undoes SetUp in reverse: the window is closed and destroyed while the manual clock is still
    // installed, and the base fixture goes last. The file presenter is shared by the whole process
    // and may hold a lambda with references to a finished test's locals, so it is cleared here
    // even when a test stops early.
    void TearDown() override {
        receiver_.UnsubscribeAll();
        tolv::ui::SetOpenFilePresenter(nullptr);
        CloseAndQuit();
        main_.reset();
        installed_.reset();
        MainWindowFixture::TearDown();
    }
    std::wstring Ini() const { return tolv::FromFsPath(data_.Path()) + L"/Tolv/main.ini"; }
    // The picker is created with a plain new and deletes itself when it closes. Callers must not
    // delete it, nor use the pointer after the close. The check is an EXPECT because ASSERT cannot
    // be used in a function that returns a value.
    CSkinFrame* OpenPicker() {
        auto* picker = new CSkinFrame(main_->GetHWND(), main_->GetPaintManager().FindControl(L"skinbtn"));
        EXPECT_NE(picker->GetHWND(), tolv::kNullHwnd);
        return picker;
    }

    // Declared before installed_, so that it is destroyed after the object that installs it.
    tolv::ManualClock clock_;
    std::optional<tolv::ScopedClock> installed_;
    RecordingReceiver receiver_;
    // Steps queued here run inside the loop of a modal window, so they must be queued before the
    // call that opens it.
    ModalScript script_;
};

}  // namespace

TEST_F(ShellEventsTest, SkinPickerBroadcastsChoicesAndWritesImageChoicesOnly) {
    CSkinFrame* picker = OpenPicker();
    // Copied now because the picker no longer exists when the end of the test asks whether its
    // window is gone.
    const tolv::Hwnd hwnd = picker->GetHWND();
    // Under the anchor, right edges aligned.
    CControlUI* anchor = main_->GetPaintManager().FindControl(L"skinbtn");
    // The picker's rectangle is in screen coordinates and the anchor's position is relative to the
    // main window, so the main window's left and top are added before comparing.
    const tolv::ui::RECT rc = picker->GetWindowRect();
    EXPECT_EQ(rc.right, main_->GetWindowRect().left + anchor->GetPos().right);
    EXPECT_EQ(rc.top, main_->GetWindowRect().top + anchor->GetPos().bottom);

    // Held by pointer so that it can be destroyed before the picker whose paint manager it works
    // on.
    auto driverOwned = std::make_unique<UiTestDriver>(picker->GetPaintManager());
    UiTestDriver& driver = *driverOwned;
    // The first click only turns to the colour page and the second makes the choice. One broadcast
    // after two clicks shows that changing the page sends nothing.
    ASSERT_TRUE(driver.Click(L"skin_color"));
    ASSERT_TRUE(driver.Click(L"skin_color_btn"));
    ASSERT_EQ(receiver_.got.size(), 1u);
    EXPECT_TRUE(receiver_.got[0].IsColour);
    EXPECT_EQ(receiver_.got[0].Colour, driver.Find(L"skin_color_btn")->GetBkColor());
    EXPECT_FALSE(fs::exists(tolv::ToFsPath(Ini())));  // a colour writes nothing
    // The main window took it as its background.
    EXPECT_EQ(main_->GetPaintManager().FindControl(L"root")->GetBkColor(), receiver_.got[0].Colour);

    ASSERT_TRUE(driver.Click(L"skin_image"));
    ASSERT_TRUE(driver.Click(L"skin_image_btn"));
    ASSERT_EQ(receiver_.got.size(), 2u);
    EXPECT_FALSE(receiver_.got[1].IsColour);
    EXPECT_EQ(receiver_.got[1].Image, L"skin/skin_bg_1.png");
    // FLAGS is 1 while a chosen picture is in force and goes back to 0 on reset, where IMAGE is
    // written as well.
    EXPECT_EQ(ReadIniValue(Ini(), L"SKINIMAGE", L"FLAGS"), L"1");
    EXPECT_EQ(ReadIniValue(Ini(), L"SKINIMAGE", L"IMAGE"), L"skin/skin_bg_1.png");

    ASSERT_TRUE(driver.Click(L"skin_reset"));
    EXPECT_EQ(receiver_.got.back().Image, SKIN_RESET_IMAGE);
    EXPECT_EQ(ReadIniValue(Ini(), L"SKINIMAGE", L"FLAGS"), L"0");
    EXPECT_EQ(ReadIniValue(Ini(), L"SKINIMAGE", L"IMAGE"), SKIN_RESET_IMAGE);

    // The user's own picture: cancelled sends nothing; chosen is sent but not written.
    std::optional<std::wstring> answer;
    tolv::ui::OpenFileRequest asked;
    // The presenter stores the request and then returns the current answer. Both are captured by
    // reference, so this one presenter first cancels, while answer is empty, and later returns the
    // path assigned below.
    tolv::ui::SetOpenFilePresenter([&](const tolv::ui::OpenFileRequest& r) { return asked = r, answer; });
    ASSERT_TRUE(driver.Click(L"skin_Custom"));
    // Colour, picture and reset make three, so the cancelled dialog added none.
    EXPECT_EQ(receiver_.got.size(), 3u);
    EXPECT_EQ(asked.defaultExtension, L"png");
    EXPECT_EQ(asked.initialName, L"*.png");
    EXPECT_EQ(asked.flags, tolv::ui::OFN_HIDEREADONLY | tolv::ui::OFN_OVERWRITEPROMPT);
    EXPECT_EQ(asked.filter, L"(*.png) | *.png |(*.*)|*.*||");
    answer = L"/home/user/me.png";
    ASSERT_TRUE(driver.Click(L"skin_Custom"));
    ASSERT_EQ(receiver_.got.size(), 4u);
    EXPECT_EQ(receiver_.got.back().Image, L"/home/user/me.png");
    // Still the value the reset wrote: the user's own picture reached the receivers but not the
    // file.
    EXPECT_EQ(ReadIniValue(Ini(), L"SKINIMAGE", L"IMAGE"), SKIN_RESET_IMAGE);

    // Losing the focus closes it; it deletes itself.
    driverOwned.reset();
    // The message is sent directly, and the pump then handles whatever the close has posted. From
    // here on only the saved handle may be used.
    picker->SendMessage(tolv::WM_KILLFOCUS, 0, 0);
    tolv::PumpMessages();
    EXPECT_FALSE(tolv::IsWindow(hwnd));
}

TEST(SkinIniTest, IniValuesKeepTheRestOfTheFile) {
    ScopedEnvFolder folder{"TOLV_DATA_HOME"};
    const std::wstring ini = tolv::FromFsPath(folder.Path()) + L"/ini/x.ini";
    // The test does not create the "ini" folder, so the first write has to make the folder as well
    // as the file.
    ASSERT_TRUE(WriteIniValue(ini, L"OTHER", L"A", L"1"));
    ASSERT_TRUE(WriteIniValue(ini, L"SKINIMAGE", L"FLAGS", L"1"));
    // Section and key match without regard to case: this replaces the 1 written above instead of
    // adding a second entry, and the next reads find 0.
    ASSERT_TRUE(WriteIniValue(ini, L"skinimage", L"flags", L"0"));
    EXPECT_EQ(ReadIniValue(ini, L"OTHER", L"A"), L"1");
    EXPECT_EQ(ReadIniValue(ini, L"SKINIMAGE", L"FLAGS"), L"0");
    // A value with a line break would put "FLAGS=9" on a line of its own and so change another
    // key. The write is refused as a whole and FLAGS stays 0.
    EXPECT_FALSE(WriteIniValue(ini, L"SKINIMAGE", L"IMAGE", L"a\r\nFLAGS=9"));
    EXPECT_EQ(ReadIniValue(ini, L"SKINIMAGE", L"FLAGS"), L"0");
}

TEST(SkinIniTest, SettingAValueKeepsTheLinesAndSpellingsOfTheFile) {
    struct Case {
        const char* name;
        const char* text;
        const char* written;
    };
    // Each result has CRLF line ends, even where the input had bare line feeds. On a replaced line
    // everything up to the "=" is kept, spaces included, and all after it is replaced: " Image =
    // a.png" becomes " Image =b.png". A new key goes at the end of its own section, before the
    // next header, and a key of the same name in another section is left alone.
    const Case cases[] = {
        {"empty file", "", "[SKINIMAGE]\r\nIMAGE=b.png\r\n"},
        {"key spelled otherwise", "[skinimage]\n Image = a.png\n", "[skinimage]\r\n Image =b.png\r\n"},
        {"after the section's last key", "[SKINIMAGE]\nFLAGS=1\n[OTHER]\nIMAGE=x\n",
         "[SKINIMAGE]\r\nFLAGS=1\r\nIMAGE=b.png\r\n[OTHER]\r\nIMAGE=x\r\n"},
        {"only the first such section", "[SKINIMAGE]\n[SKINIMAGE]\nIMAGE=a\n",
         "[SKINIMAGE]\r\nIMAGE=b.png\r\n[SKINIMAGE]\r\nIMAGE=a\r\n"},
    };
    for (const Case& c : cases) {
        const auto written = SetIniValue(c.text, L"SKINIMAGE", L"IMAGE", L"b.png");
        ASSERT_TRUE(written) << c.name;
        EXPECT_EQ(*written, c.written) << c.name;
        EXPECT_EQ(FindIniValue(*written, L"SKINIMAGE", L"IMAGE"), L"b.png") << c.name;
        // Setting the same value again, with the names in lower case, must give identical text, so
        // repeated saves do not make the file grow.
        EXPECT_EQ(SetIniValue(*written, L"skinimage", L"image", L"b.png"), written) << c.name << ": again, the same";
    }
    // A "=" in the key or a "]" in the section name would be read back as the end of that name, so
    // no text is returned for either.
    EXPECT_FALSE(SetIniValue("", L"SKINIMAGE", L"=IMAGE", L"x"));
    EXPECT_FALSE(SetIniValue("", L"SKIN]IMAGE", L"IMAGE", L"x"));
}

TEST(SkinObserverTest, UnsubscribingAReceiverStoredTwiceRemovesTheFirstOnly) {
    ObserverImpl<int, SkinChangedParam> subject;
    RecordingReceiver r;
    subject.Subscribe(&r);
    subject.Subscribe(&r);
    // Two entries less one leaves one, so the broadcast below arrives once, not twice and not
    // never.
    subject.Unsubscribe(&r);
    EXPECT_EQ(subject.ReceiverCount(), 1u);
    subject.SendToAll({true, 5, L""});
    EXPECT_EQ(r.got.size(), 1u);
    r.UnsubscribeAll();
    EXPECT_EQ(subject.ReceiverCount(), 0u);
}

TEST_F(ShellEventsTest, TrayLeftClickHidesAndShowsTheWindow) {
    tolv::ui::CTrayIcon& tray = const_cast<tolv::ui::CTrayIcon&>(main_->GetTrayIcon());
    // The click toggles, so the window has to be visible first for the click to hide it.
    main_->ShowWindow(true);
    ASSERT_TRUE(tray.DeliverMouseMessage(tolv::WM_LBUTTONUP));
    EXPECT_FALSE(main_->IsWindowVisible());
    EXPECT_TRUE(main_->GetPaintManager().FindControl(L"No_device_Link")->IsVisible());
    ASSERT_TRUE(tray.DeliverMouseMessage(tolv::WM_LBUTTONUP));
    EXPECT_TRUE(main_->IsWindowVisible());
    // Minimised counts as not shown: the click brings it back.
    main_->SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_MINIMIZE, 0);
    ASSERT_TRUE(main_->IsIconic());
    ASSERT_TRUE(tray.DeliverMouseMessage(tolv::WM_LBUTTONUP));
    EXPECT_TRUE(main_->IsWindowVisible());
    EXPECT_FALSE(main_->IsIconic());
}

TEST_F(ShellEventsTest, TrayMenuOpensBesideTheTaskbarAndIsReplacedEachTime) {
    // The pointer is at (500, 1050) in each case. The menu point moves two pixels from it, away
    // from the bar: up to y 1048 for a bar at the bottom, down to 1052 at the top, left to x 498
    // on the right and right to 502 on the left.
    struct Case {
        tolv::ui::RECT bar;
        tolv::ui::POINT expected;
        tolv::ui::DWORD alignment;
    } cases[] = {
        {{0, 1040, 1920, 1080}, {500, 1048}, 24},  // bottom
        {{0, 0, 1920, 40}, {500, 1052}, 12},       // top
        {{1880, 0, 1920, 1080}, {498, 1050}, 24},  // right
        {{0, 0, 40, 1080}, {502, 1050}, 18},       // left
    };
    for (const Case& c : cases) {
        // Lives for one pass only, so the next pass finds just its own taskbar and the check after
        // the loop finds none.
        TaskbarWnd bar;
        ASSERT_NE(bar.Create(tolv::kNullHwnd, L"", tolv::ui::WS_POPUP, 0, c.bar.left, c.bar.top, c.bar.Width(),
                             c.bar.Height()),
                  tolv::kNullHwnd);
        tolv::ui::CTrayIcon& tray = const_cast<tolv::ui::CTrayIcon&>(main_->GetTrayIcon());
        // The move gives the tray icon the pointer position from which the menu position is worked
        // out.
        tray.DeliverMouseMessage(tolv::WM_MOUSEMOVE, {500, 1050});
        tolv::ui::POINT pt;
        tolv::ui::DWORD alignment = 0;
        main_->GetTrayMenuPosition(pt, alignment);
        EXPECT_EQ(pt, c.expected);
        EXPECT_EQ(alignment, c.alignment);
    }
    // Without a taskbar the work area stands in: a horizontal one, not at the top.
    tolv::ui::POINT pt;
    tolv::ui::DWORD alignment = 0;
    main_->GetTrayMenuPosition(pt, alignment);
    EXPECT_EQ(alignment, 12u);

    tolv::ui::CTrayIcon& tray = const_cast<tolv::ui::CTrayIcon&>(main_->GetTrayIcon());
    ASSERT_TRUE(tray.DeliverMouseMessage(tolv::WM_RBUTTONUP, {300, 300}));
    EXPECT_EQ(main_->GetTrayMenu(), nullptr);  // after the short delay
    // The right click only starts a timer. On the manual clock the menu cannot appear until the
    // time is moved on here.
    tolv::AdvanceTimers(clock_, TRAY_MENU_DELAY_MS);
    tolv::ui::CMenuWnd* first = main_->GetTrayMenu();
    ASSERT_NE(first, nullptr);
    // The second menu destroys the first, so its handle is kept and the pointer is not used after
    // that.
    const tolv::Hwnd firstHwnd = first->GetHWND();
    EXPECT_NE(first->GetPaintManager().FindControl(L"about_menu"), nullptr);
    EXPECT_NE(first->GetPaintManager().FindControl(L"exit"), nullptr);
    tray.DeliverMouseMessage(tolv::WM_RBUTTONUP, {300, 300});
    tolv::AdvanceTimers(clock_, TRAY_MENU_DELAY_MS);
    EXPECT_FALSE(tolv::IsWindow(firstHwnd));  // the first menu went before the second came
    EXPECT_NE(main_->GetTrayMenu()->GetHWND(), firstHwnd);
}

TEST_F(ShellEventsTest, MenuCommandsOpenTheirWindows) {
    bool aboutShown = false;
    // Queued before the command, because OnMenuCommand does not return until the about window has
    // closed, and this step is what closes it.
    script_.Then([&] {
        auto* about = ModalScript::Find<CAboutWnd>(L"AboutWnd");
        aboutShown = about != nullptr;
        if (about) UiTestDriver(about->GetPaintManager()).Click(L"closebtn");
    });
    main_->OnMenuCommand(L"About_Menu");
    EXPECT_TRUE(aboutShown);
    main_->OnMenuCommand(L"left_click");  // no current page: nothing to insert into
    // An unknown name must open nothing: no step is left in the script to close another modal
    // window.
    main_->OnMenuCommand(L"unknown");
    EXPECT_TRUE(script_.Done());
}

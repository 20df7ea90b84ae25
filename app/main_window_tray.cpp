// The tray icon's clicks, where the tray and macro-action menus open, and what their
// commands do.
#include <thread>

#include "app/main_window.h"
#include "catalogue/hid_device_id.h"
#include "core/diagnostics.h"
#include "core/quandrel_usb_device.h"
#include "macro/macro_control.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

using namespace tolv::ui;

namespace {

// Turns clicks on the tray icon and commands from the popup menus into actions of the main window.
// A left click toggles the window between hidden and shown and pauses or resumes the power polling
// of the mouse and keyboard pages with it, while a right click only starts a timer. The two Show
// functions build a fresh menu at or near the cursor. OnMenuCommand then maps the chosen item's
// name to a macro recording, a secondary window, or mouse button actions that are inserted and
// saved.
constexpr int kMenuGap = 2;
constexpr DWORD kAlignLeftTop = eMenuAlignment_Left | eMenuAlignment_Top;          // 6
constexpr DWORD kAlignRightTop = eMenuAlignment_Right | eMenuAlignment_Top;        // 12
constexpr DWORD kAlignLeftBottom = eMenuAlignment_Left | eMenuAlignment_Bottom;    // 18
constexpr DWORD kAlignRightBottom = eMenuAlignment_Right | eMenuAlignment_Bottom;  // 24

// Delay modes and insert places of a recording from the macro-action menu.
constexpr int kDelayRecorded = 1, kDelayConstant = 2, kDelayNone = 3;
constexpr int kInsertBefore = 8, kInsertAfter = 16, kReplace = 32;

}  // namespace

void CMainWnd::OnTrayIconMessage(tolv::WParam, tolv::LParam mouseMessage) {
    if (mouseMessage == tolv::WM_LBUTTONUP) {
        int first = 0, count = 0;
        CControlUI* hint = m_pm.FindControl(L"No_device_Link");
        // Only the yes or no matters here; first and count are filled because the call requires
        // them.
        if (FindFirstShownDevice(&first, &count)) {
            if (hint) hint->SetVisible(false);
        } else {
            WriteLog("UIMSG_TRAYICON Message processing  No device link");
            if (hint) hint->SetVisible(true);
        }
        // Read before the child windows are closed, so that closing them cannot affect the toggle.
        // Windows reports a minimized window as visible, hence the IsIconic test: a click on the
        // icon then restores the window instead of hiding it.
        const bool visible = IsWindowVisible() && !IsIconic();
        CloseChildWindows();
        if (visible) {
            ShowWindow(false, false);
            for (const auto* pages : {&m_mousePages, &m_keyboardPages}) {
                // The 1 here and the 0 in the other branch belong together: without the second,
                // the pages would stay paused after the window has returned.
                for (CQuandrelUSBDevice* page : *pages) page->PausePowerPolling(1);
            }
        } else {
            ShowWindow(true);
            // SC_RESTORE brings a minimized window back to its normal size and place.
            SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_RESTORE, 0);
            // Topmost for a moment brings it over the other programs' windows.
            tolv::SetForegroundWindow(GetHWND());
            m_pm.Invalidate();
            for (const auto* pages : {&m_mousePages, &m_keyboardPages}) {
                for (CQuandrelUSBDevice* page : *pages) page->PausePowerPolling(0);
            }
            if (m_pm.GetRoot()) m_pm.GetRoot()->NeedUpdate();
            m_pm.NeedUpdate();
        }
    } else if (mouseMessage == tolv::WM_RBUTTONUP) {
        // Setting a timer with the same window and id restarts it, so quick repeated clicks leave
        // one timer running and not several.
        tolv::SetTimer(GetHWND(), TIMER_ID_TRAY_MENU, TRAY_MENU_DELAY_MS);
    }
}

// Finds the taskbar's edge from its rectangle: wider than high means top or bottom, told apart by
// top == 0, and otherwise left == 0 separates left from right. A bar from (0, 1040) to (1920,
// 1080) with the cursor at (1800, 1060) gives the point (1800, 1058) and kAlignRightBottom.
void CMainWnd::GetTrayMenuPosition(POINT& point, DWORD& alignment) {
    point = CTrayIcon::GetCursorPos();
    // Used when no taskbar window is found. On a landscape screen this rectangle counts as a bar
    // at the top.
    RECT bar = {0, 0, CPaintManagerUI::GetScreenSize().cx, CPaintManagerUI::GetScreenSize().cy};
    if (CWindowWnd* taskbar = CWindowWnd::FromHandle(tolv::FindWindow(std::wstring_view(L"Shell_TrayWnd"), std::nullopt))) {
        bar = taskbar->GetWindowRect();
    }
    if (bar.Width() >= bar.Height()) {
        // The comma operator keeps both assignments in one statement, so the alignment is set
        // under the same condition as the offset.
        if (bar.top == 0) point.y += kMenuGap, alignment = kAlignRightTop;
        else point.y -= kMenuGap, alignment = kAlignRightBottom;
    } else {
        if (bar.left == 0) point.x += kMenuGap, alignment = kAlignLeftBottom;
        else point.x -= kMenuGap, alignment = kAlignRightBottom;
    }
}

void CMainWnd::ShowTrayMenu() {
    // Destroys the former menu before the new one is constructed; assignment alone would have both
    // exist for a moment.
    m_pTrayMenu.reset();
    m_pTrayMenu = std::make_unique<CMenuWnd>();
    POINT point;
    DWORD alignment = kAlignLeftTop;
    GetTrayMenuPosition(point, alignment);
    m_pTrayMenu->Init(nullptr, L"menu.xml", point, &m_pm, nullptr, alignment);
}

void CMainWnd::ShowMacroActionMenu(TNotifyUI& msg) {
    // Only the control named macro_action opens this menu, and a message without a sender is
    // dropped before its name is read.
    if (!msg.pSender || msg.pSender->GetName() != L"macro_action") return;
    m_pMacroActionMenu.reset();
    m_pMacroActionMenu = std::make_unique<CMenuWnd>();
    m_pMacroActionMenu->Init(nullptr, L"XML\\Menus\\macro_action_menu.xml", CTrayIcon::GetCursorPos(), &m_pm,
                             nullptr, kAlignLeftTop);
}

void CMainWnd::OnMenuCommand(const CDuiString& command) {
    // The names compared below are written in lower case, so the case used in a menu item's name
    // does not matter.
    const CDuiString name = ToLower(command);
    // Recorded delays become a constant one while the macro panel asks for its own delay.
    // Recording before the selected action also locks the device switch.
    auto recordedOrConstant = [this](bool lockSwitch) {
        CMacroControlUI* panel = CurrentMacroPanel();
        if (panel && panel->IsCustomDelayChecked()) {
            if (lockSwitch) SetDeviceSwitchEnabled(false, false);
            return kDelayConstant;
        }
        return kDelayRecorded;
    };
    struct Buttons {
        const wchar_t* prefix;
        void (CMainWnd::*down)();
        void (CMainWnd::*up)();
    };
    // No prefix is the beginning of another, so the first match is the only one. An added button
    // needs a row here and item names that end in down, up or click.
    static constexpr Buttons kButtons[] = {
        {L"left_", &CMainWnd::InsertLeftButtonDown, &CMainWnd::InsertLeftButtonUp},
        {L"middle_", &CMainWnd::InsertMiddleButtonDown, &CMainWnd::InsertMiddleButtonUp},
        {L"right_", &CMainWnd::InsertRightButtonDown, &CMainWnd::InsertRightButtonUp},
        {L"forward_", &CMainWnd::InsertForwardButtonDown, &CMainWnd::InsertForwardButtonUp},
        {L"back_", &CMainWnd::InsertBackButtonDown, &CMainWnd::InsertBackButtonUp},
    };
    if (name == L"redio_previous_record_time") {
        // recordedOrConstant is evaluated as an argument, so the device switch is already locked
        // when StartMacroRecording begins.
        if (GetCurrentDevice()) StartMacroRecording(recordedOrConstant(true), kInsertBefore);
    } else if (name == L"redio_previous_constant_time") {
        StartMacroRecording(kDelayConstant, kInsertBefore);
    } else if (name == L"redio_previous_ignore_time") {
        StartMacroRecording(kDelayNone, kInsertBefore);
    } else if (name == L"redio_later_record_time") {
        if (GetCurrentDevice()) StartMacroRecording(recordedOrConstant(false), kInsertAfter);
    } else if (name == L"redio_later_constant_time") {
        StartMacroRecording(kDelayConstant, kInsertAfter);
    } else if (name == L"redio_later_ignore_time") {
        StartMacroRecording(kDelayNone, kInsertAfter);
    } else if (name == L"about_menu") {
        OpenAboutWindow();
    } else if (name == L"setwnd_menu") {
        OpenSettingsWindow(1);
    } else if (name == L"macro_action_edit") {
        StartMacroRecording(kDelayNone, kReplace);
    } else {
        for (const Buttons& b : kButtons) {
            const CDuiString prefix = b.prefix;
            // rfind with position 0 can match only at the start of the name, which makes it a
            // prefix test.
            if (name.rfind(prefix, 0) != 0) continue;
            const CDuiString action = name.substr(prefix.size());
            if (action == L"down") (this->*b.down)();
            else if (action == L"up") (this->*b.up)();
            else if (action == L"click") (this->*b.down)(), (this->*b.up)();
            else return;
            // One save covers both halves of a click. An unknown ending has returned by now, with
            // nothing inserted and nothing saved.
            SaveCurrentMacro();
            return;
        }
    }
}

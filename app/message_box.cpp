/*
 * Shows one modal message box at a time and turns the button pressed into 1 or 0. ShowMessageBox
 * hands the request to an installed handler; without one it closes the box still open, creates a
 * CMsgWnd, fills in its texts, DPI and buttons and runs its modal loop. A button click ends that
 * loop through Close, whose value becomes the answer. g_openMessageBox and the main window both
 * hold the box's handle while it is up.
 */
#include "app/message_box.h"

#include "app/main_window.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

using namespace tolv::ui;

namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

tolv::Hwnd g_openMessageBox = tolv::kNullHwnd;

constexpr DWORD WS_CLIPCHILDREN = 0x02000000;

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

tolv::Hwnd GetOpenMessageBox() { return g_openMessageBox; }

// With m_bFrameKeys off, the base class leaves keys and system commands to WindowImplBase, so a
// system close of the box does not post the quit message that ends the program.
CMsgWnd::CMsgWnd() : CSecondaryWnd(L"CMsgWnd") { m_bFrameKeys = false; }

void CMsgWnd::InitWindow() { m_pCloseBtn = m_pm.FindControl(L"closebtn"); }

void CMsgWnd::SetTitle(const std::wstring& title) {
    if (title.empty()) return;
    if (CControlUI* c = m_pm.FindControl(L"MessageTitle")) c->SetText(title);
}

void CMsgWnd::SetMessage(const std::wstring& text, bool textIsKey) {
    if (text.empty()) return;
    if (CControlUI* c = m_pm.FindControl(L"MessageText")) {
        c->SetResourceText(textIsKey);
        c->SetText(text);
    }
}

void CMsgWnd::SetButtons(int mode) {
    CControlUI* confirm = m_pm.FindControl(L"confirm_btn");
    CControlUI* cancel = m_pm.FindControl(L"cancel_btn");
    if (!confirm || !cancel) return;
    if (mode == MSGBOX_BUTTONS_CONFIRM) {
        cancel->SetVisible(false);
        confirm->SetVisible(true);
    } else if (mode == MSGBOX_BUTTONS_CONFIRM_CANCEL) {
        cancel->SetVisible(true);
        confirm->SetVisible(true);
    }
}

void CMsgWnd::OnWindowClick(TNotifyUI& msg) {
    const CDuiString name = LowerSenderName(msg);
    if (name == L"closebtn" || name == L"cancel_btn") Close(0);
    else if (name == L"confirm_btn") Close(1);
}

void CMsgWnd::ApplyDpi(int dpi) { CPaintManagerUI::SetAllDPI(dpi); }

tolv::LResult CMsgWnd::HandleCustomMessage(UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) {
    if (uMsg == tolv::WM_DPICHANGED) OnDpiChanged(wParam, lParam);
    bHandled = false;
    return 0;
}

void CMsgWnd::OnFinalMessage(tolv::Hwnd hWnd) {
    CSecondaryWnd::OnFinalMessage(hWnd);
    // The base class has to finish first; nothing may touch the object after this line.
    delete this;
}

int ShowMessageBox(tolv::Hwnd owner, const std::wstring& title, const std::wstring& text, int dpi, bool textIsKey,
                   int buttonMode) {
    if (Handler()) return Handler()({owner, title, text, dpi, textIsKey, buttonMode});
    if (g_openMessageBox != tolv::kNullHwnd) {
        tolv::SendMessage(g_openMessageBox, tolv::WM_CLOSE, 0, 0);
        g_openMessageBox = tolv::kNullHwnd;
    }
    // On the heap: the window deletes itself when its native window is gone.
    auto* box = new CMsgWnd;
    const tolv::Hwnd hwnd = box->Create(owner, L"msgwnd", WS_POPUP | WS_CLIPCHILDREN, WS_EX_TOOLWINDOW);
    if (hwnd == tolv::kNullHwnd) {
        delete box;
        return 0;
    }
    box->SetTitle(title);
    box->SetMessage(text, textIsKey);
    box->SetDpi(dpi);
    box->SetButtons(buttonMode);
    g_openMessageBox = hwnd;
    // The main window closes it with its other secondary windows when the program ends.
    auto* main = dynamic_cast<CMainWnd*>(CWindowWnd::FromHandle(GetMainWindowHandle()));
    if (main) main->SetSecondaryWindow(SecondaryWindow::MessageBox, hwnd);
    box->CenterWindow();
    // The box may have deleted itself by the time this returns, so the lines below use hwnd and
    // not the pointer.
    const int result = box->ShowModal();
    if (g_openMessageBox == hwnd) g_openMessageBox = tolv::kNullHwnd;
    // The main window can go away during the modal loop. Its pointer is used only if the handle
    // still leads to the same object, and its slot is cleared only if it still holds this box.
    if (main && CWindowWnd::FromHandle(GetMainWindowHandle()) == main &&
        main->GetSecondaryWindow(SecondaryWindow::MessageBox) == hwnd) {
        main->SetSecondaryWindow(SecondaryWindow::MessageBox, tolv::kNullHwnd);
    }
    // Esc (the kit's cancel) and a box closed by a newer one answer 0 like the cancel button.
    return result == 1 ? 1 : 0;
}

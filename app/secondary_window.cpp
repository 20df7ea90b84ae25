/*
 * Gives secondary windows their shared handling of notices, frame buttons, keys, system commands
 * and DPI. The message map bound in the constructor sends clicks to OnClick, which deals with the
 * frame buttons and passes other controls' clicks to OnWindowClick; other notices go to OnNotify.
 * An early "windowinit" is held back until ShowModal delivers it, so a caller can fill the window
 * in between Create and ShowModal. A frame button is recognised only once its pointer has been
 * found.
 */
#include "app/secondary_window.h"

#include <algorithm>
#include <array>

#include "app/window_messages.h"
#include "platform/base/debug_out.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"

using namespace tolv::ui;

namespace {
constexpr std::array<int, 7> kAcceptedDpi = {48, 72, 96, 120, 144, 168, 192};
}  // namespace

bool IsAcceptedWindowDpi(int dpi) { return std::find(kAcceptedDpi.begin(), kAcceptedDpi.end(), dpi) != kAcceptedDpi.end(); }

CDuiString LowerSenderName(const TNotifyUI& msg) { return msg.pSender ? ToLower(msg.pSender->GetName()) : CDuiString(); }

CSecondaryWnd::CSecondaryWnd(std::wstring_view mapName) {
    BindMessageMap(*this, mapName, [this](TNotifyUI& msg) {
        if (msg.sType == L"click") OnClick(msg);
        else if (msg.sType == L"windowinit" && !m_bInitDelivered) m_bInitPending = true;
        else OnNotify(msg);
    });
}

void CSecondaryWnd::DeliverWindowInit() {
    if (!m_bInitPending || m_bInitDelivered) return;
    // Set before sending, because the notice comes back through the same map; with the flag still
    // false it would be held again and not reach OnNotify.
    m_bInitDelivered = true;
    if (m_pm.GetRoot()) m_pm.SendNotify(m_pm.GetRoot(), L"windowinit");
}

int CSecondaryWnd::ShowModal() {
    DeliverWindowInit();
    return CWindowWnd::ShowModal();
}

void CSecondaryWnd::SetDpi(int dpi) {
    if (dpi == m_nDpi) return;
    // A DPI outside the table is logged and replaced: 110 becomes 96, while 120 is kept.
    if (!IsAcceptedWindowDpi(dpi)) {
        tolv::OutputDebugText(DpiErrorText());
        dpi = 96;
    }
    m_nDpi = dpi;
    ApplyDpi(dpi);
}

void CSecondaryWnd::ApplyDpi(int dpi) { m_pm.SetDPI(dpi); }

void CSecondaryWnd::FindFrameControls() {
    m_pCloseBtn = m_pm.FindControl(L"closebtn");
    m_pMaxBtn = m_pm.FindControl(L"maxbtn");
    m_pRestoreBtn = m_pm.FindControl(L"restorebtn");
    m_pMinBtn = m_pm.FindControl(L"minbtn");
    m_pMenuBtn = m_pm.FindControl(L"menubtn");
}

void CSecondaryWnd::OnClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (!sender) return;
    if (sender == m_pCloseBtn) return OnCloseButton();
    if (sender == m_pMinBtn) return void(SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_MINIMIZE, 0));
    if (sender == m_pMaxBtn) return void(SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_MAXIMIZE, 0));
    if (sender == m_pRestoreBtn) return void(SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_RESTORE, 0));
    if (sender == m_pMenuBtn) return;
    OnWindowClick(msg);
}

tolv::LResult CSecondaryWnd::MessageHandler(UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) {
    if (!m_bFrameKeys) return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
    // With frame keys on, only Enter and Esc key-downs reach the base handler; for other messages
    // bHandled stays as the caller set it.
    if (uMsg == tolv::WM_KEYDOWN && (wParam == VK_RETURN || wParam == VK_ESCAPE)) {
        return WindowImplBase::MessageHandler(uMsg, wParam, lParam, bHandled);
    }
    return 0;
}

tolv::LResult CSecondaryWnd::OnSysCommand(UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) {
    if (!m_bFrameKeys) return WindowImplBase::OnSysCommand(uMsg, wParam, lParam, bHandled);
    // The system close of a secondary window ends the program, as the main window's does.
    if ((wParam & 0xFFF0) == tolv::SC_CLOSE) {
        tolv::PostQuitMessage(0);
        bHandled = true;
        return 0;
    }
    const bool zoomed = IsZoomed();
    const tolv::LResult r = CWindowWnd::HandleMessage(uMsg, wParam, lParam);
    bHandled = true;
    if (zoomed != IsZoomed()) {
        if (m_pRestoreBtn) m_pRestoreBtn->SetVisible(IsZoomed());
        if (m_pMaxBtn) m_pMaxBtn->SetVisible(!IsZoomed());
    }
    return r;
}

void CSecondaryWnd::OnDpiChanged(tolv::WParam wParam, tolv::LParam lParam) {
    // The low word of wParam is the new DPI, and lParam points to the window rectangle the system
    // suggests for it.
    m_pm.SetDPI(static_cast<int>(wParam & 0xFFFF));
    m_pm.ResetDPIAssets();
    if (const auto* rc = reinterpret_cast<const RECT*>(lParam)) MoveWindow(*rc);
    if (m_pm.GetRoot()) m_pm.GetRoot()->NeedUpdate();
}

void CSecondaryWnd::OnLanguageRedraw(WindowImplBase* invalidated) {
    (invalidated ? invalidated->GetPaintManager() : m_pm).Invalidate();
    if (m_pm.GetRoot()) m_pm.GetRoot()->NeedUpdate();
    m_pm.NeedUpdate();
}

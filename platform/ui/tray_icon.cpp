/*
 * Keeps an icon's state in plain members and passes reported mouse actions to its window, with tip
 * changes, icon changes and delivery refused until CreateTrayIcon has run with a real window
 * handle, and again after DeleteTrayIcon.
 */
#include "platform/ui/tray_icon.h"

#include "platform/winmsg/message_loop.h"

namespace tolv::ui {

void CTrayIcon::CreateTrayIcon(Hwnd hWnd, UINT uIconIDResource, const wchar_t* pstrToolTip, UINT uMessage) {
    m_hWnd = hWnd;
    m_uIconId = uIconIDResource;
    m_uMessage = uMessage;
    m_sToolTip = pstrToolTip ? pstrToolTip : L"";
    m_bEnabled = hWnd != kNullHwnd;
    m_bVisible = m_bEnabled;
}

void CTrayIcon::DeleteTrayIcon() {
    m_bEnabled = false;
    m_bVisible = false;
    m_hWnd = kNullHwnd;
}

bool CTrayIcon::SetTooltipText(const wchar_t* pstrTooltipText) {
    if (!m_bEnabled) return false;
    m_sToolTip = pstrTooltipText ? pstrTooltipText : L"";
    return true;
}

bool CTrayIcon::SetIcon(UINT uIconIDResource) {
    if (!m_bEnabled) return false;
    m_uIconId = uIconIDResource;
    return true;
}

namespace {
POINT g_trayCursor;
}  // namespace

POINT CTrayIcon::GetCursorPos() { return g_trayCursor; }

bool CTrayIcon::DeliverMouseMessage(UINT mouseMessage, POINT at) {
    if (!IsVisible()) return false;
    // Stored before the send, so a handler that opens a menu meanwhile reads this position; one
    // value serves all icons.
    g_trayCursor = at;
    SendMessage(m_hWnd, m_uMessage, m_uIconId, static_cast<LParam>(mouseMessage));
    return true;
}

}  // namespace tolv::ui

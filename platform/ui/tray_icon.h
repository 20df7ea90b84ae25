#pragma once
// The tray icon as a model: its icon, tip and callback message. The display layer (or a
// test) reports mouse actions on the icon with DeliverMouseMessage, which sends the
// callback message to the window as the system's tray would: wParam the icon id, lParam
// the mouse message.
#include "platform/ui/ui_types.h"

namespace tolv::ui {

class CTrayIcon {
public:
    ~CTrayIcon() { DeleteTrayIcon(); }
    void CreateTrayIcon(Hwnd hWnd, UINT uIconIDResource, const wchar_t* pstrToolTip = nullptr,
                        UINT uMessage = UIMSG_TRAYICON);
    void DeleteTrayIcon();
    bool SetTooltipText(const wchar_t* pstrTooltipText);
    CDuiString GetTooltipText() const { return m_sToolTip; }
    bool SetIcon(UINT uIconIDResource);
    UINT GetIconId() const { return m_uIconId; }
    UINT GetMessage() const { return m_uMessage; }
    bool IsCreated() const { return m_bEnabled; }
    bool IsVisible() const { return m_bEnabled && m_bVisible; }
    void SetShowIcon() { m_bVisible = true; }
    void SetHideIcon() { m_bVisible = false; }
    // False when the icon does not exist or is hidden. at: where the pointer is on the screen.
    bool DeliverMouseMessage(UINT mouseMessage, POINT at = POINT());
    // The pointer's screen position at the last mouse message on a tray icon (where a tray
    // menu opens).
    static POINT GetCursorPos();

private:
    Hwnd m_hWnd = kNullHwnd;
    UINT m_uIconId = 0;
    UINT m_uMessage = UIMSG_TRAYICON;
    CDuiString m_sToolTip;
    bool m_bEnabled = false;
    bool m_bVisible = false;
};

}  // namespace tolv::ui

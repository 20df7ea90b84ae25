#pragma once
// The frame every secondary window of Corvun shares: window-control buttons, the DPI setter,
// the system close command, Enter and Esc, the DPI and language redraws, and notifications
// dispatched to the window's handlers by type through its message map. UI thread only.
#include <string_view>

#include "platform/ui/window.h"

// The DPI values a secondary window accepts; any other falls back to 96.
bool IsAcceptedWindowDpi(int dpi);

class CSecondaryWnd : public tolv::ui::WindowImplBase {
public:
    // A value equal to the stored one does nothing; an unaccepted one is logged with the
    // window's own debug text and replaced by 96; the value goes to the paint manager.
    void SetDpi(int dpi);
    int GetDpi() const { return m_nDpi; }
    // The handler of "click": the frame buttons by identity, then the window's own clicks.
    void OnClick(tolv::ui::TNotifyUI& msg);
    // The kit announces "windowinit" while the window is being created, before its opener has
    // handed it its inputs; the window's own handler of it runs here, when the window is first
    // shown, as a window that initialises on its first paint does. Then the modal loop.
    int ShowModal();
    // Runs the window's "windowinit" handler now when it has not run (for a window that is
    // worked without its modal loop).
    void DeliverWindowInit();
    tolv::LResult MessageHandler(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                     bool& bHandled) override;

protected:
    // mapName: the window's message map (window_messages.cpp); the handlers of its types go
    // to OnNotify, "click" to OnClick.
    explicit CSecondaryWnd(std::wstring_view mapName);

    // Looks up the five frame controls by name; a missing one stays null.
    void FindFrameControls();
    // "closebtn": closes with result 0.
    virtual void OnCloseButton() { Close(0); }
    // Clicks on anything but a frame button.
    virtual void OnWindowClick(tolv::ui::TNotifyUI&) {}
    // Every other notification type the window's map hands to the window.
    virtual void OnNotify(tolv::ui::TNotifyUI&) {}
    // The debug text of a refused DPI value.
    virtual const wchar_t* DpiErrorText() const { return L"SET_WND DPI SET ERROR"; }
    // How the accepted DPI is applied: to this window's paint manager.
    virtual void ApplyDpi(int dpi);

    tolv::LResult OnSysCommand(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                   bool& bHandled) override;
    // The shared cases of the custom messages; both leave the message unhandled.
    void OnDpiChanged(tolv::WParam wParam, tolv::LParam lParam);
    // Every language-key text is drawn again: the client area of `invalidated` (this
    // window when null) is repainted, the root and the paint manager laid out again.
    void OnLanguageRedraw(tolv::ui::WindowImplBase* invalidated = nullptr);

    int m_nDpi = 96;
    tolv::ui::CControlUI* m_pCloseBtn = nullptr;
    tolv::ui::CControlUI* m_pMaxBtn = nullptr;
    tolv::ui::CControlUI* m_pRestoreBtn = nullptr;
    tolv::ui::CControlUI* m_pMinBtn = nullptr;
    tolv::ui::CControlUI* m_pMenuBtn = nullptr;
    // Whether the frame's own key filter and system commands apply (the message box keeps the
    // kit's defaults).
    bool m_bFrameKeys = true;

private:
    bool m_bInitPending = false;
    bool m_bInitDelivered = false;
};

// The lower-cased name of a notification's sender (empty without one).
tolv::ui::CDuiString LowerSenderName(const tolv::ui::TNotifyUI& msg);

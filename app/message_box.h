#pragma once
// The program's message box CMsgWnd, shown through ShowMessageBox: a text (usually a language
// key, shown translated) with a confirm button and, by the button mode, a cancel button, shown
// modally over its owner. One at a time: a message box still open is closed (its caller gets
// 0) before the next one shows.
#include <functional>
#include <string>

#include "app/secondary_window.h"
#include "platform/winmsg/messages.h"

// Button modes: the confirm button alone, or confirm and cancel.
inline constexpr int MSGBOX_BUTTONS_CONFIRM = 0;
inline constexpr int MSGBOX_BUTTONS_CONFIRM_CANCEL = 1;

struct MessageBoxRequest {
    tolv::Hwnd owner = tolv::kNullHwnd;
    std::wstring title;
    std::wstring text;
    int dpi = 96;
    bool textIsKey = false;
    int buttonMode = MSGBOX_BUTTONS_CONFIRM;
};

// Shows the message and waits until it is closed: 1 when the user pressed "confirm_btn", 0
// for "cancel_btn", "closebtn", Esc or a newer message box taking its place. An empty title
// or text leaves the skin's.
int ShowMessageBox(tolv::Hwnd owner, const std::wstring& title, const std::wstring& text, int dpi, bool textIsKey,
                   int buttonMode);

// The message box open now (kNullHwnd when none).
tolv::Hwnd GetOpenMessageBox();

// Takes the place of the window (tests answer the messages); empty restores the window.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
void SetMessageBoxHandler(MessageBoxHandler handler);

class CMsgWnd : public CSecondaryWnd {
public:
    CMsgWnd();
    void SetTitle(const std::wstring& title);
    void SetMessage(const std::wstring& text, bool textIsKey);
    // 0: confirm only; 1: both; any other mode leaves the skin's visibility. Needs both buttons.
    void SetButtons(int mode);
    using WindowImplBase::GetPaintManager;

protected:
    const wchar_t* GetWindowClassName() const override { return L"MsgWnd"; }
    tolv::ui::CDuiString GetSkinFile() override { return L"XML_MSG"; }
    void InitWindow() override;
    void OnWindowClick(tolv::ui::TNotifyUI& msg) override;
    const wchar_t* DpiErrorText() const override { return L"MSG_WND DPI SET ERROR"; }
    // The message box's DPI is the whole program's.
    void ApplyDpi(int dpi) override;
    tolv::LResult HandleCustomMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                      bool& bHandled) override;
    void OnFinalMessage(tolv::Hwnd hWnd) override;
};

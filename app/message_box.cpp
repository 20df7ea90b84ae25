#include "app/message_box.h"

#include <memory>

#include "app/main_window.h"
#include "platform/ui/window.h"

using namespace tolv::ui;

namespace {

MessageBoxHandler& Handler() {
    static MessageBoxHandler handler;
    return handler;
}

class CMessageWnd : public WindowImplBase {
public:
    explicit CMessageWnd(MessageBoxRequest request) : m_request(std::move(request)) {}

    void Notify(TNotifyUI& msg) override {
        if (msg.sType == L"click" && msg.pSender) {
            const CDuiString& name = msg.pSender->GetName();
            if (name == L"message_btn_ok") Close(IDOK);
            else if (name == L"message_btn_cancel" || name == L"message_btn_close") Close(IDCANCEL);
        }
        WindowImplBase::Notify(msg);
    }

protected:
    const wchar_t* GetWindowClassName() const override { return L"MessageWnd"; }
    CDuiString GetSkinFile() override { return L"XML\\MessageBox.xml"; }
    void InitWindow() override {
        CPaintManagerUI& pm = GetPaintManager();
        if (m_request.dpi != 96) pm.SetDPI(m_request.dpi);
        if (CControlUI* title = pm.FindControl(L"message_title")) title->SetText(m_request.title);
        if (CControlUI* text = pm.FindControl(L"message_text")) text->SetText(m_request.text);
        if (CControlUI* cancel = pm.FindControl(L"message_btn_cancel")) cancel->SetVisible(m_request.withCancel);
    }

private:
    MessageBoxRequest m_request;
};

// The window shown now, so a new message closes it first.
CMessageWnd*& OpenWindow() {
    static CMessageWnd* open = nullptr;
    return open;
}

}  // namespace

void SetMessageBoxHandler(MessageBoxHandler handler) { Handler() = std::move(handler); }

int ShowMessageBox(tolv::Hwnd owner, const std::wstring& title, const std::wstring& text, int dpi, bool withCancel,
                   const void*) {
    MessageBoxRequest request{owner, title, text, dpi, withCancel};
    if (Handler()) return Handler()(request);
    if (CMessageWnd* open = OpenWindow()) open->Close(IDCANCEL);
    auto window = std::make_unique<CMessageWnd>(std::move(request));
    if (window->Create(owner, L"", WS_POPUP | WS_VISIBLE, 0, 0, 0, 0, 0) == tolv::kNullHwnd) return 0;
    window->CenterWindow();
    OpenWindow() = window.get();
    // The main window closes it with its other secondary windows when the program ends.
    auto* main = dynamic_cast<CMainWnd*>(CWindowWnd::FromHandle(GetMainWindowHandle()));
    if (main) main->SetSecondaryWindow(SecondaryWindow::MessageBox, window->GetHWND());
    const int result = window->ShowModal();
    if (main && CWindowWnd::FromHandle(GetMainWindowHandle()) == main) {
        main->SetSecondaryWindow(SecondaryWindow::MessageBox, tolv::kNullHwnd);
    }
    if (OpenWindow() == window.get()) OpenWindow() = nullptr;
    return result == IDOK ? 1 : 0;
}

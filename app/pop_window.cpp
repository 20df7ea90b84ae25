/*
 * Asks for one line of text and leaves the answer in PopInputConfirmed and PopInputText.
 * InitWindow resets both and finds the controls, SetMode then puts the wording on the title and
 * the confirm button, and a click sets the outputs before it closes the window.
 */
#include "app/pop_window.h"

#include "app/window_messages.h"

using namespace tolv::ui;

bool PopInputConfirmed = false;
std::wstring PopInputText;

CPopWnd::CPopWnd() : CSecondaryWnd(L"CPopWnd") {}

void CPopWnd::InitWindow() {
    // A pop-up that ends any other way than its buttons (Esc, the program closing it) must not
    // hand its caller the previous pop-up's confirmation.
    PopInputConfirmed = false;
    PopInputText.clear();
    FindFrameControls();
    m_pTitle = m_pm.FindControl(L"pop_title_lable");
    m_pEdit = m_pm.FindControl(L"pop_edit");
    m_pCancel = m_pm.FindControl(L"cancel_btn");
    m_pConfirm = m_pm.FindControl(L"confirm_btn");
}

// Call it after InitWindow has found the controls; before that the pointers are null and nothing
// changes.
void CPopWnd::SetMode(int mode) {
    const wchar_t* title = nullptr;
    const wchar_t* confirm = nullptr;
    if (mode == POP_MODE_ADD_PROFILE) title = L"profile_add_text", confirm = L"ok_text";
    else if (mode == POP_MODE_RENAME) title = L"macro_btn_rename_text", confirm = L"custem_save";
    else return;
    if (m_pTitle) m_pTitle->SetText(title), m_pTitle->SetToolTip(title);
    if (m_pConfirm) m_pConfirm->SetText(confirm), m_pConfirm->SetToolTip(confirm);
}

void CPopWnd::OnCloseButton() {
    PopInputConfirmed = false;
    PopInputText.clear();
    Close(0);
}

void CPopWnd::OnWindowClick(TNotifyUI& msg) {
    const CDuiString name = LowerSenderName(msg);
    if (name == L"cancel_btn") {
        PopInputConfirmed = false;
        PopInputText.clear();
        Close(0);
    } else if (name == L"confirm_btn") {
        PopInputConfirmed = true;
        PopInputText = m_pEdit ? m_pEdit->GetText() : CDuiString();
        // Confirm closes with 0 just as cancel does, so the caller has to look at
        // PopInputConfirmed; an empty edit still counts as confirmed.
        Close(0);
    }
}

tolv::LResult CPopWnd::HandleCustomMessage(UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) {
    if (uMsg == tolv::WM_DPICHANGED) OnDpiChanged(wParam, lParam);
    else if (uMsg == WM_LANGUAGE_CHANGED) OnLanguageRedraw();
    bHandled = false;
    return 0;
}

#pragma once
// The pop-up input window CPopWnd: one line of text, a new profile's name (mode 0) or a new
// name (mode 1). Its outputs are two process-wide values the caller reads after the modal loop.
#include <string>

#include "app/secondary_window.h"

inline constexpr int POP_MODE_ADD_PROFILE = 0;
inline constexpr int POP_MODE_RENAME = 1;
inline constexpr int POP_WINDOW_WIDTH = 306;
inline constexpr int POP_WINDOW_HEIGHT = 152;

// Set when the pop-up closes: confirmed, with the edit's text; anything else clears both.
// They keep their values until the next pop-up closes.
extern bool PopInputConfirmed;
extern std::wstring PopInputText;

class CPopWnd : public CSecondaryWnd {
public:
    CPopWnd();
    // 0: "profile_add_text" and "ok_text"; 1: "macro_btn_rename_text" and "custem_save"
    // (title and confirm button, text and tooltip); any other mode changes nothing.
    void SetMode(int mode);
    using WindowImplBase::GetPaintManager;

protected:
    const wchar_t* GetWindowClassName() const override { return L"PopWnd"; }
    tolv::ui::CDuiString GetSkinFile() override { return L"PopDialog.xml"; }
    void InitWindow() override;
    void OnWindowClick(tolv::ui::TNotifyUI& msg) override;
    void OnCloseButton() override;
    tolv::LResult HandleCustomMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                      bool& bHandled) override;

private:
    tolv::ui::CControlUI* m_pTitle = nullptr;
    tolv::ui::CControlUI* m_pEdit = nullptr;
    tolv::ui::CControlUI* m_pCancel = nullptr;
    tolv::ui::CControlUI* m_pConfirm = nullptr;
};

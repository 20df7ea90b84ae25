#pragma once
// The skin picker CSkinFrame: a borderless pop-up that drops down under the button that
// opened it and offers background images and colours. A choice is broadcast through the skin
// observer; image choices are also written to "main.ini". It closes when it loses the focus
// and deletes itself.
#include "app/skin_ini.h"
#include "app/skin_observer.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/window.h"

inline constexpr const wchar_t* SKIN_RESET_IMAGE = L"common/background.png";
inline constexpr const wchar_t* SKIN_INI_FILE = L"main.ini";

class CSkinFrame : public tolv::ui::CWindowWnd, public tolv::ui::INotifyUI {
public:
    // Creates the native window at once, under the anchor control of the parent window.
    CSkinFrame(tolv::Hwnd parent, tolv::ui::CControlUI* anchor);
    ~CSkinFrame() override;
    void Notify(tolv::ui::TNotifyUI& msg) override;
    tolv::ui::CPaintManagerUI& GetPaintManager() { return m_pm; }

protected:
    const wchar_t* GetWindowClassName() const override { return L"UISkinFrame"; }
    tolv::ui::UINT GetClassStyle() const override { return tolv::ui::CS_DBLCLKS; }
    tolv::LResult HandleMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam) override;
    void OnFinalMessage(tolv::Hwnd hWnd) override;

private:
    void OnCreate();
    void WriteSkinIni(const wchar_t* flags, const std::wstring& image);

    tolv::ui::CPaintManagerUI m_pm;
    tolv::Hwnd m_hParent = tolv::kNullHwnd;
    tolv::ui::CControlUI* m_pAnchor = nullptr;
};

#pragma once
// The about window CAboutWnd: the program's version under the "software_rev_text" caption.
#include "app/secondary_window.h"

inline constexpr int ABOUT_WINDOW_WIDTH = 800;
inline constexpr int ABOUT_WINDOW_HEIGHT = 572;

class CAboutWnd : public CSecondaryWnd {
public:
    CAboutWnd();
    // "software_ver_label" = the localised "software_rev_text" followed by the version text,
    // composed now (a later language change redraws it but keeps this text).
    void SetSoftwareVersion(const tolv::ui::CDuiString& version);
    using WindowImplBase::GetPaintManager;

protected:
    const wchar_t* GetWindowClassName() const override { return L"AboutWnd"; }
    tolv::ui::CDuiString GetSkinFile() override { return L"AboutWnd.xml"; }
    void InitWindow() override { FindFrameControls(); }
    tolv::LResult HandleCustomMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                      bool& bHandled) override;
};

// A language key's text in the current language, looked up as every window does: through
// the window's hidden "text_test" label (the key itself when the window has no such label).
tolv::ui::CDuiString LocalisedText(tolv::ui::CPaintManagerUI& pm, const tolv::ui::CDuiString& key);

#pragma once
// The music lighting window MusicWnd: the four music styles, a name and a colour of three
// 0-9 steps each, edited on a copy the main window takes back on confirmation.
#include "app/music_styles.h"
#include "app/secondary_window.h"

inline constexpr int MUSIC_WINDOW_WIDTH = 369;
inline constexpr int MUSIC_WINDOW_HEIGHT = 276;
// The colour steps of a style.
inline constexpr int MUSIC_COLOUR_MAX = 9;

class MusicWnd : public CSecondaryWnd {
public:
    MusicWnd();
    void SetStyles(const MusicStyleSet& styles) { m_styles = styles; }
    const MusicStyleSet& GetStyles() const { return m_styles; }
    using WindowImplBase::GetPaintManager;

protected:
    const wchar_t* GetWindowClassName() const override { return L"MusicWnd"; }
    tolv::ui::CDuiString GetSkinFile() override { return L"music.xml"; }
    void InitWindow() override { m_pCloseBtn = m_pm.FindControl(L"closebtn"); }
    void OnWindowClick(tolv::ui::TNotifyUI& msg) override;
    void OnNotify(tolv::ui::TNotifyUI& msg) override;
    tolv::LResult HandleCustomMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                      bool& bHandled) override;

private:
    void ShowStyleColour(int style);
    // The style whose tab is selected (the first of the four), 0 when none is.
    int SelectedTab();

    MusicStyleSet m_styles;
};

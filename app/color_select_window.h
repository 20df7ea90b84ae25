#pragma once
// The colour palette window CColorSelectWnd: one colour picked from the palette, twenty
// presets, twenty favourites or typed red, green and blue values. The presets' selection and
// the favourites live in "color_option_info.config" in the user data folder, made from the
// default copy in "DefaultData".
#include "app/secondary_window.h"
#include "core/json_file_store.h"

inline constexpr int COLOR_WINDOW_WIDTH = 800;
inline constexpr int COLOR_WINDOW_HEIGHT = 572;
inline constexpr int COLOR_OPTION_COUNT = 20;
inline constexpr const wchar_t* COLOR_OPTION_FILE = L"color_option_info.config";
// Modal results: confirmed, closed, "okbtn" in a skin without the palette.
inline constexpr int COLOR_RESULT_CLOSED = 0;
inline constexpr int COLOR_RESULT_CONFIRMED = 1;
inline constexpr int COLOR_RESULT_NO_PALETTE = 2;

namespace tolv::ui {
class CColorPaletteUI;
}

class CColorSelectWnd : public CSecondaryWnd {
public:
    CColorSelectWnd();
    void SetCurrentColor(tolv::ui::DWORD color);
    tolv::ui::DWORD GetCurrentColor() const { return m_dwCurrentColor; }
    void SetSevenColor(bool on);
    bool IsSevenColor() const { return m_bSevenColor; }
    void EnableSevenColor(bool enable);
    // The current colour into the selected favourite (when it is selected), then the preview.
    void ApplyCurrentColor();
    int GetSelectedPreset() const { return m_nPreset; }
    int GetSelectedFavourite() const { return m_nFavourite; }
    using WindowImplBase::GetPaintManager;

protected:
    const wchar_t* GetWindowClassName() const override { return L"ColorSelectWnd"; }
    tolv::ui::CDuiString GetSkinFile() override { return L"PalletDialog.xml"; }
    void InitWindow() override;
    void OnWindowClick(tolv::ui::TNotifyUI& msg) override;
    void OnNotify(tolv::ui::TNotifyUI& msg) override;
    tolv::LResult HandleCustomMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                      bool& bHandled) override;

private:
    std::wstring UserFile() const;
    void OnWindowInitialised();
    void LoadPresets();
    void LoadFavourites();
    void SavePresets();
    void SaveFavourites();
    // The colours of the options optionPrefix<i> (and their user data, when asked) into the
    // list listKey of the user's file, and the selection under selectedKey.
    void SaveColorList(const char* listKey, const wchar_t* optionPrefix, bool withUserData, const char* selectedKey,
                       int selected);
    void ShowChannels(tolv::ui::DWORD color);
    void ReadChannelEdits();
    void SelectPaletteColor(tolv::ui::DWORD color);
    void SetPreviewImage(bool sevenColor);

    tolv::ui::DWORD m_dwCurrentColor = 0xFF000000;
    int m_nPreset = 4;
    int m_nFavourite = 0;
    bool m_bSevenColor = false;
    JsonFileStore m_store;
    tolv::ui::CControlUI* m_pLaterBtn = nullptr;
    tolv::ui::CColorPaletteUI* m_pPallet = nullptr;
};

#pragma once
// The lighting panel of every device page: light mode, brightness, speed, direction, colour
// with palette and preset colours, sub-mode, custom light group and the music-light settings,
// with the parts of the panel switched on and off per device kind and light mode.
//
// The panel is passive: its controls notify the main window, which reads the values back with
// the getters. Its own selections never notify. Every child control is looked up by name inside
// the panel on first use; a control the skin lacks is skipped and its getter answers the absent
// value. Three music-light operations raise std::runtime_error instead (see below); callers go
// through light_panel_calls.h, which catches them. UI thread only.
#include <cstdint>
#include <vector>

#include "core/device_records.h"
#include "panels/light_layout_rules.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"

class CLightControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    using CDuiString = tolv::ui::CDuiString;
    using DWORD = tolv::ui::DWORD;

    // Device kinds that choose a rule set of UpdateLightLayout.
    static constexpr int kKindKeyboard = 1;
    static constexpr int kKindMouse = 2;
    static constexpr int kKindMousePad = 3;
    static constexpr int kKindHeadset = 7;
    // Absent values of the getters.
    static constexpr int kNoSelection = -1;
    static constexpr DWORD kNoPaletteColor = 0xFF000000;
    static constexpr uint8_t kNoAudioMode = 255;

    ~CLightControlUI() override;
    static tolv::ui::CControlUI* CreateInstance();

    void SetDeviceKind(int kind) { m_nDeviceKind = kind; }
    int GetDeviceKind() const { return m_nDeviceKind; }

    // Fills the mode combo with one element per name (a language key); visible[i] hides or shows
    // element i (a missing flag shows it). Then the slider maxima, when both sliders exist.
    void SetLightModes(const std::vector<CDuiString>& names, const std::vector<int>& visible, int brightnessMax,
                       int speedMax);
    // Shows the first three words of a LightInfo and lays the panel out for its mode.
    void SetLightInfo(uint32_t word0, uint32_t word1, uint32_t word2);

    void SelectLightMode(int mode);
    int GetLightMode();
    // The number of modes the mode combo offers.
    int GetLightModeCount() {
        tolv::ui::CComboUI* combo = ModeCombo();
        return combo ? combo->GetCount() : 0;
    }
    void SelectCustomLightMode(int n);
    int GetCustomLightMode();
    void SetBrightness(int v);
    int GetBrightness();
    void SetSpeed(int v);
    int GetSpeed();
    void SetRedText(const CDuiString& text);
    void SetGreenText(const CDuiString& text);
    void SetBlueText(const CDuiString& text);
    CDuiString GetRedText();
    CDuiString GetGreenText();
    CDuiString GetBlueText();
    void SelectQRLXMode(int n);
    int GetQRLXMode();
    // Palette selection and colour button background.
    void SetPaletteColor(DWORD argb);
    DWORD GetPaletteColor();
    DWORD GetColorOptionColor(int n);
    void SetColorButtonColor(DWORD argb);
    void SetSevenColor(bool flag);
    bool IsSevenColor();
    // Nonzero: the left direction check on and the right one off; zero the reverse.
    void SetDirection(int flag);
    void UpdateLightLayout(int kind, int mode);

    // Stores the record, then shows it. Raises " SetAudioLightInfo control is NULL" without the
    // audio mode combo or the audio colour button (the record is stored by then).
    void SetAudioLightInfo(uint32_t word0, uint32_t word1, uint8_t colorType);
    // Reads the audio controls into the stored record and answers it. Raises
    // "GetAudioLightInfo control is NULL", changing nothing, without one of the controls it reads.
    AudioLightInfo GetAudioLightInfo(bool takeButtonColor);
    const AudioLightInfo& GetStoredAudioLightInfo() const { return m_audioLight; }
    DWORD GetAudioOptionColor(int n);
    DWORD GetAudioPaletteColor();
    // Text of the red (0), green (1) or blue (2) audio edit. Raises
    // "GetLightAudioColor control is NULL" unless all three edits exist.
    CDuiString GetLightAudioColor(int i);

private:
    // Kept once found; see FindKeptDescendant (the same names recur on every device page of
    // the window, so the search stays inside this panel).
    template <class T>
    T* Part(T*& cache, const wchar_t* name) {
        return tolv::ui::FindKeptDescendant(*this, cache, name);
    }
    tolv::ui::CComboUI* ModeCombo() { return Part(m_pModeCombo, L"light_combo_modeSelect"); }
    tolv::ui::CComboUI* CustomCombo() { return Part(m_pCustomCombo, L"light_combo_custommodeSelect"); }
    tolv::ui::CComboUI* QrlxCombo() { return Part(m_pQrlxCombo, L"light_combo_QRLXmodeSelect"); }
    tolv::ui::CSliderUI* LightSlider() { return Part(m_pLightSlider, L"deng_light_slider"); }
    tolv::ui::CSliderUI* SpeedSlider() { return Part(m_pSpeedSlider, L"deng_speed_slider"); }
    tolv::ui::CColorPaletteUI* Palette() { return Part(m_pPalette, L"deng_Color_Pallet"); }
    tolv::ui::CControlUI* ColorButton() { return Part(m_pColorButton, L"deng_colordp_btn"); }
    tolv::ui::COptionUI* SevenColorCheck() { return Part(m_pSevenColor, L"deng_7color_check"); }
    tolv::ui::COptionUI* LeftCheck() { return Part(m_pLeftCheck, L"deng_FXL_check"); }
    tolv::ui::COptionUI* RightCheck() { return Part(m_pRightCheck, L"deng_FXR_check"); }
    tolv::ui::CComboUI* AudioCombo() { return Part(m_pAudioCombo, L"light_combo_audiomodeSelect"); }
    tolv::ui::CColorPaletteUI* AudioPalette() {
        return Part(m_pAudioPalette, L"deng_audioColor_Pallet");
    }
    tolv::ui::CControlUI* AudioColorButton() { return Part(m_pAudioButton, L"deng_audiocolordp_btn"); }
    tolv::ui::COptionUI* AudioSevenColorCheck() {
        return Part(m_pAudioSevenColor, L"deng_7audiocolor_check");
    }
    tolv::ui::COptionUI* AudioBkCheck() { return Part(m_pAudioBkCheck, L"audio_BkColor_check"); }
    tolv::ui::COptionUI* AudioFgCheck() { return Part(m_pAudioFgCheck, L"audio_FgColor_check"); }
    tolv::ui::CEditUI* Edit(int slot);

    // The parts the layout rules switch, by their index in the rule tables.
    tolv::ui::CControlUI* LayoutPart(int part);
    void ApplyLayoutStep(const LightLayoutStep& step);

    int m_nDeviceKind = 0;
    AudioLightInfo m_audioLight{};

    tolv::ui::CComboUI* m_pModeCombo = nullptr;
    tolv::ui::CComboUI* m_pCustomCombo = nullptr;
    tolv::ui::CComboUI* m_pQrlxCombo = nullptr;
    tolv::ui::CSliderUI* m_pLightSlider = nullptr;
    tolv::ui::CSliderUI* m_pSpeedSlider = nullptr;
    tolv::ui::CColorPaletteUI* m_pPalette = nullptr;
    tolv::ui::CControlUI* m_pColorButton = nullptr;
    tolv::ui::COptionUI* m_pSevenColor = nullptr;
    tolv::ui::COptionUI* m_pLeftCheck = nullptr;
    tolv::ui::COptionUI* m_pRightCheck = nullptr;
    tolv::ui::CComboUI* m_pAudioCombo = nullptr;
    tolv::ui::CColorPaletteUI* m_pAudioPalette = nullptr;
    tolv::ui::CControlUI* m_pAudioButton = nullptr;
    tolv::ui::COptionUI* m_pAudioSevenColor = nullptr;
    tolv::ui::COptionUI* m_pAudioBkCheck = nullptr;
    tolv::ui::COptionUI* m_pAudioFgCheck = nullptr;
    // Colour edits (red, green, blue) then audio edits (red, green, blue).
    tolv::ui::CEditUI* m_pEdits[6] = {};
    tolv::ui::CControlUI* m_pLayoutParts[kLightLayoutPartCount] = {};
};

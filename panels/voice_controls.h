#pragma once
// The two audio tabs of the headset page: the equaliser, microphone and monitoring panel and
// the voice changer. Both are passive: the headset page sets them from its state and reads them
// back when the user acts, and none of their own selections raises a change notification, so
// setting them never loops back into the main window. Every child control is looked up by name
// on first use; an operation whose control the skin lacks does nothing and its getter answers
// the absent value (-1, false or empty). UI thread only.
#include <cstdint>

#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"

class CVoice6533ControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    using CDuiString = tolv::ui::CDuiString;

    static constexpr int kEqPresetCount = 13;  // the last one is the custom preset
    static constexpr int kCustomEqPreset = 13;
    static constexpr int kEqBandCount = 10;
    static constexpr int kAbsent = -1;

    ~CVoice6533ControlUI() override;
    static tolv::ui::CControlUI* CreateInstance();

    void SetDeviceKind(int kind) { m_nDeviceKind = kind; }
    int GetDeviceKind() const { return m_nDeviceKind; }
    void EnableCustomEqOptions(bool enabled);
    // 1-13 selects that preset; anything else selects none and remembers 0.
    void SelectEqPreset(int n);
    int GetSelectedEqPreset() const { return m_nSelectedPreset; }
    void SetEqBandValue(int band, int value);
    int GetEqBandValue(int band);
    void SetMicInOption(bool on);
    void SetMicMonitorOption(bool on);
    void SetMicInLevel(int value);
    int GetMicInLevel();
    void SetMicMonitorLevel(int value);
    int GetMicMonitorLevel();
    void SetCustomEqName(const CDuiString& text);
    CDuiString GetCustomEqName();
    // Appends a saved preset's name, shown as written (never as a language key).
    void AddCustomEqName(const CDuiString& name);
    int GetSelectedCustomEq();
    int GetCustomEqCount();
    // Selects item n (-1 clears the selection) and empties the name edit.
    void SelectCustomEq(int n);
    void RemoveCustomEqAt(int n);
    void RemoveAllCustomEq();
    CDuiString GetCustomEqNameAt(int n);

private:
    template <class T>
    T* Part(T*& cache, const wchar_t* name) {
        return tolv::ui::FindKeptDescendant(*this, cache, name);
    }
    tolv::ui::COptionUI* PresetOption(int n);
    tolv::ui::CSliderUI* BandSlider(int band);
    tolv::ui::CComboUI* CustomCombo() { return Part(m_pCustomCombo, L"custom_eq_name_combo"); }
    tolv::ui::CEditUI* CustomEdit() { return Part(m_pCustomEdit, L"custom_eq_name_edit"); }

    int m_nDeviceKind = 0;
    int m_nSelectedPreset = 0;
    tolv::ui::COptionUI* m_pPresets[kEqPresetCount] = {};
    tolv::ui::CSliderUI* m_pBands[kEqBandCount] = {};
    tolv::ui::CControlUI* m_pCustomLayout = nullptr;
    tolv::ui::CComboUI* m_pCustomCombo = nullptr;
    tolv::ui::CEditUI* m_pCustomEdit = nullptr;
    tolv::ui::COptionUI* m_pMicInOption = nullptr;
    tolv::ui::CSliderUI* m_pMicInSlider = nullptr;
    tolv::ui::COptionUI* m_pMonitorOption = nullptr;
    tolv::ui::CSliderUI* m_pMonitorSlider = nullptr;
};

class CMagicControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    static constexpr int kVoiceCount = 4;

    ~CMagicControlUI() override;
    static tolv::ui::CControlUI* CreateInstance();

    void SetDeviceKind(int kind) { m_nDeviceKind = kind; }
    int GetDeviceKind() const { return m_nDeviceKind; }
    void EnableMagicOptions(bool enabled);
    // Also enables the voices to match; nothing when the option is missing.
    void SetMagicEnabled(bool on);
    bool IsMagicEnabled();
    // 1-4 selects that voice; anything else selects none and remembers 0.
    void SelectMagicOption(int n);
    int GetSelectedMagicOption() const { return m_nSelectedVoice; }

private:
    template <class T>
    T* Part(T*& cache, const wchar_t* name) {
        return tolv::ui::FindKeptDescendant(*this, cache, name);
    }

    int m_nDeviceKind = 0;
    int m_nSelectedVoice = 0;
    tolv::ui::COptionUI* m_pEnable = nullptr;
    tolv::ui::CControlUI* m_pLayout = nullptr;
    tolv::ui::COptionUI* m_pVoices[kVoiceCount] = {};
};

/*
 * Drives two audio panels whose state lives mostly in the skin's controls: setters push values
 * into sliders, options and the combo, and getters read them straight back. Only the device kind
 * and the selected preset and voice numbers are held as members. Each access goes through a
 * by-name lookup with a cached pointer, and the small helpers below absorb a null control, so the
 * methods can be called whatever the skin contains. Preset and voice numbers count from 1, bands
 * and combo items from 0.
 */
#include "panels/voice_controls.h"

#include <string>

using namespace tolv::ui;

namespace {

std::wstring Numbered(const wchar_t* prefix, int n) { return prefix + std::to_wstring(n); }

// The second argument switches the change notification off; passing true would send the page's own
// updates back to it as user actions.
void SelectQuietly(COptionUI* option, bool on) {
    if (option) option->Selected(on, false);
}
void SetSlider(CSliderUI* slider, int value) {
    if (slider) slider->SetValue(value);
}
// A missing slider answers -1, so a caller must test for kAbsent before using the result as a
// level.
int SliderValue(CSliderUI* slider) { return slider ? slider->GetValue() : CVoice6533ControlUI::kAbsent; }

}  // namespace

// ---- equaliser, microphone and monitoring ----

CVoice6533ControlUI::~CVoice6533ControlUI() = default;

CControlUI* CVoice6533ControlUI::CreateInstance() { return new CVoice6533ControlUI; }

// Numbers start at 1 but the cache at 0: preset 13 is "6533_eq_option_13" in slot 12. The range
// test comes first because n indexes the array.
COptionUI* CVoice6533ControlUI::PresetOption(int n) {
    if (n < 1 || n > kEqPresetCount) return nullptr;
    return Part(m_pPresets[n - 1], Numbered(L"6533_eq_option_", n).c_str());
}

// Unlike the presets, bands count from 0 in the name as well: band 9 is "6533_eq_hz_slider_9" in
// slot 9.
CSliderUI* CVoice6533ControlUI::BandSlider(int band) {
    if (band < 0 || band >= kEqBandCount) return nullptr;
    return Part(m_pBands[band], Numbered(L"6533_eq_hz_slider_", band).c_str());
}

void CVoice6533ControlUI::EnableCustomEqOptions(bool enabled) {
    if (CControlUI* layout = Part(m_pCustomLayout, L"custom_eq_option_layout")) layout->SetEnabled(enabled);
}

void CVoice6533ControlUI::SelectEqPreset(int n) {
    // Every option is cleared explicitly, so an unknown number such as 14 leaves none lit.
    for (int i = 1; i <= kEqPresetCount; ++i) SelectQuietly(PresetOption(i), false);
    const bool known = n >= 1 && n <= kEqPresetCount;
    // Remembered even when the skin lacks the option, so GetSelectedEqPreset reports the number
    // asked for and not what is shown.
    m_nSelectedPreset = known ? n : 0;
    if (known) SelectQuietly(PresetOption(n), true);
}

void CVoice6533ControlUI::SetEqBandValue(int band, int value) { SetSlider(BandSlider(band), value); }
int CVoice6533ControlUI::GetEqBandValue(int band) { return SliderValue(BandSlider(band)); }

void CVoice6533ControlUI::SetMicInOption(bool on) { SelectQuietly(Part(m_pMicInOption, L"6533_MicIn_option"), on); }
void CVoice6533ControlUI::SetMicMonitorOption(bool on) {
    SelectQuietly(Part(m_pMonitorOption, L"6533_MicMoniter_option"), on);
}
void CVoice6533ControlUI::SetMicInLevel(int value) { SetSlider(Part(m_pMicInSlider, L"6533_MicIn_slider"), value); }
int CVoice6533ControlUI::GetMicInLevel() { return SliderValue(Part(m_pMicInSlider, L"6533_MicIn_slider")); }
void CVoice6533ControlUI::SetMicMonitorLevel(int value) {
    SetSlider(Part(m_pMonitorSlider, L"6533_MicMoniter_slider"), value);
}
int CVoice6533ControlUI::GetMicMonitorLevel() {
    return SliderValue(Part(m_pMonitorSlider, L"6533_MicMoniter_slider"));
}

void CVoice6533ControlUI::SetCustomEqName(const CDuiString& text) {
    if (CEditUI* edit = CustomEdit()) edit->SetText(text);
}
CDuiString CVoice6533ControlUI::GetCustomEqName() {
    CEditUI* edit = CustomEdit();
    return edit ? edit->GetText() : CDuiString();
}

void CVoice6533ControlUI::AddCustomEqName(const CDuiString& name) {
    CComboUI* combo = CustomCombo();
    // Left before the item is created, so none is allocated without a combo to take it.
    if (!combo) return;
    auto* item = new CListLabelElementUI;
    item->SetFixedHeight(30);
    item->SetResourceText(false);  // a user's name, which may look like a language key
    item->SetText(name);
    item->SetUserData(name);
    combo->Add(item);
}

int CVoice6533ControlUI::GetSelectedCustomEq() {
    CComboUI* combo = CustomCombo();
    return combo ? combo->GetCurSel() : kAbsent;
}
// A missing combo counts as 0, not kAbsent, so a loop over the items simply does not run.
int CVoice6533ControlUI::GetCustomEqCount() {
    CComboUI* combo = CustomCombo();
    return combo ? combo->GetCount() : 0;
}

// The name edit is emptied even when there is no combo.
void CVoice6533ControlUI::SelectCustomEq(int n) {
    if (CComboUI* combo = CustomCombo()) combo->SelectItem1(n, false, false);
    SetCustomEqName(CDuiString());
}

// Later items move down by one: after removing item 2, the former item 3 is item 2. Indexes a
// caller holds must be adjusted, and several removals should run from the highest index down.
void CVoice6533ControlUI::RemoveCustomEqAt(int n) {
    CComboUI* combo = CustomCombo();
    if (combo && n >= 0 && n < combo->GetCount()) combo->RemoveAt(n);
}
void CVoice6533ControlUI::RemoveAllCustomEq() {
    if (CComboUI* combo = CustomCombo()) combo->RemoveAll();
}

// An index out of range gives an empty text, the same answer as an item with an empty name.
CDuiString CVoice6533ControlUI::GetCustomEqNameAt(int n) {
    CComboUI* combo = CustomCombo();
    if (!combo || n < 0 || n >= combo->GetCount()) return CDuiString();
    CControlUI* item = combo->GetItemAt(n);
    return item ? item->GetText() : CDuiString();
}

// ---- voice changer ----

CMagicControlUI::~CMagicControlUI() = default;

CControlUI* CMagicControlUI::CreateInstance() { return new CMagicControlUI; }

void CMagicControlUI::EnableMagicOptions(bool enabled) {
    if (CControlUI* layout = Part(m_pLayout, L"magic_option_layout")) layout->SetEnabled(enabled);
}

void CMagicControlUI::SetMagicEnabled(bool on) {
    COptionUI* option = Part(m_pEnable, L"magic_enable_option");
    if (!option) return;
    option->Selected(on, false);
    EnableMagicOptions(on);
}

// A missing option reads as switched off.
bool CMagicControlUI::IsMagicEnabled() {
    COptionUI* option = Part(m_pEnable, L"magic_enable_option");
    return option && option->IsSelected();
}

// Works like SelectEqPreset: all voices off, then the one asked for on. Voice n sits in slot n -
// 1, so voice 4 is "magic_option_4" in slot 3.
void CMagicControlUI::SelectMagicOption(int n) {
    for (int i = 0; i < kVoiceCount; ++i) {
        SelectQuietly(Part(m_pVoices[i], Numbered(L"magic_option_", i + 1).c_str()), false);
    }
    const bool known = n >= 1 && n <= kVoiceCount;
    m_nSelectedVoice = known ? n : 0;
    if (known) SelectQuietly(Part(m_pVoices[n - 1], Numbered(L"magic_option_", n).c_str()), true);
}

/*
 * Moves light settings between packed words and the panel's controls, in both directions.
 * SetLightInfo splits three words into bytes and hands them to the single setters, while
 * UpdateLightLayout looks up a rule set by device kind and switches the panel's parts for the
 * mode. The music-light half works on the stored record m_audioLight: SetAudioLightInfo fills it,
 * and GetAudioLightInfo updates it from the controls, so what was stored decides how the checks
 * are read. The device kind has to be set before a mode is selected, because without a rule set
 * for the kind the layout stays as it was.
 */
#include "panels/light_control.h"

#include <stdexcept>
#include <string>

#include "core/diagnostics.h"

using namespace tolv::ui;

namespace {

// The result is opaque whatever the channels: Argb(1, 2, 3) gives 0xFF010203. RedOf, GreenOf and
// BlueOf take the channels back out and drop the alpha.
DWORD Argb(uint8_t red, uint8_t green, uint8_t blue) {
    return 0xFF000000u | static_cast<DWORD>(red) << 16 | static_cast<DWORD>(green) << 8 | blue;
}
uint8_t RedOf(DWORD argb) { return static_cast<uint8_t>(argb >> 16); }
uint8_t GreenOf(DWORD argb) { return static_cast<uint8_t>(argb >> 8); }
uint8_t BlueOf(DWORD argb) { return static_cast<uint8_t>(argb); }
// Counts from the least significant byte: for 0x04030201, n = 0 gives 1 and n = 3 gives 4. n has
// to stay within 0-3, as a shift by 32 bits or more is undefined.
uint8_t ByteOf(uint32_t word, int n) { return static_cast<uint8_t>(word >> (8 * n)); }

CDuiString Decimal(unsigned v) { return std::to_wstring(v); }

// Indexed by the slot given to Edit, in step with m_pEdits; a change of order here also moves the
// colour channels.
constexpr const wchar_t* kEditNames[6] = {L"deng_edit_R",      L"deng_edit_G",      L"deng_edit_B",
                                          L"deng_audioedit_R", L"deng_audioedit_G", L"deng_audioedit_B"};
// Serves both as the number of audio edits and as their first slot, because three colour edits
// come before them: audio channel i sits in slot kAudioEdits + i.
constexpr int kAudioEdits = 3;

void SelectCombo(CComboUI* combo, int index) {
    if (combo) combo->SelectItem1(index, false, false);
}
int ComboSelection(CComboUI* combo) { return combo ? combo->GetCurSel() : CLightControlUI::kNoSelection; }
void SetEditText(CEditUI* edit, const CDuiString& text) {
    if (edit) edit->SetText(text);
}
CDuiString EditText(CEditUI* edit) { return edit ? edit->GetText() : CDuiString(); }

}  // namespace

CLightControlUI::~CLightControlUI() = default;

CControlUI* CLightControlUI::CreateInstance() { return new CLightControlUI; }

// slot is not checked and must be 0-5.
CEditUI* CLightControlUI::Edit(int slot) { return Part(m_pEdits[slot], kEditNames[slot]); }

// The range check guards the array access, since part numbers come from the rule tables. Null
// stands both for a bad number and for a control that was not found.
CControlUI* CLightControlUI::LayoutPart(int part) {
    if (part < 0 || part >= kLightLayoutPartCount) return nullptr;
    return Part(m_pLayoutParts[part], LightLayoutPartName(part));
}

// Element i stands for mode i, so a mode that is not offered is hidden instead of left out;
// dropping it would shift the later modes against the index SelectLightMode uses. Without the mode
// combo nothing is done, the slider maxima included.
void CLightControlUI::SetLightModes(const std::vector<CDuiString>& names, const std::vector<int>& visible,
                                    int brightnessMax, int speedMax) {
    CComboUI* combo = ModeCombo();
    if (!combo) return;
    combo->RemoveAll();
    for (size_t i = 0; i < names.size(); ++i) {
        auto* item = new CListLabelElementUI;
        item->SetFixedHeight(30);
        item->SetResourceText(true);
        item->SetText(names[i]);
        item->SetUserData(names[i]);
        // The size test comes first so that a short list is not read past its end: with three
        // names and flags {1, 0}, element 0 shows, 1 is hidden and 2 shows.
        item->SetVisible(i >= visible.size() || visible[i] != 0);
        combo->Add(item);
    }
    if (CSliderUI* light = LightSlider()) {
        light->SetMaxValue(brightnessMax);
        if (CSliderUI* speed = SpeedSlider()) speed->SetMaxValue(speedMax);
    }
}

// Lowest byte first, word0 holds mode, brightness, speed and direction, and word1 the seven-colour
// flag, red, green and blue; of word2 only the top byte is used. A word0 of 0x01030502 means mode
// 2, brightness 5, speed 3 and direction 1.
void CLightControlUI::SetLightInfo(uint32_t word0, uint32_t word1, uint32_t word2) {
    const uint8_t mode = ByteOf(word0, 0);
    const uint8_t red = ByteOf(word1, 1), green = ByteOf(word1, 2), blue = ByteOf(word1, 3);
    SelectLightMode(mode);
    SetBrightness(ByteOf(word0, 1));
    SetSpeed(ByteOf(word0, 2));
    SetRedText(Decimal(red));
    SetGreenText(Decimal(green));
    SetBlueText(Decimal(blue));
    SetPaletteColor(Argb(red, green, blue));
    SetColorButtonColor(Argb(red, green, blue));
    SetSevenColor(ByteOf(word1, 0) != 0);
    SelectQRLXMode(ByteOf(word2, 3));
    SetDirection(ByteOf(word0, 3));
    // Layout steps set states instead of toggling them, so applying the same mode again after
    // SelectLightMode gives the same layout.
    UpdateLightLayout(m_nDeviceKind, mode);
}

// The mode is both the combo index and the key of the layout row. The layout follows the mode
// passed in, even if the combo is absent.
void CLightControlUI::SelectLightMode(int mode) {
    SelectCombo(ModeCombo(), mode);
    UpdateLightLayout(m_nDeviceKind, mode);
}
int CLightControlUI::GetLightMode() { return ComboSelection(ModeCombo()); }

void CLightControlUI::SelectCustomLightMode(int n) { SelectCombo(CustomCombo(), n); }
int CLightControlUI::GetCustomLightMode() { return ComboSelection(CustomCombo()); }

void CLightControlUI::SetBrightness(int v) {
    if (CSliderUI* slider = LightSlider()) slider->SetValue(v);
}
int CLightControlUI::GetBrightness() {
    CSliderUI* slider = LightSlider();
    return slider ? slider->GetValue() : 0;
}
void CLightControlUI::SetSpeed(int v) {
    if (CSliderUI* slider = SpeedSlider()) slider->SetValue(v);
}
int CLightControlUI::GetSpeed() {
    CSliderUI* slider = SpeedSlider();
    return slider ? slider->GetValue() : 0;
}

void CLightControlUI::SetRedText(const CDuiString& text) { SetEditText(Edit(0), text); }
void CLightControlUI::SetGreenText(const CDuiString& text) { SetEditText(Edit(1), text); }
void CLightControlUI::SetBlueText(const CDuiString& text) { SetEditText(Edit(2), text); }
CDuiString CLightControlUI::GetRedText() { return EditText(Edit(0)); }
CDuiString CLightControlUI::GetGreenText() { return EditText(Edit(1)); }
CDuiString CLightControlUI::GetBlueText() { return EditText(Edit(2)); }

void CLightControlUI::SelectQRLXMode(int n) { SelectCombo(QrlxCombo(), n); }
int CLightControlUI::GetQRLXMode() { return ComboSelection(QrlxCombo()); }

// The colour button follows the palette colour, also when the skin has no palette.
void CLightControlUI::SetPaletteColor(DWORD argb) {
    if (CColorPaletteUI* palette = Palette()) palette->SetSelectColor(argb);
    SetColorButtonColor(argb);
}
DWORD CLightControlUI::GetPaletteColor() {
    CColorPaletteUI* palette = Palette();
    return palette ? palette->GetSelectColor() : kNoPaletteColor;
}

// Searched by name on each call and not kept: n = 3 looks for color_option_3. A missing option
// answers 0, which differs from the palette's absent value.
DWORD CLightControlUI::GetColorOptionColor(int n) {
    CControlUI* option = tolv::ui::FindNamedDescendant(*this, L"color_option_" + std::to_wstring(n));
    return option ? option->GetBkColor() : 0;
}

void CLightControlUI::SetColorButtonColor(DWORD argb) {
    if (CControlUI* button = ColorButton()) button->SetBkColor(argb);
}

void CLightControlUI::SetSevenColor(bool flag) {
    if (COptionUI* check = SevenColorCheck()) check->Selected(flag, false);
}
bool CLightControlUI::IsSevenColor() {
    COptionUI* check = SevenColorCheck();
    return check && check->IsSelected();
}

// The checks change as a pair or not at all, so that one is not left contradicting the other when
// its partner is missing.
void CLightControlUI::SetDirection(int flag) {
    COptionUI* left = LeftCheck();
    COptionUI* right = RightCheck();
    if (!left || !right) return;
    left->Selected(flag != 0, false);
    right->Selected(flag == 0, false);
}

// Direction texts are handled before the part lookup because such a step addresses the two checks
// and carries part 0 only as a filler.
void CLightControlUI::ApplyLayoutStep(const LightLayoutStep& step) {
    using Act = LightLayoutStep::Act;
    if (step.act == Act::DirectionTexts) {
        // The texts are language keys: the options show them translated.
        if (COptionUI* left = LeftCheck()) {
            left->SetResourceText(true);
            left->SetText(step.left);
        }
        if (COptionUI* right = RightCheck()) {
            right->SetResourceText(true);
            right->SetText(step.right);
        }
        return;
    }
    CControlUI* part = LayoutPart(step.part);
    // A missing part drops just this step; the caller's loop goes on with the next.
    if (!part) return;
    switch (step.act) {
    case Act::Enable: part->SetEnabled(true); break;
    case Act::Disable: part->SetEnabled(false); break;
    case Act::Show: part->SetVisible(true); break;
    case Act::Hide: part->SetVisible(false); break;
    case Act::SelectTab:
        // Parts are kept as plain controls, so the tab call needs the cast; a part of another type
        // is left alone.
        if (auto* tabs = dynamic_cast<CTabLayoutUI*>(part)) tabs->SelectItem(step.tab);
        break;
    case Act::DirectionTexts: break;
    }
}

// The order matters: the preamble restores a common state, the row's columns adjust it, and the
// further steps have the last word. Keyboard mode 7 hides the speed part and shows the custom one;
// on a change to mode 2 only the preamble brings them back. An unknown kind changes nothing.
void CLightControlUI::UpdateLightLayout(int kind, int mode) {
    const LightLayoutRuleSet* rules = LightLayoutRulesFor(kind);
    if (!rules) return;
    for (const LightLayoutStep& step : rules->preamble) ApplyLayoutStep(step);
    const LightLayoutRow& row = rules->RowFor(mode);
    // The columns are the parts kPartSevenColor to kPartSpeed in order.
    for (int column = 0; column < 6; ++column) {
        // kLeave keeps the state the part has by now, from the preamble or an earlier layout.
        if (row.enable[column] == LightLayoutRow::kLeave) continue;
        if (CControlUI* part = LayoutPart(kPartSevenColor + column)) part->SetEnabled(row.enable[column] == 1);
    }
    for (const LightLayoutStep& step : row.further) ApplyLayoutStep(step);
}

// colorType 1 shows the foreground colour, any other value the background colour. The chosen
// colour then goes to the edits, the palette and the button alike.
void CLightControlUI::SetAudioLightInfo(uint32_t word0, uint32_t word1, uint8_t colorType) {
    m_audioLight = AudioLightInfo::FromWords(word0, word1, colorType);
    CComboUI* combo = AudioCombo();
    CControlUI* button = AudioColorButton();
    if (!combo || !button) throw std::runtime_error(" SetAudioLightInfo control is NULL");
    const AudioLightInfo& a = m_audioLight;
    SelectCombo(combo, a.audioMode);
    COptionUI* bk = AudioBkCheck();
    COptionUI* fg = AudioFgCheck();
    COptionUI* seven = AudioSevenColorCheck();
    DWORD shown;
    if (a.colorType == 1) {
        shown = Argb(a.fgRed, a.fgGreen, a.fgBlue);
        if (bk) bk->Selected(false, false);
        if (fg) fg->Selected(true, false);
        if (seven) {
            seven->SetEnabled(true);
            seven->Selected(a.sevenColor != 0, false);
        }
    } else {
        shown = Argb(a.bkRed, a.bkGreen, a.bkBlue);
        if (bk) bk->Selected(true, false);
        if (fg) fg->Selected(false, false);
        // Only the enabled state changes here; the check keeps its selection.
        if (seven) seven->SetEnabled(false);
    }
    // A shown colour of 0xFF102030 puts 16, 32 and 48 into slots 3, 4 and 5.
    for (int i = 0; i < kAudioEdits; ++i) {
        const uint8_t channel = i == 0 ? RedOf(shown) : i == 1 ? GreenOf(shown) : BlueOf(shown);
        SetEditText(Edit(kAudioEdits + i), Decimal(channel));
    }
    if (CColorPaletteUI* palette = AudioPalette()) palette->SetSelectColor(shown);
    button->SetBkColor(shown);
    // Audio mode 3 takes no colour.
    const bool colours = a.audioMode != 3;
    for (const wchar_t* name : {L"light_audiocolor_layout", L"audiocolorpallet_layout"}) {
        if (CControlUI* layout = tolv::ui::FindNamedDescendant(*this, name)) layout->SetEnabled(colours);
    }
}

AudioLightInfo CLightControlUI::GetAudioLightInfo(bool takeButtonColor) {
    CComboUI* combo = AudioCombo();
    CControlUI* button = AudioColorButton();
    COptionUI* seven = AudioSevenColorCheck();
    COptionUI* bk = AudioBkCheck();
    COptionUI* fg = AudioFgCheck();
    if (!combo || !button || !seven || !bk || !fg) throw std::runtime_error("GetAudioLightInfo control is NULL");
    AudioLightInfo& a = m_audioLight;
    const int selected = combo->GetCurSel();
    // No selection (-1) is caught before the narrowing and stored as 255.
    a.audioMode = selected < 0 ? kNoAudioMode : static_cast<uint8_t>(selected & 0xFF);
    a.sevenColor = seven->IsSelected() ? 1 : 0;
    // Tests the check opposite to the stored type, so a newly ticked one wins even while the old
    // one is still on: stored 1 with both ticked becomes 0, stored 0 with both ticked becomes 1.
    if (a.colorType == 1) a.colorType = bk->IsSelected() ? 0 : 1;
    else a.colorType = fg->IsSelected() ? 1 : 0;
    // The colour type is settled first, so the button's colour lands in the newly chosen ground
    // and the other ground keeps its own.
    if (takeButtonColor) {
        const DWORD color = button->GetBkColor();
        if (a.colorType == 1) {
            a.fgRed = RedOf(color), a.fgGreen = GreenOf(color), a.fgBlue = BlueOf(color);
        } else {
            a.bkRed = RedOf(color), a.bkGreen = GreenOf(color), a.bkBlue = BlueOf(color);
        }
    }
    return a;
}

DWORD CLightControlUI::GetAudioOptionColor(int n) {
    const CDuiString name = L"audiocolor_option_" + std::to_wstring(n);
    DebugOut(name);
    DebugOut(L"GetLightAudioColor");
    CControlUI* option = tolv::ui::FindNamedDescendant(*this, name);
    return option ? option->GetBkColor() : 0;
}

DWORD CLightControlUI::GetAudioPaletteColor() {
    CColorPaletteUI* palette = AudioPalette();
    return palette ? palette->GetSelectColor() : kNoPaletteColor;
}

// All three edits are checked before the index, so a missing edit raises even for a bad i. With
// all present, an i outside 0-2 gives an empty text.
CDuiString CLightControlUI::GetLightAudioColor(int i) {
    for (int c = 0; c < kAudioEdits; ++c) {
        if (!Edit(kAudioEdits + c)) throw std::runtime_error("GetLightAudioColor control is NULL");
    }
    if (i < 0 || i >= kAudioEdits) return CDuiString();
    return Edit(kAudioEdits + i)->GetText();
}

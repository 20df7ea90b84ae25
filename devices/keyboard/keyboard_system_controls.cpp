// The keyboard page's system-settings controls: polling rate, Windows-key lock, the W and 6
// flags, key repeat rate and delay with its test box, and on the remote model the key-mode
// switch and the remote's four positioning values. Selections are made without a selection
// event, so the main window's handlers do not take them for the user's.
#include <charconv>
#include <string>

#include "devices/keyboard/quandrel_keyboard_device.h"
#include "panels/text_lookup.h"

using tolv::ui::CControlUI;
using tolv::ui::CDuiString;
using tolv::ui::COptionUI;
using tolv::ui::CSliderUI;

namespace {

constexpr int kOptionCount = 4;  // polling-rate and repeat-delay options 0-3
constexpr int kKeyModeOptions = 2;
// The prefixes are completed with the option's number, polling_rate_option_0 to
// polling_rate_option_3 for instance, and must match the control names in the page's layout.
constexpr const wchar_t* kPollingPrefix = L"polling_rate_option_";
constexpr const wchar_t* kRepeatDelayPrefix = L"repeat_delay_check_";
constexpr const wchar_t* kKeyModePrefix = L"mode_swith_option_";
// The repeat delay of option n: n x 250 + 250 ms.
constexpr int kRepeatDelayStepMs = 250;

// A number outside 0-3 becomes option 0 and not the nearest one: 7 gives 0, not 3.
int OptionInRange(int n) { return n >= 0 && n < kOptionCount ? n : 0; }

// The decimal number of an edit's text; a text that is no number reads 0, one beyond int the
// limit (the caller caps at it anyway).
int ParseEditNumber(const std::wstring& text, int limit) {
    long long value = 0;
    size_t i = 0;
    while (i < text.size() && text[i] == L' ') ++i;
    // Reading stops at the first character that is no digit, so "12a3" gives 12 and "-5" gives 0.
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        value = value * 10 + (text[i] - L'0');
        // Checking after each digit keeps the value small however long the text is. The result
        // limit + 1 tells the caller that the number was too large: "99999" with limit 32767
        // returns 32768.
        if (value > limit) return limit + 1;
    }
    return int(value);
}

}  // namespace

// Ties a control's name to the page member that holds its pointer, so a member must be passed with
// the same name each time. The result can be null, and the callers test it. The template's body is
// in this source file, so other source files cannot instantiate it for a new control type.
template <class T>
T* CQuandrelKeyboardDevice::Cached(T*& cache, const wchar_t* name) {
    return tolv::ui::FindKeptDescendant(*this, cache, name);
}

// Sets every option of the group, which also clears the one selected before. A name that finds no
// control, or one that is no option, is skipped. A selected number outside the group would clear
// them all, so the callers here pass it through OptionInRange first.
void CQuandrelKeyboardDevice::SelectOneOf(const wchar_t* prefix, int count, int selected) {
    for (int i = 0; i < count; ++i) {
        const std::wstring name = prefix + std::to_wstring(i);
        if (auto* option = dynamic_cast<COptionUI*>(FindPageControl(name.c_str()))) option->Selected(i == selected, false);
    }
}

void CQuandrelKeyboardDevice::SetPollingRateOption(int n) { SelectOneOf(kPollingPrefix, kOptionCount, OptionInRange(n)); }

// The label gets the unchecked n because it applies the same range rule itself, so option and
// label agree.
void CQuandrelKeyboardDevice::SetRepeatDelayOption(int n) {
    SelectOneOf(kRepeatDelayPrefix, kOptionCount, OptionInRange(n));
    UpdateRepeatDelayLabel(n);
}

void CQuandrelKeyboardDevice::UpdateRepeatDelayLabel(int n) {
    CControlUI* label = Cached(RepeatDelayLabel, L"repeat_delay_time_label1");
    if (!label) return;
    // Option 0 shows 250 ms and option 3 shows 3 x 250 + 250 = 1000 ms; a number out of range
    // shows 250 ms.
    const int ms = OptionInRange(n) * kRepeatDelayStepMs + kRepeatDelayStepMs;
    auto* lookup = dynamic_cast<tolv::ui::CLabelUI*>(FindPageControl(L"text_test"));
    label->SetText(TranslateWithLabel(lookup, L"Repeat_Delay_Time") + std::to_wstring(ms) + L"ms");
}

// The three flags work alike: without its control a setter does nothing and a getter answers
// false, which a caller cannot tell from an option that is switched off.
void CQuandrelKeyboardDevice::SetWinFlag(bool on) {
    if (COptionUI* o = Cached(WinLockOption, L"winlockflag_option")) o->Selected(on, false);
}
bool CQuandrelKeyboardDevice::GetWinFlag() {
    COptionUI* o = Cached(WinLockOption, L"winlockflag_option");
    return o && o->IsSelected();
}
void CQuandrelKeyboardDevice::SetWFlag(bool on) {
    if (COptionUI* o = Cached(WFlagOption, L"wflag_option")) o->Selected(on, false);
}
bool CQuandrelKeyboardDevice::GetWFlag() {
    COptionUI* o = Cached(WFlagOption, L"wflag_option");
    return o && o->IsSelected();
}
void CQuandrelKeyboardDevice::SetKey6Flag(bool on) {
    if (COptionUI* o = Cached(Key6FlagOption, L"6flag_option")) o->Selected(on, false);
}
bool CQuandrelKeyboardDevice::GetKey6Flag() {
    COptionUI* o = Cached(Key6FlagOption, L"6flag_option");
    return o && o->IsSelected();
}

void CQuandrelKeyboardDevice::SetRepeatRate(int value) {
    if (CSliderUI* s = Cached(RepeatRateSlider, L"repeat_rate_slider")) s->SetValue(value);
}
// A missing slider reads as 0.
int CQuandrelKeyboardDevice::GetRepeatRate() {
    CSliderUI* s = Cached(RepeatRateSlider, L"repeat_rate_slider");
    return s ? s->GetValue() : 0;
}

void CQuandrelKeyboardDevice::ClearRepeatTestInput() {
    if (CControlUI* box = Cached(RepeatTestInput, L"repeat_input_richedit")) box->SetText(L"");
}

void CQuandrelKeyboardDevice::SetRepeatTestInputTip() {
    CControlUI* box = Cached(RepeatTestInput, L"repeat_input_richedit");
    if (!box) return;
    auto* lookup = dynamic_cast<tolv::ui::CLabelUI*>(FindPageControl(L"text_test"));
    box->SetToolTip(TranslateWithLabel(lookup, L"Repeat_input_text"));
}

// Unlike SelectOneOf this touches option n only and makes no call to clear the other. A number
// without a control changes nothing.
void CQuandrelKeyboardDevice::SetKeyModeSwitch(int n) {
    const std::wstring name = kKeyModePrefix + std::to_wstring(n);
    if (auto* option = dynamic_cast<COptionUI*>(FindPageControl(name.c_str()))) option->Selected(true, false);
}

// The lowest selected option wins, and mode 0 is also the answer when none is selected or the
// options do not exist.
int CQuandrelKeyboardDevice::GetKeyModeSwitch() {
    for (int i = 0; i < kKeyModeOptions; ++i) {
        const std::wstring name = kKeyModePrefix + std::to_wstring(i);
        auto* option = dynamic_cast<COptionUI*>(FindPageControl(name.c_str()));
        if (option && option->IsSelected()) return i;
    }
    return 0;
}

// Without the tab layout nothing happens, not even the option's selection. The key texts are
// updated last, when the tab and the option have already been set to mode n.
void CQuandrelKeyboardDevice::SwitchKeyMode(int n) {
    tolv::ui::CTabLayoutUI* tabs = Cached(KeyModeTabs, L"keyboard_device_seting_tablayout");
    if (!tabs) return;
    tabs->SelectItem(n);
    SetKeyModeSwitch(n);
    UpdateKeyButtonTexts();
}

// ---- the remote's positioning values: a slider and an edit each ----

void CQuandrelKeyboardDevice::SetPositioning(CSliderUI*& slider, const wchar_t* sliderName, CControlUI*& edit,
                                             const wchar_t* editName, int value, int limit) {
    // The caps keep every value within the block's 16 bits.
    if (value >= limit) value = limit;
    // Slider and edit get the same capped value: 40000 with limit 32767 shows as 32767 in both.
    // Either control may be missing without stopping the other.
    if (CSliderUI* s = Cached(slider, sliderName)) s->SetValue(value);
    if (CControlUI* e = Cached(edit, editName)) {
        // The tag is cleared before the text is set, so whatever reacts to the text change finds
        // it at 0 already.
        e->SetTag(0);
        e->SetText(std::to_wstring(value));
    }
}

// Gives a number from 0 to the limit, and 0 when the edit does not exist.
int CQuandrelKeyboardDevice::ReadPositioningEdit(CControlUI*& edit, const wchar_t* editName, int limit) {
    CControlUI* e = Cached(edit, editName);
    if (!e) return 0;
    const std::wstring limitText = std::to_wstring(limit);
    // An empty edit counts as the limit, not as 0, and stays empty on the page. A text of spaces
    // only is not empty and reads as 0.
    const std::wstring text = e->GetText().empty() ? limitText : std::wstring(e->GetText());
    const int value = ParseEditNumber(text, limit);
    if (value <= limit) return value;
    // Only a number above the limit is rewritten, so that the edit shows the value the caller
    // gets.
    e->SetText(limitText);
    return limit;
}

// Moves the slider alone and applies no cap; SetHorizontalPositioning is the one that caps the
// value and fills the edit as well.
void CQuandrelKeyboardDevice::SetHorizontalPositioningSlider(int value) {
    if (CSliderUI* s = Cached(HorizontalSlider, L"X_Horizontal_Positioning_Slider")) s->SetValue(value);
}
int CQuandrelKeyboardDevice::GetHorizontalPositioningSlider() {
    CSliderUI* s = Cached(HorizontalSlider, L"X_Horizontal_Positioning_Slider");
    return s ? s->GetValue() : 0;
}
// The block stores this value unchanged in a signed word, whose largest number is the cap, 32767.
void CQuandrelKeyboardDevice::SetHorizontalPositioning(int value) {
    SetPositioning(HorizontalSlider, L"X_Horizontal_Positioning_Slider", HorizontalEdit,
                   L"X_Horizontal_Positioning_Edit", value, KB_REMOTE_LIMIT_PLUS);
}
int CQuandrelKeyboardDevice::GetHorizontalPositioningEdit() {
    return ReadPositioningEdit(HorizontalEdit, L"X_Horizontal_Positioning_Edit", KB_REMOTE_LIMIT_PLUS);
}

void CQuandrelKeyboardDevice::SetVerticalPositioningSlider(int value) {
    if (CSliderUI* s = Cached(VerticalSlider, L"Y_Vertical_Positioning_Slider")) s->SetValue(value);
}
int CQuandrelKeyboardDevice::GetVerticalPositioningSlider() {
    CSliderUI* s = Cached(VerticalSlider, L"Y_Vertical_Positioning_Slider");
    return s ? s->GetValue() : 0;
}
// The block stores half of this value, negated, so the cap of 32768 becomes -16384 and reads back
// as 32768. An odd value loses one: 101 is stored as -50 and comes back as 100.
void CQuandrelKeyboardDevice::SetVerticalPositioning(int value) {
    SetPositioning(VerticalSlider, L"Y_Vertical_Positioning_Slider", VerticalEdit, L"Y_Vertical_Positioning_Edit",
                   value, KB_REMOTE_LIMIT_MINUS);
}
int CQuandrelKeyboardDevice::GetVerticalPositioningEdit() {
    return ReadPositioningEdit(VerticalEdit, L"Y_Vertical_Positioning_Edit", KB_REMOTE_LIMIT_MINUS);
}

void CQuandrelKeyboardDevice::SetUpwardDisplacementSlider(int value) {
    if (CSliderUI* s = Cached(UpwardSlider, L"Y_Upward_Displacement_Slider")) s->SetValue(value);
}
int CQuandrelKeyboardDevice::GetUpwardDisplacementSlider() {
    CSliderUI* s = Cached(UpwardSlider, L"Y_Upward_Displacement_Slider");
    return s ? s->GetValue() : 0;
}
// The block stores a third of this value, rounded down, so a re-read can show slightly less: 100
// is stored as 33 and comes back as 99.
void CQuandrelKeyboardDevice::SetUpwardDisplacement(int value) {
    SetPositioning(UpwardSlider, L"Y_Upward_Displacement_Slider", UpwardEdit, L"Y_Upward_Displacement_Edit", value,
                   KB_REMOTE_LIMIT_PLUS);
}
int CQuandrelKeyboardDevice::GetUpwardDisplacementEdit() {
    return ReadPositioningEdit(UpwardEdit, L"Y_Upward_Displacement_Edit", KB_REMOTE_LIMIT_PLUS);
}

void CQuandrelKeyboardDevice::SetDownwardDisplacementSlider(int value) {
    if (CSliderUI* s = Cached(DownwardSlider, L"Y_Downward_Displacement_Slider")) s->SetValue(value);
}
int CQuandrelKeyboardDevice::GetDownwardDisplacementSlider() {
    CSliderUI* s = Cached(DownwardSlider, L"Y_Downward_Displacement_Slider");
    return s ? s->GetValue() : 0;
}
// Stored as a negated third: the cap of 32768 becomes -10922 and comes back as 32766.
void CQuandrelKeyboardDevice::SetDownwardDisplacement(int value) {
    SetPositioning(DownwardSlider, L"Y_Downward_Displacement_Slider", DownwardEdit, L"Y_Downward_Displacement_Edit",
                   value, KB_REMOTE_LIMIT_MINUS);
}
// The limit here must be the one SetDownwardDisplacement uses, or a value the page itself has
// shown could be cut when it is read back.
int CQuandrelKeyboardDevice::GetDownwardDisplacementEdit() {
    return ReadPositioningEdit(DownwardEdit, L"Y_Downward_Displacement_Edit", KB_REMOTE_LIMIT_MINUS);
}

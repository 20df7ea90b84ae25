// The mouse page's settings controls: DPI stages and values, the drop-down settings with their
// sliders, the performance switches and the pointer settings, looked up by name in the page.
#include <string>

#include "core/diagnostics.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "panels/key_function.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using tolv::ui::CCheckBoxUI;
using tolv::ui::CContainerUI;
using tolv::ui::CControlUI;
using tolv::ui::CDuiString;
using tolv::ui::CEditUI;
using tolv::ui::CLabelUI;
using tolv::ui::COptionUI;
using tolv::ui::CSliderUI;
using tolv::ui::CTabLayoutUI;
using tolv::ui::RECT;

namespace {

// Bytes of the device information block the DPI rules use.
constexpr size_t kInfoSensorId = 9, kInfoDpiStep = 11, kInfoMinDpi = 14;

// The stage sliders' images: the active stage's thumb, the others' thumb, the bar.
constexpr const wchar_t* kStageBarImage = L"Control/SliderBar_BK1.png";
constexpr const wchar_t* kActiveThumbImage = L"Control/SliderBar1_Thumb.png";
constexpr const wchar_t* kOtherThumbImage = L"Control/SliderBar2_Thumb.png";

// The polling-rate options and the lift-off options of the page.
constexpr int kPollingRateOptions = 5;
constexpr int kLodOptions = 11;
// Each switch can be shown as a pair of options numbered 0 and 1, besides its single check.
constexpr int kSwitchOptions = 2;

// Where an open drop-down list sits and how large it is; a closed one has no size.
constexpr int kListWidth = 300;
constexpr int kListHeight = 132;
constexpr int kStabilizationListHeight = 102;
// Taken off the button's bottom edge to get the list's top. A bottom at 400 puts the top at 280,
// so a list 132 high ends at 412 and the stabilisation list, 102 high, at 382.
constexpr int kListRaise = 120;
constexpr tolv::ui::SIZE kClosedListPosition{25, 245};

// The button bits of the left and the right button in a mouse-button key function.
constexpr uint8_t kLeftButton = 0x01, kRightButton = 0x02;

// The kit's class name of a plain option (a check box has its own).
constexpr std::wstring_view kOptionClass = L"Option";

// Names of numbered controls: Indexed(L"DPI_slider_", 2) gives DPI_slider_2. The numbers start at
// 0, like the stage and option indexes they are built from.
std::wstring Indexed(const wchar_t* prefix, int i) { return prefix + std::to_wstring(i); }

CDuiString DpiText(int dpi) { return tolv::ui::StrFormat(L"%d DPI", dpi); }

}  // namespace

// A control of another type than T gives null, just as a missing one does, so callers test the
// pointer and leave absent controls alone. The template is defined in this source file, so code
// elsewhere cannot instantiate it from its declaration.
template <class T>
T* CQuandrelMouseDevice::PageControl(const std::wstring& name) {
    return dynamic_cast<T*>(FindPageControl(name.c_str()));
}

// Built from the information block on each call, so values read again from the device count at
// once. The sensor id and the lowest DPI are two bytes each, low byte first: 0x32 0x00 at byte 14
// is 50. The step is the single byte 11.
MouseDpiScale CQuandrelMouseDevice::DpiScale() const {
    return {ReadLe16(DeviceInfo, kInfoSensorId), DeviceInfo[kInfoDpiStep], ReadLe16(DeviceInfo, kInfoMinDpi), ModelIndex};
}

// ---- DPI stages ----

void CQuandrelMouseDevice::SetDpiStageEnabled(int stage, bool enabled) {
    if (auto* row = PageControl<CControlUI>(Indexed(L"DPI_layout_", stage))) row->SetEnabled(enabled);
    // The second argument is the notify flag, as SelectDpiItem shows. Here and in the other silent
    // setters it is false, so a value set by code is not reported as a choice made on the page.
    if (auto* check = PageControl<COptionUI>(Indexed(L"DPI_enable_check_", stage))) check->Selected(enabled, false);
    if (enabled) return;
    // The last stage left switched on cannot be switched off.
    COptionUI* last = nullptr;
    // Counted after this stage's own check has been cleared, so the stage being switched off is no
    // longer among those found.
    int on = 0;
    // The number of stages is not known here: the walk ends at the first number without a check.
    // The checks must therefore be numbered from 0 without a gap, or those after the gap are not
    // counted.
    for (int k = 0;; ++k) {
        auto* check = PageControl<COptionUI>(Indexed(L"DPI_enable_check_", k));
        if (!check) break;
        if (check->IsSelected()) {
            ++on;
            last = check;
        }
    }
    // With stages 0 and 2 on and stage 2 being switched off, the count is 1 and the check of stage
    // 0 is locked. With none on, last is still null and the test keeps it from being used.
    if (on == 1) last->SetEnabled(false);
}

bool CQuandrelMouseDevice::IsDpiStageEnabled(int stage) {
    auto* check = PageControl<COptionUI>(Indexed(L"DPI_enable_check_", stage));
    return check && check->IsSelected();
}

void CQuandrelMouseDevice::SetDpiStageSlider(int stage, int index) {
    // The active stage is read from the profile, so it must be set there first. Only the given
    // stage's controls change: when the active stage moves from 1 to 2, both stages need a call,
    // or stage 1 keeps the active thumb and its mark.
    const bool active = ProfileData.GetActiveDpiStage() == stage;
    if (auto* slider = PageControl<CSliderUI>(Indexed(L"DPI_slider_", stage))) {
        slider->SetValue(index);
        const wchar_t* thumb = active ? kActiveThumbImage : kOtherThumbImage;
        slider->SetForeImage(kStageBarImage);
        slider->SetThumbImage(thumb);
        slider->SetThumbHotImage(thumb);
        slider->SetThumbPushedImage(thumb);
    }
    if (auto* edit = PageControl<CEditUI>(Indexed(L"DPI_edit_", stage))) {
        // The slider holds an index and the edit shows the DPI that index stands for on this
        // model's scale. GetDpiStageEditIndex makes the way back.
        edit->SetText(std::to_wstring(StageDpiOfIndex(DpiScale(), index)));
    }
    // The active stage cannot be switched off.
    if (auto* check = PageControl<COptionUI>(Indexed(L"DPI_enable_check_", stage))) check->SetEnabled(!active);
    if (auto* select = PageControl<COptionUI>(Indexed(L"DPI_select_check_", stage))) select->Selected(active, false);
}

// An index, not a DPI value. 0 is also the answer when the stage has no slider.
int CQuandrelMouseDevice::GetDpiStageSlider(int stage) {
    auto* slider = PageControl<CSliderUI>(Indexed(L"DPI_slider_", stage));
    return slider ? slider->GetValue() : 0;
}

int CQuandrelMouseDevice::GetDpiStageEditIndex(int stage) {
    auto* edit = PageControl<CEditUI>(Indexed(L"DPI_edit_", stage));
    if (!edit) return 0;
    const MouseDpiScale scale = DpiScale();
    // The lowest DPI of the scale goes along to TypedDpi with the text, and the number that comes
    // back is turned into a stage index. The stage sliders have conversions of their own,
    // StageDpiOfIndex and StageIndexOfDpi, apart from those of the DPI list and value.
    return StageIndexOfDpi(scale, TypedDpi(edit->GetText(), scale.minDpi));
}

void CQuandrelMouseDevice::SelectDpiStage(int stage) {
    ProfileData.SetActiveDpiStage(stage);
    // The X value comes from the text of the stage's item in the DPI list, not from DpiStages, so
    // that item must already show the stage's value when this is called.
    const int index = GetDpiItemIndex(stage);
    SetDpiValueSlider(index);
    SetDpiValue(index);
    // The Y value comes from the stage records. A stage outside them leaves the Y controls as they
    // are, though the profile and the X controls have been set by then.
    if (stage >= 0 && size_t(stage) < DpiStages.size()) {
        const int y = DpiStages[size_t(stage)].dpiY;
        SetDpiYValueSlider(y);
        SetDpiYValue(y);
    }
}

// ---- the DPI list ----

void CQuandrelMouseDevice::SelectDpiItem(int item, bool notify) {
    // Here the caller decides whether the selection is notified. An item that does not exist is
    // passed over.
    if (auto* option = PageControl<COptionUI>(Indexed(L"dpi_option_item_", item))) option->Selected(true, notify);
}

// Asks the items in turn and stops at the first number that has none. 0 therefore means either
// that the first item is selected or that none is.
int CQuandrelMouseDevice::GetSelectedDpiItem() {
    for (int i = 0;; ++i) {
        auto* option = PageControl<COptionUI>(Indexed(L"dpi_option_item_", i));
        if (!option) return 0;
        if (option->IsSelected()) return i;
    }
}

void CQuandrelMouseDevice::SetDpiItemText(int item, int index) {
    if (auto* option = PageControl<CControlUI>(Indexed(L"dpi_option_item_", item))) {
        // The index becomes a DPI number in the item's text, and that text is what GetDpiItemIndex
        // reads back later. Changing how it is written changes what can be read from it.
        option->SetText(std::to_wstring(DpiOfIndex(DpiScale(), index)));
    }
}

int CQuandrelMouseDevice::GetDpiItemIndex(int item) {
    const MouseDpiScale scale = DpiScale();
    auto* option = PageControl<CControlUI>(Indexed(L"dpi_option_item_", item));
    if (!option) return scale.minDpi;
    return IndexOfDpi(scale, TypedDpi(option->GetText(), scale.minDpi));
}

// ---- the DPI value ----

void CQuandrelMouseDevice::SetSliderDpi(const wchar_t* sliderName, const wchar_t* editName, int index) {
    auto* slider = PageControl<CSliderUI>(sliderName);
    auto* edit = PageControl<CEditUI>(editName);
    // Both controls must be there or neither is touched, so this call cannot leave a slider and
    // its number showing different values.
    if (!slider || !edit) return;
    slider->SetValue(index);
    edit->SetText(std::to_wstring(DpiOfIndex(DpiScale(), index)));
}

int CQuandrelMouseDevice::EditDpiIndex(const wchar_t* editName) {
    const MouseDpiScale scale = DpiScale();
    auto* edit = PageControl<CEditUI>(editName);
    if (!edit) return scale.minDpi;
    // The typed number is capped before it is turned into an index, so the index is worked out
    // from the capped value. GetDpiItemIndex does the same without the cap.
    return IndexOfDpi(scale, CapDpi(scale, TypedDpi(edit->GetText(), scale.minDpi)));
}

// Moves the slider and rewrites the number beside it. SetDpiValueSlider moves the slider alone and
// leaves the number standing; the Y pair differs in the same way.
void CQuandrelMouseDevice::SetDpiValue(int index) { SetSliderDpi(L"DPI_value_slider", L"DPI_value_edit", index); }
void CQuandrelMouseDevice::SetDpiYValue(int index) { SetSliderDpi(L"DPI_y_value_slider", L"DPI_y_value_edit", index); }
int CQuandrelMouseDevice::GetDpiValueEditIndex() { return EditDpiIndex(L"DPI_value_edit"); }
int CQuandrelMouseDevice::GetDpiYValueEditIndex() { return EditDpiIndex(L"DPI_y_value_edit"); }

void CQuandrelMouseDevice::SetDpiValueSlider(int position) {
    if (auto* slider = PageControl<CSliderUI>(L"DPI_value_slider")) slider->SetValue(position);
}

int CQuandrelMouseDevice::GetDpiValueSlider() {
    auto* slider = PageControl<CSliderUI>(L"DPI_value_slider");
    return slider ? slider->GetValue() : 0;
}

void CQuandrelMouseDevice::SetDpiYValueSlider(int position) {
    if (auto* slider = PageControl<CSliderUI>(L"DPI_y_value_slider")) slider->SetValue(position);
}

int CQuandrelMouseDevice::GetDpiYValueSlider() {
    auto* slider = PageControl<CSliderUI>(L"DPI_y_value_slider");
    return slider ? slider->GetValue() : 0;
}

void CQuandrelMouseDevice::SetRangeText(const wchar_t* name, int dpi) {
    if (auto* label = PageControl<CControlUI>(name)) label->SetText(DpiText(dpi));
}

void CQuandrelMouseDevice::SetDpiMinText(int dpi) { SetRangeText(L"DPI_min_text", dpi); }
void CQuandrelMouseDevice::SetDpiYMinText(int dpi) { SetRangeText(L"DPI_y_min_text", dpi); }
// Takes an index, which RangeLabelDpi turns into the DPI shown, while the two minimum setters take
// the DPI itself. Passing a DPI value here would convert it a second time.
void CQuandrelMouseDevice::SetDpiMaxText(int index) { SetRangeText(L"DPI_max_text", RangeLabelDpi(DpiScale(), index)); }
void CQuandrelMouseDevice::SetDpiYMaxText(int index) {
    SetRangeText(L"DPI_y_max_text", RangeLabelDpi(DpiScale(), index));
}

void CQuandrelMouseDevice::SetXyOpen(bool open) {
    if (auto* check = PageControl<COptionUI>(L"xy_open")) check->Selected(open, false);
    // The check was set without a notification, so the Y controls are shown or hidden here
    // directly to match it.
    ShowYLayout(open);
}

bool CQuandrelMouseDevice::IsXyOpen() { return IsChecked(L"xy_open"); }

void CQuandrelMouseDevice::ShowYLayout(bool show) {
    if (auto* layout = PageControl<CControlUI>(L"y_layout")) layout->SetVisible(show);
}

// ---- polling rate, stabilisation, lift-off distance, sleep ----

void CQuandrelMouseDevice::SelectOneOf(const wchar_t* prefix, int count, int selected) {
    // Every option gets its state, not just the chosen one, so an earlier choice is cleared. A
    // number outside the range leaves none marked: with a count of 11, selecting 11 or -1 clears
    // all of them.
    for (int k = 0; k < count; ++k) {
        if (auto* option = PageControl<COptionUI>(Indexed(prefix, k))) option->Selected(k == selected, false);
    }
}

void CQuandrelMouseDevice::SetPollingRateOption(int option) {
    // Options run from 0 to 4; any other number marks option 0 instead of leaving the row without
    // a mark.
    if (option < 0 || option >= kPollingRateOptions) option = 0;
    SelectOneOf(L"polling_rate_option_", kPollingRateOptions, option);
}

void CQuandrelMouseDevice::SetDropDownOpen(const wchar_t* button, bool open) {
    // Unlike the check setters, this one asks for a notification, so handlers of the button may
    // run because of this call.
    if (auto* option = PageControl<COptionUI>(button)) option->Selected(open, true);
}

void CQuandrelMouseDevice::SetRateOptionOpen(bool open) { SetDropDownOpen(L"rate_option", open); }
void CQuandrelMouseDevice::SetStabilizationOptionOpen(bool open) { SetDropDownOpen(L"stabilization_option", open); }
void CQuandrelMouseDevice::SetLodOptionOpen(bool open) { SetDropDownOpen(L"LOD_option", open); }
void CQuandrelMouseDevice::SetSleepOptionOpen(bool open) { SetDropDownOpen(L"sleep_option", open); }

void CQuandrelMouseDevice::ShowDropDownList(const wchar_t* button, const wchar_t* list, bool show, const RECT& rect,
                                            int height) {
    // A missing list does not end the call: the button below still gets its state.
    if (auto* layout = PageControl<CControlUI>(list)) {
        layout->SetVisible(show);
        if (show) {
            // The rectangle comes in the window's pixels; the list is placed in the skin's.
            RECT rc = rect;
            if (tolv::ui::CPaintManagerUI* pm = GetManager()) pm->GetDPIObj()->ScaleBack(&rc);
            layout->SetFixedWidth(kListWidth);
            layout->SetFixedHeight(height);
            // The list's left edge is the button's, its top lies the fixed raise above the
            // button's bottom. At 150 percent scaling a bottom at 600 window pixels is 400 in the
            // skin, and the list starts at 280.
            layout->SetFixedXY({rc.left, rc.bottom - kListRaise});
        } else {
            // Closing ignores the rectangle and the height given, which is why SetDropDownText can
            // pass an empty rectangle and 0.
            layout->SetFixedWidth(0);
            layout->SetFixedHeight(0);
            layout->SetFixedXY(kClosedListPosition);
        }
    }
    // Comes last because it may notify: by then the list has its new size and place.
    SetDropDownOpen(button, show);
}

// The rectangle is the button's place in window pixels, not yet scaled back; ShowDropDownList does
// that, and doing it in the caller too would scale it twice.
void CQuandrelMouseDevice::ShowRateOptionList(bool show, const RECT& button) {
    ShowDropDownList(L"rate_option", L"rate_option_list_layout", show, button, kListHeight);
}
void CQuandrelMouseDevice::ShowStabilizationOptionList(bool show, const RECT& button) {
    ShowDropDownList(L"stabilization_option", L"stabilization_option_list_layout", show, button,
                     kStabilizationListHeight);
}
void CQuandrelMouseDevice::ShowLodOptionList(bool show, const RECT& button) {
    ShowDropDownList(L"LOD_option", L"LOD_option_list_layout", show, button, kListHeight);
}
void CQuandrelMouseDevice::ShowSleepOptionList(bool show, const RECT& button) {
    ShowDropDownList(L"sleep_option", L"sleep_option_list_layout", show, button, kListHeight);
}

void CQuandrelMouseDevice::SetDropDownText(const wchar_t* button, const wchar_t* list, const CDuiString& text) {
    if (auto* control = PageControl<CControlUI>(button)) control->SetText(text);
    // Putting a chosen value on the button also closes its list, and so clears the button's
    // selected state. This holds as well when the text is set from code with no list open.
    ShowDropDownList(button, list, false, {}, 0);
}

void CQuandrelMouseDevice::SetRateOptionText(const CDuiString& text) {
    SetDropDownText(L"rate_option", L"rate_option_list_layout", text);
}
void CQuandrelMouseDevice::SetStabilizationOptionText(const CDuiString& text) {
    SetDropDownText(L"stabilization_option", L"stabilization_option_list_layout", text);
}
void CQuandrelMouseDevice::SetLodOptionText(const CDuiString& text) {
    SetDropDownText(L"LOD_option", L"LOD_option_list_layout", text);
}
void CQuandrelMouseDevice::SetSleepOptionText(const CDuiString& text) {
    SetDropDownText(L"sleep_option", L"sleep_option_list_layout", text);
}

void CQuandrelMouseDevice::SetOptionSlider(const wchar_t* name, OptionSlider kind, int option) {
    // Callers deal in option indexes; the slider has positions of its own, which depend on the
    // kind of setting and on the model. Both directions go through these two methods, so a raw
    // slider value should not be used as an option index.
    if (auto* slider = PageControl<CSliderUI>(name)) slider->SetValue(OptionSliderPosition(kind, ModelIndex, option));
}

int CQuandrelMouseDevice::GetOptionSlider(const wchar_t* name, OptionSlider kind) {
    auto* slider = PageControl<CSliderUI>(name);
    // Turns the position back into an option index. Without the slider the answer is option 0.
    return slider ? OptionIndexAt(kind, ModelIndex, slider->GetValue()) : 0;
}

void CQuandrelMouseDevice::SetRateSlider(int option) {
    SetOptionSlider(L"rate_value_slider", OptionSlider::PollingRate, option);
}
int CQuandrelMouseDevice::GetRateSlider() { return GetOptionSlider(L"rate_value_slider", OptionSlider::PollingRate); }
void CQuandrelMouseDevice::SetStabilizationSlider(int option) {
    SetOptionSlider(L"stabilization_value_slider", OptionSlider::Stabilization, option);
}
int CQuandrelMouseDevice::GetStabilizationSlider() {
    return GetOptionSlider(L"stabilization_value_slider", OptionSlider::Stabilization);
}
void CQuandrelMouseDevice::SetSleepSlider(int option) {
    SetOptionSlider(L"sleep_value_slider", OptionSlider::Sleep, option);
}
int CQuandrelMouseDevice::GetSleepSlider() { return GetOptionSlider(L"sleep_value_slider", OptionSlider::Sleep); }

void CQuandrelMouseDevice::SelectLodOption(int option) { SelectOneOf(L"performance_LOD_", kLodOptions, option); }

// Moves the slider first and then writes the text that belongs to it. Without the slider the text
// stays as it was too.
void CQuandrelMouseDevice::SetLodSlider(int value) {
    auto* slider = PageControl<CSliderUI>(L"lod_slider");
    if (!slider) return;
    slider->SetValue(value);
    SetLodCountText(value);
}

int CQuandrelMouseDevice::GetLodSlider() {
    auto* slider = PageControl<CSliderUI>(L"lod_slider");
    return slider ? slider->GetValue() : 0;
}

void CQuandrelMouseDevice::SetLodCountText(int value) {
    auto* label = PageControl<CControlUI>(L"performance_LOD_count");
    auto* slider = PageControl<CSliderUI>(L"lod_slider");
    // The slider is needed even though only text is written, because its maximum bounds the value.
    // A change of the slider's range must therefore come before this call.
    if (!label || !slider) return;
    // With a maximum of 10, a value of 12 is shown as 10 and -1 as 0. The inner max keeps the
    // upper bound from falling below 0, since std::clamp is undefined when its bounds are
    // reversed.
    value = std::clamp(value, 0, std::max(slider->GetMaxValue(), 0));
    const CDuiString text = LodCountText(ModelIndex, value);
    label->SetText(text);
    label->SetToolTip(text);
}

// ---- the performance switches ----

void CQuandrelMouseDevice::SetCheck(const wchar_t* name, bool on) {
    if (auto* check = PageControl<COptionUI>(name)) check->Selected(on, false);
}

bool CQuandrelMouseDevice::IsChecked(const wchar_t* name) {
    auto* check = PageControl<COptionUI>(name);
    // A check the page does not have counts as off, so the answer does not tell a missing switch
    // from one switched off.
    return check && check->IsSelected();
}

// Each switch below has two forms on the page, a pair of options and a single check. The Select
// method marks one of the pair and the Set method the check; neither updates the other, and the Is
// method reads only the check.
void CQuandrelMouseDevice::SelectLinearCalibrationOption(int option) {
    SelectOneOf(L"performance_linear_calibration_", kSwitchOptions, option);
}
void CQuandrelMouseDevice::SetLinearCalibration(bool on) { SetCheck(L"performance_linear_calibration", on); }
bool CQuandrelMouseDevice::IsLinearCalibrationOn() { return IsChecked(L"performance_linear_calibration"); }
void CQuandrelMouseDevice::SelectMobileSynchronizationOption(int option) {
    SelectOneOf(L"performance_mobile_synchronization_", kSwitchOptions, option);
}
void CQuandrelMouseDevice::SetMobileSynchronization(bool on) { SetCheck(L"performance_mobile_synchronization", on); }
bool CQuandrelMouseDevice::IsMobileSynchronizationOn() { return IsChecked(L"performance_mobile_synchronization"); }
void CQuandrelMouseDevice::SelectRippleControlOption(int option) {
    SelectOneOf(L"performance_ripple_control_", kSwitchOptions, option);
}
void CQuandrelMouseDevice::SetRippleControl(bool on) { SetCheck(L"performance_ripple_control", on); }
bool CQuandrelMouseDevice::IsRippleControlOn() { return IsChecked(L"performance_ripple_control"); }
void CQuandrelMouseDevice::SelectFpsSwitchDpiOption(int option) {
    SelectOneOf(L"fps_switch_dpi_", kSwitchOptions, option);
}
void CQuandrelMouseDevice::SetFpsSwitchDpi(bool on) { SetCheck(L"fps_switch_dpi", on); }
bool CQuandrelMouseDevice::IsFpsSwitchDpiOn() { return IsChecked(L"fps_switch_dpi"); }
void CQuandrelMouseDevice::SelectQuicklySwitchDpiOption(int option) {
    SelectOneOf(L"quickly_switch_dpi_", kSwitchOptions, option);
}
void CQuandrelMouseDevice::SetQuicklySwitchDpi(bool on) { SetCheck(L"quickly_switch_dpi", on); }
bool CQuandrelMouseDevice::IsQuicklySwitchDpiOn() { return IsChecked(L"quickly_switch_dpi"); }

// ---- pointer, scroll and double-click ----

int CQuandrelMouseDevice::GetPointerSpeed() {
    auto* slider = tolv::ui::FindKeptDescendant(*this, PointerSpeedSlider, L"pointer_speed_slider");
    // 0 stands both for a slider at 0 and for one that was not found. The scroll and double-click
    // getters answer the same way.
    return slider ? slider->GetValue() : 0;
}

int CQuandrelMouseDevice::GetScrollSpeed() {
    auto* slider = tolv::ui::FindKeptDescendant(*this, ScrollSpeedSlider, L"scroll_speed_slider");
    return slider ? slider->GetValue() : 0;
}

int CQuandrelMouseDevice::GetDoubleClickSpeed() {
    auto* slider = tolv::ui::FindKeptDescendant(*this, DoubleClickSlider, L"double_click_slider");
    return slider ? slider->GetValue() : 0;
}

int CQuandrelMouseDevice::GetDoubleClickSpeedMax() {
    auto* slider = tolv::ui::FindKeptDescendant(*this, DoubleClickSlider, L"double_click_slider");
    // The maximum is 0 when there is no slider, so a caller that divides by it or counts down from
    // it must allow for that.
    return slider ? slider->GetMaxValue() : 0;
}

bool CQuandrelMouseDevice::IsScrollPageMode() {
    auto* check = tolv::ui::FindKeptDescendant(*this, ScrollPageCheck, L"scrolls_page_check");
    return check && check->IsSelected();
}

void CQuandrelMouseDevice::SetScrollSettings(bool pageMode, int speed) {
    auto* check = tolv::ui::FindKeptDescendant(*this, ScrollPageCheck, L"scrolls_page_check");
    auto* slider = tolv::ui::FindKeptDescendant(*this, ScrollSpeedSlider, L"scroll_speed_slider");
    // All or nothing: with either control missing, the stored mode and speed stay too, so the
    // members do not run ahead of what the page shows.
    if (!check || !slider) return;
    check->Selected(pageMode, false);
    slider->SetValue(speed);
    ScrollPageMode = pageMode;
    ScrollSpeed = speed;
}

void CQuandrelMouseDevice::SyncLeftRightExchangeCheck() {
    auto* check = PageControl<COptionUI>(L"left_right_key_exchange_checkbox");
    // The check is worked out from the first two entries of the key table, so a shorter table
    // leaves it alone.
    if (!check || KeyTable.size() < 2) return;
    auto button = [](const KeyFunction& f, uint8_t bit) {
        // All three fields must fit: a mouse-button function with exactly this one bit and nothing
        // in param2. A key holding both bits, 0x03, counts as neither the left nor the right
        // button.
        return f.type == KEYFUNC_MOUSE_BUTTON && f.param1 == bit && f.param2 == 0;
    };
    const KeyFunction& first = KeyTable[0].current;
    const KeyFunction& second = KeyTable[1].current;
    // Left then right clears the check, right then left sets it. In any other case, such as left
    // on both keys or a macro on one, the check keeps its state. It is set silently, so showing an
    // exchange does not report one.
    if (button(first, kLeftButton) && button(second, kRightButton)) {
        check->Selected(false, false);
    } else if (button(first, kRightButton) && button(second, kLeftButton)) {
        check->Selected(true, false);
    }
}

void CQuandrelMouseDevice::SelectSettingsTab(int tab) {
    auto* pages = PageControl<CTabLayoutUI>(L"mouse_device_seting_layout");
    if (!pages) return;
    // Checked against the pages really present. A tab outside them opens the first, and the
    // corrected number is also the one used for the option's mark below.
    if (tab < 0 || tab >= pages->GetCount()) tab = 0;
    pages->SelectItem(tab);
    auto* options = PageControl<CContainerUI>(L"mouse_option_layout");
    if (!options) return;
    // The options are matched by name and not by their place in the container, so other children
    // may stand between them.
    const std::wstring selected = Indexed(L"mouse_device_seting_option_", tab);
    for (int i = 0; i < options->GetCount(); ++i) {
        CControlUI* child = options->GetItemAt(i);
        // The class name must be exactly that of a plain option. This test is what makes the
        // static_cast below valid; loosening it would let a child of another type through.
        if (!child || child->GetClass() != kOptionClass) continue;
        static_cast<COptionUI*>(child)->Selected(child->GetName() == selected, false);
    }
}

// ---- codes from the device ----

void CQuandrelMouseDevice::ApplyProfileSyncCode(uint16_t code) {
    // A code is dropped while the command channel is closed, leaving the profile index, the stage
    // and the page unchanged.
    if (!CommandChannel.IsOpened()) return;
    // The high byte is the kind, the low four bits the profile and, in the extended kind only,
    // bits 4 to 7 the DPI stage. A low byte of 0x23 means profile 3 and stage 2; in the plain kind
    // the 2 is ignored.
    const uint16_t kind = code & 0xFF00;
    if (kind != SYNC_CODE_PROFILE && kind != SYNC_CODE_PROFILE_EX) return;
    DeviceProfileIndex = uint8_t(code & 0x0F);
    if (kind == SYNC_CODE_PROFILE_EX) {
        const int stage = (code >> 4) & 0x0F;
        // A stage the mouse's stage list does not hold names nothing on the page.
        if (size_t(stage) < DpiStages.size()) {
            // The active-stage byte of the kept image is changed together with the profile, so the
            // two do not name different stages. The size test covers an image too short to hold
            // the byte, such as an empty one.
            if (SettingsImageB.size() > MOUSE_BLOCK_ACTIVE_STAGE) SettingsImageB[MOUSE_BLOCK_ACTIVE_STAGE] = uint8_t(stage);
            ProfileData.SetActiveDpiStage(stage);
        } else {
            DebugOut(L"ApplyProfileSyncCode: the device reports DPI stage " + std::to_wstring(stage) +
                     L", which it has not; the stage stays");
        }
    }
    // Runs for every accepted code, even when the reported stage was turned down, because the
    // profile index has been stored by then. It comes last so that the page is filled from the new
    // values.
    ApplyStateToUi();
}

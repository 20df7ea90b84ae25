// The main window's handlers of options, check boxes and tabs ("selectchanged"), of sliders
// released and dragged ("valuechanged", "movevaluechanged"), of combo items ("itemselect"), of
// typed macro names ("textchanged") and of edits left ("killfocus"). Senders are known by
// their names, letter case ignored; an indexed name is tested by its prefix first and then,
// like every other name, as a whole. A value that is a stored device setting goes into the
// page's record, the profile file and, for the settings block, the device.
#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "app/key_page.h"
#include "app/main_window.h"
#include "catalogue/hid_device_id.h"
#include "core/quandrel_usb_device.h"
#include "core/text_util.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_control.h"
#include "panels/about_control.h"
#include "platform/base/debug_out.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"

using tolv::ui::CControlUI;
using tolv::ui::CDuiString;
using tolv::ui::CEditUI;
using tolv::ui::COptionUI;
using tolv::ui::CProgressUI;
using tolv::ui::EqualsNoCase;
using tolv::ui::TNotifyUI;

namespace {

// The sender's name split into prefix and number; a name without '_' has no prefix.
struct SenderName {
    std::wstring whole;
    std::wstring prefix;
    int number = 0;
    bool split = false;

    // With no sender the fields keep their defaults, so whole is empty and split false. Neither Is
    // nor HasPrefix then matches a table name, though the handlers below return before that case
    // arises.
    explicit SenderName(const TNotifyUI& msg) {
        if (!msg.pSender) return;
        whole = msg.pSender->GetName();
        // The prefix keeps its last underscore: "DPI_slider_3" gives "DPI_slider_" and 3, and this
        // is the form the HasPrefix tests and the indexed handler compare with. The number means
        // something only when split is true.
        split = SplitIndexedName(whole, prefix, number);
    }
    bool Is(std::wstring_view name) const { return EqualsNoCase(whole, name); }
    // split is tested first because prefix holds nothing to compare for a name that was not
    // divided.
    bool HasPrefix(std::wstring_view p) const { return split && EqualsNoCase(prefix, p); }
    template <class... Names>
    bool IsAnyOf(Names... names) const {
        // The fold joins the comparisons with ||, so it stops at the first name that matches.
        return (Is(names) || ...);
    }
};

// The cast gives null for a null sender and for a control that is no option, so both count as not
// selected.
bool IsSelected(const TNotifyUI& msg) {
    auto* option = dynamic_cast<COptionUI*>(msg.pSender);
    return option && option->IsSelected();
}

int ValueOf(const CControlUI* control) {
    // A control that is no progress or slider control reads as 0, which the caller cannot tell
    // from a real position 0.
    auto* progress = dynamic_cast<const CProgressUI*>(control);
    return progress ? progress->GetValue() : 0;
}

// The Tag of the control n levels above the sender (0 when a level is missing).
uintptr_t AncestorTag(const CControlUI* control, int levels) {
    // The walk ends early when a parent is missing. Two levels, as used for the macro name edit,
    // reach the parent of the sender's parent.
    for (int i = 0; i < levels && control; ++i) control = control->GetParent();
    return control ? control->GetTag() : 0;
}

// Only the two plain kinds pass; the receiver kinds, like a missing page, give false.
bool IsKeyboardOrMouse(const CQuandrelUSBDevice* page) {
    return page && (page->GetDeviceKind() == DEVICE_KIND_KEYBOARD || page->GetDeviceKind() == DEVICE_KIND_MOUSE);
}

// The values the mirrored DPI edits and sliders of some mouse pages take.
constexpr int kMirelDpiMin = 200;
// Both bounds are themselves allowed: on leaving an edit, a typed 100 becomes 200 and 9000 becomes
// 6500.
constexpr int kMirelDpiMax = 6500;
// The constant macro delay: an empty edit reads as the minimum; delays are 16-bit on the
// device, so a larger number is taken as the largest.
constexpr int kFixedDelayMin = 10;
// Cast to int because std::clamp needs its value and both bounds to be of one type.
constexpr int kFixedDelayMax = static_cast<int>(MACRO_FIXED_DELAY_MAX);

// wParam of WM_AUDIO_HELPER_CMD_MSG for the red, green and blue slider of the music lighting.
constexpr tolv::WParam kAudioHelperRed = 6;
// How long the audio-capture program may take to answer before the UI goes on without it.
constexpr uint32_t kAudioHelperTimeoutMs = 1500;

// The characters a macro name may not hold (it names no file, but is shown and stored as one).
const std::regex& ForbiddenMacroNameCharacters() {
    // Built once, at the first call, since compiling a regex is costly and this one is used at
    // every change of the name edit. The space is in the set too, so "my macro" is refused. In the
    // raw string the doubled backslash stands for one backslash in the pattern.
    static const std::regex pattern(R"([<>:" /\\|?#%&*=])", std::regex::ECMAScript);
    return pattern;
}

// The performance switches: a check box named as the field, and an off/on option pair of the
// name plus "_0" and "_1".
struct MouseSwitchRow {
    const wchar_t* name;
    // Moves the option pair to the given number; used when one option of the pair was chosen.
    void (CQuandrelMouseDevice::*select)(int);
    // Reads the state back from the page; used when the plain check box was the sender.
    bool (CQuandrelMouseDevice::*isOn)();
    // Both ways of switching end in this one field, as 0 or 1.
    uint16_t MouseSystemStages::*field;
};
// One row serves two kinds of sender. "fps_switch_dpi" is found as a whole name by
// SelectNamedOption, which asks isOn; "fps_switch_dpi_1" is split into "fps_switch_dpi_" and 1 and
// handled by the loop at the end of SelectIndexedOption, which calls select.
constexpr MouseSwitchRow kMouseSwitches[] = {
    {L"performance_linear_calibration", &CQuandrelMouseDevice::SelectLinearCalibrationOption,
     &CQuandrelMouseDevice::IsLinearCalibrationOn, &MouseSystemStages::LinearCalibration},
    {L"performance_mobile_synchronization", &CQuandrelMouseDevice::SelectMobileSynchronizationOption,
     &CQuandrelMouseDevice::IsMobileSynchronizationOn, &MouseSystemStages::MobileSynchronization},
    {L"performance_ripple_control", &CQuandrelMouseDevice::SelectRippleControlOption,
     &CQuandrelMouseDevice::IsRippleControlOn, &MouseSystemStages::RippleControl},
    {L"fps_switch_dpi", &CQuandrelMouseDevice::SelectFpsSwitchDpiOption, &CQuandrelMouseDevice::IsFpsSwitchDpiOn,
     &MouseSystemStages::FpsSwitch},
    {L"quickly_switch_dpi", &CQuandrelMouseDevice::SelectQuicklySwitchDpiOption,
     &CQuandrelMouseDevice::IsQuicklySwitchDpiOn, &MouseSystemStages::QuicklySwitchDpi},
};

// The drop-down lists of the mouse's settings: the button's name and the list's opener.
struct MouseListRow {
    const wchar_t* name;
    // Gets whether the button is selected and the button's rectangle on the page.
    void (CQuandrelMouseDevice::*show)(bool, const tolv::ui::RECT&);
};
constexpr MouseListRow kMouseLists[] = {
    {L"rate_option", &CQuandrelMouseDevice::ShowRateOptionList},
    {L"stabilization_option", &CQuandrelMouseDevice::ShowStabilizationOptionList},
    {L"LOD_option", &CQuandrelMouseDevice::ShowLodOptionList},
    {L"sleep_option", &CQuandrelMouseDevice::ShowSleepOptionList},
};

// The function tabs of the page header and the tab code each selects.
struct FunctionTabRow {
    const wchar_t* name;
    int tab;
};
// The codes do not follow the order of the rows, so a new row needs its own code and cannot rely
// on its position. OnFunctionTabSelected gets the code.
constexpr FunctionTabRow kFunctionTabs[] = {
    {L"deng_Op_tab", 1},    {L"key_Op_tab", 2},       {L"macro_Op_tab", 4},       {L"dpi_Op_tab", 3},
    {L"system_Op_tab", 13}, {L"Other_Op_tab", 5},     {L"Quay_Op_tab", 11},       {L"about_Op_tab", 6},
    {L"config_Op_tab", 12}, {L"6533_voice_Op_tab", 8}, {L"magic_Op_tab", 9},      {L"Virtual7.1_Op_tab", 10},
};

// The key-assignment combos whose choice becomes the selected key's function.
constexpr const wchar_t* kKeyFunctionCombos[] = {
    L"keyset_function_combo",   L"keyset_mousekey_combo", L"keyset_mouseswing_combo", L"keyset_mousewheel_combo",
    L"keyset_mousedpi_combo",   L"keyset_media_combo",    L"keyset_system_combo",     L"keyset_macro_combo",
    L"keyset_macro_over_combo", L"keyset_gunkey_combo",   L"keyset_combokey_combo",
};
// The key-assignment edits whose value is taken when they lose the focus.
constexpr const wchar_t* kKeyFunctionEdits[] = {
    L"keyset_mouseswing_num_edit", L"keyset_mouseswing_delay_edit", L"keyset_mouseswing_speed_edit",
    L"keyset_mousewheel_num_edit", L"keyset_mousewheel_delay_edit", L"keyset_mousewheel_speed_edit",
    L"keyset_macro_cycle_edit",
};
// The prefixes of key-function options that apply at once.
constexpr const wchar_t* kKeyFunctionOptionPrefixes[] = {L"mouse_key_", L"mouse_dpi_key_", L"media_key_",
                                                         L"system_key_", L"office_key_"};

// The row whose name (or the named member) is the sender's.
template <class Row, size_t N>
const Row* FindRow(const SenderName& name, const Row (&rows)[N], const wchar_t* const Row::*member = &Row::name) {
    // Takes the first matching row. The member argument lets one table be searched by different
    // columns, as kKeyboardPositions is by slider and by edit. That row type has no name member,
    // so its callers must pass the column; the default is only instantiated where it is used.
    for (const Row& row : rows) {
        if (name.Is(row.*member)) return &row;
    }
    return nullptr;
}

bool IsOneOf(const SenderName& name, std::span<const wchar_t* const> names) {
    return std::any_of(names.begin(), names.end(), [&](const wchar_t* n) { return name.Is(n); });
}


CQuandrelMouseDevice* CurrentMouse(CMainWnd& main) {
    CQuandrelUSBDevice* page = main.GetCurrentDevice();
    // The kind decides before the cast, so a page of another kind gives null even if its class
    // were related. Callers use the null to mean that the current page is not a mouse.
    if (!page || page->GetDeviceKind() != DEVICE_KIND_MOUSE) return nullptr;
    return dynamic_cast<CQuandrelMouseDevice*>(page);
}

// The settings commit: the profile file, then the settings block for this screen.
int CommitSettings(CMainWnd& main, CQuandrelUSBDevice& page) {
    // The page works from the record it holds, so a changed record must be set in it before this
    // call.
    return page.CommitSettings(main.GetScreenSize().cx, main.GetScreenSize().cy);
}

// A field of the mouse's system record changed and stored; committed to the device, or only
// to the profile file.
void EditMouseSystemStages(CMainWnd& main, CQuandrelMouseDevice& mouse, uint16_t MouseSystemStages::*field,
                           int value, bool writeDevice = true) {
    // A copy of the whole record is changed and set back, so the other fields keep their values.
    MouseSystemStages stages = mouse.GetSystemStages();
    // The fields are 16-bit: the cast keeps only the low 16 bits, and the range has to be settled
    // by the control or the caller.
    stages.*field = static_cast<uint16_t>(value);
    mouse.SetSystemStages(stages);
    // The record is already in the page at this point, and either way it reaches the profile file.
    // Pointer speed and double-click time take the second way and are not sent to the mouse.
    if (writeDevice) CommitSettings(main, mouse);
    else mouse.SaveProfile();
}

// May be null, and each caller tests it before use.
CQuandrelKeyboardDevice* CurrentKeyboard(CMainWnd& main) { return KeyPageOf(main.GetCurrentDevice()).keyboard; }

// The same for the keyboard's system record.
void EditKeyboardSystemStages(CMainWnd& main, CQuandrelKeyboardDevice& keyboard,
                              uint16_t KeyboardSystemStages::*field, int value, bool writeDevice = true) {
    // As for the mouse, the record is copied, one field changed and the whole set back before it
    // is saved or committed. Repeat delay and repeat rate are the callers that pass false for
    // writeDevice.
    KeyboardSystemStages stages = keyboard.GetSystemStages();
    stages.*field = static_cast<uint16_t>(value);
    keyboard.SetSystemStages(stages);
    if (writeDevice) CommitSettings(main, keyboard);
    else keyboard.SaveProfile();
}

// The remote positioning controls of a keyboard: a slider released shows its value beside
// it, an edit left moves its slider; either way the value goes into the record.
struct KeyboardPositionRow {
    const wchar_t* slider;
    const wchar_t* edit;
    int (CQuandrelKeyboardDevice::*sliderValue)();
    // Used after sliderValue: the released slider's value goes to the display beside it.
    void (CQuandrelKeyboardDevice::*showValue)(int);
    int (CQuandrelKeyboardDevice::*editValue)();
    // Used after editValue: the number typed goes to the slider, so that the two show the same
    // position.
    void (CQuandrelKeyboardDevice::*moveSlider)(int);
    uint16_t KeyboardSystemStages::*field;
};
using K = CQuandrelKeyboardDevice;
// Releasing "X_Horizontal_Positioning_Slider" runs sliderValue, showValue and the store into the
// field; leaving "X_Horizontal_Positioning_Edit" runs editValue, moveSlider and the same store.
// OnValueChanged searches the slider column, OnKillFocus the edit column.
constexpr KeyboardPositionRow kKeyboardPositions[] = {
    {L"X_Horizontal_Positioning_Slider", L"X_Horizontal_Positioning_Edit", &K::GetHorizontalPositioningSlider,
     &K::SetHorizontalPositioning, &K::GetHorizontalPositioningEdit, &K::SetHorizontalPositioningSlider,
     &KeyboardSystemStages::RemoteHorizontalPositioning},
    {L"Y_Vertical_Positioning_Slider", L"Y_Vertical_Positioning_Edit", &K::GetVerticalPositioningSlider,
     &K::SetVerticalPositioning, &K::GetVerticalPositioningEdit, &K::SetVerticalPositioningSlider,
     &KeyboardSystemStages::RemoteVerticalPositioning},
    {L"Y_Upward_Displacement_Slider", L"Y_Upward_Displacement_Edit", &K::GetUpwardDisplacementSlider,
     &K::SetUpwardDisplacement, &K::GetUpwardDisplacementEdit, &K::SetUpwardDisplacementSlider,
     &KeyboardSystemStages::RemoteUpwardDisplacement},
    {L"Y_Downward_Displacement_Slider", L"Y_Downward_Displacement_Edit", &K::GetDownwardDisplacementSlider,
     &K::SetDownwardDisplacement, &K::GetDownwardDisplacementEdit, &K::SetDownwardDisplacementSlider,
     &KeyboardSystemStages::RemoteDownwardDisplacement},
};

// The keyboard's flag options: the option's name, its state and its field.
struct KeyboardFlagRow {
    const wchar_t* name;
    // Read when the option reports its change, and stored as 1 or 0.
    bool (CQuandrelKeyboardDevice::*isOn)();
    uint16_t KeyboardSystemStages::*field;
};
constexpr KeyboardFlagRow kKeyboardFlags[] = {
    {L"winlockflag_option", &K::GetWinFlag, &KeyboardSystemStages::WinFlag},
    {L"wflag_option", &K::GetWFlag, &KeyboardSystemStages::WFlag},
    {L"6flag_option", &K::GetKey6Flag, &KeyboardSystemStages::Key6Flag},
};

// Whether the mouse's settings block has a record for the stage.
bool IsMouseStage(const CQuandrelMouseDevice& mouse, int stage) {
    // Stages count from 0: with room for five records, 0 to 4 pass while 5 and -1 do not. The room
    // depends on the layout of the mouse's block, so it is asked for each time and not kept as a
    // constant.
    return stage >= 0 && static_cast<size_t>(stage) < MouseStageRoom(mouse.BlockLayout());
}

// One DPI stage changed by edit (the list grown to hold it), stored and committed. A stage
// the settings block has no record for would only be written past it: nothing changes.
template <class Edit>
bool EditDpiStage(CMainWnd& main, CQuandrelMouseDevice& mouse, int stage, Edit edit) {
    // Tested before anything is copied or resized, so a refused stage leaves the record, the
    // profile and the device as they were.
    if (!IsMouseStage(mouse, stage)) {
        tolv::OutputDebugText(L"DPI stage " + std::to_wstring(stage) + L" is none of the mouse's; nothing changes");
        return false;
    }
    std::vector<DpiStage> stages = mouse.GetDpiStages();
    // Grown only as far as needed: stage 4 in a list of three makes it five long, and the new
    // entries start value-initialised until they are edited.
    if (static_cast<size_t>(stage) >= stages.size()) stages.resize(static_cast<size_t>(stage) + 1);
    // The edit gets the stage by reference and changes only what it names; setting X leaves Y and
    // the enabled flag alone.
    edit(stages[static_cast<size_t>(stage)]);
    // The list must be back in the page before the commit, which is handed only the page.
    mouse.SetDpiStages(stages);
    CommitSettings(main, mouse);
    return true;
}

// The edits of a stage record (packed: its fields are set by name, never through pointers).
auto SetStageX(int v) {
    // The value is captured by copy because the lambda runs after this function has returned and
    // its parameter is gone.
    return [v](DpiStage& s) { s.dpiX = static_cast<uint16_t>(v); };
}
auto SetStageY(int v) {
    // Sets only Y, so a mouse with separate axes keeps the X stored for the same stage.
    return [v](DpiStage& s) { s.dpiY = static_cast<uint16_t>(v); };
}
auto SetStageEnabled(bool on) {
    // The record holds a number, not a bool, so the flag is stored as exactly 1 or 0.
    return [on](DpiStage& s) { s.enabled = on ? 1 : 0; };
}

}  // namespace

// ---- "selectchanged" ----

void CMainWnd::OnSelectChanged(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const SenderName name(msg);
    // The indexed handler does not report whether it took the name, so the whole-name handler runs
    // afterwards in every case. A new name must therefore not match in both, or its setting is
    // handled twice.
    if (name.split) SelectIndexedOption(msg, name.prefix, name.number);
    SelectNamedOption(msg);
}

void CMainWnd::SelectIndexedOption(TNotifyUI& msg, const std::wstring& prefix, int n) {
    // Null when the current page is not a mouse. The branches that need a mouse test it
    // themselves, since others in the same chain serve keyboards, macros, voice or language.
    CQuandrelMouseDevice* mouse = CurrentMouse(*this);
    const bool selected = IsSelected(msg);
    // Copied before any branch runs: the list items hand their text on to the control that shows
    // the choice.
    const CDuiString text = msg.pSender->GetText();
    auto is = [&](std::wstring_view p) { return EqualsNoCase(prefix, p); };

    if (is(L"DPI_enable_check_")) {
        if (!mouse || !IsMouseStage(*mouse, n)) return;
        // The check box has already changed when this arrives, so the new state is read from the
        // page and then stored for stage n.
        const bool enabled = mouse->IsDpiStageEnabled(n);
        mouse->SetDpiStageEnabled(n, enabled);
        EditDpiStage(*this, *mouse, n, SetStageEnabled(enabled));
    } else if (is(L"DPI_select_check_")) {
        if (!mouse || !IsMouseStage(*mouse, n)) return;
        mouse->SelectDpiStage(n);
        std::vector<DpiStage> stages = mouse->GetDpiStages();
        // Selecting one stage stores the X of every stage in the list, each taken from its own
        // slider, and commits once at the end. The list is not grown here, so a slider beyond its
        // length is not stored.
        for (size_t j = 0; j < stages.size(); ++j) {
            const int v = mouse->GetDpiStageSlider(static_cast<int>(j));
            mouse->SetDpiStageSlider(static_cast<int>(j), v);
            stages[j].dpiX = static_cast<uint16_t>(v);
        }
        mouse->SetDpiStages(stages);
        CommitSettings(*this, *mouse);
    } else if (is(L"polling_rate_option_")) {
        // Mouse and keyboard pages share this option name. The number goes to ReportStageActive
        // for a mouse and to PollingRate for a keyboard, and a page that is neither stores
        // nothing.
        if (mouse) {
            mouse->SetPollingRateOption(n);
            EditMouseSystemStages(*this, *mouse, &MouseSystemStages::ReportStageActive, n);
        } else if (CQuandrelKeyboardDevice* keyboard = CurrentKeyboard(*this)) {
            keyboard->SetPollingRateOption(n);
            EditKeyboardSystemStages(*this, *keyboard, &KeyboardSystemStages::PollingRate, n);
        }
    } else if (is(L"repeat_delay_check_")) {
        // The repeat delay is the operating system's: it stays in the profile.
        if (CQuandrelKeyboardDevice* keyboard = CurrentKeyboard(*this)) {
            keyboard->SetRepeatDelayOption(n);
            EditKeyboardSystemStages(*this, *keyboard, &KeyboardSystemStages::RepeatDelay, n, false);
        }
    } else if (is(L"mode_swith_option_")) {
        // OnKeyModeSelected itself refuses numbers other than 0 and 1.
        OnKeyModeSelected(n);
    } else if (is(L"mouse_device_seting_option_")) {
        OnMouseSettingsTabSelected(n);
    } else if (is(L"shoot_gun_op_")) {
        SelectShootGun(n);
    } else if (is(L"bullet_op_")) {
        SelectShootBullet(n);
    } else if (is(L"magic_option_")) {
        OnMagicVoiceSelected(n);
    } else if (is(L"6533_eq_option_")) {
        OnEqPresetSelected(n);
    } else if (is(L"key_ComBox_check_")) {
        OnModifierChecked(n, selected);
    } else if (is(L"keyset_function_CheckBox_")) {
        OnFunctionPageChecked(n, selected);
    } else if (std::any_of(std::begin(kKeyFunctionOptionPrefixes), std::end(kKeyFunctionOptionPrefixes),
                           [&](const wchar_t* p) { return is(p); })) {
        // The option's number is not passed on; these five prefixes differ only in their names and
        // all lead to the same call.
        ApplyKeyFunction();
    } else if (is(L"macro_option_item_")) {
        // The chosen macro is made known first, so that the key function applied next can use it.
        OnMacroOptionChosen(text);
        ApplyKeyFunction();
    } else if (is(L"language_option_item_")) {
        SendMessage(WM_LANGUAGE_CHANGED, static_cast<tolv::WParam>(n), 0);
    } else if (is(L"macro_type_combo_itme_")) {
        // Without a macro panel only the display is skipped; the type chosen is still handed on
        // below.
        if (CMacroControlUI* panel = CurrentMacroPanel()) {
            panel->SetMacroTypeText(text);
            panel->SelectMacroType(n);
        }
        OnMacroTypeSelected(n);
    } else if (is(L"rate_option_item_")) {
        if (!mouse) return;
        mouse->SetRateOptionText(text);
        // The same field as the polling rate options and the rate slider write: three kinds of
        // control for one stored number.
        EditMouseSystemStages(*this, *mouse, &MouseSystemStages::ReportStageActive, n);
    } else if (is(L"stabilization_option_item_")) {
        if (!mouse) return;
        mouse->SetStabilizationOptionText(text);
        EditMouseSystemStages(*this, *mouse, &MouseSystemStages::Stabilization, n);
    } else if (is(L"LOD_option_item_")) {
        if (!mouse) return;
        mouse->SetLodOptionText(text);
        EditMouseSystemStages(*this, *mouse, &MouseSystemStages::Lod, n);
    } else if (is(L"sleep_option_item_")) {
        // Only the seven listed sleep times are stored.
        if (!mouse || n < 0 || static_cast<size_t>(n) >= SleepMinuteSteps.size()) return;
        mouse->SetSleepOptionText(text);
        // The record holds the listed time, not the item's number: item 2 stores
        // SleepMinuteSteps[2]. The sleep slider stores through the same list, so both controls
        // give equal values.
        EditMouseSystemStages(*this, *mouse, &MouseSystemStages::Sleep, SleepMinuteSteps[static_cast<size_t>(n)]);
    } else if (is(L"dpi_option_item_")) {
        if (!mouse || !IsMouseStage(*mouse, n)) return;
        mouse->SelectDpiStage(n);
        // The value display follows the newly selected stage, so it shows what that item holds.
        mouse->SetDpiValue(mouse->GetDpiItemIndex(n));
        std::vector<DpiStage> stages = mouse->GetDpiStages();
        // The list is grown to hold stage n before the loop, which then fills the new entries as
        // well: with a list of two and n = 3 it becomes four long and stages 0 to 3 are written.
        if (static_cast<size_t>(n) >= stages.size()) stages.resize(static_cast<size_t>(n) + 1);
        for (size_t j = 0; j < stages.size(); ++j) {
            // X is taken from the items for all stages, not only the selected one, so the record
            // agrees with the whole list on the page.
            stages[j].dpiX = static_cast<uint16_t>(mouse->GetDpiItemIndex(static_cast<int>(j)));
        }
        mouse->SetDpiStages(stages);
        CommitSettings(*this, *mouse);
    } else if (is(L"performance_LOD_")) {
        if (!mouse) return;
        mouse->SelectLodOption(n);
        // Lod is also written by the LOD list items and by the LOD slider; the last one used
        // counts.
        EditMouseSystemStages(*this, *mouse, &MouseSystemStages::Lod, n);
    } else {
        for (const MouseSwitchRow& row : kMouseSwitches) {
            // The row names carry no trailing underscore while the split prefix does, so it is
            // added for the comparison: "performance_ripple_control_1" matches the ripple row with
            // n = 1.
            if (!is(std::wstring(row.name) + L"_")) continue;
            if (!mouse) return;
            (mouse->*row.select)(n);
            // The number of the option is the value stored: "_0" switches off, "_1" switches on.
            EditMouseSystemStages(*this, *mouse, row.field, n);
            return;
        }
    }
}

void CMainWnd::SelectNamedOption(TNotifyUI& msg) {
    const SenderName name(msg);
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CQuandrelMouseDevice* mouse = CurrentMouse(*this);
    const bool selected = IsSelected(msg);

    // Returns before the tables are searched: a change of this check box stores nothing.
    if (name.Is(L"pointer_precision_check")) return;
    if (const MouseSwitchRow* row = FindRow(name, kMouseSwitches)) {
        // The check box carries no number, so its state is read through the row's isOn, unlike the
        // option pairs, whose number is the state.
        if (mouse) EditMouseSystemStages(*this, *mouse, row->field, (mouse->*row->isOn)() ? 1 : 0);
        return;
    }
    if (name.Is(L"xy_open")) {
        if (!mouse) return;
        // The state is read once and used for both, so the Y controls shown and the flag stored
        // cannot differ.
        const bool open = mouse->IsXyOpen();
        mouse->ShowYLayout(open);
        EditMouseSystemStages(*this, *mouse, &MouseSystemStages::XYOpen, open ? 1 : 0);
        return;
    }
    if (name.Is(L"macro_option")) return OnMacroOptionToggled(selected);
    if (const MouseListRow* row = FindRow(name, kMouseLists)) {
        // The list opens or closes with the button's selected state, and the rectangle tells it
        // where the button is.
        if (mouse) (mouse->*row->show)(selected, msg.pSender->GetPos());
        return;
    }
    if (name.Is(L"language_option")) return ShowLanguageList(selected);
    if (name.Is(L"macro_type_combo_option")) {
        if (CMacroControlUI* panel = CurrentMacroPanel()) panel->ShowMacroTypeList(selected);
        return;
    }
    if (name.Is(L"MacroNameControlItemLayout")) return OnMacroSelected();
    if (name.Is(L"ConfigNameItem")) return ApplySelectedProfile();
    if (name.Is(L"start_on_boot")) {
        // Needs a plain keyboard or mouse page that has its about panel; otherwise the check box
        // has no effect. The setting goes to the panel and not into a device record.
        if (IsKeyboardOrMouse(page) && page->GetAboutControlItem()) page->GetAboutControlItem()->ApplyStartOnBoot(selected);
        return;
    }
    if (name.IsAnyOf(L"macro_redio_delay_checkbox", L"macro_redio_customize_delay_checkbox")) {
        // The fixed delay is typed only while the custom delay is chosen.
        const bool custom = name.Is(L"macro_redio_customize_delay_checkbox");
        // The two boxes are opposites. Custom ticked enables the edit and unticked disables it;
        // for the plain delay box the state is inverted, so ticking it disables the edit.
        if (CMacroControlUI* panel = CurrentMacroPanel()) panel->EnableFixedDelayEdit(custom ? selected : !selected);
        return;
    }
    if (name.Is(L"macro_redio_checkbox")) {
        // One check box both starts and ends a recording. When it is cleared, recording is stopped
        // first, so the macros are not written while keys are still being recorded.
        if (selected) return OnMacroRecordButton();
        StopMacroRecording();
        SetDeviceSwitchEnabled(false, false);
        WriteMacrosToDevice();
        return;
    }
    if (name.Is(L"left_right_key_exchange_checkbox")) return ExchangeLeftRightKeys();
    if (name.Is(L"scrolls_page_check")) {
        // Page mode and speed are set in one call, so the current speed is handed along unchanged.
        if (mouse) mouse->SetScrollSettings(mouse->IsScrollPageMode(), mouse->GetScrollSpeed());
        return;
    }
    if (const KeyboardFlagRow* row = FindRow(name, kKeyboardFlags)) {
        if (CQuandrelKeyboardDevice* keyboard = CurrentKeyboard(*this)) {
            // The option's new state is read from the page and sent to the keyboard as well as the
            // profile, since writeDevice keeps its default.
            EditKeyboardSystemStages(*this, *keyboard, row->field, (keyboard->*row->isOn)() ? 1 : 0);
        }
        return;
    }
    if (name.Is(L"device_select")) {
        // The switch comes before the update check, so that the check finds the new device
        // current. The page and mouse pointers above were read before the switch, so nothing after
        // this call may use them.
        OnDeviceSelected();
        CheckFirmwareUpdate();
        return;
    }
    if (const FunctionTabRow* row = FindRow(name, kFunctionTabs)) {
        OnFunctionTabSelected(row->tab);
        // Only this tab moves the focus, and only if the button exists.
        if (name.Is(L"Other_Op_tab") && m_pSetBtn) m_pSetBtn->SetFocus();
        return;
    }
    if (name.Is(L"deng_FXL_check")) return OnLightDirectionChecked(1);
    if (name.Is(L"deng_FXR_check")) return OnLightDirectionChecked(0);
    if (name.Is(L"deng_7color_check")) return OnSevenColorChecked();
    if (name.Is(L"bullet_x_check")) return UpdateShootXDirection();
    if (name.Is(L"bullet_y_check")) return UpdateShootYDirection();
    if (name.Is(L"magic_enable_option")) return OnMagicVoiceToggled();
    if (name.Is(L"6533_MicIn_option")) return OnMicInMuteToggled();
    if (name.Is(L"6533_MicMoniter_option")) return OnMicMonitorMuteToggled();
    // This check box stores what the page returns for GetAudioLightInfo(1), while the two colour
    // choices below use GetAudioLightInfo(0). Both then save the profile and rebuild the page's
    // state from it.
    if (name.Is(L"deng_7audiocolor_check")) return ApplyAudioLightFromPanel();
    if (name.IsAnyOf(L"audio_BkColor_check", L"audio_FgColor_check")) return RefreshAudioLight();
}

void CMainWnd::ExchangeLeftRightKeys() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (page) {
        // The exchange changes which keys use which macros: they go to the device first, and
        // macros that do not fit leave the buttons as they are.
        if (!WriteUsedMacros()) return;
        // On a mouse the keys are swapped before the key list is filled, so the list shows the new
        // assignment. On a keyboard only the texts of the key buttons are brought up to date.
        if (auto* mouse = CurrentMouse(*this)) {
            mouse->SwapLeftRightKeys();
            mouse->FillKeyInfoList();
        } else if (auto* keyboard = CurrentKeyboard(*this)) {
            keyboard->UpdateKeyButtonTexts();
        }
    }
    // Reached with or without a page, but not after the early return for macros that could not be
    // written.
    WriteMacrosToDevice();
}

void CMainWnd::OnKeyModeSelected(int mode) {
    CQuandrelKeyboardDevice* keyboard = CurrentKeyboard(*this);
    // The two key sets are all a keyboard has; another number would select no page.
    if (!keyboard || mode < 0 || mode > 1) return;
    KeyboardSystemStages stages = keyboard->GetSystemStages();
    stages.KeyModeSwitsh = static_cast<uint16_t>(mode);
    // The mode is set and saved before the page switches, so the profile already names the new key
    // set when SwitchKeyMode runs. Nothing is committed to the device from here.
    keyboard->SetSystemStages(stages);
    keyboard->SaveProfile();
    keyboard->SwitchKeyMode(mode);
    // Marks and the key panel belong to the key selected in the former set, so they go once the
    // new one is shown.
    keyboard->ClearKeyMarks();
    keyboard->ShowKeySetPanel(false);
}

// ---- "valuechanged" ----

void CMainWnd::OnValueChanged(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const SenderName name(msg);
    CQuandrelMouseDevice* mouse = CurrentMouse(*this);

    if (name.HasPrefix(L"DPI_slider_")) {
        if (!mouse) return;
        const int n = name.number;
        // The number comes from the control's name; the stage test that follows keeps one without
        // a record from changing the page or the list.
        const int v = mouse->GetDpiStageSlider(n);
        if (!IsMouseStage(*mouse, n)) return;
        mouse->SetDpiStageSlider(n, v);
        EditDpiStage(*this, *mouse, n, SetStageX(v));
        return;
    }
    // Returns at once because no whole name below can match an equalizer band.
    if (name.HasPrefix(L"6533_eq_hz_slider_")) return OnEqBandChanged(name.number);

    if (name.Is(L"pointer_speed_slider")) {
        // The false keeps this in the profile: no settings block is sent when the pointer speed
        // changes.
        if (mouse) EditMouseSystemStages(*this, *mouse, &MouseSystemStages::MouseSpeed, mouse->GetPointerSpeed(), false);
    } else if (name.Is(L"DPI_value_slider")) {
        if (!mouse) return;
        const int v = mouse->GetDpiValueSlider();
        // The slider belongs to whichever stage is selected: its text and the value display are
        // updated first, then its X is stored. EditDpiStage refuses an index without a record.
        const int i = mouse->GetSelectedDpiItem();
        mouse->SetDpiItemText(i, v);
        mouse->SetDpiValue(v);
        EditDpiStage(*this, *mouse, i, SetStageX(v));
    } else if (name.Is(L"lod_slider")) {
        if (!mouse) return;
        const int v = mouse->GetLodSlider();
        mouse->SetLodCountText(v);
        EditMouseSystemStages(*this, *mouse, &MouseSystemStages::Lod, v);
    } else if (name.Is(L"DPI_y_value_slider")) {
        if (!mouse) return;
        const int v = mouse->GetDpiYValueSlider();
        mouse->SetDpiYValue(v);
        // Changes Y of the selected stage only. The X slider above changes X only, so the two can
        // be moved in either order.
        EditDpiStage(*this, *mouse, mouse->GetSelectedDpiItem(), SetStageY(v));
    } else if (name.Is(L"rate_value_slider")) {
        if (!mouse) return;
        const int v = mouse->GetRateSlider();
        // The position read is set again and then stored as it is, with no list of values between
        // slider and record.
        mouse->SetRateSlider(v);
        EditMouseSystemStages(*this, *mouse, &MouseSystemStages::ReportStageActive, v);
    } else if (name.Is(L"stabilization_value_slider")) {
        if (!mouse) return;
        const int v = mouse->GetStabilizationSlider();
        mouse->SetStabilizationSlider(v);
        EditMouseSystemStages(*this, *mouse, &MouseSystemStages::Stabilization, v);
    } else if (name.Is(L"sleep_value_slider")) {
        if (!mouse) return;
        const int v = mouse->GetSleepSlider();
        // A position past the seven sleep times stores nothing.
        if (v < 0 || static_cast<size_t>(v) >= SleepMinuteSteps.size()) return;
        mouse->SetSleepSlider(v);
        // The slider's position is an index: position 3 stores SleepMinuteSteps[3], not 3.
        EditMouseSystemStages(*this, *mouse, &MouseSystemStages::Sleep, SleepMinuteSteps[static_cast<size_t>(v)]);
    } else if (name.Is(L"scroll_speed_slider")) {
        // The first argument is the page mode, as the scrolls_page_check handler shows: moving the
        // speed slider chooses scrolling by speed, not by page.
        if (mouse) mouse->SetScrollSettings(false, mouse->GetScrollSpeed());
    } else if (name.Is(L"double_click_slider")) {
        if (mouse) {
            EditMouseSystemStages(*this, *mouse, &MouseSystemStages::DoubleClickTime, mouse->GetDoubleClickSpeed(), false);
        }
    } else if (name.Is(L"repeat_rate_slider")) {
        if (CQuandrelKeyboardDevice* keyboard = CurrentKeyboard(*this)) {
            EditKeyboardSystemStages(*this, *keyboard, &KeyboardSystemStages::Repeat, keyboard->GetRepeatRate(), false);
        }
    } else if (const KeyboardPositionRow* row = FindRow(name, kKeyboardPositions, &KeyboardPositionRow::slider)) {
        if (CQuandrelKeyboardDevice* keyboard = CurrentKeyboard(*this)) {
            const int v = (keyboard->*row->sliderValue)();
            (keyboard->*row->showValue)(v);
            // Committed to the device on release; while the slider is dragged, OnMoveValueChanged
            // does nothing for it.
            EditKeyboardSystemStages(*this, *keyboard, row->field, v);
        }
    } else if (name.Is(L"deng_light_slider")) {
        OnLightBrightnessChanged();
    } else if (name.Is(L"deng_speed_slider")) {
        OnLightSpeedChanged();
    } else if (name.Is(L"6533_MicIn_slider")) {
        OnMicInVolumeChanged();
    } else if (name.Is(L"6533_MicMoniter_slider")) {
        OnMicMonitorVolumeChanged();
    } else if (name.IsAnyOf(L"R_light_slider", L"G_light_slider", L"B_light_slider")) {
        // The name is already known to be one of the three, so whatever is neither red nor green
        // is blue, channel 2.
        const int channel = name.Is(L"R_light_slider") ? 0 : name.Is(L"G_light_slider") ? 1 : 2;
        SendMusicColourChannel(channel, ValueOf(msg.pSender));
    }
}

void CMainWnd::SendMusicColourChannel(int channel, int value) {
    // Both tables are indexed by channel without a test, so it must be 0, 1 or 2; the one caller
    // here passes nothing else.
    static constexpr const wchar_t* kLabels[] = {L"R_light_label", L"G_light_label", L"B_light_label"};
    static constexpr const wchar_t* kFormats[] = {L"R %d", L"G %d", L"B %d"};
    // Without the program's window or the registered message nothing is sent, but the label is
    // still updated.
    if (m_hAudioCapture != tolv::kNullHwnd && RegisteredIds().WM_AUDIO_HELPER_CMD_MSG != 0) {
        // An outside program: one that hangs must not hold the UI.
        tolv::LResult result = 0;
        // The channel is added to the red command: blue, channel 2, is sent as 6 + 2 = 8, with the
        // slider's value in lParam. A failed or timed-out send is ignored, so the label shows the
        // slider's value in any case.
        tolv::SendMessageTimeout(m_hAudioCapture, RegisteredIds().WM_AUDIO_HELPER_CMD_MSG,
                                 kAudioHelperRed + static_cast<tolv::WParam>(channel), value, tolv::SMTO_BLOCK,
                                 kAudioHelperTimeoutMs, &result);
    }
    if (CControlUI* label = m_pm.FindControl(kLabels[channel])) {
        label->SetText(tolv::ui::StrFormat(kFormats[channel], value));
    }
}

// ---- "movevaluechanged": what the page shows while a slider is dragged ----

void CMainWnd::OnMoveValueChanged(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const SenderName name(msg);
    CQuandrelMouseDevice* mouse = CurrentMouse(*this);
    if (name.HasPrefix(L"mirel_DPI_slider_")) {
        // Slider and edit are paired by their number: "mirel_DPI_slider_2" writes into
        // "mirel_DPI_edit_2". This stands before the mouse test below, so it works without a
        // current mouse page.
        if (CControlUI* edit = m_pm.FindControl((L"mirel_DPI_edit_" + std::to_wstring(name.number)).c_str())) {
            edit->SetText(std::to_wstring(ValueOf(msg.pSender)));
        }
    } else if (name.HasPrefix(L"DPI_slider_")) {
        // Only the display follows the drag. The stage is stored when the slider is released and
        // OnValueChanged runs, which spares the device a commit for every step.
        if (mouse) mouse->SetDpiStageSlider(name.number, mouse->GetDpiStageSlider(name.number));
    }
    if (!mouse) return;
    if (name.Is(L"lod_slider")) {
        mouse->SetLodCountText(mouse->GetLodSlider());
    } else if (name.Is(L"DPI_value_slider")) {
        const int v = mouse->GetDpiValueSlider();
        // Shows the same two texts as the release of this slider, but stores nothing.
        mouse->SetDpiItemText(mouse->GetSelectedDpiItem(), v);
        mouse->SetDpiValue(v);
    } else if (name.Is(L"DPI_y_value_slider")) {
        mouse->SetDpiYValue(mouse->GetDpiYValueSlider());
    }
}

// ---- "killfocus" ----

void CMainWnd::OnKillFocus(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const SenderName name(msg);
    CQuandrelMouseDevice* mouse = CurrentMouse(*this);

    if (name.HasPrefix(L"mirel_DPI_edit_")) {
        const int v = std::clamp(ParseLeadingInt(msg.pSender->GetText()), kMirelDpiMin, kMirelDpiMax);
        // The clamped number is written back, so the edit shows the value the slider is given, not
        // what was typed.
        msg.pSender->SetText(std::to_wstring(v));
        auto* slider = dynamic_cast<CProgressUI*>(
            m_pm.FindControl((L"mirel_DPI_slider_" + std::to_wstring(name.number)).c_str()));
        // The slider may be missing: the cast of a null control is null too, and only the edit is
        // corrected then.
        if (slider) slider->SetValue(v);
    } else if (name.HasPrefix(L"DPI_edit_")) {
        if (mouse && IsMouseStage(*mouse, name.number)) {
            // The value is read through the page, then moves the stage's slider and becomes its X,
            // so edit, slider and record agree.
            const int v = mouse->GetDpiStageEditIndex(name.number);
            mouse->SetDpiStageSlider(name.number, v);
            EditDpiStage(*this, *mouse, name.number, SetStageX(v));
        }
    }

    if (name.Is(L"deng_edit_R")) {
        OnLightRedEdited();
    } else if (name.Is(L"macro_fixed_time_edit")) {
        const CDuiString typed = msg.pSender->GetText();
        // An empty edit and a typed 5 both become 10, 250 stays, and anything above the maximum
        // becomes the maximum. Only the edit's text is corrected here; nothing is saved.
        const int v = typed.empty() ? kFixedDelayMin
                                    : std::clamp(ParseLeadingInt(typed), kFixedDelayMin, kFixedDelayMax);
        msg.pSender->SetText(std::to_wstring(v));
    } else if (name.Is(L"macro_name_edit")) {
        // The macro is known by the Tag two levels above the edit. OnTextChanged finds it in the
        // same way, so the layout around the edit must keep that depth.
        OnRenameMacro(AncestorTag(msg.pSender, 2));
    } else if (name.Is(L"DPI_value_edit")) {
        if (!mouse) return;
        const int v = mouse->GetDpiValueEditIndex();
        // The typed value belongs to the selected stage. Display and item text are set first, then
        // X is stored, as when the matching slider is released.
        const int i = mouse->GetSelectedDpiItem();
        mouse->SetDpiValue(v);
        mouse->SetDpiItemText(i, v);
        EditDpiStage(*this, *mouse, i, SetStageX(v));
    } else if (name.Is(L"DPI_y_value_edit")) {
        if (!mouse) return;
        const int v = mouse->GetDpiYValueEditIndex();
        mouse->SetDpiYValue(v);
        EditDpiStage(*this, *mouse, mouse->GetSelectedDpiItem(), SetStageY(v));
    } else if (const KeyboardPositionRow* row = FindRow(name, kKeyboardPositions, &KeyboardPositionRow::edit)) {
        if (CQuandrelKeyboardDevice* keyboard = CurrentKeyboard(*this)) {
            const int v = (keyboard->*row->editValue)();
            (keyboard->*row->moveSlider)(v);
            EditKeyboardSystemStages(*this, *keyboard, row->field, v);
        }
    } else if (name.Is(L"deng_edit_G")) {
        OnLightGreenEdited();
    } else if (name.Is(L"deng_edit_B")) {
        OnLightBlueEdited();
    } else if (name.IsAnyOf(L"deng_audioedit_R", L"deng_audioedit_G", L"deng_audioedit_B")) {
        // The channel numbers are those ApplyAudioChannelEdit expects: 0 red, 1 green, 2 blue.
        ApplyAudioChannelEdit(name.Is(L"deng_audioedit_R") ? 0 : name.Is(L"deng_audioedit_G") ? 1 : 2);
    } else if (name.Is(L"keyset_keyboard_text_edit")) {
        // Capture ends with the edit's focus, before the key it took is applied.
        SendMessage(WM_HOOK_CONTROL, 0, 0);
        ApplyKeyFunction();
    } else if (name.IsAnyOf(L"bullet_x_eidt", L"bullet_y_eidt", L"bullet_delay_eidt")) {
        SaveShootBullet();
    } else if (name.Is(L"macro_delay")) {
        SaveCurrentMacro();
    }

    // Outside the chain above, because these edits need nothing but the key function applied
    // again.
    if (IsOneOf(name, kKeyFunctionEdits)) ApplyKeyFunction();
}

// ---- "itemselect" ----

void CMainWnd::OnItemSelect(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const SenderName name(msg);
    if (name.Is(L"device_profile_combo")) {
        // Armed again by every choice: only the last one within the delay is applied.
        tolv::SetTimer(GetHWND(), TIMER_ID_PROFILE_APPLY, PROFILE_APPLY_DELAY_MS);
    } else if (name.Is(L"light_combo_modeSelect")) {
        OnLightModeSelected();
    } else if (name.Is(L"light_combo_custommodeSelect")) {
        OnCustomLightSelected();
    } else if (name.Is(L"keyset_function_combo")) {
        // This combo is also in kKeyFunctionCombos, so two steps run: its own handler here first,
        // then ApplyKeyFunction at the end. The same holds for keyset_macro_over_combo.
        OnKeyFunctionComboSelected();
    } else if (name.Is(L"keyset_macro_over_combo")) {
        OnMacroOverComboSelected();
    } else if (name.Is(L"custom_eq_name_combo")) {
        OnCustomEqSelected();
    } else if (name.Is(L"light_combo_QRLXmodeSelect")) {
        OnQRLXModeSelected();
    } else if (name.Is(L"light_combo_audiomodeSelect")) {
        // Choosing a music mode takes the same way as the colourful check box: the record is
        // stored, saved and reloaded.
        ApplyAudioLightFromPanel();
    }
    // Must stay after the chain, so that a combo's own handler has run before the key function is
    // applied.
    if (IsOneOf(name, kKeyFunctionCombos)) ApplyKeyFunction();
}

// ---- "textchanged" ----

void CMainWnd::OnTextChanged(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const SenderName name(msg);
    if (!name.Is(L"macro_name_edit")) return;
    // The pattern works on bytes. Its characters are all ASCII, and in UTF-8 the bytes of other
    // characters are 0x80 and above, so a letter such as é cannot match by accident.
    const std::string typed = DuiStringToUtf8(msg.pSender->GetText());
    // A name without forbidden characters needs nothing here; it is taken over when the edit loses
    // the focus, through OnRenameMacro.
    if (!std::regex_search(typed, ForbiddenMacroNameCharacters())) return;
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    if (CMacroControlUI* panel = CurrentMacroPanel()) {
        // The Tag two levels up is turned into the macro's index, so the name is put back in the
        // row being edited, which need not be the selected one.
        panel->RevertMacroName(panel->FindMacroIndexByTag(AncestorTag(msg.pSender, 2)));
    }
    // Shown for a refused name even when there is no macro panel to put the old name back in.
    ShowMessageLayer(L"message_text_31", true);
}

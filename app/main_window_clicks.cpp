// The main window's handlers of user actions recognised by the sender's control name: the
// click table in its three stages, hover and leave of the drop-down lists and action rows,
// item activation, focus, selection end and colour changes; the settings commit that ends
// every change of a stored device setting, and the message layer.
#include <optional>
#include <string>
#include <string_view>

#include "app/key_page.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "catalogue/hid_device_id.h"
#include "core/diagnostics.h"
#include "core/quandrel_usb_device.h"
#include "core/text_util.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_control.h"
#include "panels/config_control.h"
#include "platform/base/clock.h"
#include "platform/base/process_start.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

using namespace tolv::ui;

namespace {

// The lift-off distance slider's range and the highest light zone of a mouse.
constexpr int LOD_MIN = 0;
// Both ends are allowed values: stepLod refuses a result below 0 or above 10, so a plus click at
// 10 gives 11 and changes nothing.
constexpr int LOD_MAX = 10;
constexpr int LIGHT_ZONE_MIN = 0;
// Inclusive as well, so the zones run from 0 to 60; stepZone refuses -1 and 61 instead of wrapping
// round.
constexpr int LIGHT_ZONE_MAX = 60;
// Hook mode of the insert button: record after the selected row.
constexpr int INSERT_HOOK_MODE = HOOK_MODE_KBMACROLATER;
// The delay modes are the first argument of StartMacroRecording. The insert button takes the
// custom one when the macro panel has its custom delay ticked, and the recorded one otherwise,
// including when there is no panel.
constexpr int DELAY_MODE_RECORDED = 1;
constexpr int DELAY_MODE_CUSTOM = 2;

// The label shows the state just entered, not the one a further click would bring: this text goes
// with a nonzero m_nLightControl, the other with 0.
constexpr const wchar_t* LIGHT_CONTROL_ON_TEXT = L"控制灯光";
constexpr const wchar_t* LIGHT_CONTROL_OFF_TEXT = L"不控制灯光";

// Control names are compared without regard to case. A few branches late in OnClick use == instead
// and therefore need the exact spelling.
bool Named(std::wstring_view name, std::wstring_view wanted) { return EqualsNoCase(name, wanted); }

// Null when the control, its parent or the parent's parent is missing, so callers can pass the
// result straight to TagOf or a dynamic_cast.
CControlUI* Grandparent(CControlUI* c) { return c && c->GetParent() ? c->GetParent()->GetParent() : nullptr; }
// A missing control yields 0, which a handler cannot tell from a control that really carries tag
// 0.
uintptr_t TagOf(const CControlUI* c) { return c ? c->GetTag() : 0; }

// The drop-down list whose hover flag an indexed name's prefix selects.
struct HoverPrefix {
    // Kept with its trailing underscore, because it is compared with the prefix as
    // SplitIndexedName hands it back, not with the whole control name.
    const wchar_t* prefix;
    DropDownList list;
};
// The number after the prefix plays no part in hovering: all the items of one list drive the same
// flag. A new list needs a row here for its items and rows in kHoverNames for its button and
// layout.
constexpr HoverPrefix kHoverPrefixes[] = {
    {L"rate_option_item_", DropDownList::RateOptions},
    {L"stabilization_option_item_", DropDownList::StabilizationOptions},
    {L"LOD_option_item_", DropDownList::LodOptions},
    {L"sleep_option_item_", DropDownList::SleepOptions},
    {L"language_option_item_", DropDownList::Language},
    {L"macro_type_combo_itme_", DropDownList::MacroType},
};

// The whole names of the lists and their buttons; leaveOnly rows set the flag on leave only.
struct HoverName {
    const wchar_t* name;
    DropDownList list;
    bool leaveOnly;
};
// The buttons of the configuration menu stand beside the menu's own layout so that moving the
// pointer from the layout onto a button sets the same flag again. Without those rows the menu
// would count as left while the pointer is still on one of its buttons.
constexpr HoverName kHoverNames[] = {
    {L"rate_option", DropDownList::RateOptions, false},
    {L"rate_option_list_layout", DropDownList::RateOptions, false},
    {L"stabilization_option", DropDownList::StabilizationOptions, false},
    {L"stabilization_option_list_layout", DropDownList::StabilizationOptions, false},
    {L"LOD_option", DropDownList::LodOptions, false},
    {L"LOD_option_list_layout", DropDownList::LodOptions, false},
    {L"sleep_option", DropDownList::SleepOptions, false},
    {L"sleep_option_list_layout", DropDownList::SleepOptions, false},
    {L"language_option", DropDownList::Language, false},
    {L"language_option_list_layout", DropDownList::Language, false},
    {L"VScrollBar", DropDownList::Language, false},
    {L"macro_type_combo_option", DropDownList::MacroType, false},
    {L"macro_type_combo_box", DropDownList::MacroType, false},
    {L"language_option_list_item_layout", DropDownList::Language, true},
    {L"config_operation_menu_layout", DropDownList::ConfigMenu, false},
    {L"rename_config_btn", DropDownList::ConfigMenu, false},
    {L"export_config_btn", DropDownList::ConfigMenu, false},
    {L"sub_config_btn", DropDownList::ConfigMenu, false},
};

// The parts of an action row: the row itself, and the three controls inside its layout.
constexpr const wchar_t* ACTION_ROW_NAME = L"MacroActionControlItemLayout";
// These controls sit one level deeper than the row layout, which is why ActionRowOf climbs two
// parents for them and one for the layout itself.
constexpr const wchar_t* kActionRowParts[] = {L"macro_action_key_text", L"macro_action_ico", L"macro_action_delay_text"};

// The action row a click or hover on one of its parts stands for, or null when the sender is
// none of them.
CControlUI* ActionRowOf(CControlUI* sender, std::wstring_view name) {
    // The tag that identifies an action is on the layout's parent, not on the layout. For a part,
    // two steps up lead through the layout to that same control, so a click anywhere in the row
    // gives one tag.
    if (Named(name, ACTION_ROW_NAME)) return sender->GetParent();
    for (const wchar_t* part : kActionRowParts) {
        if (Named(name, part)) return Grandparent(sender);
    }
    return nullptr;
}

}  // namespace

// The page needs the screen size along with the stored settings. The page's result is passed back,
// though the step handlers in OnClick do not use it.
int CMainWnd::CommitDeviceSettings(CQuandrelUSBDevice& page) { return page.CommitSettings(m_szScreen.cx, m_szScreen.cy); }

// Hiding changes visibility alone: the text is ignored and the focus stays where it is, so callers
// that close the layer can pass an empty string.
void CMainWnd::ShowMessageLayer(const CDuiString& text, bool show) {
    CControlUI* layer = m_pm.FindControl(L"msg_bos_layout");
    if (!layer) return;
    layer->SetVisible(show);
    if (!show) return;
    // A field being edited commits before the message covers it.
    if (m_pSetBtn) m_pSetBtn->SetFocus();
    if (CControlUI* label = m_pm.FindControl(L"MessageText")) {
        // Callers pass resource names such as message_text_33 instead of finished wording, so the
        // label is told to treat its text as a resource.
        label->SetResourceText(true);
        label->SetText(text);
    }
}

void CMainWnd::OpenOnScreenKeyboard() {
    // The keyboard's window is looked up by class alone, with any title. If one is already open,
    // no second copy is started.
    if (tolv::FindWindow(L"OSKMainClass", std::nullopt) != tolv::kNullHwnd) return;
    // From the system folder by its full path, never by bare name.
    const uint32_t status = tolv::StartProgram(tolv::GetSystemFolder() + L"osk.exe");
    // A nonzero status means the start failed. It goes to the log and the user sees no message.
    if (status != 0) WriteLog("on-screen keyboard not started: " + std::to_string(status));
}

// A click runs through three stages in order, and a match in one does not end the handler unless
// its branch returns. The close, minimise, maximise and restore buttons return at once, while the
// other first-stage branches carry on to the later tables. A name added to two stages would
// therefore act twice.
void CMainWnd::OnClick(TNotifyUI& msg) {
    CControlUI* sender = msg.pSender;
    if (!sender) return;
    const CDuiString name = sender->GetName();
    CQuandrelUSBDevice* page = GetCurrentDevice();
    // Null for a keyboard page as well as for no page at all, so the distance and light zone steps
    // do nothing unless a mouse is current.
    auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(page);

    // ---- Stage 1: whole names; the window buttons by their references ----
    auto stepLod = [&](int delta) {
        if (!mouse) return;
        const int v = mouse->GetLodSlider() + delta;
        // The check comes before any change, so a step past the end leaves slider, stages and
        // device untouched.
        if (v < LOD_MIN || v > LOD_MAX) return;
        mouse->SetLodSlider(v);
        // The stages are read, one field is changed and the whole set is put back, so the other
        // settings keep their values. The commit must come last because it works on what the page
        // holds by then.
        MouseSystemStages stages = mouse->GetSystemStages();
        stages.Lod = static_cast<uint16_t>(v);
        mouse->SetSystemStages(stages);
        CommitDeviceSettings(*mouse);
    };
    // The window is hidden before the slower clean-up, and power polling is paused on the pages of
    // both lists, not just the current one. Close comes last, and the return keeps the later
    // stages from running on a closing window.
    if (Named(name, L"closebtn")) {
        CloseChildWindows();
        ShowWindow(false);
        for (const auto* list : {&m_mousePages, &m_keyboardPages}) {
            for (CQuandrelUSBDevice* p : *list) p->PausePowerPolling(true);
        }
        // Taking the focus away lets a field still being edited commit before the window goes.
        if (m_pSetBtn) m_pSetBtn->SetFocus();
        Close(0);
        return;
    } else if (Named(name, L"nodevice_ok_btn")) {
        ShowWindow(false);
    } else if (Named(name, L"confirm_btn") || Named(name, L"closetipbtn")) {
        ShowMessageLayer(L"", false);
    } else if (Named(name, L"performance_LOD_add_btn")) {
        stepLod(+1);
    } else if (Named(name, L"performance_LOD_delect_btn")) {
        stepLod(-1);
    } else if (Named(name, L"check_firmware_update") || Named(name, L"check_dongle_update")) {
        // A result of 0 brings up the message; any other result shows nothing here.
        if (CheckFirmwareUpdate() == 0) ShowMessageLayer(L"message_text_33", true);
    } else if (Named(name, L"keyset_mousefire_confirm_btn")) {
        ApplyKeyFunction();
    } else if (Named(name, L"config_menu_btn")) {
        // The button lies two levels below its profile row. The row's index is stored before the
        // menu opens, so that the menu knows which profile it belongs to. A second click hides the
        // menu again, and the button's rectangle tells it where to appear.
        CControlUI* row = Grandparent(sender);
        CConfigControlUI* config = page ? page->GetConfigControlItem() : nullptr;
        if (config) {
            config->SetMenuProfileIndex(config->GetProfileItemIndex(row));
            config->ShowOperationMenu(!config->IsOperationMenuVisible(), sender->GetPos());
        }
    } else if (Named(name, L"device_set_btn")) {
        ShowDeviceSwitch(true);
    } else if (Named(name, L"returnbtn")) {
        // The button goes back one level at a time: with the key panel open it closes just that
        // panel, and the return flag and child windows are left for the next click.
        if (page && page->IsKeySetPanelVisible()) {
            if (const KeyPage keys = KeyPageOf(page)) keys.CloseKeySelection();
        } else if (page) {
            WriteLog("returnbtn");
            WriteReturnFlag(1);
            CloseChildWindows();
        }
    } else if (Named(name, L"control_light_status")) {
        // The new state is stored first, then broadcast, shown on the label and passed to the
        // devices, so all three steps use the same value. Any nonzero state turns into 0.
        m_nLightControl = m_nLightControl == 0 ? 1 : 0;
        tolv::BroadcastMessage(RegisteredIds().WM_APP_STARTED_MSG, 1, m_nLightControl);
        if (CControlUI* status = m_pm.FindControl(L"control_light_status")) {
            status->SetText(m_nLightControl ? LIGHT_CONTROL_ON_TEXT : LIGHT_CONTROL_OFF_TEXT);
        }
        SetLightControlAll(m_nLightControl);
    } else if (sender == m_pMinBtn) {
        // The window buttons are matched by pointer, not by name. The sender is known to be
        // non-null here, so a button missing from the skin, held as null, can never match. The
        // focus moves first so that an open edit commits before the window is minimised.
        if (m_pSetBtn) m_pSetBtn->SetFocus();
        SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_MINIMIZE, 0);
        return;
    } else if (sender == m_pMaxBtn) {
        SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_MAXIMIZE, 0);
        return;
    } else if (sender == m_pRestoreBtn) {
        SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_RESTORE, 0);
        return;
    } else if (sender == m_pSkinBtn) {
        OpenSkinFrame(m_pSkinBtn);
    }

    // ---- Stage 2: indexed names, the number passed on ----
    std::wstring prefix;
    int n = 0;
    // A name such as key_12 is split into the prefix key_ and the number 12, which the handler
    // receives as its index. The index is not range-checked here, so each handler has to cope with
    // a number it does not know.
    if (SplitIndexedName(name, prefix, n)) {
        if (Named(prefix, L"key_")) OnDeviceKeyClicked(n);
        else if (Named(prefix, L"light_")) {
            // The keyboard's per-key colours; the page checks the position against its LEDs.
            if (page && page->GetDeviceKind() == DEVICE_KIND_KEYBOARD) page->SetCustomLedColor(n);
        }
        else if (Named(prefix, L"quay_")) OnQuayZoneClicked(n);
        else if (Named(prefix, L"color_option_")) OnLightColorOptionClicked(n);
        else if (Named(prefix, L"audiocolor_option_")) ApplyAudioOptionColour(n);
        else if (Named(prefix, L"windowdeviceset_")) StartControlPanelThread(n);
        else if (Named(prefix, L"DPI_color_option_")) OpenColorWindow(n);
    }

    // ---- Stage 3: whole names again ----
    using Action = void (CMainWnd::*)();
    // An action takes no arguments, so a button whose handler needs the sender, the message or the
    // page has its own branch after the table.
    struct Row {
        const wchar_t* name;
        Action action;
        bool marksEditPending;  // then the device switch waits for the write-back
    };
    // The first matching row ends the click, so a name listed here never reaches the branches
    // below the table.
    static constexpr Row kRows[] = {
        {L"default_btn", &CMainWnd::OnResetProfile, false},
        {L"add_config_btn", &CMainWnd::OnAddProfile, false},
        {L"sub_config_btn", &CMainWnd::OnDeleteProfile, false},
        {L"export_config_btn", &CMainWnd::OnExportProfile, false},
        {L"import_config_btn", &CMainWnd::OnImportProfile, false},
        {L"device_copy_btn", &CMainWnd::OnDuplicateProfile, false},
        {L"device_reset_btn", &CMainWnd::OnResetSelectedProfile, false},
        {L"rename_config_btn", &CMainWnd::OnRenameProfile, false},
        {L"key_butt_keysave", &CMainWnd::ApplyKeyFunction, false},
        {L"key_butt_keydefalut", &CMainWnd::OnRestoreDefaultKey, false},
        {L"reset_allbutton_btn", &CMainWnd::OnResetAllKeys, false},
        {L"key_butt_keycancel", &CMainWnd::OnCancelKeyEdit, false},
        {L"key_butt_prosave", &CMainWnd::WriteMacrosToDevice, false},
        {L"macro_btn_starredio", &CMainWnd::OnMacroRecordButton, false},
        {L"macro_btn_stopredio", &CMainWnd::StopMacroRecording, true},
        {L"macro_btn_name_add", &CMainWnd::OnAddMacro, false},
        {L"macro_btn_save", &CMainWnd::SaveCurrentMacro, false},
        {L"macro_btn_cancel", &CMainWnd::ReloadCurrentMacro, false},
        {L"macro_btn_export", &CMainWnd::OnExportMacro, false},
        {L"macro_btn_import", &CMainWnd::OnImportMacro, false},
        {L"macro_btn_up", &CMainWnd::OnMoveActionUp, true},
        {L"macro_btn_down", &CMainWnd::OnMoveActionDown, true},
        {L"macro_btn_uptop", &CMainWnd::OnMoveActionToTop, true},
        {L"macro_btn_downbottom", &CMainWnd::OnMoveActionToBottom, true},
        {L"macro_btn_delete", &CMainWnd::OnDeleteAction, true},
        {L"shootdate_reset_btn", &CMainWnd::ResetShootGun, false},
        {L"shootdate_import_btn", &CMainWnd::OnImportShootData, false},
        {L"shootdate_export_btn", &CMainWnd::OnExportShootData, false},
        {L"deng_same_mode", &CMainWnd::ApplyLightToAllDevices, false},
        {L"hs_EQ_btn_save", &CMainWnd::OnSaveCustomEq, false},
        {L"hs_EQ_btn_delete", &CMainWnd::OnDeleteCustomEq, false},
        {L"device_select_prev", &CMainWnd::SelectPrevDevice, false},
        {L"device_select_next", &CMainWnd::SelectNextDevice, false},
        {L"Close_bkColor_btn", &CMainWnd::ClearAudioBackground, false},
        {L"music_setting_btn", &CMainWnd::OpenMusicWindow, false},
    };
    for (const Row& row : kRows) {
        if (!Named(name, row.name)) continue;
        (this->*row.action)();
        // The switch is disabled after the action has run, so it also stays disabled if the action
        // itself enabled it.
        if (row.marksEditPending) SetDeviceSwitchEnabled(false, false);
        return;
    }

    auto stepZone = [&](int delta) {
        if (!mouse) return;
        MouseSystemStages stages = mouse->GetSystemStages();
        // The step starts from the zone selected on the page. At 60 a plus click gives 61, which
        // the next line refuses before anything is selected or written.
        const int z = mouse->GetSelectedLightZone() + delta;
        if (z < LIGHT_ZONE_MIN || z > LIGHT_ZONE_MAX) return;
        mouse->SelectLightZone(z);
        stages.MouseQuay = static_cast<uint16_t>(z);
        mouse->SetSystemStages(stages);
        // Selecting the zone updates the page, but the stored setting reaches the device through
        // this commit, after the changed stages have been put back.
        CommitDeviceSettings(*mouse);
    };
    if (Named(name, L"shootdate_save_btn")) {
        WriteShootDataToDevice();
    } else if (Named(name, L"reset_repeat_btn")) {
        // The keyboard's repeat test starts afresh.
        if (const KeyPage keys = KeyPageOf(page); keys.keyboard) keys.keyboard->ClearRepeatTestInput();
    } else if (Named(name, L"quay_del_btn")) {
        stepZone(-1);
    } else if (Named(name, L"quay_add_btn")) {
        stepZone(+1);
    } else if (Named(name, L"macro_btn_name_sub")) {
        // The delete button sits two levels below its macro row, whose tag tells the handler which
        // macro to remove.
        OnDeleteMacro(TagOf(Grandparent(sender)));
    } else if (Named(name, L"macro_name_edit")) {
        if (auto* row = dynamic_cast<CMacroNameControlUI*>(Grandparent(sender))) row->SetSelected(true);
    } else if (Named(name, L"macro_btn_name_edit")) {
        // The cast gives null when the button is not inside a macro row, and the click then ends
        // without touching any edit.
        auto* row = dynamic_cast<CMacroNameControlUI*>(Grandparent(sender));
        CEditUI* edit = row ? row->GetNameEdit() : nullptr;
        if (!edit) return;
        // The style follows the row's selection, so the edit matches the look of the row it opens
        // in.
        edit->SetAttribute(L"style", row->IsSelected() ? L"macro_edit_select_style" : L"macro_edit_normal_style");
        edit->SetFocus();
        // The edit goes into editing as if the user had clicked into it.
        TEventUI event;
        event.Type = UIEVENT_STARTEDIT;
        event.pSender = edit;
        event.dwTimestamp = tolv::GetTickCount();
        event.ptMouse = msg.ptMouse;
        event.wParam = msg.wParam;
        event.lParam = msg.lParam;
        // The event is handed straight to the edit, with the position and parameters of the
        // original click. Focus has been set beforehand, so typing goes to this field once editing
        // starts.
        edit->Event(event);
    } else if (Named(name, L"macro_btn_deleteall")) {
        // Nothing is cleared unless the box returns nonzero. After that the actions are emptied
        // first, so the write that ends the branch sends the emptied list, and the device switch
        // is already disabled when the write begins.
        if (ShowMessageBox(GetHWND(), L"", L"message_text_39", GetWindowDpi(), true, MSGBOX_BUTTONS_CONFIRM_CANCEL) != 0) {
            OnClearActions();
            SetDeviceSwitchEnabled(false, false);
            WriteMacrosToDevice();
        }
    } else if (Named(name, L"macro_btn_revoke")) {
        // Removing and saving need a macro panel, while the write below runs with or without one.
        if (CMacroControlUI* panel = CurrentMacroPanel()) {
            panel->RemoveActionBeforeSelection();
            SaveCurrentMacro();
        }
        WriteMacrosToDevice();
    } else if (Named(name, L"macro_btn_insert")) {
        if (!page) return;
        CMacroControlUI* panel = CurrentMacroPanel();
        // With the box ticked, recording starts in delay mode 2, otherwise in mode 1. The hook
        // mode is what makes this button add after the selected row instead of starting like the
        // ordinary record button.
        StartMacroRecording(panel && panel->IsCustomDelayChecked() ? DELAY_MODE_CUSTOM : DELAY_MODE_RECORDED,
                            INSERT_HOOK_MODE);
    } else if (Named(name, L"bullet_selected_prev")) {
        StepShootBullet(false);
    } else if (Named(name, L"bullet_selected_next")) {
        StepShootBullet(true);
    } else if (Named(name, L"custom_bright_color_btn")) {
        OnFillCustomLight(true);
    } else if (Named(name, L"custom_off_color_btn")) {
        OnFillCustomLight(false);
    } else if (name == L"profile_fun_spread_btn") {  // these five in exact case only
        ToggleProfileMenu();
    } else if (name == L"macro_inset_moveleftkey_btn") {
        // True stands for left here and for up in the vertical calls, false for right and down.
        // Each inserted move is saved at once, so the user need not press the save button.
        InsertMouseMoveX(true);
        SaveCurrentMacro();
    } else if (name == L"macro_inset_moverightkey_btn") {
        InsertMouseMoveX(false);
        SaveCurrentMacro();
    } else if (name == L"macro_inset_moveupkey_btn") {
        InsertMouseMoveY(true);
        SaveCurrentMacro();
    } else if (name == L"macro_inset_movedownkey_btn") {
        InsertMouseMoveY(false);
        SaveCurrentMacro();
    } else if (CControlUI* actionRow = ActionRowOf(sender, name)) {
        // Action rows are tried after the named buttons, and the row's tag is passed on, not the
        // tag of the part that was clicked.
        OnActionRowClick(TagOf(actionRow));
    } else if (Named(name, L"key_fictitious_keyboard")) {
        OpenOnScreenKeyboard();
    }
}

// Leaving sets the flag to 1 and entering sets it to 0, the reverse of what a hover flag suggests.
// The loops do not stop at a match, so a name listed twice would set both of its lists.
void CMainWnd::OnControlMouseLeave(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    std::wstring prefix;
    int n = 0;
    if (SplitIndexedName(name, prefix, n)) {
        for (const HoverPrefix& row : kHoverPrefixes) {
            if (Named(prefix, row.prefix)) SetDropDownHover(row.list, 1);
        }
    }
    for (const HoverName& row : kHoverNames) {
        if (Named(name, row.name)) SetDropDownHover(row.list, 1);
    }
    if (CControlUI* actionRow = ActionRowOf(msg.pSender, name)) OnActionRowHover(TagOf(actionRow), false);
}

// Mirrors OnControlMouseLeave with the flag value 0. The two share their tables, so a control
// added there is handled in both directions.
void CMainWnd::OnControlMouseEnter(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    std::wstring prefix;
    int n = 0;
    if (SplitIndexedName(name, prefix, n)) {
        for (const HoverPrefix& row : kHoverPrefixes) {
            if (Named(prefix, row.prefix)) SetDropDownHover(row.list, 0);
        }
    }
    for (const HoverName& row : kHoverNames) {
        // Entering a leave-only control leaves the flag as it was, while leaving that control
        // still sets it to 1.
        if (!row.leaveOnly && Named(name, row.name)) SetDropDownHover(row.list, 0);
    }
    if (CControlUI* actionRow = ActionRowOf(msg.pSender, name)) OnActionRowHover(TagOf(actionRow), true);
}

// Activation matters for action items alone. The whole message is passed on, because the menu
// handler takes it instead of a tag.
void CMainWnd::OnItemActivate(TNotifyUI& msg) {
    if (msg.pSender && Named(msg.pSender->GetName(), L"macro_action")) ShowMacroActionMenu(msg);
}

// This handler switches the hooks on and never off. The message is sent, not posted, so it has
// been handled by the time the focus notification returns.
void CMainWnd::OnControlSetFocus(TNotifyUI& msg) {
    // The key edit captures the next key pressed: the hooks go on while it has the focus.
    if (msg.pSender && Named(msg.pSender->GetName(), L"keyset_keyboard_text_edit")) SendMessage(WM_HOOK_CONTROL, 1, 0);
}

// Keyboard and mouse pictures carry different names, and each selection goes to its own handler
// together with the control it was drawn on.
void CMainWnd::OnSelectEnd(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (Named(name, L"device_key_light")) OnKeyboardLightSelectionEnd(msg.pSender);
    else if (Named(name, L"mouse_device_key_light")) OnMouseLightSelectionEnd(msg.pSender);
}

// The two palettes are kept apart by name: the light palette's handler gets no arguments, while
// the audio one receives the message itself.
void CMainWnd::OnColorChanged(TNotifyUI& msg) {
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    if (Named(name, L"deng_Color_Pallet")) OnLightPaletteColorChanged();
    else if (Named(name, L"deng_audioColor_Pallet")) ApplyAudioPaletteColour(msg);
}

// Nothing to do on these: no control of the window acts on an item click or a size change.
void CMainWnd::OnItemClick(TNotifyUI&) {}
void CMainWnd::OnWindowSize(TNotifyUI&) {}

// The main window's macro commands (recording on and off, the macro list and the action list of
// the current page's macro panel), the shoot editor's commands of a mouse page, the audio
// settings of a headset page and the profile menu.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/key_page.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "core/diagnostics.h"
#include "core/profile_data.h"
#include "core/quandrel_usb_device.h"
#include "devices/headset/quandrel_hs6533_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/device_hook.h"
#include "macro/macro_control.h"
#include "panels/device_profile.h"
#include "panels/key_function.h"
#include "panels/key_set_control.h"
#include "panels/shoot_control.h"

using tolv::ui::CDuiString;
using namespace std::string_view_literals;

namespace {

// The file dialogs' filters: a description, its pattern, and the closing empty entry.
constexpr std::wstring_view kMacroFileFilter = L"Macro Files(*.mac)\0*.mac;\0\0"sv;
// The text holds embedded NULs, so the sv suffix matters: it takes its length from the literal,
// where building a view from a plain pointer would stop at the first NUL and lose the pattern. The
// dialogs' callers copy the whole view into a std::wstring for the same reason.
constexpr std::wstring_view kShootFileFilter = L"Shoot Files(*.shoot)\0*.shoot;\0\0"sv;

constexpr const wchar_t* kAskDeleteMacro = L"message_text_4";
constexpr const wchar_t* kAskMacroInUse = L"message_text_2";
// Also the equaliser's: a name another preset has.
constexpr const wchar_t* kMacroNameTaken = L"message_text_5";
constexpr const wchar_t* kMacroNameEmpty = L"message_text_5_1";
constexpr const wchar_t* kMacroListFull = L"message_text_17";

// What deleting macro `removed` does to a key table: keys of that macro get their default
// function back, keys of a later macro move one number down. True when anything changed.
bool AdjustForDeletedMacro(std::vector<KeyEntry>& table, int removed) {
    // With removed = 2, macro keys numbered 1, 2, 3 and 4 become 1, the default function, 2 and 3.
    // The result lets the caller skip storing a table that stayed the same.
    bool changed = false;
    for (KeyEntry& entry : table) {
        // param1 is a macro number just for macro functions; other functions' param1 must stay as
        // it is.
        if (!IsMacroKeyFunction(entry.current.type)) continue;
        if (entry.current.param1 == removed) {
            // The whole function is replaced, type included, so the key stops being a macro key
            // instead of pointing at whichever macro moves into the freed number.
            entry.current = entry.defaults;
            changed = true;
        } else if (entry.current.param1 > removed) {
            // The number is above removed, which the caller has checked to be at least 0, so it
            // can't drop below 0.
            --entry.current.param1;
            changed = true;
        }
    }
    return changed;
}

// Looks for a key that plays exactly this macro. Keys of later macros, which are merely
// renumbered, don't count, so they alone raise no question about the current profile.
bool UsesMacro(const std::vector<KeyEntry>& table, int macro) {
    for (const KeyEntry& entry : table) {
        if (IsMacroKeyFunction(entry.current.type) && entry.current.param1 == macro) return true;
    }
    return false;
}

// Gives null for a null page, for a page of another class and for a mouse object of another kind,
// so the shoot commands need just this one test before they act.
CShootControlUI* ShootPanelOf(CQuandrelUSBDevice* page) {
    auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(page);
    return mouse && mouse->GetDeviceKind() == DEVICE_KIND_MOUSE ? mouse->GetShootPanel() : nullptr;
}

// Another profile's key list, adjusted for a deleted macro and waiting to be saved.
struct OtherProfileChange {
    std::wstring path;
    // Owns the loaded profile until the deletion is carried out. When the user declines a
    // question, the list of changes goes out of scope and the profile is dropped without
    // SaveOtherProfile being called.
    std::unique_ptr<CBasicProfiledata> profile;
};

}  // namespace

// ---- Recording ----

void CMainWnd::StartMacroRecording(int delayMode, int hookMode) {
    // Checked before the hook mode is touched, so hooking isn't switched on for a page that has no
    // panel to record into.
    CMacroControlUI* panel = CurrentMacroPanel();
    if (!panel) {
        WriteLog("macro recording not started: the current page has no macro panel");
        return;
    }
    panel->StartRecord(delayMode, 0);
    SetHookMode(hookMode, true, true, true);
}

void CMainWnd::OnMacroRecordButton() {
    CMacroControlUI* panel = CurrentMacroPanel();
    // The checkbox chooses between one constant delay and the recorded times. Without a panel the
    // recorded times are passed on, and StartMacroRecording then logs and returns.
    const int delayMode = panel && panel->IsCustomDelayChecked() ? MACRO_DELAY_CONSTANT_TIME : MACRO_DELAY_RECORD_TIME;
    StartMacroRecording(delayMode, HOOK_MODE_KBMACRO);
}

void CMainWnd::StopMacroRecording() {
    // A missing panel doesn't end the method here, unlike at the start of a recording: the hook
    // must be switched off even if the current page has no macro panel. The save comes last, once
    // recording has stopped.
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->StopRecord();
    SetHookMode(HOOK_MODE_KBMACRO, false, true, true);
    SaveCurrentMacro();
}

// ---- The macro list ----

void CMainWnd::OnAddMacro() {
    CMacroControlUI* panel = CurrentMacroPanel();
    if (!panel) return;
    // The panel chooses the name, and an empty one means that nothing was added because the list
    // is full.
    const CDuiString name = panel->AddMacro();
    if (name.empty()) {
        ShowMessageBox(GetHWND(), L"", kMacroListFull, GetWindowDpi(), true, MSGBOX_BUTTONS_CONFIRM_CANCEL);
        return;
    }
    CQuandrelUSBDevice* page = GetCurrentDevice();
    // The key panel's macro options run parallel to the macro list and are addressed by the same
    // index when a macro is renamed or deleted, so an added macro has to be added to both.
    if (CKeySetControlUI* keys = KeySetPanelOf(page)) keys->AddMacroOption(name);
    page->LoadNameLists();
}

// Works in two stages. First the other profiles are loaded and adjusted in memory and the user is
// asked; up to the last question, any return leaves the macro in place. After that the current
// tables are saved, the macro is deleted, and the other profiles are saved.
void CMainWnd::OnDeleteMacro(uintptr_t tag) {
    if (!ShowMessageBox(GetHWND(), L"", kAskDeleteMacro, GetWindowDpi(), true, MSGBOX_BUTTONS_CONFIRM_CANCEL)) return;
    CMacroControlUI* panel = CurrentMacroPanel();
    if (!panel) return;
    // The tag is turned into a list index after the first question has been answered. From here on
    // m is the number that key entries carry in param1.
    const int m = panel->FindMacroIndexByTag(tag);
    if (m < 0) return;
    CQuandrelUSBDevice* page = GetCurrentDevice();
    const KeyPage keys = KeyPageOf(page);

    // Every other profile of the page whose keys the deletion changes is adjusted and saved
    // too, so no key there goes on naming a deleted or renumbered macro.
    std::vector<OtherProfileChange> others;
    // Without a profile header, or without a key table on the page, no other profile is examined
    // and the list of changes stays empty.
    auto* header = dynamic_cast<CDeviceProfileUI*>(FindNamedDescendant(*page, L"DeviceProfileItem"));
    if (keys && header) {
        const int selected = header->GetSelectedProfileIndex();
        const int count = header->GetProfileCount();
        // The page's own profile file is the current table's (below), also when the header's
        // combo has no row selected.
        const std::wstring current(page->GetProfileName());
        for (int j = 0; j < count; ++j) {
            if (j == selected) continue;
            const std::wstring path = header->GetProfileFilePath(j);
            // If the page's own file were queued as another profile, its save at the end would
            // overwrite what SaveProfile stores for the current tables shortly before.
            if (path.empty() || path == current) continue;
            auto other = std::make_unique<CBasicProfiledata>();
            other->SetDeviceIndex(0);  // mice and keyboards keep their profile in element 0
            other->SetDefaultProfilePath(std::wstring(page->GetDefaultProfilePath()));
            // A profile that can't be loaded is passed over; it doesn't stop the deletion.
            if (other->LoadOtherProfile(path).isNull()) continue;
            // A keyboard with a remote keeps a second key list; its macros are numbered alike.
            std::vector<KeyEntry> otherKeys = other->ReadOtherKeyList();
            std::vector<KeyEntry> otherRemoteKeys = other->ReadOtherRemoteKeyList();
            // Both lists are adjusted in separate statements. Joined in one || expression, a
            // change in the first list would keep the second from being adjusted at all.
            const bool keysChanged = AdjustForDeletedMacro(otherKeys, m);
            const bool remoteChanged = AdjustForDeletedMacro(otherRemoteKeys, m);
            // A profile that uses only lower macro numbers needs no save and causes no question.
            // For example, keys on macros 0 and 2 are unaffected when macro 3 is deleted.
            if (!keysChanged && !remoteChanged) continue;
            if (keysChanged) other->WriteOtherKeyList(otherKeys);
            if (remoteChanged) other->WriteOtherRemoteKeyList(otherRemoteKeys);
            others.push_back({path, std::move(other)});
        }
    }
    auto confirmInUse = [&] {
        return ShowMessageBox(GetHWND(), L"", kAskMacroInUse, GetWindowDpi(), true, MSGBOX_BUTTONS_CONFIRM_CANCEL) != 0;
    };
    // Asked once for the other profiles whose keys change, and once more when a key of this
    // one plays the macro.
    if (!others.empty() && !confirmInUse()) return;
    // These are copies to work on, stored back below only when changed. For a page without a key
    // table they are empty, so nothing counts as changed and the setters of the empty KeyPage
    // aren't reached.
    std::vector<KeyEntry> table = keys ? keys.Table() : std::vector<KeyEntry>{};
    std::vector<KeyEntry> inactive = keys ? keys.InactiveTable() : std::vector<KeyEntry>{};
    // One question covers both tables, since || joins the two uses before the user is asked.
    // Declining here also abandons the adjusted other profiles.
    if ((UsesMacro(table, m) || UsesMacro(inactive, m)) && !confirmInUse()) return;

    const bool tableChanged = AdjustForDeletedMacro(table, m);
    const bool inactiveChanged = AdjustForDeletedMacro(inactive, m);
    if (tableChanged) keys.SetTable(table);
    if (inactiveChanged) keys.SetInactiveTable(inactive);
    // Both tables are put back before this single save, so the profile receives them together.
    if (tableChanged || inactiveChanged) page->SaveProfile();
    const int removed = panel->DeleteMacro(m);
    // The option is removed at the index DeleteMacro returns, which keeps the key panel's options
    // in step with the macro list.
    if (CKeySetControlUI* keySet = KeySetPanelOf(page)) keySet->RemoveMacroOptionAt(removed);
    page->LoadNameLists();
    for (OtherProfileChange& change : others) {
        // A failed save is logged and the loop goes on, so one bad file doesn't keep the remaining
        // profiles from being saved. The macro is already deleted by now and isn't restored.
        if (!change.profile->SaveOtherProfile(change.path)) {
            WriteLog("a profile's macro keys were not saved after a macro was deleted");
        }
    }
    // Only a change to the active table refreshes the key texts and rewrites the device's macros;
    // a change to the inactive table alone ends with the profile save.
    if (tableChanged) {
        keys.ShowKeyTexts();
        WriteMacrosToDevice();
    }
}

void CMainWnd::OnRenameMacro(uintptr_t tag) {
    CMacroControlUI* panel = CurrentMacroPanel();
    if (!panel) return;
    // Not const, because RenameMacro reports through it: the index is known to be at least 0
    // before the call, so a -1 afterwards comes from the panel and means the name is taken.
    int m = panel->FindMacroIndexByTag(tag);
    if (m < 0) return;
    const CDuiString name = panel->RenameMacro(m);
    // Tested before the index, so an empty name gets its own message whatever the call left in m.
    if (name.empty()) {
        ShowMessageBox(GetHWND(), L"", kMacroNameEmpty, GetWindowDpi(), true, MSGBOX_BUTTONS_CONFIRM);
        return;
    }
    if (m == -1) {
        ShowMessageBox(GetHWND(), L"", kMacroNameTaken, GetWindowDpi(), true, MSGBOX_BUTTONS_CONFIRM);
        return;
    }
    CQuandrelUSBDevice* page = GetCurrentDevice();
    // Renaming leaves the macro's number alone, so no key table changes and no profile is saved;
    // just the option, the name lists and the texts on the keys that show the name need
    // refreshing.
    if (CKeySetControlUI* keys = KeySetPanelOf(page)) keys->SetMacroOptionText(m, name);
    page->LoadNameLists();
    if (const KeyPage keys = KeyPageOf(page)) keys.ShowKeyTexts();
}

void CMainWnd::SaveCurrentMacro() {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->SaveSelectedMacro();
}

void CMainWnd::ReloadCurrentMacro() {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->ReloadSelectedMacro();
}

void CMainWnd::OnImportMacro() {
    if (!GetCurrentDevice()) return;
    std::wstring path;
    // A cancelled dialog and an empty path are treated alike: the command ends with no message.
    if (!ShowOpenFileDialog(std::wstring(kMacroFileFilter), GetHWND(), path) || path.empty()) return;
    CMacroControlUI* panel = CurrentMacroPanel();
    if (!panel) return;
    const CDuiString name = panel->ImportMacroFile(path);
    // As with a new macro, an empty name means the list had no room, and neither the key options
    // nor the name lists are touched.
    if (name.empty()) {
        ShowMessageBox(GetHWND(), L"", kMacroListFull, GetWindowDpi(), true, MSGBOX_BUTTONS_CONFIRM_CANCEL);
        return;
    }
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (CKeySetControlUI* keys = KeySetPanelOf(page)) keys->AddMacroOption(name);
    page->LoadNameLists();
}

void CMainWnd::OnExportMacro() {
    CMacroControlUI* panel = CurrentMacroPanel();
    // Checked before the dialog opens, so the user isn't asked for a file name when no macro is
    // selected to export.
    if (!panel || panel->GetSelectedMacroIndex() == -1) return;
    std::wstring path;
    if (!ShowSaveFileDialog(std::wstring(kMacroFileFilter), GetHWND(), path) || path.empty()) return;
    panel->ExportMacroFile(path);
}

// ---- The action list ----

namespace {
using PanelAction = void (CMacroControlUI::*)();
}  // namespace

// Carries out one edit given as a pointer to a panel method and saves the macro straight away, so
// the action-list buttons can't leave an edit unsaved. A new button handler only has to name its
// panel method.
static void EditActionsAndSave(CMainWnd& wnd, CMacroControlUI* panel, PanelAction action) {
    if (!panel) return;
    (panel->*action)();
    wnd.SaveCurrentMacro();
}

void CMainWnd::OnMoveActionUp() { EditActionsAndSave(*this, CurrentMacroPanel(), &CMacroControlUI::MoveActionUp); }
void CMainWnd::OnMoveActionDown() { EditActionsAndSave(*this, CurrentMacroPanel(), &CMacroControlUI::MoveActionDown); }
void CMainWnd::OnMoveActionToTop() {
    EditActionsAndSave(*this, CurrentMacroPanel(), &CMacroControlUI::MoveActionToTop);
}
void CMainWnd::OnMoveActionToBottom() {
    EditActionsAndSave(*this, CurrentMacroPanel(), &CMacroControlUI::MoveActionToBottom);
}
void CMainWnd::OnDeleteAction() {
    EditActionsAndSave(*this, CurrentMacroPanel(), &CMacroControlUI::DeleteSelectedAction);
}
void CMainWnd::OnClearActions() { EditActionsAndSave(*this, CurrentMacroPanel(), &CMacroControlUI::ClearActions); }

void CMainWnd::OnMacroSelected() {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->ShowSelectedMacro();
}

void CMainWnd::OnActionRowClick(uintptr_t tag) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->SelectAction(panel->FindActionIndexByTag(tag));
}

void CMainWnd::OnActionRowHover(uintptr_t tag, bool on) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->HighlightAction(panel->FindActionIndexByTag(tag), on);
}

// The menu's inserts: the panel's operation of the same name (the menu saves afterwards).
#define TOLV_MACRO_INSERT_RELAY(Name) \
    void CMainWnd::Name() {                                           \
        if (CMacroControlUI* panel = CurrentMacroPanel()) panel->Name(); \
    }
// Each use defines one CMainWnd method, and its argument names both that method and the panel
// method it calls, so the two must be spelled alike.
TOLV_MACRO_INSERT_RELAY(InsertLeftButtonDown)
TOLV_MACRO_INSERT_RELAY(InsertLeftButtonUp)
TOLV_MACRO_INSERT_RELAY(InsertRightButtonDown)
TOLV_MACRO_INSERT_RELAY(InsertRightButtonUp)
TOLV_MACRO_INSERT_RELAY(InsertMiddleButtonDown)
TOLV_MACRO_INSERT_RELAY(InsertMiddleButtonUp)
TOLV_MACRO_INSERT_RELAY(InsertForwardButtonDown)
TOLV_MACRO_INSERT_RELAY(InsertForwardButtonUp)
TOLV_MACRO_INSERT_RELAY(InsertBackButtonDown)
TOLV_MACRO_INSERT_RELAY(InsertBackButtonUp)
#undef TOLV_MACRO_INSERT_RELAY

void CMainWnd::InsertMouseMoveX(bool left) {
    // Like the button inserts, this doesn't save by itself, in contrast to the edits that go
    // through EditActionsAndSave.
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->InsertMouseMoveX(left);
}

void CMainWnd::InsertMouseMoveY(bool up) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->InsertMouseMoveY(up);
}

// ---- The shoot editor ----

void CMainWnd::SelectShootGun(int n) {
    if (CShootControlUI* shoot = ShootPanelOf(GetCurrentDevice())) {
        shoot->SelectGun(n);
        // Must follow SelectGun, because it loads the bullet for whatever selection the panel
        // holds at that moment.
        shoot->LoadSelectedBullet();
    }
}

void CMainWnd::SelectShootBullet(int n) {
    if (CShootControlUI* shoot = ShootPanelOf(GetCurrentDevice())) shoot->SelectBullet(n);
}

void CMainWnd::StepShootBullet(bool next) {
    CShootControlUI* shoot = ShootPanelOf(GetCurrentDevice());
    if (!shoot) return;
    if (next) {
        shoot->SelectNextBullet();
    } else {
        shoot->SelectPreviousBullet();
    }
}

void CMainWnd::SaveShootBullet() {
    if (CShootControlUI* shoot = ShootPanelOf(GetCurrentDevice())) shoot->SaveSelectedBullet();
}

void CMainWnd::WriteShootDataToDevice() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    // The static_cast is valid because ShootPanelOf returns a panel only after its own
    // dynamic_cast of the same page to the mouse class has succeeded.
    if (ShootPanelOf(page)) static_cast<CQuandrelMouseDevice*>(page)->WriteShootData();
}

void CMainWnd::ResetShootGun() {
    if (CShootControlUI* shoot = ShootPanelOf(GetCurrentDevice())) shoot->ResetSelectedGun();
}

void CMainWnd::OnImportShootData() {
    // Looked up before the dialog, so pages without a shoot editor never open one.
    CShootControlUI* shoot = ShootPanelOf(GetCurrentDevice());
    if (!shoot) return;
    std::wstring path;
    if (!ShowOpenFileDialog(std::wstring(kShootFileFilter), GetHWND(), path) || path.empty()) return;
    shoot->ImportShootData(path);
}

void CMainWnd::OnExportShootData() {
    CShootControlUI* shoot = ShootPanelOf(GetCurrentDevice());
    if (!shoot) return;
    std::wstring path;
    if (!ShowSaveFileDialog(std::wstring(kShootFileFilter), GetHWND(), path) || path.empty()) return;
    shoot->ExportShootData(path);
}

void CMainWnd::UpdateShootXDirection() {
    if (CShootControlUI* shoot = ShootPanelOf(GetCurrentDevice())) shoot->UpdateXDirectionText();
}

void CMainWnd::UpdateShootYDirection() {
    if (CShootControlUI* shoot = ShootPanelOf(GetCurrentDevice())) shoot->UpdateYDirectionText();
}

// ---- The headset's audio settings ----

namespace {
// Both the device kind and the class must match; otherwise the result is null and the audio
// handlers below do nothing.
CQuandrelHS6533Device* CurrentHeadset(CMainWnd& wnd) {
    CQuandrelUSBDevice* page = wnd.GetCurrentDevice();
    if (!page || page->GetDeviceKind() != DEVICE_KIND_HEADSET) return nullptr;
    return dynamic_cast<CQuandrelHS6533Device*>(page);
}
}  // namespace

void CMainWnd::OnMagicVoiceToggled() {
    if (CQuandrelHS6533Device* headset = CurrentHeadset(*this)) headset->ToggleMagicVoice();
}
void CMainWnd::OnMagicVoiceSelected(int n) {
    if (CQuandrelHS6533Device* headset = CurrentHeadset(*this)) headset->SelectMagicVoice(n);
}
void CMainWnd::OnMicInMuteToggled() {
    if (CQuandrelHS6533Device* headset = CurrentHeadset(*this)) headset->ToggleMicInMute();
}
void CMainWnd::OnMicInVolumeChanged() {
    if (CQuandrelHS6533Device* headset = CurrentHeadset(*this)) headset->SetMicInVolume();
}
void CMainWnd::OnMicMonitorMuteToggled() {
    if (CQuandrelHS6533Device* headset = CurrentHeadset(*this)) headset->ToggleMicMonitorMute();
}
void CMainWnd::OnMicMonitorVolumeChanged() {
    if (CQuandrelHS6533Device* headset = CurrentHeadset(*this)) headset->SetMicMonitorVolume();
}
void CMainWnd::OnEqBandChanged(int n) {
    if (CQuandrelHS6533Device* headset = CurrentHeadset(*this)) headset->SetEqBand(n);
}
void CMainWnd::OnEqPresetSelected(int n) {
    if (CQuandrelHS6533Device* headset = CurrentHeadset(*this)) headset->SelectEqPreset(n);
}
void CMainWnd::OnCustomEqSelected() {
    if (CQuandrelHS6533Device* headset = CurrentHeadset(*this)) headset->ApplyCustomEq();
}
void CMainWnd::OnSaveCustomEq() {
    CQuandrelHS6533Device* headset = CurrentHeadset(*this);
    // A result of 0 is reported as a name that another preset already has. With no headset page
    // the right side isn't evaluated and no message appears.
    if (headset && headset->SaveCustomEq() == 0) {
        ShowMessageBox(tolv::kNullHwnd, L"", kMacroNameTaken, GetWindowDpi(), true, MSGBOX_BUTTONS_CONFIRM);
    }
}
void CMainWnd::OnDeleteCustomEq() {
    if (CQuandrelHS6533Device* headset = CurrentHeadset(*this)) headset->DeleteCustomEq();
}

// ---- The profile menu ----

void CMainWnd::ToggleProfileMenu() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    if (auto* header = dynamic_cast<CDeviceProfileUI*>(FindNamedDescendant(*page, L"DeviceProfileItem"))) {
        // The menu's current visibility is read from the header itself, so no separate flag can
        // fall out of step when the menu is closed in some other way.
        header->ShowProfileMenu(!header->IsProfileMenuVisible());
    }
}

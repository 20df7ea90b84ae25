// The key page of the main window: the function tabs, a key taken into editing, the key-setting
// panel's choice applied to the key, restored, cancelled or reset for every key; and the
// write-back that every key and macro change ends with (the used macros, then the key table)
// with the edit state it leaves: pending until the change is saved or cancelled.
#include <functional>
#include <string>
#include <vector>

#include "app/key_page.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "core/diagnostics.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/mouse_device_writes.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_control.h"
#include "panels/device_profile.h"
#include "panels/key_function.h"
#include "panels/key_set_control.h"
#include "panels/profile_list_file.h"
#include "panels/text_lookup.h"
#include "platform/base/text.h"

using tolv::ui::CDuiString;

namespace {

// The key-setting panel's page that types a keyboard key.
constexpr int kFunctionPageKeyboardKey = 6;
// The macro playback type that repeats the macro a number of times.
constexpr int kMacroTypeCycle = 4;

// The members of a profile that resetting the keys leaves as the user set them.
constexpr const char* kKeptDeviceMembers[] = {"DPIStages",    "LightInfo",   "AudioLightInfo",
                                              "ReportStages", "SystemStages", "SynchroLight"};
// And the profile's own identity, which its list entry and file name go by.
constexpr const char* kKeptProfileMembers[] = {"profilename", "profileUUID"};

bool IsLeftButton(const KeyFunction& f) { return f.type == KEYFUNC_MOUSE_BUTTON && f.param1 == 1 && f.param2 == 0; }

CQuandrelMouseDevice* AsMouse(CQuandrelUSBDevice* page) {
    return page && page->GetDeviceKind() == DEVICE_KIND_MOUSE ? dynamic_cast<CQuandrelMouseDevice*>(page) : nullptr;
}

// "%d" of the text becomes the number; the text is never used as a format, so a language
// file with other conversions in it shows them as they are.
std::wstring WithNumber(std::wstring text, int number) {
    const size_t at = text.find(L"%d");
    if (at != std::wstring::npos) text.replace(at, 2, std::to_wstring(number));
    return text;
}

}  // namespace

CKeySetControlUI* KeySetPanelOf(CQuandrelUSBDevice* page) {
    const KeyPage keys = KeyPageOf(page);
    return keys ? keys.KeySet() : nullptr;
}

// ---- Function tabs and key selection ----

void CMainWnd::OnFunctionTabSelected(int tab) {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    page->SwitchFunctionTab(tab);
    if (CDeviceProfileUI* header = page->GetDeviceProfileItem()) header->SelectOperationTab(tab);
}

void CMainWnd::OnDeviceKeyClicked(int n) {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    if (page->GetFunctionTab() == FUNCTION_TAB_LIGHTING) {
        // A keyboard's key clicked on the lighting tab takes the current custom colour; the
        // page checks the position against its LEDs.
        if (page->GetDeviceKind() == DEVICE_KIND_KEYBOARD) page->SetCustomLedColor(n);
        return;
    }
    if (page->GetFunctionTab() != FUNCTION_TAB_KEYS) return;
    if (m_store.ReadJsonFile(page->GetProfileName()).isNull()) return;
    if (CQuandrelMouseDevice* mouse = AsMouse(page)) {
        // The last key that clicks the left button stays one: without it the mouse could not click.
        const std::vector<KeyEntry> table = mouse->GetKeyTable();
        if (n >= 0 && size_t(n) < table.size() && IsLeftButton(table[size_t(n)].current)) {
            bool another = false;
            for (size_t k = 0; k < table.size() && !another; ++k) another = int(k) != n && IsLeftButton(table[k].current);
            if (!another) {
                TellUser(L"message_text_6");
                return;
            }
        }
    }
    page->SelectKey(n);
}

// ---- The key-setting panel's choice ----

void CMainWnd::ApplyKeyFunction() {
    const KeyPage keys = KeyPageOf(GetCurrentDevice());
    if (CKeySetControlUI* panel = keys ? keys.KeySet() : nullptr) {
        const KeyEntry entry = panel->EncodeKeyFunction();
        const std::vector<KeyEntry> saved = keys.Table();
        keys.SetSelectedEntry(entry);
        // Macros that no longer fit leave the keys as they were.
        if (!HandleMacroWriteResult(WriteUsedMacros(keys.Page()), true, [&] { keys.SetTable(saved); })) return;
        keys.ShowKeyTexts();
    }
    WriteMacrosToDevice();
    SetDeviceSwitchEnabled(false, false);
}

void CMainWnd::OnMacroTypeSelected(int n) {
    if (const KeyPage keys = KeyPageOf(GetCurrentDevice())) {
        CMacroControlUI* macros = keys.Macros();
        const int m = macros ? macros->GetSelectedMacroIndex() : -1;
        std::vector<KeyEntry> table = keys.Table();
        for (KeyEntry& e : table) {
            if (IsMacroKeyFunction(e.current.type) && e.current.param1 == m) e.current.param2 = static_cast<uint8_t>(n);
        }
        keys.SetTable(table);
        if (!HandleMacroWriteResult(WriteUsedMacros(keys.Page()), true)) return;
        keys.ShowKeyTexts();
    }
    WriteMacrosToDevice();
    SetDeviceSwitchEnabled(false, false);
}

void CMainWnd::OnRestoreDefaultKey() {
    const KeyPage keys = KeyPageOf(GetCurrentDevice());
    if (CKeySetControlUI* panel = keys ? keys.KeySet() : nullptr) {
        panel->ShowDefaultKeyFunction();
        // A keyboard takes the factory function at once; a mouse only shows it, and the next
        // save applies it.
        if (keys.keyboard) ApplyKeyFunction();
    }
    SetDeviceSwitchEnabled(false, false);
}

void CMainWnd::OnCancelKeyEdit() {
    if (CKeySetControlUI* panel = KeySetPanelOf(GetCurrentDevice())) panel->ShowCurrentKeyFunction();
    SetDeviceSwitchEnabled(false, true);
}

void CMainWnd::OnResetAllKeys() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    const std::wstring folder = page->GetUserProfileFolder();
    ProfileListFiles files;
    files.SetFolders(folder, page->GetDefaultProfilePath());
    const Json::Value list = files.ReadList();
    const int selected = ProfileSelectOf(list);
    const std::wstring userPath = files.ProfilePath(ProfileIdAt(list, selected));
    // Nothing is written unless both documents are there: a reset built on an unreadable
    // list, profile or default would write a profile of nulls.
    if (selected < 0 || selected >= ProfileCount(list) || userPath.empty()) {
        WriteLog("keys not reset: the profile list names no selected profile");
        return;
    }
    const Json::Value user = m_store.ReadJsonFile(userPath);
    Json::Value def = m_store.ReadJsonFile(page->GetDefaultProfilePath());
    if (!user.isObject()) {
        WriteLog("keys not reset: the profile cannot be read");
        return;
    }
    if (!def.isObject() || !def["Device"].isArray() || !def["Device"][0].isObject()) {
        // Without a readable default the keys have nothing to go back to but none: the
        // document keeps only what the reset leaves as the user set it.
        WriteLog("default profile cannot be read; the profile keeps only its settings");
        def = Json::Value(Json::objectValue);
        def["Device"] = Json::Value(Json::arrayValue);
        def["Device"].append(Json::Value(Json::objectValue));
    }
    const Json::Value& userDevice = user["Device"][0];
    for (const char* member : kKeptDeviceMembers) {
        def["Device"][0][member] = userDevice.isObject() ? userDevice[member] : Json::Value();
    }
    for (const char* member : kKeptProfileMembers) {
        if (user.isMember(member)) def[member] = user[member];
    }
    if (!m_store.WriteJsonFileChecked(userPath, def)) {
        WriteLog("keys not reset: the profile file could not be written");
        return;
    }
    page->ReloadProfile();
    page->ApplyStateToUi();
    if (const KeyPage keys = KeyPageOf(page)) {
        if (!HandleMacroWriteResult(WriteUsedMacros(*page), true)) return;
        page->WriteCurrentKeyMapping(0);
        if (CKeySetControlUI* panel = keys.KeySet()) panel->ResetControls();
        keys.CloseKeySelection();
    }
    SetDeviceSwitchEnabled(false, false);
}

// ---- Steering the key-setting panel ----

void CMainWnd::OnKeyFunctionComboSelected() {
    CKeySetControlUI* panel = KeySetPanelOf(GetCurrentDevice());
    if (!panel) return;
    const int id = panel->GetFunctionItemId(panel->GetSelectedFunctionItem());
    panel->SelectFunctionTab(id);
    if (id == kFunctionPageKeyboardKey) {
        panel->SetKeyboardKeyText(L"");
        panel->SelectModifierCheck(-1, false);
        panel->ShowVirtualKeyboard(true);
    } else {
        panel->ShowVirtualKeyboard(false);
    }
}

void CMainWnd::OnMacroOverComboSelected() {
    if (CKeySetControlUI* panel = KeySetPanelOf(GetCurrentDevice())) {
        panel->ShowMacroCycleLayout(panel->GetSelectedMacroType() == kMacroTypeCycle);
    }
}

void CMainWnd::OnFunctionPageChecked(int n, bool selected) {
    if (CKeySetControlUI* panel = KeySetPanelOf(GetCurrentDevice())) {
        panel->ResetControls();
        panel->SelectFunctionPage(n, selected);
    }
}

void CMainWnd::OnModifierChecked(int n, bool selected) {
    if (CKeySetControlUI* panel = KeySetPanelOf(GetCurrentDevice())) {
        panel->SelectModifierCheck(n, selected);
        panel->SetKeyboardKeyText(L"");
    }
    ApplyKeyFunction();
}

void CMainWnd::OnMacroOptionToggled(bool selected) {
    if (CKeySetControlUI* panel = KeySetPanelOf(GetCurrentDevice())) panel->ShowMacroOptionList(selected);
}

void CMainWnd::OnMacroOptionChosen(const CDuiString& text) {
    if (CKeySetControlUI* panel = KeySetPanelOf(GetCurrentDevice())) panel->SetMacroOptionTitle(text);
}

// ---- Write-back and the edit state ----

int CMainWnd::WriteUsedMacros(CQuandrelUSBDevice& page) { return page.WriteMacros(page.CollectUsedMacros()); }

bool CMainWnd::WriteUsedMacros() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    return !page || HandleMacroWriteResult(WriteUsedMacros(*page), true);
}

bool CMainWnd::HandleMacroWriteResult(int result, bool tellNoAnswer, const std::function<void()>& undo) {
    if (result == MACROS_WRITTEN) return true;
    if (result == MACROS_NOT_SENT) {
        if (tellNoAnswer) TellUser(L"message_text_7");
        return true;
    }
    if (undo) undo();
    ShowMacroOverCapacity(result);
    return false;
}

void CMainWnd::ShowMacroOverCapacity(int result) {
    auto* label = dynamic_cast<tolv::ui::CLabelUI*>(GetPaintManager().FindControl(L"str_test"));
    const std::wstring text = WithNumber(TranslateWithLabel(label, L"message_text_16"), result);
    // Shown as it reads, not looked up as a key.
    ShowMessageBox(GetHWND(), L"", text, GetWindowDpi(), false, MSGBOX_BUTTONS_CONFIRM);
}

void CMainWnd::WriteMacrosToDevice() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) {
        SetDeviceSwitchEnabled(false, true);
        return;
    }
    const int result = WriteUsedMacros(*page);
    if (result != MACROS_WRITTEN && result != MACROS_NOT_SENT) {
        page->SaveProfile();
        ShowMacroOverCapacity(result);
        return;
    }
    // The user is not told here; the log keeps that the macros did not reach the device.
    if (result == MACROS_NOT_SENT) WriteLog("macros not written: the device did not answer");
    page->WriteCurrentKeyMapping(0);
    page->SaveProfile();
    const KeyPage keys = KeyPageOf(page);
    if (keys.keyboard) keys.keyboard->MarkChangedKeys();
    if (keys.mouse) keys.mouse->CloseKeySetPanel();
    SetDeviceSwitchEnabled(false, true);
}

void CMainWnd::SetDeviceSwitchEnabled(bool alsoSelector, bool enable) {
    if (alsoSelector) {
        if (tolv::ui::CControlUI* bar = GetPaintManager().FindControl(L"device_select_layout")) bar->SetEnabled(enable);
    }
    if (CQuandrelUSBDevice* page = GetCurrentDevice()) {
        if (alsoSelector) {
            if (CDeviceProfileUI* header = page->GetDeviceProfileItem()) header->SetEnabled(enable);
        }
        if (CKeySetControlUI* panel = KeySetPanelOf(page)) panel->EnableSaveButtons(!enable);
    }
    m_bDeviceSwitchEnabled = enable;
}

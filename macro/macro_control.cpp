/*
 * Keeps the macro name rows in step with the "MacroInfo" array of the index file, and implements
 * the name row itself. The code pairs them by position: row i stands for entry i, new macros go to
 * the end of both, and a deletion takes the same index out of both. Each change reads the index
 * file, edits the document and writes it back whole. A row's user data holds the macro's
 * identifier, from which the path of its event file is made. The macro folder must be set before
 * LoadMacroList, which does nothing without it.
 */
#include "macro/macro_control.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/diagnostics.h"
#include "core/json_edit.h"
#include "core/json_value.h"
#include "core/text_util.h"
#include "macro/macro_action_row.h"
#include "macro/macro_files.h"
#include "macro/macro_limits.h"
#include "panels/option_layout.h"
#include "platform/base/paths.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using namespace tolv::ui;

namespace {

constexpr wchar_t kNameRowLayout[] = L"XML\\CustomControlXML\\MacroNameControl.xml";

}  // namespace

// ---- name row ----

CControlUI* CMacroNameControlUI::CreateInstance() { return new CMacroNameControlUI; }

CDuiString CMacroNameControlUI::GetClass() const { return L"CMacroNameControlUI"; }

// The option holds the row's selected state; without it the row counts as unselected and
// SetSelected has no effect.
CHorizontalLayoutOptionUI* CMacroNameControlUI::GetOption() {
    return FindKeptDescendant(*this, m_pOption, L"MacroNameControlItemLayout");
}

CEditUI* CMacroNameControlUI::GetNameEdit() { return FindKeptDescendant(*this, m_pNameEdit, L"macro_name_edit"); }

void CMacroNameControlUI::SetMacroName(const CDuiString& name) {
    if (CEditUI* edit = GetNameEdit()) {
        edit->SetText(name);
        edit->SetToolTip(name);
    }
}

CDuiString CMacroNameControlUI::GetMacroName() {
    CEditUI* edit = GetNameEdit();
    return edit ? edit->GetText() : CDuiString();
}

void CMacroNameControlUI::SetSelected(bool selected) {
    if (CHorizontalLayoutOptionUI* option = GetOption()) option->Selected(selected, true);
}

bool CMacroNameControlUI::IsSelected() {
    CHorizontalLayoutOptionUI* option = GetOption();
    return option && option->IsSelected();
}

// ---- panel ----

CControlUI* CMacroControlUI::CreateInstance() { return new CMacroControlUI; }

CMacroControlUI::~CMacroControlUI() = default;

void CMacroControlUI::DoEvent(TEventUI& event) {
    // The handler checks the timer's id itself, and the event still reaches the base class
    // afterwards.
    if (event.Type == UIEVENT_TIMER) EnsureSelectedActionVisible(static_cast<UINT>(event.wParam));
    CHorizontalLayoutUI::DoEvent(event);
}

// Searches by name on each call and keeps no pointer. Callers must expect null for a part the
// layout lacks.
CControlUI* CMacroControlUI::Part(const wchar_t* name) { return FindNamedDescendant(*this, name); }

CContainerUI* CMacroControlUI::NameList() {
    return dynamic_cast<CContainerUI*>(Part(L"macro_name_list_layout"));
}

void CMacroControlUI::EnablePart(const wchar_t* name, bool enable) {
    if (CControlUI* c = Part(name)) c->SetEnabled(enable);
}

// Nothing is put between the two, so the separator has to be part of one of them.
std::wstring CMacroControlUI::ConfigPath() const { return m_macroFolder + MACRO_CONFIG_FILE; }

Json::Value CMacroControlUI::ReadConfig() { return m_store.ReadJsonFile(ConfigPath()); }

void CMacroControlUI::WriteConfig(const Json::Value& config) { m_store.WriteJsonFile(ConfigPath(), config); }

int CMacroControlUI::GetMacroCount() {
    CContainerUI* list = NameList();
    return list ? list->GetCount() : 0;
}

CMacroNameControlUI* CMacroControlUI::GetMacroRow(int index) {
    CContainerUI* list = NameList();
    return list ? dynamic_cast<CMacroNameControlUI*>(list->GetItemAt(index)) : nullptr;
}

// Adds a row with its name and tag but without an identifier; the caller has to set the user data.
// Null means the list is missing or refused the row, which is then deleted here.
CMacroNameControlUI* CMacroControlUI::AppendRow(const CDuiString& name, uintptr_t tag) {
    CContainerUI* list = NameList();
    if (!list) return nullptr;
    auto* row = new CMacroNameControlUI;
    CDialogBuilder builder;
    // The row takes the height of what its layout file holds, so the list stacks rows.
    if (CControlUI* built = builder.Create(kNameRowLayout, nullptr, nullptr, m_pManager, row)) {
        row->SetFixedHeight(built->GetFixedHeight());
    }
    if (!list->Add(row)) {
        delete row;
        return nullptr;
    }
    row->SetTag(tag);
    row->SetMacroName(name);
    return row;
}

// Appends to whatever the list holds and clears nothing, so it expects to start with no rows.
void CMacroControlUI::LoadMacroList() {
    if (m_macroFolder.empty()) return;
    const std::vector<MacroInfoEntry> entries = ReadMacroInfo(ReadConfig());
    // Recording starts with the measured delays.
    if (auto* option = dynamic_cast<COptionUI*>(Part(L"macro_redio_delay_checkbox"))) option->Selected(true, false);
    EnablePart(L"macro_fixed_time_edit", false);
    // The entry's position becomes the tag. The name is recorded in m_macroNames even when its row
    // could not be made.
    for (size_t i = 0; i < entries.size(); ++i) {
        CMacroNameControlUI* row = AppendRow(entries[i].name, i);
        m_macroNames.push_back(entries[i].name);
        if (row) row->SetUserData(entries[i].guid);
    }
    ShowMacroTypeCombo(ModelHasMacroTypes(m_modelIndex));
    SelectMacroType(0);
}

int CMacroControlUI::GetSelectedMacroIndex() {
    const int count = GetMacroCount();
    for (int i = 0; i < count; ++i) {
        CMacroNameControlUI* row = GetMacroRow(i);
        if (row && row->IsSelected()) return i;
    }
    return -1;
}

// Tags stay with their rows when a row above is deleted, while the indexes shift.
int CMacroControlUI::FindMacroIndexByTag(uintptr_t tag) {
    const int count = GetMacroCount();
    for (int i = 0; i < count; ++i) {
        CMacroNameControlUI* row = GetMacroRow(i);
        if (row && row->GetTag() == tag) return i;
    }
    return -1;
}

// Creates the row first and the index entry after it, so a row that cannot be made leaves the file
// unchanged. The result is the name, or empty on failure.
CDuiString CMacroControlUI::AddNamedMacro(const CDuiString& name) {
    CContainerUI* list = NameList();
    if (!list) return CDuiString();
    uintptr_t tag = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        // If rows with tags 0 and 2 are left after a deletion, the new tag is 3. The row count, 2,
        // would repeat one in use.
        if (CControlUI* row = list->GetItemAt(i)) tag = std::max(tag, row->GetTag() + 1);
    }
    CMacroNameControlUI* row = AppendRow(name, tag);
    if (!row) return CDuiString();
    // The time stamp serves as the identifier. The same value goes into the entry and the row, so
    // the event file has the same path now and after the next load.
    const MacroInfoEntry entry{name, m_store.MakeTimeStamp(), 0};
    Json::Value config = ReadConfig();
    // Appended, so an index file that holds more entries than the list shows keeps them all.
    ArrayMember(config, "MacroInfo").append(MakeMacroInfoElement(entry));
    row->SetUserData(entry.guid);
    WriteConfig(config);
    return name;
}

namespace {

// Takes the names from the edits and not from the index file, so a name typed but not yet stored
// also counts as used.
std::vector<std::wstring> RowNames(CMacroControlUI& panel) {
    std::vector<std::wstring> names;
    for (int i = 0; i < panel.GetMacroCount(); ++i) {
        if (CMacroNameControlUI* row = panel.GetMacroRow(i)) names.push_back(row->GetMacroName());
    }
    return names;
}

}  // namespace

CDuiString CMacroControlUI::AddMacro() {
    if (GetMacroCount() >= MAX_MACROS) return CDuiString();
    return AddNamedMacro(MakeNewMacroName(RowNames(*this)));
}

CDuiString CMacroControlUI::AddMacroFromImport() {
    if (GetMacroCount() >= MAX_MACROS) return CDuiString();
    const CDuiString name = AddNamedMacro(MakeImportedMacroName(m_importPath, RowNames(*this)));
    if (!name.empty()) {
        // AppendRow adds at the end, so the last row is the new one. ImportMacroFile relies on
        // this selection to find the target file.
        if (CMacroNameControlUI* row = GetMacroRow(GetMacroCount() - 1)) row->SetSelected(true);
    }
    return name;
}

// The outcome is told by the result and the index together. An empty result means no such row or a
// blank name; a name with index set to -1 means another macro already has it; a name with the
// index unchanged means the row took it.
CDuiString CMacroControlUI::RenameMacro(int& index) {
    CMacroNameControlUI* row = index >= 0 ? GetMacroRow(index) : nullptr;
    if (!row) return CDuiString();
    Json::Value config = ReadConfig();
    // Points into config, so config has to stay alive and in place until it is written.
    Json::Value* element = ExistingElement(TouchMember(&AsObject(config), "MacroInfo"), index);
    // The edit already holds the new text, so the name to go back to comes from the index file.
    // Without an entry it is empty.
    const CDuiString old = element ? Utf8ToDuiString(JsonString(*element, "MacroName")) : CDuiString();
    const CDuiString name = row->GetMacroName();
    if (IsBlankText(name)) {
        row->SetMacroName(old);
        return CDuiString();
    }
    for (int j = 0; j < GetMacroCount(); ++j) {
        CMacroNameControlUI* other = GetMacroRow(j);
        // Case is ignored, so "Jump" clashes with "jump". The row itself is skipped, which lets a
        // macro change only the case of its own name.
        if (j != index && other && EqualsNoCase(other->GetMacroName(), name)) {
            row->SetMacroName(old);
            index = -1;
            return name;
        }
    }
    // The text is the same as before; the call is needed to bring the tooltip along.
    row->SetMacroName(name);
    if (element && element->isObject()) {
        (*element)["MacroName"] = DuiStringToUtf8(name);
        WriteConfig(config);
    } else {
        WriteLog("macro.config has no entry " + std::to_string(index) + " to rename");
    }
    return name;
}

void CMacroControlUI::RevertMacroName(int index) {
    CMacroNameControlUI* row = index >= 0 ? GetMacroRow(index) : nullptr;
    if (!row) return;
    const std::vector<MacroInfoEntry> entries = ReadMacroInfo(ReadConfig());
    // An index beyond the stored entries leaves the edit as it is.
    if (static_cast<size_t>(index) < entries.size()) row->SetMacroName(entries[index].name);
}

// Read from the index file on each call, not kept in the row. No selection, or a row without an
// entry, gives 0.
int CMacroControlUI::GetMacroType() {
    const int selected = GetSelectedMacroIndex();
    if (selected < 0) return 0;
    const std::vector<MacroInfoEntry> entries = ReadMacroInfo(ReadConfig());
    return static_cast<size_t>(selected) < entries.size() ? entries[selected].type : 0;
}

void CMacroControlUI::SetMacroType(int type) {
    const int selected = GetSelectedMacroIndex();
    if (selected < 0) return;
    Json::Value config = ReadConfig();
    Json::Value* element = ExistingElement(TouchMember(&AsObject(config), "MacroInfo"), selected);
    // Nothing is written when the selected row has no entry object to change.
    if (!element || !element->isObject()) return;
    (*element)["MacroType"] = type;
    WriteConfig(config);
}

// Deletes the event file, the row and the index entry, and returns the index, or -1 when it names
// no row. The path is taken from the row's user data, so it has to be built before the row is
// removed.
int CMacroControlUI::DeleteMacro(int index) {
    // Any index outside the rows is refused: it would name no macro's event file.
    CMacroNameControlUI* row = index >= 0 && index < GetMacroCount() ? GetMacroRow(index) : nullptr;
    if (!row) return -1;
    const std::wstring eventFile = MacroEventFilePath(m_macroFolder, row->GetUserData());
    if (!eventFile.empty()) {
        std::error_code ec;
        // The error_code overload does not throw when the removal fails, and the rest of the
        // deletion goes on whatever the outcome.
        std::filesystem::remove(tolv::ToFsPath(eventFile), ec);
    }
    // Must come before the row is removed, because the selection is read from the rows.
    if (index == GetSelectedMacroIndex()) {
        ClearActions();
        EnablePart(L"macro_redio_checkbox", false);
    }
    NameList()->Remove(row);
    Json::Value config = ReadConfig();
    Json::Value& list = ArrayMember(config, "MacroInfo");
    Json::Value removed;
    // Removes by position, as the list did: deleting 1 of 4 moves entries 2 and 3 to 1 and 2, in
    // line with the rows. When the file has fewer entries, only the row goes.
    if (static_cast<Json::ArrayIndex>(index) < list.size()) list.removeIndex(index, &removed);
    WriteConfig(config);
    // Counted after the removal, so this applies when the last macro has just been deleted.
    if (GetMacroCount() == 0) {
        for (const wchar_t* part : {L"macro_action_layout", L"mouse_move_layout", L"macro_btn_export", L"macro_redio_checkbox"}) {
            EnablePart(part, false);
        }
    }
    return index;
}

// Makes the three classes known to the control factory by name. For the two row classes the name
// matches what GetClass returns.
void RegisterMacroControls() {
    CControlFactory& factory = *CControlFactory::GetInstance();
    factory.RegistControl(L"CMacroControlUI", &CMacroControlUI::CreateInstance);
    factory.RegistControl(L"CMacroActionControlUI", &CMacroActionControlUI::CreateInstance);
    factory.RegistControl(L"CMacroNameControlUI", &CMacroNameControlUI::CreateInstance);
}

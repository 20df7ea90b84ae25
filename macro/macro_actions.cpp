// The action list of the macro panel: showing the selected macro's events, saving them back,
// selection and hover, reordering and removing rows, and export and import of event files.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "core/diagnostics.h"
#include "core/json_value.h"
#include "core/text_util.h"
#include "macro/macro_action_list.h"
#include "macro/macro_action_row.h"
#include "macro/macro_control.h"
#include "macro/macro_files.h"
#include "macro/macro_limits.h"
#include "platform/base/atomic_file.h"
#include "platform/base/paths.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using namespace tolv::ui;

namespace {

constexpr wchar_t kActionRowLayout[] = L"XML\\CustomControlXML\\MacroActionControl.xml";
// These are the values of a row's user-select data. GetSelectedActionIndex looks for the first
// mark, and any other text, including the empty one of a new row, counts as unselected.
constexpr wchar_t kSelectedMark[] = L"true";
constexpr wchar_t kUnselectedMark[] = L"false";

// Copies a file byte for byte (a missing or unreadable source gives an empty target), so
// an exported or imported macro is exactly the file the user gave.
void CopyFileBytes(const std::wstring& from, const std::wstring& to) {
    std::string bytes;
    if (!from.empty()) {
        std::ifstream in(tolv::ToFsPath(from), std::ios::binary);
        // The source is read completely and closed before the target is written, so both paths may
        // name the same file.
        if (in) bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const tolv::AtomicWriteResult written = tolv::WriteFileAtomically(tolv::ToFsPath(to), bytes, 0644);
    if (!written.Ok()) WriteLog("macro file copy failed: " + written.failure);
}

}  // namespace

// Null when the part is missing or is no container, which is why callers test the result or first
// make sure that a row exists.
CContainerUI* CMacroControlUI::ActionList() {
    return dynamic_cast<CContainerUI*>(Part(L"macro_action_list_layout"));
}

int CMacroControlUI::GetActionCount() {
    CContainerUI* list = ActionList();
    return list ? list->GetCount() : 0;
}

// An item of another class gives null as well, so loops over the rows skip it instead of stopping.
CMacroActionControlUI* CMacroControlUI::GetActionRow(int index) {
    CContainerUI* list = ActionList();
    return list ? dynamic_cast<CMacroActionControlUI*>(list->GetItemAt(index)) : nullptr;
}

// An empty result means there is no file to work on: no macro is selected, or its identifier gives
// no path.
std::wstring CMacroControlUI::SelectedMacroFile() {
    const int s = GetSelectedMacroIndex();
    CMacroNameControlUI* row = s >= 0 ? GetMacroRow(s) : nullptr;
    return row ? MacroEventFilePath(m_macroFolder, row->GetUserData()) : std::wstring();
}

// Export depends on the number of rows, insert and revoke on a selected row, so this has to run
// after the rows have changed.
void CMacroControlUI::UpdateActionButtons() {
    EnablePart(L"macro_btn_export", GetActionCount() > 0);
    const bool selected = GetSelectedActionIndex() >= 0;
    EnablePart(L"macro_btn_insert", selected);
    EnablePart(L"macro_btn_revoke", selected);
}

// Builds a row from its layout, puts it into the list and then fills it from the event. Null means
// that nothing was added.
CMacroActionControlUI* CMacroControlUI::InsertActionRow(int index, const Json::Value& event) {
    CContainerUI* list = ActionList();
    if (!list) return nullptr;
    uintptr_t tag = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        // One above the highest tag in use: tags 0, 3 and 1 give 4, an empty list gives 0. The row
        // count would not do, because after a removal it can equal a tag that is still in use.
        if (CControlUI* row = list->GetItemAt(i)) tag = std::max(tag, row->GetTag() + 1);
    }
    auto* row = new CMacroActionControlUI;
    CDialogBuilder builder;
    // The row takes the height of its layout, so the list stacks rows.
    if (CControlUI* built = builder.Create(kActionRowLayout, nullptr, nullptr, m_pManager, row)) {
        row->SetFixedHeight(built->GetFixedHeight());
    }
    // The index is clamped, so with three rows -1 inserts at the top and 99 at the end. A row the
    // list refuses still belongs to this function and is deleted here.
    if (!list->AddAt(row, std::clamp(index, 0, list->GetCount()))) {
        delete row;
        return nullptr;
    }
    const MacroActionRowContent content = MakeActionRowContent(event);
    row->SetTag(tag);
    row->SetUpDown(content.pressed);
    // Without a key the label keeps the text its layout gave it.
    if (!content.keyText.empty()) row->SetKeyText(content.keyText);
    row->SetDistanceText(content.distance);
    row->SetDelay(content.delay);
    row->SetUserData(content.userData);
    row->SetSelected(false);
    return row;
}

// Replaces the rows with the events of a file. The result is true on every path, so it says
// nothing about whether events were found.
bool CMacroControlUI::LoadMacroFile(const CDuiString& path) {
    CContainerUI* list = ActionList();
    if (!list) return true;
    // Cleared before the file is read, so a file without usable events leaves an empty list, not
    // the rows of the macro shown before.
    list->RemoveAll();
    const Json::Value file = m_store.ReadJsonFile(path);
    const Json::Value& events = JsonMember(file, "Events");
    if (!events.isArray()) {
        (void)ReadActionRows(file);  // logs an "Events" of the wrong kind
        return true;
    }
    // An element that is no object still gets a row, which keeps the rows at the same positions as
    // the elements.
    for (Json::ArrayIndex i = 0; i < events.size(); ++i) InsertActionRow(static_cast<int>(i), events[i]);
    return true;
}

void CMacroControlUI::ShowSelectedMacro() {
    const int s = GetSelectedMacroIndex();
    // Without a selection GetMacroType gives 0, so the type is set in that case too.
    SelectMacroType(GetMacroType());
    CContainerUI* list = ActionList();
    if (s < 0) {
        if (list) list->RemoveAll();
        EnablePart(L"macro_btn_export", false);
        EnablePart(L"macro_redio_checkbox", false);
    } else {
        EnablePart(L"macro_redio_checkbox", true);
        const std::wstring file = SelectedMacroFile();
        if (file.empty()) {
            // A macro without a usable identifier has no events to show; the rows of the
            // macro shown before must not stand for it.
            if (list) list->RemoveAll();
        } else {
            if (list) list->SetEnabled(true);
            EnablePart(L"macro_btn_export", true);
            LoadMacroFile(file);
        }
    }
    // Comes last because it counts the loaded rows: the export button enabled above is disabled
    // again when the macro has no events.
    UpdateActionButtons();
}

void CMacroControlUI::SaveSelectedMacro() {
    const std::wstring file = SelectedMacroFile();
    if (!file.empty()) SaveMacroFile(file);
}

// Collects the state of each row, builds the document from it and puts the updated event records
// back into the rows, so that a later save starts from what was written.
void CMacroControlUI::SaveMacroFile(const CDuiString& path) {
    const int s = GetSelectedMacroIndex();
    CMacroNameControlUI* macro = s >= 0 ? GetMacroRow(s) : nullptr;
    if (!macro || macro->GetUserData().empty()) return;
    std::vector<MacroActionRowState> states;
    const int count = GetActionCount();
    states.reserve(count);
    for (int i = 0; i < count; ++i) {
        CMacroActionControlUI* row = GetActionRow(i);
        if (!row) continue;
        // The row is made to show "0ms", the value the file is about to get for an empty delay.
        if (row->GetDelay().empty()) row->SetDelay(0);
        states.push_back({row->GetDelay(), row->GetUserData()});
    }
    // The document is built anew, so top-level members other than the four set below are not
    // carried over. Without rows "Events" is absent, which loads as an empty list.
    Json::Value file(Json::objectValue);
    if (!states.empty()) {
        std::vector<std::wstring> saved;
        file["Events"] = BuildSavedEvents(states, &saved);
        for (int i = 0, k = 0; i < count; ++i) {
            // k advances only for action rows, just as states was filled, while i counts every
            // item. BuildSavedEvents returns one record per state, even for a row it left out, so
            // k stays in range and on the right row.
            if (CMacroActionControlUI* row = GetActionRow(i)) row->SetUserData(saved[k++]);
        }
    }
    file["Guid"] = DuiStringToUtf8(macro->GetUserData());
    file["MacroName"] = DuiStringToUtf8(macro->GetMacroName());
    file["Version"] = MACRO_FILE_VERSION;
    m_store.WriteJsonFile(path, file);
}

int CMacroControlUI::GetSelectedActionIndex() {
    const int count = GetActionCount();
    for (int i = 0; i < count; ++i) {
        CMacroActionControlUI* row = GetActionRow(i);
        if (row && EqualsNoCase(row->GetUserSelectData(), kSelectedMark)) return i;
    }
    return -1;
}

// A tag moves with its row, so it still finds the row after a reorder, when an index would name
// another one.
int CMacroControlUI::FindActionIndexByTag(uintptr_t tag) {
    const int count = GetActionCount();
    for (int i = 0; i < count; ++i) {
        CMacroActionControlUI* row = GetActionRow(i);
        if (row && row->GetTag() == tag) return i;
    }
    return -1;
}

// Unmarks every row before marking one, so at most one is selected. An index outside the list,
// such as -1, just clears the selection.
void CMacroControlUI::SelectAction(int index) {
    const int count = GetActionCount();
    for (int i = 0; i < count; ++i) {
        if (CMacroActionControlUI* row = GetActionRow(i)) {
            row->SetUserSelectData(kUnselectedMark);
            row->SetSelected(false);
        }
    }
    CMacroActionControlUI* chosen = index >= 0 && index < count ? GetActionRow(index) : nullptr;
    if (chosen) {
        chosen->SetUserSelectData(kSelectedMark);
        chosen->SetSelected(true);
    }
    EnablePart(L"macro_btn_insert", chosen != nullptr);
    EnablePart(L"macro_btn_revoke", chosen != nullptr);
}

void CMacroControlUI::HighlightAction(int index, bool highlight) {
    // The selected row keeps its look while the pointer passes over it; other rows change their
    // look but not their mark.
    if (index == GetSelectedActionIndex() || index < 0 || index >= GetActionCount()) return;
    if (CMacroActionControlUI* row = GetActionRow(index)) row->SetSelected(highlight);
}

// The target index counts in the list without the moved row. With five rows, moving row 1 to the
// bottom passes 4: four rows remain after the removal, and index 4 is their end.
void CMacroControlUI::MoveSelectedRow(int from, int to) {
    CContainerUI* list = ActionList();
    CMacroActionControlUI* row = GetActionRow(from);
    // The true argument keeps the row object alive, since it is added again right below.
    if (!list || !row || !list->Remove(row, true)) return;
    list->AddAt(row, to);
    // Refilled as a loaded row is, so a stored delay of 0 shows as 1.
    const Json::Value event = ParseEventUserData(row->GetUserData());
    if (!event.isNull()) {
        const MacroActionRowContent content = MakeActionRowContent(event);
        row->SetUpDown(content.pressed);
        row->SetKeyText(content.keyText);
        row->SetDistanceText(content.distance);
        row->SetDelay(content.delay);
        row->SetUserData(content.userData);
    }
    // The mark is stored in the row and moved with it; only the look is set again.
    row->SetSelected(true);
}

namespace {

void ScrollToEnd(CContainerUI* list, CPaintManagerUI* pm) {
    if (!list) return;
    // The layout is brought up to date first, so that the end is that of the rows as they now
    // stand.
    if (pm) pm->UpdateLayout();
    list->EndDown();
}

}  // namespace

void CMacroControlUI::MoveActionToTop() {
    const int s = GetSelectedActionIndex();
    // Covers both no selection (-1) and a row that is already first.
    if (s <= 0) return;
    MoveSelectedRow(s, 0);
    if (CContainerUI* list = ActionList()) list->HomeUp();
}

void CMacroControlUI::MoveActionToBottom() {
    const int s = GetSelectedActionIndex();
    const int n = GetActionCount();
    if (s < 0 || s == n - 1) return;
    MoveSelectedRow(s, n - 1);
    ScrollToEnd(ActionList(), m_pManager);
}

void CMacroControlUI::MoveActionUp() {
    const int s = GetSelectedActionIndex();
    const int n = GetActionCount();
    if (s <= 0) return;
    MoveSelectedRow(s, s - 1);
    CContainerUI* list = ActionList();
    // s is the index before the move, so the row is now at s - 1 and the row brought into view
    // lies six below it. With s = 3 and 12 rows that is row 8; with 8 rows there is no row 8 and
    // the list scrolls to its end.
    if (s + 5 < n) list->EnsureVisible(s + 5);
    else ScrollToEnd(list, m_pManager);
}

void CMacroControlUI::MoveActionDown() {
    const int s = GetSelectedActionIndex();
    const int n = GetActionCount();
    if (s < 0 || s == n - 1) return;
    MoveSelectedRow(s, s + 1);
    CContainerUI* list = ActionList();
    // The row is now at s + 1, so this again looks six rows past it: s = 3 with 12 rows shows row
    // 10.
    if (s + 7 < n) list->EnsureVisible(s + 7);
    else ScrollToEnd(list, m_pManager);
}

void CMacroControlUI::DeleteSelectedAction() {
    const int s = GetSelectedActionIndex();
    // An index of 0 or more can only come from a row in the list, so ActionList() is not null
    // here. The selection goes with the row; the file and the buttons are left as they are.
    if (s >= 0) ActionList()->RemoveAt(s);
}

void CMacroControlUI::RemoveActionBeforeSelection() {
    const int s = GetSelectedActionIndex();
    // The first row has nothing before it, hence the strict comparison. The selected row keeps its
    // mark and moves up to s - 1.
    if (s > 0) ActionList()->RemoveAt(s - 1);
}

// Empties the shown list only; the event file is not written.
void CMacroControlUI::ClearActions() {
    if (CContainerUI* list = ActionList()) list->RemoveAll();
    UpdateActionButtons();
}

// Copies the stored file, so changes to the rows that have not been saved are not part of the
// export.
void CMacroControlUI::ExportMacroFile(const CDuiString& path) {
    if (path.empty() || GetSelectedMacroIndex() < 0) return;
    CopyFileBytes(SelectedMacroFile(), path);
}

// Adds a macro named after the file, copies the file to the new macro's path and shows it. An
// empty result means that no macro was added.
CDuiString CMacroControlUI::ImportMacroFile(const CDuiString& path) {
    if (path.empty()) return CDuiString();
    // Has to be stored before AddMacroFromImport, which takes the new name from it.
    m_importPath = path;
    if (GetMacroCount() >= MAX_MACROS) return CDuiString();
    const CDuiString name = AddMacroFromImport();
    if (name.empty()) return name;
    // AddMacroFromImport has selected the new row by now, and the target path is built from the
    // selected row, so this cannot come earlier.
    const std::wstring target = SelectedMacroFile();
    if (!target.empty()) {
        CopyFileBytes(path, target);
        // Works on the copy, before ShowSelectedMacro reads it, so the file the user picked stays
        // untouched.
        CheckMacroEventLimit(target);
    }
    ShowSelectedMacro();
    return name;
}

void CMacroControlUI::EnsureSelectedActionVisible(UINT timerId) {
    // DoEvent passes every timer event, so other timers are filtered out here. The timer is then
    // stopped at its first tick, which makes the scroll happen once per start.
    if (timerId != MACRO_SCROLL_TIMER_ID) return;
    if (m_pManager) m_pManager->KillTimer(this, MACRO_SCROLL_TIMER_ID);
    const int s = GetSelectedActionIndex();
    if (s >= 0) ActionList()->EnsureVisible(s);
}

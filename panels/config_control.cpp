/*
 * Keeps the rows of a profile panel in step with a list file, a row's index being the index of its
 * element there. Changes go to the list file first and to the rows after, so a failed list write
 * leaves the display as it was. Adding and importing share one path that makes the name unique,
 * appends the document and then builds the row. Delete, export and rename act on the menu row,
 * while reset follows the selection stored in the file. The folders and the model index belong
 * before the first load.
 */
#include "panels/config_control.h"

#include "core/diagnostics.h"
#include "core/text_util.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using tolv::ui::CControlUI;
using tolv::ui::CDuiString;

namespace {

constexpr const wchar_t* kRowLayout = L"XML\\CustomControlXML\\ConfigNameControl.xml";
constexpr int kRowTopPadding = 6;
// Where the operation menu opens, in unscaled pixels of the page.
constexpr int kMenuX = 581;
constexpr int kMenuAboveBottom = 120;
constexpr int kMenuWidth = 75;
constexpr int kMenuHeight = 100;

void PadRow(CControlUI& row, int index) {
    if (index > 0) row.SetPadding(tolv::ui::RECT{0, kRowTopPadding, 0, 0});
}

}  // namespace

// ---- CConfigNameControlUI

CConfigNameControlUI::~CConfigNameControlUI() = default;

CControlUI* CConfigNameControlUI::CreateInstance() { return new CConfigNameControlUI; }

CDuiString CConfigNameControlUI::GetClass() const { return L"CConfigNameControlUI"; }

tolv::ui::CLabelUI* CConfigNameControlUI::Name() {
    return tolv::ui::FindKeptDescendant<tolv::ui::CLabelUI>(*this, m_pName, L"ConfigName");
}

CHorizontalLayoutOptionUI* CConfigNameControlUI::Option() {
    return tolv::ui::FindKeptDescendant<CHorizontalLayoutOptionUI>(*this, m_pOption, L"ConfigNameItem");
}

void CConfigNameControlUI::SetConfigName(const CDuiString& name) {
    if (tolv::ui::CLabelUI* label = Name()) {
        label->SetText(name);
        label->SetToolTip(name);
    }
}

CDuiString CConfigNameControlUI::GetConfigName() {
    tolv::ui::CLabelUI* label = Name();
    return label ? label->GetText() : CDuiString();
}

void CConfigNameControlUI::SetGroup(const CDuiString& group) {
    if (CHorizontalLayoutOptionUI* option = Option()) option->SetGroup(group);
}

void CConfigNameControlUI::SetSelected(bool selected, bool notify) {
    if (CHorizontalLayoutOptionUI* option = Option()) option->Selected(selected, notify);
}

bool CConfigNameControlUI::IsSelected() {
    CHorizontalLayoutOptionUI* option = Option();
    return option && option->IsSelected();
}

// ---- CConfigControlUI

CConfigControlUI::~CConfigControlUI() = default;

CControlUI* CConfigControlUI::CreateInstance() { return new CConfigControlUI; }

void CConfigControlUI::SetProfileFolders(const std::wstring& userProfileFolder, const std::wstring& defaultProfileFile) {
    m_files.SetFolders(userProfileFolder, defaultProfileFile);
}

tolv::ui::CContainerUI* CConfigControlUI::RowList() {
    return tolv::ui::FindKeptDescendant<tolv::ui::CContainerUI>(*this, m_pRowList, L"ConfigNameItem_list_layout");
}

CControlUI* CConfigControlUI::OperationMenu() {
    return tolv::ui::FindKeptDescendant<CControlUI>(*this, m_pOperationMenu, L"config_operation_menu_layout");
}

// Rows of one model share one option group; model 3 uses "ConfigNameItemGroup3". A row takes the
// name when it is appended, so changing the model index later does not regroup the rows already
// there.
CDuiString CConfigControlUI::GroupName() const { return L"ConfigNameItemGroup" + std::to_wstring(m_nModelIndex); }

CConfigNameControlUI* CConfigControlUI::AppendRow(const CDuiString& name) {
    tolv::ui::CContainerUI* rows = RowList();
    if (!rows) return nullptr;
    tolv::ui::CDialogBuilder builder;
    CControlUI* built = builder.Create(kRowLayout, nullptr, nullptr, GetManager());
    auto* row = dynamic_cast<CConfigNameControlUI*>(built);
    // The cast is null both when building failed and when the layout's root is another class.
    // Deleting a null pointer does nothing, so one branch covers both.
    if (!row) {
        WriteLog("profile row layout unusable: " + tolv::WideToUtf8(builder.GetError()));
        delete built;
        return nullptr;
    }
    row->SetConfigName(name);
    // Read before Add, the count is the index the row is about to take, which keeps tag and place
    // equal.
    row->SetTag(static_cast<uintptr_t>(rows->GetCount()));
    PadRow(*row, rows->GetCount());
    rows->Add(row);
    row->SetGroup(GroupName());
    return row;
}

bool CConfigControlUI::LoadProfileList() {
    const bool ok = m_files.LoadOrCreate(m_list);
    // Rows are added to those already there, so a second call would double them; ReloadProfileList
    // clears the list first.
    if (RowList()) AppendRowsOfList();
    return ok;
}

void CConfigControlUI::ReloadProfileList() {
    tolv::ui::CContainerUI* rows = RowList();
    if (!rows) return;
    rows->RemoveAll();
    m_list = m_files.ReadList();
    AppendRowsOfList();
}

void CConfigControlUI::AppendRowsOfList() {
    for (int i = 0; i < ProfileCount(m_list); ++i) AppendRow(ProfileNameAt(m_list, i));
    // Selected without notification, so that filling the panel is not taken for a user's choice.
    SelectRow(ProfileSelectOf(m_list), false);
}

CConfigNameControlUI* CConfigControlUI::GetRowAt(int index) {
    tolv::ui::CContainerUI* rows = RowList();
    return rows ? dynamic_cast<CConfigNameControlUI*>(rows->GetItemAt(index)) : nullptr;
}

void CConfigControlUI::SelectRow(int index, bool notify) {
    if (CConfigNameControlUI* row = GetRowAt(index)) row->SetSelected(true, notify);
}

int CConfigControlUI::GetSelectedProfileIndex() {
    tolv::ui::CContainerUI* rows = RowList();
    if (!rows) return 0;
    for (int i = 0; i < rows->GetCount(); ++i) {
        if (CConfigNameControlUI* row = GetRowAt(i); row && row->IsSelected()) return i;
    }
    // 0 stands for no selection as well as for the first row, so a caller cannot tell the two
    // apart.
    return 0;
}

int CConfigControlUI::GetProfileItemIndex(CControlUI* row) {
    tolv::ui::CContainerUI* rows = RowList();
    const int index = rows && row ? rows->GetItemIndex(row) : -1;
    return index < 0 ? 0 : index;
}

void CConfigControlUI::ShowOperationMenu(bool show, tolv::ui::RECT anchor) {
    CControlUI* menu = OperationMenu();
    if (!menu) return;
    menu->SetVisible(show);
    if (!show) {
        menu->SetFixedWidth(0);
        menu->SetFixedHeight(0);
        return;
    }
    // The anchor comes in scaled pixels, while the menu constants are unscaled. At 150 percent a
    // bottom of 600 becomes 400, and the menu opens at y = 400 - 120 = 280; x stays at 581
    // whatever the anchor.
    if (tolv::ui::CPaintManagerUI* pm = GetManager()) pm->GetDPIObj()->ScaleBack(&anchor);
    menu->SetFixedXY(tolv::ui::SIZE{kMenuX, anchor.bottom - kMenuAboveBottom});
    menu->SetFixedWidth(kMenuWidth);
    menu->SetFixedHeight(kMenuHeight);
}

bool CConfigControlUI::IsOperationMenuVisible() {
    CControlUI* menu = OperationMenu();
    return menu && menu->IsVisible();
}

CDuiString CConfigControlUI::UniqueName(const CDuiString& requested) {
    tolv::ui::CContainerUI* rows = RowList();
    CDuiString candidate = requested;
    for (int counter = 1;; ++counter) {
        bool taken = false;
        for (int i = 0; rows && i < rows->GetCount() && !taken; ++i) {
            if (CConfigNameControlUI* row = GetRowAt(i)) taken = tolv::ui::EqualsNoCase(row->GetConfigName(), candidate);
        }
        if (!taken) return candidate;
        // The counter follows the requested name, not the last candidate. With "Work" and
        // "work(1)" present, a request for "Work" tries "Work(1)", which is taken because case is
        // ignored, and settles on "Work(2)". The loop ends because there are finitely many rows.
        candidate = requested + L"(" + std::to_wstring(counter) + L")";
    }
}

int CConfigControlUI::AddFromDocument(const CDuiString& requested, const Json::Value& document) {
    tolv::ui::CContainerUI* rows = RowList();
    if (!rows) return kNoRowList;
    if (rows->GetCount() >= kMaxProfiles) return kFull;
    const CDuiString name = UniqueName(requested);
    // The files are changed before any row is built, so a refusal or a failed write leaves no row
    // behind. Full can come from here too, as the file may hold more entries than there are rows.
    switch (m_files.Append(name, document)) {
        case ProfileListFiles::Change::Full: return kFull;
        case ProfileListFiles::Change::Failed: return kWriteFailed;
        case ProfileListFiles::Change::Done: break;
    }
    // The row shows what the file now holds; a list that held more than the rows (copies
    // made by the page header) keeps them, and the new row stands for the appended entry.
    AppendRow(name);
    return kDone;
}

int CConfigControlUI::AddProfile(const CDuiString& name) {
    if (!RowList()) return kNoRowList;
    return AddFromDocument(name, m_files.ReadDefaultProfile());
}

int CConfigControlUI::ImportProfile(const std::wstring& filePath) {
    if (!RowList()) return kNoRowList;
    const Json::Value imported = m_files.Store().ReadJsonFile(filePath);
    if (!imported.isObject()) {
        WriteLog("profile to import is no JSON object: " + tolv::WideToUtf8(filePath));
        return kWriteFailed;
    }
    // The requested name is the file's title, not a name found inside the document.
    return AddFromDocument(m_files.Store().GetFileTitle(filePath), imported);
}

int CConfigControlUI::DeleteProfile() {
    tolv::ui::CContainerUI* rows = RowList();
    if (!rows || m_nMenuRow == -1) return kNoRowList;
    if (rows->GetCount() <= 1) return kFull;
    if (m_nMenuRow < 0 || m_nMenuRow >= rows->GetCount()) return kNoRowList;
    // Copied because SelectRow notifies further down, and a handler could set another menu row
    // before the removal is finished.
    const int menuRow = m_nMenuRow;
    const int previous = menuRow == 0 ? 0 : menuRow - 1;
    if (!m_files.Remove(menuRow, previous)) return kWriteFailed;
    if (GetSelectedProfileIndex() == menuRow) SelectRow(menuRow - 1, true);
    rows->RemoveAt(menuRow);
    // Tags follow the rows' places again.
    for (int i = menuRow; i < rows->GetCount(); ++i) {
        if (CControlUI* row = rows->GetItemAt(i)) {
            // After row 2 of 5 is removed, the former rows 3 and 4 get tags 2 and 3. A new first
            // row also loses the gap that PadRow gave it.
            row->SetTag(static_cast<uintptr_t>(i));
            if (i == 0) row->SetPadding(tolv::ui::RECT{0, 0, 0, 0});
        }
    }
    SelectRow(menuRow, true);
    return kDone;
}

bool CConfigControlUI::ExportProfile(const std::wstring& filePath) {
    Json::Value list;
    // The list is read from the file again rather than taken from m_list, and the menu row is
    // checked against that fresh copy.
    if (!RowList() || !m_files.ReadListForChange(list)) return false;
    if (m_nMenuRow < 0 || m_nMenuRow >= ProfileCount(list)) return false;
    const Json::Value document = m_files.ReadProfile(ProfileIdAt(list, m_nMenuRow));
    return m_files.Store().WriteJsonFileChecked(filePath, document);
}

int CConfigControlUI::RenameProfile(const CDuiString& name) {
    if (!RowList()) return kRenameNoRowList;
    if (IsBlankText(name)) return kRenameBlank;
    CConfigNameControlUI* row = GetRowAt(m_nMenuRow);
    if (!row) return kRenameFailed;
    Json::Value list;
    if (!m_files.ReadListForChange(list) || m_nMenuRow >= ProfileCount(list)) return kRenameFailed;
    // The upper bound has to be checked before this, because a non-const index past the end of a
    // Json::Value adds elements. The reference points into list, so the new name is saved by
    // WriteList.
    Json::Value& entry = list["profilelist"][static_cast<Json::ArrayIndex>(m_nMenuRow)];
    if (!entry.isObject()) return kRenameFailed;
    const CDuiString unique = UniqueName(name);
    entry["profilename"] = tolv::WideToUtf8(unique);
    if (!m_files.WriteList(list)) return kRenameFailed;
    // The list file now carries the new name and the label follows, so a failure from here on
    // concerns the profile's own file alone.
    row->SetConfigName(unique);
    // The profile file keeps everything but its name; a missing one gets only the name.
    const std::wstring path = m_files.ProfilePath(ProfileIdAt(list, m_nMenuRow));
    if (path.empty()) return kRenameFailed;
    Json::Value document = m_files.Store().ReadJsonFile(path);
    if (!document.isObject()) document = Json::Value(Json::objectValue);
    document["profilename"] = tolv::WideToUtf8(unique);
    return m_files.Store().WriteJsonFileChecked(path, document) ? kRenamed : kRenameFailed;
}

bool CConfigControlUI::ResetSelectedProfile() {
    const Json::Value list = m_files.ReadList();
    const int selected = ProfileSelectOf(list);
    if (selected < 0 || selected >= ProfileCount(list)) return false;
    // Id and name come from the list and the contents from the default profile, so the profile
    // keeps its identity.
    return m_files.WriteProfile(ProfileIdAt(list, selected), ProfileNameAt(list, selected), m_files.ReadDefaultProfile());
}

#pragma once
// The profile list panel of a device page and its rows. Row i shows element i of the list
// file; the panel adds, imports, exports, deletes, renames and resets profiles on the main
// window's request and shows no messages itself. UI thread only.
#include <json/value.h>

#include <string>

#include "panels/option_layout.h"
#include "panels/profile_list_file.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"

// One row: a label "ConfigName" and the option "ConfigNameItem" whose selection is the row's.
// Both are looked up on every call; without them a setter does nothing and a getter answers
// the empty value.
class CConfigNameControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    ~CConfigNameControlUI() override;
    static tolv::ui::CControlUI* CreateInstance();
    tolv::ui::CDuiString GetClass() const override;

    void SetConfigName(const tolv::ui::CDuiString& name);
    tolv::ui::CDuiString GetConfigName();
    void SetGroup(const tolv::ui::CDuiString& group);
    void SetSelected(bool selected, bool notify);
    bool IsSelected();

private:
    tolv::ui::CLabelUI* Name();
    CHorizontalLayoutOptionUI* Option();

    tolv::ui::CLabelUI* m_pName = nullptr;
    CHorizontalLayoutOptionUI* m_pOption = nullptr;
};

class CConfigControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    using CDuiString = tolv::ui::CDuiString;

    // Results of add, import and delete.
    static constexpr int kDone = 0;
    static constexpr int kFull = 1;            // add, import: the list holds 50; delete: one row left
    static constexpr int kNoRowList = 2;
    static constexpr int kWriteFailed = 3;     // a file could not be read or written; nothing changed
    // Results of rename.
    static constexpr int kRenamed = 1;
    static constexpr int kRenameNoRowList = 0;
    static constexpr int kRenameBlank = 2;
    static constexpr int kRenameFailed = 3;    // no such row, or a file could not be written

    ~CConfigControlUI() override;
    static tolv::ui::CControlUI* CreateInstance();

    void SetProfileFolders(const std::wstring& userProfileFolder, const std::wstring& defaultProfileFile);
    void SetModelIndex(int modelIndex) { m_nModelIndex = modelIndex; }
    // Reads the list file (making the first profile when needed) and appends one row per
    // profile. False when a file could not be written.
    bool LoadProfileList();
    // Builds the rows again from the list file after the page header added a profile to it,
    // so that row i stays element i; the row of "profileselect" is selected (no notification).
    void ReloadProfileList();

    CConfigNameControlUI* GetRowAt(int index);
    void SelectRow(int index, bool notify);
    int GetSelectedProfileIndex();
    int GetProfileItemIndex(tolv::ui::CControlUI* row);
    void SetMenuProfileIndex(int index) { m_nMenuRow = index; }
    void ShowOperationMenu(bool show, tolv::ui::RECT anchor);
    bool IsOperationMenuVisible();

    int AddProfile(const CDuiString& name);
    int DeleteProfile();
    // The file is outside input: a file that is no JSON object is refused (kWriteFailed).
    int ImportProfile(const std::wstring& filePath);
    // False when the menu row names no profile or the file could not be written.
    bool ExportProfile(const std::wstring& filePath);
    int RenameProfile(const CDuiString& name);
    // False when the selection names no profile or the file could not be written.
    bool ResetSelectedProfile();

private:
    tolv::ui::CContainerUI* RowList();
    tolv::ui::CControlUI* OperationMenu();
    CDuiString GroupName() const;
    CDuiString UniqueName(const CDuiString& requested);
    // Builds a row from its layout file and appends it to the row list; null when it cannot.
    CConfigNameControlUI* AppendRow(const CDuiString& name);
    // One row per element of the list document, then the row of its "profileselect" selected.
    void AppendRowsOfList();
    int AddFromDocument(const CDuiString& name, const Json::Value& document);

    tolv::ui::CContainerUI* m_pRowList = nullptr;
    tolv::ui::CControlUI* m_pOperationMenu = nullptr;
    int m_nModelIndex = -1;
    int m_nMenuRow = 0;
    ProfileListFiles m_files;
    Json::Value m_list;
};

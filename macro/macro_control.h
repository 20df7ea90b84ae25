#pragma once
// The macro panel of a mouse or keyboard page: the list of the model's macros (one name row
// per element of "macro.config"), the action list of the selected macro and the recording
// options. Every list change rewrites "macro.config" at once. UI thread only.
#include <cstdint>
#include <vector>

#include "core/json_file_store.h"
#include "platform/ui/container.h"
#include "platform/winmsg/messages.h"

class CHorizontalLayoutOptionUI;
namespace tolv::ui {
class CEditUI;
}

// One row of the macro name list, filled from "XML\CustomControlXML\MacroNameControl.xml":
// its option "MacroNameControlItemLayout" and name edit "macro_name_edit". The tag is the
// row's number, unique in the list; the user data is the macro's "Guid".
class CMacroNameControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    static tolv::ui::CControlUI* CreateInstance();
    tolv::ui::CDuiString GetClass() const override;

    // The name edit's text and tooltip.
    void SetMacroName(const tolv::ui::CDuiString& name);
    tolv::ui::CDuiString GetMacroName();
    // Selects or clears the row's option, with its "selectchanged".
    void SetSelected(bool selected);
    bool IsSelected();
    // Null when the layout has none.
    tolv::ui::CEditUI* GetNameEdit();
    CHorizontalLayoutOptionUI* GetOption();

private:
    CHorizontalLayoutOptionUI* m_pOption = nullptr;
    tolv::ui::CEditUI* m_pNameEdit = nullptr;
};

class CMacroControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    static tolv::ui::CControlUI* CreateInstance();
    ~CMacroControlUI() override;
    void DoEvent(tolv::ui::TEventUI& event) override;

    // Folder of "macro.config" and the event files, ending with a separator.
    void SetMacroFolder(const tolv::ui::CDuiString& folder) { m_macroFolder = folder; }
    const tolv::ui::CDuiString& GetMacroFolder() const { return m_macroFolder; }
    void SetModelIndex(int index) { m_modelIndex = index; }
    int GetModelIndex() const { return m_modelIndex; }
    void SetOwnerWindow(tolv::Hwnd owner) { m_ownerWindow = owner; }
    tolv::Hwnd GetOwnerWindow() const { return m_ownerWindow; }
    void SetImportPath(const tolv::ui::CDuiString& path) { m_importPath = path; }
    const tolv::ui::CDuiString& GetImportPath() const { return m_importPath; }

    // Builds the name rows from "macro.config" (once, at binding); no row is selected after.
    void LoadMacroList();
    // The names LoadMacroList read; later changes do not alter them.
    std::vector<tolv::ui::CDuiString> GetMacroNames() const { return m_macroNames; }
    int GetMacroCount();
    CMacroNameControlUI* GetMacroRow(int index);
    // -1 when no row is selected.
    int GetSelectedMacroIndex();
    // -1 when no row carries the tag.
    int FindMacroIndexByTag(uintptr_t tag);
    // The new macro's name; empty when the list holds MAX_MACROS already.
    tolv::ui::CDuiString AddMacro();
    // As AddMacro, named after the import path's file, and selected.
    tolv::ui::CDuiString AddMacroFromImport();
    // Stores the name typed into row index. Empty for a blank name (the old one is shown
    // again); a name another row has (case ignored) is refused with index set to -1.
    tolv::ui::CDuiString RenameMacro(int& index);
    void RevertMacroName(int index);
    // "MacroType" of the selected macro; 0 with none selected.
    int GetMacroType();
    void SetMacroType(int type);
    // Removes row index, its element and its event file; -1 for an index outside the list.
    int DeleteMacro(int index);
    // Empties the action list.
    void ClearActions();

    // Recording state, kept for the recording options and live recording.
    int m_MacroRedioTime = 0;
    bool m_MacroHasPrevious = false;
    unsigned int m_MacroFixedTime = 50;
    uint32_t m_MacroLastTick = 0;

private:
    tolv::ui::CControlUI* Part(const wchar_t* name);
    tolv::ui::CContainerUI* NameList();
    std::wstring ConfigPath() const;
    Json::Value ReadConfig();
    void WriteConfig(const Json::Value& config);
    // Builds a row and adds it at the end with one more than the largest tag.
    CMacroNameControlUI* AppendRow(const tolv::ui::CDuiString& name, uintptr_t tag);
    tolv::ui::CDuiString AddNamedMacro(const tolv::ui::CDuiString& name);
    void EnablePart(const wchar_t* name, bool enable);

    int m_modelIndex = 0;
    tolv::ui::CDuiString m_macroFolder;
    JsonFileStore m_store;
    std::vector<tolv::ui::CDuiString> m_macroNames;
    tolv::ui::CDuiString m_importPath;
    tolv::Hwnd m_ownerWindow = tolv::kNullHwnd;
};

// Registers the panel and its name row with the UI kit's control factory under
// "CMacroControlUI" and "CMacroNameControlUI". Called at start-up before any skin is built.
void RegisterMacroControls();

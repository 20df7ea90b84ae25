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
class CMacroActionControlUI;
namespace tolv {
struct MOUSEHOOKSTRUCTEX;
}
namespace tolv::ui {
class CEditUI;
}

// A recorded key or mouse button as the event its row carries.
struct RecordedMacroEvent {
    int button = 0;
    int type = 0;
    bool pressed = false;
    std::wstring text;  // language key of the row
};

// The panel timer that brings the selected action into view once the list is laid out.
inline constexpr tolv::ui::UINT MACRO_SCROLL_TIMER_ID = 4101;

// Delay modes of a recording.
inline constexpr int MACRO_DELAY_RECORD_TIME = 1;
inline constexpr int MACRO_DELAY_CONSTANT_TIME = 2;
inline constexpr int MACRO_DELAY_IGNORE_TIME = 3;
inline constexpr unsigned int MACRO_FIXED_DELAY_DEFAULT = 50;
inline constexpr unsigned int MACRO_FIXED_DELAY_MAX = 65535;
inline constexpr int MACRO_TYPE_COUNT = 6;

// The most events a macro may hold on the model (the small memory of some models).
int MacroEventLimit(int modelIndex);
// Whether the model offers the macro type list.
bool ModelHasMacroTypes(int modelIndex);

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

    // ---- the action list of the selected macro ----
    // Shows the selected macro's type and events; no macro selected: an empty list.
    void ShowSelectedMacro();
    // ShowSelectedMacro: unsaved row changes are dropped.
    void ReloadSelectedMacro() { ShowSelectedMacro(); }
    // Fills the list from an event file (none selected afterwards). Always true.
    bool LoadMacroFile(const tolv::ui::CDuiString& path);
    // Writes the rows into the selected macro's event file; nothing with none selected.
    void SaveSelectedMacro();
    void SaveMacroFile(const tolv::ui::CDuiString& path);
    int GetActionCount();
    CMacroActionControlUI* GetActionRow(int index);
    // -1 when no row is selected.
    int GetSelectedActionIndex();
    int FindActionIndexByTag(uintptr_t tag);
    // -1 clears the selection.
    void SelectAction(int index);
    // The hover look of a row that is not the selected one.
    void HighlightAction(int index, bool highlight);
    void MoveActionToTop();
    void MoveActionToBottom();
    void MoveActionUp();
    void MoveActionDown();
    void DeleteSelectedAction();
    // Removes the row above the selected one (the selection stays on its row).
    void RemoveActionBeforeSelection();
    // Empties the action list.
    void ClearActions();
    // Copies the selected macro's event file, byte for byte, to path.
    void ExportMacroFile(const tolv::ui::CDuiString& path);
    // A new macro holding a copy of the file (cut to the model's event limit), selected and
    // shown; its name, or empty for an empty path or a full list.
    tolv::ui::CDuiString ImportMacroFile(const tolv::ui::CDuiString& path);
    // The scroll timer's handling; other timer ids are ignored.
    void EnsureSelectedActionVisible(tolv::ui::UINT timerId);
    // A new row filled from the event at index (clamped to the list), tagged one above the
    // largest tag. Null when the panel has no action list.
    CMacroActionControlUI* InsertActionRow(int index, const Json::Value& event);

    // ---- recording options and limits ----
    // Stores the delay mode and the start time, takes the constant delay in mode 2, and
    // disables the editor while the recording runs.
    void StartRecord(int delayMode, int reserved);
    void StopRecord();
    void SetRecordEnabled(bool enabled);
    bool IsCustomDelayChecked();
    void EnableFixedDelayEdit(bool enable);
    // Selects or clears the measured-delay option, with its "selectchanged".
    void SetRecordDelayChecked(bool checked);
    // Takes the constant delay from its edit (at most 65535, shown as taken).
    void ReadFixedDelay();
    // Cuts an event file to the model's event limit, telling the user once.
    void CheckMacroEventLimit(const tolv::ui::CDuiString& path);
    int GetMacroEventLimit() const { return MacroEventLimit(m_modelIndex); }
    void ShowMacroTypeCombo(bool show);
    void SetMacroTypeComboSelected(bool selected);
    void ShowMacroTypeList(bool show);
    // Selects item type (0-5), shows its text and stores it as the selected macro's type;
    // another value clears every item and stores nothing.
    void SelectMacroType(int type);
    void SetMacroTypeText(const tolv::ui::CDuiString& text);
    int GetSelectedMacroTypeItem();
    void RefreshMacroTypeText();

    // ---- live recording (wParam and lParam as the input hooks send them) ----
    // A key event becomes a new last row, a row above or below the selected one, or the
    // selected row's key; a mouse-button event likewise. Dropped silently: auto-repeats, keys
    // and buttons without an event, the click on the control that stops the recording, events
    // beyond the model's limit, and inserts or replaces without a selected row.
    void RecordKeyEvent(tolv::WParam wParam, tolv::LParam lParam);
    void RecordKeyEventBefore(tolv::WParam wParam, tolv::LParam lParam);
    void RecordKeyEventAfter(tolv::WParam wParam, tolv::LParam lParam);
    void ReplaceActionWithKey(tolv::WParam wParam, tolv::LParam lParam);
    void RecordMouseEvent(tolv::WParam wParam, tolv::LParam lParam);
    void RecordMouseEventBefore(tolv::WParam wParam, tolv::LParam lParam);
    void RecordMouseEventAfter(tolv::WParam wParam, tolv::LParam lParam);
    void ReplaceActionWithMouse(tolv::WParam wParam, tolv::LParam lParam);
    // The last events the eight operations let through are shared by every panel and kept
    // across recordings; this forgets them (as in a fresh process).
    static void ResetRecordMemories();

    // ---- mouse-action inserts: one row below the selected one, then selected ----
    // message and parameter as the inserts below pass them; any other pair adds nothing.
    void InsertMouseAction(uint32_t message, int parameter);
    void InsertMouseMoveX(bool left);
    void InsertMouseMoveY(bool up);
    void InsertLeftButtonDown();
    void InsertLeftButtonUp();
    void InsertRightButtonDown();
    void InsertRightButtonUp();
    void InsertMiddleButtonDown();
    void InsertMiddleButtonUp();
    void InsertForwardButtonDown();
    void InsertForwardButtonUp();
    void InsertBackButtonDown();
    void InsertBackButtonUp();

    // Recording state, kept for the recording options and live recording.
    int m_MacroRedioTime = 0;
    // Set after every recorded row; the panel starts with it set, so the first event recorded
    // into a list with rows gives the row above it the time since the start.
    bool m_MacroHasPrevious = true;
    unsigned int m_MacroFixedTime = MACRO_FIXED_DELAY_DEFAULT;
    uint32_t m_MacroLastTick = 0;

private:
    tolv::ui::CControlUI* Part(const wchar_t* name);
    tolv::ui::CContainerUI* NameList();
    tolv::ui::CContainerUI* ActionList();
    // The language text of a key, through the hidden label "str_test".
    tolv::ui::CDuiString LocalText(const tolv::ui::CDuiString& key);
    // The event file of the selected macro; empty when none is selected or it has no file.
    std::wstring SelectedMacroFile();
    // Takes row from and puts it back at to, refilled from its event, still selected.
    void MoveSelectedRow(int from, int to);
    void UpdateActionButtons();
    enum class RecordPosition { Append, Before, After, Replace };
    void RecordKey(RecordPosition position, tolv::WParam wParam, tolv::LParam lParam);
    void RecordMouse(RecordPosition position, tolv::WParam wParam, tolv::LParam lParam);
    bool PassesKeyRepeatFilter(RecordPosition position, bool pressed, uint32_t scanCode, uint32_t extended);
    bool PassesMouseFilters(RecordPosition position, uint32_t message, const tolv::MOUSEHOOKSTRUCTEX& record);
    void AddRecordedRow(RecordPosition position, const RecordedMacroEvent& event);
    void ReplaceSelectedAction(const RecordedMacroEvent& event);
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
    // Where the next insert-after row of the running recording goes; -1 at its start.
    int m_insertAfterPosition = -1;
};

// Registers the panel, its action row and its name row with the UI kit's control factory
// under "CMacroControlUI", "CMacroActionControlUI" and "CMacroNameControlUI". Called at start-up before any skin is built.
void RegisterMacroControls();

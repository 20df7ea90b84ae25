#pragma once
// The key-assignment panel of a mouse or keyboard page: the function pages on which the user
// gives the selected device key a new function, the drop-down list of the device's macros and
// the buttons that save, cancel, restore the default and write the key map. The panel is
// passive: the main window's handlers call its operations, the device page hands it the
// selected key's entry and takes the encoded entry back. Its own selections never notify,
// except the macro list head (SelectMacroOption, ShowMacroOptionList). A control the skin does
// not provide is skipped. UI thread only.
#include <string>
#include <vector>

#include "core/device_records.h"
#include "core/json_file_store.h"
#include "panels/key_function.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"
#include "platform/winmsg/messages.h"

// The page edits that the conversions read and set.
enum class KeySetEdit {
    SwingCount,    // "keyset_mouseswing_num_edit"
    SwingDelay,    // "keyset_mouseswing_delay_edit"
    SwingSpeed,    // "keyset_mouseswing_speed_edit"
    WheelCount,    // "keyset_mousewheel_num_edit"
    WheelDelay,    // "keyset_mousewheel_delay_edit"
    WheelSpeed,    // "keyset_mousewheel_speed_edit"
    FireInterval,  // "keyset_mousefire_interval_edit"
    FireCount,     // "keyset_mousefire_num_edit"
    MacroCycle,    // "keyset_macro_cycle_edit"
};
// The page combos that the conversions read and set.
enum class KeySetCombo {
    Swing,      // "keyset_mouseswing_combo": 0 left, 1 right
    Wheel,      // "keyset_mousewheel_combo": 0 up, 1 down
    MacroOver,  // "keyset_macro_over_combo": the macro's playback type
    Gun,        // "keyset_gunkey_combo": gun 0-3
};
// The option groups of the pages.
enum class KeySetGroup {
    MouseKey,  // "mouse_key_" 0-11
    Dpi,       // "mouse_dpi_key_" 0-2
    Media,     // "media_key_" 0-17
    System,    // "system_key_" 0-2
    Shortcut,  // "office_key_" 0-10
};

class CKeySetControlUI : public tolv::ui::CHorizontalLayoutUI {
public:
    using CDuiString = tolv::ui::CDuiString;

    // The macro rows' fixed size and group.
    static constexpr int kMacroRowHeight = 30;
    static constexpr int kMacroRowWidth = 244;
    static constexpr wchar_t kMacroRowPrefix[] = L"macro_option_item_";
    static constexpr wchar_t kMacroRowGroup[] = L"macro_option_item";

    ~CKeySetControlUI() override;
    static tolv::ui::CControlUI* CreateInstance();

    // Binding, in the device page's order: SetMacroFolder, InitControls, SetDeviceKind,
    // ShowKeySetLayout (false), SetOwnerHwnd, ResetControls, ShowMouseKeyOptions,
    // SetMacroNames.
    void SetMacroFolder(const std::wstring& folder) { m_macroFolder = folder; }
    const std::wstring& GetMacroFolder() const { return m_macroFolder; }
    // Looks up the named controls once; a missing one stays null. Also gives the skin's
    // option groups a name of this panel's own, so that the panels of other device pages in
    // the same window do not clear this panel's choices.
    void InitControls();
    void SetDeviceKind(int kind);
    int GetDeviceKind() const { return m_deviceKind; }
    void SetOwnerHwnd(tolv::Hwnd owner) { m_owner = owner; }
    tolv::Hwnd GetOwnerHwnd() const { return m_owner; }
    // Mouse-key options 5 and 6 visible as a, 7-11 as b; nothing when any of 5-11 is missing.
    void ShowMouseKeyOptions(bool a, bool b);

    // Macro rows, one per macro of the device in list order. Rows are never cleared here: a
    // second SetMacroNames lists every macro twice.
    void SetMacroNames(const std::vector<CDuiString>& names);
    void AddMacroOption(const CDuiString& name);
    void RemoveMacroOptionAt(int n);
    void SetMacroOptionText(int n, const CDuiString& text);
    int GetMacroOptionCount();
    tolv::ui::COptionUI* GetMacroOptionRow(int n);

    // 0 Chinese, 1 English, 2 Russian; sets the macro hint in that language (English for any
    // other index).
    void SetLanguageIndex(int index);
    int GetLanguageIndex() const { return m_languageIndex; }
    // The panel's resting state (the swing and wheel pages and the modifiers keep theirs).
    void ResetControls();

    // The selected key's entry: stored, and its current function shown.
    void SetKeyFunction(const KeyEntry& entry);
    const KeyEntry& GetKeyEntry() const { return m_entry; }
    void ShowCurrentKeyFunction();
    // Shows the default function; the stored current function does not change.
    void ShowDefaultKeyFunction();
    void SetCurrentKeyFunction(uint32_t code, uint16_t argument);
    // The same with the whole record (id included), as the keyboard page hands it over.
    void SetCurrentKeyFunction(const KeyFunction& fn) { m_entry.current = fn; }
    // Builds the function of the selected page, makes it current and answers {current, default}.
    KeyEntry EncodeKeyFunction();
    // Shows a function given in code form: its page, options, combo items and edit texts.
    void DecodeKeyFunction(uint32_t code, uint16_t argument);

    // Pages 0-12: with show, every other page is hidden and unchecked; then the page's
    // container is visible and its check box checked as show.
    void SelectFunctionPage(int page, bool show);
    // The lowest checked page; 0 when none is.
    int GetSelectedFunctionPage();
    void SelectFunctionItem(int n);
    int GetSelectedFunctionItem();
    // The page number in item n's user data; -1 when it is empty or there is no such item.
    int GetFunctionItemId(int n);
    // The first item offering the page; -1 when none does.
    int FindFunctionItem(int page);
    void SelectFunctionTab(int page);
    void ShowVirtualKeyboard(bool show);

    // Modifier option n (0 none, n the modifier bit 1 << (n - 1)).
    void SelectModifierCheck(int n, bool selected);
    // The lowest selected modifier option; -1 when none is.
    int GetSelectedModifierCheck();
    // Shows the language key's text in the key edit.
    void SetKeyboardKeyText(const CDuiString& key);
    CDuiString GetKeyboardKeyText();

    void SelectMouseKeyOption(int n) { SelectGroupOption(KeySetGroup::MouseKey, n); }
    int GetSelectedMouseKeyOption() { return SelectedOrZero(KeySetGroup::MouseKey); }
    void SelectDpiOption(int n) { SelectGroupOption(KeySetGroup::Dpi, n); }
    int GetSelectedDpiOption() { return SelectedOrZero(KeySetGroup::Dpi); }
    void SelectMediaOption(int n) { SelectGroupOption(KeySetGroup::Media, n); }
    int GetSelectedMediaOption() { return SelectedOrZero(KeySetGroup::Media); }
    void SelectSystemOption(int n) { SelectGroupOption(KeySetGroup::System, n); }
    int GetSelectedSystemOption() { return SelectedOrZero(KeySetGroup::System); }
    void SelectShortcutOption(int n) { SelectGroupOption(KeySetGroup::Shortcut, n); }
    int GetSelectedShortcutOption() { return SelectedOrZero(KeySetGroup::Shortcut); }

    CDuiString GetPageEditText(KeySetEdit edit);
    void SetPageEditText(KeySetEdit edit, const CDuiString& text);
    // -1 when nothing is selected or the combo is missing.
    int GetPageComboItem(KeySetCombo combo);
    void SelectPageComboItem(KeySetCombo combo, int item);

    // The macro list head "macro_option" and its drop-down rows.
    void SelectMacroOption(bool selected);
    void ShowMacroOptionList(bool show);
    void SetMacroOptionTitle(const CDuiString& text);
    // Selects row n silently and shows its text in the head; a missing row does nothing.
    void SelectMacroOptionRow(int n);
    // The lowest selected row; 0 when none is.
    int GetSelectedMacroOptionRow();
    // "MacroType" of the selected row's macro in the folder's "macro.config"; 0 when the file,
    // the row or the member is absent.
    int GetSelectedMacroType();
    void ShowMacroCycleLayout(bool show);

    void EnableSaveButtons(bool enable);
    // The body "keyset_layout" stays shown whatever the flag: the pages inside say what the
    // key does, and an empty panel would tell the user nothing.
    void ShowKeySetLayout(bool show);

private:
    template <class T>
    T* Part(T*& cache, const wchar_t* name) {
        return tolv::ui::FindKeptDescendant(*this, cache, name);
    }
    template <class T>
    T* Named(const CDuiString& name) {
        return dynamic_cast<T*>(tolv::ui::FindNamedDescendant(*this, name));
    }
    tolv::ui::COptionUI* GroupOption(KeySetGroup group, int n);
    tolv::ui::CCheckBoxUI* PageCheckBox(int page);
    tolv::ui::CControlUI* PageContainer(int page);
    tolv::ui::COptionUI* ModifierOption(int n);
    tolv::ui::CEditUI* PageEdit(KeySetEdit edit);
    tolv::ui::CComboUI* PageCombo(KeySetCombo combo);
    tolv::ui::CContainerUI* MacroRowList();
    tolv::ui::CLabelUI* TextLabel();

    void SelectGroupOption(KeySetGroup group, int n);
    // The lowest selected option of the group; -1 when none is.
    int SelectedOption(KeySetGroup group);
    int SelectedOrZero(KeySetGroup group);
    int SelectedMacroRow();  // -1 when none is
    std::vector<int> MacroTypes();

    // The conversions work on the controls' values; these copy them in and out. Apply sets
    // only what the conversion changed.
    KeySetState CaptureState();
    void ApplyState(const KeySetState& before, const KeySetState& after);
    void ApplyGroup(KeySetGroup group, int before, int after);
    void ApplyCombo(KeySetCombo combo, int before, int after);
    void ApplyEdit(KeySetEdit edit, const std::wstring& before, const std::wstring& after);

    tolv::ui::CContainerUI* m_pLayout = nullptr;
    tolv::ui::CComboUI* m_pFunctionCombo = nullptr;
    tolv::ui::CButtonUI* m_pDefaultButton = nullptr;
    tolv::ui::CButtonUI* m_pSaveButton = nullptr;
    tolv::ui::CButtonUI* m_pCancelButton = nullptr;
    tolv::ui::CButtonUI* m_pWriteButton = nullptr;
    tolv::ui::CControlUI* m_pVirtualKeyboard = nullptr;
    tolv::ui::CTabLayoutUI* m_pFunctionTabs = nullptr;
    tolv::ui::COptionUI* m_pMacroOption = nullptr;
    tolv::ui::CContainerUI* m_pMacroRowList = nullptr;
    tolv::ui::CEditUI* m_pEdits[9] = {};
    tolv::ui::CComboUI* m_pCombos[4] = {};
    tolv::ui::CEditUI* m_pKeyTextEdit = nullptr;
    tolv::ui::CControlUI* m_pMacroCycleLayout = nullptr;
    tolv::ui::CLabelUI* m_pTextTest = nullptr;
    // The older selectors: set to item 0 by ResetControls, read by nothing.
    tolv::ui::CComboUI* m_pOlderCombos[6] = {};

    KeyEntry m_entry{};
    tolv::Hwnd m_owner = tolv::kNullHwnd;
    int m_deviceKind = 0;
    int m_languageIndex = -1;
    std::wstring m_macroFolder;
    JsonFileStore m_store;
};

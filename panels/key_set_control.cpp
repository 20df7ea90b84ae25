/*
 * Moves a key's function between the panel's controls and the panel's own KeyEntry, m_entry.
 * Encoding copies the controls into a plain KeySetState, has the free EncodeKeyFunction build a
 * function from it and stores that as m_entry.current. Decoding takes the same snapshot, lets the
 * free DecodeKeyFunction change a copy of it, and then writes back mainly what differs between the
 * two. Controls are looked up by their skin names; a lookup may give null, and the code then skips
 * the control or reports nothing selected. Macro rows are built at run time, and a row's index is
 * also its index into the macro types.
 */
#include "panels/key_set_control.h"

#include <cstdio>
#include <string>

#include "catalogue/hid_device_id.h"
#include "macro/macro_files.h"
#include "panels/text_lookup.h"
#include "platform/ui/paint_manager.h"

using namespace tolv::ui;

namespace {

// The order must follow the KeySetEdit enumerators: PageEdit uses an enumerator's value as the
// index both here and into m_pEdits, without a range check. A name put in the middle would shift
// the later ones onto the wrong edits.
constexpr const wchar_t* kEditNames[] = {
    L"keyset_mouseswing_num_edit", L"keyset_mouseswing_delay_edit", L"keyset_mouseswing_speed_edit",
    L"keyset_mousewheel_num_edit", L"keyset_mousewheel_delay_edit", L"keyset_mousewheel_speed_edit",
    L"keyset_mousefire_interval_edit", L"keyset_mousefire_num_edit", L"keyset_macro_cycle_edit",
};
// Tied to KeySetCombo in the same way, through PageCombo and m_pCombos.
constexpr const wchar_t* kComboNames[] = {L"keyset_mouseswing_combo", L"keyset_mousewheel_combo",
                                          L"keyset_macro_over_combo", L"keyset_gunkey_combo"};
// ResetControls picks these by bare index, 0 to 5, so a change of order here needs the same change
// there.
constexpr const wchar_t* kOlderComboNames[] = {L"keyset_mousekey_combo", L"keyset_mousedpi_combo",
                                               L"keyset_media_combo",    L"keyset_system_combo",
                                               L"keyset_macro_combo",    L"keyset_combokey_combo"};

// The options of a group are named by the prefix and a number from 0 to members - 1.
struct GroupInfo {
    const wchar_t* prefix;
    int members;
};
// Indexed by the value of KeySetGroup, so the rows must keep the order of its enumerators. The
// counts also bound the searches for a selected option: with 12 members, mouse_key_0 to
// mouse_key_11 are looked at and a mouse_key_12 in a skin would go unseen.
constexpr GroupInfo kGroups[] = {
    {L"mouse_key_", 12}, {L"mouse_dpi_key_", 3}, {L"media_key_", 18}, {L"system_key_", 3}, {L"office_key_", 11},
};
constexpr wchar_t kModifierPrefix[] = L"key_ComBox_check_";
constexpr wchar_t kPageCheckPrefix[] = L"keyset_function_CheckBox_";
constexpr wchar_t kPageContainerPrefix[] = L"function_switch_";

// Mouse-key options that only some models offer: the two extra swings, then the wheel and
// the keyboard's special functions.
constexpr int kMouseKeyExtraFirst = 5;
constexpr int kMouseKeyWheelFirst = 7;
// Must stay below the mouse_key_ count in kGroups. GroupOption gives null for a number past the
// group, and ShowMouseKeyOptions would then return without changing anything.
constexpr int kMouseKeyLast = 11;

// The macro hint in the panel's three languages; the texts are the program's, not the skin's.
constexpr const wchar_t* kMacroHints[] = {L"这里选择已录制的宏", L"Select the recorded macro here",
                                          L"Выберите записанный макрос"};
constexpr int kEnglish = 1;

// The skin's own resting values of the fire and macro-cycle edits.
constexpr wchar_t kDefaultFireInterval[] = L"50";
constexpr wchar_t kDefaultFireCount[] = L"2";
constexpr wchar_t kDefaultMacroCycle[] = L"1";

CDuiString Numbered(const wchar_t* prefix, int n) { return prefix + std::to_wstring(n); }

const GroupInfo& Info(KeySetGroup group) { return kGroups[static_cast<int>(group)]; }

// A decimal number and nothing else; -1 for anything else (the combo items' page ids).
int DecimalOrNone(const CDuiString& text) {
    // Nine digits at most keep the value inside a 32-bit int, as 999999999 is below 2147483647.
    // The empty text has to be turned away here, because the loop would leave 0 for it, and 0 is a
    // real page.
    if (text.empty() || text.size() > 9) return KEYSET_NONE;
    int value = 0;
    for (wchar_t c : text) {
        // A sign or a space fails too: "-1" and " 4" give KEYSET_NONE, while "04" gives 4 and "12"
        // gives 1 * 10 + 2 = 12.
        if (c < L'0' || c > L'9') return KEYSET_NONE;
        value = value * 10 + (c - L'0');
    }
    return value;
}

// A page decoding sets this value aside: whatever it ends as tells that a page was named.
constexpr int kPageNotNamed = -2;

}  // namespace

CKeySetControlUI::~CKeySetControlUI() = default;

// The new panel belongs to the caller; nothing here keeps or deletes it.
CControlUI* CKeySetControlUI::CreateInstance() { return new CKeySetControlUI; }

// ---- controls ----

COptionUI* CKeySetControlUI::GroupOption(KeySetGroup group, int n) {
    const GroupInfo& info = Info(group);
    if (n < 0 || n >= info.members) return nullptr;
    return Named<COptionUI>(Numbered(info.prefix, n));
}

// A page outside 0 to 12 gives null before a name is built. SelectFunctionPage depends on that,
// here and in PageContainer, when it is handed KEYSET_NONE.
CCheckBoxUI* CKeySetControlUI::PageCheckBox(int page) {
    if (page < 0 || page >= KEYSET_PAGE_COUNT) return nullptr;
    return Named<CCheckBoxUI>(Numbered(kPageCheckPrefix, page));
}

CControlUI* CKeySetControlUI::PageContainer(int page) {
    if (page < 0 || page >= KEYSET_PAGE_COUNT) return nullptr;
    return Named<CControlUI>(Numbered(kPageContainerPrefix, page));
}

COptionUI* CKeySetControlUI::ModifierOption(int n) {
    if (n < 0 || n >= KEYSET_MODIFIER_OPTIONS) return nullptr;
    return Named<COptionUI>(Numbered(kModifierPrefix, n));
}

CEditUI* CKeySetControlUI::PageEdit(KeySetEdit edit) {
    const int i = static_cast<int>(edit);
    return Part(m_pEdits[i], kEditNames[i]);
}

CComboUI* CKeySetControlUI::PageCombo(KeySetCombo combo) {
    const int i = static_cast<int>(combo);
    return Part(m_pCombos[i], kComboNames[i]);
}

CContainerUI* CKeySetControlUI::MacroRowList() { return Part(m_pMacroRowList, L"macro_option_list_layout"); }

CLabelUI* CKeySetControlUI::TextLabel() {
    if (CLabelUI* own = Part(m_pTextTest, L"text_test")) return own;
    // The page's label, when the panel's skin has none of its own.
    return GetManager() ? dynamic_cast<CLabelUI*>(GetManager()->FindControl(L"text_test")) : nullptr;
}

void CKeySetControlUI::InitControls() {
    Part(m_pLayout, L"keyset_layout");
    Part(m_pFunctionCombo, L"keyset_function_combo");
    Part(m_pDefaultButton, L"key_butt_keydefalut");
    Part(m_pSaveButton, L"key_butt_keysave");
    Part(m_pCancelButton, L"key_butt_keycancel");
    Part(m_pWriteButton, L"key_butt_prosave");
    Part(m_pVirtualKeyboard, L"key_fictitious_keyboard");
    Part(m_pFunctionTabs, L"function_switch_tablayout");
    Part(m_pMacroOption, L"macro_option");
    MacroRowList();
    for (int i = 0; i < int(std::size(kEditNames)); ++i) PageEdit(static_cast<KeySetEdit>(i));
    for (int i = 0; i < int(std::size(kComboNames)); ++i) PageCombo(static_cast<KeySetCombo>(i));
    for (int i = 0; i < int(std::size(kOlderComboNames)); ++i) Part(m_pOlderCombos[i], kOlderComboNames[i]);
    Part(m_pKeyTextEdit, L"keyset_keyboard_text_edit");
    Part(m_pMacroCycleLayout, L"keyset_macro_cycle_layout");

    // Every device page carries this panel with the same names; the paint manager's option
    // groups are window-wide, so each panel's groups get a name of their own.
    char own[32];
    // Two panels that exist at the same time have different addresses, which makes the suffix
    // unique: a group "g" becomes "g#" followed by the address.
    std::snprintf(own, sizeof own, "#%p", static_cast<void*>(this));
    const CDuiString suffix(own, own + std::char_traits<char>::length(own));
    // A group name that already holds a '#' is left alone, so a second call does not append the
    // suffix again. Options without a group stay without one. A group name in the skin must
    // therefore not contain '#' itself, or the panels would share it.
    for (const GroupInfo& info : kGroups) {
        for (int n = 0; n < info.members; ++n) {
            COptionUI* option = Named<COptionUI>(Numbered(info.prefix, n));
            if (option && !option->GetGroup().empty() && option->GetGroup().find(L'#') == CDuiString::npos) {
                option->SetGroup(option->GetGroup() + suffix);
            }
        }
    }
}

// The kind is kept because DecodeKeyFunction later derives its keyboardPanel argument from it.
void CKeySetControlUI::SetDeviceKind(int kind) {
    m_deviceKind = kind;
    if (kind != DEVICE_KIND_KEYBOARD) return;
    // A keyboard has no DPI and no guns.
    CComboUI* combo = Part(m_pFunctionCombo, L"keyset_function_combo");
    if (!combo) return;
    for (int i = 0; i < combo->GetCount(); ++i) {
        const int page = GetFunctionItemId(i);
        // The items are hidden, not removed, so the indexes of the other items stay the same. An
        // item whose user data is not a number has the id KEYSET_NONE and stays as it is.
        if (page == KEYSET_PAGE_DPI || page == KEYSET_PAGE_GUN) combo->GetItemAt(i)->SetVisible(false);
    }
}

void CKeySetControlUI::ShowMouseKeyOptions(bool a, bool b) {
    COptionUI* options[kMouseKeyLast + 1] = {};
    // The options are collected first and changed afterwards: if one of 5 to 11 is missing, the
    // method returns before any visibility has changed, so the set is not left half switched.
    for (int n = kMouseKeyExtraFirst; n <= kMouseKeyLast; ++n) {
        options[n] = GroupOption(KeySetGroup::MouseKey, n);
        if (!options[n]) return;
    }
    // a governs options 5 and 6, b governs 7 to 11.
    for (int n = kMouseKeyExtraFirst; n <= kMouseKeyLast; ++n) options[n]->SetVisible(n < kMouseKeyWheelFirst ? a : b);
}

// ---- macro rows ----

void CKeySetControlUI::SetMacroNames(const std::vector<CDuiString>& names) {
    // Names are appended to the rows already in the list; nothing is cleared first. They must come
    // in the order of the macro configuration, since GetSelectedMacroType uses a row's index to
    // pick the type.
    for (const CDuiString& name : names) AddMacroOption(name);
}

void CKeySetControlUI::AddMacroOption(const CDuiString& name) {
    CContainerUI* list = MacroRowList();
    // Checked before the row is created, so a panel without the list allocates nothing.
    if (!list) return;
    const int before = list->GetCount();
    auto* row = new COptionUI;
    row->SetName(Numbered(kMacroRowPrefix, before));
    row->SetFixedHeight(kMacroRowHeight);
    row->SetFixedWidth(kMacroRowWidth);
    // The tag is the row's index plus one: the first row gets 1, not 0.
    row->SetTag(static_cast<uintptr_t>(before + 1));
    row->SetAttribute(L"style", L"macro_option_style");
    row->SetAttribute(L"align", L"left");
    row->SetPadding({0, before == 0 ? 6 : 0, 0, 0});
    row->SetTextPadding({12, 0, 0, 0});
    row->SetText(name);
    // The group last: the style must not replace it.
    row->SetGroup(kMacroRowGroup);
    list->Add(row);
}

void CKeySetControlUI::RemoveMacroOptionAt(int n) {
    CContainerUI* list = MacroRowList();
    if (n < 0 || !list || n >= list->GetCount()) return;
    list->RemoveAt(n);
}

void CKeySetControlUI::SetMacroOptionText(int n, const CDuiString& text) {
    // An empty text is ignored, so a row keeps its old name instead of going blank.
    if (n < 0 || text.empty()) return;
    if (COptionUI* row = GetMacroOptionRow(n)) row->SetText(text);
}

int CKeySetControlUI::GetMacroOptionCount() {
    CContainerUI* list = MacroRowList();
    return list ? list->GetCount() : 0;
}

// Null stands both for an index outside the list and for a child that is not an option. The loops
// over the rows use it as their end mark, so a foreign child in the list would hide the rows after
// it from them.
COptionUI* CKeySetControlUI::GetMacroOptionRow(int n) {
    CContainerUI* list = MacroRowList();
    if (n < 0 || !list || n >= list->GetCount()) return nullptr;
    return dynamic_cast<COptionUI*>(list->GetItemAt(n));
}

void CKeySetControlUI::SelectMacroOption(bool selected) {
    if (COptionUI* head = Part(m_pMacroOption, L"macro_option")) head->Selected(selected, true);
}

// The head's selected state follows the list's visibility, so the two must be changed together
// through here.
void CKeySetControlUI::ShowMacroOptionList(bool show) {
    if (CContainerUI* list = MacroRowList()) list->SetVisible(show);
    SelectMacroOption(show);
}

// Setting the title also closes the list. SetLanguageIndex, and through it ResetControls,
// therefore close it as well.
void CKeySetControlUI::SetMacroOptionTitle(const CDuiString& text) {
    if (COptionUI* head = Part(m_pMacroOption, L"macro_option")) {
        head->SetText(text);
        head->SetToolTip(text);
    }
    ShowMacroOptionList(false);
}

// Copies the row's text to the head, so the head shows the chosen macro. An index without a row
// changes nothing, and the head keeps its previous text.
void CKeySetControlUI::SelectMacroOptionRow(int n) {
    COptionUI* row = GetMacroOptionRow(n);
    if (!row) return;
    row->Selected(true, false);
    if (COptionUI* head = Part(m_pMacroOption, L"macro_option")) head->SetText(row->GetText());
}

// Gives the first selected row, or KEYSET_NONE. CaptureState uses this form because encoding has
// to tell "no row" from row 0.
int CKeySetControlUI::SelectedMacroRow() {
    for (int n = 0;; ++n) {
        COptionUI* row = GetMacroOptionRow(n);
        if (!row) return KEYSET_NONE;
        if (row->IsSelected()) return n;
    }
}

// Falls back to row 0 when nothing is selected, so callers get a usable index but cannot tell
// whether the user chose it.
int CKeySetControlUI::GetSelectedMacroOptionRow() {
    const int row = SelectedMacroRow();
    return row < 0 ? 0 : row;
}

// Reads the configuration through m_store on each call, so the types follow the stored file and
// not a cached copy. Their order is that of the entries ReadMacroInfo returns.
std::vector<int> CKeySetControlUI::MacroTypes() {
    std::vector<int> types;
    const Json::Value config = m_store.ReadJsonFile(m_macroFolder + MACRO_CONFIG_FILE);
    for (const MacroInfoEntry& entry : ReadMacroInfo(config)) types.push_back(entry.type);
    return types;
}

int CKeySetControlUI::GetSelectedMacroType() {
    const std::vector<int> types = MacroTypes();
    const size_t row = static_cast<size_t>(GetSelectedMacroOptionRow());
    // The panel may have more rows than the configuration has entries; such a row gets type 0.
    // With no row selected this is the type of the first macro.
    return row < types.size() ? types[row] : 0;
}

void CKeySetControlUI::ShowMacroCycleLayout(bool show) {
    if (CControlUI* layout = Part(m_pMacroCycleLayout, L"keyset_macro_cycle_layout")) layout->SetVisible(show);
}

// ---- language, buttons, body ----

void CKeySetControlUI::SetLanguageIndex(int index) {
    m_languageIndex = index;
    // An index outside the three hints shows the English one, but m_languageIndex keeps the number
    // as given.
    const bool known = index >= 0 && index < int(std::size(kMacroHints));
    SetMacroOptionTitle(kMacroHints[known ? index : kEnglish]);
}

void CKeySetControlUI::EnableSaveButtons(bool enable) {
    if (CButtonUI* b = Part(m_pSaveButton, L"key_butt_keysave")) b->SetEnabled(enable);
    if (CButtonUI* b = Part(m_pCancelButton, L"key_butt_keycancel")) b->SetEnabled(enable);
    if (CButtonUI* b = Part(m_pWriteButton, L"key_butt_prosave")) b->SetEnabled(enable);
}

void CKeySetControlUI::ShowKeySetLayout(bool) {
    if (CContainerUI* layout = Part(m_pLayout, L"keyset_layout")) layout->SetVisible(true);
}

// Puts the panel into its resting state without touching m_entry. The swing and wheel edits, the
// modifiers and the option groups keep their values.
void CKeySetControlUI::ResetControls() {
    auto older = [this](int i) {
        if (CComboUI* combo = Part(m_pOlderCombos[i], kOlderComboNames[i])) combo->SelectItem1(0, false, false);
    };
    older(0);  // mouse key
    older(1);  // DPI
    SetPageEditText(KeySetEdit::FireInterval, kDefaultFireInterval);
    SetPageEditText(KeySetEdit::FireCount, kDefaultFireCount);
    older(2);  // media
    older(3);  // system
    older(4);  // macro
    SelectPageComboItem(KeySetCombo::MacroOver, 0);
    SetPageEditText(KeySetEdit::MacroCycle, kDefaultMacroCycle);
    // Applying the same language again brings the macro hint back to the list head, in place of
    // the last chosen macro's name, and closes the list.
    SetLanguageIndex(m_languageIndex);
    SelectPageComboItem(KeySetCombo::Gun, 0);
    older(5);  // key combination
    for (int page = 0; page < KEYSET_PAGE_COUNT; ++page) SelectFunctionPage(page, false);
    // The rows have no fixed count, so the walk ends at the first index without a row.
    for (int n = 0;; ++n) {
        COptionUI* row = GetMacroOptionRow(n);
        if (!row) break;
        row->Selected(false, false);
    }
    SetKeyboardKeyText(CDuiString());
}

// ---- pages ----

void CKeySetControlUI::SelectFunctionPage(int page, bool show) {
    // Showing a page first hides and unchecks the other ones, which keeps at most one page
    // checked. Hiding touches just the given page.
    if (show) {
        for (int other = 0; other < KEYSET_PAGE_COUNT; ++other) {
            if (other == page) continue;
            if (CControlUI* container = PageContainer(other)) container->SetVisible(false);
            if (CCheckBoxUI* check = PageCheckBox(other)) check->SetCheck(false, false);
        }
    }
    // For KEYSET_NONE both lookups give null, so SelectFunctionPage(KEYSET_NONE, true) ends with
    // every page hidden and unchecked.
    if (CControlUI* container = PageContainer(page)) container->SetVisible(show);
    if (CCheckBoxUI* check = PageCheckBox(page)) check->SetCheck(show, false);
}

// No checked page reads as page 0 here, whereas CaptureState records KEYSET_NONE for it.
int CKeySetControlUI::GetSelectedFunctionPage() {
    for (int page = 0; page < KEYSET_PAGE_COUNT; ++page) {
        CCheckBoxUI* check = PageCheckBox(page);
        if (check && check->GetCheck()) return page;
    }
    return 0;
}

void CKeySetControlUI::SelectFunctionItem(int n) {
    if (CComboUI* combo = Part(m_pFunctionCombo, L"keyset_function_combo")) combo->SelectItem1(n, false, false);
}

int CKeySetControlUI::GetSelectedFunctionItem() {
    CComboUI* combo = Part(m_pFunctionCombo, L"keyset_function_combo");
    return combo ? combo->GetCurSel() : KEYSET_NONE;
}

// An item's page is the number in its user data, not its position, so a skin may order or omit
// pages freely. A bad index and user data that is not a number both give KEYSET_NONE.
int CKeySetControlUI::GetFunctionItemId(int n) {
    CComboUI* combo = Part(m_pFunctionCombo, L"keyset_function_combo");
    if (!combo || n < 0 || n >= combo->GetCount()) return KEYSET_NONE;
    return DecimalOrNone(combo->GetItemAt(n)->GetUserData());
}

// The reverse of GetFunctionItemId: if item 3 carries the user data "6", page 6 gives 3. The first
// match wins when two items carry the same page.
int CKeySetControlUI::FindFunctionItem(int page) {
    CComboUI* combo = Part(m_pFunctionCombo, L"keyset_function_combo");
    if (!combo) return KEYSET_NONE;
    for (int i = 0; i < combo->GetCount(); ++i) {
        if (GetFunctionItemId(i) == page) return i;
    }
    return KEYSET_NONE;
}

void CKeySetControlUI::SelectFunctionTab(int page) {
    if (CTabLayoutUI* tabs = Part(m_pFunctionTabs, L"function_switch_tablayout")) tabs->SelectItem(page);
}

void CKeySetControlUI::ShowVirtualKeyboard(bool show) {
    if (CControlUI* keyboard = Part(m_pVirtualKeyboard, L"key_fictitious_keyboard")) keyboard->SetVisible(show);
}

// ---- keyboard page ----

void CKeySetControlUI::SelectModifierCheck(int n, bool selected) {
    if (COptionUI* option = ModifierOption(n)) option->Selected(selected, false);
}

int CKeySetControlUI::GetSelectedModifierCheck() {
    for (int n = 0; n < KEYSET_MODIFIER_OPTIONS; ++n) {
        COptionUI* option = ModifierOption(n);
        if (option && option->IsSelected()) return n;
    }
    return KEYSET_NONE;
}

// Takes a language key and shows its translation, while GetKeyboardKeyText returns the shown text.
// Feeding that text back in would look up a translation as if it were a key. An empty key skips
// the lookup and clears the edit.
void CKeySetControlUI::SetKeyboardKeyText(const CDuiString& key) {
    const CDuiString text = key.empty() ? CDuiString() : TranslateWithLabel(TextLabel(), key);
    if (CEditUI* edit = Part(m_pKeyTextEdit, L"keyset_keyboard_text_edit")) edit->SetText(text);
}

CDuiString CKeySetControlUI::GetKeyboardKeyText() {
    CEditUI* edit = Part(m_pKeyTextEdit, L"keyset_keyboard_text_edit");
    return edit ? edit->GetText() : CDuiString();
}

// ---- option groups, edits, combos ----

void CKeySetControlUI::SelectGroupOption(KeySetGroup group, int n) {
    if (COptionUI* option = GroupOption(group, n)) option->Selected(true, false);
}

int CKeySetControlUI::SelectedOption(KeySetGroup group) {
    for (int n = 0; n < Info(group).members; ++n) {
        COptionUI* option = GroupOption(group, n);
        if (option && option->IsSelected()) return n;
    }
    return KEYSET_NONE;
}

// For callers that need a valid option number; use SelectedOption where "nothing selected"
// matters.
int CKeySetControlUI::SelectedOrZero(KeySetGroup group) {
    const int n = SelectedOption(group);
    return n < 0 ? 0 : n;
}

CDuiString CKeySetControlUI::GetPageEditText(KeySetEdit edit) {
    CEditUI* control = PageEdit(edit);
    return control ? control->GetText() : CDuiString();
}

void CKeySetControlUI::SetPageEditText(KeySetEdit edit, const CDuiString& text) {
    if (CEditUI* control = PageEdit(edit)) control->SetText(text);
}

int CKeySetControlUI::GetPageComboItem(KeySetCombo combo) {
    CComboUI* control = PageCombo(combo);
    return control ? control->GetCurSel() : KEYSET_NONE;
}

void CKeySetControlUI::SelectPageComboItem(KeySetCombo combo, int item) {
    if (CComboUI* control = PageCombo(combo)) control->SelectItem1(item, false, false);
}

// ---- the key function ----

KeySetState CKeySetControlUI::CaptureState() {
    KeySetState s;
    s.page = KEYSET_NONE;
    // The loop ends at the first checked page, because s.page is then no longer negative.
    for (int page = 0; page < KEYSET_PAGE_COUNT && s.page < 0; ++page) {
        CCheckBoxUI* check = PageCheckBox(page);
        if (check && check->GetCheck()) s.page = page;
    }
    if (CComboUI* combo = Part(m_pFunctionCombo, L"keyset_function_combo")) {
        for (int i = 0; i < combo->GetCount(); ++i) {
            const int page = GetFunctionItemId(i);
            // The range check is needed: bitset::set throws for a position past its size, and
            // KEYSET_NONE cast to size_t would be a huge one.
            if (page >= 0 && page < KEYSET_PAGE_COUNT) s.offeredPages.set(static_cast<size_t>(page));
        }
        // A negative selection passes through GetFunctionItemId as KEYSET_NONE, so it needs no
        // check here.
        s.functionComboPage = GetFunctionItemId(combo->GetCurSel());
    }
    if (CTabLayoutUI* tabs = Part(m_pFunctionTabs, L"function_switch_tablayout")) s.tabPage = tabs->GetCurSel();
    if (CContainerUI* layout = Part(m_pLayout, L"keyset_layout")) s.keySetLayoutShown = layout->IsVisible();
    if (CControlUI* keyboard = Part(m_pVirtualKeyboard, L"key_fictitious_keyboard"))
        s.virtualKeyboardShown = keyboard->IsVisible();

    s.mouseKeyOption = SelectedOption(KeySetGroup::MouseKey);
    s.dpiOption = SelectedOption(KeySetGroup::Dpi);
    s.mediaOption = SelectedOption(KeySetGroup::Media);
    s.systemOption = SelectedOption(KeySetGroup::System);
    s.shortcutOption = SelectedOption(KeySetGroup::Shortcut);
    for (int n = 0; n < KEYSET_MODIFIER_OPTIONS; ++n) {
        COptionUI* option = ModifierOption(n);
        // A missing option counts as not selected. Several bits may be set, unlike in the groups
        // above, where one number is recorded.
        s.modifierOptions[static_cast<size_t>(n)] = option && option->IsSelected();
    }
    s.keyText = GetKeyboardKeyText();

    s.swingDirection = GetPageComboItem(KeySetCombo::Swing);
    s.swingCount = GetPageEditText(KeySetEdit::SwingCount);
    s.swingDelay = GetPageEditText(KeySetEdit::SwingDelay);
    s.swingSpeed = GetPageEditText(KeySetEdit::SwingSpeed);
    s.wheelDirection = GetPageComboItem(KeySetCombo::Wheel);
    s.wheelCount = GetPageEditText(KeySetEdit::WheelCount);
    s.wheelDelay = GetPageEditText(KeySetEdit::WheelDelay);
    s.wheelSpeed = GetPageEditText(KeySetEdit::WheelSpeed);
    s.fireInterval = GetPageEditText(KeySetEdit::FireInterval);
    s.fireCount = GetPageEditText(KeySetEdit::FireCount);

    s.macroRows = GetMacroOptionCount();
    s.macroRow = SelectedMacroRow();
    s.macroOverItem = GetPageComboItem(KeySetCombo::MacroOver);
    if (CControlUI* layout = Part(m_pMacroCycleLayout, L"keyset_macro_cycle_layout"))
        s.macroCycleShown = layout->IsVisible();
    s.macroCycle = GetPageEditText(KeySetEdit::MacroCycle);
    s.gunItem = GetPageComboItem(KeySetCombo::Gun);
    return s;
}

// An unchanged selection is not written again. For a new one just that option is selected, and the
// option group is relied on to release the previous one, which is why the panel's groups must not
// be shared with another panel.
void CKeySetControlUI::ApplyGroup(KeySetGroup group, int before, int after) {
    if (before == after) return;
    if (after >= 0) {
        SelectGroupOption(group, after);
        return;
    }
    // With no new option to select, nothing would release the old one, so the members are
    // deselected one by one.
    for (int n = 0; n < Info(group).members; ++n) {
        if (COptionUI* option = GroupOption(group, n)) option->Selected(false, false);
    }
}

void CKeySetControlUI::ApplyCombo(KeySetCombo combo, int before, int after) {
    if (before != after) SelectPageComboItem(combo, after);
}

void CKeySetControlUI::ApplyEdit(KeySetEdit edit, const std::wstring& before, const std::wstring& after) {
    if (before != after) SetPageEditText(edit, after);
}

// before must be the snapshot that after was copied from: the comparisons decide which controls
// are written, and a stale one would leave controls showing old values.
void CKeySetControlUI::ApplyState(const KeySetState& before, const KeySetState& after) {
    // kPageNotNamed means decoding left the page untouched, so the pages stay as they are.
    // KEYSET_NONE differs from it and hides them all.
    if (after.page != kPageNotNamed) SelectFunctionPage(after.page, true);

    ApplyGroup(KeySetGroup::MouseKey, before.mouseKeyOption, after.mouseKeyOption);
    ApplyGroup(KeySetGroup::Dpi, before.dpiOption, after.dpiOption);
    ApplyGroup(KeySetGroup::Media, before.mediaOption, after.mediaOption);
    ApplyGroup(KeySetGroup::System, before.systemOption, after.systemOption);
    ApplyGroup(KeySetGroup::Shortcut, before.shortcutOption, after.shortcutOption);
    for (int n = 0; n < KEYSET_MODIFIER_OPTIONS; ++n) {
        const size_t bit = static_cast<size_t>(n);
        if (before.modifierOptions[bit] != after.modifierOptions[bit]) SelectModifierCheck(n, after.modifierOptions[bit]);
    }
    // Decoding names the key by its language key; an unchanged text is left as shown.
    if (before.keyText != after.keyText) SetKeyboardKeyText(after.keyText);

    ApplyCombo(KeySetCombo::Swing, before.swingDirection, after.swingDirection);
    ApplyEdit(KeySetEdit::SwingCount, before.swingCount, after.swingCount);
    ApplyEdit(KeySetEdit::SwingDelay, before.swingDelay, after.swingDelay);
    ApplyEdit(KeySetEdit::SwingSpeed, before.swingSpeed, after.swingSpeed);
    ApplyCombo(KeySetCombo::Wheel, before.wheelDirection, after.wheelDirection);
    ApplyEdit(KeySetEdit::WheelCount, before.wheelCount, after.wheelCount);
    ApplyEdit(KeySetEdit::WheelDelay, before.wheelDelay, after.wheelDelay);
    ApplyEdit(KeySetEdit::WheelSpeed, before.wheelSpeed, after.wheelSpeed);
    ApplyEdit(KeySetEdit::FireInterval, before.fireInterval, after.fireInterval);
    ApplyEdit(KeySetEdit::FireCount, before.fireCount, after.fireCount);

    // A named macro row is selected again, so its name returns to the list head.
    if (after.macroRow >= 0) {
        SelectMacroOptionRow(after.macroRow);
    } else if (before.macroRow >= 0) {
        // Reached when a row was selected before and none is now; the loop's condition ends it at
        // the first index without a row.
        for (int n = 0; COptionUI* row = GetMacroOptionRow(n); ++n) row->Selected(false, false);
    }
    ApplyCombo(KeySetCombo::MacroOver, before.macroOverItem, after.macroOverItem);
    if (before.macroCycleShown != after.macroCycleShown) ShowMacroCycleLayout(after.macroCycleShown);
    ApplyEdit(KeySetEdit::MacroCycle, before.macroCycle, after.macroCycle);
    ApplyCombo(KeySetCombo::Gun, before.gunItem, after.gunItem);
}

// Shows a function given in code form. The code and argument decide what appears, but
// m_entry.current is passed along too and may be changed by the decoder, even when the function
// shown is a different one.
void CKeySetControlUI::DecodeKeyFunction(uint32_t code, uint16_t argument) {
    const KeySetState before = CaptureState();
    KeySetState after = before;
    // Replaces the captured page by a value that is no page number, so ApplyState can tell a page
    // named by decoding from one that was merely checked before, even if both are the same page.
    after.page = kPageNotNamed;
    ::DecodeKeyFunction(code, argument, m_deviceKind == DEVICE_KIND_KEYBOARD, after, m_entry.current);
    ApplyState(before, after);

    // The combo item, the on-screen keyboard and the tab of the page, when the combo offers it.
    if (!after.keySetLayoutShown) {
        ShowKeySetLayout(false);
        return;
    }
    ShowKeySetLayout(true);
    // The state holds a page number but the combo wants an item index, hence the search. A page
    // the combo does not offer gives KEYSET_NONE.
    SelectFunctionItem(FindFunctionItem(after.functionComboPage));
    ShowVirtualKeyboard(after.virtualKeyboardShown);
    SelectFunctionTab(after.tabPage);
}

// Builds m_entry.current from what the controls show now and returns a copy of the whole entry;
// the defaults go along unchanged. Later edits on the panel do not reach that copy.
KeyEntry CKeySetControlUI::EncodeKeyFunction() {
    KeySetState state = CaptureState();
    // Encoding takes the state by reference and may change it. The on-screen keyboard's visibility
    // is the one change carried back to the controls, so its old value is kept for the comparison.
    const bool keyboardShown = state.virtualKeyboardShown;
    // The leading :: is required: inside the class the plain name finds the member of the same
    // name and hides the free function.
    m_entry.current = ::EncodeKeyFunction(state, m_entry, MacroTypes());
    if (state.virtualKeyboardShown != keyboardShown) ShowVirtualKeyboard(state.virtualKeyboardShown);
    return m_entry;
}

// Replaces the current and the default function together, so a function encoded earlier but not
// fetched by the caller is lost.
void CKeySetControlUI::SetKeyFunction(const KeyEntry& entry) {
    m_entry = entry;
    ShowCurrentKeyFunction();
}

// Code and argument are computed as values before the call, so a change the decoder makes to
// m_entry.current does not alter what is being shown.
void CKeySetControlUI::ShowCurrentKeyFunction() {
    DecodeKeyFunction(KeyFunctionCode(m_entry.current), KeyFunctionArgument(m_entry.current));
}

// Displays the default without copying it into m_entry.current. It becomes the current function
// when EncodeKeyFunction next reads the controls.
void CKeySetControlUI::ShowDefaultKeyFunction() {
    DecodeKeyFunction(KeyFunctionCode(m_entry.defaults), KeyFunctionArgument(m_entry.defaults));
}

// Changes the stored function but not the controls; call ShowCurrentKeyFunction afterwards to
// display it. By the code form, code 0x01200005 with argument 0x0004 stands for id 5, type 0x20,
// param1 1, param2 4 and param3 0.
void CKeySetControlUI::SetCurrentKeyFunction(uint32_t code, uint16_t argument) {
    m_entry.current = KeyFunctionFromCode(code, argument);
}

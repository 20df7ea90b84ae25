/*
 * Keeps a device page's profile combo box and tabs in step with the profile list file.
 * LoadProfileCombo fills the box from the list, stores the selection through SelectProfile and
 * then applies the tab rules for the device kind. Row i of the combo box stands for element i of
 * the list, and copying and selecting by index rest on that. SelectProfile, CopySelectedProfile
 * and ReloadProfileCombo read the file again instead of relying on m_list. GetProfileCount has to
 * run before GetProfileFilePath, which looks only in the list the count has read.
 */
#include "panels/device_profile.h"

#include "core/diagnostics.h"
#include "platform/base/text.h"
#include "platform/ui/ui_string.h"

using tolv::ui::CControlUI;
using tolv::ui::CDuiString;

namespace {

struct TabName {
    int number;
    const wchar_t* name;
};

// The twelve operation tabs by number; 7 has none.
constexpr TabName kTabNames[] = {
    {1, L"deng_Op_tab"},     {2, L"key_Op_tab"},         {3, L"dpi_Op_tab"},      {4, L"macro_Op_tab"},
    {5, L"Other_Op_tab"},    {6, L"about_Op_tab"},       {8, L"6533_voice_Op_tab"}, {9, L"magic_Op_tab"},
    {10, L"Virtual7.1_Op_tab"}, {11, L"Quay_Op_tab"},    {12, L"config_Op_tab"},  {13, L"system_Op_tab"},
};

// Unchanged leaves a tab's visibility as earlier calls set it, unlike Hidden.
enum class Show { Unchanged, Shown, Hidden };

struct TabRule {
    const wchar_t* name;
    Show keyboard;
    Show mouse;
};

// Which tabs a keyboard and a mouse page offer; the lighting tab is decided by model.
constexpr TabRule kTabRules[] = {
    {L"key_Op_tab", Show::Shown, Show::Shown},
    {L"dpi_Op_tab", Show::Hidden, Show::Unchanged},
    {L"macro_Op_tab", Show::Shown, Show::Shown},
    {L"Other_Op_tab", Show::Shown, Show::Hidden},
    {L"about_Op_tab", Show::Shown, Show::Shown},
    {L"config_Op_tab", Show::Shown, Show::Shown},
    {L"system_Op_tab", Show::Hidden, Show::Shown},
    {L"6533_voice_Op_tab", Show::Hidden, Show::Hidden},
    {L"magic_Op_tab", Show::Hidden, Show::Hidden},
    {L"Virtual7.1_Op_tab", Show::Hidden, Show::Hidden},
    {L"Quay_Op_tab", Show::Hidden, Show::Hidden},
};
// The one keyboard and the one mouse model with a lighting tab.
constexpr int kKeyboardWithLighting = 33;
constexpr int kMouseWithLighting = 17;

// Unused name slots are null and are skipped. Kind 4, for example, fills two of its three hidden
// slots. A kind without a row here keeps its tabs as they are.
struct KindTabs {
    int kind;
    const wchar_t* hidden[3];
    const wchar_t* shown[3];
};

// Tabs that device kinds other than keyboard and mouse have not (or only they have).
constexpr KindTabs kKindTabs[] = {
    {3, {L"macro_Op_tab", L"system_Op_tab", L"key_Op_tab"}, {}},
    {4, {L"macro_Op_tab", L"key_Op_tab"}, {}},
    {5, {L"macro_Op_tab", L"system_Op_tab", L"key_Op_tab"}, {}},
    {7, {L"macro_Op_tab", L"system_Op_tab", L"key_Op_tab"}, {L"6533_voice_Op_tab", L"magic_Op_tab", L"Virtual7.1_Op_tab"}},
};

constexpr int kComboItemHeight = 30;

}  // namespace

CDeviceProfileUI::~CDeviceProfileUI() = default;

CControlUI* CDeviceProfileUI::CreateInstance() { return new CDeviceProfileUI; }

void CDeviceProfileUI::SetProfileFolders(const std::wstring& userProfileFolder, const std::wstring& defaultProfileFile) {
    m_files.SetFolders(userProfileFolder, defaultProfileFile);
}

tolv::ui::CComboUI* CDeviceProfileUI::Combo() {
    return tolv::ui::FindKeptDescendant<tolv::ui::CComboUI>(*this, m_pCombo, L"device_profile_combo");
}

CControlUI* CDeviceProfileUI::ProfileMenu() {
    return tolv::ui::FindKeptDescendant<CControlUI>(*this, m_pProfileMenu, L"profile_menu_layout");
}

// Slots follow the order of kTabNames, not the tab numbers: slot 5 is tab 6, but slot 6 is tab 8.
// On false the array may be partly filled, so callers must not use it.
bool CDeviceProfileUI::Tabs(std::array<tolv::ui::COptionUI*, kTabCount>& tabs) {
    for (int i = 0; i < kTabCount; ++i) {
        tabs[i] = tolv::ui::FindKeptDescendant<tolv::ui::COptionUI>(*this, m_tabs[i], kTabNames[i].name);
        if (!tabs[i]) return false;
    }
    return true;
}

// Uses Combo() without a null check, so callers make sure first that the combo box exists.
void CDeviceProfileUI::AddComboItem(const CDuiString& name) {
    auto* item = new tolv::ui::CListLabelElementUI;
    item->SetFixedHeight(kComboItemHeight);
    item->SetText(name);
    item->SetUserData(name);
    Combo()->Add(item);
}

// Rows are added to those already in the box; only ReloadProfileCombo empties it first. Without a
// combo box the result covers the files alone, and neither a selection nor the tab rules are
// applied.
bool CDeviceProfileUI::LoadProfileCombo() {
    const bool ok = m_files.LoadOrCreate(m_list);
    if (!Combo()) return ok;
    for (int i = 0; i < ProfileCount(m_list); ++i) AddComboItem(ProfileNameAt(m_list, i));
    // This stores the selection in the file and in m_list but does not move the combo box's own
    // current row, which is why CopySelectedProfile has a fallback.
    const bool selected = SelectProfile(ProfileSelectOf(m_list));
    ShowKindTabs();
    return ok && selected;
}

void CDeviceProfileUI::ShowKindTabs() {
    for (const KindTabs& rule : kKindTabs) {
        if (rule.kind != m_nDeviceKind) continue;
        for (const wchar_t* name : rule.hidden) {
            if (!name) continue;
            if (CControlUI* tab = tolv::ui::FindNamedDescendant(*this, name)) tab->SetVisible(false);
        }
        for (const wchar_t* name : rule.shown) {
            if (!name) continue;
            if (CControlUI* tab = tolv::ui::FindNamedDescendant(*this, name)) tab->SetVisible(true);
        }
    }
}

bool CDeviceProfileUI::SelectProfile(int index) {
    Json::Value list;
    if (!m_files.ReadListForChange(list)) return false;
    // A selection that names no profile (a damaged file, a stale row) falls back to the
    // first one, so the page always names a profile file that the list knows.
    if (index < 0 || index >= ProfileCount(list)) index = 0;
    // Index 5 in a list of three profiles has become 0 by now, so the file never receives the
    // stale number.
    list["profileselect"] = index;
    const std::wstring id = ProfileIdAt(list, index);
    // An identifier that gives no path is dropped, which also makes the result false.
    m_sSelectedProfileId = m_files.ProfilePath(id).empty() ? std::wstring() : id;
    // m_list takes the new selection even when the write below fails; only the result tells the
    // caller.
    m_list = list;
    return m_files.WriteList(list) && !m_sSelectedProfileId.empty();
}

int CDeviceProfileUI::GetSelectedProfileIndex() {
    tolv::ui::CComboUI* combo = Combo();
    return combo ? combo->GetCurSel() : -1;
}

int CDeviceProfileUI::GetProfileCount() {
    // Kept as a snapshot, so a loop over the count and GetProfileFilePath sees one list even if
    // the file changes meanwhile.
    m_countList = m_files.ReadList();
    return ProfileCount(m_countList);
}

std::wstring CDeviceProfileUI::GetProfileFilePath(int index) {
    return m_files.ProfilePath(ProfileIdAt(m_countList, index));
}

void CDeviceProfileUI::ReloadProfileCombo() {
    tolv::ui::CComboUI* combo = Combo();
    if (!combo) return;
    CControlUI* chosen = combo->GetItemAt(combo->GetCurSel());
    // The name is copied before RemoveAll, because the row must not be read after that. Later,
    // chosen is only tested for null.
    const CDuiString chosenName = chosen ? chosen->GetText() : CDuiString();
    combo->SelectItem(-1, false, false);
    combo->RemoveAll();
    m_list = m_files.ReadList();
    for (int i = 0; i < ProfileCount(m_list); ++i) {
        const CDuiString name = ProfileNameAt(m_list, i);
        AddComboItem(name);
        // Testing chosen keeps an empty name from matching when no row was chosen before.
        if (chosen && name == chosenName) combo->SelectItem(i, false, false);
    }
}

bool CDeviceProfileUI::CopySelectedProfile() {
    tolv::ui::CComboUI* combo = Combo();
    if (!combo) return false;
    // Before the user has chosen in the combo box, the page's profile is the one copied.
    int selected = combo->GetCurSel();
    if (selected < 0) selected = ProfileSelectOf(m_files.ReadList());
    CControlUI* item = selected >= 0 ? combo->GetItemAt(selected) : nullptr;
    if (!item) return false;
    const CDuiString source = item->GetText();
    CDuiString candidate = source + L" copy";
    // With "Game" selected and "Game copy" already present, the first round finds the name taken
    // and the second tries "Game copy copy". Case is ignored. Each round lengthens the name, so
    // the loop ends once it differs from every row.
    for (bool taken = true; taken;) {
        taken = false;
        for (int i = 0; i < combo->GetCount() && !taken; ++i) {
            if (CControlUI* other = combo->GetItemAt(i)) taken = tolv::ui::EqualsNoCase(other->GetText(), candidate);
        }
        if (taken) candidate += L" copy";
    }
    const Json::Value list = m_files.ReadList();
    // The row number serves as the list index here, so the rows must still be in file order.
    const Json::Value document = m_files.ReadProfile(ProfileIdAt(list, selected));
    if (m_files.Append(candidate, document) != ProfileListFiles::Change::Done) return false;
    // The row is added only after the file change succeeded, so the box gains no profile that the
    // list lacks.
    AddComboItem(candidate);
    return true;
}

void CDeviceProfileUI::ShowProfileMenu(bool show) {
    if (CControlUI* menu = ProfileMenu()) menu->SetVisible(show);
}

bool CDeviceProfileUI::IsProfileMenuVisible() {
    CControlUI* menu = ProfileMenu();
    return menu && menu->IsVisible();
}

void CDeviceProfileUI::SelectOperationTab(int number) {
    std::array<tolv::ui::COptionUI*, kTabCount> tabs{};
    if (!Tabs(tabs)) return;
    // Tabs that do not match are deselected too, so a number without a tab, such as 7, leaves none
    // selected.
    for (int i = 0; i < kTabCount; ++i) tabs[i]->Selected(kTabNames[i].number == number, false);
}

// Does nothing unless all twelve tabs exist and the type is keyboard or mouse. It sets some of the
// same tabs as ShowKindTabs, so for those the later call decides.
void CDeviceProfileUI::ShowOperationTabs(int deviceType) {
    std::array<tolv::ui::COptionUI*, kTabCount> tabs{};
    if (!Tabs(tabs) || (deviceType != kTabsKeyboard && deviceType != kTabsMouse)) return;
    const bool keyboard = deviceType == kTabsKeyboard;
    // Slot 0 is the lighting tab. Model 33 shows it on a keyboard page but not on a mouse page,
    // where only 17 does; the initial index of -1 hides it on both.
    tabs[0]->SetVisible(m_nModelIndex == (keyboard ? kKeyboardWithLighting : kMouseWithLighting));
    for (const TabRule& rule : kTabRules) {
        const Show show = keyboard ? rule.keyboard : rule.mouse;
        if (show == Show::Unchanged) continue;
        if (CControlUI* tab = tolv::ui::FindNamedDescendant(*this, rule.name)) tab->SetVisible(show == Show::Shown);
    }
}

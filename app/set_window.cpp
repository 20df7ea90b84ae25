/*
 * Runs the settings and update window and its list rows. The main window and language position
 * have to be handed over before "windowinit" is handled, which fills the language combo and loads
 * or creates the stored date. From then on notifications drive it: ticking rows shows the update
 * button, confirming moves the ticked rows to the waiting state, and a language choice is reported
 * to the main window. Each row holds one state number, which a table turns into texts, marks and
 * colours.
 */
#include "app/set_window.h"

#include <cwchar>

#include "app/window_messages.h"
#include "platform/base/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"
#include "core/diagnostics.h"
#include "core/text_util.h"
#include "platform/base/clock.h"
#include "platform/base/win_error.h"
#include "platform/registry/registry.h"
#include "platform/winmsg/message_loop.h"

using namespace tolv::ui;

namespace {

constexpr const wchar_t* kUninstallKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolv";
// The value is read into a 520-byte buffer: 260 characters with the terminating null.
constexpr size_t kDisplayVersionChars = 520 / sizeof(char16_t);

// How a row looks in one state. SetUpdateState uses the state number as the index into the table,
// so the order of the entries is the numbering, and inserting one in the middle would shift every
// state after it.
struct StateLook {
    const wchar_t* text;
    bool progress;
    bool done;
    bool checkEnabled;
    bool whiteColours;
};
// States 0-8 of an update row.
constexpr StateLook kStates[] = {
    {L"LessUpdateText", false, false, false, true},  {L"NeedUpdateText", false, false, true, false},
    {L"NeedUpdateText", false, false, true, false},  {L"DownloadWaitText", false, false, false, false},
    {L"DownloadIngText", true, false, false, false}, {L"DownloadOkText", false, true, false, false},
    {L"UpdateIngText", true, false, false, false},   {L"UpdateOkText", false, false, false, true},
    {L"UpdateFailText", false, false, true, false},
};
constexpr DWORD kWhiteText = 0xFFFFFFFF, kWhiteDisabled = 0xFF666666;
constexpr DWORD kBlueText = 0xFF0099FF, kBlueDisabled = 0xFF0078C8;

}  // namespace

// A key that cannot be opened and a value that cannot be read both give 0. The dots have to go
// before the parse, which would otherwise end at the first one: 2.3.1 would give 2 instead of 231.
int GetInstalledVersion() {
    tolv::RegKey key;
    if (tolv::RegKey::Open(kUninstallKey, tolv::RegAccess::Read, key) != tolv::kErrorSuccess) return 0;
    // Only a text value is taken: anything else would be read as characters it does not hold.
    std::wstring text;
    if (key.QueryString(L"DisplayVersion", text, kDisplayVersionChars) != tolv::kErrorSuccess) return 0;
    std::string ansi = tolv::WideToUtf8(text);
    RemoveCharacter(ansi, '.');
    return ParseLeadingInt(tolv::Utf8ToWide(ansi));
}

// Month 3 and day 7 come out as 3-7, not 03-07, so these texts do not sort by date when compared
// as strings.
std::string UpdateDateText(int year, int month, int day) {
    return std::to_string(year) + "-" + std::to_string(month) + "-" + std::to_string(day);
}

// ---- update list row ----

CControlUI* CUpdateInfoListItemUI::CreateInstance() { return new CUpdateInfoListItemUI; }

CDuiString CUpdateInfoListItemUI::GetClass() const { return L"UpdateInfoListItemUI"; }

void* CUpdateInfoListItemUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"UpdateInfoListItem") return this;
    return CListContainerElementUI::GetInterface(pstrName);
}

// Looks a sub-control up on first use and keeps the pointer. A miss is not remembered, so a call
// made while the row has no manager can succeed later. A found pointer is not looked up again, so
// the sub-control must live as long as the row.
CControlUI* CUpdateInfoListItemUI::Child(CControlUI*& cache, const wchar_t* name) {
    if (!cache && m_pManager) cache = m_pManager->FindSubControlByName(this, name);
    return cache;
}

COptionUI* CUpdateInfoListItemUI::Check() { return dynamic_cast<COptionUI*>(Child(m_pCheck, L"check_name_select")); }

void CUpdateInfoListItemUI::SetNewRevision(const CDuiString& text) {
    if (CControlUI* c = Child(m_pNewRev, L"updateRev")) {
        c->SetText(text);
        c->SetVisible(!text.empty());
    }
}

CDuiString CUpdateInfoListItemUI::GetNewRevision() {
    CControlUI* c = Child(m_pNewRev, L"updateRev");
    return c ? c->GetText() : CDuiString();
}

void CUpdateInfoListItemUI::SetOldRevision(const CDuiString& text) {
    if (CControlUI* c = Child(m_pOldRev, L"OldRev")) c->SetText(text);
}

void CUpdateInfoListItemUI::SetStatusText(const CDuiString& key) {
    if (CControlUI* c = Child(m_pStatusText, L"update_status_text")) c->SetText(key);
}

void CUpdateInfoListItemUI::ShowProgress(bool show) {
    if (CControlUI* c = Child(m_pStatusIng, L"update_status_ing")) c->SetVisible(show);
    if (CControlUI* c = Child(m_pProgressValue, L"update_progress_value")) {
        c->SetVisible(show);
        // The percentage restarts at 0 on showing and on hiding alike, so a real value has to be
        // set after the state change, not before it.
        SetProgress(0);
    }
}

void CUpdateInfoListItemUI::ShowDone(bool show) {
    if (CControlUI* c = Child(m_pStatusOk, L"update_status_ok")) c->SetVisible(show);
}

void CUpdateInfoListItemUI::SetProgress(int value) {
    m_nProgress = value;
    if (CControlUI* c = Child(m_pProgressValue, L"update_progress_value")) c->SetText(std::to_wstring(value) + L"%");
}

bool CUpdateInfoListItemUI::IsChecked() {
    COptionUI* c = Check();
    return c && c->IsSelected();
}

void CUpdateInfoListItemUI::SetChecked(bool checked) {
    if (COptionUI* c = Check()) c->Selected(checked);
}

void CUpdateInfoListItemUI::SetCheckEnabled(bool enabled) {
    if (COptionUI* c = Check()) c->SetEnabled(enabled);
}

void CUpdateInfoListItemUI::SetCheckTextColor(DWORD color) {
    if (COptionUI* c = Check()) c->SetTextColor(color);
}

void CUpdateInfoListItemUI::SetCheckDisabledTextColor(DWORD color) {
    if (COptionUI* c = Check()) c->SetDisabledTextColor(color);
}

void CUpdateInfoListItemUI::SetCheckSelectedTextColor(DWORD color) {
    // Ten characters are needed, counting the '#' and the null: 0xFF0099FF becomes #FF0099FF.
    wchar_t text[12];
    std::swprintf(text, std::size(text), L"#%08X", static_cast<unsigned>(color));
    if (COptionUI* c = Check()) c->SetAttribute(L"selectedtextcolor", text);
}

// Applies one table entry as a whole. State 4 shows DownloadIngText and the progress at 0%, hides
// the done mark, locks the check box and makes it blue. A new row already counts as state 0, so
// setting 0 on it leaves the look the skin gave it.
void CUpdateInfoListItemUI::SetUpdateState(int state) {
    if (state == m_nState || state < 0 || state >= static_cast<int>(std::size(kStates))) return;
    m_nState = state;
    const StateLook& look = kStates[state];
    SetStatusText(look.text);
    ShowProgress(look.progress);
    ShowDone(look.done);
    SetCheckEnabled(look.checkEnabled);
    SetCheckTextColor(look.whiteColours ? kWhiteText : kBlueText);
    SetCheckSelectedTextColor(look.whiteColours ? kWhiteText : kBlueText);
    SetCheckDisabledTextColor(look.whiteColours ? kWhiteDisabled : kBlueDisabled);
}

bool CUpdateInfoListItemUI::Activate() {
    // The base sends "itemactivate" once it activated.
    return CListContainerElementUI::Activate();
}

void CUpdateInfoListItemUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        // A disabled row does not become hot, but leaving clears the flag in any case, so a row
        // disabled under the mouse does not stay hot.
        if (IsEnabled()) {
            m_bHot = true;
            Invalidate();
        }
        break;
    case UIEVENT_MOUSELEAVE:
        m_bHot = false;
        Invalidate();
        break;
    case UIEVENT_CONTEXTMENU:
        if (IsContextMenuUsed() && m_pManager) m_pManager->SendNotify(this, L"menu", event.wParam, event.lParam);
        return;
    default:
        break;
    }
    CListContainerElementUI::DoEvent(event);
}

// The frame comes after the background, which would otherwise cover it. A hot colour of 0 means
// that the list wants no frame.
void CUpdateInfoListItemUI::DrawItemBk(IRenderEngine& render) {
    CListContainerElementUI::PaintBkColor(render);
    const TListInfoUI* info = GetOwner() ? &GetOwner()->GetListInfo() : nullptr;
    if (!IsChecked() && m_bHot && info && info->dwHotBkColor != 0) render.DrawRect(m_rcItem, 1, info->dwHotBkColor);
}

// ---- window ----

CSetWnd::CSetWnd() : CSecondaryWnd(L"CSetWnd") {}

void CSetWnd::InitWindow() {
    FindFrameControls();
    m_pLaterBtn = m_pm.FindControl(L"laterbtn");
    m_pUpdateList = dynamic_cast<CListUI*>(m_pm.FindControl(L"device_update_list_info"));
    m_pLanguageCombo = dynamic_cast<CComboUI*>(m_pm.FindControl(L"Language_combox_info"));
    ResizeToFixedSize();
}

void CSetWnd::ResizeToFixedSize() {
    const RECT rc = GetWindowRect();
    // The top left corner stays put: a window at (100, 50) gets its right edge at 730 and its
    // bottom at 550.
    MoveWindow({rc.left, rc.top, rc.left + SET_WINDOW_WIDTH, rc.top + SET_WINDOW_HEIGHT});
}

SIZE CSetWnd::GetWindowSize() const {
    const RECT rc = GetWindowRect();
    return {rc.Width(), rc.Height()};
}

// Has to be called before "windowinit" is handled, because that is when FillLanguages selects the
// entry. Without a main window a later language choice is ignored.
void CSetWnd::SetMainWindow(tolv::Hwnd mainWindow, int languageIndex) {
    m_hMainWnd = mainWindow;
    m_nLanguage = languageIndex;
}

void CSetWnd::FillLanguages() {
    if (!m_pLanguageCombo) return;
    const Json::Value doc = m_store.ReadJsonFile(GetDefaultDataFolder() + L"Language.config");
    if (!doc.isObject() || !doc["Language"].isArray()) return;
    for (const Json::Value& entry : doc["Language"]) {
        auto* item = new CListLabelElementUI;
        item->SetResourceText(true);
        // An entry without a usable text still gets an item, an empty one, so that the items keep
        // the order and count of Language.config and m_nLanguage picks the right one.
        const Json::Value& text = entry.isObject() ? entry["Language_text"] : Json::Value();
        item->SetText(text.isString() ? tolv::Utf8ToWide(text.asString()) : CDuiString());
        m_pLanguageCombo->Add(item);
    }
    if (m_nLanguage >= 0 && m_nLanguage < m_pLanguageCombo->GetCount()) m_pLanguageCombo->SelectItem(m_nLanguage, false, false);
}

// A stored date is kept as it is; today's is written only when the file has no value, so later
// openings do not move it. Without a user data folder nothing is read or written.
void CSetWnd::ReadLastCheckDate() {
    const std::wstring folder = GetUserDataFolder();
    if (folder.empty()) return;
    const std::wstring path = folder + UPDATE_TIME_FILE;
    const Json::Value doc = m_store.ReadJsonFile(path);
    const Json::Value* value = nullptr;
    if (doc.isObject() && doc["updatelasttime"].isObject()) value = &doc["updatelasttime"]["value"];
    if (value && !value->isNull()) {
        m_sLastCheck = value->isString() ? value->asString() : value->toStyledString();
        return;
    }
    const tolv::LocalTime today = tolv::GetLocalTime();
    m_sLastCheck = UpdateDateText(today.year, today.month, today.day);
    Json::Value fresh(Json::objectValue);
    fresh["updatelasttime"]["value"] = m_sLastCheck;
    m_store.WriteJsonFile(path, fresh);
}

// Collects the rows anew on each call and skips list items of other types; without a list the
// result is empty. The pointers are borrowed from the list, so use them at once.
std::vector<CUpdateInfoListItemUI*> CSetWnd::Rows() {
    std::vector<CUpdateInfoListItemUI*> rows;
    for (int i = 0; m_pUpdateList && i < m_pUpdateList->GetCount(); ++i) {
        if (auto* row = dynamic_cast<CUpdateInfoListItemUI*>(m_pUpdateList->GetItemAt(i))) rows.push_back(row);
    }
    return rows;
}

void CSetWnd::OnWindowClick(TNotifyUI& msg) {
    // The second test keeps a message without a sender from matching a button that the skin lacks.
    if (msg.pSender == m_pLaterBtn && m_pLaterBtn) return Close(0);
    const CDuiString name = LowerSenderName(msg);
    if (name == L"set_in_update_wnd_btn") {
        if (CControlUI* tip = m_pm.FindControl(L"update_tishi_layout")) tip->SetVisible(false);
        ResizeToFixedSize();
    } else if (name == L"update_fw_and_zq") {
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"get_update_tab_layout"))) tab->SelectItem(1);
    } else if (name == L"update_ok_btn") {
        for (CUpdateInfoListItemUI* row : Rows()) {
            // Only states 1 and 2 take part. A ticked row goes to state 3, whose look locks the
            // check box; an unticked one keeps its state and is locked directly. Rows in states 1
            // (ticked), 2 (unticked) and 0 end as 3, 2 and 0.
            if (row->GetUpdateState() != 1 && row->GetUpdateState() != 2) continue;
            if (row->IsChecked()) row->SetUpdateState(3);
            else row->SetCheckEnabled(false);
        }
        if (CControlUI* button = m_pm.FindControl(L"update_fw_and_zq")) button->SetEnabled(false);
        if (auto* tab = dynamic_cast<CTabLayoutUI*>(m_pm.FindControl(L"get_update_tab_layout"))) tab->SelectItem(0);
    }
}

void CSetWnd::OnNotify(TNotifyUI& msg) {
    if (msg.sType == L"windowinit") {
        FillLanguages();
        ReadLastCheckDate();
        return;
    }
    const CDuiString name = LowerSenderName(msg);
    if (msg.sType == L"selectchanged" && name == L"check_name_select") {
        // The check boxes of all rows share one name and the sender speaks only for itself, so
        // every change looks through the rows again.
        bool any = false;
        for (CUpdateInfoListItemUI* row : Rows()) any = any || row->IsChecked();
        if (CControlUI* button = m_pm.FindControl(L"update_fw_and_zq")) {
            button->SetEnabled(any);
            button->SetVisible(any);
        }
    } else if (msg.sType == L"itemselect" && name == L"language_combox_info") {
        if (m_hMainWnd == tolv::kNullHwnd || !m_pLanguageCombo) return;
        m_nLanguage = m_pLanguageCombo->GetCurSel();
        // The number sent is the position in the combo, so the order of the entries in
        // Language.config decides which number a language has.
        tolv::SendMessage(m_hMainWnd, WM_LANGUAGE_CHANGED, static_cast<tolv::WParam>(m_nLanguage), 0);
    }
}

tolv::LResult CSetWnd::HandleCustomMessage(UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) {
    bHandled = false;
    const uint32_t status = RegisteredIds().WM_UPDATER_STATUS_MSG;
    // This id is only known at run time. The test for 0 keeps message 0 (WM_NULL) from closing the
    // window when no id is set. The close is posted, so this handler finishes first.
    if (status != 0 && uMsg == status) PostMessage(tolv::WM_CLOSE, 0, 0);
    else if (uMsg == tolv::WM_DPICHANGED) OnDpiChanged(wParam, lParam);
    else if (uMsg == WM_LANGUAGE_CHANGED) OnLanguageRedraw();
    return 0;
}

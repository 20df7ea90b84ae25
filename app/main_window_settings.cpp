// The main window's settings: the values of the brand's registry key, the language of the
// whole program (applied, stored, followed when another process changes it) with the title
// bar's language list, the device selection another process stores, and the data folders.
#include <cstdarg>
#include <cstdio>
#include <vector>

#include "app/key_page.h"
#include "app/main_window.h"
#include "catalogue/device_option.h"
#include "core/diagnostics.h"
#include "core/quandrel_usb_device.h"
#include "macro/macro_control.h"
#include "panels/key_set_control.h"
#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"
#include "platform/registry/registry.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/resource_manager.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/window.h"

using namespace tolv::ui;

namespace {

// Keeps the window's language and device selection in step with values under one registry key, and
// uses Language.config to turn a stored language id into a list index and back. The readers fetch
// the stored values, FollowRegistry compares them with the window's own state and applies what
// differs, and ApplyLanguage changes fonts and texts, stores the id and tells the secondary
// windows. The shared state is m_nLanguage, which holds an index into the config list and not the
// stored id. ApplyLanguage runs before the page texts are refreshed.
__attribute__((format(printf, 1, 2))) std::string LogText(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// An entry of "Language.config" by its index; null for an index the document does not hold
// (a negative or too large one, or a document that is no list of languages), so no index
// that comes from a message or a control name can make the lookup fail.
const Json::Value& LanguageEntry(const Json::Value& config, int index) {
    // Static because the function returns a reference, so the fallback has to outlive the call.
    // Any other result points into config, and the caller must keep that document alive while it
    // uses the entry.
    static const Json::Value none;
    if (!config.isObject() || !config.isMember("Language")) return none;
    const Json::Value& list = config["Language"];
    // The sign is tested before the cast: -1 converted to the unsigned ArrayIndex would become a
    // huge number.
    if (!list.isArray() || index < 0 || !list.isValidIndex(static_cast<Json::ArrayIndex>(index))) return none;
    const Json::Value& entry = list[static_cast<Json::ArrayIndex>(index)];
    return entry.isObject() ? entry : none;
}

// A member that is absent or no string gives an empty text. The isObject test comes first because
// jsoncpp rejects a lookup by name in a value such as a number or an array.
std::wstring MemberText(const Json::Value& entry, const char* name) {
    return entry.isObject() && entry[name].isString() ? tolv::Utf8ToWide(entry[name].asString()) : std::wstring();
}

// The secondary windows that redraw in a new language.
constexpr SecondaryWindow kRelanguaged[] = {SecondaryWindow::Settings, SecondaryWindow::About, SecondaryWindow::Music,
                                            SecondaryWindow::Update, SecondaryWindow::Pop};

// An item's name is this prefix plus its index in the config list, so index 3 is
// language_option_item_3. BuildLanguageList gives the names, and the lookups by index depend on
// them.
constexpr const wchar_t* kLanguageItemPrefix = L"language_option_item_";

// One registry value written the way the brand's values are: the key created or opened, the
// value set, flushed and closed, each failure logged with its code.
struct DwordWrite {
    // Both failure texts are used as formats with the error code as their one int argument.
    const char* createFailure;
    const char* setFailure;
    const char* success;  // may hold one %d: the value
};

// The formats arrive at run time, where the printf attribute of LogText cannot check them, so a
// text in lines may ask for one int at most.
void WriteBrandDword(const wchar_t* name, uint32_t value, const DwordWrite& lines) {
    tolv::RegKey key;
    const uint32_t created = tolv::RegKey::Create(REGISTRY_KEY, key);
    if (created != tolv::kErrorSuccess) {
        WriteLog(LogText(lines.createFailure, static_cast<int>(created)));
        return;
    }
    const uint32_t set = key.SetDword(name, value);
    // A failed set still goes on to Flush and Close; only a failed Create returns early.
    if (set != tolv::kErrorSuccess) WriteLog(LogText(lines.setFailure, static_cast<int>(set)));
    else WriteLog(LogText(lines.success, static_cast<int>(value)));
    key.Flush();
    key.Close();
}

}  // namespace

// The leading :: selects the free function. Without it the name would resolve to this member,
// which would call itself without end.
std::wstring CMainWnd::GetDefaultDataFolder() const { return ::GetDefaultDataFolder(); }
std::wstring CMainWnd::GetUserDataFolder() const { return ::GetUserDataFolder(); }

// Translates the stored Language_ID into a position in the config list. With entries whose ids are
// 5, 9 and 12, a stored 9 gives index 1. A missing key, a config without a list, or an id that no
// entry carries gives DEFAULT_LANGUAGE_INDEX.
int CMainWnd::ReadLanguageSetting() {
    tolv::RegKey key;
    if (tolv::RegKey::Open(REGISTRY_KEY, tolv::RegAccess::Read, key) != tolv::kErrorSuccess) return DEFAULT_LANGUAGE_INDEX;
    // If the query below delivers nothing, this value takes part in the search like any other id.
    uint32_t id = UNREAD_LANGUAGE_ID;
    key.QueryDword(REG_VALUE_LANGUAGE, id);
    key.Close();
    // Compares an id with an index: it repeats while they differ, which the log's size limit bounds.
    if (static_cast<int>(id) != m_nLanguage) WriteLog(LogText("RegQueryValueEx  t_nLanguageID  %d ", static_cast<int>(id)));
    const Json::Value config = m_store.ReadJsonFile(GetDefaultDataFolder() + L"Language.config");
    // The document is const, so asking for a missing "Language" yields a null value instead of
    // adding the member.
    if (!config.isObject() || !config["Language"].isArray()) return DEFAULT_LANGUAGE_INDEX;
    const Json::Value& list = config["Language"];
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) {
        const Json::Value& entry = list[i];
        // An entry whose id is no int is passed over, since asInt can throw on a value it cannot
        // convert. If two entries share an id, the first one wins.
        if (entry.isObject() && entry["Language_ID"].isInt() && entry["Language_ID"].asInt() == static_cast<int>(id)) {
            return static_cast<int>(i);
        }
    }
    return DEFAULT_LANGUAGE_INDEX;
}

// Takes the Language_ID and not the list index kept in m_nLanguage; ReadLanguageSetting converts
// it back.
void CMainWnd::WriteLanguageSetting(int languageId) {
    tolv::RegKey key;
    // Create is tried only when Open has failed, and the function gives up silently when both do.
    if (tolv::RegKey::Open(REGISTRY_KEY, tolv::RegAccess::ReadWrite, key) != tolv::kErrorSuccess &&
        tolv::RegKey::Create(REGISTRY_KEY, key) != tolv::kErrorSuccess) {
        return;
    }
    if (key.SetDword(REG_VALUE_LANGUAGE, static_cast<uint32_t>(languageId)) == tolv::kErrorSuccess) {
        WriteLog(LogText("SetLanguageID %d ", languageId));
        tolv::OutputDebugText(L"写成功！");
    }
    key.Close();
}

void CMainWnd::WriteReturnFlag(int value) {
    WriteBrandDword(REG_VALUE_RETURN, static_cast<uint32_t>(value),
                    {"RegCreateKeyEx  TolvReturn error %d ", "RegSetValueEx  TolvReturn error %d ",
                     "RegSetValueEx  TolvReturn ERROR_SUCCESS  Value=%d"});
}

void CMainWnd::WriteDeviceIndex(int modelIndex) {
    // A negative index survives the conversion: -1 is stored as 0xFFFFFFFF and ReadDeviceIndex
    // casts it back to -1, which FollowRegistry treats like a failed read.
    WriteBrandDword(REG_VALUE_DEVICE_INDEX, static_cast<uint32_t>(modelIndex),
                    {"RegCreateKeyEx  TolvDeviceIndex error %d ", "RegSetValueEx  TolvDeviceIndex error %d ",
                     "RegSetValueEx  TolvDeviceIndex ERROR_SUCCESS  Value=%d"});
}

void CMainWnd::PublishMainWindow() {
    // 32 bits are enough for the handle, because Windows uses no more than that for window handles
    // even in 64-bit programs. The success text has no %d, and printf ignores the surplus
    // argument.
    WriteBrandDword(REG_VALUE_WINDOW, GetHWND(),
                    {"RegCreateKeyEx  TolvWnd error %d ", "RegSetValueEx  TolvWnd error %d ",
                     "RegSetValueEx  TolvWnd ERROR_SUCCESS "});
}

// The answer -1 covers a key that does not open as well as a value that cannot be read, so callers
// must test for it before they use the index.
int CMainWnd::ReadDeviceIndex() {
    tolv::RegKey key;
    const uint32_t opened = tolv::RegKey::Open(REGISTRY_KEY, tolv::RegAccess::Read, key);
    if (opened != tolv::kErrorSuccess) {
        WriteLog(LogText("RegOpenKeyEx  TolvDeviceIndex error %d ", static_cast<int>(opened)));
        return -1;
    }
    uint32_t value = 0;
    const uint32_t read = key.QueryDword(REG_VALUE_DEVICE_INDEX, value);
    key.Close();
    if (read != tolv::kErrorSuccess) {
        WriteLog(LogText("RegQueryValueEx  tError  %d ", static_cast<int>(read)));
        return -1;
    }
    // FollowRegistry keeps the previous reading in m_nDeviceIndex, so an unchanged value adds no
    // line to the log on the next pass.
    if (static_cast<int>(value) != m_nDeviceIndex) {
        WriteLog(LogText("RegQueryValueEx  TolvDeviceIndex  %d ", static_cast<int>(value)));
    }
    return static_cast<int>(value);
}

void CMainWnd::ApplyLanguage(int index) {
    // Several triggers can name the language already in use; this return spares them the new
    // fonts, the file and another registry write.
    if (index == m_nLanguage) return;
    SetUiFont(UI_FONT_FAMILY);
    // Set before the texts are reloaded and the other windows are told, so that code running
    // during those calls finds the new index. An index without an entry is kept here but not
    // stored, so a later FollowRegistry can find the two different and go back to the stored
    // language.
    m_nLanguage = index;
    const Json::Value config = m_store.ReadJsonFile(GetDefaultDataFolder() + L"Language.config");
    const Json::Value& entry = LanguageEntry(config, index);
    CResourceManager& resources = CResourceManager::GetInstance();
    // Without an entry the kit is given empty values and keeps its texts.
    resources.SetLanguage(MemberText(entry, "Language_name"));
    resources.LoadLanguage(MemberText(entry, "Language_file"));
    resources.ReloadText();
    // Only a real language is stored: a missing entry leaves the user's setting as it was.
    if (entry.isObject() && entry["Language_ID"].isInt()) WriteLanguageSetting(entry["Language_ID"].asInt());
    m_pm.Invalidate();
    for (SecondaryWindow which : kRelanguaged) {
        const tolv::Hwnd hwnd = GetSecondaryWindow(which);
        // SendMessage returns after the window has handled the message, so the windows reached
        // here have dealt with it when the loop ends. IsWindow skips a handle whose window is
        // gone.
        if (hwnd != tolv::kNullHwnd && tolv::IsWindow(hwnd)) tolv::SendMessage(hwnd, WM_LANGUAGE_CHANGED, 0, 0);
    }
    if (m_pm.GetRoot()) m_pm.GetRoot()->NeedUpdate();
    m_pm.NeedUpdate();
}

void CMainWnd::SetUiFont(const CDuiString& family) {
    // The font table is rebuilt from nothing: both kinds of font are removed before the same ids
    // are added again.
    m_pm.RemoveAllFonts(true);
    m_pm.RemoveAllFonts(false);
    auto add = [this](int id, const CDuiString& face, int px) { m_pm.AddFont(id, face, px, false, false, false, true); };
    add(0, family, 30);
    m_pm.SetDefaultFont(family, 14, false, false, false, true);
    // Ids 1 to 9 take the given family, and the next two loops give 10 to 19 and 20 to 29 the same
    // ten sizes in two faces. Id 4 is 10 + 8 = 18 pixels high, and so are 13 and 23 with 12 + 6.
    for (int i = 1; i <= 9; ++i) add(i, family, 10 + 2 * i);
    for (int i = 0; i < 10; ++i) add(10 + i, L"MiSans Light", 12 + 2 * i);
    for (int i = 0; i < 10; ++i) add(20 + i, L"MiSans", 12 + 2 * i);
    add(30, L"MiSans", 13);
    add(31, L"MiSans", 8);
}

// macroTypes extends the refresh to the macro type texts: OnLanguageChanged asks for it,
// FollowRegistry does not.
void CMainWnd::UpdatePageLanguage(int language, bool macroTypes) {
    // A copy, so that appending the keyboard pages leaves the window's own list of mouse pages
    // unchanged.
    std::vector<CQuandrelUSBDevice*> pages = GetMousePages();
    const std::vector<CQuandrelUSBDevice*>& keyboards = GetKeyboardPages();
    pages.insert(pages.end(), keyboards.begin(), keyboards.end());
    for (CQuandrelUSBDevice* page : pages) {
        const KeyPage keys = KeyPageOf(page);
        if (!keys) continue;
        keys.ShowKeyTexts();
        if (CKeySetControlUI* panel = keys.KeySet()) panel->SetLanguageIndex(language);
        if (CMacroControlUI* macros = keys.Macros(); macros && macroTypes) macros->RefreshMacroTypeText();
    }
}

void CMainWnd::OnLanguageChanged(tolv::WParam wParam) {
    // From any process: an index beyond int names no language and is left alone.
    if (wParam > static_cast<tolv::WParam>(INT32_MAX)) return;
    // The test above keeps this cast from losing bits. The index may still lie beyond the list,
    // and LanguageEntry then answers with its null entry.
    const int index = static_cast<int>(wParam);
    // Comes first because ShowFirmwareInfo, called at the end, hands m_nLanguage to the page's key
    // panel.
    ApplyLanguage(index);
    UpdatePageLanguage(index, true);
    // Puts the item's text on the button and folds the list. When no item has this name, both stay
    // as they are.
    if (CControlUI* item = m_pm.FindControl(kLanguageItemPrefix + std::to_wstring(index))) {
        OnLanguageItemChosen(item->GetText());
    }
    if (CQuandrelUSBDevice* page = GetCurrentDevice()) ShowFirmwareInfo(page->GetModelIndex());
}

// Adopts the stored language first and the stored device second. When the language is unchanged
// and the device is the current page's model, a pass leaves the display alone, so it can be
// repeated freely.
void CMainWnd::FollowRegistry() {
    int language = ReadLanguageSetting();
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (language != m_nLanguage) {
        language = ReadLanguageSetting();
        ApplyLanguage(language);
        UpdatePageLanguage(language, false);
        if (CControlUI* item = m_pm.FindControl(kLanguageItemPrefix + std::to_wstring(language))) {
            OnLanguageItemChosen(item->GetText());
        }
        if (page) ShowFirmwareInfo(page->GetModelIndex());
    }
    // Without a current page the stored selection is not read, and m_nDeviceIndex keeps its last
    // value.
    if (!page) return;
    m_nDeviceIndex = ReadDeviceIndex();
    // The last condition stops a pass from selecting the page that is already current.
    if (m_nDeviceIndex == -1 || m_nDeviceIndex == DEVICE_INDEX_NONE || m_nDeviceIndex == page->GetModelIndex()) return;
    CDeviceOptionUI* entry = FindDeviceOptionByModel(m_nDeviceIndex);
    if (!entry) return;
    const int position = IndexOfDeviceOption(entry);
    // A hidden entry still sits in the bar and has a position, so IsShown decides whether it can
    // be selected; otherwise the request is only logged.
    if (entry->IsShown() && position != -1) {
        ShowDeviceOption(position, true, true);
    } else {
        WriteLog(LogText("TolvDeviceIndex  Device not connected  %d n_nDeviceSelectItem %d", m_nDeviceIndex, position));
    }
}

// Hidden entries are found too, so the caller has to check IsShown. If two pages have the same
// model, the first in bar order is returned.
CDeviceOptionUI* CMainWnd::FindDeviceOptionByModel(int modelIndex) {
    auto* bar = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_select_layout"));
    if (!bar) return nullptr;
    for (int i = 0; i < bar->GetCount(); ++i) {
        auto* entry = dynamic_cast<CDeviceOptionUI*>(bar->GetItemAt(i));
        if (entry && entry->GetDevice() && entry->GetDevice()->GetModelIndex() == modelIndex) return entry;
    }
    return nullptr;
}

int CMainWnd::IndexOfDeviceOption(CDeviceOptionUI* entry) {
    auto* bar = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_select_layout"));
    return bar && entry ? bar->GetItemIndex(entry) : -1;
}

// Options are only appended and none is removed, so a second call on the same layout would list
// the languages twice.
void CMainWnd::BuildLanguageList() {
    const Json::Value config = m_store.ReadJsonFile(GetDefaultDataFolder() + L"Language.config");
    auto* items = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"language_option_list_item_layout"));
    if (!items) return;
    const Json::Value& list = config.isObject() ? config["Language"] : Json::Value::nullSingleton();
    const Json::ArrayIndex count = list.isArray() ? list.size() : 0;
    for (Json::ArrayIndex i = 0; i < count; ++i) {
        auto* option = new COptionUI;
        items->Add(option);
        // An entry without a text still gets its option, so the number in an option's name stays
        // equal to the config index.
        const CDuiString key = MemberText(list[i], "Language_text");
        option->SetName(kLanguageItemPrefix + std::to_wstring(i));
        option->SetResourceText(true);
        option->SetText(key);
        option->SetAttribute(L"align", L"left");
        option->SetAttribute(L"style", L"macro_option_style");
        option->SetGroup(L"language_option_item");
        option->SetToolTip(key);
        option->SetAttribute(L"endellipsis", L"true");
        option->SetFixedHeight(20);
        option->SetPadding({0, 3, 0, 0});
        option->SetTextPadding({12, 0, 0, 0});
    }
    SelectLanguageItem(m_nLanguage);
}

// Changes the item and the button together or, if either control is missing, neither of them.
void CMainWnd::SelectLanguageItem(int index) {
    if (!m_pLanguageListLayout) return;
    auto* item = dynamic_cast<COptionUI*>(
        m_pm.FindSubControlByName(m_pLanguageListLayout, kLanguageItemPrefix + std::to_wstring(index)));
    CControlUI* button = m_pm.FindControl(L"language_option");
    if (!item || !button) return;
    item->Selected(true, false);
    button->SetText(item->GetText());
}

void CMainWnd::SetLanguageButtonSelected(bool selected) {
    if (auto* button = dynamic_cast<COptionUI*>(m_pm.FindControl(L"language_option"))) button->Selected(selected, true);
}

// Visibility, size and the button's state change together: 136 by 109 when open, 0 by 0 when
// closed.
void CMainWnd::ShowLanguageList(bool show) {
    if (!m_pLanguageListLayout) return;
    m_pLanguageListLayout->SetVisible(show);
    SetLanguageButtonSelected(show);
    m_pLanguageListLayout->SetFixedWidth(show ? 136 : 0);
    m_pLanguageListLayout->SetFixedHeight(show ? 109 : 0);
}

// Changes the display only; the language itself is switched by ApplyLanguage.
void CMainWnd::OnLanguageItemChosen(const CDuiString& text) {
    if (CControlUI* button = m_pm.FindControl(L"language_option")) button->SetText(text);
    ShowLanguageList(false);
}

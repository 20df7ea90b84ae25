// The profile commands of the main window: add, rename, delete, duplicate, import, export and
// reset the current device's profiles through its profile list and header, switch to the
// selected profile, and the open and save dialogs they use. The panels own the files; these
// handlers ask the user and bring the device in line afterwards.
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <string_view>

#include "app/key_page.h"
#include "app/main_window.h"
#include "app/message_box.h"
#include "app/pop_window.h"
#include "core/diagnostics.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "panels/config_control.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/dialog.h"

using tolv::ui::CDuiString;
using namespace std::string_view_literals;

namespace {

// Import and export offer this one filter; the pattern keeps its trailing semicolon.
constexpr std::wstring_view kProfileFileFilter = L"Profile Files(*.json)\0*.json;\0\0"sv;

// The dialog record both dialogs fill: explorer style, file and path must exist, read-only.
constexpr tolv::ui::DWORD kFileDialogFlags = 0x81801;
constexpr tolv::ui::DWORD kFileDialogBufferChars = 26261;
constexpr const wchar_t* kFileDialogDefaultExtension = L"*.*";

constexpr const wchar_t* kColorPaletteFile = L"color_option_info.config";

// The kit's filter form ("Name|pattern|...||") of a NUL-separated list.
std::wstring KitFilter(const std::wstring& filter) {
    std::wstring out = filter;
    for (wchar_t& c : out) {
        if (c == L'\0') c = L'|';
    }
    return out;
}

int RunFileDialog(bool save, const std::wstring& filter, tolv::Hwnd owner, std::wstring& path) {
    tolv::ui::OpenFileRequest request;
    request.owner = owner;
    request.filter = KitFilter(filter);
    request.filterIndex = 1;
    request.maxFile = kFileDialogBufferChars;
    request.flags = kFileDialogFlags;
    request.defaultExtension = kFileDialogDefaultExtension;
    const std::optional<std::wstring> chosen =
        save ? tolv::ui::GetSaveFileName(request) : tolv::ui::GetOpenFileName(request);
    // The system refuses a path longer than its buffer rather than cut it.
    if (!chosen || chosen->size() >= kFileDialogBufferChars) return 0;
    path = *chosen;
    return 1;
}

// The page's two views of its profile list are built once from the list file: after one of
// them changed the file, the other is built again, so that both keep naming the file's
// elements by their places.
void ReloadHeaderCombo(CQuandrelUSBDevice& page) {
    if (CDeviceProfileUI* header = page.GetDeviceProfileItem()) header->ReloadProfileCombo();
}

}  // namespace

bool HasForbiddenNameCharacter(const std::wstring& name) {
    static const std::regex forbidden(R"([<>:" /\\|?#%&*=])", std::regex::ECMAScript);
    const std::string utf8 = tolv::WideToUtf8(name);
    return std::regex_search(utf8, forbidden);
}

int CMainWnd::ShowOpenFileDialog(const std::wstring& filter, tolv::Hwnd owner, std::wstring& path) {
    return RunFileDialog(false, filter, owner, path);
}

int CMainWnd::ShowSaveFileDialog(const std::wstring& filter, tolv::Hwnd owner, std::wstring& path) {
    return RunFileDialog(true, filter, owner, path);
}

void CMainWnd::DeleteColorPaletteFile() {
    std::error_code ec;
    std::filesystem::remove(tolv::ToFsPath(GetUserDataFolder() + kColorPaletteFile), ec);
}

void CMainWnd::OnAddProfile() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CConfigControlUI* list = page ? page->GetConfigControlItem() : nullptr;
    if (!list) return;
    OpenPopWindow(0);
    if (!PopInputConfirmed) return;
    const std::wstring name = PopInputText;
    if (HasForbiddenNameCharacter(name)) {
        ShowMessageLayer(L"message_text_31", true);
        return;
    }
    if (name.empty()) {
        TellUser(L"message_text_5_1");
        return;
    }
    const int result = list->AddProfile(name);
    if (result == CConfigControlUI::kFull) TellUser(L"message_text_30");
    else if (result != CConfigControlUI::kDone) WriteLog("profile not added: the profile files could not be written");
    else ReloadHeaderCombo(*page);
}

void CMainWnd::OnRenameProfile() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CConfigControlUI* list = page ? page->GetConfigControlItem() : nullptr;
    if (!list) return;
    list->ShowOperationMenu(false, {});
    OpenPopWindow(1);
    if (!PopInputConfirmed) return;
    const std::wstring name = PopInputText;
    if (HasForbiddenNameCharacter(name)) {
        ShowMessageLayer(L"message_text_31", true);
        return;
    }
    switch (list->RenameProfile(name)) {
        case CConfigControlUI::kRenameNoRowList: TellUser(L"message_text_5"); break;
        case CConfigControlUI::kRenameBlank: TellUser(L"message_text_5_1"); break;
        case CConfigControlUI::kRenamed: ReloadHeaderCombo(*page); break;
        default: WriteLog("profile not renamed: the profile files could not be written"); break;
    }
}

void CMainWnd::OnDeleteProfile() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CConfigControlUI* list = page ? page->GetConfigControlItem() : nullptr;
    if (!list || !ConfirmWithUser(L"message_text_29")) return;
    list->ShowOperationMenu(false, {});
    const int result = list->DeleteProfile();
    if (result == CConfigControlUI::kFull) TellUser(L"message_text_11");
    else if (result == CConfigControlUI::kWriteFailed) WriteLog("profile not deleted: the profile list could not be written");
    else if (result == CConfigControlUI::kDone) ReloadHeaderCombo(*page);
}

void CMainWnd::OnDuplicateProfile() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CDeviceProfileUI* header = page ? page->GetDeviceProfileItem() : nullptr;
    if (!header || !ConfirmWithUser(L"message_text_26")) return;
    if (!header->CopySelectedProfile()) {
        WriteLog("profile not copied");
        return;
    }
    if (CConfigControlUI* list = page->GetConfigControlItem()) list->ReloadProfileList();
}

void CMainWnd::OnImportProfile() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CConfigControlUI* list = page ? page->GetConfigControlItem() : nullptr;
    if (!list || list->GetSelectedProfileIndex() == -1) return;
    std::wstring path;
    if (!ShowOpenFileDialog(std::wstring(kProfileFileFilter), GetHWND(), path)) return;
    // A file that is no profile of ours is left alone without a word to the user; the
    // store logs why a file it could not use was refused.
    const Json::Value document = m_store.ReadJsonFile(path);
    if (!document.isObject() || document["profilename"].isNull() || document["profileUUID"].isNull()) {
        WriteLog("profile not imported, no profile file: " + tolv::WideToUtf8(path));
        return;
    }
    const int result = list->ImportProfile(path);
    if (result == CConfigControlUI::kFull) TellUser(L"message_text_30");
    else if (result != CConfigControlUI::kDone) WriteLog("profile not imported: " + tolv::WideToUtf8(path));
    else ReloadHeaderCombo(*page);
}

void CMainWnd::OnExportProfile() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    CConfigControlUI* list = page ? page->GetConfigControlItem() : nullptr;
    if (!list || list->GetSelectedProfileIndex() == -1) return;
    std::wstring path;
    if (!ShowSaveFileDialog(std::wstring(kProfileFileFilter), GetHWND(), path) || path.empty()) return;
    list->ShowOperationMenu(false, {});
    if (!list->ExportProfile(path)) WriteLog("profile not exported to " + tolv::WideToUtf8(path));
}

void CMainWnd::OnResetProfile() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page || !ConfirmWithUser(L"message_text_22")) return;
    page->RestoreDefaultProfile();
    page->WriteCurrentKeyMapping(0);
    CommitDeviceSettings(*page);
}

void CMainWnd::OnResetSelectedProfile() {
    // Only once the user agreed: a cancelled reset keeps the user's palette colours.
    if (!ConfirmWithUser(L"message_text_22")) return;
    DeleteColorPaletteFile();
    if (CQuandrelUSBDevice* page = GetCurrentDevice()) {
        CConfigControlUI* list = page->GetConfigControlItem();
        if (list && !list->ResetSelectedProfile()) WriteLog("the selected profile could not be reset to the default");
        page->ReloadProfile();
        page->ApplyStateToUi();
        CommitDeviceSettings(*page);
        ResetMusicStyles();
        if (const KeyPage keys = KeyPageOf(page)) {
            CKeySetControlUI* keySet = keys.KeySet();
            if (keys.keyboard && keySet) keySet->ShowKeySetLayout(false);
            if (!HandleMacroWriteResult(WriteUsedMacros(*page), true)) return;
            page->WriteCurrentKeyMapping(0);
            if (keys.keyboard) {
                // The reset profile's per-key colours, shown and sent; no key stays marked.
                keys.keyboard->ApplyCustomLightColors();
                keys.keyboard->ClearKeyMarks();
            } else {
                keys.mouse->ShowKeySetPanel(false);
                if (keySet) keySet->ResetControls();
                keys.mouse->ResetKeySelection();
            }
        }
    }
    SetDeviceSwitchEnabled(false, true);
}

void CMainWnd::ApplySelectedProfile() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    CConfigControlUI* list = page->GetConfigControlItem();
    const int selected = list ? list->GetSelectedProfileIndex() : -1;
    const int index = selected == -1 ? 0 : selected;
    if (CDeviceProfileUI* header = page->GetDeviceProfileItem()) {
        // A list that cannot be written or names no usable profile file leaves the device on
        // the profile it had, rather than on a file that does not exist.
        if (!header->SelectProfile(index) && header->GetSelectedProfileUUID().empty()) {
            WriteLog("profile " + std::to_string(index) + " names no profile file; the device keeps its profile");
            return;
        }
        page->SetProfileName(header->GetSelectedProfileUUID());
    }
    page->ReloadProfile();
    page->FixMacroReferences();
    page->ApplyStateToUi();
    CommitDeviceSettings(*page);
    if (!HandleMacroWriteResult(WriteUsedMacros(*page), true)) return;
    page->WriteCurrentKeyMapping(0);
}

int CMainWnd::TellUser(const std::wstring& key) { return ShowMessageBox(GetHWND(), L"", key, GetWindowDpi(), true, MSGBOX_BUTTONS_CONFIRM); }

bool CMainWnd::ConfirmWithUser(const std::wstring& key) {
    return ShowMessageBox(GetHWND(), L"", key, GetWindowDpi(), true, MSGBOX_BUTTONS_CONFIRM_CANCEL) != 0;
}


/*
 * Fills the labels and the picture of a device's about tab and switches the program's start at
 * login on and off. LoadStartOnBootState carries the state from the start-up key to the option and
 * the settings file. ApplyStartOnBoot goes the other way: it changes the key through
 * SetStartOnBoot, saves the wish, and takes both back when the key could not be changed. Shown
 * texts pass from a language key through LocalText and FormatTemplate into a label. Child controls
 * are found through Part, which keeps them in the panel's members.
 */
#include "panels/about_control.h"

#include <json/value.h>

#include <filesystem>
#include <system_error>

#include "core/diagnostics.h"
#include "core/json_file_store.h"
#include "panels/text_lookup.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"
#include "platform/registry/registry.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using namespace tolv::ui;

namespace {

constexpr const char kSettingFile[] = "Setting.json";
constexpr const char kRunOnStartupKey[] = "run_on_windows_startup";

struct PictureRow {
    int modelIndex;
    const wchar_t* picture;
};
constexpr const wchar_t kDefaultPicture[] = L"Finch_mousea.png";
// Searched from the top by model index, so the order of the rows is free. A row that names the
// default picture gives the same result as having no row.
constexpr PictureRow kPictures[] = {
    {4, L"about_mouse.png"},     {5, L"MoleRF.png"},          {6, L"Badger_mouse.png"},
    {7, kDefaultPicture},        {9, kDefaultPicture},        {13, kDefaultPicture},
    {15, kDefaultPicture},       {18, kDefaultPicture},       {24, kDefaultPicture},
    {29, kDefaultPicture},       {32, kDefaultPicture},       {37, kDefaultPicture},
    {8, L"Kite_mousea.png"},     {10, L"Kite_mousea.png"},    {12, L"Kite_mousea.png"},
    {14, L"Kite_mousea.png"},    {16, L"Kite_mousea.png"},    {23, L"Kite_mousea.png"},
    {11, L"Vole.png"},           {17, L"Pipit_mousea.png"},   {19, L"Heron_mouse.png"},
    {27, L"Heron_mouse.png"},    {28, L"Heron_mouse.png"},    {31, L"Heron_mouse.png"},
    {20, L"Egret_mouse.png"},    {21, L"Egret_mouse.png"},    {22, L"Egret_mouse.png"},
    {26, L"Egret_mouse.png"},    {30, L"Egret_mouse.png"},    {25, L"Lark_mouse.png"},
    {33, L"Otter.png"},          {34, L"Crane_mousea.png"},   {35, L"Egret_mousea.png"},
    {36, L"Heron_mousea.png"},
};

void LogLine(const std::string& text) { WriteLog(text); }
void LogCode(const char* prefix, uint32_t code) { WriteLog(std::string(prefix) + std::to_string(code) + " "); }

// Windows runs an unquoted path with spaces by trying its shorter prefixes first, so the
// stored command is the quoted path; a value read back compares without its quotes.
std::wstring QuotedPath(const std::wstring& path) { return L"\"" + path + L"\""; }
std::wstring WithoutQuotes(std::wstring_view value) {
    // The length test comes first because a lone quote is both the first and the last character.
    // Without it, that value would be cut to nothing.
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') value = value.substr(1, value.size() - 2);
    return std::wstring(value);
}

}  // namespace

// The link gives only the executable's name, and the folder comes from ProgramFolder. If the link
// cannot be read, a fixed name takes its place.
std::wstring RunningProgramPath() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path name = ec ? std::filesystem::path("corvun") : exe.filename();
    return tolv::FromFsPath(tolv::ProgramFolder() / name);
}

// The result points to constant text that lives as long as the program, so the caller must not
// free it.
const wchar_t* AboutPictureName(int modelIndex) {
    for (const PictureRow& row : kPictures) {
        if (row.modelIndex == modelIndex) return row.picture;
    }
    return kDefaultPicture;
}

// Reads the whole file, sets the one key and writes everything back. The file is read again on
// each call, so keys changed by others since the last call are kept.
void SaveBoolSetting(std::string_view key, bool value) {
    const std::wstring folder = GetUserDataFolder();
    if (folder.empty()) {
        LogLine("Setting.json not written: no user data folder");
        return;
    }
    const std::wstring path = folder + tolv::Utf8ToWide(kSettingFile);
    JsonFileStore store;
    Json::Value root;
    std::error_code ec;
    if (std::filesystem::exists(tolv::ToFsPath(path), ec)) {
        std::string refusal;
        // A refusal text means that the file was there but could not be used. That differs from an
        // empty result without a refusal, which needs no copy kept aside.
        root = store.ReadJsonFile(path, &refusal);
        // A file we cannot use is kept aside before it is replaced, so no other setting in it
        // is lost for good; when no copy can be kept the file stays as it is.
        if (!refusal.empty() || (!root.isNull() && !root.isObject())) {
            if (!store.KeepDamagedCopy(path)) return;
            root = Json::Value(Json::objectValue);
        }
    }
    // Reached with a null root when there is no file yet or the read gave nothing. The key then
    // goes into a new object.
    if (!root.isObject()) root = Json::Value(Json::objectValue);
    root[std::string(key)] = value;
    store.WriteJsonFile(path, root);
}

CAboutControlUI::~CAboutControlUI() = default;

CControlUI* CAboutControlUI::CreateInstance() { return new CAboutControlUI; }

CDuiString CAboutControlUI::LocalText(const CDuiString& key) {
    CLabelUI* label = Part(m_pTextTest, L"text_test");
    // A label found through the window is not kept in m_pTextTest, so this search runs again on
    // each call while the panel has no such label of its own.
    if (!label && GetManager()) label = dynamic_cast<CLabelUI*>(GetManager()->FindControl(L"text_test"));
    return TranslateWithLabel(label, key);
}

void CAboutControlUI::SetStartOnBootOption(bool selected) {
    // The false keeps the change silent, so a state set by the program is not taken for a click of
    // the user.
    if (COptionUI* option = Part(m_pStartOnBoot, L"start_on_boot")) option->Selected(selected, false);
}

// The switch is on when the start-up value exists and can be read. Its text is not compared with
// the program's path.
void CAboutControlUI::LoadStartOnBootState() {
    // Reading needs no more than query rights: a restricted account still reads the truth
    // instead of "off", which would then overwrite "Setting.json".
    tolv::RegKey key;
    uint32_t status = tolv::RegKey::Open(kStartupRunKey, tolv::RegAccess::Read, key);
    std::wstring value;
    // The query runs only on an opened key, so status holds the code of whichever step failed
    // first.
    if (status == tolv::kErrorSuccess) status = key.QueryString(kStartupValueName, value);
    const bool on = status == tolv::kErrorSuccess;
    SetStartOnBootOption(on);
    SaveBoolSetting(kRunOnStartupKey, on);
    if (!on) LogCode("Software Setting>Init RegQueryValueEx Error ", status);
    key.Close();
}

// Works in three steps: open the key, change the value, then flush and close. When the key does
// not open, its code is returned at once and nothing is changed.
int32_t CAboutControlUI::SetStartOnBoot(bool enable, std::wstring_view keyPath, uint32_t /*extraAccess*/) {
    tolv::RegKey key;
    const uint32_t opened = tolv::RegKey::Open(keyPath, tolv::RegAccess::ReadWrite, key);
    LogCode("Software Setting>RegOpenKeyEx>dwRet ", opened);
    if (opened != tolv::kErrorSuccess) {
        LogCode("Software Setting>RegOpenKeyEx>GetLastError ", opened);
        return static_cast<int32_t>(opened);
    }
    LogLine("Software Setting>RegOpenKeyEx SUCCESS");
    uint32_t result = tolv::kErrorSuccess;
    if (enable) {
        const std::wstring program = RunningProgramPath();
        // The value is written with quotes and then read back. It counts as set only if the text
        // between the quotes equals the program's path.
        result = key.SetString(kStartupValueName, QuotedPath(program));
        if (result == tolv::kErrorSuccess) {
            // The read-back takes the value whatever its length, so a long path is no failure.
            std::wstring stored;
            result = key.QueryString(kStartupValueName, stored);
            // Here each registry call has succeeded but the stored text differs, so a code is
            // chosen to report the mismatch as a failure.
            if (result == tolv::kErrorSuccess && WithoutQuotes(stored) != program) result = tolv::kErrorRegistryCorrupt;
        }
        if (result == tolv::kErrorSuccess) {
            LogLine("Software Setting>RegSetValueEx SUCCESS");
        } else {
            LogLine("Software Setting>RegSetValueEx Error");
            LogCode("Software Setting>RegSetValueEx>GetLastError ", result);
        }
    } else {
        result = key.DeleteValue(kStartupValueName);
        // A value that is not there is what switching off asks for.
        if (result == tolv::kErrorFileNotFound) result = tolv::kErrorSuccess;
        if (result == tolv::kErrorSuccess) {
            LogLine("Software Setting>RegDeleteValue SUCCESS");
        } else {
            LogLine("Software Setting>RegDeleteValue Error");
            LogCode("Software Setting>RegDeleteValue>GetLastError ", result);
        }
        LogLine(std::string("Software Setting>PRODUCT_NAME ") + tolv::WideToUtf8(kStartupValueName));
    }
    key.Flush();
    key.Close();
    return static_cast<int32_t>(result);
}

// Saves the new state first and takes it back if the key was not changed. With enable true and a
// failing write, the file goes to true and then to false, and the option is cleared.
void CAboutControlUI::ApplyStartOnBoot(bool enable) {
    const int32_t result = SetStartOnBoot(enable, kStartupRunKey, KEY_WOW64_64KEY);
    SaveBoolSetting(kRunOnStartupKey, enable);
    // Result 0 covers a value that was already gone, so switching off twice changes nothing back.
    if (result == 0) return;
    SaveBoolSetting(kRunOnStartupKey, !enable);
    SetStartOnBootOption(!enable);
    // Access denied also restores the old state but composes no message. The cast returns the code
    // to the unsigned type of the registry constants.
    if (static_cast<uint32_t>(result) != tolv::kErrorAccessDenied) {
        // The language text is data: it is joined with the number, never used as a format.
        CDuiString text = LocalText(L"Regedit_Write_Error") + std::to_wstring(result);
        // The message is held to 259 characters, however long the translation is.
        if (text.size() > 259) text.resize(259);
        m_lastWriteError = text;
        WriteLog(tolv::WideToUtf8(text));
    }
}

// Two lookups are needed: nameKey is itself a language key, and its text fills the place in the
// translated template.
void CAboutControlUI::SetDeviceName(const CDuiString& nameKey) {
    CLabelUI* label = Part(m_pDeviceName, L"about_device_name");
    if (!label) return;
    label->SetText(FormatTemplate(LocalText(L"about_device_name_text"), {LocalText(nameKey)}));
}

// Shared by the three version setters. The cache is a reference to the caller's member, so a label
// found once is kept there for later calls.
void CAboutControlUI::SetVersionText(CLabelUI*& cache, const wchar_t* name, const wchar_t* formatKey, int version) {
    CLabelUI* label = Part(cache, name);
    if (!label) return;
    label->SetText(FormatTemplate(LocalText(formatKey), {static_cast<long long>(version)}));
}

void CAboutControlUI::SetFirmwareVersion(int version) {
    SetVersionText(m_pFirmwareVersion, L"about_firmware_version", L"about_firmware_version_text", version);
}
void CAboutControlUI::SetDongleVersion(int version) {
    SetVersionText(m_pDongleVersion, L"about_dongle_version", L"about_dongle_versio_text", version);
}
void CAboutControlUI::SetSoftwareVersion(int version) {
    SetVersionText(m_pCurrentVersion, L"about_current_version", L"about_current_version_text", version);
}

// Changes only the visibility. The text set by SetFirmwareVersion stays and is there when the
// label is shown again.
void CAboutControlUI::ShowFirmwareVersion(bool visible) {
    if (CLabelUI* label = Part(m_pFirmwareVersion, L"about_firmware_version")) label->SetVisible(visible);
}
void CAboutControlUI::ShowDongleVersion(bool visible) {
    if (CLabelUI* label = Part(m_pDongleVersion, L"about_dongle_version")) label->SetVisible(visible);
}

void CAboutControlUI::SetDevicePicture(int modelIndex) {
    CLabelUI* label = Part(m_pDeviceImg, L"device_img");
    if (!label) return;
    // The image is given as an attribute string, so the name must stand between single quotes.
    // Index 5 gives file='About/MoleRF.png'.
    label->SetBkImage(CDuiString(L"file='About/") + AboutPictureName(modelIndex) + L"'");
}

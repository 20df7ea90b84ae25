#include "kestrup/kestrup_dlg.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include "app/updater_messages.h"
#include "kestrup/admin_password.h"
#include "kestrup/kestrup_resource.h"
#include "platform/base/debug_out.h"
#include "platform/base/paths.h"
#include "platform/base/process_start.h"
#include "platform/base/runtime_folder.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"
#include "platform/registry/registry.h"
#include "platform/ui/quit_signals.h"
#include "platform/winmsg/process_link.h"
#include "platform/winmsg/registered_messages.h"

namespace kestrup {

using tolv::ui::DialogItem;
using tolv::ui::DialogItemKind;

namespace {

std::atomic<CKestrupDlg*> g_dialog{nullptr};

DialogItem MakeItem(int id, DialogItemKind kind, std::wstring text, bool visible) {
    DialogItem item;
    item.id = id;
    item.kind = kind;
    item.text = std::move(text);
    item.visible = visible;
    return item;
}

DialogItem ReadOnlyEdit(int id) {
    DialogItem item = MakeItem(id, DialogItemKind::Edit, L"", false);
    item.readOnly = true;
    return item;
}

}  // namespace

std::vector<DialogItem> KestrupDialogItems() {
    DialogItem log = MakeItem(IDC_LOG, DialogItemKind::RichEdit, L"", true);
    log.readOnly = true;
    return {
        MakeItem(IDC_START, DialogItemKind::Button, L"Start", true),
        MakeItem(IDC_ADMIN, DialogItemKind::Button, L"Admin", true),
        log,
        MakeItem(IDC_OFFER_LABEL, DialogItemKind::Static, L"offer.bin 路径：", false),
        ReadOnlyEdit(IDC_OFFER_PATH),
        MakeItem(IDC_SELECT_OFFER, DialogItemKind::Button, L"选择", false),
        MakeItem(IDC_PAYLOAD_LABEL, DialogItemKind::Static, L"payload.bin 路径：", false),
        ReadOnlyEdit(IDC_PAYLOAD_PATH),
        MakeItem(IDC_SELECT_PAYLOAD, DialogItemKind::Button, L"选择", false),
        MakeItem(IDC_VID_LABEL, DialogItemKind::Static, L"VID:", false),
        MakeItem(IDC_VID, DialogItemKind::Edit, L"", false),
        MakeItem(IDC_PID_LABEL, DialogItemKind::Static, L"PID:", false),
        MakeItem(IDC_PID, DialogItemKind::Edit, L"", false),
        MakeItem(IDC_USAGE_PAGE_LABEL, DialogItemKind::Static, L"UsagePage:", false),
        MakeItem(IDC_USAGE_PAGE, DialogItemKind::Edit, L"", false),
        MakeItem(IDC_USAGE_LABEL, DialogItemKind::Static, L"Usage:", false),
        MakeItem(IDC_USAGE, DialogItemKind::Edit, L"", false),
        MakeItem(IDC_MI_LABEL, DialogItemKind::Static, L"MI_", false),
        MakeItem(IDC_VERSION_CAP_CHECK, DialogItemKind::Edit, L"", false),
        MakeItem(IDC_HIDE_WINDOW, DialogItemKind::CheckBox, L"隐藏界面", false),
        MakeItem(IDC_SET, DialogItemKind::Button, L"设定", false),
        MakeItem(IDC_STATUS_TEXT, DialogItemKind::Static, L"", false),
        MakeItem(tolv::ui::IDOK, DialogItemKind::Button, L"确定", false),
        MakeItem(tolv::ui::IDCANCEL, DialogItemKind::Button, L"取消", false),
    };
}

// ---- The password dialog ----

CAdminPassword::CAdminPassword(bool chinese)
    : CDialog(IDD_ADMIN_PASSWORD,
              [] {
                  DialogItem edit = MakeItem(IDC_PASSWORD, DialogItemKind::Edit, L"", true);
                  edit.password = true;
                  edit.maxChars = ADMIN_PASSWORD_MAX_CHARS;
                  return std::vector<DialogItem>{MakeItem(IDC_PASSWORD_LABEL, DialogItemKind::Static, L"", true), edit,
                                                 MakeItem(tolv::ui::IDOK, DialogItemKind::Button, L"", true),
                                                 MakeItem(tolv::ui::IDCANCEL, DialogItemKind::Button, L"", true)};
              }()),
      chinese_(chinese) {
    OnCommand(tolv::ui::IDOK, [this] { OnBnClickedEnter(); });
    OnCommand(tolv::ui::IDCANCEL, [this] { OnBnClickedQuit(); });
}

bool CAdminPassword::OnInitDialog() {
    const KestrupTexts& t = chinese_ ? CHINESE_TEXTS : ENGLISH_TEXTS;
    SetCaption(t.passwordCaption);
    SetItemText(IDC_PASSWORD_LABEL, t.passwordLabel);
    SetItemText(tolv::ui::IDOK, t.passwordEnter);
    SetItemText(tolv::ui::IDCANCEL, t.passwordQuit);
    return true;
}

std::wstring CAdminPassword::Typed() const { return GetItemText(IDC_PASSWORD).substr(0, ADMIN_PASSWORD_MAX_CHARS); }

void CAdminPassword::OnBnClickedEnter() {
    std::string why;
    const std::optional<AdminPasswordSetting> setting = LoadAdminPasswordSetting(&why);
    if (!setting) tolv::OutputDebugText(L"Kestrup: " + tolv::Utf8ToWide(why));
    std::string typed = tolv::WideToUtf8(Typed());
    const bool right = setting && VerifyAdminPassword(*setting, typed);
    std::fill(typed.begin(), typed.end(), '\0');
    if (right) {
        EndDialog(tolv::ui::IDOK);
        return;
    }
    const KestrupTexts& t = chinese_ ? CHINESE_TEXTS : ENGLISH_TEXTS;
    tolv::ui::MessageBox(GetHWND(), t.wrongPassword);
}

CAboutDlg::CAboutDlg()
    : CDialog(IDD_ABOUTBOX, {MakeItem(1, DialogItemKind::Static, L"Kestrup, Version 1.0", true),
                             MakeItem(tolv::ui::IDOK, DialogItemKind::Button, L"OK", true)}) {
    SetCaption(L"About Kestrup");
}

// ---- The main dialog ----

CKestrupDlg::CKestrupDlg(KestrupEnvironment environment)
    : CDialog(IDD_KESTRUP_DIALOG, KestrupDialogItems()), env_(std::move(environment)) {
    // No text set is chosen until the language is read: lines logged before it are empty.
    static constexpr KestrupTexts kNone{};
    texts_.store(&kNone);
    OnCommand(IDC_START, [this] { OnBnClickedStart(); });
    OnCommand(IDC_ADMIN, [this] { OnBnClickedAdmin(); });
    OnCommand(IDC_SELECT_OFFER, [this] { OnBnClickedSelectOffer(); });
    OnCommand(IDC_SELECT_PAYLOAD, [this] { OnBnClickedSelectPayload(); });
    OnCommand(IDC_SET, [this] { OnBnClickedSet(); });
    OnCommand(tolv::ui::IDOK, [] {});  // hidden buttons of the template
    g_dialog.store(this);
}

CKestrupDlg::~CKestrupDlg() {
    closing_.Set();
    JoinFlow();
    CKestrupDlg* self = this;
    g_dialog.compare_exchange_strong(self, nullptr);
}

CKestrupDlg* CKestrupDlg::Current() { return g_dialog.load(); }

const KestrupTexts& CKestrupDlg::Texts() const { return *texts_.load(); }

bool CKestrupDlg::OnInitDialog() {
    if (env_.mainWindow) env_.mainWindow->store(GetHWND());
    SetReadOnly(IDC_LOG, true);
    ExtractFirmwareResources();
    LoadDeviceInfo();
    if (IsChecked(IDC_HIDE_WINDOW)) {
        ShowWindow(false);
        ModifyExStyle(tolv::ui::WS_EX_APPWINDOW, tolv::ui::WS_EX_TOOLWINDOW);
        OnBnClickedStart();
    }
    SetUiLanguage(ReadInstallLanguage());
    return true;
}

void CKestrupDlg::OnCancel() {
    // Sleeps of a flow still running end early; the update itself runs to its end.
    closing_.Set();
    EndDialog(tolv::ui::IDCANCEL);
}

tolv::LResult CKestrupDlg::OnMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam, bool& bHandled) {
    bHandled = false;
    if (uMsg == tolv::WM_SYSCOMMAND && (wParam & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg about;
        about.DoModal(GetHWND());
        bHandled = true;
    }
    return 0;
}

uint32_t ReadInstallLanguage() {
    tolv::RegKey key;
    uint32_t id = 0;
    if (tolv::RegKey::Open(INSTALL_LANGUAGE_KEY, tolv::RegAccess::Read, key) != tolv::kErrorSuccess ||
        key.QueryDword(INSTALL_LANGUAGE_VALUE, id) != tolv::kErrorSuccess) {
        return DEFAULT_LANGUAGE_ID;
    }
    return id;
}

void CKestrupDlg::SetUiLanguage(uint32_t languageId) {
    const KestrupTexts& t = TextsFor(languageId);
    chinese_.store(IsChineseLanguage(languageId));
    texts_.store(&t);
    SetItemText(IDC_START, t.startButton);
    SetItemText(IDC_ADMIN, t.adminButton);
}

void CKestrupDlg::AppendLog(std::wstring_view text, tolv::ui::DialogColour colour) {
    AppendRichText(IDC_LOG, text, colour);
}

void CKestrupDlg::Print(std::string_view text) {
    if (env_.print) {
        env_.print(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void CKestrupDlg::Sleep(uint32_t ms) {
    if (env_.sleep) {
        env_.sleep(ms);
    } else {
        closing_.Wait(ms);
    }
}

std::wstring CKestrupDlg::OfferPath() const {
    std::lock_guard lock(mutex_);
    return offerPath_;
}
std::wstring CKestrupDlg::PayloadPath() const {
    std::lock_guard lock(mutex_);
    return payloadPath_;
}
std::filesystem::path CKestrupDlg::ExtractedOffer() const {
    std::lock_guard lock(mutex_);
    return extractedOffer_;
}
std::filesystem::path CKestrupDlg::ExtractedPayload() const {
    std::lock_guard lock(mutex_);
    return extractedPayload_;
}
std::filesystem::path CKestrupDlg::DeviceInfoPath() const {
    std::lock_guard lock(mutex_);
    return deviceInfoPath_;
}
DeviceInfoValues CKestrupDlg::DeviceInfo() const {
    std::lock_guard lock(mutex_);
    return deviceInfo_;
}

void CKestrupDlg::LoadDeviceInfo() {
    const std::filesystem::path path = env_.runFolder / DEVICE_INFO_FILE_NAME;
    // Without the run's own folder there is no description of this run to read.
    std::ifstream in;
    if (!env_.runFolder.empty()) in.open(path, std::ios::binary);
    std::string text;
    if (in.is_open()) {
        // The file is six short lines; more than this is not a description.
        constexpr size_t kMaxBytes = 4096;
        text.resize(kMaxBytes);
        in.read(text.data(), kMaxBytes);
        text.resize(static_cast<size_t>(in.gcount()));
    }
    if (!in.is_open() || in.bad()) {
        tolv::ui::MessageBox(GetHWND(), L"Create file error");
        return;
    }
    const DeviceInfoLines lines = SplitDeviceInfo(text);
    SetItemText(IDC_VID, lines[0]);
    SetItemText(IDC_PID, lines[1]);
    SetItemText(IDC_USAGE_PAGE, lines[2]);
    SetItemText(IDC_USAGE, lines[3]);
    SetItemText(IDC_VERSION_CAP_CHECK, lines[4]);
    std::string bad;
    const DeviceInfoValues values = ParseDeviceInfo(lines, &bad);
    SetCheck(IDC_HIDE_WINDOW, values.hide);
    if (!bad.empty()) {
        AppendLog(L"DeviceInfo.txt: line " + tolv::Utf8ToWide(bad) + L" unreadable or out of range\n", LOG_RED);
    }
    std::lock_guard lock(mutex_);
    deviceInfo_ = values;
}

void CKestrupDlg::SaveDeviceInfo() {
    DeviceInfoLines lines = {GetItemText(IDC_VID),   GetItemText(IDC_PID),
                             GetItemText(IDC_USAGE_PAGE), GetItemText(IDC_USAGE),
                             GetItemText(IDC_VERSION_CAP_CHECK), IsChecked(IDC_HIDE_WINDOW) ? L"1" : L"0"};
    const std::filesystem::path path = env_.runFolder / DEVICE_INFO_FILE_NAME;
    std::ofstream out;
    if (!env_.runFolder.empty()) out.open(path, std::ios::binary | std::ios::trunc);
    const std::string text = JoinDeviceInfo(lines);
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    if (!out || !out.flush()) {
        tolv::ui::MessageBox(GetHWND(), L"Create file error");
        return;
    }
    std::lock_guard lock(mutex_);
    deviceInfoPath_ = path;
}

void CKestrupDlg::OnBnClickedStart() {
    // One flow at a time: the library's endpoint map, images and filter are process-wide.
    bool expected = false;
    if (!flowRunning_.compare_exchange_strong(expected, true)) return;
    EnableItem(IDC_START, false);
    AppendLog(Texts().readyLine, LOG_BLACK);
    if (flowThread_.joinable()) flowThread_.join();  // the last flow has ended: it cleared the flag
    flowThread_ = std::thread([this] { UpdateFlowThread(); });
}

void CKestrupDlg::JoinFlow() {
    if (flowThread_.joinable()) flowThread_.join();
}

void CKestrupDlg::OnBnClickedAdmin() {
    CAdminPassword password(IsChinese());
    if (password.DoModal(GetHWND()) != tolv::ui::IDOK) return;
    for (const int id : ADMIN_PANEL_CONTROLS) ShowItem(id, true);
}

std::optional<std::wstring> CKestrupDlg::ChooseFile(const std::wstring& current) {
    tolv::ui::OpenFileRequest request;
    request.owner = GetHWND();
    request.defaultExtension = L"bin";
    request.initialName = current;
    request.flags = tolv::ui::OFN_HIDEREADONLY | tolv::ui::OFN_FILEMUSTEXIST;
    request.filter = L"FIREWARE (*.bin)|*.bin|所有文件(*.*)|*.*||";
    std::optional<std::wstring> chosen = tolv::ui::GetOpenFileName(request);
    if (!chosen || chosen->empty()) return chosen;
    std::error_code ec;
    const auto size = std::filesystem::file_size(tolv::ToFsPath(*chosen), ec);
    // An empty file or one too large to be an image is dropped without a word.
    if (ec || size == 0 || size > ADMIN_FILE_MAX_BYTES) return std::wstring();
    return chosen;
}

void CKestrupDlg::OnBnClickedSelectOffer() {
    const std::optional<std::wstring> chosen = ChooseFile(OfferPath());
    if (!chosen) return;
    {
        std::lock_guard lock(mutex_);
        offerPath_ = *chosen;
    }
    if (!chosen->empty()) SetItemText(IDC_OFFER_PATH, *chosen);
}

void CKestrupDlg::OnBnClickedSelectPayload() {
    const std::optional<std::wstring> chosen = ChooseFile(PayloadPath());
    if (!chosen) return;
    {
        std::lock_guard lock(mutex_);
        payloadPath_ = *chosen;
    }
    if (!chosen->empty()) SetItemText(IDC_PAYLOAD_PATH, *chosen);
    SaveDeviceInfo();
}

// ---- The program ----

std::wstring GetProgramFolder() {
    std::wstring folder = tolv::FromFsPath(tolv::ProgramFolder());
    if (folder.empty() || folder.back() != L'/') folder += L'/';
    return folder;
}

bool LaunchResourceAdder(const std::wstring& offer, const std::wstring& payload, const std::wstring& description) {
    const std::wstring tool = GetProgramFolder() + RESOURCE_ADDER_FILE;
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::vector<std::wstring> args = {tolv::FromFsPath(self), offer, payload, description};
    tolv::StartCommand command;
    if (tolv::ResolveStart(tool, args, command) != tolv::kErrorSuccess) {
        tolv::OutputDebugText(L"Kestrup: no resource tool " + tool + L"; nothing started");
        return false;
    }
    const uint32_t result = tolv::StartProgram(tool, args);
    if (result != tolv::kErrorSuccess) {
        tolv::OutputDebugText(L"Kestrup: the resource tool " + tool + L" did not start: error " +
                              std::to_wstring(result));
        return false;
    }
    return true;
}

bool CKestrupApp::InitInstance() {
    if (tolv::RegisterWindowMessage(UPDATER_STATUS_MSG_NAME) == 0) {
        tolv::OutputDebugText(L"Kestrup: the status message could not be registered");
    }
    // Broadcasts reach the other programs only through the link.
    tolv::ProcessLink link;
    if (!link.Listening()) tolv::OutputDebugText(L"Kestrup: no link to the other programs: " + tolv::Utf8ToWide(link.Error()));
    std::string why;
    auto folder = std::make_unique<tolv::PrivateRunFolder>("kestrup", &why);
    if (folder->Path().empty()) {
        tolv::ui::MessageBox(tolv::kNullHwnd, L"Create file error");
        tolv::OutputDebugText(L"Kestrup: no folder for this run: " + tolv::Utf8ToWide(why));
    }
    std::wstring offer, payload;
    std::filesystem::path description;
    {
        // SIGINT and SIGTERM close the dialog as its close box does: an update under way still
        // runs to its end (its waits cut short), never cut by the program itself. A second
        // signal while it ends does what it does to any program.
        std::atomic<tolv::Hwnd> mainWindow{tolv::kNullHwnd};
        tolv::ui::QuitSignals signals(mainWindow);
        KestrupEnvironment env;
        env.runFolder = folder->Path();
        env.mainWindow = &mainWindow;
        CKestrupDlg dialog(std::move(env));
        dialog.DoModal();
        mainWindow.store(tolv::kNullHwnd);
        dialog.JoinFlow();
        offer = dialog.OfferPath();
        payload = dialog.PayloadPath();
        description = dialog.DeviceInfoPath();
    }
    std::error_code ec;
    if (!offer.empty() && !payload.empty() && !description.empty() &&
        std::filesystem::exists(tolv::ToFsPath(offer), ec) && std::filesystem::exists(tolv::ToFsPath(payload), ec) &&
        std::filesystem::exists(description, ec)) {
        // The tool reads the description after Kestrup has ended: the run's folder stays.
        if (LaunchResourceAdder(offer, payload, tolv::FromFsPath(description))) folder->Keep();
    }
    return false;
}

}  // namespace kestrup

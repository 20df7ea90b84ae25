/*
 * Runs Kestrup's main dialog, its password prompt and the program around them. InitInstance makes
 * the run's folder, shows the dialog, waits for the update thread and, if both images and a saved
 * description exist, hands them to the resource tool. The dialog loads the description on opening
 * and starts at most one update thread at a time, from the Start button or by itself when the
 * description asks for a hidden run. mutex_ guards the paths and device values, while the language
 * texts and the running flag are atomics. closing_ cuts the thread's sleeps short at the end.
 */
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

// The dialog that Current returns: set by the constructor, taken back by the destructor.
std::atomic<CKestrupDlg*> g_dialog{nullptr};

DialogItem MakeItem(int id, DialogItemKind kind, std::wstring text, bool visible, tolv::ui::RECT rect) {
    DialogItem item;
    item.id = id;
    item.kind = kind;
    item.text = std::move(text);
    item.visible = visible;
    item.rect = rect;
    return item;
}

// Created hidden, because the path edits belong to the administrator panel; their text comes from
// the file choice, not from typing.
DialogItem ReadOnlyEdit(int id, tolv::ui::RECT rect) {
    DialogItem item = MakeItem(id, DialogItemKind::Edit, L"", false, rect);
    item.readOnly = true;
    return item;
}

// Dialog 102: the log over the two buttons, the administrator panel's rows below them.
constexpr tolv::ui::SIZE kMainClient{540, 422};
// The log's characters: bold, 222 twips (11.1 points) high, in pixels of a 96-dpi screen.
constexpr int kLogFontPx = 222 * 96 / 1440;
// Each row is 24 high, so the first ends at 310 and leaves a gap of 8 before the second at 318.
// The last ends at 410, which leaves 12 below it in the client height of 422.
constexpr int kRow1 = 286, kRow2 = 318, kRow3 = 354, kRow4 = 386, kRowHeight = 24;
// Row(kRow1, 12, 132) gives left 12, top 286, right 132 and bottom 310.
constexpr tolv::ui::RECT Row(int top, int left, int right) { return {left, top, right, top + kRowHeight}; }

}  // namespace

// Items made with visible false stay out of sight until ShowItem is called for them, as
// OnBnClickedAdmin does for the ids in ADMIN_PANEL_CONTROLS. A new panel control therefore needs
// an entry here and its id in that list.
std::vector<DialogItem> KestrupDialogItems() {
    using K = DialogItemKind;
    DialogItem log = MakeItem(IDC_LOG, K::RichEdit, L"", true, {12, 12, 528, 232});
    log.readOnly = true;
    return {
        MakeItem(IDC_START, K::Button, L"Start", true, {12, 242, 132, 272}),
        MakeItem(IDC_ADMIN, K::Button, L"Admin", true, {144, 242, 264, 272}),
        log,
        MakeItem(IDC_OFFER_LABEL, K::Static, L"offer.bin 路径：", false, Row(kRow1, 12, 132)),
        ReadOnlyEdit(IDC_OFFER_PATH, Row(kRow1, 136, 452)),
        MakeItem(IDC_SELECT_OFFER, K::Button, L"选择", false, Row(kRow1, 460, 528)),
        MakeItem(IDC_PAYLOAD_LABEL, K::Static, L"payload.bin 路径：", false, Row(kRow2, 12, 132)),
        ReadOnlyEdit(IDC_PAYLOAD_PATH, Row(kRow2, 136, 452)),
        MakeItem(IDC_SELECT_PAYLOAD, K::Button, L"选择", false, Row(kRow2, 460, 528)),
        MakeItem(IDC_VID_LABEL, K::Static, L"VID:", false, Row(kRow3, 12, 52)),
        MakeItem(IDC_VID, K::Edit, L"", false, Row(kRow3, 56, 136)),
        MakeItem(IDC_PID_LABEL, K::Static, L"PID:", false, Row(kRow3, 148, 188)),
        MakeItem(IDC_PID, K::Edit, L"", false, Row(kRow3, 192, 272)),
        MakeItem(IDC_USAGE_PAGE_LABEL, K::Static, L"UsagePage:", false, Row(kRow3, 284, 364)),
        MakeItem(IDC_USAGE_PAGE, K::Edit, L"", false, Row(kRow3, 368, 448)),
        MakeItem(IDC_USAGE_LABEL, K::Static, L"Usage:", false, Row(kRow4, 12, 52)),
        MakeItem(IDC_USAGE, K::Edit, L"", false, Row(kRow4, 56, 136)),
        MakeItem(IDC_MI_LABEL, K::Static, L"MI_", false, Row(kRow4, 148, 188)),
        MakeItem(IDC_VERSION_CAP_CHECK, K::Edit, L"", false, Row(kRow4, 192, 272)),
        MakeItem(IDC_HIDE_WINDOW, K::CheckBox, L"隐藏界面", false, Row(kRow4, 284, 400)),
        MakeItem(IDC_SET, K::Button, L"设定", false, Row(kRow4, 460, 528)),
        MakeItem(IDC_STATUS_TEXT, K::Static, L"", false, {276, 242, 388, 272}),
        MakeItem(tolv::ui::IDOK, K::Button, L"确定", false, {396, 242, 456, 272}),
        MakeItem(tolv::ui::IDCANCEL, K::Button, L"取消", false, {468, 242, 528, 272}),
    };
}

// ---- The password dialog ----

CAdminPassword::CAdminPassword(bool chinese)
    : CDialog(IDD_ADMIN_PASSWORD,
              [] {
                  // The items are built in a lambda called on the spot, because the base class
                  // takes the finished list before this class's members exist. The labels stay
                  // empty here; OnInitDialog fills them once chinese_ is known.
                  DialogItem edit = MakeItem(IDC_PASSWORD, DialogItemKind::Edit, L"", true, {112, 16, 308, 40});
                  edit.password = true;
                  edit.maxChars = ADMIN_PASSWORD_MAX_CHARS;
                  return std::vector<DialogItem>{
                      MakeItem(IDC_PASSWORD_LABEL, DialogItemKind::Static, L"", true, {12, 16, 108, 40}), edit,
                      MakeItem(tolv::ui::IDOK, DialogItemKind::Button, L"", true, {112, 56, 204, 84}),
                      MakeItem(tolv::ui::IDCANCEL, DialogItemKind::Button, L"", true, {216, 56, 308, 84})};
              }()),
      chinese_(chinese) {
    // OK goes to the password check, so the dialog ends with IDOK only for the right password.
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

// Cut to the limit again, so that it holds whatever text the control returns. The limit counts
// wide characters, not bytes: 20 common Chinese characters become 60 bytes of UTF-8.
std::wstring CAdminPassword::Typed() const { return GetItemText(IDC_PASSWORD).substr(0, ADMIN_PASSWORD_MAX_CHARS); }

// The setting is loaded anew on each click, so a changed registry value counts from the next try.
// Without a valid setting the user sees the same message as for a wrong password; the reason goes
// to the debug output only.
void CAdminPassword::OnBnClickedEnter() {
    std::string why;
    const std::optional<AdminPasswordSetting> setting = LoadAdminPasswordSetting(&why);
    if (!setting) tolv::OutputDebugText(L"Kestrup: " + tolv::Utf8ToWide(why));
    std::string typed = tolv::WideToUtf8(Typed());
    // The test of setting comes first because dereferencing an empty optional is undefined.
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
    : CDialog(IDD_ABOUTBOX,
              {MakeItem(tolv::ui::IDC_STATIC, DialogItemKind::Static, L"Kestrup, Version 1.0", true, {12, 16, 268, 40}),
               MakeItem(tolv::ui::IDOK, DialogItemKind::Button, L"OK", true, {190, 52, 268, 80})}) {
    SetCaption(L"About Kestrup");
}

// ---- The main dialog ----

CKestrupDlg::CKestrupDlg(KestrupEnvironment environment)
    : CDialog(IDD_KESTRUP_DIALOG, KestrupDialogItems()), env_(std::move(environment)) {
    SetClientSize(kMainClient);
    // No text set is chosen until the language is read: lines logged before it are empty.
    static constexpr KestrupTexts kNone{};
    // Texts dereferences this pointer without a test, so it has to be set before anything can log.
    texts_.store(&kNone);
    OnCommand(IDC_START, [this] { OnBnClickedStart(); });
    OnCommand(IDC_ADMIN, [this] { OnBnClickedAdmin(); });
    OnCommand(IDC_SELECT_OFFER, [this] { OnBnClickedSelectOffer(); });
    OnCommand(IDC_SELECT_PAYLOAD, [this] { OnBnClickedSelectPayload(); });
    OnCommand(IDC_SET, [this] { OnBnClickedSet(); });
    OnCommand(tolv::ui::IDOK, [] {});  // hidden buttons of the template
    g_dialog.store(this);
}

// The order matters: closing_ first, so that a sleeping flow wakes, then the join, since the
// thread uses this object's members and destroying a joinable std::thread ends the program.
CKestrupDlg::~CKestrupDlg() {
    closing_.Set();
    JoinFlow();
    CKestrupDlg* self = this;
    // Clears the pointer only if it still names this dialog, so a dialog made later keeps its own
    // registration.
    g_dialog.compare_exchange_strong(self, nullptr);
}

// Null before a dialog is made and after it is gone, so callers have to test it.
CKestrupDlg* CKestrupDlg::Current() { return g_dialog.load(); }

const KestrupTexts& CKestrupDlg::Texts() const { return *texts_.load(); }

bool CKestrupDlg::OnInitDialog() {
    // The About item carries the text of string resource 101 and stays greyed out.
    AppendSystemMenuSeparator();
    AppendSystemMenuItem(IDM_ABOUTBOX, UPDATER_STATUS_MSG_NAME);
    EnableSystemMenuItem(IDM_ABOUTBOX, false);
    // From here on the signal handling in InitInstance has a window to close.
    if (env_.mainWindow) env_.mainWindow->store(GetHWND());
    SetReadOnly(IDC_LOG, true);
    SetItemFont(IDC_LOG, kLogFontPx, true);
    ExtractFirmwareResources();
    // Has to come before the test of the hide box below, which LoadDeviceInfo sets from the
    // description.
    LoadDeviceInfo();
    if (IsChecked(IDC_HIDE_WINDOW)) {
        ShowWindow(false);
        // A tool window gets no taskbar button, so a hidden run leaves none behind.
        ModifyExStyle(tolv::ui::WS_EX_APPWINDOW, tolv::ui::WS_EX_TOOLWINDOW);
        OnBnClickedStart();
    }
    // Comes after a hidden start, whose ready line is therefore taken from the empty text set.
    SetUiLanguage(ReadInstallLanguage());
    return true;
}

void CKestrupDlg::OnCancel() {
    // Sleeps of a flow still running end early; the update itself runs to its end.
    closing_.Set();
    // Does not wait for the flow; InitInstance joins it after DoModal has returned.
    EndDialog(tolv::ui::IDCANCEL);
}

tolv::LResult CKestrupDlg::OnMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam, bool& bHandled) {
    bHandled = false;
    // Windows uses the low four bits of a system command's wParam itself, so they are masked off.
    // IDM_ABOUTBOX has to have these bits clear, or it would never match.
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
    // A missing key and an unreadable value end alike, in the default language.
    if (tolv::RegKey::Open(INSTALL_LANGUAGE_KEY, tolv::RegAccess::Read, key) != tolv::kErrorSuccess ||
        key.QueryDword(INSTALL_LANGUAGE_VALUE, id) != tolv::kErrorSuccess) {
        return DEFAULT_LANGUAGE_ID;
    }
    return id;
}

// Relabels the two buttons and changes what later calls of Texts return; lines already in the log
// keep their language.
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
    // Flushed each time, because standard output to a pipe or file is buffered in blocks and a
    // reading program would see the text late.
    std::fflush(stdout);
}

// The built-in wait ends early once closing_ is set. A sleep supplied by the environment is not
// told of closing_ and runs as long as it chooses.
void CKestrupDlg::Sleep(uint32_t ms) {
    if (env_.sleep) {
        env_.sleep(ms);
    } else {
        closing_.Wait(ms);
    }
}

// This and the getters below return copies made under mutex_, so a caller on another thread holds
// no reference to a value that a button handler is changing.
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
    // With an empty folder the path would be just the file name, looked up in the current
    // directory.
    if (!env_.runFolder.empty()) in.open(path, std::ios::binary);
    std::string text;
    if (in.is_open()) {
        // The file is six short lines; more than this is not a description.
        constexpr size_t kMaxBytes = 4096;
        text.resize(kMaxBytes);
        in.read(text.data(), kMaxBytes);
        // gcount tells how many bytes really came; the rest of the buffer is cut off.
        text.resize(static_cast<size_t>(in.gcount()));
    }
    // A file shorter than the buffer sets the end and fail bits although all went well, so only
    // bad is tested after the read. On failure the edits and deviceInfo_ stay as they were.
    if (!in.is_open() || in.bad()) {
        tolv::ui::MessageBox(GetHWND(), L"Create file error");
        return;
    }
    const DeviceInfoLines lines = SplitDeviceInfo(text);
    // The edits get the raw text, even of a line that does not parse, so the administrator sees
    // what the file holds.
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
    // Stored even when some lines were bad; their fields are then 0.
    deviceInfo_ = values;
}

// Writes the edits as typed, without parsing them, and leaves deviceInfo_ alone. The order of the
// entries has to match the indexes that LoadDeviceInfo and ParseDeviceInfo use.
void CKestrupDlg::SaveDeviceInfo() {
    DeviceInfoLines lines = {GetItemText(IDC_VID),   GetItemText(IDC_PID),
                             GetItemText(IDC_USAGE_PAGE), GetItemText(IDC_USAGE),
                             GetItemText(IDC_VERSION_CAP_CHECK), IsChecked(IDC_HIDE_WINDOW) ? L"1" : L"0"};
    const std::filesystem::path path = env_.runFolder / DEVICE_INFO_FILE_NAME;
    std::ofstream out;
    if (!env_.runFolder.empty()) out.open(path, std::ios::binary | std::ios::trunc);
    const std::string text = JoinDeviceInfo(lines);
    // A stream that was never opened still tests as good here. The write then fails and sets its
    // bad bit, since the text holds at least six line ends, and the next test reports it.
    if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // The text may sit in the stream's buffer until the flush, so a full disk can show only here;
    // left to the destructor, the error would be lost.
    if (!out || !out.flush()) {
        tolv::ui::MessageBox(GetHWND(), L"Create file error");
        return;
    }
    // The path is recorded only after a complete write, so InitInstance does not pass on a
    // description whose saving failed.
    std::lock_guard lock(mutex_);
    deviceInfoPath_ = path;
}

void CKestrupDlg::OnBnClickedStart() {
    // One flow at a time: the library's endpoint map, images and filter are process-wide.
    bool expected = false;
    // Test and set are one step: if the flag is already true, the exchange fails and this start
    // does nothing.
    if (!flowRunning_.compare_exchange_strong(expected, true)) return;
    EnableItem(IDC_START, false);
    AppendLog(Texts().readyLine, LOG_BLACK);
    // Assigning to a joinable std::thread ends the program, so the old one is joined before it is
    // replaced.
    if (flowThread_.joinable()) flowThread_.join();  // the last flow has ended: it cleared the flag
    flowThread_ = std::thread([this] { UpdateFlowThread(); });
}

// Waits without a limit. The joinable test allows repeated calls, as from InitInstance and then
// the destructor.
void CKestrupDlg::JoinFlow() {
    if (flowThread_.joinable()) flowThread_.join();
}

void CKestrupDlg::OnBnClickedAdmin() {
    CAdminPassword password(IsChinese());
    if (password.DoModal(GetHWND()) != tolv::ui::IDOK) return;
    // The panel then stays open for the rest of the dialog's life, though each further click asks
    // for the password again.
    for (const int id : ADMIN_PANEL_CONTROLS) ShowItem(id, true);
}

// Has three results: none when the user cancels, which leaves the stored path alone; an empty
// string for a refused file, which clears it; and otherwise the chosen path.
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
    // The overload with an error code does not throw, so a file that vanished after the choice is
    // refused like an empty one.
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
    // Saving here records the description's path, the third thing InitInstance needs besides the
    // two images.
    SaveDeviceInfo();
}

// ---- The program ----

std::wstring GetProgramFolder() {
    std::wstring folder = tolv::FromFsPath(tolv::ProgramFolder());
    // The slash is added only if missing, so a file name can be appended directly: "/opt/k"
    // becomes "/opt/k/".
    if (folder.empty() || folder.back() != L'/') folder += L'/';
    return folder;
}

bool LaunchResourceAdder(const std::wstring& offer, const std::wstring& payload, const std::wstring& description) {
    const std::wstring tool = GetProgramFolder() + RESOURCE_ADDER_FILE;
    std::error_code ec;
    // On Linux this link names the running program's own file, which the tool gets as its first
    // argument, before the two images and the description.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::vector<std::wstring> args = {tolv::FromFsPath(self), offer, payload, description};
    tolv::StartCommand command;
    // Resolved before the start so that the debug output can tell a missing tool from one that
    // failed to start.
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

// Failures of the message, the link or the folder are reported but do not stop the run; without a
// folder the dialog still opens and reports the missing description itself.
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
    // Declared outside the block because the dialog is gone by the time the tool is started.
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
        // The signal handling and the dialog both use this address, so mainWindow is declared
        // before them and destroyed after them.
        env.mainWindow = &mainWindow;
        CKestrupDlg dialog(std::move(env));
        dialog.DoModal();
        // Cleared as soon as the window has closed, so a signal during the join does not aim at a
        // dead window handle.
        mainWindow.store(tolv::kNullHwnd);
        // The flow has to end before the paths are read and before the run's folder can go.
        dialog.JoinFlow();
        offer = dialog.OfferPath();
        payload = dialog.PayloadPath();
        description = dialog.DeviceInfoPath();
    }
    std::error_code ec;
    // All three have to be set and still exist; a run in which no images were chosen ends here
    // without starting the tool.
    if (!offer.empty() && !payload.empty() && !description.empty() &&
        std::filesystem::exists(tolv::ToFsPath(offer), ec) && std::filesystem::exists(tolv::ToFsPath(payload), ec) &&
        std::filesystem::exists(description, ec)) {
        // The tool reads the description after Kestrup has ended: the run's folder stays.
        if (LaunchResourceAdder(offer, payload, tolv::FromFsPath(description))) folder->Keep();
    }
    // The modal dialog was the whole run, so false is returned on success as well and is no sign
    // of failure.
    return false;
}

}  // namespace kestrup

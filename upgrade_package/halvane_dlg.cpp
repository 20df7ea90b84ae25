#include "upgrade_package/halvane_dlg.h"

#include <chrono>
#include <array>
#include <cwchar>
#include <thread>

#include "app/updater_messages.h"
#include "catalogue/device_path.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/ui/window.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/timers.h"
#include "upgrade_package/package_resources.h"

namespace halvane {

using namespace tolv::ui;
using tolv::WParam;

std::vector<DialogItem> HalvaneDialogItems() {
    using K = DialogItemKind;
    auto item = [](int id, K kind, const wchar_t* text, RECT rect, bool visible = true) {
        DialogItem i;
        i.id = id;
        i.kind = kind;
        i.text = text;
        i.visible = visible;
        i.enabled = visible;  // the two hidden buttons are disabled as well
        i.rect = rect;
        return i;
    };
    auto label = [&](K kind, const wchar_t* text, RECT rect) { return item(IDC_STATIC, kind, text, rect); };
    std::vector<DialogItem> items = {
        // The two version boxes side by side, the progress and the buttons, the log below.
        label(K::GroupBox, L"54LXX_Information", {12, 8, 272, 96}),
        label(K::Static, L"54LXX old version:", {24, 32, 180, 54}),
        label(K::Static, L"54LXX new version:", {24, 62, 180, 84}),
        label(K::GroupBox, L"High-speed_Information", {288, 8, 548, 96}),
        label(K::Static, L"High-speed old version:", {300, 32, 464, 54}),
        label(K::Static, L"High-speed new version:", {300, 62, 464, 84}),
        label(K::Static, L"Upgrade progress:", {12, 106, 272, 128}),
        label(K::GroupBox, L"Status information", {12, 202, 548, 458}),
        item(IDC_UPGRADE, K::Button, L"Upgrade", {12, 164, 132, 192}),
        item(IDC_CLEAR_STATUS, K::Button, L"Clear status information", {144, 164, 344, 192}),
        item(IDC_54LXX_UPGRADE, K::Button, L"54LXX_Upgrade", {356, 164, 448, 192}, false),
        item(IDC_HIGH_SPEED_UPGRADE, K::Button, L"High-speed_Upgrade", {456, 164, 548, 192}, false),
        item(IDC_54LXX_OLD_VERSION, K::Static, L"0000", {184, 32, 264, 54}),
        item(IDC_54LXX_NEW_VERSION, K::Static, L"0000", {184, 62, 264, 84}),
        item(IDC_HIGH_SPEED_OLD_VERSION, K::Static, L"0000", {468, 32, 540, 54}),
        item(IDC_HIGH_SPEED_NEW_VERSION, K::Static, L"0000", {468, 62, 540, 84}),
        item(IDC_PROGRESS, K::Progress, L"", {12, 130, 548, 152}),
        item(IDC_STATUS_LOG, K::Edit, L"", {22, 226, 538, 448}),
    };
    items.back().readOnly = true;
    items.back().multiLine = true;
    return items;
}

uint32_t UpdaterStatusMessage() {
    static const uint32_t id = tolv::RegisterWindowMessage(UPDATER_STATUS_MSG_NAME);
    return id;
}

std::wstring FormatStatusLine(const tolv::LocalTime& t, const std::wstring& text) {
    wchar_t prefix[48];
    std::swprintf(prefix, 48, L"%4d-%02d-%02d-%02d-%02d-%02d:--- ", t.year, t.month, t.day, t.hour, t.minute, t.second);
    return prefix + text + L"\r\n";
}

namespace {

// From a worker: a window timer is set on the dialog's own thread (wParam the id, lParam ms).
constexpr uint32_t WM_ARM_TIMER = tolv::WM_APP + 0x201;
// The jump request, sent after the handler that asked for it.
constexpr uint32_t WM_SEND_JUMP = tolv::WM_APP + 0x202;

std::wstring Hex4(unsigned v) {
    wchar_t buf[8];
    std::swprintf(buf, 8, L"%04X", v & 0xFFFF);
    return buf;
}

}  // namespace

CHalvaneDlg::CHalvaneDlg() : CDialog(IDD_HALVANE_DIALOG, HalvaneDialogItems()) {
    SetCaption(kDialogTitle);
    SetClientSize(kDialogClientSize);
    OnCommand(IDC_UPGRADE, [this] { OnBnClickedUpgrade(); });
    OnCommand(IDC_CLEAR_STATUS, [this] { OnBnClickedClearStatus(); });
    OnCommand(IDC_54LXX_UPGRADE, [this] { OnBnClicked54lxxUpgrade(); });
    OnCommand(IDC_HIGH_SPEED_UPGRADE, [this] { OnBnClickedHighSpeedUpgrade(); });
}

CHalvaneDlg::~CHalvaneDlg() {
    // A thread may be sending to this window: keep serving it until every thread has ended.
    tolv::WorkerThread* threads[] = {&m_functionalWatcher, &m_bootWatcher, &m_radioThread, &m_iapThread};
    for (tolv::WorkerThread* t : threads) t->StopEvent().Set();
    for (tolv::WorkerThread* t : threads) {
        if (t->Running()) tolv::WaitServicingMessages(t->FinishedEvent(), tolv::kInfinite);
        t->Stop(tolv::kInfinite);
    }
}

bool CHalvaneDlg::OnInitDialog() {
    if (const std::wstring_view about = kAboutMenuText; !about.empty()) {
        AppendSystemMenuSeparator();
        AppendSystemMenuItem(IDM_ABOUTBOX, about);
    }
    if (m_mainWindowSlot) m_mainWindowSlot->store(GetHWND());
    LoadPackageConfig();
    if (m_config.Hide_Window && m_config.automatic_upgrade) {
        // No window and no taskbar button: the program runs unseen.
        ShowWindow(false);
        ModifyExStyle(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW);
    }
    if (m_startWatchers) {
        m_functionalWatcher.Start([this](tolv::Event& stop) { WatchFunctionalDevice(stop); });
        m_bootWatcher.Start([this](tolv::Event& stop) { WatchBootDevice(stop); });
    }
    return true;
}

// ---- configuration ----

std::string CHalvaneDlg::LoadConfigText(std::string_view type) {
    const auto bytes = LoadResource(type, kResConfig);
    if (!bytes) {
        ShowTextBox(TEXT_EXE_ERR);
        return {};
    }
    return std::string(bytes->begin(), bytes->end());
}

Json::Value CHalvaneDlg::LoadConfigDocument() { return ParseConfigDocument(LoadConfigText(kResourceType)); }

void CHalvaneDlg::LoadPackageConfig() {
    const Json::Value document = LoadConfigDocument();
    m_config = ReadPackageConfig(document, m_config);
    SetItemText(IDC_54LXX_NEW_VERSION, tolv::Utf8ToWide(m_config.radioRevText));
    SetItemText(IDC_HIGH_SPEED_NEW_VERSION, tolv::Utf8ToWide(m_config.highSpeedRevText));
}

void CHalvaneDlg::ShowTextBox(size_t text) { MessageBox(GetHWND(), m_config.texts[text], kDialogTitle, MB_OK); }

// ---- status log ----

void CHalvaneDlg::AppendStatusLog(const std::wstring& text) {
    tolv::OutputDebugText(L"Halvane: " + text);
    // One lock over the log and the edit, so lines from the UI and worker threads never mix
    // and the edit always shows a whole log.
    std::lock_guard lock(m_logMutex);
    m_statusLog += FormatStatusLine(tolv::GetLocalTime(), text);
    SetItemText(IDC_STATUS_LOG, m_statusLog);
    ScrollStatusToEnd();
}

std::wstring CHalvaneDlg::StatusLog() const {
    std::lock_guard lock(m_logMutex);
    return m_statusLog;
}

void CHalvaneDlg::ScrollStatusToEnd() { ScrollToEnd(IDC_STATUS_LOG); }

void CHalvaneDlg::OnBnClickedClearStatus() {
    std::lock_guard lock(m_logMutex);
    m_statusLog.clear();
    SetItemText(IDC_STATUS_LOG, L"");
    ScrollStatusToEnd();
}

// ---- close guard ----

void CHalvaneDlg::CloseGuard(int result) {
    if (RadioChipRunning() || IapRunning()) {
        ShowTextBox(TEXT_PROGRAMMING);
        return;
    }
    EndDialog(result);
}

void CHalvaneDlg::OnOK() { CloseGuard(IDOK); }
void CHalvaneDlg::OnCancel() { CloseGuard(IDCANCEL); }

void CHalvaneDlg::ShowAboutBox() {
    DialogItem text;
    text.id = IDC_STATIC;
    text.kind = DialogItemKind::Static;
    text.text = L"Halvane, Version 1.0";
    text.rect = {12, 16, 268, 40};
    DialogItem ok;
    ok.id = IDOK;
    ok.kind = DialogItemKind::Button;
    ok.text = L"OK";
    ok.rect = {190, 52, 268, 80};
    struct CAboutDlg final : CDialog {
        explicit CAboutDlg(std::vector<DialogItem> items) : CDialog(100, std::move(items)) {
            SetCaption(L"About Halvane");
        }
    } about({text, ok});
    about.DoModal(GetHWND());
}

tolv::LResult CHalvaneDlg::OnMessage(UINT uMsg, WParam wParam, tolv::LParam lParam, bool& bHandled) {
    bHandled = true;
    switch (uMsg) {
    case WM_UPGRADE_DEVICE_ARRIVED: OnDeviceArrived(wParam); break;
    case WM_UPGRADE_DEVICE_REMOVED: OnDeviceRemoved(wParam); break;
    case WM_SEND_JUMP: SendJumpRequest(); break;
    case WM_ARM_TIMER: tolv::SetTimer(GetHWND(), wParam, static_cast<uint32_t>(lParam)); break;
    case tolv::WM_TIMER:
        if (lParam != 0) {
            bHandled = false;
            break;
        }
        OnTimer(wParam);
        break;
    case tolv::WM_SYSCOMMAND: bHandled = OnSysCommand(static_cast<uint32_t>(wParam), lParam); break;
    default: bHandled = false; break;
    }
    return 0;
}

bool CHalvaneDlg::OnSysCommand(uint32_t id, tolv::LParam) {
    // The close request of the system menu, also the program's own, passes the guard.
    if ((id & 0xFFF0) == tolv::SC_CLOSE) {
        OnCancel();
        return true;
    }
    if ((id & 0xFFF0) == IDM_ABOUTBOX) {
        ShowAboutBox();
        return true;
    }
    return false;
}

void CHalvaneDlg::ArmCloseTimer() { ArmTimer(TIMER_ID_CLOSE_HIDDEN, 10); }

void CHalvaneDlg::ArmTimer(uintptr_t id, uint32_t ms) { tolv::PostMessage(GetHWND(), WM_ARM_TIMER, id, ms); }

void CHalvaneDlg::OnTimer(uintptr_t id) {
    if (id == TIMER_ID_IAP_PROGRESS) {
        int value = m_iapProgress.load();
        if (value < 10) m_iapProgress = ++value;
        if (value >= 100) {
            m_highSpeedPending = false;
            for (const int item : {IDC_54LXX_UPGRADE, IDC_HIGH_SPEED_UPGRADE, IDC_CLEAR_STATUS, IDC_UPGRADE}) {
                EnableItem(item, true);
            }
            EnableWindow(true);
            if (m_config.automatic_upgrade) {
                // Success is told only after a run that succeeded; a failed one has said FAILED.
                if (m_iapSucceeded) Broadcast(UPDATER_STATUS_SUCCESS, 0);
                tolv::SendMessage(GetHWND(), tolv::WM_SYSCOMMAND, tolv::SC_CLOSE, 0);
            }
            tolv::KillTimer(GetHWND(), TIMER_ID_IAP_PROGRESS);
        }
        // Every tick shows and tells its value, the last one too (after the success above).
        SetProgressPos(IDC_PROGRESS, value);
        Broadcast(UPDATER_STATUS_PROGRESS, value);
        return;
    }
    if (id == TIMER_ID_CLOSE_HIDDEN) {
        tolv::KillTimer(GetHWND(), TIMER_ID_CLOSE_HIDDEN);
        if (m_config.Hide_Window) {
            Broadcast(UPDATER_STATUS_FINISHED, 0);
            tolv::SendMessage(GetHWND(), tolv::WM_SYSCOMMAND, tolv::SC_CLOSE, 0);
        }
    }
}

void CHalvaneDlg::OnBnClickedUpgrade() {
    if (m_boot.present) {
        if (!LoadIapImage()) {
            AppendStatusLog(L"IAP upgrade fail!Res[Err#01]");
            return;
        }
        for (const int id : {IDC_54LXX_UPGRADE, IDC_HIGH_SPEED_UPGRADE, IDC_CLEAR_STATUS}) EnableItem(id, false);
        EnableWindow(false);
        AppendStatusLog(L" IAP device upgrade starts...");
        StartIapThread();
        return;
    }
    AppendStatusLog(L"54lXX Start upgrading");
    m_highSpeedPending = false;
    EnableItem(IDC_54LXX_UPGRADE, false);
    EnableItem(IDC_HIGH_SPEED_UPGRADE, false);
    EnableItem(IDC_UPGRADE, false);
    StartRadioChipThread();
}

void CHalvaneDlg::OnBnClicked54lxxUpgrade() {
    AppendStatusLog(L"54lXX Start upgrading");
    EnableItem(IDC_54LXX_UPGRADE, false);
    EnableItem(IDC_HIGH_SPEED_UPGRADE, false);
    EnableItem(IDC_CLEAR_STATUS, false);
    StartRadioChipThread();
}

void CHalvaneDlg::OnBnClickedHighSpeedUpgrade() { StartHighSpeedStage(true); }

bool CHalvaneDlg::LoadIapImage() {
    const auto resource = LoadResource(kResourceType, kResIapImage);
    if (!resource) return false;
    auto image = PrepareIapImage(*resource);
    if (!image) return false;
    m_iapImage = std::move(*image);
    return true;
}

void CHalvaneDlg::StartHighSpeedStage(bool fromButton) {
    AppendStatusLog(L"High-speed  Start upgrading");
    EnableItem(IDC_54LXX_UPGRADE, false);
    EnableItem(IDC_HIGH_SPEED_UPGRADE, false);
    if (fromButton) EnableItem(IDC_CLEAR_STATUS, false);
    EnableWindow(false);
    // One stage at a time: a start while a run is under way changes nothing more.
    if (RadioChipRunning() || m_iapThread.Running()) return;
    m_iapRunning = 1;
    auto enableAll = [this] {
        for (const int id : {IDC_54LXX_UPGRADE, IDC_HIGH_SPEED_UPGRADE, IDC_CLEAR_STATUS}) EnableItem(id, true);
        EnableWindow(true);
    };
    if (!LoadIapImage()) {
        AppendStatusLog(L"IAP upgrade fail!Res[Err#01]");
        m_iapRunning = 0;
        enableAll();
        return;
    }
    if (m_boot.present) {
        AppendStatusLog(L" IAP device upgrade starts...");
        m_iapRunning = 0;  // the run takes the flag itself
        StartIapThread();
        return;
    }
    m_highSpeedFlow = 1;
    // The request takes the functional device's lock, which the watcher holds while it tells
    // of an arrival (this may be that arrival's handler): it goes out once the handler is done.
    tolv::PostMessage(GetHWND(), WM_SEND_JUMP, 0, 0);
}

void CHalvaneDlg::SendJumpRequest() {
    auto enableAll = [this] {
        for (const int id : {IDC_54LXX_UPGRADE, IDC_HIGH_SPEED_UPGRADE, IDC_CLEAR_STATUS}) EnableItem(id, true);
        EnableWindow(true);
    };
    const RadioReport jump = BuildRadioReport(CMD_JUMP_TO_IAP);
    bool sent = false;
    {
        // The watcher probes and reads the version under this lock; the request waits for it.
        std::lock_guard lock(m_functional.lock);
        sent = m_functional.hid.SetFeature(jump.data(), kRadioReportBytes);
    }
    if (sent) {
        // The bootloader watcher runs until enumeration fails; a watcher that has ended starts again.
        if (m_startWatchers && !m_bootWatcher.Running()) {
            m_bootWatcher.Stop(tolv::kInfinite);
            m_bootWatcher.Start([this](tolv::Event& stop) { WatchBootDevice(stop); });
        }
        return;
    }
    AppendStatusLog(L"Jumping to IAP device failed");
    RadioReport fallback = BuildRadioReport(CMD_JUMP_TO_IAP);
    fallback[0] = kJumpFallbackReportId;
    bool fallbackSent = false;
    {
        std::lock_guard lock(m_functional.lock);
        uint32_t written = 0;
        fallbackSent = m_functional.hid.WriteReport(fallback.data(), kRadioReportBytes, &written, kIapTimeoutMs);
    }
    // The system's code for a device that did not take a transfer (ERROR_GEN_FAILURE).
    if (!fallbackSent) AppendStatusLog(L"IAP upgrade fail![Err#31]");
    enableAll();
    AppendStatusLog(L"upgrade fail!");
    Broadcast(UPDATER_STATUS_FAILED, 0);
    m_iapRunning = 0;
}

bool CHalvaneDlg::StartIapThread() {
    int idle = 0;
    if (RadioChipRunning() || !m_iapRunning.compare_exchange_strong(idle, 1)) return false;
    m_iapThread.Stop(tolv::kInfinite);
    if (!m_iapThread.Start([this](tolv::Event&) { RunIapUpgrade(); })) {
        m_iapRunning = 0;
        return false;
    }
    return true;
}

bool CHalvaneDlg::WaitIapThread(uint32_t timeoutMs) {
    if (!m_iapThread.Running()) return true;
    return tolv::WaitServicingMessages(m_iapThread.FinishedEvent(), timeoutMs) == tolv::WaitResult::Signalled;
}

void CHalvaneDlg::RunIapUpgrade() {
    // The stage is under way, no longer pending: an arrival meanwhile starts no second one.
    m_highSpeedPending = false;
    const bool flow = HighSpeedFlow();
    m_iapProgress = flow ? 50 : 0;
    SetProgressPos(IDC_PROGRESS, m_iapProgress);
    ArmTimer(TIMER_ID_IAP_PROGRESS, 200);
    m_iapSucceeded = false;
    const bool open = m_boot.hid.IsOpen();
    const int error = RunIapTransfer(m_boot.hid, m_iapImage, flow, m_iapProgress);
    if (open && error != IAP_ERR_TOO_LARGE) {
        // The run is done with the bootloader: its record's handle is closed once, under the
        // record's lock; the watcher probes the path with handles of its own.
        std::lock_guard lock(m_boot.lock);
        m_boot.hid.ClosePath();
    }
    m_iapSucceeded = error == 0;
    if (error == 0) {
        AppendStatusLog(L"IAP upgrade Success!");
        Broadcast(UPDATER_STATUS_SUCCESS, 0);
    } else if (m_config.Hide_Window) {
        ArmCloseTimer();
    } else {
        wchar_t text[40];
        std::swprintf(text, 40, L"IAP upgrade fail![Err#%02d]", error);
        AppendStatusLog(text);
        Broadcast(UPDATER_STATUS_FAILED, 0);
    }
    m_iapImage.clear();
    m_iapRunning = 0;
    EnableWindow(true);
    // Last: at 100 the progress timer ends the flow, and may close the program, which the
    // close guard allows only once the run is over.
    SetProgressPos(IDC_PROGRESS, 100);
    m_iapProgress = 100;
}

void CHalvaneDlg::OnDeviceArrived(WParam kind) {
    if (kind == kBootDevice) {
        AppendStatusLog(L"Find boot device");
        EnableItem(IDC_54LXX_UPGRADE, false);
        // While a run is under way its thread keeps the controls.
        if (!RadioChipRunning() && !m_iapThread.Running()) {
            EnableItem(IDC_HIGH_SPEED_UPGRADE, true);
            EnableItem(IDC_CLEAR_STATUS, true);
        }
        if (!HighSpeedFlow()) return;
        AppendStatusLog(L"succeeded in jumping to upgrade mode");
        EnableItem(IDC_HIGH_SPEED_UPGRADE, false);
        if (!LoadIapImage()) {
            AppendStatusLog(L"IAP upgrade fail!Res[Err#01]");
            return;
        }
        AppendStatusLog(L"IAP device upgrade starts...");
        m_iapRunning = 0;  // the jump's flag passes to the run
        StartIapThread();
        return;
    }
    if (kind != kFunctionalDevice) return;
    if (m_config.automatic_upgrade && !RadioChipRunning() && !m_highSpeedPending) OnBnClickedUpgrade();
    if (m_highSpeedPending) {
        StartHighSpeedStage();
        return;
    }
    AppendStatusLog(L"Find function device");
    // While a run is under way its thread keeps the controls; no button may start another.
    if (!RadioChipRunning() && !IapRunning()) {
        for (const int id : {IDC_54LXX_UPGRADE, IDC_HIGH_SPEED_UPGRADE, IDC_CLEAR_STATUS, IDC_UPGRADE}) {
            EnableItem(id, true);
        }
    }
    const unsigned version = m_functional.hid.Attributes().VersionNumber;
    AppendStatusLog(L"High-speed  Firmware version：" + Hex4(version));
    SetItemText(IDC_HIGH_SPEED_OLD_VERSION, Hex4(version));
    if (!RadioChipRunning() && !IapRunning()) EnableWindow(true);
}

void CHalvaneDlg::OnDeviceRemoved(WParam kind) {
    AppendStatusLog(kind == kBootDevice ? L"Disconnecting IAP devices" : L"Disconnecting functional devices");
    EnableItem(IDC_54LXX_UPGRADE, false);
    EnableItem(IDC_HIGH_SPEED_UPGRADE, false);
    EnableItem(IDC_UPGRADE, false);
}

void CHalvaneDlg::Broadcast(uint32_t status, intptr_t value) {
    tolv::BroadcastMessage(UpdaterStatusMessage(), status, value);
}

void CHalvaneDlg::Pause(uint32_t ms) {
    if (m_pacing) m_pacing(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// ---- watchers ----

bool CHalvaneDlg::ScanOnce(WParam kind) {
    WatchRecord& r = Record(kind);
    const bool functional = kind == kFunctionalDevice;
    std::lock_guard lock(r.lock);
    if (r.present) {
        // A probe without access rights: the path still opens while the device is there.
        std::string error;
        if (!tolv::hid::Device::Open(r.hid.Path(), {false, false, false}, error)) {
            r.present = 0;
            tolv::SendMessage(GetHWND(), WM_UPGRADE_DEVICE_REMOVED, kind, 0);
        }
        return true;
    }
    if (!r.hid.EnumeratePaths()) return false;
    const uint16_t vid = functional ? m_config.deviceVid : m_config.bootVid;
    const uint16_t pid = functional ? m_config.devicePid : m_config.bootPid;
    while (const wchar_t* path = r.hid.NextPath()) {
        if (ParsePidFromPath(path) != pid) continue;
        if (functional && ParseInterfaceFromPath(path) != kFunctionalInterface) continue;
        if (!r.hid.OpenPath(path, true, true, true, false)) continue;
        const HIDD_ATTRIBUTES& a = r.hid.Attributes();
        const bool ids = a.VendorID == vid && a.ProductID == pid;
        const bool collection =
            !functional || (r.hid.Caps().UsagePage == kFunctionalUsagePage && r.hid.Caps().Usage == kFunctionalUsage);
        if (ids && collection) {
            r.present = 1;
            tolv::SendMessage(GetHWND(), WM_UPGRADE_DEVICE_ARRIVED, kind, 0);
            if (functional) Read54lxxVersion(*this);
            break;
        }
        r.hid.AbortEvent().Set();
        r.hid.FreeCapabilities();
        r.hid.ClosePath();
    }
    r.hid.FreePathList();
    return true;
}

void CHalvaneDlg::WatchFunctionalDevice(tolv::Event& stop) { Watch(kFunctionalDevice, stop); }

void CHalvaneDlg::WatchBootDevice(tolv::Event& stop) { Watch(kBootDevice, stop); }

void CHalvaneDlg::Watch(WParam kind, tolv::Event& stop) {
    while (!stop.IsSet()) {
        if (!ScanOnce(kind)) return;
        stop.Wait(Record(kind).present ? 100 : 1000);
    }
}

// ---- the radio-chip stage ----

bool CHalvaneDlg::StartRadioChipThread() {
    int idle = 0;
    if (!m_radioRunning.compare_exchange_strong(idle, 1)) {
        AppendStatusLog(L"54LXX upgrade already running");
        return false;
    }
    // The previous run's thread has ended (its flag was cleared last); join it first.
    m_radioThread.Stop(tolv::kInfinite);
    if (!m_radioThread.Start([this](tolv::Event&) { Run54lxxUpgradeThread(); })) {
        m_radioRunning = 0;
        return false;
    }
    return true;
}

bool CHalvaneDlg::WaitRadioChipThread(uint32_t timeoutMs) {
    if (!m_radioThread.Running()) return true;
    return tolv::WaitServicingMessages(m_radioThread.FinishedEvent(), timeoutMs) == tolv::WaitResult::Signalled;
}

void CHalvaneDlg::Run54lxxUpgradeThread() {
    EnableWindow(false);
    EnableItem(IDC_UPGRADE, false);
    auto image = LoadResource("Download", kResRadioImage);
    if (!image) {
        ShowTextBox(TEXT_EXE_ERR);
        // Nothing was sent: the High-speed stage must not follow as if the radio chip were
        // done, and the main program learns that the upgrade failed.
        m_highSpeedPending = false;
        m_radioRunning = 0;
        Broadcast(UPDATER_STATUS_FAILED, 0);
        EnableWindow(true);
        EnableItem(IDC_UPGRADE, true);
        if (m_config.Hide_Window) ArmCloseTimer();
        return;
    }
    // The image goes out with one zero byte after it.
    image->push_back(0);
    const int ok = Run54lxxUpgrade(*this, *image);
    image.reset();
    if (ok) {
        // The dialog stays disabled until the High-speed stage has ended.
        m_highSpeedPending = true;
        m_radioRunning = 0;
        return;
    }
    m_radioRunning = 0;
    EnableWindow(true);
    EnableItem(IDC_UPGRADE, true);
    if (m_config.Hide_Window) ArmCloseTimer();
}

}  // namespace halvane

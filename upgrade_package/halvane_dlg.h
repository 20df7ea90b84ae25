#pragma once
// Halvane's main dialog: its controls by id, the package configuration and its texts, the
// status log, the close guard, the watchers of the device in its normal and its bootloader
// mode, and the radio-chip stage's worker thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "core/hid_interface.h"
#include "platform/base/clock.h"
#include "platform/base/worker_thread.h"
#include "platform/ui/dialog.h"
#include "upgrade_package/iap.h"
#include "upgrade_package/package_config.h"
#include "upgrade_package/radio_chip.h"

namespace halvane {

inline constexpr const wchar_t* kDialogTitle = L"Halvane";

// Controls of dialog 102.
inline constexpr int IDC_54LXX_UPGRADE = 1000;       // hidden
inline constexpr int IDC_HIGH_SPEED_UPGRADE = 1001;  // hidden
inline constexpr int IDC_PROGRESS = 1002;
inline constexpr int IDC_STATUS_LOG = 1003;
inline constexpr int IDC_CLEAR_STATUS = 1004;
inline constexpr int IDC_54LXX_OLD_VERSION = 1005;
inline constexpr int IDC_54LXX_NEW_VERSION = 1006;
inline constexpr int IDC_HIGH_SPEED_OLD_VERSION = 1007;
inline constexpr int IDC_HIGH_SPEED_NEW_VERSION = 1008;
inline constexpr int IDC_UPGRADE = 1009;
inline constexpr int IDI_MAINFRAME = 128;
// The system menu's About item and its text (string resource 101).
inline constexpr unsigned IDM_ABOUTBOX = 16;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr const wchar_t* kAboutMenuText = L"关于 Halvane(&A)...";

// Private messages to the dialog, sent by the watchers: wParam 0 the device in its normal
// mode, 1 in its bootloader; lParam 0.
inline constexpr uint32_t WM_UPGRADE_DEVICE_ARRIVED = tolv::WM_USER + 1001;
inline constexpr uint32_t WM_UPGRADE_DEVICE_REMOVED = tolv::WM_USER + 1002;
inline constexpr tolv::WParam kFunctionalDevice = 0;
inline constexpr tolv::WParam kBootDevice = 1;

inline constexpr uintptr_t TIMER_ID_IAP_PROGRESS = 1;
inline constexpr uintptr_t TIMER_ID_CLOSE_HIDDEN = 2;

// The interface number of the functional device; its collection is the consumer control.
inline constexpr uint32_t kFunctionalInterface = 2;
inline constexpr uint16_t kFunctionalUsagePage = 0x000C;
inline constexpr uint16_t kFunctionalUsage = 0x0001;

inline constexpr int IDD_HALVANE_DIALOG = 102;
inline constexpr tolv::ui::SIZE kDialogClientSize{560, 470};
// Dialog 102's controls, as the program shows them at start.
std::vector<tolv::ui::DialogItem> HalvaneDialogItems();

// The id of the updaters' status message in this process (registered on first use).
uint32_t UpdaterStatusMessage();

// One status log line: the local time and the text, "%4d-%02d-%02d-%02d-%02d-%02d:--- %s\r\n".
std::wstring FormatStatusLine(const tolv::LocalTime& t, const std::wstring& text);

// What a watcher keeps of its device.
struct WatchRecord {
    std::atomic<int> present{0};
    HidInterface hid;
    // Held while the watcher scans, probes and reports, and by every radio-chip exchange.
    std::recursive_mutex lock;
};

class CHalvaneDlg : public tolv::ui::CDialog, private RadioChipHost {
public:
    CHalvaneDlg();
    // Stops the watchers and waits for every thread of the dialog.
    ~CHalvaneDlg() override;

    // The pauses of the radio-chip stage (command waits, block pacing); real sleeps unless
    // replaced before a run.
    using Pacing = std::function<void(uint32_t ms)>;
    void SetPacing(Pacing pacing) { m_pacing = std::move(pacing); }
    // Whether OnInitDialog starts the two watcher threads (a test scans by itself instead).
    void SetStartWatchers(bool start) { m_startWatchers = start; }
    // Where the program keeps its main window for the quit signals; set once the window exists.
    void SetMainWindowSlot(std::atomic<tolv::Hwnd>* slot) { m_mainWindowSlot = slot; }

    // The configuration resource into the members and the text table.
    void LoadPackageConfig();
    // The document of the configuration resource; null when it is missing or no JSON.
    Json::Value LoadConfigDocument();
    const PackageConfig& Config() const { return m_config; }

    // Any thread: appends one line and shows the whole log, scrolled to its end.
    void AppendStatusLog(const std::wstring& text);
    std::wstring StatusLog() const;
    void ScrollStatusToEnd();

    // Buttons.
    void OnBnClickedClearStatus();
    void OnBnClickedUpgrade();
    void OnBnClicked54lxxUpgrade();
    void OnBnClickedHighSpeedUpgrade();
    // The watchers' messages.
    void OnDeviceArrived(tolv::WParam kind);
    void OnDeviceRemoved(tolv::WParam kind);
    // The system menu: the About item (ids 16 to 31) and the close request, through the guard.
    // False for the commands the default handling takes.
    bool OnSysCommand(uint32_t id, tolv::LParam parameter);

    // One pass of a watcher over its device: the probe of a present device, or a scan for a
    // matching one; false when the enumeration failed (the watcher ends then).
    bool ScanOnce(tolv::WParam kind);
    WatchRecord& Record(tolv::WParam kind) { return kind == kBootDevice ? m_boot : m_functional; }

    // Starts the radio-chip thread; false when a run is under way (the flag is taken at once,
    // so two starts never both talk to the device).
    bool StartRadioChipThread();
    // Waits, servicing the messages the thread sends, until it has ended; false on time-out.
    bool WaitRadioChipThread(uint32_t timeoutMs);

    // Starts the IAP thread on the bootloader; false when a run is under way.
    bool StartIapThread();
    bool WaitIapThread(uint32_t timeoutMs);
    // The High-speed stage: the run when the bootloader is there, else the jump request.
    void StartHighSpeedStage(bool fromButton = false);
    bool LoadIapImage();
    int IapProgressValue() const { return m_iapProgress.load(); }
    bool HighSpeedFlow() const { return m_highSpeedFlow.load() != 0; }

    bool RadioChipRunning() const { return m_radioRunning.load() != 0; }
    bool IapRunning() const { return m_iapRunning.load() != 0; }
    bool HighSpeedPending() const { return m_highSpeedPending.load(); }

protected:
    bool OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    tolv::LResult OnMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) override;

private:
    // The radio-chip stage's worker, after its flag is taken.
    void Run54lxxUpgradeThread();
    // Shows a text of the table in a message box.
    void ShowTextBox(size_t text);
    std::string LoadConfigText(std::string_view type);
    void CloseGuard(int result);
    void RunIapUpgrade();
    void SendJumpRequest();
    void OnTimer(uintptr_t id);
    // Any thread: sets a window timer on the dialog's thread.
    void ArmTimer(uintptr_t id, uint32_t ms);
    // Any thread: arms the close timer of hidden mode on the dialog's thread.
    void ArmCloseTimer();
    void ShowAboutBox();
    void Broadcast(uint32_t status, intptr_t value) override;
    // The watcher threads: they run until enumeration fails or the dialog stops them.
    void WatchFunctionalDevice(tolv::Event& stop);
    void WatchBootDevice(tolv::Event& stop);
    void Watch(tolv::WParam kind, tolv::Event& stop);

    // RadioChipHost
    bool DevicePresent() override { return m_functional.present.load() != 0; }
    std::recursive_mutex& DeviceLock() override { return m_functional.lock; }
    HidInterface& Device() override { return m_functional.hid; }
    void Pause(uint32_t ms) override;
    void Log(const std::wstring& line) override { AppendStatusLog(line); }
    void SetProgressRange(int low, int high) override { CDialog::SetProgressRange(IDC_PROGRESS, low, high); }
    void SetProgress(int value) override { SetProgressPos(IDC_PROGRESS, value); }
    void ShowRadioVersion(const std::wstring& text) override { SetItemText(IDC_54LXX_OLD_VERSION, text); }

    PackageConfig m_config;
    Pacing m_pacing;
    bool m_startWatchers = true;
    std::atomic<tolv::Hwnd>* m_mainWindowSlot = nullptr;

    mutable std::mutex m_logMutex;  // the log is appended from the UI and the worker threads
    std::wstring m_statusLog;

    std::atomic<int> m_radioRunning{0};
    std::atomic<int> m_iapRunning{0};
    std::atomic<bool> m_highSpeedPending{false};
    std::atomic<int> m_iapProgress{0};
    std::atomic<int> m_highSpeedFlow{0};  // this program asked the device to jump; never cleared
    std::atomic<bool> m_iapSucceeded{false};  // the outcome of the last IAP run
    std::vector<uint8_t> m_iapImage;

    WatchRecord m_functional;
    WatchRecord m_boot;
    tolv::WorkerThread m_functionalWatcher;
    tolv::WorkerThread m_bootWatcher;
    tolv::WorkerThread m_radioThread;
    tolv::WorkerThread m_iapThread;
};

}  // namespace halvane

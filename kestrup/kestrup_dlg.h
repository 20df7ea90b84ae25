#pragma once
// Kestrup's dialogs: the main dialog (log, Start, the administrator panel, the device
// description file and the update flow on its worker thread), the administrator password
// dialog and the About box; and the application object that runs them.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "cfu_updater/cfu_library.h"
#include "kestrup/device_info.h"
#include "kestrup/kestrup_texts.h"
#include "platform/base/event.h"
#include "platform/ui/dialog.h"
#include "platform/ui/window.h"

namespace kestrup {

// Log colours.
inline constexpr tolv::ui::DialogColour LOG_BLACK{0, 0, 0};
inline constexpr tolv::ui::DialogColour LOG_ORANGE{255, 140, 30};
inline constexpr tolv::ui::DialogColour LOG_GREEN{40, 255, 120};
inline constexpr tolv::ui::DialogColour LOG_RED{255, 0, 0};

// Waits of the flow: after the last percentage before the success line, and before the
// finished status; and the hidden window's pause before it closes.
inline constexpr uint32_t SUCCESS_DELAY_MS = 2000;
inline constexpr uint32_t FINISH_DELAY_MS = 10000;
inline constexpr uint32_t HIDDEN_CLOSE_DELAY_MS = 50;

// What the dialog does outside its window; tests replace parts of it.
struct KestrupEnvironment {
    // The folder of this run's extracted files (ends in its separator when written as text).
    std::filesystem::path runFolder;
    // Waits ms; the default waits in real time and ends early once the dialog is closing.
    std::function<void(uint32_t ms)> sleep;
    // Standard output; the default writes UTF-8 to stdout.
    std::function<void(std::string_view text)> print;
    // Told the dialog's window while it is up (the window a quit signal closes); may be null.
    std::atomic<tolv::Hwnd>* mainWindow = nullptr;
};

class CAdminPassword final : public tolv::ui::CDialog {
public:
    explicit CAdminPassword(bool chinese);
    // The password typed, at most 20 characters.
    std::wstring Typed() const;

private:
    bool OnInitDialog() override;
    void OnBnClickedEnter();
    void OnBnClickedQuit() { EndDialog(tolv::ui::IDCANCEL); }

    bool chinese_;
};

class CAboutDlg final : public tolv::ui::CDialog {
public:
    CAboutDlg();
};

class CKestrupDlg final : public tolv::ui::CDialog {
public:
    explicit CKestrupDlg(KestrupEnvironment environment);
    // Waits for a flow still running.
    ~CKestrupDlg() override;

    // The dialog of this process, or null (the flow and the status callback reach it so).
    static CKestrupDlg* Current();

    void AppendLog(std::wstring_view text, tolv::ui::DialogColour colour);
    void SetUiLanguage(uint32_t languageId);
    bool IsChinese() const { return chinese_.load(); }
    const KestrupTexts& Texts() const;

    // The resources into the run's folder; false when one of them is missing or empty (its
    // path is not set then, and nothing of it was written).
    bool ExtractFirmwareResources();
    void LoadDeviceInfo();
    void SaveDeviceInfo();
    DeviceInfoValues DeviceInfo() const;

    void OnBnClickedStart();
    void OnBnClickedAdmin();
    void OnBnClickedSelectOffer();
    void OnBnClickedSelectPayload();
    void OnBnClickedSet() { SaveDeviceInfo(); }

    // One update (the worker thread's body calls it).
    void RunUpdateFlow();
    void OnUpdateProgress(EndpointHandle handle, const UpdateStatus* status);
    // Whether a flow runs now (Start is disabled meanwhile).
    bool FlowRunning() const { return flowRunning_.load(); }
    // Waits until the flow thread has ended.
    void JoinFlow();

    std::wstring OfferPath() const;
    std::wstring PayloadPath() const;
    std::filesystem::path ExtractedOffer() const;
    std::filesystem::path ExtractedPayload() const;
    std::filesystem::path DeviceInfoPath() const;
    const KestrupEnvironment& Environment() const { return env_; }

private:
    bool OnInitDialog() override;
    void OnCancel() override;
    tolv::LResult OnMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) override;
    void UpdateFlowThread();
    void Print(std::string_view text);
    // Prints the failure (without its line end), logs it in red and broadcasts FAILED.
    void Fail(const std::wstring& line);
    void Broadcast(uint32_t code, tolv::LParam value = 0);
    void Sleep(uint32_t ms);
    std::optional<std::wstring> ChooseFile(const std::wstring& current);

    KestrupEnvironment env_;
    tolv::Event closing_{tolv::EventReset::Manual};
    std::atomic<bool> chinese_{false};
    std::atomic<const KestrupTexts*> texts_;
    mutable std::mutex mutex_;
    std::wstring offerPath_, payloadPath_;
    std::filesystem::path extractedOffer_, extractedPayload_, deviceInfoPath_;
    DeviceInfoValues deviceInfo_;
    std::atomic<bool> flowRunning_{false};
    std::thread flowThread_;
};

class CKestrupApp {
public:
    // Runs the program: registers the status message, links to the other programs, runs the
    // main dialog and starts the resource tool when an administrator chose both files.
    // Answers false, as the program has no message loop of its own.
    bool InitInstance();
};

// The program's own folder, ending in its separator.
std::wstring GetProgramFolder();
// Starts "pwx_resource_adder.exe" from the program folder when it is there, with Kestrup's
// own path and the three files as its arguments; false (logged) when it is absent or did not
// start.
bool LaunchResourceAdder(const std::wstring& offer, const std::wstring& payload, const std::wstring& description);

// The dialog's template: the controls of dialog 102 with their texts and first state.
std::vector<tolv::ui::DialogItem> KestrupDialogItems();
// The controls the administrator panel shows, in order.
inline constexpr int ADMIN_PANEL_CONTROLS[] = {1004, 1005, 1006, 1007, 1008, 1009, 1013, 1014, 1011,
                                              1012, 1015, 1016, 1017, 1018, 1019, 1020, 1022};

}  // namespace kestrup

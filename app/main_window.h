#pragma once
// The main window of Corvun: built from the skin layout "XML_MAIN", the place where the
// program's own controls and device pages are created from skin tags, where every message of
// the system arrives, and the owner of the worker threads and the device bookkeeping.
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include <json/value.h>

#include "app/music_styles.h"
#include "app/skin_observer.h"
#include "app/window_messages.h"
#include "catalogue/device_slots.h"
#include "core/json_file_store.h"
#include "platform/base/worker_thread.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/window.h"

class CMainWnd;

// The main window's "mainpage" notify pump: its map binds "click", "selectchanged" and
// "itemclick" to handlers that do nothing.
class CMainPage : public tolv::ui::CNotifyPump {
public:
    CMainPage();
    void SetPaintMgr(tolv::ui::CPaintManagerUI* pm) { m_pPaintManager = pm; }

private:
    tolv::ui::CPaintManagerUI* m_pPaintManager = nullptr;
};

// What a worker thread is given: the main window and its own stop event.
struct WorkerContext {
    CMainWnd* MainWnd = nullptr;
    tolv::Event* StopEvent = nullptr;
};

inline constexpr size_t WORKER_SLOT_COUNT = 20;
inline constexpr size_t WORKER_SLOT_CAPTURE = 0;
inline constexpr size_t WORKER_SLOT_LIGHT_SYNC = 8;
// A worker that has not ended by then is left to its slot and joined later.
inline constexpr uint32_t WORKER_STOP_WAIT_MS = 1000;

inline constexpr unsigned TIMER_ID_REGISTRY_SYNC = 1067;
inline constexpr unsigned REGISTRY_SYNC_MS = 5000;
// The icon resource of the window and of the tray icon.
inline constexpr unsigned IDI_MAIN_ICON = 107;
inline constexpr const wchar_t* MAIN_WINDOW_TITLE = L"Tolv";
inline constexpr int MAIN_WINDOW_WIDTH = 1200;
inline constexpr int MAIN_WINDOW_HEIGHT = 768;
// WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
inline constexpr uint32_t MAIN_WINDOW_STYLE = 0x96CA0000;

// The process-wide main window handle (read by the capture thread, the pages and the update
// window); kNullHwnd while there is none.
tolv::Hwnd GetMainWindowHandle();

// The builder callback's tags, in the order they are compared (without regard to case): a tag
// makes a new object of a program class, or a layout built from a file of the skin.
struct MainControlTag {
    const wchar_t* Tag;
    const wchar_t* ClassName;   // the class made, or null for a layout row
    const wchar_t* LayoutFile;  // the layout built, or null
    tolv::ui::CControlUI* (*Create)();  // null while the class is not part of the program yet
};
std::span<const MainControlTag> MainControlTags();

class CMainWnd : public tolv::ui::WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    CMainWnd();
    ~CMainWnd() override;

    // The builder callback: a new program control or layout for the tag, or null.
    tolv::ui::CControlUI* CreateControl(const wchar_t* pstrClass) override;
    tolv::ui::CDuiString QueryControlText(const tolv::ui::CDuiString& key,
                                          const tolv::ui::CDuiString& controlClass) override;
    void Notify(tolv::ui::TNotifyUI& msg) override;
    // A background from the skin picker on the control "root".
    bool Receive(SkinChangedParam param) override;

    // The handler of the window's "windowinit" notification.
    void OnWindowInit();

    // Signals every stop event and waits up to WORKER_STOP_WAIT_MS for each thread, handling
    // what the threads send meanwhile.
    void StopWorkerThreads();

    bool IsStarted() const { return m_bStarted; }
    int GetLanguageIndex() const { return m_nLanguage; }
    int GetDeviceIndex() const { return m_nDeviceIndex; }
    int GetWindowDpi() const { return m_nWindowDpi; }
    tolv::ui::SIZE GetScreenSize() const { return m_szScreen; }
    const Json::Value& GetMusicStyleDocument() const { return m_musicStyles; }
    const MusicStyleSet& GetMusicStyleSet() const { return m_musicStyleSet; }
    const std::wstring& GetMusicSettingsPath() const { return m_sMusicSettingsPath; }
    const tolv::ui::CTrayIcon& GetTrayIcon() const { return m_trayIcon; }
    // The stop event of a worker slot (null outside the slots) and whether its thread runs.
    tolv::Event* GetStopEvent(size_t slot);
    bool IsWorkerRunning(size_t slot) const;
    // The working tables; null before "windowinit".
    DeviceSlotTables* GetSlotTables() const { return m_slotTables.get(); }
    const std::array<int32_t, AUDIO_SPECTRUM_BYTES / 4>& GetSpectrum() const { return m_spectrum; }
    const std::array<int32_t, AUDIO_EXTRA_BYTES / 4>& GetExtraValues() const { return m_extraValues; }
    tolv::ui::RECT GetRememberedRect() const { return m_rcWindowLast; }

protected:
    const wchar_t* GetWindowClassName() const override { return L"MainWnd"; }
    tolv::ui::UINT GetClassStyle() const override { return tolv::ui::CS_DBLCLKS; }
    tolv::ui::CDuiString GetSkinFile() override { return L"XML_MAIN"; }
    void InitWindow() override;
    tolv::LResult HandleCustomMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                      bool& bHandled) override;
    tolv::LResult OnClose(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) override;
    tolv::LResult OnDestroy(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) override;
    tolv::LResult OnSize(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) override;

    // The steps of "windowinit" that other parts of the program fill in.
    virtual int ReadLanguageSetting();
    virtual void ApplyLanguage(int index);
    virtual void BuildLanguageList();
    virtual int ReadDeviceIndex();
    virtual void PublishMainWindow();
    virtual void CopyWorkingTables();
    virtual void CreateDeviceOptions();
    virtual void StartWorkerThreads();
    virtual void ChooseWindowDpi();
    virtual void LoadMusicSettings();
    virtual void GetMusicStyles();
    virtual void SendStyleColour();
    virtual void RemoveDevicePages();

    // Starts body on the slot's thread with the context {this window, the slot's stop event}.
    bool StartWorker(size_t slot, void (*body)(const WorkerContext&));

    void OnItemActivate(tolv::ui::TNotifyUI& msg);
    void OnControlSetFocus(tolv::ui::TNotifyUI& msg);
    // Brings the window back and to the front (the brand message).
    void RestoreAndRaise();

    // Looked up in InitWindow.
    tolv::ui::CControlUI* m_pCloseBtn = nullptr;
    tolv::ui::CControlUI* m_pMaxBtn = nullptr;
    tolv::ui::CControlUI* m_pRestoreBtn = nullptr;
    tolv::ui::CControlUI* m_pMinBtn = nullptr;
    tolv::ui::CControlUI* m_pSkinBtn = nullptr;
    tolv::ui::CControlUI* m_pGameModeBtn = nullptr;
    tolv::ui::CControlUI* m_pCloudBtn = nullptr;
    tolv::ui::CControlUI* m_pSmartEyesBtn = nullptr;
    tolv::ui::CControlUI* m_pSetBtn = nullptr;
    tolv::ui::CControlUI* m_pHomePageLayout = nullptr;
    tolv::ui::CControlUI* m_pReturnBtn = nullptr;
    tolv::ui::CControlUI* m_pMsgBoxLayout = nullptr;
    tolv::ui::CControlUI* m_pLanguageListLayout = nullptr;

    // The working tables the capture thread fills (copies of the catalogue's slot and
    // device-id rows); made at "windowinit".
    std::unique_ptr<DeviceSlotTables> m_slotTables;

private:
    CMainPage m_mainPage;
    tolv::ui::CTrayIcon m_trayIcon;
    JsonFileStore m_store;
    Json::Value m_musicStyles;
    MusicStyleSet m_musicStyleSet;
    // The audio-capture program's window, once looked up.
    tolv::Hwnd m_hAudioCapture = tolv::kNullHwnd;
    std::wstring m_sMusicSettingsPath;
    std::array<int32_t, AUDIO_SPECTRUM_BYTES / 4> m_spectrum{};
    std::array<int32_t, AUDIO_EXTRA_BYTES / 4> m_extraValues{};
    std::array<std::unique_ptr<tolv::WorkerThread>, WORKER_SLOT_COUNT> m_workers;
    std::array<WorkerContext, WORKER_SLOT_COUNT> m_contexts{};
    int m_nLanguage = -1;
    int m_nDeviceIndex = -1;
    int m_nLightControl = 1;
    int m_nWindowActive = 0;
    int m_nWindowHover = 0;
    int m_nWindowDpi = 96;
    int m_nDisplayChanged = 0;
    bool m_bStarted = false;
    tolv::Hwnd m_hPublished = tolv::kNullHwnd;
    tolv::ui::SIZE m_szScreen;
    tolv::ui::RECT m_rcWindowLast;
};

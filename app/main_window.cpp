/*
 * Runs the main window from creation to shutdown and connects its parts. InitWindow finds the
 * frame controls and publishes the window handle; OnWindowInit then applies the settings, builds
 * the device options and starts the workers. The workers hold pointers to this window and its
 * tables, so the destructor stops them before it removes the pages. CreateControl supplies the
 * custom controls that the skin names by tag. While input hooks are on, the hook handlers pass
 * what they capture to the macro panel of the current device.
 */
#include "app/main_window.h"

#include <algorithm>
#include <atomic>
#include <cwctype>

#include "app/empty_layouts.h"
#include "app/music_styles.h"
#include "app/startup.h"
#include "catalogue/device_capture.h"
#include "core/diagnostics.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "devices/headset/quandrel_hs6533_device.h"
#include "devices/pad/quandrel_mouse_pad_device.h"
#include "panels/about_control.h"
#include "panels/chart_controls.h"
#include "panels/config_control.h"
#include "panels/device_picture.h"
#include "panels/device_profile.h"
#include "panels/edit_controls.h"
#include "panels/image_buttons.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "panels/shoot_control.h"
#include "panels/voice_controls.h"
#include "platform/base/debug_out.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/display.h"
#include "platform/ui/menu.h"
#include "platform/ui/resource_manager.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/timers.h"
#include "platform/winmsg/window.h"

using namespace tolv::ui;
using tolv::LParam;
using tolv::LResult;
using tolv::WParam;

namespace {

// Atomic so that other threads can read it through GetMainWindowHandle. It is null until
// InitWindow stores the handle.
std::atomic<tolv::Hwnd> g_mainWindow{tolv::kNullHwnd};

// A row carries either a creator function or a layout file, and CreateControl looks at the file
// first. Similar tags differ in kind: "LightControl" makes the bare control, "LightSetControlUI"
// builds the content of its XML file.
constexpr MainControlTag kTags[] = {
    {L"CircleProgress", L"CCircleProgressUI", nullptr, &CCircleProgressUI::CreateInstance},
    {L"SelectPanel", L"CSelectPanelUI", nullptr, &NewControl<CSelectPanelUI>},
    {L"DeviceKeyButton", L"CDeviceKeyButtonUI", nullptr, &NewControl<CDeviceKeyButtonUI>},
    {L"HandImgButton", L"CHandImgButtonUI", nullptr, &CHandImgButtonUI::CreateInstance},
    {L"AudioRecord", L"CAudioRecordUI", nullptr, &CAudioRecordUI::CreateInstance},
    {L"HandImgSelectButton", L"CHandImgSelectButtonUI", nullptr, &CHandImgSelectButtonUI::CreateInstance},
    {L"RedioMacroButton", L"CRedioMacroButtonUI", nullptr, &CRedioMacroButtonUI::CreateInstance},
    {L"ComboEditContainerElement", L"CComboEditContainerElementUI", nullptr, &CComboEditContainerElementUI::CreateInstance},
    {L"QuandrelMousePadDevice", L"CQuandrelMousePadDevice", nullptr, &CQuandrelMousePadDevice::CreateControl},
    {L"QuandrelHS6533Device", L"CQuandrelHS6533Device", nullptr, &CQuandrelHS6533Device::CreateControl},
    {L"QuandrelMouseDevice", L"CQuandrelMouseDevice", nullptr, &CQuandrelMouseDevice::CreateControl},
    {L"QuandrelKeyboardDevice", L"CQuandrelKeyboardDevice", nullptr, &CQuandrelKeyboardDevice::CreateControl},
    {L"DeviceProfile", L"CDeviceProfileUI", nullptr, &CDeviceProfileUI::CreateInstance},
    {L"LightControl", L"CLightControlUI", nullptr, &CLightControlUI::CreateInstance},
    {L"MagicControl", L"CMagicControlUI", nullptr, &CMagicControlUI::CreateInstance},
    {L"Voice6533Control", L"CVoice6533ControlUI", nullptr, &CVoice6533ControlUI::CreateInstance},
    {L"KeySetControl", L"CKeySetControlUI", nullptr, &CKeySetControlUI::CreateInstance},
    {L"ShootControl", L"CShootControlUI", nullptr, &CShootControlUI::CreateInstance},
    {L"AboutControl", L"CAboutControlUI", nullptr, &CAboutControlUI::CreateInstance},
    {L"ConfigControl", L"CConfigControlUI", nullptr, &CConfigControlUI::CreateInstance},
    {L"OtherControl", L"COtherControlUI", nullptr, &COtherControlUI::CreateInstance},
    {L"PerformanceControl", L"CPerformanceControlUI", nullptr, &CPerformanceControlUI::CreateInstance},
    {L"DeviceProfileUI", nullptr, L"XML\\CustomControlXML\\DeviceProfile.xml", nullptr},
    {L"LightSetControlUI", nullptr, L"XML\\CustomControlXML\\LightControl.xml", nullptr},
    {L"Voice6533SetControlUI", nullptr, L"XML\\CustomControlXML\\Voice6533Control.xml", nullptr},
    {L"MagicSetControlUI", nullptr, L"XML\\CustomControlXML\\MagicControl.xml", nullptr},
    {L"KeySetControlUI", nullptr, L"XML\\CustomControlXML\\KeySetControl.xml", nullptr},
    {L"MacroSetControlUI", nullptr, L"XML\\CustomControlXML\\MacroControl.xml", nullptr},
    {L"ShootKeySetControlUI", nullptr, L"XML\\CustomControlXML\\ShootControl.xml", nullptr},
    {L"VirtualSetControlUI", nullptr, L"XML\\CustomControlXML\\VirtualSet.xml", nullptr},
    {L"AboutControlUI", nullptr, L"XML\\CustomControlXML\\AboutControlUI.xml", nullptr},
    {L"ConfigControlUI", nullptr, L"XML\\CustomControlXML\\ConfigControlUI.xml", nullptr},
    {L"OtherControlUI", nullptr, L"XML\\CustomControlXML\\OtherControlUI.xml", nullptr},
    {L"PerformanceControlUI", nullptr, L"XML\\CustomControlXML\\PerformanceControlUI.xml", nullptr},
};

// Tags match in any letter case, but only at full length: "deviceprofile" finds "DeviceProfile"
// and not "DeviceProfileUI".
bool SameTag(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(b[i])) return false;
    }
    return true;
}

}  // namespace

tolv::Hwnd GetMainWindowHandle() { return g_mainWindow.load(); }

std::span<const MainControlTag> MainControlTags() { return kTags; }

CMainPage::CMainPage() {
    BindMessageMap(*this, L"CMainPage", [](TNotifyUI&) {});
}

CMainWnd::CMainWnd() {
    BindMessageMap(*this, L"CMainWnd", [this](TNotifyUI& msg) {
        if (msg.sType == L"itemactivate") OnItemActivate(msg);
        else if (msg.sType == L"setfocus") OnControlSetFocus(msg);
    });
    // The page has no window of its own; it works with this window's paint manager, and controls
    // marked "mainpage" in the skin send it their notifications.
    m_mainPage.SetPaintMgr(&m_pm);
    AddVirtualWnd(L"mainpage", &m_mainPage);
    // Only the window pointer is known now; the stop events are added in OnWindowInit, once the
    // workers exist.
    for (size_t i = 0; i < WORKER_SLOT_COUNT; ++i) m_contexts[i].MainWnd = this;
}

CMainWnd::~CMainWnd() {
    CMenuWnd::DestroyMenu();
    RemoveVirtualWnd(L"mainpage");
    // The program's loop can end without this window's close (the system close of a secondary
    // window quits it too): the workers, which use the pages, stop before the pages go.
    if (std::any_of(m_workers.begin(), m_workers.end(), [](const auto& w) { return w && w->Running(); })) {
        StopWorkerThreads();
    }
    RemoveDevicePages();
    // Workers are stopped by the shutdown before this; a slot still running is joined here,
    // before anything it uses goes.
    for (auto& w : m_workers) w.reset();
    // Afterwards no skin change can reach Receive on a window that is being destroyed.
    GetSkinObserver().Unsubscribe(this);
    m_trayIcon.DeleteTrayIcon();
    // Text lookups after the window is gone must not ask it.
    CResourceManager& resources = CResourceManager::GetInstance();
    if (resources.GetTextQueryInterface() == this) resources.SetTextQueryInterface(nullptr);
    tolv::Hwnd mine = m_hPublished;
    // Clears the published handle only if it is still this window's, so one stored later by
    // another window survives. The exchange overwrites its first argument on failure, hence the
    // local copy.
    g_mainWindow.compare_exchange_strong(mine, tolv::kNullHwnd);
}

// The first row with a matching tag decides. A layout row returns the root of a whole tree of
// controls, a class row a single new control, and an unknown or null tag gives null.
CControlUI* CMainWnd::CreateControl(const wchar_t* pstrClass) {
    if (!pstrClass) return nullptr;
    for (const MainControlTag& row : kTags) {
        if (!SameTag(pstrClass, row.Tag)) continue;
        if (row.LayoutFile) {
            // Built apart, with our paint manager and no callback: inside these files only the
            // kit's classes and the registered ones appear.
            CDialogBuilder builder;
            return builder.Create(row.LayoutFile, nullptr, nullptr, &m_pm);
        }
        return row.Create ? row.Create() : nullptr;
    }
    return nullptr;
}

// This window is registered as the source for text lookups, but it answers each one with an empty
// string and so adds no texts of its own.
CDuiString CMainWnd::QueryControlText(const CDuiString&, const CDuiString&) { return CDuiString(); }

// Colour and picture replace each other: a leftover picture would cover a new colour, so the one
// not chosen is cleared. A skin without "root" is accepted and nothing changes.
bool CMainWnd::Receive(SkinChangedParam param) {
    CControlUI* root = m_pm.FindControl(L"root");
    if (!root) return true;
    if (param.IsColour) {
        root->SetBkColor(param.Colour);
        root->SetBkImage(L"");
    } else {
        root->SetBkColor(0);
        root->SetBkImage(param.Image);
    }
    return true;
}

void CMainWnd::InitWindow() {
    tolv::OutputDebugText(L"InitWindow");
    CResourceManager::GetInstance().SetTextQueryInterface(this);
    // A first language for the start; OnWindowInit applies the one from the settings later.
    CResourceManager::GetInstance().LoadLanguage(L"lan_cn.xml");
    GetSkinObserver().Subscribe(this);
    m_pCloseBtn = m_pm.FindControl(L"closebtn");
    m_pMaxBtn = m_pm.FindControl(L"maxbtn");
    m_pRestoreBtn = m_pm.FindControl(L"restorebtn");
    m_pMinBtn = m_pm.FindControl(L"minbtn");
    m_pSkinBtn = m_pm.FindControl(L"skinbtn");
    m_pGameModeBtn = m_pm.FindControl(L"gamemodebtn");
    m_pCloudBtn = m_pm.FindControl(L"cloudbtn");
    m_pSmartEyesBtn = m_pm.FindControl(L"smarteyesbtn");
    m_pSetBtn = m_pm.FindControl(L"setbtn");
    m_pHomePageLayout = m_pm.FindControl(L"home_page_layout");
    m_pReturnBtn = m_pm.FindControl(L"returnbtn");
    m_pMsgBoxLayout = m_pm.FindControl(L"msg_bos_layout");
    m_pLanguageListLayout = m_pm.FindControl(L"language_option_list_layout");
    // Remembered apart from g_mainWindow so that the destructor can tell whether the published
    // handle is still its own.
    m_hPublished = GetHWND();
    g_mainWindow.store(m_hPublished);
    SetIcon(IDI_MAIN_ICON);
    m_trayIcon.CreateTrayIcon(GetHWND(), IDI_MAIN_ICON, MAIN_WINDOW_TITLE, UIMSG_TRAYICON);
}

void CMainWnd::OnWindowInit() {
    // Windows blocks messages from processes of lower integrity when this program runs elevated;
    // the filter lets the listed ones through.
    for (uint32_t id : MainWindowFilterMessages()) tolv::ChangeWindowMessageFilter(id, tolv::MSGFLT_ADD);
    // Corvun drives the device lighting.
    tolv::BroadcastMessage(RegisteredIds().WM_APP_STARTED_MSG, 1, 1);
    ApplyLanguage(ReadLanguageSetting());
    BuildLanguageList();
    m_nDeviceIndex = ReadDeviceIndex();
    PublishMainWindow();
    tolv::SetTimer(GetHWND(), TIMER_ID_REGISTRY_SYNC, REGISTRY_SYNC_MS);
    // Needed before StartWorkerThreads, which starts the capture thread only when the tables
    // exist.
    CopyWorkingTables();
    CreateDeviceOptions();
    m_szScreen = CPaintManagerUI::GetScreenSize();
    // All slots get a worker object here, even those not started yet, because StartWorker refuses
    // an empty slot.
    for (size_t i = 0; i < WORKER_SLOT_COUNT; ++i) {
        m_workers[i] = std::make_unique<tolv::WorkerThread>();
        m_contexts[i] = {this, &m_workers[i]->StopEvent()};
    }
    StartWorkerThreads();
    m_bStarted = true;
    ChooseWindowDpi();
    m_pm.Invalidate();
    LoadMusicSettings();
    // Called for its effect on m_musicStyleSet, which the next line sends. It reads what
    // LoadMusicSettings has just loaded, so the three calls keep this order.
    GetMusicStyles();
    SendStyleColour(m_musicStyleSet);
}

// Replaces and frees any earlier tables. The capture thread holds a bare pointer to them, so this
// must not be called while that thread runs.
void CMainWnd::CopyWorkingTables() { m_slotTables = std::make_unique<DeviceSlotTables>(); }

// Starts a body on a slot and returns whether the thread started; a slot out of range or without a
// worker gives false.
bool CMainWnd::StartWorker(size_t slot, void (*body)(const WorkerContext&)) {
    if (slot >= WORKER_SLOT_COUNT || !m_workers[slot]) return false;
    // The thread gets its slot's stop event as the starter made it for this run.
    const bool started = m_workers[slot]->Start([this, body](tolv::Event& stop) { body(WorkerContext{this, &stop}); });
    // Written after the start, which is why the thread receives a WorkerContext of its own instead
    // of reading this array.
    m_contexts[slot] = {this, &m_workers[slot]->StopEvent()};
    return started;
}

void CMainWnd::StartWorkerThreads() {
    if (m_slotTables && m_workers[WORKER_SLOT_CAPTURE]) {
        // The capture thread takes another kind of context than the other bodies, so it cannot go
        // through StartWorker.
        DeviceCaptureContext capture;
        capture.mainWindow = GetHWND();
        capture.slots = m_slotTables.get();
        // The context is copied into the thread's function because the local one is gone when this
        // method returns; mutable lets the copy receive the stop event.
        m_workers[WORKER_SLOT_CAPTURE]->Start([capture](tolv::Event& stop) mutable {
            capture.stopEvent = &stop;
            DeviceCaptureThread(capture);
        });
        m_contexts[WORKER_SLOT_CAPTURE] = {this, &m_workers[WORKER_SLOT_CAPTURE]->StopEvent()};
    }
    StartWorker(WORKER_SLOT_LIGHT_SYNC, &LightSyncThread);
}

// Chooses the music settings: the "Device" member of the user's file if it has one, otherwise that
// of the default file, which is then also written as the user's file. Without a user folder the
// defaults are used in memory only.
void CMainWnd::LoadMusicSettings() {
    const std::wstring defaultPath = GetDefaultDataFolder() + L"AudioFile" + L".json";
    const std::wstring userFolder = GetUserDataFolder();
    const std::wstring userPath = userFolder.empty() ? std::wstring() : userFolder + L"AudioFile.json";
    m_sMusicSettingsPath = userPath;
    m_musicStyles = Json::Value();
    if (!userPath.empty()) {
        const Json::Value user = m_store.ReadJsonFile(userPath);
        if (user.isObject() && user.isMember("Device")) m_musicStyles = user["Device"];
    }
    // A null "Device" in the user's file counts as missing, just like an absent file.
    if (!m_musicStyles.isNull()) return;
    const Json::Value defaults = m_store.ReadJsonFile(defaultPath);
    // Without a default there is nothing to put in the user's place: the user's file, damaged
    // or not, stays as it is.
    if (!defaults.isObject()) return;
    if (!userPath.empty()) {
        m_store.KeepDamagedCopy(userPath);
        m_store.WriteJsonFile(userPath, defaults);
    }
    // The defaults are const, so a missing "Device" gives null here and adds nothing.
    m_musicStyles = defaults["Device"];
}

MusicStyleSet CMainWnd::GetMusicStyles() {
    // The styles are worked out anew at each call, so changes in m_musicStyles show up in the
    // stored set only after calling this.
    m_musicStyleSet = ReadMusicStyles(m_musicStyles);
    return m_musicStyleSet;
}

// The audio-capture program's window is looked up at shutdown only; until it is known there
// is no one to send the colour to.
void CMainWnd::SendStyleColour(const MusicStyleSet& styles) {
    if (m_hAudioCapture == tolv::kNullHwnd) return;
    const auto block = MusicColourBlock(styles);
    // The structure only points at the block, so the block must outlive the send; both are locals
    // that last until the call returns.
    tolv::CopyDataStruct cds{COPYDATA_STYLE_COLOUR, static_cast<uint32_t>(block.size()), block.data()};
    tolv::LResult result = 0;
    // The time limit of 1500 ms keeps a receiver that does not answer from holding up this window
    // for good.
    tolv::SendMessageTimeout(m_hAudioCapture, tolv::WM_COPYDATA, GetHWND(), reinterpret_cast<LParam>(&cds),
                             tolv::SMTO_BLOCK, 1500, &result);
}

// Null for a slot out of range, and for every slot before OnWindowInit has made the workers, so
// callers must test it.
tolv::Event* CMainWnd::GetStopEvent(size_t slot) {
    return slot < WORKER_SLOT_COUNT && m_workers[slot] ? &m_workers[slot]->StopEvent() : nullptr;
}

bool CMainWnd::IsWorkerRunning(size_t slot) const {
    return slot < WORKER_SLOT_COUNT && m_workers[slot] && m_workers[slot]->Running();
}

LResult CMainWnd::OnSize(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled) {
    const LResult r = WindowImplBase::OnSize(uMsg, wParam, lParam, bHandled);
    // Taken after the base class has handled the new size; the base's result is passed on
    // unchanged.
    m_rcWindowLast = GetWindowRect();
    return r;
}

// Switches input capture on or off. The result is false only when hooks were asked for and could
// not be installed; switching off returns true.
bool CMainWnd::SetHookMode(int mode, bool on, bool ownHook, bool libraryHook) {
    bool asked = true;
    if (on && m_deviceHook.SetHook(0, mode, GetHWND(), ownHook, libraryHook) == 0) {
        // Nothing will arrive: the window must not act as if it captured input.
        WriteLog("input hooks could not be installed (mode " + std::to_string(mode) + ")");
        // Removes whatever part of the hooks may have been installed before the failure.
        m_deviceHook.RemoveHooks();
        asked = false;
    } else if (!on) {
        m_deviceHook.RemoveHooks();
    }
    m_bHooksOn = on && asked;
    // Follows the hooks' real state and not the request, so device switching stays available when
    // the installation failed.
    SetDeviceSwitchEnabled(true, !m_bHooksOn);
    return asked;
}

// Installs the hooks for a single key without touching m_bHooksOn or the device switch, unlike
// SetHookMode. A failure is only logged, because no result is returned.
void CMainWnd::InstallHooks() {
    if (m_deviceHook.SetHook(0, HOOK_MODE_SINGLEKEY, GetHWND(), true, true) == 0) {
        WriteLog("input hooks could not be installed for the key edit");
        m_deviceHook.RemoveHooks();
    }
}

// Leaves m_bHooksOn and the device switch as they are; SetHookMode with on false resets those too.
void CMainWnd::RemoveHooks() { m_deviceHook.RemoveHooks(); }

// Looks the panel up anew for each captured event, since the current device can change in between.
// Only kinds 1 and 2, keyboard and mouse, have one; other kinds, no page or a control of another
// class give null.
CMacroControlUI* CMainWnd::CurrentMacroPanel() {
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page || (page->GetDeviceKind() != 1 && page->GetDeviceKind() != 2)) return nullptr;
    return dynamic_cast<CMacroControlUI*>(FindNamedDescendant(*page, L"MacroControlItem"));
}

// The eight hook handlers differ only in the device the event comes from and in where the panel
// puts it. Without a macro panel the event is dropped.
void CMainWnd::OnHookKbMacro(WParam w, LParam l) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->RecordKeyEvent(w, l);
}
// Goes before a recorded action instead of following the recording.
void CMainWnd::OnHookKbMacroPrevious(WParam w, LParam l) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->RecordKeyEventBefore(w, l);
}
void CMainWnd::OnHookKbMacroLater(WParam w, LParam l) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->RecordKeyEventAfter(w, l);
}
// Replaces an action with the key, so no new one is added to the recording.
void CMainWnd::OnHookKbMacroSingle(WParam w, LParam l) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->ReplaceActionWithKey(w, l);
}
// From here on the same four placements follow for mouse events, which the panel takes through
// separate methods.
void CMainWnd::OnHookMsMacro(WParam w, LParam l) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->RecordMouseEvent(w, l);
}
void CMainWnd::OnHookMsMacroPrevious(WParam w, LParam l) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->RecordMouseEventBefore(w, l);
}
void CMainWnd::OnHookMsMacroLater(WParam w, LParam l) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->RecordMouseEventAfter(w, l);
}
// The mouse counterpart of OnHookKbMacroSingle: the captured event takes an action's place.
void CMainWnd::OnHookMsMacroSingle(WParam w, LParam l) {
    if (CMacroControlUI* panel = CurrentMacroPanel()) panel->ReplaceActionWithMouse(w, l);
}

// The main window's message dispatch: the window messages the kit hands on, the control
// notifications, the window's one-shot timers, the drop-down closing rules, the DPI choice,
// the closing of the secondary windows and the ordered stop of the worker threads.
#include <atomic>
#include <cwchar>
#include <iterator>
#include <thread>

#include "app/main_window.h"
#include "catalogue/catalogue_tables.h"
#include "catalogue/device_option.h"
#include "catalogue/hid_device_id.h"
#include "core/diagnostics.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_control.h"
#include "panels/config_control.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/paths.h"
#include "platform/base/process_start.h"
#include "platform/base/text.h"
#include "platform/ui/container.h"
#include "platform/ui/display.h"
#include "platform/ui/menu.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/timers.h"
#include "platform/winmsg/window.h"

using namespace tolv::ui;
using tolv::LParam;
using tolv::LResult;
using tolv::WParam;

namespace {

// Routes window messages, kit notifications and timers to the members that act on them.
// HandleCustomMessage works in stages: power, activation, pointer and program messages first,
// then, past a test of the flag below, the hook and game relays and a switch for the rest. Notify
// does the same for control events by their type string. Drop-down closing is split in two:
// DropDownsClosedBy decides from the message and the hover flags, and HideDropDown carries it out.
// A suspend broadcast clears the flag and an automatic resume sets it. On WM_DESTROY the workers
// are stopped before the quit message is posted.
std::atomic<bool> g_awake{true};

// The wheel closes these whatever their hover flags say. HideDropDown acts on them only when the
// current page is a mouse.
constexpr DropDownList kMouseLists[] = {DropDownList::RateOptions, DropDownList::StabilizationOptions,
                                        DropDownList::LodOptions, DropDownList::SleepOptions};

// The enumerator's value is the index into the flags, so the enum order and the flag array must
// stay in step. A nonzero flag is what lets a button press close the list.
bool HoverLeft(const DropDownHoverFlags& hover, DropDownList list) { return hover[static_cast<size_t>(list)] != 0; }

// The relays of the hook and game messages, by their place in the registration list; null
// where the main window has nothing to do.
using Relay = void (CMainWnd::*)(WParam, LParam);

// The secondary windows CloseChildWindows closes, in its order.
constexpr SecondaryWindow kClosedChildren[] = {SecondaryWindow::Settings, SecondaryWindow::MessageBox,
                                               SecondaryWindow::About,    SecondaryWindow::Pop,
                                               SecondaryWindow::ColourPalette, SecondaryWindow::Music};

// The edits whose value is taken when they lose the focus: "return" moves the focus away.
constexpr const wchar_t* kReturnCommitEdits[] = {
    L"DPI_value_edit",           L"DPI_y_value_edit",           L"X_Horizontal_Positioning_Edit",
    L"Y_Vertical_Positioning_Edit", L"Y_Upward_Displacement_Edit", L"Y_Downward_Displacement_Edit"};

// The sender is tested before its name is read, so a notification without a sender matches no
// name.
bool IsSender(const TNotifyUI& msg, const wchar_t* name) { return msg.pSender && msg.pSender->GetName() == name; }

}  // namespace

// The flag is atomic, so it can be read from any thread without a lock.
bool IsSystemAwake() { return g_awake.load(); }
void SetSystemAwake(bool awake) { g_awake.store(awake); }

// Only decides and touches no control. The result is in closing order, and a message not named in
// the switch gives an empty list.
std::vector<DropDownList> DropDownsClosedBy(uint32_t message, const DropDownHoverFlags& hover, bool languageListShown) {
    std::vector<DropDownList> out;
    switch (message) {
    case tolv::WM_LBUTTONDOWN:
        // The language list needs both conditions on a left press: it is on screen and its flag is
        // set.
        if (languageListShown && HoverLeft(hover, DropDownList::Language)) out.push_back(DropDownList::Language);
        for (DropDownList list : {DropDownList::MacroType, DropDownList::ConfigMenu}) {
            if (HoverLeft(hover, list)) out.push_back(list);
        }
        break;
    case tolv::WM_RBUTTONDOWN:
    case tolv::WM_MBUTTONDOWN:
        // A right or middle press goes by the flags alone, language list included. The index is
        // cast back to the enum, so DROP_DOWN_COUNT must cover exactly the enum's values.
        for (size_t i = 0; i < DROP_DOWN_COUNT; ++i) {
            if (hover[i]) out.push_back(static_cast<DropDownList>(i));
        }
        break;
    case tolv::WM_MOUSEWHEEL:
        // The hover flags play no part here: the wheel closes the four mouse lists, then the macro
        // type list and the config menu. The language list stays open.
        out.assign(std::begin(kMouseLists), std::end(kMouseLists));
        out.push_back(DropDownList::MacroType);
        out.push_back(DropDownList::ConfigMenu);
        break;
    default: break;
    }
    return out;
}

// Both comparisons are strict and both must hold: 2560 x 1440 gives 144 (150 percent), while 1920
// x 1200 and 2560 x 1080 give 96.
int ChooseDpiForMonitor(SIZE monitor) { return monitor.cx > 1920 && monitor.cy > 1200 ? 144 : 96; }

// Maps 0 to page @1 of main.cpl and 1 to page @0; another number starts nothing and returns false.
// True means only that rundll32 was started, not that the page opened.
bool StartControlPanel(int which) {
    const wchar_t* applet = nullptr;
    if (which == 0) applet = L"shell32.dll,Control_RunDLL main.cpl @1";
    else if (which == 1) applet = L"shell32.dll,Control_RunDLL main.cpl @0";
    if (!applet) return false;
    // The file name is appended directly, so GetSystemFolder has to return a path that ends in a
    // separator.
    const uint32_t status = tolv::StartProgram(tolv::GetSystemFolder() + L"rundll32.exe", {applet});
    if (status != 0) tolv::OutputDebugText(L"control panel not started: " + std::to_wstring(status));
    return status == 0;
}

// The number is captured by value because the detached thread outlives this call. The result of
// the start is dropped, so a failure shows only in the debug output.
void OpenControlPanelThread(int which) {
    // The UI thread does not wait for the start; the thread ends by itself.
    std::thread([which] { StartControlPanel(which); }).detach();
}

// wParam is a row of DeviceOptionTable; lParam 0 hides the matching entry of the device bar and 1
// shows it. Other lParam values change nothing.
void CMainWnd::OnDeviceLinkChanged(WParam wParam, LParam lParam) {
    // The index comes with the message, so it is checked before the table is read.
    if (wParam >= DEVICE_MODEL_COUNT) return;
    const DeviceOptionRow& row = DeviceOptionTable[wParam];
    auto* bar = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_select_layout"));
    if (!bar) return;
    bool anyShown = false;
    int match = -1;
    // The loop has no early exit: anyShown needs a look at every entry, including those without a
    // device page. If several entries match, the last one counts.
    for (int i = 0; i < bar->GetCount(); ++i) {
        auto* entry = dynamic_cast<CDeviceOptionUI*>(bar->GetItemAt(i));
        if (!entry) continue;
        anyShown = anyShown || entry->IsShown();
        const CQuandrelUSBDevice* page = entry->GetDevice();
        if (!page) continue;
        const HidDeviceId id = page->GetHidDeviceId();
        // All five fields must agree, so two models that share vendor and product id are still
        // told apart by kind, role or model index.
        if (id.VendorId == row.VendorId && id.ProductId == row.ProductId && id.DeviceKind == row.DeviceKind &&
            id.InterfaceRole == row.Variant && id.ModelIndex == row.ModelIndex) {
            match = i;
        }
    }
    if (match < 0) return;
    if (lParam == 0) {
        HideDeviceOption(match);
    } else if (lParam == 1) {
        auto* entry = dynamic_cast<CDeviceOptionUI*>(bar->GetItemAt(match));
        // match is set only for an item that passed the same cast, so entry is not null here. A
        // repeated link message for an entry already shown ends here.
        if (entry->IsShown()) return;
        // The last argument is true only when no entry of the bar was shown before this one.
        ShowDeviceOption(match, true, !anyShown);
        WriteLog("On2_4GDeviceLinkChaner link ");
    }
}

// The language list belongs to the main window and closes even with no device selected. The others
// are reached through the current page and are skipped without one.
void CMainWnd::HideDropDown(DropDownList list) {
    if (list == DropDownList::Language) {
        ShowLanguageList(false);
        return;
    }
    CQuandrelUSBDevice* page = GetCurrentDevice();
    if (!page) return;
    // Null for a page that is not a mouse, which turns the four mouse cases into no-ops.
    auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(page);
    switch (list) {
    case DropDownList::RateOptions:
        if (mouse) mouse->ShowRateOptionList(false, RECT());
        break;
    case DropDownList::StabilizationOptions:
        if (mouse) mouse->ShowStabilizationOptionList(false, RECT());
        break;
    case DropDownList::LodOptions:
        if (mouse) mouse->ShowLodOptionList(false, RECT());
        break;
    case DropDownList::SleepOptions:
        if (mouse) mouse->ShowSleepOptionList(false, RECT());
        break;
    case DropDownList::MacroType:
        if (CMacroControlUI* macros = CurrentMacroPanel()) macros->ShowMacroTypeList(false);
        break;
    case DropDownList::ConfigMenu:
        if (CConfigControlUI* config = page->GetConfigControlItem()) config->ShowOperationMenu(false, RECT());
        break;
    case DropDownList::Language: break;
    }
}

// The set of lists is worked out completely before the first is hidden, so a hover flag that
// changes during the hiding cannot alter it.
void CMainWnd::CloseDropDowns(UINT uMsg) {
    const bool languageShown = m_pLanguageListLayout && m_pLanguageListLayout->IsVisible();
    for (DropDownList list : DropDownsClosedBy(uMsg, m_dropDownHover, languageShown)) HideDropDown(list);
}

// Dispatches by the type string, then hands the notification to the base class as well, even when
// a handler here has taken it. Only the two click_wp types stop short of that.
void CMainWnd::Notify(TNotifyUI& msg) {
    // Timer notifications recur, so they are kept out of the debug output.
    if (msg.sType != L"timer") {
        tolv::OutputDebugText(msg.sType);
        tolv::OutputDebugText(msg.pSender ? msg.pSender->GetName() : CDuiString());
    }
    const CDuiString& type = msg.sType;
    if (type == L"windowinit") {
        // Controls other than the root may send this type too; only the root's counts as the
        // window being ready.
        if (msg.pSender == m_pm.GetRoot()) OnWindowInit();
    } else if (type == L"windowsize") OnWindowSize(msg);
    else if (type == L"colorchanged") OnColorChanged(msg);
    else if (type == L"click") OnClick(msg);
    else if (type == L"selectchanged") OnSelectChanged(msg);
    else if (type == L"valuechanged") OnValueChanged(msg);
    else if (type == L"movevaluechanged") OnMoveValueChanged(msg);
    else if (type == L"itemselect") OnItemSelect(msg);
    else if (type == L"itemclick") OnItemClick(msg);
    else if (type == L"textchanged") OnTextChanged(msg);
    else if (type == L"killfocus") OnKillFocus(msg);
    else if (type == L"click_select_end") OnSelectEnd(msg);
    else if (type == L"msleave" || type == L"msenter") {
        const bool leave = type == L"msleave";
        if (leave) OnControlMouseLeave(msg);
        else OnControlMouseEnter(msg);
        // The macro name edit covers its row: the row sees the pointer come and go too.
        if (IsSender(msg, L"macro_name_edit") && msg.pSender->GetParent()) {
            TEventUI event;
            event.Type = leave ? UIEVENT_MOUSELEAVE : UIEVENT_MOUSEENTER;
            event.pSender = msg.pSender->GetParent();
            event.ptMouse = msg.ptMouse;
            event.wParam = msg.wParam;
            event.lParam = msg.lParam;
            // The copied event keeps the pointer position and parameters of the original but gets
            // a fresh time stamp.
            event.dwTimestamp = tolv::GetTickCount();
            msg.pSender->GetParent()->Event(event);
        }
    } else if (type == L"return") {
        for (const wchar_t* name : kReturnCommitEdits) {
            if (IsSender(msg, name)) {
                // Losing the focus raises the edit's killfocus, and OnKillFocus then sees it as if
                // the user had clicked elsewhere.
                if (m_pSetBtn) m_pSetBtn->SetFocus();
                break;
            }
        }
    } else if (type == L"click_wpremove" || type == L"click_wpedit") {
        return;
    }
    WindowImplBase::Notify(msg);
}

// Win32 timers repeat until killed, so each case kills its timer before acting. That makes it
// one-shot and keeps it from firing again if the action runs its own message loop, as a menu does.
LResult CMainWnd::OnTimer(UINT, WParam wParam, LParam lParam, bool& bHandled) {
    bHandled = false;
    // Control timers carry their owner and belong to the kit.
    if (lParam != 0) return 0;
    const unsigned id = static_cast<unsigned>(wParam);
    switch (id) {
    case TIMER_ID_TRAY_MENU: tolv::KillTimer(GetHWND(), id), ShowTrayMenu(); break;
    case TIMER_ID_PROFILE_APPLY: tolv::KillTimer(GetHWND(), id), ApplySelectedProfile(); break;
    case TIMER_ID_GAME_LIGHT_RESTORE: tolv::KillTimer(GetHWND(), id), RestoreLightAfterGameEvent(); break;
    case TIMER_ID_REGISTRY_SYNC:
        // Killed during the work and armed again afterwards: the period counts from the end of
        // FollowRegistry, so a slow run cannot overlap the next.
        tolv::KillTimer(GetHWND(), id);
        FollowRegistry();
        tolv::SetTimer(GetHWND(), TIMER_ID_REGISTRY_SYNC, REGISTRY_SYNC_PERIOD_MS);
        break;
    case TIMER_ID_MODIFY_TIP_HIDE: tolv::KillTimer(GetHWND(), id), ShowModifyTip(0); break;
    case TIMER_ID_FIRMWARE_CHECK: tolv::KillTimer(GetHWND(), id), CheckFirmwareUpdate(); break;
    default: break;
    }
    return 0;
}

// Each call starts again from the base size at 96, so repeated display changes do not build on the
// size left by the last one. Centring comes after the final DPI is set.
void CMainWnd::ChooseWindowDpi() {
    // Read before the window is moved and used in the last step, so a hidden window is not brought
    // up by a display change.
    const bool shown = IsWindowVisible() && !IsIconic();
    // One screen here: the nearest monitor is the screen the windows are placed on.
    m_nWindowDpi = ChooseDpiForMonitor(CPaintManagerUI::GetScreenSize());
    CPaintManagerUI::SetAllDPI(96);
    MoveWindow({0, 0, MAIN_WINDOW_WIDTH, MAIN_WINDOW_HEIGHT});
    CPaintManagerUI::SetAllDPI(m_nWindowDpi);
    CenterWindow();
    ShowWindow(shown, false);
}

// Shows the hint exactly when no shown device is found, then lifts the pause on power polling for
// the matching pages of the bar, whether their entries are shown or not.
void CMainWnd::UpdateNoDeviceHint() {
    if (CControlUI* hint = m_pm.FindControl(L"No_device_Link")) hint->SetVisible(!FindFirstShownDevice(nullptr, nullptr));
    auto* bar = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_select_layout"));
    if (!bar) return;
    for (int i = 0; i < bar->GetCount(); ++i) {
        auto* entry = dynamic_cast<CDeviceOptionUI*>(bar->GetItemAt(i));
        CQuandrelUSBDevice* page = entry ? entry->GetDevice() : nullptr;
        if (!page) continue;
        const int kind = page->GetDeviceKind();
        // Mice and keyboards, by cable or through their receiver.
        if (kind == DEVICE_KIND_KEYBOARD || kind == DEVICE_KIND_MOUSE || kind == DEVICE_KIND_MOUSE_RECEIVER ||
            kind == DEVICE_KIND_KEYBOARD_RECEIVER) {
            page->PausePowerPolling(false);
        }
    }
}

// SendMessage returns only after the window has handled WM_CLOSE, so the windows close one by one
// and before the caller goes on. The handle is checked with IsWindow because it may outlive its
// window.
void CMainWnd::CloseChildWindows() {
    for (SecondaryWindow which : kClosedChildren) {
        const tolv::Hwnd hwnd = GetSecondaryWindow(which);
        if (hwnd != tolv::kNullHwnd && tolv::IsWindow(hwnd)) tolv::SendMessage(hwnd, tolv::WM_CLOSE, 0, 0);
    }
}

void CMainWnd::StopWorkerThreads() {
    // Hidden first, since the waits below can take up to WORKER_STOP_WAIT_MS for each running
    // worker.
    ShowWindow(false);
    // All stop events are set before the first wait, so the workers wind down side by side rather
    // than one after another.
    for (auto& w : m_workers) {
        if (w) w->StopEvent().Set();
    }
    for (size_t slot = 0; slot < WORKER_SLOT_COUNT; ++slot) {
        std::unique_ptr<tolv::WorkerThread>& w = m_workers[slot];
        if (!w) continue;
        if (w->Running()) {
            // A worker may be inside a send to this thread: keep handling what it sends.
            const bool ended =
                tolv::WaitServicingMessages(w->FinishedEvent(), WORKER_STOP_WAIT_MS) == tolv::WaitResult::Signalled;
            tolv::OutputDebugText(ended ? L"所有对象处于激发状态\n" : L"所有对象处于非激发状态，超时\n");
        }
        // A thread that has not ended keeps its slot (events and context with it) and is
        // joined when the window is deleted.
        if (w->Stop(0)) {
            // The worker object goes before its context is cleared, and only once its thread has
            // ended, because the thread may use the context until then.
            w.reset();
            m_contexts[slot] = {this, nullptr};
        }
    }
    CloseAudioCapture();
}

void CMainWnd::RestoreAndRaise() {
    // Restoring comes first so that a minimised window has its normal size back before it is shown
    // and raised.
    SendMessage(tolv::WM_SYSCOMMAND, tolv::SC_RESTORE, 0);
    ShowWindow(true);
    // Brought above the others for a moment, then back among them: the desktop raises it.
    BringWindowToFront(GetHWND());
}

// bHandled becomes true only for WM_DESTROY and WM_MENUCLICK; everything else stays open to
// further handling, even when it was acted on here.
LResult CMainWnd::HandleCustomMessage(UINT uMsg, WParam wParam, LParam lParam, bool& bHandled) {
    bHandled = false;
    const RegisteredMessageIds& ids = RegisteredIds();
    // Activation, pointer and program messages: served even while the system sleeps.
    if (uMsg == tolv::WM_ACTIVATE) {
        const int on = wParam != 0 ? 1 : 0;
        m_nWindowActive = on;
        m_nWindowHover = on;
        SetWindowActiveAll(m_nWindowHover);
    }
    if (uMsg == tolv::WM_MOUSELEAVE) {
        tolv::OutputDebugText(L"鼠标移出");
        // While the window is active the hover state stays at 1, so the pointer matters only for
        // an inactive window.
        if (!m_nWindowActive) {
            m_nWindowHover = 0;
            SetWindowActiveAll(0);
        }
    }
    if (uMsg == tolv::WM_MOUSEHOVER) {
        tolv::OutputDebugText(L"鼠标移入");
        if (!m_nWindowActive) {
            m_nWindowHover = 1;
            SetWindowActiveAll(1);
        }
    }
    if (uMsg == tolv::WM_LBUTTONDOWN) {
        auto* bar = dynamic_cast<CContainerUI*>(m_pm.FindControl(L"device_select_layout"));
        // With an empty device bar a left press ends here: no drop-down is closed and nothing
        // below runs.
        if (!bar || bar->GetCount() == 0) return 0;
        CloseDropDowns(uMsg);
    }
    if (uMsg == tolv::WM_RBUTTONDOWN || uMsg == tolv::WM_MBUTTONDOWN) CloseDropDowns(uMsg);
    if (uMsg == tolv::WM_MOUSEWHEEL) {
        // Moving the focus away makes an edit being typed in give up its focus, so its value is
        // taken before the wheel closes the lists.
        if (m_pSetBtn) m_pSetBtn->SetFocus();
        CloseDropDowns(uMsg);
    }

    // Registered ids are known only at run time, hence a chain of ifs instead of cases. An id of 0
    // means the registration failed, and the test keeps it from matching message 0.
    if (ids.brand != 0 && uMsg == ids.brand) {
        wchar_t text[96];
        std::swprintf(text, std::size(text), L"软件标示 %u，%zxd%zxd", uMsg, static_cast<size_t>(wParam),
                      static_cast<size_t>(lParam));
        tolv::OutputDebugText(text);
        WriteLog("WM_APPACTIVE");
        RestoreAndRaise();
    } else if (ids.WM_UPDATER_STATUS_MSG != 0 && uMsg == ids.WM_UPDATER_STATUS_MSG) {
        const tolv::Hwnd update = GetSecondaryWindow(SecondaryWindow::Update);
        // Posted rather than sent, so this thread does not wait for the update window.
        if (update != tolv::kNullHwnd && tolv::IsWindow(update)) tolv::PostMessage(update, uMsg, wParam, lParam);
    } else if (ids.WM_LIGHT_CONTROL_MSG != 0 && uMsg == ids.WM_LIGHT_CONTROL_MSG) {
        if (wParam == 1) OnLightControlRequest(lParam);
    } else if (ids.WM_MODEL_TABLE_REQUEST_MSG != 0 && uMsg == ids.WM_MODEL_TABLE_REQUEST_MSG) {
        ReplyToWorkTool();
    } else if (uMsg == tolv::WM_DESTROY) {
        tolv::OutputDebugText(L"退出测试");
        // The workers may still send to this window, so they are stopped before the quit message
        // ends the loop.
        StopWorkerThreads();
        tolv::PostQuitMessage(0);
        bHandled = true;
        return 0;
    } else if (uMsg == tolv::WM_POWERBROADCAST) {
        if (wParam == PBT_APMRESUMEAUTOMATIC) {
            SetSystemAwake(true);
            SetLightControlAll(m_nLightControl);
        } else if (wParam == PBT_APMSUSPEND) {
            SetSystemAwake(false);
            SetLightControlAll(0);
        }
    }

    // While the system sleeps this method does nothing with hook and game messages, timers, device
    // arrivals and the rest of the switch. A timer left unkilled keeps firing, so its action can
    // still follow after the resume.
    if (!IsSystemAwake()) return 0;

    // Position i belongs to name i of the registration list, so a name inserted there needs an
    // entry inserted here at the same place. Too many entries do not compile; missing ones at the
    // end become null. Places 19 to 22 share OnGameEvent.
    static constexpr Relay kRelays[HOOK_AND_GAME_MESSAGE_NAMES.size()] = {
        &CMainWnd::OnHookSingleKey,       nullptr, &CMainWnd::OnHookKbMacro, &CMainWnd::OnHookMsMacro,
        &CMainWnd::OnHookKbMacroSingle,   &CMainWnd::OnHookKbMacroPrevious,  &CMainWnd::OnHookKbMacroLater,
        nullptr, nullptr, nullptr, nullptr,
        &CMainWnd::OnHookMsMacroSingle,   &CMainWnd::OnHookMsMacroPrevious,  &CMainWnd::OnHookMsMacroLater,
        nullptr, nullptr, nullptr, nullptr, nullptr,
        &CMainWnd::OnGameEvent,           &CMainWnd::OnGameEvent,            &CMainWnd::OnGameEvent,
        &CMainWnd::OnGameEvent,
    };
    const auto& hookIds = HookAndGameMessageIds();
    for (size_t i = 0; i < hookIds.size(); ++i) {
        // An id of 0 was not registered and is passed over.
        if (hookIds[i] == 0 || hookIds[i] != uMsg) continue;
        if (i == 3) tolv::OutputDebugText(L"WM_HOOK_KEY_MSMACRO");
        if (kRelays[i]) (this->*kRelays[i])(wParam, lParam);
        break;
    }

    switch (uMsg) {
    case WM_SHOW_SETTING_PROGRESS:
        if (CControlUI* progress = m_pm.FindControl(L"setting_progress")) progress->SetVisible(true);
        break;
    case tolv::WM_DPICHANGED:
        // The low word holds the new DPI: 0x00900090 & 0xFFFF is 0x90, which is 144. The assets
        // are reset after this so that they follow the new value.
        m_pm.SetDPI(static_cast<int>(wParam & 0xFFFF));
        m_pm.ResetDPIAssets();
        CenterWindow();
        if (m_pm.GetRoot()) m_pm.GetRoot()->NeedUpdate();
        tolv::OutputDebugText(L"界面 DPI 发生变化");
        break;
    // The structure and its data are valid only while this message is being handled, so the
    // payload is copied into members before it is processed.
    case tolv::WM_COPYDATA: {
        // From outside: an empty payload, or one that claims bytes it does not carry, is
        // dropped; a long one is cut to the buffer.
        const auto* cds = reinterpret_cast<const tolv::CopyDataStruct*>(lParam);
        if (!cds) break;
        if (cds->dwData == COPYDATA_AUDIO_SPECTRUM) {
            if (CopyDataPayload(cds, std::as_writable_bytes(std::span(m_spectrum))) > 0) ProcessAudioSpectrum();
        } else if (cds->dwData == COPYDATA_AUDIO_EXTRA) {
            if (CopyDataPayload(cds, std::as_writable_bytes(std::span(m_extraValues))) > 0) ForwardAudioHelperValues();
        }
        break;
    }
    case tolv::WM_DISPLAYCHANGE:
        tolv::OutputDebugText(L"显示器分辨率发生变化");
        m_nDisplayChanged = 1;
        ChooseWindowDpi();
        break;
    case tolv::WM_TIMER: OnTimer(uMsg, wParam, lParam, bHandled); return 0;
    case UIMSG_TRAYICON: OnTrayIconMessage(wParam, lParam); break;
    case WM_HOOK_CONTROL:
        // 0 removes the hooks and 1 installs them; other values are ignored.
        if (wParam == 0) RemoveHooks();
        else if (wParam == 1) InstallHooks();
        break;
    case WM_MENUCLICK: {
        // Only a ticket of a menu this program opened stands for a command; anything else
        // someone posted is dropped.
        const std::optional<MenuCmd> cmd = TakeMenuCommand(wParam);
        if (cmd) {
            if (cmd->szName == L"exit") {
                // The secondary windows are closed before the main window starts its own closing.
                CloseChildWindows();
                Close(0);
            } else {
                OnMenuCommand(cmd->szName);
            }
        }
        // Marked handled even when the ticket was not accepted.
        bHandled = true;
        return 0;
    }
    case WM_LANGUAGE_CHANGED: OnLanguageChanged(wParam); break;
    case WM_DEVICE_ARRIVED: OnDeviceArrived(wParam, lParam); break;
    case WM_DEVICE_REMOVED: OnDeviceRemoved(wParam, lParam); break;
    case WM_OPEN_SETTINGS_WND: OpenSettingsWindow(1); break;
    case WM_CLEAR_UPDATE_BADGE:
        if (m_pSetBtn) m_pSetBtn->SetForeImage(L"");
        break;
    case WM_DEVICE_LINK_CHANGED: OnDeviceLinkChanged(wParam, lParam); break;
    case WM_DEVICE_CONNECTED:
        ShowFirmwareInfo(static_cast<int>(wParam));
        // Setting the same timer id again restarts the delay, so several connections in quick
        // succession end in one firmware check.
        tolv::SetTimer(GetHWND(), TIMER_ID_FIRMWARE_CHECK, FIRMWARE_CHECK_DELAY_MS);
        break;
    case WM_DEVICE_SETTINGS_WRITTEN: ShowModifyTip(static_cast<int>(wParam)); break;
    case WM_DEVICE_IO_ENABLE:
        if (CQuandrelUSBDevice* page = GetCurrentDevice()) page->GetCommandChannel().SetIoEnabled(wParam != 0);
        break;
    default: break;
    }
    return 0;
}

// Switches the macro hook mode off and removes the tray icon, which would otherwise linger in the
// tray until the pointer passes over it. bHandled stays false so that WM_DESTROY can be handled
// further.
LResult CMainWnd::OnDestroy(UINT, WParam, LParam, bool& bHandled) {
    SetHookMode(HOOK_MODE_KBMACRO, false, false, false);
    m_trayIcon.DeleteTrayIcon();
    tolv::PostQuitMessage(0);
    bHandled = false;
    return 0;
}

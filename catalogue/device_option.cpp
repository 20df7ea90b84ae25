/*
 * Presents one catalogued model in the device bar and drives its device page from UI timers.
 * SetDevice ties entry and page to each other, and StartConnectTimer begins the cycle. DoEvent
 * hands timer ticks to OnDeviceTimer, which kills the timer and runs one step; the step arms
 * whatever has to follow, so light frames, battery polling and the receiver watch run as chains of
 * one-shot timers. Those chains end once the page's command channel is no longer open. Child
 * controls are looked up by name, and a missing one turns the call into a no-op or a default
 * result.
 */
#include "catalogue/device_option.h"

#include <optional>
#include <string_view>

#include "core/quandrel_usb_device.h"
#include "platform/ui/paint_manager.h"
#include "platform/winmsg/message_loop.h"

using tolv::ui::CControlUI;
using tolv::ui::CDuiString;
using tolv::ui::COptionUI;

namespace {

constexpr const wchar_t* kIconFolder = L"common/device_ico/";
constexpr const wchar_t* kUnknownIcon = L"unknow";

// The icon base of a kind and sub-kind; none when the kind keeps its images (a mouse pad of
// another sub-kind).
std::optional<CDuiString> IconBase(int kind, int subKind) {
    struct Row {
        int kind;
        int subKind;  // -1: any
        const wchar_t* base;
    };
    static constexpr Row kRows[] = {
        {1, -1, L"kb"}, {2, -1, L"ms"}, {3, 0, L"hard_mp"}, {3, 1, L"soft_mp"},
        {4, -1, L"hd"}, {7, -1, L"hd"}, {5, -1, L"hub"},
    };
    for (const Row& row : kRows) {
        // The first matching row wins. Kind 3 with sub-kind 1 gives soft_mp, and kind 1 gives kb
        // whatever its sub-kind.
        if (row.kind == kind && (row.subKind < 0 || row.subKind == subKind)) return CDuiString(row.base);
    }
    // Kind 3 with, say, sub-kind 2 matches no row and returns nothing, so the caller leaves the
    // images alone; an unlisted kind such as 6 falls through to the unknown icon.
    if (kind == 3) return std::nullopt;
    return CDuiString(kUnknownIcon);
}

// The base kb with the suffix _device_normal.png gives common/device_ico/kb_device_normal.png.
CDuiString IconPath(const CDuiString& base, const wchar_t* suffix) { return kIconFolder + base + suffix; }

}  // namespace

// Fills all four paths at once because ShowSynchroOption may run before SetDeviceInfo, as it does
// when a page is created, and would otherwise set empty images.
CDeviceOptionUI::CDeviceOptionUI() {
    const CDuiString base = kUnknownIcon;
    m_sIcons[SynchroSelected] = IconPath(base, L"_device_synchro_selected.png");
    m_sIcons[SynchroNormal] = IconPath(base, L"_device_synchro_normal.png");
    m_sIcons[Selected] = IconPath(base, L"_device_selected.png");
    m_sIcons[Normal] = IconPath(base, L"_device_normal.png");
}

// Unbinding clears the page's pointer back to this entry and its refresh target, so neither
// outlives the entry.
CDeviceOptionUI::~CDeviceOptionUI() { SetDevice(nullptr); }

CControlUI* CDeviceOptionUI::CreateControl() { return new CDeviceOptionUI; }

const CDuiString& CDeviceOptionUI::GetIconPath(int which) const {
    static const CDuiString kNone;
    return which >= 0 && which < IconCount ? m_sIcons[which] : kNone;
}

void CDeviceOptionUI::SetManager(tolv::ui::CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // The base call goes first, since PassRefreshTarget reads the manager back through GetManager.
    CHorizontalLayoutUI::SetManager(pManager, pParent, bInit);
    PassRefreshTarget();
}

// Runs from both SetManager and SetDevice, so page and manager may come in either order. Without a
// manager the page gets a null window, and no refresh is aimed at an old one.
void CDeviceOptionUI::PassRefreshTarget() {
    if (!m_pDevice) return;
    if (GetManager()) m_pDevice->SetRefreshTarget(GetManager()->GetPaintWindow(), GetTimerOwner());
    else m_pDevice->SetRefreshTarget(tolv::kNullHwnd, 0);
}

CDuiString CDeviceOptionUI::GetClass() const { return L"DeviceOption"; }

void* CDeviceOptionUI::GetInterface(const wchar_t* pstrName) { return CHorizontalLayoutUI::GetInterface(pstrName); }

bool CDeviceOptionUI::Activate() {
    if (!CHorizontalLayoutUI::Activate()) return false;
    if (GetManager()) GetManager()->SendNotify(this, L"selectchanged");
    return true;
}

void CDeviceOptionUI::DoEvent(tolv::ui::TEventUI& event) {
    if (event.Type == tolv::ui::UIEVENT_TIMER) OnDeviceTimer(unsigned(event.wParam));
    CHorizontalLayoutUI::DoEvent(event);
}

void CDeviceOptionUI::SetVisible(bool visible) {
    // The entry's own flag, read through IsShown when the main window looks for shown devices; it
    // starts at 1 until the first call.
    m_nShown = visible ? 1 : 0;
    CHorizontalLayoutUI::SetVisible(visible);
}

COptionUI* CDeviceOptionUI::Option() { return tolv::ui::FindKeptDescendant(*this, m_pOption, L"device_select"); }

COptionUI* CDeviceOptionUI::SynchroOption() {
    return tolv::ui::FindKeptDescendant(*this, m_pSynchroOption, L"synchro_device_select");
}

void CDeviceOptionUI::SetDeviceInfo(const DeviceOptionParam& param) {
    // Stored before the child lookup, so the getters answer correctly even when the option control
    // is missing.
    m_nKind = param.Kind;
    m_nSubKind = param.SubKind;
    m_sNameKey = param.NameKey;
    COptionUI* option = Option();
    if (!option) return;
    if (const auto base = IconBase(param.Kind, param.SubKind)) {
        const CDuiString normal = IconPath(*base, L"_device_normal.png");
        const CDuiString selected = IconPath(*base, L"_device_selected.png");
        option->SetNormalImage(normal);
        option->SetDisabledImage(normal);
        option->SetSelectedImage(selected);
        if (param.Kind == 1 || param.Kind == 2) option->SetHotImage(selected);
        m_sIcons[SynchroSelected] = IconPath(*base, L"_device_synchro_selected.png");
        m_sIcons[SynchroNormal] = IconPath(*base, L"_device_synchro_normal.png");
        m_sIcons[Selected] = selected;
        m_sIcons[Normal] = normal;
    }
    option->SetToolTip(param.ToolTipKey);
}

void CDeviceOptionUI::ShowSynchroOption(bool show) {
    COptionUI* synchro = SynchroOption();
    if (synchro) synchro->SetVisible(show);
    COptionUI* option = Option();
    if (!option) return;
    // While the synchro option is selected, the main option wears the synchro pair of icons;
    // otherwise, or with no synchro option, it wears the plain pair.
    const bool synchroSelected = synchro && synchro->IsSelected();
    option->SetNormalImage(m_sIcons[synchroSelected ? SynchroNormal : Normal]);
    option->SetSelectedImage(m_sIcons[synchroSelected ? SynchroSelected : Selected]);
}

bool CDeviceOptionUI::IsSynchroSelected() {
    COptionUI* synchro = SynchroOption();
    return synchro && synchro->IsSelected();
}

bool CDeviceOptionUI::IsSelected() {
    COptionUI* option = Option();
    return option && option->IsSelected();
}

void CDeviceOptionUI::SetSelected(bool select) {
    if (COptionUI* option = Option()) option->Selected(select, true);
}

void CDeviceOptionUI::SetOptionGroup(const CDuiString& group) {
    if (COptionUI* option = Option()) option->SetGroup(group);
}

void CDeviceOptionUI::SetDeviceName(const CDuiString& text) {
    if (CControlUI* name = tolv::ui::FindKeptDescendant(*this, m_pName, L"device_select_name")) name->SetText(text);
}

void CDeviceOptionUI::BindDeviceTab(const wchar_t* layoutName, int index) {
    COptionUI* option = Option();
    if (!option) return;
    option->BindTabLayoutName(layoutName ? layoutName : L"");
    option->BindTabIndex(index);
}

int CDeviceOptionUI::GetDeviceTabIndex() {
    COptionUI* option = Option();
    return option ? option->GetBindTabLayoutIndex() : -1;
}

CDuiString CDeviceOptionUI::GetDeviceTabName() {
    COptionUI* option = Option();
    return option ? option->GetBindTabLayoutName() : CDuiString();
}

void CDeviceOptionUI::BindPowerTab(const wchar_t* name, int index) {
    if (!name) return;
    m_sPowerTabName = name;
    // A negative index stores the name but keeps the earlier index, so a call cannot reset it to
    // -1.
    if (index >= 0) m_nPowerTabIndex = index;
}

void CDeviceOptionUI::SetDevice(CQuandrelUSBDevice* page) {
    // The old page is released only if it still names this entry; one that another entry has taken
    // over keeps its new binding.
    if (m_pDevice && m_pDevice != page && m_pDevice->GetDeviceOption() == this) {
        m_pDevice->SetDeviceOption(nullptr);
        m_pDevice->SetRefreshTarget(tolv::kNullHwnd, 0);
    }
    m_pDevice = page;
    if (!page) return;
    page->SetDeviceOption(this);
    PassRefreshTarget();
}

void CDeviceOptionUI::Arm(unsigned id, unsigned ms) {
    if (GetManager()) GetManager()->SetTimer(this, id, ms);
}

void CDeviceOptionUI::Kill(unsigned id) {
    if (GetManager()) GetManager()->KillTimer(this, id);
}

void CDeviceOptionUI::StartConnectTimer() { Arm(TIMER_ID_DEVICE_CONNECT, CONNECT_DELAY_MS); }

void CDeviceOptionUI::StartReceiverCheck(unsigned periodMs) {
    // A closed channel arms nothing, which is how the receiver watch stops after a disconnect.
    if (m_pDevice && m_pDevice->GetCommandChannel().IsOpened()) Arm(TIMER_ID_RECEIVER_CHECK, periodMs);
}

// Needs a bound page, which OnDeviceTimer checks before any step runs. The message is sent, not
// posted, so the handler has finished when this returns.
void CDeviceOptionUI::SendLinkChanged(int online) {
    tolv::SendMessage(m_pDevice->GetMainWindow(), WM_DEVICE_LINK_CHANGED, tolv::WParam(m_pDevice->GetModelIndex()),
                      tolv::LParam(online));
}

void CDeviceOptionUI::OnDeviceTimer(unsigned id) {
    if (!m_pDevice) {
        // A timer left running by a page that went away would fire for ever.
        Kill(id);
        return;
    }
    // The kill has to come before the step: OnConnect may arm its own timer again for an offline
    // retry, and a later kill would cancel that.
    switch (id) {
        case TIMER_ID_LIGHT_FRAME:
            Kill(id);
            OnLightFrame();
            break;
        case TIMER_ID_DEVICE_CONNECT:
            Kill(id);
            OnConnect();
            break;
        case TIMER_ID_DEVICE_REFRESH:
            Kill(id);
            m_pDevice->RefreshFromDevice();
            break;
        case TIMER_ID_RESERVED_1003:
            Kill(id);
            m_pDevice->OnTimer1003();
            break;
        case TIMER_ID_RESERVED_1004:
            Kill(id);
            m_pDevice->OnTimer1004();
            break;
        case TIMER_ID_POWER_POLL:
            Kill(id);
            m_pDevice->PollPowerStatus();
            // Polling ends with the model's battery indicator or with the link.
            if (m_pDevice->GetShowPower() && m_pDevice->GetCommandChannel().IsOpened()) {
                Arm(TIMER_ID_POWER_POLL, POWER_POLL_MS);
            }
            break;
        case TIMER_ID_RECEIVER_CHECK:
            Kill(id);
            OnReceiverCheck();
            break;
        default:
            break;
    }
}

void CDeviceOptionUI::OnLightFrame() {
    m_pDevice->RenderLights();
    m_pRepaintControl = m_pDevice->GetSelectPanel();
    // Lights are rendered on every tick, but the panel is repainted only while this entry is
    // selected and the window is active.
    if (m_pRepaintControl && IsSelected() && m_pDevice->IsWindowActive()) m_pRepaintControl->Invalidate();
    const CUsbHidComm& channel = m_pDevice->GetCommandChannel();
    if (channel.IsOpened()) {
        // The next frame comes after 50 ms on a receiver and 10 ms on the cable, so at most about
        // 20 against 100 frames a second.
        Arm(TIMER_ID_LIGHT_FRAME, channel.IsReceiverMode() ? LIGHT_FRAME_RECEIVER_MS : LIGHT_FRAME_WIRED_MS);
    }
}

void CDeviceOptionUI::OnConnect() {
    const CUsbHidComm& channel = m_pDevice->GetCommandChannel();
    // The device went away (or never opened) before the tick: there is nothing to read, and
    // its next arrival arms the connect timer again.
    if (!channel.IsOpened()) return;
    if (channel.IsReceiverMode() && channel.IsOpened()) {
        if (!m_pDevice->IsWirelessOnline()) {
            m_nOnline = 0;
            // Hides the entry and reports the loss only on the change from shown to hidden; the
            // retries every 3000 ms then stay silent.
            if (m_nShown) {
                SetVisible(false);
                SendLinkChanged(0);
            }
            Arm(TIMER_ID_DEVICE_CONNECT, OFFLINE_RETRY_MS);
            return;
        }
        SendLinkChanged(1);
        m_nOnline = 1;
    }
    // The page handles the connection before the light and power timers start working on it.
    m_pDevice->OnDeviceConnected();
    Arm(TIMER_ID_LIGHT_FRAME, FIRST_LIGHT_FRAME_MS);
    if (m_pDevice->GetShowPower() && channel.IsOpened()) Arm(TIMER_ID_POWER_POLL, FIRST_POWER_POLL_MS);
    if (channel.IsReceiverMode()) StartReceiverCheck(FIRST_RECEIVER_CHECK_MS);
}

void CDeviceOptionUI::OnReceiverCheck() {
    const CUsbHidComm& channel = m_pDevice->GetCommandChannel();
    if (!channel.IsReceiverMode()) return;  // on the wired link the watch ends
    if (m_pDevice->IsWirelessOnline()) {
        // Only a change from offline to online runs the connection step again. SwitchLinkMode sets
        // the flag to 0 to force this on the first check after moving to the receiver.
        if (m_nOnline == 0) m_pDevice->OnDeviceConnected();
        m_nOnline = 1;
        // An entry that is hidden although its device answers is reported as online again, and its
        // battery is polled at once.
        if (!m_nShown) {
            SendLinkChanged(1);
            if (m_pDevice->GetShowPower()) m_pDevice->PollPowerStatus();
        }
    } else {
        m_nOnline = 0;
        if (m_nShown) SendLinkChanged(0);
    }
    StartReceiverCheck(RECEIVER_CHECK_MS);
}

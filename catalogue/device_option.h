#pragma once
// The entry of one catalogued model in the device bar: the option the user clicks to bring the
// model's page to the front, its icon and name, the tab pages that belong to the model, and the
// timers that drive the device page on the UI thread (light frames, the connection sequence,
// the re-read after a listening code, battery polling and the receiver's online watch).
#include <cstdint>

#include "app/window_messages.h"
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/winmsg/messages.h"

class CQuandrelUSBDevice;

inline constexpr unsigned TIMER_ID_LIGHT_FRAME = 1000;
inline constexpr unsigned TIMER_ID_DEVICE_CONNECT = 1001;
inline constexpr unsigned TIMER_ID_DEVICE_REFRESH = 1002;
inline constexpr unsigned TIMER_ID_RESERVED_1003 = 1003;
inline constexpr unsigned TIMER_ID_RESERVED_1004 = 1004;
inline constexpr unsigned TIMER_ID_POWER_POLL = 1005;
inline constexpr unsigned TIMER_ID_RECEIVER_CHECK = 1007;

// Periods of the device timers, ms.
inline constexpr unsigned CONNECT_DELAY_MS = 500;
inline constexpr unsigned OFFLINE_RETRY_MS = 3000;
inline constexpr unsigned FIRST_LIGHT_FRAME_MS = 5;
inline constexpr unsigned LIGHT_FRAME_WIRED_MS = 10;
inline constexpr unsigned LIGHT_FRAME_RECEIVER_MS = 50;
inline constexpr unsigned FIRST_POWER_POLL_MS = 50;
inline constexpr unsigned POWER_POLL_MS = 5000;
inline constexpr unsigned FIRST_RECEIVER_CHECK_MS = 2000;
inline constexpr unsigned RECEIVER_CHECK_MS = 3000;

struct DeviceOptionParam {
    int Kind = 0;
    int SubKind = 0;
    tolv::ui::CDuiString NameKey;
    tolv::ui::CDuiString ToolTipKey;
};

class CDeviceOptionUI : public tolv::ui::CHorizontalLayoutUI {
public:
    CDeviceOptionUI();
    ~CDeviceOptionUI() override;
    static tolv::ui::CControlUI* CreateControl();

    tolv::ui::CDuiString GetClass() const override;  // "DeviceOption"
    void* GetInterface(const wchar_t* pstrName) override;
    // The layout's activation, then "selectchanged" when the entry has a paint manager.
    bool Activate() override;
    // A timer event runs the timer pump, then the layout's own handling.
    void DoEvent(tolv::ui::TEventUI& event) override;
    // Records the shown flag, then the container's visibility.
    void SetVisible(bool visible = true) override;
    // Tells the page where its listening threads' refresh requests go.
    void SetManager(tolv::ui::CPaintManagerUI* pManager, tolv::ui::CControlUI* pParent, bool bInit = true) override;
    int IsShown() const { return m_nShown; }

    // Stores kind, sub-kind and name key, sets the icons of the kind and the tooltip of
    // "device_select"; stores only when "device_select" is missing.
    void SetDeviceInfo(const DeviceOptionParam& param);
    int GetDeviceKind() const { return m_nKind; }
    int GetDeviceSubKind() const { return m_nSubKind; }
    const tolv::ui::CDuiString& GetNameKey() const { return m_sNameKey; }
    // The four remembered icon paths: synchro selected, synchro normal, selected, normal;
    // empty for any other number.
    const tolv::ui::CDuiString& GetIconPath(int which) const;

    void ShowSynchroOption(bool show);
    bool IsSynchroSelected();
    bool IsSelected();
    void SetSelected(bool select);
    void SetOptionGroup(const tolv::ui::CDuiString& group);
    void SetDeviceName(const tolv::ui::CDuiString& text);

    // Selecting "device_select" brings that page of the named tab layout to the front.
    void BindDeviceTab(const wchar_t* layoutName, int index);
    // The bound page index; -1 without "device_select".
    int GetDeviceTabIndex();
    tolv::ui::CDuiString GetDeviceTabName();

    void BindPowerTab(const wchar_t* name, int index);
    int GetPowerTabIndex() const { return m_nPowerTabIndex; }
    const tolv::ui::CDuiString& GetPowerTabName() const { return m_sPowerTabName; }

    // Stores the page and gives it this entry as its device-bar entry; a page bound before
    // is let go of. Null unbinds.
    void SetDevice(CQuandrelUSBDevice* page);
    CQuandrelUSBDevice* GetDevice() const { return m_pDevice; }
    void SetRepaintControl(tolv::ui::CControlUI* control) { m_pRepaintControl = control; }
    tolv::ui::CControlUI* GetRepaintControl() const { return m_pRepaintControl; }

    void StartConnectTimer();
    // Arms the receiver watch when the device's command channel is open.
    void StartReceiverCheck(unsigned periodMs);
    void SetOnline(int online) { m_nOnline = online; }
    int IsOnline() const { return m_nOnline; }

    // The timer pump: each case first kills its own timer.
    void OnDeviceTimer(unsigned id);

private:
    enum Icon { SynchroSelected, SynchroNormal, Selected, Normal, IconCount };

    tolv::ui::COptionUI* Option();
    tolv::ui::COptionUI* SynchroOption();
    void Arm(unsigned id, unsigned ms);
    void Kill(unsigned id);
    void PassRefreshTarget();
    void SendLinkChanged(int online);
    void OnLightFrame();
    void OnConnect();
    void OnReceiverCheck();

    tolv::ui::COptionUI* m_pOption = nullptr;
    tolv::ui::COptionUI* m_pSynchroOption = nullptr;
    tolv::ui::CControlUI* m_pName = nullptr;
    tolv::ui::CControlUI* m_pRepaintControl = nullptr;
    CQuandrelUSBDevice* m_pDevice = nullptr;
    int m_nKind = 0;
    int m_nSubKind = 0;
    tolv::ui::CDuiString m_sNameKey;
    tolv::ui::CDuiString m_sIcons[IconCount];
    tolv::ui::CDuiString m_sPowerTabName;
    int m_nPowerTabIndex = -1;
    int m_nShown = 1;
    int m_nOnline = 0;
};

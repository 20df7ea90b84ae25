#pragma once
// The base device class: at once the page of one device model in the main window (a horizontal
// layout built from the model's page XML) and the logic of that device. It owns the command
// channel and the listening channel, the information read from the device, the buttons of the
// device picture, the light state that the light thread computes, the page's name lists and the
// interface rows it is bound to. Its virtual operations, in a fixed order, are how the main
// window, the device-bar timers and the light threads drive every device kind alike; the kinds
// derive from it and override what they need. UI thread unless an operation says otherwise.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "catalogue/hid_device_id.h"
#include "core/device_records.h"
#include "core/json_file_store.h"
#include "core/usb_hid_comm.h"
#include "devices/mouse/light_engine.h"
#include "devices/mouse/light_thread.h"
#include "platform/base/worker_thread.h"
#include "platform/ui/container.h"
#include "platform/ui/window.h"
#include "platform/winmsg/messages.h"

class CBasicProfiledata;
class CDeviceKeyButtonUI;
class CLightControlUI;
class CDeviceProfileUI;
class CConfigControlUI;
class CAboutControlUI;
class CDeviceOptionUI;
class CMpDevicePowerUI;

// Function tabs of a device page (the profile header's operation tabs).
inline constexpr int FUNCTION_TAB_LIGHTING = 1;
inline constexpr int FUNCTION_TAB_KEYS = 2;
inline constexpr int FUNCTION_TAB_DPI = 3;
inline constexpr int FUNCTION_TAB_MACROS = 4;
inline constexpr int FUNCTION_TAB_OTHER = 5;
inline constexpr int FUNCTION_TAB_ABOUT = 6;
inline constexpr int FUNCTION_TAB_HEADSET_VOICE = 8;
inline constexpr int FUNCTION_TAB_VOICE_CHANGER = 9;
inline constexpr int FUNCTION_TAB_VIRTUAL_71 = 10;
inline constexpr int FUNCTION_TAB_QUAY = 11;
inline constexpr int FUNCTION_TAB_PROFILES = 12;
inline constexpr int FUNCTION_TAB_SYSTEM = 13;

// The catalogue row whose page has the two key-mode options.
inline constexpr int MODEL_INDEX_KEY_MODE_OPTIONS = 33;

// The light mode in which the computed frame is streamed to the device.
inline constexpr uint8_t LIGHT_MODE_STREAMED = 11;

// The light thread: its stop-event poll, its pause while the command channel is closed, and
// how long a stop waits for it.
inline constexpr uint32_t LIGHT_THREAD_POLL_MS = 1;
inline constexpr uint32_t LIGHT_THREAD_CLOSED_PAUSE_MS = 100;
inline constexpr uint32_t LIGHT_THREAD_STOP_WAIT_MS = 1000;

using DeviceInfoBlock = std::array<uint8_t, DEVICE_INFO_SIZE>;
// Byte of the information block that holds the device's key count.
inline constexpr size_t DEVICE_INFO_KEY_COUNT = 5;
// And the number of its macro slots.
inline constexpr size_t DEVICE_INFO_MACRO_SLOTS = 6;

class CQuandrelUSBDevice : public tolv::ui::CHorizontalLayoutUI,
                           public tolv::ui::CNotifyPump,
                           public tolv::ui::INotifyUI {
public:
    CQuandrelUSBDevice();
    ~CQuandrelUSBDevice() override;
    CQuandrelUSBDevice(const CQuandrelUSBDevice&) = delete;
    CQuandrelUSBDevice& operator=(const CQuandrelUSBDevice&) = delete;

    // The UI kit's control factory entry ("CQuandrelUSBDevice"): a new base object.
    static tolv::ui::CControlUI* CreateControl();
    // Registers the class with the control factory; explicit, at start-up.
    static void Register();

    tolv::ui::CDuiString GetClass() const override;  // "QuandrelUSBDevice"
    void* GetInterface(const wchar_t* pstrName) override;

    // Non-virtual operations.
    void SetPageSkinFile(const tolv::ui::CDuiString& name) { PageSkinFile = name; }
    void SetMainWindow(tolv::Hwnd window) { MainWindow = window; }
    tolv::Hwnd GetMainWindow() const { return MainWindow; }
    void SetProfileName(const tolv::ui::CDuiString& name) { ProfileName = name; }
    void SetLightConfigName(const tolv::ui::CDuiString& name) { LightConfigName = name; }
    void SetModelFolderName(const tolv::ui::CDuiString& name) { ModelFolderName = name; }
    // Resizes both key-button lists when the count changes (new entries null).
    void SetKeyCount(int count);
    int GetKeyCount() const { return KeyCount; }
    // Resizes the LED buttons, colour words and layers when the count changes; zeroes the
    // colour words and layers in every case. A negative count is taken as 0.
    void SetLedCount(int count);
    int GetLedCount() const { return LedCount; }
    void SetModelIndex(int index) { ModelIndex = index; }
    int GetModelIndex() const { return ModelIndex; }
    void SetDeviceKind(int kind, int flag) {
        DeviceKind = kind;
        ReceiverFlag = flag;
    }
    int GetDeviceKind() const { return DeviceKind; }
    void SetReceiverFlag(int value) {
        if (ReceiverFlag != value) ReceiverFlag = value;
    }
    int GetReceiverFlag() const { return ReceiverFlag; }
    tolv::ui::CContainerUI* GetSelectPanel() const { return SelectPanel; }
    // Stores the flag; switching it on for a wired keyboard also sends the light-control
    // command. The send's result, or 1 when nothing was sent.
    int SetLightControl(int on);
    int GetLightControl() const { return LightControlOn; }
    // While set, the main window's light-sync thread steps this device's lighting and the
    // page's light thread computes no frames; a re-read of the settings block clears it.
    void SetLightSyncEnabled(int on) { LightSyncEnabled.store(on); }
    int IsLightSyncEnabled() const { return LightSyncEnabled.load(); }
    void SetWindowActive(int on) { WindowActive = on; }
    int IsWindowActive() const { return WindowActive; }
    // The program's "DefaultData" folder with a trailing separator; never created.
    tolv::ui::CDuiString GetDefaultDataFolder() const;
    tolv::ui::CDuiString GetDefaultProfilePath() const;
    // "<data>/Tolv/<model folder>/", each missing level created; empty when there is no data
    // folder.
    tolv::ui::CDuiString GetUserProfileFolder() const;
    int GetSelectedLightZone() const { return SelectedLightZone; }
    void SetDeviceOption(CDeviceOptionUI* entry) { DeviceOption = entry; }
    CDeviceOptionUI* GetDeviceOption() const { return DeviceOption; }
    // Any thread (the listening threads): arms the re-read timer of the page's device-bar
    // entry on the UI thread; false while the entry is in no window. The threads never touch
    // the entry itself, which the window may free before the page.
    bool RequestRefresh(unsigned delayMs) const;
    // Where RequestRefresh goes: the entry's window and timer owner, kept by the entry.
    void SetRefreshTarget(tolv::Hwnd window, tolv::TimerOwner owner) {
        RefreshOwner.store(owner);
        RefreshWindow.store(window);
    }
    void SetPowerWidget(CMpDevicePowerUI* widget);
    CMpDevicePowerUI* GetPowerWidget() const { return PowerWidget; }
    void SetShowPower(int on);
    int GetShowPower() const { return ShowPower; }
    // Only a model with a battery indicator pauses its polling.
    void PausePowerPolling(int on);
    int IsPowerPollingPaused() const { return PowerPollingPaused; }
    void SetHidDeviceId(const HidDeviceId& row);
    HidDeviceId GetHidDeviceId() const { return HidId; }
    void SetReceiverHidDeviceId(const HidDeviceId& row) { ReceiverHidId = row; }
    HidDeviceId GetReceiverHidDeviceId() const { return ReceiverHidId; }

    // Notifications of the page's own controls go to its message map; others are ignored.
    void Notify(tolv::ui::TNotifyUI& msg) override;

    // Channels and the light state, for the connect code, the device-bar timers and the kinds.
    CUsbHidComm& GetCommandChannel() { return CommandChannel; }
    CUsbHidComm& GetListeningChannel() { return ListeningChannel; }
    LightState& GetLightState() { return Light; }
    void SetWiredHidVersion(uint32_t version) { WiredHidVersion = version; }
    uint32_t GetWiredHidVersion() const { return WiredHidVersion; }
    void SetReceiverHidVersion(uint32_t version) { ReceiverHidVersion = version; }
    uint32_t GetReceiverHidVersion() const { return ReceiverHidVersion; }
    const std::vector<CDeviceKeyButtonUI*>& GetKeyButtons() const { return KeyButtons; }
    const std::vector<CDeviceKeyButtonUI*>& GetLedButtons() const { return LedButtons; }
    CLightControlUI* GetLightControlItem() const { return LightControlItem; }
    CConfigControlUI* GetConfigControlItem() const { return ConfigControlItem; }
    CAboutControlUI* GetAboutControlItem() const { return AboutControlItem; }
    CDeviceProfileUI* GetDeviceProfileItem() const { return DeviceProfileItem; }
    int GetSelectedKey() const { return SelectedKey; }
    const ::AudioLightInfo& GetStoredAudioLightInfo() const { return AudioLightInfo; }

    // The virtual interface, in its fixed order.
    virtual void InitDevicePage();
    virtual int LoadProfileState();
    virtual void StepBreathing();
    virtual void StepFourColorBreathing();
    virtual void StepStaticColor();
    virtual void StepColorWheel();
    virtual void StepBlink();
    virtual void StepBlinkFourColor();
    virtual void StepLightsOff();
    virtual void RenderLights();
    virtual void SetLedColor(int index, uint32_t word);
    virtual uint32_t GetLedColor(int index);
    virtual void OnDeviceConnected();
    virtual void RefreshFromDevice();
    virtual void OnTimer1003();
    virtual void OnTimer1004();
    virtual void PollPowerStatus();
    virtual bool IsWirelessOnline();
    virtual int ReloadProfile();
    virtual int Reserved160();
    virtual void ApplyStateToUi();
    virtual void Reserved162();
    virtual void Reserved163();
    virtual void FixMacroReferences();
    virtual void RestoreDefaultProfile();
    virtual int IsKeySetPanelVisible();
    virtual std::vector<int> CollectUsedMacros();
    virtual int WriteKeyMapping(int layer, const std::vector<KeyEntry>& table);
    virtual int WriteCurrentKeyMapping(int layer);
    virtual int WriteCurrentSecondaryKeyMapping(int layer);
    virtual int WriteSecondaryKeyMapping(int layer, const std::vector<uint8_t>& table);
    virtual int WriteMacros(const std::vector<int>& macros);
    virtual int WriteSettings(int profile, int a, int b, int c, int d, int quiet);
    // The closing step of a change to a stored setting: SaveProfile, then the settings block of
    // profile slot 0 (WriteSettings 0, 0, 1, the screen size, 0), whose success the page
    // reports with WM_DEVICE_SETTINGS_WRITTEN. A failed save ends it with 0 and writes nothing,
    // so no tip announces a change that was not kept.
    int CommitSettings(int screenWidth, int screenHeight);
    virtual void LoadNameLists();
    virtual void SetIndexMap(const std::map<int, int>& map);
    virtual void FadeLed(uint8_t led, uint8_t mode);
    virtual void LightTrailRing();
    virtual void RotateTrailRing(uint8_t forward);
    virtual void ClearLightState();
    virtual int SwitchFunctionTab(int type);
    virtual int GetFunctionTab();
    // The profile slots below work on the kind's profile document (ProfileDocument); a page
    // without one stores its config index and light records only.
    // The document's profile path (user folder + profile name + ".Json"), light-configuration
    // path (+ light-configuration name + ".config") and default profile path; without a data
    // folder the paths stay as they were.
    virtual void LoadProfileFiles();
    virtual tolv::ui::CDuiString GetProfileName();
    // The profile document to its file: true when saved (the base has nothing to save); a
    // document that was not written is logged.
    virtual bool SaveProfile();
    // The profile files use element 0 of "Device", whatever the config index.
    virtual void SetConfigIndex(int index);
    virtual int GetConfigIndex();
    // Stored, then written into the profile document (not saved).
    virtual void SetLightParameters(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3);
    // Shown on the lighting panel when the page has one; stored in every case, then written
    // into the profile document (not saved).
    virtual void SetAudioLightInfo(uint32_t word0, uint32_t word1, uint8_t colorType);
    // Read back from the lighting panel when the page has one; otherwise the stored record.
    virtual ::AudioLightInfo GetAudioLightInfo(int takeButtonColor);
    virtual void SelectKey(int index);
    virtual void SelectLayerTwoKey(int index);
    virtual void SelectSecondaryKey(int index);
    virtual void SelectLightZone(int zone);
    virtual void FeedAudioSpectrum(const int* levels, int count);
    virtual void FeedHelperValues(const int* values, int count);
    virtual void BindPageControls();
    virtual ::LightInfo GetLightParameters();
    // The per-key colours of the custom light mode, for the kinds that have one (the base does
    // nothing): select the colour set i, load the selected set (onto the light panel too, or
    // not), fill every key with the lighting colour (on) or black, paint one key position with
    // it, and show and send the profile's set after a profile change.
    virtual void SelectCustomLight(int index);
    virtual void LoadCustomLight();
    virtual void ReloadCustomLight();
    virtual void FillCustomLight(int on);
    virtual void SetCustomLedColor(int position);
    virtual void ApplyCustomLightColors();

    // The light thread computes the page's LED words, frame by frame, while the command channel
    // is open and its light pause is clear; it never talks to the device. StartLightThread
    // stops a running one first. StopLightThread signals it and waits up to
    // LIGHT_THREAD_STOP_WAIT_MS; a thread that outlives the wait keeps everything it uses and is
    // joined by the next start or before the page goes.
    void StartLightThread();
    void StopLightThread();
    bool IsLightThreadRunning() const { return LightThread.Running(); }
    // One pass of the light thread after its stop-event wait: nothing while the channel is
    // closed, light-paused or the page is light-synchronised; otherwise count and, when the
    // mode's step is due, run it, all under LedLock. The thread runs it with the map it started
    // with; tests may run it on a manual clock.
    LightPass RunLightPass(const LightModeMap& map, LightTickCounter& counter);
    // The user light sequence's step, with the page's light record (light thread, LedLock).
    void StepUserLightSequence() { Light.StepUserLightSequence(LightInfo); }
    // The kind's light modes, asked when the thread starts: base, a map in which every mode
    // computes nothing (the base page has no device logic; each kind brings its own map).
    virtual const LightModeMap& GetLightModeMap() const;
    // The light mode and speed level the thread dispatches on, read under LedLock on every
    // pass: base, those of LightInfo.
    virtual LightSelection GetLightSelection();
    // While true the light thread's passes do nothing, as while light-paused (base: never; a
    // keyboard while it reads a newly connected device).
    virtual bool IsLightWorkHeld();

protected:
    // For destructors: StopLightThread, then, when the thread outlived the wait, waits until it
    // has ended. Every kind that starts the thread calls it in its own destructor, so the thread
    // never runs a kind that is already gone; the base destructor reports a kind that did not
    // and joins the thread all the same.
    void FinishLightThread();

    // The kind's profile document, on which the profile slots work; null (the base): none.
    virtual CBasicProfiledata* ProfileDocument();

    CUsbHidComm CommandChannel;
    CUsbHidComm ListeningChannel;
    DeviceInfoBlock DeviceInfo{};
    std::array<uint8_t, DEVICE_ID_SIZE> DeviceId{};
    CLightControlUI* LightControlItem = nullptr;
    CDeviceProfileUI* DeviceProfileItem = nullptr;
    CConfigControlUI* ConfigControlItem = nullptr;
    CAboutControlUI* AboutControlItem = nullptr;
    uint32_t ReceiverHidVersion = 0;
    uint32_t WiredHidVersion = 0;
    tolv::ui::CContainerUI* SelectPanel = nullptr;
    CDeviceOptionUI* DeviceOption = nullptr;
    std::atomic<tolv::Hwnd> RefreshWindow{tolv::kNullHwnd};
    std::atomic<tolv::TimerOwner> RefreshOwner{0};
    CMpDevicePowerUI* PowerWidget = nullptr;
    tolv::ui::CTabLayoutUI* FunctionSwitch = nullptr;
    tolv::ui::CTabLayoutUI* KeyFunctionSwitch = nullptr;
    tolv::ui::CDuiString PageSkinFile;
    tolv::Hwnd MainWindow = tolv::kNullHwnd;
    tolv::ui::CDuiString ProfileName;
    tolv::ui::CDuiString LightConfigName;
    tolv::ui::CDuiString ModelFolderName;
    int DeviceKind = 0;
    int ReceiverFlag = 0;
    int KeyCount = 0;
    int LedCount = 0;
    int ModelIndex = -1;
    int SelectedKey = -1;
    int SelectedLayerTwoKey = 0;
    int SelectedSecondaryKey = -1;
    int SelectedLightZone = 0;
    int FunctionTab = FUNCTION_TAB_LIGHTING;
    std::vector<CDeviceKeyButtonUI*> KeyButtons;
    std::vector<CDeviceKeyButtonUI*> LayerTwoKeyButtons;
    std::vector<CDeviceKeyButtonUI*> LedButtons;
    std::vector<tolv::ui::CControlUI*> ZoneControls;
    std::map<int, int> KeyPositionMap;
    std::map<int, int> CustomLightMap;
    std::map<int, int> KeyTableMap;
    std::vector<uint8_t> SecondaryKeyBuffer;
    std::map<int, int> IndexMap;
    // LED colour words, per-LED intensity and colour index, trail ring, kernel state, the user
    // light sequence and the custom layers, with their locks.
    LightState Light;
    // Read by the light thread under Light.LedLock: written under it too.
    ::LightInfo LightInfo{};
    JsonFileStore Store;
    int LightControlOn = 1;
    std::atomic<int> LightSyncEnabled{0};
    int WindowActive = 1;
    // The name lists of the page's config index, one entry per light mode or macro.
    std::vector<tolv::ui::CDuiString> AreaLightNames;
    std::vector<tolv::ui::CDuiString> DefaultLightNames;
    std::vector<int> DefaultLightVisible;
    std::vector<tolv::ui::CDuiString> UserLightNames;
    std::vector<tolv::ui::CDuiString> MacroNames;
    std::vector<int> LightModeCodes;
    int ShowPower = 0;
    int PowerPollingPaused = 0;
    HidDeviceId HidId;
    HidDeviceId ReceiverHidId;
    int ConfigIndex = 0;
    ::AudioLightInfo AudioLightInfo{};

    // The page's name lists of its config index: the macro names of the user folder's
    // macroFileName (emptied first in every case), and the light-mode names, visibility flags and
    // codes of "default_light.json" and the user's light names of "mirel_light.config", each
    // list replaced only when its element is there. Without a data folder the user's files are
    // not looked for.
    void ReadNameLists(const wchar_t* macroFileName);

    // The page's profile header ("DeviceProfileItem": profiles of the page's folders, the
    // operation tabs, the key tab selected and switched to, its selected profile the page's),
    // its profile list ("ConfigControlItem") and its about panel ("AboutControlItem"); each
    // one the page lacks is skipped. kind is the kind the header works for.
    void BindProfilePanels(int kind, int operationTabs);
    void BindAboutPanel();

    // The control of that name among the page's sub-controls, or null.
    tolv::ui::CControlUI* FindPageControl(const wchar_t* name);

    // The device picture's parts, for the kinds' own bindings: a select panel (class
    // "SelectPanel" exactly) and a key button (class "DeviceKeyButton" exactly), or null.
    static tolv::ui::CContainerUI* AsSelectPanel(tolv::ui::CControlUI* control);
    static CDeviceKeyButtonUI* AsPictureButton(tolv::ui::CControlUI* control);
    // Key button N for the name "key_N", LED button N for the user data "light_N" (case
    // ignored, numbers inside the lists only).
    void BindPictureButton(CDeviceKeyButtonUI* button);
    // LED button n, lit white at full brightness; nothing outside the list.
    void BindLedButton(int n, CDeviceKeyButtonUI* button);
    // The container's key buttons (class "DeviceKeyButton"): "key_N" by name, "light_N" by name
    // and by user data (the kinds whose picture is one container of buttons).
    void BindKeyAndLedButtons(tolv::ui::CContainerUI& container);
    // The words on the visible LED buttons, as many as both lists hold.
    void PaintLedButtons(std::span<const uint32_t> words);
    static void LightWhite(CDeviceKeyButtonUI* button);

private:
    void LightThreadProc(tolv::Event& stop, const LightModeMap& map);
    // Waits, without bound, for a thread that has been told to stop. StartLightThread and
    // FinishLightThread join a thread whose stop timed out this way; the wait ends, since no
    // step of the light thread waits on anything but the page's light locks, which no holder
    // keeps while it joins the thread.
    void JoinLightThread();

    // Holds the thread and its stop event; a stop event is fresh for every start.
    tolv::WorkerThread LightThread;
    // Started and not yet seen to end.
    bool LightThreadLive = false;
};

// The keyboard page: construction, page binding, connection, profile operations, power and the
// audio feeds.
#include "devices/keyboard/quandrel_keyboard_device.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "app/window_messages.h"
#include "catalogue/device_power.h"
#include "core/diagnostics.h"
#include "core/text_util.h"
#include "devices/mouse/mouse_session.h"
#include "macro/macro_control.h"
#include "panels/about_control.h"
#include "panels/config_control.h"
#include "panels/device_picture.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "panels/light_panel_calls.h"
#include "platform/base/lock.h"
#include "platform/ui/paint_manager.h"
#include "platform/winmsg/message_loop.h"

using tolv::ui::CContainerUI;
using tolv::ui::CControlUI;
using tolv::ui::CDuiString;

std::atomic<uint16_t> PendingSyncCode{0};

namespace {

constexpr std::wstring_view kKeyboardClass = L"QuandrelKeyboardDevice";
constexpr std::wstring_view kKeyboardInterface = L"QuandrelKeyboardDevice";
constexpr const wchar_t* kKeyLightContainer = L"keyboard_device_key_light";
constexpr const wchar_t* kRemoteKeyContainer = L"keyboard_device_key_light_2";
constexpr std::wstring_view kKeyPrefix = L"key_";
constexpr std::wstring_view kLedPrefix = L"light_";
// The profile header's operation tabs of a keyboard.
constexpr int kKeyboardOperationTabs = 1;
// The function page button the keyboard's key-assignment panel hides (the DPI page).
constexpr const wchar_t* kFunctionPagePrefix = L"keyset_function_CheckBox_";
constexpr int kDpiFunctionPage = 4;
// The slider maxima of the lighting panel on a keyboard page: levels 0-4.
constexpr int kLightLevelMax = 4;


void Trace(const std::wstring& what, int result) { DebugOut(what + L", result " + std::to_wstring(result)); }

}  // namespace

CQuandrelKeyboardDevice::CQuandrelKeyboardDevice()
    : CCableReceiverDevice(DEVICE_KIND_KEYBOARD, DEVICE_KIND_KEYBOARD_RECEIVER, L"the keyboard's notification interface") {
    SetDeviceKind(DEVICE_KIND_KEYBOARD, 0);
    // Keyboard layers start the breathing wheel over at its end.
    Light.Settings = KEYBOARD_LIGHT_SETTINGS;
    {
        tolv::LockGuard guard(Light.LedLock);
        ClearLightState();
    }
    ProfileData.SetDefaultProfilePath(GetDefaultProfilePath());
}

CQuandrelKeyboardDevice::~CQuandrelKeyboardDevice() {
    // The manager it registered with: a page being removed from the tree has none any more.
    if (NotifierManager) NotifierManager->RemoveNotifier(this);
    // The light thread goes before any member it may read, then both listening threads.
    FinishLightThread();
    FinishSyncThreads();
}

CControlUI* CQuandrelKeyboardDevice::CreateControl() { return new CQuandrelKeyboardDevice; }

CDuiString CQuandrelKeyboardDevice::GetClass() const { return CDuiString(kKeyboardClass); }

void* CQuandrelKeyboardDevice::GetInterface(const wchar_t* pstrName) {
    if (pstrName && std::wstring_view(pstrName) == kKeyboardInterface) return this;
    return CQuandrelUSBDevice::GetInterface(pstrName);
}

// ---- the page ----

void CQuandrelKeyboardDevice::InitDevicePage() {
    if (tolv::ui::CPaintManagerUI* pm = GetManager(); pm && !NotifierManager) {
        pm->AddNotifier(this);
        NotifierManager = pm;
    }
    BindPageControls();
}

void CQuandrelKeyboardDevice::BindPageControls() {
    if (PageSkinFile.empty()) {
        SetKeyCount(0);
        SetLedCount(0);
        KeyButtons.clear();
        LayerTwoKeyButtons.clear();
        LedButtons.clear();
        return;
    }
    auto* keys = dynamic_cast<CContainerUI*>(FindPageControl(kKeyLightContainer));
    if (!keys) return;
    for (int i = 0; i < keys->GetCount(); ++i) {
        CDeviceKeyButtonUI* button = AsPictureButton(keys->GetItemAt(i));
        if (!button) continue;
        // Key n by its name "key_n", LED n by its name "light_n" and by its user data
        // "light_m": one button can be key n and LED m.
        BindPictureButton(button);
        BindLedButton(IndexedNameNumber(button->GetName(), kLedPrefix), button);
    }
    if (!SelectPanel) SelectPanel = keys;
    if (!SelectPanel) return;

    if (ModelIndex == KEYBOARD_REMOTE_MODEL) {
        auto* remote = dynamic_cast<CContainerUI*>(FindPageControl(kRemoteKeyContainer));
        if (!remote) return;
        for (int i = 0; i < remote->GetCount(); ++i) {
            CDeviceKeyButtonUI* button = AsPictureButton(remote->GetItemAt(i));
            if (!button) continue;
            const int n = IndexedNameNumber(button->GetName(), kKeyPrefix);
            if (n >= 0 && size_t(n) < LayerTwoKeyButtons.size()) LayerTwoKeyButtons[size_t(n)] = button;
        }
    }

    BindProfilePanels(DEVICE_KIND_KEYBOARD, kKeyboardOperationTabs);
    // The remote's wheel keys have options of their own on the remote model.
    BindFunctionPanels(DEVICE_KIND_KEYBOARD, kLightLevelMax, DEVICE_KIND_KEYBOARD, false,
                       ModelIndex == KEYBOARD_REMOTE_MODEL);
    if (KeySetPanel) {
        // A keyboard's key-assignment panel has no DPI functions.
        const std::wstring dpiPage = kFunctionPagePrefix + std::to_wstring(kDpiFunctionPage);
        if (CControlUI* page = FindPageControl(dpiPage.c_str())) page->SetVisible(false);
    }
    BindAboutPanel();
}

int CQuandrelKeyboardDevice::IsKeySetPanelVisible() {
    CControlUI* panel = FindPageControl(L"KeySetUI");
    return panel && panel->IsVisible() ? 1 : 0;
}

int CQuandrelKeyboardDevice::SwitchFunctionTab(int type) {
    const int result = CQuandrelUSBDevice::SwitchFunctionTab(type);
    CDeviceKeyButtonUI* button =
        size_t(KEYBOARD_LIGHT_TAB_KEY) < KeyButtons.size() ? KeyButtons[KEYBOARD_LIGHT_TAB_KEY] : nullptr;
    if (button && type == FUNCTION_TAB_LIGHTING) button->SetEnabled(true);
    if (button && type == FUNCTION_TAB_KEYS) button->SetEnabled(false);
    return result;
}

// ---- connection ----

void CQuandrelKeyboardDevice::OnDeviceConnected() {
    ConnectionBusy.store(true);
    ReadDeviceTables(0);
    ReloadProfile();
    uint8_t profile = 0;
    ReadProfileSettings(&profile);
    ReadKeyAssignments();
    ApplyStateToUi();
    // With the state just loaded; a running one is stopped first.
    StartLightThread();
    tolv::SendMessage(MainWindow, WM_DEVICE_CONNECTED, tolv::WParam(ModelIndex), 0);
    ConnectionBusy.store(false);
}

int CQuandrelKeyboardDevice::ReadDeviceTables(int layer) {
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) return HID_NOT_SENT;
    if (channel.IsReceiverMode() && !channel.IsDeviceReachable()) return HID_NOT_SENT;

    // The batch is ended on every way out: a keyboard is never left inside one.
    mouse_io::Session session(channel);
    session.Begin();
    DeviceInfoBlock info{};
    int result = channel.ReadDeviceInfo(info.data());
    if (result != HID_OK) {
        Trace(L"ReadDeviceTables: the device information was not read", result);
        return result;
    }
    DeviceInfo = info;
    const int keyCount = DeviceInfo[DEVICE_INFO_KEY_COUNT];
    if (channel.SetTableLength(uint32_t(keyCount) * KEYBOARD_KEY_CODE_SIZE) != 1) {
        Trace(L"ReadDeviceTables: the keyboard reports more keys than a key table holds", keyCount);
        return HID_NOT_SENT;
    }
    // Each table lands in scratch first; the members change only when every read succeeded.
    KeyboardKeyBuffer factory0{}, keyBytes{}, current{}, factory1{}, current1{};
    struct Step {
        const wchar_t* what;
        std::function<int()> read;
    };
    const Step steps[] = {
        {L"the factory key table", [&] { return channel.ReadDefaultKeys(factory0.data()); }},
        {L"the key-byte table", [&] { return channel.ReadKeyBytes(keyBytes.data()); }},
        {L"the current key table", [&] { return channel.ReadKeyLayer(current.data(), uint32_t(layer)); }},
        {L"the factory key table of layer 1", [&] { return channel.ReadDefaultKeyLayer(factory1.data(), 1); }},
        {L"the current key table of layer 1", [&] { return channel.ReadKeyLayer(current1.data(), 1); }},
    };
    for (const Step& step : steps) {
        result = step.read();
        if (result != HID_OK) {
            Trace(std::wstring(L"ReadDeviceTables: ") + step.what + L" was not read", result);
            return result;
        }
    }
    session.End();

    FactoryKeys0 = factory0;
    KeyByteTable = keyBytes;
    (layer == 1 ? CurrentKeys1 : CurrentKeys0) = current;
    FactoryKeys1 = factory1;
    CurrentKeys1 = current1;
    BuildLedMaps();
    return HID_OK;
}

void CQuandrelKeyboardDevice::RefreshFromDevice() {
    if (PendingSyncCode.load() == SYNC_CODE_RELOAD) {
        // The keyboard asked for its defaults: the selected profile's file gets them first.
        if (ConfigControlItem) ConfigControlItem->ResetSelectedProfile();
        ReloadProfile();
        ClearKeyMarks();
        PendingSyncCode.store(0);
    }
    uint8_t profile = 0;
    ReadProfileSettings(&profile);
    ApplyStateToUi();
}

// ---- profile ----

int CQuandrelKeyboardDevice::ReloadProfile() {
    LoadProfileFiles();
    ProfileData.LoadDeviceProfile(ProfileData.GetProfilePath());
    KeyTable = ProfileData.ReadKeyList();
    RemoteKeyTable = ProfileData.ReadRemoteKeyList();
    LoadProfileState();
    SystemStages = ProfileData.ReadSystemStages();
    return 1;
}

void CQuandrelKeyboardDevice::RestoreDefaultProfile() {
    ProfileData.LoadDeviceProfile(ProfileData.GetDefaultProfilePath());
    KeyTable = ProfileData.ReadKeyList();
    LoadProfileState();
    SystemStages = ProfileData.ReadSystemStages();
    SaveProfile();
    ApplyStateToUi();
}

void CQuandrelKeyboardDevice::SetUpLightMode(uint8_t mode, bool fromDevice) {
    ResetEffectState();
    switch (mode) {
        case KB_LIGHT_CUSTOM:
            // The colours of the custom group: those the keyboard holds after a block read,
            // the profile's after a profile load.
            if (fromDevice) ReadCustomLightColors();
            else LoadCustomLight();
            break;
        case KB_LIGHT_CENTRE_RIPPLE: SeedRippleCentre(); break;
        case KB_LIGHT_KEY_BREATHING: InitKeyBreathing(); break;
        case KB_LIGHT_BOUNCING_RIPPLE: SeedRippleEdge(); break;
        case KB_LIGHT_PHASE_FIELD: InitPhaseField(); break;
        default: InitRainbowPhases(); break;
    }
}

int CQuandrelKeyboardDevice::LoadProfileState() {
    const ::LightInfo light = ProfileData.ReadLightInfo();
    const ::AudioLightInfo audio = ProfileData.ReadAudioLightInfo();
    const uint8_t oldMode = SettingsRecord[KB_RECORD_MODE];
    {
        // The record and the light state change together: the light thread steps by them.
        tolv::LockGuard guard(Light.LedLock);
        LightInfo = light;
        AudioLightInfo = audio;
        SettingsRecord[KB_RECORD_MODE] = light.mode;
        SettingsRecord[2] = light.brightness;
        SettingsRecord[3] = light.speed;
        SettingsRecord[5] = light.multiColor;
        SettingsRecord[6] = light.red;
        SettingsRecord[7] = light.green;
        SettingsRecord[8] = light.blue;
        SettingsRecord[KB_RECORD_CUSTOM_GROUP] = light.customGroup;
        if (light.mode != oldMode || light.mode == KB_LIGHT_CUSTOM) SetUpLightMode(light.mode, false);
    }
    // The custom layers with their three resets, under the layer lock.
    Light.LoadLayers(ProfileData.ReadLightList());
    {
        tolv::LockGuard guard(Light.LedLock);
        if (light.mode == KB_LIGHT_FRAME_TABLE) Light.LedColorIndex.fill(0);
        Light.EffectPhase = 0;
    }
    ProfileData.LoadLightConfig(ProfileData.GetLightConfigPath());
    Light.LoadSequence(ProfileData.ReadCustomLightSteps());
    return 1;
}

void CQuandrelKeyboardDevice::ApplyStateToUi() {
    LoadNameLists();
    UpdateKeyButtonTexts();
    if (LightControlItem) {
        const auto words = LightInfo.ToWords();
        LightControlItem->SetLightInfo(words[0], words[1], words[2]);
        ShowAudioLightInfo(*LightControlItem, AudioLightInfo);
    }
    SelectCustomLight(LightInfo.customGroup);
    const KeyboardSystemStages& s = SystemStages;
    SetWinFlag(s.WinFlag != 0);
    SetWFlag(s.WFlag != 0);
    SetKey6Flag(s.Key6Flag != 0);
    SetRepeatRate(s.Repeat);
    SetRepeatDelayOption(s.RepeatDelay);
    ClearRepeatTestInput();
    SetRepeatTestInputTip();
    SetPollingRateOption(s.PollingRate);
    if (MacroPanel) MacroPanel->SetRecordDelayChecked(true);
    if (ModelIndex != KEYBOARD_REMOTE_MODEL) return;
    SwitchKeyMode(s.KeyModeSwitsh);
    SetHorizontalPositioning(s.RemoteHorizontalPositioning);
    SetVerticalPositioning(s.RemoteVerticalPositioning);
    SetUpwardDisplacement(s.RemoteUpwardDisplacement);
    SetDownwardDisplacement(s.RemoteDownwardDisplacement);
}

// ---- audio feeds (UI thread) ----

void CQuandrelKeyboardDevice::FeedAudioSpectrum(const int* levels, int /*count*/) {
    // The music effects keep the levels; their ripple sub-mode counts beats of them.
    KeyboardLight.FeedAudioSpectrum(levels, LightInfo.mode, AudioLightInfo.audioMode);
}

void CQuandrelKeyboardDevice::FeedHelperValues(const int* values, int /*count*/) {
    KeyboardLight.FeedHelperValues(values);
}

int CQuandrelKeyboardDevice::GetSpectrumAccumulator() { return int(KeyboardLightEffects::BeatSum()); }
void CQuandrelKeyboardDevice::ResetSpectrumAccumulator() { KeyboardLightEffects::ResetBeatSum(); }

#include "devices/mouse/quandrel_mouse_device.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "app/window_messages.h"
#include "catalogue/device_power.h"
#include "core/diagnostics.h"
#include "core/json_value.h"
#include "core/text_util.h"
#include "devices/mouse/mouse_session.h"
#include "macro/macro_control.h"
#include "panels/about_control.h"
#include "panels/config_control.h"
#include "panels/device_picture.h"
#include "panels/device_profile.h"
#include "panels/key_set_control.h"
#include "panels/key_function.h"
#include "panels/light_control.h"
#include "panels/light_panel_calls.h"
#include "panels/shoot_control.h"
#include "platform/base/lock.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"

using tolv::ui::CContainerUI;
using tolv::ui::CControlUI;
using tolv::ui::CDuiString;
using tolv::ui::CSliderUI;

const std::array<std::array<uint8_t, MOUSE_KEY_CODE_SIZE>, 13> DefaultMouseKeyCodes = {{
    {KEYFUNC_MOUSE_BUTTON, 0x01, 0},
    {KEYFUNC_MOUSE_BUTTON, 0x02, 0},
    {KEYFUNC_MOUSE_BUTTON, 0x04, 0},
    {KEYFUNC_MOUSE_BUTTON, 0x10, 0},
    {KEYFUNC_MOUSE_BUTTON, 0x08, 0},
    {KEYFUNC_DPI, 0x01, 0},
    {KEYFUNC_DPI, 0x02, 0},
    {KEYFUNC_DPI, 0x03, 0},
    {KEYFUNC_DEVICE_KEY, 0x1B, 0},
    {KEYFUNC_MOUSE_EXTRA, 0x90, 1},
    {KEYFUNC_FIRE, 0x78, 2},
    {KEYFUNC_MOUSE_EXTRA, 0x01, 0},
    {KEYFUNC_MOUSE_EXTRA, 0x02, 0},
}};

namespace {

constexpr std::wstring_view kLedPrefix = L"light_";
constexpr std::wstring_view kExtraLedPrefix = L"light_0_";
constexpr std::wstring_view kLogoToolTip = L"logo";
// The slider maxima the lighting panel's brightness and speed sliders get on a mouse page.
constexpr int kLightLevelMax = 9;
// The quay controls "quay_0" to "quay_60", and the models that show them.
constexpr int kQuayCount = 61;
constexpr int kQuayModels[] = {9, 10, 15, 16, 17, 19, 20, 21, 28, 29, 30, 31, 32, 34, 35, 36, 37};
bool ModelShowsQuays(int model) { return std::ranges::find(kQuayModels, model) != std::end(kQuayModels); }
// The profile header's operation tabs of a mouse.
constexpr int kMouseOperationTabs = 2;
// The one model whose key-assignment panel offers the mouse-key options.
constexpr int kModelWithMouseKeyOptions = 25;
// The retry count callers pass to the settings read; the read does not use it.
constexpr int kSettingsReadRetries = 10;
// Settings blocks lie at profile x 128 inside the device's 16-bit address space.
constexpr int kMaxDeviceProfile = 255;

// Bytes of the device information block.
constexpr size_t kInfoKeyCount = DEVICE_INFO_KEY_COUNT;
constexpr size_t kInfoSensorId = 9, kInfoMaxDpi = 12, kInfoMinDpi = 14;

using mouse_io::Session;

void Trace(const std::wstring& what, int result) { DebugOut(what + L", result " + std::to_wstring(result)); }

using Page = CQuandrelUSBDevice;

using Mouse = CQuandrelMouseDevice;

// The second chase names a speed row beyond the table; it takes the common values (8, 6, 4,
// 2, 1) of every row but row 5.
constexpr uint8_t kCommonSpeedRow = 14;

constexpr LightModeRow kMouseLightModes[] = {
    {MOUSE_LIGHT_WAVE, &RunLightStep<Mouse, &Mouse::StepWave>, LightCadence::SpeedRow, 0},
    {MOUSE_LIGHT_BREATHING, &RunLightStep<Page, &Page::StepBreathing>, LightCadence::SpeedRow, 1},
    {MOUSE_LIGHT_COLOUR_WHEEL, &RunLightStep<Page, &Page::StepColorWheel>, LightCadence::SpeedRow, 2},
    {MOUSE_LIGHT_STATIC, &RunLightStep<Page, &Page::StepStaticColor>, LightCadence::SpeedRow, 3},
    {MOUSE_LIGHT_FOUR_COLOUR_BREATHING, &RunLightStep<Page, &Page::StepFourColorBreathing>, LightCadence::SpeedRow, 1},
    {MOUSE_LIGHT_FOUR_COLOUR_BLINK, &RunLightStep<Page, &Page::StepBlinkFourColor>, LightCadence::SpeedRow, 13},
    {MOUSE_LIGHT_CHASE, &RunLightStep<Mouse, &Mouse::StepChase>, LightCadence::SpeedRow, 9},
    {MOUSE_LIGHT_OFF, &RunLightStep<Page, &Page::StepLightsOff>, LightCadence::SpeedRow, 10},
    {MOUSE_LIGHT_MUSIC, &RunLightStep<Mouse, &Mouse::StepMusic>, LightCadence::EveryTicks, MOUSE_LIGHT_MUSIC_TICKS},
    {MOUSE_LIGHT_BLINK, &RunLightStep<Page, &Page::StepBlink>, LightCadence::SpeedRow, 13},
    {MOUSE_LIGHT_STARLIGHT, &RunLightStep<Mouse, &Mouse::StepStarlight>, LightCadence::SpeedRow, 14},
    {MOUSE_LIGHT_CHASE_ALT, &RunLightStep<Mouse, &Mouse::StepChase>, LightCadence::SpeedRow, kCommonSpeedRow},
};

}  // namespace

// Every mode without a row plays the user light sequence, on every pass.
constinit const LightModeMap MouseLightModeMap{
    &MouseSpeedTable, LightCounting::Ticks, kMouseLightModes,
    LightModeRow{MOUSE_LIGHT_USER_SEQUENCE, &RunLightStep<Page, &Page::StepUserLightSequence>, LightCadence::EveryPass, 0},
    false};

std::map<int, int> BuildKeyIndexMap(std::span<const uint8_t> factoryBlock, int keyCount) {
    std::map<int, int> map;
    const int positions = std::min(keyCount, int(factoryBlock.size() / MOUSE_KEY_CODE_SIZE));
    for (int i = 0; i < keyCount; ++i) {
        map[i] = KEY_POSITION_NONE;
        if (size_t(i) >= DefaultMouseKeyCodes.size()) continue;  // no factory code to look for
        const auto& code = DefaultMouseKeyCodes[size_t(i)];
        for (int j = 0; j < positions; ++j) {
            if (std::equal(code.begin(), code.end(), factoryBlock.begin() + j * MOUSE_KEY_CODE_SIZE)) {
                map[i] = j;
                break;
            }
        }
    }
    return map;
}

int DpiMaxTextValue(uint16_t sensorId, int modelIndex, uint16_t maxDpi) {
    switch (sensorId) {
        case 0x3311:
            return modelIndex == 12 || modelIndex == 18 ? int(maxDpi) : 219;
        case 0x3395:
            return 40000;
        case 0x3950:
            return 42000;
        default:
            return maxDpi;
    }
}

DpiSliderRange DpiSliderRangeFor(uint16_t sensorId, int modelIndex, uint16_t minDpi, uint16_t maxDpi) {
    switch (sensorId) {
        case 0x3311:
            return {0, modelIndex == 12 || modelIndex == 18 ? int(maxDpi) : 219};
        case 0x3395:
            return {0, 40000};
        case 0x3950:
            return {0, 42000};
        case 0x3809:
            return {0, std::max(int(maxDpi) - 1, 0)};
        case 0x3955:
            return {int(minDpi), std::max(int(maxDpi), int(minDpi))};
        default:
            return {0, int(maxDpi)};
    }
}

int SleepStepIndex(uint16_t minutes) {
    const auto it = std::find(SleepMinuteSteps.begin(), SleepMinuteSteps.end(), minutes);
    return it == SleepMinuteSteps.end() ? 0 : int(it - SleepMinuteSteps.begin());
}

bool ModelKeepsNoXyFlag(int modelIndex) {
    static constexpr int kModels[] = {4, 6, 12, 18, 23, 24, 26};
    return std::find(std::begin(kModels), std::end(kModels), modelIndex) != std::end(kModels);
}

MouseLightSettings MouseLightSettings::Of(const LightInfo& l) {
    return {l.mode, l.brightness, l.speed, l.multiColor, l.red, l.green, l.blue};
}

void MouseLightSettings::CopyTo(LightInfo& l) const {
    l.mode = mode;
    l.brightness = brightness;
    l.speed = speed;
    l.multiColor = multiColor;
    l.red = red;
    l.green = green;
    l.blue = blue;
}

CQuandrelMouseDevice::CQuandrelMouseDevice()
    : CCableReceiverDevice(DEVICE_KIND_MOUSE, DEVICE_KIND_MOUSE_RECEIVER, L"the notification interface") {
    SetDeviceKind(DEVICE_KIND_MOUSE, 0);
    {
        tolv::LockGuard guard(Light.LedLock);
        ClearLightState();
        Light.TrailRing[0] = 1;
    }
    ProfileData.SetDefaultProfilePath(GetDefaultProfilePath());
}

CQuandrelMouseDevice::~CQuandrelMouseDevice() {
    ExtraLedButtons.clear();
    // The light thread is stopped before any member it may read goes away, then the wired and
    // the receiver listening threads.
    FinishLightThread();
    FinishSyncThreads();
}

CControlUI* CQuandrelMouseDevice::CreateControl() { return new CQuandrelMouseDevice; }

MouseBlockLayout CQuandrelMouseDevice::BlockLayout() const {
    return ChooseMouseBlockLayout(HidId.ProductId, ReceiverHidId.ProductId);
}

std::vector<uint8_t>& CQuandrelMouseDevice::SettingsImage(MouseBlockLayout layout) {
    return layout == MouseBlockLayout::A ? SettingsImageA : SettingsImageB;
}

const std::vector<uint8_t>& CQuandrelMouseDevice::GetSettingsImage(MouseBlockLayout layout) const {
    return layout == MouseBlockLayout::A ? SettingsImageA : SettingsImageB;
}

// Written on the UI thread only, so a read there needs no lock.
MouseLightSettings CQuandrelMouseDevice::GetMouseLightState() const { return MouseLightState; }

void CQuandrelMouseDevice::SetMouseLightState(const MouseLightSettings& state) {
    tolv::LockGuard guard(Light.LedLock);
    MouseLightState = state;
}

// ---- connection ----

void CQuandrelMouseDevice::OnDeviceConnected() {
    ReadDeviceIdentity(0);
    ReloadProfile();
    uint8_t profileIndex = 0;
    ReadProfileSettings(&profileIndex, kSettingsReadRetries);
    ApplyDeviceKeyMapping();
    ApplyStateToUi();
    // With the state just loaded; a running one is stopped first.
    StartLightThread();
    tolv::SendMessage(MainWindow, WM_DEVICE_CONNECTED, tolv::WParam(ModelIndex), 0);
}

int CQuandrelMouseDevice::ReadDeviceIdentity(int layer) {
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) return 0;
    if (channel.IsReceiverMode() && !channel.IsDeviceReachable()) return 0;

    Session session(channel);
    session.Begin();
    DeviceInfoBlock info{};
    const int infoResult = channel.ReadDeviceInfo(info.data());
    // The id is kept when the device gives one; the connection goes on without it.
    std::array<uint8_t, DEVICE_ID_SIZE> id{};
    if (channel.ReadDeviceId(id.data()) == HID_OK) DeviceId = id;
    if (infoResult != HID_OK) {
        Trace(L"ReadDeviceIdentity: the device information was not read", infoResult);
        return 0;
    }
    DeviceInfo = info;

    // The key tables are as long as the device says it has keys.
    const int keyCount = DeviceInfo[kInfoKeyCount];
    if (channel.SetTableLength(uint32_t(keyCount) * MOUSE_KEY_CODE_SIZE) != 1) {
        Trace(L"ReadDeviceIdentity: the device reports more keys than a key table holds", keyCount);
        return 0;
    }
    std::array<uint8_t, MOUSE_KEY_BLOCK_SIZE> factory{};
    int result = channel.ReadDefaultKeys(factory.data());
    if (result != HID_OK) {
        Trace(L"ReadDeviceIdentity: the factory key table was not read", result);
        return 0;
    }
    std::array<uint8_t, MOUSE_KEY_BLOCK_SIZE> current{};
    result = channel.ReadKeyLayer(current.data(), uint32_t(layer));
    if (result != HID_OK) {
        Trace(L"ReadDeviceIdentity: the key table of layer " + std::to_wstring(layer) + L" was not read", result);
        return 0;
    }
    session.End();

    // Both tables come from the same read, or neither does.
    FactoryKeyBlock = factory;
    DeviceKeyBlock = current;
    KeyPositionMap = BuildKeyIndexMap(FactoryKeyBlock, keyCount);
    SetDpiSliderRanges();
    return 1;
}

CSliderUI* CQuandrelMouseDevice::CachedSlider(CSliderUI*& cache, const wchar_t* name) {
    return tolv::ui::FindKeptDescendant(*this, cache, name);
}

void CQuandrelMouseDevice::SetDpiSliderRanges() {
    const uint16_t sensor = ReadLe16(DeviceInfo, kInfoSensorId);
    const uint16_t minDpi = ReadLe16(DeviceInfo, kInfoMinDpi);
    const uint16_t maxDpi = ReadLe16(DeviceInfo, kInfoMaxDpi);
    const DpiSliderRange range = DpiSliderRangeFor(sensor, ModelIndex, minDpi, maxDpi);
    CSliderUI* x = CachedSlider(DpiValueSlider, L"DPI_value_slider");
    CSliderUI* y = CachedSlider(DpiYValueSlider, L"DPI_y_value_slider");
    for (CSliderUI* slider : {x, y}) {
        if (!slider) continue;
        slider->SetMinValue(range.minimum);
        slider->SetMaxValue(range.maximum);
    }
    // The stage sliders hold positions of the sensor's scale, whose index 0 is the minimum DPI
    // by the stage rule: from 0 to the scale's last position. The value sliders' minimum (the
    // 0x3955 sensor's is the minimum DPI taken as a position) would clamp the device's stages.
    for (int i = 0;; ++i) {
        auto* stage = dynamic_cast<CSliderUI*>(FindPageControl((L"DPI_slider_" + std::to_wstring(i)).c_str()));
        if (!stage) break;
        stage->SetMinValue(0);
        stage->SetMaxValue(range.maximum);
    }
    if (!x && !y) return;
    // The range labels: the minimum as a DPI value, the maximum as the table gives it (a slider
    // position for most sensors, the device's maximum for the others).
    const int maxText = DpiMaxTextValue(sensor, ModelIndex, maxDpi);
    SetDpiMinText(minDpi);
    SetDpiYMinText(minDpi);
    SetDpiMaxText(maxText);
    SetDpiYMaxText(maxText);
}

int CQuandrelMouseDevice::ApplyDeviceKeyMapping() {
    for (const auto& [key, position] : KeyPositionMap) {
        if (position == KEY_POSITION_NONE) continue;
        // A key the profile has no entry for, or a position beyond the block, takes nothing.
        if (key < 0 || size_t(key) >= KeyTable.size()) continue;
        const size_t at = size_t(position) * MOUSE_KEY_CODE_SIZE;
        if (position < 0 || at + MOUSE_KEY_CODE_SIZE > DeviceKeyBlock.size()) continue;
        // Macro keys of the device never overwrite the profile.
        if (IsMacroKeyFunction(DeviceKeyBlock[at])) continue;
        KeyFunction& function = KeyTable[size_t(key)].current;
        function.type = DeviceKeyBlock[at];
        function.param1 = DeviceKeyBlock[at + 1];
        function.param2 = DeviceKeyBlock[at + 2];
    }
    ProfileData.WriteKeyList(KeyTable);
    SaveProfile();
    return 1;
}

// ---- the settings block ----

int CQuandrelMouseDevice::ReadProfileSettings(uint8_t* profileIndex, int /*retries*/) {
    const MouseBlockLayout layout = BlockLayout();
    CUsbHidComm& channel = CommandChannel;
    // A re-read hands the lighting back to this page.
    channel.SetLightPause(false);
    SetLightSyncEnabled(0);
    if (!channel.IsOpened()) return 0;

    Session session(channel);
    if (channel.IsReceiverMode()) {
        if (!channel.IsDeviceReachable()) return 0;
        if (layout == MouseBlockLayout::A) session.Begin();
    }
    uint8_t index = 0;
    int result = channel.ReadBlock(&index, 1, 0);
    if (result != HID_OK) {
        Trace(L"ReadProfileSettings: the device's profile index was not read", result);
        return 0;
    }
    DeviceProfileIndex = index;
    MouseSettingsBlock block{};
    result = channel.ReadBlock(block.data(), MOUSE_SETTINGS_BLOCK_SIZE, uint32_t(index) * MOUSE_SETTINGS_BLOCK_SIZE);
    if (result != HID_OK) {
        Trace(L"ReadProfileSettings: the settings block of profile " + std::to_wstring(index) + L" was not read",
              result);
        return 0;
    }
    session.End();
    if (profileIndex) *profileIndex = DeviceProfileIndex;

    // Only layout-B models of the list keep no XY flag in the first stage record.
    const bool xyFromBlock = layout == MouseBlockLayout::A || !ModelKeepsNoXyFlag(ModelIndex);
    const MouseBlockReading read = DecodeMouseSettingsBlock(layout, block, DeviceProfileIndex, LightModeCodes,
                                                            xyFromBlock, DpiStages, SystemStages);
    SettingsImage(layout) = read.image;

    const MouseLightSettings decoded{read.mode, read.brightness, read.speed, read.multiColor,
                                     read.red, read.green, read.blue};
    ::LightInfo light = GetLightParameters();
    {
        // The new mode and its state in one section, so no pass steps the one on the other.
        tolv::LockGuard guard(Light.LedLock);
        const uint8_t modeBefore = light.mode;
        decoded.CopyTo(light);
        LightInfo = light;
        MouseLightState = decoded;
        if (light.mode != modeBefore && light.mode == MOUSE_LIGHT_MUSIC) ResetEffectState();
    }

    ProfileData.SetActiveDpiStage(read.activeStage);
    ProfileData.WriteSystemStages(SystemStages);
    ProfileData.WriteDpiStages(DpiStages);
    const auto words = light.ToWords();
    ProfileData.WriteLightInfo(words[0], words[1], words[2], words[3]);
    SaveProfile();
    return 1;
}

int CQuandrelMouseDevice::WriteSettings(int profile, int, int, int, int, int quiet) {
    const MouseBlockLayout layout = BlockLayout();
    const std::vector<uint8_t>& image = SettingsImage(layout);
    if (image.empty()) {
        DebugOut(L"WriteSettings: no settings block has been read from the device yet; nothing is written");
        return HID_NOT_SENT;
    }
    if (profile < 0 || profile > kMaxDeviceProfile) {
        Trace(L"WriteSettings: no settings block for profile", profile);
        return HID_NOT_SENT;
    }

    const std::vector<DpiStage> stages = ProfileData.ReadDpiStages();
    const MouseSystemStages system = ProfileData.ReadSystemStages();
    const int activeStage = ProfileData.GetActiveDpiStage();
    const ::LightInfo light = ProfileData.ReadLightInfo();
    // A stage number that is no byte is no stage of the device either (its byte stays).
    const uint8_t stage = activeStage >= 0 && activeStage <= 0xFF ? static_cast<uint8_t>(activeStage) : 0xFF;
    const auto block = EncodeMouseSettingsBlock(layout, image, light, stage, stages,
                                                DpiStages.size(), system, LightModeCodes);

    return WriteSettingsBlock(profile, block, MOUSE_SETTINGS_BLOCK_SIZE, quiet);
}

void CQuandrelMouseDevice::RefreshFromDevice() {
    uint8_t profileIndex = 0;
    ReadProfileSettings(&profileIndex, kSettingsReadRetries);
    ApplyStateToUi();
}

// ---- profile ----

int CQuandrelMouseDevice::ReloadProfile() {
    LoadProfileFiles();
    ProfileData.LoadDeviceProfile(ProfileData.GetProfilePath());
    KeyTable = ProfileData.ReadKeyList();
    for (CDeviceKeyButtonUI* button : KeyButtons) {
        if (!button) continue;
        button->SetKeySetImageHidden(1);
        button->SetKeySelected(0);
    }
    LoadProfileState();
    DpiStages = ProfileData.ReadDpiStages();
    SystemStages = ProfileData.ReadSystemStages();
    return 1;
}

int CQuandrelMouseDevice::LoadProfileState() {
    const ::LightInfo light = ProfileData.ReadLightInfo();
    const ::AudioLightInfo audio = ProfileData.ReadAudioLightInfo();
    {
        // The new mode and its state in one section, so no pass steps the one on the other.
        tolv::LockGuard guard(Light.LedLock);
        const bool modeChanged = light.mode != MouseLightState.mode;
        LightInfo = light;
        AudioLightInfo = audio;
        MouseLightState = MouseLightSettings::Of(light);
        if (modeChanged) {
            ClearLightState();
            Light.TrailRing[0] = 1;
            if (light.mode == MOUSE_LIGHT_MUSIC) ResetEffectState();
        }
    }
    Light.LoadLayers(ProfileData.ReadLightList());
    ProfileData.LoadLightConfig(ProfileData.GetLightConfigPath());
    Light.LoadSequence(ProfileData.ReadCustomLightSteps());
    return 1;
}

void CQuandrelMouseDevice::RestoreDefaultProfile() {
    ProfileData.LoadDeviceProfile(ProfileData.GetDefaultProfilePath());
    KeyTable = ProfileData.ReadKeyList();
    LoadProfileState();
    DpiStages = ProfileData.ReadDpiStages();
    SystemStages = ProfileData.ReadSystemStages();
    SaveProfile();
    ApplyStateToUi();
}

void CQuandrelMouseDevice::FixMacroReferences() {
    LoadNameLists();
    const bool changed = RestoreMissingMacroKeys(KeyTable, MacroNames.size());
    if (changed) {
        SetKeyTable(std::vector<KeyEntry>(KeyTable));
        FillKeyInfoList();
    }
}

// ---- the page ----

void CQuandrelMouseDevice::InitDevicePage() { BindPageControls(); }

void CQuandrelMouseDevice::BindPageControls() {
    if (PageSkinFile.empty()) {
        KeyCount = 0;
        LedCount = 0;
        Light.SetLedCount(0);
        KeyButtons.clear();
        LayerTwoKeyButtons.clear();
        LedButtons.clear();
        ZoneControls.clear();
        return;
    }
    auto* settings = dynamic_cast<CContainerUI*>(FindPageControl(L"mouse_device_seting_layout"));
    if (!settings) return;

    for (int p = 0; p < settings->GetCount(); ++p) {
        CContainerUI* panel = AsSelectPanel(settings->GetItemAt(p));
        if (!panel) continue;
        for (int k = 0; k < panel->GetCount(); ++k) {
            CDeviceKeyButtonUI* button = AsPictureButton(panel->GetItemAt(k));
            if (!button) continue;
            // "key_N" and the user data "light_N" as on every page; a mouse also names LED
            // buttons "light_N", and "light_0_N" for the LEDs a second picture mirrors.
            BindPictureButton(button);
            const CDuiString name = button->GetName();
            BindLedButton(IndexedNameNumber(name, kLedPrefix), button);
            if (const int n = IndexedNameNumber(name, kExtraLedPrefix); n >= 0) {
                if (size_t(n) < ExtraLedButtons.size()) {
                    ExtraLedButtons[size_t(n)] = button;
                } else {
                    ExtraLedButtons.push_back(button);
                }
                LightWhite(button);
                if (!LedPictureContainer) LedPictureContainer = panel;
            }
            if (tolv::ui::EqualsNoCase(button->GetToolTip(), kLogoToolTip)) LogoButton = button;
        }
        if (!SelectPanel) SelectPanel = panel;
    }
    if (!SelectPanel) return;

    ZoneControls.assign(kQuayCount, nullptr);
    for (int k = 0; k < kQuayCount; ++k) ZoneControls[size_t(k)] = FindPageControl((L"quay_" + std::to_wstring(k)).c_str());
    if (CControlUI* quays = FindPageControl(L"quay_layout")) quays->SetVisible(ModelShowsQuays(ModelIndex));

    BindProfilePanels(DeviceKind, kMouseOperationTabs);
    // A mouse is a mouse to its lighting panel on either link.
    BindFunctionPanels(DEVICE_KIND_MOUSE, kLightLevelMax, DeviceKind, ModelIndex == kModelWithMouseKeyOptions, false);
    ShootPanel = dynamic_cast<CShootControlUI*>(FindPageControl(L"ShootControlItem"));
    if (ShootPanel) {
        ShootPanel->SetShootDataFolder(GetUserProfileFolder());
        ShootPanel->SetDefaultShootDataFolder(GetDefaultDataFolder());
        ShootPanel->InitControls();
        ShootPanel->SelectGun(0);
        ShootPanel->SelectBullet(0);
    }
    BindAboutPanel();
    SelectSettingsTab(0);
}

void CQuandrelMouseDevice::ApplyStateToUi() {
    LoadNameLists();
    FillKeyInfoList();
    if (LightControlItem) {
        const auto words = LightInfo.ToWords();
        LightControlItem->SetLightInfo(words[0], words[1], words[2]);
        ShowAudioLightInfo(*LightControlItem, AudioLightInfo);
    }
    // The DPI stages: the active one in the value sliders and edits, each in the DPI list and
    // in its stage row. The rows must show the device's values: choosing the active stage
    // writes every row's slider back into its stage.
    const int active = ProfileData.GetActiveDpiStage();
    for (size_t i = 0; i < DpiStages.size(); ++i) {
        const DpiStage& stage = DpiStages[i];
        if (int(i) == active) {
            SelectDpiItem(int(i), false);
            SetDpiValueSlider(stage.dpiX);
            SetDpiValue(stage.dpiX);
            SetDpiYValueSlider(stage.dpiY);
            SetDpiYValue(stage.dpiY);
        }
        SetDpiItemText(int(i), stage.dpiX);
        SetDpiStageEnabled(int(i), stage.enabled != 0);
    }
    // Once every switch is set, as the sliders' refresh leaves only the active stage's fixed.
    for (size_t i = 0; i < DpiStages.size(); ++i) SetDpiStageSlider(int(i), DpiStages[i].dpiX);
    // The system values.
    const MouseSystemStages& sys = SystemStages;
    SetStabilizationSlider(sys.Stabilization);
    SetSleepSlider(SleepStepIndex(sys.Sleep));
    SetRateSlider(sys.ReportStageActive);
    SetLodSlider(sys.Lod);
    SetLinearCalibration(sys.LinearCalibration != 0);
    SetRippleControl(sys.RippleControl != 0);
    SetMobileSynchronization(sys.MobileSynchronization != 0);
    SetQuicklySwitchDpi(sys.QuicklySwitchDpi != 0);
    SetFpsSwitchDpi(sys.FpsSwitch != 0);
    SelectLightZone(sys.MouseQuay);
    SetXyOpen(sys.XYOpen != 0);
    SyncLeftRightExchangeCheck();
    if (MacroPanel) MacroPanel->SetRecordDelayChecked(true);
}

int CQuandrelMouseDevice::SwitchFunctionTab(int type) {
    const int result = CQuandrelUSBDevice::SwitchFunctionTab(type);
    if (!TipLabel) TipLabel = FindPageControl(L"device_tishi_info");
    if (TipLabel) TipLabel->SetVisible(false);
    return result;
}

const LightModeMap& CQuandrelMouseDevice::GetLightModeMap() const { return MouseLightModeMap; }

LightSelection CQuandrelMouseDevice::GetLightSelection() {
    tolv::LockGuard guard(Light.LedLock);  // the pass holds it already
    return {MouseLightState.mode, MouseLightState.speed};
}

void CQuandrelMouseDevice::ResetEffectState() {
    tolv::LockGuard guard(Light.LedLock);
    Effects.ResetEffectState();
}

// ---- the mouse's own light effects ----

void CQuandrelMouseDevice::StepRowTrail() { Effects.StepRowTrail(LightInfo); }
void CQuandrelMouseDevice::StepWave() { Effects.StepWave(LightInfo); }
void CQuandrelMouseDevice::StepChase() { Effects.StepChase(LightInfo); }
void CQuandrelMouseDevice::StepStarlight() { Effects.StepStarlight(LightInfo); }
void CQuandrelMouseDevice::LightRippleBits() { Effects.LightRippleBits(LightInfo); }
void CQuandrelMouseDevice::SpreadRippleBits() { Effects.SpreadRippleBits(); }
void CQuandrelMouseDevice::MarkRippleBit(int led, int type) { Effects.MarkRippleBit(led, type); }
uint8_t CQuandrelMouseDevice::LookupLed(int value) { return ::LookupLed(value); }
void CQuandrelMouseDevice::StepMusic() { Effects.StepMusic(LightInfo, AudioLightInfo); }
void CQuandrelMouseDevice::StepMusicEffect0() { Effects.StepMusicEffect0(LightInfo, AudioLightInfo); }
void CQuandrelMouseDevice::StepMusicEffect1() { Effects.StepMusicEffect1(LightInfo, AudioLightInfo); }
void CQuandrelMouseDevice::StepMusicEffect5() { Effects.StepMusicEffect5(LightInfo, AudioLightInfo); }
void CQuandrelMouseDevice::StepMusicEffect3() { Effects.StepMusicEffect3(LightInfo); }

void CQuandrelMouseDevice::RestartStarlight() { Effects.RestartStarlight(LightInfo); }

void CQuandrelMouseDevice::StartStarlightLed(int led, uint8_t state) {
    tolv::LockGuard guard(Light.LedLock);
    Effects.StartStarlightLed(LightInfo, led, state);
}

void CQuandrelMouseDevice::FeedAudioSpectrum(const int* levels, int /*count*/) {
    // MouseLightState and the audio record are written on this thread.
    Effects.FeedAudioSpectrum(levels, MouseLightState.mode == MOUSE_LIGHT_MUSIC, AudioLightInfo.audioMode);
}

void CQuandrelMouseDevice::RenderLights() {
    std::vector<uint32_t> words;
    {
        // The words only under the lock: the light thread never waits for painting.
        tolv::LockGuard guard(Light.LedLock);
        words = Light.LedColorWords;
    }
    // An LED the page does not have reads as 0, as GetLedColor answers.
    auto paint = [&](CDeviceKeyButtonUI* button, int led) {
        if (!button || !button->IsVisible()) return;
        const uint32_t word = led >= 0 && size_t(led) < words.size() ? words[size_t(led)] : 0;
        button->SetLightColor(ButtonColorWord(word), LedBrightness(word), 1);
    };
    for (size_t i = 0; i < ExtraLedButtons.size(); ++i) paint(ExtraLedButtons[i], int(i));
    if (LedPictureContainer && IsWindowActive()) LedPictureContainer->Invalidate();
    if (LogoLedIndex != -1) paint(LogoButton, LogoLedIndex);
    CQuandrelUSBDevice::RenderLights();
}

// ---- operations of the main window ----

void CQuandrelMouseDevice::SetDpiStages(const std::vector<DpiStage>& stages) {
    DpiStages = stages;
    ProfileData.WriteDpiStages(DpiStages);
}

tolv::ui::DWORD CQuandrelMouseDevice::GetDpiStageColor(int stage) {
    const std::wstring name = L"DPI_color_option_" + std::to_wstring(stage);
    CControlUI* control = FindPageControl(name.c_str());
    return control ? control->GetBkColor() : 0;
}

void CQuandrelMouseDevice::SetDpiStageColor(int stage, tolv::ui::DWORD color) {
    const std::wstring name = L"DPI_color_option_" + std::to_wstring(stage);
    if (CControlUI* control = FindPageControl(name.c_str())) control->SetBkColor(color);
}

void CQuandrelMouseDevice::SetSystemStages(const MouseSystemStages& stages) {
    SystemStages = stages;
    ProfileData.WriteSystemStages(SystemStages);
}

void CQuandrelMouseDevice::SetKeyTable(const std::vector<KeyEntry>& table) {
    KeyTable = table;
    ProfileData.WriteKeyList(KeyTable);
}

void CQuandrelMouseDevice::SetSelectedKeyFunction(const KeyEntry& entry) {
    if (SelectedKey < 0 || size_t(SelectedKey) >= KeyTable.size()) return;
    KeyTable[size_t(SelectedKey)] = entry;
    ProfileData.WriteKeyList(KeyTable);
}

void CQuandrelMouseDevice::SetOtherKeyTable(const std::vector<KeyEntry>& table) {
    OtherKeyTable = table;
    ProfileData.WriteOtherKeyList(OtherKeyTable);
}

void CQuandrelMouseDevice::SwapLeftRightKeys() {
    if (KeyTable.size() >= 2) std::swap(KeyTable[0], KeyTable[1]);
}

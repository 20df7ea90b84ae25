#include "devices/pad/quandrel_mouse_pad_device.h"

#include <algorithm>
#include <string>

#include "app/window_messages.h"
#include "core/diagnostics.h"
#include "core/text_util.h"
#include "devices/mouse/mouse_session.h"
#include "panels/config_control.h"
#include "panels/device_picture.h"
#include "panels/device_profile.h"
#include "panels/light_control.h"
#include "platform/base/lock.h"
#include "platform/ui/ui_string.h"
#include "platform/winmsg/message_loop.h"

using tolv::ui::CContainerUI;
using tolv::ui::CControlUI;
using tolv::ui::CDuiString;

namespace {

constexpr const wchar_t* kPadClass = L"QuandrelMousePadDevice";
constexpr const wchar_t* kPadInterface = L"QuandrelMousePadDevice";
// The lighting panel's brightness and speed sliders on a pad page.
constexpr int kPadLevelMax = 4;

void Trace(const std::wstring& what, int result) { DebugOut(what + L", result " + std::to_wstring(result)); }

uint8_t PanelSpeed(uint8_t deviceByte) {
    // A byte above 9 would wrap to 247-255 and leave the speed table.
    const int level = int(PAD_SPEED_INVERT) - int(deviceByte);
    return uint8_t(std::clamp(level, 0, int(PAD_SPEED_MAX)));
}

uint8_t DeviceSpeed(uint8_t panelSpeed) { return uint8_t(PAD_SPEED_INVERT - std::min(panelSpeed, PAD_SPEED_MAX)); }

using Page = CQuandrelUSBDevice;
using Pad = CQuandrelMousePadDevice;

constexpr LightModeRow kPadLightModes[] = {
    {PAD_LIGHT_WAVE, &RunLightStep<Pad, &Pad::StepWave>, LightCadence::SpeedRow, 0},
    {PAD_LIGHT_COLOUR_WHEEL, &RunLightStep<Page, &Page::StepColorWheel>, LightCadence::SpeedRow, 1},
    {PAD_LIGHT_BREATHING, &RunLightStep<Page, &Page::StepBreathing>, LightCadence::SpeedRow, 2},
    {PAD_LIGHT_STATIC, &RunLightStep<Page, &Page::StepStaticColor>, LightCadence::SpeedRow, 3},
    {PAD_LIGHT_BLINK, &RunLightStep<Page, &Page::StepBlink>, LightCadence::SpeedRow, 4},
    {PAD_LIGHT_CHASE, &RunLightStep<Pad, &Pad::StepChase>, LightCadence::SpeedRow, 6},
    {PAD_LIGHT_PAIR_CHASE, &RunLightStep<Pad, &Pad::StepPairChase>, LightCadence::SpeedRow, 7},
    {PAD_LIGHT_OFF, &RunLightStep<Page, &Page::StepLightsOff>, LightCadence::SpeedRow, 8},
};

}  // namespace

constinit const LightModeMap PadLightModeMap{
    &PadSpeedTable, LightCounting::Passes, kPadLightModes,
    LightModeRow{PAD_LIGHT_USER_SEQUENCE, &RunLightStep<Page, &Page::StepUserLightSequence>, LightCadence::EveryPass, 0},
    true};

PadSettingsBytes DecodePadSettings(std::span<const uint8_t, PAD_SETTINGS_BLOCK_SIZE> block, uint8_t profile,
                                   std::span<const int> codes) {
    PadSettingsBytes s{};
    std::copy_n(block.begin(), PAD_SETTINGS_SIZE, s.begin());
    s[PAD_BYTE_PROFILE] = profile;
    const auto match = std::find(codes.begin(), codes.end(), int(s[PAD_BYTE_MODE]));
    if (match != codes.end() && match - codes.begin() <= 0xFF) s[PAD_BYTE_MODE] = uint8_t(match - codes.begin());
    s[PAD_BYTE_SPEED] = PanelSpeed(s[PAD_BYTE_SPEED]);
    return s;
}

PadSettingsBytes EncodePadSettings(const PadSettingsBytes& settings, std::span<const int> codes) {
    PadSettingsBytes s = settings;
    const size_t mode = s[PAD_BYTE_MODE];
    // A mode that names no entry (a code the list did not know when it was read) goes back as
    // it came.
    if (mode < codes.size()) s[PAD_BYTE_MODE] = uint8_t(codes[mode]);
    s[PAD_BYTE_SPEED] = DeviceSpeed(s[PAD_BYTE_SPEED]);
    return s;
}

CQuandrelMousePadDevice::CQuandrelMousePadDevice()
    : Sync(*this, ListeningChannel, L"Pad", PAD_SYNC_REFRESH_DELAY_MS, PAD_SYNC_STOP_WAIT_MS) {
    SetDeviceKind(DEVICE_KIND_MOUSEPAD, 0);
    {
        tolv::LockGuard guard(Light.LedLock);
        Light.EffectStepCount = 0;
        // The chases light only marked ring positions; nothing else marks the pad's ring.
        Light.TrailRing[0] = 1;
    }
    Profile.SetDefaultProfilePath(GetDefaultProfilePath());
}

CQuandrelMousePadDevice::~CQuandrelMousePadDevice() {
    FinishLightThread();
}

CControlUI* CQuandrelMousePadDevice::CreateControl() { return new CQuandrelMousePadDevice; }

CDuiString CQuandrelMousePadDevice::GetClass() const { return CDuiString(kPadClass); }

void* CQuandrelMousePadDevice::GetInterface(const wchar_t* pstrName) {
    if (pstrName && std::wstring_view(pstrName) == kPadInterface) return this;
    return CQuandrelUSBDevice::GetInterface(pstrName);
}

PadSettingsBytes CQuandrelMousePadDevice::GetPadSettings() const {
    tolv::LockGuard guard(Light.LedLock);
    return PadSettings;
}

void CQuandrelMousePadDevice::SetPadSettings(const PadSettingsBytes& settings) {
    tolv::LockGuard guard(Light.LedLock);
    StorePadSettings(settings);
}

void CQuandrelMousePadDevice::StorePadSettings(const PadSettingsBytes& s) {
    PadSettings = s;
    // The shared kernels draw from the light record: it follows what the pad runs.
    LightInfo.mode = s[PAD_BYTE_MODE];
    LightInfo.brightness = s[PAD_BYTE_LIGHT];
    LightInfo.speed = s[PAD_BYTE_SPEED];
    LightInfo.multiColor = s[PAD_BYTE_MULTICOLOR];
    LightInfo.red = s[PAD_BYTE_RED];
    LightInfo.green = s[PAD_BYTE_GREEN];
    LightInfo.blue = s[PAD_BYTE_BLUE];
}

void CQuandrelMousePadDevice::TakeLightRecord(const ::LightInfo& light) {
    tolv::LockGuard guard(Light.LedLock);
    PadSettingsBytes s = PadSettings;  // the direction byte stays
    s[PAD_BYTE_MODE] = light.mode;
    s[PAD_BYTE_LIGHT] = light.brightness;
    s[PAD_BYTE_SPEED] = std::min(light.speed, PAD_SPEED_MAX);
    s[PAD_BYTE_MULTICOLOR] = light.multiColor;
    s[PAD_BYTE_RED] = light.red;
    s[PAD_BYTE_GREEN] = light.green;
    s[PAD_BYTE_BLUE] = light.blue;
    LightInfo = light;
    StorePadSettings(s);
}

// ---- connection ----

void CQuandrelMousePadDevice::OnDeviceConnected() {
    ReadDeviceIdentity();
    ReloadProfile();
    ApplyStateToUi();
    StartLightThread();
}

int CQuandrelMousePadDevice::ReadDeviceIdentity() {
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) return 0;
    mouse_io::Session session(channel);
    session.Begin();
    DeviceInfoBlock info{};
    const int result = channel.ReadDeviceInfo(info.data());
    if (result != HID_OK) {
        Trace(L"ReadDeviceIdentity: the pad's information was not read", result);
        return 0;
    }
    DeviceInfo = info;
    return 1;
}

int CQuandrelMousePadDevice::ReadProfileSettings(uint8_t* profileIndex) {
    CUsbHidComm& channel = CommandChannel;
    channel.SetLightPause(false);
    if (!channel.IsOpened()) {
        if (profileIndex) *profileIndex = GetPadSettings()[PAD_BYTE_PROFILE];
        return 1;
    }
    uint8_t profile = 0;
    int result = channel.ReadBlock(&profile, 1, 0);
    if (result != HID_OK) {
        Trace(L"ReadProfileSettings: the pad's profile index was not read", result);
        return 0;
    }
    std::array<uint8_t, PAD_SETTINGS_BLOCK_SIZE> block{};
    result = channel.ReadBlock(block.data(), PAD_SETTINGS_BLOCK_SIZE, uint32_t(profile) * PAD_SETTINGS_READ_STRIDE);
    if (result != HID_OK) {
        Trace(L"ReadProfileSettings: the settings of profile " + std::to_wstring(profile) + L" were not read", result);
        return 0;
    }
    SetPadSettings(DecodePadSettings(block, profile, LightModeCodes));
    if (profileIndex) *profileIndex = profile;
    return 1;
}

void CQuandrelMousePadDevice::RefreshFromDevice() {
    uint8_t profile = 0;
    ReadProfileSettings(&profile);
    if (MainWindow != tolv::kNullHwnd) tolv::SendMessage(MainWindow, WM_DEVICE_PROFILE_INDEX, tolv::WParam(profile), 0);
}

int CQuandrelMousePadDevice::WriteSettings(int profile, int, int, int, int, int quiet) {
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) {
        DebugOut(L"WriteSettings: the pad's command channel is closed; nothing is written");
        return HID_NOT_SENT;
    }
    if (profile < 0 || uint32_t(profile) * PAD_SETTINGS_WRITE_STRIDE > 0xFFFF) {
        Trace(L"WriteSettings: no settings block for profile", profile);
        return HID_NOT_SENT;
    }
    // The rest of the 128 bytes stays zero; only the used bytes travel.
    std::array<uint8_t, PAD_SETTINGS_BLOCK_SIZE> buffer{};
    const PadSettingsBytes bytes = EncodePadSettings(GetPadSettings(), LightModeCodes);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    const int result = mouse_io::WriteInBatch(channel, [&] {
        return channel.WriteBlock(buffer.data(), PAD_SETTINGS_SIZE, uint32_t(profile) * PAD_SETTINGS_WRITE_STRIDE);
    });
    if (result != HID_OK) {
        Trace(L"WriteSettings: the settings of profile " + std::to_wstring(profile) + L" were not written", result);
        return result;
    }
    if (!quiet) tolv::SendMessage(MainWindow, WM_DEVICE_SETTINGS_WRITTEN, 1, 0);
    return HID_OK;
}

// ---- profile ----

void CQuandrelMousePadDevice::LoadProfileFiles() {
    const CDuiString folder = GetUserProfileFolder();
    if (folder.empty()) {
        DebugOut(L"LoadProfileFiles: there is no user data folder; the pad's profile files stay as they were");
        return;
    }
    Profile.SetProfilePath(folder + ProfileName + L".Json");
    Profile.SetLightConfigPath(folder + LightConfigName + L".config");
    Profile.SetDefaultProfilePath(GetDefaultProfilePath());
}

int CQuandrelMousePadDevice::ReloadProfile() {
    LoadProfileFiles();
    Profile.LoadDeviceProfile(Profile.GetProfilePath());
    LoadProfileState();
    return 1;
}

int CQuandrelMousePadDevice::LoadProfileState() {
    const ::LightInfo light = Profile.ReadLightInfo();
    TakeLightRecord(light);
    Light.LoadLayers(Profile.ReadLightList());
    Profile.LoadLightConfig(Profile.GetLightConfigPath());
    Light.LoadSequence(Profile.ReadCustomLightSteps());
    return 1;
}

void CQuandrelMousePadDevice::RestoreDefaultProfile() {
    Profile.LoadDeviceProfile(Profile.GetDefaultProfilePath());
    LoadProfileState();
    SaveProfile();
    ApplyStateToUi();
}

CDuiString CQuandrelMousePadDevice::GetProfileName() { return Profile.GetProfilePath(); }

bool CQuandrelMousePadDevice::SaveProfile() {
    if (Profile.SaveDeviceProfile()) return true;
    DebugOut(L"SaveProfile: the pad's profile file " + Profile.GetProfilePath() + L" was not written");
    return false;
}

void CQuandrelMousePadDevice::SetConfigIndex(int index) {
    CQuandrelUSBDevice::SetConfigIndex(index);
    Profile.SetDeviceIndex(0);
}

void CQuandrelMousePadDevice::SetLightParameters(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) {
    CQuandrelUSBDevice::SetLightParameters(word0, word1, word2, word3);
    const auto words = LightInfo.ToWords();
    Profile.WriteLightInfo(words[0], words[1], words[2], words[3]);
    // What the panel chose is what the pad runs and is written next.
    TakeLightRecord(LightInfo);
}

void CQuandrelMousePadDevice::LoadNameLists() { ReadNameLists(L"mirel_macro.config"); }

// ---- the page ----

void CQuandrelMousePadDevice::InitDevicePage() { BindPageControls(); }

void CQuandrelMousePadDevice::BindPageControls() {
    if (PageSkinFile.empty()) {
        SetKeyCount(0);
        SetLedCount(0);
        Light.SetLedCount(0);
        KeyButtons.clear();
        LayerTwoKeyButtons.clear();
        LedButtons.clear();
        return;
    }
    auto* container = dynamic_cast<CContainerUI*>(FindPageControl(L"mousepad_device_key_light"));
    if (container) {
        BindKeyAndLedButtons(*container);
        if (!SelectPanel) SelectPanel = container;
    }
    DeviceProfileItem = dynamic_cast<CDeviceProfileUI*>(FindPageControl(L"DeviceProfileItem"));
    if (DeviceProfileItem) {
        DeviceProfileItem->SetDeviceKind(DEVICE_KIND_MOUSEPAD);
        DeviceProfileItem->SetProfileFolders(GetUserProfileFolder(), GetDefaultProfilePath());
        DeviceProfileItem->LoadProfileCombo();
        DeviceProfileItem->SelectOperationTab(FUNCTION_TAB_KEYS);
        SetProfileName(DeviceProfileItem->GetSelectedProfileUUID());
    }
    ConfigControlItem = dynamic_cast<CConfigControlUI*>(FindPageControl(L"ConfigControlItemItem"));
    if (ConfigControlItem) {
        ConfigControlItem->SetProfileFolders(GetUserProfileFolder(), GetDefaultProfilePath());
        ConfigControlItem->SetModelIndex(ModelIndex);
        ConfigControlItem->LoadProfileList();
    }
    LightControlItem = dynamic_cast<CLightControlUI*>(FindPageControl(L"LightControlItem"));
    if (LightControlItem) {
        LightControlItem->SetDeviceKind(DEVICE_KIND_MOUSEPAD);
        LoadNameLists();
        LightControlItem->SetLightModes(DefaultLightNames, DefaultLightVisible, kPadLevelMax, kPadLevelMax);
    }
}

void CQuandrelMousePadDevice::ApplyStateToUi() {
    LoadNameLists();
    if (!LightControlItem) return;
    const auto words = LightInfo.ToWords();
    LightControlItem->SetLightInfo(words[0], words[1], words[2]);
}

// ---- lighting ----

const LightModeMap& CQuandrelMousePadDevice::GetLightModeMap() const { return PadLightModeMap; }

LightSelection CQuandrelMousePadDevice::GetLightSelection() {
    tolv::LockGuard guard(Light.LedLock);
    return {PadSettings[PAD_BYTE_MODE], PadSettings[PAD_BYTE_SPEED]};
}

void LightTrailRingOf(LightState& light, int ledCount) {
    const size_t leds = std::min({size_t(std::max(ledCount, 0)), TRAIL_RING_SIZE, LIGHT_LED_LIMIT});
    for (size_t i = 0; i < leds; ++i)
        if (light.TrailRing[i]) light.LedIntensity[i] = 255;
}

void CQuandrelMousePadDevice::LightTrailRing() { LightTrailRingOf(Light, LedCount); }

void CQuandrelMousePadDevice::StepWave() {
    const PadSettingsBytes& s = PadSettings;
    const uint8_t fx = s[PAD_BYTE_FX];
    const uint8_t level = BrightnessOf(s[PAD_BYTE_LIGHT]);
    const size_t leds = std::min(Light.LedColors.size(), LIGHT_LED_LIMIT);
    if (s[PAD_BYTE_MULTICOLOR]) {
        Light.EffectPhase = StepPhase(fx, COLOR_WHEEL_SIZE, Light.EffectPhase, 1);
        size_t b = (Light.EffectPhase + 1u) % COLOR_WHEEL_SIZE;
        for (size_t i = 0; i < leds; ++i) {
            Light.LedColors[i] = MakeLedWord(ColorWheel[b], level);
            b = (b + 7) % COLOR_WHEEL_SIZE;
        }
        return;
    }
    const RgbColor color{s[PAD_BYTE_RED], s[PAD_BYTE_GREEN], s[PAD_BYTE_BLUE]};
    Light.EffectPhase = StepPhase(fx, WAVE_CURVE_SIZE, Light.EffectPhase, 1);
    size_t w = (Light.EffectPhase + 1u) % WAVE_CURVE_SIZE;
    for (size_t i = 0; i < leds; ++i) {
        Light.LedColors[i] = MakeLedWord(color, ScaleByte(level, WaveCurve[w]));
        w = (w + 7) % WAVE_CURVE_SIZE;
    }
}

LightChaseBlock CQuandrelMousePadDevice::ChaseBlock() const {
    const PadSettingsBytes& s = PadSettings;
    return {s[PAD_BYTE_MODE], s[PAD_BYTE_LIGHT], s[PAD_BYTE_FX], s[PAD_BYTE_MULTICOLOR],
            s[PAD_BYTE_RED], s[PAD_BYTE_GREEN], s[PAD_BYTE_BLUE]};
}

void CQuandrelMousePadDevice::StepChase() { StepTrailChase(Light, ChaseBlock(), ChaseCounter, false, LedCount); }
void CQuandrelMousePadDevice::StepPairChase() { StepTrailChase(Light, ChaseBlock(), ChaseCounter, true, LedCount); }

// The chases: ring part and rotation direction differ, and the pair chase draws pairs.
void StepTrailChase(LightState& light, const LightChaseBlock& s, uint8_t& counter, bool pairs, int ledCount) {
    const uint8_t fx = s.fx;
    light.EffectPhase = StepPhase(fx, COLOR_WHEEL_SIZE, light.EffectPhase, 1);
    // The ring moves on every second step.
    if (counter >= 2) {
        counter = 0;
        LightTrailRingOf(light, ledCount);
        if (pairs) {
            light.RotateTrailRingPart(PAD_PAIR_CHASE_RING_MARKS, fx == 0 ? 1 : 0);
        } else {
            light.RotateTrailRingPart(PAD_CHASE_RING_MARKS, fx != 0 ? 1 : 0);
        }
    }
    ++counter;

    const size_t leds = std::min(light.LedColors.size(), LIGHT_LED_LIMIT);
    if (leds == 0) return;
    const uint8_t level = BrightnessOf(s.light);
    const bool colourful = s.multiColor != 0;
    const RgbColor fixed{s.red, s.green, s.blue};
    const uint8_t mode = s.mode;
    // The head: the first LED when the trail runs forward, the last one otherwise.
    const size_t head = fx ? 0 : leds - 1;
    auto colourOf = [&](size_t led) -> RgbColor {
        if (!colourful) return fixed;
        light.EffectPhase = uint8_t(light.EffectPhase + 12);
        const uint8_t index = light.EffectPhase % COLOR_WHEEL_SIZE;
        if (light.LedIntensity[head] != 0) {
            const uint32_t word = light.LedColors[led];
            return {LedRed(word), LedGreen(word), LedBlue(word)};
        }
        return ColorWheel[index];
    };
    if (!pairs) {
        for (size_t i = 0; i < leds; ++i) {
            light.FadeLed(uint8_t(i), mode);
            const RgbColor color = colourOf(i);
            light.LedColors[i] = MakeLedWord(color, ScaleByte(level, light.LedIntensity[i]));
        }
        return;
    }
    for (size_t p = 0; p < PadPairTable.size(); ++p) {
        light.FadeLed(uint8_t(p), mode);
        const auto& pair = PadPairTable[p];
        // A pad with fewer LEDs draws only the LEDs it has.
        const size_t first = pair[0], second = pair[1];
        const RgbColor color = colourOf(first < leds ? first : head);
        const uint32_t word = MakeLedWord(color, ScaleByte(level, light.LedIntensity[p]));
        if (first < leds) light.LedColors[first] = word;
        if (second < leds) light.LedColors[second] = word;
    }
}


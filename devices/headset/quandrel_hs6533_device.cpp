#include "devices/headset/quandrel_hs6533_device.h"

#include <algorithm>
#include <string>

#include "app/message_box.h"
#include "app/window_messages.h"
#include "catalogue/device_power.h"
#include "core/diagnostics.h"
#include "devices/mouse/mouse_session.h"
#include "panels/config_control.h"
#include "panels/device_profile.h"
#include "panels/light_control.h"
#include "panels/voice_controls.h"
#include "platform/base/lock.h"
#include "platform/winmsg/message_loop.h"

using tolv::ui::CContainerUI;
using tolv::ui::CControlUI;
using tolv::ui::CDuiString;

namespace {

constexpr const wchar_t* kHeadsetClass = L"QuandrelHS6533Device";
constexpr size_t kPowerStatusSize = 6;
constexpr size_t kPowerLinkByte = 3;
constexpr size_t kPowerLevelByte = 4;
// The lighting panel's brightness and speed levels on a headset page.
constexpr int kLevelMax = 4;
constexpr int kCountedCodesPerRound = 4;

void Trace(const std::wstring& what, int result) { DebugOut(what + L", result " + std::to_wstring(result)); }

using Page = CQuandrelUSBDevice;
using Headset = CQuandrelHS6533Device;

constexpr LightModeRow kHeadsetLightModes[] = {
    {HS_LIGHT_WAVE, &RunLightStep<Headset, &Headset::StepWave>, LightCadence::SpeedRow, 0},
    {HS_LIGHT_COLOUR_WHEEL, &RunLightStep<Page, &Page::StepColorWheel>, LightCadence::SpeedRow, 1},
    {HS_LIGHT_BREATHING, &RunLightStep<Page, &Page::StepBreathing>, LightCadence::SpeedRow, 2},
    {HS_LIGHT_STATIC, &RunLightStep<Page, &Page::StepStaticColor>, LightCadence::SpeedRow, 3},
    {HS_LIGHT_BLINK, &RunLightStep<Page, &Page::StepBlink>, LightCadence::SpeedRow, 4},
    {HS_LIGHT_CHASE, &RunLightStep<Headset, &Headset::StepChase>, LightCadence::SpeedRow, 6},
    {HS_LIGHT_PAIR_CHASE, &RunLightStep<Headset, &Headset::StepPairChase>, LightCadence::SpeedRow, 7},
    {HS_LIGHT_OFF, &RunLightStep<Page, &Page::StepLightsOff>, LightCadence::SpeedRow, 8},
};

}  // namespace

constinit const LightModeMap HeadsetLightModeMap{
    &PadSpeedTable, LightCounting::Passes, kHeadsetLightModes,
    LightModeRow{HS_LIGHT_USER_SEQUENCE, &RunLightStep<Page, &Page::StepUserLightSequence>, LightCadence::EveryPass, 0},
    true};

CQuandrelHS6533Device::CQuandrelHS6533Device()
    : Sync(*this, ListeningChannel, L"Headset", HS_SYNC_REFRESH_DELAY_MS, HS_SYNC_STOP_WAIT_MS) {
    SetDeviceKind(DEVICE_KIND_HEADSET, 0);
    {
        tolv::LockGuard guard(Light.LedLock);
        Light.EffectStepCount = 0;
        Light.LedIntensity.fill(0);
        Light.LedColorIndex.fill(0);
        Light.TrailRing.fill(0);
        // The chases light only marked ring positions; nothing else marks the headset's ring.
        Light.TrailRing[0] = 1;
    }
    Profile.SetDefaultProfilePath(GetDefaultProfilePath());
    // The headset acts on no code but the refresh code; the counted code goes round by fours.
    Sync.SetOtherCodeHandler([this](uint16_t code) {
        if (code == SYNC_CODE_COUNTED && ++CountedCodes >= kCountedCodesPerRound) CountedCodes = 0;
    });
}

CQuandrelHS6533Device::~CQuandrelHS6533Device() { FinishLightThread(); }

CControlUI* CQuandrelHS6533Device::CreateControl() { return new CQuandrelHS6533Device; }

CDuiString CQuandrelHS6533Device::GetClass() const { return CDuiString(kHeadsetClass); }

void* CQuandrelHS6533Device::GetInterface(const wchar_t* pstrName) {
    if (pstrName && std::wstring_view(pstrName) == kHeadsetClass) return this;
    return CQuandrelUSBDevice::GetInterface(pstrName);
}

HeadsetSettingsBytes CQuandrelHS6533Device::GetHeadsetSettings() const {
    tolv::LockGuard guard(Light.LedLock);
    return HeadsetSettingsBlock;
}

void CQuandrelHS6533Device::SetHeadsetSettings(const HeadsetSettingsBytes& settings) {
    tolv::LockGuard guard(Light.LedLock);
    StoreHeadsetSettings(settings);
}

void CQuandrelHS6533Device::StoreHeadsetSettings(const HeadsetSettingsBytes& s) {
    HeadsetSettingsBlock = s;
    // The shared kernels draw from the light record: it follows what the headset runs.
    LightInfo.mode = s[PAD_BYTE_MODE];
    LightInfo.brightness = s[PAD_BYTE_LIGHT];
    LightInfo.speed = s[PAD_BYTE_SPEED];
    LightInfo.multiColor = s[PAD_BYTE_MULTICOLOR];
    LightInfo.red = s[PAD_BYTE_RED];
    LightInfo.green = s[PAD_BYTE_GREEN];
    LightInfo.blue = s[PAD_BYTE_BLUE];
}

void CQuandrelHS6533Device::TakeLightRecord(const ::LightInfo& light) {
    tolv::LockGuard guard(Light.LedLock);
    HeadsetSettingsBytes s = HeadsetSettingsBlock;  // the bytes of the headset's own stay
    s[PAD_BYTE_MODE] = light.mode;
    s[PAD_BYTE_LIGHT] = light.brightness;
    s[PAD_BYTE_SPEED] = std::min(light.speed, PAD_SPEED_MAX);
    s[PAD_BYTE_MULTICOLOR] = light.multiColor;
    s[PAD_BYTE_RED] = light.red;
    s[PAD_BYTE_GREEN] = light.green;
    s[PAD_BYTE_BLUE] = light.blue;
    LightInfo = light;
    StoreHeadsetSettings(s);
}

// ---- connection ----

void CQuandrelHS6533Device::OnDeviceConnected() {
    ReloadProfile();
    ReadAudioSettings();
    ApplyStateToUi();
    StartLightThread();
}

void CQuandrelHS6533Device::RefreshFromDevice() {
    uint8_t profile = 0;
    ReadProfileSettings(&profile);
    if (MainWindow != tolv::kNullHwnd) tolv::SendMessage(MainWindow, WM_DEVICE_PROFILE_INDEX, tolv::WParam(profile), 0);
}

int CQuandrelHS6533Device::ReadProfileSettings(uint8_t* profileIndex) {
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) {
        // Nothing is read: the block held (light mode and colour with it) stays.
        if (profileIndex) *profileIndex = GetHeadsetSettings()[PAD_BYTE_PROFILE];
        return 1;
    }
    uint8_t profile = 0;
    int result = channel.ReadBlock(&profile, 1, 0);
    if (result != HID_OK) {
        Trace(L"ReadProfileSettings: the headset's profile index was not read", result);
        return 0;
    }
    std::array<uint8_t, PAD_SETTINGS_BLOCK_SIZE> block{};
    result = channel.ReadBlock(block.data(), PAD_SETTINGS_BLOCK_SIZE, uint32_t(profile) * HS_SETTINGS_READ_STRIDE);
    if (result != HID_OK) {
        Trace(L"ReadProfileSettings: the headset's settings of profile " + std::to_wstring(profile) + L" were not read",
              result);
        return 0;
    }
    SetHeadsetSettings(DecodePadSettings(block, profile, LightModeCodes));
    if (profileIndex) *profileIndex = profile;
    return 1;
}

int CQuandrelHS6533Device::WriteSettings(int profile, int, int, int, int, int) {
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) {
        DebugOut(L"WriteSettings: the headset's command channel is closed; nothing is written");
        return HID_NOT_SENT;
    }
    if (profile < 0 || uint32_t(profile) * HS_SETTINGS_WRITE_STRIDE > 0xFFFF) {
        Trace(L"WriteSettings: no settings block for headset profile", profile);
        return HID_NOT_SENT;
    }
    // A copy goes out in the device's form; the block held keeps the list index the light
    // thread runs.
    const HeadsetSettingsBytes bytes = EncodePadSettings(GetHeadsetSettings(), LightModeCodes);
    const int result = mouse_io::WriteInBatch(channel, [&] {
        return channel.WriteBlock(bytes.data(), uint32_t(bytes.size()), uint32_t(profile) * HS_SETTINGS_WRITE_STRIDE);
    });
    if (result != HID_OK) {
        Trace(L"WriteSettings: the headset's settings of profile " + std::to_wstring(profile) + L" were not written",
              result);
        return result;
    }
    tolv::SendMessage(MainWindow, WM_DEVICE_SETTINGS_WRITTEN, 1, 0);
    return HID_OK;
}

void CQuandrelHS6533Device::PollPowerStatus() { ReadPowerStatus(); }

void CQuandrelHS6533Device::ReadPowerStatus() {
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) return;
    std::array<uint8_t, kPowerStatusSize> status{};
    const int result = channel.ReadStatus(status.data(), uint32_t(status.size()), 0);
    if (result != HID_OK) {
        Trace(L"ReadPowerStatus: the headset's power status was not read", result);
        return;
    }
    status[kPowerLinkByte] = channel.IsReceiverMode() ? 1 : 0;
    if (PowerWidget) PowerWidget->SetPowerReport(status.data(), status.size());
    if (MainWindow != tolv::kNullHwnd) tolv::SendMessage(MainWindow, WM_DEVICE_POWER_STATUS, status[kPowerLevelByte], 0);
}

// ---- profile ----

void CQuandrelHS6533Device::LoadProfileFiles() {
    const CDuiString folder = GetUserProfileFolder();
    if (folder.empty()) {
        DebugOut(L"LoadProfileFiles: there is no user data folder; the headset's profile files stay as they were");
        return;
    }
    Profile.SetProfilePath(folder + ProfileName + L".Json");
    Profile.SetLightConfigPath(folder + LightConfigName + L".config");
    Profile.SetDefaultProfilePath(GetDefaultProfilePath());
}

int CQuandrelHS6533Device::ReloadProfile() {
    LoadProfileFiles();
    Profile.LoadDeviceProfile(Profile.GetProfilePath());
    LoadProfileState();
    SystemSetStages = Profile.ReadSystemSetStages();
    EqBands = SystemSetStages.EqType == EQ_TYPE_CUSTOM ? CustomEqValues(SystemSetStages.CustomEqSeletIndex)
                                                        : Profile.ReadEqValues(SystemSetStages.EqType);
    EqBands.resize(EQ_BAND_COUNT, 0);
    CustomEqNames = Profile.ReadCustomEqNames();
    return 1;
}

std::vector<int32_t> CQuandrelHS6533Device::CustomEqValues(int index) {
    // A custom equaliser with no preset selected (or one a file names that is not there) has no
    // stored values: its bands start at 0.
    const std::vector<std::wstring> names = Profile.ReadCustomEqNames();
    if (index < 0 || size_t(index) >= names.size()) return std::vector<int32_t>(EQ_BAND_COUNT, 0);
    std::vector<int32_t> values = Profile.ReadCustomEqValues(index);
    values.resize(EQ_BAND_COUNT, 0);
    return values;
}

int CQuandrelHS6533Device::LoadProfileState() {
    TakeLightRecord(Profile.ReadLightInfo());
    Light.LoadLayers(Profile.ReadLightList());
    Profile.LoadLightConfig(Profile.GetLightConfigPath());
    Light.LoadSequence(Profile.ReadCustomLightSteps());
    return 1;
}

void CQuandrelHS6533Device::RestoreDefaultProfile() {
    Profile.LoadDeviceProfile(Profile.GetDefaultProfilePath());
    LoadProfileState();
    SaveProfile();
    ApplyStateToUi();
}

CDuiString CQuandrelHS6533Device::GetProfileName() { return Profile.GetProfilePath(); }

bool CQuandrelHS6533Device::SaveProfile() {
    if (Profile.SaveDeviceProfile()) return true;
    DebugOut(L"SaveProfile: the headset's profile file " + Profile.GetProfilePath() + L" was not written");
    return false;
}

void CQuandrelHS6533Device::SetConfigIndex(int index) {
    CQuandrelUSBDevice::SetConfigIndex(index);
    Profile.SetDeviceIndex(0);
}

void CQuandrelHS6533Device::SetLightParameters(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) {
    CQuandrelUSBDevice::SetLightParameters(word0, word1, word2, word3);
    const auto words = LightInfo.ToWords();
    Profile.WriteLightInfo(words[0], words[1], words[2], words[3]);
    TakeLightRecord(LightInfo);
}

void CQuandrelHS6533Device::LoadNameLists() { ReadNameLists(L"mirel_macro.config"); }

// ---- the page ----

void CQuandrelHS6533Device::InitDevicePage() {
    BindPageControls();
    InitAudio();
}

void CQuandrelHS6533Device::BindPageControls() {
    if (PageSkinFile.empty()) {
        SetKeyCount(0);
        SetLedCount(0);
        Light.SetLedCount(0);
        KeyButtons.clear();
        LayerTwoKeyButtons.clear();
        LedButtons.clear();
        return;
    }
    auto* container = dynamic_cast<CContainerUI*>(FindPageControl(L"hs6533_device_key_light"));
    if (!container) return;
    BindKeyAndLedButtons(*container);
    if (!SelectPanel) SelectPanel = container;
    if (MainWindow == tolv::kNullHwnd) return;
    DeviceProfileItem = dynamic_cast<CDeviceProfileUI*>(FindPageControl(L"DeviceProfileItem"));
    if (DeviceProfileItem) {
        DeviceProfileItem->SetDeviceKind(DEVICE_KIND_HEADSET);
        DeviceProfileItem->SetProfileFolders(GetUserProfileFolder(), GetDefaultProfilePath());
        DeviceProfileItem->LoadProfileCombo();
        SetProfileName(DeviceProfileItem->GetSelectedProfileUUID());
    }
    ConfigControlItem = dynamic_cast<CConfigControlUI*>(FindPageControl(L"ConfigControlItem"));
    if (ConfigControlItem) {
        ConfigControlItem->SetProfileFolders(GetUserProfileFolder(), GetDefaultProfilePath());
        ConfigControlItem->SetModelIndex(ModelIndex);
        ConfigControlItem->LoadProfileList();
    }
    LightControlItem = dynamic_cast<CLightControlUI*>(FindPageControl(L"LightControlItem"));
    if (LightControlItem) {
        LightControlItem->SetDeviceKind(DEVICE_KIND_HEADSET);
        LoadNameLists();
        LightControlItem->SetLightModes(DefaultLightNames, DefaultLightVisible, kLevelMax, kLevelMax);
    }
    Voice6533ControlItem = dynamic_cast<CVoice6533ControlUI*>(FindPageControl(L"Voice6533ControlItem"));
    if (Voice6533ControlItem) Voice6533ControlItem->SetDeviceKind(DEVICE_KIND_HEADSET);
    MagicControlItem = dynamic_cast<CMagicControlUI*>(FindPageControl(L"MagicControlItem"));
    if (MagicControlItem) MagicControlItem->SetDeviceKind(DEVICE_KIND_HEADSET);
}

void CQuandrelHS6533Device::ApplyStateToUi() {
    LoadNameLists();
    if (LightControlItem) {
        const auto words = LightInfo.ToWords();
        LightControlItem->SetLightInfo(words[0], words[1], words[2]);
    }
    const HeadsetSystemSetStages& s = SystemSetStages;
    if (MagicControlItem) {
        MagicControlItem->SetMagicEnabled(s.MagicEnable != 0);
        MagicControlItem->SelectMagicOption(s.MagicType);
    }
    if (CVoice6533ControlUI* panel = Voice6533ControlItem) {
        panel->SetMicInOption(s.MicInSelect != 0);
        panel->SetMicInLevel(s.MicInValue);
        panel->SetMicMonitorOption(s.MicMoniterSelect != 0);
        panel->SetMicMonitorLevel(s.MicMoniterValue);
        panel->SelectEqPreset(s.EqType);
        panel->RemoveAllCustomEq();
        for (const std::wstring& name : CustomEqNames) panel->AddCustomEqName(name);
        panel->SelectCustomEq(s.CustomEqSeletIndex);
        panel->EnableCustomEqOptions(s.EqType == EQ_TYPE_CUSTOM);
        ShowEqBands();
    }
}

void CQuandrelHS6533Device::ShowEqBands() {
    if (!Voice6533ControlItem) return;
    for (int i = 0; i < EQ_BAND_COUNT && size_t(i) < EqBands.size(); ++i)
        Voice6533ControlItem->SetEqBandValue(i, EqBands[size_t(i)]);
}

// ---- lighting ----

const LightModeMap& CQuandrelHS6533Device::GetLightModeMap() const { return HeadsetLightModeMap; }

LightSelection CQuandrelHS6533Device::GetLightSelection() {
    tolv::LockGuard guard(Light.LedLock);
    return {HeadsetSettingsBlock[PAD_BYTE_MODE], HeadsetSettingsBlock[PAD_BYTE_SPEED]};
}

void CQuandrelHS6533Device::LightTrailRing() { LightTrailRingOf(Light, LedCount); }

LightChaseBlock CQuandrelHS6533Device::ChaseBlock() const {
    const HeadsetSettingsBytes& s = HeadsetSettingsBlock;
    return {s[PAD_BYTE_MODE], s[PAD_BYTE_LIGHT], s[PAD_BYTE_FX], s[PAD_BYTE_MULTICOLOR],
            s[PAD_BYTE_RED], s[PAD_BYTE_GREEN], s[PAD_BYTE_BLUE]};
}

void CQuandrelHS6533Device::StepChase() { StepTrailChase(Light, ChaseBlock(), ChaseCounter, false, LedCount); }
void CQuandrelHS6533Device::StepPairChase() { StepTrailChase(Light, ChaseBlock(), ChaseCounter, true, LedCount); }

void CQuandrelHS6533Device::StepWave() {
    const HeadsetSettingsBytes& s = HeadsetSettingsBlock;
    const uint8_t fx = s[PAD_BYTE_FX];
    const uint8_t level = BrightnessOf(s[PAD_BYTE_LIGHT]);
    const size_t leds = std::min(Light.LedColors.size(), LIGHT_LED_LIMIT);
    if (s[PAD_BYTE_MULTICOLOR]) {
        Light.EffectPhase = StepPhase(fx, COLOR_WHEEL_SIZE, Light.EffectPhase, 1);
        size_t c = (Light.EffectPhase + 1u) % COLOR_WHEEL_SIZE;
        for (size_t i = 0; i < leds; ++i) {
            Light.LedColors[i] = MakeLedWord(ColorWheel[c], level);
            c = (c + 16) % COLOR_WHEEL_SIZE;
        }
        return;
    }
    const RgbColor color{s[PAD_BYTE_RED], s[PAD_BYTE_GREEN], s[PAD_BYTE_BLUE]};
    Light.EffectPhase = StepPhase(fx, WAVE_CURVE_SIZE, Light.EffectPhase, 3);
    size_t w = Light.EffectPhase % WAVE_CURVE_SIZE;
    for (size_t i = 0; i < leds; ++i) {
        Light.LedColors[i] = MakeLedWord(color, ScaleByte(level, WaveCurve[w]));
        w = (w + 10) % WAVE_CURVE_SIZE;
    }
}

std::array<HeadsetLightReport, HS_LIGHT_REPORTS_PER_FRAME> BuildHeadsetLightReports(std::span<const uint32_t> words) {
    // Sixteen values a channel are kept; the reports carry LEDs 0-12.
    constexpr size_t kKept = 16;
    std::array<std::array<uint8_t, kKept>, 3> values{};
    for (size_t i = 0; i < words.size() && i < kKept; ++i) {
        const uint32_t word = words[i];
        const unsigned brightness = LedBrightness(word);
        const uint8_t channel[3] = {LedRed(word), LedGreen(word), LedBlue(word)};
        for (size_t c = 0; c < 3; ++c)
            values[c][i] = uint8_t(std::min<unsigned>(channel[c] * brightness / 256, HS_SENT_VALUE_MAX));
    }
    constexpr uint8_t kLowGroups[3] = {0xAA, 0xAB, 0xAC};
    constexpr uint8_t kHighGroups[3] = {0xAD, 0xAE, 0xAF};
    std::array<HeadsetLightReport, HS_LIGHT_REPORTS_PER_FRAME> reports{};
    // One buffer for the frame, as the headset has always been sent: only the kind bytes and
    // the values change between reports, so a six-value report still carries, in byte 10, the
    // seventh value of the report before it.
    HeadsetLightReport buffer{};
    buffer[0] = HS_LIGHT_REPORT_ID;
    size_t n = 0;
    for (size_t c = 0; c < 3; ++c) {
        for (const uint8_t kind : {uint8_t(0x22), uint8_t(0x44)}) {
            for (const bool high : {false, true}) {
                buffer[1] = kind;
                buffer[2] = high ? kHighGroups[c] : kLowGroups[c];
                const size_t first = high ? 7 : 0, count = high ? 6 : 7;
                for (size_t k = 0; k < count; ++k) buffer[4 + k] = values[c][first + k];
                reports[n++] = buffer;
            }
        }
    }
    return reports;
}

void CQuandrelHS6533Device::RenderLights() {
    if (!LightControlOn) return;
    std::array<uint32_t, LIGHT_LED_LIMIT> words{};
    size_t count = 0;
    {
        tolv::LockGuard guard(Light.LedLock);
        count = std::min({size_t(std::max(LedCount, 0)), Light.LedColors.size(), words.size()});
        std::copy_n(Light.LedColors.begin(), count, words.begin());
    }
    const std::span<const uint32_t> frame(words.data(), count);
    PaintLedButtons(frame);
    // A closed channel's handle may already name something else: nothing is sent then.
    CUsbHidComm& channel = CommandChannel;
    if (!channel.IsOpened()) return;
    const auto reports = BuildHeadsetLightReports(frame);
    std::lock_guard io(channel.IoLock());
    HidInterface& record = channel.WiredInterface();
    // The class driver takes output reports at the collection's length, which the command
    // reports set: each light report goes at the head of a buffer that long, the rest zero.
    std::array<uint8_t, tolv::hid::kMaxReportBytes> buffer{};
    const size_t length = std::clamp<size_t>(record.Caps().OutputReportByteLength, HS_LIGHT_REPORT_SIZE, buffer.size());
    for (const HeadsetLightReport& report : reports) {
        std::copy(report.begin(), report.end(), buffer.begin());
        record.SetOutputReport(buffer.data(), uint32_t(length));
    }
}

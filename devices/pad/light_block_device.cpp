/*
 * Runs a lighting-only USB device around one 21-byte settings block, held in panel form: the mode
 * as an index into the kind's code list and the speed as 0-4. A device read is decoded before it
 * is stored, and a write sends an encoded copy. Profile files and the lighting panel feed the same
 * block through TakeLightRecord, and StoreBlock mirrors its lighting bytes into LightInfo, so that
 * the shared light steps and the chases draw from equal values. Light.LedLock guards the block,
 * because the light thread reads it while the UI thread replaces it.
 */
#include "devices/pad/light_block_device.h"

#include <algorithm>
#include <string>

#include "app/window_messages.h"
#include "core/diagnostics.h"
#include "devices/mouse/mouse_session.h"
#include "panels/config_control.h"
#include "panels/device_profile.h"
#include "panels/light_control.h"
#include "platform/base/lock.h"
#include "platform/winmsg/message_loop.h"

using tolv::ui::CContainerUI;
using tolv::ui::CDuiString;

namespace {

// The lighting panel's brightness and speed sliders on a lighting-only page.
constexpr int kLightLevelMax = 4;

void Trace(const std::wstring& what, int result) { DebugOut(what + L", result " + std::to_wstring(result)); }

// Device byte 7 becomes panel speed 2. Byte 3 gives 6, which is cut to 4, and byte 12 gives -3,
// which is raised to 0.
uint8_t PanelSpeed(uint8_t deviceByte) {
    // A byte above 9 would wrap to 247-255 and leave the speed table.
    const int level = int(PAD_SPEED_INVERT) - int(deviceByte);
    return uint8_t(std::clamp(level, 0, int(PAD_SPEED_MAX)));
}

// The result lies in 5-9, so a device byte outside that range does not survive a round trip: 3 is
// read as speed 4 and written back as 5.
uint8_t DeviceSpeed(uint8_t panelSpeed) { return uint8_t(PAD_SPEED_INVERT - std::min(panelSpeed, PAD_SPEED_MAX)); }

using Page = CQuandrelUSBDevice;
using Block = CLightBlockDevice;

// Mode 5 has no row here; it is served by the separate user sequence row of PadLightModeMap. The
// wave and chase rows name virtual members, and a call through such a pointer reaches the override
// of the actual kind.
constexpr LightModeRow kPadLightModes[] = {
    {PAD_LIGHT_WAVE, &RunLightStep<Block, &Block::StepWave>, LightCadence::SpeedRow, 0},
    {PAD_LIGHT_COLOUR_WHEEL, &RunLightStep<Page, &Page::StepColorWheel>, LightCadence::SpeedRow, 1},
    {PAD_LIGHT_BREATHING, &RunLightStep<Page, &Page::StepBreathing>, LightCadence::SpeedRow, 2},
    {PAD_LIGHT_STATIC, &RunLightStep<Page, &Page::StepStaticColor>, LightCadence::SpeedRow, 3},
    {PAD_LIGHT_BLINK, &RunLightStep<Page, &Page::StepBlink>, LightCadence::SpeedRow, 4},
    {PAD_LIGHT_CHASE, &RunLightStep<Block, &Block::StepChase>, LightCadence::SpeedRow, 6},
    {PAD_LIGHT_PAIR_CHASE, &RunLightStep<Block, &Block::StepPairChase>, LightCadence::SpeedRow, 7},
    {PAD_LIGHT_OFF, &RunLightStep<Page, &Page::StepLightsOff>, LightCadence::SpeedRow, 8},
};

}  // namespace

// constinit has the map built at compile time, so it is complete before any code, including other
// static initialisers, can use it.
constinit const LightModeMap PadLightModeMap{
    &PadSpeedTable, LightCounting::Passes, kPadLightModes,
    LightModeRow{PAD_LIGHT_USER_SEQUENCE, &RunLightStep<Page, &Page::StepUserLightSequence>, LightCadence::EveryPass, 0},
    true};

PadSettingsBlock DecodePadSettings(std::span<const uint8_t, PAD_SETTINGS_BLOCK_SIZE> block, uint8_t profile,
                                   std::span<const int> codes) {
    PadSettingsBlock s{};
    // Only the first 21 of the 128 bytes read are kept. The profile byte among them is then
    // replaced by the index the caller read separately.
    std::copy_n(block.begin(), PAD_SETTINGS_SIZE, s.begin());
    s[PAD_BYTE_PROFILE] = profile;
    const auto match = std::find(codes.begin(), codes.end(), int(s[PAD_BYTE_MODE]));
    // With codes {10, 20, 30} a mode byte of 20 becomes 1. The first of equal codes wins, and a
    // position above 255 would not fit the byte, so the code itself then stays.
    if (match != codes.end() && match - codes.begin() <= 0xFF) s[PAD_BYTE_MODE] = uint8_t(match - codes.begin());
    s[PAD_BYTE_SPEED] = PanelSpeed(s[PAD_BYTE_SPEED]);
    return s;
}

PadSettingsBlock EncodePadSettings(const PadSettingsBlock& settings, std::span<const int> codes) {
    PadSettingsBlock s = settings;
    // The reverse lookup: with codes {10, 20, 30} a held mode of 1 goes out as 20.
    const size_t mode = s[PAD_BYTE_MODE];
    // A mode that names no entry (a code the list did not know when it was read) goes back as
    // it came.
    if (mode < codes.size()) s[PAD_BYTE_MODE] = uint8_t(codes[mode]);
    s[PAD_BYTE_SPEED] = DeviceSpeed(s[PAD_BYTE_SPEED]);
    return s;
}

void LightTrailRingOf(LightState& light, int ledCount) {
    // A negative count is raised to 0 before the cast, which would otherwise turn it into a huge
    // size. The other two limits keep the index inside the ring and the LED arrays.
    const size_t leds = std::min({size_t(std::max(ledCount, 0)), TRAIL_RING_SIZE, LIGHT_LED_LIMIT});
    for (size_t i = 0; i < leds; ++i)
        if (light.TrailRing[i]) light.LedIntensity[i] = 255;
}

// The chases: ring part and rotation direction differ, and the pair chase draws pairs.
void StepTrailChase(LightState& light, const LightChaseBlock& s, uint8_t& counter, bool pairs, int ledCount) {
    // fx is the direction byte. It steers the phase, the ring's rotation and the choice of the
    // head LED below.
    const uint8_t fx = s.fx;
    light.EffectPhase = StepPhase(fx, COLOR_WHEEL_SIZE, light.EffectPhase, 1);
    // The ring moves on every second step.
    if (counter >= 2) {
        // Starting from 0, the counter lets the ring move on the third call, then on the fifth and
        // the seventh, because the increment below also runs on the call that resets it.
        counter = 0;
        // Marks light their LEDs before the rotation, so a mark shows at its present place first
        // and the new place is lit at the next move.
        LightTrailRingOf(light, ledCount);
        if (pairs) {
            // The pair chase rotates 8 marks but draws 7 pairs, so while the mark stands at
            // position 7 no pair is lit afresh.
            light.RotateTrailRingPart(PAD_PAIR_CHASE_RING_MARKS, fx == 0 ? 1 : 0);
        } else {
            light.RotateTrailRingPart(PAD_CHASE_RING_MARKS, fx != 0 ? 1 : 0);
        }
    }
    ++counter;

    const size_t leds = std::min(light.LedColorWords.size(), LIGHT_LED_LIMIT);
    // Leaving here keeps leds - 1 below from wrapping round when there is nothing to draw. The
    // phase, the ring and the counter have already advanced by then.
    if (leds == 0) return;
    const uint8_t level = BrightnessOf(s.light);
    const bool colourful = s.multiColor != 0;
    const RgbColor fixed{s.red, s.green, s.blue};
    const uint8_t mode = s.mode;
    // The head: the first LED when the trail runs forward, the last one otherwise.
    const size_t head = fx ? 0 : leds - 1;
    // Picks the colour for one LED and, in colourful mode, moves EffectPhase on by 12 at each
    // call, so the number and order of calls affect the colours. While the head LED still has
    // intensity, an LED keeps the colour already in its word; once the head is dark, a new one
    // comes from the wheel.
    auto colourOf = [&](size_t led) -> RgbColor {
        if (!colourful) return fixed;
        light.EffectPhase = uint8_t(light.EffectPhase + 12);
        // The phase is a byte and wraps first, 250 + 12 giving 6; the remainder then keeps the
        // index inside the wheel.
        const uint8_t index = light.EffectPhase % COLOR_WHEEL_SIZE;
        if (light.LedIntensity[head] != 0) {
            const uint32_t word = light.LedColorWords[led];
            return {LedRed(word), LedGreen(word), LedBlue(word)};
        }
        return ColorWheel[index];
    };
    if (!pairs) {
        for (size_t i = 0; i < leds; ++i) {
            // The fade comes before the word is built, so the LED is drawn with the intensity left
            // after this step's fade.
            light.FadeLed(uint8_t(i), mode);
            const RgbColor color = colourOf(i);
            light.LedColorWords[i] = MakeLedWord(color, ScaleByte(level, light.LedIntensity[i]));
        }
        return;
    }
    for (size_t p = 0; p < PadPairTable.size(); ++p) {
        // In the pair chase an intensity slot belongs to a pair, not to an LED: slot 0 drives LEDs
        // 1 and 14. LED 0 is in no pair, so its word is left as it was.
        light.FadeLed(uint8_t(p), mode);
        const auto& pair = PadPairTable[p];
        // A pad with fewer LEDs draws only the LEDs it has.
        const size_t first = pair[0], second = pair[1];
        // colourOf may read the LED's word, so a missing first LED is replaced by the head, which
        // is always in range. With 5 LEDs and fx 0, pair {5, 10} takes its colour from LED 4 and
        // draws nothing.
        const RgbColor color = colourOf(first < leds ? first : head);
        const uint32_t word = MakeLedWord(color, ScaleByte(level, light.LedIntensity[p]));
        if (first < leds) light.LedColorWords[first] = word;
        if (second < leds) light.LedColorWords[second] = word;
    }
}

// Kind is a copy, but its names are pointers, so the texts they point to must outlive the device.
CLightBlockDevice::CLightBlockDevice(const LightBlockKind& kind)
    : Kind(kind), Sync(*this, ListeningChannel, kind.listenerName, kind.syncRefreshDelayMs, kind.syncStopWaitMs) {
    SetDeviceKind(kind.deviceKind, 0);
    tolv::LockGuard guard(Light.LedLock);
    Light.EffectStepCount = 0;
    Light.LedIntensity.fill(0);
    Light.LedColorIndex.fill(0);
    Light.TrailRing.fill(0);
    // The chases light only marked ring positions; nothing else marks these kinds' rings.
    Light.TrailRing[0] = 1;
}

// ---- the settings block ----

PadSettingsBlock CLightBlockDevice::GetSettingsBlock() const {
    // The block is returned by value, so the caller works on a consistent snapshot after the lock
    // is released.
    tolv::LockGuard guard(Light.LedLock);
    return Block;
}

void CLightBlockDevice::SetSettingsBlock(const PadSettingsBlock& settings) {
    tolv::LockGuard guard(Light.LedLock);
    StoreBlock(settings);
}

// The caller must hold LedLock, so that the block and the light record change together for the
// light thread.
void CLightBlockDevice::StoreBlock(const PadSettingsBlock& s) {
    Block = s;
    // The shared kernels draw from the light record: it follows what the device runs.
    LightInfo.mode = s[PAD_BYTE_MODE];
    LightInfo.brightness = s[PAD_BYTE_LIGHT];
    LightInfo.speed = s[PAD_BYTE_SPEED];
    LightInfo.multiColor = s[PAD_BYTE_MULTICOLOR];
    LightInfo.red = s[PAD_BYTE_RED];
    LightInfo.green = s[PAD_BYTE_GREEN];
    LightInfo.blue = s[PAD_BYTE_BLUE];
}

void CLightBlockDevice::TakeLightRecord(const ::LightInfo& light) {
    // The lock covers the whole read, change and store. StoreBlock is called directly because
    // SetSettingsBlock would take the same lock again.
    tolv::LockGuard guard(Light.LedLock);
    PadSettingsBlock s = Block;  // the direction byte and the kind's own bytes stay
    s[PAD_BYTE_MODE] = light.mode;
    s[PAD_BYTE_LIGHT] = light.brightness;
    s[PAD_BYTE_SPEED] = std::min(light.speed, PAD_SPEED_MAX);
    s[PAD_BYTE_MULTICOLOR] = light.multiColor;
    s[PAD_BYTE_RED] = light.red;
    s[PAD_BYTE_GREEN] = light.green;
    s[PAD_BYTE_BLUE] = light.blue;
    // The whole record is taken first, for fields the block does not carry, and StoreBlock then
    // puts the block's values over the shared ones. A speed of 7 therefore ends as 4 in both
    // places.
    LightInfo = light;
    StoreBlock(s);
}

void CLightBlockDevice::RefreshFromDevice() {
    uint8_t profile = 0;
    ReadProfileSettings(&profile);
    if (MainWindow != tolv::kNullHwnd) tolv::SendMessage(MainWindow, WM_DEVICE_PROFILE_INDEX, tolv::WParam(profile), 0);
}

int CLightBlockDevice::ReadProfileSettings(uint8_t* profileIndex) {
    CUsbHidComm& channel = CommandChannel;
    // This comes before the open check, so the pause is lifted even when the channel is closed and
    // nothing is read.
    if (Kind.readResumesLight) channel.SetLightPause(false);
    if (!channel.IsOpened()) {
        // Nothing is read: the block held (light mode and colour with it) stays.
        if (profileIndex) *profileIndex = GetSettingsBlock()[PAD_BYTE_PROFILE];
        return 1;
    }
    const std::wstring who = std::wstring(L"ReadProfileSettings: the ") + Kind.name + L"'s ";
    uint8_t profile = 0;
    int result = channel.ReadBlock(&profile, 1, 0);
    if (result != HID_OK) {
        Trace(who + L"profile index was not read", result);
        return 0;
    }
    std::array<uint8_t, PAD_SETTINGS_BLOCK_SIZE> block{};
    // The byte just read selects the block: profile 2 is read from offset 256.
    result = channel.ReadBlock(block.data(), PAD_SETTINGS_BLOCK_SIZE, uint32_t(profile) * PAD_SETTINGS_READ_STRIDE);
    if (result != HID_OK) {
        Trace(who + L"settings of profile " + std::to_wstring(profile) + L" were not read", result);
        return 0;
    }
    // The held block is replaced only after both reads succeeded, so the light thread never runs a
    // partly read one.
    SetSettingsBlock(DecodePadSettings(block, profile, LightModeCodes));
    if (profileIndex) *profileIndex = profile;
    return 1;
}

int CLightBlockDevice::WriteSettings(int profile, int, int, int, int, int quiet) {
    CUsbHidComm& channel = CommandChannel;
    const std::wstring who = std::wstring(L"WriteSettings: the ") + Kind.name + L"'s ";
    if (!channel.IsOpened()) {
        DebugOut(who + L"command channel is closed; nothing is written");
        return HID_NOT_SENT;
    }
    // The start offset must fit in 16 bits: profile 1023 starts at 65472 and is accepted, while
    // 1024 would start at 65536 and is refused.
    if (profile < 0 || uint32_t(profile) * PAD_SETTINGS_WRITE_STRIDE > 0xFFFF) {
        Trace(who + L"settings have no block for profile", profile);
        return HID_NOT_SENT;
    }
    // A copy goes out in the device's form; the block held keeps the list index and the panel
    // speed the light thread runs.
    const PadSettingsBlock bytes = EncodePadSettings(GetSettingsBlock(), LightModeCodes);
    const int result = mouse_io::WriteInBatch(channel, [&] {
        return channel.WriteBlock(bytes.data(), uint32_t(bytes.size()), uint32_t(profile) * PAD_SETTINGS_WRITE_STRIDE);
    });
    if (result != HID_OK) {
        Trace(who + L"settings of profile " + std::to_wstring(profile) + L" were not written", result);
        return result;
    }
    if (!quiet) tolv::SendMessage(MainWindow, WM_DEVICE_SETTINGS_WRITTEN, 1, 0);
    return HID_OK;
}

// ---- profile ----

void CLightBlockDevice::LoadProfileFiles() {
    const CDuiString folder = GetUserProfileFolder();
    if (folder.empty()) {
        DebugOut(std::wstring(L"LoadProfileFiles: there is no user data folder; the ") + Kind.name +
                 L"'s profile files stay as they were");
        return;
    }
    CBasicProfiledata& profile = LightProfile();
    // The parts are joined without a separator, so the folder text has to end with one.
    profile.SetProfilePath(folder + ProfileName + L".Json");
    profile.SetLightConfigPath(folder + LightConfigName + L".config");
    profile.SetDefaultProfilePath(GetDefaultProfilePath());
}

int CLightBlockDevice::ReloadProfile() {
    // The paths are set first, because the load below asks the profile for its path. Without a
    // user data folder the earlier paths are used again.
    LoadProfileFiles();
    CBasicProfiledata& profile = LightProfile();
    profile.LoadDeviceProfile(profile.GetProfilePath());
    LoadProfileState();
    return 1;
}

// Expects the device profile to be loaded already, as both callers here do. The light
// configuration is a file of its own, loaded before the user sequence is read.
int CLightBlockDevice::LoadProfileState() {
    CBasicProfiledata& profile = LightProfile();
    TakeLightRecord(profile.ReadLightInfo());
    Light.LoadLayers(profile.ReadLightList());
    profile.LoadLightConfig(profile.GetLightConfigPath());
    Light.LoadSequence(profile.ReadCustomLightSteps());
    return 1;
}

void CLightBlockDevice::RestoreDefaultProfile() {
    CBasicProfiledata& profile = LightProfile();
    profile.LoadDeviceProfile(profile.GetDefaultProfilePath());
    LoadProfileState();
    // A failed save is only traced, so the lighting panel still shows the defaults now in memory.
    SaveProfile();
    ApplyStateToUi();
}

// Gives the path of the profile file, not its bare name.
CDuiString CLightBlockDevice::GetProfileName() { return LightProfile().GetProfilePath(); }

bool CLightBlockDevice::SaveProfile() {
    if (LightProfile().SaveDeviceProfile()) return true;
    DebugOut(std::wstring(L"SaveProfile: the ") + Kind.name + L"'s profile file " + LightProfile().GetProfilePath() +
             L" was not written");
    return false;
}

void CLightBlockDevice::SetConfigIndex(int index) {
    CQuandrelUSBDevice::SetConfigIndex(index);
    // The profile document stays at device index 0, whatever index the base class was given.
    LightProfile().SetDeviceIndex(0);
}

void CLightBlockDevice::SetLightParameters(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) {
    CQuandrelUSBDevice::SetLightParameters(word0, word1, word2, word3);
    // The words are taken from LightInfo after the base class has run, not from the arguments, so
    // the profile stores the record as the base class left it.
    const auto words = LightInfo.ToWords();
    LightProfile().WriteLightInfo(words[0], words[1], words[2], words[3]);
    // What the panel chose is what the device runs and is written next.
    TakeLightRecord(LightInfo);
}

void CLightBlockDevice::LoadNameLists() { ReadNameLists(L"mirel_macro.config"); }

void CLightBlockDevice::ApplyStateToUi() {
    LoadNameLists();
    // A page may lack the lighting panel; the name lists are loaded all the same.
    if (!LightControlItem) return;
    const auto words = LightInfo.ToWords();
    LightControlItem->SetLightInfo(words[0], words[1], words[2]);
}

// ---- the page ----

bool CLightBlockDevice::ClearPageWithoutSkin() {
    if (!PageSkinFile.empty()) return false;
    SetKeyCount(0);
    SetLedCount(0);
    // The light state keeps an LED count apart from the page's, so both are set to 0 along with
    // the button lists.
    Light.SetLedCount(0);
    KeyButtons.clear();
    LayerTwoKeyButtons.clear();
    LedButtons.clear();
    return true;
}

void CLightBlockDevice::BindProfileAndLightPanels() {
    DeviceProfileItem = dynamic_cast<CDeviceProfileUI*>(FindPageControl(L"DeviceProfileItem"));
    if (DeviceProfileItem) {
        DeviceProfileItem->SetDeviceKind(Kind.deviceKind);
        DeviceProfileItem->SetProfileFolders(GetUserProfileFolder(), GetDefaultProfilePath());
        DeviceProfileItem->LoadProfileCombo();
        // Read only after the combo has been filled. The selected name is what LoadProfileFiles
        // later builds its paths from, so binding has to precede the first ReloadProfile.
        SetProfileName(DeviceProfileItem->GetSelectedProfileUUID());
    }
    ConfigControlItem = dynamic_cast<CConfigControlUI*>(FindPageControl(Kind.configControl));
    if (ConfigControlItem) {
        ConfigControlItem->SetProfileFolders(GetUserProfileFolder(), GetDefaultProfilePath());
        ConfigControlItem->SetModelIndex(ModelIndex);
        ConfigControlItem->LoadProfileList();
    }
    LightControlItem = dynamic_cast<CLightControlUI*>(FindPageControl(L"LightControlItem"));
    if (LightControlItem) {
        LightControlItem->SetDeviceKind(Kind.deviceKind);
        // Runs first, so that SetLightModes below receives the names and visibility just read.
        LoadNameLists();
        LightControlItem->SetLightModes(DefaultLightNames, DefaultLightVisible, kLightLevelMax, kLightLevelMax);
    }
}

// ---- lighting ----

const LightModeMap& CLightBlockDevice::GetLightModeMap() const { return PadLightModeMap; }

LightSelection CLightBlockDevice::GetLightSelection() {
    // Both bytes are taken under one lock, so a mode is never paired with the speed of another
    // block.
    tolv::LockGuard guard(Light.LedLock);
    return {Block[PAD_BYTE_MODE], Block[PAD_BYTE_SPEED]};
}

void CLightBlockDevice::LightTrailRing() { LightTrailRingOf(Light, LedCount); }

LightChaseBlock CLightBlockDevice::ChaseBlock() const {
    const PadSettingsBlock& s = Block;
    // The values are matched to LightChaseBlock by position and are all bytes, so a changed field
    // order would compile and mix them up.
    return {s[PAD_BYTE_MODE], s[PAD_BYTE_LIGHT], s[PAD_BYTE_FX], s[PAD_BYTE_MULTICOLOR],
            s[PAD_BYTE_RED], s[PAD_BYTE_GREEN], s[PAD_BYTE_BLUE]};
}

// Both chases share ChaseCounter and the trail ring, so a switch between them carries on from
// where the other stopped.
void CLightBlockDevice::StepChase() { StepTrailChase(Light, ChaseBlock(), ChaseCounter, false, LedCount); }
void CLightBlockDevice::StepPairChase() { StepTrailChase(Light, ChaseBlock(), ChaseCounter, true, LedCount); }

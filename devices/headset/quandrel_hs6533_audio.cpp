// The headset page's sound settings: the audio path's start-up and the user's operations on the
// equaliser, microphone, monitor and voice-changer tabs.
#include <algorithm>
#include <cmath>

#include "app/message_box.h"
#include "core/diagnostics.h"
#include "devices/headset/quandrel_hs6533_device.h"
#include "panels/voice_controls.h"
#include "platform/ui/ui_string.h"

namespace {

// Both channels travel by address as a property call's second parameter, which is not const, so
// callers copy them into locals first.
constexpr int32_t kMicChannel = -1;
constexpr int32_t kMonitorChannel = 0;

// The keys count from 1 and the bands from 0, so band 0 is "EQ_Slider1". The index is not checked
// here; callers keep it within 0 to EQ_BAND_COUNT - 1.
const char* BandKey(int band) {
    static constexpr const char* kKeys[EQ_BAND_COUNT] = {"EQ_Slider1", "EQ_Slider2", "EQ_Slider3", "EQ_Slider4",
                                                         "EQ_Slider5", "EQ_Slider6", "EQ_Slider7", "EQ_Slider8",
                                                         "EQ_Slider9", "EQ_Slider10"};
    return kKeys[band];
}

// Only the first word differs from the type's own defaults of -1, -1, 0.
SurroundEffectParam SurroundParam() {
    SurroundEffectParam p;
    p.Words[0] = 4;
    p.Words[1] = -1;
    p.Words[2] = 0;
    return p;
}

// Reads the property; only when that fails, writes 0 to it (same endpoint, same parameter).
void ReadOrZero(const AudioEndpoint& endpoint, const char* key, void* second = nullptr) {
    if (!ReadAudioProperty(endpoint, key, second)) WriteAudioProperty(endpoint, key, 0, second);
}

}  // namespace

bool CQuandrelHS6533Device::RegisterAudioDeviceNotification() { return false; }

// Brings the sound path up in a fixed order: library, device list, endpoints, properties,
// settings. Each step relies on the one before it, as a property call on an endpoint not yet
// chosen does nothing.
void CQuandrelHS6533Device::InitAudio() {
    if (AudioStarted) return;
    // Set before the load is tried, so this object makes one attempt only and a failure is not
    // repeated each time the page is set up.
    AudioStarted = true;
    if (!IsVistaOrLater()) RegisterAudioDeviceNotification();
    if (!LoadConfLib() || !ConfLib().Usable()) {
        DebugOut(L"InitAudio: the audio-chip library is not there or lacks an entry point; the headset keeps its "
                 L"profile's sound settings");
        return;
    }
    // InitAudioProperties and ReadAudioSettings return at once without this flag. It needs only a
    // usable library: a ConfLibInit that fails shows its message and start-up goes on.
    AudioOn = true;
    const ConfLibApi& api = ConfLib();
    if (api.ConfLibInit() != 0) ShowMessageBox(MainWindow, L"", L"ConfLibInit called failed!", 96, false, MSGBOX_BUTTONS_CONFIRM);
    api.CreateDeviceList();
    int count = 0;
    // Without a playback device start-up stops here, before the capture endpoint is looked for.
    if (api.GetDeviceCount(CONF_LIB_FLOW_PLAYBACK, &count) != 0 || count == 0) return;
    SelectAudioEndpoints(MainWindow);
    InitAudioProperties();
    ReadAudioSettings();
}

void CQuandrelHS6533Device::InitSurroundProperty(const char* key) {
    // The comparison is by content. Only this key leads to a library call, and that call goes out
    // under the name "VirtualSurroundEffectControl".
    if (std::string_view(key) != "XearSurrHP_Enable") return;  // room and mode need nothing
    SurroundEffectParam param = SurroundParam();
    if (!ReadAudioProperty(RenderEndpoint, "VirtualSurroundEffectControl", param.Words))
        WriteAudioProperty(RenderEndpoint, "VirtualSurroundEffectControl", 0, param.Words);
}

void CQuandrelHS6533Device::InitEncProperty(const char* key) { ReadOrZero(CaptureEndpoint, key); }

// Tries every property the page relies on once. What is read is thrown away, because the aim is
// only to give a property that cannot be read a 0; ReadAudioSettings fetches the values
// afterwards.
void CQuandrelHS6533Device::InitAudioProperties() {
    if (!AudioOn) return;
    InitSurroundProperty("XearSurrHP_Enable");
    InitSurroundProperty("XearSurrHP_Room");
    InitSurroundProperty("XearSurrHP_Mode");
    InitEncProperty("Enable_ENC_LFX");
    int32_t mic = kMicChannel, monitor = kMonitorChannel;
    ReadOrZero(CaptureEndpoint, "VolumeControl", &mic);
    ReadOrZero(RenderEndpoint, "Enable_EQ_GFX");
    for (int i = 0; i < EQ_BAND_COUNT; ++i) ReadOrZero(RenderEndpoint, BandKey(i));
    for (const char* key : {"Enable_RFX_GFX", "RFX_ENVIRONMENT", "RFX_ROOMSIZE"}) ReadOrZero(RenderEndpoint, key);
    ReadOrZero(CaptureEndpoint, "MuteControl");
    ReadOrZero(CaptureEndpoint, "VolumeScalarControl", &mic);
    ReadOrZero(CaptureEndpoint, "AAVolumeControl", &monitor);
    ReadOrZero(CaptureEndpoint, "AAMuteControl");
    ReadOrZero(CaptureEndpoint, "AAVolumeScalarControl", &monitor);
    ReadOrZero(CaptureEndpoint, "Enable_MAGICVOICE");
    ReadOrZero(CaptureEndpoint, "MagicVoice_Selection");
}

// Lays the chip's present values over the settings taken from the profile. A value that cannot be
// read or parsed leaves the profile's one standing, and nothing is saved here.
void CQuandrelHS6533Device::ReadAudioSettings() {
    if (!AudioOn) return;
    HeadsetSystemSetStages& s = SystemSetStages;
    int32_t mic = kMicChannel, monitor = kMonitorChannel;
    // The chip reports muted while the page stores switched on, so the sense is turned round: a
    // reading of 1 gives MicInSelect 0.
    if (const auto muted = AudioInt(ReadAudioProperty(CaptureEndpoint, "MuteControl"))) {
        MicMuted = *muted != 0;
        s.MicInSelect = MicMuted ? 0 : 1;
    }
    // The chip's scalar becomes a percentage with the fraction cut off, so 0.579 gives 57.
    // SetMicInVolume divides by 100 on the way back.
    if (const auto level = AudioReal(ReadAudioProperty(CaptureEndpoint, "VolumeScalarControl", &mic)))
        s.MicInValue = int32_t(std::trunc(*level * 100));
    // This read is only a test: its text is not used, but without an answer the monitor's mute and
    // level are left alone.
    if (ReadAudioProperty(CaptureEndpoint, "GetAAMaxVol")) {
        if (const auto muted = AudioInt(ReadAudioProperty(CaptureEndpoint, "AAMuteControl"))) {
            MonitorMuted = *muted != 0;
            s.MicMoniterSelect = MonitorMuted ? 0 : 1;
        }
        if (const auto level = AudioReal(ReadAudioProperty(CaptureEndpoint, "AAVolumeScalarControl", &monitor)))
            s.MicMoniterValue = int32_t(std::trunc(*level * 100));
    }
    // The on/off state is read only from a chip with the voice changer's feature bit; the
    // selection below is read either way.
    if (CaptureEndpoint[AUDIO_ENDPOINT_FEATURES] & AUDIO_FEATURE_MAGIC_VOICE) {
        if (const auto on = AudioInt(ReadAudioProperty(CaptureEndpoint, "Enable_MAGICVOICE"))) s.MagicEnable = *on;
    }
    // The chip numbers the voices 0-3 and the page 1-4, so a reading of 2 becomes MagicType 3. A
    // number outside that range is ignored.
    if (const auto voice = AudioInt(ReadAudioProperty(CaptureEndpoint, "MagicVoice_Selection"));
        voice && *voice >= 0 && *voice <= 3)
        s.MagicType = *voice + 1;
}

// Writes the whole settings block and not one field, so callers change SystemSetStages first.
void CQuandrelHS6533Device::StoreStages() {
    Profile.WriteSystemSetStages(SystemSetStages);
    SaveProfile();
}

// ---- the equaliser ----

void CQuandrelHS6533Device::SelectEqPreset(int preset) {
    // 0 stands for no choice and leaves chip, page and profile untouched.
    if (preset == 0) return;
    HeadsetSystemSetStages& s = SystemSetStages;
    if (preset == EQ_TYPE_CUSTOM) {
        // The type is set before ApplyCustomEq runs, because that call stores the settings block
        // with the type in it.
        s.EqType = EQ_TYPE_CUSTOM;
        if (Voice6533ControlItem) {
            Voice6533ControlItem->SelectEqPreset(EQ_TYPE_CUSTOM);
            Voice6533ControlItem->EnableCustomEqOptions(true);
        }
        ApplyCustomEq();
        SaveProfile();
        return;
    }
    // Presets 1-12 have their values; any other number switches the equaliser off, flat.
    const bool builtIn = preset >= 1 && preset <= 12;
    WriteAudioProperty(RenderEndpoint, "Enable_EQ_GFX", builtIn ? 1 : 0);
    // A named array, because the reference below binds to it and is used until the bands are
    // copied and written.
    const std::array<int32_t, 10> none{};
    const std::array<int32_t, 10>& values = builtIn ? BuiltInEqPreset(preset) : none;
    EqBands.assign(values.begin(), values.end());
    for (int i = 0; i < EQ_BAND_COUNT; ++i) {
        if (Voice6533ControlItem) Voice6533ControlItem->SetEqBandValue(i, values[size_t(i)]);
        WriteAudioProperty(RenderEndpoint, BandKey(i), values[size_t(i)]);
    }
    s.EqType = preset;
    if (Voice6533ControlItem) {
        Voice6533ControlItem->SelectEqPreset(preset);
        Voice6533ControlItem->EnableCustomEqOptions(false);
    }
    StoreStages();
    // StoreStages has already saved by now, so the band values written here need the second save.
    Profile.WriteEqValues(preset, EqBands);
    SaveProfile();
}

void CQuandrelHS6533Device::SetEqBand(int index) {
    if (index < 0 || index >= EQ_BAND_COUNT) return;
    HeadsetSystemSetStages& s = SystemSetStages;
    // Moving one slider turns a built-in preset into an unnamed custom setting. With preset 2
    // active, changing band 3 keeps preset 2's other nine values, while the type becomes custom
    // and the selection -1.
    if (s.EqType != EQ_TYPE_CUSTOM) {
        s.EqType = EQ_TYPE_CUSTOM;
        s.CustomEqSeletIndex = -1;
        if (Voice6533ControlItem) {
            Voice6533ControlItem->SelectEqPreset(EQ_TYPE_CUSTOM);
            Voice6533ControlItem->SelectCustomEq(-1);
            Voice6533ControlItem->EnableCustomEqOptions(true);
        }
    }
    // The slider's position is what counts; without a panel the value already held is sent again.
    // The band goes to the chip but not to the profile, which is SaveCustomEq's work.
    const int value = Voice6533ControlItem ? Voice6533ControlItem->GetEqBandValue(index) : EqBands[size_t(index)];
    EqBands[size_t(index)] = value;
    WriteAudioProperty(RenderEndpoint, BandKey(index), value);
}

void CQuandrelHS6533Device::ApplyCustomEq() {
    const int k = Voice6533ControlItem ? Voice6533ControlItem->GetSelectedCustomEq() : -1;
    // With no panel or no custom preset selected, the chip and the current bands stay as they are.
    if (k < 0) return;
    EqBands = CustomEqValues(k);
    // Needed because a preset number outside 1-12 may have switched the equaliser off earlier.
    WriteAudioProperty(RenderEndpoint, "Enable_EQ_GFX", 1);
    ShowEqBands();
    for (int i = 0; i < EQ_BAND_COUNT; ++i) WriteAudioProperty(RenderEndpoint, BandKey(i), EqBands[size_t(i)]);
    SystemSetStages.CustomEqSeletIndex = k;
    StoreStages();
}

// Stores the sliders as a custom preset and answers 1 when stored, 0 when the name is already
// taken, and -1 when there is no panel, no selection to overwrite or no room.
int CQuandrelHS6533Device::SaveCustomEq() {
    CVoice6533ControlUI* panel = Voice6533ControlItem;
    if (!panel) return -1;
    std::vector<int32_t> sliders(EQ_BAND_COUNT, 0);
    for (int i = 0; i < EQ_BAND_COUNT; ++i) sliders[size_t(i)] = panel->GetEqBandValue(i);
    const std::wstring name = panel->GetCustomEqName();
    // An empty name means overwrite the selected preset. This comes before the limit test, so a
    // full list can still be edited.
    if (name.empty()) {
        const int k = panel->GetSelectedCustomEq();
        if (k < 0) return -1;
        EqBands = sliders;
        SystemSetStages.CustomEqSeletIndex = k;
        StoreStages();
        Profile.WriteCustomEqValues(k, EqBands);
        SaveProfile();
        return 1;
    }
    if (panel->GetCustomEqCount() >= HS_CUSTOM_EQ_MAX) return -1;
    // Case is ignored, so "Rock" is refused when "rock" exists.
    for (int i = 0; i < panel->GetCustomEqCount(); ++i)
        if (tolv::ui::EqualsNoCase(panel->GetCustomEqNameAt(i), name)) return 0;
    // The panel's list and CustomEqNames grow together, so one index serves both, and the new
    // preset is the last entry.
    panel->AddCustomEqName(name);
    CustomEqNames.push_back(name);
    EqBands = sliders;
    const int k = int(CustomEqNames.size()) - 1;
    SystemSetStages.CustomEqSeletIndex = k;
    StoreStages();
    // The names have to be stored along with the values: CustomEqValues gives zeros for an index
    // beyond the stored names.
    Profile.WriteCustomEqNames(CustomEqNames);
    Profile.WriteCustomEqValues(k, EqBands);
    panel->SelectCustomEq(k);
    SaveProfile();
    return 1;
}

void CQuandrelHS6533Device::DeleteCustomEq() {
    CVoice6533ControlUI* panel = Voice6533ControlItem;
    const int k = panel ? panel->GetSelectedCustomEq() : -1;
    if (k < 0) return;
    panel->RemoveCustomEqAt(k);
    // The index comes from the panel's list, so it is checked against this one before erasing.
    // Later names move down by one: after deleting entry 1 of three, the old entry 2 is entry 1.
    if (size_t(k) < CustomEqNames.size()) CustomEqNames.erase(CustomEqNames.begin() + k);
    Profile.RemoveCustomEq(k);
    HeadsetSystemSetStages& s = SystemSetStages;
    // With no custom preset left, the page falls back to preset 1 and its values in the profile;
    // otherwise the first remaining preset becomes the selected one.
    if (CustomEqNames.empty()) {
        s.EqType = 1;
        s.CustomEqSeletIndex = -1;
        EqBands = Profile.ReadEqValues(1);
        EqBands.resize(EQ_BAND_COUNT, 0);
        ShowEqBands();
        panel->SelectEqPreset(1);
        panel->EnableCustomEqOptions(false);
        StoreStages();
    } else {
        s.CustomEqSeletIndex = 0;
        panel->SelectCustomEq(0);
        StoreStages();
        EqBands = CustomEqValues(0);
        ShowEqBands();
        Profile.WriteCustomEqNames(CustomEqNames);
    }
    // In the branch that keeps presets, the names are written after StoreStages has saved, so this
    // save is the one that carries them.
    SaveProfile();
}

// ---- microphone and monitor ----

void CQuandrelHS6533Device::SetMicInVolume() {
    const int v = Voice6533ControlItem ? Voice6533ControlItem->GetMicInLevel() : SystemSetStages.MicInValue;
    int32_t channel = kMicChannel;
    // A level of 75 is sent as 0.75. When the chip refuses it, the function leaves before the
    // setting changes, so the profile never records a level that was not applied.
    if (!WriteAudioScalar(CaptureEndpoint, "VolumeScalarControl", float(v) / 100.0f, &channel)) return;
    SystemSetStages.MicInValue = v;
    StoreStages();
}

void CQuandrelHS6533Device::SetMicMonitorVolume() {
    const int v = Voice6533ControlItem ? Voice6533ControlItem->GetMicMonitorLevel() : SystemSetStages.MicMoniterValue;
    int32_t channel = kMonitorChannel;
    // The monitor is reached through the capture endpoint too, with its own key and channel 0. A
    // refused write leaves the stored level alone, as for the microphone.
    if (!WriteAudioScalar(CaptureEndpoint, "AAVolumeScalarControl", float(v) / 100.0f, &channel)) return;
    SystemSetStages.MicMoniterValue = v;
    StoreStages();
}

void CQuandrelHS6533Device::ToggleMicInMute() {
    const bool muted = !MicMuted;
    // The flag, the stored setting and the page's switch follow only once the chip has accepted
    // the change, so a failed write leaves all three in agreement.
    if (!WriteAudioProperty(CaptureEndpoint, "MuteControl", muted ? 1 : 0)) return;
    MicMuted = muted;
    SystemSetStages.MicInSelect = muted ? 0 : 1;
    StoreStages();
    if (Voice6533ControlItem) Voice6533ControlItem->SetMicInOption(!muted);
}

void CQuandrelHS6533Device::ToggleMicMonitorMute() {
    const bool muted = !MonitorMuted;
    if (!WriteAudioProperty(CaptureEndpoint, "AAMuteControl", muted ? 1 : 0)) return;
    MonitorMuted = muted;
    SystemSetStages.MicMoniterSelect = muted ? 0 : 1;
    StoreStages();
    if (Voice6533ControlItem) Voice6533ControlItem->SetMicMonitorOption(!muted);
}

// ---- the voice changer ----

void CQuandrelHS6533Device::ToggleMagicVoice() {
    // With a panel its switch already shows the wanted state and is taken as it is; without one
    // the stored state is flipped.
    const bool on = MagicControlItem ? MagicControlItem->IsMagicEnabled() : SystemSetStages.MagicEnable == 0;
    if (MagicControlItem) MagicControlItem->SetMagicEnabled(on);
    WriteAudioProperty(CaptureEndpoint, "Enable_MAGICVOICE", on ? 1 : 0);
    // The voice changer and the microphone echo do not go together.
    if (on) WriteAudioProperty(CaptureEndpoint, "Enable_MICECHO", 0);
    SystemSetStages.MagicEnable = on ? 1 : 0;
    StoreStages();
}

void CQuandrelHS6533Device::SelectMagicVoice(int voice) {
    if (voice < 1 || voice > CMagicControlUI::kVoiceCount) return;
    // The chip counts voices from 0, so voice 3 is sent as 2, the reverse of the + 1 in
    // ReadAudioSettings.
    WriteAudioProperty(CaptureEndpoint, "MagicVoice_Selection", voice - 1);
    SystemSetStages.MagicType = voice;
    if (MagicControlItem) MagicControlItem->SelectMagicOption(voice);
    StoreStages();
}

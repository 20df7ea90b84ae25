#pragma once
// The page and the logic of the USB headset: its profile and small settings block on the
// command channel, its sound settings in the audio endpoints of its audio chip (through the
// chip's configuration library), and its lighting, computed here and sent frame by frame as
// output reports. UI thread unless an operation says otherwise.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/profile_kinds.h"
#include "core/quandrel_usb_device.h"
#include "devices/headset/headset_audio.h"
#include "devices/pad/light_block_device.h"

class CVoice6533ControlUI;
class CMagicControlUI;

// Light modes of the headset's block; 5 and every mode above 8 play the user sequence.
inline constexpr uint8_t HS_LIGHT_WAVE = 0;
inline constexpr uint8_t HS_LIGHT_COLOUR_WHEEL = 1;
inline constexpr uint8_t HS_LIGHT_BREATHING = 2;
inline constexpr uint8_t HS_LIGHT_STATIC = 3;
inline constexpr uint8_t HS_LIGHT_BLINK = 4;
inline constexpr uint8_t HS_LIGHT_USER_SEQUENCE = 5;
inline constexpr uint8_t HS_LIGHT_CHASE = 6;
inline constexpr uint8_t HS_LIGHT_PAIR_CHASE = 7;
inline constexpr uint8_t HS_LIGHT_OFF = 8;

// The headset's settings block has the pad's layout (profile, mode, brightness, speed as
// 9 - speed, direction, colourful flag, colour, then bytes of its own) and the same addresses:
// read at profile x 128, written at profile x 64.
using HeadsetSettingsBytes = PadSettingsBlock;
inline constexpr uint32_t HS_SETTINGS_READ_STRIDE = PAD_SETTINGS_READ_STRIDE;
inline constexpr uint32_t HS_SETTINGS_WRITE_STRIDE = PAD_SETTINGS_WRITE_STRIDE;

inline constexpr uint32_t HS_SYNC_STOP_WAIT_MS = 1000;
inline constexpr uint32_t HS_SYNC_REFRESH_DELAY_MS = 500;

// The light output report: 17 bytes, report id 0xFF, sent twelve times a frame (each colour's
// two LED groups, each once with 0x22 and once with 0x44).
inline constexpr size_t HS_LIGHT_REPORT_SIZE = 17;
inline constexpr uint8_t HS_LIGHT_REPORT_ID = 0xFF;
inline constexpr size_t HS_LIGHT_REPORTS_PER_FRAME = 12;
// LEDs whose values the reports carry, and the cap of each sent value.
inline constexpr size_t HS_SENT_LEDS = 13;
inline constexpr uint8_t HS_SENT_VALUE_MAX = 247;
using HeadsetLightReport = std::array<uint8_t, HS_LIGHT_REPORT_SIZE>;
// One frame's reports, in the order they are sent, from the LED words (colour x brightness / 256
// per channel, capped).
std::array<HeadsetLightReport, HS_LIGHT_REPORTS_PER_FRAME> BuildHeadsetLightReports(std::span<const uint32_t> words);

// The seven LED pairs of the pair chase.
inline constexpr auto& HeadsetPairTable = PadPairTable;

// At most this many custom equaliser presets.
inline constexpr int HS_CUSTOM_EQ_MAX = 20;

// The headset's modes are the pad's, on the same rows of the pad and headset speed table.
inline const LightModeMap& HeadsetLightModeMap = PadLightModeMap;

class CQuandrelHS6533Device : public CLightBlockDevice {
public:
    CQuandrelHS6533Device();
    ~CQuandrelHS6533Device() override;

    // The builder callback's factory for the skin tag "QuandrelHS6533Device".
    static tolv::ui::CControlUI* CreateControl();
    tolv::ui::CDuiString GetClass() const override;  // "QuandrelHS6533Device"
    void* GetInterface(const wchar_t* pstrName) override;
    CBasicProfiledata& LightProfile() override { return Profile; }

    // ---- page, profile and settings block ----
    // Binds the page, then starts the audio path.
    void InitDevicePage() override;
    void BindPageControls() override;
    // Profile, the audio state, the page, the light thread. The settings block is not read.
    void OnDeviceConnected() override;
    void PollPowerStatus() override;
    // The profile with its lighting, then its sound settings: the stages, the equaliser bands
    // and the custom presets' names.
    int ReloadProfile() override;
    // The lighting, then the voice changer's and the equaliser's panels.
    void ApplyStateToUi() override;
    // The power report: [3] set to the link (1 receiver), handed to the indicator, its level to
    // the main window. Nothing when the read fails or the channel is closed.
    void ReadPowerStatus();
    // HeadsetSettingsBlock: the settings block as the headset's light thread runs it.
    HeadsetSettingsBytes GetHeadsetSettings() const { return GetSettingsBlock(); }
    void SetHeadsetSettings(const HeadsetSettingsBytes& settings) { SetSettingsBlock(settings); }
    HeadsetSystemSetStages GetSystemSetStages() const { return SystemSetStages; }
    const std::vector<int32_t>& GetEqBands() const { return EqBands; }
    const std::vector<std::wstring>& GetCustomEqNames() const { return CustomEqNames; }
    CHs6533Profiledata& GetProfile() { return Profile; }
    CVoice6533ControlUI* GetVoicePanel() const { return Voice6533ControlItem; }
    CMagicControlUI* GetMagicPanel() const { return MagicControlItem; }

    // ---- sound settings through the audio chip ----
    // Once per page: loads the library, chooses the endpoints, sets the chip's missing
    // properties to 0 and reads the state back. Without the library (or one of the five entry
    // points the page calls) the audio path stays off and the page keeps the profile's values.
    void InitAudio();
    // No device-interface notifications are registered on this system: false.
    bool RegisterAudioDeviceNotification();
    void InitAudioProperties();
    void InitSurroundProperty(const char* key);
    void InitEncProperty(const char* key);
    // The microphone, monitor and voice-changer state read back into the stages (not saved).
    void ReadAudioSettings();
    bool IsAudioPathOn() const { return AudioOn; }
    // What the user does on the audio tabs; each change is stored in the profile and saved.
    void SelectEqPreset(int preset);
    void SetEqBand(int index);
    void SetMicInVolume();
    void ToggleMicInMute();
    void SetMicMonitorVolume();
    void ToggleMicMonitorMute();
    // -1: refused (no preset selected for an unnamed save, or 20 presets already); 0: the name
    // is taken (letter case ignored); 1: saved.
    int SaveCustomEq();
    void DeleteCustomEq();
    void ApplyCustomEq();
    void ToggleMagicVoice();
    void SelectMagicVoice(int voice);

    // ---- lighting ----
    // Paints the LED buttons and sends the frame's twelve output reports (not while the command
    // channel is closed: its handle may name something else by then).
    void RenderLights() override;
    // The headset's own wave, run by its light thread under LedLock.
    void StepWave() override;

protected:
    CHs6533Profiledata Profile;
    HeadsetSystemSetStages SystemSetStages{};

private:
    void StoreStages();  // stages into the profile, profile saved
    void ShowEqBands();  // band list on the sliders
    std::vector<int32_t> CustomEqValues(int index);

    std::vector<int32_t> EqBands = std::vector<int32_t>(EQ_BAND_COUNT, 0);
    std::vector<std::wstring> CustomEqNames;
    CVoice6533ControlUI* Voice6533ControlItem = nullptr;
    CMagicControlUI* MagicControlItem = nullptr;
    bool MicMuted = false;
    bool MonitorMuted = false;
    bool AudioOn = false;
    bool AudioStarted = false;
    int CountedCodes = 0;  // of the listening thread
};

#pragma once
// The page and the logic of an RGB mouse pad: lighting only. On connection it reads the pad's
// identity and loads the profile files; its settings block (21 bytes of a block per profile)
// is read when the pad asks for a refresh on its notification interface and written back
// after a change on the lighting page. The light thread runs the pad's modes, with the pad's
// own wave and the two chases. UI thread unless an operation says otherwise.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "core/profile_data.h"
#include "core/quandrel_usb_device.h"
#include "devices/pad/refresh_listener.h"

// Light modes of the pad (of PadSettings); 5 and every mode from 9 on play the user sequence.
inline constexpr uint8_t PAD_LIGHT_WAVE = 0;
inline constexpr uint8_t PAD_LIGHT_COLOUR_WHEEL = 1;
inline constexpr uint8_t PAD_LIGHT_BREATHING = 2;
inline constexpr uint8_t PAD_LIGHT_STATIC = 3;
inline constexpr uint8_t PAD_LIGHT_BLINK = 4;
inline constexpr uint8_t PAD_LIGHT_USER_SEQUENCE = 5;
inline constexpr uint8_t PAD_LIGHT_CHASE = 6;
inline constexpr uint8_t PAD_LIGHT_PAIR_CHASE = 7;
inline constexpr uint8_t PAD_LIGHT_OFF = 8;

// The pad's settings block: read whole, of which the first PAD_SETTINGS_SIZE bytes are used and
// written back. Reads take the block of profile p at p x PAD_SETTINGS_READ_STRIDE, writes put
// the used bytes at p x PAD_SETTINGS_WRITE_STRIDE: the pad's firmware has always been driven
// this way, and the two meet only for profile 0.
inline constexpr size_t PAD_SETTINGS_BLOCK_SIZE = 128;
inline constexpr size_t PAD_SETTINGS_SIZE = 21;
inline constexpr uint32_t PAD_SETTINGS_READ_STRIDE = 128;
inline constexpr uint32_t PAD_SETTINGS_WRITE_STRIDE = 64;
// Bytes of the block.
inline constexpr size_t PAD_BYTE_PROFILE = 0;
inline constexpr size_t PAD_BYTE_MODE = 1;
inline constexpr size_t PAD_BYTE_LIGHT = 2;
inline constexpr size_t PAD_BYTE_SPEED = 3;
inline constexpr size_t PAD_BYTE_FX = 4;
inline constexpr size_t PAD_BYTE_MULTICOLOR = 5;
inline constexpr size_t PAD_BYTE_RED = 6, PAD_BYTE_GREEN = 7, PAD_BYTE_BLUE = 8;
// The device stores 9 - speed; the panel's speed levels are 0-4.
inline constexpr uint8_t PAD_SPEED_INVERT = 9;
inline constexpr uint8_t PAD_SPEED_MAX = 4;

// The pad's listening thread is given this long to end, and a refresh code re-reads the
// settings this much later (a burst of codes re-arms the one timer).
inline constexpr uint32_t PAD_SYNC_STOP_WAIT_MS = 1000;
inline constexpr uint32_t PAD_SYNC_REFRESH_DELAY_MS = 500;

using PadSettingsBytes = std::array<uint8_t, PAD_SETTINGS_SIZE>;

// Device block -> PadSettings: byte 0 becomes the profile index, the mode code the index of the
// first equal entry of codes (the code itself when none is), the speed 9 - byte brought into 0-4.
PadSettingsBytes DecodePadSettings(std::span<const uint8_t, PAD_SETTINGS_BLOCK_SIZE> block, uint8_t profile,
                                   std::span<const int> codes);
// PadSettings -> the bytes written: the panel mode becomes its code (a mode past the list goes
// as it is), the panel speed (brought into 0-4) becomes 9 - speed.
PadSettingsBytes EncodePadSettings(const PadSettingsBytes& settings, std::span<const int> codes);

// The seven LED pairs of the pair chase.
inline constexpr std::array<std::array<uint8_t, 2>, 7> PadPairTable = {{
    {1, 14}, {2, 13}, {3, 12}, {4, 11}, {5, 10}, {6, 9}, {7, 8}}};
// The marks of the trail ring each chase rotates.
inline constexpr int PAD_CHASE_RING_MARKS = 23;
inline constexpr int PAD_PAIR_CHASE_RING_MARKS = 8;

// The trail ring and the chases of the pad's lighting, which the headset's lighting shares: marks of the
// ring below the LED count and the ring's size light their LED; one chase step (pairs: the pair
// chase) over a light block of the pad's layout, with the step counter of the kind.
struct LightChaseBlock {
    uint8_t mode, light, fx, multiColor, red, green, blue;
};
void LightTrailRingOf(LightState& light, int ledCount);
void StepTrailChase(LightState& light, const LightChaseBlock& block, uint8_t& counter, bool pairs, int ledCount);

// The pad's mode map (its PadSpeedTable rows); the light thread runs it, so may tests.
extern const LightModeMap PadLightModeMap;

class CQuandrelMousePadDevice : public CQuandrelUSBDevice {
public:
    CQuandrelMousePadDevice();
    ~CQuandrelMousePadDevice() override;

    // The builder callback's factory for the skin tag "QuandrelMousePadDevice".
    static tolv::ui::CControlUI* CreateControl();
    tolv::ui::CDuiString GetClass() const override;  // "QuandrelMousePadDevice"
    void* GetInterface(const wchar_t* pstrName) override;

    void InitDevicePage() override;
    int LoadProfileState() override;
    // Identity, profile, page, light thread.
    void OnDeviceConnected() override;
    // The settings read again; then WM_DEVICE_PROFILE_INDEX (the profile index) to the main
    // window.
    void RefreshFromDevice() override;
    int ReloadProfile() override;
    void ApplyStateToUi() override;
    void RestoreDefaultProfile() override;
    tolv::ui::CDuiString GetProfileName() override;
    bool SaveProfile() override;
    void SetConfigIndex(int index) override;
    void SetLightParameters(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) override;
    // Writes PadSettings, converted, for the profile. 1 when the bytes reached the pad inside a
    // batch that was ended, then WM_DEVICE_SETTINGS_WRITTEN (1, 0) to the main window;
    // otherwise the failing exchange's result (0 while the channel is closed) and no message.
    int WriteSettings(int profile, int a, int b, int c, int d, int quiet) override;
    void LoadNameLists() override;
    // Marks of the trail ring below the LED count and the ring's size light their LED.
    void LightTrailRing() override;
    void LoadProfileFiles() override;
    void BindPageControls() override;
    const LightModeMap& GetLightModeMap() const override;
    // Mode and speed of PadSettings (under LedLock).
    LightSelection GetLightSelection() override;

    // The pad's kernels, run by its light thread under LedLock.
    virtual void StepWave();
    virtual void StepPairChase();
    virtual void StepChase();

    // 1 when the information block was read; 0 otherwise (closed channel included).
    int ReadDeviceIdentity();
    // Reads the profile index and that profile's block into PadSettings. Result 1 with the
    // index in profileIndex; with the channel closed nothing is read and PadSettings' profile
    // byte is given; a failed read leaves PadSettings as it was and gives 0.
    int ReadProfileSettings(uint8_t* profileIndex);
    PadSettingsBytes GetPadSettings() const;
    // UI thread: the light mode and its state change together under LedLock.
    void SetPadSettings(const PadSettingsBytes& settings);
    const std::vector<int>& GetLightModeCodes() const { return LightModeCodes; }
    const std::vector<tolv::ui::CDuiString>& GetMacroNames() const { return MacroNames; }
    const std::vector<tolv::ui::CDuiString>& GetDefaultLightNames() const { return DefaultLightNames; }
    const std::vector<int>& GetDefaultLightVisible() const { return DefaultLightVisible; }
    const std::vector<tolv::ui::CDuiString>& GetAreaLightNames() const { return AreaLightNames; }
    const std::vector<tolv::ui::CDuiString>& GetUserLightNames() const { return UserLightNames; }
    CBasicProfiledata& GetProfile() { return Profile; }

    // ---- the listening channel (UI thread) ----
    // Opens the pad's notification interface and starts its listening thread (a running one is
    // stopped first). Nothing while the channel is open. A failed open leaves the channel
    // closed and the thread waiting.
    void OpenSyncChannel(const wchar_t* path) { Sync.Open(path); }
    // Stops the thread (its blocked read is cut short) and closes the interface.
    void CloseSyncChannel() { Sync.Close(); }
    void StartSyncThread() { Sync.Start(); }
    void StopSyncThread() { Sync.Stop(); }
    bool IsSyncThreadRunning() const { return Sync.IsRunning(); }

protected:
    CBasicProfiledata Profile;
    uint8_t ChaseCounter = 0;

private:
    LightChaseBlock ChaseBlock() const;  // under LedLock
    void StorePadSettings(const PadSettingsBytes& settings);  // under LedLock
    // The light record of a profile or of the panel becomes the page's and PadSettings' (its
    // mode, brightness, speed, colourful flag and colour; the pad's direction byte stays).
    void TakeLightRecord(const ::LightInfo& light);

    // Under Light.LedLock: the light thread reads mode and speed.
    PadSettingsBytes PadSettings{};
    RefreshListener Sync;
};

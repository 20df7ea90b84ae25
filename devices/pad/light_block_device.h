#pragma once
// The lighting-only kinds, the mouse pad and the headset: one settings block in the pad's layout
// (21 bytes of a block per profile, read at profile x 128, written at profile x 64), the profile
// that holds their lighting, the light record kept in step with the block, the listening channel
// that only asks for a re-read, and the two chases over the trail ring. Each kind keeps its own
// names for the block and its profile document; what differs (the page's containers, the pad's
// light pause) comes from its description. UI thread unless an operation says otherwise.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/profile_data.h"
#include "core/quandrel_usb_device.h"
#include "devices/pad/refresh_listener.h"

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

using PadSettingsBlock = std::array<uint8_t, PAD_SETTINGS_SIZE>;

// Device block -> PadSettings: byte 0 becomes the profile index, the mode code the index of the
// first equal entry of codes (the code itself when none is), the speed 9 - byte brought into 0-4.
PadSettingsBlock DecodePadSettings(std::span<const uint8_t, PAD_SETTINGS_BLOCK_SIZE> block, uint8_t profile,
                                   std::span<const int> codes);
// PadSettings -> the bytes written: the panel mode becomes its code (a mode past the list goes
// as it is), the panel speed (brought into 0-4) becomes 9 - speed.
PadSettingsBlock EncodePadSettings(const PadSettingsBlock& settings, std::span<const int> codes);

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

// The pad's mode map (its PadSpeedTable rows), which the headset's modes share; the light
// thread runs it, so may tests.
extern const LightModeMap PadLightModeMap;

// What tells one lighting-only kind from the other.
struct LightBlockKind {
    int deviceKind;
    const wchar_t* name;               // in traces: "pad", "headset"
    const wchar_t* listenerName;       // the listening thread's name
    const wchar_t* pictureContainer;   // the container of the page's key and LED buttons
    const wchar_t* configControl;      // the page's profile-list panel
    uint32_t syncRefreshDelayMs;
    uint32_t syncStopWaitMs;
    // The pad's settings read lets a paused light stream go on again.
    bool readResumesLight;
};

class CLightBlockDevice : public CQuandrelUSBDevice {
public:
    explicit CLightBlockDevice(const LightBlockKind& kind);

    // The kind's profile document, of which every kind holds one.
    virtual CBasicProfiledata& LightProfile() = 0;

    // ---- the settings block ----
    // The settings read again; then WM_DEVICE_PROFILE_INDEX (the profile index) to the main
    // window.
    void RefreshFromDevice() override;
    // Reads the profile index and that profile's block. 1 with the index in profileIndex; with
    // the channel closed nothing is read and the block's profile byte is given (the block
    // held, light mode and colour with it, stays); a failed read keeps it too and gives 0.
    int ReadProfileSettings(uint8_t* profileIndex);
    // Writes the block, converted, for the profile: 1 when it reached the device inside a
    // batch that was ended, then WM_DEVICE_SETTINGS_WRITTEN (1, 0) to the main window unless
    // quiet; otherwise the failing exchange's result (0 while the channel is closed) and no
    // message.
    int WriteSettings(int profile, int a, int b, int c, int d, int quiet) override;
    const std::vector<int>& GetLightModeCodes() const { return LightModeCodes; }

    // ---- profile ----
    void LoadProfileFiles() override;
    // The profile files set, the profile loaded, the page's state taken from it.
    int ReloadProfile() override;
    // The profile's light record into the block, its custom layers, light configuration and
    // user light sequence.
    int LoadProfileState() override;
    void RestoreDefaultProfile() override;
    tolv::ui::CDuiString GetProfileName() override;
    bool SaveProfile() override;
    void SetConfigIndex(int index) override;
    // The panel's record becomes the page's, the profile's and the block's.
    void SetLightParameters(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) override;
    void LoadNameLists() override;
    // The name lists, then the light record on the lighting panel.
    void ApplyStateToUi() override;

    // ---- the listening channel (UI thread) ----
    // Opens the notification interface and starts the listening thread (a running one is
    // stopped first). Nothing while the channel is open. A failed open leaves the channel
    // closed and the thread waiting.
    void OpenSyncChannel(const wchar_t* path) { Sync.Open(path); }
    // Stops the thread (its blocked read is cut short) and closes the interface.
    void CloseSyncChannel() { Sync.Close(); }
    void StartSyncThread() { Sync.Start(); }
    void StopSyncThread() { Sync.Stop(); }
    bool IsSyncThreadRunning() const { return Sync.IsRunning(); }

    // ---- lighting ----
    const LightModeMap& GetLightModeMap() const override;
    // Mode and speed of the block (under LedLock).
    LightSelection GetLightSelection() override;
    // Marks of the trail ring below the LED count and the ring's size light their LED.
    void LightTrailRing() override;
    // The kind's kernels, run by its light thread under LedLock; the wave is each kind's own.
    virtual void StepWave() = 0;
    virtual void StepPairChase();
    virtual void StepChase();

protected:
    // The block held; UI thread writers and the light thread's readers take LedLock.
    PadSettingsBlock GetSettingsBlock() const;
    void SetSettingsBlock(const PadSettingsBlock& settings);
    const PadSettingsBlock& SettingsBlock() const { return Block; }  // under LedLock
    // A page without a skin file has no buttons and no LEDs: true when that was so and the
    // page was cleared.
    bool ClearPageWithoutSkin();
    // The profile header, the profile list and the lighting panel of the page found and set up.
    void BindProfileAndLightPanels();
    // The listening thread's codes other than the refresh code (set before the first start).
    void SetOtherSyncCodeHandler(std::function<void(uint16_t)> handler) { Sync.SetOtherCodeHandler(std::move(handler)); }

    const LightBlockKind Kind;

private:
    void StoreBlock(const PadSettingsBlock& settings);  // under LedLock
    // The light record of a profile or of the panel becomes the page's and the block's (its
    // mode, brightness, speed, colourful flag and colour; the block's other bytes stay).
    void TakeLightRecord(const ::LightInfo& light);
    LightChaseBlock ChaseBlock() const;  // under LedLock

    // Under Light.LedLock: the light thread reads mode and speed.
    PadSettingsBlock Block{};
    uint8_t ChaseCounter = 0;
    RefreshListener Sync;
};

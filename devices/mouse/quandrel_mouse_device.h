#pragma once
// The page and the logic of one mouse model. On connection it reads the mouse's identity and
// key tables, loads the profile files, reads the active profile's settings block into the
// profile and takes the device's key codes into it; after a change on the settings or
// lighting page it writes the block back. The block's two layouts are in
// mouse_settings_block.h; this class holds the copies of the last block read, on which every
// write is built, so the bytes the program does not know go back as the device gave them.
// UI thread unless an operation says otherwise.
#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "core/profile_kinds.h"
#include "devices/mouse/mouse_dpi_rules.h"
#include "devices/mouse/mouse_light_effects.h"
#include "devices/mouse/cable_receiver_device.h"
#include "devices/mouse/mouse_settings_block.h"
#include "platform/ui/controls.h"

class CKeySetControlUI;
class CMacroControlUI;
class CShootControlUI;

// The position of a logical key that the device's key tables do not have.
inline constexpr int KEY_POSITION_NONE = 170;
// The key blocks of a mouse: three bytes (type, param1, param2) per key.
inline constexpr size_t MOUSE_KEY_BLOCK_SIZE = HID_TABLE_MAX;
inline constexpr size_t MOUSE_KEY_CODE_SIZE = 3;
// Light modes of the mouse (of MouseLightState and LightInfo); 4, 5, 6, 12 and every mode
// from 16 on play the user light sequence.
inline constexpr uint8_t MOUSE_LIGHT_WAVE = 0;
inline constexpr uint8_t MOUSE_LIGHT_BREATHING = 1;
inline constexpr uint8_t MOUSE_LIGHT_COLOUR_WHEEL = 2;
inline constexpr uint8_t MOUSE_LIGHT_STATIC = 3;
inline constexpr uint8_t MOUSE_LIGHT_USER_SEQUENCE = 4;
inline constexpr uint8_t MOUSE_LIGHT_FOUR_COLOUR_BREATHING = 7;
inline constexpr uint8_t MOUSE_LIGHT_FOUR_COLOUR_BLINK = 8;
inline constexpr uint8_t MOUSE_LIGHT_CHASE = 9;
inline constexpr uint8_t MOUSE_LIGHT_OFF = 10;
// The light mode fed by the computer's audio levels, the one streamed to the mouse.
inline constexpr uint8_t MOUSE_LIGHT_MUSIC = LIGHT_MODE_STREAMED;
// Counted ticks between two frames of the music mode.
inline constexpr uint8_t MOUSE_LIGHT_MUSIC_TICKS = 2;
inline constexpr uint8_t MOUSE_LIGHT_BLINK = 13;
inline constexpr uint8_t MOUSE_LIGHT_STARLIGHT = MOUSE_STARLIGHT_MODE;
inline constexpr uint8_t MOUSE_LIGHT_CHASE_ALT = 15;

// The mouse's mode map: each mode's step (dispatched on the page, so a kind's overrides run)
// and its MouseSpeedTable row. The mouse's light thread runs it; so may tests and benchmarks,
// on any page.
extern const LightModeMap MouseLightModeMap;

// The factory codes of the mouse's logical keys (type, param1, param2), in key index order:
// left, right, middle, forward, back, DPI up, DPI down, DPI cycle, game-mode key, the two
// swing functions, fire and the two extra functions.
extern const std::array<std::array<uint8_t, MOUSE_KEY_CODE_SIZE>, 13> DefaultMouseKeyCodes;

// Logical key index -> position of that key in the device's key blocks, for the keys below
// keyCount: the first position whose factory code is the key's, KEY_POSITION_NONE when none
// is, or when the key lies beyond DefaultMouseKeyCodes. Positions are looked for below
// keyCount and inside the block only.
std::map<int, int> BuildKeyIndexMap(std::span<const uint8_t> factoryBlock, int keyCount);

// The range of the DPI value sliders for a sensor (the information block's sensor id, minimum
// and maximum DPI); the 0x3311 sensor of models 12 and 18 reaches the device's maximum.
struct DpiSliderRange {
    int minimum;
    int maximum;
};
DpiSliderRange DpiSliderRangeFor(uint16_t sensorId, int modelIndex, uint16_t minDpi, uint16_t maxDpi);
// The value the maximum range labels are given (converted by the range-label rule).
int DpiMaxTextValue(uint16_t sensorId, int modelIndex, uint16_t maxDpi);

// The sleep options in minutes, index 0-6; the index of a sleep time, 0 when it is none.
inline constexpr std::array<uint16_t, 7> SleepMinuteSteps = {1, 5, 10, 15, 20, 25, 30};
int SleepStepIndex(uint16_t minutes);

// Models whose settings block keeps no separate-XY flag.
bool ModelKeepsNoXyFlag(int modelIndex);

// The light settings the light thread steps by: as the last profile load or block read left
// them.
struct MouseLightSettings {
    uint8_t mode = 0;
    uint8_t brightness = 0;
    uint8_t speed = 0;
    uint8_t multiColor = 0;
    uint8_t red = 0, green = 0, blue = 0;

    static MouseLightSettings Of(const LightInfo& light);
    // Into the light record's same fields; its direction and the rest stay.
    void CopyTo(LightInfo& light) const;
};

class CQuandrelMouseDevice : public CCableReceiverDevice {
public:
    CQuandrelMouseDevice();
    ~CQuandrelMouseDevice() override;

    // The builder callback's factory for the skin tag "QuandrelMouseDevice".
    static tolv::ui::CControlUI* CreateControl();

    // Slots of the device interface.
    void InitDevicePage() override;
    int LoadProfileState() override;
    // Identity and key tables, profile files, settings block, the device's key codes, the
    // page; then WM_DEVICE_CONNECTED (wParam the model index) to the main window. Each step
    // runs whatever the one before gave.
    void OnDeviceConnected() override;
    void RefreshFromDevice() override;
    int ReloadProfile() override;
    void ApplyStateToUi() override;
    // Macro keys that point past the macro list get their default function back.
    void FixMacroReferences() override;
    // The model's default profile replaces the user's, in the document and in the file.
    void RestoreDefaultProfile() override;
    // Writes the settings block of the profile (the first argument) built from the profile
    // document on the last block read. 1 when the block reached the device and the batch was
    // ended; then, unless quiet, WM_DEVICE_SETTINGS_WRITTEN (1, 0) goes to the main window. Otherwise the
    // failing exchange's result (0 also when the device behind the receiver is out of reach,
    // and when no block has been read from this device yet: its unknown bytes are never
    // replaced by zeros), and no message.
    int WriteSettings(int profile, int a, int b, int c, int d, int quiet) override;
    int SwitchFunctionTab(int type) override;
    // Binds the page's buttons and panels once, after the main window configured the page:
    // key, LED and mirrored-LED buttons of the select panels, the quay controls, then the
    // profile header, profile list, lighting, macro, key-assignment, shoot and about panels,
    // and the first settings tab. A missing panel is skipped.
    void BindPageControls() override;

    // Key selection on the picture. A second selection of the selected key removes its
    // highlight and hides the key-assignment panel; that panel still gets the key's entry.
    void SelectKey(int index) override;
    // The zone's quay control highlighted; its mark toggles, every other control loses it.
    void SelectLightZone(int zone) override;
    // "KeySetUI" beside a narrowed "ms_device", the profile header hidden while it shows.
    void ShowKeySetPanel(bool show);
    int IsKeySetPanelVisible() override;
    // Every key button without highlight and mark, and the key-assignment panel hidden.
    void CloseKeySetPanel();
    // The same per button; then the left/right exchange check follows the key table.
    void ResetKeySelection();

    // The mouse's light modes on its light thread, which takes the mode and the speed level
    // from MouseLightState (under LedLock, which the light thread's pass holds).
    const LightModeMap& GetLightModeMap() const override;
    LightSelection GetLightSelection() override;

    // The side buttons that mirror LEDs and the logo, the picture repainted while the window
    // is active, then the page's LED buttons and the frame of the music mode.
    void RenderLights() override;
    // Nine audio levels for the music mode (count is not used); the ripple effect counts the
    // beats in them. UI thread.
    void FeedAudioSpectrum(const int* levels, int count) override;

    // The mouse's own light slots, run by its light thread under LedLock.
    // No light mode runs the row trail: the chase's trail in the record's colour.
    virtual void StepRowTrail();
    virtual void StepWave();
    virtual void StepChase();
    virtual void StepStarlight();
    virtual void LightRippleBits();
    virtual void SpreadRippleBits();
    // Starts a ripple at the LED; only the beat type (1) does.
    virtual void MarkRippleBit(int led, int type);
    // The value when it is an LED of MouseLedOrder, else 16.
    virtual uint8_t LookupLed(int value);
    // Clears the ripple and music state of the effects.
    virtual void ResetEffectState();
    virtual void StepMusic();
    virtual void StepMusicEffect0();
    virtual void StepMusicEffect1();
    virtual void StepMusicEffect5();
    virtual void StepMusicEffect3();
    // The mouse reports a starlight (listening thread): every LED starts one, in the
    // starlight mode only. Takes LedLock.
    void RestartStarlight();
    void StartStarlightLed(int led, uint8_t state);
    MouseLightEffects& GetLightEffects() { return Effects; }

    // Reads the device information, the device id and both key tables of the layer, and maps
    // the logical keys onto the device's positions. 1 when all was read; otherwise 0 and the
    // key blocks and the map keep what they held.
    int ReadDeviceIdentity(int layer);
    // Reads the active profile's settings block, decodes it into the page and the profile
    // document and saves the profile file. 1 when the block was read and decoded; 0 otherwise,
    // with the page, the document and the file as they were (the profile index excepted once
    // it was read). profileIndex receives the device's profile index. retries is not used.
    int ReadProfileSettings(uint8_t* profileIndex, int retries);
    // Takes the device's current key codes into the key table (macro keys of the device
    // excepted) and saves the profile. Result 1.
    int ApplyDeviceKeyMapping();

    // The key-info list: every key's function text on its button (text and tooltips) and as
    // a row of "device_setkeyinfo_list", rebuilt from the key table, then the logo tooltip.
    void FillKeyInfoList();
    // One key's texts and list row; nothing for a key without a button.
    void SetKeyInfoText(int key, const tolv::ui::CDuiString& text);
    // The logo button's tooltip: "Logo" over the current light mode's name.
    void UpdateLogoToolTip();

    // Key maps, macros and shoot patterns to the device (mouse_device_writes.cpp). Each runs
    // in a batch of its own; nothing is sent on a closed channel or to a mouse out of the
    // receiver's reach.
    // The macros the key table uses, in first-use order: the order the device numbers them.
    std::vector<int> CollectUsedMacros() override;
    // The table (a copy) into key layer 0 or 1, macro keys renumbered by first use and keys it
    // does not set with their factory codes. 1, then WM_DEVICE_SETTINGS_WRITTEN (1, 0), when
    // the device took the layer; 0 on a closed channel, a mouse out of reach, a device
    // information read that failed, and before the device's key tables were first read;
    // otherwise the failing exchange's result, and no message.
    int WriteKeyMapping(int layer, const std::vector<KeyEntry>& table) override;
    int WriteCurrentKeyMapping(int layer) override;
    // The listed macros ("MacroInfo" indices) as one packed image. 0 when written, and when
    // there is nothing to write; a positive number when it does not fit the device's macro
    // slots (the 4-byte events to remove, plus 1), nothing sent; -1 when it was not sent
    // (closed channel, mouse out of reach, no device information, a refused exchange).
    int WriteMacros(const std::vector<int>& macros) override;
    // The four guns' files as one packed image. 1 when the device took it; 0 when nothing was
    // sent (closed channel, mouse out of reach, a gun file that is no shoot document);
    // otherwise the failing exchange's result. No window message.
    int WriteShootData();

    // Operations the main window calls; none saves the profile file.
    std::vector<DpiStage> GetDpiStages() const { return DpiStages; }
    void SetDpiStages(const std::vector<DpiStage>& stages);
    // The background colour of "DPI_color_option_<i>"; 0 without that control.
    tolv::ui::DWORD GetDpiStageColor(int stage);
    void SetDpiStageColor(int stage, tolv::ui::DWORD color);
    MouseSystemStages GetSystemStages() const { return SystemStages; }
    void SetSystemStages(const MouseSystemStages& stages);
    std::vector<KeyEntry> GetKeyTable() const { return KeyTable; }
    void SetKeyTable(const std::vector<KeyEntry>& table);
    // The entry of the selected key, when that key is inside the key table.
    void SetSelectedKeyFunction(const KeyEntry& entry);
    void SetOtherKeyTable(const std::vector<KeyEntry>& table);
    // Exchanges the left and right button in memory.
    void SwapLeftRightKeys();
    void SetLogoLedIndex(int index) { LogoLedIndex = index; }
    int GetLogoLedIndex() const { return LogoLedIndex; }

    // ---- the settings page (UI thread) ----
    // Controls are looked up by name on each call; a missing control makes a setter do
    // nothing and a getter answer 0 (false), unless said otherwise. Slider indices are
    // positions on the sensor's DPI scale (mouse_dpi_rules.h).
    MouseDpiScale DpiScale() const;
    // Stage rows: "DPI_layout_<i>", "DPI_enable_check_<i>", "DPI_select_check_<i>",
    // "DPI_slider_<i>", "DPI_edit_<i>". Switching a stage off leaves the last enabled stage's
    // check disabled, so it cannot be switched off too.
    void SetDpiStageEnabled(int stage, bool enabled);
    bool IsDpiStageEnabled(int stage);
    void SetDpiStageSlider(int stage, int index);
    int GetDpiStageSlider(int stage);
    int GetDpiStageEditIndex(int stage);
    // Makes the stage the profile's active one; the DPI value slider and edit show the DPI of
    // "dpi_option_item_<stage>", the Y slider and edit the stage's Y value (when the list has
    // the stage).
    void SelectDpiStage(int stage);
    // The DPI list "dpi_option_item_<i>".
    void SelectDpiItem(int item, bool notify);
    int GetSelectedDpiItem();
    void SetDpiItemText(int item, int index);
    // The minimum DPI when the item is missing.
    int GetDpiItemIndex(int item);
    // The single DPI value (X) and the Y value: slider and edit.
    void SetDpiValue(int index);
    void SetDpiYValue(int index);
    // The index of the number typed, capped for the sensor; the minimum DPI without the edit.
    int GetDpiValueEditIndex();
    int GetDpiYValueEditIndex();
    void SetDpiValueSlider(int position);
    int GetDpiValueSlider();
    void SetDpiYValueSlider(int position);
    int GetDpiYValueSlider();
    void SetDpiMinText(int dpi);
    void SetDpiYMinText(int dpi);
    void SetDpiMaxText(int index);
    void SetDpiYMaxText(int index);
    void SetXyOpen(bool open);
    bool IsXyOpen();
    void ShowYLayout(bool show);
    // Polling rate, stabilisation, lift-off distance and sleep.
    void SetPollingRateOption(int option);
    void SetRateOptionOpen(bool open);
    void SetStabilizationOptionOpen(bool open);
    void SetLodOptionOpen(bool open);
    void SetSleepOptionOpen(bool open);
    void SetRateOptionText(const tolv::ui::CDuiString& text);
    void SetStabilizationOptionText(const tolv::ui::CDuiString& text);
    void SetLodOptionText(const tolv::ui::CDuiString& text);
    void SetSleepOptionText(const tolv::ui::CDuiString& text);
    // Opens the list under the drop-down button's rectangle (screen pixels of the page), or
    // closes it.
    void ShowRateOptionList(bool show, const tolv::ui::RECT& button);
    void ShowStabilizationOptionList(bool show, const tolv::ui::RECT& button);
    void ShowLodOptionList(bool show, const tolv::ui::RECT& button);
    void ShowSleepOptionList(bool show, const tolv::ui::RECT& button);
    void SetRateSlider(int option);
    int GetRateSlider();
    void SetStabilizationSlider(int option);
    int GetStabilizationSlider();
    void SetSleepSlider(int option);
    int GetSleepSlider();
    void SelectLodOption(int option);
    void SetLodSlider(int value);
    int GetLodSlider();
    void SetLodCountText(int value);
    // The performance switches: an option pair and a check box each.
    void SelectLinearCalibrationOption(int option);
    void SetLinearCalibration(bool on);
    bool IsLinearCalibrationOn();
    void SelectMobileSynchronizationOption(int option);
    void SetMobileSynchronization(bool on);
    bool IsMobileSynchronizationOn();
    void SelectRippleControlOption(int option);
    void SetRippleControl(bool on);
    bool IsRippleControlOn();
    void SelectFpsSwitchDpiOption(int option);
    void SetFpsSwitchDpi(bool on);
    bool IsFpsSwitchDpiOn();
    void SelectQuicklySwitchDpiOption(int option);
    void SetQuicklySwitchDpi(bool on);
    bool IsQuicklySwitchDpiOn();
    // Pointer, scroll and double-click settings (their controls found once and kept).
    int GetPointerSpeed();
    int GetScrollSpeed();
    int GetDoubleClickSpeed();
    int GetDoubleClickSpeedMax();
    bool IsScrollPageMode();
    void SetScrollSettings(bool pageMode, int speed);
    bool GetStoredScrollPageMode() const { return ScrollPageMode; }
    int GetStoredScrollSpeed() const { return ScrollSpeed; }
    // "left_right_key_exchange_checkbox" after the key table's first two keys.
    void SyncLeftRightExchangeCheck();
    void SelectSettingsTab(int tab);
    // A profile or profile-and-stage code from the device (UI thread): while the command
    // channel is open, the device's profile index and active stage follow it and the page
    // shows the new state. A stage the page has no stage for is ignored.
    void ApplyProfileSyncCode(uint16_t code);

    // The listening channel: the links of kinds DEVICE_KIND_MOUSE (the cable) and
    // DEVICE_KIND_MOUSE_RECEIVER, opened, closed and their threads started and stopped as
    // CCableReceiverDevice says (mouse_listening.cpp).

    // State read from the device, for the page's other parts and for tests.
    MouseBlockLayout BlockLayout() const;
    MouseLightSettings GetMouseLightState() const;
    uint8_t GetDeviceProfileIndex() const { return DeviceProfileIndex; }
    const DeviceInfoBlock& GetDeviceInfo() const { return DeviceInfo; }
    const std::array<uint8_t, DEVICE_ID_SIZE>& GetDeviceIdBytes() const { return DeviceId; }
    const std::array<uint8_t, MOUSE_KEY_BLOCK_SIZE>& GetFactoryKeyBlock() const { return FactoryKeyBlock; }
    const std::array<uint8_t, MOUSE_KEY_BLOCK_SIZE>& GetDeviceKeyBlock() const { return DeviceKeyBlock; }
    const std::map<int, int>& GetKeyPositionMap() const { return KeyPositionMap; }
    const std::vector<uint8_t>& GetSettingsImage(MouseBlockLayout layout) const;
    const std::vector<int>& GetLightModeCodes() const { return LightModeCodes; }
    const std::vector<tolv::ui::CDuiString>& GetDefaultLightNames() const { return DefaultLightNames; }
    const std::vector<tolv::ui::CDuiString>& GetMacroNames() const { return MacroNames; }
    const std::vector<tolv::ui::CDuiString>& GetUserLightNames() const { return UserLightNames; }
    const std::vector<CDeviceKeyButtonUI*>& GetExtraLedButtons() const { return ExtraLedButtons; }
    CDeviceKeyButtonUI* GetLogoButton() const { return LogoButton; }
    const CMouseProfiledata& GetProfileData() const { return ProfileData; }
    CShootControlUI* GetShootPanel() const { return ShootPanel; }
    const std::vector<tolv::ui::CControlUI*>& GetQuayControls() const { return ZoneControls; }

protected:
    void SetMouseLightState(const MouseLightSettings& state);

    std::array<uint8_t, MOUSE_KEY_BLOCK_SIZE> FactoryKeyBlock{};
    std::array<uint8_t, MOUSE_KEY_BLOCK_SIZE> DeviceKeyBlock{};
    uint8_t DeviceProfileIndex = 0;
    // Read by the light thread on every pass under Light.LedLock: written under it too.
    MouseLightSettings MouseLightState;
    // Copies of the last block read in each layout; empty until the first read.
    std::vector<uint8_t> SettingsImageB;
    std::vector<uint8_t> SettingsImageA;
    std::vector<KeyEntry> KeyTable;
    std::vector<DpiStage> DpiStages;
    MouseSystemStages SystemStages{};
    std::vector<KeyEntry> OtherKeyTable;
    CMouseProfiledata ProfileData;
    tolv::ui::CControlUI* TipLabel = nullptr;
    CShootControlUI* ShootPanel = nullptr;
    tolv::ui::CContainerUI* SettingsContainer = nullptr;
    int LogoLedIndex = -1;
    std::vector<CDeviceKeyButtonUI*> ExtraLedButtons;
    CDeviceKeyButtonUI* LogoButton = nullptr;
    tolv::ui::CContainerUI* LedPictureContainer = nullptr;
    tolv::ui::CSliderUI* DpiValueSlider = nullptr;
    tolv::ui::CSliderUI* DpiYValueSlider = nullptr;
    // The settings page's controls kept once found, and the scroll values it stored.
    tolv::ui::CSliderUI* PointerSpeedSlider = nullptr;
    tolv::ui::CCheckBoxUI* ScrollPageCheck = nullptr;
    tolv::ui::CSliderUI* ScrollSpeedSlider = nullptr;
    tolv::ui::CSliderUI* DoubleClickSlider = nullptr;
    bool ScrollPageMode = false;
    int ScrollSpeed = 0;
    // The state of the mouse's own effects, over the page's light state.
    MouseLightEffects Effects{Light};

private:
    // Settings page helpers.
    template <class T>
    T* PageControl(const std::wstring& name);
    void SetSliderDpi(const wchar_t* sliderName, const wchar_t* editName, int index);
    int EditDpiIndex(const wchar_t* editName);
    void SetRangeText(const wchar_t* name, int dpi);
    void SelectOneOf(const wchar_t* prefix, int count, int selected);
    void SetDropDownOpen(const wchar_t* button, bool open);
    void SetDropDownText(const wchar_t* button, const wchar_t* list, const tolv::ui::CDuiString& text);
    void ShowDropDownList(const wchar_t* button, const wchar_t* list, bool show, const tolv::ui::RECT& rect,
                          int height);
    void SetOptionSlider(const wchar_t* name, OptionSlider slider, int option);
    int GetOptionSlider(const wchar_t* name, OptionSlider slider);
    void SetCheck(const wchar_t* name, bool on);
    bool IsChecked(const wchar_t* name);
    // The profile document the shared profile slots work on.
    CBasicProfiledata* ProfileDocument() override { return &ProfileData; }
    // The listening threads' body: refresh and reload codes to the device-bar entry's re-read
    // timer, the other codes above them handed to the UI thread.
    SyncLinkPair::Body SyncThreadBody(int modelIndex) override;
    void SyncThreadProc(tolv::Event& stop, bool receiverLink, int modelIndex);
    void TakeSyncCodes() override;
    // The number of macros of the user's "macro.config" (0 without one).
    size_t MacroCount();
    // Before a write: the channel open, the mouse within reach, the device information read
    // afresh. HID_OK, or why nothing may be written.
    int ReadInfoForWrite(const wchar_t* operation);
    void SetDpiSliderRanges();
    // Each key button's highlight, unset image and mark cleared.
    void ClearKeyButtons();
    tolv::ui::CSliderUI* CachedSlider(tolv::ui::CSliderUI*& cache, const wchar_t* name);
    std::vector<uint8_t>& SettingsImage(MouseBlockLayout layout);
};

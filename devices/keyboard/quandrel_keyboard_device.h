#pragma once
// The page and the logic of one keyboard model. On connection it reads the keyboard's
// identity and key tables, loads the profile files, reads the current profile's settings block
// into the profile and fills the page; after a change on the page it writes the block, key
// tables and macros back. The keyboard's notification interfaces (cable and receiver) each
// have a listening thread. UI thread unless an operation says otherwise.
//
// The class is split by concern over several files of this folder: connection, profile and
// page binding (quandrel_keyboard_device.cpp), settings block (keyboard_settings.cpp),
// listening channel (keyboard_listening.cpp), system-settings controls
// (keyboard_system_controls.cpp); key tables, macros, key texts and the light engine have
// files of their own. Each group of members below says where it belongs.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/profile_kinds.h"
#include "devices/keyboard/keyboard_key_tables.h"
#include "devices/keyboard/keyboard_light_effects.h"
#include "devices/keyboard/keyboard_settings_block.h"
#include "devices/mouse/cable_receiver_device.h"
#include "platform/ui/controls.h"

class CKeySetControlUI;
class CMacroControlUI;

// A key buffer of the keyboard: three bytes (type, param1, param2) per device key.
inline constexpr size_t KEYBOARD_KEY_BUFFER_SIZE = HID_TABLE_MAX;
inline constexpr size_t KEYBOARD_KEY_CODE_SIZE = 3;
// The remote's key table on the remote model.
inline constexpr size_t KEYBOARD_REMOTE_KEY_COUNT = 15;
// The audio feeds: spectrum levels and helper values.
inline constexpr size_t KEYBOARD_SPECTRUM_LEVELS = KEYBOARD_AUDIO_LEVELS;
inline constexpr size_t KEYBOARD_HELPER_VALUES = KEYBOARD_LIGHT_HELPER_VALUES;
// The key position whose button only the lighting tab enables.
inline constexpr int KEYBOARD_LIGHT_TAB_KEY = 110;

// Set by the keyboards' listening threads, taken by the keyboard page's re-read: a reload code
// asks that the selected profile be reset to the defaults first. One for the program.
extern std::atomic<uint16_t> PendingSyncCode;

using KeyboardKeyBuffer = std::array<uint8_t, KEYBOARD_KEY_BUFFER_SIZE>;

// What the keyboard's light thread steps in each light mode, and how often.
extern const LightModeMap KeyboardLightModeMap;

class CQuandrelKeyboardDevice : public CCableReceiverDevice {
public:
    CQuandrelKeyboardDevice();
    ~CQuandrelKeyboardDevice() override;

    // The builder callback's factory for the skin tag "QuandrelKeyboardDevice".
    static tolv::ui::CControlUI* CreateControl();
    tolv::ui::CDuiString GetClass() const override;  // "QuandrelKeyboardDevice"
    void* GetInterface(const wchar_t* pstrName) override;

    // ---- page, connection and profile (quandrel_keyboard_device.cpp) ----
    // Registers the page with the window's notifiers, then binds it.
    void InitDevicePage() override;
    // Binds the page's key and LED buttons, the remote's key buttons (remote model), and the
    // profile header, profile list, lighting, macro, key-assignment and about panels, once.
    void BindPageControls() override;
    // Identity and key tables, profile, settings block, key assignments, page, light thread;
    // then WM_DEVICE_CONNECTED (wParam the model index). The busy flag is set throughout.
    void OnDeviceConnected() override;
    // After a listening code: a pending reload first resets the selected profile to the
    // defaults and reloads it; then the settings block is read again and the page filled.
    void RefreshFromDevice() override;
    int ReloadProfile() override;
    int LoadProfileState() override;
    void ApplyStateToUi() override;
    // The default profile replaces the user's entry; the remote key table stays.
    void RestoreDefaultProfile() override;
    int IsKeySetPanelVisible() override;
    // The base behaviour; then tab 1 enables and tab 2 disables key button 110.
    int SwitchFunctionTab(int type) override;
    // 25 levels for the music mode (count not used); in its second sub-mode the beats mark
    // key position 51 in the ripple planes.
    void FeedAudioSpectrum(const int* levels, int count) override;
    // 6 values for the helper-colour mode (count not used).
    void FeedHelperValues(const int* values, int count) override;

    // Identity, key count and the key tables of the layer (both factory tables, the key-byte
    // table and both current tables), then the LED maps. 1 when all was read; otherwise the
    // failing step's result (0 on a closed channel) and the tables keep what they held.
    int ReadDeviceTables(int layer);

    bool IsConnectionBusy() const { return ConnectionBusy.load(); }
    // The process-wide accumulator of the music mode's beats.
    static int GetSpectrumAccumulator();
    static void ResetSpectrumAccumulator();

    // ---- settings block and system stages (keyboard_settings.cpp) ----
    // Reads the current profile's index and block, decodes them into the records, the light
    // state and the stages and saves them into the profile. 1 when read; 0 (logged) when the
    // channel is closed or a read failed, with everything as it was. profileIndex receives the
    // current profile either way.
    int ReadProfileSettings(uint8_t* profileIndex);
    // The block of the profile built from the profile document on the last block read. 1 when
    // the device took it in a batch that was ended, then (unless quiet)
    // WM_DEVICE_SETTINGS_WRITTEN (1, 0); otherwise the failing exchange's result (0 on a
    // closed channel, a receiver's keyboard out of reach, and before any block was read: its
    // unknown bytes are never replaced by zeros) and no message.
    int WriteSettings(int profile, int a, int b, int c, int d, int quiet) override;
    void SetSystemStages(const KeyboardSystemStages& stages);
    KeyboardSystemStages GetSystemStages() const { return SystemStages; }
    const KeyboardSettingsRecord& GetSettingsRecord() const { return SettingsRecord; }
    const KeyboardSettingsRecord& GetPreviousSettingsRecord() const { return PreviousSettingsRecord; }
    const KeyboardSettingsBlock& GetSettingsBlock() const { return SettingsBlock; }
    bool HasSettingsBlock() const { return SettingsBlockRead; }

    // ---- listening channel (keyboard_listening.cpp) ----
    // The links of kinds DEVICE_KIND_KEYBOARD (cable) and DEVICE_KIND_KEYBOARD_RECEIVER, opened,
    // closed and their threads started and stopped as CCableReceiverDevice says.
    // A profile or profile-and-value code (UI thread): while the command channel is open, the
    // current profile follows it, and the value goes into byte 17 of the kept block; the page
    // shows the new state.
    void ApplyProfileSyncCode(uint16_t code);

    // ---- system-settings controls (keyboard_system_controls.cpp) ----
    // Each does nothing when its control is missing; getters then answer 0 (false).
    void SetPollingRateOption(int n);
    void SetWinFlag(bool on);
    bool GetWinFlag();
    void SetWFlag(bool on);
    bool GetWFlag();
    void SetKey6Flag(bool on);
    bool GetKey6Flag();
    void SetRepeatRate(int value);
    int GetRepeatRate();
    void SetRepeatDelayOption(int n);
    void UpdateRepeatDelayLabel(int n);
    void ClearRepeatTestInput();
    void SetRepeatTestInputTip();
    void SetKeyModeSwitch(int n);
    int GetKeyModeSwitch();
    void SwitchKeyMode(int n);
    void SetHorizontalPositioningSlider(int value);
    int GetHorizontalPositioningSlider();
    void SetHorizontalPositioning(int value);
    int GetHorizontalPositioningEdit();
    void SetVerticalPositioningSlider(int value);
    int GetVerticalPositioningSlider();
    void SetVerticalPositioning(int value);
    int GetVerticalPositioningEdit();
    void SetUpwardDisplacementSlider(int value);
    int GetUpwardDisplacementSlider();
    void SetUpwardDisplacement(int value);
    int GetUpwardDisplacementEdit();
    void SetDownwardDisplacementSlider(int value);
    int GetDownwardDisplacementSlider();
    void SetDownwardDisplacement(int value);
    int GetDownwardDisplacementEdit();

    // ---- key tables, layers and key mapping (keyboard_keys.cpp) ----
    // Remote mode: the remote model showing the remote's keys. The current key table, its key
    // buttons and its layer are then the remote's; otherwise the keyboard's.
    bool IsRemoteMode();
    // The keyboard's current codes into the key tables (the remote's on the remote model), stored
    // and saved. A key that plays a macro on the keyboard keeps the profile's function: the
    // keyboard numbers macros its own way.
    int ReadKeyAssignments();
    std::vector<KeyEntry> GetKeyMapping();
    // Replaces the current key table and stores it in the profile document (not saved).
    void SetKeyMapping(const std::vector<KeyEntry>& table);
    // The remote model's other key table, the one not shown (the keyboard's own while the
    // remote's is shown, and the other way round), and its replacement, stored in the profile
    // document (not saved). Empty, and nothing is set, on every other model.
    std::vector<KeyEntry> GetInactiveKeyMapping();
    void SetInactiveKeyMapping(const std::vector<KeyEntry>& table);
    // The selected key's entry (remote mode: the selected remote key's); nothing without one.
    void SetCurrentKeyEntry(const KeyEntry& entry);
    void SetOtherProfileKeyMapping(const std::vector<KeyEntry>& table);
    // Keys playing a macro the list no longer has get their default function back.
    void FixMacroReferences() override;
    // The macros the current key table plays, in order of first use by position.
    std::vector<int> CollectUsedMacros() override;
    // Remote mode: layer 1 with the remote's table; otherwise the layer with the keyboard's.
    int WriteCurrentKeyMapping(int layer) override;
    // The layer built from the table on the factory codes of the keys it has no entry for,
    // macros numbered as CollectUsedMacros lists them and a macro the list no longer has sent
    // as the key's default. 1 when the keyboard took it, then WM_DEVICE_SETTINGS_WRITTEN (1, 0);
    // 0 and no message on a closed channel, before the key tables were read, or when the write
    // failed.
    int WriteKeyMapping(int layer, const std::vector<KeyEntry>& table) override;
    int WriteCurrentSecondaryKeyMapping(int layer) override;
    // The table as it is, at layer x 512, without renumbering or message; 1 when taken.
    int WriteSecondaryKeyMapping(int layer, const std::vector<uint8_t>& table) override;

    // ---- macro upload (keyboard_macros.cpp) ----
    // The macros of the rows, in that order, as one packed image into the macro area:
    // MACROS_WRITTEN when sent or nothing to send, a positive number of events too many when it
    // does not fit the keyboard's macro slots, MACROS_NOT_SENT when it was not sent.
    int WriteMacros(const std::vector<int>& macros) override;

    // ---- key texts and key selection (keyboard_key_texts.cpp) ----
    // Every button of the current set shows its entry's assignment; then the repeat-delay label
    // and the repeat test's tip.
    void UpdateKeyButtonTexts();
    // One button's texts: the physical key's name as title, the assignment as text and tip,
    // and the changed mark unless the two read alike.
    void UpdateKeyButtonTip(int position, const tolv::ui::CDuiString& text);
    // Selects the key for editing and hands its entry to the key-assignment panel; the selected
    // key again deselects it and hides the panel.
    void SelectKey(int index) override;
    void SelectLayerTwoKey(int index) override;
    void SelectSecondaryKey(int index) override;
    // Every button of the current set: both marks hidden, not selected.
    void ClearKeyMarks();
    // Changed marks from the key table, no selection, the key-assignment panel hidden.
    void MarkChangedKeys();
    void ShowKeySetPanel(bool show);

    // ---- light engine and effects (keyboard_light.cpp) ----
    // The light thread steps the mode and speed of the settings record, by the keyboard's mode
    // map; it holds its passes while a connection is read.
    const LightModeMap& GetLightModeMap() const override;
    LightSelection GetLightSelection() override;
    bool IsLightWorkHeld() override;
    // Paints the words on the LED buttons (on the lighting tab; elsewhere dark) and, in the
    // helper-colour and music modes, streams them to the keyboard by its key slots.
    void RenderLights() override;
    // The LED maps of the key positions, from the tables just read.
    virtual void BuildLedMaps();
    virtual void ResetEffectState();
    virtual void ResetAudioLevels();
    // Kernel slots over the keyboard's effects (light thread).
    void StepBreathing() override;
    virtual void LightRippleBits();
    virtual void SpreadRippleBits();
    virtual void SpreadRippleBitsSideways();
    // A key event from the keyboard's notification interface (listening thread): 1 pressed,
    // 2 released; the key is the keyboard's number.
    virtual void OnDeviceKeyEvent(int key, int type);
    virtual void DispatchReactiveKey(int position, int type);
    virtual void StepColumnWave();
    virtual void StepRowWave();
    virtual void StepSweepWave();
    virtual void StepSnake();
    virtual void InitPhaseField();
    virtual void StepPhaseField();
    virtual void StepStarlight();
    virtual void InitKeyBreathing();
    virtual void StepKeyBreathing();
    virtual void StepCustomLight();
    virtual int LookupLed(int position);
    virtual void StepGridWave();
    virtual void StepColumnGradientWave();
    virtual void SeedRippleEdge();
    virtual void StepBouncingRipple();
    virtual void StepProfileColor();
    virtual void StepMusic();
    virtual void StepMusicEffect0();
    virtual void StepMusicEffect5();
    // A level meter no light mode uses.
    virtual void StepMusicMeter();
    virtual void StepMusicEffect1();
    virtual void StepMusicEffect3();
    virtual void StepMusicEffect4();
    virtual void StepMusicEffect6();
    virtual void StepMusicEffect2();
    virtual void StepHelperColor();
    virtual void MarkRippleBitMode3(int position, int type);
    virtual void StepReactiveRipple();
    virtual void StepFrameTable();
    virtual void MarkReactiveKey(int position, int type);
    virtual void StepReactiveFade();
    virtual void MarkReactiveNeighbours(int position, int type);
    virtual int HasLitNeighbour(int column, int row, int excluded);
    virtual void InitRainbowPhases();
    virtual void StepPerKeyRainbow();
    virtual void SeedRippleCentre();
    virtual void StepBouncingRippleCentre();
    virtual void StepPathTrace();
    virtual void MarkRippleBitMode9(int position, int type);
    virtual void StepKeyRipple();
    // The custom mode's per-key colours (UI thread): read from the keyboard's colour set of the
    // record's custom group (a failed read keeps the shown colours and stores nothing), sent to
    // it unscaled in the custom mode only, and the profile's set shown and sent scaled.
    void ReadCustomLightColors();
    int WriteCustomLightColors();
    void ApplyCustomLightColors() override;
    void SelectCustomLight(int index) override;
    void LoadCustomLight() override;
    void ReloadCustomLight() override;
    void FillCustomLight(int on) override;
    void SetCustomLedColor(int position) override;
    KeyboardLightEffects& GetLightEffects() { return KeyboardLight; }

    // State for the page's other parts and for tests.
    const DeviceInfoBlock& GetDeviceInfo() const { return DeviceInfo; }
    const KeyboardKeyBuffer& GetFactoryKeys(int layer) const { return layer == 0 ? FactoryKeys0 : FactoryKeys1; }
    const KeyboardKeyBuffer& GetCurrentKeys(int layer) const { return layer == 0 ? CurrentKeys0 : CurrentKeys1; }
    const KeyboardKeyBuffer& GetKeyByteTable() const { return KeyByteTable; }
    const std::vector<KeyEntry>& GetKeyTable() const { return KeyTable; }
    const std::vector<KeyEntry>& GetRemoteKeyTable() const { return RemoteKeyTable; }
    const std::vector<CDeviceKeyButtonUI*>& GetRemoteKeyButtons() const { return LayerTwoKeyButtons; }
    CKeyboardProfiledata& GetProfileData() { return ProfileData; }
    const CKeyboardProfiledata& GetProfileData() const { return ProfileData; }
    const std::vector<int>& GetLightModeCodes() const { return LightModeCodes; }
    const std::vector<tolv::ui::CDuiString>& GetMacroNames() const { return MacroNames; }
    const std::array<int32_t, KEYBOARD_AUDIO_LEVELS>& GetSpectrumLevels() const { return KeyboardLight.AudioLevels; }
    const std::array<int32_t, KEYBOARD_LIGHT_HELPER_VALUES>& GetHelperValues() const { return KeyboardLight.HelperValues; }

protected:
    // Key buffers, 3 bytes per device key (the key-byte table 1 byte per key).
    KeyboardKeyBuffer FactoryKeys0{};
    KeyboardKeyBuffer FactoryKeys1{};
    KeyboardKeyBuffer CurrentKeys1{};
    KeyboardKeyBuffer SecondaryBaseKeys{};  // nothing fills it
    KeyboardKeyBuffer KeyByteTable{};
    KeyboardKeyBuffer CurrentKeys0{};

    // The settings: the record before the last read (for the light thread), the current one,
    // and the block last read, base of every write.
    KeyboardSettingsRecord PreviousSettingsRecord;
    KeyboardSettingsRecord SettingsRecord;
    KeyboardSettingsBlock SettingsBlock{};
    bool SettingsBlockRead = false;

    // Key tables: "KeyList", "RemoteKeyList" (remote model), one nothing uses, the other
    // profile's, and a secondary one nothing fills.
    std::vector<KeyEntry> KeyTable;
    std::vector<KeyEntry> RemoteKeyTable;
    std::vector<KeyEntry> UnusedKeyTable;
    std::vector<KeyEntry> OtherKeyTable;
    std::vector<KeyEntry> SecondaryKeyTable;

    KeyboardSystemStages SystemStages{};
    CKeyboardProfiledata ProfileData;

    // The settings page's fixed-name controls, kept once found.
    tolv::ui::COptionUI* WinLockOption = nullptr;
    tolv::ui::COptionUI* WFlagOption = nullptr;
    tolv::ui::COptionUI* Key6FlagOption = nullptr;
    tolv::ui::CSliderUI* RepeatRateSlider = nullptr;
    tolv::ui::CControlUI* RepeatDelayLabel = nullptr;
    tolv::ui::CControlUI* RepeatTestInput = nullptr;
    tolv::ui::CTabLayoutUI* KeyModeTabs = nullptr;
    tolv::ui::CSliderUI* HorizontalSlider = nullptr;
    tolv::ui::CSliderUI* VerticalSlider = nullptr;
    tolv::ui::CSliderUI* UpwardSlider = nullptr;
    tolv::ui::CSliderUI* DownwardSlider = nullptr;
    tolv::ui::CControlUI* HorizontalEdit = nullptr;
    tolv::ui::CControlUI* VerticalEdit = nullptr;
    tolv::ui::CControlUI* UpwardEdit = nullptr;
    tolv::ui::CControlUI* DownwardEdit = nullptr;

    // The paint manager the page is a notifier of.
    tolv::ui::CPaintManagerUI* NotifierManager = nullptr;

    // Set while OnDeviceConnected runs; the light thread does nothing meanwhile.
    std::atomic<bool> ConnectionBusy{false};

    // The keyboard's light effects over the page's light state, with the audio feeds.
    KeyboardLightEffects KeyboardLight{Light};

    // The profile document the shared profile slots work on.
    CBasicProfiledata* ProfileDocument() override { return &ProfileData; }
    // The listening threads' body: key codes to the light engine, refresh and reload codes to
    // the device-bar entry's re-read timer, profile codes handed to the UI thread.
    SyncLinkPair::Body SyncThreadBody(int modelIndex) override;
    // The cable's and the receiver's listening threads, one body for both links.
    void SyncThreadProc(tolv::Event& stop, int modelIndex);
    void DongleSyncThreadProc(tolv::Event& stop, int modelIndex);
    void ListenOnLink(tolv::Event& stop, bool receiverLink, int modelIndex);
    void TakeSyncCodes() override;

private:
    // Key tables and key buttons (keyboard_keys.cpp, keyboard_key_texts.cpp).
    std::vector<KeyEntry>& CurrentKeyTable();
    std::vector<CDeviceKeyButtonUI*>& CurrentKeyButtons();
    void StoreCurrentKeyTable();
    // Position -> the keyboard's key in the factory table of the keyboard's or the remote's layer.
    KeyIndexMap KeyMapOf(bool remote) const;
    tolv::ui::CDuiString TranslateKeyText(std::wstring_view key);
    // Selection marks toggled as a click does; true when the key is selected now.
    static bool ToggleKeySelection(std::vector<CDeviceKeyButtonUI*>& buttons, int position);
    void SelectIn(std::vector<CDeviceKeyButtonUI*>& buttons, const std::vector<KeyEntry>& table, int index);
    // Custom colours: the shown words as profile colours and back, the store of a set with the
    // profile saved, the frame of the shown colours to the record's set, the panel's set.
    std::vector<LedColor> ShownColours();
    void ShowColours(const std::vector<LedColor>& colours);
    void StoreColours(int group);
    bool SendKeyColours(bool scaled);
    int PanelCustomGroup() const;
    // A light mode newly taken (or the custom mode again): its effect state from the start.
    void SetUpLightMode(uint8_t mode, bool fromDevice);
    // System-controls helpers.
    template <class T>
    T* Cached(T*& cache, const wchar_t* name);
    void SelectOneOf(const wchar_t* prefix, int count, int selected);
    void SetPositioning(tolv::ui::CSliderUI*& slider, const wchar_t* sliderName, tolv::ui::CControlUI*& edit,
                        const wchar_t* editName, int value, int limit);
    int ReadPositioningEdit(tolv::ui::CControlUI*& edit, const wchar_t* editName, int limit);
};

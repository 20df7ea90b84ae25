#pragma once
// The main window of Corvun: built from the skin layout "XML_MAIN", the place where the
// program's own controls and device pages are created from skin tags, where every message of
// the system arrives, and the owner of the worker threads and the device bookkeeping.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <json/value.h>

#include "app/light_sync.h"
#include "app/music_styles.h"
#include "app/skin_observer.h"
#include "app/window_messages.h"
#include "catalogue/catalogue_tables.h"
#include "catalogue/device_slots.h"
#include "core/json_file_store.h"
#include "macro/device_hook.h"
#include "macro/macro_control.h"
#include "platform/base/worker_thread.h"
#include "platform/ui/menu.h"
#include "platform/ui/tray_icon.h"
#include "platform/ui/container.h"
#include "platform/ui/window.h"

class CMainWnd;
class CDeviceOptionUI;
class CMpDevicePowerUI;
class CQuandrelUSBDevice;
class CKeySetControlUI;

// The main window's "mainpage" notify pump: its map binds "click", "selectchanged" and
// "itemclick" to handlers that do nothing.
class CMainPage : public tolv::ui::CNotifyPump {
public:
    CMainPage();
    void SetPaintMgr(tolv::ui::CPaintManagerUI* pm) { m_pPaintManager = pm; }

private:
    tolv::ui::CPaintManagerUI* m_pPaintManager = nullptr;
};

// What a worker thread is given: the main window and its own stop event.
struct WorkerContext {
    CMainWnd* MainWnd = nullptr;
    tolv::Event* StopEvent = nullptr;
};

inline constexpr size_t WORKER_SLOT_COUNT = 20;
inline constexpr size_t WORKER_SLOT_CAPTURE = 0;
inline constexpr size_t WORKER_SLOT_LIGHT_SYNC = 8;
// A worker that has not ended by then is left to its slot and joined later.
inline constexpr uint32_t WORKER_STOP_WAIT_MS = 1000;

// The main window's own timers; each is one-shot (killed when it fires).
inline constexpr unsigned TIMER_ID_TRAY_MENU = 1032;
inline constexpr unsigned TIMER_ID_PROFILE_APPLY = 1055;
inline constexpr unsigned TIMER_ID_GAME_LIGHT_RESTORE = 1066;
inline constexpr unsigned TIMER_ID_REGISTRY_SYNC = 1067;
inline constexpr unsigned TIMER_ID_MODIFY_TIP_HIDE = 1069;
inline constexpr unsigned TIMER_ID_FIRMWARE_CHECK = 1070;
inline constexpr unsigned TRAY_MENU_DELAY_MS = 10;
inline constexpr unsigned PROFILE_APPLY_DELAY_MS = 400;
inline constexpr unsigned GAME_LIGHT_RESTORE_MS = 5000;
// The first registry check after "windowinit", then the period of the following ones.
inline constexpr unsigned REGISTRY_SYNC_MS = 5000;
inline constexpr unsigned REGISTRY_SYNC_PERIOD_MS = 500;
inline constexpr unsigned MODIFY_TIP_HIDE_MS = 1000;
inline constexpr unsigned FIRMWARE_CHECK_DELAY_MS = 1100;

// wParam of WM_POWERBROADCAST.
inline constexpr tolv::WParam PBT_APMSUSPEND = 4;
inline constexpr tolv::WParam PBT_APMRESUMEAUTOMATIC = 18;

// Process-wide: false between a suspend and the resume, while the main window answers only
// activation, mouse, program and power messages.
bool IsSystemAwake();
void SetSystemAwake(bool awake);

// The drop-down lists that a click elsewhere closes, in the order they are closed.
enum class DropDownList { RateOptions, StabilizationOptions, LodOptions, SleepOptions, Language, MacroType, ConfigMenu };
inline constexpr size_t DROP_DOWN_COUNT = 7;
// 1: the pointer has left the list (a click elsewhere closes it), 0: it is over the list.
using DropDownHoverFlags = std::array<int, DROP_DOWN_COUNT>;
// What a mouse message on the main window closes: a right or middle press every list whose
// flag is set; a left press only the language list (when it is shown), the macro type list
// and the configuration menu with their flags set; the wheel every list but the language list,
// whatever the flags. Other messages close nothing.
std::vector<DropDownList> DropDownsClosedBy(uint32_t message, const DropDownHoverFlags& hover, bool languageListShown);

// The window DPI for a monitor of that size in pixels: 144 above 1920 x 1200 in both
// directions, else 96.
int ChooseDpiForMonitor(tolv::ui::SIZE monitor);

// The secondary windows the main window keeps a handle of while they are open.
enum class SecondaryWindow { Settings, MessageBox, About, Pop, ColourPalette, Music, Update };
inline constexpr size_t SECONDARY_WINDOW_COUNT = 7;

// The control panel started for a one-shot thread's parameter: 0 and 1 (the keyboard and the
// mouse panel); any other value starts nothing and answers false. The system tool is named by
// its full path in the system folder, never by bare name.
bool StartControlPanel(int which);
// Starts StartControlPanel on a thread of its own that nobody waits for.
void OpenControlPanelThread(int which);
// The model table the production tool asks for: 256 words, the header 2, 3, 0, 2, the row
// count, then vendor id, product id and kind of each model row at word 5 + 3 x row (the
// generic rows 0-3 stay 0; rows that would pass the last word are not sent).
using ModelTableReply = std::array<uint32_t, MODEL_TABLE_BYTES / 4>;
ModelTableReply BuildModelTableReply();

// The icon resource of the window and of the tray icon.
inline constexpr unsigned IDI_MAIN_ICON = 107;
inline constexpr const wchar_t* MAIN_WINDOW_TITLE = L"Tolv";
inline constexpr int MAIN_WINDOW_WIDTH = 1200;
inline constexpr int MAIN_WINDOW_HEIGHT = 768;
// The brand's registry key under the current user, and its values.
inline constexpr const wchar_t* REGISTRY_KEY = L"SOFTWARE\\Tolv";
inline constexpr const wchar_t* REG_VALUE_LANGUAGE = L"LANGUAGE";
inline constexpr const wchar_t* REG_VALUE_DEVICE_INDEX = L"TolvDeviceIndex";
inline constexpr const wchar_t* REG_VALUE_RETURN = L"TolvReturn";
inline constexpr const wchar_t* REG_VALUE_WINDOW = L"TolvWnd";
// The language index when no stored setting names an installed language (English).
inline constexpr int DEFAULT_LANGUAGE_INDEX = 1;
// A LANGUAGE value that cannot be read is taken as this id.
inline constexpr uint32_t UNREAD_LANGUAGE_ID = 520;
// A stored device index that selects nothing.
inline constexpr int DEVICE_INDEX_NONE = 255;
inline constexpr const wchar_t* UI_FONT_FAMILY = L"MiSans Semibold";
// WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX
inline constexpr uint32_t MAIN_WINDOW_STYLE = 0x96CA0000;

// Whether a profile name holds a character that no profile name may hold (of < > : " space
// / \ | ? # % & * =).
bool HasForbiddenNameCharacter(const std::wstring& name);

// The key-setting panel of a mouse or keyboard page; null for other kinds.
CKeySetControlUI* KeySetPanelOf(CQuandrelUSBDevice* page);

// The process-wide main window handle (read by the capture thread, the pages and the update
// window); kNullHwnd while there is none.
tolv::Hwnd GetMainWindowHandle();

// The builder callback's tags, in the order they are compared (without regard to case): a tag
// makes a new object of a program class, or a layout built from a file of the skin.
struct MainControlTag {
    const wchar_t* Tag;
    const wchar_t* ClassName;   // the class made, or null for a layout row
    const wchar_t* LayoutFile;  // the layout built, or null
    tolv::ui::CControlUI* (*Create)();  // null while the class is not part of the program yet
};
std::span<const MainControlTag> MainControlTags();

class CMainWnd : public tolv::ui::WindowImplBase, public ReceiverImpl<int, SkinChangedParam> {
public:
    CMainWnd();
    ~CMainWnd() override;

    // The builder callback: a new program control or layout for the tag, or null.
    tolv::ui::CControlUI* CreateControl(const wchar_t* pstrClass) override;
    tolv::ui::CDuiString QueryControlText(const tolv::ui::CDuiString& key,
                                          const tolv::ui::CDuiString& controlClass) override;
    void Notify(tolv::ui::TNotifyUI& msg) override;
    // A background from the skin picker on the control "root".
    bool Receive(SkinChangedParam param) override;

    // The handler of the window's "windowinit" notification.
    void OnWindowInit();

    // Hides the window, signals every stop event and waits up to WORKER_STOP_WAIT_MS for each
    // thread, handling what the threads send meanwhile. A thread that ended leaves its slot
    // empty; one that did not keeps its slot, context and events, and is joined when the
    // window is deleted, so nothing it still uses goes before it does.
    void StopWorkerThreads();
    // The window timers; ids not of the main window do nothing. Leaves the message unhandled.
    tolv::LResult OnTimer(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled);
    // Sends WM_CLOSE to each open secondary window: settings, message box, about, pop-up,
    // colour palette, music. The update window stays open.
    void CloseChildWindows();
    // "No_device_Link" shows while no device-bar entry is shown; power polling resumes on
    // every page.
    void UpdateNoDeviceHint();
    // The page of the device-bar entry that is shown and selected, or null.
    virtual CQuandrelUSBDevice* GetCurrentDevice();
    // The page of the first shown entry whose page has that model index, or null.
    CQuandrelUSBDevice* GetDeviceByModel(int modelIndex);

    // Where the tray menu opens: 2 px from the pointer, away from the taskbar, and how it is
    // aligned to that point.
    void GetTrayMenuPosition(tolv::ui::POINT& point, tolv::ui::DWORD& alignment);
    // The macro editor's action menu at the pointer, for an activated "macro_action" row.
    virtual void ShowMacroActionMenu(tolv::ui::TNotifyUI& msg);
    tolv::ui::CMenuWnd* GetTrayMenu() const { return m_pTrayMenu.get(); }
    tolv::ui::CMenuWnd* GetMacroActionMenu() const { return m_pMacroActionMenu.get(); }

    // ---- The secondary windows, each modal and at most one of a kind ----
    // The settings window, centred (1) or beside the main window's right edge (0).
    virtual void OpenSettingsWindow(int centred);
    // The update list rebuilt, then the about panel of that model's page shows its version.
    virtual void ShowFirmwareInfo(int modelIndex);
    // Offers the update window for the current device's side and then its receiver's, each
    // when its version is below the model's threshold; 1 when a window was opened.
    virtual int CheckFirmwareUpdate();
    void OpenAboutWindow();
    // The single-line input; the caller reads PopInputConfirmed and PopInputText afterwards.
    virtual void OpenPopWindow(int mode);
    // side: 1 the device's own firmware, 0 its receiver's. The I/O of the device current at
    // the start is switched on again when the window has closed.
    void OpenUpdateWindow(int side, int modelIndex);
    virtual void OpenMusicWindow();
    // The colour of a DPI stage of the current mouse page.
    virtual void OpenColorWindow(int stage);
    // One row per update table row with the connected devices' firmware versions and, last,
    // the program's installed version.
    void BuildUpdateInfoList();
    const std::vector<UpdateInfoRow>& GetUpdateInfoList() const { return m_updateInfoList; }
    // The held music style document as the user's "AudioFile.json"'s "Device".
    void SaveMusicSettings();
    // Replaces "Device" of the file's document with value (a new document when the file is
    // missing or damaged) and writes it whole.
    void WriteMusicSettingsFile(const Json::Value& value, const std::wstring& path);
    // An empty path is ignored.
    void SetMusicSettingsPath(const std::wstring& path);
    // Keeps the set and replaces "AudioLightInfo" of the held document; the file is the caller's.
    void SetMusicStyles(const MusicStyleSet& styles);
    // The default "AudioFile.json" written over the user's, and taken as the held document.
    virtual void ResetMusicStyles();

    // ---- The catalogue lookups, and the capture thread's work on the working tables ----
    static int FindModelIndex(int vendorId, int productId, int kind, int variant, int modelIndex) {
        return ::FindModelIndex(vendorId, productId, kind, variant, modelIndex);
    }
    static int FindSlotIndex(int vendorId, int productId, int kind, int role, int modelIndex) {
        return ::FindSlotIndex(vendorId, productId, kind, role, modelIndex);
    }
    // True also before the working tables exist: there is no slot to bind then.
    bool AllDeviceSlotsTaken() const;
    bool FindFreeDeviceSlot(HidDeviceId& candidate) const;
    bool CheckDeviceAndReadId(HidDeviceId& candidate, CUsbHidComm& channel);
    bool ClaimDeviceSlot(HidDeviceId& candidate, int& slotIndex);

    // ---- Device pages: one page, device-bar entry and battery indicator per model ----
    // Each builds the model's three controls for the slot's row and answers 1, or 0 when the
    // model is not catalogued or a skin file does not build (a kind whose page class is not
    // in the program yet says so in the log).
    int CreateMousePage(int slot, int variant);
    int CreateKeyboardPage(int slot, int variant);
    int CreateMousePadPage(int slot, int variant);
    int CreateHeadsetPage(int slot, int variant);
    void RemoveMousePage(int slot, int variant);
    void RemoveKeyboardPage(int slot, int variant);
    void RemoveMousePadPage(int slot, int variant);
    void RemoveHeadsetPage(int slot, int variant);
    // Removes the indicator and the page at these tab indexes with their entry; the other
    // entries' indexes follow.
    void RemoveDeviceControls(int powerIndex, int tabIndex);
    // Open the slot's interface on its page (cable or receiver) and show the entry; a failed
    // open shows nothing and gives the slot back to the capture thread, which tries again.
    void ConnectMouse(int slot);
    void ConnectKeyboard(int slot);
    void ConnectMousePad(int slot);
    void ConnectHeadset(int slot);
    void DisconnectMouse(int slot);
    void DisconnectKeyboard(int slot);
    void DisconnectMousePad(int slot);
    void DisconnectHeadset(int slot);
    void ConnectSyncInterface(int slot, int kind);
    void DisconnectSyncInterface(int slot, int kind);
    bool HasDevicePage(int slot);
    bool IsPartnerSlotBound(int slot);
    // Moves the page of a mouse or keyboard with both links between its cable and receiver.
    void SwitchLinkMode(int slot, int role);
    void HideDeviceOption(int index);
    // The first shown entry and the number of shown entries; false when none is shown.
    bool FindFirstShownDevice(int* index, int* count);
    void OnDeviceSelected();
    void SelectPrevDevice();
    void SelectNextDevice();
    const std::vector<CQuandrelUSBDevice*>& GetMousePages() const { return m_mousePages; }
    const std::vector<CQuandrelUSBDevice*>& GetKeyboardPages() const { return m_keyboardPages; }
    const std::vector<CQuandrelUSBDevice*>& GetMousePadPages() const { return m_mousePadPages; }
    const std::vector<CQuandrelUSBDevice*>& GetHeadsetPages() const { return m_headsetPages; }
    // Runs pass over the page lists the shared light effect walks, while no page joins or
    // leaves them (any thread; the pass must not wait for the UI thread).
    void VisitLightSyncPages(const std::function<void(const LightSyncPages&)>& pass);
    const std::vector<CMpDevicePowerUI*>& GetPowerWidgets() const { return m_powerWidgets; }
    int GetSelectedDeviceItem() const { return m_nDeviceSelectItem; }

    // The values of the brand's registry key. The language setting: the index in
    // "Language.config" of the entry whose Language_ID "LANGUAGE" holds; 1 without a key, a
    // value or a matching entry.
    virtual int ReadLanguageSetting();
    void WriteLanguageSetting(int languageId);
    void WriteReturnFlag(int value);
    void WriteDeviceIndex(int modelIndex);
    // "TolvWnd": this window's handle.
    virtual void PublishMainWindow();
    // "TolvDeviceIndex", or -1 when it cannot be read.
    virtual int ReadDeviceIndex();
    // Shows the program in the language of that entry of "Language.config" and stores its
    // Language_ID; an index that names no entry changes no text and stores nothing.
    virtual void ApplyLanguage(int index);
    // The kit's fonts, all of one family for the main texts.
    void SetUiFont(const tolv::ui::CDuiString& family);
    // WM_LANGUAGE_CHANGED with the language index.
    virtual void OnLanguageChanged(tolv::WParam index);
    // The device-bar entry whose page has that model index, or null; its place in the bar.
    CDeviceOptionUI* FindDeviceOptionByModel(int modelIndex);
    int IndexOfDeviceOption(CDeviceOptionUI* entry);
    // The program's "DefaultData" folder and the user's data folder, each ending in "/".
    std::wstring GetDefaultDataFolder() const;
    std::wstring GetUserDataFolder() const;

    // The language list of the title bar: one option per entry of "Language.config".
    virtual void BuildLanguageList();
    void SelectLanguageItem(int index);
    void SetLanguageButtonSelected(bool selected);
    virtual void ShowLanguageList(bool show);
    void OnLanguageItemChosen(const tolv::ui::CDuiString& text);

    // Kept by the drop-down handlers: whether the pointer has left each list.
    void SetDropDownHover(DropDownList list, int left) { m_dropDownHover[static_cast<size_t>(list)] = left; }
    int GetDropDownHover(DropDownList list) const { return m_dropDownHover[static_cast<size_t>(list)]; }
    // Kept by the openers of the secondary windows: the handle while the window is open.
    void SetSecondaryWindow(SecondaryWindow which, tolv::Hwnd hwnd) { m_secondary[static_cast<size_t>(which)] = hwnd; }
    tolv::Hwnd GetSecondaryWindow(SecondaryWindow which) const { return m_secondary[static_cast<size_t>(which)]; }
    int GetWindowActive() const { return m_nWindowActive; }
    int GetWindowHover() const { return m_nWindowHover; }
    int GetLightControlFlag() const { return m_nLightControl; }
    bool IsDisplayChanged() const { return m_nDisplayChanged != 0; }

    bool IsStarted() const { return m_bStarted; }
    int GetLanguageIndex() const { return m_nLanguage; }
    int GetDeviceIndex() const { return m_nDeviceIndex; }
    int GetWindowDpi() const { return m_nWindowDpi; }
    tolv::ui::SIZE GetScreenSize() const { return m_szScreen; }
    const Json::Value& GetMusicStyleDocument() const { return m_musicStyles; }
    const MusicStyleSet& GetMusicStyleSet() const { return m_musicStyleSet; }
    const std::wstring& GetMusicSettingsPath() const { return m_sMusicSettingsPath; }
    const tolv::ui::CTrayIcon& GetTrayIcon() const { return m_trayIcon; }
    // The stop event of a worker slot (null outside the slots) and whether its thread runs.
    tolv::Event* GetStopEvent(size_t slot);
    bool IsWorkerRunning(size_t slot) const;
    // The working tables; null before "windowinit".
    DeviceSlotTables* GetSlotTables() const { return m_slotTables.get(); }
    const std::array<int32_t, AUDIO_SPECTRUM_BYTES / 4>& GetSpectrum() const { return m_spectrum; }
    const std::array<int32_t, AUDIO_EXTRA_BYTES / 4>& GetExtraValues() const { return m_extraValues; }
    const std::array<uint32_t, 25>& GetKeyboardBands() const { return m_keyboardBands; }
    const std::array<uint32_t, 10>& GetMouseBands() const { return m_mouseBands; }
    tolv::ui::RECT GetRememberedRect() const { return m_rcWindowLast; }

    // Switches the input hooks on in mode (the chosen ones) or off. The device selector is
    // disabled while they are on. An install that fails leaves them off, the selector enabled,
    // and is logged; answers whether the hooks are now as asked.
    bool SetHookMode(int mode, bool on, bool ownHook, bool libraryHook);
    bool AreHooksOn() const { return m_bHooksOn; }

    // ---- Profile commands of the current device's page (main_window_profiles.cpp) ----
    // Each asks the user where it must, calls the page's profile list or header and brings
    // the device in line with the profile; without a current device it does nothing.
    virtual void OnAddProfile();
    virtual void OnRenameProfile();
    virtual void OnDeleteProfile();
    virtual void OnDuplicateProfile();
    virtual void OnImportProfile();
    virtual void OnExportProfile();
    // "default_btn": the model's default profile replaces the current one, written to the device.
    virtual void OnResetProfile();
    // "device_reset_btn": the selected profile file back to the default, keys and macros written.
    virtual void OnResetSelectedProfile();
    // The system's open and save dialogs for filter ("Name\0pattern\0...\0\0"): 1 with the chosen
    // path in path when the user confirmed, 0 otherwise (path untouched).
    virtual int ShowOpenFileDialog(const std::wstring& filter, tolv::Hwnd owner, std::wstring& path);
    virtual int ShowSaveFileDialog(const std::wstring& filter, tolv::Hwnd owner, std::wstring& path);
    // Deletes the colour-palette file of the user data folder; a missing file is no error.
    void DeleteColorPaletteFile();

    // ---- Key page of the current device (main_window_keys.cpp) ----
    virtual void OnFunctionTabSelected(int tab);
    virtual void OnDeviceKeyClicked(int n);
    // The key-setting panel's choice becomes the selected key's function, written back.
    virtual void ApplyKeyFunction();
    // The macro panel stored type n for its selected macro: the keys playing it follow.
    virtual void OnMacroTypeSelected(int n);
    virtual void OnRestoreDefaultKey();
    virtual void OnCancelKeyEdit();
    // Every key back to the default profile's, the other settings of the profile kept.
    virtual void OnResetAllKeys();
    virtual void OnKeyFunctionComboSelected();
    virtual void OnMacroOverComboSelected();
    virtual void OnFunctionPageChecked(int n, bool selected);
    virtual void OnModifierChecked(int n, bool selected);
    virtual void OnMacroOptionToggled(bool selected);
    virtual void OnMacroOptionChosen(const tolv::ui::CDuiString& text);

    // ---- Macro and key-map write-back and the edit state (main_window_keys.cpp) ----
    // The used macros, then the key table, to the current device; the profile saved and the
    // edit finished ("key_butt_prosave").
    virtual void WriteMacrosToDevice();
    // alsoSelector: the device bar and the profile header follow enable too; the key page's
    // save, cancel and write buttons are usable exactly while an edit is pending (!enable).
    virtual void SetDeviceSwitchEnabled(bool alsoSelector, bool enable);
    bool IsDeviceSwitchEnabled() const { return m_bDeviceSwitchEnabled; }
    // The used macros of the page written; 0 written, -1 no answer, >0 too large by that many
    // events plus one. HandleMacroWriteResult shows what the result calls for ("message_text_7"
    // for -1 when tellNoAnswer; undo, then the over-capacity message, when they do not fit)
    // and answers whether the caller goes on.
    int WriteUsedMacros(CQuandrelUSBDevice& page);
    // The same for the current device, with the result handled: true to go on (written,
    // nothing to write, no device, or the device did not answer, which the user is told),
    // false after the over-capacity message.
    virtual bool WriteUsedMacros();
    bool HandleMacroWriteResult(int result, bool tellNoAnswer, const std::function<void()>& undo = {});
    // The over-capacity message: "message_text_16" of the current language with the number.
    void ShowMacroOverCapacity(int result);

    // ---- The lighting panel of the current page (main_window_light.cpp) ----
    // Each reads the changed value back from the page's lighting panel into the page's light
    // record, saves the profile and writes the settings block; nothing without a current page.
    void OnLightModeSelected();
    void OnLightBrightnessChanged();
    void OnLightSpeedChanged();
    // 1 left, 0 right.
    void OnLightDirectionChecked(int direction);
    void OnSevenColorChecked();
    void OnQRLXModeSelected();
    void OnLightPaletteColorChanged();
    // A colour edit's text as a byte: beyond 255 it is 255, empty or negative 0, and the edit
    // then shows the value taken.
    void OnLightRedEdited();
    void OnLightGreenEdited();
    void OnLightBlueEdited();
    // Preset colour n of the panel; the light-sync flag stays as it is.
    void OnLightColorOptionClicked(int n);
    // The current page's effect onto every open page, and to the light-sync thread.
    void ApplyLightToAllDevices();
    // Mouse pages only.
    void OnQuayZoneClicked(int n);
    void OnMouseSettingsTabSelected(int n);
    // The select panel that ended a selection is the sender (found by name when none is given).
    void OnKeyboardLightSelectionEnd(tolv::ui::CControlUI* sender = nullptr);
    void OnMouseLightSelectionEnd(tolv::ui::CControlUI* sender = nullptr);

    // ---- Macro recording and macro commands (main_window_macros.cpp) ----
    // Each works on the current page's macro panel and does nothing without one.
    // Starts a recording into the panel with the hooks in hookMode; refused without a panel,
    // since the hooks would swallow every key with nowhere to put it.
    void StartMacroRecording(int delayMode, int hookMode);
    // Delay mode 2 with the panel's custom delay selected, else 1; appended (hook mode 4).
    void OnMacroRecordButton();
    // The hooks go off in every case; the macro is saved.
    void StopMacroRecording();
    void OnAddMacro();
    // tag: of the macro's name row. Keys of this and every other profile that use the macro
    // get their default function back; keys of later macros follow the renumbering.
    void OnDeleteMacro(uintptr_t tag);
    void OnRenameMacro(uintptr_t tag);
    void SaveCurrentMacro();
    void ReloadCurrentMacro();
    void OnImportMacro();
    void OnExportMacro();
    void OnMoveActionUp();
    void OnMoveActionDown();
    void OnMoveActionToTop();
    void OnMoveActionToBottom();
    void OnDeleteAction();
    void OnClearActions();
    void OnMacroSelected();
    void OnActionRowClick(uintptr_t tag);
    void OnActionRowHover(uintptr_t tag, bool on);
    void InsertLeftButtonDown();
    void InsertLeftButtonUp();
    void InsertRightButtonDown();
    void InsertRightButtonUp();
    void InsertMiddleButtonDown();
    void InsertMiddleButtonUp();
    void InsertForwardButtonDown();
    void InsertForwardButtonUp();
    void InsertBackButtonDown();
    void InsertBackButtonUp();
    // true left / up, false right / down.
    void InsertMouseMoveX(bool left);
    void InsertMouseMoveY(bool up);

    // ---- The shoot editor of a current mouse page, and the profile menu ----
    void SelectShootGun(int n);
    void SelectShootBullet(int n);
    void StepShootBullet(bool next);
    void SaveShootBullet();
    // The four guns' files to the mouse (the mouse logs what it could not send).
    void WriteShootDataToDevice();
    void ResetShootGun();
    void OnImportShootData();
    void OnExportShootData();
    void UpdateShootXDirection();
    void UpdateShootYDirection();
    // Any current page: shows its profile header's menu when hidden, hides it when shown.
    void ToggleProfileMenu();

    // ---- The audio settings of a current headset page; other pages do nothing ----
    void OnMagicVoiceToggled();
    void OnMagicVoiceSelected(int n);
    void OnMicInMuteToggled();
    void OnMicInVolumeChanged();
    void OnMicMonitorMuteToggled();
    void OnMicMonitorVolumeChanged();
    void OnEqBandChanged(int n);
    void OnEqPresetSelected(int n);
    void OnCustomEqSelected();
    // A name another preset has: "message_text_5" (OK only, no owner).
    virtual void OnSaveCustomEq();
    virtual void OnDeleteCustomEq();

protected:
    const wchar_t* GetWindowClassName() const override { return L"MainWnd"; }
    tolv::ui::UINT GetClassStyle() const override { return tolv::ui::CS_DBLCLKS; }
    tolv::ui::CDuiString GetSkinFile() override { return L"XML_MAIN"; }
    void InitWindow() override;
    tolv::LResult HandleCustomMessage(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam,
                                      bool& bHandled) override;
    tolv::LResult OnDestroy(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) override;
    tolv::LResult OnSize(tolv::ui::UINT uMsg, tolv::WParam wParam, tolv::LParam lParam, bool& bHandled) override;

    // The steps of "windowinit" that other parts of the program fill in.
    virtual void CopyWorkingTables();
    virtual void CreateDeviceOptions();
    virtual void StartWorkerThreads();
    virtual void ChooseWindowDpi();
    virtual void LoadMusicSettings();
    // The music style set read from the held document (also kept as the window's copy).
    virtual MusicStyleSet GetMusicStyles();
    // The current style's colour to the audio-capture program, when its window is known.
    virtual void SendStyleColour(const MusicStyleSet& styles);
    virtual void RemoveDevicePages();

    // Starts body on the slot's thread with the context {this window, the slot's stop event}.
    bool StartWorker(size_t slot, void (*body)(const WorkerContext&));

    // Handlers of the notification types; filled in by the user-action parts of the program.
    // The sender is recognised by its control name, without regard to case unless a row says
    // otherwise; a name no table lists is ignored (main_window_clicks.cpp).
    void OnWindowSize(tolv::ui::TNotifyUI& msg);
    void OnColorChanged(tolv::ui::TNotifyUI& msg);
    // Three stages: whole names (some rows end the click), indexed names "prefix_N", then
    // whole names again.
    void OnClick(tolv::ui::TNotifyUI& msg);
    // Options, check boxes and tabs: indexed names by prefix, then whole names
    // (main_window_options.cpp).
    void OnSelectChanged(tolv::ui::TNotifyUI& msg);
    // Sliders released and dragged, combo items, typed macro names, edits left.
    void OnValueChanged(tolv::ui::TNotifyUI& msg);
    void OnMoveValueChanged(tolv::ui::TNotifyUI& msg);
    void OnItemSelect(tolv::ui::TNotifyUI& msg);
    void OnItemClick(tolv::ui::TNotifyUI& msg);
    void OnTextChanged(tolv::ui::TNotifyUI& msg);
    void OnKillFocus(tolv::ui::TNotifyUI& msg);
    void OnSelectEnd(tolv::ui::TNotifyUI& msg);
    // The hover flags of the drop-down lists (1 left, 0 entered) and the action rows' highlight.
    void OnControlMouseLeave(tolv::ui::TNotifyUI& msg);
    void OnControlMouseEnter(tolv::ui::TNotifyUI& msg);

    // What the messages and timers call in other parts of the program; each does nothing
    // until its part is in.
    virtual void SetWindowActiveAll(int on);
    virtual void SetLightControlAll(int on);
    // WM_LIGHT_CONTROL_MSG: lParam 0 lets go of the lights, 1 takes them; any value applies
    // the flag to every page again.
    virtual void OnLightControlRequest(tolv::LParam lParam);
    // WM_MODEL_TABLE_REQUEST_MSG: the model table, sent as WM_COPYDATA to the window titled
    // "WorkTool" when there is one.
    virtual void ReplyToWorkTool();
    // "WM_HOOK_KEY_SINGLEKEY_MSG" (lParam the hook's KBDLLHOOKSTRUCT): the key pressed becomes
    // the current key-assignment panel's keyboard function; modifiers tick their option.
    virtual void OnHookSingleKey(tolv::WParam wParam, tolv::LParam lParam);
    // The recording hooks' messages go, unchanged, to the current page's macro panel.
    virtual void OnHookKbMacro(tolv::WParam wParam, tolv::LParam lParam);
    virtual void OnHookMsMacro(tolv::WParam wParam, tolv::LParam lParam);
    virtual void OnHookKbMacroSingle(tolv::WParam wParam, tolv::LParam lParam);
    virtual void OnHookKbMacroPrevious(tolv::WParam wParam, tolv::LParam lParam);
    virtual void OnHookKbMacroLater(tolv::WParam wParam, tolv::LParam lParam);
    virtual void OnHookMsMacroSingle(tolv::WParam wParam, tolv::LParam lParam);
    virtual void OnHookMsMacroPrevious(tolv::WParam wParam, tolv::LParam lParam);
    virtual void OnHookMsMacroLater(tolv::WParam wParam, tolv::LParam lParam);
    // The macro panel of the current keyboard (kind 1) or mouse (kind 2) page; null otherwise.
    CMacroControlUI* CurrentMacroPanel();
    // A game's event: its light mode on the current device for GAME_LIGHT_RESTORE_MS.
    virtual void OnGameEvent(tolv::WParam kind, tolv::LParam mode);
    // UIMSG_TRAYICON: a left click hides or shows the window, a right click opens the menu.
    virtual void OnTrayIconMessage(tolv::WParam, tolv::LParam mouseMessage);
    // A menu command by name (without regard to case); "exit" is the dispatch's.
    virtual void OnMenuCommand(const tolv::ui::CDuiString& name);
    // WM_HOOK_CONTROL: the key edit's capture hooks on (mode 1, both hooks) and off. A failed
    // install is logged and leaves nothing half on.
    virtual void InstallHooks();
    virtual void RemoveHooks();
    virtual void OnDeviceArrived(tolv::WParam slot, tolv::LParam);
    virtual void OnDeviceRemoved(tolv::WParam slot, tolv::LParam);
    // The device behind a receiver came online (1: its entry is shown, and selected when no
    // other is) or went offline (0: hidden).
    virtual void OnDeviceLinkChanged(tolv::WParam model, tolv::LParam state);
    // WM_DEVICE_SETTINGS_WRITTEN (and the hide timer with 0): the settings-written tip shown
    // for MODIFY_TIP_HIDE_MS, placed for the language, or hidden.
    virtual void ShowModifyTip(int flag);
    // The tray menu opened anew beside the taskbar at the pointer.
    virtual void ShowTrayMenu();
    // Switches the current device to the profile selected in its list and writes it.
    virtual void ApplySelectedProfile();
    // The light mode the page had before the game's event, back on the current device.
    virtual void RestoreLightAfterGameEvent();
    // The spectrum just copied in, as band levels for the last selected keyboard and mouse
    // pages (every third spectrum).
    virtual void ProcessAudioSpectrum();
    // The extra values just copied in, to the last selected keyboard page.
    virtual void ForwardAudioHelperValues();
    // Finds the audio-capture program and tells it the program ends (commands 2, 4, 5).
    virtual void CloseAudioCapture();
    // The texts of the mouse and keyboard pages' key functions in the new language (and the
    // macro panels' type names when asked).
    virtual void UpdatePageLanguage(int language, bool macroTypes);

    // What the option, slider, edit and combo handlers hand on; each does nothing until its
    // part is in.
    // The keyboard's key mode (0 or 1) from a key-mode option: stored in the profile, the
    // page's key set switched, no key marked and the key-setting panel hidden.
    virtual void OnKeyModeSelected(int mode);
    // The lighting panel's custom light list (keyboard): the chosen set into the record, the
    // settings written, the set's colours shown and sent.
    virtual void OnCustomLightSelected();
    // The music lighting's colours of the current page, read back from its lighting panel
    // (main_window_music.cpp); each stores the record in the page, saves the profile and
    // rebuilds the page's state from it. The panel as it is, with the colour button's colour
    // taken into the colour being edited, or without it:
    virtual void ApplyAudioLightFromPanel();
    virtual void RefreshAudioLight();
    // The audio edit of the channel (0 red, 1 green, 2 blue) as a byte, into the colour being
    // edited (the foreground one also loses the colourful flag).
    virtual void ApplyAudioChannelEdit(int channel);
    // Shows or hides, and selects, the device-bar entry at that place.
    virtual void ShowDeviceOption(int index, bool show, bool select);
    // Hides one drop-down list of the current page (or the main window's language list).
    virtual void HideDropDown(DropDownList list);
    // Closes the lists a mouse message closes (DropDownsClosedBy).
    void CloseDropDowns(tolv::ui::UINT uMsg);
    // The registry check of TIMER_ID_REGISTRY_SYNC.
    virtual void FollowRegistry();

    // A message box with the language key: OK only, or OK and Cancel (true when confirmed).
    int TellUser(const std::wstring& key);
    bool ConfirmWithUser(const std::wstring& key);

    void OnItemActivate(tolv::ui::TNotifyUI& msg);
    void OnControlSetFocus(tolv::ui::TNotifyUI& msg);
    // Brings the window back and to the front (the brand message).
    void RestoreAndRaise();

    // ---- Operations of the click table and the small handlers (main_window_clicks.cpp) ----
    // The closing step of a change to a stored setting of the page: its profile saved, then its
    // settings block written with the screen size read at "windowinit".
    int CommitDeviceSettings(CQuandrelUSBDevice& page);
    // The message layer "msg_bos_layout" with the language key in "MessageText", or hidden.
    void ShowMessageLayer(const tolv::ui::CDuiString& text, bool show);
    // "device_power_switch", "device_switch" and "returnbtn" shown or hidden.
    void ShowDeviceSwitch(bool show);
    // Starts the on-screen keyboard unless its window is already there.
    virtual void OpenOnScreenKeyboard();

    // What the click table calls in other parts of the program; each does nothing until its
    // part is in.
    // A keyboard's custom per-key colours all to the current colour (true) or to black.
    virtual void OnFillCustomLight(bool on);
    // Music lighting (main_window_music.cpp): the preset button's colour or the audio
    // palette's into the colour being edited, or the background made black.
    virtual void ApplyAudioOptionColour(int n);
    virtual void ApplyAudioPaletteColour(tolv::ui::TNotifyUI& msg);
    virtual void ClearAudioBackground();
    // The skin picker dropped down under its button; it lives until it loses the focus.
    virtual void OpenSkinFrame(tolv::ui::CControlUI* skinButton);
    // The one-shot control-panel thread with its parameter (not waited for).
    virtual void StartControlPanelThread(int which) { OpenControlPanelThread(which); }

    // Looked up in InitWindow.
    tolv::ui::CControlUI* m_pCloseBtn = nullptr;
    tolv::ui::CControlUI* m_pMaxBtn = nullptr;
    tolv::ui::CControlUI* m_pRestoreBtn = nullptr;
    tolv::ui::CControlUI* m_pMinBtn = nullptr;
    tolv::ui::CControlUI* m_pSkinBtn = nullptr;
    tolv::ui::CControlUI* m_pGameModeBtn = nullptr;
    tolv::ui::CControlUI* m_pCloudBtn = nullptr;
    tolv::ui::CControlUI* m_pSmartEyesBtn = nullptr;
    tolv::ui::CControlUI* m_pSetBtn = nullptr;
    tolv::ui::CControlUI* m_pHomePageLayout = nullptr;
    tolv::ui::CControlUI* m_pReturnBtn = nullptr;
    tolv::ui::CControlUI* m_pMsgBoxLayout = nullptr;
    tolv::ui::CControlUI* m_pLanguageListLayout = nullptr;

    // The working tables the capture thread fills (copies of the catalogue's slot and
    // device-id rows); made at "windowinit".
    std::unique_ptr<DeviceSlotTables> m_slotTables;

private:
    CMainPage m_mainPage;
    CDeviceHook m_deviceHook;
    bool m_bHooksOn = false;
    bool m_bDeviceSwitchEnabled = true;
    tolv::ui::CTrayIcon m_trayIcon;
    JsonFileStore m_store;
    Json::Value m_musicStyles;
    MusicStyleSet m_musicStyleSet;
    // The audio-capture program's window, once looked up.
    tolv::Hwnd m_hAudioCapture = tolv::kNullHwnd;
    std::wstring m_sMusicSettingsPath;
    std::array<int32_t, AUDIO_SPECTRUM_BYTES / 4> m_spectrum{};
    std::array<int32_t, AUDIO_EXTRA_BYTES / 4> m_extraValues{};
    std::array<std::unique_ptr<tolv::WorkerThread>, WORKER_SLOT_COUNT> m_workers;
    std::array<WorkerContext, WORKER_SLOT_COUNT> m_contexts{};
    // The option handler's two stages, the left/right exchange and the music lighting's
    // colour channel (0-2) sent to the audio-capture program and shown.
    void SelectIndexedOption(tolv::ui::TNotifyUI& msg, const std::wstring& prefix, int n);
    void SelectNamedOption(tolv::ui::TNotifyUI& msg);
    void ExchangeLeftRightKeys();
    void SendMusicColourChannel(int channel, int value);
    int CreatePage(int pageKind, int slot, int variant);
    void RemovePage(int pageKind, int slot);
    void ConnectPage(int slot, int pageKind);
    // The interfaces whose open keeps failing, with the failed tries since their last open:
    // the capture thread retries them on every pass, and the log says so once, not per pass.
    std::map<std::wstring, uint32_t> m_openFailures;
    void SetSyncInterface(int slot, int kind, bool open);
    void DisconnectPage(int slot, int pageKind);
    void CloseCommandChannel(CQuandrelUSBDevice& page);
    std::vector<CQuandrelUSBDevice*>* PageList(int kind);
    int ModelOfSlotRow(const HidDeviceId& identity, int kind, int variant) const;
    int CommandSlotOf(const HidDeviceId& row) const;
    bool SlotInTable(int slot) const;
    tolv::ui::CContainerUI* Container(const wchar_t* name);
    CDeviceOptionUI* BarEntry(int index);

    // The pages in creation order, and the battery indicators; the kit's tree owns them.
    // The UI thread changes the page lists under m_pageListLock, which the light-sync thread
    // holds while it walks them.
    std::mutex m_pageListLock;
    std::vector<CQuandrelUSBDevice*> m_mousePadPages;
    std::vector<CQuandrelUSBDevice*> m_mousePages;
    std::vector<CQuandrelUSBDevice*> m_keyboardPages;
    std::vector<CQuandrelUSBDevice*> m_headsetPages;
    std::vector<CMpDevicePowerUI*> m_powerWidgets;
    // The profile name new pages are given (none).
    tolv::ui::CDuiString m_sProfileName;
    int m_nDeviceSelectItem = -1;
    int m_nKeyboardSelectItem = -1;
    int m_nMouseSelectItem = -1;
    int m_nSelectedKind = 0;
    int m_nSelectedSubKind = 0;
    bool m_bRemovingPages = false;
    // The four mouse option lists start as left, the other three as hovered.
    DropDownHoverFlags m_dropDownHover{1, 1, 1, 1, 0, 0, 0};
    std::array<tolv::Hwnd, SECONDARY_WINDOW_COUNT> m_secondary{};
    std::vector<UpdateInfoRow> m_updateInfoList;
    std::unique_ptr<tolv::ui::CMenuWnd> m_pTrayMenu;
    std::unique_ptr<tolv::ui::CMenuWnd> m_pMacroActionMenu;
    std::array<int32_t, AUDIO_SPECTRUM_BYTES / 4> m_previousSpectrum{};
    std::array<uint32_t, 25> m_keyboardBands{};
    std::array<uint32_t, 10> m_mouseBands{};
    int m_nLanguage = -1;
    int m_nDeviceIndex = -1;
    int m_nLightControl = 1;
    int m_nWindowActive = 0;
    int m_nWindowHover = 0;
    int m_nWindowDpi = 96;
    int m_nDisplayChanged = 0;
    bool m_bStarted = false;
    tolv::Hwnd m_hPublished = tolv::kNullHwnd;
    tolv::ui::SIZE m_szScreen;
    tolv::ui::RECT m_rcWindowLast;
};

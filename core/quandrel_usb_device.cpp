/*
 * Drives the base page of a device: a UI layout that is also the device's logic, with many virtual
 * slots that do little or nothing until a derived kind replaces them. Counts, model folder name
 * and skin file must be set first; InitDevicePage then ties the picture's buttons to key and LED
 * slots, and BindProfilePanels picks the profile name that LoadProfileFiles turns into paths. A
 * worker thread computes LED colour words through RunLightPass, while RenderLights copies them,
 * paints the buttons and, in the streamed mode, sends a frame. Both sides share the light records
 * and colour words under Light.LedLock.
 */
#include "core/quandrel_usb_device.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <thread>

#include "catalogue/device_power.h"
#include "catalogue/device_option.h"
#include "core/diagnostics.h"
#include "core/json_value.h"
#include "core/profile_data.h"
#include "core/text_util.h"
#include "panels/about_control.h"
#include "panels/config_control.h"
#include "panels/device_picture.h"
#include "panels/device_profile.h"
#include "panels/light_control.h"
#include "panels/light_panel_calls.h"
#include "platform/base/lock.h"
#include "platform/base/paths.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using tolv::ui::CContainerUI;
using tolv::ui::CControlUI;
using tolv::ui::CDuiString;
using tolv::ui::CTabLayoutUI;

namespace {

// Gives one name per element in list order, so index i in the result is still element i of the
// JSON list. ReadNameLists relies on this to keep names, visibility flags and mode codes in step.
std::vector<CDuiString> NameList(const Json::Value& list, const char* key) {
    std::vector<CDuiString> names;
    for (Json::ArrayIndex i = 0; i < list.size(); ++i) names.push_back(Utf8ToDuiString(JsonString(list[i], key)));
    return names;
}

// The element of a per-config list that the page uses; null for any other shape.
const Json::Value& ConfigElement(const Json::Value& document, const char* key, int configIndex) {
    // The result is a reference, so the null value has to be static to outlive the call. For the
    // same reason callers keep the parsed document in a named local for as long as they use the
    // element.
    static const Json::Value kNone;
    // A negative index would turn into a huge unsigned ArrayIndex in the cast below.
    if (configIndex < 0) return kNone;
    return JsonElement(JsonMember(document, key), static_cast<Json::ArrayIndex>(configIndex));
}


constexpr std::wstring_view kPageClass = L"QuandrelUSBDevice";
constexpr std::wstring_view kSelectPanelClass = L"SelectPanel";
constexpr std::wstring_view kKeyButtonClass = L"DeviceKeyButton";
constexpr std::wstring_view kKeyPrefix = L"key_";
constexpr std::wstring_view kLedPrefix = L"light_";
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr int32_t kFullBrightness = 255;
// The UI thread's pause after a light frame the device did not take.
constexpr auto kRefusedFramePause = std::chrono::milliseconds(200);

// The base page is a page without device logic: every mode computes nothing and the LEDs keep
// the words others set. Each kind brings its own map.
constexpr LightModeMap kBaseLightModeMap{&PadSpeedTable, LightCounting::Passes, {},
                                         LightModeRow{0, nullptr, LightCadence::EveryPass, 0}, false};

// What one function tab does to a control: leave it, show it or hide it.
enum class Vis : uint8_t { Keep, Show, Hide };
// Leaves the tab layout on the page it already shows; SwitchFunctionTab tests for it before each
// SelectItem.
constexpr int kNoPage = -1;

// What one tab type does to the page: the item to select in each of the two tab layouts and the
// visibility of two controls.
struct TabPlan {
    int functionPage;     // of "device_function_switch"
    int keyFunctionPage;  // of "device_key_function_switch"
    Vis keySetMenu;
    Vis resetAll;
};
// One tab type with two plans, because a keyboard page numbers its function pages differently. The
// about tab, for example, is page 5 on other devices and page 3 on a keyboard.
struct TabRow {
    int type;
    Vis keyModeOptions;  // the two options of the model that has them
    TabPlan other;       // every page that is not a keyboard's
    TabPlan keyboard;
};

// Only the function page has to be given; what is left out means "do not touch". Pages(6) selects
// function page 6, leaves the key-function layout alone and keeps both controls as they are.
constexpr TabPlan Pages(int function, int keyFunction = kNoPage, Vis menu = Vis::Keep, Vis reset = Vis::Keep) {
    return TabPlan{function, keyFunction, menu, reset};
}

// The function-tab switch, one row per tab type; any other type takes kDefaultTab.
constexpr TabRow kTabRows[] = {
    {FUNCTION_TAB_LIGHTING, Vis::Hide, Pages(6), Pages(0, 1, Vis::Keep, Vis::Hide)},
    {FUNCTION_TAB_KEYS, Vis::Show, Pages(0, 0, Vis::Hide, Vis::Show), Pages(0, 0, Vis::Hide, Vis::Show)},
    {FUNCTION_TAB_DPI, Vis::Keep, Pages(1), Pages(1)},
    {FUNCTION_TAB_VIRTUAL_71, Vis::Keep, Pages(1), Pages(1)},
    {FUNCTION_TAB_MACROS, Vis::Keep, Pages(2), Pages(2)},
    {7, Vis::Keep, Pages(2), Pages(2)},
    {FUNCTION_TAB_OTHER, Vis::Hide, Pages(3), Pages(0, 2, Vis::Hide, Vis::Hide)},
    {FUNCTION_TAB_ABOUT, Vis::Keep, Pages(5), Pages(3, kNoPage, Vis::Hide, Vis::Hide)},
    {FUNCTION_TAB_HEADSET_VOICE, Vis::Keep, Pages(0, 1), Pages(0, 1)},
    {FUNCTION_TAB_VOICE_CHANGER, Vis::Keep, Pages(0, 2), Pages(0, 2)},
    {FUNCTION_TAB_QUAY, Vis::Keep, Pages(4), Pages(kNoPage, kNoPage, Vis::Hide)},
    {FUNCTION_TAB_PROFILES, Vis::Keep, Pages(7), Pages(4, kNoPage, Vis::Hide, Vis::Hide)},
    {FUNCTION_TAB_SYSTEM, Vis::Keep, Pages(8), Pages(8)},
};
// Returned when no row matches, so its type 0 is never compared. An unlisted type such as 14
// therefore shows page 0 of both layouts and changes no visibility.
constexpr TabRow kDefaultTab{0, Vis::Keep, Pages(0, 0), Pages(0, 0)};

// The first matching row wins, so a second row for the same type would have no effect.
const TabRow& TabRowFor(int type) {
    for (const TabRow& row : kTabRows) {
        if (row.type == type) return row;
    }
    return kDefaultTab;
}

// Keep must not reach SetVisible: the control then holds the state an earlier tab gave it.
void Apply(CControlUI* control, Vis vis) {
    if (vis != Vis::Keep) control->SetVisible(vis == Vis::Show);
}

}  // namespace

CQuandrelUSBDevice::CQuandrelUSBDevice() = default;

CQuandrelUSBDevice::~CQuandrelUSBDevice() {
    // A kind whose map runs its overrides stops the thread in its own destructor; one still
    // running here may already have called into a kind that is gone.
    if (LightThreadLive) {
        DebugOut(L"~CQuandrelUSBDevice: the light thread still runs as the base page goes; the kind's destructor "
                 L"did not call FinishLightThread");
    }
    // The safety net: before anything the thread uses goes.
    FinishLightThread();
    // The page only borrows these pointers, so dropping them frees no control.
    LightControlItem = nullptr;
    DeviceProfileItem = nullptr;
    ConfigControlItem = nullptr;
    AboutControlItem = nullptr;
    SelectPanel = nullptr;
    // The entry outlives or predeceases the page by the order the window frees them.
    if (DeviceOption && DeviceOption->GetDevice() == this) DeviceOption->SetDevice(nullptr);
    // The entry may by now belong to another page, which is why its link back is cut above only
    // when it still names this one.
    DeviceOption = nullptr;
    PowerWidget = nullptr;
    FunctionSwitch = nullptr;
    KeyFunctionSwitch = nullptr;
    KeyButtons.clear();
    LayerTwoKeyButtons.clear();
    LedButtons.clear();
    ZoneControls.clear();
}

CControlUI* CQuandrelUSBDevice::CreateControl() { return new CQuandrelUSBDevice; }

void CQuandrelUSBDevice::Register() {
    tolv::ui::CControlFactory::GetInstance()->RegistControl(L"CQuandrelUSBDevice", &CQuandrelUSBDevice::CreateControl);
}

CDuiString CQuandrelUSBDevice::GetClass() const { return CDuiString(kPageClass); }

// The page adds no interface name of its own and answers exactly as a horizontal layout does.
void* CQuandrelUSBDevice::GetInterface(const wchar_t* pstrName) {
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CQuandrelUSBDevice::SetKeyCount(int count) {
    count = std::max(count, 0);
    // An unchanged count leaves the bound buttons alone. A changed one keeps those that still fit:
    // going from 5 to 8 keeps five pointers and adds three nulls, going from 8 to 5 drops the last
    // three.
    if (count == KeyCount) return;
    KeyCount = count;
    KeyButtons.resize(size_t(count), nullptr);
    LayerTwoKeyButtons.resize(size_t(count), nullptr);
}

void CQuandrelUSBDevice::SetLedCount(int count) {
    count = std::max(count, 0);
    if (count != LedCount) {
        LedCount = count;
        LedButtons.resize(size_t(count), nullptr);
    }
    // Sizes the colour words and the layers to the count and zeroes both, in every case.
    Light.SetLedCount(size_t(count));
}

// The flag is stored before anything is sent and stays stored when the command fails. It also
// gates RenderLights, which neither paints nor sends while it is 0. Switching off sends no command
// for any kind.
int CQuandrelUSBDevice::SetLightControl(int on) {
    LightControlOn = on;
    if (on != 0 && DeviceKind == DEVICE_KIND_KEYBOARD) {
        const int result = CommandChannel.SendLightControl();
        if (result != HID_OK) {
            DebugOut(L"SetLightControl: light-control command not taken, result " + std::to_wstring(result));
        }
        return result;
    }
    return HID_OK;
}

CDuiString CQuandrelUSBDevice::GetDefaultDataFolder() const { return ::GetDefaultDataFolder(); }

// The default profile is a file named after the model folder, directly in the default data folder:
// a model folder name "M1" gives "M1.Json" there, not a subfolder. ModelFolderName must be set
// before this is asked.
CDuiString CQuandrelUSBDevice::GetDefaultProfilePath() const {
    return GetDefaultDataFolder() + ModelFolderName + L".Json";
}

CDuiString CQuandrelUSBDevice::GetUserProfileFolder() const {
    const std::wstring brand = GetUserDataFolder();  // creates the brand folder
    if (brand.empty()) return {};
    // Without a model name the brand folder itself is the answer, so the model name has to be set
    // before any user path is built.
    if (ModelFolderName.empty()) return brand;
    const std::filesystem::path folder = tolv::ToFsPath(brand + ModelFolderName);
    std::error_code ec;
    // The error-code overloads keep a file system failure from throwing into the UI code. The path
    // is returned whether or not the folder could be created.
    if (!std::filesystem::is_directory(folder, ec)) std::filesystem::create_directory(folder, ec);
    return tolv::FromFsPath(folder) + L"/";
}

void CQuandrelUSBDevice::SetPowerWidget(CMpDevicePowerUI* widget) {
    // The current flag is passed on at once, so it makes no difference whether SetShowPower or
    // SetPowerWidget is called first.
    PowerWidget = widget;
    if (PowerWidget) PowerWidget->ShowPowerLayout(ShowPower);
}

void CQuandrelUSBDevice::SetShowPower(int on) {
    ShowPower = on;
    if (PowerWidget) PowerWidget->ShowPowerLayout(ShowPower);
}

void CQuandrelUSBDevice::PausePowerPolling(int on) {
    // With no power display both pausing and resuming are ignored, so the flag keeps its last
    // value.
    if (ShowPower) PowerPollingPaused = on;
}

void CQuandrelUSBDevice::SetHidDeviceId(const HidDeviceId& row) {
    HidId = row;
    // The 0 passed here lasts only until the next line, where the row's interface role becomes the
    // receiver flag.
    SetDeviceKind(row.DeviceKind, 0);
    ReceiverFlag = row.InterfaceRole;
}

// Needs ModelFolderName and ModelIndex to be set, since both folders and the model index are
// handed to the panels. Each panel gets its folders before it loads its list.
void CQuandrelUSBDevice::BindProfilePanels(int kind, int operationTabs) {
    const CDuiString userFolder = GetUserProfileFolder();
    const CDuiString defaultProfile = GetDefaultProfilePath();
    DeviceProfileItem = dynamic_cast<CDeviceProfileUI*>(FindPageControl(L"DeviceProfileItem"));
    if (DeviceProfileItem) {
        DeviceProfileItem->SetDeviceKind(kind);
        DeviceProfileItem->SetProfileFolders(userFolder, defaultProfile);
        DeviceProfileItem->LoadProfileCombo();
        DeviceProfileItem->SetModelIndex(ModelIndex);
        DeviceProfileItem->ShowOperationTabs(operationTabs);
        DeviceProfileItem->SelectOperationTab(FUNCTION_TAB_KEYS);
        // The page's own tab layouts are switched here as well as the header's tab, so that both
        // show the key tab. The call is virtual, so a kind's override runs.
        SwitchFunctionTab(FUNCTION_TAB_KEYS);
        // The selected profile's UUID becomes ProfileName, from which LoadProfileFiles builds the
        // file path. Loading the files before this point would use the earlier name.
        SetProfileName(DeviceProfileItem->GetSelectedProfileUUID());
    }
    ConfigControlItem = dynamic_cast<CConfigControlUI*>(FindPageControl(L"ConfigControlItem"));
    if (ConfigControlItem) {
        ConfigControlItem->SetProfileFolders(userFolder, defaultProfile);
        ConfigControlItem->SetModelIndex(ModelIndex);
        ConfigControlItem->LoadProfileList();
    }
}

void CQuandrelUSBDevice::BindAboutPanel() {
    AboutControlItem = dynamic_cast<CAboutControlUI*>(FindPageControl(L"AboutControlItem"));
    if (!AboutControlItem) return;
    AboutControlItem->LoadStartOnBootState();
    AboutControlItem->SetDevicePicture(ModelIndex);
}

CControlUI* CQuandrelUSBDevice::FindPageControl(const wchar_t* name) {
    return tolv::ui::FindNamedDescendant(*this, name);
}

// Reads nothing of the page but two atomics, which is what lets a listening thread call it without
// a lock.
bool CQuandrelUSBDevice::RequestRefresh(unsigned delayMs) const {
    return tolv::ui::CPaintManagerUI::PostSetTimer(RefreshWindow.load(), RefreshOwner.load(), TIMER_ID_DEVICE_REFRESH, delayMs);
}

void CQuandrelUSBDevice::Notify(tolv::ui::TNotifyUI& msg) {
    if (!msg.pSender) return;
    const CDuiString name = msg.pSender->GetName();
    // Looking the sender up by name and comparing pointers proves that it belongs to this page. A
    // control elsewhere in the window with the same name gives a different pointer and is ignored.
    if (FindPageControl(name.c_str()) != msg.pSender) return;
    DebugOut(L"测试成功   、n");
    NotifyPump(msg);
}

// The virtual interface.

void CQuandrelUSBDevice::InitDevicePage() {
    // A page without a skin has no picture, so the counts and button lists go to zero together.
    // Loops bounded by them then do nothing.
    if (PageSkinFile.empty()) {
        KeyCount = 0;
        LedCount = 0;
        Light.SetLedCount(0);
        LedButtons.clear();
        KeyButtons.clear();
        LayerTwoKeyButtons.clear();
        return;
    }
    SelectPanel = nullptr;
    // Only direct children are looked at, and the first select panel found is used.
    for (int i = 0; i < GetCount() && !SelectPanel; ++i) SelectPanel = AsSelectPanel(GetItemAt(i));
    // A second binding starts from nothing: no button of an earlier picture stays bound.
    std::fill(KeyButtons.begin(), KeyButtons.end(), nullptr);
    std::fill(LedButtons.begin(), LedButtons.end(), nullptr);
    // The lists stay full of nulls when there is no panel; PaintLedButtons skips null entries.
    if (!SelectPanel) return;
    for (int i = 0; i < SelectPanel->GetCount(); ++i) {
        if (CDeviceKeyButtonUI* button = AsPictureButton(SelectPanel->GetItemAt(i))) BindPictureButton(button);
    }
}

// The class name is compared before the cast, so a derived control that reports another class name
// is not taken even though the cast would succeed.
CContainerUI* CQuandrelUSBDevice::AsSelectPanel(CControlUI* control) {
    return control && control->GetClass() == kSelectPanelClass ? dynamic_cast<CContainerUI*>(control) : nullptr;
}

CDeviceKeyButtonUI* CQuandrelUSBDevice::AsPictureButton(CControlUI* control) {
    return control && control->GetClass() == kKeyButtonClass ? dynamic_cast<CDeviceKeyButtonUI*>(control) : nullptr;
}

// One button can fill two slots: with the name "key_12" and the user data "light_30" it becomes
// KeyButtons[12] and LedButtons[30]. The lists are not grown here, so SetKeyCount and SetLedCount
// must have run before. If two buttons carry the same number, the later one takes the slot.
void CQuandrelUSBDevice::BindPictureButton(CDeviceKeyButtonUI* button) {
    const int key = IndexedNameNumber(button->GetName(), kKeyPrefix);
    if (key >= 0 && size_t(key) < KeyButtons.size()) KeyButtons[size_t(key)] = button;
    BindLedButton(IndexedNameNumber(button->GetUserData(), kLedPrefix), button);
}

void CQuandrelUSBDevice::BindLedButton(int n, CDeviceKeyButtonUI* button) {
    if (n < 0 || size_t(n) >= LedButtons.size()) return;
    LedButtons[size_t(n)] = button;
    LightWhite(button);
}

// Differs from BindPictureButton in that the name may also carry the LED number. Only the
// container's direct items are visited, and slots bound earlier are not cleared first.
void CQuandrelUSBDevice::BindKeyAndLedButtons(CContainerUI& container) {
    for (int i = 0; i < container.GetCount(); ++i) {
        CDeviceKeyButtonUI* button = AsPictureButton(container.GetItemAt(i));
        if (!button) continue;
        const CDuiString name = button->GetName();
        const int key = IndexedNameNumber(name, L"key_");
        if (key >= 0 && size_t(key) < KeyButtons.size()) KeyButtons[size_t(key)] = button;
        BindLedButton(IndexedNameNumber(name, L"light_"), button);
        BindLedButton(IndexedNameNumber(button->GetUserData(), L"light_"), button);
    }
}

void CQuandrelUSBDevice::LightWhite(CDeviceKeyButtonUI* button) { button->SetLightColor(kWhite, kFullBrightness, 1); }

void CQuandrelUSBDevice::ReadNameLists(const wchar_t* macroFileName) {
    const CDuiString userFolder = GetUserProfileFolder();

    // Without a data folder the user's files would be looked for in the working folder.
    MacroNames.clear();
    if (!userFolder.empty()) {
        const Json::Value macros = Store.ReadJsonFile(userFolder + macroFileName);
        const Json::Value& macroList = JsonMember(macros, "MacroInfo");
        if (macroList.isArray()) MacroNames = NameList(macroList, "MacroName");
    }

    const Json::Value defaults = Store.ReadJsonFile(GetDefaultDataFolder() + L"default_light.json");
    // ConfigIndex picks the element, so it must be set before the lists are read. A missing or
    // wrongly shaped element leaves the earlier lists in place.
    const Json::Value& modes = ConfigElement(defaults, "DefaultLightName", ConfigIndex);
    if (modes.isArray()) {
        DefaultLightNames = NameList(modes, "LightName");
        // The three lists are rebuilt from the same array in one go, so the same index means the
        // same light mode in each of them.
        DefaultLightVisible.clear();
        LightModeCodes.clear();
        for (Json::ArrayIndex i = 0; i < modes.size(); ++i) {
            DefaultLightVisible.push_back(JsonBool(modes[i], "visible") ? 1 : 0);
            LightModeCodes.push_back(JsonInt(modes[i], "value"));
        }
    }
    const Json::Value& areas = ConfigElement(defaults, "AreaLightName", ConfigIndex);
    if (areas.isArray()) AreaLightNames = NameList(areas, "LightName");

    if (userFolder.empty()) return;
    const Json::Value user = Store.ReadJsonFile(userFolder + L"mirel_light.config");
    const Json::Value& userModes = ConfigElement(user, "LightInfo", ConfigIndex);
    if (userModes.isArray()) UserLightNames = NameList(userModes, "LightName");
}

int CQuandrelUSBDevice::LoadProfileState() { return 0; }

// These virtual fronts hand the page's light record to the light engine. LightInfo is read here
// without a lock, so a caller on the light thread must already hold LedLock, as RunLightPass does.
void CQuandrelUSBDevice::StepBreathing() { Light.StepBreathing(LightInfo); }
void CQuandrelUSBDevice::StepFourColorBreathing() { Light.StepFourColorBreathing(LightInfo); }
void CQuandrelUSBDevice::StepStaticColor() { Light.StepStaticColor(LightInfo); }
void CQuandrelUSBDevice::StepColorWheel() { Light.StepColorWheel(LightInfo); }
void CQuandrelUSBDevice::StepBlink() { Light.StepBlink(LightInfo); }
void CQuandrelUSBDevice::StepBlinkFourColor() { Light.StepBlinkFourColor(LightInfo); }
void CQuandrelUSBDevice::StepLightsOff() { Light.StepLightsOff(); }

void CQuandrelUSBDevice::RenderLights() {
    // With light control off the buttons keep their last colours and no frame goes out.
    if (!LightControlOn) return;
    std::array<uint8_t, LIGHT_FRAME_BUFFER_SIZE> frame{};
    std::vector<uint32_t> words;
    {
        // Only the words and the frame under the lock: the light thread never waits for painting.
        tolv::LockGuard guard(Light.LedLock);
        // The smaller of the two sizes is taken, so the copy cannot run past the colour words even
        // if LedCount and the engine's list differ. SetLedCount clamps its count at 0, which keeps
        // the cast from turning a negative into a huge size.
        const size_t count = std::min(size_t(LedCount), Light.LedColorWords.size());
        words.assign(Light.LedColorWords.begin(), Light.LedColorWords.begin() + std::ptrdiff_t(count));
        BuildLightFrame(words, frame);
    }
    // Painting and sending work on the copies made above, after the lock is released, so a slow
    // device write cannot hold up a light step.
    PaintLedButtons(words);
    // Other modes end here: the computed words are shown in the picture only and no frame is sent.
    if (LightInfo.mode != LIGHT_MODE_STREAMED) return;
    const size_t length = LightFrameLength(CommandChannel.IsReceiverMode(), size_t(LedCount),
                                           DeviceInfo[DEVICE_INFO_KEY_COUNT]);
    if (CommandChannel.SendLightFrame(frame.data(), uint32_t(length)) != HID_OK) {
        std::this_thread::sleep_for(kRefusedFramePause);
    }
}

void CQuandrelUSBDevice::PaintLedButtons(std::span<const uint32_t> words) {
    // Bounded by every list it reads, whatever LED count the page was given.
    const size_t painted = std::min(words.size(), LedButtons.size());
    for (size_t i = 0; i < painted; ++i) {
        CDeviceKeyButtonUI* button = LedButtons[i];
        // Hidden buttons are skipped and keep the colour they last had until a later frame finds
        // them visible.
        if (!button || !button->IsVisible()) continue;
        button->SetLightColor(ButtonColorWord(words[i]), LedBrightness(words[i]), 1);
    }
}

void CQuandrelUSBDevice::SetLedColor(int index, uint32_t word) { Light.SetLedColor(index, word); }
uint32_t CQuandrelUSBDevice::GetLedColor(int index) { return Light.GetLedColor(index); }
void CQuandrelUSBDevice::OnDeviceConnected() {}
void CQuandrelUSBDevice::RefreshFromDevice() {}
void CQuandrelUSBDevice::OnTimer1003() {}
void CQuandrelUSBDevice::OnTimer1004() {}
void CQuandrelUSBDevice::PollPowerStatus() {}
// Answers without asking the device, so a kind whose wireless link can drop has to override it.
bool CQuandrelUSBDevice::IsWirelessOnline() { return true; }

// The paths are set first because a kind's LoadProfileState is to work on the files they name.
// Both calls are virtual, and the result is that of LoadProfileState.
int CQuandrelUSBDevice::ReloadProfile() {
    LoadProfileFiles();
    return LoadProfileState();
}

int CQuandrelUSBDevice::Reserved160() { return 0; }
void CQuandrelUSBDevice::ApplyStateToUi() {}
void CQuandrelUSBDevice::Reserved162() {}
void CQuandrelUSBDevice::Reserved163() {}
void CQuandrelUSBDevice::FixMacroReferences() {}
void CQuandrelUSBDevice::RestoreDefaultProfile() {}
int CQuandrelUSBDevice::IsKeySetPanelVisible() { return 0; }
std::vector<int> CQuandrelUSBDevice::CollectUsedMacros() { return {}; }
// The base write slots send nothing and answer 0, which a caller cannot tell from an override that
// also returns 0.
int CQuandrelUSBDevice::WriteKeyMapping(int, const std::vector<KeyEntry>&) { return 0; }
int CQuandrelUSBDevice::WriteCurrentKeyMapping(int) { return 0; }
int CQuandrelUSBDevice::WriteCurrentSecondaryKeyMapping(int) { return 0; }
int CQuandrelUSBDevice::WriteSecondaryKeyMapping(int, const std::vector<uint8_t>&) { return 0; }
int CQuandrelUSBDevice::WriteMacros(const std::vector<int>&) { return 0; }
int CQuandrelUSBDevice::WriteSettings(int, int, int, int, int, int) { return 0; }

int CQuandrelUSBDevice::CommitSettings(int screenWidth, int screenHeight) {
    // A page without a profile document counts as saved, so it goes straight on to WriteSettings.
    if (!SaveProfile()) return 0;
    return WriteSettings(0, 0, 1, screenWidth, screenHeight, 0);
}
void CQuandrelUSBDevice::LoadNameLists() {}
// Replaces the whole map with a copy; entries of the earlier map are not merged in.
void CQuandrelUSBDevice::SetIndexMap(const std::map<int, int>& map) { IndexMap = map; }
void CQuandrelUSBDevice::FadeLed(uint8_t led, uint8_t mode) { Light.FadeLed(led, mode); }
void CQuandrelUSBDevice::LightTrailRing() { Light.LightTrailRing(); }
void CQuandrelUSBDevice::RotateTrailRing(uint8_t forward) { Light.RotateTrailRing(forward); }
void CQuandrelUSBDevice::ClearLightState() { Light.ClearLightState(); }

int CQuandrelUSBDevice::SwitchFunctionTab(int type) {
    // Stored before the controls are looked up, so GetFunctionTab reports the requested type even
    // when the switch below gives up with 0.
    FunctionTab = type;
    tolv::ui::FindKeptDescendant(*this, FunctionSwitch, L"device_function_switch");
    tolv::ui::FindKeptDescendant(*this, KeyFunctionSwitch, L"device_key_function_switch");
    CControlUI* keySetMenu = FindPageControl(L"keyset_cofig_menu");
    CControlUI* resetAll = FindPageControl(L"reset_allbutton_btn");
    // All four controls are required, even when the chosen plan would leave some of them alone.
    // Checking before the first change means a page lacking one is not switched halfway.
    if (!FunctionSwitch || !KeyFunctionSwitch || !keySetMenu || !resetAll) return 0;

    const TabRow& row = TabRowFor(type);
    if (ModelIndex == MODEL_INDEX_KEY_MODE_OPTIONS) {
        CControlUI* option0 = FindPageControl(L"mode_swith_option_0");
        CControlUI* option1 = FindPageControl(L"mode_swith_option_1");
        // The options are looked up before anything is applied, so this exit also leaves the
        // page's visible state unchanged.
        if (!option0 || !option1) return 0;
        Apply(option0, row.keyModeOptions);
        Apply(option1, row.keyModeOptions);
    }
    // On the lighting tab, for example, a keyboard selects function page 0 with key-function page
    // 1 and hides the reset control, while any other device selects function page 6 and touches
    // nothing else.
    const TabPlan& plan = DeviceKind == DEVICE_KIND_KEYBOARD ? row.keyboard : row.other;
    Apply(keySetMenu, plan.keySetMenu);
    Apply(resetAll, plan.resetAll);
    // Some keyboard plans select no page at all: the FUNCTION_TAB_QUAY row only hides the key-set
    // menu there.
    if (plan.functionPage != kNoPage) FunctionSwitch->SelectItem(plan.functionPage);
    if (plan.keyFunctionPage != kNoPage) KeyFunctionSwitch->SelectItem(plan.keyFunctionPage);
    return 1;
}

int CQuandrelUSBDevice::GetFunctionTab() { return FunctionTab; }
CBasicProfiledata* CQuandrelUSBDevice::ProfileDocument() { return nullptr; }

void CQuandrelUSBDevice::LoadProfileFiles() {
    CBasicProfiledata* document = ProfileDocument();
    if (!document) return;
    const CDuiString folder = GetUserProfileFolder();
    // The check comes before any setter, so the document never holds a mix of new and old paths.
    if (folder.empty()) {
        DebugOut(L"LoadProfileFiles: there is no user data folder; the profile files stay as they were");
        return;
    }
    // A profile name "A1" gives the user folder followed by "A1.Json". ProfileName and
    // LightConfigName must be set before this runs; changing them later does not alter the
    // document until it runs again.
    document->SetProfilePath(folder + ProfileName + L".Json");
    document->SetLightConfigPath(folder + LightConfigName + L".config");
    // The model folder is known only once the page is configured, after construction.
    document->SetDefaultProfilePath(GetDefaultProfilePath());
}

// The answer is the document's full profile path, not the ProfileName member; without a document
// it is empty.
CDuiString CQuandrelUSBDevice::GetProfileName() {
    const CBasicProfiledata* document = ProfileDocument();
    return document ? document->GetProfilePath() : CDuiString();
}

bool CQuandrelUSBDevice::SaveProfile() {
    CBasicProfiledata* document = ProfileDocument();
    // No document means there is nothing to lose, which counts as success. Only a document that
    // fails to save gives false.
    if (!document || document->SaveDeviceProfile()) return true;
    DebugOut(L"SaveProfile: the profile file " + document->GetProfilePath() + L" was not written");
    return false;
}

// The name lists are not read again here, so they keep the earlier index's contents until
// ReadNameLists runs.
void CQuandrelUSBDevice::SetConfigIndex(int index) {
    ConfigIndex = index;
    if (CBasicProfiledata* document = ProfileDocument()) document->SetDeviceIndex(0);
}

int CQuandrelUSBDevice::GetConfigIndex() { return ConfigIndex; }

void CQuandrelUSBDevice::SetLightParameters(uint32_t word0, uint32_t word1, uint32_t word2, uint32_t word3) {
    {
        // The light thread reads the record for each step it computes under this lock.
        tolv::LockGuard guard(Light.LedLock);
        // Only the low 16 bits of the last word are kept: 0x12345678 is stored as 0x5678.
        LightInfo = ::LightInfo::FromWords(word0, word1, word2, word3 & 0xFFFF);
    }
    if (CBasicProfiledata* document = ProfileDocument()) {
        // The words come back out of the stored record, so the document receives the masked value
        // rather than the caller's. This happens outside the lock, so document work does not hold
        // up the light thread.
        const auto words = LightInfo.ToWords();
        document->WriteLightInfo(words[0], words[1], words[2], words[3]);
    }
}

void CQuandrelUSBDevice::SetAudioLightInfo(uint32_t word0, uint32_t word1, uint8_t colorType) {
    // Built before the lock is taken; the panel and the document below use this local copy, so
    // neither needs the lock.
    const ::AudioLightInfo audio = ::AudioLightInfo::FromWords(word0, word1, colorType);
    {
        // The music effects read the record on the light thread.
        tolv::LockGuard guard(Light.LedLock);
        AudioLightInfo = audio;
    }
    // A page without a lighting panel keeps the record only.
    if (LightControlItem) ShowAudioLightInfo(*LightControlItem, audio);
    if (CBasicProfiledata* document = ProfileDocument()) {
        const auto words = audio.ToWords();
        document->WriteAudioLightInfo(words[0], words[1], audio.colorType);
    }
}

::AudioLightInfo CQuandrelUSBDevice::GetAudioLightInfo(int takeButtonColor) {
    // A page without a lighting panel answers the stored record. Written on this thread only.
    ::AudioLightInfo audio = AudioLightInfo;
    if (!LightControlItem) return audio;
    // The panel is read into a local copy, and the lock is taken only for the short store that
    // follows. The light thread thus sees either the old record or the complete new one.
    ReadAudioLightInfo(*LightControlItem, takeButtonColor != 0, audio);
    tolv::LockGuard guard(Light.LedLock);
    AudioLightInfo = audio;
    return audio;
}

// The selection slots store the index unchecked, so code that indexes a button list with it must
// test the range first.
void CQuandrelUSBDevice::SelectKey(int index) { SelectedKey = index; }
void CQuandrelUSBDevice::SelectLayerTwoKey(int index) { SelectedLayerTwoKey = index; }
void CQuandrelUSBDevice::SelectSecondaryKey(int index) { SelectedSecondaryKey = index; }
void CQuandrelUSBDevice::SelectLightZone(int zone) { SelectedLightZone = zone; }
void CQuandrelUSBDevice::FeedAudioSpectrum(const int*, int) {}
void CQuandrelUSBDevice::FeedHelperValues(const int*, int) {}
void CQuandrelUSBDevice::BindPageControls() {}
void CQuandrelUSBDevice::SelectCustomLight(int) {}
void CQuandrelUSBDevice::LoadCustomLight() {}
void CQuandrelUSBDevice::ReloadCustomLight() {}
void CQuandrelUSBDevice::FillCustomLight(int) {}
void CQuandrelUSBDevice::SetCustomLedColor(int) {}
void CQuandrelUSBDevice::ApplyCustomLightColors() {}
// Written on the UI thread only (under the LED lock, for the light thread's reads), so a read
// there needs no lock; it must not wait for a step of the light thread in progress.
::LightInfo CQuandrelUSBDevice::GetLightParameters() { return LightInfo; }

// The light thread.

const LightModeMap& CQuandrelUSBDevice::GetLightModeMap() const { return kBaseLightModeMap; }

// RunLightPass calls this with LedLock held, so mode and speed come from the same record and never
// from two different settings.
LightSelection CQuandrelUSBDevice::GetLightSelection() { return {LightInfo.mode, LightInfo.speed}; }

bool CQuandrelUSBDevice::IsLightWorkHeld() { return false; }

// Runs on the light thread and tells its loop what happened. A closed channel is checked first
// because only that result earns the longer pause. Closed and paused passes return before the lock
// and the counter, so they neither step nor count.
LightPass CQuandrelUSBDevice::RunLightPass(const LightModeMap& map, LightTickCounter& counter) {
    if (!CommandChannel.IsOpened()) return LightPass::ChannelClosed;
    // Paused while the main window applies one setting to every device, and while its
    // light-sync thread drives this one.
    if (CommandChannel.IsLightPaused() || IsLightSyncEnabled() || IsLightWorkHeld()) return LightPass::Paused;
    // One whole step under the lock, so a frame is never painted half-written.
    tolv::LockGuard guard(Light.LedLock);
    counter.Pass(Light.Now());
    const LightSelection selection = GetLightSelection();
    // The row is looked up afresh on every pass, so a mode change on the UI thread takes effect at
    // the next pass without restarting the thread.
    const LightModeRow& row = map.RowFor(selection.mode);
    const bool due = counter.StepDue(map, row, selection.speed);
    // A row may have no step function. Its due pass computes nothing but still reports Stepped.
    if (due && row.step) row.step(*this);
    // Runs on every counted pass, not just when a step is due, so the layers are composed between
    // steps too.
    if (map.composeLayers) Light.ComposeCustomLayers();
    return due ? LightPass::Stepped : LightPass::Counted;
}

void CQuandrelUSBDevice::LightThreadProc(tolv::Event& stop, const LightModeMap& map) {
    LightTickCounter counter(map.counting, Light.Now());
    for (;;) {
        // The wait both paces the loop and listens for the stop. Any result other than a timeout,
        // a failed wait included, ends the thread instead of letting it spin.
        if (stop.Wait(LIGHT_THREAD_POLL_MS) != tolv::WaitResult::TimedOut) break;
        // A paused pass is retried after the short poll like a normal one, so lighting resumes
        // quickly once the pause is lifted.
        if (RunLightPass(map, counter) != LightPass::ChannelClosed) continue;
        // The closed channel's pause, which a stop cuts short.
        if (stop.Wait(LIGHT_THREAD_CLOSED_PAUSE_MS) != tolv::WaitResult::TimedOut) break;
    }
    DebugOut(map.exitTrace);
}

void CQuandrelUSBDevice::StartLightThread() {
    StopLightThread();
    // One that outlived its stop has been told to end; two threads never step one page.
    JoinLightThread();
    // The thread keeps a reference to this map until it ends, so an override of GetLightModeMap
    // must return an object that outlives the thread, such as a constant, and never a local.
    const LightModeMap& map = GetLightModeMap();
    // The stop event is made afresh here, clear, so a stop that comes before the thread's first
    // pass is never lost.
    LightThreadLive = LightThread.Start([this, &map](tolv::Event& stop) { LightThreadProc(stop, map); });
}

// Blocks the caller for up to LIGHT_THREAD_STOP_WAIT_MS. It must not be called with LedLock held,
// because a pass already under way needs that lock to finish.
void CQuandrelUSBDevice::StopLightThread() {
    if (!LightThreadLive) return;
    // On a timeout the live flag stays set. That is how JoinLightThread knows there is still a
    // thread to wait for.
    if (LightThread.Stop(LIGHT_THREAD_STOP_WAIT_MS)) {
        LightThreadLive = false;
        DebugOut(L"线程退出：：对象处于激发状态\n");
    } else {
        DebugOut(L"线程退出：：对象处于非激发状态，超时\n");
    }
}

void CQuandrelUSBDevice::JoinLightThread() {
    if (!LightThreadLive) return;
    // The same stop request with no time limit; when it returns, the flag is cleared and a new
    // thread may start.
    LightThread.Stop(tolv::kInfinite);
    LightThreadLive = false;
}

// The bounded stop runs first so that a slow end shows in the debug output before the unbounded
// wait begins. With no live thread both calls return at once, so running it again from the base
// destructor does no harm.
void CQuandrelUSBDevice::FinishLightThread() {
    StopLightThread();
    JoinLightThread();
}

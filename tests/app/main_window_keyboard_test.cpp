// The main window's handlers on a simulated keyboard's page, through the notifications the UI
// kit delivers: the system settings that reach the keyboard's settings block and those that
// stay in the profile, the remote's positioning values, a key taken into editing and written
// to the keyboard's key layer with its marks and the edit state, macros played by keys and
// their deletion, the custom per-key colours, and the resets of keys and profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "core/profile_kinds.h"
#include "devices/keyboard/keyboard_key_tables.h"
#include "devices/keyboard/keyboard_light_modes.h"
#include "devices/keyboard/keyboard_settings_block.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "devices/mouse/packed_event_image.h"
#include "macro/macro_control.h"
#include "panels/device_picture.h"
#include "panels/key_function.h"
#include "panels/key_set_control.h"
#include "panels/light_control.h"
#include "platform/hook/hook_injector.h"
#include "platform/ui/controls.h"
#include "sim/keyboard_firmware.h"
#include "sim/mouse_firmware.h"
#include "tests/app/main_window_keys_fixture.h"

namespace {

using keypage::WriteMacroFilesIn;
using tolv::ui::CControlUI;
using tolv::ui::COptionUI;

constexpr int kMole = 11;   // a keyboard with cable and receiver
constexpr int kOtter = 33;  // the keyboard with the remote

class MainWindowKeyboardThreads : public MainWindowMouseFixture<CMainWnd> {
protected:
    // Two macros for the keys to play, in the keyboard's user folder before the page binds.
    void BeforeOpen() override {
        for (const char* model : {"Mole", "Otter"}) {
            WriteMacroFilesIn(store_, data_.Path() / "Tolv" / model,
                              {{{true, 5, 1, 20}, {false, 5, 1, 0}}, {{true, 6, 1, 10}, {false, 6, 1, 0}}});
        }
    }
    void Connect(const char* device, int model) {
        CMacroControlUI::ResetRecordMemories();
        Plug(device);
        Until([&] { return CurrentModel() == model; }, "the keyboard is current");
        tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);
        keyboard_ = dynamic_cast<CQuandrelKeyboardDevice*>(main_->GetCurrentDevice());
        ASSERT_NE(keyboard_, nullptr);
        ASSERT_TRUE(keyboard_->HasSettingsBlock());
        state_ = &CommandState(device);
    }
    template <class T = CControlUI>
    T* PageControl(const wchar_t* name) {
        return dynamic_cast<T*>(tolv::ui::FindNamedDescendant(*keyboard_, name));
    }
    void Send(CControlUI* control, const wchar_t* type) {
        ASSERT_NE(control, nullptr);
        main_->GetPaintManager().SendNotify(control, type);
    }
    void Click(const wchar_t* name) {
        CControlUI* c = PageControl(name);
        Send(c ? c : Find(name), L"click");
    }
    void Select(const wchar_t* name, bool on = true) {
        auto* option = PageControl<COptionUI>(name);
        ASSERT_NE(option, nullptr) << tolv::WideToUtf8(name);
        option->Selected(on, false);
        Send(option, L"selectchanged");
    }
    std::vector<uint8_t> DeviceBlock(uint32_t profile) {
        const std::vector<uint8_t> memory = state_->Memory(HID_CMD_READ_BLOCK);
        const auto from = memory.begin() + profile * tolv::sim::SIM_KEYBOARD_BLOCK_SIZE;
        return {from, from + tolv::sim::SIM_KEYBOARD_BLOCK_SIZE};
    }
    size_t Sent(uint8_t command) const {
        const std::vector<uint8_t> commands = state_->Commands();
        return size_t(std::count(commands.begin(), commands.end(), command));
    }
    // The profile as its file holds it.
    std::unique_ptr<CKeyboardProfiledata> ProfileFile() {
        auto doc = std::make_unique<CKeyboardProfiledata>();
        doc->SetDeviceIndex(0);
        doc->LoadDeviceProfile(keyboard_->GetProfileName());
        return doc;
    }
    int KeyCount() const { return keyboard_->GetDeviceInfo()[DEVICE_INFO_KEY_COUNT]; }
    // Layer 0 of the keyboard's keys as it stores them.
    std::vector<uint8_t> DeviceKeyLayer() const {
        std::vector<uint8_t> layer = state_->Memory(HID_CMD_WRITE_KEYS);
        layer.resize(size_t(KeyCount()) * KEY_CODE_SIZE);
        return layer;
    }
    // The factory layer, with the given device keys' codes.
    std::vector<uint8_t> FactoryLayerWith(const std::vector<std::pair<int, std::array<uint8_t, 3>>>& keys = {}) const {
        std::vector<uint8_t> layer;
        for (const auto& code : tolv::sim::SimKeyboardFactoryKeys(false)) layer.insert(layer.end(), code.begin(), code.end());
        layer.resize(size_t(KeyCount()) * KEY_CODE_SIZE);
        for (const auto& [key, code] : keys) std::copy(code.begin(), code.end(), layer.begin() + key * 3);
        return layer;
    }
    // A plain key of the picture (a letter row) and the keyboard's number for it.
    void PickKey() {
        std::vector<uint8_t> factory(keyboard_->GetFactoryKeys(0).begin(), keyboard_->GetFactoryKeys(0).end());
        int found = 0;
        for (size_t p = 0; p < KEYBOARD_KEY_POSITIONS; ++p) {
            const uint8_t k = FindFactoryKey(factory, KeyCount(), KeyPositionTable[p]);
            if (k == KEY_INDEX_NONE || int(p) == KEYBOARD_LIGHT_TAB_KEY) continue;
            if (++found < 20) continue;
            position_ = int(p);
            deviceKey_ = k;
            break;
        }
        ASSERT_GE(position_, 0);
        button_ = PageControl<CDeviceKeyButtonUI>((L"key_" + std::to_wstring(position_)).c_str());
        ASSERT_NE(button_, nullptr);
    }
    CKeySetControlUI& KeySet() { return *keyboard_->GetKeySetPanel(); }
    CControlUI* KeySetButton(const wchar_t* name) { return tolv::ui::FindNamedDescendant(KeySet(), name); }
    bool EditButtonsUsable() {
        for (const wchar_t* name : {L"key_butt_keysave", L"key_butt_keycancel", L"key_butt_prosave"}) {
            if (!KeySetButton(name) || !KeySetButton(name)->IsEnabled()) return false;
        }
        return true;
    }
    // The key clicked on the key tab, the panel's page and row chosen, then saved.
    void ChooseForKey(int page, const std::function<void()>& choose) {
        main_->OnFunctionTabSelected(FUNCTION_TAB_KEYS);
        Send(button_, L"click");
        ASSERT_TRUE(keyboard_->IsKeySetPanelVisible());
        main_->OnFunctionPageChecked(page, true);
        choose();
        Send(KeySetButton(L"key_butt_keysave"), L"click");
    }
    std::array<uint8_t, 3> ColourInSet(int group, int key) {
        const std::vector<uint8_t> memory = state_->Memory(HID_CMD_WRITE_KEY_COLOURS);
        const size_t at = size_t(group) * 512 + size_t(key) * 3;  // the sim's slot of key k is k
        return {memory[at], memory[at + 1], memory[at + 2]};
    }

    CQuandrelKeyboardDevice* keyboard_ = nullptr;
    tolv::sim::CommandSetState* state_ = nullptr;
    JsonFileStore store_;
    int position_ = -1;
    int deviceKey_ = -1;
    CDeviceKeyButtonUI* button_ = nullptr;
};

TEST_F(MainWindowKeyboardThreads, SystemSettingsReachTheBlockOrStayInTheProfile) {
    ASSERT_NO_FATAL_FAILURE(Connect("Mole", kMole));
    std::vector<uint8_t> expected = DeviceBlock(0);
    Select(L"polling_rate_option_1");
    for (const wchar_t* flag : {L"winlockflag_option", L"wflag_option", L"6flag_option"}) Select(flag);
    expected[KB_BYTE_CLEARED] = 0;
    expected[KB_BYTE_POLLING_RATE] = 1;
    expected[KB_BYTE_WINFLAG] = expected[KB_BYTE_WFLAG] = expected[KB_BYTE_KEY6FLAG] = 1;
    EXPECT_EQ(DeviceBlock(0), expected);
    Select(L"wflag_option", false);
    expected[KB_BYTE_WFLAG] = 0;
    EXPECT_EQ(DeviceBlock(0), expected);

    // The repeat delay and rate are the computer's: profile only.
    state_->ClearRecords();
    Select(L"repeat_delay_check_2");
    auto* rate = PageControl<tolv::ui::CSliderUI>(L"repeat_rate_slider");
    ASSERT_NE(rate, nullptr);
    rate->SetValue(rate->GetMaxValue());
    Send(rate, L"valuechanged");
    EXPECT_EQ(Sent(HID_CMD_WRITE_BLOCK), 0u);
    const KeyboardSystemStages stored = ProfileFile()->ReadSystemStages();
    EXPECT_EQ(stored.RepeatDelay, 2);
    EXPECT_EQ(stored.Repeat, rate->GetMaxValue());
    EXPECT_EQ(stored.PollingRate, 1);
    EXPECT_EQ(stored.WFlag, 0);

    // The repeat test starts afresh.
    CControlUI* test = PageControl(L"repeat_input_richedit");
    ASSERT_NE(test, nullptr);
    test->SetText(L"aaaa");
    Click(L"reset_repeat_btn");
    EXPECT_EQ(test->GetText(), L"");
    EXPECT_TRUE(asked_.empty());
}

TEST_F(MainWindowKeyboardThreads, TheRemotesKeyModeAndPositioningFollowTheControls) {
    ASSERT_NO_FATAL_FAILURE(Connect("Otter", kOtter));
    // The key mode stays in the profile and switches the page's key set.
    state_->ClearRecords();
    Select(L"mode_swith_option_1");
    EXPECT_EQ(ProfileFile()->ReadSystemStages().KeyModeSwitsh, 1);
    EXPECT_EQ(PageControl<tolv::ui::CTabLayoutUI>(L"keyboard_device_seting_tablayout")->GetCurSel(), 1);
    EXPECT_FALSE(keyboard_->IsKeySetPanelVisible());
    EXPECT_EQ(Sent(HID_CMD_WRITE_BLOCK), 0u);
    Select(L"mode_swith_option_0");
    EXPECT_EQ(ProfileFile()->ReadSystemStages().KeyModeSwitsh, 0);

    // The positioning values go into the block.
    auto* horizontal = PageControl<tolv::ui::CSliderUI>(L"X_Horizontal_Positioning_Slider");
    ASSERT_NE(horizontal, nullptr);
    horizontal->SetValue(1234);
    Send(horizontal, L"valuechanged");
    EXPECT_EQ(PageControl(L"X_Horizontal_Positioning_Edit")->GetText(), L"1234");

    CControlUI* downward = PageControl(L"Y_Downward_Displacement_Edit");
    ASSERT_NE(downward, nullptr);
    downward->SetText(L"2001");  // the keyboard keeps a third of it
    Send(downward, L"killfocus");
    EXPECT_EQ(PageControl<tolv::ui::CSliderUI>(L"Y_Downward_Displacement_Slider")->GetValue(), 2001);

    // Read back from the keyboard: both went into its block.
    uint8_t profile = 9;
    ASSERT_EQ(keyboard_->ReadProfileSettings(&profile), HID_OK);
    EXPECT_EQ(keyboard_->GetSystemStages().RemoteHorizontalPositioning, 1234);
    EXPECT_EQ(keyboard_->GetSystemStages().RemoteDownwardDisplacement, 2001);
    EXPECT_EQ(keyboard_->GetSystemStages().RemoteVerticalPositioning, 1000) << "the others as they were";
}

TEST_F(MainWindowKeyboardThreads, DeletingAMacroRenumbersTheRemotesKeysToo) {
    ASSERT_NO_FATAL_FAILURE(Connect("Otter", kOtter));
    CMacroControlUI* macros = keyboard_->GetMacroPanel();
    ASSERT_NE(macros, nullptr);
    ASSERT_EQ(macros->GetMacroCount(), 2);
    auto playMacro1 = [&](size_t key) {
        std::vector<KeyEntry> table = keyboard_->GetKeyMapping();
        ASSERT_GT(table.size(), key);
        table[key].current = {table[key].current.id, KEYFUNC_MACRO, 1, 0, 0};
        keyboard_->SetKeyMapping(table);
    };
    // Key 5 of the keyboard and key 3 of the remote play macro 1; the keyboard's keys are shown.
    Select(L"mode_swith_option_1");
    playMacro1(3);
    Select(L"mode_swith_option_0");
    playMacro1(5);
    ASSERT_TRUE(keyboard_->SaveProfile());

    main_->OnDeleteMacro(macros->GetMacroRow(0)->GetTag());
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_4"})) << "no key plays the deleted macro";
    EXPECT_EQ(keyboard_->GetKeyTable()[5].current.param1, 0);
    EXPECT_EQ(keyboard_->GetRemoteKeyTable()[3].current.param1, 0) << "the remote's key follows the renumbering";
    EXPECT_EQ(ProfileFile()->ReadRemoteKeyList()[3].current.param1, 0) << "and so does the profile file";
    EXPECT_EQ(ProfileFile()->ReadKeyList()[5].current.param1, 0);
}

TEST_F(MainWindowKeyboardThreads, AKeysNewFunctionReachesTheKeyLayerWithItsMarksAndEditState) {
    ASSERT_NO_FATAL_FAILURE(Connect("Mole", kMole));
    ASSERT_NO_FATAL_FAILURE(PickKey());
    ASSERT_EQ(DeviceKeyLayer(), FactoryLayerWith()) << "the keyboard starts with its factory keys";
    const std::wstring oldText(button_->GetText());

    ChooseForKey(KEYSET_PAGE_MEDIA, [&] { KeySet().SelectMediaOption(5); });  // volume down, 0x00EA
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(DeviceKeyLayer(), FactoryLayerWith({{deviceKey_, {KEYFUNC_MEDIA, 0xEA, 0x00}}}));
    EXPECT_EQ(ProfileFile()->ReadKeyList()[size_t(position_)].current.type, KEYFUNC_MEDIA);
    EXPECT_NE(std::wstring(button_->GetText()), oldText) << "the key shows its new function";
    EXPECT_EQ(button_->IsKeySetImageHidden(), 0) << "marked as changed";
    EXPECT_FALSE(keyboard_->IsKeySetPanelVisible());
    EXPECT_FALSE(main_->IsDeviceSwitchEnabled());
    EXPECT_TRUE(EditButtonsUsable());
    Send(KeySetButton(L"key_butt_prosave"), L"click");
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled());
    EXPECT_FALSE(EditButtonsUsable());

    // The return button first only closes the key-setting panel and clears the marks.
    Send(button_, L"click");
    ASSERT_TRUE(keyboard_->IsKeySetPanelVisible());
    EXPECT_EQ(button_->IsKeySelected(), 1);
    Click(L"returnbtn");
    EXPECT_FALSE(keyboard_->IsKeySetPanelVisible());
    EXPECT_EQ(button_->IsKeySelected(), 0);
    EXPECT_EQ(button_->IsKeySetImageHidden(), 1);

    // The factory function comes back at once on a keyboard.
    Send(button_, L"click");
    state_->ClearRecords();
    Send(KeySetButton(L"key_butt_keydefalut"), L"click");
    EXPECT_EQ(DeviceKeyLayer(), FactoryLayerWith());
    EXPECT_GE(Sent(HID_CMD_WRITE_KEYS), 1u);
    EXPECT_EQ(button_->IsKeySetImageHidden(), 1) << "no longer changed";
    EXPECT_FALSE(main_->IsDeviceSwitchEnabled()) << "the restore leaves the edit pending";
    EXPECT_TRUE(asked_.empty());

    // The key page's panel takes the window's language with the firmware information.
    KeySet().SetLanguageIndex(-1);
    main_->ShowFirmwareInfo(kMole);
    EXPECT_EQ(KeySet().GetLanguageIndex(), main_->GetLanguageIndex());
}

TEST_F(MainWindowKeyboardThreads, MacrosPlayedByKeysAreWrittenAndADeletedOneGivesTheKeyItsDefault) {
    ASSERT_NO_FATAL_FAILURE(Connect("Mole", kMole));
    ASSERT_NO_FATAL_FAILURE(PickKey());
    ChooseForKey(KEYSET_PAGE_MACRO, [&] { KeySet().SelectMacroOptionRow(1); });
    ASSERT_FALSE(HasFailure());
    EXPECT_EQ(DeviceKeyLayer(), FactoryLayerWith({{deviceKey_, {KEYFUNC_MACRO, 0, 0}}})) << "the keyboard's first macro";
    const auto stored = tolv::sim::StoredEventImage(*state_, HID_CMD_WRITE_MACROS);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 1u);
    EXPECT_EQ((*stored)[0].size(), 2u);

    // A key press recorded into that macro reaches the keyboard once the edit is written.
    CMacroControlUI* macros = keyboard_->GetMacroPanel();
    ASSERT_NE(macros, nullptr);
    macros->GetMacroRow(1)->SetSelected(true);
    main_->OnMacroSelected();
    Click(L"macro_btn_starredio");
    EXPECT_TRUE(main_->AreHooksOn());
    for (bool down : {true, false}) {
        clock_.Advance(50);
        tolv::KBDLLHOOKSTRUCT record;
        record.vkCode = 0x41;  // A
        record.scanCode = 0x1E;
        record.flags = down ? 0 : tolv::LLKHF_UP;
        record.time = tolv::GetTickCount();
        tolv::InjectKeyboardEvent(down ? tolv::WM_KEYDOWN : tolv::WM_KEYUP, record);
    }
    Click(L"macro_btn_stopredio");
    EXPECT_FALSE(main_->AreHooksOn());
    EXPECT_FALSE(main_->IsDeviceSwitchEnabled()) << "the recording waits to be written";
    Send(KeySetButton(L"key_butt_prosave"), L"click");
    const auto recorded = tolv::sim::StoredEventImage(*state_, HID_CMD_WRITE_MACROS);
    ASSERT_TRUE(recorded);
    ASSERT_EQ(recorded->size(), 1u);
    EXPECT_EQ((*recorded)[0].size(), 4u);

    // The macro's playback type follows to the key.
    macros->GetMacroRow(1)->SetSelected(true);
    main_->OnMacroTypeSelected(2);
    EXPECT_EQ(DeviceKeyLayer(), FactoryLayerWith({{deviceKey_, {KEYFUNC_MACRO, 0, 2}}}));

    // Deleting macro 0 renumbers the key's macro 1 to 0 without asking about keys.
    main_->OnDeleteMacro(macros->GetMacroRow(0)->GetTag());
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_4"}));
    EXPECT_EQ(keyboard_->GetKeyMapping()[size_t(position_)].current.param1, 0);
    ASSERT_EQ(macros->GetMacroCount(), 1);
    EXPECT_EQ(macros->FindMacroIndexByTag(macros->GetMacroRow(0)->GetTag()), 0);
    // Deleting the macro the key plays asks twice and gives the key its factory function.
    asked_.clear();
    state_->ClearRecords();
    main_->OnDeleteMacro(macros->GetMacroRow(0)->GetTag());
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_4", L"message_text_2"}));
    EXPECT_TRUE(keyboard_->GetKeyMapping()[size_t(position_)].current.Equals(
        keyboard_->GetKeyMapping()[size_t(position_)].defaults));
    EXPECT_EQ(DeviceKeyLayer(), FactoryLayerWith());
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled());
}

TEST_F(MainWindowKeyboardThreads, MacrosThatDoNotFitPutTheKeyBack) {
    // Sixteen 128-byte slots: 600 events do not fit.
    std::vector<MacroFileEvent> huge;
    for (int i = 0; i < 600; ++i) huge.push_back({i % 2 == 0, 4, 1, 10});
    WriteMacroFilesIn(store_, data_.Path() / "Tolv" / "Mole", {huge});
    ASSERT_NO_FATAL_FAILURE(Connect("Mole", kMole));
    ASSERT_NO_FATAL_FAILURE(PickKey());
    const KeyEntry before = keyboard_->GetKeyMapping()[size_t(position_)];
    state_->ClearRecords();
    ChooseForKey(KEYSET_PAGE_MACRO, [&] { KeySet().SelectMacroOptionRow(0); });
    ASSERT_EQ(asked_.size(), 1u);
    EXPECT_NE(asked_[0].find(L"do not fit"), std::wstring::npos) << tolv::WideToUtf8(asked_[0]);
    EXPECT_TRUE(keyboard_->GetKeyMapping()[size_t(position_)].current.Equals(before.current));
    EXPECT_EQ(Sent(HID_CMD_WRITE_KEYS), 0u);
    EXPECT_EQ(Sent(HID_CMD_WRITE_MACROS), 0u);
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled()) << "no edit was made";
}

TEST_F(MainWindowKeyboardThreads, CustomColoursAreChosenFilledAndPaintedKeyByKey) {
    ASSERT_NO_FATAL_FAILURE(Connect("Mole", kMole));
    ASSERT_NO_FATAL_FAILURE(PickKey());
    CLightControlUI* panel = keyboard_->GetLightControlItem();
    ASSERT_NE(panel, nullptr);
    panel->SelectLightMode(KB_LIGHT_CUSTOM);
    main_->OnLightModeSelected();
    ASSERT_EQ(keyboard_->GetLightParameters().mode, KB_LIGHT_CUSTOM);
    const LightInfo light = keyboard_->GetLightParameters();
    const std::array<uint8_t, 3> colour{light.red, light.green, light.blue};

    panel->SelectCustomLightMode(1);
    Send(PageControl(L"light_combo_custommodeSelect"), L"itemselect");
    EXPECT_EQ(DeviceBlock(0)[KB_BYTE_CUSTOM_GROUP], 1);
    EXPECT_EQ(keyboard_->GetLightParameters().customGroup, 1);
    panel->SelectQRLXMode(1);
    Send(PageControl(L"light_combo_QRLXmodeSelect"), L"itemselect");
    EXPECT_EQ(DeviceBlock(0)[KB_BYTE_QRLX_MODE], 1);

    Click(L"custom_bright_color_btn");
    EXPECT_EQ(ColourInSet(1, deviceKey_), colour);
    Click(L"custom_off_color_btn");
    EXPECT_EQ(ColourInSet(1, deviceKey_), (std::array<uint8_t, 3>{0, 0, 0}));
    // On the lighting tab a key click paints that key only.
    main_->OnFunctionTabSelected(FUNCTION_TAB_LIGHTING);
    Send(button_, L"click");
    EXPECT_EQ(ColourInSet(1, deviceKey_), colour);
    EXPECT_EQ(ColourInSet(1, deviceKey_ == 0 ? 1 : 0), (std::array<uint8_t, 3>{0, 0, 0}));
    EXPECT_FALSE(keyboard_->IsKeySetPanelVisible()) << "no key is taken into editing there";
    // The set is the profile's too.
    const std::vector<LedColor> saved = ProfileFile()->ReadKeyColors(1, KEY_POSITION_COUNT);
    ASSERT_GT(saved.size(), size_t(position_));
    EXPECT_EQ(saved[size_t(position_)].red, light.red);
}

TEST_F(MainWindowKeyboardThreads, ResettingKeysOrTheProfileBringsTheFactoryKeysBack) {
    ASSERT_NO_FATAL_FAILURE(Connect("Mole", kMole));
    ASSERT_NO_FATAL_FAILURE(PickKey());
    ChooseForKey(KEYSET_PAGE_MEDIA, [&] { KeySet().SelectMediaOption(5); });
    ASSERT_NE(DeviceKeyLayer(), FactoryLayerWith());
    const Json::Value lightBefore = store_.ReadJsonFile(keyboard_->GetProfileName())["Device"][0]["LightInfo"];

    // Every key back, the other settings kept.
    Send(button_, L"click");
    Click(L"reset_allbutton_btn");
    EXPECT_EQ(DeviceKeyLayer(), FactoryLayerWith());
    EXPECT_EQ(store_.ReadJsonFile(keyboard_->GetProfileName())["Device"][0]["LightInfo"], lightBefore);
    EXPECT_FALSE(keyboard_->IsKeySetPanelVisible());
    EXPECT_EQ(button_->IsKeySelected(), 0);

    // The selected profile back to the defaults: keys written, marks cleared, edit finished.
    ChooseForKey(KEYSET_PAGE_MEDIA, [&] { KeySet().SelectMediaOption(5); });
    ASSERT_EQ(button_->IsKeySetImageHidden(), 0);
    state_->ClearRecords();
    Click(L"device_reset_btn");
    EXPECT_EQ(asked_, (std::vector<std::wstring>{L"message_text_22"}));
    EXPECT_EQ(DeviceKeyLayer(), FactoryLayerWith());
    EXPECT_GE(Sent(HID_CMD_WRITE_BLOCK), 1u);
    EXPECT_EQ(button_->IsKeySetImageHidden(), 1);
    EXPECT_TRUE(main_->IsDeviceSwitchEnabled());
}

}  // namespace

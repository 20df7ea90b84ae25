// A mouse taken through its page the way a user goes, once wired and once behind its receiver:
// the capture thread finds it, the page opens on its settings tab, and a recorded macro put on
// a key, a light mode and colour, a DPI stage and a shoot pattern each reach the mouse's memory
// byte for byte. A second profile switched to and back puts its own and then the first
// profile's keys and settings on the mouse. Corvun is then closed and started again over the
// same user folder and the same devices: the mouse still holds every edit, the page shows
// them, and the profile files keep them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devices/mouse/mouse_dpi_rules.h"
#include "devices/mouse/mouse_settings_block.h"
#include "macro/macro_action_row.h"
#include "macro/macro_control.h"
#include "panels/key_function.h"
#include "panels/light_control.h"
#include "panels/shoot_control.h"
#include "panels/shoot_files.h"
#include "platform/hook/hook_injector.h"
#include "platform/ui/controls.h"
#include "platform/ui/test_driver.h"
#include "tests/app/main_window_keys_fixture.h"

namespace {

using namespace keypage;
using tolv::ui::CControlUI;
using tolv::ui::CSliderUI;
using tolv::ui::FindNamedDescendant;

struct ScenarioCase {
    const char* device;  // the simulated device plugged in
    bool wireless;       // reached through its receiver
    MouseBlockLayout layout;
    const char* label;
};

// Bytes of the settings block that hold the lighting (both layouts), the active stage, and
// the DPI stage records (9 bytes each, the X resolution in bytes 2-3).
constexpr size_t kMode = 1, kBrightness = 2, kDirection = 4, kMultiColor = 5, kRed = 6, kGreen = 7, kBlue = 8;
constexpr size_t kStageBase = 14, kStageSize = 9;
constexpr uint32_t kVkA = 0x41, kScanA = 0x1E;
constexpr uint8_t kDeviceKeyA = 4;
constexpr int kMacroKey = 3;

class MousePageScenarioThreads : public MainWindowMouseFixture<MouseMainWnd>,
                                 public ::testing::WithParamInterface<ScenarioCase> {
protected:
    void SetUp() override {
        CMacroControlUI::ResetRecordMemories();
        MainWindowMouseFixture::SetUp();
    }

    // The mouse's page once its command channel is open and it was read; the first page
    // whose channel opened after the call.
    CQuandrelMouseDevice* ConnectedPage() {
        CQuandrelUSBDevice* opened = nullptr;
        Until(
            [&] {
                for (CQuandrelUSBDevice* page : main_->GetMousePages()) {
                    if (page->GetCommandChannel().IsOpened()) opened = page;
                }
                return opened != nullptr;
            },
            "a mouse page connects");
        tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);
        return dynamic_cast<CQuandrelMouseDevice*>(opened);
    }
    void Restart() {
        CloseAndQuit();
        main_ = std::make_unique<MouseMainWnd>();
        Open();
    }

    tolv::sim::CommandSetState& State() { return CommandState(GetParam().device); }
    std::vector<uint8_t> Block() { return SettingsBlock(GetParam().device); }
    std::vector<uint8_t> Area(uint8_t command) { return State().Memory(command); }
    Json::Value List(CQuandrelMouseDevice& mouse) {
        return store_.ReadJsonFile(std::wstring(mouse.GetUserProfileFolder()) + L"ProfileList.ini");
    }
    Json::Value ProfileFile(CQuandrelMouseDevice& mouse, int index) {
        return store_.ReadJsonFile(std::wstring(mouse.GetUserProfileFolder()) + ProfileIdAt(List(mouse), index) +
                                   L".Json");
    }
    CControlUI* Control(CQuandrelMouseDevice& mouse, const wchar_t* name) { return FindNamedDescendant(mouse, name); }

    void Key(bool down) {
        tolv::KBDLLHOOKSTRUCT record;
        record.vkCode = kVkA;
        record.scanCode = kScanA;
        record.flags = down ? 0 : tolv::LLKHF_UP;
        record.time = tolv::GetTickCount();
        tolv::InjectKeyboardEvent(down ? tolv::WM_KEYDOWN : tolv::WM_KEYUP, record);
    }
    // A new macro recorded from the keyboard: A pressed, held 120 ms, released.
    void RecordMacro(CQuandrelMouseDevice& mouse) {
        CMacroControlUI* macros = mouse.GetMacroPanel();
        StartRecordingNewMacro(mouse);
        if (HasFatalFailure()) return;
        clock_.Advance(10);
        Key(true);
        clock_.Advance(120);
        Key(false);
        main_->StopMacroRecording();
        ASSERT_EQ(macros->GetActionCount(), 2);
        main_->SaveCurrentMacro();
    }
    // The key page's tab, the key clicked, the macro page and its row chosen, then applied.
    void PutMacroOnKey(CQuandrelMouseDevice& mouse, int key, int macro) {
        main_->OnFunctionTabSelected(FUNCTION_TAB_KEYS);
        main_->OnDeviceKeyClicked(key);
        ASSERT_EQ(mouse.GetSelectedKey(), key);
        main_->OnFunctionPageChecked(KEYSET_PAGE_MACRO, true);
        mouse.GetKeySetPanel()->SelectMacroOptionRow(macro);
        main_->ApplyKeyFunction();
    }
    JsonFileStore store_;
};

TEST_P(MousePageScenarioThreads, EditsReachTheMouseByteForByteAndSurviveARestart) {
    CQuandrelMouseDevice* mouse = PlugMouse(GetParam().device);
    ASSERT_NE(mouse, nullptr);
    ASSERT_EQ(main_->GetCurrentDevice(), mouse);
    ASSERT_NE(mouse->GetDeviceInfo(), DeviceInfoBlock{}) << "the mouse was read";
    EXPECT_EQ(mouse->GetFunctionTab(), FUNCTION_TAB_KEYS) << "the page opens on its settings tab";
    EXPECT_EQ(mouse->IsWirelessOnline(), GetParam().wireless);
    EXPECT_EQ(mouse->BlockLayout(), GetParam().layout);

    // A recorded macro on a key: the macro area holds it and the key plays it.
    RecordMacro(*mouse);
    ASSERT_FALSE(HasFatalFailure());
    const std::vector<KeyEntry> factoryTable = mouse->GetKeyTable();
    PutMacroOnKey(*mouse, kMacroKey, 0);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_TRUE(asked_.empty());
    EXPECT_EQ(StoredKeyLayer(*mouse, State()), KeyLayerOf(*mouse, factoryTable, {{kMacroKey, {KEYFUNC_MACRO, 0, 0}}}));
    const auto macros = tolv::sim::StoredEventImage(State(), HID_CMD_WRITE_MACROS);
    ASSERT_TRUE(macros);
    ASSERT_EQ(macros->size(), 1u);
    ASSERT_EQ((*macros)[0].size(), 2u);
    EXPECT_EQ((*macros)[0][0].kind, MACRO_EVENT_KEY | MACRO_EVENT_PRESSED);
    EXPECT_EQ((*macros)[0][0].code, kDeviceKeyA);
    EXPECT_EQ((*macros)[0][0].delay, 120) << "the time the key was held";
    EXPECT_EQ((*macros)[0][1].kind, MACRO_EVENT_KEY);
    EXPECT_EQ((*macros)[0][1].code, kDeviceKeyA);

    // A light mode and colour from the lighting panel.
    main_->OnFunctionTabSelected(FUNCTION_TAB_LIGHTING);
    CLightControlUI* light = mouse->GetLightControlItem();
    ASSERT_NE(light, nullptr);
    std::vector<uint8_t> before = Block();
    light->SelectLightMode(MOUSE_LIGHT_STATIC);
    main_->OnLightModeSelected();
    light->SetPaletteColor(0xFF123456);
    main_->OnLightPaletteColorChanged();
    light->SetBrightness(2);
    main_->OnLightBrightnessChanged();
    std::vector<uint8_t> expected = before;
    expected[kMode] = static_cast<uint8_t>(mouse->GetLightModeCodes().at(MOUSE_LIGHT_STATIC));
    expected[kBrightness] = 2;
    expected[kMultiColor] = 0;
    expected[kRed] = 0x12;
    expected[kGreen] = 0x34;
    expected[kBlue] = 0x56;
    std::vector<uint8_t> block = Block();
    expected[kDirection] = block[kDirection];  // the static mode keeps whatever direction was set
    EXPECT_EQ(block, expected) << "only the lighting bytes changed";

    // A DPI stage chosen and its value dragged on the DPI page.
    mouse->SwitchFunctionTab(FUNCTION_TAB_DPI);
    int startValue = 0;
    {
        tolv::ui::UiTestDriver driver(main_->GetPaintManager());
        ASSERT_TRUE(driver.Click(L"dpi_option_item_1"));
        EXPECT_EQ(Block()[MOUSE_BLOCK_ACTIVE_STAGE], 1);
        before = Block();
        startValue = dynamic_cast<CSliderUI*>(Control(*mouse, L"DPI_value_slider"))->GetValue();
        ASSERT_TRUE(driver.Drag(L"DPI_value_slider", driver.PointIn(L"DPI_value_slider", 0.8)));
    }
    const int dragged = dynamic_cast<CSliderUI*>(Control(*mouse, L"DPI_value_slider"))->GetValue();
    ASSERT_NE(dragged, startValue);
    expected = before;
    expected[kStageBase + kStageSize + 2] = static_cast<uint8_t>(dragged);
    expected[kStageBase + kStageSize + 3] = static_cast<uint8_t>(dragged >> 8);
    EXPECT_EQ(Block(), expected) << "only stage 1's resolution changed";
    const std::wstring dpiText = std::to_wstring(DpiOfIndex(mouse->DpiScale(), dragged));
    EXPECT_EQ(Control(*mouse, L"dpi_option_item_1")->GetText(), dpiText);

    // A shoot pattern edited and written.
    CShootControlUI* shoot = mouse->GetShootPanel();
    ASSERT_NE(shoot, nullptr);
    main_->SelectShootGun(1);
    main_->StepShootBullet(true);
    FindNamedDescendant(*shoot, L"bullet_x_eidt")->SetText(L"7");
    FindNamedDescendant(*shoot, L"bullet_y_eidt")->SetText(L"12");
    FindNamedDescendant(*shoot, L"bullet_delay_eidt")->SetText(L"33");
    main_->SaveShootBullet();
    main_->WriteShootDataToDevice();
    const auto shots = tolv::sim::StoredEventImage(State(), HID_CMD_WRITE_SHOOT);
    ASSERT_TRUE(shots);
    ASSERT_EQ(shots->size(), 4u);
    for (int g = 0; g < 4; ++g) {
        const auto want = ReadShootEvents(store_.ReadJsonFile(std::wstring(shoot->UserShootFile(g))));
        ASSERT_TRUE(want) << g;
        ASSERT_EQ((*shots)[size_t(g)].size(), want->size()) << g;
        for (size_t k = 0; k < want->size(); ++k) {
            EXPECT_EQ((*shots)[size_t(g)][k].delay, (*want)[k].delay) << g << "," << k;
            EXPECT_EQ((*shots)[size_t(g)][k].kind, (*want)[k].kind) << g << "," << k;
            EXPECT_EQ((*shots)[size_t(g)][k].code, (*want)[k].code) << g << "," << k;
        }
    }
    EXPECT_EQ(ReadShootBullet(store_.ReadJsonFile(std::wstring(shoot->UserShootFile(1))), 1).x, 7);

    const std::vector<uint8_t> keysEdited = StoredKeyLayer(*mouse, State());
    const std::vector<uint8_t> blockEdited = Block();
    const std::vector<uint8_t> macrosEdited = Area(HID_CMD_WRITE_MACROS);
    const std::vector<uint8_t> shootEdited = Area(HID_CMD_WRITE_SHOOT);

    // A second profile switched to puts its own keys and settings on the mouse...
    main_->popAnswer = L"Second";
    main_->OnAddProfile();
    ASSERT_EQ(ProfileCount(List(*mouse)), 2);
    mouse->GetConfigControlItem()->SelectRow(1, false);
    main_->ApplySelectedProfile();
    EXPECT_EQ(ProfileSelectOf(List(*mouse)), 1);
    const Json::Value second = ProfileFile(*mouse, 1);
    EXPECT_EQ(StoredKeyLayer(*mouse, State()), KeyLayerOf(*mouse, mouse->GetKeyTable()));
    EXPECT_NE(StoredKeyLayer(*mouse, State()), keysEdited) << "the new profile's key has no macro";
    EXPECT_EQ(Block()[kRed], second["Device"][0]["LightInfo"]["Red"].asInt());
    EXPECT_EQ(Block()[kMode], mouse->GetLightModeCodes().at(second["Device"][0]["LightInfo"]["SelectItem"].asUInt()));
    EXPECT_NE(Block(), blockEdited);

    // ...and the first one switched back to, the first one's.
    mouse->GetConfigControlItem()->SelectRow(0, false);
    main_->ApplySelectedProfile();
    EXPECT_EQ(ProfileSelectOf(List(*mouse)), 0);
    EXPECT_EQ(StoredKeyLayer(*mouse, State()), keysEdited);
    EXPECT_EQ(Block(), blockEdited);
    EXPECT_EQ(Area(HID_CMD_WRITE_MACROS), macrosEdited);
    EXPECT_TRUE(asked_.empty());

    // Corvun closed and started again: nothing of it is lost.
    Restart();
    mouse = ConnectedPage();
    ASSERT_NE(mouse, nullptr);
    EXPECT_EQ(main_->GetCurrentDevice(), mouse);
    EXPECT_EQ(mouse->BlockLayout(), GetParam().layout);
    EXPECT_EQ(mouse->IsWirelessOnline(), GetParam().wireless);
    EXPECT_EQ(mouse->GetFunctionTab(), FUNCTION_TAB_KEYS);
    EXPECT_EQ(StoredKeyLayer(*mouse, State()), keysEdited);
    EXPECT_EQ(Block(), blockEdited);
    EXPECT_EQ(Area(HID_CMD_WRITE_MACROS), macrosEdited);
    EXPECT_EQ(Area(HID_CMD_WRITE_SHOOT), shootEdited);
    // What the page shows, read back from the mouse and the profile files.
    EXPECT_EQ(mouse->GetKeyTable().at(kMacroKey).current.type, KEYFUNC_MACRO);
    EXPECT_EQ(mouse->GetMouseLightState().mode, MOUSE_LIGHT_STATIC);
    EXPECT_EQ(mouse->GetLightControlItem()->GetRedText(), L"18");
    EXPECT_EQ(mouse->GetLightControlItem()->GetBlueText(), L"86");
    EXPECT_EQ(Control(*mouse, L"dpi_option_item_1")->GetText(), dpiText);
    EXPECT_EQ(mouse->GetMacroPanel()->GetMacroCount(), 1);
    const Json::Value first = ProfileFile(*mouse, 0);
    EXPECT_EQ(ProfileSelectOf(List(*mouse)), 0);
    EXPECT_EQ(first["Device"][0]["LightInfo"]["Red"].asInt(), 0x12);
    EXPECT_EQ(first["Device"][0]["LightInfo"]["SelectItem"].asInt(), MOUSE_LIGHT_STATIC);
    EXPECT_EQ(ReadShootBullet(store_.ReadJsonFile(std::wstring(mouse->GetShootPanel()->UserShootFile(1))), 1).delay, 33);
    EXPECT_TRUE(asked_.empty());
}

INSTANTIATE_TEST_SUITE_P(Mice, MousePageScenarioThreads,
                         ::testing::Values(ScenarioCase{"Badger", false, MouseBlockLayout::B, "Wired"},
                                           ScenarioCase{"Finch_54LM20A_3955_receiver", true, MouseBlockLayout::A, "Receiver"}),
                         [](const ::testing::TestParamInfo<ScenarioCase>& info) { return std::string(info.param.label); });

}  // namespace

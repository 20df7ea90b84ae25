// The main window's option, slider, edit, combo and text handlers against a simulated mouse:
// what the device's settings block holds after a change made through the page's controls,
// what only the profile keeps, and the values that are refused or bounded. The notifications
// come the way the UI kit delivers them: from the test driver's pointer or from the kit's own
// notification path of a control.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/command_frame.h"
#include "devices/mouse/mouse_dpi_rules.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "macro/macro_control.h"
#include "platform/ui/controls.h"
#include "platform/ui/list.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "app/main_window.h"
#include "catalogue/catalogue_tables.h"
#include "tests/app/sim_main_window_fixture.h"
#include "tests/support/counting_backend.h"

namespace {

using tolv::testsupport::CountingBackend;
using tolv::testsupport::ThreadCount;
using tolv::ui::CControlUI;
using tolv::ui::CTabLayoutUI;
using tolv::ui::CEditUI;
using tolv::ui::COptionUI;
using tolv::ui::CSliderUI;

constexpr int kBadger = 6;  // a wired mouse of the catalogue

// Records what the handlers hand on to parts that are not this suite's.
class WatchedMainWnd : public CMainWnd {
public:
    void ApplySelectedProfile() override { ++profilesApplied; }
    bool WriteUsedMacros() override { return macrosFit; }
    void WriteMacrosToDevice() override { ++macroWrites; }
    void ApplyKeyFunction() override { ++keyFunctionsApplied; }
    void OnKeyFunctionComboSelected() override { ++functionCombos; }

    int profilesApplied = 0;
    bool macrosFit = true;
    int macroWrites = 0;
    int keyFunctionsApplied = 0;
    int functionCombos = 0;
};

// The settings block of profile 0 starts here in the simulated mouse's memory; layout B (the
// Badger) keeps its DPI stage records of 9 bytes from byte 14 and its sleep minutes in byte 80.
constexpr size_t kStageBase = 14, kStageSize = 9, kSleepMinutes = 80;
// A block goes to the mouse in 56-byte frames: one write of it is three frames.
constexpr size_t kFramesPerBlock = 3;

class MainWindowOptionsThreads : public SimMainWindowFixture<WatchedMainWnd> {
protected:
    tolv::hid::Backend& Backend() override { return counting_; }
    WatchedMainWnd& Main() { return *main_; }
    int SelectedPage(const wchar_t* tabs) { return dynamic_cast<CTabLayoutUI*>(Find(tabs))->GetCurSel(); }

    tolv::sim::CommandSetState& MouseState(const char* device) {
        auto* firmware = dynamic_cast<tolv::sim::CommandSetFirmware*>(bus_.Find(device)->Model(1));
        EXPECT_NE(firmware, nullptr);
        return firmware->State();
    }
    std::vector<uint8_t> SettingsBlock(const char* device) {
        const std::vector<uint8_t> memory = MouseState(device).Memory(HID_CMD_WRITE_BLOCK);
        return std::vector<uint8_t>(memory.begin(), memory.begin() + 128);
    }
    // Whole settings blocks written so far.
    size_t BlockWrites(const char* device) {
        const std::vector<uint8_t> commands = MouseState(device).Commands();
        return static_cast<size_t>(std::count(commands.begin(), commands.end(), HID_CMD_WRITE_BLOCK)) /
               kFramesPerBlock;
    }

    // The Badger plugged, reported as the capture thread reports it, and connected.
    CQuandrelMouseDevice* ConnectBadger() {
        main_->StopWorkerThreads();
        Plug("Badger");
        DeviceSlotTables& slots = *main_->GetSlotTables();
        HidDeviceId candidate = slots.Slot(static_cast<size_t>(
            FindSlotIndex(DeviceOptionTable[kBadger].VendorId, DeviceOptionTable[kBadger].ProductId,
                          DEVICE_KIND_MOUSE, INTERFACE_ROLE_COMMAND, kBadger)));
        for (const std::string& p : bus_.Find("Badger")->Paths()) {
            if (p.find("&mi_01&col") != std::string::npos) candidate.Path.assign(p.begin(), p.end());
        }
        size_t bound = 0;
        EXPECT_TRUE(slots.ClaimDeviceSlot(candidate, bound));
        main_->SendMessage(WM_DEVICE_ARRIVED, bound, 0);
        tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);
        auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(main_->GetCurrentDevice());
        EXPECT_NE(mouse, nullptr);
        return mouse;
    }

    // A control the skin of some other model would hold, added to the page so that the kit
    // delivers its notifications.
    template <class Control>
    Control* AddToPage(CQuandrelUSBDevice& page, const wchar_t* name) {
        auto* control = new Control;
        control->SetName(name);
        page.Add(control);
        return control;
    }
    static std::wstring Indexed(const wchar_t* prefix, int i) { return prefix + std::to_wstring(i); }
    void Send(CControlUI* control, const wchar_t* type) { main_->GetPaintManager().SendNotify(control, type); }

    CountingBackend counting_{bus_};
    // A control of the current page: every model's page has controls of the same names.
    template <class T = CControlUI>
    T* Control(const wchar_t* name) {
        CQuandrelUSBDevice* page = main_->GetCurrentDevice();
        return page ? dynamic_cast<T*>(tolv::ui::FindNamedDescendant(*page, name)) : nullptr;
    }
};

// The whole path: the capture thread finds the plugged mouse, its page is connected and shows
// what the device holds; a DPI stage chosen on the page and its value dragged there reach the
// device's settings block; the unplugged mouse leaves no page shown, no HID connection and no
// thread behind.
TEST_F(MainWindowOptionsThreads, ADpiStageSetOnThePageReachesTheMouseAndUnpluggingLeavesNothing) {
    const size_t threadsBefore = ThreadCount();
    Plug("Badger");
    Until([&] { return CurrentModel() == kBadger; }, "the mouse's entry is current");
    tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);
    auto* mouse = dynamic_cast<CQuandrelMouseDevice*>(main_->GetCurrentDevice());
    ASSERT_NE(mouse, nullptr);
    ASSERT_NE(mouse->GetDeviceInfo(), DeviceInfoBlock{}) << "connected and read";
    std::vector<uint8_t> block = SettingsBlock("Badger");
    // The page shows the device's stages.
    for (int i = 0; i < 3; ++i) {
        const uint16_t x = ReadLe16(block, kStageBase + size_t(i) * kStageSize + 2);
        EXPECT_EQ(Control(Indexed(L"dpi_option_item_", i).c_str())->GetText(),
                  std::to_wstring(DpiOfIndex(mouse->DpiScale(), x)))
            << i;
    }

    mouse->SwitchFunctionTab(3);  // the DPI page in front, as its header tab shows it
    tolv::ui::UiTestDriver driver(main_->GetPaintManager());
    ASSERT_TRUE(driver.Click(L"dpi_option_item_2"));
    EXPECT_EQ(driver.Count(L"selectchanged", L"dpi_option_item_2"), 1);
    EXPECT_EQ(SettingsBlock("Badger")[MOUSE_BLOCK_ACTIVE_STAGE], 2) << "the chosen stage is the device's active one";
    block = SettingsBlock("Badger");

    const size_t writesBefore = BlockWrites("Badger");
    const int before = Control<CSliderUI>(L"DPI_value_slider")->GetValue();
    ASSERT_TRUE(driver.Drag(L"DPI_value_slider", driver.PointIn(L"DPI_value_slider", 0.7)));
    EXPECT_GE(driver.Count(L"movevaluechanged", L"DPI_value_slider"), 1);
    EXPECT_EQ(driver.Count(L"valuechanged", L"DPI_value_slider"), 1);
    EXPECT_EQ(BlockWrites("Badger"), writesBefore + 1) << "one block write, on release only";

    const int dragged = Control<CSliderUI>(L"DPI_value_slider")->GetValue();
    ASSERT_NE(dragged, before);
    const std::wstring dpi = std::to_wstring(DpiOfIndex(mouse->DpiScale(), dragged));
    EXPECT_EQ(Control(L"dpi_option_item_2")->GetText(), dpi);
    EXPECT_EQ(Control(L"DPI_value_edit")->GetText(), dpi);
    const std::vector<uint8_t> expected = [&] {
        std::vector<uint8_t> b = block;
        b[kStageBase + 2 * kStageSize + 2] = static_cast<uint8_t>(dragged);
        b[kStageBase + 2 * kStageSize + 3] = static_cast<uint8_t>(dragged >> 8);
        return b;
    }();
    block = SettingsBlock("Badger");
    // Only stage 2's resolution changed.
    EXPECT_EQ(block, expected);

    CDeviceOptionUI* entry = EntryOf(kBadger);
    Unplug("Badger");
    Until([&] { return !entry->IsShown(); }, "the entry is hidden");
    Until([&] { return !mouse->IsSyncThreadRunning(DEVICE_KIND_MOUSE); }, "the listening thread ended");
    EXPECT_EQ(main_->GetCurrentDevice(), nullptr);
    EXPECT_EQ(SelectedPage(L"device_switch"), 0);
    EXPECT_EQ(counting_.OpenConnections(), 0);
    EXPECT_FALSE(mouse->IsSyncThreadRunning(DEVICE_KIND_MOUSE_RECEIVER));
    // The page stays, with its idle light thread, for the mouse's next arrival.
    EXPECT_EQ(ThreadCount(), threadsBefore + (mouse->IsLightThreadRunning() ? 1 : 0));
}

TEST_F(MainWindowOptionsThreads, SleepTimesAreStoredInMinutesAndWrittenAndOthersAreRefused) {
    CQuandrelMouseDevice* mouse = ConnectBadger();
    ASSERT_NE(mouse, nullptr);
    struct Case {
        int option;
        uint16_t minutes;
    };
    for (const Case c : {Case{3, 15}, Case{0, 1}, Case{6, 30}}) {
        auto* item = Control<COptionUI>((L"sleep_option_item_" + std::to_wstring(c.option)).c_str());
        ASSERT_NE(item, nullptr) << c.option;
        item->Selected(true);  // the kit tells the window
        EXPECT_EQ(mouse->GetSystemStages().Sleep, c.minutes) << c.option;
        EXPECT_EQ(SettingsBlock("Badger")[kSleepMinutes], c.minutes) << c.option;
        EXPECT_EQ(Control(L"sleep_option")->GetText(), item->GetText());
    }
    // Past the seven sleep times nothing is stored or written; letter case does not matter.
    const size_t writes = BlockWrites("Badger");
    Send(AddToPage<COptionUI>(*mouse, L"SLEEP_OPTION_ITEM_7"), L"selectchanged");
    Send(AddToPage<COptionUI>(*mouse, L"sleep_option_item_-1"), L"selectchanged");
    EXPECT_EQ(BlockWrites("Badger"), writes);
    EXPECT_EQ(mouse->GetSystemStages().Sleep, 30);
    Send(AddToPage<COptionUI>(*mouse, L"Sleep_Option_Item_1"), L"selectchanged");
    EXPECT_EQ(mouse->GetSystemStages().Sleep, 5);

    // The slider at the last sleep position.
    auto* slider = Control<CSliderUI>(L"sleep_value_slider");
    slider->SetValue(OPTION_SLIDER_MAX);
    Send(slider, L"valuechanged");
    EXPECT_EQ(mouse->GetSystemStages().Sleep, 30);
    EXPECT_EQ(SettingsBlock("Badger")[kSleepMinutes], 30);
}

TEST_F(MainWindowOptionsThreads, PerformanceSwitchesStoreTheirStateByCheckOrByOption) {
    CQuandrelMouseDevice* mouse = ConnectBadger();
    ASSERT_NE(mouse, nullptr);
    auto* check = Control<COptionUI>(L"performance_linear_calibration");
    check->Selected(true);
    EXPECT_EQ(mouse->GetSystemStages().LinearCalibration, 1);
    size_t writes = BlockWrites("Badger");
    check->Selected(false);
    EXPECT_EQ(mouse->GetSystemStages().LinearCalibration, 0);
    EXPECT_EQ(BlockWrites("Badger"), writes + 1);

    Send(AddToPage<COptionUI>(*mouse, L"performance_linear_calibration_1"), L"selectchanged");
    EXPECT_EQ(mouse->GetSystemStages().LinearCalibration, 1);
    EXPECT_EQ(BlockWrites("Badger"), writes + 2);

    // The precision check is the system's own: nothing happens.
    writes = BlockWrites("Badger");
    Send(AddToPage<COptionUI>(*mouse, L"pointer_precision_check"), L"selectchanged");
    EXPECT_EQ(BlockWrites("Badger"), writes);
}

TEST_F(MainWindowOptionsThreads, PointerSettingsStayOnThePageAndInTheProfile) {
    CQuandrelMouseDevice* mouse = ConnectBadger();
    ASSERT_NE(mouse, nullptr);
    const size_t writes = BlockWrites("Badger");
    mouse->SetScrollSettings(true, 4);
    Send(Control(L"scroll_speed_slider"), L"valuechanged");
    EXPECT_FALSE(mouse->GetStoredScrollPageMode());
    EXPECT_EQ(mouse->GetStoredScrollSpeed(), 4);

    Control<CSliderUI>(L"pointer_speed_slider")->SetValue(7);
    Send(Control(L"pointer_speed_slider"), L"valuechanged");
    EXPECT_EQ(mouse->GetSystemStages().MouseSpeed, 7);
    EXPECT_EQ(BlockWrites("Badger"), writes) << "the device gets nothing for them";
}

// A stage number the settings block has no record for changes and grows nothing.
// The stage rows show the device's stages over its sensor's whole scale, also positions below
// the value sliders' minimum; choosing the active stage on the page, or switching a stage off
// and on, writes the other stages back exactly as the device holds them.
TEST_F(MainWindowOptionsThreads, StageRowsShowTheDevicesStagesAndChoosingOneKeepsTheOthers) {
    // Before the mouse is plugged: stage positions at both ends of the scale (the sensor's
    // maximum is position 520) and one below its minimum DPI taken as a position (50).
    constexpr uint16_t kPositions[] = {0, 7, 32, 49, 50, 333, 520};
    std::vector<uint8_t> block = SettingsBlock("Badger");
    for (size_t i = 0; i < std::size(kPositions); ++i) {
        block[kStageBase + i * kStageSize + 2] = static_cast<uint8_t>(kPositions[i]);
        block[kStageBase + i * kStageSize + 3] = static_cast<uint8_t>(kPositions[i] >> 8);
    }
    block[MOUSE_BLOCK_ACTIVE_STAGE] = 0;
    MouseState("Badger").SetMemory(HID_CMD_WRITE_BLOCK, 0, block);

    CQuandrelMouseDevice* mouse = ConnectBadger();
    ASSERT_NE(mouse, nullptr);
    const size_t stages = mouse->GetDpiStages().size();
    ASSERT_GE(stages, 4u);
    for (size_t i = 0; i < stages && i < std::size(kPositions); ++i) {
        const int stage = static_cast<int>(i);
        EXPECT_EQ(Control<CSliderUI>(Indexed(L"DPI_slider_", stage).c_str())->GetValue(), kPositions[i]) << i;
        EXPECT_EQ(Control(Indexed(L"DPI_edit_", stage).c_str())->GetText(),
                  std::to_wstring(StageDpiOfIndex(mouse->DpiScale(), kPositions[i])))
            << i;
        EXPECT_EQ(Control<COptionUI>(Indexed(L"DPI_select_check_", stage).c_str())->IsSelected(), i == 0) << i;
        EXPECT_EQ(Control<COptionUI>(Indexed(L"DPI_enable_check_", stage).c_str())->IsSelected(),
                  block[kStageBase + i * kStageSize] != 0)
            << i;
    }
    block = SettingsBlock("Badger");

    mouse->SwitchFunctionTab(3);  // the DPI page in front
    tolv::ui::UiTestDriver driver(main_->GetPaintManager());
    const size_t writes = BlockWrites("Badger");
    ASSERT_TRUE(driver.Click(L"DPI_select_check_2"));
    EXPECT_EQ(BlockWrites("Badger"), writes + 1);
    std::vector<uint8_t> expected = block;
    expected[MOUSE_BLOCK_ACTIVE_STAGE] = 2;
    EXPECT_EQ(SettingsBlock("Badger"), expected) << "only the active stage changed";
    EXPECT_TRUE(Control<COptionUI>(L"DPI_select_check_2")->IsSelected());
    EXPECT_FALSE(Control<COptionUI>(L"DPI_select_check_0")->IsSelected());

    // Stage 3 switched off, then on again from its row: its own switch byte moves, nothing else.
    const size_t enabled = kStageBase + 3 * kStageSize;
    ASSERT_NE(expected[enabled], 0) << "the device's stage 3 is on";
    ASSERT_TRUE(driver.Click(L"DPI_enable_check_3"));
    EXPECT_FALSE(Control(L"DPI_layout_3")->IsEnabled());
    expected[enabled] = 0;
    EXPECT_EQ(SettingsBlock("Badger"), expected);
    ASSERT_TRUE(driver.Click(L"DPI_enable_check_3"));
    EXPECT_TRUE(Control(L"DPI_layout_3")->IsEnabled());
    expected[enabled] = block[enabled];
    EXPECT_EQ(SettingsBlock("Badger"), expected);
}

// The polling-rate and lift-off lists opened from their buttons: a row picked in one is the
// button's text, the list closes and the value reaches the mouse.
TEST_F(MainWindowOptionsThreads, ARateOrLiftOffPickedFromItsListIsShownAndWritten) {
    CQuandrelMouseDevice* mouse = ConnectBadger();
    ASSERT_NE(mouse, nullptr);
    mouse->SwitchFunctionTab(FUNCTION_TAB_OTHER);  // the performance page in front
    tolv::ui::UiTestDriver driver(main_->GetPaintManager());
    ASSERT_TRUE(driver.Click(L"rate_option"));
    ASSERT_TRUE(Control(L"rate_option_list_layout")->IsVisible());
    ASSERT_TRUE(driver.Click(L"rate_option_item_1"));
    EXPECT_EQ(Control(L"rate_option")->GetText(), Control(L"rate_option_item_1")->GetText());
    EXPECT_FALSE(Control(L"rate_option_list_layout")->IsVisible());
    EXPECT_EQ(mouse->GetSystemStages().ReportStageActive, 1);
    // Layout B keeps the polling-rate stage in bytes 10, 11 and 87.
    const std::vector<uint8_t> block = SettingsBlock("Badger");
    for (size_t at : {10u, 11u, 87u}) EXPECT_EQ(block[at], 1) << at;

    ASSERT_TRUE(driver.Click(L"LOD_option"));
    ASSERT_TRUE(Control(L"LOD_option_list_layout")->IsVisible());
    ASSERT_TRUE(driver.Click(L"LOD_option_item_2"));
    EXPECT_EQ(Control(L"LOD_option")->GetText(), Control(L"LOD_option_item_2")->GetText());
    EXPECT_FALSE(Control(L"LOD_option_list_layout")->IsVisible());
    EXPECT_EQ(mouse->GetSystemStages().Lod, 2);
}

TEST_F(MainWindowOptionsThreads, DpiStagesBeyondTheBlockAreRefused) {
    CQuandrelMouseDevice* mouse = ConnectBadger();
    ASSERT_NE(mouse, nullptr);
    const std::vector<DpiStage> before = mouse->GetDpiStages();
    const size_t writes = BlockWrites("Badger");
    for (const wchar_t* name : {L"DPI_edit_7", L"DPI_edit_-1", L"DPI_edit_99999"}) {
        Send(AddToPage<CEditUI>(*mouse, name), L"killfocus");
    }
    Send(AddToPage<COptionUI>(*mouse, L"DPI_select_check_12"), L"selectchanged");
    EXPECT_EQ(mouse->GetDpiStages().size(), before.size());
    EXPECT_EQ(BlockWrites("Badger"), writes);

    // A stage the block holds: the typed DPI becomes the stage's index.
    auto* edit = Control<CEditUI>(L"DPI_edit_2");
    edit->SetText(L"1600");
    Send(edit, L"killfocus");
    const int index = StageIndexOfDpi(mouse->DpiScale(), 1600);
    EXPECT_EQ(mouse->GetDpiStages()[2].dpiX, index);
    EXPECT_EQ(ReadLe16(SettingsBlock("Badger"), kStageBase + 2 * kStageSize + 2), index);
}

TEST_F(MainWindowOptionsThreads, TypedNumbersAreBoundedWhenTheEditIsLeft) {
    CQuandrelMouseDevice* mouse = ConnectBadger();
    ASSERT_NE(mouse, nullptr);
    auto* mirelEdit = AddToPage<CEditUI>(*mouse, L"mirel_DPI_edit_0");
    auto* mirelSlider = AddToPage<CSliderUI>(*mouse, L"mirel_DPI_slider_0");
    mirelSlider->SetMaxValue(10000);
    struct Case {
        const wchar_t* typed;
        const wchar_t* shown;
    };
    for (const Case c : {Case{L"7000", L"6500"}, Case{L"50", L"200"}, Case{L"abc", L"200"},
                         Case{L"99999999999999999999", L"6500"}, Case{L"1234", L"1234"}}) {
        mirelEdit->SetText(c.typed);
        Send(mirelEdit, L"killfocus");
        EXPECT_EQ(mirelEdit->GetText(), c.shown) << c.typed;
        EXPECT_EQ(std::to_wstring(mirelSlider->GetValue()), c.shown) << c.typed;
    }
    // Dragging the mirrored slider shows its value in the edit at once.
    mirelSlider->SetValue(3200);
    Send(mirelSlider, L"movevaluechanged");
    EXPECT_EQ(mirelEdit->GetText(), L"3200");

    auto* delay = Control<CEditUI>(L"macro_fixed_time_edit");
    ASSERT_NE(delay, nullptr);
    for (const Case c : {Case{L"", L"10"}, Case{L"5", L"10"}, Case{L"65535", L"65535"}, Case{L"70000", L"65535"},
                         Case{L"-3", L"10"}, Case{L"250", L"250"}}) {
        delay->SetText(c.typed);
        Send(delay, L"killfocus");
        EXPECT_EQ(delay->GetText(), c.shown) << c.typed;
    }
}

TEST_F(MainWindowOptionsThreads, AMacroNameWithAForbiddenCharacterIsPutBack) {
    CQuandrelMouseDevice* mouse = ConnectBadger();
    ASSERT_NE(mouse, nullptr);
    auto* edit = AddToPage<CEditUI>(*mouse, L"macro_name_edit");
    CControlUI* layer = Find(L"msg_bos_layout");
    ASSERT_NE(layer, nullptr);
    for (const wchar_t* accepted : {L"fire-2", L"burst.v2", L"长按"}) {
        edit->SetText(accepted);
        Send(edit, L"textchanged");
        EXPECT_FALSE(layer->IsVisible()) << accepted;
    }
    for (const wchar_t* refused : {L"a/b", L"a b", L"x*", L"q=1", L"\"quoted\""}) {
        layer->SetVisible(false);
        edit->SetText(refused);
        Send(edit, L"textchanged");
        EXPECT_TRUE(layer->IsVisible()) << refused;
        EXPECT_EQ(Find(L"MessageText")->GetText(), tolv::ui::CResourceManager::GetInstance().GetText(L"message_text_31"));
    }
}

TEST_F(MainWindowOptionsThreads, OnlyTheLastProfileChoiceWithinTheDelayIsApplied) {
    ASSERT_NE(ConnectBadger(), nullptr);
    auto* combo = AddToPage<tolv::ui::CComboUI>(*main_->GetCurrentDevice(), L"device_profile_combo");
    Send(combo, L"itemselect");
    tolv::AdvanceTimers(clock_, PROFILE_APPLY_DELAY_MS - 100);
    Send(combo, L"itemselect");
    tolv::AdvanceTimers(clock_, PROFILE_APPLY_DELAY_MS - 1);
    EXPECT_EQ(Main().profilesApplied, 0);
    tolv::AdvanceTimers(clock_, 1);
    EXPECT_EQ(Main().profilesApplied, 1);
    tolv::AdvanceTimers(clock_, PROFILE_APPLY_DELAY_MS * 3);
    EXPECT_EQ(Main().profilesApplied, 1);
}

TEST_F(MainWindowOptionsThreads, TheFunctionComboSwitchesThePageAndAppliesTheKey) {
    ASSERT_NE(ConnectBadger(), nullptr);
    Send(Control(L"keyset_function_combo"), L"itemselect");
    EXPECT_EQ(Main().functionCombos, 1);
    EXPECT_EQ(Main().keyFunctionsApplied, 1);
}

TEST_F(MainWindowOptionsThreads, LeftAndRightChangePlacesOnlyWhenTheMacrosFit) {
    CQuandrelMouseDevice* mouse = ConnectBadger();
    ASSERT_NE(mouse, nullptr);
    const std::vector<KeyEntry> keys = mouse->GetKeyTable();
    ASSERT_GE(keys.size(), 2u);
    auto* check = Control<COptionUI>(L"left_right_key_exchange_checkbox");
    Main().macrosFit = false;
    check->Selected(!check->IsSelected());
    EXPECT_EQ(mouse->GetKeyTable()[0].current.param1, keys[0].current.param1);
    EXPECT_EQ(Main().macroWrites, 0);

    Main().macrosFit = true;
    check->Selected(!check->IsSelected());
    EXPECT_EQ(mouse->GetKeyTable()[0].current.param1, keys[1].current.param1);
    EXPECT_EQ(mouse->GetKeyTable()[1].current.param1, keys[0].current.param1);
    EXPECT_EQ(Main().macroWrites, 1);
}

// Turning the wheel anywhere over the main window closes an open option list of the mouse.
TEST_F(MainWindowOptionsThreads, TheWheelClosesAnOpenOptionListOfTheMouse) {
    CQuandrelMouseDevice* mouse = ConnectBadger();
    ASSERT_NE(mouse, nullptr);
    mouse->SwitchFunctionTab(FUNCTION_TAB_OTHER);
    tolv::ui::UiTestDriver driver(main_->GetPaintManager());
    ASSERT_TRUE(driver.Click(L"rate_option"));
    ASSERT_TRUE(Control(L"rate_option_list_layout")->IsVisible());
    main_->SendMessage(tolv::WM_MOUSEWHEEL, 0, 0);
    EXPECT_FALSE(Control(L"rate_option_list_layout")->IsVisible());
}

}  // namespace

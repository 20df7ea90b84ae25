// The main window's windows and events against a simulated mouse on the capture thread: the
// update list and firmware information, the automatic update offer, a DPI stage's colour from
// the palette, game events and the audio spectrum feed.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>

#include "app/color_select_window.h"
#include "app/main_window.h"
#include "app/update_window.h"
#include "catalogue/catalogue_tables.h"
#include "catalogue/device_option.h"
#include "core/quandrel_usb_device.h"
#include "devices/mouse/quandrel_mouse_device.h"
#include "panels/about_control.h"
#include "panels/light_control.h"
#include "platform/base/clock.h"
#include "platform/hid/hid.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/registered_messages.h"
#include "platform/winmsg/timers.h"
#include "sim/command_firmware.h"
#include "sim/device_file.h"
#include "sim/keyboard_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/sim_bus.h"
#include "tests/app/sim_main_window_fixture.h"
#include "tests/app/modal_script.h"

namespace {

constexpr int kFinch = 7;  // a wired mouse whose firmware 0x100 is below its update threshold

class ShellDevicesThreads : public SimMainWindowFixture<CMainWnd> {
protected:
    void SetUp() override {
        SimMainWindowFixture::SetUp();
        if (HasFatalFailure()) return;
        // The bar selects the new entry, and the selection offers the Finch's update in its
        // modal window: the user closes it.
        CloseTheUpdateOffer();
        Plug("Finch");
        offerDeadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!offerClosed_ && std::chrono::steady_clock::now() < offerDeadline_) {
            tolv::WaitMessage(25);
            tolv::PumpMessages();
        }
        ASSERT_TRUE(offerClosed_) << "the update offer never opened";
        ASSERT_NE(Current(), nullptr);
        ASSERT_EQ(Current()->GetModelIndex(), kFinch);
        tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);  // the device is read
        // The automatic update offer would open its window when later steps move the clock.
        tolv::KillTimer(main_->GetHWND(), TIMER_ID_FIRMWARE_CHECK);
    }
    CQuandrelMouseDevice* Current() { return dynamic_cast<CQuandrelMouseDevice*>(main_->GetCurrentDevice()); }
    // A step that closes the update window once it is open. The window opens inside a
    // message of the capture thread, so until then each step waits for the next message and
    // queues itself again behind it: the modal loop then takes it.
    void CloseTheUpdateOffer() {
        script_.Then([this] {
            if (auto* update = ModalScript::Find<CUpdateWnd>(L"UpdateWnd")) {
                if (!tolv::ui::UiTestDriver(update->GetPaintManager()).Click(L"update_closebtn")) {
                    ADD_FAILURE() << "update_closebtn cannot be clicked";
                    update->Close(0);
                }
                offerClosed_ = true;
                return;
            }
            if (std::chrono::steady_clock::now() > offerDeadline_) return;
            tolv::WaitMessage(25);
            CloseTheUpdateOffer();
        });
    }

    ModalScript script_;
    bool offerClosed_ = false;
    std::chrono::steady_clock::time_point offerDeadline_;
};

}  // namespace

TEST_F(ShellDevicesThreads, UpdateListFirmwareInformationAndTheUpdateOffer) {
    main_->BuildUpdateInfoList();
    const auto& list = main_->GetUpdateInfoList();
    ASSERT_EQ(list.size(), UpdateInfoTable.size());
    EXPECT_EQ(list[kFinch].Version, 0x100);
    EXPECT_EQ(list[kFinch].NameTextKey, UpdateInfoTable[kFinch].NameTextKey);
    EXPECT_EQ(list[kFinch + 1].Version, 0);

    Current()->SwitchFunctionTab(FUNCTION_TAB_ABOUT);  // where the panel shows
    main_->ShowFirmwareInfo(kFinch);
    CAboutControlUI* about = Current()->GetAboutControlItem();
    ASSERT_NE(about, nullptr);
    auto* firmware = main_->GetPaintManager().FindSubControlByName(about, L"about_firmware_version");
    auto* dongle = main_->GetPaintManager().FindSubControlByName(about, L"about_dongle_version");
    auto* software = main_->GetPaintManager().FindSubControlByName(about, L"about_current_version");
    ASSERT_TRUE(firmware && dongle && software);
    EXPECT_TRUE(firmware->IsVisible());  // by cable: the firmware line, not the receiver's
    EXPECT_FALSE(dongle->IsVisible());
    // The same number in all three lines.
    EXPECT_NE(firmware->GetText().find(L"256"), std::wstring::npos);
    EXPECT_NE(dongle->GetText().find(L"256"), std::wstring::npos);
    EXPECT_NE(software->GetText().find(L"256"), std::wstring::npos);

    // The device side is below its threshold, the receiver side has no version: one window.
    int windows = 0;
    script_.Then([&] {
        auto* update = ModalScript::Find<CUpdateWnd>(L"UpdateWnd");
        ASSERT_NE(update, nullptr);
        ++windows;
        EXPECT_EQ(update->GetSide(), UPDATE_SIDE_DEVICE);
        EXPECT_EQ(update->GetModelIndex(), kFinch);
        // The window switched the I/O off: it comes back on when the window has closed.
        Current()->GetCommandChannel().SetIoEnabled(false);
        tolv::ui::UiTestDriver(update->GetPaintManager()).Click(L"update_closebtn");
    });
    EXPECT_EQ(main_->CheckFirmwareUpdate(), 1);
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(Current()->GetCommandChannel().IsIoEnabled());
}

TEST_F(ShellDevicesThreads, AStageColourFromThePaletteGrowsTheStageListAndReachesTheProfile) {
    CQuandrelMouseDevice* mouse = Current();
    std::vector<DpiStage> stages = mouse->GetDpiStages();
    stages.resize(4);
    mouse->SetDpiStages(stages);
    script_.Then([&] {
        auto* palette = ModalScript::Find<CColorSelectWnd>(L"ColorSelectWnd");
        ASSERT_NE(palette, nullptr);
        EXPECT_FALSE(palette->GetPaintManager().FindControl(L"7color_layout")->IsVisible());
        tolv::ui::CControlUI* red = palette->GetPaintManager().FindControl(L"color_edit_r");
        red->SetText(L"300");  // beyond a byte: taken as 255
        palette->GetPaintManager().SendNotify(red, L"killfocus");
        EXPECT_EQ(red->GetText(), L"255");
        tolv::ui::CControlUI* green = palette->GetPaintManager().FindControl(L"color_edit_g");
        green->SetText(L"");
        palette->GetPaintManager().SendNotify(green, L"killfocus");
        tolv::ui::CControlUI* blue = palette->GetPaintManager().FindControl(L"color_edit_b");
        blue->SetText(L"16");
        palette->GetPaintManager().SendNotify(blue, L"killfocus");
        if (!tolv::ui::UiTestDriver(palette->GetPaintManager()).Click(L"okbtn")) {
            ADD_FAILURE() << "okbtn cannot be clicked";
            palette->Close(0);
        }
    });
    main_->OpenColorWindow(5);
    stages = mouse->GetDpiStages();
    ASSERT_EQ(stages.size(), 6u);
    EXPECT_EQ(stages[5].red, 255);
    EXPECT_EQ(stages[5].green, 0);
    EXPECT_EQ(stages[5].blue, 16);
    EXPECT_EQ(stages[4].red | stages[4].green | stages[4].blue | stages[4].dpiX, 0);
    EXPECT_EQ(mouse->GetDpiStageColor(5), 0xFFFF0010u);
    // A stage beyond the settings block opens nothing.
    main_->OpenColorWindow(200);
    main_->OpenColorWindow(-1);
    EXPECT_TRUE(script_.Done());
}

TEST_F(ShellDevicesThreads, GameEventsShowTheirModeForFiveSecondsAfterTheLast) {
    CQuandrelMouseDevice* mouse = Current();
    LightInfo record = mouse->GetLightParameters();
    record.mode = 2;
    record.oldMode = 0;
    const auto words = record.ToWords();
    mouse->SetLightParameters(words[0], words[1], words[2], words[3]);
    mouse->SetLightSyncEnabled(1);

    main_->SendMessage(HookAndGameMessageIds()[19], 0, 3);  // "Game_Start"
    EXPECT_EQ(mouse->GetLightParameters().mode, 3);
    EXPECT_EQ(mouse->GetLightParameters().oldMode, 1);  // none kept: back to mode 1
    EXPECT_EQ(mouse->IsLightSyncEnabled(), 0);
    tolv::AdvanceTimers(clock_, 4000);
    main_->SendMessage(HookAndGameMessageIds()[21], 1, 4);  // "Game_Kill"
    EXPECT_EQ(mouse->GetLightParameters().mode, 4);
    // A mode the page does not offer and an unknown kind change nothing, but the restore waits.
    main_->SendMessage(HookAndGameMessageIds()[20], 1, 250);
    main_->SendMessage(HookAndGameMessageIds()[22], 3, 2);
    EXPECT_EQ(mouse->GetLightParameters().mode, 4);
    tolv::AdvanceTimers(clock_, GAME_LIGHT_RESTORE_MS - 1);
    EXPECT_EQ(mouse->GetLightParameters().mode, 4);
    tolv::AdvanceTimers(clock_, 1);
    EXPECT_EQ(mouse->GetLightParameters().mode, 1);
    EXPECT_EQ(mouse->IsLightSyncEnabled(), 0);  // the synchronisation stays off
}

TEST_F(ShellDevicesThreads, SpectrumBandsAverageTheDifferencesOfEachGroupOfFive) {
    size_t mouseRows = 0;
    for (size_t i = 0; i < main_->GetSlotTables()->SlotCount(); ++i) {
        const int kind = main_->GetSlotTables()->Slot(i).DeviceKind;
        if (kind == DEVICE_KIND_MOUSE || kind == DEVICE_KIND_MOUSE_RECEIVER) ++mouseRows;
    }
    ASSERT_GT(mouseRows, 0u);
    auto send = [&](int32_t value) {
        std::array<int32_t, 500> spectrum;
        spectrum.fill(value);
        spectrum[0] = INT32_MIN;  // hostile: its difference still fits
        tolv::CopyDataStruct cds{COPYDATA_AUDIO_SPECTRUM, sizeof spectrum, spectrum.data()};
        main_->SendMessage(tolv::WM_COPYDATA, 0, reinterpret_cast<tolv::LParam>(&cds));
    };
    // The first spectrum: the differences are the values; each matching row averages once.
    send(400);
    uint64_t expected = 0;
    for (size_t r = 0; r < mouseRows; ++r) expected = (expected + 4 * 400) / 4;
    EXPECT_EQ(main_->GetMouseBands()[1], expected);
    EXPECT_LE(main_->GetMouseBands()[0], static_cast<uint32_t>(INT32_MAX));
    // Constant values: no difference, the bands fall by four per step.
    send(400);
    for (size_t r = 0; r < mouseRows; ++r) expected /= 4;
    EXPECT_EQ(main_->GetMouseBands()[1], expected);
}

// The mouse page end to end: the generic mouse's page built from the real skin, configured
// and driven by its device-bar entry as the main window does, against a simulated mouse on the
// cable and behind a receiver, in both block layouts. The exchanges of the connection, the
// profile filled from the device, settings written back byte for byte, and what a silent,
// unplugged or refusing mouse leaves behind. The connection starts the page's light thread, so
// the suites that connect run threads.
#include "devices/mouse/quandrel_mouse_device.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>
#include "app/window_messages.h"
#include "catalogue/catalogue_controls.h"
#include "catalogue/device_option.h"
#include "panels/device_picture.h"
#include "panels/key_function.h"
#include "panels/light_control.h"
#include "panels/panel_controls.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/event.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/list.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "platform/winmsg/timers.h"
#include "sim/command_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/sim_bus.h"
#include "tests/core/test_support.h"
#include "tests/support/scoped_env.h"
#include "tests/support/command_devices.h"
#include "tests/devices/mouse_link_fixture.h"

namespace {

using namespace mouselink;

TEST_P(MousePageThreads, ConnectionFillsTheProfileAndAChangeReachesTheBlockByteForByte) {
    const std::vector<uint8_t> device = PrepareDeviceBlock();
    // The user once gave the middle button a key on the device itself.
    const uint8_t keyA[3] = {KEYFUNC_KEYBOARD, 0, 0x04};
    state_->SetMemory(HID_CMD_WRITE_KEYS, 2 * 3, keyA);
    Connect();
    ASSERT_FALSE(HasFailure());

    // Through a receiver the device-bar entry first asks whether the mouse is there. Then the
    // identity and key tables in one batch, the profile index and the active block.
    std::vector<uint8_t> expected;
    if (Receiver()) Append(expected, HID_CMD_REACHABILITY);
    if (Receiver()) Append(expected, HID_CMD_REACHABILITY);
    Append(expected, HID_CMD_SESSION_BEGIN);
    Append(expected, HID_CMD_READ_INFO, DEVICE_INFO_SIZE, Chunk());
    Append(expected, HID_CMD_READ_DEVICE_ID);
    Append(expected, HID_CMD_READ_DEFAULT_KEYS, 11 * 3, Chunk());
    Append(expected, HID_CMD_READ_KEYS, 11 * 3, Chunk());
    Append(expected, HID_CMD_SESSION_END);
    if (Receiver()) Append(expected, HID_CMD_REACHABILITY);
    const bool batch = Receiver() && Param().layout == MouseBlockLayout::A;
    if (batch) Append(expected, HID_CMD_SESSION_BEGIN);
    Append(expected, HID_CMD_READ_BLOCK);
    Append(expected, HID_CMD_READ_BLOCK, kBlock, Chunk());
    if (batch) Append(expected, HID_CMD_SESSION_END);
    EXPECT_EQ(state_->Commands(), expected);
    EXPECT_FALSE(state_->SessionOpen());
    for (const CommandFrame& f : tolv::testsupport::SentFrames(CommandDevice())) {
        if (f.Command() == HID_CMD_READ_BLOCK && f.Length() > 1) {
            EXPECT_GE(f.Address(), 2 * kBlock) << "the block of the active profile";
        }
    }

    ASSERT_EQ(Count(WM_DEVICE_CONNECTED), 1);
    EXPECT_EQ(messages_.back().msg, WM_DEVICE_CONNECTED);
    EXPECT_EQ(messages_.back().wParam, tolv::WParam(model_.index));
    EXPECT_EQ(page_->GetDeviceProfileIndex(), 2);
    EXPECT_EQ(page_->GetDeviceInfo()[DEVICE_INFO_KEY_COUNT], 11);
    EXPECT_EQ(page_->GetDeviceIdBytes()[2], 0x7a);

    // The profile file holds what the device holds.
    const Json::Value profile = ProfileOnDisk();
    EXPECT_EQ(profile["LightInfo"]["SelectItem"].asInt(), 3);
    EXPECT_EQ(profile["LightInfo"]["Light"].asInt(), 3);
    EXPECT_EQ(profile["LightInfo"]["Speed"].asInt(), 1);
    EXPECT_EQ(profile["LightInfo"]["MultiColor"].asInt(), 0);
    EXPECT_EQ(profile["LightInfo"]["Green"].asInt(), 20);
    EXPECT_EQ(profile["DPIStages"]["StageActive"].asInt(), 2);
    EXPECT_EQ(profile["DPIStages"]["StageDPIs"][3]["StageColorR"].asInt(), 9);
    EXPECT_EQ(profile["DPIStages"]["StageDPIs"][1]["StageDPIX"].asInt(), 16);
    EXPECT_EQ(profile["ReportStages"]["StageActive"].asInt(), 2);
    EXPECT_EQ(profile["SystemStages"]["Lod"].asInt(), 2);
    EXPECT_EQ(profile["SystemStages"]["Sleep"].asInt(), 5);
    EXPECT_EQ(profile["SystemStages"]["Stabilization"].asInt(), 3);
    EXPECT_EQ(profile["KeyList"][2]["Assignment"].asInt(), EncodeAssignment({0, KEYFUNC_KEYBOARD, 0, 0x04, 0}));
    EXPECT_EQ(profile["KeyList"][0]["Assignment"].asInt(), EncodeAssignment({0, KEYFUNC_MOUSE_BUTTON, 1, 0, 0}));
    EXPECT_EQ(page_->GetMouseLightState().brightness, 3);
    // The lighting panel shows it.
    auto* panel = dynamic_cast<CLightControlUI*>(Pm().FindSubControlByName(page_, L"LightControlItem"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetLightMode(), 3);

    // A DPI stage, the polling rate and the lift-off distance change on the settings page.
    ChangeSettings();
    state_->ClearRecords();
    messages_.clear();
    ASSERT_EQ(page_->WriteSettings(0, 0, 1, 0, 0, 0), 1);
    EXPECT_EQ(state_->Commands(), WriteSequence());
    for (const auto& w : state_->Writes()) EXPECT_TRUE(w.insideSession);
    EXPECT_FALSE(state_->SessionOpen());
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].msg, WM_DEVICE_SETTINGS_WRITTEN);
    EXPECT_EQ(messages_[0].wParam, 1u);

    // Block 0 is the block read, byte 0 still naming the active profile, with the three changes.
    std::vector<uint8_t> want = device;
    want[9] = 0;
    want[10] = want[11] = 1;
    want[14 + 9 + 2] = 0x40, want[14 + 9 + 3] = 0x01, want[14 + 9 + 4] = 0x50, want[14 + 9 + 5] = 0x01;
    if (Param().layout == MouseBlockLayout::A) {
        want[13] = 3;  // layout B keeps the device's lift-off byte
        want[96] = 1;
        want[91] = 3;
        std::fill(want.begin() + MOUSE_IMAGE_A_SIZE, want.end(), 0);
    } else {
        want[87] = 1;
        std::fill(want.begin() + MOUSE_IMAGE_B_SIZE, want.end(), 0);
    }
    EXPECT_EQ(DeviceBlock(0), want);
    EXPECT_EQ(DeviceBlock(0)[0], 2);
}

// With the device's block in the music mode the page streams its LED words to the mouse from
// the device bar's frame timer: every 10 ms by cable, for the keys the mouse reports, and every
// 50 ms through a receiver, for the page's LEDs. The mode draws nothing of its own, so the
// frames carry the words written to the page.
TEST_P(MousePageThreads, TheMusicModeStreamsFramesAtTheLinksPeriod) {
    std::vector<uint8_t> block = PrepareDeviceBlock();
    block[1] = MOUSE_LIGHT_MUSIC;
    state_->SetMemory(HID_CMD_WRITE_BLOCK, 2 * kBlock, block);
    Connect();
    ASSERT_EQ(page_->GetLightParameters().mode, MOUSE_LIGHT_MUSIC);
    ASSERT_EQ(page_->GetMouseLightState().mode, MOUSE_LIGHT_MUSIC);
    // An audio mode without an effect: the light thread leaves the words the test sets.
    page_->SetAudioLightInfo(2, 0, 1);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 15; ++i) {
        const uint8_t r = uint8_t(10 * i), g = uint8_t(255 - i), b = uint8_t(i);
        page_->SetLedColor(i, MakeLedWord(r, g, b, 0x80));
        for (uint8_t c : {r, g, b}) expected.push_back(ScaleByte(c, 0x80));
    }
    expected.resize(3 * (Receiver() ? 15 : 11));  // the page's LEDs, or the mouse's key count

    // To the tick of a frame.
    state_->ClearRecords();
    for (int ms = 0; ms < 1000 && state_->LightFrames() == 0; ++ms) tolv::AdvanceTimers(clock_, 1);
    ASSERT_EQ(state_->LightFrames(), 1u);
    state_->ClearRecords();
    const uint32_t period = Receiver() ? LIGHT_FRAME_RECEIVER_MS : LIGHT_FRAME_WIRED_MS;
    for (uint32_t i = 1; i <= 10; ++i) {
        tolv::AdvanceTimers(clock_, period - 1);
        ASSERT_EQ(state_->LightFrames(), i - 1);
        tolv::AdvanceTimers(clock_, 1);
        ASSERT_EQ(state_->LightFrames(), i);
    }
    const auto frames = state_->LightFrameRecords();
    ASSERT_EQ(frames.size(), 10u);
    for (const auto& frame : frames) EXPECT_EQ(frame, expected);
}

INSTANTIATE_TEST_SUITE_P(Links, MousePageThreads,
                         testing::Values(PageCase{MouseBlockLayout::A, Link::Wired},
                                         PageCase{MouseBlockLayout::A, Link::Receiver},
                                         PageCase{MouseBlockLayout::B, Link::Wired},
                                         PageCase{MouseBlockLayout::B, Link::Receiver}),
                         CaseName);

// ---- failures ----

TEST_P(MouseFailureThreads, ErrorStatusesOfTheWrite) {
    struct Case {
        const char* name;
        uint8_t command;
        uint8_t status;
        int result;
        bool blockSent;
    };
    const Case cases[] = {
        {"block refused", HID_CMD_WRITE_BLOCK, HID_STATUS_ERROR_FF, HID_ERR_STATUS_FF, true},
        {"address refused", HID_CMD_WRITE_BLOCK, HID_STATUS_ERROR_FE, HID_ERR_STATUS_FE, true},
        {"batch refused", HID_CMD_SESSION_BEGIN, HID_STATUS_ERROR_FF, HID_ERR_STATUS_FF, false},
        {"batch refused, address", HID_CMD_SESSION_BEGIN, HID_STATUS_ERROR_FE, HID_ERR_STATUS_FE, false},
        {"end refused", HID_CMD_SESSION_END, HID_STATUS_ERROR_FE, HID_ERR_STATUS_FE, true},
    };
    Ready();
    ASSERT_FALSE(HasFailure());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        state_->ClearRecords();
        state_->SetFault(c.command, {.status = c.status});
        const int result = page_->WriteSettings(0, 0, 1, 0, 0, 0);
        state_->ClearFaults();
        EXPECT_EQ(result, c.result);
        ExpectNothingTaken(result);
        const auto commands = state_->Commands();
        EXPECT_EQ(std::count(commands.begin(), commands.end(), HID_CMD_WRITE_BLOCK) > 0, c.blockSent);
        // The batch is ended, even one the device said it refused.
        EXPECT_EQ(std::count(commands.begin(), commands.end(), HID_CMD_SESSION_END), 1);
        EXPECT_EQ(commands.back(), HID_CMD_SESSION_END);
    }
    // The mouse answers again: the same write goes through.
    state_->ClearRecords();
    EXPECT_EQ(page_->WriteSettings(0, 0, 1, 0, 0, 0), 1);
    EXPECT_EQ(Count(WM_DEVICE_SETTINGS_WRITTEN), 1);
}

TEST_P(MouseFailureThreads, AProfileThatWasNotSavedIsNotWrittenAndShowsNoTip) {
    Ready();
    ASSERT_FALSE(HasFailure());
    // A folder stands where the profile file goes: it cannot be written.
    fs::remove(ProfileFile());
    ASSERT_TRUE(fs::create_directory(ProfileFile()));
    EXPECT_FALSE(page_->SaveProfile());
    EXPECT_EQ(page_->CommitSettings(1920, 1080), 0);
    EXPECT_EQ(Count(WM_DEVICE_SETTINGS_WRITTEN), 0);
    EXPECT_TRUE(state_->Commands().empty()) << "the device is not written either";
    EXPECT_EQ(DeviceBlock(0), blockBefore_);

    fs::remove(ProfileFile());
    EXPECT_TRUE(page_->SaveProfile());
    EXPECT_EQ(page_->CommitSettings(1920, 1080), 1);
    EXPECT_EQ(Count(WM_DEVICE_SETTINGS_WRITTEN), 1);
    EXPECT_EQ(state_->Commands(), WriteSequence());
}

TEST_P(MouseFailureThreads, ARefreshTheDeviceRefusesChangesNothing) {
    Ready();
    ASSERT_FALSE(HasFailure());
    const std::vector<DpiStage> stages = page_->GetDpiStages();
    const auto light = page_->GetMouseLightState();
    state_->SetFault(HID_CMD_READ_BLOCK, {.status = HID_STATUS_ERROR_FF});
    uint8_t index = 0xEE;
    EXPECT_EQ(page_->ReadProfileSettings(&index, 10), 0);
    EXPECT_EQ(index, 0xEE);
    ExpectNothingTaken(0);
    EXPECT_EQ(int(page_->GetDpiStages()[1].dpiX), int(stages[1].dpiX));
    EXPECT_EQ(page_->GetMouseLightState().brightness, light.brightness);
    // Through the receiver, layout A reads in a batch: it is ended all the same.
    const auto commands = state_->Commands();
    const bool batch = Receiver() && Param().layout == MouseBlockLayout::A;
    EXPECT_EQ(std::count(commands.begin(), commands.end(), HID_CMD_SESSION_END), batch ? 1 : 0);
}

TEST_P(MouseFailureThreads, AnIdentityReadTheDeviceRefusesKeepsTheKeyTables) {
    Ready();
    ASSERT_FALSE(HasFailure());
    const auto factory = page_->GetFactoryKeyBlock();
    const auto map = page_->GetKeyPositionMap();
    // The device's tables changed, but it refuses to give its current one.
    const uint8_t swapped[6] = {KEYFUNC_MOUSE_BUTTON, 2, 0, KEYFUNC_MOUSE_BUTTON, 1, 0};
    state_->SetMemory(HID_CMD_READ_DEFAULT_KEYS, 0, swapped);
    state_->SetFault(HID_CMD_READ_KEYS, {.status = HID_STATUS_ERROR_FE});
    EXPECT_EQ(page_->ReadDeviceIdentity(0), 0);
    EXPECT_EQ(page_->GetFactoryKeyBlock(), factory);
    EXPECT_EQ(page_->GetKeyPositionMap(), map);
    EXPECT_FALSE(state_->SessionOpen());
    const auto commands = state_->Commands();
    EXPECT_EQ(commands.back(), HID_CMD_SESSION_END);
}

INSTANTIATE_TEST_SUITE_P(Links, MouseFailureThreads,
                         testing::Values(PageCase{MouseBlockLayout::A, Link::Wired},
                                         PageCase{MouseBlockLayout::A, Link::Receiver},
                                         PageCase{MouseBlockLayout::B, Link::Wired}),
                         CaseName);


// A silent mouse lets every exchange wait out its time-outs: one link only.
TEST_F(MouseWiredFailureThreads, ASilentMouseTakesNothingAndIsLeftOutsideAnyBatch) {
    Ready();
    ASSERT_FALSE(HasFailure());
    // The mouse takes every report, but no answer comes back.
    mouse_->SetFaults({.noAnswer = true});
    const int result = page_->WriteSettings(0, 0, 1, 0, 0, 0);
    mouse_->SetFaults({});
    EXPECT_EQ(result, HID_NOT_SENT);
    ExpectNothingTaken(result);
    const auto commands = state_->Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), HID_CMD_WRITE_BLOCK), 0);
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(commands.back(), HID_CMD_SESSION_END) << "a batch the mouse may have begun is ended";
    EXPECT_EQ(DeviceBlock(0), blockBefore_);
}

TEST_F(MouseWiredFailureThreads, AWriteBeforeAnyReadIsRefused) {
    CUsbHidComm& comm = page_->GetCommandChannel();
    ASSERT_TRUE(tolv::testsupport::OpenCommandLink(comm, comm.WiredInterface(), *mouse_, LINK_MODE_WIRED));
    EXPECT_EQ(page_->WriteSettings(0, 0, 1, 0, 0, 0), 0);
    EXPECT_TRUE(state_->Commands().empty()) << "the device's unknown bytes are never replaced by zeros";
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MouseWiredFailureThreads, AClosedChannelReportsNoSuccess) {
    Ready();
    ASSERT_FALSE(HasFailure());
    Disconnect();
    ExpectEveryOperationRefused();
}

class MouseUnplugThreads : public MouseWiredFailureThreads {
protected:
    bool UnplugWrapper() const override { return true; }
};

TEST_F(MouseUnplugThreads, UnpluggedMidWrite) {
    Ready();
    ASSERT_FALSE(HasFailure());
    // The cable comes out as the second chunk of the block arrives.
    unplugger_->Arm(2);
    const int result = page_->WriteSettings(0, 0, 1, 0, 0, 0);
    EXPECT_EQ(result, HID_ERR_WRITE);
    ExpectNothingTaken(result);
    EXPECT_FALSE(mouse_->Plugged());

    // Plugged in again, the page connects anew and writes again.
    Disconnect();
    std::string error;
    ASSERT_TRUE(bus_.Plug("mouse", error)) << error;
    messages_.clear();
    Connect();
    EXPECT_EQ(Count(WM_DEVICE_CONNECTED), 1);
    EXPECT_EQ(page_->WriteSettings(0, 0, 1, 0, 0, 0), 1);
    EXPECT_EQ(Count(WM_DEVICE_SETTINGS_WRITTEN), 1);
    EXPECT_FALSE(state_->SessionOpen());
}

TEST_F(MouseReceiverFailureThreads, AMouseOutOfReachTakesNothing) {
    Ready();
    ASSERT_FALSE(HasFailure());
    receiver_->SetReachable(false);
    ExpectEveryOperationRefused();
    EXPECT_FALSE(page_->IsWirelessOnline());
    // Each operation asked the receiver once and sent nothing further.
    const auto frames = tolv::testsupport::SentFrames(*dongle_);
    ASSERT_EQ(frames.size(), 4u);
    for (const CommandFrame& f : frames) EXPECT_EQ(f.Command(), HID_CMD_REACHABILITY);

    receiver_->SetReachable(true);
    EXPECT_TRUE(page_->IsWirelessOnline());
    EXPECT_EQ(page_->WriteSettings(0, 0, 1, 0, 0, 0), 1);
    EXPECT_EQ(Count(WM_DEVICE_SETTINGS_WRITTEN), 1);
}

// ---- the page, its name lists and what it takes from the device ----

TEST_F(MouseWiredPageThreads, PageBindsItsPictureAndItsLightingPanel) {
    const auto& keys = page_->GetKeyButtons();
    ASSERT_EQ(keys.size(), 11u);
    for (size_t i = 0; i < keys.size(); ++i) {
        ASSERT_NE(keys[i], nullptr) << i;
        EXPECT_EQ(keys[i]->GetName(), L"key_" + std::to_wstring(i));
    }
    const auto& leds = page_->GetLedButtons();
    ASSERT_EQ(leds.size(), 15u);
    for (size_t i = 0; i < leds.size(); ++i) {
        ASSERT_NE(leds[i], nullptr) << i;
        EXPECT_EQ(leds[i]->GetLightColor(), 0xFFFFFFu);
        EXPECT_EQ(leds[i]->GetLightBrightness(), 255);
        EXPECT_TRUE(leds[i]->IsLightShown());
    }
    EXPECT_EQ(page_->GetLogoButton(), leds[14]);
    ASSERT_NE(page_->GetSelectPanel(), nullptr);
    EXPECT_EQ(page_->GetSelectPanel()->GetName(), L"mouse_device_key_light");

    CLightControlUI* panel = page_->GetLightControlItem();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->GetDeviceKind(), CLightControlUI::kKindMouse);
    auto* modes = dynamic_cast<CComboUI*>(Pm().FindSubControlByName(panel, L"light_combo_modeSelect"));
    ASSERT_NE(modes, nullptr);
    EXPECT_EQ(modes->GetCount(), 12);

    // The lighting tab shows function page 6 and hides the hint.
    auto* functions = dynamic_cast<CTabLayoutUI*>(Pm().FindSubControlByName(page_, L"device_function_switch"));
    ASSERT_NE(functions, nullptr);
    functions->SelectItem(0);
    EXPECT_EQ(page_->SwitchFunctionTab(FUNCTION_TAB_LIGHTING), 1);
    EXPECT_EQ(functions->GetCurSel(), 6);
    EXPECT_EQ(functions->GetItemAt(6), panel);
    EXPECT_FALSE(Pm().FindSubControlByName(page_, L"device_tishi_info")->IsVisible());

    // A page without a skin file has no picture.
    CQuandrelMouseDevice bare;
    bare.SetKeyCount(11);
    bare.SetLedCount(15);
    bare.InitDevicePage();
    EXPECT_EQ(bare.GetKeyCount(), 0);
    EXPECT_EQ(bare.GetLedCount(), 0);
    EXPECT_TRUE(bare.GetKeyButtons().empty());
}

TEST_F(MouseWiredPageThreads, ButtonsAreBoundByNameUserDataAndToolTip) {
    auto build = [&](const std::wstring& inside) {
        auto* pages = dynamic_cast<CContainerUI*>(Pm().FindControl(L"device_switch"));
        CDialogBuilder builder;
        auto* page = dynamic_cast<CQuandrelMouseDevice*>(
            builder.Create(L"<QuandrelMouseDevice>" + inside + L"</QuandrelMouseDevice>", nullptr, window_.get(), &Pm(), pages));
        EXPECT_NE(page, nullptr);
        page->SetPageSkinFile(L"inline");
        page->SetKeyCount(11);
        page->SetLedCount(15);
        page->InitDevicePage();
        return page;
    };
    CQuandrelMouseDevice* page = build(
        L"<TabLayout name=\"mouse_device_seting_layout\">"
        L"<SelectPanel name=\"first\"><DeviceKeyButton name=\"key_3\" userdata=\"light_5\"/>"
        L"<DeviceKeyButton name=\"light_0_7\"/><DeviceKeyButton name=\"KEY_1\" tooltip=\"Logo\"/>"
        L"<DeviceKeyButton name=\"key_11\" userdata=\"light_15\"/><Button name=\"key_2\"/></SelectPanel>"
        L"<SelectPanel name=\"second\"><DeviceKeyButton name=\"light_0_2\"/></SelectPanel></TabLayout>");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->GetKeyButtons()[3], nullptr);
    EXPECT_EQ(page->GetKeyButtons()[3]->GetName(), L"key_3");
    EXPECT_EQ(page->GetLedButtons()[5], page->GetKeyButtons()[3]) << "a key and an LED at once";
    EXPECT_EQ(page->GetKeyButtons()[2], nullptr) << "only key buttons";
    ASSERT_EQ(page->GetExtraLedButtons().size(), 2u) << "appended in the order found";
    EXPECT_EQ(page->GetExtraLedButtons()[0]->GetName(), L"light_0_7");
    EXPECT_EQ(page->GetExtraLedButtons()[1]->GetName(), L"light_0_2");
    EXPECT_TRUE(page->GetExtraLedButtons()[0]->IsLightShown());
    EXPECT_EQ(page->GetLogoButton(), page->GetKeyButtons()[1]);
    EXPECT_EQ(page->GetSelectPanel()->GetName(), L"first");

    // Without the settings layout the picture stays unbound.
    CQuandrelMouseDevice* plain = build(L"<SelectPanel><DeviceKeyButton name=\"key_0\"/></SelectPanel>");
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->GetSelectPanel(), nullptr);
    EXPECT_EQ(plain->GetKeyButtons()[0], nullptr);
}

TEST_F(MouseWiredPageThreads, NameListsComeFromTheDataFiles) {
    const fs::path folder = data_.Path() / "Tolv" / "mouse";
    std::ofstream(folder / "macro.config") << R"({"MacroInfo": [{"MacroName": "Reload"}, {"MacroName": "Grüße"}]})";
    std::ofstream(folder / "mirel_light.config") << R"({"LightInfo": [[], [{"LightName": "Mine"}]]})";
    page_->ReloadProfile();
    page_->LoadNameLists();
    EXPECT_EQ(page_->GetMacroNames(), (std::vector<CDuiString>{L"Reload", L"Grüße"}));
    EXPECT_EQ(page_->GetUserLightNames(), (std::vector<CDuiString>{L"Mine"}));
    ASSERT_EQ(page_->GetDefaultLightNames().size(), 12u);
    EXPECT_EQ(page_->GetDefaultLightNames()[0], L"mouse_light_wave_text");
    ASSERT_EQ(page_->GetLightModeCodes().size(), 12u);
    EXPECT_EQ(page_->GetLightModeCodes()[11], 11);

    // Macro keys that point past the macro list get their default function back.
    std::vector<KeyEntry> table = page_->GetKeyTable();
    ASSERT_GE(table.size(), 5u);
    table[3].current = {3, KEYFUNC_MACRO, 1, 0, 0};
    table[4].current = {4, KEYFUNC_MACRO_REPEAT, 2, 3, 0};
    page_->SetKeyTable(table);
    page_->FixMacroReferences();
    EXPECT_EQ(page_->GetKeyTable()[3].current.type, KEYFUNC_MACRO);
    EXPECT_TRUE(page_->GetKeyTable()[4].current.Equals(table[4].defaults));

    // Without "macro.config" there are no macros; a damaged light file keeps its names.
    fs::remove(folder / "macro.config");
    std::ofstream(folder / "mirel_light.config") << "{ damaged";
    page_->FixMacroReferences();
    EXPECT_TRUE(page_->GetMacroNames().empty());
    EXPECT_EQ(page_->GetUserLightNames(), (std::vector<CDuiString>{L"Mine"}));
    EXPECT_TRUE(page_->GetKeyTable()[3].current.Equals(table[3].defaults));
}

TEST_F(MouseWiredPageThreads, LightModesFromTheDeviceAndTheMusicReset) {
    Connect();
    EXPECT_EQ(page_->effectResets, 0);
    auto setCode = [&](uint8_t code) {
        const uint8_t bytes[1] = {code};
        state_->SetMemory(HID_CMD_WRITE_BLOCK, 2 * kBlock + 1, bytes);
        page_->RefreshFromDevice();
    };
    setCode(MOUSE_LIGHT_MUSIC);
    EXPECT_EQ(page_->GetLightParameters().mode, MOUSE_LIGHT_MUSIC);
    EXPECT_EQ(page_->effectResets, 1);
    setCode(MOUSE_LIGHT_MUSIC);
    EXPECT_EQ(page_->effectResets, 1) << "music again is no change";
    // A code the mode list does not know is taken as the mode number itself.
    setCode(200);
    EXPECT_EQ(page_->GetLightParameters().mode, 200);
    EXPECT_EQ(page_->GetMouseLightState().mode, 200);
    EXPECT_EQ(ProfileOnDisk()["LightInfo"]["SelectItem"].asInt(), 200);
    setCode(MOUSE_LIGHT_MUSIC);
    EXPECT_EQ(page_->effectResets, 2);

    // A mode of the program's own sequences goes to the device as the first mode's code.
    ::LightInfo light = page_->GetLightParameters();
    light.mode = 14;
    const auto words = light.ToWords();
    page_->SetLightParameters(words[0], words[1], words[2], words[3]);
    ASSERT_EQ(page_->WriteSettings(0, 0, 1, 0, 0, 0), 1);
    EXPECT_EQ(DeviceBlock(0)[1], page_->GetLightModeCodes()[0]);
}

TEST_F(MouseWiredPageThreads, KeysAreFoundByTheirFactoryCodes) {
    // A mouse of 15 keys: left and right exchanged in its factory table, two keys the program
    // has no code for. Its current table has a key stroke on the left button's position and a
    // macro on the middle button's.
    const uint8_t keyCount[1] = {15};
    state_->SetMemory(HID_CMD_READ_INFO, DEVICE_INFO_KEY_COUNT, keyCount);
    std::vector<uint8_t> factory;
    for (const auto& code : DefaultMouseKeyCodes) factory.insert(factory.end(), code.begin(), code.end());
    std::swap_ranges(factory.begin(), factory.begin() + 3, factory.begin() + 3);
    factory.insert(factory.end(), {0x55, 1, 1, 0x55, 2, 2});
    state_->SetMemory(HID_CMD_READ_DEFAULT_KEYS, 0, factory);
    std::vector<uint8_t> current = factory;
    current[3] = KEYFUNC_KEYBOARD, current[4] = 0, current[5] = 0x05;
    current[6] = KEYFUNC_MACRO, current[7] = 0, current[8] = 0;
    state_->SetMemory(HID_CMD_WRITE_KEYS, 0, current);
    Connect();

    EXPECT_EQ(page_->GetCommandChannel().TableLength(), 45);
    std::map<int, int> want;
    for (int i = 0; i < 15; ++i) want[i] = i < 13 ? i : KEY_POSITION_NONE;
    want[0] = 1, want[1] = 0;
    EXPECT_EQ(page_->GetKeyPositionMap(), want);
    const std::vector<KeyEntry> keys = page_->GetKeyTable();
    ASSERT_EQ(keys.size(), 11u) << "keys the profile does not have take nothing";
    EXPECT_EQ(keys[0].current.type, KEYFUNC_KEYBOARD);
    EXPECT_EQ(keys[0].current.param2, 0x05);
    EXPECT_EQ(keys[1].current.param1, 2) << "the right button where the device keeps it";
    EXPECT_EQ(keys[2].current.type, KEYFUNC_MOUSE_BUTTON) << "a macro of the device never overwrites the profile";
}

// The connection ends by showing what every key of the device does: on its button and in the
// key-info list.
TEST_F(MouseWiredPageThreads, TheConnectionShowsEachKeysFunction) {
    std::vector<uint8_t> current;
    for (const auto& code : DefaultMouseKeyCodes) current.insert(current.end(), code.begin(), code.end());
    current[3] = KEYFUNC_KEYBOARD, current[4] = 0x02, current[5] = 0x05;  // Shift+B on the right button
    state_->SetMemory(HID_CMD_WRITE_KEYS, 0, current);
    Connect();

    const auto& buttons = page_->GetKeyButtons();
    ASSERT_GE(buttons.size(), 6u);
    EXPECT_EQ(buttons[0]->GetText(), L"Left button");
    EXPECT_EQ(buttons[1]->GetUserToolTipTitle(), L"Right button");
    EXPECT_EQ(buttons[1]->GetUserToolTipText(), L"Left Shift+B");
    EXPECT_EQ(buttons[5]->GetToolTip(), L"DPI up");
    auto* list = dynamic_cast<CContainerUI*>(Pm().FindSubControlByName(page_, L"device_setkeyinfo_list"));
    ASSERT_NE(list, nullptr);
    ASSERT_GE(list->GetCount(), 2);
    auto* row = dynamic_cast<CContainerUI*>(list->GetItemAt(1));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->GetItemAt(0)->GetText(), L"Right button");
    EXPECT_EQ(row->GetItemAt(1)->GetText(), L"Left Shift+B");
}

TEST_F(MouseWiredPageThreads, PowerStatusGoesToTheMainWindowOnlyWhenRead) {
    Connect();
    page_->SetShowPower(1);
    const uint8_t status[6] = {80, 1, 0, 9, 77, 0};
    state_->SetMemory(HID_CMD_READ_STATUS, 0, status);
    messages_.clear();
    page_->PollPowerStatus();
    ASSERT_EQ(Count(WM_DEVICE_POWER_STATUS), 1);
    EXPECT_EQ(messages_.back().wParam, 77u);
    state_->SetFault(HID_CMD_READ_STATUS, {.status = HID_STATUS_ERROR_FF});
    page_->PollPowerStatus();
    EXPECT_EQ(Count(WM_DEVICE_POWER_STATUS), 1);
    state_->ClearFaults();
    page_->PausePowerPolling(1);
    page_->PollPowerStatus();
    EXPECT_EQ(Count(WM_DEVICE_POWER_STATUS), 1);
    EXPECT_FALSE(page_->IsWirelessOnline()) << "on the cable";
}

// The connection starts the light thread on the device's mode: a static red block gives red
// LED words at the first counted tick. A second connection restarts it; the page stops it as it
// goes with the window.
TEST_F(MouseWiredPageThreads, TheConnectionStartsTheLightThread) {
    tolv::DebugCapture debug;
    std::vector<uint8_t> block = PrepareDeviceBlock();  // static colour
    block[3] = 4;                                       // speed 4: a step at every counted tick
    block[6] = 200, block[7] = 0, block[8] = 0;
    state_->SetMemory(HID_CMD_WRITE_BLOCK, 2 * kBlock, block);
    EXPECT_FALSE(page_->IsLightThreadRunning());
    Connect();
    ASSERT_TRUE(page_->IsLightThreadRunning());
    ASSERT_EQ(page_->GetMouseLightState().mode, MOUSE_LIGHT_STATIC);
    // The thread takes its first tick when it begins, which the test cannot see: the clock
    // moves on until the thread has counted a tick and stepped.
    bool stepped = false;
    for (int i = 0; i < 500 && !stepped; ++i) {
        clock_.Advance(2);
        stepped = page_->staticStepped.Wait(10) == tolv::WaitResult::Signalled;
    }
    ASSERT_TRUE(stepped);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(page_->GetLedColor(i), MakeLedWord(200, 0, 0, 255)) << i;

    Disconnect();
    Connect();
    EXPECT_TRUE(page_->IsLightThreadRunning());
    EXPECT_TRUE(debug.Contains(L"线程退出：：对象处于激发状态\n"));  // the first, stopped in time
    window_.reset();  // the page goes
    const auto lines = debug.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), L"MS灯光线程设定退出"), 2) << "both threads ended";
}

TEST(MouseKeyIndexMap, FirstFactoryMatchAndNoneBeyondTheTable) {
    std::vector<uint8_t> inOrder;
    for (const auto& code : DefaultMouseKeyCodes) inOrder.insert(inOrder.end(), code.begin(), code.end());
    inOrder.resize(MOUSE_KEY_BLOCK_SIZE, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        int keyCount;
        std::map<int, int> expected;  // only the entries named
        size_t size;
    };
    std::vector<uint8_t> twice = inOrder;
    std::copy_n(inOrder.begin() + 2 * 3, 3, twice.begin() + 12 * 3);  // middle's code also at 12
    std::vector<uint8_t> missing = inOrder;
    std::fill_n(missing.begin() + 4 * 3, 3, 0);
    const std::vector<Case> cases = {
        {"in order", inOrder, 11, {{0, 0}, {10, 10}}, 11},
        {"first of two matches", twice, 13, {{2, 2}, {12, KEY_POSITION_NONE}}, 13},
        {"a key the device lacks", missing, 11, {{4, KEY_POSITION_NONE}, {5, 5}}, 11},
        {"keys beyond the factory table", inOrder, 16, {{12, 12}, {13, KEY_POSITION_NONE}, {15, KEY_POSITION_NONE}}, 16},
        {"positions only below the key count", inOrder, 3, {{0, 0}, {2, 2}}, 3},
        {"no keys", inOrder, 0, {}, 0},
        {"more keys than the block holds", inOrder, 250, {{12, 12}, {249, KEY_POSITION_NONE}}, 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto map = BuildKeyIndexMap(c.block, c.keyCount);
        EXPECT_EQ(map.size(), c.size);
        for (const auto& [key, position] : c.expected) EXPECT_EQ(map.at(key), position) << key;
    }
}

TEST(MouseDpiSliders, RangeBySensor) {
    struct Case {
        uint16_t sensor;
        int model;
        DpiSliderRange expected;
    };
    const Case cases[] = {
        {0x3311, 4, {0, 219}},      {0x3311, 12, {0, 26000}}, {0x3311, 18, {0, 26000}},
        {0x3395, 4, {0, 40000}},    {0x3950, 4, {0, 42000}},  {0x3809, 4, {0, 25999}},
        {0x3955, 4, {100, 26000}},  {0x1234, 4, {0, 26000}},
    };
    for (const Case& c : cases) {
        const DpiSliderRange r = DpiSliderRangeFor(c.sensor, c.model, 100, 26000);
        EXPECT_EQ(r.minimum, c.expected.minimum) << std::hex << c.sensor << std::dec << " model " << c.model;
        EXPECT_EQ(r.maximum, c.expected.maximum) << std::hex << c.sensor << std::dec << " model " << c.model;
    }
    EXPECT_EQ(DpiSliderRangeFor(0x3809, 4, 0, 0).maximum, 0) << "a device reporting no maximum";
    EXPECT_TRUE(ModelKeepsNoXyFlag(4));
    EXPECT_FALSE(ModelKeepsNoXyFlag(7));
}

}  // namespace

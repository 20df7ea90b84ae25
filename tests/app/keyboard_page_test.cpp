// A keyboard of the default device file plugged into the main window on the simulated bus: its
// page is connected and filled from the keyboard, a system setting written through the page
// reaches the keyboard byte for byte, the keyboard's own doings reach the page through its
// listening channel, and the page's system-settings controls keep their limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "catalogue/device_option.h"
#include "devices/keyboard/quandrel_keyboard_device.h"
#include "platform/ui/controls.h"
#include "platform/winmsg/timers.h"
#include "sim/keyboard_firmware.h"
#include "tests/app/sim_main_window_fixture.h"

namespace {

constexpr int kMole = 11;   // a keyboard with cable and receiver
constexpr int kOtter = 33;  // the keyboard with the remote

class KeyboardPageThreads : public SimMainWindowFixture<CMainWnd> {
protected:
    void Connect(const char* device, int model) {
        Plug(device);
        Until([&] { return CurrentModel() == model; }, "the keyboard is current");
        tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);  // identity, key tables, settings read
        keyboard_ = dynamic_cast<CQuandrelKeyboardDevice*>(main_->GetCurrentDevice());
        ASSERT_NE(keyboard_, nullptr);
        device_ = bus_.Find(device);
        state_ = &dynamic_cast<tolv::sim::SimKeyboardFirmware*>(device_->Model(1))->State();
    }
    std::vector<uint8_t> DeviceBlock(uint32_t profile) {
        const std::vector<uint8_t> memory = state_->Memory(HID_CMD_READ_BLOCK);
        const auto from = memory.begin() + profile * tolv::sim::SIM_KEYBOARD_BLOCK_SIZE;
        return {from, from + tolv::sim::SIM_KEYBOARD_BLOCK_SIZE};
    }
    // Lets the listening thread's request in and the re-read timer run until done holds.
    void UntilRead(const std::function<bool()>& done, const char* what) {
        Until([&] {
            tolv::AdvanceTimers(clock_, 50);
            return done();
        }, what);
    }
    template <class T = tolv::ui::CControlUI>
    T* PageControl(CQuandrelKeyboardDevice& page, const wchar_t* name) {
        return dynamic_cast<T*>(tolv::ui::FindNamedDescendant(page, name));
    }

    CQuandrelKeyboardDevice* keyboard_ = nullptr;
    std::shared_ptr<tolv::sim::SimDevice> device_;
    tolv::sim::CommandSetState* state_ = nullptr;
};

TEST_F(KeyboardPageThreads, APluggedKeyboardIsConnectedAndItsPageFilledFromIt) {
    ASSERT_NO_FATAL_FAILURE(Connect("Mole", kMole));
    EXPECT_FALSE(keyboard_->IsConnectionBusy());
    EXPECT_TRUE(keyboard_->IsLightThreadRunning());
    // Identity and both factory layers as the keyboard keeps them.
    const auto factory = tolv::sim::SimKeyboardFactoryKeys(false);
    EXPECT_EQ(keyboard_->GetDeviceInfo()[DEVICE_INFO_KEY_COUNT], factory.size());
    for (size_t k = 0; k < factory.size(); ++k) {
        EXPECT_TRUE(std::equal(factory[k].begin(), factory[k].end(), keyboard_->GetFactoryKeys(0).begin() + 3 * k)) << k;
    }
    EXPECT_EQ(keyboard_->GetKeyByteTable()[7], 7);
    // The settings block of profile 0: the keyboard's light mode code 1, speed byte 2, polling 3.
    ASSERT_TRUE(keyboard_->HasSettingsBlock());
    EXPECT_EQ(keyboard_->GetSettingsRecord()[KB_RECORD_PROFILE], 0);
    EXPECT_EQ(keyboard_->GetLightParameters().mode, 1);
    EXPECT_EQ(keyboard_->GetLightParameters().speed, 2);
    EXPECT_EQ(keyboard_->GetLightParameters().red, 255);
    EXPECT_EQ(keyboard_->GetSystemStages().PollingRate, 3);
    EXPECT_EQ(keyboard_->GetSettingsBlock()[KB_BYTE_CLEARED], 0);
    // The page shows it.
    EXPECT_TRUE(PageControl<tolv::ui::COptionUI>(*keyboard_, L"polling_rate_option_3")->IsSelected());
    EXPECT_FALSE(PageControl<tolv::ui::COptionUI>(*keyboard_, L"polling_rate_option_0")->IsSelected());
    // And the profile file keeps it.
    EXPECT_EQ(keyboard_->GetProfileData().ReadSystemStages().PollingRate, 3);
}

TEST_F(KeyboardPageThreads, ASystemSettingChangedOnThePageReachesTheKeyboardByteForByte) {
    ASSERT_NO_FATAL_FAILURE(Connect("Mole", kMole));
    const std::vector<uint8_t> before = DeviceBlock(0);
    // What the settings handlers do: the option's state into the stages, then the commit.
    PageControl<tolv::ui::COptionUI>(*keyboard_, L"winlockflag_option")->Selected(true, false);
    KeyboardSystemStages stages = keyboard_->GetSystemStages();
    stages.WinFlag = keyboard_->GetWinFlag();
    stages.PollingRate = 1;
    keyboard_->SetSystemStages(stages);
    ASSERT_EQ(keyboard_->CommitSettings(1920, 1080), HID_OK);

    std::vector<uint8_t> expected = before;
    expected[KB_BYTE_CLEARED] = 0;      // the firmware's scratch byte, cleared by the host
    expected[KB_BYTE_WINFLAG] = 1;
    expected[KB_BYTE_POLLING_RATE] = 1;
    EXPECT_EQ(DeviceBlock(0), expected);
    EXPECT_FALSE(state_->SessionOpen());
    // Read back as the keyboard now holds it.
    uint8_t profile = 9;
    ASSERT_EQ(keyboard_->ReadProfileSettings(&profile), HID_OK);
    EXPECT_EQ(profile, 0);
    EXPECT_EQ(keyboard_->GetSystemStages().WinFlag, 1);
    EXPECT_EQ(keyboard_->GetSystemStages().PollingRate, 1);
}

TEST_F(KeyboardPageThreads, TheKeyboardsOwnDoingsReachThePageThroughItsListeningChannel) {
    ASSERT_NO_FATAL_FAILURE(Connect("Mole", kMole));
    Until([&] { return keyboard_->IsSyncThreadRunning(DEVICE_KIND_KEYBOARD); }, "the cable's reader listens");
    std::string error;
    // The light mode button: the keyboard asks for a re-read.
    ASSERT_TRUE(tolv::sim::ActOnKeyboard(*device_, tolv::sim::KeyboardAction::Light, 0, error)) << error;
    UntilRead([&] { return keyboard_->GetLightParameters().mode == 2; }, "the new light mode is read");
    // The profile button: the profile code, then the other profile's block read.
    ASSERT_TRUE(tolv::sim::ActOnKeyboard(*device_, tolv::sim::KeyboardAction::Profile, 0, error)) << error;
    UntilRead([&] { return keyboard_->GetSettingsRecord()[KB_RECORD_PROFILE] == 1 &&
                           keyboard_->GetLightParameters().green == 255; },
              "profile 1 is read");
    // A reset on the keyboard: the reload code resets the profile file before the re-read.
    PendingSyncCode.store(0);
    ASSERT_TRUE(tolv::sim::ActOnKeyboard(*device_, tolv::sim::KeyboardAction::Reset, 0, error)) << error;
    Until([&] { return PendingSyncCode.load() == SYNC_CODE_RELOAD; }, "the reload is pending");
    UntilRead([&] { return PendingSyncCode.load() == 0; }, "the reload is taken");

    // Unplugged, the reader and its thread go.
    Unplug("Mole");
    Until([&] { return !keyboard_->IsSyncThreadRunning(DEVICE_KIND_KEYBOARD); }, "the reader is closed");
    EXPECT_FALSE(keyboard_->GetListeningChannel().IsOpened());
}

TEST_F(KeyboardPageThreads, ProfileCodesActOnlyWhileTheCommandChannelIsOpen) {
    ASSERT_NO_FATAL_FAILURE(Connect("Mole", kMole));
    keyboard_->ApplyProfileSyncCode(0x1123);
    EXPECT_EQ(keyboard_->GetSettingsRecord()[KB_RECORD_PROFILE], 3);
    EXPECT_EQ(keyboard_->GetSettingsBlock()[KB_BYTE_PROFILE_VALUE], 2);
    keyboard_->ApplyProfileSyncCode(0x1001);
    EXPECT_EQ(keyboard_->GetSettingsRecord()[KB_RECORD_PROFILE], 1);
    EXPECT_EQ(keyboard_->GetSettingsBlock()[KB_BYTE_PROFILE_VALUE], 2);
    keyboard_->ApplyProfileSyncCode(0x0545);  // a key code changes no profile
    EXPECT_EQ(keyboard_->GetSettingsRecord()[KB_RECORD_PROFILE], 1);
    Unplug("Mole");
    Until([&] { return !keyboard_->GetCommandChannel().IsOpened(); }, "the keyboard is gone");
    keyboard_->ApplyProfileSyncCode(0x1122);
    EXPECT_EQ(keyboard_->GetSettingsRecord()[KB_RECORD_PROFILE], 1);
    // Nothing is written before a block was read again, and nothing on a closed channel.
    EXPECT_EQ(keyboard_->WriteSettings(0, 0, 0, 0, 0, 1), HID_NOT_SENT);
}

TEST_F(KeyboardPageThreads, TheRemoteModelsControlsKeepTheirLimits) {
    CQuandrelKeyboardDevice* otter = nullptr;
    for (CQuandrelUSBDevice* p : main_->GetKeyboardPages()) {
        if (p->GetModelIndex() == kOtter) otter = dynamic_cast<CQuandrelKeyboardDevice*>(p);
    }
    ASSERT_NE(otter, nullptr);
    EXPECT_EQ(otter->GetRemoteKeyButtons().size(), size_t(170));
    EXPECT_NE(otter->GetRemoteKeyButtons()[14], nullptr);
    EXPECT_EQ(otter->GetRemoteKeyButtons()[15], nullptr);

    otter->SetPollingRateOption(7);
    EXPECT_TRUE(PageControl<tolv::ui::COptionUI>(*otter, L"polling_rate_option_0")->IsSelected());
    otter->UpdateRepeatDelayLabel(2);
    EXPECT_EQ(PageControl(*otter, L"repeat_delay_time_label1")->GetText(), L"Repeat delay: 750ms");
    otter->SetRepeatDelayOption(-1);
    EXPECT_EQ(PageControl(*otter, L"repeat_delay_time_label1")->GetText(), L"Repeat delay: 250ms");

    auto* edit = PageControl(*otter, L"Y_Vertical_Positioning_Edit");
    edit->SetText(L"");
    EXPECT_EQ(otter->GetVerticalPositioningEdit(), 32768);
    edit->SetText(L"40000");
    EXPECT_EQ(otter->GetVerticalPositioningEdit(), 32768);
    EXPECT_EQ(edit->GetText(), L"32768");
    PageControl(*otter, L"X_Horizontal_Positioning_Edit")->SetText(L"99999999999");
    EXPECT_EQ(otter->GetHorizontalPositioningEdit(), 32767);
    otter->SetHorizontalPositioning(40000);
    EXPECT_EQ(otter->GetHorizontalPositioningSlider(), 32767);
    EXPECT_EQ(PageControl(*otter, L"X_Horizontal_Positioning_Edit")->GetText(), L"32767");
    otter->SetDownwardDisplacement(32768);
    EXPECT_EQ(otter->GetDownwardDisplacementSlider(), 32768);

    PageControl<tolv::ui::COptionUI>(*otter, L"mode_swith_option_0")->Selected(false, false);
    PageControl<tolv::ui::COptionUI>(*otter, L"mode_swith_option_1")->Selected(false, false);
    EXPECT_EQ(otter->GetKeyModeSwitch(), 0);
    otter->SwitchKeyMode(1);
    EXPECT_EQ(otter->GetKeyModeSwitch(), 1);
    EXPECT_EQ(PageControl<tolv::ui::CTabLayoutUI>(*otter, L"keyboard_device_seting_tablayout")->GetCurSel(), 1);
}

}  // namespace

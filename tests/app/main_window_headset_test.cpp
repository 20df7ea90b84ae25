// The headset in Corvun's main window: with working tables whose headset row names the
// simulated headset, plugging it in makes, shows and connects its page through the device bar
// as for every other kind; its frames reach the headset, its lighting panel's values its
// settings block, the music colours stay on the page, and the audio tabs' commands reach the
// page when it is the current one, and nothing when another page or none is.
#include <gtest/gtest.h>

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/main_window.h"
#include "app/message_box.h"
#include "catalogue/catalogue_tables.h"
#include "catalogue/device_option.h"
#include "devices/headset/quandrel_hs6533_device.h"
#include "panels/light_control.h"
#include "panels/voice_controls.h"
#include "platform/ui/test_driver.h"
#include "platform/winmsg/timers.h"
#include "sim/headset_firmware.h"
#include "tests/app/sim_main_window_fixture.h"

namespace {

constexpr size_t kHeadsetSlot = 10;  // the catalogue's generic headset row
// Forms, with vendor 0x1209, the id that CopyWorkingTables puts in row 10. It has to agree with
// the id the simulated headset reports, or plugging it in finds no matching row.
constexpr uint16_t kSimHeadsetProduct = 0x0075;

// Main window for these tests. The using lines let a test call the audio and equaliser handlers
// directly, and the two overrides count tips and swap in an edited device table.
class HeadsetMainWnd : public CMainWnd {
public:
    using CMainWnd::ApplyAudioChannelEdit;
    using CMainWnd::ApplyAudioOptionColour;
    using CMainWnd::ClearAudioBackground;
    using CMainWnd::OnEqPresetSelected;
    // Counts the settings-written tips the devices ask for.
    void ShowModifyTip(int flag) override {
        // A call with flag 0 leaves the count alone. The base method is not called, so no tip is
        // shown during a test.
        if (flag) ++tips;
    }
    int tips = 0;

protected:
    // The shipped headset row names no device; here it names the simulated one.
    void CopyWorkingTables() override {
        // The edit is made on a copy, so the catalogue's own table keeps its shipped row. The copy
        // must hold more than 10 rows, since the index is not checked.
        std::vector<HidDeviceId> slots(DeviceSlotTable.begin(), DeviceSlotTable.end());
        slots[kHeadsetSlot].VendorId = 0x1209;
        slots[kHeadsetSlot].ProductId = kSimHeadsetProduct;
        // The id table is passed on unchanged. The window owns both copies through m_slotTables.
        m_slotTables = std::make_unique<DeviceSlotTables>(
            std::move(slots), std::vector<DeviceIdRow>(DeviceIdTable.begin(), DeviceIdTable.end()));
    }
};

// Tests act on the window and its page, then check the result from the outside: Firmware() tells
// what the simulated headset received, and ChipProperty() what was written to the audio state
// file.
class MainWindowHeadsetThreads : public SimMainWindowFixture<HeadsetMainWnd> {
protected:
    // The order matters. The audio state and the message handler are in place before the base
    // set-up runs, the program folder is replaced after it because the base sets its own, and the
    // models are registered before the devices that use them are added.
    void SetUp() override {
        Json::Value state;
        Json::Value headphones, mic;
        headphones["id"] = 1, headphones["type"] = 1, headphones["state"] = 1;
        mic["id"] = 2, mic["type"] = 2, mic["state"] = 1;
        // ChipProperty reads playback entry 0, so the headphones must stay the first entry there.
        state["playback"].append(headphones);
        state["capture"].append(mic);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before later set-up can read it.
        std::ofstream(audioState_) << Json::writeString(Json::StreamWriterBuilder(), state);
        // Answers 1 to each box, so a test never waits for a user, and keeps the text for
        // checking. The handler holds this fixture's pointer, which is why TearDown removes it.
        SetMessageBoxHandler([this](const MessageBoxRequest& r) {
            asked_.push_back(r.text);
            return 1;
        });
        SimMainWindowFixture::SetUp();
        // The fixture names the source tree as the program folder; the headset needs the build's,
        // where the audio-chip library is.
        programDir_.reset();
        // The link resolves to the running test binary, whose folder is the build's.
        programDir_.emplace("TOLV_PROGRAM_DIR", std::filesystem::read_symlink("/proc/self/exe").parent_path().c_str());
        tolv::sim::RegisterHeadsetModels(models_);
        std::vector<tolv::sim::DeviceEntry> entries;
        std::string error;
        ASSERT_TRUE(tolv::sim::LoadDeviceFile(std::filesystem::path(TOLV_SOURCE_DIR) / "sim/devices/headset.json",
                                              entries, error))
            << error;
        ASSERT_TRUE(tolv::sim::AddDevices(bus_, models_, entries, error)) << error;
    }
    // The base tears down first, while the handler is still installed, so a box raised during
    // closing is still recorded.
    void TearDown() override {
        SimMainWindowFixture::TearDown();
        SetMessageBoxHandler(nullptr);
        ResetAudioEndpoints();
    }
    // Returns null when the page never became current, so callers assert on the result before
    // using it. Waiting for the open command channel as well keeps the connect delay from being
    // run too early.
    CQuandrelHS6533Device* PlugHeadset() {
        Plug("Headset");
        CQuandrelHS6533Device* headset = nullptr;
        Until([&] {
            headset = dynamic_cast<CQuandrelHS6533Device*>(main_->GetCurrentDevice());
            return headset && headset->GetCommandChannel().IsOpened();
        }, "the headset's page opens and becomes the current one");
        if (headset) tolv::AdvanceTimers(clock_, CONNECT_DELAY_MS);  // connected: profile, audio, light thread
        main_->GetPaintManager().UpdateLayout();
        return headset;
    }
    // Reads the file afresh on each call, so it sees the latest write. A property that was never
    // written comes back as an empty string.
    std::string ChipProperty(const char* key) {
        std::ifstream in(audioState_);
        Json::Value state;
        Json::parseFromStream(Json::CharReaderBuilder(), in, &state, nullptr);
        return state["playback"][0]["properties"].get(key, "").asString();
    }
    tolv::sim::HeadsetFirmware& Firmware() {
        return dynamic_cast<tolv::sim::HeadsetFirmware&>(*bus_.Find("Headset")->Model(3));
    }

    // Must stay declared before audioEnv_, which is initialised from this path. Members are
    // initialised in declaration order.
    std::filesystem::path audioState_ = data_.Path() / "audio-chip.json";
    ScopedEnv audioEnv_{"TOLV_AUDIO_CHIP_STATE", audioState_.c_str()};
    std::vector<std::wstring> asked_;
};

TEST_F(MainWindowHeadsetThreads, PluggedInItsPageConnectsAndItsFramesReachIt) {
    main_->OnEqPresetSelected(4);
    EXPECT_EQ(ChipProperty("EQ_Slider1"), "") << "no current device: nothing";
    CQuandrelHS6533Device* headset = PlugHeadset();
    ASSERT_NE(headset, nullptr);
    EXPECT_TRUE(headset->IsAudioPathOn());
    EXPECT_TRUE(headset->IsLightThreadRunning());
    const uint64_t before = Firmware().LightReports();
    tolv::AdvanceTimers(clock_, 100);
    EXPECT_GT(Firmware().LightReports(), before) << "the device bar's frame timer sends the frames";
    // A remainder of 0 shows that only whole frames were counted.
    EXPECT_EQ((Firmware().LightReports() - before) % HS_LIGHT_REPORTS_PER_FRAME, 0u);

    main_->OnEqPresetSelected(4);
    EXPECT_EQ(ChipProperty("EQ_Slider1"), "2");
    EXPECT_EQ(headset->GetSystemSetStages().EqType, 4);

    Unplug("Headset");
    // The page's removal follows the unplugging with a delay, so the test waits for it.
    Until([&] { return main_->GetCurrentDevice() == nullptr; }, "the headset's page goes with it");
}

TEST_F(MainWindowHeadsetThreads, SavingATakenPresetNameIsToldAndNothingElseIs) {
    CQuandrelHS6533Device* headset = PlugHeadset();
    ASSERT_NE(headset, nullptr);
    main_->OnEqPresetSelected(EQ_TYPE_CUSTOM);  // the custom presets' row opens
    main_->GetPaintManager().UpdateLayout();
    tolv::ui::UiTestDriver driver(main_->GetPaintManager());
    CVoice6533ControlUI* voice = headset->GetVoicePanel();

    ASSERT_TRUE(driver.Click(L"hs_EQ_btn_save"));
    EXPECT_TRUE(asked_.empty()) << "no preset selected and no name: refused without a message";
    voice->SetCustomEqName(L"Night");
    ASSERT_TRUE(driver.Click(L"hs_EQ_btn_save"));
    EXPECT_EQ(voice->GetCustomEqCount(), 1);
    voice->SetCustomEqName(L"NIGHT");
    ASSERT_TRUE(driver.Click(L"hs_EQ_btn_save"));
    // Comparing the whole list proves this is the only message so far. "NIGHT" clashes with
    // "Night", so names are compared without regard to case.
    EXPECT_EQ(asked_, std::vector<std::wstring>{L"message_text_5"});
    EXPECT_EQ(voice->GetCustomEqCount(), 1);

    voice->SelectCustomEq(0);
    ASSERT_TRUE(driver.Click(L"hs_EQ_btn_delete"));
    EXPECT_EQ(voice->GetCustomEqCount(), 0);
    // With the custom preset gone, the equaliser falls back to type 1.
    EXPECT_EQ(headset->GetSystemSetStages().EqType, 1);
}

TEST_F(MainWindowHeadsetThreads, LightingPanelValuesReachTheHeadsetSettingsBlock) {
    CQuandrelHS6533Device* headset = PlugHeadset();
    ASSERT_NE(headset, nullptr);
    CLightControlUI* panel = headset->GetLightControlItem();
    ASSERT_NE(panel, nullptr);
    const std::vector<int>& codes = headset->GetLightModeCodes();
    // Strictly greater, because HS_LIGHT_STATIC is used below as an index into the codes.
    ASSERT_GT(codes.size(), size_t(HS_LIGHT_STATIC)) << "the headset's light modes are listed";
    main_->tips = 0;

    panel->SelectLightMode(HS_LIGHT_STATIC);
    main_->OnLightModeSelected();
    EXPECT_EQ(main_->tips, 0) << "the mode combo writes without the tip";
    panel->SetPaletteColor(0xFF123456);
    main_->OnLightPaletteColorChanged();
    panel->SetSpeed(1);
    main_->OnLightSpeedChanged();
    EXPECT_EQ(main_->tips, 2);

    // Profile 0's block as the headset holds it: the mode as its device code, 9 - speed.
    std::vector<uint8_t> block = Firmware().State().Memory(HID_CMD_READ_BLOCK);
    // Keeps only the start of the memory, which is profile 0's block.
    block.resize(PAD_SETTINGS_SIZE);
    EXPECT_EQ(block[PAD_BYTE_MODE], codes[HS_LIGHT_STATIC]);
    // Speed 1 is stored as 9 - 1 = 8.
    EXPECT_EQ(block[PAD_BYTE_SPEED], PAD_SPEED_INVERT - 1);
    EXPECT_EQ(block[PAD_BYTE_MULTICOLOR], 0);
    // 0xFF123456 splits into alpha FF, red 12, green 34 and blue 56.
    EXPECT_EQ(block[PAD_BYTE_RED], 0x12);
    EXPECT_EQ(block[PAD_BYTE_GREEN], 0x34);
    EXPECT_EQ(block[PAD_BYTE_BLUE], 0x56);
    EXPECT_EQ(headset->GetHeadsetSettings()[PAD_BYTE_MODE], HS_LIGHT_STATIC) << "the page keeps the list index";
}

TEST_F(MainWindowHeadsetThreads, MusicColoursStayOnThePageAndNeverReachTheHeadset) {
    CQuandrelHS6533Device* headset = PlugHeadset();
    ASSERT_NE(headset, nullptr);
    CLightControlUI* panel = headset->GetLightControlItem();
    ASSERT_NE(panel, nullptr);
    // Taken after connecting, so the writes made while connecting do not count against the check
    // below.
    const size_t writes = Firmware().State().Writes().size();
    // The foreground edited: a preset colour, then a channel.
    AudioLightInfo fg{};
    fg.colorType = 1;
    // Starts at 1 so that the 0 expected below shows that choosing a colour cleared it.
    fg.sevenColor = 1;
    const auto words = fg.ToWords();
    headset->SetAudioLightInfo(words[0], words[1], fg.colorType);
    main_->ApplyAudioOptionColour(2);
    const uint32_t preset = panel->GetAudioOptionColor(2);
    // Green is the second-lowest byte: 0xFF123456 shifted right by 8 and cut to a byte gives 0x34.
    EXPECT_EQ(headset->GetStoredAudioLightInfo().fgGreen, uint8_t(preset >> 8));
    EXPECT_EQ(headset->GetStoredAudioLightInfo().sevenColor, 0);
    tolv::ui::FindNamedDescendant(*panel, L"deng_audioedit_B")->SetText(L"777");
    main_->ApplyAudioChannelEdit(2);
    // 777 is limited to 255. Merely cutting it to a byte would have given 9.
    EXPECT_EQ(headset->GetStoredAudioLightInfo().fgBlue, 255);
    main_->ClearAudioBackground();
    EXPECT_EQ(headset->GetStoredAudioLightInfo().bkRed, 0);
    EXPECT_EQ(Firmware().State().Writes().size(), writes) << "the headset has no music light";
    // Its frames go on.
    const uint64_t before = Firmware().LightReports();
    tolv::AdvanceTimers(clock_, 50);
    EXPECT_GT(Firmware().LightReports(), before);
}

}  // namespace

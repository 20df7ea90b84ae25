// The headset page against the simulated headset of its device file and the
// audio-chip library of the program folder: its settings block at the headset's addresses, its
// power report, its light frames as output reports, and its sound settings in the chip's
// endpoints (a state file the library keeps).
#include <gtest/gtest.h>

#include <json/json.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/message_box.h"
#include "app/window_messages.h"
#include "catalogue/catalogue_controls.h"
#include "catalogue/device_option.h"
#include "core/command_frame.h"
#include "devices/headset/quandrel_hs6533_device.h"
#include "panels/panel_controls.h"
#include "panels/voice_controls.h"
#include "platform/base/clock.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/test_driver.h"
#include "sim/device_file.h"
#include "sim/headset_firmware.h"
#include "sim/pad_firmware.h"
#include "sim/sim_bus.h"
#include "tests/core/test_support.h"
#include "tests/devices/device_bar_page_fixture.h"
#include "tests/support/scoped_env.h"

using namespace tolv::ui;
namespace fs = std::filesystem;

namespace {

// The same path is used twice in OpenPage: OpenPageWindow builds the page from it, and
// SetPageSkinFile then tells the page which file that was.
constexpr const wchar_t* kHeadsetSkin = L"XML\\DeviceXml\\hs6533device.xml";
constexpr const wchar_t* kProfileId = L"2026_01_02_03_04_05_007";
// LEDs 0 to 12. The tests scale colour values by the LED number, so 20 * 12 = 240 still fits in a
// byte.
constexpr int kHeadsetLeds = 13;
constexpr int kHeadsetConfigIndex = 3;

// ---- the light reports ----

TEST(HeadsetLightReports, TwelveReportsInTheirOrderWithCappedValues) {
    // More words than the headset has LEDs, which the reports must leave out. Word i gets red 10 *
    // i, green i, blue 255 and brightness 128, so a value found in a report tells which LED and
    // colour it came from.
    std::vector<uint32_t> words(20, 0);
    for (size_t i = 0; i < words.size(); ++i) words[i] = MakeLedWord(uint8_t(10 * i), uint8_t(i), 255, 128);
    words[0] = MakeLedWord(255, 255, 255, 255);  // full white: capped
    const auto reports = BuildHeadsetLightReports(words);
    // Bytes 1 and 2 of the reports in sending order. A colour's first two reports split the LEDs
    // into 0 to 6 and 7 to 12: reports 0 and 1 hold red, and blue starts at report 8.
    const uint8_t order[12][2] = {{0x22, 0xAA}, {0x22, 0xAD}, {0x44, 0xAA}, {0x44, 0xAD},
                                  {0x22, 0xAB}, {0x22, 0xAE}, {0x44, 0xAB}, {0x44, 0xAE},
                                  {0x22, 0xAC}, {0x22, 0xAF}, {0x44, 0xAC}, {0x44, 0xAF}};
    for (size_t r = 0; r < reports.size(); ++r) {
        SCOPED_TRACE(r);
        EXPECT_EQ(reports[r][0], 0xFF);
        EXPECT_EQ(reports[r][1], order[r][0]);
        EXPECT_EQ(reports[r][2], order[r][1]);
        EXPECT_EQ(reports[r][3], 0);
        // Bytes 4 to 10 are the seven value slots of a report; what follows them is padding and
        // must be zero.
        for (size_t b = 11; b < HS_LIGHT_REPORT_SIZE; ++b) EXPECT_EQ(reports[r][b], 0);
    }
    // A value is the colour times the brightness over 256, then capped: 255 * 255 / 256 is 254,
    // which is cut to 247. LED 1's red is 10 * 128 / 256 = 5 and stays below the cap.
    EXPECT_EQ(reports[0][4], 247) << "255 at full brightness is sent as 247";
    EXPECT_EQ(reports[0][5], 10 * 128 / 256) << "LED 1's red";
    EXPECT_EQ(reports[1][4], 70 * 128 / 256) << "LED 7 opens the second group";
    EXPECT_EQ(reports[1][9], 120 * 128 / 256) << "LED 12 ends it";
    // LEDs 7 to 12 fill bytes 4 to 9, which leaves byte 10 unwritten. It still holds LED 6's red
    // from report 0, 60 * 128 / 256 = 30, so the buffer must not be cleared between the two
    // reports.
    EXPECT_EQ(reports[1][10], reports[0][10]) << "the six-value report keeps the seventh value of the one before";
    EXPECT_EQ(reports[8][4], 247) << "blue of LED 0";
}

// ---- the page on the simulated headset ----

class HeadsetPage : public testing::Test, protected DeviceBarPageFixture<CQuandrelHS6533Device> {
protected:
    // Prepares everything except the page. Tests call OpenPage themselves, so they can first
    // change the audio state file or the headset's memory.
    void SetUp() override {
        // The program folder of this build (skin, default data and the audio library's SDK).
        programDir_.emplace("TOLV_PROGRAM_DIR", fs::read_symlink("/proc/self/exe").parent_path().c_str());
        // The file has to exist before OpenPage, because the page starts the audio library and
        // reads its state while it opens.
        WriteAudioState(DefaultAudioState());
        // Message boxes are answered with 1 at once, so no test waits for a user, and their texts
        // are kept for checking. The handler captures this fixture, so TearDown has to take it out
        // again.
        SetMessageBoxHandler([this](const MessageBoxRequest& r) {
            messages_.push_back(r.text);
            return 1;
        });
        tolv::sim::ModelRegistry models;
        tolv::sim::RegisterBuiltinModels(models);
        tolv::sim::RegisterHeadsetModels(models);
        ASSERT_NO_FATAL_FAILURE(PlugFromDeviceFile(models, "sim/devices/headset.json", "Headset"));
    }
    // The window goes first, while the message handler, the endpoints and the program folder its
    // page uses are still there. The endpoint choice lives in globals, so it is reset here to keep
    // it from reaching the next test.
    void TearDown() override {
        window_.reset();
        SetMessageBoxHandler(nullptr);
        ResetAudioEndpoints();
        programDir_.reset();
    }

    // Two playback endpoints (the headset's of type 12, a speaker of type 4), its microphone.
    static Json::Value DefaultAudioState() {
        Json::Value state;
        Json::Value speaker, headphones, mic;
        speaker["id"] = 11, speaker["type"] = 4, speaker["state"] = 1;
        headphones["id"] = 12, headphones["type"] = 12, headphones["state"] = 1;
        // Seven feature fields. Field 4, the 5, is the one the start test looks for in
        // RenderEndpoint.
        headphones["properties"]["GetSupportFeature"] = "1,0,0,0,5,0,6";
        // The one equaliser slider that is present, with a value other than 0, so a property that
        // was kept can be told from one created as 0.
        headphones["properties"]["EQ_Slider3"] = "4";
        // State 0 differs from the 1 of the playback endpoints; the microphone must be chosen all
        // the same.
        mic["id"] = 21, mic["type"] = 2, mic["state"] = 0;
        // The first feature field decides whether the magic voice state is read. With 0 in its
        // place MagicEnable stays 0, although Enable_MAGICVOICE below is 1.
        mic["properties"]["GetSupportFeature"] = std::to_string(0x20000) + ",0,0,0,0,0,0";
        mic["properties"]["MuteControl"] = "1";
        mic["properties"]["VolumeScalarControl"] = "0.42";
        // The monitor level is read only when this property exists; without it MicMoniterValue
        // stays 0 in spite of the 0.3 below.
        mic["properties"]["GetAAMaxVol"] = "100";
        mic["properties"]["AAMuteControl"] = "0";
        mic["properties"]["AAVolumeScalarControl"] = "0.3";
        mic["properties"]["Enable_MAGICVOICE"] = "1";
        mic["properties"]["MagicVoice_Selection"] = "2";
        state["playback"].append(speaker);
        // The order matters twice: Property() takes the headset as playback entry 1, and with the
        // speaker first the headset can't be chosen merely for being first in the list.
        state["playback"].append(headphones);
        state["capture"].append(mic);
        return state;
    }
    void WriteAudioState(const Json::Value& state) {
        // The stream is a temporary that closes at the end of the statement, so the whole text is
        // in the file before the library can read it.
        std::ofstream(audioState_) << Json::writeString(Json::StreamWriterBuilder(), state);
    }
    // Parses the file anew at each call, so a check sees what the library last wrote and not an
    // earlier copy.
    Json::Value AudioState() {
        std::ifstream in(audioState_);
        Json::Value state;
        EXPECT_TRUE(Json::parseFromStream(Json::CharReaderBuilder(), in, &state, nullptr));
        return state;
    }
    // A property of the headset's playback (flow "playback") or microphone endpoint.
    std::string Property(const char* flow, const char* key) {
        const Json::Value state = AudioState();
        const Json::Value& endpoint = std::string(flow) == "playback" ? state["playback"][1] : state["capture"][0];
        // A missing property gives an empty text, which differs from the "0" of a property the
        // page created.
        return endpoint["properties"].get(key, "").asString();
    }

    // Builds the page, gives it its identity and then initialises it. This alone starts the audio
    // side; the command channel stays closed until Connect. It can be called again once window_
    // has been reset.
    void OpenPage() {
        ASSERT_NO_FATAL_FAILURE(OpenPageWindow(1200, 700, kHeadsetSkin, [](std::wstring_view tag) -> CControlUI* {
            if (tag == L"QuandrelHS6533Device") return CQuandrelHS6533Device::CreateControl();
            if (tag == L"Voice6533Control") return CVoice6533ControlUI::CreateInstance();
            if (tag == L"MagicControl") return CMagicControlUI::CreateInstance();
            return nullptr;
        }));
        // These values are set before InitDevicePage, so the page has its LED count, folder names
        // and profile when it initialises.
        page_->SetPageSkinFile(kHeadsetSkin);
        page_->SetKeyCount(0);
        page_->SetLedCount(kHeadsetLeds);
        page_->SetModelFolderName(L"HD");
        page_->SetConfigIndex(kHeadsetConfigIndex);
        page_->SetLightConfigName(L"mirel_light");
        page_->SetProfileName(kProfileId);
        page_->InitDevicePage();
        entry_->SetDevice(page_);
        Pm().UpdateLayout();
    }
    // Interface 3 carries the command channel; Firmware() looks up the model under the same
    // number.
    std::wstring CommandPath() { return PathWith("Headset", "&mi_03"); }
    void OpenCommand() { OpenCommandOn(CommandPath()); }
    void Connect() { ConnectOn(CommandPath()); }
    tolv::sim::HeadsetFirmware& Firmware() {
        // A cast to a reference throws std::bad_cast if interface 3 runs another model, so a wrong
        // device file fails the test at this point.
        return dynamic_cast<tolv::sim::HeadsetFirmware&>(*bus_.Find("Headset")->Model(3));
    }
    // Valid only while a page is open. The panel is fetched at each call, so the helper also works
    // on the new page after a restart.
    CVoice6533ControlUI& Voice() { return *page_->GetVoicePanel(); }

    // Must stay declared before audioEnv_, which takes its path: members are initialised in the
    // order of declaration. data_ belongs to a base class and so exists already.
    fs::path audioState_ = data_.Path() / "audio-chip.json";
    ScopedEnv audioEnv_{"TOLV_AUDIO_CHIP_STATE", audioState_.c_str()};
    std::vector<std::wstring> messages_;
};

TEST_F(HeadsetPage, BindsItsPictureAndPanels) {
    OpenPage();
    ASSERT_EQ(page_->GetLedButtons().size(), size_t(kHeadsetLeds));
    for (auto* button : page_->GetLedButtons()) EXPECT_NE(button, nullptr);
    EXPECT_NE(page_->GetVoicePanel(), nullptr);
    EXPECT_NE(page_->GetMagicPanel(), nullptr);
    EXPECT_NE(page_->GetLightControlItem(), nullptr);
    EXPECT_NE(page_->GetConfigControlItem(), nullptr);
    EXPECT_EQ(page_->GetDeviceKind(), DEVICE_KIND_HEADSET);
    EXPECT_EQ(page_->GetClass(), L"QuandrelHS6533Device");
}

TEST_F(HeadsetPage, SettingsRoundTripAtTheHeadsetsAddresses) {
    OpenPage();
    tolv::sim::CommandSetState& memory = dynamic_cast<tolv::sim::CommandSetFirmware&>(Firmware()).State();
    // Byte 0 of the memory is the number of the active profile. It is set before Connect, so the
    // connection sequence already finds profile 1.
    memory.SetMemory(HID_CMD_READ_BLOCK, 0, std::vector<uint8_t>{1});
    Connect();
    // Starts at a value that is no profile number, so a read that leaves it untouched is noticed.
    uint8_t profile = 0xEE;
    ASSERT_EQ(page_->ReadProfileSettings(&profile), 1);
    EXPECT_EQ(profile, 1);
    HeadsetSettingsBytes s = page_->GetHeadsetSettings();
    EXPECT_EQ(s[PAD_BYTE_MODE], HS_LIGHT_COLOUR_WHEEL) << "profile 1 runs code 1";
    // The speed is mirrored between the two forms, host = 9 - device, so the 7 in the headset's
    // memory is held as 2.
    EXPECT_EQ(s[PAD_BYTE_SPEED], 2) << "device byte 7 is 9 - 2";

    s[PAD_BYTE_SPEED] = 0;
    page_->SetHeadsetSettings(s);
    // Two rounds show that the write converts a copy. Were the held block itself converted, speed
    // 0 would become 9 in the first round and go out as 9 - 9 = 0 in the second.
    for (int round = 0; round < 2; ++round) {
        memory.ClearRecords();
        ASSERT_EQ(page_->WriteSettings(1, 0, 0, 1, 0, 0), 1);
        const auto writes = memory.Writes();
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(writes[0].address, 1 * HS_SETTINGS_WRITE_STRIDE);
        EXPECT_EQ(writes[0].length, PAD_SETTINGS_SIZE);
        const std::vector<uint8_t> bytes = memory.Memory(HID_CMD_READ_BLOCK);
        EXPECT_EQ(bytes[HS_SETTINGS_WRITE_STRIDE + PAD_BYTE_MODE], 1) << "the same device code each time";
        EXPECT_EQ(bytes[HS_SETTINGS_WRITE_STRIDE + PAD_BYTE_SPEED], 9) << "speed 0 is 9 on the device";
    }
    EXPECT_EQ(page_->GetHeadsetSettings()[PAD_BYTE_SPEED], 0) << "the block held keeps the host form";

    // A code the list does not know stays; a closed channel reads nothing and keeps the block.
    const uint8_t unknown = 0x42;
    // Profile 0's block starts at address 0, so its mode byte lies at PAD_BYTE_MODE with no stride
    // added.
    memory.SetMemory(HID_CMD_READ_BLOCK, 0, std::vector<uint8_t>{0});
    memory.SetMemory(HID_CMD_READ_BLOCK, PAD_BYTE_MODE, std::span<const uint8_t>(&unknown, 1));
    ASSERT_EQ(page_->ReadProfileSettings(&profile), 1);
    EXPECT_EQ(page_->GetHeadsetSettings()[PAD_BYTE_MODE], 0x42);
    const HeadsetSettingsBytes held = page_->GetHeadsetSettings();
    page_->GetCommandChannel().SetOpened(false);
    // The read reports 1 on a closed channel too, so this result does not prove that new bytes
    // arrived; the write does tell, with HID_NOT_SENT.
    EXPECT_EQ(page_->ReadProfileSettings(&profile), 1);
    EXPECT_EQ(page_->GetHeadsetSettings(), held);
    EXPECT_EQ(page_->WriteSettings(0, 0, 0, 1, 0, 0), HID_NOT_SENT);
}

TEST_F(HeadsetPage, PowerReportCarriesTheLinkAndTheLevel) {
    OpenPage();
    Connect();
    std::vector<tolv::WParam> levels;
    // Installed after Connect, so power messages sent during the connection are not counted.
    window_->onCustomMessage = [&](UINT message, tolv::WParam w, tolv::LParam, bool&) -> tolv::LResult {
        if (message == WM_DEVICE_POWER_STATUS) levels.push_back(w);
        return 0;
    };
    page_->ReadPowerStatus();
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0], tolv::sim::SIM_HEADSET_BATTERY);
    // The status command now answers with an error. The count below must stay at 1: no message
    // goes out, not even one with an old level.
    dynamic_cast<tolv::sim::CommandSetFirmware&>(Firmware()).State().SetFault(HID_CMD_READ_STATUS, {.status = HID_STATUS_ERROR_FF});
    page_->ReadPowerStatus();
    EXPECT_EQ(levels.size(), 1u) << "a failed read sends nothing";
}

TEST_F(HeadsetPage, FramesReachTheHeadsetsLedsAndNotAClosedChannel) {
    OpenPage();
    Connect();
    // At brightness 255, LED 12's red is 240 * 255 / 256 = 239 and green is 99, both under the
    // cap. Blue comes to 254 and arrives as 247.
    for (int i = 0; i < kHeadsetLeds; ++i) page_->SetLedColor(i, MakeLedWord(uint8_t(20 * i), 100, 255, 255));
    page_->RenderLights();
    const auto leds = Firmware().Leds();
    for (int i = 0; i < kHeadsetLeds; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(leds[size_t(i)].red, std::min(20 * i * 255 / 256, 247));
        EXPECT_EQ(leds[size_t(i)].green, 100 * 255 / 256);
        EXPECT_EQ(leds[size_t(i)].blue, 247);
    }
    // The count is exact because ConnectOn stopped the light thread: one RenderLights call makes
    // one frame.
    EXPECT_EQ(Firmware().LightReports(), HS_LIGHT_REPORTS_PER_FRAME);
    page_->GetCommandChannel().SetOpened(false);
    page_->RenderLights();
    EXPECT_EQ(Firmware().LightReports(), HS_LIGHT_REPORTS_PER_FRAME) << "nothing on a closed channel";
}

TEST_F(HeadsetPage, ModesStepAtTheirSpeedAndChasesTurnOppositeWays) {
    OpenPage();
    const LightModeMap& map = page_->GetLightModeMap();
    for (const uint8_t mode : {uint8_t(5), uint8_t(9), uint8_t(200)})
        EXPECT_EQ(map.RowFor(mode).cadence, LightCadence::EveryPass) << int(mode);
    EXPECT_EQ(map.RowFor(HS_LIGHT_CHASE).cadence, LightCadence::SpeedRow);

    // Fx 0: the chase turns its ring backwards, the pair chase forwards.
    LightState& light = page_->GetLightState();
    // Indexed by pairs: entry 0 is the chase, entry 1 the pair chase. The value -1 means the ring
    // has not moved yet, and it fails the checks at the end if it stays.
    int firstMark[2] = {-1, -1};
    for (const bool pairs : {false, true}) {
        light.TrailRing.fill(0);
        // With a single mark at index 0, the first move shows the direction: backwards it wraps to
        // the last index, forwards it lands on 1.
        light.TrailRing[0] = 1;
        HeadsetSettingsBytes s{};
        s[PAD_BYTE_MODE] = pairs ? HS_LIGHT_PAIR_CHASE : HS_LIGHT_CHASE;
        s[PAD_BYTE_LIGHT] = 4;
        page_->SetHeadsetSettings(s);
        // A step need not turn the ring, so up to four are tried and the loop ends at the first
        // that does.
        for (int step = 0; step < 4 && firstMark[pairs] < 0; ++step) {
            const auto before = light.TrailRing;
            pairs ? page_->StepPairChase() : page_->StepChase();
            if (light.TrailRing != before)
                firstMark[pairs] = int(std::find(light.TrailRing.begin(), light.TrailRing.end(), 1) - light.TrailRing.begin());
        }
    }
    EXPECT_EQ(firstMark[0], PAD_CHASE_RING_MARKS - 1);
    EXPECT_EQ(firstMark[1], 1);
}

TEST_F(HeadsetPage, WaveStepsThreeAlongTheCurveTenPerLed) {
    OpenPage();
    HeadsetSettingsBytes s{};
    s[PAD_BYTE_LIGHT] = 4;
    s[PAD_BYTE_FX] = 1;
    s[PAD_BYTE_RED] = 200;
    page_->SetHeadsetSettings(s);
    LightState& light = page_->GetLightState();
    light.EffectPhase = 0;
    page_->StepWave();
    const uint8_t level = BrightnessOf(4);
    // From phase 0 one step moves on by 3, so LED 0 takes curve entry 3 and LED 1, ten further,
    // entry 13. The curve scales the brightness and leaves the colour alone.
    EXPECT_EQ(LedBrightness(light.LedColorWords[0]), ScaleByte(level, WaveCurve[3]));
    EXPECT_EQ(LedBrightness(light.LedColorWords[1]), ScaleByte(level, WaveCurve[13]));
    s[PAD_BYTE_MULTICOLOR] = 1;
    page_->SetHeadsetSettings(s);
    // Back to phase 0 so that the second step starts where the first did. In multicolour the
    // brightness stays at the full level and the colour moves instead: LED 0 takes wheel entry 2
    // and LED 1 entry 18, 16 apart.
    light.EffectPhase = 0;
    page_->StepWave();
    EXPECT_EQ(light.LedColorWords[0], MakeLedWord(ColorWheel[2], level));
    EXPECT_EQ(light.LedColorWords[1], MakeLedWord(ColorWheel[18], level));
}

// ---- sound settings ----

TEST_F(HeadsetPage, AudioStartChoosesTheHeadsetsEndpointsAndReadsItsState) {
    OpenPage();
    ASSERT_TRUE(page_->IsAudioPathOn());
    EXPECT_EQ(RenderEndpoint[0], 12) << "type 12 before type 4";
    EXPECT_EQ(CaptureEndpoint[0], 21) << "the microphone, whatever its state";
    // The features are stored from AUDIO_ENDPOINT_FEATURES on, but not field by field: field 4 of
    // the text lands in the second slot.
    EXPECT_EQ(RenderEndpoint[AUDIO_ENDPOINT_FEATURES + 1], 5) << "feature field 4";
    // Missing properties were created as 0; present ones were left.
    EXPECT_EQ(Property("playback", "EQ_Slider1"), "0");
    EXPECT_EQ(Property("playback", "EQ_Slider3"), "4");
    EXPECT_EQ(Property("playback", "VirtualSurroundEffectControl:4"), "0");
    EXPECT_EQ(Property("capture", "Enable_ENC_LFX"), "0");
    const HeadsetSystemSetStages s = page_->GetSystemSetStages();
    // The select values are the reverse of the chip's mutes: MuteControl 1 gives 0, and
    // AAMuteControl 0 gives MicMoniterSelect 1. Levels go from a fraction to percent, 0.42 to 42.
    EXPECT_EQ(s.MicInSelect, 0) << "muted";
    EXPECT_EQ(s.MicInValue, 42);
    EXPECT_EQ(s.MicMoniterSelect, 1);
    EXPECT_EQ(s.MicMoniterValue, 30);
    EXPECT_EQ(s.MagicEnable, 1);
    // The page counts the voices from 1 and the chip from 0, so MagicVoice_Selection 2 is type 3.
    EXPECT_EQ(s.MagicType, 3);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(HeadsetPage, WithoutTheVoiceFeatureOrTheMonitorTheirStatesAreNotRead) {
    Json::Value state = DefaultAudioState();
    state["capture"][0]["properties"]["GetSupportFeature"] = "0,0,0,0,0,0,0";
    state["capture"][0]["properties"].removeMember("GetAAMaxVol");
    WriteAudioState(state);
    OpenPage();
    const HeadsetSystemSetStages s = page_->GetSystemSetStages();
    EXPECT_EQ(s.MagicEnable, 0);
    EXPECT_EQ(s.MicMoniterValue, 0);
    // The switch still reaches the chip, with the echo off.
    Connect();
    // The panel's switch is set first, as a click would do; ToggleMagicVoice then passes the
    // switch's state on to the chip and the profile.
    page_->GetMagicPanel()->SetMagicEnabled(true);
    page_->ToggleMagicVoice();
    EXPECT_EQ(Property("capture", "Enable_MAGICVOICE"), "1");
    EXPECT_EQ(Property("capture", "Enable_MICECHO"), "0");
    EXPECT_EQ(page_->GetProfile().ReadSystemSetStages().MagicEnable, 1) << "stored";
}

TEST_F(HeadsetPage, ChipMessagesAndAShortFeatureText) {
    Json::Value state = DefaultAudioState();
    state["initResult"] = 5;
    // Three fields in place of seven. Both failures are reported, in this order, the page still
    // opens, and the feature slots stay 0.
    state["playback"][1]["properties"]["GetSupportFeature"] = "1,2,3";
    WriteAudioState(state);
    OpenPage();
    EXPECT_EQ(messages_, (std::vector<std::wstring>{L"ConfLibInit called failed!", L"UpdateAPOAvailable failed!"}));
    EXPECT_EQ(RenderEndpoint[AUDIO_ENDPOINT_FEATURES], 0);
}

TEST_F(HeadsetPage, EqualiserPresetsAndCustomPresets) {
    OpenPage();
    Connect();
    page_->SelectEqPreset(2);
    EXPECT_EQ(Property("playback", "Enable_EQ_GFX"), "1");
    EXPECT_EQ(Property("playback", "EQ_Slider5"), "-11");
    EXPECT_EQ(Voice().GetEqBandValue(9), 13);
    EXPECT_EQ(page_->GetProfile().ReadSystemSetStages().EqType, 2);

    // One slider moves: custom, with no preset selected, so an unnamed save is refused.
    Voice().SetEqBandValue(0, -5);
    // The argument is the band, counted from 0, and the value comes from the panel, so the slider
    // must be set first. Band 0 is the chip's EQ_Slider1.
    page_->SetEqBand(0);
    EXPECT_EQ(page_->GetSystemSetStages().EqType, EQ_TYPE_CUSTOM);
    EXPECT_EQ(page_->GetSystemSetStages().CustomEqSeletIndex, -1);
    EXPECT_EQ(Property("playback", "EQ_Slider1"), "-5");
    EXPECT_EQ(page_->SaveCustomEq(), -1);

    for (int i = 0; i < HS_CUSTOM_EQ_MAX; ++i) {
        Voice().SetCustomEqName(L"Preset " + std::to_wstring(i));
        ASSERT_EQ(page_->SaveCustomEq(), 1) << i;
    }
    // This name is both taken and one too many. The result -1 rather than 0 shows that the limit
    // is checked before the name.
    Voice().SetCustomEqName(L"PRESET 3");
    EXPECT_EQ(page_->SaveCustomEq(), -1) << "the 21st is refused first";
    // Deleting entry 2 makes room, so the same name now gets as far as the name check and gives 0.
    // Preset 3 moves from entry 3 to entry 2.
    Voice().SelectCustomEq(2);
    page_->DeleteCustomEq();
    Voice().SetCustomEqName(L"PRESET 3");
    EXPECT_EQ(page_->SaveCustomEq(), 0) << "a name taken, in any case";
    EXPECT_EQ(page_->GetProfile().ReadCustomEqNames()[2], L"Preset 3") << "the presets after the deleted one moved up";
    EXPECT_EQ(page_->GetProfile().ReadCustomEqValues(2)[0], -5);

    while (Voice().GetCustomEqCount() > 0) {
        // Entry 0 is deleted each time because the others move up; the loop ends only if each
        // deletion lowers the count.
        Voice().SelectCustomEq(0);
        page_->DeleteCustomEq();
    }
    EXPECT_EQ(page_->GetSystemSetStages().EqType, 1) << "back to built-in preset 1";
    EXPECT_EQ(Voice().GetSelectedEqPreset(), 1);
}

TEST_F(HeadsetPage, MicrophoneAndMonitorLevelsAndMutes) {
    OpenPage();
    Connect();
    // Like the equaliser, the page reads the level from the panel, so the panel is set before the
    // call. 65 percent becomes 0.65 on the chip, while the profile keeps 65.
    Voice().SetMicInLevel(65);
    page_->SetMicInVolume();
    EXPECT_EQ(Property("capture", "VolumeScalarControl"), "0.65");
    EXPECT_EQ(page_->GetProfile().ReadSystemSetStages().MicInValue, 65);
    page_->ToggleMicInMute();  // it was muted
    EXPECT_EQ(Property("capture", "MuteControl"), "0");
    EXPECT_EQ(page_->GetSystemSetStages().MicInSelect, 1);
    page_->SelectMagicVoice(4);
    EXPECT_EQ(Property("capture", "MagicVoice_Selection"), "3");

    // A chip that refuses a write (it cannot keep the value) leaves the stored value as it was.
    fs::create_directory(audioState_.string() + ".writing");
    Voice().SetMicMonitorLevel(90);
    page_->SetMicMonitorVolume();
    fs::remove(audioState_.string() + ".writing");
    EXPECT_EQ(page_->GetSystemSetStages().MicMoniterValue, 30);
}

TEST_F(HeadsetPage, ARestartReadsTheSettingsBackFromTheChipAndTheProfile) {
    OpenPage();
    Connect();
    page_->SelectEqPreset(7);
    Voice().SetMicInLevel(12);
    page_->SetMicInVolume();
    // Ends the first run: the page and the endpoint choice go, while the headset on the bus, the
    // state file and the data folder stay for the second. Pointers taken from the old page are
    // invalid from here on.
    window_.reset();
    ResetAudioEndpoints();
    OpenPage();
    Connect();
    EXPECT_EQ(page_->GetSystemSetStages().EqType, 7);
    EXPECT_EQ(page_->GetSystemSetStages().MicInValue, 12);
    EXPECT_EQ(page_->GetEqBands()[0], 14);
    EXPECT_EQ(Voice().GetSelectedEqPreset(), 7);
}

TEST(HeadsetAudio, PathsAndTexts) {
    // The first flag picks x64 or x86 and the second vista or xp; a slash at the end of the folder
    // is not doubled.
    EXPECT_EQ(ConfLibPath(L"/opt/tolv", false, true), L"/opt/tolv/SDK/x86/vista/osConfLib.dll");
    EXPECT_EQ(ConfLibPath(L"/opt/tolv/", true, false), L"/opt/tolv/SDK/x64/xp/osConfLib.dll");
    // Empty pieces are dropped, at the ends and in the middle, so a piece's index need not be its
    // field number in the text.
    EXPECT_EQ(SplitString(",1,,22,", ','), (std::vector<std::string>{"1", "22"}));
    EXPECT_EQ(AudioInt(std::string("x")), std::nullopt);
    EXPECT_EQ(AudioInt(std::string("-7")), -7);
}

}  // namespace

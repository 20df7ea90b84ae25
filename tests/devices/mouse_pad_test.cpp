// The mouse-pad page against the simulated pad of the program's device file: its settings read
// and written at the pad's addresses with their conversions, its name lists from the program's
// files, its page bound from the program's skin, its light modes, and its listening channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/window_messages.h"
#include "core/command_frame.h"
#include "catalogue/catalogue_controls.h"
#include "catalogue/device_option.h"
#include "devices/pad/quandrel_mouse_pad_device.h"
#include "panels/device_picture.h"
#include "panels/panel_controls.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/ui/dialog_builder.h"
#include "platform/ui/image_compare.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/test_driver.h"
#include "platform/winmsg/message_loop.h"
#include "platform/winmsg/timers.h"
#include "sim/device_file.h"
#include "sim/devsim_control.h"
#include "sim/mouse_notifications.h"
#include "sim/pad_firmware.h"
#include "sim/sim_bus.h"
#include "tests/core/test_support.h"
#include "tests/devices/device_bar_page_fixture.h"
#include "tests/support/command_devices.h"
#include "tests/support/pump_until.h"
#include "tests/support/scoped_env.h"

using namespace tolv::ui;
namespace fs = std::filesystem;

namespace {

// Checks the mouse-pad page from the bare settings conversions up to a running listening thread.
// PadPage plugs in a simulated pad built from the device file and builds the page from a skin, so
// a result can be checked both in the page's state and in the frames or memory the pad recorded.
// Settings pass from pad bytes through DecodePadSettings to panel values, and back through
// EncodePadSettings. PadLight steps the light modes by direct calls, and PadListeningThreads adds
// the reader thread with timers moved by hand. Tests that count frames connect first and clear the
// records afterwards, so connection traffic is left out.
constexpr const wchar_t* kPadSkin = L"XML\\DeviceXml\\mousepaddevice.xml";
constexpr const wchar_t* kProfileId = L"2026_01_02_03_04_05_006";
constexpr int kPadModel = 2;  // the catalogue's generic pad row
// Also the position of the pad's own list inside LightInfo: the user-file test puts its one light
// name after two empty arrays, at index 2.
constexpr int kPadConfigIndex = 2;
// Slots run from 0 to 14, and the program's skin has to supply a button for each, light_0 to
// light_14.
constexpr int kPadLeds = 15;

// ---- the conversions ----

std::array<uint8_t, PAD_SETTINGS_BLOCK_SIZE> Block(uint8_t mode, uint8_t speed) {
    std::array<uint8_t, PAD_SETTINGS_BLOCK_SIZE> b{};
    b[PAD_BYTE_PROFILE] = 9;  // what the block says is not the profile
    b[PAD_BYTE_MODE] = mode;
    b[PAD_BYTE_SPEED] = speed;
    // Byte 20 is the last of the used bytes, so a conversion that stopped one byte short would
    // lose this value.
    b[20] = 0x5A;
    b[21] = 0x77;  // beyond the used bytes
    return b;
}

// A mode code decodes to its position in the code list and encodes back by lookup; a value the
// list cannot match passes through unchanged. Speed is mirrored and limited: panel = 9 - device,
// held to 0 to 4, so device speed 7 becomes 2 and goes back as 7.
TEST(PadSettingsConversion, ModeCodesAndSpeedBothWays) {
    const std::vector<int> codes = {0x10, 0x22, 0x31, 0x40};
    struct Case {
        const char* name;
        uint8_t deviceMode, deviceSpeed;
        uint8_t panelMode, panelSpeed;
        uint8_t sentMode, sentSpeed;
    };
    // The columns are the device bytes, the panel values they decode to, and the bytes sent back.
    // Device speed 12 would give 9 - 12 = -3, which an unsigned byte holds as 253; it must become
    // 0 and go back as 9. Device speed 1 gives 8, is cut to 4 and goes back as 5. Only speeds 5 to
    // 9 therefore survive the round trip unchanged.
    const Case cases[] = {
        {"code at index 2", 0x31, 7, 2, 2, 0x31, 7},
        {"first entry", 0x10, 9, 0, 0, 0x10, 9},
        {"unmatched code kept and sent as it came", 0x66, 5, 0x66, 4, 0x66, 5},
        {"speed byte above 9 does not wrap", 0x22, 12, 1, 0, 0x22, 9},
        {"speed byte below 5 caps at the top level", 0x22, 1, 1, 4, 0x22, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The profile comes from the argument, so 3 must replace the 9 that Block stores.
        const PadSettingsBlock s = DecodePadSettings(Block(c.deviceMode, c.deviceSpeed), 3, codes);
        EXPECT_EQ(s[PAD_BYTE_PROFILE], 3);
        EXPECT_EQ(s[PAD_BYTE_MODE], c.panelMode);
        EXPECT_EQ(s[PAD_BYTE_SPEED], c.panelSpeed);
        EXPECT_EQ(s[20], 0x5A) << "the used bytes all come along";
        const PadSettingsBlock sent = EncodePadSettings(s, codes);
        EXPECT_EQ(sent[PAD_BYTE_MODE], c.sentMode);
        EXPECT_EQ(sent[PAD_BYTE_SPEED], c.sentSpeed);
    }
    PadSettingsBlock past{};
    // With four codes the valid positions are 0 to 3, so 4 is the first one past the end and must
    // not be used as an index.
    past[PAD_BYTE_MODE] = 4;  // a profile's mode past the list
    past[PAD_BYTE_SPEED] = 200;
    const PadSettingsBlock sent = EncodePadSettings(past, codes);
    EXPECT_EQ(sent[PAD_BYTE_MODE], 4);
    EXPECT_EQ(sent[PAD_BYTE_SPEED], 5) << "a panel speed above 4 is sent as 4";
}

// ---- the page on the simulated pad ----

class PadPage : public testing::Test, protected DeviceBarPageFixture<CQuandrelMousePadDevice> {
protected:
    // The program directory is set first, because the skin and name lists are found through it.
    // The models must be registered before the device file is plugged in, since the pad is built
    // from that registry. A fatal assertion in a helper ends only the helper, hence the wrapper
    // that ends SetUp as well.
    void SetUp() override {
        programDir_.emplace("TOLV_PROGRAM_DIR", TOLV_SOURCE_DIR);
        tolv::sim::ModelRegistry models;
        tolv::sim::RegisterBuiltinModels(models);
        tolv::sim::RegisterCommandSetModels(models);
        tolv::sim::RegisterPadModels(models);
        ASSERT_NO_FATAL_FAILURE(PlugFromDeviceFile(models, "sim/devices/default.json", "MousePad"));
        OpenPage(kPadSkin);
    }
    // The window goes first and takes the page with it, so the page's destructor still runs with
    // the program directory set.
    void TearDown() override {
        window_.reset();
        programDir_.reset();
    }

    // The skin argument is a file path or inline markup, while skinName is what the page is told
    // about its origin. The counts, indexes and names have to be set before InitDevicePage, which
    // binds the buttons and loads the lists from them. Fatal failures here return only from
    // OpenPage.
    void OpenPage(const CDuiString& skin, const CDuiString& skinName = kPadSkin) {
        ASSERT_NO_FATAL_FAILURE(OpenPageWindow(1200, 640, skin, [](std::wstring_view tag) -> CControlUI* {
            if (tag == L"QuandrelMousePadDevice") return CQuandrelMousePadDevice::CreateControl();
            return nullptr;
        }));
        page_->SetPageSkinFile(skinName);
        page_->SetKeyCount(0);
        page_->SetLedCount(kPadLeds);
        page_->SetModelIndex(kPadModel);
        page_->SetModelFolderName(L"MousePad");
        page_->SetConfigIndex(kPadConfigIndex);
        page_->SetLightConfigName(L"mirel_light");
        page_->InitDevicePage();
        page_->SetProfileName(kProfileId);
        entry_->SetDevice(page_);
        Pm().UpdateLayout();
    }

    // PathOf("04") looks for the part "&mi_01&col04", the command collection; the listening tests
    // use "03" instead.
    std::wstring PathOf(const char* collection) {
        return PathWith("MousePad", std::string("&mi_01&col") + collection);
    }
    // The reference is to the live firmware state, so tests use it both to prepare memory and
    // faults and to inspect what arrived.
    tolv::sim::CommandSetState& Pad() {
        return dynamic_cast<tolv::sim::CommandSetFirmware*>(bus_.Find("MousePad")->Model(1))->State();
    }
    // The command channel on the pad's command collection, as the device bar opens it.
    void OpenCommand() { OpenCommandOn(PathOf("04")); }
    void Connect() { ConnectOn(PathOf("04")); }
    std::vector<CommandFrame> Frames() { return tolv::testsupport::SentFrames(*bus_.Find("MousePad")); }
};

// The nine default modes have the codes 0 to 8, so on this pad a code equals its list position.
// The settings tests below depend on that when they compare a device code with a panel mode.
TEST_F(PadPage, NameListsComeFromTheProgramAndUserFiles) {
    // The program's list of the pad's light modes (element 2 of "default_light.json").
    ASSERT_EQ(page_->GetDefaultLightNames().size(), 9u);
    EXPECT_EQ(page_->GetDefaultLightNames()[7], L"pad_light_pair_chase_text");
    EXPECT_EQ(page_->GetLightModeCodes(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(page_->GetDefaultLightVisible()[PAD_LIGHT_USER_SEQUENCE], 0);

    const fs::path folder = data_.Path() / "Tolv" / "MousePad";
    std::ofstream(folder / "mirel_macro.config") << R"({"MacroInfo":[{"MacroName":"Gr\u00fc\u00df"},{"MacroName":"b"}]})";
    std::ofstream(folder / "mirel_light.config")
        << R"({"LightInfo":[[],[],[{"LightName":"mine"}]]})";
    page_->LoadNameLists();
    EXPECT_EQ(page_->GetMacroNames(), (std::vector<CDuiString>{L"Grüß", L"b"}));
    EXPECT_EQ(page_->GetUserLightNames(), (std::vector<CDuiString>{L"mine"}));

    // Missing files: the macro names go, every other list stays.
    fs::remove(folder / "mirel_macro.config");
    fs::remove(folder / "mirel_light.config");
    page_->LoadNameLists();
    EXPECT_TRUE(page_->GetMacroNames().empty());
    EXPECT_EQ(page_->GetUserLightNames(), (std::vector<CDuiString>{L"mine"}));
    EXPECT_EQ(page_->GetDefaultLightNames().size(), 9u);
}

TEST_F(PadPage, BindsItsLedsPanelsAndStartsWhite) {
    const auto& leds = page_->GetLedButtons();
    ASSERT_EQ(leds.size(), size_t(kPadLeds));
    for (int i = 0; i < kPadLeds; ++i) {
        ASSERT_NE(leds[size_t(i)], nullptr) << i;
        EXPECT_EQ(leds[size_t(i)]->GetName(), L"light_" + std::to_wstring(i));
    }
    EXPECT_EQ(page_->GetSelectPanel(), Pm().FindControl(L"mousepad_device_key_light"));
    EXPECT_NE(page_->GetLightControlItem(), nullptr);
    EXPECT_NE(page_->GetConfigControlItem(), nullptr);
    EXPECT_EQ(page_->GetDeviceKind(), DEVICE_KIND_MOUSEPAD);
    EXPECT_EQ(page_->GetClass(), L"QuandrelMousePadDevice");
}

// Name and user data are read as two separate LED references, so one button can fill slots 3 and
// 5. Light_20 lies past the fifteen slots and must not disturb the binding. Slot 4 stays null
// because its control is a plain Button.
TEST_F(PadPage, AButtonNamedOneLedAndGivenAnothersUserDataIsBoth) {
    // SetUp has already opened the program's skin, so that window and its page are closed before
    // the inline one is built.
    window_.reset();
    OpenPage(L"<QuandrelMousePadDevice><SelectPanel name=\"mousepad_device_key_light\">"
             L"<DeviceKeyButton name=\"light_3\" userdata=\"light_5\"/><DeviceKeyButton name=\"Light_20\"/>"
             L"<Button name=\"light_4\"/></SelectPanel></QuandrelMousePadDevice>",
             L"inline");
    const auto& leds = page_->GetLedButtons();
    ASSERT_NE(leds[3], nullptr);
    EXPECT_EQ(leds[3], leds[5]);
    EXPECT_EQ(leds[4], nullptr) << "no key button";
    EXPECT_EQ(page_->GetLightControlItem(), nullptr) << "a page without a lighting panel still binds";

    // Without a skin file name: no LEDs, no keys, and the light thread has nothing to draw.
    page_->SetPageSkinFile(L"");
    page_->InitDevicePage();
    EXPECT_EQ(page_->GetLedCount(), 0);
    EXPECT_TRUE(page_->GetLedButtons().empty());
    // No assertion follows: the listed modes 0 to 8 and the unlisted 9 each have to get through 40
    // passes with an empty LED list.
    LightTickCounter counter(PadLightModeMap.counting, 0);
    OpenCommand();
    for (uint8_t mode = 0; mode <= 9; ++mode) {
        PadSettingsBlock s{};
        s[PAD_BYTE_MODE] = mode;
        page_->SetPadSettings(s);
        for (int i = 0; i < 40; ++i) page_->RunLightPass(PadLightModeMap, counter);
    }
}

// Address 0 holds the number of the running profile, and the profile's block lies at that number
// times a stride. A read is therefore two steps: one byte at 0, then the block at 2 *
// PAD_SETTINGS_READ_STRIDE. The write goes straight to the block of the profile given as its first
// argument.
TEST_F(PadPage, SettingsRoundTripAtThePadsAddresses) {
    Pad().SetMemory(HID_CMD_READ_BLOCK, 0, std::vector<uint8_t>{2});  // the pad runs profile 2
    Connect();
    bus_.Find("MousePad")->ClearRecords();

    // A value no profile here has, so an output that was never written would show.
    uint8_t profile = 0xEE;
    ASSERT_EQ(page_->ReadProfileSettings(&profile), 1);
    EXPECT_EQ(profile, 2);
    std::vector<std::pair<uint16_t, uint8_t>> reads;
    // Only block reads are kept, in the order sent, so frames of other commands cannot shift the
    // positions checked below.
    for (const CommandFrame& f : Frames())
        if (f.Command() == HID_CMD_READ_BLOCK) reads.emplace_back(f.Address(), f.Length());
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(reads.front(), (std::pair<uint16_t, uint8_t>{0, 1}));
    EXPECT_EQ(reads[1].first, 2 * PAD_SETTINGS_READ_STRIDE) << "profile 2's block";
    PadSettingsBlock s = page_->GetPadSettings();
    EXPECT_EQ(s[PAD_BYTE_PROFILE], 2);
    EXPECT_EQ(s[PAD_BYTE_MODE], PAD_LIGHT_BREATHING) << "profile 2 runs code 2";
    EXPECT_EQ(s[PAD_BYTE_SPEED], 2) << "device byte 7";
    EXPECT_EQ(page_->GetLightSelection().mode, PAD_LIGHT_BREATHING) << "the light thread follows at once";

    // The pad's button moves on to code 3; a refresh reads it and tells the main window.
    tolv::sim::PressPadModeButton(Pad());
    page_->RefreshFromDevice();
    EXPECT_EQ(page_->GetPadSettings()[PAD_BYTE_MODE], PAD_LIGHT_STATIC);

    // The bus keeps the frames and the firmware state keeps the writes, so both are emptied;
    // otherwise an earlier write could spoil the count of one.
    bus_.Find("MousePad")->ClearRecords();
    Pad().ClearRecords();
    s = page_->GetPadSettings();
    s[PAD_BYTE_SPEED] = 4;
    page_->SetPadSettings(s);
    ASSERT_EQ(page_->WriteSettings(2, 0, 0, 1, 0, 0), 1);
    const auto writes = Pad().Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].command, HID_CMD_WRITE_BLOCK);
    EXPECT_EQ(writes[0].address, 2 * PAD_SETTINGS_WRITE_STRIDE);
    EXPECT_EQ(writes[0].length, PAD_SETTINGS_SIZE);
    // Two checks are needed: this one shows that the session was open when the write arrived, the
    // next that it was closed again afterwards.
    EXPECT_TRUE(writes[0].insideSession);
    EXPECT_FALSE(Pad().SessionOpen()) << "the batch was ended";
    // The simulated pad stores a block write in the same memory that block reads are served from,
    // so the result is looked up under the read command.
    const std::vector<uint8_t> memory = Pad().Memory(HID_CMD_READ_BLOCK);
    const uint8_t* written = memory.data() + 2 * PAD_SETTINGS_WRITE_STRIDE;
    EXPECT_EQ(written[PAD_BYTE_MODE], 3) << "the code of panel mode 3";
    EXPECT_EQ(written[PAD_BYTE_SPEED], 5) << "9 - 4";
    EXPECT_EQ(written[20], 0xA0 + 20) << "the pad's own bytes go back as read";
    EXPECT_EQ(memory[2 * PAD_SETTINGS_WRITE_STRIDE + PAD_SETTINGS_SIZE], 0) << "nothing past the used bytes";
    EXPECT_EQ(page_->GetPadSettings()[PAD_BYTE_MODE], PAD_LIGHT_STATIC) << "the page keeps the panel's mode";

    // A code the list does not know stays, and goes back unchanged.
    std::vector<uint8_t> profileZero = {0};
    Pad().SetMemory(HID_CMD_READ_BLOCK, 0, profileZero);
    const uint8_t unknown = 0x42;
    // Profile 0 has its block at address 0, so the offset of the mode byte is also its address;
    // for another profile the stride would have to be added.
    Pad().SetMemory(HID_CMD_READ_BLOCK, PAD_BYTE_MODE, std::span<const uint8_t>(&unknown, 1));
    ASSERT_EQ(page_->ReadProfileSettings(&profile), 1);
    EXPECT_EQ(page_->GetPadSettings()[PAD_BYTE_MODE], 0x42);
    EXPECT_EQ(page_->GetLightModeMap().RowFor(0x42).cadence, LightCadence::EveryPass) << "plays the user sequence";
    ASSERT_EQ(page_->WriteSettings(0, 0, 0, 1, 0, 0), 1);
    EXPECT_EQ(Pad().Memory(HID_CMD_READ_BLOCK)[PAD_BYTE_MODE], 0x42);
}

// A closed channel is no error for a read: it returns 1 and hands out the profile the page already
// holds, while a write returns HID_NOT_SENT. On an open channel a pad that does not answer makes
// the read fail, and a refused write returns the error for its status.
TEST_F(PadPage, FailuresAreReportedAndKeepTheSettings) {
    // Closed channel: nothing read, the settings as they were, no write reported as done.
    PadSettingsBlock before = page_->GetPadSettings();
    uint8_t profile = 0xEE;
    EXPECT_EQ(page_->ReadProfileSettings(&profile), 1);
    EXPECT_EQ(profile, before[PAD_BYTE_PROFILE]);
    EXPECT_EQ(page_->WriteSettings(0, 0, 0, 1, 0, 0), HID_NOT_SENT);

    Connect();
    // Taken again after connecting, so the comparison covers the failed read alone and not
    // anything that connecting changed.
    before = page_->GetPadSettings();
    tolv::sim::CommandFault silent;
    silent.silent = true;
    Pad().SetFault(HID_CMD_READ_BLOCK, silent);
    EXPECT_NE(page_->ReadProfileSettings(&profile), 1);
    EXPECT_EQ(page_->GetPadSettings(), before);
    // Without this the read fault would still be active, and the write's result could not be put
    // down to the write fault alone.
    Pad().ClearFaults();

    tolv::sim::CommandFault refused;
    refused.status = 0xFF;
    Pad().SetFault(HID_CMD_WRITE_BLOCK, refused);
    EXPECT_EQ(page_->WriteSettings(0, 0, 0, 1, 0, 0), HID_ERR_STATUS_FF);
    EXPECT_FALSE(Pad().SessionOpen()) << "the batch is ended on failure too";
}

// ---- light modes ----

class PadLight : public PadPage {
protected:
    // Bytes not set here are zero, blue among them. The meaning of fx depends on the mode: 1 runs
    // the wave forward, while 0 runs the pair chase forward and the chase backward.
    void Select(uint8_t mode, uint8_t multiColor, uint8_t fx) {
        PadSettingsBlock s{};
        s[PAD_BYTE_MODE] = mode;
        s[PAD_BYTE_LIGHT] = 4;
        s[PAD_BYTE_SPEED] = 4;
        s[PAD_BYTE_FX] = fx;
        s[PAD_BYTE_MULTICOLOR] = multiColor;
        s[PAD_BYTE_RED] = 255;
        s[PAD_BYTE_GREEN] = 120;
        page_->SetPadSettings(s);
    }
    LightState& L() { return page_->GetLightState(); }
};

TEST_F(PadLight, WaveWalksTheCurveSevenEntriesPerLed) {
    Select(PAD_LIGHT_WAVE, 0, 1);  // forward
    // 95 is the last phase of the cycle, so one forward step must wrap to 0. At phase 0 an LED
    // takes curve entry 1 + 7 * its index: entry 1 for LED 0 and entry 8 for LED 1.
    L().EffectPhase = 95;
    page_->StepWave();
    EXPECT_EQ(L().EffectPhase, 0);
    const uint8_t level = BrightnessOf(4);
    EXPECT_EQ(LedBrightness(L().LedColorWords[0]), ScaleByte(level, WaveCurve[1]));
    EXPECT_EQ(LedBrightness(L().LedColorWords[1]), ScaleByte(level, WaveCurve[8]));
    // Brightness has its own place in the colour word, so red stays at 255 whatever the curve
    // gives.
    EXPECT_EQ(LedRed(L().LedColorWords[1]), 255);
}

TEST_F(PadLight, ChasesLightFromTheSeededRingAndMoveEverySecondStep) {
    for (const uint8_t mode : {PAD_LIGHT_CHASE, PAD_LIGHT_PAIR_CHASE}) {
        SCOPED_TRACE(int(mode));
        // Each mode starts from a cleared state, so the pair chase does not inherit the ring or
        // step count of the chase.
        page_->ClearLightState();
        L().TrailRing.fill(0);
        // A single mark shows the direction of the first move: forward takes it from 0 to 1,
        // backward wraps it to the last position.
        L().TrailRing[0] = 1;
        Select(mode, 0, 0);
        std::vector<int> moves;  // the steps at which the ring moved
        int firstMark = -1;
        bool lit = false;
        // Nine steps are enough for four moves whichever step moves first: 0, 2, 4, 6, 8 or 1, 3,
        // 5, 7.
        for (int step = 0; step < 9; ++step) {
            // This has to be a copy, because the step changes the ring in place and a reference
            // would compare equal to itself.
            const auto before = L().TrailRing;
            mode == PAD_LIGHT_CHASE ? page_->StepChase() : page_->StepPairChase();
            if (L().TrailRing != before) {
                moves.push_back(step);
                if (firstMark < 0) firstMark = int(std::find(L().TrailRing.begin(), L().TrailRing.end(), 1) - L().TrailRing.begin());
            }
            for (uint32_t w : L().LedColorWords) lit = lit || LedBrightness(w) != 0;
        }
        EXPECT_TRUE(lit) << "the seeded ring lights the chase";
        ASSERT_GE(moves.size(), 4u);
        for (size_t i = 1; i < moves.size(); ++i) EXPECT_EQ(moves[i] - moves[i - 1], 2) << "every second step";
        if (mode == PAD_LIGHT_PAIR_CHASE) {
            EXPECT_EQ(firstMark, 1) << "Fx 0 rotates the pair ring forward";
        } else {
            EXPECT_EQ(firstMark, PAD_CHASE_RING_MARKS - 1) << "Fx 0 rotates the chase ring backward";
        }
    }
    // The pair chase gives both LEDs of a pair one word.
    for (const auto& pair : PadPairTable) EXPECT_EQ(L().LedColorWords[pair[0]], L().LedColorWords[pair[1]]);
}

// Every mode, 20,000 passes, on pads of no, the usual and too many LEDs, colourful and not,
// both directions: only the sanitizers judge.
TEST_F(PadLight, EveryModeRunsTwentyThousandSteps) {
    OpenCommand();
    for (const int leds : {0, kPadLeds, 200}) {
        page_->SetLedCount(leds);
        // The count is given to the page and to its light state, so both work with the same number
        // of LEDs.
        page_->GetLightState().SetLedCount(size_t(leds));
        for (uint8_t mode = 0; mode <= 10; ++mode) {
            // Mode 0 runs single-coloured with fx 1, mode 1 colourful with fx 0, mode 2
            // single-coloured with fx 0 and mode 3 colourful with fx 1. All four combinations
            // occur, though a given mode meets just one of them.
            Select(mode, mode % 2, mode % 3 == 0);
            // A new counter for each mode keeps the ticks of the previous mode from deciding when
            // this one steps.
            LightTickCounter counter(PadLightModeMap.counting, 0);
            for (int i = 0; i < 20000; ++i) page_->RunLightPass(PadLightModeMap, counter);
        }
    }
}

TEST_F(PadLight, PageSnapshot) {
    Connect();
    Select(PAD_LIGHT_WAVE, 1, 0);
    LightTickCounter counter(PadLightModeMap.counting, 0);
    // A fixed number of passes, rather than elapsed time, brings the wave to the same point on
    // each run, which the comparison with a stored picture needs.
    for (int i = 0; i < 200; ++i) page_->RunLightPass(PadLightModeMap, counter);
    page_->RenderLights();
    Pm().UpdateLayout();
    const fs::path actual = data_.Path() / "pad_page.png";
    ASSERT_TRUE(Snapshot(*window_, actual, 0xFF0E0F11));
    const fs::path expected = fs::path(TOLV_SOURCE_DIR) / "tests/fixtures/pad/page_expected.png";
    // With the variable set, the new picture replaces the expected one and is then compared with
    // its own copy, so such a run renews the reference and tests nothing. The folder is created
    // first because copy_file does not create it.
    if (std::getenv("TOLV_UPDATE_EXPECTED")) {
        fs::create_directories(expected.parent_path());
        fs::copy_file(actual, expected, fs::copy_options::overwrite_existing);
    }
    const TImageDiffResult r = ComparePngFiles(actual, expected, {12, 20}, data_.Path() / "pad_page_diff.png");
    EXPECT_TRUE(r.match) << r.message;
}

// ---- the listening channel ----

class PadListeningThreads : public PadPage {
protected:
    // The clock stands still: timers are stepped by the test.
    bool RunUntil(const std::function<bool()>& done) { return PumpUntil(done); }
    // The assertion returns only from this helper, so after a failed send the calling test carries
    // on to its next wait.
    void Notify(uint16_t code) {
        std::string error;
        ASSERT_TRUE(tolv::sim::SendNotification(*bus_.Find("MousePad"), code, error)) << error;
    }
    // The re-read timer armed (again) at the full delay on the UI thread.
    static bool RefreshArmed() {
        // The due time is what remains, and the clock moves only when a test advances it. Right
        // after arming it equals the full delay; after an advance of delay - 1 it is 1, so this
        // turns true again only once a new code has re-armed the timer.
        const std::optional<uint32_t> due = tolv::NextTimerDue();
        return due && *due == PAD_SYNC_REFRESH_DELAY_MS;
    }
    // A settings read starts with one byte at address 0, so counting those frames counts whole
    // re-reads, without the block reads that follow.
    size_t ReadsOfProfile() {
        size_t n = 0;
        for (const CommandFrame& f : Frames()) n += f.Command() == HID_CMD_READ_BLOCK && f.Address() == 0 && f.Length() == 1;
        return n;
    }
    size_t Count(std::wstring_view part) {
        size_t n = 0;
        for (const auto& line : debug_.Lines()) n += line.find(part) != std::wstring::npos;
        return n;
    }
    tolv::DebugCapture debug_;
};

TEST_F(PadListeningThreads, ARefreshCodeRereadsTheSettingsHalfASecondLater) {
    Connect();
    page_->OpenSyncChannel(PathOf("03").c_str());
    ASSERT_TRUE(page_->GetListeningChannel().IsOpened());
    // Drops the profile reads made while connecting, so the counts below start at 0.
    bus_.Find("MousePad")->ClearRecords();
    tolv::sim::PressPadModeButton(Pad());  // the pad moves to code 1 and says so
    Notify(SYNC_CODE_REFRESH);
    ASSERT_TRUE(RunUntil(RefreshArmed));
    tolv::AdvanceTimers(clock_, PAD_SYNC_REFRESH_DELAY_MS - 1);
    EXPECT_EQ(ReadsOfProfile(), 0u) << "nothing is read before the delay";
    // A second code inside the delay re-arms the same timer.
    Notify(SYNC_CODE_REFRESH);
    ASSERT_TRUE(RunUntil(RefreshArmed));
    tolv::AdvanceTimers(clock_, PAD_SYNC_REFRESH_DELAY_MS - 1);
    EXPECT_EQ(ReadsOfProfile(), 0u) << "re-armed, not added";
    // The last millisecond makes the delay complete since the second code, and one read must serve
    // both codes.
    tolv::AdvanceTimers(clock_, 1);
    EXPECT_EQ(ReadsOfProfile(), 1u);
    EXPECT_EQ(page_->GetPadSettings()[PAD_BYTE_MODE], PAD_LIGHT_COLOUR_WHEEL);

    // Other codes only leave their trace.
    Notify(0x402);
    // Each code leaves one trace line, so the third line belongs to 0x402, after the two refresh
    // codes. Waiting for it proves the code was handled before the clock is advanced.
    ASSERT_TRUE(RunUntil([&] { return Count(L"  TEST") >= 3; }));
    tolv::AdvanceTimers(clock_, PAD_SYNC_REFRESH_DELAY_MS);
    EXPECT_EQ(ReadsOfProfile(), 1u);
    page_->CloseSyncChannel();
}

TEST_F(PadListeningThreads, CloseWithTheReaderBlockedEndsInsideTheWait) {
    // Taken before the channel opens, so a higher number later can only come from a wait begun
    // since then.
    const uint64_t waits = bus_.Find("MousePad")->WaitsBegun();
    page_->OpenSyncChannel(PathOf("03").c_str());
    ASSERT_TRUE(RunUntil([&] { return bus_.Find("MousePad")->WaitsBegun() > waits; })) << "the reader blocks";
    ASSERT_TRUE(bus_.Find("MousePad")->AwaitWaiter(60000));
    // Drops the lines from opening, so the counts below describe the close alone.
    debug_.Clear();
    // Real time is measured here because the test clock stands still and would show no time
    // passing.
    const auto start = std::chrono::steady_clock::now();
    page_->CloseSyncChannel();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(PAD_SYNC_STOP_WAIT_MS));
    EXPECT_FALSE(page_->IsSyncThreadRunning());
    // The captured text says that the thread exited with its object signalled. The next check
    // looks for the word for a timeout, which must be absent, and the one after for the line
    // saying the thread was told to exit.
    EXPECT_EQ(Count(L"线程退出：：对象处于激发状态"), 1u);
    EXPECT_EQ(Count(L"超时"), 0u);
    EXPECT_EQ(Count(L"MS设备同步线程设定退出"), 1u);
    EXPECT_FALSE(page_->GetListeningChannel().WiredInterface().IsOpen());
}

TEST_F(PadListeningThreads, ASecondOpenAfterAFailedOneLeavesOneThread) {
    // No such device exists, so the channel stays closed while the thread started for it keeps
    // running. That leaves the next open with an old thread to stop.
    page_->OpenSyncChannel(L"sim:none");
    EXPECT_FALSE(page_->GetListeningChannel().IsOpened());
    EXPECT_TRUE(page_->IsSyncThreadRunning()) << "waits for the channel";
    page_->OpenSyncChannel(PathOf("03").c_str());
    EXPECT_EQ(Count(L"MS设备同步线程设定退出"), 1u) << "the first thread was stopped";
    EXPECT_TRUE(page_->IsSyncThreadRunning());
    page_->OpenSyncChannel(PathOf("03").c_str());
    EXPECT_EQ(Count(L"MS设备同步线程设定退出"), 1u) << "an open channel is left as it is";
    Notify(0x404);
    // The first trace is awaited before the second code is sent, so the two are handled one after
    // the other; a second reader would show as extra lines.
    ASSERT_TRUE(RunUntil([&] { return Count(L"  TEST") >= 1; }));
    Notify(0x405);
    ASSERT_TRUE(RunUntil([&] { return Count(L"  TEST") >= 2; }));
    EXPECT_EQ(Count(L"  TEST"), 2u) << "one reader";
    // The page's destructor stops the running thread (the fixture destroys the page with it).
}

}  // namespace

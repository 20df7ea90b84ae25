// The settings block codec against the simulated mouse, through the real command channel.
#include <gtest/gtest.h>

#include "core/command_frame.h"
#include "core/usb_hid_comm.h"
#include "devices/mouse/mouse_settings_block.h"
#include "devices/mouse/packed_event_image.h"
#include "platform/hid/hid.h"
#include "sim/mouse_firmware.h"
#include "sim/sim_bus.h"
#include "tests/platform_hid/hid_fixture.h"
#include "tests/support/command_devices.h"

namespace {

// Runs the mouse command set end to end against a simulated device, once for each settings block
// layout. SetUp builds the device state, puts it on a bus as a wired mouse and opens the command
// link. The tests then send commands through comm_ and check the outcome in state_, which the
// firmware object shares, so a write is judged by what the device holds as well as by its return
// code. Each test gets a fresh bus, device and link, so nothing carries over between them.
class SimulatedMouseTest : public testing::TestWithParam<bool> {
protected:
    // A failed ASSERT here is fatal, and gtest then skips the test body, so the tests can rely on
    // a device and an open link.
    void SetUp() override {
        tolv::sim::SimMouseOptions options;
        options.layoutB = GetParam();
        options.activeProfile = 2;
        state_ = tolv::sim::MakeSimulatedMouse(options);
        device_ = tolv::testsupport::AddCommandDevice(bus_, "mouse", 0x7a01,
                                                      std::make_unique<tolv::sim::CommandSetFirmware>(state_));
        ASSERT_TRUE(device_);
        ASSERT_TRUE(tolv::testsupport::OpenCommandLink(comm_, comm_.WiredInterface(), *device_, LINK_MODE_WIRED));
    }

    // Derived from the same parameter that sets options.layoutB, so the codec and the simulated
    // mouse agree on the layout.
    MouseBlockLayout Layout() const { return GetParam() ? MouseBlockLayout::B : MouseBlockLayout::A; }

    // Declaration order matters: backend_ is constructed from bus_, and members are destroyed in
    // reverse, so comm_ goes first, while the backend and bus still exist.
    tolv::sim::Bus bus_;
    tolv::hid::ScopedBackend backend_{bus_};
    std::shared_ptr<tolv::sim::CommandSetState> state_;
    std::shared_ptr<tolv::sim::SimDevice> device_;
    CUsbHidComm comm_;
};

TEST_P(SimulatedMouseTest, IdentityKeysAndSettingsReadAndWriteBack) {
    uint8_t info[DEVICE_INFO_SIZE] = {};
    ASSERT_EQ(comm_.ReadDeviceInfo(info), 1);
    EXPECT_EQ(info[5], 11);
    // The table length comes from the info byte just checked: 11 * 3 = 33.
    ASSERT_EQ(comm_.SetTableLength(info[5] * 3u), 1);
    std::vector<uint8_t> keys(512);
    ASSERT_EQ(comm_.ReadDefaultKeys(keys.data()), 1);
    EXPECT_EQ(keys[0], 0x10);
    EXPECT_EQ(keys[1], 0x01) << "the left button first";

    // Starts at a value other than the expected 2, so a read that left the byte untouched would
    // fail the check.
    uint8_t profile = 0xFF;
    ASSERT_EQ(comm_.ReadBlock(&profile, 1, 0), 1);
    EXPECT_EQ(profile, 2);
    MouseSettingsBlock block{};
    // The profile number picks the address: profile 2 reads 128 bytes from 256.
    ASSERT_EQ(comm_.ReadBlock(block.data(), 128, profile * 128u), 1);

    const std::vector<int> codes = {0, 1, 2, 3};
    std::vector<DpiStage> stages(6, DpiStage{});
    MouseSystemStages system{};
    const auto read = DecodeMouseSettingsBlock(Layout(), block, profile, codes, true, stages, system);
    EXPECT_EQ(read.brightness, 4);
    EXPECT_EQ(read.speed, 2);
    EXPECT_EQ(read.activeStage, 1);
    EXPECT_EQ(system.Sleep, 10);
    EXPECT_EQ(system.ReportStageActive, 3);
    // The unary plus gives the macro a temporary value instead of a reference to the member.
    EXPECT_EQ(+stages[1].dpiX, 16);
    EXPECT_EQ(stages[1].green, 255);

    // A changed DPI stage, polling rate and lift-off distance reach the device's block.
    stages[1].dpiX = 40;
    system.ReportStageActive = 1;
    system.Lod = 2;
    LightInfo light{};
    light.brightness = read.brightness;
    light.speed = read.speed;
    // Encoding takes the image kept by the decode, so a byte the layout does not set can go back
    // as it was read, as byte 13 does for layout B.
    const auto written = EncodeMouseSettingsBlock(Layout(), read.image, light, read.activeStage, stages,
                                                  stages.size(), system, codes);
    ASSERT_EQ(comm_.BeginSession(), 1);
    // The block was read from 256 but goes to address 0, whose first byte is the active profile
    // number. The encoded byte 0 must therefore still be 2, or the write would replace that
    // number.
    ASSERT_EQ(comm_.WriteBlock(written.data(), 128, 0), 1);
    ASSERT_EQ(comm_.EndSession(), 1);
    const auto memory = state_->Memory(HID_CMD_WRITE_BLOCK);
    EXPECT_EQ(std::vector<uint8_t>(memory.begin(), memory.begin() + 128),
              std::vector<uint8_t>(written.begin(), written.end()));
    EXPECT_EQ(memory[14 + 9 + 2], 40);
    EXPECT_EQ(memory[11], 1);
    EXPECT_EQ(memory[13], Layout() == MouseBlockLayout::A ? 2 : block[13])
        << "layout A takes the lift-off distance back; layout B keeps the device's byte";
    EXPECT_EQ(memory[0], 2) << "block 0 still names the active profile";
    for (const auto& w : state_->Writes()) EXPECT_TRUE(w.insideSession);
}

TEST_P(SimulatedMouseTest, PowerLostWithTheCableEndsTheBatchAndKeepsTheBlocks) {
    // A copy taken before the session, to compare with the memory once power is gone.
    const auto blocks = state_->Memory(HID_CMD_READ_BLOCK);
    ASSERT_EQ(comm_.BeginSession(), 1);
    EXPECT_TRUE(state_->SessionOpen());
    std::string error;
    ASSERT_TRUE(bus_.Unplug("mouse", error)) << error;
    // No EndSession was sent: unplugging alone closes the session, and plugging in again does not
    // reopen it.
    EXPECT_FALSE(state_->SessionOpen());
    EXPECT_EQ(state_->Memory(HID_CMD_READ_BLOCK), blocks);
    ASSERT_TRUE(bus_.Plug("mouse", error)) << error;
    EXPECT_FALSE(state_->SessionOpen());
}

// Light frames are counted and their last frames kept, not listed with the other exchanges; a
// chunk whose frame never began (its address-0 chunk was lost) is recorded in no frame.
TEST_P(SimulatedMouseTest, LightFramesAreRecordedFrameByFrame) {
    std::vector<uint8_t> first(100), second(100);
    // The frames differ at every index (0 against 200, 99 against 101), so a byte merged from the
    // wrong frame would show.
    for (size_t i = 0; i < first.size(); ++i) first[i] = uint8_t(i), second[i] = uint8_t(200 - i);
    // Sends only the part of a frame that starts at HID_PAYLOAD_WIRED, without the chunk at
    // address 0. A failed ASSERT inside leaves just the lambda, though the test is still marked
    // failed.
    auto stray = [&](const std::vector<uint8_t>& frame) {
        const auto chunk = std::span<const uint8_t>(frame).subspan(HID_PAYLOAD_WIRED);
        const CommandFrame f = CommandFrame::Build(HID_CMD_LIGHT_FRAME, uint8_t(chunk.size()), HID_PAYLOAD_WIRED, chunk);
        uint8_t reply[HID_REPORT_SIZE] = {};
        ASSERT_EQ(comm_.TransferQuick(f.Bytes().data(), HID_REPORT_SIZE, reply, HID_REPORT_SIZE, nullptr), 1);
    };
    // Drops anything recorded before this point, so the counts and empty checks below cover this
    // test's traffic alone.
    state_->ClearRecords();
    stray(first);  // before any frame
    ASSERT_EQ(comm_.SendLightFrame(first.data(), uint32_t(first.size())), 1);
    stray(second);  // after a whole frame: not merged into it
    ASSERT_EQ(comm_.SendLightFrame(second.data(), uint32_t(second.size())), 1);
    EXPECT_EQ(state_->LightFrames(), 2u);
    EXPECT_EQ(state_->LightFrameRecords(), (std::vector<std::vector<uint8_t>>{first, second}));
    EXPECT_TRUE(state_->Writes().empty());
    EXPECT_TRUE(state_->Commands().empty());
}

// The macro area holds what the mouse's slots hold and the shoot area four full patterns; both
// take packed event images only, judged by the header of the first chunk.
TEST_P(SimulatedMouseTest, MacroAndShootAreasTakeSoundImagesThatFit) {
    // The second entry has no events on purpose: the stored image must still have two entries.
    const std::vector<std::vector<MacroEvent>> entries = {{{30, 0x8A, 4}, {0, 0x0A, 4}}, {}};
    const std::vector<uint8_t> image = BuildPackedImage(entries);
    ASSERT_EQ(comm_.WriteMacroBytes(image.data(), uint32_t(image.size())), 1);
    const auto stored = tolv::sim::StoredEventImage(*state_, HID_CMD_WRITE_MACROS);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 2u);
    EXPECT_EQ((*stored)[0][0].delay, 30);
    EXPECT_EQ((*stored)[0][1].kind, 0x0A);
    EXPECT_FALSE(tolv::sim::StoredEventImage(*state_, HID_CMD_WRITE_SHOOT)) << "nothing written there yet";
    EXPECT_EQ(state_->Memory(HID_CMD_WRITE_MACROS).size(), 5u * 128);

    struct Case {
        const char* name;
        uint8_t command;
        size_t at;
        uint8_t value;
        int result;
    };
    // Each case changes one byte of an otherwise accepted image. Bytes 2 and 3 hold the length,
    // low byte first, so 0x03 in byte 3 means at least 768 bytes, more than the 640 of the macro
    // area.
    const Case cases[] = {
        {"signature", HID_CMD_WRITE_MACROS, 0, 0x00, HID_ERR_STATUS_FF},
        {"longer than the slots", HID_CMD_WRITE_MACROS, 3, 0x03, HID_ERR_STATUS_FE},  // 0x03xx bytes
        {"longer than the shoot area", HID_CMD_WRITE_SHOOT, 3, 0x10, HID_ERR_STATUS_FE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bad = image;
        bad[c.at] = c.value;
        // For the macro cases this is the image stored above, so a refused write must leave the
        // earlier content whole.
        const auto before = state_->Memory(c.command);
        const int result = c.command == HID_CMD_WRITE_MACROS ? comm_.WriteMacroBytes(bad.data(), uint32_t(bad.size()))
                                                             : comm_.WriteShootBytes(bad.data(), uint32_t(bad.size()));
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(state_->Memory(c.command), before);
    }
    // Chunks past the area are refused too.
    std::vector<uint8_t> big(5 * 128 + 8, 0);
    // The header gives 0x0280 = 640, exactly the area's size, so the length it states fits. The
    // buffer is 648 bytes, and it is the last 8 that run past the end.
    big[0] = 0xAA, big[1] = 0x55, big[2] = 0x80, big[3] = 0x02;  // says 640
    EXPECT_EQ(comm_.WriteMacroBytes(big.data(), uint32_t(big.size())), HID_ERR_STATUS_FE);
}

INSTANTIATE_TEST_SUITE_P(Layouts, SimulatedMouseTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& p) { return p.param ? "B" : "A"; });

}  // namespace

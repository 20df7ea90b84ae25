/*
 * Drives the command channel against simulated firmware on an in-process bus and checks both what
 * the caller gets and what the device received. The cable device and the receiver share one
 * firmware state, so memory, faults and the command log are common to both links, while sent
 * frames are recorded per device. A fixture test opens a link first, may then set a fault or the
 * manual clock, makes its calls, and compares results, buffers and records. Opening the other link
 * later in the same test moves the channel over to it.
 */
#include "core/usb_hid_comm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/base/debug_out.h"
#include "platform/hid/hid.h"
#include "sim/command_firmware.h"
#include "sim/sim_bus.h"
#include "tests/platform_hid/hid_fixture.h"
#include "tests/support/command_devices.h"

namespace {

using tolv::sim::CommandFault;
using tolv::sim::CommandSetState;

// A device of the command set by cable and the receiver linked to it, on an in-process bus.
class CommandChannelTest : public testing::Test {
protected:
    void SetUp() override {
        state_ = std::make_shared<CommandSetState>(tolv::sim::GenericLayout());
        device_ = AddDevice("mouse", 0x7a01, std::make_unique<tolv::sim::CommandSetFirmware>(state_));
        auto receiverModel = std::make_unique<tolv::sim::ReceiverFirmware>(state_);
        // The raw pointer is taken before the model is moved away with its ownership; a test uses
        // it later to switch reachability.
        receiver_ = receiverModel.get();
        dongle_ = AddDevice("receiver", 0x7a02, std::move(receiverModel));
    }

    std::shared_ptr<tolv::sim::SimDevice> AddDevice(const std::string& name, uint16_t pid,
                                                    std::unique_ptr<tolv::sim::FirmwareModel> model) {
        return tolv::testsupport::AddCommandDevice(bus_, name, pid, std::move(model));
    }

    // Time-outs and late answers then take no real time.
    void UseManualClock() {
        device_->UseManualClock(&clock_);
        dongle_->UseManualClock(&clock_);
    }

    void OpenWired() { Open(comm_.WiredInterface(), *device_, LINK_MODE_WIRED); }
    void OpenReceiver() { Open(comm_.ReceiverInterface(), *dongle_, LINK_MODE_RECEIVER); }
    void Open(HidInterface& record, tolv::sim::SimDevice& device, int mode) {
        ASSERT_TRUE(tolv::testsupport::OpenCommandLink(comm_, record, device, mode));
    }

    static std::vector<CommandFrame> Sent(const tolv::sim::SimDevice& device) {
        return tolv::testsupport::SentFrames(device);
    }

    // Members are destroyed in reverse order, so their order matters: the channel goes first, then
    // the device handles and the backend, and only after them the bus the backend refers to and
    // the clock the devices were given a pointer to.
    tolv::ManualClock clock_;
    tolv::sim::Bus bus_;
    tolv::hid::ScopedBackend backend_{bus_};
    std::shared_ptr<CommandSetState> state_;
    std::shared_ptr<tolv::sim::SimDevice> device_;
    std::shared_ptr<tolv::sim::SimDevice> dongle_;
    tolv::sim::ReceiverFirmware* receiver_ = nullptr;
    CUsbHidComm comm_;
};

TEST(CommandFrame, Checksums) {
    // Seal stores a 16-bit sum, low byte first, in bytes 1 and 2. Only the command byte 0x01
    // counts here, so the sum is 1; the 0x04 in byte 0 is not part of it.
    CommandFrame one = CommandFrame::FromBytes(std::vector<uint8_t>{0x04, 0, 0, 0x01});
    one.Seal();
    EXPECT_EQ(one.Bytes()[1], 0x01);
    EXPECT_EQ(one.Bytes()[2], 0x00);
    // A sum that needs both bytes: bytes 3 to 63 are 61 times 0xFF, which is 15555 or 0x3CC3, so
    // byte 1 becomes 0xC3 and byte 2 0x3C. The 0xFF values already in the checksum bytes are not
    // added.
    std::vector<uint8_t> ff(64, 0xFF);
    ff[0] = 0x04;
    CommandFrame all = CommandFrame::FromBytes(ff);
    all.Seal();
    EXPECT_EQ(all.Bytes()[1], 0xC3);
    EXPECT_EQ(all.Bytes()[2], 0x3C);
    EXPECT_TRUE(all.ChecksumValid());
}

TEST(CommandChannel, LinkModeAndTableLength) {
    CUsbHidComm comm;
    // A new channel has the receiver's payload size without being in receiver mode, so one cannot
    // be derived from the other before SetLinkMode is called.
    EXPECT_EQ(comm.PayloadSize(), HID_PAYLOAD_RECEIVER) << "until the first link is chosen";
    EXPECT_FALSE(comm.IsReceiverMode());
    for (int mode : {0, 1, 3}) {
        // Going back to receiver mode makes each pass a real change; otherwise the second and
        // third values would find the wired payload already set.
        comm.SetLinkMode(LINK_MODE_RECEIVER);
        comm.SetLinkMode(mode);
        EXPECT_FALSE(comm.IsReceiverMode()) << mode;
        EXPECT_EQ(comm.PayloadSize(), HID_PAYLOAD_WIRED) << mode;
    }
    comm.SetLinkMode(LINK_MODE_RECEIVER);
    EXPECT_EQ(comm.PayloadSize(), HID_PAYLOAD_RECEIVER);
    EXPECT_EQ(comm.SetTableLength(300), 1);
    // 512 is the largest length accepted. 513 is refused and the earlier 300 stays in force.
    EXPECT_EQ(comm.SetTableLength(513), 0);
    EXPECT_EQ(comm.TableLength(), 300);
    EXPECT_EQ(comm.SetTableLength(512), 1);
    EXPECT_EQ(comm.TableLength(), 512);
}

TEST_F(CommandChannelTest, RequestsArePaddedOrCutToOneReport) {
    OpenWired();
    std::vector<uint8_t> shortRequest = {0x04, 0, 0, HID_CMD_SESSION_BEGIN, 0, 0, 0, 0, 0xAB, 0xCD};
    // Six bytes more than a 64-byte report, and they have to be dropped. Bytes 1 and 2 hold 0x11
    // and arrive that way, which shows that Transfer does not fill in the checksum itself.
    std::vector<uint8_t> longRequest(70, 0x11);
    longRequest[0] = HID_REPORT_ID;
    longRequest[3] = HID_CMD_SESSION_END;
    uint8_t reply[64] = {};
    uint32_t count = 99;
    comm_.Transfer(shortRequest.data(), 10, reply, 64, &count);
    comm_.Transfer(longRequest.data(), 70, reply, 64, &count);
    const auto sent = Sent(*device_);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].Bytes()[9], 0xCD);
    for (size_t i = 10; i < 64; ++i) ASSERT_EQ(sent[0].Bytes()[i], 0) << i;
    EXPECT_EQ(std::vector<uint8_t>(sent[1].Bytes().begin(), sent[1].Bytes().end()),
              std::vector<uint8_t>(longRequest.begin(), longRequest.begin() + 64));
    EXPECT_EQ(count, 64u);
}

TEST_F(CommandChannelTest, WriteBlockChunksOnEachLink) {
    std::vector<uint8_t> data(128);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    struct Expected {
        uint8_t length;
        uint16_t address;
    };
    // Compares the frames between the session's begin and end with the expected chunks, then bytes
    // 256 to 383 of the device memory with the 128 bytes written.
    const auto check = [&](const tolv::sim::SimDevice& device, const std::vector<Expected>& expected) {
        const auto sent = Sent(device);
        ASSERT_EQ(sent.size(), expected.size() + 2);  // framed by begin and end
        EXPECT_EQ(sent.front().Command(), HID_CMD_SESSION_BEGIN);
        EXPECT_EQ(sent.back().Command(), HID_CMD_SESSION_END);
        for (size_t i = 0; i < expected.size(); ++i) {
            const CommandFrame& f = sent[i + 1];
            EXPECT_EQ(f.Command(), HID_CMD_WRITE_BLOCK);
            EXPECT_EQ(f.Length(), expected[i].length) << i;
            EXPECT_EQ(f.Address(), expected[i].address) << i;
            EXPECT_TRUE(f.ChecksumValid()) << i;
        }
        const auto memory = state_->Memory(HID_CMD_READ_BLOCK);
        EXPECT_EQ(std::vector<uint8_t>(memory.begin() + 256, memory.begin() + 384), data);
        for (const auto& w : state_->Writes()) EXPECT_TRUE(w.insideSession);
    };

    OpenWired();
    ASSERT_EQ(comm_.BeginSession(), 1);
    ASSERT_EQ(comm_.WriteBlock(data.data(), 128, 256), 1);
    ASSERT_EQ(comm_.EndSession(42), 1);
    // The cable carries 56 bytes a frame: 128 is 56 + 56 + 16, and each address is the previous
    // one plus its length, so 256, 312, 368.
    check(*device_, {{56, 256}, {56, 312}, {16, 368}});

    OpenReceiver();
    ASSERT_EQ(comm_.BeginSession(), 1);
    ASSERT_EQ(comm_.WriteBlock(data.data(), 128, 256), 1);
    ASSERT_EQ(comm_.EndSession(), 1);
    // The receiver carries 24 bytes a frame: five full chunks make 120, and the last 8 bytes start
    // at 256 + 120 = 376.
    check(*dongle_, {{24, 256}, {24, 280}, {24, 304}, {24, 328}, {24, 352}, {8, 376}});
    EXPECT_EQ(Sent(*dongle_).back().Bytes(), Sent(*device_).back().Bytes()) << "EndSession ignores its argument";
}

TEST_F(CommandChannelTest, ReadsChunkByLinkAndKeyLayers) {
    OpenWired();
    uint8_t info[DEVICE_INFO_SIZE] = {};
    ASSERT_EQ(comm_.ReadDeviceInfo(info), 1);
    EXPECT_EQ(info[5], 11);
    EXPECT_EQ(info[11], 50);
    EXPECT_EQ(Sent(*device_).size(), 1u);

    OpenReceiver();
    uint8_t again[DEVICE_INFO_SIZE] = {};
    ASSERT_EQ(comm_.ReadDeviceInfo(again), 1);
    EXPECT_EQ(std::memcmp(info, again, sizeof info), 0);
    const auto viaReceiver = Sent(*dongle_);
    // The block is 35 bytes long, so the receiver needs 24 and then 11 from offset 24, where the
    // cable took it in one frame.
    ASSERT_EQ(viaReceiver.size(), 2u);
    EXPECT_EQ(viaReceiver[0].Length(), 24);
    EXPECT_EQ(viaReceiver[1].Length(), 11);
    EXPECT_EQ(viaReceiver[1].Address(), 24);

    dongle_->ClearRecords();
    std::vector<uint8_t> table(512);
    EXPECT_EQ(comm_.ReadKeyLayer(table.data(), 2), HID_ERR_BAD_LAYER);
    EXPECT_EQ(comm_.WriteKeyLayer(table.data(), 2), HID_ERR_BAD_LAYER);
    EXPECT_TRUE(Sent(*dongle_).empty());
    // Layer 1 starts one table length into the memory, so a length of 300 gives address 0x012C,
    // held low byte first in bytes 5 and 6.
    ASSERT_EQ(comm_.SetTableLength(300), 1);
    ASSERT_EQ(comm_.ReadKeyLayer(table.data(), 1), 1);
    EXPECT_EQ(Sent(*dongle_)[0].Bytes()[5], 0x2C);
    EXPECT_EQ(Sent(*dongle_)[0].Bytes()[6], 0x01);

    dongle_->ClearRecords();
    ASSERT_EQ(comm_.SetTableLength(512), 1);
    ASSERT_EQ(comm_.ReadKeyBytes(table.data()), 1);
    uint32_t total = 0;
    for (const auto& f : Sent(*dongle_)) total += f.Length();
    EXPECT_EQ(total, 170u);
}

TEST_F(CommandChannelTest, ErrorStatusStopsAtTheFailingChunk) {
    OpenWired();
    // The block memory ends at 0x1000: the second chunk runs past it.
    std::vector<uint8_t> data(128, 0x5A);
    // 4096 - 60 is 4036. The first chunk fills 4036 to 4091; the second would begin at 4092 and
    // need 56 bytes where 4 are left. An error status is final, so the failing chunk is not sent
    // again.
    EXPECT_EQ(comm_.WriteBlock(data.data(), 128, 0x1000 - 60), HID_ERR_STATUS_FE);
    EXPECT_EQ(Sent(*device_).size(), 2u) << "nothing after the failing chunk";

    std::vector<uint8_t> destination(128, 0xEE);
    EXPECT_EQ(comm_.ReadBlock(destination.data(), 128, 0x1000 - 60), HID_ERR_STATUS_FE);
    // The first chunk came and stays; the rest of the destination is as it was.
    std::vector<uint8_t> expected(128, 0xEE);
    // These 56 bytes of 0x5A are what the first chunk of the failed write above left in the
    // device.
    std::fill_n(expected.begin(), 56, 0x5A);
    EXPECT_EQ(destination, expected) << "a read keeps the chunks read before the failing one";

    // The identity alone is taken whole or not at all.
    OpenReceiver();
    uint8_t info[DEVICE_INFO_SIZE];
    std::memset(info, 0xEE, sizeof info);
    // passFirst lets the 24-byte chunk through and fails the 11-byte one, so good bytes have
    // arrived that must still not reach the caller. Byte 5 lies in that first chunk and would show
    // them.
    state_->SetFault(HID_CMD_READ_INFO, CommandFault{.status = 0xFE, .passFirst = 1});
    EXPECT_EQ(comm_.ReadDeviceInfo(info), HID_ERR_STATUS_FE);
    EXPECT_EQ(Sent(*dongle_).size(), 2u) << "the second of its two chunks failed";
    EXPECT_EQ(info[5], 0xEE) << "a device-information read that fails leaves the block as it was";
    state_->ClearFaults();
    OpenWired();

    state_->SetFault(HID_CMD_READ_BLOCK, CommandFault{.status = 0xFF});
    EXPECT_EQ(comm_.ReadBlock(destination.data(), 10, 0), HID_ERR_STATUS_FF);

    uint8_t id[DEVICE_ID_SIZE] = {};
    // Here the command byte of the reply is 0xFF, not its status; both are reported as the same
    // error.
    state_->SetFault(HID_CMD_READ_DEVICE_ID, CommandFault{.replyCommand = 0xFF});
    EXPECT_EQ(comm_.ReadDeviceId(id), HID_ERR_STATUS_FF);
    state_->ClearFaults();
    ASSERT_EQ(comm_.ReadDeviceId(id), 1);
    EXPECT_EQ(id[0], 0x12);
    EXPECT_EQ(id[1], 0x09);

    device_->ClearRecords();
    uint8_t status[64] = {};
    // A frame has room for 56 data bytes. ReadStatus does not split a longer request into chunks
    // but refuses it without sending.
    EXPECT_EQ(comm_.ReadStatus(status, 57, 0), 0) << "more than one report can carry";
    EXPECT_TRUE(Sent(*device_).empty());
    EXPECT_EQ(comm_.ReadStatus(status, 6, 0), 1);
}

TEST_F(CommandChannelTest, DisabledIoLeavesBusySetAndDropsLightFrames) {
    OpenWired();
    tolv::DebugCapture trace;
    comm_.SetIoEnabled(false);
    uint8_t frame[60] = {1, 2, 3};
    EXPECT_EQ(comm_.BeginSession(), 0);
    EXPECT_TRUE(comm_.IsBusy());
    EXPECT_EQ(comm_.SendLightFrame(frame, sizeof frame), 1) << "dropped chunks count as sent";
    EXPECT_EQ(comm_.SendLightFrame(frame, sizeof frame), 1);
    EXPECT_TRUE(trace.Contains(L"放弃灯光数据"));
    // Switching I/O back on does not clear busy: only the next gated exchange does.
    comm_.SetIoEnabled(true);
    EXPECT_TRUE(comm_.IsBusy());
    // I/O is on again but busy is still set, so this frame is dropped too, although the call
    // returns 1. The result does not tell a dropped frame from a sent one; the device's own count
    // of 1 below does.
    EXPECT_EQ(comm_.SendLightFrame(frame, sizeof frame), 1);
    EXPECT_TRUE(Sent(*device_).empty());
    ASSERT_EQ(comm_.BeginSession(), 1);
    EXPECT_FALSE(comm_.IsBusy());
    EXPECT_EQ(comm_.SendLightFrame(frame, sizeof frame), 1);
    EXPECT_EQ(state_->LightFrames(), 1u);

    // The quick exchange is not gated by the I/O switch.
    comm_.SetIoEnabled(false);
    device_->ClearRecords();
    const CommandFrame quick = CommandFrame::Build(HID_CMD_LIGHT_FRAME, 3, 0, frame);
    uint8_t reply[64] = {};
    EXPECT_EQ(comm_.TransferQuick(quick.Bytes().data(), 64, reply, 64, nullptr), 1);
    EXPECT_EQ(Sent(*device_).size(), 1u);
}

TEST_F(CommandChannelTest, ClosedChannelSendsOnlyDirectExchanges) {
    OpenWired();
    // Closing differs from disabling I/O: the gated calls return 0, light frames included, and
    // busy stays clear. The device can still be reached, which is why the two Direct calls get
    // through.
    comm_.SetOpened(false);
    uint8_t buffer[64] = {};
    EXPECT_EQ(comm_.BeginSession(), 0);
    EXPECT_EQ(comm_.ReadBlock(buffer, 10, 0), 0);
    EXPECT_EQ(comm_.SendLightFrame(buffer, 10), 0);
    EXPECT_FALSE(comm_.IsBusy());
    EXPECT_TRUE(Sent(*device_).empty());
    EXPECT_EQ(comm_.BeginSessionDirect(), 1);
    EXPECT_EQ(comm_.EndSessionDirect(), 1);
    EXPECT_EQ(Sent(*device_).size(), 2u);
}

TEST_F(CommandChannelTest, SilentWiredDeviceGetsFourWritesAndNoResult) {
    OpenWired();
    UseManualClock();
    state_->SetFault(HID_CMD_SESSION_BEGIN, CommandFault{.silent = true});
    // On the manual clock the elapsed time is the sum of the waits alone, so it can be compared
    // exactly.
    const int64_t start = device_->NowMs();
    EXPECT_EQ(comm_.BeginSession(), 0);
    EXPECT_EQ(Sent(*device_).size(), 4u);
    // Two reads on the first attempt and one on each later one, 1000 ms each: five in all,
    // since the misses count for the whole call (eight reads would take eight seconds).
    EXPECT_EQ(device_->NowMs() - start, 5000);
}

// A device that answers late: the exchange writes the frame again after its reads timed out,
// and the answers to the earlier writes arrive while later frames wait for theirs.
TEST_F(CommandChannelTest, LateAnswersAreNeverAnotherChunksData) {
    struct Case {
        const char* name;
        bool receiver;
        uint32_t lateMs;
    };
    // For the first chunk, writes go out at 0, 2, 3 and 4 s and the last read ends at 5 s. An
    // answer 1.5 s late falls in the second read of the first attempt, one 2.6 s late in the read
    // after the second write, and one 4.5 s late in the last read.
    const Case cases[] = {
        {"cable, answers 2.6 s late", false, 2600},
        {"cable, answers 1.5 s late", false, 1500},
        {"receiver, answers 2.6 s late", true, 2600},
        {"receiver, answers 4.5 s late", true, 4500},
    };
    std::vector<uint8_t> memory(112);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(0x40 + i);
    state_->SetMemory(HID_CMD_READ_BLOCK, 0, memory);
    UseManualClock();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tolv::sim::SimDevice& link = c.receiver ? *dongle_ : *device_;
        c.receiver ? OpenReceiver() : OpenWired();
        // A repeated write brings a late answer of its own, with the same command as the chunk now
        // waiting, so the command byte alone does not show whose data it is.
        link.SetFaults({.lateMs = c.lateMs});
        std::vector<uint8_t> block(112, 0xEE);
        EXPECT_EQ(comm_.ReadBlock(block.data(), 112, 0), 1);
        EXPECT_EQ(block, memory) << "each chunk holds its own bytes";
        link.SetFaults({});
        // What was still on its way is taken for no later exchange either.
        std::vector<uint8_t> next(4, 0);
        ASSERT_EQ(comm_.ReadBlock(next.data(), 4, 100), 1);
        EXPECT_EQ(next, std::vector<uint8_t>(memory.begin() + 100, memory.begin() + 104));
    }
}

TEST_F(CommandChannelTest, AnAnswerLaterThanEveryAttemptIsDiscarded) {
    OpenWired();
    UseManualClock();
    std::vector<uint8_t> memory(32);
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = static_cast<uint8_t>(i + 1);
    state_->SetMemory(HID_CMD_READ_BLOCK, 0, memory);
    // Longer than the 5 s a whole call waits, so the read gives up with its four writes still
    // unanswered.
    device_->SetFaults({.lateMs = 6000});
    std::vector<uint8_t> first(4, 0xEE);
    EXPECT_EQ(comm_.ReadBlock(first.data(), 4, 0), 0);
    EXPECT_EQ(first, std::vector<uint8_t>(4, 0xEE));
    // The four answers to those writes come in, 6 s after each, while the next read of the
    // same command waits; its own answers queue behind them.
    device_->SetFaults({});
    // Memory holds i + 1, so the late answers carry 1 to 4, and this read must deliver 17 to 20 or
    // nothing.
    std::vector<uint8_t> second(4, 0xEE);
    EXPECT_EQ(comm_.ReadBlock(second.data(), 4, 16), 0);
    EXPECT_EQ(second, std::vector<uint8_t>(4, 0xEE)) << "never the bytes at 0";
    // Once the device has caught up, a read gets its own answer.
    EXPECT_EQ(comm_.ReadBlock(second.data(), 4, 16), 1);
    EXPECT_EQ(second, std::vector<uint8_t>(memory.begin() + 16, memory.begin() + 20));
}

TEST_F(CommandChannelTest, UnreachableDeviceBehindReceiver) {
    OpenReceiver();
    EXPECT_TRUE(comm_.IsDeviceReachable());
    receiver_->SetReachable(false);
    dongle_->ClearRecords();
    EXPECT_FALSE(comm_.IsDeviceReachable());
    uint8_t block[16] = {};
    // Unlike silence, a missing link is a definite result, so it gets its own code and does not go
    // through the four attempts.
    EXPECT_EQ(comm_.ReadBlock(block, 16, 0), HID_ERR_NO_LINK);
    EXPECT_EQ(Sent(*dongle_).size(), 2u) << "one write each, no retry";

    comm_.SetLinkMode(LINK_MODE_WIRED);
    device_->ClearRecords();
    EXPECT_TRUE(comm_.IsDeviceReachable());
    EXPECT_TRUE(Sent(*device_).empty()) << "a cable needs no question";
}

TEST_F(CommandChannelTest, StaleRepliesAreNeverTakenAsData) {
    OpenWired();
    const std::vector<uint8_t> expected = {9, 8, 7, 6};
    state_->SetMemory(HID_CMD_READ_BLOCK, 0, expected);

    // One stale reply is skipped and the right one read next.
    state_->SetFault(HID_CMD_READ_BLOCK, CommandFault{.staleReplies = 1, .times = 1});
    std::vector<uint8_t> block(4, 0);
    EXPECT_EQ(comm_.ReadBlock(block.data(), 4, 0), 1);
    EXPECT_EQ(block, expected);

    // A device that only ever sends replies to other commands gives no result at all.
    state_->SetFault(HID_CMD_READ_BLOCK, CommandFault{.staleReplies = 2, .withholdReply = true});
    device_->ClearRecords();
    std::vector<uint8_t> untouched(4, 0xEE);
    EXPECT_EQ(comm_.ReadBlock(untouched.data(), 4, 0), 0);
    EXPECT_EQ(untouched, std::vector<uint8_t>(4, 0xEE));
    EXPECT_EQ(Sent(*device_).size(), 4u) << "each failed attempt writes the frame again";
}

TEST_F(CommandChannelTest, FailedWriteEndsAtOnce) {
    OpenWired();
    tolv::sim::Faults faults;
    faults.failWrites = true;
    device_->SetFaults(faults);
    EXPECT_EQ(comm_.BeginSession(), HID_ERR_WRITE);
    // The frame never became a command, so the log is empty. Busy has to be clear after this
    // failure too, or later light frames would be dropped.
    EXPECT_TRUE(state_->Commands().empty());
    EXPECT_FALSE(comm_.IsBusy());
    uint8_t info[DEVICE_INFO_SIZE];
    std::memset(info, 0xEE, sizeof info);
    EXPECT_EQ(comm_.ReadDeviceInfo(info), HID_ERR_WRITE);
    EXPECT_EQ(info[5], 0xEE) << "a failed read leaves the destination as it was";

    // A write the device fails for one command only, on either link.
    device_->SetFaults({});
    const std::vector<uint8_t> data(100, 0x5A);
    for (bool receiver : {false, true}) {
        SCOPED_TRACE(receiver ? "receiver" : "cable");
        // The fault hits a single frame. A second chunk would have got through, so its absence
        // from the command log shows that WriteBlock stopped at the first.
        state_->SetFault(HID_CMD_WRITE_BLOCK, CommandFault{.failWrite = true, .times = 1});
        state_->ClearRecords();
        // The cable pass ends with a successful write of 0x5A to this shared memory, which would
        // spoil the receiver pass's check that byte 0 is still 0. The read and write commands name
        // the same memory.
        state_->SetMemory(HID_CMD_WRITE_BLOCK, 0, std::vector<uint8_t>(100, 0));
        receiver ? OpenReceiver() : OpenWired();
        ASSERT_EQ(comm_.BeginSession(), 1);
        EXPECT_EQ(comm_.WriteBlock(data.data(), 100, 0), HID_ERR_WRITE);
        EXPECT_EQ(comm_.EndSession(), 1) << "the other commands still get through";
        EXPECT_EQ(state_->Commands(), (std::vector<uint8_t>{HID_CMD_SESSION_BEGIN, HID_CMD_SESSION_END}));
        EXPECT_EQ(state_->Memory(HID_CMD_READ_BLOCK)[0], 0) << "the device took nothing";
        ASSERT_EQ(comm_.WriteBlock(data.data(), 100, 0), 1) << "the fault was for one frame";
    }
}

TEST_F(CommandChannelTest, ShootDataAndReachabilityThroughTheReceiver) {
    OpenReceiver();
    // 120 bytes are 56 + 56 + 8; at the receiver's usual 24 they would take five frames.
    std::vector<uint8_t> shoot(120, 0x33);
    ASSERT_EQ(comm_.WriteShootBytes(shoot.data(), 120), 1);
    std::vector<uint8_t> lengths;
    for (const auto& f : Sent(*dongle_)) lengths.push_back(f.Length());
    EXPECT_EQ(lengths, (std::vector<uint8_t>{56, 56, 8})) << "shoot data keeps 56-byte chunks on the receiver";

    state_->SetFault(HID_CMD_REACHABILITY, CommandFault{.status = 0xFE});
    EXPECT_FALSE(comm_.IsDeviceReachable()) << "an error status is no answer";
    state_->ClearFaults();
    EXPECT_TRUE(comm_.IsDeviceReachable());
}

TEST_F(CommandChannelTest, TraceOfOneExchange) {
    OpenWired();
    tolv::DebugCapture trace;
    ASSERT_EQ(comm_.BeginSession(), 1);
    const auto lines = trace.Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], L"命令");
    EXPECT_EQ(lines[1],
              L"04 01 00 01   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  "
              L"00 00 00 00");
    EXPECT_EQ(lines[2],
              L"00 00 00 00   00 00 00 00   00 00 00 00   00 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00  "
              L"00 00 00 00");
    EXPECT_EQ(lines[3], L"返回");
    EXPECT_EQ(lines[4], lines[1]) << "the device echoes the empty command";

    trace.Clear();
    uint8_t frame[4] = {};
    ASSERT_EQ(comm_.SendLightFrame(frame, 4), 1);
    EXPECT_TRUE(trace.Lines().empty()) << "light frames are not traced";
}

using CommandChannelThreads = CommandChannelTest;

// Builders hold the command lock and light frames the light lock, so their exchanges may
// meet on the wire; whatever happens, a builder never hands on data that is not its own.
TEST_F(CommandChannelThreads, ConcurrentBuildersAndLightFrames) {
    OpenWired();
    std::atomic<int> corrupt{0};
    std::atomic<int> builderSuccesses{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([&, t] {
            std::vector<uint8_t> data(100), back(100);
            for (int i = 0; i < 10; ++i) {
                // The pattern shifts by 31 per thread and by 1 per round, so data of another
                // thread or an earlier round does not pass as the current one.
                for (size_t b = 0; b < data.size(); ++b) data[b] = static_cast<uint8_t>(t * 31 + i + b);
                // Each thread has its own 128-byte slot from 512 on and uses 100 bytes of it, so a
                // mismatch cannot come from another builder writing to the same place.
                const uint32_t address = 512 + static_cast<uint32_t>(t) * 128;
                // A failed call is allowed here, since exchanges may disturb each other. Only data
                // that both calls reported as good is compared.
                if (comm_.WriteBlock(data.data(), 100, address) != 1) continue;
                if (comm_.ReadBlock(back.data(), 100, address) == 1) {
                    ++builderSuccesses;
                    if (back != data) ++corrupt;
                }
            }
        });
    }
    for (int t = 0; t < 5; ++t) {
        threads.emplace_back([&] {
            uint8_t frame[45] = {};
            for (int i = 0; i < 10; ++i) comm_.SendLightFrame(frame, sizeof frame);
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(corrupt.load(), 0);
    // Without this check the test would also pass if no exchange ever succeeded and nothing had
    // been compared.
    EXPECT_GT(builderSuccesses.load(), 0);
    EXPECT_FALSE(comm_.IsBusy());
}

}  // namespace

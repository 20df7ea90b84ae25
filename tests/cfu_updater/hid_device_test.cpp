/*
 * Drives a HID device object and its queued sender against simulated devices: finding reports by
 * usage, writing them, and reading input in the background. Two helpers bring background results
 * to the test by storing reports or debug lines under a mutex and setting an event, so that the
 * tests wait for events instead of sleeping. The reader tests open the device, set the handler and
 * then enable the reader. The sender tests queue reports for the same device, and answers come
 * back through its reader.
 */
#include "cfu_updater/hid_device.h"

#include <gtest/gtest.h>

#include <mutex>

#include "cfu_updater/hid_send_rcv_mgr.h"
#include "platform/base/debug_out.h"
#include "platform/hid/hid.h"
#include "tests/cfu_updater/cfu_test_devices.h"

namespace tolv::cfu {
namespace {

constexpr uint32_t kWaitMs = 60000;  // an upper bound for what an event delivers, on a loaded machine too

// What the reader handed over, with an event per report.
struct Received {
    // Guards the list and the counter, which the reader changes while the test looks at them.
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> reports;
    size_t empty = 0;  // (nullptr, 0) calls
    // With automatic reset a wait uses up the signal, and two reports before one wait can leave a
    // single signal. A test that needs several reports must go by the size of the list, not by the
    // number of waits.
    Event arrived{EventReset::Auto};

    // The returned function captures this, so the object has to stay where it is for as long as a
    // device may call the handler.
    CHIDDevice::InputReportHandler Handler() {
        return [this](const uint8_t* report, uint16_t length) {
            {
                std::lock_guard lock(mutex);
                // The reader passes null and length 0 when the device has gone. Counting that
                // apart keeps the list to real reports.
                if (!report && length == 0) {
                    ++empty;
                } else {
                    reports.emplace_back(report, report + length);
                }
            }
            // Set after the report is stored and the lock released, so a woken test finds the
            // report and does not run into a held mutex.
            arrived.Set();
        };
    }
    size_t Empty() {
        std::lock_guard lock(mutex);
        return empty;
    }
    // Returns a copy made under the lock, as the reader may add to the list while the caller still
    // goes through it.
    std::vector<std::vector<uint8_t>> Reports() {
        std::lock_guard lock(mutex);
        return reports;
    }
};

// Debug lines, with an event when one holds a fragment.
struct DebugLines {
    // The sink is installed in the body, when the members it uses are already constructed, because
    // a line may arrive from another thread at once. The earlier sink is kept, so nested objects
    // must end in reverse order.
    explicit DebugLines(std::wstring fragment) : fragment_(std::move(fragment)) {
        previous_ = SetDebugSink([this](std::wstring_view line) {
            std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
            if (line.find(fragment_) != std::wstring_view::npos) seen.Set();
        });
    }
    // The sink captures this, so it has to be replaced before the members go.
    ~DebugLines() { SetDebugSink(previous_); }
    size_t Count() {
        std::lock_guard lock(mutex_);
        size_t n = 0;
        // Adds 1 for a line that holds the fragment, however often it occurs in that line.
        for (const auto& l : lines_) n += l.find(fragment_) != std::wstring::npos;
        return n;
    }
    // With manual reset the event stays set after the first match, so a wait that begins later
    // still returns at once.
    Event seen{EventReset::Manual};

private:
    std::wstring fragment_;
    std::mutex mutex_;
    std::vector<std::wstring> lines_;
    DebugSink previous_;
};

class HidDeviceFixture : public ::testing::Test {
protected:
    // ASSERT_TRUE leaves only this helper, so after a failed open the calling test goes on with
    // the failure recorded.
    void Open(CHIDDevice& device, const std::wstring& path) {
        std::string error;
        ASSERT_TRUE(device.Open(path, error)) << error;
    }
    sim::Bus bus;
    hid::ScopedBackend use{bus};
};

using HidDevice = HidDeviceFixture;
using HidDeviceThreads = HidDeviceFixture;
using HidSendRcvMgrThreads = HidDeviceFixture;

TEST(HidDeviceRetry, ReadRetriesDoubleUpToOneSlice) {
    // From one failure on, the delay is 2 to the power of failures - 1, held at 200: eight
    // failures give 128, and nine would give 256. The million checks that the limit also holds
    // where a plain 32-bit shift would be out of range.
    const std::pair<uint32_t, uint32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {8, 128}, {9, 200}, {1000000, 200}};
    for (const auto& [failures, delay] : cases) EXPECT_EQ(ReadRetryDelayMs(failures), delay) << failures;
}

TEST_F(HidDevice, FindReportTakesIdAndLengthFromTheCaps) {
    auto cfu = cfutest::AddCfu(bus);
    CHIDDevice device;
    ReportEntry entry = GetDefaultDeviceFilter().reports[0];
    EXPECT_FALSE(device.FindReport(entry)) << "nothing is open";
    Open(device, cfutest::CfuPath(*cfu));
    EXPECT_GT(device.Handle(), 0);
    // An id alone does not identify a report: 0x25 is 17 bytes long as input but 61 as output, so
    // the lookup needs the type as well.
    const uint8_t ids[] = {0x20, 0x25, 0x22, 0x25, 0x20};
    const uint16_t lengths[] = {61, 17, 17, 61, 61};
    for (int i = 0; i < REPORT_ENTRY_COUNT; ++i) {
        ReportEntry e = GetDefaultDeviceFilter().reports[i];
        ASSERT_TRUE(device.FindReport(e)) << i;
        EXPECT_EQ(+e.reportId, ids[i]) << i;
        EXPECT_EQ(+e.reportLength, lengths[i]) << i;
    }
    ReportEntry missing{0, 0x99, 0, REPORT_TYPE_INPUT};
    EXPECT_FALSE(device.FindReport(missing));
    ReportEntry wrongType{0, 0x62, 0, REPORT_TYPE_INPUT};
    EXPECT_FALSE(device.FindReport(wrongType)) << "0x62 is a feature usage";
    ReportEntry badType{0, 0x62, 0, 7};
    EXPECT_FALSE(device.FindReport(badType));
    device.Close();
    EXPECT_EQ(device.Handle(), -1);
}

TEST_F(HidDevice, OutputReportsGoByControlTransferAndFailuresGiveTwo) {
    auto cfu = cfutest::AddCfu(bus);
    CHIDDevice device;
    Open(device, cfutest::CfuPath(*cfu));
    std::vector<uint8_t> offer(61, 0);
    offer[0] = sim::CFU_REPORT_OFFER;
    offer[7] = 0x02;  // version 0x02000000: newer than the device's
    // Cleared so that the first record below can only come from this write.
    cfu->ClearRecords();
    EXPECT_EQ(device.WriteOutputReport(offer.data(), 61), HID_DEVICE_OK);
    ASSERT_FALSE(cfu->Records().empty());
    EXPECT_EQ(cfu->Records()[0], (sim::ReportRecord{sim::Direction::ToDevice, sim::RecordKind::OutputControl, 1, offer}));

    // Installed after the successful write, so the count covers just the two that fail: one for
    // its length, one through the fault set on the device.
    DebugLines log(L"failed");
    EXPECT_EQ(device.WriteOutputReport(offer.data(), 17), HID_DEVICE_WRITE_FAILED) << "not the collection's length";
    sim::Faults f;
    f.failWrites = true;
    cfu->SetFaults(f);
    EXPECT_EQ(device.WriteOutputReport(offer.data(), 61), HID_DEVICE_WRITE_FAILED);
    EXPECT_EQ(log.Count(), 2u) << "each failed write is traced";
}

TEST_F(HidDeviceThreads, EnableTwiceRunsOneReader) {
    auto cfu = cfutest::AddCfu(bus);
    Received got;  // outlives the reader that calls it
    CHIDDevice device;
    Open(device, cfutest::CfuPath(*cfu));
    ASSERT_EQ(device.SetInputReportHandler(got.Handler()), HID_DEVICE_OK);
    // A handler already in place is kept and the new one refused, which the return value reports.
    EXPECT_EQ(device.SetInputReportHandler([](const uint8_t*, uint16_t) {}), HID_DEVICE_UNCHANGED);
    EXPECT_EQ(device.EnableReader(false), HID_DEVICE_UNCHANGED);
    EXPECT_EQ(device.EnableReader(true), HID_DEVICE_OK);
    EXPECT_EQ(device.EnableReader(true), HID_DEVICE_UNCHANGED);
    EXPECT_EQ(device.ReaderStarts(), 1u);
    // The reader still in place is the first handler's.
    const std::vector<uint8_t> response(17, 0x22);
    ASSERT_TRUE(cfu->SendInput(1, response));
    ASSERT_EQ(got.arrived.Wait(kWaitMs), WaitResult::Signalled);
    EXPECT_EQ(got.Reports(), std::vector<std::vector<uint8_t>>{response});
    EXPECT_EQ(device.EnableReader(false), HID_DEVICE_OK);
    EXPECT_EQ(device.EnableReader(false), HID_DEVICE_UNCHANGED);
    EXPECT_EQ(device.EnableReader(true), HID_DEVICE_OK) << "a stopped reader starts again";
    // Counts real starts: three calls asked for the reader to run, but the second found it
    // running.
    EXPECT_EQ(device.ReaderStarts(), 2u);
}

TEST_F(HidDeviceThreads, ReportOf64BytesArrivesWhole) {
    auto echo = simtest::Add(bus, simtest::Device("echo", 0xC0F5, {simtest::Interface(1, "vendor64_id4")}));
    Received got;  // outlives the reader that calls it
    CHIDDevice device;
    Open(device, L"sim:vid_1209&pid_c0f5#echo");
    device.SetInputReportHandler(got.Handler());
    ASSERT_EQ(device.EnableReader(true), HID_DEVICE_OK);
    std::vector<uint8_t> report(64);
    // The values run from 0xC0 to 0xFF at index 63 without a repeat, so a lost or shifted byte
    // would show. Byte 0 is then replaced by the report id.
    for (size_t i = 0; i < report.size(); ++i) report[i] = static_cast<uint8_t>(0xC0 + i);
    report[0] = 4;
    ASSERT_EQ(device.WriteOutputReport(report.data(), 64), HID_DEVICE_OK);
    ASSERT_EQ(got.arrived.Wait(kWaitMs), WaitResult::Signalled);
    EXPECT_EQ(got.Reports(), std::vector<std::vector<uint8_t>>{report}) << "length 64, every byte";
}

TEST_F(HidDeviceThreads, UnplugGivesOneEmptyReportAndEndsTheReader) {
    // The device can vanish before the first read or during a pending one, and both must end in
    // the same single notice.
    for (const bool goneBeforeStart : {false, true}) {
        SCOPED_TRACE(goneBeforeStart ? "device gone before the reader starts" : "device goes while the reader waits");
        const std::string name = goneBeforeStart ? "gone" : "going";
        auto cfu = cfutest::AddCfu(bus, name);
        Received got;  // outlives the reader that calls it
        CHIDDevice device;
        Open(device, cfutest::CfuPath(*cfu));
        device.SetInputReportHandler(got.Handler());
        std::string error;
        if (goneBeforeStart) {
            ASSERT_TRUE(bus.Unplug(name, error));
        }
        ASSERT_EQ(device.EnableReader(true), HID_DEVICE_OK);
        if (!goneBeforeStart) {
            // Without this wait the unplug could come before the read has begun, and the round
            // would repeat the other case.
            ASSERT_TRUE(cfu->AwaitWaiter(kWaitMs)) << "the reader waits for a report";
            ASSERT_TRUE(bus.Unplug(name, error));
        }
        ASSERT_EQ(got.arrived.Wait(kWaitMs), WaitResult::Signalled);
        // The reader has ended: plugging the device back in reaches nobody.
        ASSERT_TRUE(bus.Plug(name, error));
        ASSERT_TRUE(cfu->SendInput(1, std::vector<uint8_t>(17, 0x22)));
        EXPECT_EQ(device.EnableReader(true), HID_DEVICE_UNCHANGED) << "its running flag stays until it is switched off";
        EXPECT_EQ(device.EnableReader(false), HID_DEVICE_OK);
        // Looked at after the replug, the new input and the switch-off, so a second notice or a
        // late report would be noticed.
        EXPECT_EQ(got.Empty(), 1u);
        EXPECT_TRUE(got.Reports().empty());
        EXPECT_EQ(device.ReaderStarts(), 1u);
    }
}

TEST_F(HidDeviceThreads, StopCancelsThePendingReadBeforeItsBufferGoes) {
    auto cfu = cfutest::AddCfu(bus);
    // Repeated because the outcome depends on thread timing. Even rounds stop the reader
    // explicitly and odd rounds leave that to the destructor, ten of each.
    for (int round = 0; round < 20; ++round) {
        Received got;
        // Held by pointer so that the test picks the moment of destruction, while the handler's
        // target still exists.
        auto device = std::make_unique<CHIDDevice>();
        Open(*device, cfutest::CfuPath(*cfu));
        device->SetInputReportHandler(got.Handler());
        ASSERT_EQ(device->EnableReader(true), HID_DEVICE_OK);
        ASSERT_TRUE(cfu->AwaitWaiter(kWaitMs)) << "a read is pending";
        if (round % 2 == 0) {
            EXPECT_EQ(device->EnableReader(false), HID_DEVICE_OK);
        }
        device.reset();  // the destructor stops a reader that still runs
        EXPECT_EQ(got.Empty(), 0u) << "a stop is no unplug";
        // A report after the reader has gone reaches nobody.
        ASSERT_TRUE(cfu->SendInput(1, std::vector<uint8_t>(17, 0x22)));
        EXPECT_TRUE(got.Reports().empty());
    }
}

TEST_F(HidDeviceThreads, FailingReadsAreTracedOnceAndPacedUntilStopped) {
    // A collection without an input report: every read fails to start.
    const std::vector<uint8_t> outputOnly =
        hidtest::Hex("06 00 ff 09 01 a1 01 85 04 09 03 15 00 26 ff 00 75 08 95 3f 91 02 c0");
    std::string error;
    ASSERT_TRUE(bus.Add(simtest::Device("mute", 0xC0F6, {{1, outputOnly, "silent"}}), cfutest::Models(), true, error));
    Received got;  // outlives the reader that calls it
    CHIDDevice device;
    Open(device, L"sim:vid_1209&pid_c0f6#mute");
    device.SetInputReportHandler(got.Handler());
    // In place before the reader starts, as the line it waits for is traced only once.
    DebugLines log(L"the reader keeps trying");
    ASSERT_EQ(device.EnableReader(true), HID_DEVICE_OK);
    ASSERT_EQ(log.seen.Wait(kWaitMs), WaitResult::Signalled);
    EXPECT_EQ(device.EnableReader(false), HID_DEVICE_OK) << "a stop ends the pause between tries";
    EXPECT_EQ(log.Count(), 1u) << "a run of failures is traced once";
    // A read that fails is not an unplug, so the handler gets no empty report.
    EXPECT_EQ(got.Empty(), 0u);
}

// An offer of the CFU device's component 0 for a newer version, as the report goes out.
std::vector<uint8_t> OfferReport(uint32_t version, uint8_t token) {
    std::vector<uint8_t> r(61, 0);
    r[0] = sim::CFU_REPORT_OFFER;
    // Byte n of the offer is at index 1 + n because the report id comes first. The version follows
    // the token with its low byte first: 0x02000000 puts 0, 0, 0 and 2 at indexes 5 to 8.
    r[1 + 3] = token;
    for (int k = 0; k < 4; ++k) r[1 + 4 + k] = static_cast<uint8_t>(version >> (8 * k));
    return r;
}

TEST_F(HidSendRcvMgrThreads, QueuedReportsGoOutInOrderAndTheFirmwareAnswers) {
    auto cfu = cfutest::AddCfu(bus);
    Received got;  // outlives the reader that calls it
    CHIDDevice device;
    Open(device, cfutest::CfuPath(*cfu));
    device.SetInputReportHandler(got.Handler());
    // Declared after the device it works on, so it is destroyed before it.
    CHidSendRcvMgr sender(device);
    const std::vector<uint8_t> old = OfferReport(0x01000000, 0xA1);
    const std::vector<uint8_t> newer = OfferReport(0x02000000, 0xA2);
    sender.QueueReport(old.data(), 61, SEND_KIND_OUTPUT);  // queued before the sender runs
    ASSERT_EQ(device.EnableReader(true), HID_DEVICE_OK);
    EXPECT_EQ(sender.Enable(true), 0);
    // A repeated call gives 0 again, unlike EnableReader, which reports HID_DEVICE_UNCHANGED.
    EXPECT_EQ(sender.Enable(true), 0);
    sender.QueueReport(newer.data(), 61, SEND_KIND_OUTPUT);
    // The loop goes by the number of answers, since one signal may stand for two reports.
    // Reports() returns the whole list, so assigning it counts nothing twice.
    std::vector<std::vector<uint8_t>> answers;
    while (answers.size() < 2 && got.arrived.Wait(kWaitMs) == WaitResult::Signalled) answers = got.Reports();
    ASSERT_EQ(answers.size(), 2u);
    // The token comes back at the index it had in the offer, which ties each answer to its offer
    // and proves the order.
    EXPECT_EQ(answers[0][4], 0xA1);
    EXPECT_EQ(answers[0][13], sim::CFU_OFFER_REJECT) << "not newer than the running firmware";
    EXPECT_EQ(answers[0][9], sim::CFU_REJECT_OLD_FIRMWARE);
    EXPECT_EQ(answers[1][4], 0xA2);
    EXPECT_EQ(answers[1][13], sim::CFU_OFFER_ACCEPT);
    EXPECT_EQ(sender.Enable(false), 0);
    EXPECT_EQ(sender.Enable(false), 0);
    EXPECT_EQ(sender.QueuedCount(), 0u);
}

TEST_F(HidSendRcvMgrThreads, AFailedSendIsLoggedAndEndsTheSender) {
    auto cfu = cfutest::AddCfu(bus);
    CHIDDevice device;
    Open(device, cfutest::CfuPath(*cfu));
    CHidSendRcvMgr sender(device);
    DebugLines log(L"the sender stops");
    // The CFU firmware takes no feature report: the first send fails.
    std::vector<uint8_t> feature(61, 0);
    feature[0] = sim::CFU_REPORT_VERSION;
    const std::vector<uint8_t> offer = OfferReport(0x02000000, 1);
    // Both are queued before the sender is enabled, so the failing report is certain to be first.
    sender.QueueReport(feature.data(), 61, SEND_KIND_FEATURE);
    sender.QueueReport(offer.data(), 61, SEND_KIND_OUTPUT);
    EXPECT_EQ(sender.Enable(true), 0);
    ASSERT_EQ(log.seen.Wait(kWaitMs), WaitResult::Signalled);
    // Of the two queued reports the failed one has left the queue and is not tried again.
    EXPECT_EQ(sender.QueuedCount(), 1u) << "what stood behind the failed report stays unsent";
    EXPECT_EQ(sender.Enable(false), 0);
    // The offer would be recorded as an output control transfer, so this confirms from the
    // device's side that it never went out.
    for (const sim::ReportRecord& r : cfu->Records()) EXPECT_NE(r.kind, sim::RecordKind::OutputControl);
}

}  // namespace
}  // namespace tolv::cfu

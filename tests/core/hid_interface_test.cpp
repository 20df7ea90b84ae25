/*
 * Checks the HID interface record through its life: listing paths, opening one, loading its caps
 * and data entries, reading, writing and decoding reports, and closing. OpenPath sets up what the
 * other calls rely on, ReopenPath renews it for the same path, and ClosePath releases it. The
 * threaded tests hold a read or class request inside the record while another thread closes,
 * reopens or destroys it; the blocked call must then fail and leave before anything it uses is
 * released. Devices are simulated, and a silent or stalling one keeps a call blocked for as long
 * as a test needs.
 */
#include "core/hid_interface.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>

#include "platform/base/text.h"
#include "sim/sim_bus.h"
#include "tests/platform_hid/hid_fixture.h"
#include "tests/sim/test_devices.h"

namespace {

using namespace std::chrono_literals;
using Steady = std::chrono::steady_clock;
using tolv::simtest::Add;
using tolv::simtest::Device;
using tolv::simtest::Interface;

std::wstring Wide(const std::string& s) { return tolv::Utf8ToWide(s); }

// A report descriptor of n vendor collections, report ids 1..n, 8 input bytes each.
std::vector<uint8_t> Collections(int n) {
    std::vector<uint8_t> d;
    // Starts at 1 because report id 0 is reserved in HID. The id is stored in one byte, which
    // limits n to 255.
    for (int i = 1; i <= n; ++i) {
        const uint8_t c[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, static_cast<uint8_t>(i), 0x09, 0x02,
                             0x75, 0x08, 0x95, 0x08, 0x81, 0x02, 0xC0};
        d.insert(d.end(), std::begin(c), std::end(c));
    }
    return d;
}

class HidInterfaceTest : public ::testing::Test {
protected:
    tolv::sim::Bus bus;
    tolv::hid::ScopedBackend use{bus};
};

TEST_F(HidInterfaceTest, EnumerationListsEveryPathOnceInOrder) {
    for (int n : {0, 8, 9, 40}) {
        SCOPED_TRACE(n);
        tolv::sim::Bus local;
        tolv::hid::ScopedBackend here(local);
        for (int i = 0; i < n; ++i) {
            Add(local, Device("d" + std::to_string(i), static_cast<uint16_t>(0x7b00 + i), {Interface(0, "vendor64_id4")}));
        }
        // The paths the setups above give, in the order the devices were added.
        std::vector<std::string> expected;
        for (int i = 0; i < n; ++i) {
            char path[64];
            std::snprintf(path, sizeof path, "sim:vid_1209&pid_%04x#d%d", 0x7b00 + i, i);
            expected.push_back(path);
        }
        HidInterface record;
        ASSERT_EQ(record.EnumeratePaths(), 1);
        EXPECT_EQ(record.PathCount(), static_cast<uint32_t>(n));
        for (const std::string& p : expected) {
            // NextPath steps through the list made by EnumeratePaths, one path per call, and gives
            // null once the list is used up.
            const wchar_t* got = record.NextPath();
            ASSERT_NE(got, nullptr);
            EXPECT_EQ(std::wstring(got), Wide(p));
        }
        EXPECT_EQ(record.NextPath(), nullptr);
        record.FreePathList();
        EXPECT_EQ(record.NextPath(), nullptr) << "no list held";
    }
}

TEST_F(HidInterfaceTest, InterfaceAndCollectionNumbersComeFromThePath) {
    Add(bus, Device("many", 0x7a01, {Interface(0, "boot_mouse"), {1, Collections(10), "echo"}}, "M1"));
    Add(bus, Device("single", 0x7a02, {Interface(0, "vendor64_id4")}, "S1"));
    struct Row {
        const wchar_t* path;
        uint32_t interfaceNumber, collectionNumber;
    };
    // The collection number is read as hexadecimal and the markers without regard to case: col0a
    // gives 10. A missing marker gives 0, the same as mi_00, so 0 does not tell the two apart.
    const Row rows[] = {
        {L"sim:vid_1209&pid_7a01&mi_01&col0a#M1", 1, 10},
        {L"SIM:VID_1209&PID_7A01&MI_01&COL0A#M1", 1, 10},  // capitals, hexadecimal
        {L"sim:vid_1209&pid_7a01&mi_00#M1", 0, 0},
        {L"sim:vid_1209&pid_7a02#S1", 0, 0},  // no markers
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(tolv::WideToUtf8(r.path));
        HidInterface record;
        ASSERT_EQ(record.OpenPath(r.path, true, true, true, false), 1);
        EXPECT_EQ(record.InterfaceNumber(), r.interfaceNumber);
        EXPECT_EQ(record.CollectionNumber(), r.collectionNumber);
    }
}

TEST_F(HidInterfaceTest, PathsBeyond259CharactersAreRefusedNotCut) {
    const std::string head = "sim:vid_1209&pid_7a01#";
    // The head has 22 characters, so a serial of 237 makes a path of exactly 259 and one of 238
    // makes 260.
    Add(bus, Device("fits", 0x7a01, {Interface(0, "vendor64_id4")}, std::string(259 - head.size(), 'a')));
    Add(bus, Device("long", 0x7a01, {Interface(0, "vendor64_id4")}, std::string(260 - head.size(), 'a')));
    const auto fits = bus.Find("fits")->Paths()[0];
    const auto tooLong = bus.Find("long")->Paths()[0];
    ASSERT_EQ(fits.size(), 259u);
    HidInterface record;
    EXPECT_EQ(record.OpenPath(Wide(fits).c_str(), true, true, true, false), 1);
    // The record still holds the first path here, which shows that a refused open also drops what
    // was open before.
    EXPECT_EQ(record.OpenPath(Wide(tooLong).c_str(), true, true, true, false), 0);
    EXPECT_FALSE(record.IsOpen()) << "refused, and the previous path is closed";
    EXPECT_EQ(record.OpenPath(nullptr, true, true, true, false), 0);
}

TEST_F(HidInterfaceTest, OpenLoadsCapsAndDataEntriesAndCloseReleasesThem) {
    auto dev = Add(bus, Device("kbd", 0x7a02, {Interface(0, "boot_keyboard")}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    EXPECT_EQ(record.Attributes().VendorID, 0x1209);
    EXPECT_EQ(record.Caps().Usage, 0x06);
    // Lengths include the leading report id byte, so eight data bytes give 9 and one gives 2.
    EXPECT_EQ(record.Input().reportBuffer.size(), 9u);
    EXPECT_EQ(record.Output().reportBuffer.size(), 2u);
    ASSERT_EQ(record.Input().data.size(), 2u) << "one entry per button cap";
    const HidData& keys = record.Input().data[1];
    EXPECT_EQ(keys.isButtonData, 1);
    EXPECT_EQ(keys.buttonData.usageMin, 0x00u);
    EXPECT_EQ(keys.buttonData.usageMax, 0x65u);
    EXPECT_EQ(keys.buttonData.maxUsageLength, 14u);
    EXPECT_EQ(keys.buttonData.usages.size(), 14u);
    ASSERT_EQ(record.ReopenPath(), 1);
    EXPECT_NE(record.PreparsedData(), nullptr);
    record.ClosePath();
    EXPECT_FALSE(record.IsOpen());
    EXPECT_EQ(record.PreparsedData(), nullptr) << "released on close";
    EXPECT_TRUE(record.Input().data.empty());
    record.ClosePath();  // closing twice is harmless
    // Starts at a value other than 0, so the check below proves that a failed read resets the
    // count.
    uint32_t n = 99;
    uint8_t buffer[9];
    EXPECT_FALSE(record.ReadReport(buffer, sizeof buffer, &n, 0));
    EXPECT_EQ(n, 0u);
}

TEST_F(HidInterfaceTest, DecodingKeepsEachCapsRangeAndTerminatesTheList) {
    auto dev = Add(bus, Device("kbd", 0x7a02, {Interface(0, "boot_keyboard")}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    // Left control and right GUI, keys a and b; 0x70 lies beyond the key range.
    const uint8_t report[9] = {0x00, 0x81, 0x00, 0x04, 0x70, 0x05, 0x00, 0x00, 0x00};
    ASSERT_TRUE(DecodeInputReport(record, report, sizeof report));
    const auto& modifiers = record.Input().data[0].buttonData.usages;
    const auto& keys = record.Input().data[1].buttonData.usages;
    // 0x81 has bits 0 and 7 set, which become usages 0xE0 + 0 and 0xE0 + 7. A zero ends the list,
    // so a reader stops at the first zero rather than at the vector's size.
    EXPECT_EQ(std::vector<uint16_t>(modifiers.begin(), modifiers.begin() + 3), (std::vector<uint16_t>{0xE0, 0xE7, 0}));
    // 0x70 is above the cap's maximum of 0x65 and is dropped, and 0x05 moves up, so no gap ends
    // the list early.
    EXPECT_EQ(std::vector<uint16_t>(keys.begin(), keys.begin() + 3), (std::vector<uint16_t>{0x04, 0x05, 0}));
    EXPECT_EQ(record.Input().data[0].isDataSet, 1);
    EXPECT_EQ(record.Input().data[1].status, tolv::hid::HIDP_STATUS_SUCCESS);

    EXPECT_FALSE(DecodeInputReport(record, nullptr, 9)) << "null report";
    EXPECT_FALSE(DecodeInputReport(record, report, 0)) << "empty report";
}

TEST_F(HidInterfaceTest, DecodingValuesStopsAtTheFirstUnreadableOne) {
    auto dev = Add(bus, Device("mouse", 0x7a01, {Interface(0, "multi_collection")}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    ASSERT_EQ(record.Input().data.size(), 4u) << "buttons, X, Y, wheel";
    const uint8_t report[7] = {0x01, 0x03, 0x10, 0x00, 0xF0, 0xFF, 0x02};
    ASSERT_TRUE(DecodeInputReport(record, report, sizeof report));
    const auto& data = record.Input().data;
    // The bytes are low first: 0x10 0x00 is 16 for X; 0xF0 0xFF is 0xFFF0, or -16 as a signed
    // 16-bit value, for Y.
    EXPECT_EQ(data[1].valueData.value, 0x10u);
    EXPECT_EQ(data[2].valueData.scaledValue, -16);
    EXPECT_EQ(data[3].valueData.scaledValue, 2);

    const uint8_t otherId[7] = {0x02, 0x03, 0, 0, 0, 0, 0};
    std::vector<HidData> entries = data;
    // isDataSet is cleared in this copy so that a later 1 can come only from the calls below.
    for (auto& e : entries) e.isDataSet = 0;
    // A report with a foreign id is no error: the call succeeds and skips the entry, so a caller
    // has to look at isDataSet, not at the result alone.
    ASSERT_TRUE(DecodeInputReport(otherId, 7, HidReportType::Input, entries.data(), 4, record.PreparsedData()));
    EXPECT_EQ(entries[1].isDataSet, 0) << "another report id leaves the entry alone";

    // An entry for a usage the collection does not have: decoding stops there.
    entries[2].valueData.usage = 0x99;
    EXPECT_FALSE(DecodeInputReport(report, 7, HidReportType::Input, entries.data(), 4, record.PreparsedData()));
    EXPECT_EQ(entries[1].isDataSet, 1) << "entries before it keep their new contents";
    EXPECT_EQ(entries[2].status, tolv::hid::HIDP_STATUS_USAGE_NOT_FOUND);
    // Still 0 from the clearing above: decoding ended at the failing entry, although the wheel
    // itself is readable.
    EXPECT_EQ(entries[3].isDataSet, 0);
}

TEST_F(HidInterfaceTest, ValueRangeWiderThanItsSlotsDoesNotStopDecoding) {
    // X to Z in two slots, then the wheel: Z has no slot, and the wheel must still be read.
    const std::vector<uint8_t> descriptor = tolv::hidtest::Hex(
        "05 01 09 02 a1 01 19 30 29 32 15 81 25 7f 75 08 95 02 81 06 09 38 95 01 81 06 c0");
    auto dev = Add(bus, Device("narrow", 0x7a03, {{0, descriptor, "echo"}}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    const auto& data = record.Input().data;
    // Three usages share two slots, so entries are made per slot and Z gets none; an entry for Z
    // could not be read and would end decoding before the wheel.
    ASSERT_EQ(data.size(), 3u) << "X, Y and the wheel";
    const uint8_t report[4] = {0x00, 0x05, 0xFE, 0x03};
    ASSERT_TRUE(DecodeInputReport(record, report, sizeof report));
    EXPECT_EQ(data[0].valueData.scaledValue, 5);
    // 0xFE read as a signed byte is -2.
    EXPECT_EQ(data[1].valueData.scaledValue, -2);
    EXPECT_EQ(data[2].valueData.usage, 0x38);
    EXPECT_EQ(data[2].valueData.scaledValue, 3);
    EXPECT_EQ(data[2].isDataSet, 1);
}

TEST_F(HidInterfaceTest, WriteAndReadThroughTheRecordAndFeatureRequests) {
    auto dev = Add(bus, Device("echo", 0x7a01, {Interface(0, "multi_collection")}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[2]).c_str(), true, true, true, false), 1);
    std::vector<uint8_t> frame(64, 0x22);
    frame[0] = 4;
    uint32_t written = 0, read = 0;
    ASSERT_TRUE(record.WriteReport(frame.data(), 64, &written, 1000));
    EXPECT_EQ(written, 64u);
    ASSERT_TRUE(record.ReadReport(&read, 1000)) << "into the record's own buffer";
    const uint8_t* buffer = record.Input().reportBuffer.data();
    EXPECT_EQ(read, 64u);
    // The device sends back what was written, so the same 64 bytes, id included, have to arrive.
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 64), frame);
    std::vector<uint8_t> feature(33, 0x33);
    feature[0] = 4;
    EXPECT_TRUE(record.SetFeature(feature.data(), 33));
    std::vector<uint8_t> back(33, 0);
    // The id is set before the request because it selects which feature report to fetch.
    back[0] = 4;
    EXPECT_TRUE(record.GetFeature(back.data(), 33));
    EXPECT_EQ(back, feature);
    EXPECT_TRUE(record.FlushQueue());
    // A short frame is refused, not padded, and the count from the earlier write, 64, is set back
    // to 0.
    EXPECT_FALSE(record.WriteReport(frame.data(), 63, &written, 1000)) << "not the output report length";
    EXPECT_EQ(written, 0u);
}

TEST_F(HidInterfaceTest, ReadOnASilentDeviceTimesOutAndLeavesNothingPending) {
    auto dev = Add(bus, Device("quiet", 0x7a01, {Interface(0, "vendor64_id4", "silent")}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    uint8_t buffer[64];
    uint32_t n = 7;
    const auto start = Steady::now();
    EXPECT_FALSE(record.ReadReport(buffer, sizeof buffer, &n, 1000));
    const auto took = Steady::now() - start;
    EXPECT_GE(took, 990ms);
    EXPECT_LT(took, 10000ms);  // bounded, with room for a loaded machine
    EXPECT_EQ(n, 0u);
    EXPECT_FALSE(record.ReadInProgress());
    // The next report goes to the next read: nothing of the timed-out read is left over.
    std::vector<uint8_t> report(64, 0);
    report[0] = 4;
    report[1] = 0x61;
    ASSERT_TRUE(dev->SendInput(0, report));
    // A timeout of 0 is enough since the report has already been sent. Had the timed-out read
    // stayed pending, it could have taken the report and this read would come back empty.
    ASSERT_TRUE(record.ReadReport(buffer, sizeof buffer, &n, 0));
    EXPECT_EQ(buffer[1], 0x61);
}

TEST_F(HidInterfaceTest, UnpluggedDeviceCannotBeReopened) {
    auto dev = Add(bus, Device("gone", 0x7a01, {Interface(0, "vendor64_id4")}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    std::string error;
    ASSERT_TRUE(bus.Unplug("gone", error));
    uint8_t buffer[64];
    // Even an infinite read has to end when the device is gone; the null count pointer is
    // accepted.
    EXPECT_FALSE(record.ReadReport(buffer, sizeof buffer, nullptr, tolv::kInfinite));
    EXPECT_EQ(record.ReopenPath(), 0);
    EXPECT_FALSE(record.IsOpen());
}

class HidInterfaceThreads : public HidInterfaceTest {
protected:
    // Starts an infinite read on another thread and returns once it is inside ReadReport.
    std::thread StartReader(HidInterface& record, bool& result, Steady::time_point& ended) {
        // The lambda holds references, so record, result and ended must outlive the thread, and
        // result and ended may be looked at only after join.
        std::thread t([&] {
            result = record.ReadReport(nullptr, tolv::kInfinite);
            ended = Steady::now();
        });
        while (!record.ReadInProgress()) std::this_thread::yield();
        return t;
    }
};

TEST_F(HidInterfaceThreads, CloseFromAnotherThreadEndsAnInfiniteReadPromptly) {
    auto dev = Add(bus, Device("listen", 0x7a01, {Interface(0, "vendor64_id4", "silent")}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    bool result = true;
    Steady::time_point ended;
    std::thread reader = StartReader(record, result, ended);
    // Taken before the close, so the difference covers the whole time until the reader was
    // released.
    const auto closing = Steady::now();
    record.ClosePath();  // returns only once the reader has left, so the buffer is not freed under it
    reader.join();
    EXPECT_FALSE(result);
    EXPECT_LT(ended - closing, 2000ms);  // at once, not after some poll period (room for a loaded machine)
    EXPECT_FALSE(record.IsOpen());
}

TEST_F(HidInterfaceThreads, ReopenWhileReadingAbortsTheReadAndLeavesARecordThatReads) {
    auto dev = Add(bus, Device("listen", 0x7a01, {Interface(0, "vendor64_id4", "silent")}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    bool result = true;
    Steady::time_point ended;
    std::thread reader = StartReader(record, result, ended);
    // The reader is still blocked here: the reopen has to end its read and open the path again,
    // with no close by the caller.
    ASSERT_EQ(record.ReopenPath(), 1);
    reader.join();
    EXPECT_FALSE(result);
    std::vector<uint8_t> report(64, 0);
    report[0] = 4;
    report[1] = 0x62;
    // Sent after the reader has been joined, so no other read can take it. An abort left over from
    // the reopen would make the next read fail although its report is waiting.
    ASSERT_TRUE(dev->SendInput(0, report));
    uint8_t buffer[64];
    EXPECT_TRUE(record.ReadReport(buffer, sizeof buffer, nullptr, 1000)) << "no stale abort is left behind";
    EXPECT_EQ(buffer[1], 0x62);
}

TEST_F(HidInterfaceThreads, DestroyingTheRecordWaitsForTheReader) {
    auto dev = Add(bus, Device("listen", 0x7a01, {Interface(0, "vendor64_id4", "silent")}));
    auto record = std::make_unique<HidInterface>();
    ASSERT_EQ(record->OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    bool result = true;
    Steady::time_point ended;
    std::thread reader = StartReader(*record, result, ended);
    // The destructor has to end the read and wait, as ClosePath does; otherwise the reader would
    // go on using freed members.
    record.reset();
    reader.join();
    EXPECT_FALSE(result);
}

TEST_F(HidInterfaceThreads, ALoopingReaderCannotSlipBackInWhileClosing) {
    auto dev = Add(bus, Device("listen", 0x7a01, {Interface(0, "vendor64_id4", "silent")}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    std::atomic<bool> stop{false};
    // A listening loop: each aborted read is followed at once by the next one.
    std::thread reader([&] {
        while (!stop) record.ReadReport(nullptr, tolv::kInfinite);
    });
    // Returns once a read waits inside the device, so the reopen has one to abort.
    ASSERT_TRUE(dev->AwaitWaiter(60000));
    ASSERT_EQ(record.ReopenPath(), 1) << "reopening is not held off by the loop";
    ASSERT_TRUE(dev->AwaitWaiter(60000)) << "the loop reads from the reopened handle";
    // The silent device keeps the loop's read blocked, so this number stands still until the close
    // begins.
    const uint64_t before = dev->WaitsBegun();
    record.ClosePath();
    EXPECT_EQ(dev->WaitsBegun(), before) << "no read entered the device once closing began";
    EXPECT_FALSE(record.IsOpen());
    // Set after the check, so that the loop keeps calling ReadReport during and after the close,
    // and those calls have to fail without reaching the device.
    stop = true;
    reader.join();
}

TEST_F(HidInterfaceThreads, ClosingEndsAClassRequestThatTheDeviceDoesNotAnswer) {
    struct Case {
        const char* name;
        std::function<bool(HidInterface&)> request;
    };
    // The lambdas pass full-length reports with the id first; a wrong length could be refused at
    // once, and the request would not block.
    const Case cases[] = {
        {"output report by control",
         [](HidInterface& r) {
             std::vector<uint8_t> report(64, 0);
             report[0] = 4;
             return r.SetOutputReport(report.data(), 64);
         }},
        {"set feature",
         [](HidInterface& r) {
             std::vector<uint8_t> report(33, 0);
             report[0] = 4;
             return r.SetFeature(report.data(), 33);
         }},
        {"get feature",
         [](HidInterface& r) {
             std::vector<uint8_t> report(33, 0);
             report[0] = 4;
             return r.GetFeature(report.data(), 33);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tolv::sim::Bus local;
        tolv::hid::ScopedBackend here(local);
        auto dev = Add(local, Device("stalled", 0x7a01, {Interface(0, "multi_collection")}));
        HidInterface record;
        ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[2]).c_str(), true, true, true, false), 1);
        dev->SetFaults({.stallRequests = true});
        bool result = true;
        std::thread requester([&] { result = c.request(record); });
        ASSERT_TRUE(dev->AwaitWaiter(60000));
        // Closing runs on its own thread and reports through this event, so a close that hangs
        // shows as a failed wait instead of hanging the test.
        tolv::Event closed(tolv::EventReset::Manual);
        std::thread closer([&] {
            record.ClosePath();
            closed.Set();
        });
        const bool closedInTime = closed.Wait(60000) == tolv::WaitResult::Signalled;
        std::string error;
        if (!closedInTime) {
            EXPECT_TRUE(local.Unplug("stalled", error));  // frees the threads, so the test ends
        }
        // Both threads use locals of this pass by reference, so they are joined before the result
        // is read and before the scope ends.
        closer.join();
        requester.join();
        EXPECT_TRUE(closedInTime) << "closing waited for the stalled request";
        EXPECT_FALSE(result);
    }
}

TEST_F(HidInterfaceThreads, AListeningThreadDecodesIntoItsOwnStorageWhileAnotherThreadReopens) {
    auto dev = Add(bus, Device("busy", 0x7a01, {Interface(0, "multi_collection")}));
    HidInterface record;
    ASSERT_EQ(record.OpenPath(Wide(dev->Paths()[0]).c_str(), true, true, true, false), 1);
    std::atomic<bool> stop{false};
    std::atomic<int> decoded{0}, wrong{0};
    tolv::Event got(tolv::EventReset::Manual);
    // The listening thread reads each report into storage of its own and looks at it there,
    // while the UI thread reopens the record under it.
    std::thread reader([&] {
        // Owned by this thread, so its bytes and decoded entries stay valid while another thread
        // reopens the record.
        HidInputReport report;
        while (!stop) {
            // A read aborted by a reopen returns false and carries no report to check, so the loop
            // goes back and reads again.
            if (!record.ReadInputReport(report, tolv::kInfinite)) continue;
            // Button 2 in every report but the last, which has button 3.
            const uint8_t bits = report.bytes[1];
            // Bit 1 stands for button 2 and bit 2 for button 3; any other pattern gives 0 and
            // counts as wrong, which catches a damaged report.
            const uint16_t button = bits == 0x02 ? 2 : bits == 0x04 ? 3 : 0;
            const bool right = report.length == 7 && button != 0 && !report.data.empty() &&
                               report.data[0].buttonData.usages[0] == button && report.data[0].isDataSet == 1;
            if (!right) ++wrong;
            ++decoded;
            if (button == 3) got.Set();
        }
    });
    const std::vector<uint8_t> input = {0x01, 0x02, 0, 0, 0, 0, 0};
    // The reopen follows the report at once, so the reader may or may not get it. The test
    // therefore expects no exact count, just that what was decoded is right.
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(dev->SendInput(0, input));
        ASSERT_EQ(record.ReopenPath(), 1);
    }
    // The reader reads from the last opening too.
    ASSERT_TRUE(dev->SendInput(0, std::vector<uint8_t>{0x01, 0x04, 0, 0, 0, 0, 0}));
    EXPECT_EQ(got.Wait(60000), tolv::WaitResult::Signalled);
    // stop goes first: the close then aborts the blocked read, and the loop sees stop and leaves.
    // In the other order the reader could spin on failing reads until stop is set.
    stop = true;
    record.ClosePath();
    reader.join();
    EXPECT_GT(decoded.load(), 0);
    EXPECT_EQ(wrong.load(), 0) << "every report decoded as the one read";
    HidInputReport closed;
    EXPECT_FALSE(record.ReadInputReport(closed, 0)) << "a closed record reads nothing";
}

}  // namespace

/*
 * Drives a simulated HID bus from both ends: a host handle opened through hid::Device writes and
 * reads reports, while the SimDevice behind it records the traffic, sends input and injects
 * faults. A ScopedBackend leads hid::Device to the bus under test, so it is set up before a
 * device's path is opened. Other tests work without handles, on setups the bus must refuse, on the
 * JSON device file with the firmware models it names, and on command frames. Where a test ends a
 * blocked read from another thread, it first waits until the device sees the reader waiting.
 */
#include "sim/sim_bus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/hid/hid.h"
#include "sim/command_firmware.h"
#include "sim/device_file.h"
#include "sim/keyboard_firmware.h"
#include "sim/mouse_firmware.h"
#include "sim/pad_firmware.h"
#include "tests/sim/test_devices.h"

namespace tolv::sim {
namespace {

using simtest::Add;
using simtest::Device;
using simtest::Interface;

// Builds a full 64-byte report with id 4, the size the vendor collection insists on. The caller's
// byte at index 1 tells reports apart, and 0xEE in the last byte makes a lost or shifted tail show
// up when whole reports are compared.
std::vector<uint8_t> VendorReport(uint8_t first) {
    std::vector<uint8_t> r(64, 0);
    r[0] = 4;
    r[1] = first;
    r[63] = 0xEE;
    return r;
}

// Widens the path one char at a time, which is enough because the bus paths are plain ASCII. A
// function that returns a value cannot use ASSERT, so a failed open is recorded as a test failure
// and the null handle is returned.
std::unique_ptr<hid::Device> OpenPath(const std::string& path) {
    std::string error;
    auto d = hid::Device::Open(std::wstring(path.begin(), path.end()), {}, error);
    EXPECT_TRUE(d) << error;
    return d;
}

class SimBus : public ::testing::Test {
protected:
    Bus bus;
    // Must stay below bus: members are destroyed in reverse order, so the backend is withdrawn
    // before the bus it points at goes away.
    hid::ScopedBackend use{bus};
};

TEST_F(SimBus, PathsNameInterfaceAndCollectionOnlyWhenThereAreSeveral) {
    // Covers both reasons for a longer path. This device has two interfaces, so both get an mi
    // part, and the second has three collections, so those also get a col part counted from 01.
    // The plain device has one of each and needs neither.
    Add(bus, Device("combo", 0x7a01, {Interface(0, "boot_mouse"), Interface(2, "multi_collection")}, "S1"));
    Add(bus, Device("plain", 0x7a02, {Interface(0, "vendor64_id4")}, "S2"));
    Add(bus, Device("later", 0x7a03, {Interface(0, "vendor64_id4")}), false);
    std::vector<std::wstring> paths;
    std::string error;
    ASSERT_TRUE(hid::EnumerateInterfacePaths(paths, error)) << error;
    // The comparison is exact, so it also fixes the order (devices as added, then interfaces, then
    // collections) and shows that the unplugged device is left out.
    EXPECT_EQ(paths, (std::vector<std::wstring>{
                         L"sim:vid_1209&pid_7a01&mi_00#S1", L"sim:vid_1209&pid_7a01&mi_02&col01#S1",
                         L"sim:vid_1209&pid_7a01&mi_02&col02#S1", L"sim:vid_1209&pid_7a01&mi_02&col03#S1",
                         L"sim:vid_1209&pid_7a02#S2"}));
    // Plugging in is enough to make the device appear in the next enumeration. It was added last,
    // so its path comes last.
    ASSERT_TRUE(bus.Plug("later", error));
    ASSERT_TRUE(hid::EnumerateInterfacePaths(paths, error));
    EXPECT_EQ(paths.back(), L"sim:vid_1209&pid_7a03#later") << "the name stands in for a missing serial";

    // Opens the third collection, whose feature report length of 33 counts the id byte plus 32
    // data bytes.
    auto d = hid::Device::Open(L"SIM:VID_1209&PID_7A01&MI_02&COL03#S1", {}, error);
    ASSERT_TRUE(d) << "paths match without regard to case: " << error;
    EXPECT_EQ(d->Caps().FeatureReportByteLength, 33);
    EXPECT_EQ(d->Attributes().VendorID, 0x1209);
    EXPECT_EQ(d->Attributes().ProductID, 0x7a01);
    EXPECT_EQ(d->Attributes().VersionNumber, 0x0102);
    // The device is plugged in but has no interface 5, so the whole path has to match, not just
    // the ids and the serial.
    EXPECT_FALSE(hid::Device::Open(L"sim:vid_1209&pid_7a01&mi_05#S1", {}, error));
    EXPECT_NE(error.find("no device"), std::string::npos) << error;
}

TEST_F(SimBus, EchoAnswersAndEveryReportIsRecordedBothWays) {
    // The only interface has number 1, not 0, so the interface number in the records below cannot
    // be right by accident.
    auto dev = Add(bus, Device("echo", 0x7a01, {Interface(1, "vendor64_id4")}));
    auto d = OpenPath(dev->Paths()[0]);
    const std::vector<uint8_t> sent = VendorReport(0x30);
    ASSERT_TRUE(d->WriteReport(sent, 1000, nullptr).ok());
    // The echo model answers an output report with an input report of the same bytes, so the read
    // must give back exactly what was written.
    std::vector<uint8_t> got(64);
    const hid::IoResult r = d->ReadReport(got, 1000, nullptr);
    ASSERT_TRUE(r.ok()) << r.error;
    EXPECT_EQ(r.bytes, 64u);
    EXPECT_EQ(got, sent);

    const std::vector<uint8_t> sentControl = VendorReport(0x31);
    ASSERT_TRUE(d->SetOutputReport(sentControl).ok());
    // The last entry is an answer the host never read: input is recorded when the device sends it,
    // not when a handle fetches it. The kind also keeps a written report apart from one sent by
    // control transfer.
    EXPECT_EQ(dev->Records(), (std::vector<ReportRecord>{{Direction::ToDevice, RecordKind::Output, 1, sent},
                                                         {Direction::FromDevice, RecordKind::Input, 1, sent},
                                                         {Direction::ToDevice, RecordKind::OutputControl, 1, sentControl},
                                                         {Direction::FromDevice, RecordKind::Input, 1, sentControl}}));
}

TEST_F(SimBus, FeatureReportsReadBackWhatWasSet) {
    auto dev = Add(bus, Device("feat", 0x7a01, {Interface(0, "multi_collection")}));
    // Index 2 is the third collection of this fixture, the vendor one with 64-byte reports and a
    // 33-byte feature report. Index 0 is the mouse. Later tests pick their collection the same
    // way.
    auto d = OpenPath(dev->Paths()[2]);
    std::vector<uint8_t> set(33, 0x11);
    set[0] = 4;
    ASSERT_TRUE(d->SetFeature(set).ok());
    std::vector<uint8_t> got(33, 0);
    // The caller names the wanted feature report by putting its id in byte 0 before the call. The
    // rest of the buffer is zero, so the 0x11 bytes compared below can only come from the device.
    got[0] = 4;
    ASSERT_TRUE(d->GetFeature(got).ok());
    EXPECT_EQ(got, set);
    // The record of a feature read holds the answer, not the nearly empty request buffer.
    EXPECT_EQ(dev->Records().back(), (ReportRecord{Direction::FromDevice, RecordKind::GetFeature, 0, set}));
}

TEST_F(SimBus, ReportsThatDoNotFitTheCollectionAreRefused) {
    auto dev = Add(bus, Device("strict", 0x7a01, {Interface(0, "multi_collection")}));
    auto vendor = OpenPath(dev->Paths()[2]);
    auto mouse = OpenPath(dev->Paths()[0]);
    // Holds the finished result of a transfer, so the requests run while the array below is
    // initialised, from top to bottom, and the loop only inspects them.
    struct Case {
        const char* name;
        hid::IoResult result;
        const char* fragment;
    };
    std::vector<uint8_t> shortBuffer(10);
    // Has the right length and a foreign id, so the length check cannot be what refuses it. The
    // short and long writes do the reverse: they are filled with 4, which gives them a valid id
    // and only a wrong length.
    std::vector<uint8_t> wrongId = VendorReport(0);
    wrongId[0] = 3;
    const Case cases[] = {
        {"short write", vendor->WriteReport(std::vector<uint8_t>(63, 4), 100, nullptr), "63 bytes"},
        {"long write", vendor->WriteReport(std::vector<uint8_t>(65, 4), 100, nullptr), "65 bytes"},
        {"foreign report id", vendor->WriteReport(wrongId, 100, nullptr), "report id 3"},
        {"no output report", mouse->WriteReport(std::vector<uint8_t>(7, 1), 100, nullptr), "no output report"},
        {"short read buffer", vendor->ReadReport(shortBuffer, 0, nullptr), "read buffer of 10 bytes"},
        {"feature of the wrong length", vendor->SetFeature(std::vector<uint8_t>(5, 4)), "5 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.status, hid::IoStatus::Failed);
        EXPECT_NE(c.result.error.find(c.fragment), std::string::npos) << c.result.error;
    }
    EXPECT_TRUE(dev->Records().empty()) << "nothing refused reaches the device";
    std::string error;
    // Input from the device side is checked against the descriptor as well. Too long is an error,
    // and so is an id the interface does not declare, but a report that is merely short is
    // accepted and padded.
    EXPECT_FALSE(dev->SendInput(0, std::vector<uint8_t>(65, 4), &error));
    EXPECT_NE(error.find("65 bytes"), std::string::npos) << error;
    EXPECT_FALSE(dev->SendInput(0, std::vector<uint8_t>{9, 0}, &error));
    EXPECT_NE(error.find("no input report with id 9"), std::string::npos) << error;
}

TEST_F(SimBus, FaultsSilenceDelayAndFailTransfers) {
    auto dev = Add(bus, Device("faulty", 0x7a01, {Interface(0, "multi_collection")}));
    auto d = OpenPath(dev->Paths()[2]);
    std::vector<uint8_t> buffer(64);

    // With this fault the write itself still succeeds and only the answer is missing, so the read
    // runs into its 20 ms time-out. A feature read needs its answer within the call and therefore
    // fails.
    dev->SetFaults({.noAnswer = true});
    ASSERT_TRUE(d->WriteReport(VendorReport(1), 100, nullptr).ok());
    EXPECT_EQ(d->ReadReport(buffer, 20, nullptr).status, hid::IoStatus::TimedOut);
    std::vector<uint8_t> feature(33, 0);
    feature[0] = 4;
    EXPECT_FALSE(d->GetFeature(feature).ok());

    // Long enough that the first read cannot come after the answer even on a loaded machine.
    dev->SetFaults({.lateMs = 2000});
    ASSERT_TRUE(d->WriteReport(VendorReport(2), 100, nullptr).ok());
    // A time-out of 0 looks at the queue once without waiting.
    EXPECT_EQ(d->ReadReport(buffer, 0, nullptr).status, hid::IoStatus::TimedOut) << "not there yet";
    // Ten times the injected delay, so a slow machine does not turn the late answer into a
    // time-out.
    const hid::IoResult late = d->ReadReport(buffer, 20000, nullptr);
    ASSERT_TRUE(late.ok()) << late.error;
    // The marker is 2, from the second write. A 1 here would mean that the silenced answer had
    // been held back and delivered later instead of dropped.
    EXPECT_EQ(buffer[1], 2) << "the late answer, not the silenced one";

    // A fresh set of faults is passed, with the fields not named at their defaults, so the delay
    // from the step above is not asked for again.
    dev->SetFaults({.failWrites = true});
    const hid::IoResult failed = d->WriteReport(VendorReport(3), 100, nullptr);
    EXPECT_EQ(failed.status, hid::IoStatus::Failed);
    EXPECT_NE(failed.error.find("injected fault"), std::string::npos) << failed.error;
    EXPECT_FALSE(d->SetFeature(std::vector<uint8_t>(33, 4)).ok());

    // A stalled device answers no request: each ends by its time-out or its abort.
    dev->SetFaults({.stallRequests = true});
    // Set from the start, so the two requests without a time limit end at once. It has to be a
    // manual-reset event: if the first wait used up the signal, the second aborted request would
    // wait forever.
    Event abort(EventReset::Manual, true);
    struct Stalled {
        const char* name;
        hid::IoResult result;
        hid::IoStatus status;
    };
    // The requests run one after another during initialisation. The first four wait out 20 ms
    // each, and the last two can end only through the event.
    const Stalled stalled[] = {
        {"write", d->WriteReport(VendorReport(4), 20, nullptr), hid::IoStatus::TimedOut},
        {"output by control", d->SetOutputReport(VendorReport(5), 20, nullptr), hid::IoStatus::TimedOut},
        {"set feature", d->SetFeature(feature, 20, nullptr), hid::IoStatus::TimedOut},
        {"get feature", d->GetFeature(feature, 20, nullptr), hid::IoStatus::TimedOut},
        {"aborted set feature", d->SetFeature(feature, kInfinite, &abort), hid::IoStatus::Aborted},
        {"aborted get feature", d->GetFeature(feature, kInfinite, &abort), hid::IoStatus::Aborted},
    };
    for (const Stalled& c : stalled) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result.status, c.status) << c.result.error;
    }
}

TEST_F(SimBus, UnpluggedDeviceFailsEveryTransferAndCannotBeOpened) {
    auto dev = Add(bus, Device("gone", 0x7a01, {Interface(0, "multi_collection")}));
    // Kept as a string because the same path is opened twice more: while the device is away, and
    // again once it is back.
    const std::string path = dev->Paths()[2];
    auto d = OpenPath(path);
    std::string error;
    ASSERT_TRUE(d->WriteReport(VendorReport(1), 100, nullptr).ok()) << "an answer waits in the queue";
    ASSERT_TRUE(bus.Unplug("gone", error));
    std::vector<uint8_t> buffer(64);
    // The unplug wins over the queue: the echo of the write above is not delivered any more. The
    // infinite time-out shows that the read returns by itself instead of waiting for a report that
    // cannot come.
    EXPECT_EQ(d->ReadReport(buffer, kInfinite, nullptr).status, hid::IoStatus::Disconnected);
    EXPECT_EQ(d->WriteReport(VendorReport(1), 100, nullptr).status, hid::IoStatus::Disconnected);
    EXPECT_EQ(d->FlushQueue().status, hid::IoStatus::Disconnected);
    EXPECT_FALSE(hid::Device::Open(std::wstring(path.begin(), path.end()), {}, error));
    EXPECT_NE(error.find("unplugged"), std::string::npos) << error;
    ASSERT_TRUE(bus.Plug("gone", error));
    // Clears what was recorded before the unplug, so that an entry found after the next call could
    // only have come from the old handle.
    dev->ClearRecords();
    simtest::ExpectDeadHandle(*d);
    EXPECT_TRUE(dev->Records().empty()) << "nothing of the old handle reaches the device";
    // Plugging the device back in does not revive the old handle. The same path has to be opened
    // again to reach it.
    auto fresh = OpenPath(path);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(fresh->WriteReport(VendorReport(2), 100, nullptr).ok());
    EXPECT_FALSE(bus.Unplug("nobody", error));
}

TEST_F(SimBus, InputQueueKeepsTheNewestReportsAndFlushEmptiesIt) {
    auto dev = Add(bus, Device("busy", 0x7a01, {Interface(0, "vendor64_id4")}));
    auto d = OpenPath(dev->Paths()[0]);
    // Overfills the queue by eight. The reports are numbered from 0, so numbers 0 to 7 must be
    // pushed out and the first read has to return number 8.
    const size_t sent = hid::kInputQueueDepth + 8;
    for (size_t i = 0; i < sent; ++i) ASSERT_TRUE(dev->SendInput(0, VendorReport(static_cast<uint8_t>(i))));
    std::vector<uint8_t> buffer(64);
    ASSERT_TRUE(d->ReadReport(buffer, 0, nullptr).ok());
    EXPECT_EQ(buffer[1], 8) << "the oldest were dropped";
    ASSERT_TRUE(d->FlushQueue().ok());
    // All but one of the queued reports were still unread before the flush, so a time-out here
    // means that it removed them all.
    EXPECT_EQ(d->ReadReport(buffer, 0, nullptr).status, hid::IoStatus::TimedOut);
    // Two bytes with a valid id. The read still succeeds with the full 64-byte buffer, zero after
    // the given data.
    ASSERT_TRUE(dev->SendInput(0, std::vector<uint8_t>{4, 0x77}));
    ASSERT_TRUE(d->ReadReport(buffer, 0, nullptr).ok());
    EXPECT_EQ(buffer[1], 0x77);
    EXPECT_EQ(buffer[2], 0) << "a shorter report is padded to the input report length";
}

TEST_F(SimBus, RecordsKeepTheNewestReports) {
    // No handle is opened in this test: the device records the input it sends even when nobody
    // listens.
    auto dev = Add(bus, Device("streaming", 0x7a01, {Interface(0, "vendor64_id4")}));
    const size_t sent = SIM_RECORD_LIMIT + 10;
    for (size_t i = 0; i < sent; ++i) {
        // Spreads the running number over three bytes, low byte first, because one byte would
        // repeat after 256 reports. Number 300 is sent as 0x2C, 0x01, 0x00.
        ASSERT_TRUE(dev->SendInput(0, std::vector<uint8_t>{4, uint8_t(i), uint8_t(i >> 8), uint8_t(i >> 16)}));
    }
    const auto records = dev->Records();
    ASSERT_EQ(records.size(), SIM_RECORD_LIMIT);
    // Puts the number together again. Shifts bind tighter than the bitwise or, so 0x2C, 0x01, 0x00
    // gives 44 + 256 = 300.
    auto number = [](const ReportRecord& r) { return size_t(r.bytes[1]) | size_t(r.bytes[2]) << 8 | size_t(r.bytes[3]) << 16; };
    // Ten more than the limit were sent, so numbers 0 to 9 are gone and the oldest one left is 10.
    EXPECT_EQ(number(records.front()), 10u) << "the oldest went";
    EXPECT_EQ(number(records.back()), sent - 1);
}

TEST(SimDevice, BadSetupsAreRefusedWithTheReason) {
    struct Case {
        const char* name;
        DeviceSetup setup;
        const char* fragment;
    };
    Bus bus;
    Add(bus, Device("taken", 0x7a01, {Interface(0, "vendor64_id4")}));
    // In the last case both devices have one interface with one collection, so their paths end in
    // "#taken" and "#TAKEN" after the same ids. Paths are compared without regard to case, which
    // makes them equal even though the names differ.
    const Case cases[] = {
        {"no name", Device("", 1, {Interface(0, "vendor64_id4")}), "needs a name"},
        {"no interfaces", Device("a", 1, {}), "no interfaces"},
        {"twice the same number", Device("b", 1, {Interface(1, "boot_mouse"), Interface(1, "boot_mouse")}), "twice"},
        {"bad descriptor", Device("c", 1, {{0, {0xC0}, "echo"}}), "end collection without collection"},
        {"unknown model", Device("d", 1, {Interface(0, "boot_mouse", "warp")}), "unknown firmware model"},
        {"name taken", Device("taken", 1, {Interface(0, "boot_mouse")}), "already on the bus"},
        {"hash in serial", Device("e", 1, {Interface(0, "boot_mouse")}, "a#b"), "'#'"},
        // The same identity and a serial that equals the other's name: one path for two devices.
        {"path taken", Device("twin", 0x7a01, {Interface(0, "vendor64_id4")}, "TAKEN"), "has the path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        // Calls the bus directly, because the Add helper would count the expected refusal as a
        // test failure.
        EXPECT_FALSE(bus.Add(c.setup, simtest::Models(), true, error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
    // Only the device added at the start remains, so a refused setup leaves nothing behind on the
    // bus.
    EXPECT_EQ(bus.Devices().size(), 1u);
}

TEST(DeviceFile, DefaultFileLoadsOntoTheBus) {
    std::vector<DeviceEntry> entries;
    std::string error;
    ASSERT_TRUE(LoadDeviceFile(std::filesystem::path(TOLV_SOURCE_DIR) / "sim/devices/default.json", entries, error)) << error;
    // The models must be registered before the devices are added, since the bus refuses a setup
    // whose model name it cannot find.
    ModelRegistry models;
    RegisterBuiltinModels(models);
    RegisterCommandSetModels(models);
    RegisterMouseModels(models);
    RegisterKeyboardModels(models);
    RegisterPadModels(models);
    Bus bus;
    ASSERT_TRUE(AddDevices(bus, models, entries, error)) << error;
    // Three devices start plugged in, each with a boot interface and four collections.
    std::vector<std::string> paths;
    ASSERT_TRUE(bus.Enumerate(paths, error));
    // Three devices with 1 + 4 paths each.
    EXPECT_EQ(paths.size(), 15u);
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    for (const auto& p : paths) EXPECT_EQ(p.rfind("sim:vid_1209&pid_", 0), 0u) << p;
}

TEST(DeviceFile, ModelsWithAnArgument) {
    ModelRegistry models;
    RegisterCommandSetModels(models);
    RegisterMouseModels(models);
    RegisterKeyboardModels(models);
    // The number after the colon may run from 0 to 255, and both ends are tried. A receiver takes
    // the name of another model as its argument, which may carry a number of its own.
    for (const char* name : {"mouse-a:4", "mouse-b:0", "mouse-b:255", "receiver:mouse-a", "receiver:mouse-b:7"}) {
        EXPECT_TRUE(models.Create(name)) << name;
    }
    // An empty argument, a number one past the range, text in place of a number and unregistered
    // names yield no model at all, rather than one with a default id.
    for (const char* name : {"mouse-a:", "mouse-a:256", "mouse-a:x", "mouse-c:1", "receiver:echo", "receiver:",
                             "echo:1"}) {
        EXPECT_FALSE(models.Create(name)) << name;
    }
    // The id goes to the fourth id byte, where the host reads it.
    auto mouse = models.Create("mouse-b:9");
    // The cast is needed to reach State(), which the general model type does not offer here. The
    // pointer only borrows: mouse still owns the model and must outlive it.
    auto* firmware = dynamic_cast<CommandSetFirmware*>(mouse.get());
    ASSERT_TRUE(firmware);
    const CommandFrame ask = CommandFrame::Build(HID_CMD_READ_DEVICE_ID, 6, 0);
    std::vector<std::vector<uint8_t>> replies;
    ASSERT_TRUE(firmware->State().Answer(ask.Bytes(), replies));
    ASSERT_EQ(replies.size(), 1u);
    // Data index 3 is the fourth id byte. With at(), a reply that is too short throws instead of
    // being read past its end.
    EXPECT_EQ(replies[0].at(CommandFrame::kData + 3), 9);
}

// The host tells a frame's answer from a late one by the echo: every reply, refusals too.
TEST(CommandSetFirmware, RepliesEchoTheFramesCommandLengthAndAddress) {
    CommandSetState state(GenericLayout());
    CommandFrame unsealed = CommandFrame::Build(HID_CMD_READ_BLOCK, 8, 0x20);
    // Changed after Build has set the checksum, so the two no longer agree. Flipping all eight
    // bits changes the byte whatever its value was.
    unsealed.MutableBytes()[1] ^= 0xFF;
    struct Case {
        const char* name;
        CommandFrame frame;
        uint8_t status;
    };
    // The third case starts at 0x0FF0 and asks for 56 bytes, so it would run to 0x1027. Its
    // refusal has a status of its own, while a bad checksum and an unknown command share the other
    // one.
    const Case cases[] = {
        {"read", CommandFrame::Build(HID_CMD_READ_BLOCK, 56, 0x0140), 0},
        {"write", CommandFrame::Build(HID_CMD_WRITE_BLOCK, 3, 0x0010, std::vector<uint8_t>{1, 2, 3}), 0},
        {"beyond the memory", CommandFrame::Build(HID_CMD_READ_BLOCK, 56, 0x0FF0), HID_STATUS_ERROR_FE},
        {"bad checksum", unsealed, HID_STATUS_ERROR_FF},
        {"unknown command", CommandFrame::Build(0x77, 4, 0x0102), HID_STATUS_ERROR_FF},
    };
    for (const Case& c : cases) {
        std::vector<std::vector<uint8_t>> replies;
        // Answer returns true for refused frames too. The refusal is in the status byte of the
        // single reply, so the return value alone does not mean success.
        ASSERT_TRUE(state.Answer(c.frame.Bytes(), replies)) << c.name;
        ASSERT_EQ(replies.size(), 1u) << c.name;
        EXPECT_TRUE(c.frame.IsAnsweredBy(replies[0])) << c.name;
        EXPECT_EQ(replies[0][CommandFrame::kStatus], c.status) << c.name;
    }
}

TEST(DeviceFile, MistakesNameTheDeviceAndTheField) {
    struct Case {
        const char* name;
        const char* text;
        const char* fragment;
    };
    // Some texts lack more than one thing, which fixes the order of the checks: an empty device is
    // reported for its name, and a bad vendor id is reported before the missing interfaces.
    const Case cases[] = {
        {"not JSON", "{", "not JSON"},
        {"no devices", "{}", "\"devices\" array"},
        {"device without name", R"({"devices":[{}]})", "\"name\""},
        {"vendor id too big", R"({"devices":[{"name":"m","vendorId":"0x12345","productId":1,"interfaces":[]}]})",
         "\"vendorId\""},
        {"vendor id not a number", R"({"devices":[{"name":"m","vendorId":"abc","productId":1}]})", "\"vendorId\""},
        {"no interfaces", R"({"devices":[{"name":"m","vendorId":1,"productId":1}]})", "\"interfaces\""},
        {"bad hex", R"({"devices":[{"name":"m","vendorId":1,"productId":1,"interfaces":[{"descriptor":"0g"}]}]})",
         "hexadecimal"},
        {"plugged not boolean",
         R"({"devices":[{"name":"m","vendorId":1,"productId":1,"plugged":1,"interfaces":[{"descriptor":"c0"}]}]})",
         "\"plugged\""},
        {"descriptors not an object", R"({"descriptors":[],"devices":[]})", "\"descriptors\""},
    };
    const std::string deep = std::string(100000, '[');  // beyond the parser's stack limit
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<DeviceEntry> entries;
        std::string error;
        EXPECT_FALSE(ParseDeviceFile(c.text, entries, error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
    {
        std::vector<DeviceEntry> entries;
        std::string error;
        // Nesting this deep has to come back as an ordinary parse error instead of exhausting the
        // stack.
        EXPECT_FALSE(ParseDeviceFile(deep, entries, error));
        EXPECT_NE(error.find("not JSON"), std::string::npos) << error;
    }
    std::vector<DeviceEntry> entries;
    std::string error;
    // The good case mixes the accepted forms: one id as a hexadecimal string, the other as a JSON
    // integer, and a descriptor given by its name in the "descriptors" table instead of as hex
    // digits.
    ASSERT_TRUE(ParseDeviceFile(R"({"descriptors":{"v":"06 00 ff 09 01 a1 01 c0"},
        "devices":[{"name":"m","vendorId":"0x1209","productId":31233,"plugged":false,
                    "interfaces":[{"number":3,"descriptor":"v","model":"silent"}]}]})",
                                entries, error))
        << error;
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].plugged);
    EXPECT_EQ(entries[0].setup.productId, 31233);
    EXPECT_EQ(entries[0].setup.interfaces[0].number, 3);
    // The name "v" was resolved to its bytes: eight pairs of digits, with the spaces between them
    // skipped.
    EXPECT_EQ(entries[0].setup.interfaces[0].descriptor.size(), 8u);
    EXPECT_EQ(entries[0].setup.interfaces[0].model, "silent");
}

TEST(DeviceFile, NumbersAreHexadecimalAfter0xOrElseDecimal) {
    struct Case {
        const char* name;
        // Raw JSON text, pasted into the file as it stands, so string values bring their own
        // quotes and the integer case has none.
        const char* productId;
        bool ok;
        uint32_t value;
    };
    // The upper limit is tried on both sides, 65535 and 65536. In strings nothing but digits may
    // follow the optional 0x, so signs, spaces and other prefixes are refused rather than skipped.
    const Case cases[] = {
        {"leading zero is decimal, not octal", R"("0100")", true, 100},
        {"hexadecimal", R"("0x0100")", true, 0x100},
        {"capital X and digits", R"("0X7A0f")", true, 0x7A0F},
        {"JSON integer", "31233", true, 31233},
        {"largest", R"("65535")", true, 0xFFFF},
        {"too large", R"("65536")", false, 0},
        {"hexadecimal without 0x", R"("7a01")", false, 0},
        {"0x alone", R"("0x")", false, 0},
        {"sign", R"("-1")", false, 0},
        {"plus sign", R"("+5")", false, 0},
        {"leading space", R"(" 12")", false, 0},
        {"empty", R"("")", false, 0},
        {"octal prefix", R"("0o17")", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string(R"({"devices":[{"name":"m","vendorId":1,"productId":)") + c.productId +
                                 R"(,"interfaces":[{"descriptor":"06 00 ff 09 01 a1 01 c0"}]}]})";
        std::vector<DeviceEntry> entries;
        std::string error;
        // An ASSERT, because the next step reads entries[0], which need not exist when the parse
        // failed against expectation.
        ASSERT_EQ(ParseDeviceFile(text, entries, error), c.ok) << error;
        if (c.ok) {
            EXPECT_EQ(entries[0].setup.productId, c.value);
        } else {
            EXPECT_NE(error.find("\"productId\""), std::string::npos) << error;
        }
    }
}

TEST(SimBusThreads, AddsOfOneNameFromSeveralThreadsLetOneIn) {
    // A race may not show in a single try, so it is repeated, with a new bus each round to make
    // the name free again.
    for (int round = 0; round < 20; ++round) {
        Bus bus;
        std::atomic<int> added{0};
        std::vector<std::thread> adders;
        for (int i = 0; i < 4; ++i) {
            // The index is captured by value because the loop goes on changing it while the thread
            // runs. The rest is captured by reference and outlives the threads, which are joined
            // within the round.
            adders.emplace_back([&, i] {
                std::string error;
                // Serials differ, so only the name collides.
                if (bus.Add(Device("same", 0x7a01, {Interface(0, "vendor64_id4")}, "S" + std::to_string(i)),
                            simtest::Models(), true, error)) {
                    ++added;
                }
            });
        }
        // Both checks below need all four attempts finished.
        for (auto& t : adders) t.join();
        EXPECT_EQ(added.load(), 1);
        EXPECT_EQ(bus.Devices().size(), 1u);
    }
}

TEST(SimBusThreads, UnplugEndsAnInfiniteReadAtOnce) {
    Bus bus;
    hid::ScopedBackend use(bus);
    auto dev = Add(bus, Device("pulled", 0x7a01, {Interface(0, "vendor64_id4")}));
    auto d = OpenPath(dev->Paths()[0]);
    // Written by the reader thread and looked at only after join, which orders the two accesses
    // without a lock.
    hid::IoResult result;
    std::thread reader([&] {
        std::vector<uint8_t> buffer(64);
        result = d->ReadReport(buffer, kInfinite, nullptr);
    });
    // Pulled only once the read waits, so that the wait itself is what ends.
    ASSERT_TRUE(dev->AwaitWaiter(60000));
    std::string error;
    ASSERT_TRUE(bus.Unplug("pulled", error));
    // Also part of the test: if the unplug did not wake the reader, this join would never return.
    reader.join();
    EXPECT_EQ(result.status, hid::IoStatus::Disconnected);
}

TEST(SimBusThreads, AbortEventEndsAWaitingReadAndAReportWakesIt) {
    Bus bus;
    hid::ScopedBackend use(bus);
    auto dev = Add(bus, Device("waker", 0x7a01, {Interface(0, "vendor64_id4")}));
    auto d = OpenPath(dev->Paths()[0]);
    // Shared by both reads. The second starts after the event was set and must still wait, so the
    // signal has to be used up by the first read.
    Event abort;
    hid::IoResult first, second;
    std::vector<uint8_t> buffer(64);
    std::thread aborted([&] { first = d->ReadReport(buffer, kInfinite, &abort); });
    // Makes sure the read is already blocked, so the event ends a wait in progress rather than
    // being found set on entry.
    ASSERT_TRUE(dev->AwaitWaiter(60000));
    abort.Set();
    aborted.join();
    // Uses the same buffer as the first read, which is fine because that thread has been joined.
    std::thread woken([&] { second = d->ReadReport(buffer, kInfinite, &abort); });
    ASSERT_TRUE(dev->AwaitWaiter(60000));
    ASSERT_TRUE(dev->SendInput(0, VendorReport(0x42)));
    woken.join();
    EXPECT_EQ(first.status, hid::IoStatus::Aborted);
    ASSERT_TRUE(second.ok()) << second.error;
    // The marker shows that the second read returned the report that woke it.
    EXPECT_EQ(buffer[1], 0x42);
}

}  // namespace
}  // namespace tolv::sim

// The hidraw back end against a recorded sysfs tree (tests/fixtures/sysfs/desk) and fake nodes
// (tests/support/fake_hidraw.h).
#include <gtest/gtest.h>

#include <thread>

#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/hid/hid_hidraw.h"
#include "tests/platform_hid/hid_fixture.h"
#include "tests/support/fake_hidraw.h"

namespace tolv::hid {
namespace {

std::string DeskRoot() { return testsupport::DeskSysfs(); }

// The paths the desk lists: the keyboard's boot interface and its four collections (serial
// "AB#12&col7 x" made path-safe), the Bluetooth device (no interface number), the updater
// (no serial: its USB port). hidraw3's descriptor is broken, so it is left out.
const std::vector<std::string> kDeskPaths = {
    "hidraw:vid_1209&pid_0007&mi_00#AB_12_col7_x#hidraw0",
    "hidraw:vid_1209&pid_0007&mi_01&col01#AB_12_col7_x#hidraw1",
    "hidraw:vid_1209&pid_0007&mi_01&col02#AB_12_col7_x#hidraw1",
    "hidraw:vid_1209&pid_0007&mi_01&col03#AB_12_col7_x#hidraw1",
    "hidraw:vid_1209&pid_0007&mi_01&col04#AB_12_col7_x#hidraw1",
    "hidraw:vid_1209&pid_0042#aa:bb:cc:dd:ee:ff#hidraw9",
    "hidraw:vid_1209&pid_226b#1-3#hidraw10",
};

using testsupport::FakeKernel;

class HidrawTest : public ::testing::Test {
protected:
    // A failed open marks the test as failed but still returns null, so callers assert on the
    // pointer before they use it.
    std::unique_ptr<Device> Open(const std::string& path, OpenFlags flags = {}) {
        std::string error;
        std::unique_ptr<Device> device = Device::Open(Utf8ToWide(path), flags, error);
        EXPECT_TRUE(device) << path << ": " << error;
        return device;
    }
    // The id overwrites the first fill byte, so length counts it and must be at least 1:
    // Report(0x04, 64, 0x5A) is the id and 63 bytes of 0x5A.
    static std::vector<uint8_t> Report(uint8_t id, size_t length, uint8_t fill) {
        std::vector<uint8_t> r(length, fill);
        r[0] = id;
        return r;
    }

    // This must stay declared before backend_, whose initialiser takes ownership of the pointer.
    // The tests keep using the raw pointer to feed input and inspect calls, which is valid only
    // while backend_ lives.
    FakeKernel* kernel_ = new FakeKernel;  // owned by the back end
    std::unique_ptr<Backend> backend_ = MakeHidrawBackend(std::unique_ptr<HidrawSystem>(kernel_));
    // Device::Open takes no back end argument, so this scope is what leads it to backend_.
    // Declared last, it is destroyed first, before the back end it refers to.
    ScopedBackend scoped_{*backend_};
};

TEST_F(HidrawTest, ListsEveryCollectionOfTheRecordedTreeInNodeOrder) {
    std::vector<std::string> paths;
    std::string error;
    ASSERT_TRUE(backend_->Enumerate(paths, error)) << error;
    // Node order is numeric: hidraw9 comes before hidraw10, although a plain text sort would put
    // it after.
    EXPECT_EQ(paths, kDeskPaths);
    EXPECT_TRUE(kernel_->opened_.empty()) << "listing reads sysfs only; it opens no node";
}

TEST_F(HidrawTest, NodeAttributesComeFromTheUsbDeviceOrTheHidDevice) {
    struct Case {
        const char* node;
        uint16_t vendor, product, version;
        bool usb;
        uint8_t interfaceNumber;
        const char* productString;
        const char* serial;
        size_t collections;
    } cases[] = {
        {"hidraw1", 0x1209, 0x0007, 0x0102, true, 1, "Mole Keyboard", "AB#12&col7 x", 4},
        {"hidraw10", 0x1209, 0x226B, 0x0200, true, 0, "Tolv Updater", "", 1},
        {"hidraw9", 0x1209, 0x0042, 0, false, 0, "Tolv BT", "aa:bb:cc:dd:ee:ff", 1},
    };
    // The node reader is driven directly on the recorded tree here, without the fixture's back
    // end. An empty serial is reported as empty; the USB port that stands in for it appears only
    // in the listed path.
    HidrawSystem sys(DeskRoot());
    for (const Case& c : cases) {
        HidrawNodeInfo info;
        std::string error;
        ASSERT_TRUE(ReadHidrawNode(sys.NodeSyspath(c.node), info, error)) << c.node << ": " << error;
        EXPECT_EQ(info.vendorId, c.vendor) << c.node;
        EXPECT_EQ(info.productId, c.product) << c.node;
        EXPECT_EQ(info.version, c.version) << c.node;
        EXPECT_EQ(info.usb, c.usb) << c.node;
        EXPECT_EQ(info.interfaceNumber, c.interfaceNumber) << c.node;
        EXPECT_EQ(info.product, c.productString) << c.node;
        EXPECT_EQ(info.serial, c.serial) << c.node;
        EXPECT_EQ(info.collectionCount, c.collections) << c.node;
    }
    HidrawNodeInfo info;
    std::string error;
    // A node whose descriptor cannot be parsed fails as a whole, and the message has to name the
    // node so that the user can tell which one was left out.
    EXPECT_FALSE(ReadHidrawNode(sys.NodeSyspath("hidraw3"), info, error));
    EXPECT_NE(error.find("hidraw3"), std::string::npos) << error;
}

TEST_F(HidrawTest, OpenedCollectionsCarryTheirCapsAttributesAndProduct) {
    // The lengths count the report id byte, so 64 means the id and 63 data bytes. A length of 0
    // means that the collection has no report of that type.
    struct Case {
        const char* path;
        uint16_t page, usage, input, output, feature;
    } cases[] = {
        {"hidraw:vid_1209&pid_0007&mi_01&col01#AB_12_col7_x#hidraw1", 0x0001, 0x06, 17, 0, 0},
        {"hidraw:vid_1209&pid_0007&mi_01&col03#AB_12_col7_x#hidraw1", 0x000C, 0x01, 3, 0, 0},
        {"hidraw:vid_1209&pid_0007&mi_01&col04#AB_12_col7_x#hidraw1", 0xFF1C, 0x92, 64, 64, 0},
        {"hidraw:vid_1209&pid_226b#1-3#hidraw10", 0xFF00, 0x01, 0, 0, 64},
    };
    for (const Case& c : cases) {
        std::unique_ptr<Device> d = Open(c.path);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->Caps().UsagePage, c.page) << c.path;
        EXPECT_EQ(d->Caps().Usage, c.usage) << c.path;
        EXPECT_EQ(d->Caps().InputReportByteLength, c.input) << c.path;
        EXPECT_EQ(d->Caps().OutputReportByteLength, c.output) << c.path;
        EXPECT_EQ(d->Caps().FeatureReportByteLength, c.feature) << c.path;
    }
    // Vendor, product and version belong to the node, so opening its fourth collection gives the
    // same values as the whole keyboard.
    std::unique_ptr<Device> keyboard = Open(cases[2].path);
    EXPECT_EQ(keyboard->Attributes().VendorID, 0x1209);
    EXPECT_EQ(keyboard->Attributes().ProductID, 0x0007);
    EXPECT_EQ(keyboard->Attributes().VersionNumber, 0x0102);
    EXPECT_EQ(keyboard->ProductString(), "Mole Keyboard");
}

TEST_F(HidrawTest, OpenRefusesPathsThatNameNoPresentDevice) {
    // reachesKernel tells whether an open of the node may be attempted at all. Only the last row
    // gets that far; the others must be turned down from the path text and sysfs alone, before any
    // node is touched. The row with product 000d covers a node number that now belongs to a
    // different device: hidraw1 exists, but its product is 0007.
    const struct {
        const char* why;
        const char* path;
        bool reachesKernel;
    } cases[] = {
        {"not a hidraw path", "sim:vid_1209&pid_0007#hidraw1", false},
        {"a file, not a node", "hidraw:vid_1209&pid_0007#x#../../etc/passwd", false},
        {"no node name", "hidraw:vid_1209&pid_0007&mi_01&col04", false},
        {"node gone", "hidraw:vid_1209&pid_0007#x#hidraw5", false},
        {"node now another device", "hidraw:vid_1209&pid_000d&mi_01&col04#AB_12_col7_x#hidraw1", false},
        {"collection beyond the node's", "hidraw:vid_1209&pid_0007&mi_01&col05#AB_12_col7_x#hidraw1", false},
        {"broken descriptor", "hidraw:vid_1209&pid_0099#1-4#hidraw3", false},
        {"no access", "hidraw:vid_1209&pid_226b#1-3#hidraw10", true},
    };
    kernel_->refuse_ = "hidraw10";
    // The capture has to start before the loop, because the loop's last row already makes the
    // first refused attempt, the one that is traced.
    DebugCapture debug;
    for (const auto& c : cases) {
        // Cleared for each row, so that an open made for an earlier path is not counted for this
        // one.
        kernel_->opened_.clear();
        std::string error;
        EXPECT_FALSE(Device::Open(Utf8ToWide(c.path), {}, error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
        EXPECT_EQ(!kernel_->opened_.empty(), c.reachesKernel) << c.why;
    }
    std::string error;
    Device::Open(Utf8ToWide(cases[7].path), {}, error);
    EXPECT_NE(error.find("udev rule"), std::string::npos) << "a refused node points at the rule: " << error;
    // This is the third refused attempt on hidraw10, after the one in the loop and the one just
    // above. Each attempt still returns its error to the caller, but the debug output may hold the
    // hint only once.
    Device::Open(Utf8ToWide(cases[7].path), {}, error);
    size_t traced = 0;
    for (const std::wstring& line : debug.Lines()) traced += line.find(L"udev rule") != std::wstring::npos;
    EXPECT_EQ(traced, 1u) << "said once, not at every attempt";
}

TEST_F(HidrawTest, AProbeWithoutAccessRightsOpensTheNodeOnlyToLook) {
    OpenFlags probe;
    // With neither right requested, the open must still succeed, so that a caller can look at a
    // device without asking to read or write it.
    probe.read = probe.write = false;
    EXPECT_TRUE(Open(kDeskPaths[4], probe));
}

TEST_F(HidrawTest, EachCollectionReadsOnlyItsOwnReportIds) {
    std::unique_ptr<Device> consumer = Open(kDeskPaths[3]);
    std::unique_ptr<Device> vendor = Open(kDeskPaths[4]);
    ASSERT_TRUE(consumer && vendor);
    // Both devices are open on the same node, so the id in the first byte is all that tells their
    // reports apart: two of these belong to the consumer collection (id 3) and one to the vendor
    // collection (id 4).
    kernel_->Input("hidraw1", {0x03, 0xE9, 0x00});
    kernel_->Input("hidraw1", Report(0x04, 64, 0x5A));
    kernel_->Input("hidraw1", {0x03, 0xEA});  // shorter than the report: zero-padded

    std::vector<uint8_t> in(64);
    // The id 3 report arrived first, so the read has to pass over it to reach its own. A limit of
    // 0 takes what is queued and does not wait.
    const IoResult first = vendor->ReadReport(in, 0, nullptr);
    ASSERT_TRUE(first.ok()) << first.error;
    EXPECT_EQ(in, Report(0x04, 64, 0x5A));
    EXPECT_EQ(vendor->ReadReport(in, 0, nullptr).status, IoStatus::TimedOut) << "the consumer reports are not its";

    std::vector<uint8_t> key(3);
    // The vendor reads above went past these reports without taking them from this device, which
    // still gets both, in order of arrival.
    ASSERT_TRUE(consumer->ReadReport(key, 0, nullptr).ok());
    EXPECT_EQ(key, (std::vector<uint8_t>{0x03, 0xE9, 0x00}));
    ASSERT_TRUE(consumer->ReadReport(key, 0, nullptr).ok());
    EXPECT_EQ(key, (std::vector<uint8_t>{0x03, 0xEA, 0x00}));
}

TEST_F(HidrawTest, ReportsTravelByWriteAndFeatureRequests) {
    std::unique_ptr<Device> vendor = Open(kDeskPaths[4]);
    ASSERT_TRUE(vendor);
    // The two ways of sending take different routes: WriteReport shows up among the bytes written
    // to the node, SetOutputReport as a request tagged "output". That is why the write list below
    // holds only the 0x11 report.
    ASSERT_TRUE(vendor->WriteReport(Report(0x04, 64, 0x11), 100, nullptr).ok());
    ASSERT_TRUE(vendor->SetOutputReport(Report(0x04, 64, 0x22)).ok());
    EXPECT_EQ(kernel_->Written("hidraw1"), (std::vector<std::vector<uint8_t>>{Report(0x04, 64, 0x11)}));
    ASSERT_EQ(kernel_->sent_.size(), 1u);
    EXPECT_EQ(kernel_->sent_[0].first, "output");

    std::unique_ptr<Device> updater = Open(kDeskPaths[6]);
    ASSERT_TRUE(updater);
    ASSERT_TRUE(updater->SetFeature(Report(0x05, 64, 0x33)).ok());
    // Byte 0 tells GetFeature which report is wanted. The rest starts as zeros, so the 0x33 bytes
    // can only have come from the device.
    std::vector<uint8_t> answer = Report(0x05, 64, 0);
    ASSERT_TRUE(updater->GetFeature(answer).ok());
    EXPECT_EQ(answer, Report(0x05, 64, 0x33));
    // A report the device stalls, and one shorter than the collection's: both fail.
    std::vector<uint8_t> missing = Report(0x06, 64, 0);
    EXPECT_EQ(updater->GetFeature(missing).status, IoStatus::Failed);
    // The stored answer shrinks from 64 bytes to 8. Unlike a short input report, which is padded
    // with zeros, a short feature answer is an error.
    kernel_->features_[0x05].resize(8);
    EXPECT_EQ(updater->GetFeature(answer).status, IoStatus::Failed);
}

TEST_F(HidrawTest, FlushDropsQueuedReportsAndAnUnpluggedNodeStaysGone) {
    std::unique_ptr<Device> vendor = Open(kDeskPaths[4]);
    ASSERT_TRUE(vendor);
    kernel_->Input("hidraw1", Report(0x04, 64, 1));
    ASSERT_TRUE(vendor->FlushQueue().ok());
    std::vector<uint8_t> in(64);
    // The report queued before the flush is gone, but the device stays usable: the read times out
    // instead of failing.
    EXPECT_EQ(vendor->ReadReport(in, 0, nullptr).status, IoStatus::TimedOut);

    kernel_->Unplug("hidraw1");
    // The limit of 1000 gives the read time to wait, yet it must report the lost node and not a
    // timeout. Later writes and flushes give the same status, so a caller can learn of the loss
    // from whichever call it makes next.
    EXPECT_EQ(vendor->ReadReport(in, 1000, nullptr).status, IoStatus::Disconnected);
    EXPECT_EQ(vendor->WriteReport(Report(0x04, 64, 0), 100, nullptr).status, IoStatus::Disconnected);
    EXPECT_EQ(vendor->FlushQueue().status, IoStatus::Disconnected);
}

TEST_F(HidrawTest, TheListingGenerationMovesOnlyWhenTheMonitorSaysSo) {
    EXPECT_FALSE(backend_->ListingGeneration()) << "a recorded tree has no monitor: every listing counts";
    auto kernel = std::make_unique<FakeKernel>();
    kernel->withMonitor_ = true;
    // Moving the unique_ptr hands over ownership without moving the object, so this reference
    // stays valid while watched lives. The monitor has to be switched on before the hand-over.
    FakeKernel& k = *kernel;
    std::unique_ptr<Backend> watched = MakeHidrawBackend(std::move(kernel));
    const std::optional<uint64_t> first = watched->ListingGeneration();
    ASSERT_TRUE(first);
    EXPECT_EQ(watched->ListingGeneration(), first);
    // Two changes arrive before the next query. The number only has to differ from the first one;
    // once the query has taken the notices, asking again must not move it.
    k.Changed();
    k.Changed();
    const std::optional<uint64_t> second = watched->ListingGeneration();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_EQ(watched->ListingGeneration(), second) << "notices taken once";
}

TEST(HidrawThreads, AReadWaitingWithoutLimitEndsWhenTheNodeVanishesOrIsAborted) {
    auto kernel = std::make_unique<FakeKernel>();
    FakeKernel& k = *kernel;
    std::unique_ptr<Backend> backend = MakeHidrawBackend(std::move(kernel));
    ScopedBackend scoped(*backend);
    std::string error;
    std::unique_ptr<Device> vendor = Device::Open(Utf8ToWide(kDeskPaths[4]), {}, error);
    ASSERT_TRUE(vendor) << error;

    Event abort;
    IoResult aborted;
    // The thread writes its result through a reference, so the result may be read only after join.
    std::thread reader([&] {
        std::vector<uint8_t> in(64);
        aborted = vendor->ReadReport(in, kInfinite, &abort);
    });
    while (!vendor->ReadInProgress()) std::this_thread::yield();
    // The loop above waits until the read is really under way, so the event ends a blocked read
    // and not one that has yet to start.
    abort.Set();
    reader.join();
    EXPECT_EQ(aborted.status, IoStatus::Aborted);
    // The next read is given the same event; if it were still set, that read would end as aborted
    // before the node vanished.
    EXPECT_FALSE(abort.IsSet()) << "the read took the auto-reset event";

    IoResult vanished;
    reader = std::thread([&] {
        std::vector<uint8_t> in(64);
        vanished = vendor->ReadReport(in, kInfinite, &abort);
    });
    while (!vendor->ReadInProgress()) std::this_thread::yield();
    // Nobody sets the event this time, so only the loss of the node can end the unlimited wait.
    k.Unplug("hidraw1");
    reader.join();
    EXPECT_EQ(vanished.status, IoStatus::Disconnected) << vanished.error;
}

TEST(HidrawDefault, AMachineWithoutHidrawNodesListsNothingAndNoError) {
    const std::string empty = ::testing::TempDir() + "/hidraw-empty-sysfs";
    HidrawSystem system(empty);
    // The old entry shows that a listing replaces what the vector held and does not append to it.
    // An absent sysfs tree counts as an empty machine, so the call succeeds.
    std::vector<std::string> syspaths{"stale"};
    std::string error;
    EXPECT_TRUE(system.ListNodes(syspaths, error)) << error;
    EXPECT_TRUE(syspaths.empty());
    EXPECT_EQ(system.MonitorFd(), -1);
}

}  // namespace
}  // namespace tolv::hid

// The hidraw back end against a recorded sysfs tree (tests/fixtures/sysfs/desk) and fake nodes:
// each open of a node is one end of a datagram socket pair, so poll, read and write behave as
// on a hidraw node (one report per read) and a closed peer is a device that went away.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/hid/hid_hidraw.h"
#include "tests/platform_hid/hid_fixture.h"

namespace tolv::hid {
namespace {

std::string DeskRoot() {
    const char* root = std::getenv("TOLV_TEST_FIXTURES");
    return std::string(root ? root : "tests/fixtures") + "/sysfs/desk";
}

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

class FakeKernel final : public HidrawSystem {
public:
    FakeKernel() : HidrawSystem(DeskRoot()) {}
    ~FakeKernel() override {
        for (auto& [fd, node] : nodeOf_) ::close(peers_[fd]);
        if (monitor_[0] >= 0) {
            ::close(monitor_[0]);
            ::close(monitor_[1]);
        }
    }

    int Open(const std::string& devnode, int flags) override {
        std::lock_guard lock(mutex_);
        opened_.push_back(devnode);
        const std::string name = devnode.substr(devnode.rfind('/') + 1);
        if (devnode.rfind("/dev/hidraw", 0) != 0 || NodeSyspath(name).empty() || refuse_ == name) {
            errno = refuse_ == name ? EACCES : ENOENT;
            return -1;
        }
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
        if (flags & O_NONBLOCK) ::fcntl(pair[0], F_SETFL, O_NONBLOCK);
        nodeOf_[pair[0]] = name;
        peers_[pair[0]] = pair[1];
        return pair[0];
    }
    bool IsNode(int fd, const std::string& devNumbers) override {
        std::lock_guard lock(mutex_);
        HidrawNodeInfo info;
        std::string error;
        return nodeOf_.count(fd) && ReadHidrawNode(NodeSyspath(nodeOf_[fd]), info, error) && info.devNumbers == devNumbers;
    }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        std::lock_guard lock(mutex_);
        const std::string node = nodeOf_[fd];
        HidrawNodeInfo info;
        std::string error;
        ReadHidrawNode(NodeSyspath(node), info, error);
        if (request == HIDIOCGRDESCSIZE) {
            *static_cast<int*>(argument) = static_cast<int>(info.descriptor.size());
            return 0;
        }
        if (request == HIDIOCGRDESC) {
            auto* d = static_cast<hidraw_report_descriptor*>(argument);
            std::memcpy(d->value, info.descriptor.data(), std::min<size_t>(d->size, info.descriptor.size()));
            return 0;
        }
        const size_t length = _IOC_SIZE(request);
        auto* bytes = static_cast<uint8_t*>(argument);
        const unsigned nr = _IOC_NR(request);
        if (nr == _IOC_NR(HIDIOCSFEATURE(0)) || nr == _IOC_NR(HIDIOCSOUTPUT(0))) {
            sent_.push_back({nr == _IOC_NR(HIDIOCSFEATURE(0)) ? "feature" : "output", {bytes, bytes + length}});
            if (nr == _IOC_NR(HIDIOCSFEATURE(0))) features_[bytes[0]].assign(bytes, bytes + length);
            return static_cast<int>(length);
        }
        if (nr == _IOC_NR(HIDIOCGFEATURE(0))) {
            const auto it = features_.find(bytes[0]);
            if (it == features_.end()) {
                errno = EPIPE;  // the device stalls a report it does not have
                return -1;
            }
            const size_t n = std::min(length, it->second.size());
            std::memcpy(bytes, it->second.data(), n);
            return static_cast<int>(n);
        }
        errno = ENOTTY;
        return -1;
    }
    int Close(int fd) override {
        std::lock_guard lock(mutex_);
        if (peers_.count(fd)) ::close(peers_[fd]);
        peers_.erase(fd);
        nodeOf_.erase(fd);
        return ::close(fd);
    }
    int MonitorFd() override {
        if (!withMonitor_) return -1;
        if (monitor_[0] < 0 && ::pipe2(monitor_, O_NONBLOCK | O_CLOEXEC) != 0) return -1;
        return monitor_[0];
    }
    void DrainMonitor() override {
        char buf[64];
        while (::read(monitor_[0], buf, sizeof buf) > 0) {
        }
    }

    // The device sends an input report: every open descriptor of the node gets it.
    void Input(const std::string& node, std::vector<uint8_t> report) {
        std::lock_guard lock(mutex_);
        for (auto& [fd, name] : nodeOf_) {
            if (name == node) {
                ASSERT_EQ(::send(peers_[fd], report.data(), report.size(), 0), ssize_t(report.size()));
            }
        }
    }
    // The device goes away: every open descriptor of the node hangs up.
    void Unplug(const std::string& node) {
        std::lock_guard lock(mutex_);
        for (auto& [fd, name] : nodeOf_) {
            if (name == node && peers_[fd] >= 0) ::shutdown(peers_[fd], SHUT_RDWR);
        }
    }
    // What the back end wrote on the node's descriptors, in order.
    std::vector<std::vector<uint8_t>> Written(const std::string& node) {
        std::lock_guard lock(mutex_);
        std::vector<std::vector<uint8_t>> out;
        for (auto& [fd, name] : nodeOf_) {
            if (name != node) continue;
            uint8_t buf[512];
            ssize_t n;
            while ((n = ::recv(peers_[fd], buf, sizeof buf, MSG_DONTWAIT)) > 0) out.emplace_back(buf, buf + n);
        }
        return out;
    }
    void Changed() { ASSERT_EQ(::write(monitor_[1], "x", 1), 1); }

    std::mutex mutex_;
    std::map<int, std::string> nodeOf_;
    std::map<int, int> peers_;
    std::vector<std::string> opened_;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> sent_;
    std::map<uint8_t, std::vector<uint8_t>> features_;
    std::string refuse_;
    bool withMonitor_ = false;
    int monitor_[2] = {-1, -1};
};

class HidrawTest : public ::testing::Test {
protected:
    std::unique_ptr<Device> Open(const std::string& path, OpenFlags flags = {}) {
        std::string error;
        std::unique_ptr<Device> device = Device::Open(Utf8ToWide(path), flags, error);
        EXPECT_TRUE(device) << path << ": " << error;
        return device;
    }
    static std::vector<uint8_t> Report(uint8_t id, size_t length, uint8_t fill) {
        std::vector<uint8_t> r(length, fill);
        r[0] = id;
        return r;
    }

    FakeKernel* kernel_ = new FakeKernel;  // owned by the back end
    std::unique_ptr<Backend> backend_ = MakeHidrawBackend(std::unique_ptr<HidrawSystem>(kernel_));
    ScopedBackend scoped_{*backend_};
};

TEST_F(HidrawTest, ListsEveryCollectionOfTheRecordedTreeInNodeOrder) {
    std::vector<std::string> paths;
    std::string error;
    ASSERT_TRUE(backend_->Enumerate(paths, error)) << error;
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
    EXPECT_FALSE(ReadHidrawNode(sys.NodeSyspath("hidraw3"), info, error));
    EXPECT_NE(error.find("hidraw3"), std::string::npos) << error;
}

TEST_F(HidrawTest, OpenedCollectionsCarryTheirCapsAttributesAndProduct) {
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
    std::unique_ptr<Device> keyboard = Open(cases[2].path);
    EXPECT_EQ(keyboard->Attributes().VendorID, 0x1209);
    EXPECT_EQ(keyboard->Attributes().ProductID, 0x0007);
    EXPECT_EQ(keyboard->Attributes().VersionNumber, 0x0102);
    EXPECT_EQ(keyboard->ProductString(), "Mole Keyboard");
}

TEST_F(HidrawTest, OpenRefusesPathsThatNameNoPresentDevice) {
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
    for (const auto& c : cases) {
        kernel_->opened_.clear();
        std::string error;
        EXPECT_FALSE(Device::Open(Utf8ToWide(c.path), {}, error)) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
        EXPECT_EQ(!kernel_->opened_.empty(), c.reachesKernel) << c.why;
    }
    std::string error;
    Device::Open(Utf8ToWide(cases[7].path), {}, error);
    EXPECT_NE(error.find("udev rule"), std::string::npos) << "a refused node points at the rule: " << error;
}

TEST_F(HidrawTest, AProbeWithoutAccessRightsOpensTheNodeOnlyToLook) {
    OpenFlags probe;
    probe.read = probe.write = false;
    EXPECT_TRUE(Open(kDeskPaths[4], probe));
}

TEST_F(HidrawTest, EachCollectionReadsOnlyItsOwnReportIds) {
    std::unique_ptr<Device> consumer = Open(kDeskPaths[3]);
    std::unique_ptr<Device> vendor = Open(kDeskPaths[4]);
    ASSERT_TRUE(consumer && vendor);
    kernel_->Input("hidraw1", {0x03, 0xE9, 0x00});
    kernel_->Input("hidraw1", Report(0x04, 64, 0x5A));
    kernel_->Input("hidraw1", {0x03, 0xEA});  // shorter than the report: zero-padded

    std::vector<uint8_t> in(64);
    ASSERT_TRUE(vendor->ReadReport(in, 0, nullptr).ok());
    EXPECT_EQ(in, Report(0x04, 64, 0x5A));
    EXPECT_EQ(vendor->ReadReport(in, 0, nullptr).status, IoStatus::TimedOut) << "the consumer reports are not its";

    std::vector<uint8_t> key(3);
    ASSERT_TRUE(consumer->ReadReport(key, 0, nullptr).ok());
    EXPECT_EQ(key, (std::vector<uint8_t>{0x03, 0xE9, 0x00}));
    ASSERT_TRUE(consumer->ReadReport(key, 0, nullptr).ok());
    EXPECT_EQ(key, (std::vector<uint8_t>{0x03, 0xEA, 0x00}));
}

TEST_F(HidrawTest, ReportsTravelByWriteAndFeatureRequests) {
    std::unique_ptr<Device> vendor = Open(kDeskPaths[4]);
    ASSERT_TRUE(vendor);
    ASSERT_TRUE(vendor->WriteReport(Report(0x04, 64, 0x11), 100, nullptr).ok());
    ASSERT_TRUE(vendor->SetOutputReport(Report(0x04, 64, 0x22)).ok());
    EXPECT_EQ(kernel_->Written("hidraw1"), (std::vector<std::vector<uint8_t>>{Report(0x04, 64, 0x11)}));
    ASSERT_EQ(kernel_->sent_.size(), 1u);
    EXPECT_EQ(kernel_->sent_[0].first, "output");

    std::unique_ptr<Device> updater = Open(kDeskPaths[6]);
    ASSERT_TRUE(updater);
    ASSERT_TRUE(updater->SetFeature(Report(0x05, 64, 0x33)).ok());
    std::vector<uint8_t> answer = Report(0x05, 64, 0);
    ASSERT_TRUE(updater->GetFeature(answer).ok());
    EXPECT_EQ(answer, Report(0x05, 64, 0x33));
    // A report the device stalls, and one shorter than the collection's: both fail.
    std::vector<uint8_t> missing = Report(0x06, 64, 0);
    EXPECT_EQ(updater->GetFeature(missing).status, IoStatus::Failed);
    kernel_->features_[0x05].resize(8);
    EXPECT_EQ(updater->GetFeature(answer).status, IoStatus::Failed);
}

TEST_F(HidrawTest, FlushDropsQueuedReportsAndAnUnpluggedNodeStaysGone) {
    std::unique_ptr<Device> vendor = Open(kDeskPaths[4]);
    ASSERT_TRUE(vendor);
    kernel_->Input("hidraw1", Report(0x04, 64, 1));
    ASSERT_TRUE(vendor->FlushQueue().ok());
    std::vector<uint8_t> in(64);
    EXPECT_EQ(vendor->ReadReport(in, 0, nullptr).status, IoStatus::TimedOut);

    kernel_->Unplug("hidraw1");
    EXPECT_EQ(vendor->ReadReport(in, 1000, nullptr).status, IoStatus::Disconnected);
    EXPECT_EQ(vendor->WriteReport(Report(0x04, 64, 0), 100, nullptr).status, IoStatus::Disconnected);
    EXPECT_EQ(vendor->FlushQueue().status, IoStatus::Disconnected);
}

TEST_F(HidrawTest, TheListingGenerationMovesOnlyWhenTheMonitorSaysSo) {
    EXPECT_FALSE(backend_->ListingGeneration()) << "a recorded tree has no monitor: every listing counts";
    auto kernel = std::make_unique<FakeKernel>();
    kernel->withMonitor_ = true;
    FakeKernel& k = *kernel;
    std::unique_ptr<Backend> watched = MakeHidrawBackend(std::move(kernel));
    const std::optional<uint64_t> first = watched->ListingGeneration();
    ASSERT_TRUE(first);
    EXPECT_EQ(watched->ListingGeneration(), first);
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
    std::thread reader([&] {
        std::vector<uint8_t> in(64);
        aborted = vendor->ReadReport(in, kInfinite, &abort);
    });
    while (!vendor->ReadInProgress()) std::this_thread::yield();
    abort.Set();
    reader.join();
    EXPECT_EQ(aborted.status, IoStatus::Aborted);
    EXPECT_FALSE(abort.IsSet()) << "the read took the auto-reset event";

    IoResult vanished;
    reader = std::thread([&] {
        std::vector<uint8_t> in(64);
        vanished = vendor->ReadReport(in, kInfinite, &abort);
    });
    while (!vendor->ReadInProgress()) std::this_thread::yield();
    k.Unplug("hidraw1");
    reader.join();
    EXPECT_EQ(vanished.status, IoStatus::Disconnected) << vanished.error;
}

TEST(HidrawDefault, AMachineWithoutHidrawNodesListsNothingAndNoError) {
    const std::string empty = ::testing::TempDir() + "/hidraw-empty-sysfs";
    HidrawSystem system(empty);
    std::vector<std::string> syspaths{"stale"};
    std::string error;
    EXPECT_TRUE(system.ListNodes(syspaths, error)) << error;
    EXPECT_TRUE(syspaths.empty());
    EXPECT_EQ(system.MonitorFd(), -1);
}

}  // namespace
}  // namespace tolv::hid

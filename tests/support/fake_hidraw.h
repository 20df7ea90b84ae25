#pragma once
// A kernel for the hidraw back end in tests: sysfs is a recorded tree, and each open of a node
// is one end of a datagram socket pair, so poll, read and write behave as on a hidraw node (one
// report per read) and a peer that hangs up is a device that went away. Report-descriptor and
// feature requests are answered from the tree and from what was set.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hid/hid_hidraw.h"
#include "tests/support/fixtures_dir.h"

namespace tolv::testsupport {

// The recorded desk of tests/fixtures/sysfs/desk: a two-interface keyboard (the catalogue's
// "Mole", four collections on its second interface), an updater with feature reports, a
// Bluetooth device and a node whose descriptor is broken.
inline std::string DeskSysfs() {
    return (TestFixturesDir() / "sysfs" / "desk").string();
}

class FakeKernel final : public hid::HidrawSystem {
public:
    explicit FakeKernel(std::string root = DeskSysfs()) : HidrawSystem(std::move(root)) {}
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
        hid::HidrawNodeInfo info;
        std::string error;
        return nodeOf_.count(fd) && hid::ReadHidrawNode(NodeSyspath(nodeOf_[fd]), info, error) && info.devNumbers == devNumbers;
    }
    int Ioctl(int fd, unsigned long request, void* argument) override {
        std::lock_guard lock(mutex_);
        const std::string node = nodeOf_[fd];
        hid::HidrawNodeInfo info;
        std::string error;
        hid::ReadHidrawNode(NodeSyspath(node), info, error);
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

}  // namespace tolv::testsupport

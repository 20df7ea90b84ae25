// The command channel on a real kernel hidraw node: the test makes a HID device through
// /dev/uhid whose firmware side is the simulated command set, then lists, opens, writes and
// reads it through the hidraw back end. Where /dev/uhid cannot be opened the test is skipped
// and says why.
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/usb_hid_comm.h"
#include "platform/base/text.h"
#include "platform/hid/hid.h"
#include "platform/hid/hid_hidraw.h"
#include "sim/command_firmware.h"

namespace {

using namespace tolv;

// A vendor collection of 64-byte input and output reports with report id 4, as the command
// interfaces have.
constexpr uint8_t kDescriptor[] = {0x06, 0x1C, 0xFF, 0x09, 0x92, 0xA1, 0x01, 0x85, 0x04, 0x09, 0x01,
                                   0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95, 0x3F, 0x81, 0x02,
                                   0x09, 0x02, 0x95, 0x3F, 0x91, 0x02, 0xC0};
constexpr uint16_t kProduct = 0xF0F0;  // no catalogued model: a running Corvun leaves it alone

class UhidDevice {
public:
    // False, with the reason, when no device can be made here.
    bool Create(const std::string& uniq, std::string& why) {
        fd_ = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
        if (fd_ < 0) {
            why = std::string("/dev/uhid is not writable (") + std::strerror(errno) +
                  "): no kernel hidraw node can be made on this machine";
            return false;
        }
        uhid_event ev{};
        ev.type = UHID_CREATE2;
        std::snprintf(reinterpret_cast<char*>(ev.u.create2.name), sizeof ev.u.create2.name, "Tolv uhid test");
        std::snprintf(reinterpret_cast<char*>(ev.u.create2.uniq), sizeof ev.u.create2.uniq, "%s", uniq.c_str());
        ev.u.create2.rd_size = sizeof kDescriptor;
        ev.u.create2.bus = 0x03;
        ev.u.create2.vendor = 0x1209;
        ev.u.create2.product = kProduct;
        ev.u.create2.version = 0x0100;
        std::memcpy(ev.u.create2.rd_data, kDescriptor, sizeof kDescriptor);
        if (::write(fd_, &ev, sizeof ev) != ssize_t(sizeof ev)) {
            why = std::string("/dev/uhid refused the device: ") + std::strerror(errno);
            return false;
        }
        return true;
    }

    // Answers the host as the firmware does, until Stop.
    void Serve(sim::CommandSetState& state) {
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this, &state] {
            for (;;) {
                pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_, POLLIN, 0}};
                if (::poll(fds, 2, -1) < 0 || (fds[1].revents & POLLIN)) return;
                uhid_event ev{};
                if (::read(fd_, &ev, sizeof ev) <= 0) return;
                if (ev.type == UHID_OUTPUT && ev.u.output.rtype == UHID_OUTPUT_REPORT) {
                    std::vector<std::vector<uint8_t>> replies;
                    state.Answer(std::span<const uint8_t>(ev.u.output.data, ev.u.output.size), replies);
                    for (const auto& reply : replies) Input(reply);
                } else if (ev.type == UHID_GET_REPORT || ev.type == UHID_SET_REPORT) {
                    // The command interface has no feature reports: refuse at once, as firmware
                    // stalls them, rather than leave the kernel waiting.
                    uhid_event answer{};
                    const bool get = ev.type == UHID_GET_REPORT;
                    answer.type = get ? UHID_GET_REPORT_REPLY : UHID_SET_REPORT_REPLY;
                    // Both replies begin with the request's id and an error code.
                    answer.u.get_report_reply.id = get ? ev.u.get_report.id : ev.u.set_report.id;
                    answer.u.get_report_reply.err = EIO;
                    [[maybe_unused]] ssize_t n = ::write(fd_, &answer, sizeof answer);
                }
            }
        });
    }

    void Destroy() {
        uhid_event ev{};
        ev.type = UHID_DESTROY;
        [[maybe_unused]] ssize_t n = ::write(fd_, &ev, sizeof ev);
    }

    ~UhidDevice() {
        if (thread_.joinable()) {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (stop_ >= 0) ::close(stop_);
        if (fd_ >= 0) ::close(fd_);  // closing destroys the device
    }

private:
    void Input(const std::vector<uint8_t>& report) {
        uhid_event ev{};
        ev.type = UHID_INPUT2;
        ev.u.input2.size = static_cast<uint16_t>(report.size());
        std::memcpy(ev.u.input2.data, report.data(), report.size());
        [[maybe_unused]] ssize_t n = ::write(fd_, &ev, sizeof ev);
    }

    int fd_ = -1;
    int stop_ = -1;
    std::thread thread_;
};

TEST(HidrawUhidThreads, ACommandChannelOnAKernelNodeIsAnsweredAndLosesItsDeviceAtOnce) {
    const std::string uniq = "tolv-uhid-" + std::to_string(::getpid());
    UhidDevice device;
    std::string why;
    if (!device.Create(uniq, why)) GTEST_SKIP() << why;
    auto state = std::make_shared<sim::CommandSetState>(sim::GenericLayout());
    device.Serve(*state);

    std::unique_ptr<hid::Backend> backend = hid::MakeHidrawBackend(std::make_unique<hid::HidrawSystem>());
    hid::ScopedBackend scoped(*backend);
    // The kernel adds the node on a worker of its own, and udev (when it runs) announces it
    // later still; without an event every machine gives, the listing is asked again briefly.
    std::wstring path;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (path.empty() && std::chrono::steady_clock::now() < deadline) {
        std::vector<std::wstring> paths;
        std::string error;
        ASSERT_TRUE(hid::EnumerateInterfacePaths(paths, error)) << error;
        for (const std::wstring& p : paths) {
            if (p.find(Utf8ToWide("#" + uniq + "#")) != std::wstring::npos) path = p;
        }
        if (path.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_FALSE(path.empty()) << "the uhid device was never listed";
    EXPECT_EQ(path.rfind(L"hidraw:vid_1209&pid_f0f0#", 0), 0u) << WideToUtf8(path);

    CUsbHidComm comm;
    {
        std::lock_guard io(comm.IoLock());
        ASSERT_EQ(comm.WiredInterface().OpenPath(path.c_str(), true, true, true, false), 1);
        comm.SetOpened(true);
        comm.SetLinkMode(LINK_MODE_WIRED);
    }
    EXPECT_EQ(comm.WiredInterface().Caps().UsagePage, 0xFF1C);
    EXPECT_EQ(comm.WiredInterface().Attributes().ProductID, kProduct);

    std::array<uint8_t, DEVICE_ID_SIZE> id{};
    ASSERT_EQ(comm.ReadDeviceId(id.data()), HID_OK);
    EXPECT_EQ(id, sim::GenericLayout().deviceId);
    std::array<uint8_t, 120> block{};
    for (size_t i = 0; i < block.size(); ++i) block[i] = uint8_t(i * 7 + 1);
    ASSERT_EQ(comm.WriteBlock(block.data(), uint32_t(block.size()), 0x100), HID_OK);
    std::array<uint8_t, 120> back{};
    ASSERT_EQ(comm.ReadBlock(back.data(), uint32_t(back.size()), 0x100), HID_OK);
    EXPECT_EQ(back, block);

    // Gone while the channel is open: the next exchange fails instead of waiting for replies.
    device.Destroy();
    EXPECT_NE(comm.ReadBlock(back.data(), uint32_t(back.size()), 0x100), HID_OK);
    std::string error;
    hid::OpenFlags probe;
    probe.read = probe.write = false;
    EXPECT_FALSE(hid::Device::Open(path, probe, error)) << "the presence probe sees it gone";
}

}  // namespace

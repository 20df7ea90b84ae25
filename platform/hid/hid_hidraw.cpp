// The hidraw back end. Nodes are listed through libudev (or read from a recorded sysfs tree),
// each node's identity and report descriptor come from its sysfs directory, and each listed
// top-level collection opens a descriptor of its own on the node: hidraw hands every open
// descriptor its own copy of every input report, and a connection keeps those of its own
// collection's report ids.
#include "platform/hid/hid_hidraw.h"

#include <fcntl.h>
#include <libudev.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <set>

#include "platform/base/debug_out.h"
#include "platform/base/text.h"

namespace tolv::hid {
namespace fs = std::filesystem;
namespace {

// The largest report hidraw hands out (its HID_MAX_BUFFER_SIZE).
constexpr size_t kHidrawMaxReport = 16384;
// The reports hidraw keeps per open descriptor (its HIDRAW_BUFFER_SIZE).
constexpr size_t kHidrawQueue = 64;
constexpr size_t kMaxInstanceChars = 64;
constexpr char kPrefix[] = "hidraw:";

std::string Errno(const std::string& what, int error) { return "hidraw: " + what + ": " + std::strerror(error); }

void Trace(const std::string& text) {
    if (DebugOutputActive()) OutputDebugText(Utf8ToWide(text));
}

// A sysfs attribute without its surrounding white space; nullopt when it cannot be read.
std::optional<std::string> ReadAttribute(const fs::path& file, size_t limit = 4096) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(limit, '\0');
    in.read(text.data(), static_cast<std::streamsize>(limit));
    text.resize(static_cast<size_t>(in.gcount()));
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool ParseNumber(std::string_view text, int base, uint32_t& value) {
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0) return false;
        v = v * static_cast<uint32_t>(base) + static_cast<uint32_t>(d);
    }
    value = v;
    return true;
}

// "hidraw" and a decimal number: the only names the back end opens under /dev.
bool NodeNumber(std::string_view name, uint32_t& number) {
    constexpr std::string_view stem = "hidraw";
    if (name.size() <= stem.size() || name.substr(0, stem.size()) != stem) return false;
    return ParseNumber(name.substr(stem.size()), 10, number);
}

// "HID_ID=0003:00001209:0000000D": bus, vendor and product of the HID device.
bool ParseHidId(std::string_view value, uint16_t& bus, uint16_t& vendor, uint16_t& product) {
    const size_t a = value.find(':');
    const size_t b = a == std::string_view::npos ? a : value.find(':', a + 1);
    if (b == std::string_view::npos) return false;
    uint32_t v[3];
    if (!ParseNumber(value.substr(0, a), 16, v[0]) || !ParseNumber(value.substr(a + 1, b - a - 1), 16, v[1]) ||
        !ParseNumber(value.substr(b + 1), 16, v[2]) || v[0] > 0xFFFF || v[1] > 0xFFFF || v[2] > 0xFFFF) {
        return false;
    }
    bus = static_cast<uint16_t>(v[0]);
    vendor = static_cast<uint16_t>(v[1]);
    product = static_cast<uint16_t>(v[2]);
    return true;
}

std::map<std::string, std::string> ParseUevent(const std::string& text) {
    std::map<std::string, std::string> keys;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        if (const size_t eq = line.find('='); eq != std::string::npos) keys[line.substr(0, eq)] = line.substr(eq + 1);
        at = end + 1;
    }
    return keys;
}

// Text that comes from the device goes into a path: only characters that no path parser or
// filter takes for a marker or a separator survive, and its length is capped.
std::string PathSafe(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, std::min(text.size(), kMaxInstanceChars))) {
        const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' ||
                          c == '-' || c == ':';
        out += keep ? c : '_';
    }
    return out;
}

std::string Hex(uint32_t value, int digits) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*x", digits, value);
    return buf;
}

bool IsGone(int error) { return error == ENODEV || error == ESHUTDOWN || error == ENXIO || error == EIO; }

IoResult FromErrno(const std::string& what, int error) {
    return {IsGone(error) ? IoStatus::Disconnected : IoStatus::Failed, 0, Errno(what, error)};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The kernel

struct HidrawSystem::Udev {
    udev* context = nullptr;
    udev_monitor* monitor = nullptr;
    bool monitorTried = false;
    ~Udev() {
        if (monitor) udev_monitor_unref(monitor);
        if (context) udev_unref(context);
    }
};

HidrawSystem::HidrawSystem(std::string sysfsRoot) : root_(std::move(sysfsRoot)), udev_(std::make_unique<Udev>()) {}

HidrawSystem::~HidrawSystem() = default;

namespace {

bool IsRealRoot(const std::string& root) { return root == "/sys"; }
// udevd announces itself here; without it no node is ever marked initialised or announced.
bool UdevRunning() { return ::access("/run/udev/control", F_OK) == 0; }

uint32_t NumberOfSyspath(const std::string& syspath) {
    uint32_t n = 0;
    NodeNumber(fs::path(syspath).filename().string(), n);
    return n;
}

}  // namespace

bool HidrawSystem::ListNodes(std::vector<std::string>& syspaths, std::string& error) {
    syspaths.clear();
    if (IsRealRoot(root_)) {
        if (!udev_->context) udev_->context = udev_new();
        if (udev_enumerate* e = udev_->context ? udev_enumerate_new(udev_->context) : nullptr) {
            udev_enumerate_add_match_subsystem(e, "hidraw");
            // Only nodes that udev has set up, so that their access rules are in place.
            if (UdevRunning()) udev_enumerate_add_match_is_initialized(e);
            const int r = udev_enumerate_scan_devices(e);
            if (r < 0) {
                udev_enumerate_unref(e);
                error = Errno("listing the hidraw devices", -r);
                return false;
            }
            for (udev_list_entry* it = udev_enumerate_get_list_entry(e); it; it = udev_list_entry_get_next(it)) {
                if (const char* name = udev_list_entry_get_name(it)) syspaths.emplace_back(name);
            }
            udev_enumerate_unref(e);
            std::sort(syspaths.begin(), syspaths.end(), [](const std::string& a, const std::string& b) {
                return NumberOfSyspath(a) < NumberOfSyspath(b);
            });
            return true;
        }
        // No udev context: the class folder lists the same nodes.
    }
    const fs::path dir = fs::path(root_) / "class" / "hidraw";
    std::error_code ec;
    if (!fs::exists(dir, ec)) return true;  // no hidraw driver loaded: no devices
    std::vector<std::pair<uint32_t, std::string>> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir, ec)) {
        uint32_t n = 0;
        if (!NodeNumber(entry.path().filename().string(), n)) continue;
        const std::string syspath = NodeSyspath(entry.path().filename().string());
        if (!syspath.empty()) found.emplace_back(n, syspath);
    }
    if (ec) {
        error = "hidraw: cannot list " + dir.string() + ": " + ec.message();
        return false;
    }
    std::sort(found.begin(), found.end());
    for (auto& [n, path] : found) syspaths.push_back(std::move(path));
    return true;
}

std::string HidrawSystem::NodeSyspath(const std::string& name) {
    uint32_t n = 0;
    if (!NodeNumber(name, n)) return {};
    // The class entry links to the node's folder under devices/, whose parts are folders: the
    // link's target, taken lexically, is the node's real place (a walk of every part, as a
    // canonical path takes, would cost the presence probe a system call per part each cycle).
    const fs::path link = fs::path(root_) / "class" / "hidraw" / name;
    std::error_code ec;
    fs::path target = fs::read_symlink(link, ec);
    if (ec) target = link;  // a folder of its own
    else if (target.is_relative()) target = (link.parent_path() / target).lexically_normal();
    return fs::is_directory(target, ec) ? target.string() : std::string();
}

int HidrawSystem::Open(const std::string& devnode, int flags) { return ::open(devnode.c_str(), flags); }

bool HidrawSystem::IsNode(int fd, const std::string& devNumbers) {
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) return false;
    return devNumbers == std::to_string(major(st.st_rdev)) + ":" + std::to_string(minor(st.st_rdev));
}

int HidrawSystem::Poll(pollfd* fds, nfds_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }
ssize_t HidrawSystem::Read(int fd, void* buffer, size_t size) { return ::read(fd, buffer, size); }
ssize_t HidrawSystem::Write(int fd, const void* data, size_t size) { return ::write(fd, data, size); }
int HidrawSystem::Ioctl(int fd, unsigned long request, void* argument) { return ::ioctl(fd, request, argument); }
int HidrawSystem::Close(int fd) { return ::close(fd); }

int HidrawSystem::MonitorFd() {
    if (!udev_->monitorTried) {
        udev_->monitorTried = true;
        if (IsRealRoot(root_) && UdevRunning()) {
            if (!udev_->context) udev_->context = udev_new();
            udev_monitor* m = udev_->context ? udev_monitor_new_from_netlink(udev_->context, "udev") : nullptr;
            if (m && udev_monitor_filter_add_match_subsystem_devtype(m, "hidraw", nullptr) >= 0 &&
                udev_monitor_enable_receiving(m) >= 0) {
                udev_->monitor = m;
            } else if (m) {
                udev_monitor_unref(m);
            }
        }
    }
    return udev_->monitor ? udev_monitor_get_fd(udev_->monitor) : -1;
}

void HidrawSystem::DrainMonitor() {
    if (!udev_->monitor) return;
    pollfd p{udev_monitor_get_fd(udev_->monitor), POLLIN, 0};
    while (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        udev_device* d = udev_monitor_receive_device(udev_->monitor);
        if (!d) break;
        udev_device_unref(d);
    }
}

// ---------------------------------------------------------------------------------------------
// sysfs

bool ReadHidrawNode(const std::string& syspath, HidrawNodeInfo& info, std::string& error) {
    info = HidrawNodeInfo{};
    const fs::path node(syspath);
    info.name = node.filename().string();
    uint32_t number = 0;
    if (!NodeNumber(info.name, number) || node.parent_path().filename() != "hidraw") {
        error = "hidraw: " + syspath + " is no hidraw node";
        return false;
    }
    const auto dev = ReadAttribute(node / "dev", 32);
    uint32_t major = 0, minor = 0;
    const size_t colon = dev ? dev->find(':') : std::string::npos;
    if (colon == std::string::npos || !ParseNumber(dev->substr(0, colon), 10, major) ||
        !ParseNumber(dev->substr(colon + 1), 10, minor)) {
        error = "hidraw: " + info.name + " has no device number";
        return false;
    }
    info.devNumbers = *dev;

    // .../<hid device>/hidraw/hidrawN
    const fs::path hidDevice = node.parent_path().parent_path();
    const auto uevent = ReadAttribute(hidDevice / "uevent");
    const auto keys = ParseUevent(uevent.value_or(""));
    const auto hidId = keys.find("HID_ID");
    if (hidId == keys.end() || !ParseHidId(hidId->second, info.bus, info.vendorId, info.productId)) {
        error = "hidraw: " + info.name + ": no HID_ID in " + (hidDevice / "uevent").string();
        return false;
    }

    // The descriptor, at most hidraw's own limit; one byte more tells an over-long one.
    std::ifstream in(hidDevice / "report_descriptor", std::ios::binary);
    info.descriptor.resize(kMaxDescriptorBytes + 1);
    in.read(reinterpret_cast<char*>(info.descriptor.data()), static_cast<std::streamsize>(info.descriptor.size()));
    info.descriptor.resize(static_cast<size_t>(in.gcount()));
    std::string parseError;
    if (info.descriptor.empty() || info.descriptor.size() > kMaxDescriptorBytes) {
        error = "hidraw: " + info.name + ": no usable report descriptor";
        return false;
    }
    if (!ParseReportDescriptor(info.descriptor, info.parsed, parseError)) {
        error = "hidraw: " + info.name + ": " + parseError;
        return false;
    }
    info.collectionCount = info.parsed.collections.size();

    // A USB interface holds the HID device; the USB device holds the interface.
    const fs::path usbInterface = hidDevice.parent_path();
    uint32_t value = 0;
    if (const auto n = ReadAttribute(usbInterface / "bInterfaceNumber", 16); n && ParseNumber(*n, 16, value)) {
        info.usb = true;
        info.interfaceNumber = static_cast<uint8_t>(value);
        const fs::path usbDevice = usbInterface.parent_path();
        if (const auto v = ReadAttribute(usbDevice / "bcdDevice", 16); v && ParseNumber(*v, 16, value)) {
            info.version = static_cast<uint16_t>(value);
        }
        if (const auto c = ReadAttribute(usbDevice / "bNumInterfaces", 16); c && ParseNumber(*c, 10, value)) {
            info.interfaceCount = static_cast<uint8_t>(value);
        }
        info.product = ReadAttribute(usbDevice / "product", 256).value_or("");
        info.serial = ReadAttribute(usbDevice / "serial", 256).value_or("");
        info.instance = usbDevice.filename().string();
    } else {
        info.instance = hidDevice.filename().string();
    }
    if (info.product.empty()) {
        if (const auto it = keys.find("HID_NAME"); it != keys.end()) info.product = it->second;
    }
    if (info.serial.empty()) {
        if (const auto it = keys.find("HID_UNIQ"); it != keys.end()) info.serial = it->second;
    }
    if (!info.serial.empty()) info.instance = info.serial;
    info.instance = PathSafe(info.instance);
    return true;
}

std::string HidrawPath(const HidrawNodeInfo& info, size_t collection) {
    std::string path = kPrefix;
    path += "vid_" + Hex(info.vendorId, 4) + "&pid_" + Hex(info.productId, 4);
    if (info.usb && info.interfaceCount > 1) path += "&mi_" + Hex(info.interfaceNumber, 2);
    if (info.collectionCount > 1) path += "&col" + Hex(static_cast<uint32_t>(collection + 1), 2);
    return path + "#" + info.instance + "#" + info.name;
}

std::string DefaultSysfsRoot() {
    const char* root = std::getenv("TOLV_HIDRAW_SYSFS");
    return root && *root ? root : "/sys";
}

// ---------------------------------------------------------------------------------------------
// Connections and the back end

namespace {

class HidrawConnection final : public Connection {
public:
    HidrawConnection(HidrawSystem& system, int fd, std::string name, HIDD_ATTRIBUTES attributes, std::string product,
                     std::vector<uint8_t> descriptor, uint32_t collection, std::shared_ptr<const PreparsedData> preparsed)
        : system_(system), fd_(fd), name_(std::move(name)), attributes_(attributes), product_(std::move(product)),
          descriptor_(std::move(descriptor)), collection_(collection), preparsed_(std::move(preparsed)) {}

    ~HidrawConnection() override { system_.Close(fd_); }

    HIDD_ATTRIBUTES Attributes() const override { return attributes_; }
    std::shared_ptr<const PreparsedData> Preparsed() const override { return preparsed_; }
    const std::vector<uint8_t>& DescriptorBytes() const override { return descriptor_; }
    uint32_t CollectionIndex() const override { return collection_; }
    std::string ProductString() const override { return product_; }

    IoResult ReadInput(std::span<uint8_t> buffer, uint32_t timeoutMs, Event* abort) override {
        using Steady = std::chrono::steady_clock;
        if (gone_) return Gone();
        Event* events[1] = {abort};
        EventPollFd aborter(std::span<Event* const>(events, abort ? 1 : 0));
        if (abort && aborter.Fd() < 0) return {IoStatus::Failed, 0, Errno("waiting for the abort event", errno)};
        const auto deadline = Steady::now() + std::chrono::milliseconds(timeoutMs == kInfinite ? 0 : timeoutMs);
        // Room for any report of the node, so that one too long for this collection is seen.
        std::array<uint8_t, kHidrawMaxReport> raw;
        size_t readPastDeadline = 0;
        for (;;) {
            size_t index = 0;
            if (abort && aborter.TryTake(index)) return {IoStatus::Aborted, 0, "hidraw: read aborted"};
            int wait = -1;
            if (timeoutMs != kInfinite) {
                const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Steady::now()).count();
                wait = static_cast<int>(std::max<int64_t>(left, 0));
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {aborter.Fd(), POLLIN, 0}};
            const int r = system_.Poll(fds, abort ? 2 : 1, wait);
            if (r < 0) {
                if (errno == EINTR) continue;
                return {IoStatus::Failed, 0, Errno("poll on " + name_, errno)};
            }
            if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return MarkGone("the device went away");
            if (!(fds[0].revents & POLLIN)) {
                if (r == 0) return {IoStatus::TimedOut, 0, "hidraw: no input report within the time-out"};
                continue;  // the abort descriptor: looked at on top of the loop
            }
            const ssize_t n = system_.Read(fd_, raw.data(), raw.size());
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                if (IsGone(errno)) return MarkGone(std::strerror(errno));
                return {IoStatus::Failed, 0, Errno("read on " + name_, errno)};
            }
            if (n == 0) return MarkGone("the device went away");
            const std::span<const uint8_t> report(raw.data(), static_cast<size_t>(n));
            // The node carries the reports of all its collections: this one takes its own ids.
            bool ours = !preparsed_->usesReportIds || preparsed_->HasReport(ReportType::Input, report[0]);
            if (ours && report.size() > buffer.size()) {
                Trace("hidraw: " + name_ + ": dropped an input report of " + std::to_string(report.size()) +
                      " bytes; the collection's are " + std::to_string(buffer.size()));
                ours = false;
            }
            if (!ours) {
                // Past the time-out the queue is still looked through (one of ours may wait behind
                // the others), but a stream of other collections' reports does not hold it longer.
                if (timeoutMs != kInfinite && Steady::now() >= deadline && ++readPastDeadline > kHidrawQueue) {
                    return {IoStatus::TimedOut, 0, "hidraw: no input report within the time-out"};
                }
                continue;
            }
            std::copy(report.begin(), report.end(), buffer.begin());
            std::fill(buffer.begin() + static_cast<ptrdiff_t>(report.size()), buffer.end(), 0);
            return {IoStatus::Ok, buffer.size(), {}};
        }
    }

    // hidraw's writes and feature requests are synchronous in the kernel, which bounds them by
    // its own USB time-outs; an abort set before the transfer keeps it from starting.
    IoResult Write(WriteKind kind, std::span<const uint8_t> report, uint32_t, Event* abort) override {
        if (gone_) return Gone();
        if (abort && abort->Wait(0) == WaitResult::Signalled) return {IoStatus::Aborted, 0, "hidraw: transfer aborted"};
        ssize_t n = -1;
        const char* what = "write";
        std::vector<uint8_t> copy(report.begin(), report.end());  // the ioctls take a writable buffer
        switch (kind) {
            case WriteKind::Interrupt: n = system_.Write(fd_, copy.data(), copy.size()); break;
            case WriteKind::OutputControl:
                what = "set output report";
                n = system_.Ioctl(fd_, HIDIOCSOUTPUT(copy.size()), copy.data());
                // Kernels before the output-report request send it by write, which takes the
                // control pipe when the interface has no output endpoint.
                if (n < 0 && (errno == ENOTTY || errno == EINVAL)) n = system_.Write(fd_, copy.data(), copy.size());
                break;
            case WriteKind::Feature:
                what = "set feature report";
                n = system_.Ioctl(fd_, HIDIOCSFEATURE(copy.size()), copy.data());
                break;
        }
        if (n < 0) return Failure(what, errno);
        if (static_cast<size_t>(n) != report.size()) {
            return {IoStatus::Failed, 0,
                    "hidraw: " + std::string(what) + " on " + name_ + " took " + std::to_string(n) + " of " +
                        std::to_string(report.size()) + " bytes"};
        }
        return {IoStatus::Ok, report.size(), {}};
    }

    IoResult GetFeature(std::span<uint8_t> buffer, uint32_t, Event*) override {
        if (gone_) return Gone();
        const uint8_t id = buffer[0];
        const int n = system_.Ioctl(fd_, HIDIOCGFEATURE(buffer.size()), buffer.data());
        if (n < 0) return Failure("get feature report", errno);
        if (static_cast<size_t>(n) != buffer.size() || buffer[0] != id) {
            return {IoStatus::Failed, 0,
                    "hidraw: feature report " + std::to_string(id) + " of " + name_ + " came back with " +
                        std::to_string(n) + " bytes; it has " + std::to_string(buffer.size())};
        }
        return {IoStatus::Ok, buffer.size(), {}};
    }

    IoResult FlushInput() override {
        if (gone_) return Gone();
        std::array<uint8_t, kHidrawMaxReport> raw;
        for (;;) {
            const ssize_t n = system_.Read(fd_, raw.data(), raw.size());
            if (n > 0) continue;
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) return {IoStatus::Ok, 0, {}};
            if (n == 0 || IsGone(errno)) return MarkGone("the device went away");
            return {IoStatus::Failed, 0, Errno("read on " + name_, errno)};
        }
    }

private:
    IoResult Gone() const { return {IoStatus::Disconnected, 0, "hidraw: " + name_ + " is gone"}; }
    IoResult MarkGone(const std::string& why) {
        gone_ = true;
        return {IoStatus::Disconnected, 0, "hidraw: " + name_ + ": " + why};
    }
    IoResult Failure(const char* what, int error) {
        if (IsGone(error)) return MarkGone(std::strerror(error));
        return FromErrno(std::string(what) + " on " + name_, error);
    }

    HidrawSystem& system_;
    const int fd_;
    const std::string name_;
    const HIDD_ATTRIBUTES attributes_;
    const std::string product_;
    const std::vector<uint8_t> descriptor_;
    const uint32_t collection_;
    const std::shared_ptr<const PreparsedData> preparsed_;
    std::atomic<bool> gone_{false};  // a handle that died with an unplug stays dead
};

class Hidraw final : public Backend {
public:
    explicit Hidraw(std::unique_ptr<HidrawSystem> system) : system_(std::move(system)) {}

    const char* Name() const override { return "hidraw"; }

    bool Enumerate(std::vector<std::string>& paths, std::string& error) override {
        paths.clear();
        error.clear();
        std::vector<std::string> syspaths;
        {
            std::lock_guard lock(mutex_);
            if (!system_->ListNodes(syspaths, error)) return false;
        }
        for (const std::string& syspath : syspaths) {
            HidrawNodeInfo info;
            std::string why;
            // A node that went while listing, or that is no HID device we can describe, is
            // left out; the others are listed all the same.
            if (!ReadHidrawNode(syspath, info, why)) {
                Trace(why);
                continue;
            }
            for (size_t c = 0; c < info.collectionCount; ++c) paths.push_back(HidrawPath(info, c));
        }
        return true;
    }

    std::unique_ptr<Connection> Open(const std::string& path, const OpenFlags& flags, std::string& error) override {
        const size_t hash = path.rfind('#');
        const std::string name = hash == std::string::npos ? std::string() : path.substr(hash + 1);
        uint32_t number = 0;
        if (path.rfind(kPrefix, 0) != 0 || !NodeNumber(name, number)) {
            error = "hidraw: " + path + " is no hidraw path";
            return nullptr;
        }
        HidrawNodeInfo info;
        const std::string syspath = system_->NodeSyspath(name);
        if (syspath.empty() || !ReadHidrawNode(syspath, info, error)) {
            error = "hidraw: " + path + ": the device is not present";
            return nullptr;
        }
        // The node may have gone to another device since it was listed: the path must still
        // name this one.
        size_t collection = 0;
        while (collection < info.collectionCount && HidrawPath(info, collection) != path) ++collection;
        if (collection == info.collectionCount) {
            error = "hidraw: " + path + ": the device is not present";
            return nullptr;
        }
        // Without access rights the node is only looked at (the capture thread's presence probe).
        // hidraw has no share modes: an exclusive open keeps nobody else out.
        const bool probe = !flags.read && !flags.write;
        int mode = O_PATH;
        if (!probe) mode = flags.read && flags.write ? O_RDWR : flags.read ? O_RDONLY : O_WRONLY;
        const std::string devnode = "/dev/" + name;
        const int fd = system_->Open(devnode, mode | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            const int e = errno;
            error = Errno("cannot open " + devnode, e);
            if (e == EACCES || e == EPERM) {
                error += " (the udev rule of the README gives the logged-in user access)";
                // Callers try again every cycle: say it once per node, not ten times a second.
                std::lock_guard lock(mutex_);
                if (denied_.insert(name).second) Trace(error);
            }
            return nullptr;
        }
        if (!probe) {
            std::lock_guard lock(mutex_);
            denied_.erase(name);
        }
        if (!system_->IsNode(fd, info.devNumbers)) {
            system_->Close(fd);
            error = "hidraw: " + devnode + " is not the node sysfs names for " + path;
            return nullptr;
        }
        std::vector<uint8_t> descriptor = info.descriptor;
        if (!probe && !ReadDescriptor(fd, descriptor, error)) {
            system_->Close(fd);
            return nullptr;
        }
        // The node's own descriptor is parsed again only when it differs from what sysfs gave.
        ReportDescriptor parsed;
        std::string parseError;
        if (descriptor == info.descriptor) {
            parsed = std::move(info.parsed);
        } else if (!ParseReportDescriptor(descriptor, parsed, parseError)) {
            system_->Close(fd);
            error = "hidraw: " + path + ": " + parseError;
            return nullptr;
        }
        if (collection >= parsed.collections.size()) {
            system_->Close(fd);
            error = "hidraw: " + path + ": the report descriptor changed";
            return nullptr;
        }
        HIDD_ATTRIBUTES attributes;
        attributes.VendorID = info.vendorId;
        attributes.ProductID = info.productId;
        attributes.VersionNumber = info.version;
        return std::make_unique<HidrawConnection>(*system_, fd, devnode, attributes, info.product, std::move(descriptor),
                                                  static_cast<uint32_t>(collection), parsed.collections[collection]);
    }

    std::optional<uint64_t> ListingGeneration() override {
        std::lock_guard lock(mutex_);
        const int fd = system_->MonitorFd();
        if (fd < 0) return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        if (system_->Poll(&p, 1, 0) > 0) {
            if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) return std::nullopt;
            system_->DrainMonitor();
            ++generation_;
        }
        return generation_;
    }

private:
    bool ReadDescriptor(int fd, std::vector<uint8_t>& bytes, std::string& error) {
        int size = 0;
        if (system_->Ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0) {
            error = Errno("report descriptor size", errno);
            return false;
        }
        if (size <= 0 || size > static_cast<int>(kMaxDescriptorBytes) || size > HID_MAX_DESCRIPTOR_SIZE) {
            error = "hidraw: report descriptor of " + std::to_string(size) + " bytes";
            return false;
        }
        hidraw_report_descriptor d{};
        d.size = static_cast<uint32_t>(size);
        if (system_->Ioctl(fd, HIDIOCGRDESC, &d) < 0) {
            error = Errno("report descriptor", errno);
            return false;
        }
        bytes.assign(d.value, d.value + size);
        return true;
    }

    std::unique_ptr<HidrawSystem> system_;
    std::mutex mutex_;  // the listing, the monitor and the nodes below
    uint64_t generation_ = 0;
    std::set<std::string> denied_;  // nodes whose refused access was traced
};

}  // namespace

std::unique_ptr<Backend> MakeHidrawBackend(std::unique_ptr<HidrawSystem> system) {
    return std::make_unique<Hidraw>(std::move(system));
}

Backend& HidrawBackend() {
    static const std::unique_ptr<Backend> backend = MakeHidrawBackend(std::make_unique<HidrawSystem>(DefaultSysfsRoot()));
    return *backend;
}

}  // namespace tolv::hid

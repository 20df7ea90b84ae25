#pragma once
// The hidraw back end: real devices through libudev, sysfs and /dev/hidraw*.
//
// Paths: "hidraw:vid_1209&pid_000d&mi_01&col02#<instance>#hidraw3". The interface number
// appears when the USB device has several interfaces, the collection (from 1) when the node's
// report descriptor has several top-level collections; the instance is the device's serial
// number (its USB port when it has none), so every interface of one device shares it; the
// last part names the node. Opening checks that the node still is the device the path names.
//
// Everything the back end asks of the kernel goes through HidrawSystem, so tests run it
// against a recorded sysfs tree and fake nodes.
#include <poll.h>
#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/hid/hid_backend.h"

namespace tolv::hid {

// What sysfs says of one hidraw node.
struct HidrawNodeInfo {
    std::string name;          // "hidraw3"
    std::string devNumbers;    // "major:minor" of the node
    uint16_t bus = 0;          // 3 for USB
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t version = 0;      // bcdDevice of a USB device; 0 otherwise
    bool usb = false;
    uint8_t interfaceNumber = 0;
    uint8_t interfaceCount = 0;  // of the USB device
    std::string product;       // the product string
    std::string serial;
    std::string instance;      // serial, else USB port, else the HID device's name; path-safe
    std::vector<uint8_t> descriptor;
    ReportDescriptor parsed;   // of descriptor
    size_t collectionCount = 0;
};

// The kernel as the back end sees it. The default members are the real system calls; a test
// derives and replaces what it fakes. The sysfs root is "/sys" for the real system and a
// recorded tree in tests; nodes are listed by libudev under the real root and by reading
// <root>/class/hidraw otherwise.
class HidrawSystem {
public:
    explicit HidrawSystem(std::string sysfsRoot = "/sys");
    virtual ~HidrawSystem();
    HidrawSystem(const HidrawSystem&) = delete;
    HidrawSystem& operator=(const HidrawSystem&) = delete;

    const std::string& SysfsRoot() const { return root_; }

    // The sysfs directories of the present hidraw nodes, in a stable order.
    virtual bool ListNodes(std::vector<std::string>& syspaths, std::string& error);
    // The sysfs directory of one node by name ("hidraw3"); empty when there is none.
    virtual std::string NodeSyspath(const std::string& name);

    virtual int Open(const std::string& devnode, int flags);
    // Whether the open descriptor is the character device "major:minor".
    virtual bool IsNode(int fd, const std::string& devNumbers);
    virtual int Poll(pollfd* fds, nfds_t count, int timeoutMs);
    virtual ssize_t Read(int fd, void* buffer, size_t size);
    virtual ssize_t Write(int fd, const void* data, size_t size);
    virtual int Ioctl(int fd, unsigned long request, void* argument);
    virtual int Close(int fd);

    // A descriptor that becomes readable when nodes come or go; -1 when nothing tells (no udev
    // running, or a recorded tree): the listing must then be made every time.
    virtual int MonitorFd();
    // Takes the pending change notices off the monitor.
    virtual void DrainMonitor();

private:
    struct Udev;
    std::string root_;
    std::unique_ptr<Udev> udev_;
};

// Reads one node's sysfs directory; false with the reason when it is not a usable hidraw node.
bool ReadHidrawNode(const std::string& syspath, HidrawNodeInfo& info, std::string& error);
// The path of collection index (from 0) of the node.
std::string HidrawPath(const HidrawNodeInfo& info, size_t collection);

// A back end on the given system (which it keeps).
std::unique_ptr<Backend> MakeHidrawBackend(std::unique_ptr<HidrawSystem> system);

// The sysfs root of the default back end: TOLV_HIDRAW_SYSFS when set (a recorded tree),
// else "/sys".
std::string DefaultSysfsRoot();

}  // namespace tolv::hid

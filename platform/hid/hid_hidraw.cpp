// The hidraw back end: real devices through libudev and /dev/hidraw*. Not built yet:
// it lists no devices and opens nothing, so the programs run as on a machine without any.
#include "platform/hid/hid_backend.h"

namespace tolv::hid {
namespace {

class Hidraw final : public Backend {
public:
    const char* Name() const override { return "hidraw"; }

    bool Enumerate(std::vector<std::string>& paths, std::string& error) override {
        paths.clear();
        error.clear();
        return true;
    }

    std::unique_ptr<Connection> Open(const std::string& path, const OpenFlags&, std::string& error) override {
        error = "hidraw: real devices are not supported yet (set TOLV_HID=sim): " + path;
        return nullptr;
    }
};

}  // namespace

Backend& HidrawBackend() {
    static Hidraw backend;
    return backend;
}

}  // namespace tolv::hid

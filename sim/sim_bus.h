#pragma once
// The in-process bus of simulated devices. It is a HID back end: a test installs it
// (hid::ScopedBackend) and the programs' HID code sees its devices; tolv-devsim serves it
// to other processes.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hid/hid_backend.h"
#include "sim/firmware_model.h"
#include "sim/sim_device.h"

namespace tolv::sim {

class Bus final : public hid::Backend {
public:
    Bus() = default;
    ~Bus() override;
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // Adds a device (plugged in or not); null, with the reason, for a bad setup or a name
    // already on the bus.
    std::shared_ptr<SimDevice> Add(DeviceSetup setup, std::vector<std::unique_ptr<FirmwareModel>> models, bool plugged,
                                   std::string& error);
    // The same with each interface's model made by name.
    std::shared_ptr<SimDevice> Add(DeviceSetup setup, const ModelRegistry& models, bool plugged, std::string& error);

    bool Plug(std::string_view name, std::string& error);
    bool Unplug(std::string_view name, std::string& error);
    std::shared_ptr<SimDevice> Find(std::string_view name) const;
    std::vector<std::shared_ptr<SimDevice>> Devices() const;

    // A change a device makes to the bus itself (a device that re-enumerates, a device that
    // becomes its bootloader): it cannot happen inside the device's own request, so it runs at
    // the host's next listing or open, before that sees the devices. An action may defer another
    // one, which then waits for the host's call after that.
    void Defer(std::function<void(Bus&)> action);

    const char* Name() const override { return "sim"; }
    bool Enumerate(std::vector<std::string>& paths, std::string& error) override;
    std::unique_ptr<hid::Connection> Open(const std::string& path, const hid::OpenFlags& flags,
                                          std::string& error) override;

private:
    void RunDeferred();

    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<SimDevice>> devices_;  // in the order they were added
    std::mutex deferredMutex_;
    std::vector<std::function<void(Bus&)>> deferred_;
};

}  // namespace tolv::sim

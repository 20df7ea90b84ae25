/*
 * Keeps the list of simulated devices and answers the host's listing and opening from it. Devices
 * enter through Add, which refuses a name or path already taken, and later calls find them by name
 * or by path. Enumerate and Open first run the deferred actions, then work on a copy of the list,
 * so the bus lock is not held while a device is asked. Deferred actions have a lock of their own.
 */
#include "sim/sim_bus.h"

#include <algorithm>
#include <cctype>

namespace tolv::sim {
namespace {

// Device paths are compared without regard to case, as the programs expect.
bool SamePath(const std::string& a, const std::string& b) {
    // The form of std::equal with both ends gives false for paths of different length. The casts
    // matter because tolower is undefined for negative char values.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

Bus::~Bus() {
    // Connections may outlive the bus; they must see their devices gone.
    for (auto& d : devices_) d->SetPlugged(false);
}

std::shared_ptr<SimDevice> Bus::Add(DeviceSetup setup, std::vector<std::unique_ptr<FirmwareModel>> models, bool plugged,
                                    std::string& error) {
    std::shared_ptr<SimDevice> device = SimDevice::Create(std::move(setup), std::move(models), error);
    if (!device) return nullptr;
    // The device gets its plugged state before it is in the list, so no listing sees it half set
    // up. If a check below fails, it is simply dropped.
    device->SetPlugged(plugged);
    // Checked and added under one lock, so that two adds of the same name cannot both pass.
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_) {
        if (d->Name() == device->Name()) {
            error = "sim: a device named \"" + device->Name() + "\" is already on the bus";
            return nullptr;
        }
        // Opening goes by path, so a path that two devices share would reach only the first.
        for (const std::string& mine : device->Paths()) {
            if (std::any_of(d->Paths().begin(), d->Paths().end(), [&](const std::string& theirs) { return SamePath(mine, theirs); })) {
                error = "sim: device \"" + device->Name() + "\" has the path " + mine + " of device \"" + d->Name() +
                        "\"; give it another serial";
                return nullptr;
            }
        }
    }
    devices_.push_back(device);
    return device;
}

std::shared_ptr<SimDevice> Bus::Add(DeviceSetup setup, const ModelRegistry& registry, bool plugged, std::string& error) {
    std::vector<std::unique_ptr<FirmwareModel>> models;
    for (const InterfaceSetup& i : setup.interfaces) {
        // The models are pushed in the order of the interfaces, because SimDevice::Create pairs
        // the two lists by index.
        models.push_back(registry.Create(i.model));
        if (!models.back()) {
            error = "sim: device \"" + setup.name + "\": unknown firmware model \"" + i.model + "\"";
            return nullptr;
        }
    }
    return Add(std::move(setup), std::move(models), plugged, error);
}

bool Bus::Plug(std::string_view name, std::string& error) {
    auto device = Find(name);
    if (!device) {
        error = "sim: no device named \"" + std::string(name) + "\"";
        return false;
    }
    device->SetPlugged(true);
    return true;
}

bool Bus::Unplug(std::string_view name, std::string& error) {
    auto device = Find(name);
    if (!device) {
        error = "sim: no device named \"" + std::string(name) + "\"";
        return false;
    }
    device->SetPlugged(false);
    return true;
}

std::shared_ptr<SimDevice> Bus::Find(std::string_view name) const {
    std::lock_guard lock(mutex_);
    for (const auto& d : devices_) {
        if (d->Name() == name) return d;
    }
    return nullptr;
}

std::vector<std::shared_ptr<SimDevice>> Bus::Devices() const {
    std::lock_guard lock(mutex_);
    return devices_;
}

void Bus::Defer(std::function<void(Bus&)> action) {
    std::lock_guard lock(deferredMutex_);
    deferred_.push_back(std::move(action));
}

void Bus::RunDeferred() {
    std::vector<std::function<void(Bus&)>> due;
    {
        std::lock_guard lock(deferredMutex_);
        // Taking the whole list out lets the actions run without deferredMutex_, so an action can
        // call Defer itself. What it adds lands in the now empty deferred_ and is not part of this
        // round.
        due.swap(deferred_);
    }
    for (auto& action : due) action(*this);
}

bool Bus::Enumerate(std::vector<std::string>& paths, std::string& error) {
    RunDeferred();
    paths.clear();
    error.clear();
    for (const auto& d : Devices()) {
        if (!d->Plugged()) continue;
        paths.insert(paths.end(), d->Paths().begin(), d->Paths().end());
    }
    return true;
}

std::unique_ptr<hid::Connection> Bus::Open(const std::string& path, const hid::OpenFlags& flags, std::string& error) {
    RunDeferred();
    for (const auto& d : Devices()) {
        const auto& paths = d->Paths();
        for (size_t i = 0; i < paths.size(); ++i) {
            if (SamePath(paths[i], path)) {
                // The index i is handed on as it is, because a device keeps its open targets in
                // the same order as its paths. An unplugged device is matched too, and its own
                // Open then reports that it is unplugged.
                return d->Open(i, flags, error);
            }
        }
    }
    error = "sim: no device at " + path;
    return nullptr;
}

}  // namespace tolv::sim

#pragma once
// The simulated CFU device of sim/devices/cfu.json and a few neighbours on one bus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "cfu_updater/hid_enumeration.h"
#include "sim/cfu_firmware.h"
#include "sim/device_file.h"
#include "sim/sim_bus.h"
#include "tests/sim/test_devices.h"

namespace tolv::cfutest {

inline const sim::ModelRegistry& Models() {
    static const sim::ModelRegistry registry = [] {
        sim::ModelRegistry r;
        sim::RegisterBuiltinModels(r);
        sim::RegisterCfuModels(r);
        return r;
    }();
    return registry;
}

// The program's own device file of the CFU device, as tolv-devsim loads it.
inline std::vector<sim::DeviceEntry> CfuDeviceEntries() {
    std::vector<sim::DeviceEntry> entries;
    std::string error;
    EXPECT_TRUE(sim::LoadDeviceFile(std::string(TOLV_SOURCE_DIR) + "/sim/devices/cfu.json", entries, error)) << error;
    return entries;
}

// Adds the CFU device under a name and product id of the test's choosing.
inline std::shared_ptr<sim::SimDevice> AddCfu(sim::Bus& bus, const std::string& name = "cfu",
                                              uint16_t productId = 0xC0F0) {
    std::vector<sim::DeviceEntry> entries = CfuDeviceEntries();
    if (entries.empty()) return nullptr;
    sim::DeviceSetup setup = entries.front().setup;
    setup.name = name;
    setup.serial = name;
    setup.productId = productId;
    std::string error;
    auto device = bus.Add(std::move(setup), Models(), true, error);
    EXPECT_TRUE(device) << error;
    return device;
}

inline sim::CfuFirmware& Firmware(sim::SimDevice& device) {
    return *static_cast<sim::CfuFirmware*>(device.Model(1));
}

// The path of the CFU collection (interface 1) of a device added by AddCfu.
inline std::wstring CfuPath(const sim::SimDevice& device) {
    const std::string& p = device.Paths().back();
    return std::wstring(p.begin(), p.end());
}

// The path of an enumeration record, up to its terminator.
inline std::u16string PathOf(const HidDeviceInfo& record) {
    std::u16string s;
    for (size_t i = 0; i < HID_DEVICE_INFO_PATH_CHARS && record.path[i] != 0; ++i) s.push_back(record.path[i]);
    return s;
}

}  // namespace tolv::cfutest

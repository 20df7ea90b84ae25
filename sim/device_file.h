#pragma once
// The device file of tolv-devsim: which devices exist, whether they start plugged in, their
// interfaces, report descriptors and firmware models.
//
//   { "descriptors": { "vendor64": "06 00 ff 09 01 a1 01 ..." },
//     "devices": [ { "name": "mouse", "vendorId": "0x1209", "productId": "0x7a01",
//                    "version": "0x0100", "serial": "TM0001", "plugged": true,
//                    "interfaces": [ { "number": 1, "descriptor": "vendor64", "model": "echo" } ] } ] }
//
// Numbers are JSON integers or "0x" hexadecimal texts; a descriptor is hexadecimal bytes or
// the name of an entry of "descriptors"; "model" defaults to "echo", "plugged" to true.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "sim/sim_bus.h"

namespace tolv::sim {

struct DeviceEntry {
    DeviceSetup setup;
    bool plugged = true;
};

// False, with what is wrong and where, for text that is not such a file.
bool ParseDeviceFile(std::string_view text, std::vector<DeviceEntry>& out, std::string& error);
bool LoadDeviceFile(const std::filesystem::path& path, std::vector<DeviceEntry>& out, std::string& error);
// Adds every entry to the bus; stops at the first that fails.
bool AddDevices(Bus& bus, const ModelRegistry& models, std::vector<DeviceEntry> entries, std::string& error);

}  // namespace tolv::sim

// Writes the udev rule of our devices: the catalogue's USB ids, the updater's own device, and
// the two-chip device and its bootloader as the upgrade program's configuration names them.
#include <fstream>
#include <iostream>
#include <iterator>

#include "catalogue/udev_rule.h"
#include "cfu_updater/device_filter.h"
#include "upgrade_package/package_config.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: tolv-udev-rule OUTPUT UPGRADE_CONFIG\n";
        return 2;
    }
    std::set<UsbIdPair> ids = CatalogueUsbIds();
    const DeviceFilter updater = GetDefaultDeviceFilter();
    ids.emplace(updater.vendorId, updater.productId);

    std::ifstream configFile(argv[2], std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(configFile), std::istreambuf_iterator<char>()};
    const halvane::PackageConfig upgrade = halvane::ReadPackageConfig(halvane::ParseConfigDocument(text));
    if (upgrade.deviceVid == 0 || upgrade.bootVid == 0) {
        std::cerr << "tolv-udev-rule: " << argv[2] << " names no device and bootloader ids\n";
        return 1;
    }
    ids.emplace(upgrade.deviceVid, upgrade.devicePid);
    ids.emplace(upgrade.bootVid, upgrade.bootPid);

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << UdevRuleText(ids);
    out.close();
    if (!out) {
        std::cerr << "tolv-udev-rule: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}

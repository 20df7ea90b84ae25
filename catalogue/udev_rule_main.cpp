// Writes the udev rule of our devices: the catalogue's USB ids and the updater's own device.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "catalogue/udev_rule.h"
#include "cfu_updater/device_filter.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: tolv-udev-rule OUTPUT\n";
        return 2;
    }
    std::set<UsbIdPair> ids = CatalogueUsbIds();
    const DeviceFilter updater = GetDefaultDeviceFilter();
    ids.emplace(updater.vendorId, updater.productId);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << UdevRuleText(ids);
    out.close();
    if (!out) {
        std::cerr << "tolv-udev-rule: cannot write " << argv[1] << "\n";
        return 1;
    }
    return 0;
}

/*
 * Collects the USB ids of three catalogue tables into an ordered set and renders one udev rule per
 * pair, so duplicates vanish and equal tables give identical text.
 */
#include "catalogue/udev_rule.h"

#include <cstdio>

#include "catalogue/catalogue_tables.h"

std::set<UsbIdPair> CatalogueUsbIds() {
    std::set<UsbIdPair> ids;
    auto add = [&ids](int vendor, int product) {
        // The parameters are int so that an out-of-range value is dropped here instead of being
        // cut by the casts below, where 0x10001 would turn into vendor 1. Product 0 is accepted;
        // vendor 0 is not.
        if (vendor > 0 && vendor <= 0xFFFF && product >= 0 && product <= 0xFFFF) {
            ids.emplace(static_cast<uint16_t>(vendor), static_cast<uint16_t>(product));
        }
    };
    for (const DeviceOptionRow& row : DeviceOptionTable) add(row.VendorId, row.ProductId);
    for (const HidDeviceId& row : DeviceSlotTable) add(row.VendorId, row.ProductId);
    for (const DeviceIdRow& row : DeviceIdTable) add(row.VendorId, row.ProductId);
    return ids;
}

std::string UdevRuleText(const std::set<UsbIdPair>& ids) {
    std::string text =
        "# Tolv devices: the user logged in at the seat may open their hidraw nodes, so no\n"
        "# program of the suite needs root. Generated from the device catalogue at build time.\n";
    for (const auto& [vendor, product] : ids) {
        char line[160];
        // sysfs writes the ids as four lower-case hexadecimal digits.
        std::snprintf(line, sizeof line,
                      "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\", TAG+=\"uaccess\"\n",
                      vendor, product);
        text += line;
    }
    return text;
}

#pragma once
// The udev rule that lets the logged-in user open the hidraw nodes of our devices without root
// (TAG+="uaccess"), made from the USB ids the catalogue accepts. The build writes it and
// `cmake --install` puts it in the system's rules folder.
#include <cstdint>
#include <set>
#include <string>
#include <utility>

// The file's name: rules that tag "uaccess" must sort before the seat rules that apply it.
inline constexpr const char* UDEV_RULE_FILE_NAME = "70-tolv.rules";

using UsbIdPair = std::pair<uint16_t, uint16_t>;  // vendor id, product id

// Every vendor and product id pair of the catalogue's model, slot and device-id tables (the
// placeholder rows without a vendor id excepted).
std::set<UsbIdPair> CatalogueUsbIds();

// The rule file: one line per pair, in order.
std::string UdevRuleText(const std::set<UsbIdPair>& ids);

// What real devices need of the catalogue: hidraw paths that carry the numbers the path
// parsers and the updater's filter read, and a udev rule that covers every device of the suite.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "catalogue/catalogue_tables.h"
#include "catalogue/device_path.h"
#include "catalogue/udev_rule.h"
#include "cfu_updater/device_filter.h"
#include "platform/base/text.h"
#include "platform/hid/hid_hidraw.h"
#include "upgrade_package/package_config.h"

namespace {

// Builds a USB node whose interface and collection counts matter as much as the numbers: with a
// count of one, the tests below expect that number to read back as 0. The collection index is
// given to HidrawPath separately.
tolv::hid::HidrawNodeInfo Node(uint16_t vendor, uint16_t product, uint8_t interfaceNumber, uint8_t interfaces,
                               size_t collections, std::string instance) {
    tolv::hid::HidrawNodeInfo info;
    info.name = "hidraw12";
    info.vendorId = vendor;
    info.productId = product;
    info.usb = true;
    info.interfaceNumber = interfaceNumber;
    info.interfaceCount = interfaces;
    info.collectionCount = collections;
    info.instance = std::move(instance);
    return info;
}

TEST(HidrawPaths, CarryTheNumbersThePathParsersRead) {
    const struct {
        const char* what;
        tolv::hid::HidrawNodeInfo node;
        size_t collection;
        uint16_t vid, pid, mi, col;
    } cases[] = {
        {"command collection", Node(0x1209, 0x0007, 1, 2, 4, "AB12"), 3, 0x1209, 0x0007, 1, 4},
        {"listening collection", Node(0x1209, 0x0007, 1, 2, 4, "AB12"), 2, 0x1209, 0x0007, 1, 3},
        {"two-digit numbers", Node(0x1209, 0xABCD, 0x1A, 27, 18, "1-2.3"), 17, 0x1209, 0xABCD, 0x1A, 0x12},
        {"one interface, one collection", Node(0x1209, 0x226B, 0, 1, 1, "1-3"), 0, 0x1209, 0x226B, 0, 0},
        // The instance never brings markers of its own: path-safe text has no '&'.
        {"instance after the numbers", Node(0x1209, 0x0010, 2, 3, 1, "vid_ffff_col09"), 0, 0x1209, 0x0010, 2, 0},
    };
    // The node goes through HidrawPath, is widened, and is read back by the four parsers. The
    // expected collection is the zero-based index plus one, so index 17 of 18 reads as 0x12, but a
    // sole collection reads as 0. In the last case the instance text looks like markers, and the
    // vendor and collection must still come from the node.
    for (const auto& c : cases) {
        const std::wstring path = tolv::Utf8ToWide(tolv::hid::HidrawPath(c.node, c.collection));
        EXPECT_EQ(ParseVidFromPath(path), c.vid) << c.what;
        EXPECT_EQ(ParsePidFromPath(path), c.pid) << c.what;
        EXPECT_EQ(ParseInterfaceFromPath(path), c.mi) << c.what;
        EXPECT_EQ(ParseCollectionFromPath(path), c.col) << c.what;
        EXPECT_LT(path.size(), 260u) << c.what;
    }
}

// The two paths differ only in the product id, 0x226B against 0x226C, so nothing but that number
// can decide the match.
TEST(HidrawPaths, MatchTheUpdatersDeviceFilter) {
    const DeviceFilter filter = GetDefaultDeviceFilter();
    const std::wstring ours = tolv::Utf8ToWide(tolv::hid::HidrawPath(Node(0x1209, 0x226B, 0, 1, 1, "1-3"), 0));
    const std::wstring other = tolv::Utf8ToWide(tolv::hid::HidrawPath(Node(0x1209, 0x226C, 0, 1, 1, "1-3"), 0));
    EXPECT_TRUE(filter.MatchDevicePath(ours)) << ours;
    EXPECT_FALSE(filter.MatchDevicePath(other)) << other;
}

// The two sets are compared for equality, so a device without a rule fails the test and so does a
// rule for a device that no table names.
TEST(UdevRule, TheBuiltRuleGivesEveryCataloguedDeviceToTheSeatUser) {
    std::ifstream in(TOLV_UDEV_RULE_FILE);
    ASSERT_TRUE(in) << "the build writes " << TOLV_UDEV_RULE_FILE;
    // The whole line has to match, with four lower-case hex digits for each id; a rule written
    // with upper-case digits fails.
    const std::regex rule(
        R"re(SUBSYSTEM=="hidraw", ATTRS\{idVendor\}=="([0-9a-f]{4})", ATTRS\{idProduct\}=="([0-9a-f]{4})", TAG\+="uaccess")re");
    std::set<UsbIdPair> listed;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::smatch m;
        ASSERT_TRUE(std::regex_match(line, m, rule)) << line;
        // The captured text is read as hexadecimal, so "226b" becomes 0x226B. The set folds
        // repeated pairs together.
        listed.emplace(std::stoi(m[1], nullptr, 16), std::stoi(m[2], nullptr, 16));
    }
    std::set<UsbIdPair> catalogued;
    for (const HidDeviceId& row : DeviceSlotTable) {
        // A row with vendor 0 names no device and would add a pair that no rule lists.
        if (row.VendorId != 0) catalogued.emplace(row.VendorId, row.ProductId);
    }
    for (const DeviceIdRow& row : DeviceIdTable) catalogued.emplace(row.VendorId, row.ProductId);
    for (size_t m = FIRST_MODEL_INDEX; m < DEVICE_MODEL_COUNT; ++m) {
        catalogued.emplace(DeviceOptionTable[m].VendorId, DeviceOptionTable[m].ProductId);
    }
    const DeviceFilter updater = GetDefaultDeviceFilter();
    catalogued.emplace(updater.vendorId, updater.productId);
    // The two-chip device and its bootloader, as the upgrade program is configured.
    std::ifstream config(TOLV_UPGRADE_CONFIG_FILE, std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(config), std::istreambuf_iterator<char>()};
    const halvane::PackageConfig upgrade = halvane::ReadPackageConfig(halvane::ParseConfigDocument(text));
    // A zero boot product would otherwise enter the set as a device of its own and blur the reason
    // for the failure.
    ASSERT_NE(upgrade.bootPid, 0);
    catalogued.emplace(upgrade.deviceVid, upgrade.devicePid);
    catalogued.emplace(upgrade.bootVid, upgrade.bootPid);
    EXPECT_EQ(listed, catalogued);
}

}  // namespace

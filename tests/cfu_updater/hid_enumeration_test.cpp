/*
 * Checks the two-step listing of HID interfaces: one call counts them, a second fills that many
 * records in an array the caller has sized from the count. The count is remembered between the two
 * calls, and a discovery run in between may replace the list the records are read from, so some
 * tests change the bus or the filter between them. Devices live on a simulated bus that the
 * fixture installs as the HID backend. Expected paths, report lengths and report ids follow from
 * the devices put on that bus.
 */
#include "cfu_updater/hid_enumeration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "cfu_updater/device_discovery.h"
#include "platform/hid/hid.h"
#include "tests/cfu_updater/cfu_test_devices.h"

namespace tolv::cfu {
namespace {

using cfutest::PathOf;

// Widens byte by byte, which gives the right UTF-16 text for ASCII input only.
std::u16string U16(const std::string& ascii) { return {ascii.begin(), ascii.end()}; }

std::vector<uint8_t> Ids(const HidReportIdList& list) { return {list.reportIds, list.reportIds + list.count}; }

// A vendor collection whose input report (id 7) holds the given number of one-byte values,
// each with a usage of its own, so that it has that many input value caps.
std::vector<uint8_t> ManyValuesDescriptor(int values) {
    std::vector<uint8_t> d = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x85, 0x07,
                              0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08};
    for (int done = 0; done < values;) {
        // The count goes into one byte of the descriptor, so a large request is split: 300 values
        // become two items of 150.
        const int item = std::min(150, values - done);
        for (int i = 0; i < item; ++i) {
            // Numbering runs on across items, from 0x100 to 0x22B for 300 values; a restart at
            // 0x100 would repeat usages.
            const int usage = 0x100 + done + i;
            d.insert(d.end(), {0x0A, static_cast<uint8_t>(usage), static_cast<uint8_t>(usage >> 8)});
        }
        d.insert(d.end(), {0x95, static_cast<uint8_t>(item), 0x81, 0x02});
        done += item;
    }
    d.push_back(0xC0);
    return d;
}

class Enumeration : public ::testing::Test {
protected:
    // The filter is not part of the fixture, so one left set would narrow the next test's
    // discovery.
    void TearDown() override { SetDeviceFilter(nullptr); }
    sim::Bus bus;
    // Declared after the bus and so destroyed before it: the backend is withdrawn while the bus
    // still exists.
    hid::ScopedBackend use{bus};
};

TEST_F(Enumeration, CountsEveryInterfaceAndFillsItsRecord) {
    auto device = cfutest::AddCfu(bus);
    ASSERT_TRUE(device);
    const uint32_t count = HIDGetAllDeviceNumber();
    ASSERT_EQ(count, 2u);
    std::vector<HidDeviceInfo> records(count);
    EXPECT_EQ(HIDGetAllDeviceInfo(records.data()), 0);

    const HidDeviceInfo& mouse = records[0];
    EXPECT_EQ(PathOf(mouse), U16(device->Paths()[0]));
    // The unary plus passes a promoted copy, so byte fields print as numbers when a check fails.
    EXPECT_EQ(+mouse.usagePage, 0x01);
    EXPECT_EQ(+mouse.usage, 0x02);
    EXPECT_EQ(+mouse.inputReportLength, 7);
    EXPECT_EQ(+mouse.outputReportLength, 0);
    ASSERT_EQ(+mouse.listCount, 2) << "input value caps, then input button caps";
    EXPECT_EQ(+mouse.lists[0].reportType, REPORT_TYPE_INPUT);
    // One id per value cap, not per distinct report: three caps in report 1 give three entries.
    EXPECT_EQ(Ids(mouse.lists[0]), (std::vector<uint8_t>{1, 1, 1})) << "X, Y and the wheel";
    EXPECT_EQ(+mouse.lists[1].reportType, REPORT_TYPE_INPUT);
    EXPECT_EQ(Ids(mouse.lists[1]), (std::vector<uint8_t>{1}));

    const HidDeviceInfo& cfu = records[1];
    EXPECT_EQ(PathOf(cfu), U16(device->Paths()[1]));
    EXPECT_EQ(+cfu.usagePage, 0xFF0B);
    EXPECT_EQ(+cfu.usage, 0x0104);
    EXPECT_EQ(+cfu.inputReportLength, 17);
    EXPECT_EQ(+cfu.outputReportLength, 61);
    EXPECT_EQ(+cfu.featureReportLength, 61);
    ASSERT_EQ(+cfu.listCount, 3) << "value caps of feature, input and output reports; no buttons";
    EXPECT_EQ(+cfu.lists[0].reportType, REPORT_TYPE_FEATURE);
    EXPECT_EQ(Ids(cfu.lists[0]), (std::vector<uint8_t>{0x20}));
    EXPECT_EQ(+cfu.lists[1].reportType, REPORT_TYPE_INPUT);
    EXPECT_EQ(Ids(cfu.lists[1]), (std::vector<uint8_t>{0x22, 0x25}));
    EXPECT_EQ(+cfu.lists[2].reportType, REPORT_TYPE_OUTPUT);
    EXPECT_EQ(Ids(cfu.lists[2]), (std::vector<uint8_t>{0x20, 0x25}));
    const HidReportIdList unused{};
    // A slot past listCount has to be zero in full, so it is compared as bytes.
    EXPECT_EQ(std::memcmp(&cfu.lists[3], &unused, sizeof unused), 0);
}

TEST_F(Enumeration, AListHoldsAtMost255Ids) {
    std::string error;
    ASSERT_TRUE(bus.Add(simtest::Device("many", 0xC0F3, {{0, ManyValuesDescriptor(300), "silent"}}),
                        cfutest::Models(), true, error))
        << error;
    ASSERT_EQ(HIDGetAllDeviceNumber(), 1u);
    HidDeviceInfo record;
    // Filled with junk first, so a field the call leaves alone shows up.
    std::memset(&record, 0xAB, sizeof record);
    ASSERT_EQ(HIDGetAllDeviceInfo(&record), 0);
    // 300 one-byte values plus the report id byte.
    EXPECT_EQ(+record.inputReportLength, 301);
    ASSERT_EQ(+record.listCount, 1);
    EXPECT_EQ(+record.lists[0].reportType, REPORT_TYPE_INPUT);
    EXPECT_EQ(+record.lists[0].count, 255);
    EXPECT_EQ(Ids(record.lists[0]), std::vector<uint8_t>(255, 7));
}

TEST_F(Enumeration, NeverWritesMoreRecordsThanItCounted) {
    ASSERT_TRUE(cfutest::AddCfu(bus, "a", 0xC0F0));
    const uint32_t count = HIDGetAllDeviceNumber();
    ASSERT_EQ(count, 2u);
    // Devices arrive and a discovery run leaves a longer list than the caller's array.
    for (const char* name : {"b", "c", "d"}) ASSERT_TRUE(cfutest::AddCfu(bus, name, 0xC0F0));
    DeviceFilter f = GetDefaultDeviceFilter();
    f.productId = 0xC0F0;
    SetDeviceFilter(&f);
    ASSERT_EQ(FindDevices(), 4u);
    std::vector<HidDeviceInfo> records(count);  // exactly the count: ASan sees any record beyond
    EXPECT_EQ(HIDGetAllDeviceInfo(records.data()), 0);
    // The records now follow the discovery list, which has one interface per device: slot 1 is
    // b's, where the first count had both interfaces of a.
    EXPECT_EQ(PathOf(records[0]), u"sim:vid_1209&pid_c0f0&mi_01#a");
    EXPECT_EQ(PathOf(records[1]), u"sim:vid_1209&pid_c0f0&mi_01#b");

    // A list that shrank leaves the counted slots it no longer reaches zeroed, not stale.
    f.productId = 0xC0F9;
    SetDeviceFilter(&f);
    ASSERT_EQ(FindDevices(), 0u);
    std::memset(records.data(), 0xAB, records.size() * sizeof(HidDeviceInfo));
    EXPECT_EQ(HIDGetAllDeviceInfo(records.data()), 0);
    const HidDeviceInfo zero{};
    EXPECT_EQ(std::memcmp(&records[1], &zero, sizeof zero), 0);
}

TEST_F(Enumeration, AnInterfaceThatCannotBeOpenedKeepsOnlyItsPath) {
    ASSERT_TRUE(cfutest::AddCfu(bus, "first"));
    ASSERT_TRUE(cfutest::AddCfu(bus, "last"));
    struct Case {
        const char* unplug;
        uint8_t result;  // that of the last interface in the list
    };
    for (const Case& c : {Case{"last", 1}, Case{"first", 0}}) {
        std::string error;
        ASSERT_TRUE(bus.Plug("first", error) && bus.Plug("last", error));
        ASSERT_EQ(HIDGetAllDeviceNumber(), 4u);
        // Unplugged after the count, so the path stays listed but its interface can no longer be
        // opened.
        ASSERT_TRUE(bus.Unplug(c.unplug, error));
        std::vector<HidDeviceInfo> records(4);
        EXPECT_EQ(HIDGetAllDeviceInfo(records.data()), c.result) << c.unplug;
        // The list holds two interfaces per device, the CFU one second, so that of "first" is at 1
        // and that of "last" at 3.
        const size_t gone = std::string(c.unplug) == "last" ? 3 : 1;
        EXPECT_EQ(PathOf(records[gone]), U16("sim:vid_1209&pid_c0f0&mi_01#" + std::string(c.unplug)));
        EXPECT_EQ(+records[gone].usagePage, 0) << c.unplug;
        EXPECT_EQ(+records[gone].listCount, 0) << c.unplug;
        EXPECT_EQ(+records[gone == 3 ? 1 : 3].usagePage, 0xFF0B) << c.unplug;
    }
}

TEST_F(Enumeration, LongPathsAreCutTo259Characters) {
    const std::string serial(300, 'S');
    std::string error;
    ASSERT_TRUE(bus.Add(simtest::Device("long", 0xC0F4, {{0, ManyValuesDescriptor(1), "silent"}}, serial),
                        cfutest::Models(), true, error))
        << error;
    ASSERT_EQ(HIDGetAllDeviceNumber(), 1u);
    HidDeviceInfo record;
    ASSERT_EQ(HIDGetAllDeviceInfo(&record), 0);
    const std::u16string full = U16("sim:vid_1209&pid_c0f4#" + serial);
    // The full path has 322 characters, 22 before the serial, so 237 of the 300 S remain.
    EXPECT_EQ(PathOf(record), full.substr(0, 259));
    EXPECT_EQ(+record.path[259], 0);
    EXPECT_EQ(+record.usagePage, 0xFF00) << "the record is filled beyond the cut path";
}

TEST_F(Enumeration, NoInterfacesGiveNoRecords) {
    EXPECT_EQ(HIDGetAllDeviceNumber(), 0u);
    // The count was zero, so no slot is written and a null array is accepted.
    EXPECT_EQ(HIDGetAllDeviceInfo(nullptr), 0);
}

}  // namespace
}  // namespace tolv::cfu

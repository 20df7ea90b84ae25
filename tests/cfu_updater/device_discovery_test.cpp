/*
 * Checks a device filter at three levels: its byte layout at compile time, its matching of device
 * paths on plain values, and its effect on the collections of a simulated bus. The Discovery tests
 * make that bus the HID backend, install a filter, ask for the total length of the matching paths
 * and then copy them out as null-terminated strings. Both the filter and the list of found paths
 * are kept outside the test objects and last from one call to the next. The order of calls
 * therefore matters, and the teardown clears the filter.
 */
#include "cfu_updater/device_discovery.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "platform/hid/hid.h"
#include "tests/cfu_updater/cfu_test_devices.h"

namespace tolv::cfu {
namespace {

// The layouts outside callers and stored filters rely on.
static_assert(sizeof(ReportEntry) == 9);
// The offsets leave no padding: 1 byte before usage, 2 for usage, 2 for reportLength and 4 for
// reportType make 9. Natural alignment would move usage to offset 2 and break stored filters.
static_assert(offsetof(ReportEntry, usage) == 1 && offsetof(ReportEntry, reportLength) == 3 &&
              offsetof(ReportEntry, reportType) == 5);
static_assert(sizeof(DeviceFilter) == 190);
// Five entries of 9 bytes take up 10 to 54, so reserved starts at 10 + 45 = 55 and leaves 135
// bytes up to the size of 190.
static_assert(offsetof(DeviceFilter, reportLookup) == 8 && offsetof(DeviceFilter, versionCapCheck) == 9 &&
              offsetof(DeviceFilter, reports) == 10 && offsetof(DeviceFilter, reserved) == 55);
static_assert(sizeof(HidReportIdList) == 261 && offsetof(HidReportIdList, reportIds) == 6);
// The lists start at 532, and 2098 - 532 = 1566 is exactly six times the 261 bytes of a
// HidReportIdList.
static_assert(sizeof(HidDeviceInfo) == 2098);
static_assert(offsetof(HidDeviceInfo, usage) == 520 && offsetof(HidDeviceInfo, usagePage) == 522 &&
              offsetof(HidDeviceInfo, listCount) == 524 && offsetof(HidDeviceInfo, inputReportLength) == 526 &&
              offsetof(HidDeviceInfo, outputReportLength) == 528 &&
              offsetof(HidDeviceInfo, featureReportLength) == 530 && offsetof(HidDeviceInfo, lists) == 532);

TEST(DeviceFilter, DefaultFilterNamesTheCfuCollectionAndItsReports) {
    const DeviceFilter f = GetDefaultDeviceFilter();
    // The unary plus makes a temporary copy. EXPECT_EQ takes its arguments by reference, and a
    // reference cannot be bound to a misaligned field of a packed struct.
    EXPECT_EQ(+f.vendorId, kBuildVendorId);
    EXPECT_EQ(+f.productId, 0x226B);
    EXPECT_EQ(+f.usagePage, 0xFF0B);
    EXPECT_EQ(+f.usage, 0x0104);
    EXPECT_EQ(+f.reportLookup, 0);
    EXPECT_EQ(+f.versionCapCheck, 1);
    // The order is part of the contract: the tests of CHIDDevice::FindReport pick the same default
    // entries by index and expect a certain id and length for each.
    const uint16_t usages[] = {0x62, 0x8A, 0x66, 0x8E, 0x61};
    const uint32_t types[] = {REPORT_TYPE_FEATURE, REPORT_TYPE_INPUT, REPORT_TYPE_INPUT, REPORT_TYPE_OUTPUT,
                              REPORT_TYPE_OUTPUT};
    for (int i = 0; i < REPORT_ENTRY_COUNT; ++i) {
        EXPECT_EQ(+f.reports[i].usage, usages[i]) << i;
        EXPECT_EQ(+f.reports[i].reportType, types[i]) << i;
        // Id and length are zero in the default filter because they depend on the device;
        // FindReport fills them in from the opened collection.
        EXPECT_EQ(+f.reports[i].reportId, 0) << i;
        EXPECT_EQ(+f.reports[i].reportLength, 0) << i;
    }
    const uint8_t zeros[sizeof f.reserved] = {};
    EXPECT_EQ(std::memcmp(f.reserved, zeros, sizeof zeros), 0);
}

TEST(DeviceFilter, PathTestTable) {
    struct Case {
        const char* name;
        uint16_t vendorId, productId;
        const wchar_t* path;
        bool matches;
    };
    // In the accepted rows of the vid_ form, '#' or ':' stands before the id and '#' or '&' after
    // it. The rows with a missing neighbour or a space pin down that an id inside other text does
    // not count. Raw literals keep the backslashes of the Windows paths readable.
    const Case cases[] = {
        {"USB form", 0x1234, 0x5678, LR"(\\?\HID#VID_1234&PID_5678&MI_01#7&1a2b&0&0000#{4d1e55b2})", true},
        {"lower case path", 0x1234, 0x5678, LR"(\\?\hid#vid_1234&pid_5678#7&1a2b&0&0000#{4d1e55b2})", true},
        {"hex letters of the ids", 0xABCD, 0xEF01, L"sim:vid_abcd&pid_ef01#S", true},
        {"Bluetooth form", 0x1234, 0x5678, LR"(\\?\HID#{00001124-0000}_VID&00011234_PID&5678#9&2)", true},
        {"Bluetooth needs vendor source 0001", 0x1234, 0x5678, LR"(\\?\HID#{00001124}_VID&00021234_PID&5678#9)", false},
        {"another product", 0x1234, 0x5678, L"x#vid_1234&pid_5679#y", false},
        {"another vendor", 0x1234, 0x5678, L"x#vid_1235&pid_5678#y", false},
        {"nothing before the id", 0x1234, 0x5678, L"vid_1234&pid_5678#y", false},
        {"nothing after the id", 0x1234, 0x5678, L"x#vid_1234&pid_5678", false},
        {"space next to the id", 0x1234, 0x5678, L"x vid_1234&pid_5678#y", false},
        {"product 0: any product of the vendor", 0x1234, 0, L"x#vid_1234&pid_9999#y", true},
        {"product 0: Bluetooth, any vendor source", 0x1234, 0, L"x_VID&00021234_PID&9999#y", true},
        {"product 0: Bluetooth source must be digits", 0x1234, 0, L"x_VID&00a21234_PID&9999#y", false},
        {"product 0: another vendor", 0x1234, 0, L"x#vid_4321&pid_5678#y", false},
        {"the simulated CFU device", 0x1209, 0xC0F0, L"sim:vid_1209&pid_c0f0&mi_01#TC0001", true},
    };
    for (const Case& c : cases) {
        // Starting from a fresh default in each round means that only the two ids differ between
        // rows.
        DeviceFilter f = GetDefaultDeviceFilter();
        f.vendorId = c.vendorId;
        f.productId = c.productId;
        EXPECT_EQ(f.MatchDevicePath(c.path), c.matches) << c.name;
    }
}

// A CFU collection without the version report's usage (0x62 became 0x63).
const char* kNoVersionCfu =
    "06 0b ff 0a 04 01 a1 01 15 00 26 ff 00 75 08 85 20 09 61 95 3c 91 02 09 63 95 3c b1 02 85 22 09 66 95 10 81 02 "
    "85 25 09 8a 95 10 81 02 09 8e 95 10 91 02 c0";

// Three devices share the vendor id of the default filter: two complete CFU devices and one whose
// collection lacks usage 0x62. The product id in the filter thus decides between a single device
// and the whole group.
class Discovery : public ::testing::Test {
protected:
    void SetUp() override {
        cfu = cfutest::AddCfu(bus, "cfu", 0xC0F0);
        other = cfutest::AddCfu(bus, "other", 0xC0F1);
        sim::DeviceSetup setup = simtest::Device("noversion", 0xC0F2, {{1, hidtest::Hex(kNoVersionCfu), "silent"}});
        std::string error;
        noVersion = bus.Add(std::move(setup), cfutest::Models(), true, error);
        // A fatal failure in SetUp keeps the test body from running, so the tests can dereference
        // these pointers without checking them.
        ASSERT_TRUE(cfu && other && noVersion) << error;
    }
    // The filter is not a member of the fixture; left in place, it would carry over into the next
    // test of the same process.
    void TearDown() override { SetDeviceFilter(nullptr); }

    static DeviceFilter Filter(uint16_t productId) {
        DeviceFilter f = GetDefaultDeviceFilter();
        f.productId = productId;
        return f;
    }
    // Asks for the length first and sizes the buffer by it. The length is in wchar_t units and
    // includes a null for each path: paths of 10 and 12 characters need 11 + 13 = 24.
    static std::vector<std::wstring> EndpointPaths() {
        const int length = GetDeviceEndpointPathsLength();
        if (length <= 0) return {};
        std::vector<wchar_t> buffer(static_cast<size_t>(length), L'\0');
        // EXPECT is used because the ASSERT macros return without a value and so do not compile in
        // a function that returns one.
        EXPECT_EQ(GetDeviceEndpointPaths(buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
        std::vector<std::wstring> paths;
        // The + 1 in the step skips the null of the path just read. The list has no further null
        // at its end: one would turn up here as an empty last path and fail the comparisons.
        for (size_t at = 0; at < buffer.size();) {
            paths.emplace_back(buffer.data() + at);
            at += paths.back().size() + 1;
        }
        return paths;
    }

    // Members are destroyed in reverse order, so the backend scope ends while the bus it was given
    // still exists.
    sim::Bus bus;
    hid::ScopedBackend use{bus};
    std::shared_ptr<sim::SimDevice> cfu, other, noVersion;
};

TEST_F(Discovery, KeepsOnlyTheCollectionOfTheFilterDevice) {
    const DeviceFilter f = Filter(0xC0F0);
    SetDeviceFilter(&f);
    const std::wstring path = cfutest::CfuPath(*cfu);
    EXPECT_EQ(GetDeviceEndpointPathsLength(), static_cast<int>(path.size() + 1));
    EXPECT_EQ(EndpointPaths(), std::vector<std::wstring>{path}) << "the mouse interface has another usage page";

    std::string error;
    ASSERT_TRUE(bus.Unplug("cfu", error));
    // The length call looks at the bus again, so an unplugged device drops out although the filter
    // has not been set anew.
    EXPECT_EQ(GetDeviceEndpointPathsLength(), 0);
}

TEST_F(Discovery, ProductZeroKeepsEveryCollectionOfTheVendorWithTheUsage) {
    const DeviceFilter f = Filter(0);
    SetDeviceFilter(&f);
    // The vectors are compared element by element, so the paths must also come in the order in
    // which SetUp added the devices.
    const std::vector<std::wstring> expected = {cfutest::CfuPath(*cfu), cfutest::CfuPath(*other),
                                                L"sim:vid_1209&pid_c0f2#noversion"};
    EXPECT_EQ(EndpointPaths(), expected);
}

TEST_F(Discovery, VersionCapMattersOnlyWhenStrict) {
    struct Case {
        const char* name;
        bool checked;  // SetDeviceFilterChecked, with the report lookup byte set
        uint8_t versionCapCheck;
        bool keepsNoVersion;
    };
    // Only strict together with the check drops the third device. Either one alone keeps it,
    // although its descriptor has no version usage.
    const Case cases[] = {
        {"not strict, check on", false, 1, true},
        {"not strict, check off", false, 0, true},
        {"strict, check on", true, 1, false},
        {"strict, check off", true, 0, true},
    };
    for (const Case& c : cases) {
        DeviceFilter f = Filter(0);
        // The lookup byte is set in all four rows, so the strict flag differs only by which of the
        // two setters is called.
        f.reportLookup = 1;
        f.versionCapCheck = c.versionCapCheck;
        if (c.checked) {
            SetDeviceFilterChecked(&f);
        } else {
            SetDeviceFilter(&f);
        }
        EXPECT_EQ(CurrentStrictFlag(), c.checked) << c.name;
        std::vector<std::wstring> expected = {cfutest::CfuPath(*cfu), cfutest::CfuPath(*other)};
        if (c.keepsNoVersion) expected.push_back(L"sim:vid_1209&pid_c0f2#noversion");
        EXPECT_EQ(EndpointPaths(), expected) << c.name;
    }
    // The strict flag follows the report lookup byte, not the call alone.
    DeviceFilter f = Filter(0);
    f.reportLookup = 0;
    SetDeviceFilterChecked(&f);
    EXPECT_FALSE(CurrentStrictFlag());
}

TEST_F(Discovery, PathsThatDoNotFitAreLeftOutAndReported) {
    const DeviceFilter f = Filter(0);
    SetDeviceFilter(&f);
    const std::wstring first = cfutest::CfuPath(*cfu);
    ASSERT_GT(GetDeviceEndpointPathsLength(), static_cast<int>(first.size() + 1));
    // Room for the first path, its null and two more units. With a path of 30 characters, index 30
    // holds the null and 31 and 32 are left over. The '#' filling tells an untouched unit from a
    // written null.
    std::vector<wchar_t> buffer(first.size() + 3, L'#');
    EXPECT_EQ(GetDeviceEndpointPaths(buffer.data(), static_cast<uint32_t>(buffer.size())), 1);
    EXPECT_EQ(std::wstring(buffer.data()), first) << "the paths before the one that does not fit are copied";
    EXPECT_EQ(buffer[first.size() + 1], L'#') << "nothing of the second path is written";
    // A null buffer gives the same result as one that is too small, even though a size of 100 is
    // passed with it.
    EXPECT_EQ(GetDeviceEndpointPaths(nullptr, 100), 1);
}

TEST_F(Discovery, CountingEveryInterfaceReplacesTheMatchedPaths) {
    const DeviceFilter f = Filter(0xC0F0);
    SetDeviceFilter(&f);
    ASSERT_EQ(GetDeviceEndpointPathsLength(), static_cast<int>(cfutest::CfuPath(*cfu).size() + 1));
    // This refills the list that GetDeviceEndpointPaths copies from, now without regard to the
    // filter. The copy below therefore yields paths the filter would have left out.
    const uint32_t all = HIDGetAllDeviceNumber();
    EXPECT_EQ(all, 5u) << "two interfaces of each CFU device and the third device's one";
    std::vector<wchar_t> buffer(4096, L'\0');
    ASSERT_EQ(GetDeviceEndpointPaths(buffer.data(), static_cast<uint32_t>(buffer.size())), 0);
    std::vector<std::wstring> copied;
    // This buffer is larger than the list, so its zero filling marks the end: a null where a path
    // would start stops the loop. The step may use copied.back() because the body has just added
    // that path.
    for (size_t at = 0; buffer[at] != L'\0'; at += copied.back().size() + 1) copied.emplace_back(buffer.data() + at);
    std::vector<std::wstring> listed;
    ASSERT_EQ(ListHidInterfacePaths(listed), LIST_PATHS_OK);
    EXPECT_EQ(copied, listed);
}

}  // namespace
}  // namespace tolv::cfu

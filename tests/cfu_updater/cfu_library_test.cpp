// The CFU library against the simulated CFU device: images, version decoding, endpoints and
// the device description.
#include "cfu_updater/cfu_library.h"

#include <gtest/gtest.h>

#include "platform/base/debug_out.h"
#include "tests/cfu_updater/cfu_library_fixture.h"

namespace tolv::cfu {
namespace {

using namespace tolv::cfu::test;

// The fields of a packed entry, copied out.
std::array<uint32_t, 4> Versions(const ComponentDescription& c) {
    // Copying bytes avoids reading a 32-bit number through an address that the packed layout may
    // leave unaligned.
    std::array<uint32_t, 4> v;
    std::memcpy(v.data(), c.version, sizeof v);
    return v;
}
std::array<uint8_t, 4> Properties(const ComponentDescription& c) {
    std::array<uint8_t, 4> p;
    std::memcpy(p.data(), c.properties, sizeof p);
    return p;
}

using CfuImages = CfuLibraryFixture;
using CfuEndpoint = CfuLibraryFixture;

// In modes 0 and 1 the expected numbers are, from the lowest bit up, 4, 8, 15 and 5 bits wide. For
// 0x10003001 that gives 1, 0, 3 (bits 12 to 26) and 2 (the word shifted right by 27). Mode 2
// differs in the upper part: the word shifted right by 21 is 0x80. Mode 3 and mode 0x1000 give the
// four bytes from the highest down: 16, 0, 48, 1.
TEST(CfuVersion, DecodesByMode) {
    const uint32_t word = 0x10003001;  // stored as 01 30 00 10
    struct Case {
        uint32_t mode;
        std::array<uint32_t, 4> numbers;
    } cases[] = {
        {0, {1, 0, 3, 2}}, {1, {1, 0, 3, 2}}, {2, {1, 0, 0x003, 0x080}}, {3, {16, 0, 48, 1}}, {0x1000, {16, 0, 48, 1}},
    };
    for (const Case& c : cases) {
        uint32_t n[4] = {};
        ASSERT_TRUE(DecodeFirmwareVersion(word, c.mode, n));
        EXPECT_EQ((std::array<uint32_t, 4>{n[0], n[1], n[2], n[3]}), c.numbers) << "mode " << c.mode;
    }
    uint32_t n[4] = {};
    // With all bits set, each number shows the full width of its field: 15, 255, 0x7FFF and 31.
    DecodeFirmwareVersion(0xFFFFFFFF, 1, n);
    EXPECT_EQ((std::array<uint32_t, 4>{n[0], n[1], n[2], n[3]}), (std::array<uint32_t, 4>{15, 255, 0x7FFF, 31}));
}

// An offer must be exactly 16 bytes and a payload a multiple of 57, zero included; 58 is one byte
// too many.
TEST_F(CfuImages, FileSizesTagsAndTheLimitOfTwenty) {
    struct Case {
        const char* name;
        size_t offerBytes, payloadBytes;
        UpdateResult result;
    } cases[] = {
        {"whole files", 16, 57 * 3, UPDATE_OK},
        {"empty payload", 16, 0, UPDATE_OK},
        {"offer of 17 bytes", 17, 57, UPDATE_ERR_IMAGE_FILE},
        {"offer of 15 bytes", 15, 57, UPDATE_ERR_IMAGE_FILE},
        {"payload of 58 bytes", 16, 58, UPDATE_ERR_IMAGE_FILE},
    };
    ASSERT_EQ(StartAddCfuImage(), UPDATE_OK);
    for (const Case& c : cases) {
        EXPECT_EQ(Add(std::vector<uint8_t>(c.offerBytes, 1), std::vector<uint8_t>(c.payloadBytes, 2)), c.result) << c.name;
    }
    EXPECT_EQ(AddCfuImage(folder_ / "missing", File("p.bin", Payload(1))), UPDATE_ERR_IMAGE_FILE);
    EXPECT_EQ(AddCfuImage(File("o.bin", Offer(0, 1, 1)), folder_), UPDATE_ERR_IMAGE_FILE) << "a folder is no file";
    // The two well-formed pairs are in the list, and the refused ones left no entry behind.
    ASSERT_EQ(CurrentImages().size(), 2u);

    // The tags: bank from byte 12 bits 4-5, the second from byte 10 bits 0-1.
    std::vector<uint8_t> tagged = Offer(0, 1, 2);
    // The low two bits of 0xFE are 2, which is the second tag expected below; the six set bits
    // above them must not leak into it.
    tagged[10] = 0xFE;
    // Adding is still open from the start above, so a second start is refused. The stop then
    // succeeds once and fails when repeated.
    EXPECT_EQ(StartAddCfuImage(), UPDATE_ERR_ADDING_OPEN);
    EXPECT_EQ(StopAddCfuImage(), UPDATE_OK);
    EXPECT_EQ(StopAddCfuImage(), UPDATE_ERR_ADDING_NOT_OPEN);
    EXPECT_EQ(Add(tagged, Payload(2)), UPDATE_OK) << "adding does not look at the open flag";
    EXPECT_EQ(CurrentImages().back().bankTag, 2);
    EXPECT_EQ(CurrentImages().back().secondTag, 2);
    EXPECT_EQ(CurrentImages().back().records.size(), 2u);

    ASSERT_EQ(StartAddCfuImage(), UPDATE_OK);
    EXPECT_TRUE(CurrentImages().empty()) << "a start empties the list";
    // Twenty images fill the list. The next one is refused, and the twenty stay as they were.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(Add(Offer(0, 1, 1), Payload(1)), UPDATE_OK) << i;
    EXPECT_EQ(Add(Offer(0, 1, 1), Payload(1)), UPDATE_ERR_TOO_MANY_IMAGES);
    EXPECT_EQ(CurrentImages().size(), 20u);
}

TEST_F(CfuEndpoint, OpenCloseCallbackAndInitCodes) {
    auto cfu = cfutest::AddCfu(bus, "cfu", kProduct);
    EndpointHandle h = Open(*cfu);
    ASSERT_GT(h, 0);
    ASSERT_NE(FindEndpoint(h), nullptr);
    // The unary plus makes a plain int copy, because EXPECT_EQ takes its arguments by reference
    // and a packed field cannot be bound that way.
    EXPECT_EQ(+FindEndpoint(h)->Filter().reports[REPORT_ENTRY_OFFER].reportId, sim::CFU_REPORT_OFFER) << "looked up";
    // The variable starts out with a valid handle so that the check below proves a refused open
    // overwrites it. The refusal comes from the path being open already.
    EndpointHandle again = h;
    EXPECT_EQ(OpenDeviceEndpoint(cfutest::CfuPath(*cfu), &again), UPDATE_ERR_ENDPOINT);
    EXPECT_EQ(again, INVALID_ENDPOINT);
    EndpointHandle bad = INVALID_ENDPOINT;
    {
        // The reason names the path as it was given, letters outside ASCII included.
        DebugCapture debug;
        const std::wstring path = L"sim:vid_1209&pid_0001#n\u00e4chste-\u5668";
        EXPECT_EQ(OpenDeviceEndpoint(path, &bad), UPDATE_ERR_ENDPOINT);
        EXPECT_TRUE(debug.Contains(L"not opened: sim: no device at " + path));
    }
    EXPECT_EQ(bad, INVALID_ENDPOINT);

    const auto none = [](EndpointHandle, UpdateStatus*) {};
    EXPECT_EQ(RegisterUpdateStatusCallback(h, none), UPDATE_OK);
    // An endpoint holds one callback at a time; it takes another only after the first is
    // unregistered.
    EXPECT_EQ(RegisterUpdateStatusCallback(h, none), UPDATE_ERR_ENDPOINT);
    EXPECT_EQ(UnregisterUpdateStatusCallback(h), UPDATE_OK);
    EXPECT_EQ(RegisterUpdateStatusCallback(h, none), UPDATE_OK);

    EXPECT_EQ(CloseDeviceEndpoint(h), UPDATE_OK);
    EXPECT_EQ(CloseDeviceEndpoint(h), UPDATE_ERR_ENDPOINT);
    // The flow goes on with -1 after a failed open: an empty record is made and closed.
    EXPECT_EQ(UnregisterUpdateStatusCallback(INVALID_ENDPOINT), UPDATE_OK);
    EXPECT_EQ(CloseDeviceEndpoint(INVALID_ENDPOINT), UPDATE_OK);

    // A report the device lacks fails the lookup, and so the open.
    DeviceFilter strictMissing = GetDefaultDeviceFilter();
    strictMissing.productId = kProduct;
    strictMissing.reportLookup = 1;
    // No report of the device has this usage, so the lookup has nothing to find for the content
    // entry.
    strictMissing.reports[REPORT_ENTRY_CONTENT].usage = 0x99;
    SetDeviceFilterChecked(&strictMissing);
    EndpointHandle missing = INVALID_ENDPOINT;
    EXPECT_EQ(OpenDeviceEndpoint(cfutest::CfuPath(*cfu), &missing), UPDATE_ERR_ENDPOINT);
    // The filter is the same, with its lookup field still 1. What differs is the setter: set this
    // way, the open does no lookup and the missing report goes unnoticed.
    SetDeviceFilter(&strictMissing);
    EXPECT_EQ(OpenDeviceEndpoint(cfutest::CfuPath(*cfu), &missing), UPDATE_OK) << "nothing is looked up";

    // Init and deinit destroy the records they drop.
    InitUpdater(1);
    // The handle was open when InitUpdater ran, so it must now be unknown to the library and
    // closing it is an error.
    EXPECT_EQ(FindEndpoint(missing), nullptr);
    EXPECT_EQ(CloseDeviceEndpoint(missing), UPDATE_ERR_ENDPOINT);
}

TEST_F(CfuEndpoint, DescriptionOfEachComponentAndOfADeviceThatLies) {
    auto cfu = cfutest::AddCfu(bus, "cfu", kProduct);
    // The values are the component id, the version word, the bank and a number that the
    // description places from bit 2 upwards.
    cfutest::Firmware(*cfu).SetComponents({{15, 0x10003001, 2, 1}, {0xA2, 0x01020304, 1, 3}});
    const EndpointHandle h = Open(*cfu);
    DeviceDescription d;
    // The fill pattern makes bytes that the call did not write recognisable afterwards.
    std::memset(&d, 0xEE, sizeof d);
    ASSERT_EQ(GetDeviceDescription(h, &d), UPDATE_OK);
    EXPECT_EQ(d.header[0], 2);
    EXPECT_EQ(d.header[3], 0x02) << "the rest of the header as the device sent it";
    EXPECT_EQ(Versions(d.components[0]), (std::array<uint32_t, 4>{1, 0, 3, 2}));
    // The first property byte joins the bank in its low two bits with the fourth value shifted
    // left by two: 2 and 1 give 6, and for the next component 1 and 3 give 13. The second byte is
    // the component id.
    EXPECT_EQ(Properties(d.components[0]), (std::array<uint8_t, 4>{0x02 | (1 << 2), 15, 0, 0}));
    // In mode 1, 0x01020304 splits into 4 (bits 0 to 3), 0x30 (bits 4 to 11), 0x1020 (bits 12 to
    // 26) and 0 (the top five bits).
    EXPECT_EQ(Versions(d.components[1]), (std::array<uint32_t, 4>{4, 0x30, 0x1020, 0}));
    EXPECT_EQ(Properties(d.components[1]), (std::array<uint8_t, 4>{0x01 | (3 << 2), 0xA2, 0, 0}));
    EXPECT_EQ(Properties(d.components[2])[0], 0xEE) << "nothing past the components";

    // 255 claimed components: only the 7 a report holds are read and described.
    cfutest::Firmware(*cfu).SetClaimedComponentCount(255);
    std::memset(&d, 0xEE, sizeof d);
    ASSERT_EQ(GetDeviceDescription(h, &d), UPDATE_OK);
    // The count is cut down to what was read. Two components are set, so entries 2 to 6 are
    // described from zeros, and entry 7 and the bytes behind it keep the fill pattern.
    EXPECT_EQ(d.header[0], 7);
    EXPECT_EQ(Properties(d.components[6])[1], 0) << "an entry of the report's zero tail";
    EXPECT_EQ(Properties(d.components[7])[0], 0xEE);
    EXPECT_EQ(d.unused[9], 0xEE);

    // A device that answers no version report.
    sim::Faults f;
    f.noAnswer = true;
    cfu->SetFaults(f);
    // The endpoint stays open, and the failure appears only when the version report is requested.
    EXPECT_EQ(GetDeviceDescription(h, &d), UPDATE_ERR_DESCRIPTION_READ);
    EXPECT_EQ(GetDeviceDescription(h, nullptr), UPDATE_ERR_DESCRIPTION_READ);
}

TEST_F(CfuEndpoint, VersionReportOfSixtyBytesIsRefused) {
    // The CFU collection with a version feature report of 59 data bytes.
    const std::vector<uint8_t> shortVersion = hidtest::Hex(
        "06 0b ff 0a 04 01 a1 01 15 00 26 ff 00 75 08 85 20 09 61 95 3c 91 02 09 62 95 3b b1 02 85 22 09 66 95 10 81 "
        "02 85 25 09 8a 95 10 81 02 09 8e 95 10 91 02 c0");
    std::string error;
    auto dev = bus.Add(simtest::Device("short", kProduct, {{1, shortVersion, "cfu"}}), cfutest::Models(), true, error);
    ASSERT_TRUE(dev) << error;
    // The open succeeds, since the lookup finds the report; its length matters only when it is
    // read.
    const EndpointHandle h = Open(*dev);
    // The 59 data bytes and the report id in front of them make 60.
    EXPECT_EQ(+FindEndpoint(h)->Filter().reports[REPORT_ENTRY_VERSION].reportLength, 60);
    DeviceDescription d{};
    EXPECT_EQ(GetDeviceDescription(h, &d), UPDATE_ERR_DESCRIPTION_READ);
    // The read itself tells a short report from an empty one, while GetDeviceDescription returned
    // its general read error for the short one.
    EXPECT_EQ(FindEndpoint(h)->ReadVersionReport(), VERSION_READ_SHORT);
    // A report whose first component is all zeros.
    auto empty = cfutest::AddCfu(bus, "zero", kProduct);
    cfutest::Firmware(*empty).SetComponents({{0, 0, 0, 0}});
    const EndpointHandle z = Open(*empty);
    EXPECT_EQ(FindEndpoint(z)->ReadVersionReport(), VERSION_READ_EMPTY);
}

}  // namespace
}  // namespace tolv::cfu

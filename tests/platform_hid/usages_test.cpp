/*
 * Decodes input reports with parsed descriptors and checks the usages, raw values, scaled values
 * and status codes that come out. Each test parses a descriptor, takes one of its collections and
 * passes it with a report whose first byte is the report id, or 0 where the device has none. The
 * collection has to outlive the calls, as they work on a reference or pointer into the parsed
 * descriptor.
 */
#include "platform/hid/usages.h"

#include <gtest/gtest.h>

#include "tests/platform_hid/hid_fixture.h"

namespace tolv::hid {
namespace {

using hidtest::Fixture;
using hidtest::Hex;
using hidtest::Parse;

// Returns the usages that are on for one page and checks the status on the way. The list has room
// for 32; the call lowers length to the number found, and any other expected status gives an empty
// result.
std::vector<uint16_t> Usages(const PreparsedData& p, uint16_t page, const std::vector<uint8_t>& report,
                             HidpStatus expect = HIDP_STATUS_SUCCESS) {
    std::vector<uint16_t> list(32, 0);
    uint32_t length = static_cast<uint32_t>(list.size());
    EXPECT_EQ(GetUsages(ReportType::Input, page, 0, list.data(), length, &p, report), expect);
    list.resize(expect == HIDP_STATUS_SUCCESS ? length : 0);
    return list;
}

TEST(Usages, ButtonsOnAndValuesOfABootMouse) {
    const ReportDescriptor d = Parse(Fixture("boot_mouse"));
    const PreparsedData& p = *d.collections[0];
    const std::vector<uint8_t> report = {0x00, 0x05, 0xFB, 0x10};  // buttons 1 and 3, X -5, Y 16
    EXPECT_EQ(Usages(p, 0x09, report), (std::vector<uint16_t>{1, 3}));
    uint32_t raw = 0;
    int32_t scaled = 0;
    EXPECT_EQ(GetUsageValue(ReportType::Input, 0x01, 0, 0x30, raw, &p, report), HIDP_STATUS_SUCCESS);
    // The raw value is the bare bit pattern, 0xFB or 251. Scaling reads it as a signed 8-bit
    // number, 251 - 256 = -5.
    EXPECT_EQ(raw, 0xFBu);
    EXPECT_EQ(GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x30, scaled, &p, report), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(scaled, -5) << "without physical extents the logical ones apply";
    EXPECT_EQ(GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x31, scaled, &p, report), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(scaled, 16);
}

TEST(Usages, StatusCodesForWrongLengthPageIdAndRoom) {
    const ReportDescriptor d = Parse(Fixture("boot_mouse"));
    const PreparsedData& p = *d.collections[0];
    const std::vector<uint8_t> report = {0x00, 0x07, 0x00, 0x00};
    std::vector<uint16_t> list(2);
    // In and out: it carries the room offered, then the number needed. Report byte 0x07 has three
    // buttons down, one more than fits.
    uint32_t length = 2;
    EXPECT_EQ(GetUsages(ReportType::Input, 0x09, 0, list.data(), length, &p, report), HIDP_STATUS_BUFFER_TOO_SMALL);
    EXPECT_EQ(length, 3u) << "the room that would be needed";
    Usages(p, 0x09, {0x00, 0x07, 0x00}, HIDP_STATUS_INVALID_REPORT_LENGTH);
    Usages(p, 0x0C, report, HIDP_STATUS_USAGE_NOT_FOUND);
    uint32_t raw = 0;
    // The mouse has no output report, so no report length can be right for that type, and this is
    // found before the usage is looked up.
    EXPECT_EQ(GetUsageValue(ReportType::Output, 0x01, 0, 0x30, raw, &p, report), HIDP_STATUS_INVALID_REPORT_LENGTH);
    EXPECT_EQ(GetUsageValue(ReportType::Input, 0x01, 0, 0x30, raw, nullptr, report), HIDP_STATUS_INVALID_PREPARSED_DATA);

    const ReportDescriptor vendor = Parse(Fixture("vendor64_id4"));
    std::vector<uint8_t> other(64, 0);
    // The length is right and the usage exists, but the collection's reports carry id 4, so id 5
    // must be refused and not decoded as if it matched.
    other[0] = 5;
    EXPECT_EQ(GetUsageValue(ReportType::Input, 0xFF00, 0, 0x02, raw, vendor.collections[0].get(), other),
              HIDP_STATUS_INCOMPATIBLE_REPORT_ID);
    other[0] = 4;
    other[1] = 0x5A;
    EXPECT_EQ(GetUsageValue(ReportType::Input, 0xFF00, 0, 0x02, raw, vendor.collections[0].get(), other),
              HIDP_STATUS_SUCCESS);
    EXPECT_EQ(raw, 0x5Au) << "a value array gives its first slot";
}

TEST(Usages, KeyboardArrayDropsIndicesOutsideItsLogicalRange) {
    const ReportDescriptor d = Parse(Fixture("boot_keyboard"));
    const PreparsedData& p = *d.collections[0];
    // Left control, then keys a, (0x70: beyond the logical maximum 0x65), b, and empty slots.
    const std::vector<uint8_t> report = {0x00, 0x01, 0x00, 0x04, 0x70, 0x05, 0x00, 0x00, 0x00};
    // Bit 0 of the modifier byte gives 0xE0. The array then keeps the order of its slots, and 0x70
    // is skipped without ending the list, so 0x05 after it is still found.
    EXPECT_EQ(Usages(p, 0x07, report), (std::vector<uint16_t>{0xE0, 0x04, 0x05}));
}

TEST(Usages, SixteenBitValuesAcrossBytesSignAndScale) {
    const ReportDescriptor d = Parse(Fixture("multi_collection"));
    const PreparsedData& mouse = *d.collections[0];
    // id 1, button 2, X 0x1234, Y -1, wheel -2
    const std::vector<uint8_t> report = {0x01, 0x02, 0x34, 0x12, 0xFF, 0xFF, 0xFE};
    EXPECT_EQ(Usages(mouse, 0x09, report), (std::vector<uint16_t>{2}));
    uint32_t raw = 0;
    int32_t scaled = 0;
    EXPECT_EQ(GetUsageValue(ReportType::Input, 0x01, 0, 0x30, raw, &mouse, report), HIDP_STATUS_SUCCESS);
    // Values are stored low byte first: 34 12 is 0x1234. In the same way FF FF is -1 in 16 bits
    // and FE is -2 in 8.
    EXPECT_EQ(raw, 0x1234u);
    EXPECT_EQ(GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x31, scaled, &mouse, report), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(scaled, -1);
    EXPECT_EQ(GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x38, scaled, &mouse, report), HIDP_STATUS_SUCCESS);
    EXPECT_EQ(scaled, -2);

    const PreparsedData& consumer = *d.collections[1];
    // The 16-bit slot holds the usage index itself. An index outside the range is no error: the
    // call succeeds with an empty list.
    EXPECT_EQ(Usages(consumer, 0x0C, {0x03, 0xE9, 0x00}), (std::vector<uint16_t>{0xE9}));
    EXPECT_EQ(Usages(consumer, 0x0C, {0x03, 0x00, 0x04}), (std::vector<uint16_t>{})) << "0x400 is past the range";
}

TEST(Usages, PhysicalExtentsAndNullStates) {
    // X 0..255 logical over 0..1000 physical; a 4-bit hat 1..7 with a null state; 4 bits padding.
    const ReportDescriptor d = Parse(Hex("05 01 09 05 a1 01 09 30 15 00 26 ff 00 35 00 46 e8 03 75 08 95 01 81 02"
                                         " 09 39 15 01 25 07 35 00 45 00 75 04 95 01 81 42 75 04 95 01 81 03 c0"));
    const PreparsedData& p = *d.collections[0];
    struct Row {
        uint8_t x, hat;
        int32_t scaledX;
        HidpStatus hatStatus;
        int32_t scaledHat;
    };
    // X maps 0..255 onto 0..1000, so 51 gives 51 * 1000 / 255 = 200. The hat's physical extents
    // are set back to 0, so its logical values come out unchanged; 0 lies below its minimum of 1
    // and is the null state.
    const Row rows[] = {
        {0, 1, 0, HIDP_STATUS_SUCCESS, 1},
        {255, 7, 1000, HIDP_STATUS_SUCCESS, 7},
        {51, 0, 200, HIDP_STATUS_NULL, 0},
    };
    for (const Row& r : rows) {
        // The hat takes the low 4 bits of the last byte and the padding the high 4, so the hat
        // number can be stored as it is.
        const std::vector<uint8_t> report = {0x00, r.x, r.hat};
        int32_t v = -99;
        EXPECT_EQ(GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x30, v, &p, report), HIDP_STATUS_SUCCESS);
        EXPECT_EQ(v, r.scaledX);
        EXPECT_EQ(GetScaledUsageValue(ReportType::Input, 0x01, 0, 0x39, v, &p, report), r.hatStatus);
        // v still held the scaled X, 200 in the last row, so the 0 expected there shows that a
        // null state also writes its result.
        EXPECT_EQ(v, r.scaledHat);
    }
}

}  // namespace
}  // namespace tolv::hid

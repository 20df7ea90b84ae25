/*
 * Feeds recorded and hand-written HID report descriptors to the parser and checks the collections,
 * capabilities and limits it derives. Well-formed input goes through the Parse helper, which
 * expects success; malformed input calls the parser directly and must give an error text and no
 * collections. Most hex strings are short item sequences, in which a prefix byte holds the tag,
 * type and data size of the item that follows.
 */
#include "platform/hid/report_descriptor.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/hid/usages.h"
#include "tests/platform_hid/hid_fixture.h"

namespace tolv::hid {
namespace {

using hidtest::Fixture;
using hidtest::Hex;
using hidtest::Parse;

// The rows below fill this by position, so the order of the fields must match the columns of the
// table.
struct CollectionExpect {
    uint16_t usagePage, usage;
    uint16_t inLen, outLen, featLen;
    uint16_t inButtons, inValues, outButtons, outValues, featButtons, featValues;
    uint16_t links;
    // Counts one index for each usage, not for each report slot. The boot mouse has 3 buttons and
    // 2 axes, which makes 5; the keyboard has 8 modifiers and the 0x66 array usages 0x00 to 0x65,
    // which makes 110; the vendor report's 63 slots share one usage and make 1.
    uint16_t inDataIndices;
};

struct DescriptorCase {
    const char* fixture;
    std::vector<CollectionExpect> collections;
};

// Lengths include the report id byte (0 without report ids).
const DescriptorCase kDescriptors[] = {
    {"boot_mouse", {{0x01, 0x02, 4, 0, 0, 1, 2, 0, 0, 0, 0, 2, 5}}},
    {"boot_keyboard", {{0x01, 0x06, 9, 2, 0, 2, 0, 1, 0, 0, 0, 1, 8 + 0x66}}},
    {"vendor64_id4", {{0xFF00, 0x01, 64, 64, 0, 0, 1, 0, 1, 0, 0, 1, 1}}},
    {"consumer_control", {{0x0C, 0x01, 3, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0x400}}},
    {"multi_collection",
     {{0x01, 0x02, 7, 0, 0, 1, 3, 0, 0, 0, 0, 2, 8},
      {0x0C, 0x01, 3, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0x400},
      {0xFF00, 0x01, 64, 64, 33, 0, 1, 0, 1, 0, 1, 2, 1}}},
};

TEST(ReportDescriptor, TableOfRealShapesGivesLengthsAndCapCounts) {
    for (const DescriptorCase& c : kDescriptors) {
        SCOPED_TRACE(c.fixture);
        const ReportDescriptor d = Parse(Fixture(c.fixture));
        // Must stop the test on a mismatch, because the loop indexes both lists by the same
        // number.
        ASSERT_EQ(d.collections.size(), c.collections.size());
        for (size_t i = 0; i < c.collections.size(); ++i) {
            SCOPED_TRACE("collection " + std::to_string(i));
            const CollectionExpect& e = c.collections[i];
            const HIDP_CAPS& caps = d.collections[i]->caps;
            EXPECT_EQ(caps.UsagePage, e.usagePage);
            EXPECT_EQ(caps.Usage, e.usage);
            EXPECT_EQ(caps.InputReportByteLength, e.inLen);
            EXPECT_EQ(caps.OutputReportByteLength, e.outLen);
            EXPECT_EQ(caps.FeatureReportByteLength, e.featLen);
            EXPECT_EQ(caps.NumberInputButtonCaps, e.inButtons);
            EXPECT_EQ(caps.NumberInputValueCaps, e.inValues);
            EXPECT_EQ(caps.NumberOutputButtonCaps, e.outButtons);
            EXPECT_EQ(caps.NumberOutputValueCaps, e.outValues);
            EXPECT_EQ(caps.NumberFeatureButtonCaps, e.featButtons);
            EXPECT_EQ(caps.NumberFeatureValueCaps, e.featValues);
            EXPECT_EQ(caps.NumberLinkCollectionNodes, e.links);
            EXPECT_EQ(caps.NumberInputDataIndices, e.inDataIndices);
        }
    }
}

TEST(ReportDescriptor, CapsCarryRangesReportIdsAndExtents) {
    const ReportDescriptor mouse = Parse(Fixture("boot_mouse"));
    // Zero for page, link collection and usage leaves that filter open, so this returns every
    // input button capability of the mouse.
    const auto buttons = GetSpecificButtonCaps(ReportType::Input, 0, 0, 0, *mouse.collections[0]);
    ASSERT_EQ(buttons.size(), 1u);
    EXPECT_EQ(buttons[0].UsagePage, 0x09);
    EXPECT_TRUE(buttons[0].IsRange);
    EXPECT_EQ(buttons[0].Range.UsageMin, 1);
    EXPECT_EQ(buttons[0].Range.UsageMax, 3);
    EXPECT_EQ(buttons[0].LinkCollection, 1) << "inside the physical collection";
    EXPECT_EQ(buttons[0].LinkUsage, 0x01);
    // X and Y share one input item but are named by separate usages, so each has its own
    // capability and asking for 0x31 finds Y alone.
    const auto y = GetSpecificValueCaps(ReportType::Input, 0x01, 0, 0x31, *mouse.collections[0]);
    ASSERT_EQ(y.size(), 1u);
    EXPECT_FALSE(y[0].IsRange);
    EXPECT_EQ(y[0].LogicalMin, -127);
    EXPECT_EQ(y[0].LogicalMax, 127);
    EXPECT_EQ(y[0].BitSize, 8);
    EXPECT_FALSE(y[0].IsAbsolute);

    const ReportDescriptor vendor = Parse(Fixture("vendor64_id4"));
    const auto out = GetSpecificValueCaps(ReportType::Output, 0, 0, 0, *vendor.collections[0]);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].ReportID, 4);
    EXPECT_EQ(out[0].UsagePage, 0xFF00);
    EXPECT_EQ(out[0].NotRange.Usage, 0x03);
    // 63 slots of one byte and the report id make up the 64-byte report.
    EXPECT_EQ(out[0].ReportCount, 63);
    EXPECT_EQ(out[0].LogicalMax, 255) << "26 ff 00 is 255, not -1";
    EXPECT_TRUE(vendor.collections[0]->usesReportIds);

    const ReportDescriptor keyboard = Parse(Fixture("boot_keyboard"));
    // Asking for usage 0x04 picks the key array, whose range covers it, and leaves out the
    // modifiers.
    const auto keys = GetSpecificButtonCaps(ReportType::Input, 0x07, 0, 0x04, *keyboard.collections[0]);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].Range.UsageMin, 0x00);
    EXPECT_EQ(keys[0].Range.UsageMax, 0x65);
    EXPECT_EQ(keys[0].ReportCount, 6);
    EXPECT_EQ(keys[0].BitField & kFlagVariable, 0) << "an array of key indices";
    // The most usages that can be on at once: 8 modifier bits and 6 array slots make 14, however
    // many keys the array could name.
    EXPECT_EQ(MaxUsageListLength(ReportType::Input, 0x07, *keyboard.collections[0]), 14u);

    const ReportDescriptor multi = Parse(Fixture("multi_collection"));
    // The three collections of this device use the ids 1, 3 and 4. The id is what assigns a report
    // to its collection, so the parser refuses an id found in two of them.
    EXPECT_EQ(multi.collections[0]->reportIds[0], std::vector<uint8_t>{1});
    EXPECT_EQ(multi.collections[1]->reportIds[0], std::vector<uint8_t>{3});
    EXPECT_EQ(multi.collections[2]->reportIds[2], std::vector<uint8_t>{4});
}

TEST(ReportDescriptor, PushPopAndOneByteMaximumAreReadAsWritten) {
    // Report size 8 pushed, 1 used for the buttons, 8 again after the pop; 0xFF in one byte
    // with a minimum of 0 is 255.
    const ReportDescriptor d = Parse(Hex("05 01 09 00 a1 01 75 08 a4 75 01 95 08 05 09 19 01 29 08 81 02 b4"
                                         " 95 01 09 30 15 00 25 ff 81 02 c0"));
    const PreparsedData& p = *d.collections[0];
    // One byte for the report id, present though the descriptor has none, one for the eight 1-bit
    // buttons and one for the 8-bit value. Had the pop not restored the size, the value would be 1
    // bit wide.
    EXPECT_EQ(p.caps.InputReportByteLength, 3);
    ASSERT_EQ(p.valueCaps[0].size(), 1u);
    EXPECT_EQ(p.valueCaps[0][0].BitSize, 8);
    EXPECT_EQ(p.valueCaps[0][0].UsagePage, 0x01) << "the page pushed with the size comes back too";
    EXPECT_EQ(p.valueCaps[0][0].LogicalMax, 255);
}

TEST(ReportDescriptor, HostileDescriptorsGiveAnErrorNamingTheFault) {
    struct Bad {
        const char* name;
        std::string hex;
        const char* fragment;
    };
    std::string pushes;
    // Nothing pops in between, so the depth grows with each item until the parser refuses it.
    for (int i = 0; i < 17; ++i) pushes += "a4 ";
    // Each row breaks one rule. The long item announces 0x10 data bytes and has two; the overlong
    // report asks for 0x400 fields of 32 bits, which is 4096 bytes before the id is counted; and
    // 0c is a prefix whose type bits are both set, the reserved type.
    const Bad cases[] = {
        {"empty", "", "no top-level collection"},
        {"item data cut short", "05", "cut short"},
        {"long item cut short", "fe 10 00 01 02", "long item cut short"},
        {"end without collection", "c0", "end collection without collection"},
        {"collection left open", "05 01 09 02 a1 01", "not closed"},
        {"pop without push", "b4", "pop without push"},
        {"push too deep", pushes, "push nested too deeply"},
        {"report size above 32", "75 21", "report size 33"},
        {"report id 0", "85 00", "report id 0"},
        {"data outside a collection", "75 08 95 01 81 02", "outside any collection"},
        {"usage minimum alone", "05 01 09 02 a1 01 19 01 75 01 95 01 81 02 c0", "usage minimum without usage maximum"},
        {"usage maximum below minimum", "a1 01 19 05 29 01 c0", "below usage minimum"},
        {"ids on some reports only", "a1 01 75 08 95 01 81 02 85 02 81 02 c0", "some reports have a report id"},
        {"report longer than the limit", "a1 01 75 20 96 00 04 81 02 c0", "longer than"},
        {"reserved item type", "0c", "reserved item type"},
        {"array with maximum below minimum", "a1 01 15 05 25 01 75 08 95 01 81 00 c0", "logical maximum below"},
        {"report id in two collections", "a1 01 85 01 75 08 95 01 81 02 c0 a1 01 85 01 81 02 c0", "two top-level"},
    };
    for (const Bad& c : cases) {
        SCOPED_TRACE(c.name);
        ReportDescriptor d;
        std::string error;
        // Hex expects the text itself to be valid, so the failure tested here comes from the
        // descriptor's contents and not from its spelling.
        EXPECT_FALSE(ParseReportDescriptor(Hex(c.hex), d, error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        EXPECT_NE(error.find("byte "), std::string::npos) << "says where: " << error;
        // A caller that overlooks the result must not find collections built before the fault was
        // met.
        EXPECT_TRUE(d.collections.empty());
    }
    // One byte over the limit is enough, and the error must be about the size, whatever the bytes
    // say.
    const std::vector<uint8_t> huge(kMaxDescriptorBytes + 1, 0);
    ReportDescriptor d;
    std::string error;
    EXPECT_FALSE(ParseReportDescriptor(huge, d, error));
    EXPECT_NE(error.find("above the limit"), std::string::npos) << error;
}

TEST(ReportDescriptor, ValueRangeWiderThanItsSlotsNamesOnlyTheSlottedUsages) {
    // Usage minimum X, maximum Z, report count 2, then the wheel: Z has no slot.
    const ReportDescriptor d = Parse(Hex("05 01 09 02 a1 01 19 30 29 32 15 81 25 7f 75 08 95 02 81 06"
                                         " 09 38 95 01 81 06 c0"));
    const PreparsedData& p = *d.collections[0];
    // The X/Y range stays one capability, and the wheel, which comes from an input item of its
    // own, is the second.
    ASSERT_EQ(p.valueCaps[0].size(), 2u);
    const HIDP_VALUE_CAPS& xy = p.valueCaps[0][0];
    EXPECT_TRUE(xy.IsRange);
    EXPECT_EQ(xy.Range.UsageMin, 0x30);
    EXPECT_EQ(xy.Range.UsageMax, 0x31) << "only X and Y have a slot";
    // Data indices follow the slots: X is 0, Y is 1 and the wheel 2. If Z kept an index, the wheel
    // would move to 3 and the totals below would be 4.
    EXPECT_EQ(xy.Range.DataIndexMax, 1);
    EXPECT_EQ(p.valueCaps[0][1].NotRange.DataIndex, 2) << "the wheel's index follows Y";
    EXPECT_EQ(p.caps.NumberInputDataIndices, 3);
    EXPECT_EQ(p.Sizes(ReportType::Input).dataEntries, 3u);
}

TEST(ReportDescriptor, UsageListLengthIsThatOfTheLongestReportNotTheSum) {
    struct Case {
        const char* name;
        std::string hex;
        uint32_t length;
    };
    // A usage list is filled from one report at a time. Two reports of 8 buttons therefore need
    // room for 8, while fields of 8 and 4 buttons in the same report need 12.
    const Case cases[] = {
        {"eight buttons in each of two reports", "a1 01 05 09 15 00 25 01 75 01 95 08 85 01 19 01 29 08 81 02"
                                                 " 85 02 19 01 29 08 81 02 c0", 8},
        {"two fields of one report add up", "a1 01 05 09 15 00 25 01 75 01 95 08 85 01 19 01 29 08 81 02"
                                            " 95 04 19 09 29 0c 81 02 c0", 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ReportDescriptor d = Parse(Hex(c.hex));
        EXPECT_EQ(MaxUsageListLength(ReportType::Input, 0x09, *d.collections[0]), c.length);
    }
}

TEST(ReportDescriptor, CollectionsThatWouldNeedHugeCapabilitiesAreRefused) {
    // Fifteen reports of 32760 one-bit array slots, each field with 256 usages: 3840 button
    // caps, each with a usage list of 32760 entries.
    std::string manyCaps = "a1 01 75 01 96 f8 7f ";
    // Each report is 32760 bits, or 4095 bytes, and its id, so its length alone is not what gets
    // it refused. Fifteen of them stay small as text: 2 bytes for the id, 256 usages and 1 input
    // item each.
    for (int id = 1; id <= 15; ++id) {
        char head[8];
        std::snprintf(head, sizeof head, "85 %02x ", id);
        manyCaps += head;
        // 08 is a usage item without data bytes, which stands for usage 0. It costs one byte, and
        // this keeps the descriptor under the size limit.
        for (int u = 0; u < 256; ++u) manyCaps += "08 ";
        // An input item without data has all its flags clear, which makes the field an array.
        manyCaps += "80 ";
    }
    manyCaps += "c0";
    // Five reports of 16380 two-bit values on the usages 0 to 0xFFFF: 81900 value entries.
    std::string manyValues = "a1 01 75 02 96 fc 3f ";
    // Two bits per field make these values and not buttons. 16380 fields of 2 bits again fill 4095
    // bytes, and five reports bring 81900 entries, past 65536.
    for (int id = 1; id <= 5; ++id) {
        char item[32];
        std::snprintf(item, sizeof item, "85 %02x 19 00 2a ff ff 81 02 ", id);
        manyValues += item;
    }
    manyValues += "c0";
    struct Case {
        const char* name;
        std::string hex;
        const char* fragment;
    };
    const Case cases[] = {
        {"usage lists", manyCaps, "usage lists of"},
        {"value entries", manyValues, "data items"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> bytes = Hex(c.hex);
        // Otherwise the size check could refuse the bytes first, and the capability limits would
        // not be tested.
        ASSERT_LE(bytes.size(), kMaxDescriptorBytes);
        ReportDescriptor d;
        std::string error;
        EXPECT_FALSE(ParseReportDescriptor(bytes, d, error));
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
        EXPECT_NE(error.find("above the limit of 65536"), std::string::npos) << error;
        EXPECT_TRUE(d.collections.empty());
    }
}

TEST(ReportDescriptor, HexTextRoundTripsAndRejectsStrayCharacters) {
    std::vector<uint8_t> bytes;
    // Spaces, commas and line breaks may separate the bytes, and both letter cases are read.
    EXPECT_TRUE(ParseHexBytes("05 01,0A\nff", bytes));
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x05, 0x01, 0x0A, 0xFF}));
    // Each byte needs two adjacent digits: a single digit at the end and a pair split by a space
    // are both refused.
    EXPECT_FALSE(ParseHexBytes("05 1", bytes));
    EXPECT_FALSE(ParseHexBytes("0 5", bytes));
    EXPECT_FALSE(ParseHexBytes("zz", bytes));
}

}  // namespace
}  // namespace tolv::hid

/*
 * Checks how the mouse's settings block is packed and unpacked in its two byte layouts, A and B,
 * using byte arrays alone, with no page or device. Decoding returns the light values together with
 * an image of the device's bytes, and fills the DPI stages and system values passed in by
 * reference. Encoding starts from such an image and puts the profile's values over it, so a byte
 * that the encoder does not set goes back as it was read. The tests pin down byte positions, value
 * conversions, the room for stage records and the handling of values that do not fit.
 */
#include "devices/mouse/mouse_settings_block.h"

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Light mode i -> device code; modes 12 and above have none.
const std::vector<int> kCodes = {0x00, 0x01, 0x02, 0x03, 0x05, 0x06, 0x07, 0x10, 0x11, 0x12, 0x13, 0x20};

// Byte i holds 0x80 + i, cut to eight bits: byte 20 is 0x94 and byte 50 is 0xB2. Expected values
// can therefore be read from the block by position.
MouseSettingsBlock DeviceBlock() {
    MouseSettingsBlock b{};
    std::iota(b.begin(), b.end(), 0x80);  // every byte distinct, so a moved byte shows
    return b;
}

// Both product IDs take part in the choice: wired 17 with receiver 17 gives A, while wired 17 with
// receiver 18 gives B. An ID of 0 on either side is accepted too.
TEST(MouseSettingsBlock, LayoutChoice) {
    struct Case {
        uint16_t wired, receiver;
        MouseBlockLayout layout;
    };
    const Case cases[] = {
        {16, 0, MouseBlockLayout::A}, {17, 17, MouseBlockLayout::A}, {17, 18, MouseBlockLayout::B},
        {83, 0, MouseBlockLayout::A}, {0, 84, MouseBlockLayout::A},  {11, 12, MouseBlockLayout::B},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChooseMouseBlockLayout(c.wired, c.receiver), c.layout) << c.wired << "/" << c.receiver;
    }
}

TEST(MouseSettingsBlock, SystemValuesInEachLayout) {
    MouseSystemStages system{};
    system.Sleep = 5;
    system.Stabilization = 3;
    system.Lod = 2;
    system.ReportStageActive = 3;
    system.XYOpen = 1;
    LightInfo light{};
    light.speed = 3;
    // A stage record takes nine bytes from byte 14 on: the enabled flag at offset 0, the X DPI at
    // offsets 2 and 3, low byte first, and the colour from offset 6.
    const std::vector<DpiStage> stages(6, DpiStage{1, 0, 32, 64, 9, 9, 9});
    const std::vector<uint8_t> imageA(MOUSE_IMAGE_A_SIZE, 0);
    std::vector<uint8_t> imageB(MOUSE_IMAGE_B_SIZE, 0);
    imageB[13] = 7;

    const auto a = EncodeMouseSettingsBlock(MouseBlockLayout::A, imageA, light, 1, stages, 6, system, kCodes);
    // Layout A stores sleep in seconds, low byte first: 5 minutes are 300 seconds, or 0x012C,
    // which gives 0x2C and then 0x01.
    EXPECT_EQ(a[88], 0x2C);
    EXPECT_EQ(a[89], 0x01) << "300 seconds";
    EXPECT_EQ(a[97], 4) << "option 3 is code 4";
    EXPECT_EQ(a[3], 3);
    EXPECT_EQ(a[13], 2);
    EXPECT_EQ(a[91], 2);
    for (size_t at : {10u, 11u, 96u}) EXPECT_EQ(a[at], 3) << "polling rate at " << at;

    const auto b = EncodeMouseSettingsBlock(MouseBlockLayout::B, imageB, light, 1, stages, 6, system, kCodes);
    // Layout B stores twice the minutes here: 5 becomes 10. Reading 11 back gives 6 in the table
    // below, so an odd value is rounded up.
    EXPECT_EQ(b[79], 10);
    EXPECT_EQ(b[80], 5);
    EXPECT_EQ(b[81], 3) << "layout B stores the option itself";
    EXPECT_EQ(b[3], 6) << "9 - speed";
    EXPECT_EQ(b[13], 7) << "layout B reports the lift-off distance here but keeps the device's byte";
    for (size_t at : {10u, 11u, 87u}) EXPECT_EQ(b[at], 3) << "polling rate at " << at;

    // And back.
    struct Read {
        MouseBlockLayout layout;
        size_t at;
        uint8_t value;
        uint16_t MouseSystemStages::*field;
        uint16_t expected;
    };
    // The stabilisation rows show the difference between the layouts. A's byte is a code, where 16
    // is option 5 and 5 reads as option 0; B's byte 6 is option 6 directly.
    const Read reads[] = {
        {MouseBlockLayout::B, 79, 11, &MouseSystemStages::Sleep, 6},
        {MouseBlockLayout::A, 97, 5, &MouseSystemStages::Stabilization, 0},
        {MouseBlockLayout::A, 97, 16, &MouseSystemStages::Stabilization, 5},
        {MouseBlockLayout::B, 81, 6, &MouseSystemStages::Stabilization, 6},
        {MouseBlockLayout::A, 13, 3, &MouseSystemStages::Lod, 3},
        {MouseBlockLayout::A, 11, 2, &MouseSystemStages::ReportStageActive, 2},
    };
    for (const auto& r : reads) {
        // Everything but the byte under test is zero, so the field that is checked can get its
        // value from that byte alone.
        MouseSettingsBlock block{};
        block[r.at] = r.value;
        std::vector<DpiStage> none;
        MouseSystemStages got{};
        DecodeMouseSettingsBlock(r.layout, block, 0, kCodes, true, none, got);
        EXPECT_EQ(got.*r.field, r.expected) << "byte " << r.at << " = " << int(r.value);
    }
    MouseSettingsBlock sleepA{};
    // 299 is 0x012B, split into 0x2B and 0x01. Layout A cuts off the incomplete minute, where B's
    // odd value above was rounded up.
    sleepA[88] = 299 & 0xFF;
    sleepA[89] = 299 >> 8;
    std::vector<DpiStage> none;
    MouseSystemStages got{};
    DecodeMouseSettingsBlock(MouseBlockLayout::A, sleepA, 0, kCodes, true, none, got);
    EXPECT_EQ(got.Sleep, 4) << "299 seconds are 4 whole minutes";
}

TEST(MouseSettingsBlock, LightModeCodesAndSpeed) {
    MouseSettingsBlock block{};
    block[1] = 0x11;  // the code of mode 8
    block[3] = 9;
    std::vector<DpiStage> none;
    MouseSystemStages system{};
    auto read = DecodeMouseSettingsBlock(MouseBlockLayout::B, block, 0, kCodes, true, none, system);
    EXPECT_EQ(read.mode, 8);
    // The image holds the mode number 8, not the device's code 0x11, so its byte 1 differs from
    // the block that was read.
    EXPECT_EQ(read.image[1], 8);
    EXPECT_EQ(read.speed, 0) << "a B byte of 9 is speed 0";

    block[1] = 0x7E;  // no light mode has this code
    read = DecodeMouseSettingsBlock(MouseBlockLayout::A, block, 0, kCodes, true, none, system);
    EXPECT_EQ(read.mode, 0x7E) << "an unknown code is taken as the mode number itself";

    LightInfo light{};
    // kCodes ends at mode 11, so mode 14 has no code of its own. The image is filled with 0x55 to
    // tell a written 0x00 from a byte that was left alone.
    light.mode = 14;
    const std::vector<uint8_t> image(MOUSE_IMAGE_A_SIZE, 0x55);
    auto written = EncodeMouseSettingsBlock(MouseBlockLayout::A, image, light, 0, {}, 0, system, kCodes);
    EXPECT_EQ(written[1], kCodes[0]) << "host sequences are sent as the first code";
    light.mode = 11;
    written = EncodeMouseSettingsBlock(MouseBlockLayout::A, image, light, 0, {}, 0, system, kCodes);
    EXPECT_EQ(written[1], 0x20);
    written = EncodeMouseSettingsBlock(MouseBlockLayout::A, image, light, 0, {}, 0, system, {});
    EXPECT_EQ(written[1], 0x55) << "without a code table the device's byte stays";
}

TEST(MouseSettingsBlock, WriteKeepsTheDeviceBytesItDoesNotOwn) {
    for (const MouseBlockLayout layout : {MouseBlockLayout::A, MouseBlockLayout::B}) {
        const auto device = DeviceBlock();
        std::vector<DpiStage> stages(4, DpiStage{});
        MouseSystemStages system{};
        // The profile index passed in is 2, while the device's own byte 0 is 0x80, so the two
        // cannot be confused. The list has four entries, so four stage records are read.
        const auto read = DecodeMouseSettingsBlock(layout, device, 2, kCodes, true, stages, system);
        EXPECT_EQ(read.image[0], 2) << "the profile index replaces byte 0";
        EXPECT_EQ(read.image[9], 0);
        EXPECT_EQ(stages[0].red, device[14 + 6]) << "stage colours are the device's";

        // The profile changes stage 0 and its colour; the device's colour stays.
        std::vector<DpiStage> profile = stages;
        profile[0].dpiX = 0x1234;
        profile[0].red = 1;
        // Encoding starts from the image that decoding returned, the same round trip a settings
        // change makes. Passing a fresh image would lose the device's values in the bytes checked
        // below.
        const auto written =
            EncodeMouseSettingsBlock(layout, read.image, LightInfo{}, 0, profile, stages.size(), system, kCodes);
        EXPECT_EQ(written[0], 2) << "block 0 keeps the active profile index";
        // Stage 0's X DPI lies at 14 + 2 = 16, low byte first, so 0x1234 is written as 0x34 and
        // 0x12.
        EXPECT_EQ(written[16], 0x34);
        EXPECT_EQ(written[17], 0x12);
        EXPECT_EQ(written[20], device[20]) << "colour kept";
        // The image is shorter than the block, and the rest of the block must be zero instead of
        // holding leftover data.
        const size_t imageSize = MouseImageSize(layout);
        for (size_t i = imageSize; i < MOUSE_SETTINGS_BLOCK_SIZE; ++i) ASSERT_EQ(written[i], 0) << i;
        // Stage records beyond the device's list go back as read.
        EXPECT_EQ(written[14 + 4 * 9], device[14 + 4 * 9]);
        if (layout == MouseBlockLayout::A) {
            for (size_t kept : {86u, 87u, 90u, 95u, 99u, 100u, 101u, 103u, 105u}) {
                EXPECT_EQ(written[kept], device[kept]) << "A byte " << kept;
            }
        } else {
            for (size_t kept : {13u, 77u, 78u, 82u, 86u, 88u, 96u}) {
                EXPECT_EQ(written[kept], device[kept]) << "B byte " << kept;
            }
        }
    }
}

TEST(MouseSettingsBlock, StageRecordsStayInsideTheirRoom) {
    // A list longer than the block has room for must not spill into the bytes after it.
    const std::vector<DpiStage> many(12, DpiStage{1, 1, 0xFFFF, 0xFFFF, 0, 0, 0});
    MouseSystemStages system{};
    const std::vector<uint8_t> imageB(MOUSE_IMAGE_B_SIZE, 0xAB);
    const auto b =
        EncodeMouseSettingsBlock(MouseBlockLayout::B, imageB, LightInfo{}, 0, many, many.size(), system, kCodes);
    // Layout B has room for seven records, bytes 14 to 76. Record 6 starts at 68 and its X DPI at
    // 70; an eighth record would start at 77, where the image's 0xAB must survive.
    EXPECT_EQ(b[14 + 6 * 9 + 2], 0xFF) << "record 6 written";
    EXPECT_EQ(b[77], 0xAB) << "nothing past record 6";
    EXPECT_EQ(b[79], 0);

    std::vector<DpiStage> read(12, DpiStage{});
    const auto device = DeviceBlock();
    DecodeMouseSettingsBlock(MouseBlockLayout::A, device, 0, kCodes, true, read, system);
    // Layout A's eight records fill bytes 14 to 85. Entry 8 would come from byte 86, which is 0xD6
    // here, so its 0 shows that it was not read.
    EXPECT_EQ(read[7].enabled, device[14 + 7 * 9]);
    EXPECT_EQ(read[8].enabled, 0) << "layout A holds eight records";

    MouseSystemStages xy{};
    DecodeMouseSettingsBlock(MouseBlockLayout::B, device, 0, kCodes, false, read, xy);
    EXPECT_EQ(xy.XYOpen, 0) << "models without the flag read 0";
}

// Profile values that are none of the device's options (a damaged or imported profile) leave
// the device's bytes as they were, in both layouts.
TEST(MouseSettingsBlock, ValuesOutsideTheDevicesOptionsKeepItsBytes) {
    struct Case {
        const char* name;
        uint16_t polling;
        uint16_t stabilization;
        uint8_t activeStage;
        int modeCode;
    };
    const Case cases[] = {
        {"all valid", 6, 6, 5, 7},
        {"polling 5 from the rate slider", 5, 0, 0, 7},
        {"polling 7", 7, 0, 0, 7},
        {"stabilisation 7", 0, 7, 0, 7},
        {"active stage beyond the stages", 0, 0, 6, 7},
        {"mode code beyond a byte", 0, 0, 0, 300},
        {"mode code negative", 0, 0, 0, -1},
    };
    for (MouseBlockLayout layout : {MouseBlockLayout::A, MouseBlockLayout::B}) {
        // 0xAB marks an untouched byte. None of the valid values below is stored as 0xAB, so
        // comparing with it tells a kept byte from a written one.
        const std::vector<uint8_t> image(MouseImageSize(layout), 0xAB);
        const std::vector<DpiStage> stages(6, DpiStage{});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (layout == MouseBlockLayout::A ? " A" : " B"));
            MouseSystemStages system{};
            system.ReportStageActive = c.polling;
            system.Stabilization = c.stabilization;
            // The list has a single code and the light is in mode 0, so the case's code is the one
            // looked up.
            const std::vector<int> codes{c.modeCode};
            LightInfo light{};
            const auto b = EncodeMouseSettingsBlock(layout, image, light, c.activeStage, stages, stages.size(), system, codes);
            const bool pollingBad = c.polling > 6;
            const std::vector<size_t> pollingBytes = layout == MouseBlockLayout::A ? std::vector<size_t>{10, 11, 96}
                                                                                  : std::vector<size_t>{10, 11, 87};
            // Each check works both ways: a value outside the options must leave 0xAB, and a valid
            // one must replace it. Polling 5 is written, polling 7 is not.
            for (size_t at : pollingBytes) EXPECT_EQ(b[at] == 0xAB, pollingBad) << "polling byte " << at;
            const size_t stabAt = layout == MouseBlockLayout::A ? 97 : 81;
            EXPECT_EQ(b[stabAt] == 0xAB, c.stabilization > 6) << "stabilisation";
            // With six stages the valid indices are 0 to 5, so 6 is the first one refused.
            EXPECT_EQ(b[12] == 0xAB, c.activeStage >= stages.size()) << "active stage";
            EXPECT_EQ(b[1] == 0xAB, c.modeCode < 0 || c.modeCode > 0xFF) << "mode";
        }
    }
}

TEST(MouseSettingsBlock, ModesAreBytesWhateverTheListsLength) {
    // 999 does not fit in a byte and so cannot match. Code 0x21 stands only at entry 260, which
    // cut to a byte would wrongly give mode 4; the byte itself, 0x21, is expected instead.
    std::vector<int> codes(300, 999);
    codes[260] = 0x21;  // a code only past the 256th entry names no mode
    codes[3] = 0x22;
    std::vector<DpiStage> stages;
    MouseSystemStages system{};
    std::vector<uint8_t> block(MOUSE_SETTINGS_BLOCK_SIZE, 0);
    block[1] = 0x21;
    EXPECT_EQ(DecodeMouseSettingsBlock(MouseBlockLayout::A, block, 0, codes, true, stages, system).mode, 0x21);
    block[1] = 0x22;
    EXPECT_EQ(DecodeMouseSettingsBlock(MouseBlockLayout::A, block, 0, codes, true, stages, system).mode, 3);
}

}  // namespace

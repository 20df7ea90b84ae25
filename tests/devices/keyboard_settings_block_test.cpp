// The keyboard's settings block and its translation: bytes in, records out, and the block
// written back on the one read.
#include <gtest/gtest.h>

#include <vector>

#include "devices/keyboard/keyboard_settings_block.h"

namespace {

// A block of the firmware's own bytes, with the values a test sets over them.
KeyboardSettingsBlock OwnBytes() {
    KeyboardSettingsBlock b{};
    // Bytes rise by one from 0x40, so neighbouring offsets never hold the same value and a byte
    // taken from the wrong place shows. None of them is as small as the values the tests set, such
    // as 2 or 4.
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(0x40 + i);
    return b;
}

// Stores a signed word low byte first. The cast to uint16_t comes before the shift, so a negative
// value is split by its bit pattern: -32768 is 0x8000 and gives the bytes 0x00, 0x80.
void PutWord(KeyboardSettingsBlock& b, size_t at, int16_t v) {
    b[at] = uint8_t(uint16_t(v));
    b[at + 1] = uint8_t(uint16_t(v) >> 8);
}
// The inverse of PutWord: the bytes are joined as an int, and the int16_t cast brings the sign
// back. Bytes 0x0C, 0xFE make 0xFE0C, which reads as -500.
int16_t Word(const KeyboardSettingsBlock& b, size_t at) { return int16_t(b[at] | b[at + 1] << 8); }

// The order matters: the tests rely on code 5 being index 2, and on 19 and 29 (indices 3 and 4)
// being the codes that are not sent as modes.
const std::vector<int> kCodes = {0, 3, 5, 19, 29};  // list index -> the keyboard's code

TEST(KeyboardSettingsBlock, ReadTranslatesTheModeSpeedAndClearsByte16) {
    KeyboardSettingsBlock b = OwnBytes();
    b[KB_BYTE_MODE] = 5;   // third entry of the list
    b[KB_BYTE_SPEED] = 4;  // host speed 0
    const KeyboardBlockReading r = DecodeKeyboardSettingsBlock(b, 2, kCodes);
    // The profile comes from the argument 2, not from the block, whose own byte there is 0x40 or
    // more.
    EXPECT_EQ(r.kept[KB_BYTE_PROFILE], 2);
    // The kept block holds the list index, not the code 5 that was read.
    EXPECT_EQ(r.kept[KB_BYTE_MODE], 2);
    EXPECT_EQ(r.kept[KB_BYTE_CLEARED], 0);
    EXPECT_EQ(r.kept[KB_BYTE_PROFILE_VALUE], b[KB_BYTE_PROFILE_VALUE]);
    EXPECT_EQ(r.record[KB_RECORD_PROFILE], 2);
    EXPECT_EQ(r.record[KB_RECORD_MODE], 2);
    EXPECT_EQ(r.record[3], 0);
    EXPECT_EQ(r.record[KB_RECORD_QRLX_MODE], b[KB_BYTE_QRLX_MODE]);
    EXPECT_EQ(r.record[KB_RECORD_CUSTOM_GROUP], b[KB_BYTE_CUSTOM_GROUP]);
    EXPECT_EQ(r.wFlag, b[KB_BYTE_WFLAG]);
    EXPECT_EQ(r.polling, b[KB_BYTE_POLLING_RATE]);

    // A code the list lacks stays as it came; the keep code leaves the host's mode.
    b[KB_BYTE_MODE] = 77;
    EXPECT_EQ(DecodeKeyboardSettingsBlock(b, 0, kCodes).record[KB_RECORD_MODE], 77);
    b[KB_BYTE_MODE] = KB_LIGHT_KEEP;
    const KeyboardBlockReading keep = DecodeKeyboardSettingsBlock(b, 0, kCodes);
    // The second argument is the host's current mode: it is returned when the record holds the
    // keep code, otherwise the record's own mode wins.
    EXPECT_EQ(KeyboardBlockMode(keep.record, 9), 9);
    EXPECT_EQ(KeyboardBlockMode(r.record, 9), 2);
}

TEST(KeyboardSettingsBlock, WriteKeepsUnknownBytesAndEncodesTheHostValues) {
    struct Case {
        const char* name;
        uint8_t mode, speed;
        uint16_t polling;
        uint8_t modeByte, speedByte, pollingByte;
    };
    const KeyboardSettingsBlock kept = OwnBytes();
    // At least 0x40, so it can't be mistaken for one of the rates 0, 2 or 3 that the cases expect
    // to be written.
    const uint8_t ownRate = kept[KB_BYTE_POLLING_RATE];
    // The mode is a list index going in and a code coming out, so index 1 is stored as 3. The
    // speed is stored as 4 minus the host's, with 9 held at 4 first and so stored as 0. The rate
    // 300 would become 44 if it were cut to a byte; the kept rate must stay instead.
    const Case cases[] = {
        {"speed 0 stored as 4", 0, 0, 2, 0, 4, 2},
        {"speed 4 stored as 0", 1, 4, 3, 3, 0, 3},
        {"streamed code 29 keeps the device's mode", 4, 2, 0, KB_LIGHT_KEEP, 2, 0},
        {"streamed code 19 keeps the device's mode", 3, 2, 2, KB_LIGHT_KEEP, 2, 2},
        {"a mode past the list goes as it is", 40, 2, 2, 40, 2, 2},
        {"a speed past the levels goes as the slowest", 0, 9, 2, 0, 0, 2},
        {"a rate that is no option keeps the keyboard's", 0, 2, 4, 0, 2, ownRate},
        {"a rate past a byte keeps the keyboard's", 0, 2, 300, 0, 2, ownRate},
    };
    for (const Case& c : cases) {
        LightInfo light{};
        light.mode = c.mode;
        light.speed = c.speed;
        light.brightness = 3;
        light.red = 10, light.green = 20, light.blue = 30;
        light.qrlxMode = 5;
        light.customGroup = 2;
        KeyboardSystemStages stages{};
        stages.WFlag = 1, stages.Key6Flag = 1, stages.WinFlag = 1, stages.PollingRate = c.polling;
        // Set although the last argument below is false, so that a remote word written for a
        // keyboard that isn't the remote model would change the kept bytes.
        stages.RemoteHorizontalPositioning = 1000;
        const KeyboardSettingsBlock b = EncodeKeyboardSettingsBlock(kept, light, stages, kCodes, false);
        EXPECT_EQ(b[KB_BYTE_MODE], c.modeByte) << c.name;
        EXPECT_EQ(b[KB_BYTE_SPEED], c.speedByte) << c.name;
        EXPECT_EQ(b[KB_BYTE_LIGHT], 3) << c.name;
        EXPECT_EQ(b[KB_BYTE_RED], 10) << c.name;
        EXPECT_EQ(b[KB_BYTE_BLUE], 30) << c.name;
        EXPECT_EQ(b[KB_BYTE_CLEARED], 0) << c.name;
        EXPECT_EQ(b[KB_BYTE_QRLX_MODE], 5) << c.name;
        EXPECT_EQ(b[KB_BYTE_CUSTOM_GROUP], 2) << c.name;
        EXPECT_EQ(b[KB_BYTE_WFLAG], 1) << c.name;
        EXPECT_EQ(b[KB_BYTE_POLLING_RATE], c.pollingByte) << c.name;
        // Off the remote model the remote words and every byte the host does not know stay.
        for (size_t i : {0, 9, 15, 17, 23, 24, 26, 97, 98, 99, 104, 105, 127}) EXPECT_EQ(b[i], kept[i]) << c.name << " byte " << i;
    }
}

TEST(KeyboardSettingsBlock, RemotePositioningRoundTrip) {
    struct Case {
        uint16_t horizontal, vertical, upward, downward;
        int16_t h, v, u, d;           // stored
        uint16_t rh, rv, ru, rd;      // read back
    };
    // Horizontal is stored as it is, vertical as minus a half, upward as a third and downward as
    // minus a third. Integer division loses the remainder: vertical 1001 becomes -500 and reads
    // back as 1000, upward 1000 becomes 333 and reads back as 999.
    const Case cases[] = {
        {1000, 1000, 999, 999, 1000, -500, 333, -333, 1000, 1000, 999, 999},
        {0, 1001, 1000, 1001, 0, -500, 333, -333, 0, 1000, 999, 999},
        {32767, 32768, 32767, 32768, 32767, -16384, 10922, -10922, 32767, 32768, 32766, 32766},
    };
    for (const Case& c : cases) {
        KeyboardSystemStages s{};
        s.RemoteHorizontalPositioning = c.horizontal;
        s.RemoteVerticalPositioning = c.vertical;
        s.RemoteUpwardDisplacement = c.upward;
        s.RemoteDownwardDisplacement = c.downward;
        const KeyboardSettingsBlock b = EncodeKeyboardSettingsBlock(OwnBytes(), LightInfo{}, s, kCodes, true);
        EXPECT_EQ(Word(b, KB_BYTE_REMOTE_HORIZONTAL), c.h);
        EXPECT_EQ(Word(b, KB_BYTE_REMOTE_VERTICAL), c.v);
        EXPECT_EQ(Word(b, KB_BYTE_REMOTE_UPWARD), c.u);
        EXPECT_EQ(Word(b, KB_BYTE_REMOTE_DOWNWARD), c.d);
        const KeyboardBlockReading r = DecodeKeyboardSettingsBlock(b, 0, kCodes);
        EXPECT_EQ(r.remoteHorizontal, c.rh);
        EXPECT_EQ(r.remoteVertical, c.rv);
        EXPECT_EQ(r.remoteUpward, c.ru);
        EXPECT_EQ(r.remoteDownward, c.rd);
    }
    // A keyboard that stores more than the controls take is read inside their limits.
    KeyboardSettingsBlock lying = OwnBytes();
    // Undoing the scaling leaves the 16-bit range: -32768 times -2 is 65536, which would wrap to
    // 0, and 30000 times 3 is 90000. The limits must be applied before the result is narrowed.
    PutWord(lying, KB_BYTE_REMOTE_HORIZONTAL, -32768);
    PutWord(lying, KB_BYTE_REMOTE_VERTICAL, -32768);
    PutWord(lying, KB_BYTE_REMOTE_DOWNWARD, 30000);
    const KeyboardBlockReading r = DecodeKeyboardSettingsBlock(lying, 0, kCodes);
    EXPECT_EQ(r.remoteHorizontal, KB_REMOTE_LIMIT_PLUS);
    EXPECT_EQ(r.remoteVertical, KB_REMOTE_LIMIT_MINUS);
    EXPECT_EQ(r.remoteDownward, KB_REMOTE_LIMIT_MINUS);
}

}  // namespace

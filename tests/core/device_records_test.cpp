/*
 * Checks fixed-layout records as raw bytes and as 32-bit words, and the parsers that fill them
 * from JSON. Bytes turns a record into a byte vector, so that layout, padding and stale fields are
 * compared along with the values. The parser tests fill the output with junk beforehand, which
 * shows whether the fields are really written. Wrong, missing or oversized JSON input does not
 * fail the parse: it is reduced to zero or to the low bits, or, for a huge delay, to 0xFFFF.
 */
#include "core/device_records.h"

#include <gtest/gtest.h>
#include <json/reader.h>

#include <cstring>

#include "test_support.h"
#include <vector>

namespace {

// Needs a trivially copyable T. Padding would be copied too, so a gap in a layout shows as extra
// bytes.
template <typename T>
std::vector<uint8_t> Bytes(const T& record) {
    std::vector<uint8_t> out(sizeof(T));
    std::memcpy(out.data(), &record, sizeof(T));
    return out;
}

TEST(DeviceRecords, ByteLayouts) {
    // Two six-byte functions back to back; the 16-bit id goes low byte first, 0x0102 as 02 01.
    const KeyEntry key{{0x0102, 0x10, 0x20, 0x30, 0x40}, {0x0304, 0x70, 1, 2, 3}};
    EXPECT_EQ(Bytes(key), (std::vector<uint8_t>{0x02, 0x01, 0x10, 0x20, 0x30, 0x40, 0x04, 0x03, 0x70, 1, 2, 3}));

    // 800 is 0x0320 and 1600 is 0x0640, stored low byte first; nine bytes in all, with no padding
    // at the end.
    const DpiStage stage{1, 0, 800, 1600, 0xAA, 0xBB, 0xCC};
    EXPECT_EQ(Bytes(stage), (std::vector<uint8_t>{1, 0, 0x20, 0x03, 0x40, 0x06, 0xAA, 0xBB, 0xCC}));

    const MacroEvent event{250, 0x8A, 0x41};
    EXPECT_EQ(Bytes(event), (std::vector<uint8_t>{0xFA, 0x00, 0x8A, 0x41}));

    LedEffectStep step{};
    step.light.mode = 5;
    step.time = 0x01020304;
    step.cycle = -1;
    const auto stepBytes = Bytes(step);
    EXPECT_EQ(stepBytes[0], 5);
    // The light record takes the first 16 bytes, so time starts at offset 16 and cycle at 20.
    EXPECT_EQ((std::vector<uint8_t>(stepBytes.begin() + 16, stepBytes.end())),
              (std::vector<uint8_t>{4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF}));

    const AudioLightInfo audio{2, 10, 11, 12, 20, 21, 22, 1, 0};
    EXPECT_EQ(Bytes(audio), (std::vector<uint8_t>{2, 10, 11, 12, 20, 21, 22, 1, 0}));
}

TEST(DeviceRecords, LightInfoWords) {
    const LightInfo info = LightInfo::FromWords(0x01020304, 0xCCBBAA01, 0x11000000, 0xFFFF0907);
    EXPECT_EQ(info.mode, 4);
    EXPECT_EQ(info.brightness, 3);
    EXPECT_EQ(info.speed, 2);
    EXPECT_EQ(info.direction, 1);
    EXPECT_EQ(info.multiColor, 1);
    EXPECT_EQ(info.red, 0xAA);
    EXPECT_EQ(info.green, 0xBB);
    EXPECT_EQ(info.blue, 0xCC);
    EXPECT_EQ(info.qrlxMode, 0x11);
    EXPECT_EQ(info.customGroup, 7);
    EXPECT_EQ(info.oldMode, 9);
    EXPECT_EQ(info.ToWords(), (std::array<uint32_t, 4>{0x01020304, 0xCCBBAA01, 0x11000000, 0x0907}))
        << "the upper half of word 3 is dropped";
    // The words are the record's bytes read little-endian.
    uint32_t w0;
    // Holds on a little-endian host, where the first byte, mode, is the low byte of word 0.
    std::memcpy(&w0, &info, 4);
    EXPECT_EQ(w0, 0x01020304u);

    const AudioLightInfo audio = AudioLightInfo::FromWords(0x0C0B0A02, 0x01161514, 1);
    EXPECT_EQ(audio.audioMode, 2);
    EXPECT_EQ(audio.bkBlue, 0x0C);
    EXPECT_EQ(audio.fgRed, 0x14);
    EXPECT_EQ(audio.sevenColor, 1);
    // Two words carry the first eight bytes of the nine-byte record; the third argument does not
    // come back from ToWords.
    EXPECT_EQ(audio.ToWords(), (std::array<uint32_t, 2>{0x0C0B0A02, 0x01161514}));
}

TEST(DeviceRecords, KeyFunctionEqualityIgnoresIdAndThirdParameter) {
    const KeyFunction a{1, 0x20, 3, 4, 5};
    EXPECT_TRUE(a.Equals({99, 0x20, 3, 4, 0}));
    EXPECT_FALSE(a.Equals({1, 0x21, 3, 4, 5}));
    EXPECT_FALSE(a.Equals({1, 0x20, 2, 4, 5}));
    EXPECT_FALSE(a.Equals({1, 0x20, 3, 5, 5}));
}

TEST(DeviceRecords, ParseMacroAction) {
    struct Case {
        const char* name;
        const char* json;
        MacroEvent expected;
    };
    // Type keeps its low byte and an Action of exactly "down" adds 0x80, so 10 becomes 0x8A. A
    // delay of 70000 wraps to 70000 - 65536 = 4464, whereas the 20-digit one ends at 0xFFFF.
    const Case cases[] = {
        {"press", R"({"Action":"down","Button":65,"Delay":"250","Type":10})", {250, 0x8A, 65}},
        {"release", R"({"Action":"up","Button":65,"Delay":"0","Type":10})", {0, 0x0A, 65}},
        {"other case is no press", R"({"Action":"Down","Button":1,"Delay":"5","Type":1})", {5, 0x01, 1}},
        {"delay keeps low 16 bits", R"({"Action":"up","Delay":"70000","Type":4})", {4464, 0x04, 0}},
        {"delay as a number", R"({"Delay":250})", {250, 0, 0}},
        {"delay as a real", R"({"Delay":12.75})", {12, 0, 0}},
        {"delay with spaces and tail", R"({"Delay":"  42ms"})", {42, 0, 0}},
        {"negative delay is none", R"({"Delay":"-5"})", {0, 0, 0}},
        {"huge delay saturates", R"({"Delay":"99999999999999999999"})", {0xFFFF, 0, 0}},
        {"no digits", R"({"Delay":"abc"})", {0, 0, 0}},
        {"codes keep low 8 bits", R"({"Button":321,"Type":266})", {0, 0x0A, 0x41}},
        {"wrong types", R"({"Action":1,"Button":"65","Delay":[1],"Type":{"a":1}})", {0, 0, 0}},
        {"not an object", R"([1,2,3])", {0, 0, 0}},
        {"null", "null", {0, 0, 0}},
    };
    for (const auto& c : cases) {
        MacroEvent out{0xDEAD, 0xEE, 0xEE};
        // True even for input that is no object; the zeroed event is the sole sign of it.
        EXPECT_TRUE(ParseMacroAction(ParseJson(c.json), out)) << c.name;
        EXPECT_EQ(Bytes(out), Bytes(c.expected)) << c.name;
    }
}

TEST(DeviceRecords, ParseLedRecords) {
    const Json::Value list = ParseJson(R"([
        null,
        {},
        {"LEDREGMode":3,"LEDBrightness":2,"LEDSpeed":4,"LEDDirection":true,"LEDMultiColor":1,
         "red":255,"green":300,"blue":-1},
        7,
        {"LEDREGMode":"3","LEDDirection":"yes","red":[1]}
    ])");
    // Six slots for five elements: the output's size, not the array's, decides how many are
    // written.
    std::vector<LightListEntry> out(6);
    std::memset(out.data(), 0xEE, out.size() * sizeof(LightListEntry));
    EXPECT_TRUE(ParseLedRecords(list, out));

    const LightListEntry zero{};
    EXPECT_EQ(Bytes(out[0]), Bytes(zero)) << "null: not present, all zero";
    LightListEntry emptyObject{};
    emptyObject.present = 1;
    EXPECT_EQ(Bytes(out[1]), Bytes(emptyObject)) << "empty object: present, all zero";
    LightListEntry full{};
    full.mode = 3;
    full.brightness = 2;
    full.speed = 4;
    full.direction = 1;
    full.multiColor = 1;
    full.red = 255;
    // 300 - 256 = 44; -1 likewise keeps its low byte, 0xFF.
    full.green = 300 & 0xFF;
    full.blue = 0xFF;
    full.present = 1;
    EXPECT_EQ(Bytes(out[2]), Bytes(full));
    EXPECT_EQ(Bytes(out[3]), Bytes(emptyObject)) << "a number is not null: present, no fields";
    EXPECT_EQ(Bytes(out[4]), Bytes(emptyObject)) << "wrong types read as zero";
    EXPECT_EQ(Bytes(out[5]), Bytes(zero)) << "past the end of the array";

    std::vector<LightListEntry> fromObject(2);
    ParseLedRecords(ParseJson(R"({"a":1})"), fromObject);
    EXPECT_EQ(Bytes(fromObject[0]), Bytes(zero)) << "not an array: nothing present";
}

TEST(DeviceRecords, ZeroBytes) {
    uint8_t buffer[170];
    std::memset(buffer, 0x5A, sizeof buffer);
    ZeroBytes(buffer, 100);
    EXPECT_EQ(buffer[99], 0);
    EXPECT_EQ(buffer[100], 0x5A);
    // A null pointer with a length above zero has to return without writing.
    ZeroBytes(nullptr, 10);
}

}  // namespace

/*
 * Builds wire frames in memory, turns them into bytes with Encode, and checks what FrameLength and
 * Decode make of those bytes. Valid frames must come back equal. One valid frame from CopyData is
 * then spoiled in different ways, and Decode must refuse each result with a matching piece of
 * reason text. A last test runs Decode over seed files on disk, where the file name tells which
 * outcome is expected.
 */
#include "platform/winmsg/wire.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/winmsg/messages.h"
#include "tests/support/fixtures_dir.h"

namespace tolv::wire {
namespace {

Frame CopyData() {
    Frame f;
    f.kind = Kind::Send;
    f.target = 0x10002;
    f.sender = 0x10001;
    f.senderPeer = "win-12-0badcafe.sock";
    f.message = WM_COPYDATA;
    f.dwData = 5;
    // The length is given because the data starts with a zero byte: built from the pointer alone,
    // the string would be empty. The 7 counts \0, \1 and the five letters.
    f.data = std::string("\0\1model", 7);
    return f;
}

TEST(Wire, FramesSurviveEncodeAndDecode) {
    Frame post;
    post.kind = Kind::Post;
    post.target = HWND_BROADCAST;
    post.name = "{4695579F-999A-41d4-9FAF-EFFCE93EBF15}";
    post.wParam = 4;
    post.lParam = -55;
    Frame find;
    find.kind = Kind::Find;
    find.hasTitle = true;
    find.title = "WorkTool";
    Frame found;
    found.kind = Kind::Found;
    found.found = {{0x10005, "OSKMainClass", ""}, {0x10006, "Ein Fenster", "Grüße"}};
    Frame result;
    result.kind = Kind::Result;
    result.delivered = true;
    result.result = -1;
    for (const Frame& f : {post, CopyData(), find, found, result}) {
        std::string why;
        const std::string bytes = Encode(f);
        EXPECT_EQ(FrameLength(bytes, &why), bytes.size());
        const auto back = Decode(bytes, &why);
        ASSERT_TRUE(back) << why;
        EXPECT_EQ(*back, f);
    }
}

TEST(Wire, MalformedFramesAreRefusedWithAReason) {
    const std::string good = Encode(CopyData());
    // Changes one byte in a copy of the valid encoding, so a refusal can only come from that byte.
    auto with = [&](size_t at, char c) {
        std::string s = good;
        s[at] = c;
        return s;
    };
    Frame posted = CopyData();
    posted.kind = Kind::Post;  // WM_COPYDATA is only ever sent
    Frame unnamed = CopyData();
    unnamed.message = 0;
    Frame dataOnNamed = CopyData();
    dataOnNamed.message = 0;
    dataOnNamed.name = "Tolv";
    Frame privateNumber = CopyData();
    privateNumber.message = WM_USER + 121;  // in its own program it carries a pointer
    // Data and dwData are emptied so that the message number is the only thing left to refuse.
    privateNumber.data.clear();
    privateNumber.dwData = 0;
    std::string longText = Encode(CopyData());
    // Overwrites four bytes with four, so the frame keeps its total size and passes the size
    // check. Read low byte first, the new length is 0xFFFF, or 65535.
    longText.replace(kHeaderSize + 8, 4, std::string("\xff\xff\x00\x00", 4));  // sender peer length
    struct Case {
        const char* name;
        std::string bytes;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", "header ends early"},
        {"bad magic", with(0, 'X'), "not a message frame"},
        {"bad version", with(4, 9), "unknown frame version"},
        {"bad kind", with(5, 0), "unknown frame kind"},
        {"reserved byte", with(6, 1), "reserved header bytes"},
        {"truncated", good.substr(0, good.size() - 1), "does not match"},
        {"trailing byte", good + "x", "does not match"},
        {"posted copydata", Encode(posted), "neither registered"},
        {"no name", Encode(unnamed), "neither registered"},
        {"data on named message", Encode(dataOnNamed), "carries none"},
        {"private number", Encode(privateNumber), "neither registered"},
        {"text too long", longText, "longer than allowed"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(Decode(c.bytes, &why)) << c.name;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
    }
    std::string huge = good.substr(0, kHeaderSize);
    // The length field now reads 0x7FFFFFFF, low byte first. FrameLength has only the header here,
    // so it must refuse on the announced size alone, and 0 is its answer for that.
    huge.replace(8, 4, std::string("\xff\xff\xff\x7f", 4));
    std::string why;
    EXPECT_EQ(FrameLength(huge, &why), 0u) << "a peer cannot make us buffer 2 GiB";
}

TEST(Wire, SeedFramesDecodeAndGarbageDoesNot) {
    const std::filesystem::path folder = TestFixturesDir() / "winmsg";
    size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        std::string why;
        const bool isGarbage = entry.path().filename() == "garbage.bin";
        EXPECT_EQ(Decode(bytes.str(), &why).has_value(), !isGarbage) << entry.path() << ": " << why;
        ++seen;
    }
    // Without this lower bound an emptied folder would pass, as the loop would check nothing.
    EXPECT_GE(seen, 10u);
}

}  // namespace
}  // namespace tolv::wire

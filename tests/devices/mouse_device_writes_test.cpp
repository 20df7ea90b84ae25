// The mouse page's writers of key layers, macros and shoot patterns against the simulated
// mouse, on the cable and through a receiver: what reaches the device's key layers, macro area
// and shoot area, read back from its memory byte for byte, the macro capacity, hostile files,
// and what a closed channel, a mouse out of reach, a silent or an unplugged mouse leave behind.
#include "devices/mouse/mouse_device_writes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/json_file_store.h"
#include "devices/mouse/packed_event_image.h"
#include "macro/macro_files.h"
#include "panels/key_function.h"
#include "panels/shoot_files.h"
#include "tests/devices/mouse_link_fixture.h"

namespace {

using namespace mouselink;

// WriteMacros takes one identifier per macro from here, so a test can list at most three macros; a
// fourth would read past the array.
constexpr const wchar_t* kGuids[] = {L"2026_01_01_00_00_00_001", L"2026_01_01_00_00_00_002",
                                     L"2026_01_01_00_00_00_003"};

MacroFileEvent Event(bool pressed, int button, int type, uint16_t delay) { return {pressed, button, type, delay}; }

// Builds the form a macro event takes on the device from the form it has in a file. The pressed
// state has no field of its own there: it is a flag bit or-ed into the type, so a release carries
// the bare type.
MacroEvent DeviceEvent(const MacroFileEvent& e) {
    return {e.delay, uint8_t(e.type | (e.pressed ? MACRO_EVENT_PRESSED : 0)), uint8_t(e.button)};
}

// The four-iterator form of std::equal also compares the lengths, so a list that is merely a
// prefix of the other counts as different.
bool SameEvents(const std::vector<MacroEvent>& a, const std::vector<MacroEvent>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const MacroEvent& x, const MacroEvent& y) {
        return x.delay == y.delay && x.kind == y.kind && x.code == y.code;
    });
}

size_t Sent(const std::vector<uint8_t>& commands, uint8_t command) {
    return size_t(std::count(commands.begin(), commands.end(), command));
}

class MouseWritesThreads : public MousePageThreads {
protected:
    // The page's data folder inside the test's own temporary directory. Tests put files here or
    // remove them to decide what the writers find.
    fs::path Folder() const { return data_.Path() / "Tolv" / "mouse"; }
    // "macro.config" listing the macros, and one event file per macro.
    void WriteMacros(const std::vector<std::vector<MacroFileEvent>>& macros) {
        // Starts as a null value and becomes an object with the first macro. A macro's position in
        // the "MacroInfo" array is the number by which key entries and the page's WriteMacros
        // refer to it, so the order of the argument matters.
        Json::Value config;
        for (size_t m = 0; m < macros.size(); ++m) {
            config["MacroInfo"].append(MakeMacroInfoElement({L"macro " + std::to_wstring(m), kGuids[m], 0}));
            // A failed ASSERT here leaves just this helper, not the test that called it. Callers
            // that depend on the files therefore check HasFailure() afterwards.
            ASSERT_TRUE(store_.WriteJsonFileChecked(MacroEventFilePath(tolv::FromFsPath(Folder()) + L"/", kGuids[m]),
                                                    MakeMacroEventFile(kGuids[m], L"m", macros[m])));
        }
        ASSERT_TRUE(store_.WriteJsonFileChecked(tolv::FromFsPath(Folder() / "macro.config"), config));
    }
    void WriteGun(int g, const Json::Value& doc) {
        ASSERT_TRUE(store_.WriteJsonFileChecked(tolv::FromFsPath(Folder() / tolv::WideToUtf8(ShootFileName(g))), doc));
    }
    // Writes the text as it stands, without the JSON store, so that a gun file can hold malformed
    // or oversized content.
    void WriteGunText(int g, const std::string& text) {
        std::ofstream(Folder() / tolv::WideToUtf8(ShootFileName(g)), std::ios::binary) << text;
    }
    // The commands of one batched write of total bytes in chunks, after its information read.
    std::vector<uint8_t> WriteSequence(uint8_t command, uint32_t total, uint32_t chunk) const {
        std::vector<uint8_t> expected;
        // Through a receiver, a reachability query goes before each step: the information read,
        // the begin, the data and the end. It is expected once per step, not once per chunk. On
        // the cable the queries are absent and the rest of the sequence is the same.
        if (Receiver()) Append(expected, HID_CMD_REACHABILITY);
        Append(expected, HID_CMD_READ_INFO, DEVICE_INFO_SIZE, Chunk());
        if (Receiver()) Append(expected, HID_CMD_REACHABILITY);
        Append(expected, HID_CMD_SESSION_BEGIN);
        if (Receiver()) Append(expected, HID_CMD_REACHABILITY);
        Append(expected, command, total, chunk);
        if (Receiver()) Append(expected, HID_CMD_REACHABILITY);
        Append(expected, HID_CMD_SESSION_END);
        return expected;
    }
    // Turns the key's current function into a macro key with the macro's index as first parameter.
    // The identifier is carried over and the default function stays as it was, which is what a key
    // falls back to when its macro does not exist.
    void Assign(std::vector<KeyEntry>& table, size_t key, uint8_t macro) {
        table[key].current = {table[key].current.id, KEYFUNC_MACRO, macro, 0, 0};
    }
    // The mouse records for each write whether a session was open when it arrived. The second
    // check catches a batch that was begun and never ended, which the per-write flags alone would
    // not show.
    void ExpectEveryWriteInsideABatch() {
        for (const auto& w : state_->Writes()) EXPECT_TRUE(w.insideSession);
        EXPECT_FALSE(state_->SessionOpen());
    }
    JsonFileStore store_;
};

TEST_P(MouseWritesThreads, AKeyLayerThreeMacrosAndFourGunsReachTheDeviceByteForByte) {
    Connect();
    ASSERT_FALSE(HasFailure());
    // Macros of two, three and one events, so that swapped macros show up in the sizes too. The
    // delays 300, 0x1234 and 65535 need both bytes of the 16-bit field, so a truncated or swapped
    // delay would be noticed.
    const std::vector<std::vector<MacroFileEvent>> macros = {
        {Event(true, 4, MACRO_EVENT_KEY, 30), Event(false, 4, MACRO_EVENT_KEY, 0)},
        {Event(true, 1, MACRO_EVENT_MOUSE_BUTTON, 300), Event(false, 1, MACRO_EVENT_MOUSE_BUTTON, 0x1234),
         Event(true, 2, MACRO_EVENT_MODIFIER, 7)},
        {Event(false, 9, MACRO_EVENT_MOVE_Y, 65535)},
    };
    WriteMacros(macros);
    ASSERT_FALSE(HasFailure());
    // Keys 2 and 5 play macro 2, key 3 macro 0, key 6 macro 1; key 4 names a macro that is gone.
    std::vector<KeyEntry> table = page_->GetKeyTable();
    // The expected layer below is built from keys 0 to 10, so the table must have at least these
    // eleven entries before it is indexed.
    ASSERT_GE(table.size(), 11u);
    Assign(table, 2, 2);
    Assign(table, 5, 2);
    Assign(table, 3, 0);
    Assign(table, 6, 1);
    Assign(table, 4, 12);
    page_->SetKeyTable(table);
    const std::vector<int> used = page_->CollectUsedMacros();
    // Keys are walked in ascending order: key 2 brings macro 2, key 3 macro 0, key 4 names macro
    // 12, which is not listed and is skipped, key 5 repeats macro 2 and adds nothing, key 6 brings
    // macro 1.
    ASSERT_EQ(used, (std::vector<int>{2, 0, 1}));

    // The macros, as one image in the order of first use.
    state_->ClearRecords();
    messages_.clear();
    // The position in this list becomes the macro's number on the device: macro 2 is stored as 0,
    // macro 0 as 1 and macro 1 as 2. The key layer written afterwards has to use the same
    // numbering.
    ASSERT_EQ(page_->WriteMacros(used), MACROS_WRITTEN);
    std::vector<std::vector<MacroEvent>> want;
    for (const int m : used) {
        auto& entry = want.emplace_back();
        for (const auto& e : macros[size_t(m)]) entry.push_back(DeviceEvent(e));
    }
    const std::vector<uint8_t> image = BuildPackedImage(want);
    // 16 bytes, 2 more per macro, then for each macro 4 bytes and 4 per event. With 1, 3 and 2
    // events that is 16 + 6 + 8 + 16 + 12 = 58. The sum is spelled out so that BuildPackedImage,
    // which also supplies the expected bytes, is checked against something other than itself.
    ASSERT_EQ(image.size(), 16u + 2 * 3 + (4 + 4) + (4 + 12) + (4 + 8));
    EXPECT_EQ(state_->Commands(), WriteSequence(HID_CMD_WRITE_MACROS, uint32_t(image.size()), Chunk()));
    const auto area = state_->Memory(HID_CMD_WRITE_MACROS);
    // The macro area is larger than the image, so just its beginning is compared.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), area.begin()));
    // After the two leading bytes come the image's total length, 58, low byte first, and the
    // number of macros, 3.
    EXPECT_EQ(std::vector<uint8_t>(area.begin(), area.begin() + 6), (std::vector<uint8_t>{0xAA, 0x55, 58, 0, 3, 0}));
    // Decodes the image from the simulated mouse's own memory. The result is optional, hence the
    // ASSERT before it is dereferenced.
    const auto stored = tolv::sim::StoredEventImage(*state_, HID_CMD_WRITE_MACROS);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3u);
    for (size_t k = 0; k < 3; ++k) EXPECT_TRUE(SameEvents((*stored)[k], want[k])) << k;
    ExpectEveryWriteInsideABatch();
    EXPECT_TRUE(messages_.empty()) << "no tip for the macros";

    // The key layer: factory codes, the macro keys renumbered, key 4 back to its default.
    state_->ClearRecords();
    messages_.clear();
    ASSERT_EQ(page_->WriteCurrentKeyMapping(0), 1);
    EXPECT_EQ(state_->Commands(), WriteSequence(HID_CMD_WRITE_KEYS, 11 * 3, Chunk()));
    std::vector<uint8_t> layer = state_->Memory(HID_CMD_WRITE_KEYS);
    // The area holds more than one layer; eleven keys of three bytes each make up the first 33
    // bytes.
    layer.resize(11 * 3);
    // The expectation starts from the factory codes, so a position that no key maps to must still
    // hold its factory value after the write.
    std::vector<uint8_t> expected(page_->GetFactoryKeyBlock().begin(), page_->GetFactoryKeyBlock().begin() + 33);
    // A key's bytes lie at its position in the layer, not at its index, so the map is consulted
    // for each key. Position p occupies the bytes 3p to 3p + 2.
    auto put = [&](int key, uint8_t type, uint8_t p1, uint8_t p2) {
        const int at = page_->GetKeyPositionMap().at(key) * 3;
        expected[size_t(at)] = type, expected[size_t(at) + 1] = p1, expected[size_t(at) + 2] = p2;
    };
    for (int key = 0; key < 11; ++key) {
        const KeyFunction& f = table[size_t(key)].current;
        put(key, f.type, f.param1, f.param2);
    }
    // Overwrites what the loop put there: the profile's macro index gives way to the macro's place
    // in the order of first use. Keys 2 and 5 share macro 2 and so share number 0, while key 3
    // gets 1 and key 6 gets 2.
    put(2, KEYFUNC_MACRO, 0, 0);
    put(5, KEYFUNC_MACRO, 0, 0);
    put(3, KEYFUNC_MACRO, 1, 0);
    put(6, KEYFUNC_MACRO, 2, 0);
    const KeyFunction& back = table[4].defaults;
    put(4, back.type, back.param1, back.param2);
    EXPECT_EQ(layer, expected);
    EXPECT_EQ(page_->GetKeyTable()[4].current.param1, 12) << "the profile keeps what the user chose";
    // Writing the macros posted no message, writing the layer posts exactly one, with 1 in wParam
    // for success.
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].msg, WM_DEVICE_SETTINGS_WRITTEN);
    EXPECT_EQ(messages_[0].wParam, 1u);
    ExpectEveryWriteInsideABatch();
    // Layer 1 lies one table length further.
    ASSERT_EQ(page_->WriteKeyMapping(1, table), 1);
    const auto both = state_->Memory(HID_CMD_WRITE_KEYS);
    EXPECT_EQ(std::vector<uint8_t>(both.begin() + 33, both.begin() + 66), expected);

    // Four guns, each its own pattern.
    std::vector<std::vector<MacroEvent>> guns;
    // Gun g gets 9g + 1 bullets, that is 1, 10, 19 and 28, with values that differ from gun to
    // gun. Patterns stored under the wrong gun would therefore differ in length and in content.
    for (int g = 0; g < SHOOT_GUN_COUNT; ++g) {
        Json::Value doc;
        for (int b = 0; b <= g * 9; ++b) WriteShootBullet(doc, b, {b + g, b % 2 == 0, 2 * b, g % 2 == 1, 60 + g});
        WriteGun(g, doc);
        guns.push_back(*ReadShootEvents(doc));
    }
    state_->ClearRecords();
    ASSERT_EQ(page_->WriteShootData(), 1);
    const std::vector<uint8_t> shoot = BuildPackedImage(guns);
    // The fixed part is 16 + 4 x (2 + 4) = 40 bytes for four guns. Each bullet becomes six events
    // of four bytes, so 58 bullets add 1392 bytes and the image has 1432.
    EXPECT_EQ(shoot.size(), 40u + 4 * 6 * (1 + 10 + 19 + 28));
    EXPECT_EQ(state_->Commands(), WriteSequence(HID_CMD_WRITE_SHOOT, uint32_t(shoot.size()), HID_PAYLOAD_WIRED))
        << "shoot data travels in 56-byte chunks on both links";
    const auto shootArea = state_->Memory(HID_CMD_WRITE_SHOOT);
    EXPECT_TRUE(std::equal(shoot.begin(), shoot.end(), shootArea.begin()));
    const auto storedGuns = tolv::sim::StoredEventImage(*state_, HID_CMD_WRITE_SHOOT);
    ASSERT_TRUE(storedGuns);
    ASSERT_EQ(storedGuns->size(), 4u);
    for (size_t g = 0; g < 4; ++g) EXPECT_TRUE(SameEvents((*storedGuns)[g], guns[g])) << g;
    ExpectEveryWriteInsideABatch();
}

TEST_P(MouseWritesThreads, MissingGunFilesAreGunsWithoutAPattern) {
    Connect();
    ASSERT_FALSE(HasFailure());
    // The binding restored every gun from the defaults; two of them go again.
    Json::Value doc;
    // One bullet, hence the six events expected of guns 0 and 2 below.
    WriteShootBullet(doc, 0, {1, false, 2, false, 3});
    WriteGun(0, doc);
    WriteGun(2, doc);
    fs::remove(Folder() / "ShootData_1.Shoot");
    WriteGunText(3, "{ broken");
    // A removed file and one that is not valid JSON both count as a gun without events. The write
    // still succeeds, and guns 1 and 3 keep their place in the image as empty entries, so guns 2
    // and 3 do not move up.
    ASSERT_EQ(page_->WriteShootData(), 1);
    const auto stored = tolv::sim::StoredEventImage(*state_, HID_CMD_WRITE_SHOOT);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 4u);
    EXPECT_EQ((*stored)[0].size(), 6u);
    EXPECT_EQ((*stored)[1].size(), 0u);
    EXPECT_EQ((*stored)[2].size(), 6u);
    EXPECT_EQ((*stored)[3].size(), 0u);
    const auto area = state_->Memory(HID_CMD_WRITE_SHOOT);
    // The length field, low byte first: two guns of six events give 40 + 48 = 88.
    EXPECT_EQ(area[2] | area[3] << 8, 40 + 4 * 12) << "40 + 4 x the events";
}

INSTANTIATE_TEST_SUITE_P(Links, MouseWritesThreads,
                         testing::Values(PageCase{MouseBlockLayout::A, Link::Wired},
                                         PageCase{MouseBlockLayout::B, Link::Receiver}),
                         CaseName);

using MouseWiredWritesThreads = Fixed<MouseBlockLayout::A, Link::Wired, MouseWritesThreads>;

TEST_F(MouseWiredWritesThreads, MacrosBeyondTheDevicesSlotsAreRefusedBeforeAnythingIsSent) {
    Connect();
    ASSERT_FALSE(HasFailure());
    // A mouse of two slots, 256 bytes.
    const uint8_t slots = 2;
    // Changes the slot count inside the information block the simulated mouse reports. The page
    // reads that block before a write and takes the capacity from it, 128 bytes per slot.
    state_->SetMemory(HID_CMD_READ_INFO, DEVICE_INFO_MACRO_SLOTS, {&slots, 1});
    const auto before = state_->Memory(HID_CMD_WRITE_MACROS);
    // One macro of 61 events: 16 + 2 + 4 + 244 = 266 bytes, ten too many: 3.
    WriteMacros({std::vector<MacroFileEvent>(61, Event(true, 4, MACRO_EVENT_KEY, 1))});
    state_->ClearRecords();
    // A positive result other than MACROS_WRITTEN tells how many events are too many. One macro
    // costs 22 bytes before its events, so 58 events fit (22 + 232 = 254) and 61 are three over.
    EXPECT_EQ(page_->WriteMacros({0}), 3);
    EXPECT_EQ(state_->Commands(), (std::vector<uint8_t>{HID_CMD_READ_INFO})) << "nothing but the information read";
    EXPECT_EQ(state_->Memory(HID_CMD_WRITE_MACROS), before);

    // Two macros of 57 events fill the 256 bytes exactly.
    WriteMacros({std::vector<MacroFileEvent>(30, Event(true, 4, MACRO_EVENT_KEY, 1)),
                 std::vector<MacroFileEvent>(27, Event(false, 5, MACRO_EVENT_KEY, 2))});
    // 16 + 2 x 6 bytes before the events and 57 x 4 for them make 28 + 228 = 256. An image that
    // exactly fills the capacity must still be accepted.
    EXPECT_EQ(page_->WriteMacros({0, 1}), MACROS_WRITTEN);
    const auto stored = tolv::sim::StoredEventImage(*state_, HID_CMD_WRITE_MACROS);
    ASSERT_TRUE(stored);
    // 256 is 0x0100, so the low byte of the length is 0 and the high byte 1. A length kept in a
    // single byte would read as zero here.
    EXPECT_EQ(state_->Memory(HID_CMD_WRITE_MACROS)[2], 0);
    EXPECT_EQ(state_->Memory(HID_CMD_WRITE_MACROS)[3], 1) << "256 bytes";

    // Nothing to write: no macros listed, or no "macro.config".
    state_->ClearRecords();
    EXPECT_EQ(page_->WriteMacros({}), MACROS_WRITTEN);
    fs::remove(Folder() / "macro.config");
    // Without an index, a request for macro 0 counts as done. Not even the information read is
    // sent, as the empty command list below shows.
    EXPECT_EQ(page_->WriteMacros({0}), MACROS_WRITTEN);
    EXPECT_TRUE(state_->Commands().empty());
}

TEST_F(MouseWiredWritesThreads, HostileMacroAndGunFilesNeitherCrashNorReachTheDevice) {
    Connect();
    ASSERT_FALSE(HasFailure());
    fs::create_directories(data_.Path() / "Tolv");
    // An index whose identifier climbs out of the folder, an event file of wrong types.
    Json::Value config;
    config["MacroInfo"][0]["MacroName"] = "escape";
    config["MacroInfo"][0]["Guid"] = "../../x";
    config["MacroInfo"][1]["MacroName"] = 5;
    config["MacroInfo"][1]["Guid"] = tolv::WideToUtf8(kGuids[1]);
    ASSERT_TRUE(store_.WriteJsonFileChecked(tolv::FromFsPath(Folder() / "macro.config"), config));
    std::ofstream(data_.Path() / "Tolv" / "x.mac") << R"({"Events": [{"Action": "down", "Button": 1, "Type": 1}]})";
    std::ofstream(Folder() / (tolv::WideToUtf8(kGuids[1]) + ".mac"))
        << R"({"Events": [{"Action": [1], "Button": "4", "Delay": {"a": 1}, "Type": 10.7}, 17, "up"]})";
    // Index 9 is not in the list, yet the write goes ahead. The image keeps an empty entry for it,
    // since dropping one would shift the numbers of the macros after it.
    ASSERT_EQ(page_->WriteMacros({0, 1, 9}), MACROS_WRITTEN);
    const auto stored = tolv::sim::StoredEventImage(*state_, HID_CMD_WRITE_MACROS);
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->size(), 3u);
    EXPECT_TRUE((*stored)[0].empty()) << "no file outside the folder is read";
    // Wrong types read as zero instead of stopping the write. The array, the string "4" and the
    // object give no press flag, code or delay, and 10.7 is cut to type 10. The entries 17 and
    // "up" are not objects and become all-zero events, so the macro still has three.
    EXPECT_TRUE(SameEvents((*stored)[1], {MacroEvent{0, 10, 0}, MacroEvent{0, 0, 0}, MacroEvent{0, 0, 0}}));
    EXPECT_TRUE((*stored)[2].empty()) << "a macro that is not listed";

    // A gun file of more events than 30 bullets hold: nothing of the four goes out.
    std::string huge = R"({"Events": [)";
    // Thirty bullets of six events are 180, so 181 is the smallest count beyond the limit.
    for (int i = 0; i < 181; ++i) huge += std::string(i ? "," : "") + R"({"Action":"up","Button":1,"Delay":1,"Type":4})";
    WriteGunText(1, huge + "]}");
    state_->ClearRecords();
    const auto before = state_->Memory(HID_CMD_WRITE_SHOOT);
    // Unlike a file that cannot be parsed, one with too many events stops the whole write, because
    // the four guns travel as one image. The log must name the file at fault.
    EXPECT_EQ(page_->WriteShootData(), HID_NOT_SENT);
    EXPECT_EQ(Sent(state_->Commands(), HID_CMD_WRITE_SHOOT), 0u);
    EXPECT_FALSE(state_->SessionOpen());
    EXPECT_EQ(state_->Memory(HID_CMD_WRITE_SHOOT), before);
    std::ifstream log(data_.Path() / "Tolv" / "Corvun.log");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("shoot patterns not written to the mouse: ShootData_1.Shoot"), std::string::npos) << text;
}

// ---- failures: no success, no tip, no batch left open, the device's areas as they were ----

class MouseWriteFailureThreads : public MouseWritesThreads {
protected:
    // Brings the page to a state in which all three writers have something to send, so that a
    // failure afterwards comes from the fault the test sets. The areas are copied before the
    // records are cleared and serve as the reference for ExpectNothingTaken.
    void Ready() {
        Connect();
        ASSERT_TRUE(page_->GetCommandChannel().IsOpened());
        WriteMacros({{Event(true, 4, MACRO_EVENT_KEY, 30)}});
        std::vector<KeyEntry> table = page_->GetKeyTable();
        Assign(table, 2, 0);
        page_->SetKeyTable(table);
        for (const uint8_t c : {HID_CMD_WRITE_KEYS, HID_CMD_WRITE_MACROS, HID_CMD_WRITE_SHOOT}) {
            areas_.push_back(state_->Memory(c));
        }
        state_->ClearRecords();
        messages_.clear();
    }
    struct Results {
        int keys, macros, shoot;
    };
    // The members of a braced list are evaluated from left to right, so the writers run as keys,
    // macros, shoot. They run regardless of each other's result, which lets the tests count three
    // attempts.
    Results WriteAll() { return {page_->WriteCurrentKeyMapping(0), page_->WriteMacros({0}), page_->WriteShootData()}; }
    // For failures that occur before any data is sent. Keys and shoot are just checked for not
    // being 1, since their failure codes can differ; tests that know the exact code check it
    // themselves.
    void ExpectNothingTaken(const Results& r) {
        EXPECT_NE(r.keys, 1);
        EXPECT_EQ(r.macros, MACROS_NOT_SENT);
        EXPECT_NE(r.shoot, 1);
        EXPECT_EQ(Sent(state_->Commands(), HID_CMD_WRITE_KEYS) + Sent(state_->Commands(), HID_CMD_WRITE_MACROS) +
                      Sent(state_->Commands(), HID_CMD_WRITE_SHOOT),
                  0u);
        EXPECT_TRUE(messages_.empty()) << "no tip";
        EXPECT_FALSE(state_->SessionOpen());
        size_t i = 0;
        // Must list the commands in the same order as Ready(), because areas_ is matched by
        // position.
        for (const uint8_t c : {HID_CMD_WRITE_KEYS, HID_CMD_WRITE_MACROS, HID_CMD_WRITE_SHOOT}) {
            EXPECT_EQ(state_->Memory(c), areas_[i++]) << int(c);
        }
    }
    std::vector<std::vector<uint8_t>> areas_;
};

using MouseWiredWriteFailureThreads = Fixed<MouseBlockLayout::A, Link::Wired, MouseWriteFailureThreads>;
using MouseReceiverWriteFailureThreads = Fixed<MouseBlockLayout::B, Link::Receiver, MouseWriteFailureThreads>;

TEST_F(MouseWiredWriteFailureThreads, AKeyLayerBeforeTheKeyTablesWereReadIsRefused) {
    CUsbHidComm& comm = page_->GetCommandChannel();
    // Opens the link directly instead of through Connect(), so the channel is usable while the
    // page has not yet read any key tables. The refusal thus comes from the missing tables, not
    // from a closed channel.
    ASSERT_TRUE(tolv::testsupport::OpenCommandLink(comm, comm.WiredInterface(), *mouse_, LINK_MODE_WIRED));
    const auto keys = state_->Memory(HID_CMD_WRITE_KEYS);
    EXPECT_EQ(page_->WriteCurrentKeyMapping(0), HID_NOT_SENT);
    EXPECT_TRUE(state_->Commands().empty()) << "the device's keys are never replaced by zeros";
    EXPECT_EQ(state_->Memory(HID_CMD_WRITE_KEYS), keys);
    EXPECT_TRUE(messages_.empty());
}

TEST_F(MouseWiredWriteFailureThreads, AClosedChannelSendsNothing) {
    Ready();
    ASSERT_FALSE(HasFailure());
    // Closed after Ready(), so the key table and the files are in place and the closed channel is
    // the sole reason for the refusals.
    Disconnect();
    const Results r = WriteAll();
    EXPECT_EQ(r.keys, HID_NOT_SENT);
    EXPECT_EQ(r.shoot, HID_NOT_SENT);
    ExpectNothingTaken(r);
    EXPECT_TRUE(state_->Commands().empty());
}

TEST_F(MouseReceiverWriteFailureThreads, AMouseOutOfReachTakesNothing) {
    Ready();
    ASSERT_FALSE(HasFailure());
    receiver_->SetReachable(false);
    // Drops the frames recorded while connecting, so that the count below covers just the three
    // writers.
    dongle_->ClearRecords();
    const Results r = WriteAll();
    EXPECT_EQ(r.keys, HID_NOT_SENT);
    EXPECT_EQ(r.shoot, HID_NOT_SENT);
    ExpectNothingTaken(r);
    // Each writer asked the receiver once and sent nothing further.
    const auto frames = tolv::testsupport::SentFrames(*dongle_);
    ASSERT_EQ(frames.size(), 3u);
    for (const CommandFrame& f : frames) EXPECT_EQ(f.Command(), HID_CMD_REACHABILITY);

    // The same page works again as soon as the mouse is back, without reconnecting: the earlier
    // refusals leave no lasting failure state.
    receiver_->SetReachable(true);
    EXPECT_EQ(page_->WriteMacros({0}), MACROS_WRITTEN);
    EXPECT_EQ(page_->WriteCurrentKeyMapping(0), 1);
}

TEST_F(MouseWiredWriteFailureThreads, ASilentMouseGivesNoSuccess) {
    Ready();
    ASSERT_FALSE(HasFailure());
    mouse_->SetFaults({.noAnswer = true});
    const Results r = WriteAll();
    mouse_->SetFaults({});
    EXPECT_EQ(r.keys, HID_NOT_SENT);
    EXPECT_EQ(r.shoot, HID_NOT_SENT);
    ExpectNothingTaken(r);
    EXPECT_EQ(Sent(state_->Commands(), HID_CMD_SESSION_BEGIN), 0u) << "without its information nothing begins";
}

TEST_F(MouseWiredWriteFailureThreads, AWriteTheMouseDoesNotAnswerOrRefusesEndsItsBatch) {
    Ready();
    ASSERT_FALSE(HasFailure());
    struct Case {
        const char* name;
        tolv::sim::CommandFault fault;
    };
    // The first two faults hit the data command itself. The third lets the data through and
    // refuses the command that ends the session, which must count as a failed write as well.
    const Case cases[] = {
        {"silent", {.silent = true}},
        {"refused", {.status = HID_STATUS_ERROR_FF}},
        {"end refused", {.status = HID_STATUS_ERROR_FE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool atEnd = std::string(c.name) == "end refused";
        for (const uint8_t command : {HID_CMD_WRITE_KEYS, HID_CMD_WRITE_MACROS, HID_CMD_WRITE_SHOOT}) {
            // For "end refused" the loop sets the same fault on the same command three times,
            // which has no further effect.
            state_->SetFault(atEnd ? uint8_t(HID_CMD_SESSION_END) : command, c.fault);
        }
        state_->ClearRecords();
        const Results r = WriteAll();
        state_->ClearFaults();
        // The areas are not compared here: when just the end is refused, the data has already
        // reached the mouse. What must hold is that no writer reports success and that no tip is
        // posted.
        EXPECT_NE(r.keys, 1);
        EXPECT_EQ(r.macros, MACROS_NOT_SENT);
        EXPECT_NE(r.shoot, 1);
        EXPECT_TRUE(messages_.empty());
        EXPECT_FALSE(state_->SessionOpen());
        // One end per writer. A writer that gave up right after its failed data command would
        // leave the session open on the device.
        EXPECT_EQ(Sent(state_->Commands(), HID_CMD_SESSION_END), 3u) << "every batch begun is ended";
    }
}

class MouseWriteUnplugThreads : public MouseWiredWriteFailureThreads {
protected:
    bool UnplugWrapper() const override { return true; }
};

TEST_F(MouseWriteUnplugThreads, UnpluggedMidShootWrite) {
    Ready();
    ASSERT_FALSE(HasFailure());
    unplugger_->Arm(2, HID_CMD_WRITE_SHOOT);
    // The batch was already under way, so the result is a write error and not HID_NOT_SENT, which
    // stands for a write that was never begun.
    EXPECT_EQ(page_->WriteShootData(), HID_ERR_WRITE);
    EXPECT_FALSE(mouse_->Plugged());
    EXPECT_FALSE(state_->SessionOpen());
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(page_->WriteMacros({0}), MACROS_NOT_SENT);
    EXPECT_NE(page_->WriteCurrentKeyMapping(0), 1);
    EXPECT_TRUE(messages_.empty());
}

// ---- the layer encoding without a device ----

TEST(KeyLayerImage, MacrosByFirstUseFactoryCodesAndKeysWithoutAPosition) {
    // Three positions of three bytes with distinct codes, so a byte left over from the factory
    // block can be told from one that was written.
    std::array<uint8_t, 9> factory = {0x10, 1, 0, 0x10, 2, 0, 0x10, 4, 0};
    const std::map<int, int> positions = {{0, 2}, {1, KEY_POSITION_NONE}, {2, 0}, {3, 1}};
    std::vector<KeyEntry> table(4);
    table[0].current = {0, KEYFUNC_MACRO, 7, 3, 0};
    table[1].current = {0, KEYFUNC_MACRO, 4, 0, 0};  // no position: neither written nor collected
    table[2].current = {0, KEYFUNC_MACRO_REPEAT, 7, 5, 0};
    table[3].current = {0, KEYFUNC_MACRO, 12, 0, 0};
    table[3].defaults = {0, 0x10, 2, 0, 0};
    // Key 2 lands at position 0, key 3 at 1 and key 0 at 2. Macro 7 is the first one used and
    // becomes number 0 in both of its keys, which keep their second parameters 5 and 3. Macro 12
    // is not below the count of 10, so key 3 is written with its default, 0x10 2 0.
    const KeyLayerImage layer = EncodeKeyLayer(factory, 3, positions, table, 10);
    EXPECT_EQ(layer.usedMacros, (std::vector<int>{7}));
    EXPECT_EQ(std::vector<uint8_t>(layer.block.begin(), layer.block.begin() + 9),
              (std::vector<uint8_t>{0x71, 0, 5, 0x10, 2, 0, 0x70, 0, 3}));
    // The block is larger than the three positions; what lies behind them must be zero.
    EXPECT_TRUE(std::all_of(layer.block.begin() + 9, layer.block.end(), [](uint8_t b) { return b == 0; }));
    // Without macros every macro key gets its default function.
    EXPECT_TRUE(EncodeKeyLayer(factory, 3, positions, table, 0).usedMacros.empty());
}

}  // namespace

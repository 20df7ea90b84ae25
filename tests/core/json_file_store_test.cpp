/*
 * Checks how JSON documents are saved and loaded, how time stamps are made and tested, and how
 * values of unexpected shape are turned into numbers and texts. Tests that touch files work in a
 * temporary folder: raw bytes put there directly are loaded through the store, and saved files are
 * inspected byte by byte, so reader and writer are not judged only by each other. Refusals and
 * failures are proved by the old file's bytes and by Corvun.log in a Tolv subfolder, which the
 * tests that look at the log make first. Stamp tests install a clock that stands still, so the
 * expected stamps are exact.
 */
#include "core/json_file_store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <thread>

#include "core/json_value.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "test_support.h"
#include "tests/support/kill_during.h"

namespace {

// Binary mode keeps CR and zero bytes as they are on disk. A missing file gives an empty string,
// because an unopened stream is at its end at once; the log checks rely on this when nothing was
// logged.
std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is truncated, written and closed by the end of the
// statement, and the next line can already read it. A failed write is not reported.
void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The values are chosen for what a round trip could lose: text outside ASCII with a four-byte
// UTF-8 character, a line feed inside a string, nested objects and an array. 0.25 is exact in
// binary, so comparing the reread document with == is sound.
Json::Value SampleProfile() {
    Json::Value v;
    v["profilename"] = "Профиль \xF0\x9F\x8E\xAE";
    v["LightInfo"]["SelectItem"] = 3;
    v["LightInfo"]["Red"] = 255;
    v["Stages"].append(400);
    v["Stages"].append(1600);
    v["Note"] = "line one\nline two";
    v["Ratio"] = 0.25;
    return v;
}

TEST(JsonFileStore, ReadJsonFileGivesNullForUnusableFiles) {
    TestFolder dir;
    JsonFileStore store;
    WriteBytes(dir.Path() / "empty.json", "");
    WriteBytes(dir.Path() / "brace.json", "{");
    // The explicit length 3 is needed: built from the literal alone, the string would stop at the
    // zero byte and this would be a second empty file.
    WriteBytes(dir.Path() / "zero.json", std::string("\0{}", 3));
    WriteBytes(dir.Path() / "comment.json", "// saved by hand\n{ \"a\" : 1 }\n");
    EXPECT_TRUE(store.ReadJsonFile(dir.Wide("missing.json")).isNull());
    EXPECT_TRUE(store.ReadJsonFile(dir.Wide("empty.json")).isNull());
    EXPECT_TRUE(store.ReadJsonFile(dir.Wide("brace.json")).isNull());
    EXPECT_TRUE(store.ReadJsonFile(dir.Wide("zero.json")).isNull()) << "text ends at the first zero byte";
    const Json::Value commented = store.ReadJsonFile(dir.Wide("comment.json"));
    ASSERT_TRUE(commented.isObject());
    EXPECT_EQ(commented["a"].asInt(), 1);
    EXPECT_TRUE(store.ReadFileText(dir.Wide("missing.json")).empty());
}

TEST(JsonFileStore, ReadTracesTheOpenResult) {
    TestFolder dir;
    JsonFileStore store;
    // The capture must exist before the read, since the trace is written during the call.
    tolv::DebugCapture trace;
    store.ReadFileText(dir.Wide("missing.json"));
    EXPECT_TRUE(trace.Contains(L"readjsonFile 错误吗：：2\n")) << "ENOENT, like ERROR_FILE_NOT_FOUND";
}

TEST(JsonFileStore, WrittenFileIsStyledCrLfTextThatReadsBackEqual) {
    TestFolder dir;
    JsonFileStore store;
    const Json::Value value = SampleProfile();
    EXPECT_EQ(store.WriteJsonFile(dir.Wide("p.Json"), value), 0);
    const std::string bytes = ReadBytes(dir.Path() / "p.Json");
    ASSERT_GE(bytes.size(), 5u);
    // The closing brace is followed by two line ends, so a saved object finishes with an empty
    // line.
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "}\r\n\r\n");
    // The line feed in the sample's Note does not disturb this check: inside a JSON string it is
    // stored as the escape \n, so the raw LF bytes found here are line ends of the layout.
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_EQ(store.ReadJsonFile(dir.Wide("p.Json")), value);

    Json::Value small;
    // Inserted as b, then a, but the expected text has a first: JsonCpp keeps members sorted by
    // name, so the text does not depend on the order of assignment.
    small["b"] = 2;
    small["a"] = 1;
    store.WriteJsonFile(dir.Wide("small.json"), small);
    EXPECT_EQ(ReadBytes(dir.Path() / "small.json"), "{\r\n   \"a\" : 1,\r\n   \"b\" : 2\r\n}\r\n\r\n");
}

TEST(JsonFileStore, WriteAcceptsBackslashPathsAndLeavesNoTemporaryFiles) {
    TestFolder dir;
    std::filesystem::create_directory(dir.Path() / "Model");
    JsonFileStore store;
    store.WriteJsonFile(dir.Wide("Model") + L"\\ProfileList.ini", SampleProfile());
    store.WriteJsonFile(dir.Wide("Model") + L"\\ProfileList.ini", Json::Value("second"));
    EXPECT_EQ(store.ReadJsonFile(dir.Wide("Model/ProfileList.ini")), Json::Value("second"));
    // One entry proves two things: the backslash was taken as a separator, so both saves reached
    // the same file inside Model, and neither save left a temporary beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "Model"), {}), 1);
}

TEST(JsonFileStore, FailedWriteOnFullDiskKeepsOldFileAndLogs) {
    TestFolder dir;
    std::filesystem::create_directory(dir.Path() / "Tolv");
    JsonFileStore store;
    const auto target = dir.Path() / "Tolv" / "profile.Json";
    const std::string old = "{ \"old\" : true }\r\n";
    WriteBytes(target, old);

    // A file-size limit makes writes fail the way a full disk does, even for root.
    Json::Value big;
    big["data"] = std::string(100000, 'x');
    // Going past the file-size limit raises SIGXFSZ, which by default ends the process. With the
    // signal ignored, the write call returns an error instead, and that error is what the store
    // has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it again
    // without privileges. 4096 bytes stop the document of over 100000 bytes but leave room for the
    // short log line, which is written under the same limit.
    tiny.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The result is 0 here as it is after a successful save, so it says nothing about failure. The
    // proof is in the old bytes and the log line below.
    EXPECT_EQ(store.WriteJsonFile(tolv::FromFsPath(target), big), 0);
    // The limit holds for the whole process, so it is lifted before the checks and before other
    // tests write files.
    setrlimit(RLIMIT_FSIZE, &saved);

    EXPECT_EQ(ReadBytes(target), old) << "the old file stays byte for byte";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path() / "Tolv"), {}), 2)
        << "only the old file and the log remain";
    EXPECT_NE(ReadBytes(dir.Path() / "Tolv" / "Corvun.log").find("WriteJsonFile failed"), std::string::npos);
}

TEST(JsonFileStore, FailedWriteInReadOnlyFolderKeepsOldFile) {
    if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TestFolder dir;
    const auto folder = dir.Path() / "ro";
    std::filesystem::create_directory(folder);
    WriteBytes(folder / "a.json", "{}");
    // Without write permission no entry can be created or renamed in the folder. Execute
    // permission has to stay, or the existing file could not even be reached by its path.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    JsonFileStore store;
    EXPECT_EQ(store.WriteJsonFile(tolv::FromFsPath(folder / "a.json"), SampleProfile()), 0);
    // Deleting an entry needs write permission on its folder, so it is given back before the test
    // ends.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadBytes(folder / "a.json"), "{}");
}

TEST(JsonFileStore, TimeStampsAreUniqueAndWellFormed) {
    tolv::ManualClock clock;  // 2024-03-07 09:05:03.007, standing still
    tolv::ScopedClock installed(clock);
    JsonFileStore store;
    // The fields have fixed widths with leading zeros, so comparing two stamps as text gives their
    // order in time. The ASSERT_LT in the loop depends on that.
    const std::wregex format(LR"(\d{4}_\d{2}_\d{2}_\d{2}_\d{2}_\d{2}_\d{3})");
    std::set<std::wstring> seen;
    std::wstring previous;
    for (int i = 0; i < 1000; ++i) {
        const std::wstring id = store.MakeTimeStamp();
        if (i == 0) {
            EXPECT_EQ(id, L"2024_03_07_09_05_03_007");
        }
        ASSERT_TRUE(std::regex_match(id, format)) << id;
        ASSERT_TRUE(seen.insert(id).second) << "repeated " << id;
        ASSERT_LT(previous, id);
        previous = id;
    }
    // The clock never moves in the loop: the first id is 03.007 and 999 more follow, each a
    // millisecond later, so the last is 03.007 + 0.999 s = 04.006.
    EXPECT_EQ(previous, L"2024_03_07_09_05_04_006") << "each extra id takes the next millisecond";
    // 03.007 plus 5000 ms is 08.007, later than the last id given out, so the clock's own time can
    // be used. Had it still been behind 04.006, using it could have repeated an id.
    clock.Advance(5000);
    EXPECT_EQ(store.MakeTimeStamp(), L"2024_03_07_09_05_08_007") << "real time again once it has passed";
}

// Identifiers read from files name files only in the stamp's own form.
TEST(JsonFileStore, OnlyTimeStampFormsNameFiles) {
    // The accepted form is seven groups of digits joined by single underscores; the groups need
    // not have their usual width, as 1_2_3_4_5_6_7 shows. Separators and dots are refused, so a
    // name read from a file cannot lead out of its folder, and an overlong run of digits is
    // refused too.
    const struct {
        const wchar_t* text;
        bool stamp;
    } cases[] = {
        {L"2024_03_07_09_05_03_007", true}, {L"1_2_3_4_5_6_7", true},
        {L"", false}, {L"2024_03_07_09_05_03", false}, {L"2024_03_07_09_05_03_007_1", false},
        {L"../2024_03_07_09_05_03_007", false}, {L"2024_03_07_09_05_03_007/..", false},
        {L"2024__03_07_09_05_03_007", false}, {L"_2024_03_07_09_05_03_007", false},
        {L"2024_03_07_09_05_03_007_", false}, {L"2024_03_07_09_05_03_00x", false},
        {L"2024_03_07_09_05_03_0070000000000000000000000", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsTimeStampName(c.text), c.stamp) << tolv::WideToUtf8(c.text);
}

// Stamps are made by the UI thread and the listening threads alike.
TEST(JsonFileStoreThreads, StampsFromManyThreadsAreUnique) {
    tolv::ManualClock clock;
    tolv::ScopedClock installed(clock);
    // The four lists exist before the first thread starts, so the references the threads hold stay
    // valid. Each thread appends only to its own list, which needs no lock, and the lists are read
    // after the joins.
    std::vector<std::vector<std::wstring>> made(4);
    std::vector<std::thread> threads;
    for (auto& list : made) {
        threads.emplace_back([&list] {
            // Each thread has a store of its own, so the stamps can be unique only if the last one
            // given out is shared between store objects and guarded against concurrent use.
            JsonFileStore store;
            for (int i = 0; i < 250; ++i) list.push_back(store.MakeTimeStamp());
        });
    }
    for (auto& t : threads) t.join();
    std::set<std::wstring> all;
    for (const auto& list : made) all.insert(list.begin(), list.end());
    EXPECT_EQ(all.size(), 1000u);
    // 4 threads times 250 stamps make 1000, and the latest is again 04.006, as with one thread: no
    // millisecond was skipped or given twice.
    EXPECT_EQ(*all.rbegin(), L"2024_03_07_09_05_04_006");
}

TEST(JsonFileStore, WhatIsWrittenReadsBackEqualOrTheWriteFails) {
    TestFolder dir;
    std::filesystem::create_directory(dir.Path() / "Tolv");
    JsonFileStore store;
    const auto path = dir.Wide("doc.json");
    const std::string old = "{ \"old\" : true }\r\n";

    // The loop includes its upper bound, so the number 1 ends up inside kMaxJsonDepth + 1 arrays,
    // one more than is allowed.
    Json::Value deep = 1;
    for (int i = 0; i <= kMaxJsonDepth; ++i) {
        Json::Value outer(Json::arrayValue);
        outer.append(deep);
        deep = outer;
    }
    // Digits and commas alone take 1,400,000 bytes, below the cap of 2,097,152. With a CR and LF
    // on every line each element needs at least 4 bytes, 2,800,000 in all, so only a count that
    // includes the layout refuses this document.
    Json::Value many(Json::arrayValue);  // short values, one per line: the line ends count too
    for (int i = 0; i < 700000; ++i) many.append(0);
    struct Case {
        const char* name;
        Json::Value value;
        const char* why;  // in the log line; null: written
    };
    // The invalid text is refused because reading it back would give U+FFFD in place of the broken
    // byte, a different document from the one passed in. The string just below the cap leaves nine
    // bytes for its two quotes and the closing line ends.
    const Case cases[] = {
        {"text beyond the cap", Json::Value(std::string(kMaxJsonFileBytes, 'x')), "more than the 2097152"},
        {"line ends push it beyond the cap", many, "more than the 2097152"},
        {"nested deeper than a file may be", deep, "nested deeper than 16 levels"},
        {"text that is not UTF-8", Json::Value("caf\xE9"), "different document"},
        {"just below the cap", Json::Value(std::string(kMaxJsonFileBytes - 9, 'x')), nullptr},
        {"unsigned numbers read back as integers", Json::Value(Json::UInt(7)), nullptr},
    };
    for (const auto& c : cases) {
        // Every case starts from the same old file and no log, so neither the kept bytes nor a log
        // line can come from the case before.
        WriteBytes(dir.Path() / "doc.json", old);
        std::filesystem::remove(dir.Path() / "Tolv" / "Corvun.log");
        const bool written = store.WriteJsonFileChecked(path, c.value);
        const std::string log = ReadBytes(dir.Path() / "Tolv" / "Corvun.log");
        if (c.why) {
            EXPECT_FALSE(written) << c.name;
            EXPECT_EQ(ReadBytes(dir.Path() / "doc.json"), old) << c.name;
            EXPECT_NE(log.find("WriteJsonFile refused, the old file is kept"), std::string::npos) << c.name << log;
            EXPECT_NE(log.find(c.why), std::string::npos) << c.name << ": " << log;
        } else {
            ASSERT_TRUE(written) << c.name << log;
            EXPECT_LE(std::filesystem::file_size(dir.Path() / "doc.json"), kMaxJsonFileBytes) << c.name;
            // SameJsonValue is used because == in JsonCpp also compares the number type: 7 stored
            // as unsigned is read back as signed and would count as different.
            EXPECT_TRUE(SameJsonValue(store.ReadJsonFile(path), c.value)) << c.name;
        }
    }
}

// The bound that refuses a write early is never more than the text itself: a document that
// fits is never refused by it.
TEST(JsonFileStore, SizeFoundBeforeAWriteNeverPassesTheText) {
    // The documents vary what makes a size hard to foresee: deep indentation, many empty objects,
    // short arrays, characters that need escapes and empty containers. An estimate that assumed
    // too much layout for one of them would exceed the real text.
    Json::Value stages;
    for (int i = 0; i < 300; ++i) {
        stages["Device"][0]["DPIStages"]["StageDPIs"][i]["StageDPIX"] = 800;
        stages["Device"][0]["KeyList"][i] = Json::Value(Json::objectValue);
    }
    Json::Value shortArrays;
    for (int i = 0; i < 40; ++i) {
        Json::Value row(Json::arrayValue);
        for (int j = 0; j < 24; ++j) row.append(1.1);
        shortArrays[std::to_string(i)].append(row);
    }
    const Json::Value cases[] = {
        stages,
        shortArrays,
        ParseJson(R"({"a":"\u00e9\u4e2d\"\\\n","b":[[],{},[1,2],[{"c":null}]],"d":{"e":{"f":[true,false]}}})"),
        ParseJson(R"([[[[[["deep"]]]]]])"),
    };
    for (const auto& v : cases) {
        EXPECT_LE(LeastJsonFileSize(v), FormatJsonFileText(v).size());
    }
}

// A file that is there but cannot be used reads as null, and the log says why.
TEST(JsonFileStore, RefusedFilesAreLoggedWithTheReason) {
    TestFolder dir;
    std::filesystem::create_directory(dir.Path() / "Tolv");
    JsonFileStore store;
    struct Case {
        const char* name;
        std::string text;
        const char* why;
    };
    // The positions count from different bases. Line and column start at 1: in the third line the
    // bracket follows eight characters, so it is column 9. Offsets start at 0: seven characters
    // precede the zero byte, so it is at 7. The largest text is 1 + (cap - 1) + 1 bytes, one over
    // the cap, while the 400000 brackets are well below it and fail by depth alone.
    const Case cases[] = {
        {"parse error", "{\r\n  \"a\" : 1,\r\n  \"b\" : ]\r\n}", "refused: it parse error at line 3, column 9"},
        {"zero byte", std::string("{ \"a\" :\0 1 }", 12), "holds a zero byte at offset 7"},
        {"zero byte first", std::string("\0{}", 3), "holds a zero byte at offset 0"},
        {"nested too deep", std::string(17, '[') + std::string(17, ']'), "nested deeper than 16 levels"},
        {"nested far too deep", std::string(200000, '[') + std::string(200000, ']'), "nested"},
        {"just too large", "[" + std::string(kMaxJsonFileBytes - 1, ' ') + "]", "is 2097153 bytes, more than the 2097152"},
    };
    for (const auto& c : cases) {
        WriteBytes(dir.Path() / "f.json", c.text);
        std::filesystem::remove(dir.Path() / "Tolv" / "Corvun.log");
        std::string why;
        EXPECT_TRUE(store.ReadJsonFile(dir.Wide("f.json"), &why).isNull()) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
        const std::string log = ReadBytes(dir.Path() / "Tolv" / "Corvun.log");
        EXPECT_NE(log.find("f.json refused: it "), std::string::npos) << c.name << log;
        EXPECT_NE(log.find(c.why), std::string::npos) << c.name << ": " << log;
    }

    // A file of any size is refused by its size, without being read into memory.
    {
        std::ofstream(dir.Path() / "huge.json");
        // Growing an empty file sets its size without writing data, so on file systems with sparse
        // files the 64 GiB, 68719476736 bytes, take almost no disk space.
        std::filesystem::resize_file(dir.Path() / "huge.json", std::uintmax_t(64) << 30);
        std::string why;
        EXPECT_TRUE(store.ReadJsonFile(dir.Wide("huge.json"), &why).isNull());
        EXPECT_NE(why.find("is 68719476736 bytes"), std::string::npos) << why;
    }

    // Missing and empty files are no refusal: nothing is logged.
    std::filesystem::remove(dir.Path() / "Tolv" / "Corvun.log");
    WriteBytes(dir.Path() / "empty.json", "");
    EXPECT_TRUE(store.ReadJsonFile(dir.Wide("empty.json")).isNull());
    EXPECT_TRUE(store.ReadJsonFile(dir.Wide("missing.json")).isNull());
    // The log was removed after the last refusal, so if it exists now, one of the two reads above
    // made it.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "Tolv" / "Corvun.log"));
}

TEST(JsonFileStore, ByteOrderMarkAndBrokenUtf8ReadAsTheWriterStoresThem) {
    TestFolder dir;
    JsonFileStore store;
    WriteBytes(dir.Path() / "bom.json", "\xEF\xBB\xBF{ \"a\" : 1 }");
    EXPECT_EQ(store.ReadJsonFile(dir.Wide("bom.json")), ParseJson(R"({"a":1})"));

    // Broken sequences in values and member names become U+FFFD on reading, so the document
    // read is the one that is written back.
    WriteBytes(dir.Path() / "latin1.json", "{ \"caf\xE9\" : \"na\xEFve \xF4\x90\x80\x80\" }");
    const Json::Value read = store.ReadJsonFile(dir.Wide("latin1.json"));
    // E9 and EF each announce a three-byte sequence that the next character breaks off, so each
    // becomes one U+FFFD. F4 90 80 80 is complete but would mean 0x110000, one past the last
    // Unicode code point, and is replaced as a whole by a single mark.
    EXPECT_EQ(read, ParseJson("{\"caf\xEF\xBF\xBD\" : \"na\xEF\xBF\xBDve \xEF\xBF\xBD\"}"));
    // After the replacement the text is valid UTF-8, so the checked save accepts it, though it
    // refuses the same kind of text with the raw byte.
    ASSERT_TRUE(store.WriteJsonFileChecked(dir.Wide("again.json"), read));
    EXPECT_EQ(store.ReadJsonFile(dir.Wide("again.json")), read);
}

// Counts the entries beside the file whose name starts with the file's own name and ".tmp-".
// Searching backwards from position 0 can match only at the start, and the comparison adds 1 or 0.
size_t TempsOf(const std::filesystem::path& file) {
    size_t n = 0;
    const std::string prefix = file.filename().string() + ".tmp-";
    for (const auto& e : std::filesystem::directory_iterator(file.parent_path())) {
        n += e.path().filename().string().rfind(prefix, 0) == 0;
    }
    return n;
}

// A save killed at any moment leaves the old file or the new one, whole, and at most the
// one temporary file of the killed writer, which the next write removes.
TEST(JsonFileStore, KilledSavesDamageNothingAndLeaveNoPileOfTemporaries) {
    TestFolder dir;
    std::filesystem::create_directory(dir.Path() / "Tolv");
    const auto file = dir.Path() / "Tolv" / "profile.Json";
    Json::Value docs[2];
    for (int d = 0; d < 2; ++d) {
        // The two documents differ in every entry, 0 to 399 against 100000 to 100399, so a file
        // mixed from both equals neither.
        for (int i = 0; i < 400; ++i) docs[d]["Device"][0]["KeyList"][i]["Assignment"] = d * 100000 + i;
    }
    JsonFileStore store;
    // A first whole save is needed: a writer killed before it finishes anything must still leave
    // one of the two documents to find.
    ASSERT_TRUE(store.WriteJsonFileChecked(tolv::FromFsPath(file), docs[1]));
    size_t mostTemps = 0;
    // Odd and even saves alternate between the documents, so successive saves change the content;
    // saving the same one again would be skipped as unchanged and leave nothing to interrupt. The
    // ASSERT checks leave only the lambda they stand in, not the test.
    KillDuringWrites(
        1000, 3000, [&](int i) { store.WriteJsonFileChecked(tolv::FromFsPath(file), docs[i % 2]); },
        [&](int round) {
            const Json::Value now = store.ReadJsonFile(tolv::FromFsPath(file));
            ASSERT_TRUE(now == docs[0] || now == docs[1]) << "round " << round << ": the file is damaged or missing";
            mostTemps = std::max(mostTemps, TempsOf(file));
            ASSERT_LE(mostTemps, 1u) << "round " << round;
        });
    ASSERT_TRUE(store.WriteJsonFileChecked(tolv::FromFsPath(file), docs[0]));
    EXPECT_EQ(TempsOf(file), 0u) << "the last killed writer's temporary is gone too";
}

// Where files cannot be made without a name, leftovers of writers that no longer run are
// removed by the next write; those of running writers are theirs.
TEST(JsonFileStore, WritesRemoveTheTemporariesOfDeadWritersOnly) {
    TestFolder dir;
    const pid_t dead = fork();
    // The child leaves through _exit, so it runs no exit handlers and flushes no buffers copied
    // from the test. The parent must then wait for it, since an ended child that is not yet reaped
    // still counts as an existing process.
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const auto file = dir.Path() / "a.json";
    // A temporary's name holds the file's name, the writer's process id and a number. The three
    // files separate the conditions for removal: right file and ended writer, right file but this
    // running process, and ended writer but another file.
    const auto deadTemp = dir.Path() / ("a.json.tmp-" + std::to_string(dead) + "-7");
    const auto liveTemp = dir.Path() / ("a.json.tmp-" + std::to_string(getpid()) + "-99999");
    const auto otherFile = dir.Path() / ("b.json.tmp-" + std::to_string(dead) + "-1");
    for (const auto& p : {deadTemp, liveTemp, otherFile}) WriteBytes(p, "{");
    JsonFileStore store;
    ASSERT_TRUE(store.WriteJsonFileChecked(tolv::FromFsPath(file), Json::Value(1)));
    EXPECT_FALSE(std::filesystem::exists(deadTemp));
    EXPECT_TRUE(std::filesystem::exists(liveTemp));
    EXPECT_TRUE(std::filesystem::exists(otherFile)) << "another file's temporaries are its own writers' business";
}

// Storing what the file already holds touches nothing (no new file, no flush); any other
// content, also of the same length, replaces it.
TEST(JsonFileStore, AnUnchangedFileIsLeftAsItIs) {
    TestFolder dir;
    const auto file = dir.Path() / "a.json";
    // The inode number tells a replaced file from an untouched one even when the bytes are equal.
    // It is 0 when the file cannot be examined.
    auto inode = [&] {
        struct stat st{};
        return ::stat(file.c_str(), &st) == 0 ? st.st_ino : ino_t{0};
    };
    JsonFileStore store;
    ASSERT_TRUE(store.WriteJsonFileChecked(tolv::FromFsPath(file), Json::Value(12)));
    const ino_t first = inode();
    ASSERT_TRUE(store.WriteJsonFileChecked(tolv::FromFsPath(file), Json::Value(12)));
    EXPECT_EQ(inode(), first) << "the same text is not written again";
    // 34 is as long as 12, so a comparison by size alone would wrongly take the file as unchanged.
    ASSERT_TRUE(store.WriteJsonFileChecked(tolv::FromFsPath(file), Json::Value(34)));
    EXPECT_NE(inode(), first);
    EXPECT_EQ(ReadBytes(file), FormatJsonFileText(Json::Value(34)));
    std::filesystem::remove(file);
    std::filesystem::create_symlink(dir.Path() / "elsewhere.json", file);
    // The link's target already holds exactly the text to be saved. A comparison that followed the
    // link would find nothing to do and leave the link in place.
    WriteBytes(dir.Path() / "elsewhere.json", FormatJsonFileText(Json::Value(34)));
    ASSERT_TRUE(store.WriteJsonFileChecked(tolv::FromFsPath(file), Json::Value(34)));
    EXPECT_FALSE(std::filesystem::is_symlink(file)) << "a link is replaced as before, never looked through";
}

TEST(JsonFileStore, GetFileTitle) {
    // Both kinds of slash end the folder part, also on Linux. Only the last dot after it starts
    // the extension: a.b.c gives a.b, while the dot in dir.v2 belongs to the folder and cuts
    // nothing.
    const std::pair<std::wstring, std::wstring> cases[] = {
        {L"C:\\a\\b\\Macro 1.mac", L"Macro 1"},
        {L"/home/u/export/a.b.c", L"a.b"},
        {L"noext", L"noext"},
        {L"dir.v2\\name", L"name"},
        {L"宏/录制.mac", L"录制"},
    };
    JsonFileStore store;
    for (const auto& [path, title] : cases) EXPECT_EQ(store.GetFileTitle(path), title) << path;
}

// Profile and macro files are outside input: whatever their shape, reading them yields
// zeros and empty texts, never an exception.
TEST(JsonValueReader, HostileShapesGiveZeros) {
    Json::Value big(Json::UInt64(18446744073709551615ull));
    struct Case {
        const char* name;
        Json::Value value;
        int asInt;
        bool asBool;
    };
    Json::Value array(Json::arrayValue);
    array.append(7);
    Json::Value object(Json::objectValue);
    object["x"] = 1;
    // Reals lose their fraction toward zero, so -3.9 gives -3, and numbers beyond the int range
    // stop at its nearest end. Strings are not parsed: "12" gives 0 and false, as arrays and
    // objects do.
    const Case cases[] = {
        {"null", Json::Value(), 0, false},
        {"true", Json::Value(true), 1, true},
        {"false", Json::Value(false), 0, false},
        {"positive real", Json::Value(3.9), 3, true},
        {"negative real", Json::Value(-3.9), -3, true},
        {"huge real", Json::Value(1e300), INT32_MAX, true},
        {"huge negative real", Json::Value(-1e300), INT32_MIN, true},
        {"huge unsigned", big, INT32_MAX, true},
        {"huge signed", Json::Value(Json::Int64(-9000000000ll)), INT32_MIN, true},
        {"numeric string", Json::Value("12"), 0, false},
        {"array", array, 0, false},
        {"object", object, 0, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JsonInt(c.value), c.asInt) << c.name;
        EXPECT_EQ(JsonBool(c.value), c.asBool) << c.name;
        // Asking a JsonCpp value that is neither null nor an object for a member by name is an
        // error in the library, so the readers have to check the type first. For the object row
        // the name is simply absent, with the same result.
        EXPECT_EQ(JsonInt(c.value, "key"), 0) << c.name << ": member of a non-object";
        EXPECT_TRUE(JsonElement(c.value, 5).isNull()) << c.name;
        EXPECT_EQ(JsonString(c.value, "key"), "") << c.name;
    }
    EXPECT_EQ(JsonNumber<uint8_t>(Json::Value(300)), 255) << "clamped to the target's range";
    EXPECT_EQ(JsonNumber<uint16_t>(Json::Value(-1)), 0);
    EXPECT_EQ(JsonNumber<int16_t>(Json::Value(1e9)), 32767);
}

TEST(JsonValueReader, HostileFilesReadWithoutThrowing) {
    TestFolder dir;
    JsonFileStore store;
    WriteBytes(dir.Path() / "deep.json", std::string(200000, '[') + std::string(200000, ']'));
    // This text is valid JSON, so the file itself is accepted and the wrong types are met only
    // when single members are read: an array where an object is expected, a number in quotes and
    // reals far outside the int range.
    WriteBytes(dir.Path() / "wrong.json",
               R"({"LightInfo": [1,2], "Red": "255", "Speed": 1e300, "Light": -1e300, "Fx": {"a": []}})");
    EXPECT_TRUE(store.ReadJsonFile(dir.Wide("deep.json")).isNull()) << "too deep to be a document of ours";
    const Json::Value wrong = store.ReadJsonFile(dir.Wide("wrong.json"));
    ASSERT_TRUE(wrong.isObject());
    EXPECT_EQ(JsonInt(wrong["LightInfo"], "SelectItem"), 0);
    EXPECT_EQ(JsonInt(wrong, "Red"), 0);
    EXPECT_EQ(JsonInt(wrong, "Speed"), INT32_MAX);
    EXPECT_EQ(JsonInt(wrong, "Light"), INT32_MIN);
    EXPECT_EQ(JsonInt(wrong, "Fx"), 0);
}

}  // namespace

#include "core/json_file_store.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

#include "core/json_value.h"
#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "test_support.h"

namespace {

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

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
    EXPECT_EQ(bytes.substr(bytes.size() - 5), "}\r\n\r\n");
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n') {
            ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << "bare LF at " << i;
        }
    }
    EXPECT_EQ(store.ReadJsonFile(dir.Wide("p.Json")), value);

    Json::Value small;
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
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tiny = saved;
    tiny.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    EXPECT_EQ(store.WriteJsonFile(tolv::FromFsPath(target), big), 0);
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
    std::filesystem::permissions(folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    JsonFileStore store;
    EXPECT_EQ(store.WriteJsonFile(tolv::FromFsPath(folder / "a.json"), SampleProfile()), 0);
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_EQ(ReadBytes(folder / "a.json"), "{}");
}

TEST(JsonFileStore, TimeStampsAreUniqueAndWellFormed) {
    tolv::ManualClock clock;  // 2024-03-07 09:05:03.007, standing still
    tolv::ScopedClock installed(clock);
    JsonFileStore store;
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
    EXPECT_EQ(previous, L"2024_03_07_09_05_04_006") << "each extra id takes the next millisecond";
    clock.Advance(5000);
    EXPECT_EQ(store.MakeTimeStamp(), L"2024_03_07_09_05_08_007") << "real time again once it has passed";
}

TEST(JsonFileStore, GetFileTitle) {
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

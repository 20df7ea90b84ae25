/*
 * Checks a registry with Windows' calls and error codes that keeps its values in a JSON file, from
 * single calls down to the bytes on disk. Each registry test gets its own settings folder through
 * an environment variable, which helper processes see as well, so several processes and threads
 * can work on one store. Values of the start-up key take another path: they become desktop entries
 * in an autostart folder and leave the JSON file alone. The fault hook and the debug capture let
 * tests force failures and read reports, and a fault hook has to be cleared before the variables
 * it refers to are gone. The last tests use the functions for commands and entries directly, on
 * text alone.
 */
#include "platform/registry/registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/base/debug_out.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"
#include "platform/registry/autostart_entry.h"
#include "tests/support/kill_during.h"
#include "tests/support/peer_process.h"
#include "tests/support/scoped_env.h"
#include "tests/support/fixtures_dir.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;

// The two keys lead to different stores: this one to the JSON registry file, the start-up key
// below to the autostart folder.
constexpr const wchar_t* kTolvKey = L"SOFTWARE\\Tolv";
constexpr const wchar_t* kRunKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Opened in binary so that contents compare byte for byte. A file that cannot be opened gives an
// empty string, not an error.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RegistryTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so each starts in a fresh folder with
    // no registry file, and no test can see another's values.
    ScopedEnvFolder config{"TOLV_CONFIG_HOME"};
};

TEST_F(RegistryTest, ValuesSurviveARestartOfTheProcess) {
    // Written by one process that has ended, read by another.
    PeerProcess writer({"registry-write", "SOFTWARE\\Tolv", "Value", "3"});
    // After "done" and the wait the writer has ended, so only the file can have carried its values
    // over to this process.
    EXPECT_EQ(writer.ReadLine(), "done");
    ASSERT_EQ(writer.Wait(), 0);
    RegKey key;
    // Written as SOFTWARE\Tolv and Value0, read as software\tolv and value0: neither key paths nor
    // value names depend on case.
    ASSERT_EQ(RegKey::Open(L"software\\tolv", RegAccess::Read, key), kErrorSuccess);
    for (uint32_t i = 0; i < 3; ++i) {
        // 99 is none of the expected 0 to 2, so a query that reported success without storing
        // anything would be caught.
        uint32_t v = 99;
        EXPECT_EQ(key.QueryDword(L"value" + std::to_wstring(i), v), kErrorSuccess);
        EXPECT_EQ(v, i);
    }

    RegKey mine;
    ASSERT_EQ(RegKey::Create(kTolvKey, mine), kErrorSuccess);
    ASSERT_EQ(mine.SetDword(L"LANGUAGE", 520), kErrorSuccess);
    // Flushed while mine stays open: the reader must see the value although the process that wrote
    // it is still running with the key in hand.
    ASSERT_EQ(mine.Flush(), kErrorSuccess);
    PeerProcess reader({"registry-read", "SOFTWARE\\Tolv", "LANGUAGE"});
    EXPECT_EQ(reader.ReadLine(), "value 520");
    // The 2 is Windows' code for a file not found, the same answer a missing key gives.
    PeerProcess absent({"registry-read", "SOFTWARE\\Tolv", "TolvReturn"});
    EXPECT_EQ(absent.ReadLine(), "absent 2");
}

// Three helper processes and this one each write 40 values into the same key at once. Every write
// has to keep what the others have just added; one that started from a stale copy of the file
// would drop some of the 160 values checked at the end.
TEST_F(RegistryTest, ConcurrentWritersInOtherProcessesLoseNothing) {
    constexpr int kEach = 40;
    std::vector<std::unique_ptr<PeerProcess>> writers;
    for (const char* prefix : {"A", "B", "C"}) {
        writers.push_back(std::make_unique<PeerProcess>(
            std::vector<std::string>{"registry-write", "SOFTWARE\\Tolv", prefix, std::to_string(kEach)}));
    }
    RegKey key;
    ASSERT_EQ(RegKey::Create(kTolvKey, key), kErrorSuccess);
    for (int i = 0; i < kEach; ++i) ASSERT_EQ(key.SetDword(L"Mine" + std::to_wstring(i), i), kErrorSuccess);
    // Wait for each writer to exit before checking, or a value not yet written would look like a
    // lost one.
    for (auto& w : writers) {
        EXPECT_EQ(w->ReadLine(), "done");
        EXPECT_EQ(w->Wait(), 0);
    }
    for (const wchar_t* prefix : {L"A", L"B", L"C", L"Mine"}) {
        for (int i = 0; i < kEach; ++i) {
            uint32_t v = 0;
            EXPECT_EQ(key.QueryDword(prefix + std::to_wstring(i), v), kErrorSuccess) << prefix << i;
            EXPECT_EQ(v, static_cast<uint32_t>(i));
        }
    }
}

TEST_F(RegistryTest, CallsAnswerWindowsCodes) {
    RegKey key;
    EXPECT_EQ(RegKey::Open(kTolvKey, RegAccess::Read, key), kErrorFileNotFound) << "no key yet";
    EXPECT_FALSE(key.IsOpen());
    uint32_t dword = 0;
    // An Open that failed leaves the key closed, and calls on a closed key answer with a code of
    // their own, different from that of a missing value.
    EXPECT_EQ(key.QueryDword(L"LANGUAGE", dword), kErrorInvalidHandle);

    RegKey rw;
    ASSERT_EQ(RegKey::Create(kTolvKey, rw), kErrorSuccess);
    EXPECT_EQ(rw.QueryDword(L"LANGUAGE", dword), kErrorFileNotFound);
    ASSERT_EQ(rw.SetString(L"Name", L"Ковёр 中文"), kErrorSuccess);
    // The largest dword, which would come back wrong if it passed through a signed 32-bit number
    // on the way to the file.
    ASSERT_EQ(rw.SetDword(L"TolvWnd", 0xFFFFFFFFu), kErrorSuccess);
    EXPECT_EQ(rw.QueryDword(L"tolvwnd", dword), kErrorSuccess);
    EXPECT_EQ(dword, 0xFFFFFFFFu);
    // A value of the wrong type is told apart from a missing one, so a caller can see that the
    // name is taken.
    EXPECT_EQ(rw.QueryDword(L"Name", dword), kErrorUnsupportedType);

    std::wstring text = L"untouched";
    // The limit counts the closing null: five letters, a space and two ideographs make 8
    // characters, so 9 is the least that fits. On failure the output string must stay as it was.
    EXPECT_EQ(rw.QueryString(L"Name", text, 8), kErrorMoreData) << "8 characters, null included, is too small";
    EXPECT_EQ(text, L"untouched");
    EXPECT_EQ(rw.QueryString(L"Name", text, 9), kErrorSuccess);
    EXPECT_EQ(text, L"Ковёр 中文");

    ASSERT_EQ(RegKey::Open(L"Software\\Tolv", RegAccess::Read, key), kErrorSuccess);
    // Nobody created this key by itself; it exists because a key below it does. The same RegKey
    // object is opened again here while already open.
    EXPECT_EQ(RegKey::Open(L"Software", RegAccess::Read, key), kErrorSuccess) << "a key above one that exists";
    EXPECT_EQ(RegKey::Open(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolv", RegAccess::Read, key),
              kErrorFileNotFound);
    ASSERT_EQ(RegKey::Open(kTolvKey, RegAccess::Read, key), kErrorSuccess);
    // The right to write belongs to the opened handle and not to the key: rw, open on the same
    // key, deletes the value just below.
    EXPECT_EQ(key.SetDword(L"LANGUAGE", 1), kErrorAccessDenied) << "opened for reading";
    EXPECT_EQ(key.DeleteValue(L"Name"), kErrorAccessDenied);

    EXPECT_EQ(rw.DeleteValue(L"NAME"), kErrorSuccess);
    EXPECT_EQ(rw.DeleteValue(L"Name"), kErrorFileNotFound);
    EXPECT_EQ(rw.QueryString(L"Name", text), kErrorFileNotFound);
}

TEST_F(RegistryTest, InjectedFailuresComeBackAsTheirCodesAndChangeNothing) {
    RegKey key;
    ASSERT_EQ(RegKey::Create(kTolvKey, key), kErrorSuccess);
    ASSERT_EQ(key.SetDword(L"LANGUAGE", 520), kErrorSuccess);
    // The operation to fail, the code to inject, and a call which performs that operation.
    struct Case {
        RegOp op;
        uint32_t code;
        std::function<uint32_t()> call;
    };
    RegKey opened;
    uint32_t dword = 0;
    std::wstring text;
    // The codes are chosen so that they can only come from the hook. LANGUAGE exists, for example,
    // so QueryDword would never answer kErrorFileNotFound by itself.
    const Case cases[] = {
        {RegOp::Open, kErrorAccessDenied, [&] { return RegKey::Open(kTolvKey, RegAccess::Read, opened); }},
        {RegOp::Create, kErrorAccessDenied, [&] { return RegKey::Create(L"SOFTWARE\\Other", opened); }},
        {RegOp::Query, kErrorMoreData, [&] { return key.QueryString(L"LANGUAGE", text); }},
        {RegOp::Query, kErrorFileNotFound, [&] { return key.QueryDword(L"LANGUAGE", dword); }},
        {RegOp::Set, kErrorAccessDenied, [&] { return key.SetDword(L"LANGUAGE", 1); }},
        {RegOp::Delete, kErrorAccessDenied, [&] { return key.DeleteValue(L"LANGUAGE"); }},
        {RegOp::Flush, kErrorAccessDenied, [&] { return key.Flush(); }},
    };
    for (const Case& c : cases) {
        int calls = 0;
        // Asked before the operation does its work: kErrorSuccess lets the call go on, and another
        // code ends it with that code as its result.
        SetRegistryFaultHook([&](RegOp op, std::wstring_view path, std::wstring_view) -> uint32_t {
            ++calls;
            return op == c.op && !path.empty() ? c.code : kErrorSuccess;
        });
        EXPECT_EQ(c.call(), c.code) << static_cast<int>(c.op);
        // One registry call asks the hook exactly once. The counting hook further down relies on
        // this to hit a chosen call.
        EXPECT_EQ(calls, 1);
        // Cleared in every round because the hook refers to c and calls, which end with the
        // iteration.
        SetRegistryFaultHook(nullptr);
    }
    EXPECT_FALSE(opened.IsOpen());
    // With the hook off, the key whose creation was refused must not be there.
    EXPECT_EQ(RegKey::Open(L"SOFTWARE\\Other", RegAccess::Read, opened), kErrorFileNotFound);
    EXPECT_EQ(key.QueryDword(L"LANGUAGE", dword), kErrorSuccess);
    EXPECT_EQ(dword, 520u) << "the failed set and delete left the value alone";

    // Only the second call fails: faults can be aimed at one step of a sequence.
    int n = 0;
    // The counter gives A number 1, B number 2 and C number 3, so only B gets 5, Windows' code for
    // access denied, and only B is missing afterwards.
    SetRegistryFaultHook([&](RegOp, std::wstring_view, std::wstring_view) -> uint32_t { return ++n == 2 ? 5 : 0; });
    EXPECT_EQ(key.SetDword(L"A", 1), kErrorSuccess);
    EXPECT_EQ(key.SetDword(L"B", 2), kErrorAccessDenied);
    EXPECT_EQ(key.SetDword(L"C", 3), kErrorSuccess);
    SetRegistryFaultHook(nullptr);
    EXPECT_EQ(key.QueryDword(L"B", dword), kErrorFileNotFound);
}

TEST_F(RegistryTest, DamagedFileIsReportedAndKeptAsideOnTheNextWrite) {
    // Must exist before the Open below, which is where the damage is reported.
    DebugCapture debug;
    const fs::path file = RegistryFilePath();
    fs::create_directories(file.parent_path());
    // Stops in the middle of a quoted name, as a file cut short would, so it is not valid JSON.
    const std::string damaged = "{\"format\": \"tolv-registry\", \"version\": 1, \"keys\": {\"SOFTWARE\\\\Tolv\": {\"LANGUAGE\": {\"dw";
    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // Open reads it.
    std::ofstream(file) << damaged;

    RegKey key;
    EXPECT_EQ(RegKey::Open(kTolvKey, RegAccess::Read, key), kErrorRegistryCorrupt);
    EXPECT_TRUE(debug.Contains(L"is damaged"));
    EXPECT_EQ(ReadText(file), damaged) << "reading never changes the file";

    // Open refuses a damaged file, but Create followed by a write goes on: the damaged file is set
    // aside under a new name and a fresh one takes its place.
    ASSERT_EQ(RegKey::Create(kTolvKey, key), kErrorSuccess);
    ASSERT_EQ(key.SetDword(L"LANGUAGE", 7), kErrorSuccess);
    uint32_t v = 0;
    EXPECT_EQ(key.QueryDword(L"LANGUAGE", v), kErrorSuccess);
    EXPECT_EQ(v, 7u);
    std::vector<fs::path> kept;
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        // rfind from position 0 can match only at the very start, so this tests for a prefix.
        if (e.path().filename().string().rfind("registry.json.damaged-", 0) == 0) kept.push_back(e.path());
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(ReadText(kept[0]), damaged) << "the user's damaged file is kept whole";
}

// One bad value, written by hand or by another program, costs only itself.
TEST_F(RegistryTest, OneBadValueIsLeftOutAndTheOthersStay) {
    const fs::path file = RegistryFilePath();
    fs::create_directories(file.parent_path());
    // Each entry breaks one rule: below zero, 2^32 and so one past the largest dword, a fraction,
    // a number written as text, an unknown type, two types at once, and no table at all.
    const char* bad[] = {
        R"({"dword": -1})",
        R"({"dword": 4294967296})",
        R"({"dword": 1.5})",
        R"({"dword": "520"})",
        R"({"qword": 1})",
        R"({"dword": 1, "string": "x"})",
        R"(7)",
    };
    for (const char* value : bad) {
        DebugCapture debug;
        // Opening the stream truncates the file, so each round starts without the values of the
        // last. SOFTWARE\Other holds a 5 where a table belongs, which tests a bad key next to the
        // bad value.
        std::ofstream(file) << R"({"format": "tolv-registry", "version": 1, "keys": {"SOFTWARE\\Tolv": {"LANGUAGE": )"
                            << value << R"(, "TolvDeviceIndex": {"dword": 3}}, "SOFTWARE\\Other": 5}})";
        RegKey key;
        ASSERT_EQ(RegKey::Open(kTolvKey, RegAccess::ReadWrite, key), kErrorSuccess) << value << ": not damaged";
        uint32_t v = 0;
        EXPECT_EQ(key.QueryDword(L"TolvDeviceIndex", v), kErrorSuccess) << value;
        EXPECT_EQ(v, 3u) << value;
        EXPECT_EQ(key.QueryDword(L"LANGUAGE", v), kErrorFileNotFound) << value;
        EXPECT_TRUE(debug.Contains(L"value \"LANGUAGE\" of key \"SOFTWARE\\Tolv\" is neither a dword nor a string; it is left out")) << value;
        EXPECT_TRUE(debug.Contains(L"key \"SOFTWARE\\Other\" is not a table of values")) << value;

        // This write rewrites a file that was only partly usable, so it has to carry over the good
        // values that were read instead of starting empty.
        ASSERT_EQ(key.SetDword(L"TolvReturn", 1), kErrorSuccess) << value;
        EXPECT_EQ(key.QueryDword(L"TolvDeviceIndex", v), kErrorSuccess) << value << ": kept by the next write";
        EXPECT_EQ(v, 3u);
        for (const auto& e : fs::directory_iterator(file.parent_path())) {
            EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << value;
        }
    }
}

// A program killed while it writes a value leaves the registry file whole, with the old
// value or the new, and at most its one temporary file, which the next write removes.
TEST_F(RegistryTest, KilledWritersDamageNothingAndLeaveNoPileOfTemporaries) {
    {
        RegKey key;
        ASSERT_EQ(RegKey::Create(kTolvKey, key), kErrorSuccess);
        ASSERT_EQ(key.SetDword(L"LANGUAGE", 520), kErrorSuccess);
    }
    // Counts the temporary files beside the registry file. Each comparison yields a bool, which
    // adds 0 or 1.
    const auto temps = [] {
        size_t n = 0;
        for (const auto& e : fs::directory_iterator(RegistryFilePath().parent_path())) {
            n += e.path().filename().string().rfind("registry.json.tmp-", 0) == 0;
        }
        return n;
    };
    // A long value makes each write of the file take longer, so a kill is more likely to land in
    // the middle of one.
    const std::wstring padding(2000, L'x');
    KillDuringWrites(
        1000, 3000,
        [&](int i) {
            RegKey key;
            if (RegKey::Create(kTolvKey, key) != kErrorSuccess) return;
            // Alternates between Padding0 and Padding1, so the file stays about the same size
            // however many writes a round manages.
            key.SetString(L"Padding" + std::to_wstring(i % 2), padding);
            key.SetDword(L"TolvDeviceIndex", static_cast<uint32_t>(i));
        },
        [&](int round) {
            RegKey key;
            ASSERT_EQ(RegKey::Open(kTolvKey, RegAccess::Read, key), kErrorSuccess) << "round " << round;
            uint32_t language = 0;
            // The killed writers never touch LANGUAGE, so if it is missing or changed, one of
            // their interrupted writes harmed the file as a whole.
            ASSERT_EQ(key.QueryDword(L"LANGUAGE", language), kErrorSuccess) << "round " << round << ": damaged or lost";
            EXPECT_EQ(language, 520u);
            ASSERT_LE(temps(), 1u) << "round " << round;
        });
    RegKey key;
    ASSERT_EQ(RegKey::Create(kTolvKey, key), kErrorSuccess);
    ASSERT_EQ(key.SetDword(L"TolvReturn", 1), kErrorSuccess);
    EXPECT_EQ(temps(), 0u);
    // A default iterator marks the end, so being unequal to it means the folder has at least one
    // entry and the loop below does check something.
    EXPECT_TRUE(fs::directory_iterator(RegistryFilePath().parent_path()) != fs::directory_iterator());
    for (const auto& e : fs::directory_iterator(RegistryFilePath().parent_path())) {
        EXPECT_EQ(e.path().filename().string().find(".damaged-"), std::string::npos) << e.path();
    }
}

// Nesting deeper than the parser's limit makes the parser throw: still a damaged file.
TEST_F(RegistryTest, DeeplyNestedFileIsDamagedNotACrash) {
    fs::create_directories(RegistryFilePath().parent_path());
    fs::copy_file(TestFixturesDir() / "registry" / "deeply-nested.json", RegistryFilePath());
    RegKey key;
    EXPECT_EQ(RegKey::Open(kTolvKey, RegAccess::Read, key), kErrorRegistryCorrupt);
}

TEST_F(RegistryTest, RunValueIsTheAutostartEntryWithTheExactCommand) {
    // The program path holds a space, as installed programs' paths often do.
    const fs::path program = config.Path() / "Tolv Suite" / "corvun";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "";
    // The command is the bare path without quotes, although it holds a space. The entry must still
    // name it as a single quoted argument.
    const std::wstring command = Utf8ToWide(program.string());
    const fs::path entry = config.Path() / "autostart" / "Tolv.desktop";

    RegKey run;
    ASSERT_EQ(RegKey::Open(kRunKey, RegAccess::ReadWrite, run), kErrorSuccess) << "the start-up key always exists";
    std::wstring text;
    EXPECT_EQ(run.QueryString(L"Tolv", text), kErrorFileNotFound);
    EXPECT_EQ(run.DeleteValue(L"Tolv"), kErrorFileNotFound) << "switching off when already off fails";

    ASSERT_EQ(run.SetString(L"Tolv", command), kErrorSuccess);
    ASSERT_TRUE(fs::exists(entry));
    const std::string body = ReadText(entry);
    EXPECT_NE(body.find("[Desktop Entry]\nType=Application\n"), std::string::npos) << body;
    // The line breaks at both ends pin a whole line, so neither a longer command nor another key
    // ending in Exec could match.
    EXPECT_NE(body.find("\nExec=\"" + program.string() + "\"\n"), std::string::npos) << body;
    ASSERT_EQ(run.QueryString(L"Tolv", text, 260), kErrorSuccess);
    // Reading gives back the text that was set, without the quotes the Exec line puts around it.
    EXPECT_EQ(text, command);
    EXPECT_FALSE(fs::exists(RegistryFilePath())) << "start-up values live only in the entry";

    ASSERT_EQ(run.DeleteValue(L"Tolv"), kErrorSuccess);
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(run.QueryString(L"Tolv", text), kErrorFileNotFound);
    // The value's name becomes the entry's file name, as Tolv became Tolv.desktop, so a name with
    // a path in it would land outside the autostart folder and is refused.
    EXPECT_EQ(run.SetString(L"../escape", command), kErrorInvalidParameter);
}

// Adds nothing to the fixture but a suite name of its own, by which the threaded test can be
// selected.
class RegistryThreads : public RegistryTest {};

// Two threads of one process that switch start-up on at once each get their own temporary
// file, so neither finds the other's renamed away or half written.
TEST_F(RegistryThreads, TwoThreadsWritingTheAutostartEntryBothSucceed) {
    const fs::path folder = config.Path() / "autostart";
    const std::wstring commands[] = {L"/opt/tolv/corvun --first", L"/opt/tolv/corvun --second"};
    // One counter for each thread, so no lock is needed; they are read only after both joins.
    uint32_t failures[2] = {0, 0};
    std::vector<std::thread> writers;
    for (int w = 0; w < 2; ++w) {
        // w is captured by value because the loop goes on changing it while the thread runs.
        writers.emplace_back([&, w] {
            RegKey run;
            if (RegKey::Open(kRunKey, RegAccess::ReadWrite, run) != kErrorSuccess) {
                ++failures[w];
                return;
            }
            for (int i = 0; i < 100; ++i) {
                if (run.SetString(L"Tolv", commands[w]) != kErrorSuccess) ++failures[w];
            }
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures[0], 0u);
    EXPECT_EQ(failures[1], 0u);
    RegKey run;
    ASSERT_EQ(RegKey::Open(kRunKey, RegAccess::Read, run), kErrorSuccess);
    std::wstring text;
    ASSERT_EQ(run.QueryString(L"Tolv", text), kErrorSuccess);
    // Either thread may write last, so both commands are right, but the text must be one of them
    // whole and never a mixture.
    EXPECT_TRUE(text == commands[0] || text == commands[1]) << WideToUtf8(text);
    // Counts the folder's entries; the empty braces stand for the end iterator. The one left is
    // the entry itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), 1) << "no temporary file is left";
}

TEST_F(RegistryTest, ReadsTheValuesTheProgramsKeep) {
    fs::create_directories(RegistryFilePath().parent_path());
    // This file comes from the fixtures and not from the code under test, so a change of format
    // that the code could still write and read back by itself would show up here.
    fs::copy_file(TestFixturesDir() / "registry" / "registry.json", RegistryFilePath());
    RegKey key;
    ASSERT_EQ(RegKey::Open(kTolvKey, RegAccess::Read, key), kErrorSuccess);
    uint32_t v = 0;
    EXPECT_EQ(key.QueryDword(L"LANGUAGE", v), kErrorSuccess);
    EXPECT_EQ(v, 520u);
    EXPECT_EQ(key.QueryDword(L"TolvWnd", v), kErrorSuccess);
    EXPECT_EQ(v, 65538u);
    RegKey uninstall;
    ASSERT_EQ(RegKey::Open(L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tolv", RegAccess::Read, uninstall),
              kErrorSuccess);
    std::wstring version;
    EXPECT_EQ(uninstall.QueryString(L"DisplayVersion", version, 260), kErrorSuccess);
    EXPECT_EQ(version, L"1.0.155");
}

TEST(AutostartEntry, CommandsBecomeExecLinesThatStartTheSameArguments) {
    struct Case {
        const char* command;
        std::vector<std::string> argv;
    };
    // The commands cover quoted spaces, an escaped quote, the signs with a special meaning in an
    // Exec line (percent, dollar, backquote and backslash), and blanks around the arguments.
    const Case cases[] = {
        {"/usr/bin/corvun", {"/usr/bin/corvun"}},
        {"\"/opt/My Apps/corvun\" --min", {"/opt/My Apps/corvun", "--min"}},
        {"/usr/bin/corvun \"a b\" c\\\"d", {"/usr/bin/corvun", "a b", "c\"d"}},
        {"/usr/bin/corvun 100% $HOME `x` back\\slash", {"/usr/bin/corvun", "100%", "$HOME", "`x`", "back\\slash"}},
        {"  /no/such/program  arg ", {"/no/such/program", "arg"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry::SplitCommandLine(c.command), c.argv) << c.command;
        const std::string body = registry::BuildDesktopEntry(L"Tolv", Utf8ToWide(c.command));
        const auto read = registry::ReadDesktopEntryCommand(body);
        ASSERT_TRUE(read) << c.command;
        // Exactly means blanks too: the last command keeps its outer and doubled spaces here,
        // although its argument list drops them.
        EXPECT_EQ(*read, Utf8ToWide(c.command)) << "read back exactly";
        // The Exec line alone, as the desktop reads it, gives the same arguments.
        std::string exec;
        std::istringstream lines(body);
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("Exec=", 0) == 0) exec = line.substr(5);
        }
        std::string unescaped;
        for (size_t i = 0; i < exec.size(); ++i) {
            // An Exec value is escaped twice, once as a string of the entry file and once as a
            // quoted argument. This undoes the first layer by turning each pair of backslashes
            // into one; SplitExec then undoes the second.
            if (exec[i] == '\\' && i + 1 < exec.size() && exec[i + 1] == '\\') ++i;
            unescaped.push_back(exec[i]);
        }
        EXPECT_EQ(registry::SplitExec(unescaped), c.argv) << c.command << " -> " << exec;
    }
}

// An entry written by another program gives its Exec text as the command. Hidden=true means
// deleted to a desktop, so it reads as no entry, as do a missing [Desktop Entry] group and a quote
// that is never closed.
TEST(AutostartEntry, ForeignOrHiddenEntriesReadAsTheirExecOrNothing) {
    EXPECT_EQ(registry::ReadDesktopEntryCommand("[Desktop Entry]\nExec=\"/opt/a b/x\" -q\n"), L"\"/opt/a b/x\" -q");
    EXPECT_EQ(registry::ReadDesktopEntryCommand("[Desktop Entry]\nExec=/x\nHidden=true\n"), std::nullopt);
    EXPECT_EQ(registry::ReadDesktopEntryCommand("[Other]\nExec=/x\n"), std::nullopt);
    EXPECT_EQ(registry::ReadDesktopEntryCommand("[Desktop Entry]\nExec=\"/unclosed\n"), std::nullopt);
    EXPECT_EQ(registry::ReadDesktopEntryCommand(""), std::nullopt);
}

}  // namespace
}  // namespace tolv

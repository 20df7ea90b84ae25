// Runtime folder, single-instance lock and program start.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>

#include "platform/base/instance_lock.h"
#include "platform/base/process_start.h"
#include "platform/base/runtime_folder.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"
#include "tests/support/peer_process.h"
#include "tests/support/scoped_env.h"

namespace tolv {
namespace {

namespace fs = std::filesystem;

// Parent folders are made on demand. The temporary stream closes at the end of its statement, so
// the permissions, replaced as a whole by 0700, go to a finished file; the execute bit is what
// makes it count as a program.
void MakeExecutable(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/false\n";
    fs::permissions(path, fs::perms::owner_all);
}

TEST(RuntimeFolder, IsCreatedPrivateAndRefusesLinks) {
    ScopedEnvFolder base("TOLV_TEST_UNUSED");
    const fs::path dir = base.Path() / "rt";
    ScopedEnv runtime("TOLV_RUNTIME_DIR", dir.c_str());
    ASSERT_EQ(RuntimeFolder(), dir);
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);

    // Adding 0070 and 0004 turns 0700 into 0774; the next call has to accept the folder and
    // tighten it back to 0700.
    fs::permissions(dir, fs::perms::group_all | fs::perms::others_read, fs::perm_options::add);
    ASSERT_EQ(RuntimeFolder(), dir);
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all) << "opened up, made private again";

    // A link planted in place of the folder is never followed.
    const fs::path link = base.Path() / "planted";
    // The link leads to the folder just accepted, so being a link is the sole reason left to
    // refuse it.
    fs::create_directory_symlink(dir, link);
    runtime.Set(link.c_str());
    std::string why;
    EXPECT_FALSE(RuntimeFolder(&why));
    EXPECT_NE(why.find("not a usable folder"), std::string::npos) << why;

    runtime.Set(nullptr);
    ScopedEnv xdg("XDG_RUNTIME_DIR", base.Path().c_str());
    EXPECT_EQ(RuntimeFolder(), base.Path() / "tolv");
}

TEST(RuntimeFolder, RefusesAFolderOfAnotherUser) {
    if (::getuid() != 0) GTEST_SKIP() << "only root can give a folder to another user";
    ScopedEnvFolder base("TOLV_TEST_UNUSED");
    const fs::path dir = base.Path() / "theirs";
    fs::create_directory(dir);
    ASSERT_EQ(::chown(dir.c_str(), 65534, 65534), 0);
    // Mode 0700 is what the folder check wants, which leaves the owner as the one reason to
    // refuse.
    fs::permissions(dir, fs::perms::owner_all);
    ScopedEnv runtime("TOLV_RUNTIME_DIR", dir.c_str());
    std::string why;
    EXPECT_FALSE(RuntimeFolder(&why));
    EXPECT_NE(why.find("belongs to user 65534"), std::string::npos) << why;
    InstanceLock lock(L"Tolv");
    EXPECT_FALSE(lock.Held());
}

// Other bytes of the UTF-8 form become % and two hex digits: '.' is %2E, '/' is %2F, and ü, two
// bytes, is %C3%BC. With no slash left, the name stays a single entry in its folder.
TEST(InstanceLock, NamesBecomeSafeFileNames) {
    EXPECT_EQ(EncodeLockName(L"Tolv"), "Tolv");
    EXPECT_EQ(EncodeLockName(L"../x y"), "%2E%2E%2Fx%20y");
    EXPECT_EQ(EncodeLockName(L"Grüße"), "Gr%C3%BC%C3%9Fe");
}

class InstanceLockTest : public ::testing::Test {
protected:
    ScopedEnvFolder runtime{"TOLV_RUNTIME_DIR"};
};

TEST_F(InstanceLockTest, SecondHolderInTheSameProcessLearnsItExists) {
    InstanceLock first(L"Tolv");
    ASSERT_TRUE(first.Held()) << first.Error();
    EXPECT_EQ(first.Status(), kErrorSuccess);
    // first is still in scope. The lock has to conflict even within one process, which POSIX fcntl
    // record locks, owned by the process, would not do.
    InstanceLock second(L"Tolv");
    EXPECT_FALSE(second.Held());
    EXPECT_TRUE(second.AlreadyExists());
    EXPECT_EQ(second.Status(), kErrorAlreadyExists);
    InstanceLock other(L"Other");
    EXPECT_TRUE(other.Held());
}

TEST_F(InstanceLockTest, SecondProcessSeesTheLockAndAKilledHolderReleasesIt) {
    {
        PeerProcess holder({"lock", "Tolv"});
        // The line arrives once the peer has the lock, so the attempt below cannot come too early.
        ASSERT_EQ(holder.ReadLine(), "held");
        InstanceLock mine(L"Tolv");
        EXPECT_TRUE(mine.AlreadyExists());
        holder.Kill();
        EXPECT_EQ(holder.Wait(), 128 + SIGKILL);
    }
    InstanceLock next(L"Tolv");
    ASSERT_TRUE(next.Held()) << "a crashed holder never blocks the next start: " << next.Error();
    PeerProcess second({"lock", "Tolv"});
    EXPECT_EQ(second.ReadLine(), "exists");
    EXPECT_EQ(second.Wait(), 0);
}

TEST_F(InstanceLockTest, UnusableRuntimeFolderIsAnError) {
    // Overrides the fixture's folder until the test ends. No folder can be made in /proc, even by
    // root. A caller must be able to tell this failure from a running instance, hence
    // AlreadyExists stays false.
    ScopedEnv runtime("TOLV_RUNTIME_DIR", "/proc/no-such-place");
    InstanceLock lock(L"Tolv");
    EXPECT_FALSE(lock.Held());
    EXPECT_FALSE(lock.AlreadyExists());
    EXPECT_NE(lock.Error().find("runtime folder"), std::string::npos) << lock.Error();
}

// Records what would be started.
class StartTest : public ::testing::Test {
protected:
    StartTest() {
        // PATH becomes the bin folder and one relative entry, so programs installed on the machine
        // cannot affect a result.
        path_.Set((bin.Path().string() + ":relative-dir").c_str());
        SetStartRecorder([this](const StartCommand& c) {
            started.push_back(c);
            return kErrorSuccess;
        });
    }
    ~StartTest() override {
        // The recorder captures this, so it must go before the fixture does.
        SetStartRecorder(nullptr);
    }
    ScopedEnvFolder program{"TOLV_PROGRAM_DIR"};
    ScopedEnvFolder bin{"TOLV_TEST_BIN"};
    std::vector<StartCommand> started;

    ScopedEnv path_{"PATH", std::getenv("PATH")};
};

TEST_F(StartTest, TargetsMapToProgramsOrFailWithTheirCode) {
    MakeExecutable(program.Path() / "halvane");
    MakeExecutable(program.Path() / "DefaultData" / "Finch-Kite-3395");
    MakeExecutable(program.Path() / "tool.sh");
    MakeExecutable(bin.Path() / "gnome-control-center");
    const std::string p = program.Path().string(), b = bin.Path().string();
    struct Case {
        const char* name;
        std::wstring file;
        std::vector<std::wstring> args;
        uint32_t status;
        std::vector<std::string> argv;
    };
    // argv[0] is a full path for programs of the program folder and a bare name for those found on
    // PATH. Halvane.exe loses both its Windows folder and its capital, giving halvane at the top
    // of the program folder, whereas Finch-Kite-3395.exe keeps DefaultData. The argument "$HOME;|"
    // comes out unchanged. onboard does not exist yet, so osk.exe has no program to map to.
    const Case cases[] = {
        {"suite program from the program folder", L"C:\\Program Files\\Tolv\\DefaultData\\Halvane.exe", {}, kErrorSuccess, {p + "/halvane"}},
        {"same name without .exe", Utf8ToWide(p) + L"\\DefaultData\\Finch-Kite-3395.exe", {}, kErrorSuccess, {p + "/DefaultData/Finch-Kite-3395"}},
        {"relative to the program folder, arguments kept", L"tool.sh", {L"a b", L"$HOME;|"}, kErrorSuccess, {p + "/tool.sh", "a b", "$HOME;|"}},
        {"mouse control panel", L"rundll32.exe", {L"shell32.dll,Control_RunDLL", L"main.cpl", L"@0"}, kErrorSuccess, {"gnome-control-center", "mouse"}},
        {"keyboard control panel", L"C:\\Windows\\System32\\rundll32.exe", {L"shell32.dll,Control_RunDLL", L"main.cpl", L"@1"}, kErrorSuccess, {"gnome-control-center", "keyboard"}},
        {"other applet", L"rundll32.exe", {L"shell32.dll,Control_RunDLL", L"desk.cpl"}, kErrorNoAssociation, {}},
        {"no on-screen keyboard installed", L"C:\\Windows\\System32\\osk.exe", {}, kErrorNoAssociation, {}},
        {"missing upgrade program", L"DefaultData\\Halvane_D.exe", {}, kErrorFileNotFound, {}},
        {"empty name", L"", {}, kErrorFileNotFound, {}},
    };
    for (const Case& c : cases) {
        started.clear();
        EXPECT_EQ(StartProgram(c.file, c.args), c.status) << c.name;
        if (c.status != kErrorSuccess) {
            EXPECT_TRUE(started.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(started.size(), 1u) << c.name;
        EXPECT_EQ(started[0].argv, c.argv) << c.name;
        if (c.argv.front().front() != '/') {
            EXPECT_EQ(started[0].program, fs::path(b) / c.argv.front()) << c.name << ": found on PATH";
        }
    }
    // Adding onboard turns the osk.exe case that failed above into a success, so an earlier failed
    // lookup must not be remembered.
    MakeExecutable(bin.Path() / "onboard");
    started.clear();
    EXPECT_EQ(StartProgram(L"osk.exe"), kErrorSuccess);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].argv, std::vector<std::string>{"onboard"});
}

// Relative PATH entries name folders of wherever the program happens to be started: they are
// never searched, even when they come first and hold the program.
TEST_F(StartTest, RelativePathEntriesAreNeverSearched) {
    ScopedEnvFolder here{"TOLV_TEST_CWD"};
    MakeExecutable(here.Path() / "onboard");
    MakeExecutable(here.Path() / "rel" / "onboard");
    MakeExecutable(bin.Path() / "onboard");
    // "rel", "." and the empty entry between the two colons, which POSIX reads as the current
    // folder, lead to the two copies under here. Only the last entry is absolute.
    path_.Set(("rel:.::" + bin.Path().string()).c_str());
    const fs::path before = fs::current_path();
    fs::current_path(here.Path());
    const uint32_t status = StartProgram(L"osk.exe");
    // The working folder belongs to the whole process, so it is put back before an assertion can
    // leave the test.
    fs::current_path(before);
    ASSERT_EQ(status, kErrorSuccess);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, bin.Path() / "onboard");
}

TEST_F(StartTest, RealStartPassesArgumentsWithoutAShellAndReportsFailures) {
    SetStartRecorder(nullptr);
    const fs::path fifo = program.Path() / "args";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The first two arguments tell the peer what to do and where to write; the other three must
    // come back one per line, untouched by splitting or expansion.
    const std::vector<std::wstring> args = {L"write-args", Utf8ToWide(fifo.string()), L"two words", L"$(id);`x`|*", L"Ünï"};
    ASSERT_EQ(StartProgram(Utf8ToWide(TOLV_TEST_PEER), args), kErrorSuccess);
    std::ifstream in(fifo);  // opens once the program has opened its end: no waiting by the clock
    std::stringstream got;
    got << in.rdbuf();
    EXPECT_EQ(got.str(), "two words\n$(id);`x`|*\nÜnï\n");

    std::ofstream(program.Path() / "plain.txt") << "text";
    EXPECT_EQ(StartProgram(L"plain.txt"), kErrorAccessDenied) << "not executable";
    const fs::path junk = program.Path() / "junk.bin";
    // The length is 1 + 11 = 12 bytes. The literal is split because \x7fE would take the E as a
    // further hex digit. The file has the ELF mark but no valid header, and gets execute
    // permission, so the failure is about the format and not about access.
    std::ofstream(junk) << std::string("\x7f" "ELF garbage", 12);
    fs::permissions(junk, fs::perms::owner_all);
    EXPECT_EQ(StartProgram(L"junk.bin"), kErrorBadExeFormat);
}

TEST(PrivateRunFolder, IsPrivateGoesWithItsRunAndClearsFoldersOfEndedRuns) {
    ScopedEnvFolder runtime("TOLV_RUNTIME_DIR");
    // A process that has ended, for the folders a killed run left behind.
    const pid_t gone = ::fork();
    // _exit leaves the child at once, without running the exit handlers and stream flushing it
    // inherited from the test program.
    if (gone == 0) ::_exit(0);
    // A negative pid means fork failed. The wait that follows matters too: an unreaped child still
    // holds its pid and could pass for a living process.
    ASSERT_GT(gone, 0);
    ::waitpid(gone, nullptr, 0);
    // Names are made of prefix, pid and suffix. Each of the other three has one thing that must
    // save it where abandoned has none: a .kept file, a living pid, another prefix.
    const fs::path abandoned = runtime.Path() / ("kestrup-" + std::to_string(gone) + "-abcdef");
    const fs::path kept = runtime.Path() / ("kestrup-" + std::to_string(gone) + "-kept01");
    const fs::path living = runtime.Path() / ("kestrup-" + std::to_string(::getpid()) + "-ghijkl");
    const fs::path other = runtime.Path() / ("halvane-" + std::to_string(gone) + "-abcdef");
    for (const fs::path& p : {abandoned, kept, living, other}) fs::create_directories(p / "inner");
    std::ofstream(kept / ".kept").flush();

    fs::path made;
    {
        PrivateRunFolder folder("kestrup");
        made = folder.Path();
        ASSERT_FALSE(made.empty());
        EXPECT_EQ(made.parent_path(), runtime.Path());
        EXPECT_EQ(made.filename().string().rfind("kestrup-" + std::to_string(::getpid()) + "-", 0), 0u) << made;
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
        std::ofstream(made / "file").flush();
    }
    EXPECT_FALSE(fs::exists(made)) << "removed with its run";
    EXPECT_FALSE(fs::exists(abandoned)) << "its process is gone";
    EXPECT_TRUE(fs::exists(kept)) << "kept for a program that reads it";
    EXPECT_TRUE(fs::exists(living));
    EXPECT_TRUE(fs::exists(other)) << "another prefix";
    {
        PrivateRunFolder folder("kestrup");
        made = folder.Path();
        // Keep leaves a .kept file, the same mark that spared the folder above, so this one
        // outlives its scope.
        folder.Keep();
    }
    EXPECT_TRUE(fs::exists(made / ".kept"));
}

}  // namespace
}  // namespace tolv

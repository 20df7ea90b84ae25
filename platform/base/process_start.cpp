/*
 * Turns a file name plus arguments into a running process in two stages. ResolveStart maps the
 * request to a StartCommand, first through the table of desktop equivalents and then through files
 * on disk, and starts nothing itself. StartProgram passes that command either to the installed
 * recorder or to SpawnDetached, which forks twice and learns through a pipe whether the exec
 * worked. The recorder is the only state that changes between calls, and a mutex guards it.
 */
#include "platform/base/process_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/base/win_error.h"

namespace tolv {
namespace {

// Guards g_recorder for both the swap in SetStartRecorder and the copy in StartProgram; it is not
// held while a recorder runs.
std::mutex g_recorderMutex;
StartRecorder g_recorder;

// The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes of
// 0x80 and above would be where char is signed.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// System tools the programs start, and the desktop programs that do the same job.
struct DesktopEquivalent {
    const char* file;       // lower-case file name as the programs give it
    const char* arguments;  // lower-case arguments joined by spaces; null matches any
    std::vector<std::vector<const char*>> candidates;
};

// Rows are tried from the top and the first match decides. The rundll32.exe row with null
// arguments must therefore stay below the two specific ones; above them it would catch their
// requests and, having no candidates, answer kErrorNoAssociation.
const std::vector<DesktopEquivalent>& DesktopEquivalents() {
    static const std::vector<DesktopEquivalent> table = {
        {"osk.exe", nullptr, {{"onboard"}, {"florence"}, {"matchbox-keyboard"}}},
        {"rundll32.exe", "shell32.dll,control_rundll main.cpl @0",
         {{"gnome-control-center", "mouse"}, {"systemsettings", "kcm_mouse"},
          {"xfce4-mouse-settings"}}},
        {"rundll32.exe", "shell32.dll,control_rundll main.cpl @1",
         {{"gnome-control-center", "keyboard"}, {"systemsettings", "kcm_keyboard"},
          {"xfce4-keyboard-settings"}}},
        {"rundll32.exe", nullptr, {}},
    };
    return table;
}

// The programs of this suite, started from the program folder.
constexpr const char* kSuitePrograms[] = {"corvun", "halvane", "kestrup"};

bool IsExecutableFile(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// Returns the first match in PATH order, or none when PATH is unset. Entries that are empty or
// relative are skipped, so the result does not depend on the working directory.
std::optional<std::filesystem::path> FindOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty() || dir.front() != '/') continue;  // never the current folder
        const auto candidate = std::filesystem::path(dir) / name;
        if (IsExecutableFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::vector<std::string> ToUtf8(const std::vector<std::wstring>& args) {
    std::vector<std::string> out;
    for (const auto& a : args) out.push_back(WideToUtf8(a));
    return out;
}

}  // namespace

std::wstring GetSystemFolder() { return L"C:\\Windows\\System32\\"; }

uint32_t ResolveStart(std::wstring_view file, const std::vector<std::wstring>& args,
                      StartCommand& command) {
    // An empty name has to stop here: joined to the program folder below, it would name the folder
    // itself.
    if (file.empty()) return kErrorFileNotFound;
    std::filesystem::path path = ToFsPath(file);
    // Only the last path component is compared, in lower case, so "C:\Windows\System32\OSK.EXE"
    // and "osk.exe" select the same row.
    const std::string base = Lower(path.filename().string());
    const std::vector<std::string> utf8Args = ToUtf8(args);

    // The lower-case joined text serves only to match table rows. The started program gets
    // utf8Args, with its letter case and argument boundaries intact.
    std::string joined;
    for (const auto& a : utf8Args) {
        if (!joined.empty()) joined += ' ';
        joined += Lower(a);
    }
    for (const auto& row : DesktopEquivalents()) {
        if (base != row.file || (row.arguments && joined != row.arguments)) continue;
        for (const auto& candidate : row.candidates) {
            if (auto program = FindOnPath(candidate.front())) {
                command.program = *program;
                // The candidate's own words replace the caller's arguments: a request for main.cpl
                // @0 may run gnome-control-center with the single argument "mouse".
                command.argv.assign(candidate.begin(), candidate.end());
                return kErrorSuccess;
            }
        }
        // A matched row ends the search even when none of its candidates is installed, so a system
        // tool name never falls through to the file lookup below.
        return kErrorNoAssociation;
    }

    // Relative names are taken from the program folder, not from the current folder of the
    // process.
    if (path.is_relative()) path = ProgramFolder() / path;
    // The order is the priority: the exact name, then the name without .exe, then the suite's
    // program. For "tools/Halvane.exe" the tries are <program folder>/tools/Halvane.exe, <program
    // folder>/tools/Halvane and <program folder>/halvane.
    std::vector<std::filesystem::path> tries = {path};
    if (Lower(path.extension().string()) == ".exe") {
        auto stem = path;
        stem.replace_extension();
        tries.push_back(stem);
        const std::string name = Lower(stem.filename().string());
        for (const char* suite : kSuitePrograms) {
            if (name == suite) tries.push_back(ProgramFolder() / suite);
        }
    }
    for (const auto& candidate : tries) {
        std::error_code ec;
        // The error_code overload makes a missing or unreachable candidate a plain "no" instead of
        // an exception. Execute permission is not tested here; a file without it shows up as an
        // exec failure in SpawnDetached.
        if (!std::filesystem::is_regular_file(candidate, ec)) continue;
        command.program = candidate;
        command.argv = {candidate.string()};
        command.argv.insert(command.argv.end(), utf8Args.begin(), utf8Args.end());
        return kErrorSuccess;
    }
    return kErrorFileNotFound;
}

uint32_t SpawnDetached(const StartCommand& command) {
    if (command.argv.empty()) return kErrorInvalidParameter;
    // Everything the children need is prepared before fork: after it only calls that are
    // safe in a child of a threaded process are made.
    std::vector<char*> argv;
    // The pointers borrow the strings of command.argv, which must stay unchanged until the fork
    // has copied the address space. execv wants a null-terminated array of non-const pointers but
    // does not write through them.
    for (const auto& a : command.argv) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string program = command.program.string();

    int report[2];
    // Close-on-exec is what makes success visible: a successful execv closes the program's copy of
    // the write end, and the parent then reads end of file.
    if (::pipe2(report, O_CLOEXEC) != 0) return ErrnoToWinError(errno);
    const pid_t middle = ::fork();
    if (middle < 0) {
        // errno is saved first because the close calls may overwrite it.
        const int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        return ErrnoToWinError(err);
    }
    if (middle == 0) {
        // The middle process starts the program and leaves at once, so the program is
        // adopted by init and never becomes a zombie of ours.
        ::close(report[0]);
        ::setsid();
        // Forking again after setsid leaves the program in the new session without being its
        // leader, so it cannot acquire a controlling terminal by opening one.
        const pid_t child = ::fork();
        if (child == 0) {
            ::execv(program.c_str(), argv.data());
            const int err = errno;
            (void)!::write(report[1], &err, sizeof err);
            ::_exit(127);
        }
        if (child < 0) {
            // A failed second fork travels through the same pipe as a failed exec, so the parent
            // needs only one way of reading errors.
            const int err = errno;
            (void)!::write(report[1], &err, sizeof err);
        }
        ::_exit(0);
    }
    ::close(report[1]);
    // Reaps the middle process, which exits without waiting for the program. Its exit status is
    // not used; the outcome comes from the pipe.
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    // The pipe closes on a successful exec; otherwise it carries the errno of the failure.
    int err = 0;
    ssize_t got;
    while ((got = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    // End of file gives got == 0 and means the exec succeeded. A full int is an errno: ENOENT, for
    // example, comes back as kErrorFileNotFound (2).
    return got == static_cast<ssize_t>(sizeof err) ? ErrnoToWinError(err) : kErrorSuccess;
}

uint32_t StartProgram(std::wstring_view file, const std::vector<std::wstring>& args) {
    StartCommand command;
    if (const uint32_t status = ResolveStart(file, args, command); status != kErrorSuccess) {
        return status;
    }
    // The recorder is copied under the lock and called outside it, so it may itself call
    // SetStartRecorder without deadlocking. A recorder being replaced on another thread can still
    // receive a call that copied it earlier.
    StartRecorder recorder;
    {
        std::lock_guard lock(g_recorderMutex);
        recorder = g_recorder;
    }
    if (recorder) return recorder(command);
    return SpawnDetached(command);
}

// Returns the previous recorder so that a caller can put it back afterwards.
StartRecorder SetStartRecorder(StartRecorder recorder) {
    std::lock_guard lock(g_recorderMutex);
    StartRecorder previous = std::move(g_recorder);
    g_recorder = std::move(recorder);
    return previous;
}

}  // namespace tolv

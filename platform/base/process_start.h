#pragma once
// Starting another program by file name without waiting for it, as "open" does for the
// programs. Arguments travel as an argument vector, never through a shell.
//   - a file that exists is started as it is;
//   - "X.exe" that does not exist starts "X" from the same folder, or the suite's own
//     program of that name from the program folder;
//   - system tools that the programs name (the on-screen keyboard, the mouse and keyboard
//     control panels) start their desktop equivalent when one is installed.
// Tests can install a recorder that receives what would have been started.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tolv {

struct StartCommand {
    std::filesystem::path program;  // what is executed
    std::vector<std::string> argv;  // argv[0] is the program as given to it
};

// The system tools' folder as the programs name it, ending in a separator. Its tools are known
// by name and start their desktop equivalents; a file of that name elsewhere (in the program
// folder, say) is never taken for one.
std::wstring GetSystemFolder();

// Works out what a request starts: kErrorSuccess and the command, or kErrorFileNotFound
// (nothing of that name), kErrorNoAssociation (a system tool with no desktop equivalent).
uint32_t ResolveStart(std::wstring_view file, const std::vector<std::wstring>& args,
                      StartCommand& command);

// Starts the program and returns at once: kErrorSuccess, or the code of what went wrong
// (kErrorFileNotFound, kErrorAccessDenied, kErrorBadExeFormat, ...).
uint32_t StartProgram(std::wstring_view file, const std::vector<std::wstring>& args = {});

// Replaces the starter: while a recorder is installed StartProgram hands it the resolved
// command instead of starting it and returns its result. Empty restores real starts.
using StartRecorder = std::function<uint32_t(const StartCommand&)>;
StartRecorder SetStartRecorder(StartRecorder recorder);

// Runs a command for real in a process of its own (detached, never waited for).
uint32_t SpawnDetached(const StartCommand& command);

}  // namespace tolv

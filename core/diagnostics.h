#pragma once
// The debugger trace, the log file and the user data folder.
#include <cstdint>
#include <string>
#include <string_view>

// The log starts afresh once it has grown beyond this many bytes.
inline constexpr uint64_t LOG_FILE_LIMIT = 4194304;

void DebugOut(std::wstring_view text);

// Appends one line, "YYYY-MM-DD-hh-mm-ss:" and the text, to "Corvun.log" in the user data
// folder. Safe from any thread; never fails its caller.
void WriteLog(std::string_view text);

// The user data folder ("Tolv" in the local application-data folder) with a trailing
// separator, created when missing; empty when there is no such folder.
std::wstring GetUserDataFolder();

// The program's "DefaultData" folder with a trailing separator; never created.
std::wstring GetDefaultDataFolder();

// A 32-bit process on a 64-bit system: never the case here.
bool IsRunningUnderWow64();

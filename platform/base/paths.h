#pragma once
// Paths and known folders. Paths may be written with "\" or "/"; both name the same file.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tolv {

// Every "\" becomes "/".
std::wstring NormaliseSeparators(std::wstring_view path);
// A wide path (either separator) as a file-system path.
std::filesystem::path ToFsPath(std::wstring_view path);
// A file-system path as wide text with "/" separators.
std::wstring FromFsPath(const std::filesystem::path& path);

// The folder of the running executable, or TOLV_PROGRAM_DIR when set.
std::filesystem::path ProgramFolder();
// The user's local application-data folder: TOLV_DATA_HOME, else XDG_DATA_HOME, else
// ~/.local/share; none when no home folder is known.
std::optional<std::filesystem::path> LocalAppDataFolder();
// The user's configuration folder: TOLV_CONFIG_HOME, else XDG_CONFIG_HOME, else ~/.config.
std::filesystem::path ConfigHomeFolder();

// The folder an environment variable names; none when it is unset or empty.
std::optional<std::filesystem::path> FolderFromEnv(const char* variable);

}  // namespace tolv

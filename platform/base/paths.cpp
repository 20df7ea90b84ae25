/*
 * Finds the program, data and configuration folders and converts between wide path text and
 * std::filesystem paths. A TOLV_ variable takes precedence for each folder; data and configuration
 * then try their XDG variable and last a default under HOME.
 */
#include "platform/base/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/base/text.h"

namespace tolv {

std::optional<std::filesystem::path> FolderFromEnv(const char* variable) {
    const char* value = std::getenv(variable);
    // An empty variable counts as unset, so the caller's next fallback gets its turn.
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

std::wstring NormaliseSeparators(std::wstring_view path) {
    std::wstring out(path);
    for (wchar_t& c : out) {
        // A backslash is an ordinary file name character on Linux: without this, "a\\b" would name
        // one file instead of b in folder a.
        if (c == L'\\') c = L'/';
    }
    return out;
}

std::filesystem::path ToFsPath(std::wstring_view path) {
    return std::filesystem::path(WideToUtf8(NormaliseSeparators(path)));
}

std::wstring FromFsPath(const std::filesystem::path& path) { return Utf8ToWide(path.string()); }

std::filesystem::path ProgramFolder() {
    if (auto dir = FolderFromEnv("TOLV_PROGRAM_DIR")) return *dir;
    std::error_code ec;
    // The link leads to the running executable, so the result does not depend on where the program
    // was started. The current folder is used only if the link cannot be read.
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::optional<std::filesystem::path> LocalAppDataFolder() {
    if (auto dir = FolderFromEnv("TOLV_DATA_HOME")) return dir;
    if (auto dir = FolderFromEnv("XDG_DATA_HOME")) return dir;
    if (auto home = FolderFromEnv("HOME")) return *home / ".local" / "share";
    return std::nullopt;
}

std::filesystem::path ConfigHomeFolder() {
    if (auto dir = FolderFromEnv("TOLV_CONFIG_HOME")) return *dir;
    if (auto dir = FolderFromEnv("XDG_CONFIG_HOME")) return *dir;
    if (auto home = FolderFromEnv("HOME")) return *home / ".config";
    // No home folder: a path that cannot be created, so every write fails visibly.
    return std::filesystem::path("/nonexistent/.config");
}

}  // namespace tolv

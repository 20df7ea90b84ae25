#include "platform/base/paths.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

#include "platform/base/text.h"

namespace tolv {
namespace {

std::optional<std::filesystem::path> FromEnv(const char* name) {
    const char* value = std::getenv(name);
    if (!value || !*value) return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::wstring NormaliseSeparators(std::wstring_view path) {
    std::wstring out(path);
    for (wchar_t& c : out) {
        if (c == L'\\') c = L'/';
    }
    return out;
}

std::filesystem::path ToFsPath(std::wstring_view path) {
    return std::filesystem::path(WideToUtf8(NormaliseSeparators(path)));
}

std::wstring FromFsPath(const std::filesystem::path& path) { return Utf8ToWide(path.string()); }

std::filesystem::path ProgramFolder() {
    if (auto dir = FromEnv("TOLV_PROGRAM_DIR")) return *dir;
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

std::optional<std::filesystem::path> LocalAppDataFolder() {
    if (auto dir = FromEnv("TOLV_DATA_HOME")) return dir;
    if (auto dir = FromEnv("XDG_DATA_HOME")) return dir;
    if (auto home = FromEnv("HOME")) return *home / ".local" / "share";
    return std::nullopt;
}

}  // namespace tolv

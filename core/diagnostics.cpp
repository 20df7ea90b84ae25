#include "core/diagnostics.h"

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/base/clock.h"
#include "platform/base/debug_out.h"
#include "platform/base/paths.h"
#include "platform/ui/paint_manager.h"

namespace {

constexpr const char* kBrandFolder = "Tolv";
constexpr const char* kLogFileName = "Corvun.log";

std::mutex g_logMutex;

// Makes folder and any missing parent, each private to the user (0700, as the XDG data folder is
// meant to be); folders that exist keep their mode. A failure shows later when a file is opened.
void CreatePrivateFolders(const std::filesystem::path& folder) {
    std::error_code ec;
    if (folder.empty() || std::filesystem::is_directory(folder, ec)) return;
    const std::filesystem::path parent = folder.parent_path();
    if (parent != folder) CreatePrivateFolders(parent);
    ::mkdir(folder.c_str(), 0700);
}

// The user data folder, made when missing; empty when there is no local application-data folder.
std::filesystem::path UserDataPath() {
    const auto appData = tolv::LocalAppDataFolder();
    if (!appData) return {};
    const std::filesystem::path folder = *appData / kBrandFolder;
    CreatePrivateFolders(folder);
    return folder;
}

}  // namespace

void DebugOut(std::wstring_view text) { tolv::OutputDebugText(text); }

void WriteLog(std::string_view text) {
    // One lock over the folder, the size check, the restart and the write, so lines from the UI
    // thread and the listening threads never interleave and only one of them restarts the file.
    std::lock_guard lock(g_logMutex);
    // The folder is made here too: on a fresh machine the first lines come before anything else
    // has asked for the user data folder, and they would otherwise be lost.
    const std::filesystem::path folder = UserDataPath();
    const std::filesystem::path path = folder.empty() ? folder : folder / kLogFileName;
    std::FILE* file = path.empty() ? nullptr : std::fopen(path.c_str(), "ab");
    if (!file) {
        std::fputs("unable to open log file\n", stderr);
        return;
    }
    const tolv::LocalTime t = tolv::GetLocalTime();
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%4d-%02d-%02d-%02d-%02d-%02d:", t.year, t.month, t.day,
                  t.hour, t.minute, t.second);

    std::fseek(file, 0, SEEK_END);
    const long end = std::ftell(file);
    if (end > 0 && static_cast<uint64_t>(end) > LOG_FILE_LIMIT) {
        std::fclose(file);
        file = std::fopen(path.c_str(), "wb");
        if (!file) {
            std::fputs("unable to open log file\n", stderr);
            return;
        }
    }
    std::string line(prefix);
    line.append(text);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), file);
    std::fclose(file);
}

std::wstring GetDefaultDataFolder() { return tolv::ui::CPaintManagerUI::GetInstancePath() + L"DefaultData" + L"/"; }

std::wstring GetUserDataFolder() {
    // On a fresh account the XDG data folder itself may be missing; it is made too.
    const std::filesystem::path folder = UserDataPath();
    if (folder.empty()) return {};
    return tolv::FromFsPath(folder) + L"/";
}

bool IsRunningUnderWow64() { return false; }

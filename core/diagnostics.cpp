#include "core/diagnostics.h"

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

}  // namespace

void DebugOut(std::wstring_view text) { tolv::OutputDebugText(text); }

void WriteLog(std::string_view text) {
    const auto appData = tolv::LocalAppDataFolder();
    const std::filesystem::path path =
        appData ? *appData / kBrandFolder / kLogFileName : std::filesystem::path();

    // One lock over the size check, the restart and the write, so lines from the UI thread
    // and the listening threads never interleave and only one of them restarts the file.
    std::lock_guard lock(g_logMutex);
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
    const auto appData = tolv::LocalAppDataFolder();
    if (!appData) return {};
    const std::filesystem::path folder = *appData / kBrandFolder;
    std::error_code ec;
    if (!std::filesystem::exists(folder, ec)) {
        // On a fresh account the XDG data folder itself may be missing; make it too.
        std::filesystem::create_directories(folder, ec);
    }
    return tolv::FromFsPath(folder) + L"/";
}

bool IsRunningUnderWow64() { return false; }

#include "core/json_file_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <json/reader.h>
#include <json/writer.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "core/diagnostics.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace {

std::mutex g_stampMutex;
int64_t g_lastStampMs = INT64_MIN;

std::string DescribeErrno(int error) { return std::to_string(error) + " (" + std::strerror(error) + ")"; }

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::wstring JsonFileStore::MakeTimeStamp() {
    int64_t ms = tolv::ToEpochMs(tolv::GetLocalTime());
    {
        std::lock_guard lock(g_stampMutex);
        if (ms <= g_lastStampMs) ms = g_lastStampMs + 1;
        g_lastStampMs = ms;
    }
    const tolv::LocalTime t = tolv::FromEpochMs(ms);
    wchar_t text[64];
    std::swprintf(text, 64, L"%d_%02d_%02d_%02d_%02d_%02d_%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return text;
}

std::string JsonFileStore::ReadFileText(std::wstring_view path) {
    const std::filesystem::path fsPath = tolv::ToFsPath(path);
    errno = 0;
    std::FILE* file = std::fopen(fsPath.c_str(), "rb");
    const int error = file ? 0 : errno;
    wchar_t trace[64];
    std::swprintf(trace, 64, L"readjsonFile 错误吗：：%d\n", error);
    DebugOut(trace);
    if (!file) return {};

    std::string text;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        if (size >= 0 && static_cast<size_t>(size) <= kMaxJsonFileBytes && std::fseek(file, 0, SEEK_SET) == 0) {
            std::string buffer(static_cast<size_t>(size), '\0');
            if (std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size()) {
                // The text ends at the first zero byte, as a C string would.
                text.assign(buffer.c_str());
            }
        }
    }
    std::fclose(file);
    return text;
}

Json::Value JsonFileStore::ReadJsonFile(std::wstring_view path) {
    const std::string text = ReadFileText(path);
    if (text.empty()) {
        DebugOut(std::wstring(path));
        return Json::Value();
    }
    Json::Value root;
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::Reader reader;
#pragma GCC diagnostic pop
        if (!reader.parse(text, root, true)) return Json::Value();
    } catch (const std::exception&) {
        // The reader gives up on pathological input (nesting too deep) by throwing.
        return Json::Value();
    }
    return root;
}

std::string FormatJsonFileText(const Json::Value& value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
#pragma GCC diagnostic pop
    const std::string styled = writer.write(value) + "\n";
    std::string out;
    out.reserve(styled.size() + styled.size() / 8);
    for (char c : styled) {
        if (c == '\n') out.push_back('\r');
        out.push_back(c);
    }
    return out;
}

int JsonFileStore::WriteJsonFile(std::wstring_view path, const Json::Value& value) {
    WriteJsonFileChecked(path, value);
    return 0;
}

bool JsonFileStore::WriteJsonFileChecked(std::wstring_view path, const Json::Value& value) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path target = tolv::ToFsPath(path);
    const std::string bytes = FormatJsonFileText(value);
    std::filesystem::path temp = target;
    temp += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);

    std::string failure;
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        failure = "cannot create " + temp.string() + ": " + DescribeErrno(errno);
    } else {
        bool ok = WriteAll(fd, bytes);
        if (!ok) failure = "cannot write " + temp.string() + ": " + DescribeErrno(errno);
        // The data must be on disk before the rename makes it the file.
        if (ok && ::fsync(fd) != 0) {
            ok = false;
            failure = "cannot flush " + temp.string() + ": " + DescribeErrno(errno);
        }
        if (::close(fd) != 0 && ok) {
            ok = false;
            failure = "cannot close " + temp.string() + ": " + DescribeErrno(errno);
        }
        if (ok && std::rename(temp.c_str(), target.c_str()) != 0) {
            failure = "cannot replace " + target.string() + ": " + DescribeErrno(errno);
        }
        if (!failure.empty()) ::unlink(temp.c_str());
    }
    if (!failure.empty()) {
        WriteLog("WriteJsonFile failed, the old file is kept: " + failure);
        DebugOut(tolv::Utf8ToWide("WriteJsonFile failed: " + failure));
        return false;
    }
    return true;
}

bool JsonFileStore::KeepDamagedCopy(std::wstring_view path) {
    const std::filesystem::path source = tolv::ToFsPath(path);
    std::error_code ec;
    if (!std::filesystem::exists(source, ec) && !ec) return true;
    const auto size = std::filesystem::is_regular_file(source, ec) ? std::filesystem::file_size(source, ec) : 0;
    if (ec) {
        WriteLog("cannot look at the damaged file " + source.string() + ": " + ec.message());
        return false;
    }
    if (size == 0) return true;
    std::filesystem::path copy = source;
    copy += ".damaged-";
    copy += tolv::WideToUtf8(MakeTimeStamp());
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::none, ec);
    if (ec) {
        WriteLog("cannot keep a copy of the damaged file " + source.string() + ": " + ec.message());
        return false;
    }
    WriteLog("damaged file " + source.string() + " kept as " + copy.string());
    return true;
}

std::wstring JsonFileStore::GetFileTitle(std::wstring_view path) {
    const std::wstring normal = tolv::NormaliseSeparators(path);
    const size_t slash = normal.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? normal : normal.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}

#include "core/json_file_store.h"

#include <json/reader.h>
#include <json/writer.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "core/diagnostics.h"
#include "platform/base/atomic_file.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

namespace {

std::mutex g_stampMutex;
int64_t g_lastStampMs = INT64_MIN;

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
    const tolv::AtomicWriteResult written =
        tolv::WriteFileAtomically(tolv::ToFsPath(path), FormatJsonFileText(value), 0644);
    if (!written.Ok()) {
        WriteLog("WriteJsonFile failed, the old file is kept: " + written.failure);
        DebugOut(tolv::Utf8ToWide("WriteJsonFile failed: " + written.failure));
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

#pragma once
// Every JSON file of the program is read and written here, and profiles and macros are
// named by the time-stamp identifiers it makes.
#include <json/value.h>

#include <string>
#include <string_view>

class JsonFileStore {
public:
    // "YYYY_MM_DD_hh_mm_ss_mmm" of the local time. Never the same twice in one process: a
    // request within the millisecond of the last one gets the next unused millisecond.
    std::wstring MakeTimeStamp();

    // The whole file; empty when it cannot be opened or read whole.
    std::string ReadFileText(std::wstring_view path);
    // The parsed document; null when the file is missing, empty or not valid JSON.
    Json::Value ReadJsonFile(std::wstring_view path);
    // Replaces the file with the value's styled text and one more line end, every line end
    // stored as CR LF. The new text goes to a temporary file that is then renamed over the
    // old one, so a failure leaves the old file as it was (and is logged). Returns 0.
    int WriteJsonFile(std::wstring_view path, const Json::Value& value);
    // The same write, telling whether the file now holds the value.
    bool WriteJsonFileChecked(std::wstring_view path, const Json::Value& value);
    // Before a file that cannot be used as it is gets rebuilt: keeps a copy beside it as
    // "<name>.damaged-<time stamp>" (logged). True when the file may now be replaced: a copy
    // was kept, or there was nothing to keep (missing or empty). False when a file with
    // content could not be copied; it must then be left alone.
    bool KeepDamagedCopy(std::wstring_view path);
    // The file name without folder and extension.
    std::wstring GetFileTitle(std::wstring_view path);
};

// Files larger than this are not read. The program's own files stay far below it (a profile
// is about 10 KB, a long macro a few hundred); a parsed document takes many times its text
// in memory, so a bigger file would be an attack on memory, not data.
inline constexpr size_t kMaxJsonFileBytes = 2u << 20;

// The exact bytes WriteJsonFile stores for a value.
std::string FormatJsonFileText(const Json::Value& value);

#pragma once
// Every JSON file of the program is read and written here, and profiles and macros are
// named by the time-stamp identifiers it makes.
#include <json/value.h>

#include <string>
#include <string_view>

class JsonFileStore {
public:
    // "YYYY_MM_DD_hh_mm_ss_mmm" of the local time. Never the same twice from one clock: a
    // request within the millisecond of the last one gets the next unused millisecond.
    std::wstring MakeTimeStamp();

    // The whole file; empty when it cannot be opened or read whole.
    std::string ReadFileText(std::wstring_view path);
    // The parsed document; null when the file is missing, empty or not usable. A file that
    // is there but refused (too large, not JSON, nested too deep) is logged with the reason,
    // which also goes to *refusal when given. A UTF-8 byte-order mark in front is skipped;
    // texts that are not valid UTF-8 get U+FFFD in place of their broken sequences, as the
    // writer would store them.
    Json::Value ReadJsonFile(std::wstring_view path, std::string* refusal = nullptr);
    // The same read, also giving the file's bytes exactly as they were read, so a caller that
    // checks the document and then stores the file stores what it checked.
    Json::Value ReadJsonFileWithBytes(std::wstring_view path, std::string& bytes, std::string* refusal = nullptr);
    // Replaces the file with the value's styled text and one more line end, every line end
    // stored as CR LF. The new text goes to a temporary file that then takes the file's name,
    // so a failure leaves the old file as it was (and is logged). A value whose text would
    // not read back as the same value (beyond kMaxJsonFileBytes, nested deeper than
    // kMaxJsonDepth) is not written. Returns 0.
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
    // Copies a file byte for byte. The source is read whole first, so a source that cannot
    // be read (missing, unreadable, beyond kMaxJsonFileBytes) leaves the destination as it
    // was; the destination is then replaced at once, as every write here. False, logged,
    // when nothing was copied.
    bool CopyWholeFile(std::wstring_view from, std::wstring_view to);
    // Replaces the file with bytes at once, as every write here. False, logged, on failure.
    bool WriteWholeFile(std::wstring_view path, std::string_view bytes);
};

// Whether text has the form MakeTimeStamp gives: seven groups of digits joined by '_'.
// Identifiers read from files name files only when they pass this, so a damaged or
// hostile entry can never point outside its folder.
bool IsTimeStampName(std::wstring_view text);

// Files larger than this are neither read nor written. The program's own files stay far
// below it (a profile is about 10 KB, a long macro a few hundred); a parsed document takes
// many times its text in memory, so a bigger file would be an attack on memory, not data.
inline constexpr size_t kMaxJsonFileBytes = 2u << 20;

// Arrays and objects nest at most this deep in a file (the program's own files reach 6).
// It bounds the indentation of the styled text: a document read from a file of n bytes
// is written back in at most kMaxSaveGrowth * n bytes plus what was added to it.
inline constexpr int kMaxJsonDepth = 16;
inline constexpr size_t kMaxSaveGrowth = (3 * kMaxJsonDepth + 4) / 2;

// Memory: a parsed document takes at most about kParsedBytesPerTextByte bytes per byte of
// its text (jsoncpp keeps each array element in a tree node), so reading any file costs at
// most kParsedBytesPerTextByte * kMaxJsonFileBytes, whatever the file's size.
inline constexpr size_t kParsedBytesPerTextByte = 64;

// The exact bytes WriteJsonFile stores for a value.
std::string FormatJsonFileText(const Json::Value& value);
// At most FormatJsonFileText(value).size(), found without making the text: a write whose
// bound is beyond kMaxJsonFileBytes is refused before the text takes memory.
size_t LeastJsonFileSize(const Json::Value& value);

// Equal as documents: numbers compare by value whatever their JSON kind (5 written as an
// unsigned reads back as an integer), comments are not compared.
bool SameJsonValue(const Json::Value& a, const Json::Value& b);

/*
 * Reads, checks and writes JSON files, and copies files whole. A read loads the bytes under a size
 * cap, cuts them at the first zero byte, skips a byte-order mark, parses the text and then tidies
 * its UTF-8 while checking the nesting. A JSON write goes the other way: the value is measured,
 * formatted, parsed back and compared, and the old file is replaced only after all of that
 * succeeds. Refusals are logged with their reason, and the store's methods share no state beyond
 * the clock behind the time stamps.
 */
#include "core/json_file_store.h"

#include <json/reader.h>
#include <json/writer.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>

#include "core/diagnostics.h"
#include "platform/base/atomic_file.h"
#include "platform/base/clock.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"

std::wstring JsonFileStore::MakeTimeStamp() {
    const tolv::LocalTime t = tolv::FromEpochMs(tolv::CurrentClock().UniqueEpochMs());
    // With a four-digit year the text is 23 characters, such as 2024_01_02_03_04_05_006, so 64
    // leaves ample room.
    wchar_t text[64];
    std::swprintf(text, 64, L"%d_%02d_%02d_%02d_%02d_%02d_%03d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second, t.millisecond);
    return text;
}

// Counts digit groups in one pass: an underscore is accepted only straight after a digit, so a
// leading or doubled one fails at once. The form alone is judged, not whether a month or an hour
// is in range.
bool IsTimeStampName(std::wstring_view text) {
    if (text.empty() || text.size() > 40) return false;
    int groups = 1;
    bool digitBefore = false;
    for (const wchar_t c : text) {
        if (c >= L'0' && c <= L'9') {
            digitBefore = true;
        } else if (c == L'_' && digitBefore) {
            ++groups;
            digitBefore = false;
        } else {
            return false;
        }
    }
    // A trailing underscore leaves digitBefore false and is refused here. Six underscores between
    // digits make seven groups, because the count starts at 1.
    return digitBefore && groups == 7;
}

namespace {

// Missing is kept apart from Refused because callers treat an absent file as a normal null
// document, while a file that is there but unusable is logged. A file of zero bytes counts as
// Read.
enum class FileText { Missing, Read, Refused };

// The whole file, traced as the program always traced its reads. Files beyond the size cap
// are refused before anything is read, so no file costs more than the cap.
FileText ReadWholeFile(std::wstring_view path, std::string& bytes, std::string& why) {
    const std::filesystem::path fsPath = tolv::ToFsPath(path);
    // Cleared first, so that the value traced below belongs to this open and not to an earlier
    // call.
    errno = 0;
    std::FILE* file = std::fopen(fsPath.c_str(), "rb");
    const int error = file ? 0 : errno;
    wchar_t trace[64];
    std::swprintf(trace, 64, L"readjsonFile 错误吗：：%d\n", error);
    DebugOut(trace);
    if (!file) {
        // Only ENOENT means the file is absent. Any other error, such as a denied permission, is a
        // refusal, so it does not pass for a file that was never made.
        if (error == ENOENT) return FileText::Missing;
        why = std::string("cannot be opened: ") + std::strerror(error);
        return FileText::Refused;
    }
    FileText result = FileText::Refused;
    if (std::fseek(file, 0, SEEK_END) == 0) {
        const long size = std::ftell(file);
        // The cap is 2 << 20, or 2097152 bytes; a file of exactly that size still passes. The test
        // comes before the buffer is allocated.
        if (size >= 0 && static_cast<size_t>(size) > kMaxJsonFileBytes) {
            why = "is " + std::to_string(size) + " bytes, more than the " + std::to_string(kMaxJsonFileBytes) +
                  " a JSON file may have";
        } else if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
            bytes.assign(static_cast<size_t>(size), '\0');
            if (std::fread(bytes.data(), 1, bytes.size(), file) == bytes.size()) {
                result = FileText::Read;
            } else {
                why = "could not be read whole";
                // A short read leaves no partial content behind for the caller to mistake for the
                // file.
                bytes.clear();
            }
        } else {
            why = "cannot be read";
        }
    } else {
        why = "cannot be read";
    }
    // Every branch after a successful open runs down to here, so this one close serves them all.
    // An early return added above would leak the handle.
    std::fclose(file);
    return result;
}

// "line L, column C" of an offset into the text, both counted from 1.
std::string LineAndColumn(std::string_view text, size_t offset) {
    offset = std::min(offset, text.size());
    size_t line = 1;
    size_t lineStart = 0;
    for (size_t i = 0; i < offset; ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// Goes to wide characters and back, which is where broken sequences are replaced. The length is
// passed explicitly, so zero bytes inside a text do not cut it.
std::string TidyText(const char* begin, const char* end) {
    return tolv::WideToUtf8(tolv::Utf8ToWide(std::string_view(begin, static_cast<size_t>(end - begin))));
}

// Checks the nesting and gives every text (values and member names) valid UTF-8, as the
// writer stores it, so that a document read is one that writes back as itself.
bool TidyDocument(Json::Value& v, int depth) {
    // Texts and other scalars are leaves: they return before the depth test and do not count as a
    // level.
    if (v.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        if (v.getString(&begin, &end) && !tolv::IsValidUtf8(std::string_view(begin, static_cast<size_t>(end - begin)))) {
            v = Json::Value(TidyText(begin, end));
        }
        return true;
    }
    if (!v.isArray() && !v.isObject()) return true;
    // The root has depth 0, so containers at depths 0 to 15 pass and a seventeenth nested one is
    // refused, even when it is empty.
    if (depth >= kMaxJsonDepth) return false;
    // A member name is a key of the object being walked and cannot be changed in place. Bad names
    // are only noted here, and the object is rebuilt after the loop.
    bool namesValid = true;
    for (auto it = v.begin(); it != v.end(); ++it) {
        if (v.isObject()) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            if (!tolv::IsValidUtf8(std::string_view(name, static_cast<size_t>(end - name)))) namesValid = false;
        }
        // Children are tidied before any rebuild, so the values moved below are already in their
        // final form.
        if (!TidyDocument(*it, depth + 1)) return false;
    }
    if (!namesValid) {
        Json::Value tidy(Json::objectValue);
        for (auto it = v.begin(); it != v.end(); ++it) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            // Two broken names can become the same text once tidied; the later one in iteration
            // order then replaces the earlier.
            tidy[TidyText(name, end)] = std::move(*it);
        }
        v.swap(tidy);
    }
    return true;
}

// Parses a file's text the way every JSON file is read: Json::Reader, comments collected,
// nesting at most kMaxJsonDepth.
bool ParseJsonText(std::string_view text, Json::Value& root, std::string& why) {
    // On each failure path root is set back to null and why is filled, so a caller does not get a
    // half-built document.
    try {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        Json::Reader reader;
#pragma GCC diagnostic pop
        if (!reader.parse(text.data(), text.data() + text.size(), root, true)) {
            const auto errors = reader.getStructuredErrors();
            why = "parse error";
            if (!errors.empty()) {
                // Only the first error is reported, with its byte offset turned into a line and a
                // column.
                why += " at " + LineAndColumn(text, static_cast<size_t>(errors.front().offset_start)) + ": " +
                       errors.front().message;
            }
            root = Json::Value();
            return false;
        }
    } catch (const std::exception&) {
        // The reader gives up on pathological input (nesting beyond its own limit) by throwing.
        why = "nested too deep to be parsed";
        root = Json::Value();
        return false;
    }
    // Runs after the parse because it needs the finished tree. It also changes root, replacing
    // broken texts, so comparisons made later see the tidied form.
    if (!TidyDocument(root, 0)) {
        why = "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        root = Json::Value();
        return false;
    }
    return true;
}

// The reason continues the sentence after "it", as in "is 3000000 bytes, more than ...", so
// reasons passed in should read on from there.
void LogRefusal(std::wstring_view path, const std::string& why) {
    const std::string line = "JSON file " + tolv::WideToUtf8(path) + " refused: it " + why;
    WriteLog(line);
    DebugOut(tolv::Utf8ToWide(line));
}

}  // namespace

// A missing file, a refused one and an empty one all give an empty string, and no reason is
// logged. A byte-order mark is left in the text, unlike in the JSON reads.
std::string JsonFileStore::ReadFileText(std::wstring_view path) {
    std::string bytes;
    std::string why;
    if (ReadWholeFile(path, bytes, why) != FileText::Read) return {};
    // The text ends at the first zero byte, as a C string would.
    const size_t zero = bytes.find('\0');
    // Nine bytes with a zero at offset 5 give a text of five.
    if (zero != std::string::npos) bytes.resize(zero);
    return bytes;
}

Json::Value JsonFileStore::ReadJsonFile(std::wstring_view path, std::string* refusal) {
    std::string bytes;
    return ReadJsonFileWithBytes(path, bytes, refusal);
}

// There are three outcomes: the document, a quiet null for a missing or empty file, and a logged
// null for a refused one. The parser works on a view, so bytes keeps the byte-order mark and
// anything after a zero byte.
Json::Value JsonFileStore::ReadJsonFileWithBytes(std::wstring_view path, std::string& bytes, std::string* refusal) {
    bytes.clear();
    std::string why;
    const FileText got = ReadWholeFile(path, bytes, why);
    // An absent or empty file is not a refusal: *refusal is left untouched, so a caller that tests
    // it should pass in an empty string.
    if (got == FileText::Missing || (got == FileText::Read && bytes.empty())) {
        DebugOut(std::wstring(path));
        return Json::Value();
    }
    Json::Value root;
    if (got == FileText::Read) {
        // The text ends at the first zero byte, as a C string would.
        const size_t zero = bytes.find('\0');
        // A zero byte alone does not refuse the file. When the text before it parses, that
        // document is used, and what follows the zero is ignored.
        std::string_view text(bytes.data(), zero == std::string::npos ? bytes.size() : zero);
        const std::string_view bom = "\xEF\xBB\xBF";
        // The mark is three bytes that the parser would otherwise meet in front of the first
        // value. Only the view is shortened.
        if (text.substr(0, bom.size()) == bom) text.remove_prefix(bom.size());
        std::string parseWhy;
        if (ParseJsonText(text, root, parseWhy)) return root;
        why = zero == std::string::npos ? parseWhy
                                        : "holds a zero byte at offset " + std::to_string(zero) + ", where its text ends (" +
                                              parseWhy + ")";
        if (text.empty()) why = "holds a zero byte at offset " + std::to_string(zero) + ", where its text ends";
    }
    LogRefusal(path, why);
    if (refusal) *refusal = why;
    return Json::Value();
}

// Compares two documents recursively, without regard to the order of object members. FormatForFile
// relies on it to decide whether a value survives being written and read again.
bool SameJsonValue(const Json::Value& a, const Json::Value& b) {
    if (a.isNumeric() && b.isNumeric() && !a.isBool() && !b.isBool()) {
        const bool aReal = a.type() == Json::realValue;
        const bool bReal = b.type() == Json::realValue;
        // A real equals only another real, so 5 and 5.0 differ. NaN equals nothing, not even
        // itself, so a document holding one is never equal to its own copy.
        if (aReal || bReal) return aReal && bReal && a.asDouble() == b.asDouble();
        // Signed and unsigned 5 both fit int64 and match here. The largest uint64 does not fit, so
        // it is compared below as unsigned; against -1 neither pair of tests holds and the result
        // is false.
        if (a.isInt64() && b.isInt64()) return a.asInt64() == b.asInt64();
        return a.isUInt64() && b.isUInt64() && a.asUInt64() == b.asUInt64();
    }
    if (a.type() != b.type()) return false;
    if (a.isArray()) {
        if (a.size() != b.size()) return false;
        for (Json::ArrayIndex i = 0; i < a.size(); ++i) {
            if (!SameJsonValue(a[i], b[i])) return false;
        }
        return true;
    }
    if (a.isObject()) {
        // With equal sizes, finding every name of a in b proves that the two sets of names are the
        // same, so b need not be walked as well.
        if (a.size() != b.size()) return false;
        for (auto it = a.begin(); it != a.end(); ++it) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            const Json::Value* other = b.find(name, end);
            if (!other || !SameJsonValue(*it, *other)) return false;
        }
        return true;
    }
    return a == b;
}

namespace {

// StyledWriter already ends its text with a line feed, so this adds a second one: an empty object
// becomes "{}" and two line feeds.
std::string StyledText(const Json::Value& value) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    Json::StyledWriter writer;
#pragma GCC diagnostic pop
    return writer.write(value) + "\n";
}

// Copies each stretch between line feeds and puts CR LF in place of each feed. "a\nb\n" has 4
// bytes and 2 line ends and becomes 6 bytes. The count passed in serves only to reserve memory
// once.
std::string WithCrLf(const std::string& styled, size_t lineEnds) {
    std::string out;
    out.reserve(styled.size() + lineEnds);
    size_t from = 0;
    for (size_t nl = styled.find('\n'); nl != std::string::npos; nl = styled.find('\n', from)) {
        out.append(styled, from, nl - from);
        out += "\r\n";
        from = nl + 1;
    }
    out.append(styled, from, std::string::npos);
    return out;
}

// A lower bound of the stored text's size, without making it: an object, and an array too
// long for one line (25 elements or more), puts each member on its own line, indented three
// spaces a level, and its closing bracket on one more; every line ends in CR LF; every text
// and number takes at least its own bytes. A value whose bound is beyond the cap is refused
// before its text takes memory. Counting stops once the limit is passed.
size_t LeastStoredSize(const Json::Value& v, size_t depth, size_t limit) {
    constexpr Json::ArrayIndex kOneLineMost = 25;  // the writer's 74-column margin / 3
    if (v.isString()) {
        const char* begin = nullptr;
        const char* end = nullptr;
        v.getString(&begin, &end);
        size_t size = 2;
        for (const char* p = begin; p != end; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            // A quote, a backslash or a control character needs an escape of two bytes or more.
            // Counting two keeps the sum a lower bound even where the writer uses a longer escape.
            size += c < 0x20 || c == '"' || c == '\\' ? 2 : 1;
        }
        return size;
    }
    if (!v.isArray() && !v.isObject()) return 1;
    if (v.empty()) return 2;
    // Shorter arrays are counted as one line even if the writer breaks them up. Two one-digit
    // numbers give 4 + 2 + 2 = 8, the length of "[ 1, 2 ]".
    const bool ownLines = v.isObject() || v.size() >= kOneLineMost;
    // "[" and, on its own line, "]"; or "[ " and " ]" with ", " between the elements.
    size_t size = ownLines ? 1 + 2 + 3 * depth + 1 : 4 + 2 * (v.size() - 1);
    // For {"a":1} at depth 0 the sum starts at 4, then adds 1 for the value, 6 for the name and 5
    // for its line, which makes 16. The file takes 20, as two more line ends follow.
    for (auto it = v.begin(); it != v.end() && size <= limit; ++it) {
        size += LeastStoredSize(*it, depth + 1, limit);
        if (v.isObject()) {
            const char* end = nullptr;
            const char* name = it.memberName(&end);
            size += static_cast<size_t>(end - name) + 5;  // "name" : 
        }
        if (ownLines) size += 2 + 3 * (depth + 1);  // the line end before it and its indentation
    }
    return size;
}

}  // namespace

size_t LeastJsonFileSize(const Json::Value& value) {
    // With the largest possible limit the count does not stop early and covers the whole value.
    return LeastStoredSize(value, 0, std::numeric_limits<size_t>::max());
}

namespace {

// The file's bytes, when they would read back as the value; else why not.
bool FormatForFile(const Json::Value& value, std::string& bytes, std::string& why) {
    // The checks run from cheap to costly: the bound first, then the exact size, then the parse
    // and comparison. Because counting stops past the limit, the number in the message is a
    // minimum.
    if (const size_t least = LeastStoredSize(value, 0, kMaxJsonFileBytes); least > kMaxJsonFileBytes) {
        why = "its text would be more than " + std::to_string(least) + " bytes, more than the " +
              std::to_string(kMaxJsonFileBytes) + " a JSON file may have";
        return false;
    }
    const std::string styled = StyledText(value);
    const auto lineEnds = static_cast<size_t>(std::count(styled.begin(), styled.end(), '\n'));
    // Each line feed gains one CR, so the stored size is known before the converted text exists.
    const size_t size = styled.size() + lineEnds;
    if (size > kMaxJsonFileBytes) {
        why = "its text would be " + std::to_string(size) + " bytes, more than the " +
              std::to_string(kMaxJsonFileBytes) + " a JSON file may have";
        return false;
    }
    Json::Value back;
    std::string parseWhy;
    if (!ParseJsonText(styled, back, parseWhy)) {
        why = "its text would not read back: " + parseWhy;
        return false;
    }
    // Catches values the file cannot carry. A text with broken UTF-8, for one, comes back tidied
    // and therefore differs, so the write is refused instead of silently changing the data.
    if (!SameJsonValue(back, value)) {
        why = "its text would read back as a different document";
        return false;
    }
    bytes = WithCrLf(styled, lineEnds);
    return true;
}

}  // namespace

// Formats without the size cap and without reading back; those checks belong to FormatForFile.
std::string FormatJsonFileText(const Json::Value& value) {
    const std::string styled = StyledText(value);
    return WithCrLf(styled, static_cast<size_t>(std::count(styled.begin(), styled.end(), '\n')));
}

int JsonFileStore::WriteJsonFile(std::wstring_view path, const Json::Value& value) {
    // The result is dropped, so 0 comes back after a failed write too. Callers that depend on the
    // outcome need WriteJsonFileChecked.
    WriteJsonFileChecked(path, value);
    return 0;
}

bool JsonFileStore::WriteJsonFileChecked(std::wstring_view path, const Json::Value& value) {
    std::string bytes;
    std::string why;
    // Everything that can refuse the value happens before the file is touched.
    if (!FormatForFile(value, bytes, why)) {
        const std::string line = "WriteJsonFile refused, the old file is kept: " + tolv::WideToUtf8(path) + ": " + why;
        WriteLog(line);
        DebugOut(tolv::Utf8ToWide(line));
        return false;
    }
    const tolv::AtomicWriteResult written = tolv::WriteFileAtomically(tolv::ToFsPath(path), bytes, 0644);
    if (!written.Ok()) {
        WriteLog("WriteJsonFile failed, the old file is kept: " + written.failure);
        DebugOut(tolv::Utf8ToWide("WriteJsonFile failed: " + written.failure));
        return false;
    }
    return true;
}

bool JsonFileStore::CopyWholeFile(std::wstring_view from, std::wstring_view to) {
    std::string bytes;
    std::string why;
    const FileText got = ReadWholeFile(from, bytes, why);
    if (got != FileText::Read) {
        // ReadWholeFile gives no reason for a missing file, so the log line gets its own here.
        if (got == FileText::Missing) why = "does not exist";
        WriteLog("copy refused, " + tolv::WideToUtf8(to) + " is kept: the source " + tolv::WideToUtf8(from) + " " +
                 why);
        return false;
    }
    return WriteWholeFile(to, bytes);
}

// Stores the bytes as given: they are not parsed, and line ends stay as they are.
bool JsonFileStore::WriteWholeFile(std::wstring_view path, std::string_view bytes) {
    const tolv::AtomicWriteResult written = tolv::WriteFileAtomically(tolv::ToFsPath(path), bytes, 0644);
    if (!written.Ok()) {
        WriteLog("copy failed, the old file is kept: " + written.failure);
        return false;
    }
    return true;
}

bool JsonFileStore::KeepDamagedCopy(std::wstring_view path) {
    const std::filesystem::path source = tolv::ToFsPath(path);
    std::error_code ec;
    // Only a clear "not there" ends here. If the lookup itself failed, the next step asks again
    // and reports the error, so an unreachable file does not pass for an absent one.
    if (!std::filesystem::exists(source, ec) && !ec) return true;
    const auto size = std::filesystem::is_regular_file(source, ec) ? std::filesystem::file_size(source, ec) : 0;
    if (ec) {
        WriteLog("cannot look at the damaged file " + source.string() + ": " + ec.message());
        return false;
    }
    if (size == 0) return true;
    std::filesystem::path copy = source;
    // profile.json becomes profile.json.damaged- followed by the time stamp, in the same folder.
    copy += ".damaged-";
    copy += tolv::WideToUtf8(MakeTimeStamp());
    // With copy_options::none an existing target is an error, so an earlier copy is not
    // overwritten. The source stays in place and is still there if the later rewrite fails.
    std::filesystem::copy_file(source, copy, std::filesystem::copy_options::none, ec);
    if (ec) {
        WriteLog("cannot keep a copy of the damaged file " + source.string() + ": " + ec.message());
        return false;
    }
    WriteLog("damaged file " + source.string() + " kept as " + copy.string());
    return true;
}

// Separators are normalised first because only '/' is searched for. The folder is cut before the
// dot is looked for, so "v1.2/readme" gives "readme"; "a/my.profile.json" loses just the last
// extension and gives "my.profile".
std::wstring JsonFileStore::GetFileTitle(std::wstring_view path) {
    const std::wstring normal = tolv::NormaliseSeparators(path);
    const size_t slash = normal.rfind(L'/');
    std::wstring name = slash == std::wstring::npos ? normal : normal.substr(slash + 1);
    const size_t dot = name.rfind(L'.');
    if (dot != std::wstring::npos) name.erase(dot);
    return name;
}

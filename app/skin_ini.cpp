/*
 * Reads and changes single values in INI text without disturbing the rest. A change takes the
 * whole file into memory, splits it into lines, replaces or inserts one line, and writes the
 * result back in one replacement. The lines are views into the text they came from, so that text
 * has to outlive them. A missing file counts as empty text, while an unreadable one stops the
 * change, since rewriting it would lose its other contents.
 */
#include "app/skin_ini.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "core/diagnostics.h"
#include "platform/base/atomic_file.h"
#include "platform/base/paths.h"
#include "platform/base/text.h"
#include "platform/ui/ui_string.h"

namespace {

// A final line break adds no empty line: "a\r\nb\r\n" and "a\r\nb" both give a and b. Empty text
// gives no lines.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Spaces inside the brackets belong to the name, so "[ A ]" is not section A, and a line with text
// after the bracket is no header.
bool IsSection(std::string_view line, std::string_view* name) {
    const std::string_view t = Trim(line);
    if (t.size() < 2 || t.front() != '[' || t.back() != ']') return false;
    *name = t.substr(1, t.size() - 2);
    return true;
}

bool SameText(std::string_view a, std::wstring_view b) { return tolv::ui::ToLower(tolv::Utf8ToWide(a)) == tolv::ui::ToLower(b); }

// The key of a key=value line, or none.
std::optional<std::string_view> KeyOf(std::string_view line) {
    // The first '=' divides the line: in a=b=c the key is a and the value b=c.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return Trim(line.substr(0, eq));
}

}  // namespace

std::wstring FindIniValue(std::string_view text, std::wstring_view section, std::wstring_view key) {
    bool inSection = false;
    for (const std::string_view line : SplitLines(text)) {
        std::string_view name;
        if (IsSection(line, &name)) {
            // Set again at every header, so a later section of the same name is searched too when
            // the first lacks the key. SetIniValue writes to the first one, which is also read
            // first, so a new value is found again.
            inSection = SameText(name, section);
            continue;
        }
        const auto lineKey = KeyOf(line);
        if (inSection && lineKey && SameText(*lineKey, key)) {
            return tolv::Utf8ToWide(Trim(line.substr(line.find('=') + 1)));
        }
    }
    return {};
}

std::optional<std::string> SetIniValue(std::string_view text, std::wstring_view section, std::wstring_view key,
                                       std::wstring_view value) {
    const std::string s = tolv::WideToUtf8(section), k = tolv::WideToUtf8(key), v = tolv::WideToUtf8(value);
    // Keys and values are one line each: a line break in a value would make a key of its own.
    if (v.find_first_of("\r\n") != std::string::npos || k.find_first_of("\r\n=") != std::string::npos) return std::nullopt;
    // A key starting with '[' could turn the line into a header: key "[x" with value "1]" would
    // give "[x=1]".
    if (Trim(k) != k || k.empty() || k.front() == '[') return std::nullopt;
    if (s.find_first_of("\r\n]") != std::string::npos || Trim(s) != s) return std::nullopt;

    std::vector<std::string_view> lines = SplitLines(text);
    const std::string newLine = k + "=" + v;
    bool inSection = false, sectionFound = false;
    size_t sectionEnd = lines.size();
    std::optional<size_t> replaced;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view name;
        if (IsSection(lines[i], &name)) {
            if (inSection) {
                // The next header marks where a new line goes in. Adding y=2 to section A of
                // "[A]", "x=1", "[B]" stops at index 2 and puts y=2 between x=1 and [B].
                sectionEnd = i;
                break;
            }
            inSection = SameText(name, section);
            sectionFound = sectionFound || inSection;
            continue;
        }
        const auto lineKey = KeyOf(lines[i]);
        if (inSection && lineKey && SameText(*lineKey, key)) {
            replaced = i;
            break;
        }
    }
    const std::string header = "[" + s + "]";
    // Declared out here because lines keeps only a view of it, which must stay valid until the
    // output is put together.
    std::string kept;
    if (replaced) {
        // The key stays as the file spells it; only its value is new.
        const std::string_view line = lines[*replaced];
        // The text up to and including '=' is kept: "Image = old" becomes "Image =new".
        kept = std::string(line.substr(0, line.find('=') + 1)) + v;
        lines[*replaced] = kept;
    } else {
        if (!sectionFound) {
            lines.push_back(header);
            // Moved past the header just added, so that the new line lands below it.
            sectionEnd = lines.size();
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), newLine);
    }
    std::string out;
    for (const std::string_view line : lines) out.append(line).append("\r\n");
    return out;
}

namespace {

// The whole file: empty when it is missing; none when it cannot be read or is too large.
std::optional<std::string> ReadIniFile(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return ec ? std::nullopt : std::optional<std::string>(std::string());
    const auto size = std::filesystem::file_size(file, ec);
    if (ec || size > kMaxIniFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The size is tested again because the file may have grown since it was measured.
    if (in.bad() || text.size() > kMaxIniFileBytes) return std::nullopt;
    return text;
}

}  // namespace

bool WriteIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value) {
    const std::filesystem::path file = tolv::ToFsPath(path);
    std::error_code ec;
    // An error here is not tested; a folder that could not be made shows up as a failed write
    // below.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const std::optional<std::string> text = ReadIniFile(file);
    if (!text) {
        WriteLog("ini file not read, so not rewritten: " + file.string());
        return false;
    }
    const std::optional<std::string> updated = SetIniValue(*text, section, key, value);
    if (!updated) return false;
    const tolv::AtomicWriteResult written = tolv::WriteFileAtomically(file, *updated, 0644);
    if (!written.Ok()) WriteLog("ini file not written: " + written.failure);
    return written.Ok();
}

// A missing file, an unreadable one and an absent key all give the same empty text.
std::wstring ReadIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key) {
    const std::optional<std::string> text = ReadIniFile(tolv::ToFsPath(path));
    return text ? FindIniValue(*text, section, key) : std::wstring();
}

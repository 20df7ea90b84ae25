/*
 * Converts the description text to lines, the lines to checked field values, and the lines back to
 * text. ParseDeviceInfo reads each number as 64 bits through ParseNumber and lets Narrow store it
 * only if the field can hold it. A bad number among the first five lines does not stop the others:
 * its line is noted and its field keeps the default.
 */
#include "kestrup/device_info.h"

#include <limits>

#include "platform/base/text.h"

namespace kestrup {
namespace {

int DigitValue(wchar_t c, int base) {
    int v = -1;
    if (c >= L'0' && c <= L'9') v = c - L'0';
    else if (c >= L'a' && c <= L'f') v = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') v = c - L'A' + 10;
    return v >= 0 && v < base ? v : -1;
}

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f'; }

std::optional<int64_t> ParseNumber(std::wstring_view s, int base) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == L'+' || s[i] == L'-')) negative = s[i++] == L'-';
    // The prefix is skipped only if a hexadecimal digit follows it; "0xZ" is read as the number 0,
    // ending at the x.
    if (base == 16 && i + 1 < s.size() && s[i] == L'0' && (s[i + 1] == L'x' || s[i + 1] == L'X') &&
        i + 2 < s.size() && DigitValue(s[i + 2], 16) >= 0) {
        i += 2;
    }
    if (i >= s.size() || DigitValue(s[i], base) < 0) return std::nullopt;
    uint64_t value = 0;
    constexpr uint64_t kLimit = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    for (; i < s.size(); ++i) {
        const int d = DigitValue(s[i], base);
        if (d < 0) break;
        // Tested before the multiplication, so value cannot wrap. In base 10, with value at
        // 922337203685477580, a 7 still fits and an 8 is refused.
        if (value > (kLimit - static_cast<uint64_t>(d)) / static_cast<uint64_t>(base)) return std::nullopt;
        value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
    }
    const int64_t v = static_cast<int64_t>(value);
    return negative ? -v : v;
}

template <typename T>
bool Narrow(std::optional<int64_t> value, T& field) {
    // For a uint16_t field 65535 is stored, while 65536 and -1 are refused and leave the field
    // untouched.
    if (!value || *value < 0 || *value > static_cast<int64_t>(std::numeric_limits<T>::max())) return false;
    field = static_cast<T>(*value);
    return true;
}

}  // namespace

std::optional<int64_t> ParseDeviceInfoNumber(std::wstring_view line) {
    // The whole line is searched, not just its start: "12 0x" counts as hexadecimal and gives 18.
    return ParseNumber(line, line.find(L"0x") != std::wstring_view::npos ? 16 : 10);
}

DeviceInfoValues ParseDeviceInfo(const DeviceInfoLines& lines, std::string* bad) {
    DeviceInfoValues v;
    std::string unreadable;
    auto note = [&](bool ok, int line) {
        if (ok) return;
        if (!unreadable.empty()) unreadable += ", ";
        unreadable += std::to_string(line);
    };
    note(Narrow(ParseDeviceInfoNumber(lines[0]), v.vendorId), 1);
    note(Narrow(ParseDeviceInfoNumber(lines[1]), v.productId), 2);
    note(Narrow(ParseDeviceInfoNumber(lines[2]), v.usagePage), 3);
    note(Narrow(ParseDeviceInfoNumber(lines[3]), v.usage), 4);
    note(Narrow(ParseDeviceInfoNumber(lines[4]), v.versionCapCheck), 5);
    // The hide flag: any nonzero number hides; an empty or unreadable line does not.
    const std::optional<int64_t> hide = ParseNumber(lines[5], 10);
    v.hide = hide && *hide != 0;
    if (bad) *bad = unreadable;
    return v;
}

DeviceInfoLines SplitDeviceInfo(std::string_view text) {
    DeviceInfoLines lines;
    size_t at = 0;
    for (size_t n = 0; n < DEVICE_INFO_LINES && at < text.size(); ++n) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(at, end - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines[n] = tolv::Utf8ToWide(line);
        // Steps over the line end. After a last line without one this lies past the end of the
        // text, which ends the loop.
        at = end + 1;
    }
    return lines;
}

std::string JoinDeviceInfo(const DeviceInfoLines& lines) {
    std::string text;
    for (const std::wstring& line : lines) {
        // A line of the file never holds a line end of its own.
        std::wstring one = line;
        for (wchar_t& c : one) {
            if (c == L'\n' || c == L'\r') c = L' ';
        }
        text += tolv::WideToUtf8(one) + "\n";
    }
    return text;
}

}  // namespace kestrup

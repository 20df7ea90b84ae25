#pragma once
// "DeviceInfo.txt": the six lines that say which device Kestrup updates (vendor id, product
// id, usage page, usage, the version-cap check byte) and whether it runs hidden. A line
// holding "0x" is hexadecimal, any other decimal. Numbers are read wide and checked against
// their field before they are kept, so a line never writes past its field or wraps.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrup {

inline constexpr size_t DEVICE_INFO_LINES = 6;
inline constexpr const wchar_t* DEVICE_INFO_FILE_NAME = L"DeviceInfo.txt";

// Line n of the file as text (what the administrator panel's edits show).
using DeviceInfoLines = std::array<std::wstring, DEVICE_INFO_LINES>;

struct DeviceInfoValues {
    uint16_t vendorId = 0;
    uint16_t productId = 0;
    uint16_t usagePage = 0;
    uint16_t usage = 0;
    uint8_t versionCapCheck = 0;
    bool hide = false;
    bool operator==(const DeviceInfoValues&) const = default;
};

// The number of a line: hexadecimal when it holds "0x", decimal otherwise; leading blanks,
// a sign and (for hexadecimal) the prefix are taken, reading stops at the first character
// that is no digit. None when no digit comes first or the number does not fit 64 bits.
std::optional<int64_t> ParseDeviceInfoNumber(std::wstring_view line);

// The values of the lines; the line numbers (1-6) that were unreadable or out of their
// field's range are listed in *bad (their field stays 0). The hide flag is decimal always.
DeviceInfoValues ParseDeviceInfo(const DeviceInfoLines& lines, std::string* bad = nullptr);

// The file's lines: at most six, each without its line end ("\n" or "\r\n"); missing lines
// are empty.
DeviceInfoLines SplitDeviceInfo(std::string_view text);
// The file's text: the six lines, each ended by "\n".
std::string JoinDeviceInfo(const DeviceInfoLines& lines);

}  // namespace kestrup

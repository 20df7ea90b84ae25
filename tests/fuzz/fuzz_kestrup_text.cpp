// Kestrup's text inputs: "DeviceInfo.txt" (split, parsed, written back and read again to the
// same values) and the administrator password setting (parsed, written back unchanged).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kestrup/admin_password.h"
#include "kestrup/device_info.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const kestrup::DeviceInfoLines lines = kestrup::SplitDeviceInfo(text);
    std::string bad;
    const kestrup::DeviceInfoValues values = kestrup::ParseDeviceInfo(lines, &bad);
    // Written back, the lines read as the same values (a line end inside a line cannot
    // survive as one, so only lines without them are compared).
    bool plain = true;
    for (const std::wstring& line : lines) plain = plain && line.find_first_of(L"\r\n") == std::wstring::npos;
    if (plain && kestrup::ParseDeviceInfo(kestrup::SplitDeviceInfo(kestrup::JoinDeviceInfo(lines))) != values) {
        std::abort();
    }
    if (const auto setting = kestrup::ParseAdminPasswordSetting(text)) {
        const std::string again = kestrup::FormatAdminPasswordSetting(*setting);
        const auto back = kestrup::ParseAdminPasswordSetting(again);
        if (!back || kestrup::FormatAdminPasswordSetting(*back) != again) std::abort();
    }
    return 0;
}

// The skin picker's "main.ini", which any program of the user can write: the text is read, a
// value set and read back. Input: the file's bytes, then optionally a zero byte and the value
// to store. The value must read back (without the blanks at its ends), the other key of the
// section must keep its value, and setting the same value again must change nothing.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/skin_ini.h"
#include "platform/base/text.h"

namespace {

std::string_view Trim(std::string_view s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t zero = bytes.find('\0');
    const std::string_view text = bytes.substr(0, zero);
    const std::wstring value =
        zero == std::string_view::npos ? std::wstring(L"skin/skin_bg_1.png") : tolv::Utf8ToWide(bytes.substr(zero + 1));

    const std::wstring flags = FindIniValue(text, L"SKINIMAGE", L"FLAGS");
    FindIniValue(text, L"SKINIMAGE", L"IMAGE");
    const auto updated = SetIniValue(text, L"SKINIMAGE", L"IMAGE", value);
    const std::string stored = tolv::WideToUtf8(value);
    if (!updated) {
        // Only a value that would not stay on its line is refused.
        if (stored.find_first_of("\r\n") == std::string::npos) std::abort();
        return 0;
    }
    if (FindIniValue(*updated, L"SKINIMAGE", L"IMAGE") != tolv::Utf8ToWide(Trim(stored))) std::abort();
    if (FindIniValue(*updated, L"SKINIMAGE", L"FLAGS") != flags) std::abort();
    const auto again = SetIniValue(*updated, L"skinimage", L"image", value);
    if (!again || *again != *updated) std::abort();
    return 0;
}

#pragma once
// UTF-8 <-> wide text. wchar_t holds one Unicode scalar here (32 bits).
// Invalid input (bad UTF-8, surrogates, values above U+10FFFF) becomes U+FFFD.
#include <string>
#include <string_view>

namespace tolv {

inline constexpr char32_t kReplacementChar = 0xFFFD;

std::wstring Utf8ToWide(std::string_view utf8);
std::string WideToUtf8(std::wstring_view wide);
// Wide text as UTF-16 code units, for records whose layout holds 16-bit characters.
std::u16string WideToUtf16(std::wstring_view wide);
// True when the bytes are UTF-8 that the conversions above keep unchanged.
bool IsValidUtf8(std::string_view utf8);

// A-Z become a-z, nothing else changes: names (window classes and titles, registered
// messages, registry keys) compare without regard to letter case the same way whatever
// the locale.
std::wstring FoldAscii(std::wstring_view text);

}  // namespace tolv

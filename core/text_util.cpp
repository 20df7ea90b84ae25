/*
 * Parses numbers and indexed names, converts between wide and UTF-8 text, and offers small text
 * tests and formats. Name lookups build on each other: IndexedNameNumber splits through
 * SplitIndexedName, which reads the tail with ParseLeadingInt. The functions share no state, and
 * the conversions delegate to tolv.
 */
#include "core/text_util.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <cwctype>

#include "platform/base/text.h"

int ParseLeadingInt(std::wstring_view text) {
    size_t i = 0;
    while (i < text.size() && std::iswspace(static_cast<wint_t>(text[i]))) ++i;
    bool negative = false;
    // One sign at most is consumed, so "+-5" yields 0.
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    long long value = 0;
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
        // Capping at INT_MAX + 1 keeps long digit runs from overflowing, yet leaves room for
        // INT_MIN: 2147483648 negates to it exactly, while the positive form clamps to INT_MAX.
        value = std::min<long long>(value * 10 + (text[i] - L'0'), static_cast<long long>(INT_MAX) + 1);
    }
    if (negative) value = -value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

bool SplitIndexedName(std::wstring_view name, std::wstring& prefix, int& number) {
    // Splits at the last underscore: "a_b_3" gives "a_b_" and 3.
    const size_t at = name.rfind(L'_');
    if (at == std::wstring_view::npos) return false;
    // name must not view prefix's storage, because its tail is parsed after this write.
    prefix.assign(name.substr(0, at + 1));
    number = ParseLeadingInt(name.substr(at + 1));
    return true;
}

int IndexedNameNumber(std::wstring_view name, std::wstring_view prefix) {
    std::wstring head;
    int number = 0;
    if (!SplitIndexedName(name, head, number) || number < 0) return -1;
    // head keeps its underscore, so prefix must end in one: "key_" matches "KEY_7", "key" does
    // not.
    return tolv::FoldAscii(head) == tolv::FoldAscii(prefix) ? number : -1;
}

std::wstring Utf8ToWideString(const char* utf8) {
    if (!utf8) return {};
    return tolv::Utf8ToWide(std::string_view(utf8, std::strlen(utf8)));
}

std::wstring Utf8ToDuiString(std::string_view utf8) { return tolv::Utf8ToWide(utf8); }

std::string DuiStringToUtf8(std::wstring_view text) { return tolv::WideToUtf8(text); }

std::unique_ptr<char[]> WideToAnsi(const wchar_t* text) {
    if (!text) return nullptr;
    const std::string converted = tolv::WideToUtf8(text);
    auto buffer = std::make_unique<char[]>(converted.size() + 2);  // value-initialised: zeros
    std::memcpy(buffer.get(), converted.data(), converted.size());
    return buffer;
}

void RemoveCharacter(std::string& text, char c) { std::erase(text, c); }

bool IsBlankText(std::wstring_view text) {
    // Empty text counts as blank.
    return std::all_of(text.begin(), text.end(),
                       [](wchar_t c) { return std::iswspace(static_cast<wint_t>(c)) != 0; });
}

std::wstring FormatHex32(uint32_t value) {
    static constexpr wchar_t kDigits[] = L"0123456789ABCDEF";
    std::wstring out(8, L'0');
    for (int i = 7; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = kDigits[value & 0xF];
    return out;
}

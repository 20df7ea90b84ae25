/*
 * Converts between UTF-8, wide text and UTF-16 one character at a time, without failing: what
 * cannot be represented is replaced and conversion goes on. The functions share one test for valid
 * scalars and keep no state. IsValidUtf8 is built on the two UTF-8 conversions, so a change to
 * either also changes what counts as valid.
 */
#include "platform/base/text.h"

#include <cstdint>

namespace tolv {
namespace {

bool IsScalar(uint32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

std::wstring Utf8ToWide(std::string_view utf8) {
    std::wstring out;
    out.reserve(utf8.size());
    size_t i = 0;
    const size_t n = utf8.size();
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        if (b0 < 0x80) {
            out.push_back(static_cast<wchar_t>(b0));
            ++i;
            continue;
        }
        int extra = 0;
        uint32_t c = 0;
        uint32_t min = 0;
        // Lead bytes 0xC0 and 0xC1 are left out because they could only start overlong forms of
        // ASCII. The lead byte gives the number of continuation bytes, its own payload bits and
        // the smallest value that length may encode.
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            extra = 1, c = b0 & 0x1F, min = 0x80;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            extra = 2, c = b0 & 0x0F, min = 0x800;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            extra = 3, c = b0 & 0x07, min = 0x10000;
        } else {
            // Reached by a stray continuation byte or an impossible lead byte; just that one byte
            // is consumed.
            out.push_back(static_cast<wchar_t>(kReplacementChar));
            ++i;
            continue;
        }
        // A truncated or broken sequence is replaced once; the byte that broke it starts anew.
        size_t j = i + 1;
        int got = 0;
        while (got < extra && j < n && (static_cast<unsigned char>(utf8[j]) & 0xC0) == 0x80) {
            // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9.
            c = (c << 6) | (static_cast<unsigned char>(utf8[j]) & 0x3F);
            ++j;
            ++got;
        }
        // The length alone is not enough. E0 80 80 decodes to 0, below min 0x800, ED A0 80 to the
        // surrogate 0xD800, and F4 90 80 80 to 0x110000; each becomes one replacement character.
        if (got == extra && c >= min && IsScalar(c)) {
            out.push_back(static_cast<wchar_t>(c));
        } else {
            out.push_back(static_cast<wchar_t>(kReplacementChar));
        }
        i = j;
    }
    return out;
}

std::u16string WideToUtf16(std::wstring_view wide) {
    std::u16string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (!IsScalar(c)) c = kReplacementChar;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // The 20 bits left after the subtraction are split in two halves. U+1F600 leaves
            // 0xF600, giving 0xD83D and 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 | (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
        }
    }
    return out;
}

bool IsValidUtf8(std::string_view utf8) {
    for (char c : utf8) {
        // Pure ASCII returns without allocating. Otherwise the text must survive a round trip; a
        // genuine U+FFFD in the input does, whereas a replaced sequence comes back as different
        // bytes.
        if (static_cast<unsigned char>(c) >= 0x80) return WideToUtf8(Utf8ToWide(utf8)) == utf8;
    }
    return true;
}

std::string WideToUtf8(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t wc : wide) {
        uint32_t c = static_cast<uint32_t>(wc);
        if (!IsScalar(c)) c = kReplacementChar;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::wstring FoldAscii(std::wstring_view text) {
    std::wstring out(text);
    for (wchar_t& c : out) {
        if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
    }
    return out;
}

}  // namespace tolv

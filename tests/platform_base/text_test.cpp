/*
 * Checks the conversions between wide text, UTF-8 and UTF-16, for well-formed text and for input
 * that has no valid meaning. Bad input never makes a conversion fail here: the tests expect U+FFFD
 * in its place and the text around it kept.
 */
#include "platform/base/text.h"

#include <gtest/gtest.h>

namespace tolv {
namespace {

TEST(Text, RoundTripsEveryPlane) {
    const std::wstring samples[] = {
        L"", L"plain ASCII", L"Профиль 1", L"宏 设置", L"\U0001F3AE game \U0010FFFF", L"a\u00e9\u0800\uFFFD",
    };
    for (const auto& s : samples) {
        EXPECT_EQ(Utf8ToWide(WideToUtf8(s)), s);
    }
    EXPECT_EQ(WideToUtf8(L"\U0001F3AE"), "\xF0\x9F\x8E\xAE");
}

TEST(Text, InvalidUtf8BecomesReplacementCharacters) {
    struct Case {
        const char* name;
        std::string bytes;
        std::wstring expected;
    };
    // A valid lead byte and the continuation bytes after it give one U+FFFD together, so E0 80 AF
    // gives one, while C0 and FF can start nothing and count byte by byte. The embedded zero needs
    // explicit lengths, as a plain literal would end at it.
    const Case cases[] = {
        {"lone continuation", "a\x80z", L"a\uFFFDz"},
        {"truncated at end", "ab\xE4\xB8", L"ab\uFFFD"},
        {"broken by ASCII", "\xE4\xB8z", L"\uFFFDz"},
        {"overlong slash", "\xC0\xAF", L"\uFFFD\uFFFD"},
        {"overlong three-byte", "\xE0\x80\xAF", L"\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", L"\uFFFD"},
        {"above U+10FFFF", "\xF4\x90\x80\x80", L"\uFFFD"},
        {"invalid lead byte", "\xFF\xFE", L"\uFFFD\uFFFD"},
        {"embedded zero kept", std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.bytes), c.expected) << c.name;
    }
}

TEST(Text, InvalidWideValuesBecomeReplacementCharacters) {
    std::wstring bad;
    bad.push_back(static_cast<wchar_t>(0xD800));
    bad.push_back(static_cast<wchar_t>(0x110000));
    EXPECT_EQ(WideToUtf8(bad), "\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf16(bad), u"\uFFFD\uFFFD");
}

TEST(Text, Utf16UsesSurrogatePairsAboveTheBasicPlane) {
    // For U+1F3AE, subtracting 0x10000 leaves 0xF3AE; its top ten bits 0x3C give D83C and its low
    // ten bits 0x3AE give DFAE.
    EXPECT_EQ(WideToUtf16(L"a\u00e9\U0001F3AE\U0010FFFF"), u"a\u00e9\xD83C\xDFAE\xDBFF\xDFFF");
}

}  // namespace
}  // namespace tolv

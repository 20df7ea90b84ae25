/*
 * Checks the text helpers on fixed inputs: splitting a numbered name, hex output, blank detection,
 * character removal and conversion between UTF-8 and wide text. The first three run through
 * tables, where a failing row prints its input and the loop goes on. No state is shared between
 * the tests, so their order does not matter.
 */
#include "core/text_util.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// The split falls after the last underscore, so light_0_3 gives light_0_ and 3. What follows is
// read as a leading signed integer: 7x gives 7, while x7 or nothing at all gives 0 and still
// counts as success.
TEST(TextUtil, SplitIndexedName) {
    struct Case {
        std::wstring name;
        bool ok;
        std::wstring prefix;
        int number;
    };
    const Case cases[] = {
        {L"key_12", true, L"key_", 12},
        {L"light_0_3", true, L"light_0_", 3},
        {L"dpi_stage_10", true, L"dpi_stage_", 10},
        {L"key_", true, L"key_", 0},
        {L"key_x7", true, L"key_", 0},
        {L"key_7x", true, L"key_", 7},
        {L"key_-3", true, L"key_", -3},
        {L"key_99999999999999999999", true, L"key_", 2147483647},  // saturates, never undefined
        {L"key", false, L"untouched", -1},
        {L"", false, L"untouched", -1},
    };
    for (const auto& c : cases) {
        // Preset to values that no successful row expects, to show that a name without an
        // underscore leaves both outputs alone.
        std::wstring prefix = L"untouched";
        int number = -1;
        EXPECT_EQ(SplitIndexedName(c.name, prefix, number), c.ok) << c.name;
        EXPECT_EQ(prefix, c.prefix) << c.name;
        EXPECT_EQ(number, c.number) << c.name;
    }
}

TEST(TextUtil, FormatHex32) {
    const std::pair<uint32_t, std::wstring> cases[] = {
        {0, L"00000000"}, {255, L"000000FF"}, {0xFF00FF00u, L"FF00FF00"}, {0xDEADBEEFu, L"DEADBEEF"},
        {0x0ABCDEF1u, L"0ABCDEF1"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(FormatHex32(value), text) << value;
}

TEST(TextUtil, IsBlankText) {
    const std::pair<std::wstring, bool> cases[] = {
        {L"", true}, {L"   \t", true}, {L"\r\n ", true}, {L" a ", false}, {L"宏", false},
    };
    for (const auto& [text, blank] : cases) EXPECT_EQ(IsBlankText(text), blank) << text;
}

TEST(TextUtil, RemoveCharacterKeepsOrder) {
    std::string text = "1.2.3";
    RemoveCharacter(text, '.');
    EXPECT_EQ(text, "123");
    std::string none = "abc";
    RemoveCharacter(none, '.');
    EXPECT_EQ(none, "abc");
}

TEST(TextUtil, ConversionsBetweenUtf8AndWide) {
    EXPECT_EQ(Utf8ToWideString(nullptr), L"");
    EXPECT_EQ(Utf8ToWideString("Профиль \xF0\x9F\x8E\xAE"), L"Профиль \U0001F3AE");
    EXPECT_EQ(Utf8ToDuiString("宏 1"), L"宏 1");
    EXPECT_EQ(DuiStringToUtf8(L"宏 \U0001F3AE"), "宏 \xF0\x9F\x8E\xAE");

    EXPECT_EQ(WideToAnsi(nullptr), nullptr);
    // The text is 6 ASCII bytes plus 3 for the one wide character, so the zero bytes checked below
    // are at 9 and 10.
    const auto ansi = WideToAnsi(L"Mouse 宏");
    const std::string expected = "Mouse 宏";
    ASSERT_NE(ansi, nullptr);
    EXPECT_EQ(std::memcmp(ansi.get(), expected.c_str(), expected.size()), 0);
    EXPECT_EQ(ansi[expected.size()], '\0');
    EXPECT_EQ(ansi[expected.size() + 1], '\0') << "two zero bytes follow the text";
}

}  // namespace

#pragma once
// Text helpers shared by every part of Corvun: UTF-8 <-> UI-kit strings, indexed control
// names, text tests and formats.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// atoi without its undefined behaviour: white space, a sign, then the leading digits, 0 for a
// text without them; saturates at the int range.
int ParseLeadingInt(std::wstring_view text);

// "key_12" -> prefix "key_", number 12 (the tail read as atoi reads it, 0 when it has no
// digits). False, outputs untouched, when the name holds no '_'.
bool SplitIndexedName(std::wstring_view name, std::wstring& prefix, int& number);
// The number of a name made of that prefix (case ignored) and a number of 0 or more; -1 for
// any other name.
int IndexedNameNumber(std::wstring_view name, std::wstring_view prefix);

// A zero-terminated UTF-8 text as a wide string; empty for null.
std::wstring Utf8ToWideString(const char* utf8);
std::wstring Utf8ToDuiString(std::string_view utf8);
std::string DuiStringToUtf8(std::wstring_view text);

// The text in the system's code page (UTF-8 here) in a zero-filled buffer two bytes longer
// than the text; null for a null argument.
std::unique_ptr<char[]> WideToAnsi(const wchar_t* text);

// Removes every occurrence of c, keeping the order of the rest.
void RemoveCharacter(std::string& text, char c);

// True when nothing but white space remains after trimming both ends.
bool IsBlankText(std::wstring_view text);

// Exactly eight upper-case hexadecimal digits.
std::wstring FormatHex32(uint32_t value);

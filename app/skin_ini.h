#pragma once
// "main.ini" of the skin picker: INI text with [sections] and key=value lines. The text
// functions are pure (the file's bytes in, a value or new bytes out); the file functions
// read and replace the whole file. Sections and keys match without regard to case; values
// are one line each.
#include <optional>
#include <string>
#include <string_view>

// A main.ini larger than this is neither read nor rewritten: the picker writes two short
// lines, so such a file is not the picker's.
inline constexpr size_t kMaxIniFileBytes = 1u << 20;

// The value of key in the first [section] that holds it (spaces and tabs around it taken
// off), or empty.
std::wstring FindIniValue(std::string_view text, std::wstring_view section, std::wstring_view key);
// The text with key = value in [section]: the value of the first such line of the first such
// section replaced (the key kept as the file spells it), else the line added at the end of
// that section, else the section added at the end. Every other line stays as it was; lines end in CR LF. None when the section, key or
// value would not stay what it is on one line (a line break; an '=' in the key, a '[' at its
// head or spaces around it; a ']' in the section name). The value reads back without the
// spaces and tabs at its ends.
std::optional<std::string> SetIniValue(std::string_view text, std::wstring_view section, std::wstring_view key,
                                       std::wstring_view value);

// Sets key = value in [section] of an INI file, keeping everything else; the file and its
// folder are made when missing and the file is replaced at once. False, changing nothing,
// when the value cannot be stored or the file cannot be read or written.
bool WriteIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key,
                   const std::wstring& value);
// The value of key in [section] of the file, or empty.
std::wstring ReadIniValue(const std::wstring& path, const std::wstring& section, const std::wstring& key);

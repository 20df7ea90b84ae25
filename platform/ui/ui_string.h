#pragma once
// The kit's string type is std::wstring (CDuiString); these are the helpers the program
// calls on it, written once. Positions are ints and -1 means "not found", as callers expect.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "platform/ui/ui_types.h"

namespace tolv::ui {

// printf-style formatting for formats written in code. Never pass a text from a language
// file or a skin as the format: use FormatTemplate for those.
CDuiString StrFormat(const wchar_t* format, ...);

int CompareNoCase(std::wstring_view a, std::wstring_view b);
// Attribute and class names are matched by this many times per skin control: texts of
// different lengths differ at once, and ASCII letters fold without the locale.
bool EqualsNoCase(std::wstring_view a, std::wstring_view b);
CDuiString ToLower(std::wstring_view s);
CDuiString ToUpper(std::wstring_view s);

int Find(std::wstring_view s, std::wstring_view what, int start = 0);
int Find(std::wstring_view s, wchar_t ch, int start = 0);
int ReverseFind(std::wstring_view s, wchar_t ch);
// Substring from pos of at most len characters (len < 0: to the end); out-of-range
// positions give what is left, possibly nothing.
CDuiString Mid(std::wstring_view s, int pos, int len = -1);
CDuiString Left(std::wstring_view s, int len);
CDuiString Right(std::wstring_view s, int len);
// Replaces every occurrence; answers how many were replaced.
int Replace(CDuiString& s, std::wstring_view from, std::wstring_view to);

// The leading decimal number (blanks, then an optional sign, then digits); 0 when the text
// does not start with one. Values beyond int saturate.
int ToInt(std::wstring_view s);
// "l,t,r,b": up to four comma-separated numbers as ToInt reads them; missing ones are 0.
RECT ParseRect(std::wstring_view s);
// A hexadecimal colour with or without "#" (or "0x"); false when it is not one.
bool ParseColor(std::wstring_view s, DWORD& out);
// "true" without regard to case.
bool ParseBool(std::wstring_view s);

// One argument of a text template.
using TemplateArg = std::variant<long long, CDuiString>;
// Fills a template that may come from a language file: %d %i %u %x %X %s %c and %% with
// flags and width ("%02d", "%-4s"). Arguments are used in order; a conversion with no
// argument left or of the wrong kind is copied as written, so a hostile text cannot read
// memory.
CDuiString FormatTemplate(std::wstring_view tmpl, std::initializer_list<TemplateArg> args);

}  // namespace tolv::ui

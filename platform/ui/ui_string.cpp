/*
 * Formats, compares, slices and parses the kit's wide strings. StrFormat hands a rewritten format
 * to the C library, while FormatTemplate walks its text itself, checks the type of each argument
 * and calls StrFormat with fixed formats for hexadecimal. ParseRect reads its numbers through
 * ToInt, and ParseBool rests on EqualsNoCase. No state is kept between calls, but case folding
 * outside ASCII follows the process's C locale.
 */
#include "platform/ui/ui_string.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cwchar>
#include <cwctype>
#include <vector>

namespace tolv::ui {

// {0,0,10,10} and {5,5,20,20} give {5,5,10,10}. Rectangles that lie apart would give crossed
// edges, so an empty result is reset before returning false.
bool IntersectRect(RECT& out, const RECT& a, const RECT& b) {
    out = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
           std::min(a.bottom, b.bottom)};
    if (out.IsEmpty()) {
        out = {};
        return false;
    }
    return true;
}

namespace {

// The kit's formats follow the Windows wide printf: %s and %c take wide texts and
// characters, %hs and %hc (and %S, %C) narrow ones. glibc's wide printf reads %s as narrow,
// so each conversion is rewritten to the form glibc reads the same way.
std::wstring WideFormat(const wchar_t* format) {
    // "%s" becomes "%ls", "%hs" and "%S" become "%s", and "%5.2s" becomes "%5.2ls"; "%d" and "%%"
    // pass unchanged.
    std::wstring out;
    for (const wchar_t* p = format; *p;) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        out += *p++;
        // Flags, width, precision and length modifiers up to the modifiers.
        std::wstring modifiers;
        while (*p && std::wcschr(L"-+ #0123456789.*'hlLqjzt", *p)) modifiers += *p++;
        const wchar_t conv = *p;
        // The format ends inside a conversion: what was read is kept, and the loop must not step
        // past the terminator.
        if (conv == 0) {
            out += modifiers;
            break;
        }
        ++p;
        if (conv == L's' || conv == L'c') {
            const bool narrow = !modifiers.empty() && modifiers.back() == L'h';
            const bool wide = !modifiers.empty() && modifiers.back() == L'l';
            if (narrow) modifiers.pop_back();
            else if (!wide) modifiers += L'l';
            out += modifiers;
            out += conv;
        } else if (conv == L'S' || conv == L'C') {
            out += modifiers;
            out += static_cast<wchar_t>(conv == L'S' ? L's' : L'c');
        } else {
            out += modifiers;
            out += conv;
        }
    }
    return out;
}

}  // namespace

// vswprintf reports a short buffer as a negative result without the size needed, so the buffer
// grows fourfold from 256 up to 1048576 characters. Other failures look the same, so they also run
// through the sizes and end as an empty string.
CDuiString StrFormat(const wchar_t* format, ...) {
    const std::wstring fmt = WideFormat(format);
    std::vector<wchar_t> buf(256);
    for (;;) {
        va_list args;
        // Restarted on each pass, because vswprintf uses up the list it is given.
        va_start(args, format);
        const int n = std::vswprintf(buf.data(), buf.size(), fmt.c_str(), args);
        va_end(args);
        if (n >= 0 && static_cast<size_t>(n) < buf.size()) return CDuiString(buf.data(), n);
        if (buf.size() >= (1u << 20)) return CDuiString();
        buf.resize(buf.size() * 4);
    }
}

// Orders by the first differing lower-cased character; when one text is the start of the other,
// the shorter comes first, so "ab" sorts before "ABC".
int CompareNoCase(std::wstring_view a, std::wstring_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const wint_t x = std::towlower(a[i]);
        const wint_t y = std::towlower(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const wchar_t x = a[i], y = b[i];
        if (x == y) continue;
        if (x < 0x80 && y < 0x80) {
            // Setting bit 0x20 folds A-Z onto a-z, but it also makes pairs such as '@' and '`'
            // equal, hence the check that the folded character is a letter.
            if ((x | 0x20) != (y | 0x20) || (x | 0x20) < L'a' || (x | 0x20) > L'z') return false;
        } else if (std::towlower(x) != std::towlower(y)) {
            return false;
        }
    }
    return true;
}

CDuiString ToLower(std::wstring_view s) {
    CDuiString r(s);
    for (auto& c : r) c = static_cast<wchar_t>(std::towlower(c));
    return r;
}

CDuiString ToUpper(std::wstring_view s) {
    CDuiString r(s);
    for (auto& c : r) c = static_cast<wchar_t>(std::towupper(c));
    return r;
}

int Find(std::wstring_view s, std::wstring_view what, int start) {
    // A start equal to the length is allowed, so an empty text can be found at the very end.
    if (start < 0 || static_cast<size_t>(start) > s.size()) return -1;
    const size_t p = s.find(what, start);
    return p == std::wstring_view::npos ? -1 : static_cast<int>(p);
}

int Find(std::wstring_view s, wchar_t ch, int start) { return Find(s, std::wstring_view(&ch, 1), start); }

int ReverseFind(std::wstring_view s, wchar_t ch) {
    const size_t p = s.rfind(ch);
    return p == std::wstring_view::npos ? -1 : static_cast<int>(p);
}

// A negative pos moves to 0 without shortening len: Mid("abcdef", -2, 3) gives "abc". The length
// check comes before substr, which throws for a position past the end.
CDuiString Mid(std::wstring_view s, int pos, int len) {
    if (pos < 0) pos = 0;
    if (static_cast<size_t>(pos) >= s.size()) return CDuiString();
    const size_t n = len < 0 ? std::wstring_view::npos : static_cast<size_t>(len);
    return CDuiString(s.substr(pos, n));
}

CDuiString Left(std::wstring_view s, int len) { return len <= 0 ? CDuiString() : CDuiString(s.substr(0, len)); }

CDuiString Right(std::wstring_view s, int len) {
    if (len <= 0) return CDuiString();
    // Limited to the text's length, as the subtraction below would otherwise wrap round.
    const size_t n = std::min(s.size(), static_cast<size_t>(len));
    return CDuiString(s.substr(s.size() - n));
}

// The views from and to must not point into s, whose buffer changes during the loop. An empty from
// is refused because it would match at every position without end.
int Replace(CDuiString& s, std::wstring_view from, std::wstring_view to) {
    if (from.empty()) return 0;
    int count = 0;
    size_t p = 0;
    while ((p = s.find(from, p)) != CDuiString::npos) {
        s.replace(p, from.size(), to);
        // Skips the inserted text, so replacing "a" with "aa" does not find its own output again.
        p += to.size();
        ++count;
    }
    return count;
}

int ToInt(std::wstring_view s) {
    size_t i = 0;
    while (i < s.size() && std::iswspace(s[i])) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == L'-' || s[i] == L'+')) negative = s[i++] == L'-';
    long long v = 0;
    for (; i < s.size() && s[i] >= L'0' && s[i] <= L'9'; ++i) {
        v = v * 10 + (s[i] - L'0');
        // Stops before long long can overflow. One more than INT_MAX is let through so that
        // "-2147483648" is read exactly; the clamp below handles the rest.
        if (v > static_cast<long long>(INT_MAX) + 1) break;
    }
    if (negative) v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

RECT ParseRect(std::wstring_view s) {
    RECT rc;
    int* out[4] = {&rc.left, &rc.top, &rc.right, &rc.bottom};
    // Whatever follows a number is skipped up to the next comma, so "1,,3" gives left 1, top 0 and
    // right 3. Text after the fourth number is ignored.
    for (int k = 0; k < 4 && !s.empty(); ++k) {
        *out[k] = ToInt(s);
        const size_t comma = s.find(L',');
        if (comma == std::wstring_view::npos) break;
        s.remove_prefix(comma + 1);
    }
    return rc;
}

// No alpha is filled in: "#FF8000" gives 0x00FF8000. Eight digits fill the 32 bits, and out is
// left untouched on failure.
bool ParseColor(std::wstring_view s, DWORD& out) {
    if (!s.empty() && s[0] == L'#') s.remove_prefix(1);
    else if (s.size() > 1 && s[0] == L'0' && (s[1] == L'x' || s[1] == L'X')) s.remove_prefix(2);
    if (s.empty() || s.size() > 8) return false;
    DWORD v = 0;
    for (wchar_t c : s) {
        int d;
        if (c >= L'0' && c <= L'9') d = c - L'0';
        else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
        else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
        else return false;
        v = (v << 4) | static_cast<DWORD>(d);
    }
    out = v;
    return true;
}

bool ParseBool(std::wstring_view s) { return EqualsNoCase(s, L"true"); }

// Each conversion is parsed from i up to its letter at j, turned into a piece, padded and
// appended. An argument is used up when its type fits the letter.
CDuiString FormatTemplate(std::wstring_view t, std::initializer_list<TemplateArg> args) {
    CDuiString out;
    auto next = args.begin();
    size_t i = 0;
    while (i < t.size()) {
        if (t[i] != L'%') {
            out += t[i++];
            continue;
        }
        if (i + 1 < t.size() && t[i + 1] == L'%') {
            out += L'%';
            i += 2;
            continue;
        }
        // Flags and width only; precision and length modifiers are not taken from texts.
        size_t j = i + 1;
        bool left = false, zero = false;
        while (j < t.size() && (t[j] == L'-' || t[j] == L'0')) {
            (t[j] == L'-' ? left : zero) = true;
            ++j;
        }
        // The limit stops at four digits, which bounds the padding a text can ask for to 9999.
        int width = 0;
        while (j < t.size() && t[j] >= L'0' && t[j] <= L'9' && width < 1000) width = width * 10 + (t[j++] - L'0');
        // The text ends before a conversion letter, so the unfinished rest is copied as it stands.
        if (j >= t.size()) {
            out.append(t.substr(i));
            break;
        }
        const wchar_t conv = t[j];
        CDuiString piece;
        bool ok = next != args.end();
        if (ok) {
            if (conv == L's') {
                if (auto* str = std::get_if<CDuiString>(&*next)) piece = *str;
                else ok = false;
            } else if (conv == L'd' || conv == L'i' || conv == L'u' || conv == L'x' || conv == L'X' || conv == L'c') {
                if (auto* num = std::get_if<long long>(&*next)) {
                    if (conv == L'c') piece = CDuiString(1, static_cast<wchar_t>(*num));
                    else if (conv == L'x' || conv == L'X') {
                        piece = StrFormat(conv == L'x' ? L"%llx" : L"%llX", static_cast<unsigned long long>(*num));
                    } else {
                        // %u takes the low 32 bits, so -1 prints as 4294967295, whereas the
                        // hexadecimal branch above prints all 64.
                        piece = std::to_wstring(conv == L'u' ? static_cast<long long>(static_cast<uint32_t>(*num)) : *num);
                    }
                } else {
                    ok = false;
                }
            } else {
                ok = false;
            }
        }
        // The argument stays unused for the next conversion: "%s %d" with the single number 7
        // gives "%s 7".
        if (!ok) {
            out.append(t.substr(i, j + 1 - i));
            i = j + 1;
            continue;
        }
        ++next;
        if (static_cast<int>(piece.size()) < width) {
            const size_t pad = width - piece.size();
            if (left) piece.append(pad, L' ');
            else if (zero && conv != L's' && conv != L'c') {
                // Zeros go in after a minus sign: "%05d" with -42 gives "-0042". The '-' flag wins
                // over '0', and texts and characters are padded with blanks.
                const size_t at = (!piece.empty() && piece[0] == L'-') ? 1 : 0;
                piece.insert(at, pad, L'0');
            } else piece.insert(0, pad, L' ');
        }
        out += piece;
        i = j + 1;
    }
    return out;
}

}  // namespace tolv::ui

/*
 * Reads an image description into a TDrawInfo and draws one inside a control.
 * ParseHandImageDescription runs each text through ParseItems, which cuts out key and value and
 * leaves the conversion to StoreItem; malformed text ends the parse quietly, keeping what was
 * stored before. To draw, a caller gets a rectangle from ImageDestination and passes it with the
 * parsed info to DrawImageInto. No state is kept here between calls.
 */
#include "panels/image_description.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "platform/base/paths.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using namespace tolv::ui;

namespace {

// The cast turns a negative wchar_t, where that type is signed, into a large number, so it does
// not pass for a blank.
bool IsBlankOrControl(wchar_t c) { return static_cast<uint32_t>(c) <= 32; }

bool IsSpace(wchar_t c) { return c == L' ' || (c >= L'\t' && c <= L'\r'); }

int DigitValue(wchar_t c, int base) {
    int d = -1;
    if (c >= L'0' && c <= L'9') d = c - L'0';
    else if (c >= L'a' && c <= L'f') d = c - L'a' + 10;
    else if (c >= L'A' && c <= L'F') d = c - L'A' + 10;
    // A letter can exceed the base: 'a' is 10, which is refused for base 10 and accepted for base
    // 16.
    return d < base ? d : -1;
}

struct Number {
    int64_t value = 0;
    size_t end = 0;  // where reading stopped; the start itself when there was no number
};

// A number as the C library reads one: leading white space, a sign, for base 16 an optional
// "0x", then digits. The magnitude saturates, so huge numbers stay in range.
Number ReadNumber(std::wstring_view v, size_t start, int base) {
    size_t i = start;
    while (i < v.size() && IsSpace(v[i])) ++i;
    bool negative = false;
    if (i < v.size() && (v[i] == L'-' || v[i] == L'+')) negative = v[i++] == L'-';
    // The prefix is skipped when a hex digit follows it; "0xg" reads as 0 and stops at the x.
    if (base == 16 && i + 1 < v.size() && v[i] == L'0' && (v[i + 1] == L'x' || v[i + 1] == L'X') &&
        DigitValue(i + 2 < v.size() ? v[i + 2] : 0, 16) >= 0) {
        i += 2;
    }
    const size_t digits = i;
    int64_t magnitude = 0;
    while (i < v.size()) {
        const int d = DigitValue(v[i], base);
        if (d < 0) break;
        // Capped at 2^40, one more digit cannot overflow 64 bits, and the remaining digits are
        // still consumed so that end lies behind them.
        magnitude = std::min<int64_t>(magnitude * base + d, int64_t{1} << 40);
        ++i;
    }
    if (i == digits) return {0, start};
    return {negative ? -magnitude : magnitude, i};
}

int ToInt32(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

// Four numbers, each read from one character after the end of the previous one. The value
// may end early: the numbers not reached are 0 (reading never passes the end of the value).
RECT ReadFour(std::wstring_view v) {
    int out[4] = {};
    size_t pos = 0;
    // Any single character separates, as the one after a number is stepped over unseen. "10,20"
    // gives 10, 20, 0, 0, while "10 ,20" gives 10, 0, 20, 0: the blank is the separator and the
    // comma is read as a number of 0.
    for (int k = 0; k < 4; ++k) {
        if (pos > v.size()) break;
        const Number n = ReadNumber(v, pos, 10);
        out[k] = ToInt32(n.value);
        pos = n.end + 1;
    }
    return {out[0], out[1], out[2], out[3]};
}

void StoreItem(TDrawInfo& info, std::wstring_view key, std::wstring_view value) {
    if (key == L"file" || key == L"res") info.sImageName = value;
    else if (key == L"restype") info.sResType = value;
    else if (key == L"dest") info.rcDest = ReadFour(value);
    else if (key == L"source") info.rcSource = ReadFour(value);
    else if (key == L"corner") info.rcCorner = ReadFour(value);
    else if (key == L"mask") {
        // Looking at value[0] relies on ParseItems passing no empty value.
        const size_t from = value[0] == L'#' ? 1 : 0;
        info.dwMask = static_cast<DWORD>(ReadNumber(value, from, 16).value);
        info.bHasMask = true;
    } else if (key == L"fade") {
        // Unreadable text counts as 0; 300 becomes 255.
        info.uFade = static_cast<int>(std::clamp<int64_t>(ReadNumber(value, 0, 10).value, 0, 255));
    } else if (key == L"hole") info.bHole = ParseBool(value);
    else if (key == L"xtiled") info.bTiledX = ParseBool(value);
    else if (key == L"ytiled") info.bTiledY = ParseBool(value);
    else if (key == L"hsl") info.bHSL = ParseBool(value);
}

void ParseItems(TDrawInfo& info, std::wstring_view s) {
    size_t i = 0;
    const size_t n = s.size();
    while (i < n) {
        while (i < n && IsBlankOrControl(s[i])) ++i;
        const size_t keyStart = i;
        while (i < n && s[i] != L'=' && !IsBlankOrControl(s[i])) ++i;
        const std::wstring_view key = s.substr(keyStart, i - keyStart);
        while (i < n && IsBlankOrControl(s[i])) ++i;
        if (i >= n || s[i] != L'=') return;
        ++i;
        while (i < n && IsBlankOrControl(s[i])) ++i;
        if (i >= n || s[i] != L'\'') return;
        // The value runs to the next quote, so it may hold blanks and "=" but no quote.
        const size_t valueStart = ++i;
        while (i < n && s[i] != L'\'') ++i;
        if (i >= n) return;  // no closing quote
        const std::wstring_view value = s.substr(valueStart, i - valueStart);
        if (!value.empty()) StoreItem(info, key, value);
        ++i;
        // The item is already stored at this point, so a wrong separator loses just what follows.
        if (i >= n || s[i] != L' ') return;
        ++i;
    }
}

}  // namespace

TDrawInfo ParseHandImageDescription(const CDuiString& description, const CDuiString& modify) {
    TDrawInfo info;
    info.sDrawString = description;
    info.sImageName = description;
    ParseItems(info, description);
    // The modifier comes second, so its items replace those of the description.
    ParseItems(info, modify);
    return info;
}

bool IsSkinImageFile(const CDuiString& name) {
    if (name.empty() || name.find(L':') != CDuiString::npos) return false;
    // With an error code, a path that cannot be examined counts as missing instead of throwing.
    std::error_code ec;
    return std::filesystem::is_regular_file(
        tolv::ToFsPath(tolv::NormaliseSeparators(CPaintManagerUI::GetResourcePath() + name)), ec);
}

RECT ImageDestination(const CControlUI& control, const RECT& dest) {
    const RECT& rc = control.GetPos();
    if (dest == RECT{}) return rc;
    // Hostile values stay far from overflow when scaled and added.
    auto cut = [](int v) { return std::clamp(v, -kMaxSkinDimension, kMaxSkinDimension); };
    RECT d{cut(dest.left), cut(dest.top), cut(dest.right), cut(dest.bottom)};
    if (const CPaintManagerUI* pm = control.GetManager()) pm->GetDPIObj()->Scale(&d);
    // Unscaled, a control at (10, 20, 110, 60) with dest (5, 5, 200, 30) gives (15, 25, 110, 50):
    // the right edge is cut, the bottom fits.
    return {rc.left + d.left, rc.top + d.top, std::min(rc.right, rc.left + d.right),
            std::min(rc.bottom, rc.top + d.bottom)};
}

bool DrawImageInto(CControlUI& control, IRenderEngine& render, TDrawInfo info, const RECT& dest,
                   const RECT& rcPaint) {
    CPaintManagerUI* pm = control.GetManager();
    if (!pm || info.sImageName.empty()) return false;
    const TImageInfo* image = pm->GetImage(info.sImageName);
    if (!image) return false;
    // info was passed by value, so adjusting its source leaves the caller's description as it was.
    RECT& src = info.rcSource;
    if (src == RECT{}) src = {0, 0, image->nX, image->nY};
    src.right = std::min(src.right, image->nX);
    src.bottom = std::min(src.bottom, image->nY);
    RECT meet;
    // Having nothing visible to draw is not a failure, hence true.
    if (!IntersectRect(meet, dest, control.GetPos()) || !IntersectRect(meet, dest, rcPaint)) return true;
    info.rcDest = dest;
    info.sFilePath = pm->ResolveFile(info.sImageName);
    return render.DrawImage(control.GetPos(), rcPaint, info, {});
}

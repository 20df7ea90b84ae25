/*
 * Reads hexadecimal ids out of a device path by plain text search. The four public functions
 * differ only in the marker they pass to NumberAfter, which locates it with FindNoCase and folds
 * the digits after it into 16 bits. No state is kept between calls.
 */
#include "catalogue/device_path.h"

namespace {

wchar_t Lower(wchar_t c) { return (c >= L'A' && c <= L'Z') ? wchar_t(c - L'A' + L'a') : c; }

int HexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') return int(c - L'0');
    c = Lower(c);
    if (c >= L'a' && c <= L'f') return int(c - L'a' + 10);
    return -1;
}

// The first place of marker (lower case) in path, compared without regard to case.
size_t FindNoCase(std::wstring_view path, std::wstring_view marker) {
    if (marker.size() > path.size()) return std::wstring_view::npos;
    for (size_t at = 0; at + marker.size() <= path.size(); ++at) {
        size_t k = 0;
        while (k < marker.size() && Lower(path[at + k]) == marker[k]) ++k;
        if (k == marker.size()) return at;
    }
    return std::wstring_view::npos;
}

uint16_t NumberAfter(std::wstring_view path, std::wstring_view marker) {
    const size_t at = FindNoCase(path, marker);
    if (at == std::wstring_view::npos) return 0;
    // Only the low 16 bits count, so the digits can run on without overflow.
    uint16_t value = 0;
    for (size_t i = at + marker.size(); i < path.size(); ++i) {
        const int digit = HexDigit(path[i]);
        if (digit < 0) break;
        // Each digit shifts the earlier ones up four bits: "1209" runs 0x1, 0x12, 0x120, 0x1209. A
        // fifth digit pushes out the first, so "12095" gives 0x2095.
        value = uint16_t((value << 4) | digit);
    }
    return value;
}

}  // namespace

uint16_t ParseVidFromPath(std::wstring_view path) { return NumberAfter(path, L"vid_"); }
uint16_t ParsePidFromPath(std::wstring_view path) { return NumberAfter(path, L"pid_"); }
uint16_t ParseInterfaceFromPath(std::wstring_view path) { return NumberAfter(path, L"&mi_"); }
// The digits are hexadecimal here too, so "&col10" gives 16, not 10.
uint16_t ParseCollectionFromPath(std::wstring_view path) { return NumberAfter(path, L"&col"); }

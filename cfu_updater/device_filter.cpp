/*
 * Decides whether an interface path belongs to the filter's device, and supplies the default
 * filter. Matching folds the path to lower case, formats the ids as four lower-case hex digits and
 * searches for the USB and Bluetooth spellings with a small hand-written matcher. The filter is
 * plain data, so nothing is shared between calls.
 */
#include "cfu_updater/device_filter.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/base/text.h"

namespace {

bool IsSpace(wchar_t c) {
    // What a regular expression's \s takes, so that \S+ around an id means what it says.
    return (c >= L'\t' && c <= L'\r') || c == L' ' || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
           c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// "\S+<pattern>\S+" over text folded to lower case; '#' in the pattern stands for one digit.
bool ContainsBetweenNonSpace(std::wstring_view text, std::wstring_view pattern) {
    // The pattern needs at least one character on each side, so a path that begins or ends with it
    // does not match.
    if (text.size() < pattern.size() + 2) return false;
    for (size_t start = 1; start + pattern.size() < text.size(); ++start) {
        if (IsSpace(text[start - 1]) || IsSpace(text[start + pattern.size()])) continue;
        bool same = true;
        for (size_t k = 0; k < pattern.size() && same; ++k) {
            const wchar_t c = text[start + k];
            same = pattern[k] == L'#' ? (c >= L'0' && c <= L'9') : c == pattern[k];
        }
        if (same) return true;
    }
    return false;
}

std::wstring Hex4(uint16_t value) {
    wchar_t buf[8];
    // Lower case to agree with the folded path: 0x226B gives "226b". Four digits and the
    // terminator fit the buffer.
    std::swprintf(buf, 8, L"%04x", static_cast<unsigned>(value));
    return buf;
}

}  // namespace

bool DeviceFilter::MatchDevicePath(std::wstring_view path) const {
    const std::wstring folded = tolv::FoldAscii(path);
    const std::wstring vid = Hex4(vendorId);
    // If either id is 0 the product is ignored. A vendor id of 0 is no wildcard: it searches for
    // "vid_0000".
    if (vendorId != 0 && productId != 0) {
        const std::wstring pid = Hex4(productId);
        return ContainsBetweenNonSpace(folded, L"vid_" + vid + L"&pid_" + pid) ||
               ContainsBetweenNonSpace(folded, L"vid&0001" + vid + L"_pid&" + pid);
    }
    // Here any four digits may stand before the Bluetooth vendor id, where the pair above insists
    // on 0001.
    return ContainsBetweenNonSpace(folded, L"vid_" + vid) || ContainsBetweenNonSpace(folded, L"vid&####" + vid);
}

DeviceFilter GetDefaultDeviceFilter() {
    DeviceFilter f;
    // Leaves reportLookup at 0, so SetDeviceFilterChecked does not turn strict on for this filter
    // unless the caller sets that byte first.
    std::memset(&f, 0, sizeof f);
    f.vendorId = tolv::cfu::kBuildVendorId;
    f.productId = 0x226B;
    f.usagePage = 0xFF0B;
    f.usage = 0x0104;
    f.versionCapCheck = 1;
    // The order is id, usage, length, type; id and length stay 0 until a lookup or the caller
    // fills them.
    f.reports[REPORT_ENTRY_VERSION] = {0, 0x62, 0, REPORT_TYPE_FEATURE};
    f.reports[REPORT_ENTRY_OFFER_RESPONSE] = {0, 0x8A, 0, REPORT_TYPE_INPUT};
    f.reports[REPORT_ENTRY_CONTENT_RESPONSE] = {0, 0x66, 0, REPORT_TYPE_INPUT};
    f.reports[REPORT_ENTRY_OFFER] = {0, 0x8E, 0, REPORT_TYPE_OUTPUT};
    f.reports[REPORT_ENTRY_CONTENT] = {0, 0x61, 0, REPORT_TYPE_OUTPUT};
    return f;
}

namespace tolv::cfu {

bool ReportTypeOf(uint32_t reportType, hid::ReportType& out) {
    switch (reportType) {
        case REPORT_TYPE_INPUT: out = hid::ReportType::Input; return true;
        case REPORT_TYPE_OUTPUT: out = hid::ReportType::Output; return true;
        case REPORT_TYPE_FEATURE: out = hid::ReportType::Feature; return true;
        // out is left untouched, so callers must check the result before using it.
        default: return false;
    }
}

}  // namespace tolv::cfu

// Arbitrary bytes as a device interface path (one character per byte, so markers and digits
// of either case appear often): the four path numbers, and 0 whenever a marker is missing.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "catalogue/device_path.h"

namespace {

bool HasMarker(const std::wstring& path, const std::wstring& marker) {
    std::wstring lower = path;
    for (wchar_t& c : lower) {
        if (c >= L'A' && c <= L'Z') c = wchar_t(c - L'A' + L'a');
    }
    return lower.find(marker) != std::wstring::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring path(data, data + size);
    const struct {
        uint16_t (*parse)(std::wstring_view);
        const wchar_t* marker;
    } parsers[] = {{ParseVidFromPath, L"vid_"},
                   {ParsePidFromPath, L"pid_"},
                   {ParseInterfaceFromPath, L"&mi_"},
                   {ParseCollectionFromPath, L"&col"}};
    for (const auto& p : parsers) {
        const uint16_t value = p.parse(path);
        if (value != 0 && !HasMarker(path, p.marker)) std::abort();
    }
    return 0;
}

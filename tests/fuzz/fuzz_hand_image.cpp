// Arbitrary bytes as a hand-image description (one character per byte, so quotes, blanks and
// digits appear often), split into a description and a modifier at the first NUL. The parse
// must stay inside the text, keep fade in range, and read back the same from the form it
// writes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "panels/image_description.h"
#include "platform/ui/ui_string.h"

using namespace tolv::ui;

namespace {

CDuiString Four(const wchar_t* key, const RECT& r) {
    return StrFormat(L" %ls='%d,%d,%d,%d'", key, r.left, r.top, r.right, r.bottom);
}

const wchar_t* Flag(bool on) { return on ? L"true" : L"false"; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::wstring all(data, data + size);
    const size_t nul = all.find(L'\0');
    const std::wstring description = all.substr(0, nul);
    const std::wstring modify = nul == std::wstring::npos ? std::wstring() : all.substr(nul + 1);
    const TDrawInfo info = ParseHandImageDescription(description, modify);
    if (info.uFade < 0 || info.uFade > 255) std::abort();
    if (info.sDrawString != description) std::abort();
    // Without a quote there are no items: the name is the description.
    if (description.find(L'\'') == std::wstring::npos && modify.find(L'\'') == std::wstring::npos &&
        info.sImageName != description) {
        std::abort();
    }
    // Written back in the items' own form, the parse gives the same values.
    if (info.sImageName.empty() || info.sImageName.find(L'\'') != std::wstring::npos) return 0;
    CDuiString text = L"file='" + info.sImageName + L"'" + Four(L"dest", info.rcDest) +
                      Four(L"source", info.rcSource) + Four(L"corner", info.rcCorner) +
                      StrFormat(L" fade='%d' hole='%ls' xtiled='%ls' ytiled='%ls' hsl='%ls'", info.uFade,
                                Flag(info.bHole), Flag(info.bTiledX), Flag(info.bTiledY), Flag(info.bHSL));
    if (info.bHasMask) text += StrFormat(L" mask='#%X'", info.dwMask);
    if (!info.sResType.empty() && info.sResType.find(L'\'') == std::wstring::npos) {
        text += L" restype='" + info.sResType + L"'";
    }
    const TDrawInfo again = ParseHandImageDescription(text);
    if (again.sImageName != info.sImageName || again.rcDest != info.rcDest || again.rcSource != info.rcSource ||
        again.rcCorner != info.rcCorner || again.uFade != info.uFade || again.bHole != info.bHole ||
        again.bTiledX != info.bTiledX || again.bTiledY != info.bTiledY || again.bHSL != info.bHSL ||
        again.bHasMask != info.bHasMask || (info.bHasMask && again.dwMask != info.dwMask)) {
        std::abort();
    }
    return 0;
}

/*
 * Parses the skin's image descriptions into TDrawInfo and implements a render engine that keeps a
 * list of drawing calls instead of producing pixels. Each drawing method fills a Call with its
 * kind and arguments and hands it to Record, which adds the clip in force and appends it to
 * calls_, so the list keeps the order of drawing. The clip comes from a stack that PushClip and
 * PopClip maintain, so a clip has to be pushed before the calls it should limit. Text is measured
 * by arithmetic on its length and font size, not from a real font.
 */
#include "platform/ui/render.h"

#include <algorithm>

#include "platform/ui/ui_string.h"

namespace tolv::ui {
namespace {

// "l,t,r,b" with one separator character between the numbers.
bool ParseRect(std::wstring_view v, RECT& out) {
    // Parsed into a local array first, so a text with fewer than four numbers returns false and
    // leaves out as it was.
    int vals[4] = {};
    size_t i = 0;
    for (int k = 0; k < 4; ++k) {
        if (i >= v.size()) return false;
        vals[k] = ToInt(v.substr(i));
        // ToInt does not report how much it read, so the sign and digits are stepped over here to
        // reach the separator.
        if (i < v.size() && (v[i] == L'-' || v[i] == L'+')) ++i;
        while (i < v.size() && v[i] >= L'0' && v[i] <= L'9') ++i;
        // For "1,-2,3,4" the second number starts at index 2 and the third at 5. Text after the
        // fourth number is ignored.
        if (k < 3) ++i;  // the separator
    }
    out = {vals[0], vals[1], vals[2], vals[3]};
    return true;
}

}  // namespace

TDrawInfo ParseDrawInfo(const CDuiString& description) {
    TDrawInfo info;
    info.sDrawString = description;
    // Without a quote there are no key='value' items, and the whole text is the image name.
    if (description.find(L'\'') == CDuiString::npos) {
        info.sImageName = description;
        return info;
    }
    size_t i = 0;
    const size_t n = description.size();
    while (i < n) {
        while (i < n && description[i] == L' ') ++i;
        // Trailing spaces end here too: no further '=' is found and the loop stops.
        const size_t eq = description.find(L'=', i);
        if (eq == CDuiString::npos) break;
        const CDuiString key = ToLower(std::wstring_view(description).substr(i, eq - i));
        // A malformed item ends the parsing, but the items before it keep their effect.
        if (eq + 1 >= n || description[eq + 1] != L'\'') break;
        const size_t end = description.find(L'\'', eq + 2);
        if (end == CDuiString::npos) break;
        // In file='a.png' eq is 4 and end is 11, so the value is the 5 characters from index 6 and
        // the next item is looked for from 12.
        const std::wstring_view value = std::wstring_view(description).substr(eq + 2, end - eq - 2);
        // Unknown keys are skipped, and a repeated key overwrites the earlier value.
        if (key == L"file" || key == L"res") info.sImageName = value;
        else if (key == L"restype") info.sResType = value;
        else if (key == L"dest") ParseRect(value, info.rcDest);
        else if (key == L"source") ParseRect(value, info.rcSource);
        else if (key == L"corner") ParseRect(value, info.rcCorner);
        else if (key == L"mask") info.bHasMask = ParseColor(value, info.dwMask);
        else if (key == L"fade") info.uFade = std::clamp(ToInt(value), 0, 255);
        else if (key == L"hole") info.bHole = ParseBool(value);
        else if (key == L"xtiled") info.bTiledX = ParseBool(value);
        else if (key == L"ytiled") info.bTiledY = ParseBool(value);
        else if (key == L"hsl") info.bHSL = ParseBool(value);
        i = end + 1;
    }
    return info;
}

void CRecordingRenderEngine::DrawColor(const RECT& rc, DWORD argb) {
    Call c;
    c.kind = Kind::Color;
    c.rc = rc;
    c.color = argb;
    Record(std::move(c));
}

void CRecordingRenderEngine::DrawRect(const RECT& rc, int lineSize, DWORD argb) {
    Call c;
    c.kind = Kind::Rect;
    c.rc = rc;
    c.lineSize = lineSize;
    c.color = argb;
    Record(std::move(c));
}

void CRecordingRenderEngine::DrawText(const RECT& rc, const CDuiString& text, DWORD argb, const TFontInfo& font,
                                      UINT style) {
    Call c;
    c.kind = Kind::Text;
    c.rc = rc;
    c.text = text;
    c.color = argb;
    c.font = font;
    c.style = style;
    Record(std::move(c));
}

// Answers true without opening the image file; the description is also kept as the call's text.
bool CRecordingRenderEngine::DrawImage(const RECT& rcItem, const RECT& rcPaint, const TDrawInfo& image,
                                       const TImageTint& tint) {
    Call c;
    c.kind = Kind::Image;
    c.rc = rcItem;
    c.rcPaint = rcPaint;
    c.text = image.sDrawString;
    c.image = image;
    c.tint = tint;
    Record(std::move(c));
    return true;
}

void CRecordingRenderEngine::DrawRoundRect(const RECT& rc, int lineSize, SIZE round, DWORD argb) {
    Call c;
    c.kind = Kind::RoundRect;
    c.rc = rc;
    c.lineSize = lineSize;
    c.round = round;
    c.color = argb;
    Record(std::move(c));
}

void CRecordingRenderEngine::FillRoundRect(const RECT& rc, SIZE round, DWORD argb) {
    Call c;
    c.kind = Kind::FillRoundRect;
    c.rc = rc;
    c.round = round;
    c.color = argb;
    Record(std::move(c));
}

// The start colour goes into color and the end colour into color2.
void CRecordingRenderEngine::DrawGradient(const RECT& rc, DWORD argbFrom, DWORD argbTo, bool vertical) {
    Call c;
    c.kind = Kind::Gradient;
    c.rc = rc;
    c.color = argbFrom;
    c.color2 = argbTo;
    c.vertical = vertical;
    Record(std::move(c));
}

void CRecordingRenderEngine::FillEllipse(const RECT& rc, DWORD argb, bool antiAlias) {
    Call c;
    c.kind = Kind::FillEllipse;
    c.rc = rc;
    c.color = argb;
    c.antiAlias = antiAlias;
    Record(std::move(c));
}

void CRecordingRenderEngine::DrawEllipse(const RECT& rc, int lineSize, DWORD argb, bool antiAlias) {
    Call c;
    c.kind = Kind::Ellipse;
    c.rc = rc;
    c.lineSize = lineSize;
    c.color = argb;
    c.antiAlias = antiAlias;
    Record(std::move(c));
}

void CRecordingRenderEngine::FillPie(const RECT& rc, float startAngle, float sweepAngle, DWORD argb, bool antiAlias) {
    Call c;
    c.kind = Kind::Pie;
    c.rc = rc;
    c.startAngle = startAngle;
    c.sweepAngle = sweepAngle;
    c.color = argb;
    c.antiAlias = antiAlias;
    Record(std::move(c));
}

void CRecordingRenderEngine::DrawArc(const RECT& rc, float startAngle, float sweepAngle, int lineSize, DWORD argb,
                                     bool antiAlias) {
    Call c;
    c.kind = Kind::Arc;
    c.rc = rc;
    c.startAngle = startAngle;
    c.sweepAngle = sweepAngle;
    c.lineSize = lineSize;
    c.color = argb;
    c.antiAlias = antiAlias;
    Record(std::move(c));
}

// The clip is copied at the time of the call, so later pushes and pops don't alter calls already
// recorded.
void CRecordingRenderEngine::Record(Call c) {
    c.rcClip = GetClipRect();
    calls_.push_back(std::move(c));
}

// Cutting with the current clip means a nested one can't widen it: 50,50,200,200 inside
// 0,0,100,100 becomes 50,50,100,100. An empty result is pushed as well, so each push still matches
// one pop.
void CRecordingRenderEngine::PushClip(const RECT& rc) {
    RECT clip;
    IntersectRect(clip, rc, GetClipRect());
    clips_.push_back(clip);
}

void CRecordingRenderEngine::PopClip() {
    // A pop without a matching push does nothing.
    if (!clips_.empty()) clips_.pop_back();
}

RECT CRecordingRenderEngine::GetClipRect() const { return clips_.empty() ? kNoClip : clips_.back(); }

// Half the font size per character, on one line: 5 characters at size 12 give 30 x 12. The
// multiplication comes before the halving, so 3 at size 13 give 19, not 18. The length is capped
// at 100000 to keep the product small, and empty text has no height.
SIZE CRecordingRenderEngine::MeasureText(const CDuiString& text, const TFontInfo& font, UINT, int) {
    return {static_cast<int>(std::min<size_t>(text.size(), 100000)) * font.iSize / 2, text.empty() ? 0 : font.iSize};
}

}  // namespace tolv::ui

/*
 * The controls here paint small gauges and charts from their own stored state, and one of them
 * keeps a hosted window in place. Setters and skin attributes store the data; the painters work
 * out the geometry from the item rectangle at each paint, so a resize needs no recalculation.
 * Levels, sweeps and shares are clamped when used, not when stored. The window host passes each
 * change of place or visibility to its base class first and then to one routine that reads the
 * result back.
 */
#include "panels/chart_controls.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "panels/image_description.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"
#include "platform/ui/window.h"
#include "platform/winmsg/window.h"

using namespace tolv::ui;

namespace {

constexpr DWORD kOpaqueWhite = 0xFFFFFFFF;
constexpr DWORD kOpaqueBlack = 0xFF000000;

// The slice colours, as colour references (0x00BBGGRR).
constexpr DWORD kSliceColorRefs[] = {0xf5963f, 0x15aff,  0xc0f46a, 0x6aeaf5, 0x977bfc, 0x3ff5a2,
                                     0xfc909d, 0xfc90d2, 0xcbb07f, 0x71c4f4, 0x85c2a2, 0x1717bd,
                                     0xb317bd, 0xbd1761, 0xbd2b17, 0x4c8812, 0x127988, 0x122688};

}  // namespace

// ---- CCircleProgressUI ----

CDuiString CCircleProgressUI::GetClass() const { return L"CircleProgress"; }

void* CCircleProgressUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"CircleProgress") return this;
    return CProgressUI::GetInterface(pstrName);
}

// With a minimum of 0, a maximum of 200 and a value of 50 this gives 50 / 200 * 360 = 90 degrees.
// The fraction is cut off, so 1 of 1000 (0.36 degrees) becomes 0 and paints no pie.
int CCircleProgressUI::GetSweep() const {
    // An empty range would divide by zero; a value outside the range would sweep past a turn.
    const long long range = static_cast<long long>(m_nMax) - m_nMin;
    if (range <= 0) return 0;
    const float sweep = static_cast<float>(m_nValue) * 1.0f / static_cast<float>(range) * 360.0f;
    return static_cast<int>(std::clamp(sweep, 0.0f, 360.0f));
}

void CCircleProgressUI::PaintBkColor(IRenderEngine& render) { render.FillPie(m_rcItem, 0, 360, m_dwBackColor, false); }

void CCircleProgressUI::PaintForeColor(IRenderEngine& render) {
    const int sweep = GetSweep();
    if (sweep > 0) render.FillPie(m_rcItem, 90, static_cast<float>(sweep), m_dwForeColor, false);
    // The white ellipse covers the middle of both discs, which is what leaves a ring. It has to
    // come last, or the pie would hide it.
    const int inset = Scale(10);
    render.FillEllipse({m_rcItem.left + inset, m_rcItem.top + inset, m_rcItem.right - inset, m_rcItem.bottom - inset},
                       kOpaqueWhite, false);
}

void CCircleProgressUI::PaintForeImage(IRenderEngine&) {}

// ---- CAudioRecordUI ----

CAudioRecordUI::CAudioRecordUI() {
    // The first 256 samples start as a ramp from 0 to 255; the others stay 0 from the member's
    // initializer.
    for (int i = 0; i < 256; ++i) m_samples[i] = i;
}

CDuiString CAudioRecordUI::GetClass() const { return L"AudioRecord"; }

void* CAudioRecordUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"AudioRecord") return this;
    return CLabelUI::GetInterface(pstrName);
}

int32_t CAudioRecordUI::GetSample(int index) const {
    return index >= 0 && index < kSampleCount ? m_samples[index] : 0;
}

void CAudioRecordUI::SetSample(int index, int32_t level) {
    if (index < 0 || index >= kSampleCount) return;
    m_samples[index] = level;
    Invalidate();
}

// n bars need 2n - 1 pixels, as the last needs no gap after it: a width of 5 holds bars at 0, 2
// and 4, and a width of 6 still holds 3.
int CAudioRecordUI::BarCount(int width) {
    if (width <= 0) return 0;
    return std::min(kSampleCount, (width + 1) / 2);
}

void CAudioRecordUI::PaintBkColor(IRenderEngine& render) {
    render.DrawColor(m_rcItem, kOpaqueWhite);
    const long long h = m_rcItem.Height();
    const int bars = BarCount(m_rcItem.Width());
    for (int p = 0; p < bars; ++p) {
        // A level beyond the scale would draw above the strip.
        const long long level = std::clamp<int32_t>(m_samples[p], 0, kFullScale);
        // A level of 4096 in a strip 100 high gives 4096 * 100 / 8192 = 50, so the bar starts 50
        // below the top.
        const int top = m_rcItem.top + static_cast<int>(h - level * h / kFullScale);
        const int x = m_rcItem.left + 2 * p;
        render.DrawColor({x, top, x + 1, m_rcItem.bottom - 1}, kOpaqueBlack);
    }
}

void CAudioRecordUI::PaintForeImage(IRenderEngine&) {}

// ---- CChartViewUI ----

void CChartViewUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    CControlUI::SetAttribute(pstrName, pstrValue);
    const std::wstring_view name(pstrName), value(pstrValue ? pstrValue : L"");
    if (name == L"view") {
        // A value that is neither of the two accepted spellings leaves the view as it was.
        if (value == L"pie") m_nView = kPie;
        else if (value == L"histpgram") m_nView = kHistogram;
    } else if (name == L"shadowimage") {
        m_sShadowImage = value;
    } else if (name == L"shadowimageheight") {
        m_nShadowImageHeight = ToInt(value);
    } else if (name == L"pillarimage") {
        m_sPillarImage = value;
    } else if (name == L"pillarimagewidth") {
        m_nPillarImageWidth = ToInt(value);
    } else if (name == L"showhtml") {
        m_bShowHtml = value == L"true";
    } else if (name == L"showtext") {
        m_bShowText = value == L"true";
    } else if (name == L"font") {
        m_iFont = ToInt(value);
    }
}

void CChartViewUI::AddItem(const CDuiString& text, double value) {
    m_items.push_back({text, value});
    Invalidate();
}

void CChartViewUI::RemoveAllItems() {
    m_items.clear();
    Invalidate();
}

// The palette repeats after 18 colours, so item 18 looks like item 0. A colour reference has red
// in its low byte where ARGB has blue, so the two change places and full alpha is added: 0xf5963f
// becomes 0xFF3F96F5.
DWORD CChartViewUI::SliceColor(size_t j) {
    const DWORD ref = kSliceColorRefs[j % std::size(kSliceColorRefs)];
    return 0xFF000000 | (ref & 0xFF) << 16 | (ref & 0xFF00) | (ref >> 16 & 0xFF);
}

bool CChartViewUI::DoPaint(IRenderEngine& render, const RECT& rcPaint) {
    RECT paint;
    if (!IntersectRect(paint, rcPaint, m_rcItem)) return true;
    CControlUI::DoPaint(render, rcPaint);
    if (m_nView == kPie) DrawPie(render, paint);
    else if (m_nView == kHistogram) DrawHistogram(render, paint);
    return true;
}

void CChartViewUI::DrawItemText(IRenderEngine& render, const RECT& rc, const CDuiString& text, UINT style) {
    if (text.empty()) return;
    // Text colours are drawn opaque in their red, green and blue, as GDI text is.
    const DWORD color = 0xFF000000 | ((IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor) & 0xFFFFFF);
    const TFontInfo font = m_pManager ? m_pManager->GetFontInfo(m_iFont) : TFontInfo{};
    render.DrawText(rc, text, color, font, style);
}

// The circle is the largest that fits beside the legend with a margin of 5. An item 400 by 200
// with text on gives a = 290, b = 190 and d = 190, so the pie starts 55 across and 5 down, and the
// legend 255 across.
void CChartViewUI::DrawPie(IRenderEngine& render, const RECT&) {
    if (m_items.empty()) return;
    const int legend = m_bShowText ? 100 : 0;
    constexpr int kSquare = 18;
    constexpr int kRowGap = 4;
    double total = 0;
    for (const Item& item : m_items) total += item.value;
    const RECT& rc = m_rcItem;
    const int a = rc.Width() - legend - 10;
    const int b = rc.Height() - 10;
    const int d = std::min(a, b);
    const int x = rc.left + (a - d) / 2 + 5;
    const int y = rc.top + (b - d) / 2 + 5;
    const long long n = static_cast<long long>(m_items.size());
    // Centres the legend rows, but starts them 5 below the top when there are too many. Three rows
    // in b = 190 begin at (190 - 54 - 12) / 2 = 62 and follow at 84 and 106.
    long long rowTop = std::max<long long>(rc.top + (b - n * kSquare - n * kRowGap) / 2, rc.top + 5);
    render.FillEllipse({x - 4, y - 4, x + d + 4, y + d + 4}, 0x1E1E1E1E, true);
    render.FillEllipse({x - 1, y - 1, x + d + 1, y + d + 1}, 0x64646464, true);
    // A sum that is not positive has no shares to draw.
    const bool slices = d > 0 && total > 0 && std::isfinite(total);
    float angle = 0;
    for (size_t j = 0; j < m_items.size(); ++j) {
        const DWORD color = SliceColor(j);
        if (slices) {
            // Values 1 and 3 sum to 4 and sweep 90 and 270 degrees, each slice starting where the
            // one before it ended.
            const float sweep = static_cast<float>(m_items[j].value / total * 360.0);
            render.FillPie({x, y, x + d, y + d}, angle, sweep, color, true);
            angle += sweep;
        }
        // Rows past the bottom are skipped without leaving the loop, because their slices still
        // have to be drawn.
        if (m_bShowText && rowTop < rc.bottom) {
            const int top = static_cast<int>(rowTop);
            const RECT row{x + d + 10, top, x + d + 10 + legend + kSquare, top + kSquare};
            RECT meet;
            if (IntersectRect(meet, row, rc)) {
                render.DrawColor({row.left, row.top, row.left + kSquare, row.top + kSquare}, color);
                DrawItemText(render, {row.left + 23, row.top, row.right, row.bottom}, m_items[j].text,
                             DT_VCENTER | DT_SINGLELINE);
            }
        }
        rowTop += kSquare + kRowGap;
    }
}

void CChartViewUI::DrawHistogram(IRenderEngine& render, const RECT& rcPaint) {
    const RECT& rc = m_rcItem;
    const int textHeight = m_bShowText ? 25 : 0;
    if (!m_sShadowImage.empty() && m_pManager) {
        // The shadow lies directly above the text strip and is drawn before the pillars, so they
        // stand in front of it. It appears even when there are no items.
        const RECT dest{rc.left, rc.bottom - m_nShadowImageHeight - textHeight, rc.right, rc.bottom - textHeight};
        // One that cannot be drawn is not tried at every paint.
        if (!DrawImageInto(*this, render, m_pManager->GetDrawInfo(m_sShadowImage), dest, rcPaint)) {
            m_sShadowImage.clear();
        }
    }
    if (m_items.empty()) return;
    // Pillars need a width to be spaced by.
    const int width = m_nPillarImageWidth;
    if (width <= 0) return;
    double largest = 0;
    for (const Item& item : m_items) largest = std::max(largest, item.value);
    const int plotHeight = std::max(0, rc.Height() - textHeight);
    // Whole pillars per width, doubled: 300 / 10 * 2 = 60, so pillars 10 wide start at 60, 130,
    // 200 and 270.
    const long long spacing = static_cast<long long>(rc.Width() / width) * 2;
    const int base = rc.bottom - textHeight;
    long long x = spacing;
    for (const Item& item : m_items) {
        // The label reaches one spacing to the left of its pillar, so x - spacing is the leftmost
        // point to test.
        if (x - spacing > rc.Width()) break;  // nothing of it would show
        // All values at or below 0 have no largest to scale by: pillars of no height.
        double share = largest > 0 ? plotHeight * item.value / largest : 0;
        // NaN would pass through the clamp, and converting it to int is undefined. An infinite
        // largest value produces it as infinity / infinity.
        if (!std::isfinite(share)) share = 0;
        const int height = static_cast<int>(std::clamp<double>(share, 0, plotHeight));
        const int left = rc.left + static_cast<int>(x);
        if (!m_sPillarImage.empty() && m_pManager) {
            const RECT dest{left, base - height, left + width, base};
            if (!DrawImageInto(*this, render, m_pManager->GetDrawInfo(m_sPillarImage), dest, rcPaint)) {
                m_sPillarImage.clear();
            }
        }
        if (m_bShowText) {
            DrawItemText(render, {left - static_cast<int>(spacing), base, left + width + static_cast<int>(spacing), rc.bottom},
                         item.text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        }
        x += spacing + width;
    }
}

// ---- CWndUI ----

CDuiString CWndUI::GetClass() const { return L"Wnd"; }

void* CWndUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Wnd") return this;
    return CControlUI::GetInterface(pstrName);
}

// The base must store the new rectangle first, since Sync reads m_rcItem. The two visibility
// overrides keep the same order because it reads IsVisible as well.
void CWndUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    Sync();
}

void CWndUI::SetVisible(bool visible) {
    CControlUI::SetVisible(visible);
    Sync();
}

void CWndUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    Sync();
}

// Both fields must be set before Sync, which uses them. Attaching the null handle ends the
// following and leaves the former window where it was.
void CWndUI::Attach(tolv::Hwnd window, bool child) {
    m_hWnd = window;
    m_bChild = child;
    Sync();
}

void CWndUI::Sync() {
    if (m_hWnd == tolv::kNullHwnd || !tolv::IsWindow(m_hWnd) || !m_pManager) return;
    CWindowWnd* hosted = CWindowWnd::FromHandle(m_hWnd);
    if (!hosted) return;
    RECT rc = m_rcItem;
    if (!m_bChild) {
        // A window of its own lies on the screen: place it over the control there.
        if (const CWindowWnd* owner = CWindowWnd::FromHandle(m_pManager->GetPaintWindow())) {
            // Control coordinates count from the owner's corner: an owner at (300, 200) and a
            // control at (10, 20) place the window at (310, 220).
            const RECT at = owner->GetWindowRect();
            rc = {rc.left + at.left, rc.top + at.top, rc.right + at.left, rc.bottom + at.top};
        }
    }
    hosted->MoveWindow(rc);
    hosted->ShowWindow(IsVisible(), false);
}

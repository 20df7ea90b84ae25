/*
 * Turns skin attributes, pointer events and timer events into what three image buttons paint. For
 * the two hand-image buttons, DoPaint records the paint rectangle, and PaintStatusImage lets the
 * kit draw before handing a parsed description to DrawDescription, which places and draws it with
 * the functions of image_description. The select button keeps its view as a source window plus a
 * text made from it, so a change of the window must be followed by DescribeWindow to be seen. The
 * record button is driven by a timer that each step stops and, while pulsing, starts again.
 */
#include "panels/image_buttons.h"

#include <algorithm>
#include <string_view>

#include "panels/image_description.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using namespace tolv::ui;

namespace {

bool Is(const wchar_t* a, const wchar_t* b) { return EqualsNoCase(a, b); }

// The cursor names a select button's skin may give, with their system cursor ids.
struct NamedCursor {
    const wchar_t* name;
    int id;
};
constexpr NamedCursor kCursors[] = {
    {L"arrow", 32512},  {L"ibeam", 32513},    {L"wait", 32514},     {L"cross", 32515},   {L"uparrow", 32516},
    {L"size", 32640},   {L"icon", 32641},     {L"sizenwse", 32642}, {L"sizenesw", 32643}, {L"sizewe", 32644},
    {L"sizens", 32645}, {L"sizeall", 32646},  {L"no", 32648},       {L"hand", 32649},
};

}  // namespace

// ---- shared ----

bool CHandImageButtonBase::DoPaint(IRenderEngine& render, const RECT& rcPaint) {
    // PaintStatusImage is given no rectangle, so the one being painted is kept here for PaintRect
    // to clip with; the flag marks it as current for the length of the base call.
    m_rcPaint = rcPaint;
    m_bInPaint = true;
    const bool painted = CButtonUI::DoPaint(render, rcPaint);
    m_bInPaint = false;
    return painted;
}

void CHandImageButtonBase::DoEvent(TEventUI& event) {
    const bool enter = event.Type == UIEVENT_MOUSEENTER;
    // While enabled, both events end here and the kit's button does not see them; a disabled
    // button sends no notice and leaves them to CButtonUI.
    if ((enter || event.Type == UIEVENT_MOUSELEAVE) && IsEnabled()) {
        if (enter) m_uButtonState |= UISTATE_HOT;
        else m_uButtonState &= ~UISTATE_HOT;
        Notify(enter ? L"msenter" : L"msleave", 0, 0);
        Invalidate();
        return;
    }
    CButtonUI::DoEvent(event);
}

void CHandImageButtonBase::DrawDescription(IRenderEngine& render, const TDrawInfo& kit, const TDrawInfo& outside) {
    // The destination comes from the kit's parse in both cases: the "dest" of outside is not used,
    // since DrawImageInto overwrites it with the rectangle it is given.
    const RECT dest = ImageDestination(*this, kit.rcDest);
    DrawImageInto(*this, render, IsSkinImageFile(kit.sImageName) ? kit : outside, dest, PaintRect());
}

// ---- CHandImgButtonUI ----

CDuiString CHandImgButtonUI::GetClass() const { return L"HandImgButton"; }

void* CHandImgButtonUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"HandImgButton") return this;
    return CButtonUI::GetInterface(pstrName);
}

void CHandImgButtonUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    if (Is(pstrName, L"handimage")) {
        m_sHandImage = pstrValue;
        Invalidate();
    } else if (Is(pstrName, L"deletenormalimage")) {
        m_sDeleteNormalImage = pstrValue;
    } else if (Is(pstrName, L"deletehotimage")) {
        m_sDeleteHotImage = pstrValue;
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void CHandImgButtonUI::PaintStatusImage(IRenderEngine& render) {
    CButtonUI::PaintStatusImage(render);
    if (!m_pManager || m_sHandImage.empty()) return;
    const TDrawInfo& kit = m_pManager->GetDrawInfo(m_sHandImage);
    // A picture outside the skin (a full path) is read by our own parser, which keeps the
    // path whole where the kit would look for it in the skin.
    if (IsSkinImageFile(kit.sImageName)) DrawDescription(render, kit, kit);
    else DrawDescription(render, kit, ParseHandImageDescription(m_sHandImage));
}

// ---- CHandImgSelectButtonUI ----

CDuiString CHandImgSelectButtonUI::GetClass() const { return L"HandImgSelectButton"; }

void* CHandImgSelectButtonUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"HandImgSelectButton") return this;
    return CButtonUI::GetInterface(pstrName);
}

void CHandImgSelectButtonUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    if (Is(pstrName, L"handimage")) {
        SetHandImage(pstrValue);
    } else if (Is(pstrName, L"cursor") && pstrValue && *pstrValue) {
        // An unknown name changes nothing; an empty value fails the test above and goes to the
        // button instead. The loop runs on after a match, so of two equal names the later would
        // win.
        for (const NamedCursor& c : kCursors) {
            if (Is(pstrValue, c.name)) SetCursor(c.id);
        }
    } else {
        CButtonUI::SetAttribute(pstrName, pstrValue);
    }
}

void CHandImgSelectButtonUI::SetHandImage(const CDuiString& name) {
    m_sHandImage = name;
    UpdateImageWindow();
    Invalidate();
}

void CHandImgSelectButtonUI::DescribeWindow() {
    m_sDrawnImage = L"file='" + m_sHandImage + L"' " +
                    StrFormat(L"source='%d,%d,%d,%d'", m_rcSource.left, m_rcSource.top, m_rcSource.right,
                              m_rcSource.bottom);
}

void CHandImgSelectButtonUI::UpdateImageWindow() {
    if (!m_pManager) return;
    const TImageInfo* picture = m_pManager->GetImage(m_sHandImage);
    if (!picture) return;
    m_nPictureHeight = picture->nY;
    m_nPictureWidth = picture->nX;
    m_rcSource = {0, 0, GetWidth(), GetHeight()};
    // A source is needed when the picture exceeds the button on at least one axis: a 300 by 40
    // picture on a 100 by 40 button starts with source 0,0,100,40. A picture that fits is named
    // alone.
    if (GetWidth() < m_nPictureWidth || GetHeight() < m_nPictureHeight) DescribeWindow();
    else m_sDrawnImage = m_sHandImage;
}

void CHandImgSelectButtonUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // Compared before the base call, which gives the control its new rectangle. A mere move keeps
    // the dragged window; a new size puts it back at the top-left.
    const bool resized = rc.Width() != GetWidth() || rc.Height() != GetHeight();
    CButtonUI::SetPos(rc, bNeedInvalidate);
    if (resized && !m_sHandImage.empty()) UpdateImageWindow();
}

void CHandImgSelectButtonUI::PaintStatusImage(IRenderEngine& render) {
    CButtonUI::PaintStatusImage(render);
    if (!m_pManager || m_sDrawnImage.empty()) return;
    const TDrawInfo& kit = m_pManager->GetDrawInfo(m_sDrawnImage);
    // A copy, so that just the name differs: source and destination stay as the kit read them,
    // while the stored name replaces the kit's for a picture outside the skin.
    TDrawInfo outside = kit;
    outside.sImageName = m_sHandImage;
    DrawDescription(render, kit, outside);
}

void CHandImgSelectButtonUI::DragTo(POINT pt) {
    // The pointer pulls the picture: moving left shows more of its right part. The window
    // keeps its size and stays inside the picture.
    auto step = [](int delta, int& low, int& high, int extent) {
        if (delta < 0) {
            if (high < extent) {
                // Near the edge the shift is cut to what is left: in a picture 250 wide, a window
                // 140..240 pulled by -30 moves 10, to 150..250. Both ends move alike, which keeps
                // the size. Where the picture is narrower than the button, high is already past
                // extent and low is 0, so nothing moves.
                const int shift = std::min(-delta, extent - high);
                low += shift;
                high += shift;
            }
        } else if (low > 0) {
            const int shift = std::min(delta, low);
            low -= shift;
            high -= shift;
        }
    };
    step(pt.x - m_ptLast.x, m_rcSource.left, m_rcSource.right, m_nPictureWidth);
    step(pt.y - m_ptLast.y, m_rcSource.top, m_rcSource.bottom, m_nPictureHeight);
    // The reference point advances even when the window was stopped at an edge, so pulling back
    // takes effect at once.
    m_ptLast = pt;
    DescribeWindow();
}

void CHandImgSelectButtonUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK: {
        const bool taken = m_rcItem.Contains(event.ptMouse) && IsEnabled();
        CButtonUI::DoEvent(event);  // pushed and captured when taken
        if (taken) m_ptLast = event.ptMouse;
        // Even a press the button does not take starts a drag, from the last point it knows.
        m_bDragging = true;
        return;
    }
    case UIEVENT_BUTTONUP:
        if (m_uButtonState & UISTATE_CAPTURED) {
            // The release is not passed to CButtonUI, so the flags its press handling set are
            // cleared here.
            m_uButtonState &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            Invalidate();
        }
        m_bDragging = false;
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_bDragging) DragTo(event.ptMouse);
        CButtonUI::DoEvent(event);  // while captured, pushed follows the pointer
        Invalidate();
        return;
    default:
        break;
    }
    CHandImageButtonBase::DoEvent(event);
}

// ---- CRedioMacroButtonUI ----

CDuiString CRedioMacroButtonUI::GetClass() const { return L"RedioMacroButton"; }

void* CRedioMacroButtonUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"RedioMacroButton") return this;
    return CButtonUI::GetInterface(pstrName);
}

void CRedioMacroButtonUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    if (Is(pstrName, L"redioimage")) m_sRecordImage = pstrValue;
    else CButtonUI::SetAttribute(pstrName, pstrValue);
}

void CRedioMacroButtonUI::SetPulsing(bool pulsing) {
    m_bPulsing = pulsing;
    if (pulsing && m_pManager) m_pManager->SetTimer(this, kPulseTimer, kPulseMs);
}

void CRedioMacroButtonUI::PulseStep() {
    // Each step ends the timer and starts it again below if still pulsing, so clearing the flag is
    // enough to stop. An empty record image skips the fade but keeps the timer going.
    if (m_pManager) m_pManager->KillTimer(this, kPulseTimer);
    if (!m_sRecordImage.empty()) {
        // From 255 falling: 235, 215 and so on to 95, then 75 is caught and set to 80, which turns
        // the direction; rising, 100 to 240, then 260 becomes 255. Each way takes nine steps,
        // about 450 ms.
        if (m_bRising) {
            m_nFade += 20;
            if (m_nFade > 254) {
                m_nFade = 255;
                m_bRising = false;
            }
        } else {
            m_nFade -= 20;
            if (m_nFade <= 80) {
                m_nFade = 80;
                m_bRising = true;
            }
        }
        SetNormalImage(L"res='" + m_sRecordImage + L"' " + StrFormat(L"fade='%d'", m_nFade));
    }
    if (m_bPulsing && m_pManager) m_pManager->SetTimer(this, kPulseTimer, kPulseMs);
}

void CRedioMacroButtonUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_TIMER && event.wParam == kPulseTimer) {
        PulseStep();
        return;
    }
    CButtonUI::DoEvent(event);
}

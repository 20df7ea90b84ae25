/*
 * Holds the state common to all controls and turns attribute text, events and paint requests into
 * changes of it. Setters store unscaled values and then either repaint the control's own rectangle
 * or ask the parent for a layout, which comes back as SetPos. Events enter through Event and
 * DoEvent, which reports some to the manager as notifications and hands unused mouse input to the
 * parent. DoPaint calls a fixed series of layers that subclasses fill in. The manager pointer may
 * be null, and the control then keeps its state without scaling, repainting or notifying.
 */
#include "platform/ui/control.h"

#include <algorithm>
#include <utility>

#include "platform/base/clock.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/resource_manager.h"
#include "platform/ui/ui_string.h"

namespace tolv::ui {
CControlUI::CControlUI() = default;

// The manager must not keep a pointer to a deleted control. One detached beforehand has no manager
// any more and skips this.
CControlUI::~CControlUI() {
    if (m_pManager) m_pManager->ReapObjects(this);
}

CDuiString CControlUI::GetClass() const { return L"Control"; }

void* CControlUI::GetInterface(const wchar_t* pstrName) {
    return std::wstring_view(pstrName) == L"Control" ? this : nullptr;
}

void CControlUI::SetName(const CDuiString& name) {
    if (name == m_sName) return;
    // The new name is in place before the manager is told, and the old one is passed along because
    // the control no longer knows it.
    const CDuiString old = std::exchange(m_sName, name);
    if (m_pManager) m_pManager->ControlRenamed(this, old);
}

// In resource mode m_sText is a key that is looked up on each call, so callers get the current
// resource text rather than a stored copy.
CDuiString CControlUI::GetText() const {
    if (!m_bResourceText) return m_sText;
    return CResourceManager::GetInstance().GetText(m_sText, GetClass());
}

void CControlUI::SetText(const CDuiString& text) {
    // Compares the stored string, which in resource mode is the key and not the text shown.
    if (m_sText == text) return;
    m_sText = text;
    Invalidate();
}

void CControlUI::SetResourceText(bool resource) {
    m_bResourceText = resource;
    Invalidate();
}

CDuiString CControlUI::GetToolTip() const {
    if (!m_bResourceText) return m_sToolTip;
    return CResourceManager::GetInstance().GetText(m_sToolTip, GetClass());
}

// The nearest ancestor with a non-empty value decides, and the top control returns its own string
// even when empty. The reference points into that ancestor, so copy it if the tree may change.
const CDuiString& CControlUI::GetVirtualWnd() const {
    if (!m_sVirtualWnd.empty() || !m_pParent) return m_sVirtualWnd;
    return m_pParent->GetVirtualWnd();
}

void CControlUI::SetVisible(bool visible) {
    if (m_bVisible == visible) return;
    const bool was = IsVisible();
    m_bVisible = visible;
    if (m_pManager && !IsVisible()) m_pManager->ControlHidden(this);
    // A layout is requested just when the outcome changed. Toggling a control inside a hidden
    // container sets its flag but moves nothing on screen.
    if (was != IsVisible()) NeedParentUpdate();
}

// Asks for no layout, unlike SetVisible: containers call this for whole subtrees and for the
// scroll bar during a layout, where a request would start the next one.
void CControlUI::SetInternVisible(bool visible) {
    m_bInternVisible = visible;
    if (m_pManager && !IsVisible()) m_pManager->ControlHidden(this);
}

void CControlUI::SetEnabled(bool enable) {
    if (m_bEnabled == enable) return;
    // What it holds loses the hover while still enabled (so "msleave" still reports it), then
    // the focus and the press once disabled (so a release does nothing).
    if (!enable && m_pManager) m_pManager->LeaveHover(this);
    m_bEnabled = enable;
    if (!enable && m_pManager) m_pManager->ControlDisabled(this);
    Invalidate();
}

void CControlUI::SetFocus() {
    if (m_pManager) m_pManager->SetFocus(this);
}

// Until a manager is attached there is no scale to apply, so sizes read before then are the stored
// ones.
int CControlUI::Scale(int v) const { return m_pManager ? m_pManager->GetDPIObj()->Scale(v) : v; }

// Takes a long long so that differences of arbitrary ints can be cut before they are narrowed. The
// lower limit must not exceed kMaxSkinDimension, as std::clamp requires.
int CControlUI::ClampDim(long long v, int lowest) {
    return static_cast<int>(std::clamp<long long>(v, lowest, kMaxSkinDimension));
}

// An inverted rectangle becomes an empty one at its left or top edge, so widths and heights are
// not negative. Being placed also settles the pending update. The second parameter has no effect
// here.
void CControlUI::SetPos(RECT rc, bool) {
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    m_rcItem = rc;
    m_bUpdateNeeded = false;
}

RECT CControlUI::GetPadding() const {
    return {Scale(m_rcPadding.left), Scale(m_rcPadding.top), Scale(m_rcPadding.right), Scale(m_rcPadding.bottom)};
}

void CControlUI::SetPadding(RECT rc) {
    m_rcPadding = {ClampDim(rc.left), ClampDim(rc.top), ClampDim(rc.right), ClampDim(rc.bottom)};
    NeedParentUpdate();
}

SIZE CControlUI::GetFixedXY() const { return {Scale(m_cXY.cx), Scale(m_cXY.cy)}; }

// The offset is used by the container for floating controls; laid-out ones ignore it.
void CControlUI::SetFixedXY(SIZE sz) {
    m_cXY = {ClampDim(sz.cx), ClampDim(sz.cy)};
    NeedParentUpdate();
}

int CControlUI::GetFixedWidth() const { return Scale(m_cxyFixed.cx); }

void CControlUI::SetFixedWidth(int cx) {
    m_cxyFixed.cx = std::clamp(cx, 0, kMaxSkinDimension);
    NeedParentUpdate();
}

int CControlUI::GetFixedHeight() const { return Scale(m_cxyFixed.cy); }

void CControlUI::SetFixedHeight(int cy) {
    m_cxyFixed.cy = std::clamp(cy, 0, kMaxSkinDimension);
    NeedParentUpdate();
}

void CControlUI::SetFloat(bool isFloat) {
    m_bFloat = isFloat;
    NeedParentUpdate();
}

// The available size is ignored here. A 0 in the result tells the box layouts that the control has
// no size of its own and should stretch.
SIZE CControlUI::EstimateSize(SIZE) { return {GetFixedWidth(), GetFixedHeight()}; }

void CControlUI::SetBkColor(DWORD color) {
    m_dwBackColor = color;
    Invalidate();
}

void CControlUI::SetBkImage(const CDuiString& image) {
    m_sBkImage = image;
    Invalidate();
}

void CControlUI::SetForeImage(const CDuiString& image) {
    m_sForeImage = image;
    Invalidate();
}

void CControlUI::SetDisabledBkColor(DWORD color) {
    m_dwDisabledBkColor = color;
    Invalidate();
}

void CControlUI::SetBorderColor(DWORD color) {
    m_dwBorderColor = color;
    Invalidate();
}

void CControlUI::SetBorderSize(int size) {
    m_nBorderSize = std::clamp(size, 0, 1000);
    Invalidate();
}

SIZE CControlUI::GetBorderRound() const { return {Scale(m_cxyBorderRound.cx), Scale(m_cxyBorderRound.cy)}; }

// Rounding needs both values above 0; with either at 0 the background and border are drawn with
// square corners.
void CControlUI::SetBorderRound(SIZE round) {
    m_cxyBorderRound = {std::clamp(round.cx, 0, 1000), std::clamp(round.cy, 0, 1000)};
    Invalidate();
}

void CControlUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    const std::wstring_view name(pstrName);
    const CDuiString value(pstrValue);
    DWORD color = 0;
    // Attribute names match in any case, and a name not listed below is silently ignored.
    auto is = [&](const wchar_t* n) { return EqualsNoCase(name, n); };
    if (is(L"name")) SetName(value);
    else if (is(L"text")) SetText(value);
    else if (is(L"tooltip")) SetToolTip(value);
    else if (is(L"userdata")) SetUserData(value);
    else if (is(L"tag")) SetTag(static_cast<uintptr_t>(ToInt(value)));
    else if (is(L"resourcetext")) SetResourceText(ParseBool(value));
    else if (is(L"virtualwnd")) SetVirtualWnd(value);
    else if (is(L"visible")) SetVisible(ParseBool(value));
    else if (is(L"enabled")) SetEnabled(ParseBool(value));
    else if (is(L"mouse")) SetMouseEnabled(ParseBool(value));
    else if (is(L"keyboard")) SetKeyboardEnabled(ParseBool(value));
    else if (is(L"menu")) SetContextMenuUsed(ParseBool(value));
    else if (is(L"float")) SetFloat(ParseBool(value));
    else if (is(L"width")) SetFixedWidth(ToInt(value));
    else if (is(L"height")) SetFixedHeight(ToInt(value));
    else if (is(L"padding")) SetPadding(ParseRect(pstrValue));
    else if (is(L"pos")) {
        // A rectangle of 10, 20, 110, 50 gives offset 10, 20, width 100 and height 30. The control
        // does not start floating by this; "float" sets that separately.
        const RECT rc = ParseRect(pstrValue);
        SetFixedXY({rc.left, rc.top});
        // Any four ints: the sizes are taken wide, then cut like every other dimension.
        SetFixedWidth(ClampDim(static_cast<long long>(rc.right) - rc.left, 0));
        SetFixedHeight(ClampDim(static_cast<long long>(rc.bottom) - rc.top, 0));
    } else if (is(L"bkcolor")) {
        // Text that is not a colour leaves the present colour unchanged, as for the other colours
        // below.
        if (ParseColor(value, color)) SetBkColor(color);
    } else if (is(L"disabledbkcolor")) {
        if (ParseColor(value, color)) SetDisabledBkColor(color);
    } else if (is(L"bordercolor")) {
        if (ParseColor(value, color)) SetBorderColor(color);
    } else if (is(L"bordersize")) SetBorderSize(ToInt(value));
    else if (is(L"borderround")) {
        // Just the first two numbers of the rectangle form are used, as the horizontal and
        // vertical rounding.
        const RECT rc = ParseRect(pstrValue);
        SetBorderRound({rc.left, rc.top});
    }
    else if (is(L"bkimage")) SetBkImage(value);
    else if (is(L"foreimage")) SetForeImage(value);
    else if (is(L"style")) {
        // A control not yet attached has no manager to ask and falls back to the static lookup.
        ApplyAttributeList(m_pManager ? m_pManager->GetStyle(value) : CPaintManagerUI::FindStyle(value));
    }
}

void CControlUI::ApplyAttributeList(const CDuiString& list) {
    // name="value" (or name='value') pairs; a malformed rest is ignored.
    size_t i = 0;
    // For width="10" height='5' the first turn finds the key width and the value 10, then
    // continues behind the closing quote. Pairs read before a malformed part have already been
    // applied.
    const size_t n = list.size();
    while (i < n) {
        while (i < n && (list[i] == L' ' || list[i] == L'\t' || list[i] == L'\n' || list[i] == L'\r')) ++i;
        // Also ends the loop after trailing blanks, since a search from the end finds no '='.
        const size_t eq = list.find(L'=', i);
        if (eq == CDuiString::npos || eq + 1 >= n) return;
        const wchar_t quote = list[eq + 1];
        if (quote != L'"' && quote != L'\'') return;
        // The value ends at the same kind of quote that opened it, so the other kind may appear
        // inside, as in a quoted image description.
        const size_t end = list.find(quote, eq + 2);
        if (end == CDuiString::npos) return;
        const CDuiString key = list.substr(i, eq - i);
        const CDuiString value = list.substr(eq + 2, end - eq - 2);
        // A style naming itself (or a cycle of styles) must not recurse.
        if (!EqualsNoCase(key, L"style")) SetAttribute(key.c_str(), value.c_str());
        i = end + 1;
    }
}

void CControlUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    m_pManager = pManager;
    m_pParent = pParent;
    // DoInit runs once in the control's life, at the first attachment that allows it. Moving the
    // control to another parent or manager later just changes the pointers.
    if (bInit && m_pManager && !m_bInited) {
        m_bInited = true;
        DoInit();
    }
}

CControlUI* CControlUI::FindControlAt(POINT pt) {
    if (!IsVisible() || !m_bMouseEnabled) return nullptr;
    return m_rcItem.Contains(pt) ? this : nullptr;
}

CControlUI* CControlUI::FindControl(const std::function<bool(CControlUI*)>& visit) {
    return visit(this) ? this : nullptr;
}

// Drops events for a control that has been detached in the meantime. Events passed up from a child
// go straight to DoEvent and skip this check.
void CControlUI::Event(TEventUI& event) {
    if (!m_pManager) return;
    DoEvent(event);
}

void CControlUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_SETFOCUS:
        m_bFocused = true;
        Invalidate();
        return;
    case UIEVENT_KILLFOCUS:
        m_bFocused = false;
        Invalidate();
        return;
    case UIEVENT_TIMER:
        Notify(L"timer", event.wParam, event.lParam);
        return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        // The pointer entered or left this control (the main window keeps its drop-downs'
        // hover flags by these).
        if (IsEnabled()) {
            Notify(event.Type == UIEVENT_MOUSEENTER ? L"msenter" : L"msleave", event.wParam, event.lParam);
        }
        return;
    case UIEVENT_CONTEXTMENU:
        if (m_bMenuUsed) {
            Notify(L"menu", event.wParam, event.lParam);
            return;
        }
        // Without a menu of its own the control lets the request go on to its parent, so the
        // nearest ancestor that uses menus reports it.
        break;
    default:
        break;
    }
    // What a control does not use goes to its parent (a label inside a list row, say).
    if (m_pParent) {
        switch (event.Type) {
        case UIEVENT_BUTTONDOWN:
        case UIEVENT_BUTTONUP:
        case UIEVENT_DBLCLICK:
        case UIEVENT_RBUTTONDOWN:
        case UIEVENT_RBUTTONUP:
        case UIEVENT_CONTEXTMENU:
        case UIEVENT_SCROLLWHEEL:
        case UIEVENT_MOUSEMOVE:
            // The parent gets the same event object and may pass it on again, so it climbs until a
            // control uses it or the top is reached. Focus, timer and hover events concern this
            // control alone and are not passed up.
            m_pParent->DoEvent(event);
            break;
        default:
            break;
        }
    }
}

// The base version just tells whether activation is possible, which lets overrides check it before
// they act.
bool CControlUI::Activate() { return IsVisible() && IsEnabled(); }

// The caller owns the state bits. True means the event was a button event and is dealt with, even
// if nothing changed, as for a press on a disabled control.
bool CControlUI::TrackPress(UINT& state, const TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    // A double click counts as another press, so two quick clicks activate twice.
    case UIEVENT_DBLCLICK:
        if (IsEnabled() && m_rcItem.Contains(event.ptMouse)) {
            state |= UISTATE_PUSHED | UISTATE_CAPTURED;
            Invalidate();
        }
        return true;
    case UIEVENT_BUTTONUP:
        // A release counts only after a press that began here. The bits are cleared before
        // Activate, so code run by it sees the control as released. Dragging out and releasing
        // outside clears them without activating.
        if (state & UISTATE_CAPTURED) {
            state &= ~(UISTATE_PUSHED | UISTATE_CAPTURED);
            Invalidate();
            if (m_rcItem.Contains(event.ptMouse)) Activate();
        }
        return true;
    default:
        return false;
    }
}

// The layers go from back to front, so text covers the images and the border covers everything.
// The rectangle is used just to skip controls outside the painted area; clipping is up to the
// caller.
bool CControlUI::DoPaint(IRenderEngine& render, const RECT& rcPaint) {
    RECT rc;
    if (!IntersectRect(rc, rcPaint, m_rcItem)) return true;
    PaintBkColor(render);
    PaintBkImage(render);
    PaintStatusImage(render);
    PaintForeColor(render);
    PaintForeImage(render);
    PaintText(render);
    PaintBorder(render);
    return true;
}

void CControlUI::PaintBkColor(IRenderEngine& render) {
    // A disabled colour of 0 means none was set, and the normal background is kept.
    const DWORD color = (!IsEnabled() && m_dwDisabledBkColor != 0) ? m_dwDisabledBkColor : m_dwBackColor;
    if (color == 0) return;
    const SIZE round = GetBorderRound();
    if (round.cx > 0 && round.cy > 0) render.FillRoundRect(m_rcItem, round, color);
    else render.DrawColor(m_rcItem, color);
}

void CControlUI::PaintBkImage(IRenderEngine& render) {
    if (!m_sBkImage.empty()) DrawImage(render, m_sBkImage);
}

void CControlUI::PaintStatusImage(IRenderEngine&) {}
void CControlUI::PaintText(IRenderEngine&) {}
void CControlUI::PaintForeColor(IRenderEngine&) {}

void CControlUI::PaintForeImage(IRenderEngine& render) {
    if (!m_sForeImage.empty()) DrawImage(render, m_sForeImage);
}

void CControlUI::PaintBorder(IRenderEngine& render) {
    if (m_nBorderSize <= 0 || m_dwBorderColor == 0) return;
    const SIZE round = GetBorderRound();
    if (round.cx > 0 && round.cy > 0) render.DrawRoundRect(m_rcItem, Scale(m_nBorderSize), round, m_dwBorderColor);
    else render.DrawRect(m_rcItem, Scale(m_nBorderSize), m_dwBorderColor);
}

// Draws an image description into this control. False lets the caller fall back to something else,
// as the scroll bar does with its thumb colour.
bool CControlUI::DrawImage(IRenderEngine& render, const CDuiString& image, const CDuiString& modify,
                           const TImageTint& tint) {
    if (!m_pManager || image.empty()) return false;
    // One description reused by every draw of the (single) UI thread: assigning into it keeps
    // its strings' storage, so a paint allocates nothing here.
    static thread_local TDrawInfo info;
    info = m_pManager->GetDrawInfo(image, modify);
    if (info.sImageName.empty()) return false;
    const RECT& d = info.rcDest;
    // Four zeros stand for "no destination given", and the image then fills the whole control.
    if (d.left != 0 || d.top != 0 || d.right != 0 || d.bottom != 0) {
        RECT scaled = d;
        m_pManager->GetDPIObj()->Scale(&scaled);
        // A description's numbers are any ints: placed wide, kept to coordinates that add up.
        auto at = [](int origin, int offset, int hi) {
            return static_cast<int>(std::clamp<long long>(static_cast<long long>(origin) + offset, -(1 << 30), hi));
        };
        // Offsets count from the control's top left corner, and the far edges stop at the
        // control's own. With the control from 100 to 200 and scaled offsets 10 and 150, the image
        // spans 110 to 200.
        info.rcDest = {at(m_rcItem.left, scaled.left, 1 << 30), at(m_rcItem.top, scaled.top, 1 << 30),
                       at(m_rcItem.left, scaled.right, m_rcItem.right),
                       at(m_rcItem.top, scaled.bottom, m_rcItem.bottom)};
    } else {
        info.rcDest = m_rcItem;
    }
    return render.DrawImage(m_rcItem, m_rcItem, info, tint);
}

void CControlUI::Invalidate() {
    // Only this control's rectangle is painted again; a control not laid out yet is painted
    // with the layout that places it.
    if (m_pManager) m_pManager->Invalidate(m_rcItem);
}

void CControlUI::NeedUpdate() {
    // The flag stays set until SetPos places the control.
    m_bUpdateNeeded = true;
    if (m_pManager) m_pManager->NeedUpdate();
}

// A control's size, padding or visibility also moves its siblings, so the parent has to lay out
// again. A control without a parent asks for itself.
void CControlUI::NeedParentUpdate() {
    if (m_pParent) m_pParent->NeedUpdate();
    else NeedUpdate();
}

TimerOwner CControlUI::GetTimerOwner() {
    // The id is created at first use, with 0 meaning none yet, and then stays the same for the
    // control's life.
    if (m_timerOwner == 0) m_timerOwner = NewTimerOwner();
    return m_timerOwner;
}

void CControlUI::Notify(const wchar_t* type, WParam wParam, LParam lParam) {
    if (m_pManager) m_pManager->SendNotify(this, type, wParam, lParam);
}

}  // namespace tolv::ui

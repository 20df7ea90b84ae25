/*
 * Keeps a list of owned child controls, passes manager, visibility, hit tests, searches and
 * painting down to them, and places them whenever a new rectangle arrives. Changes to children or
 * spacing call NeedUpdate; a later SetPos stores the rectangle, derives the content rectangle from
 * insets and scroll bar, and places the children. The vertical and horizontal layouts share one
 * box algorithm, while the tab layout shows a single child through the visibility flags. The
 * scroll bar is owned separately from the child list and holds the range and position that the
 * vertical layout reads and updates during placement. Sizes are stored unscaled and scaled when
 * read.
 */
#include "platform/ui/container.h"

#include <algorithm>
#include <climits>

#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

namespace tolv::ui {
namespace {

// 2^30 is half the positive int range, so a clamped value fits an int whatever the long long sum
// before it was.
constexpr long long kMaxCoord = 1 << 30;

// Positions are added up in long long and pass through here last. Narrowing first could wrap a
// huge offset round to the other side of the window.
int ClampCoord(long long v) { return static_cast<int>(std::clamp<long long>(v, -kMaxCoord, kMaxCoord)); }

}  // namespace

// A plain container starts with the keyboard flag off; the "keyboard" attribute can turn it on for
// a particular one.
CContainerUI::CContainerUI() { m_bKeyboardEnabled = false; }

// Children still attached to a manager deregister themselves in their own destructors. The scroll
// bar is not in m_items, so it needs its own delete, which does nothing when there is no bar.
CContainerUI::~CContainerUI() {
    for (CControlUI* item : m_items) delete item;
    m_items.clear();
    delete m_pVerticalScrollBar;
}

CDuiString CContainerUI::GetClass() const { return L"Container"; }

// The comparison is exact, including case, and unknown names go up to the base class. The pointer
// comes back as void*, so cast it to the class that was asked for.
void* CContainerUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Container") return this;
    return CControlUI::GetInterface(pstrName);
}

CControlUI* CContainerUI::GetItemAt(int iIndex) const {
    if (iIndex < 0 || iIndex >= GetCount()) return nullptr;
    return m_items[iIndex];
}

// Returns -1 for a control that is not a direct child. Null gives -1 as well, because AddAt never
// stores it.
int CContainerUI::GetItemIndex(CControlUI* pControl) const {
    auto it = std::find(m_items.begin(), m_items.end(), pControl);
    return it == m_items.end() ? -1 : static_cast<int>(it - m_items.begin());
}

// The new index counts in the list after the control was taken out. With A B C D, moving A to 2
// leaves B C D and then inserts it, giving B C A D. Ownership and parent stay as they are.
bool CContainerUI::SetItemIndex(CControlUI* pControl, int iNewIndex) {
    const int old = GetItemIndex(pControl);
    if (old < 0 || iNewIndex < 0 || iNewIndex >= GetCount()) return false;
    m_items.erase(m_items.begin() + old);
    m_items.insert(m_items.begin() + iNewIndex, pControl);
    if (m_pManager) m_pManager->ControlsReordered();
    NeedUpdate();
    return true;
}

bool CContainerUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

// A control that already has a parent is refused, since two containers would otherwise both delete
// it. An index outside 0..GetCount() appends instead of failing.
bool CContainerUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!pControl || pControl == this || pControl->GetParent()) return false;
    if (iIndex < 0 || iIndex > GetCount()) iIndex = GetCount();
    m_items.insert(m_items.begin() + iIndex, pControl);
    // Without a manager just the parent link is set and DoInit is not run. It runs once this
    // container itself gets a manager, because SetManager hands bInit down to the children.
    if (m_pManager) m_pManager->InitControls(pControl, this);
    else pControl->SetManager(nullptr, this, false);
    // Children hear of the container's visibility when it changes, so one added to a hidden
    // container has to be told here or it would count as visible.
    if (!IsVisible()) pControl->SetInternVisible(false);
    NeedUpdate();
    return true;
}

// Expects the control to be out of m_items already. The manager must forget the subtree while it
// is still attached; clearing the manager pointers afterwards keeps the destructors from calling
// it again.
void CContainerUI::DetachChild(CControlUI* pControl, bool destroy) {
    CPaintManagerUI* pm = m_pManager;
    if (pm) pm->ReapTree(pControl);
    pControl->SetManager(nullptr, nullptr, false);
    if (!destroy) return;
    // With a manager, one of the child's own handlers may be further up the call stack, so the
    // delete is put off. Without one, Event delivers nothing and the child can go at once.
    if (pm) pm->AddDelayedCleanup(pControl);
    else delete pControl;
}

// The child leaves the list before it is detached, so code reached from the detaching no longer
// finds it here. With bDoNotDestroy it ends up without parent or manager and can be added to
// another container.
bool CContainerUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int index = GetItemIndex(pControl);
    if (index < 0) return false;
    m_items.erase(m_items.begin() + index);
    DetachChild(pControl, !bDoNotDestroy);
    NeedUpdate();
    return true;
}

bool CContainerUI::RemoveAt(int iIndex, bool bDoNotDestroy) {
    CControlUI* item = GetItemAt(iIndex);
    // Through the override: tabs, lists and combos keep their selection and indices.
    return item && Remove(item, bDoNotDestroy);
}

// Swapping first leaves this container empty while the children are being detached, so nothing can
// walk a half-cleared list. The scroll bar itself stays, but goes back to the top for whatever is
// added next.
void CContainerUI::RemoveAll() {
    std::vector<CControlUI*> items;
    items.swap(m_items);
    for (CControlUI* item : items) DetachChild(item, true);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetScrollPos(0);
    NeedUpdate();
}

// Scaled on each call rather than when set, so a changed scale takes effect at the next layout
// without touching the stored value.
RECT CContainerUI::GetInset() const {
    return {Scale(m_rcInset.left), Scale(m_rcInset.top), Scale(m_rcInset.right), Scale(m_rcInset.bottom)};
}

void CContainerUI::SetInset(RECT rc) {
    m_rcInset = {ClampDim(rc.left), ClampDim(rc.top), ClampDim(rc.right), ClampDim(rc.bottom)};
    NeedUpdate();
}

int CContainerUI::GetChildPadding() const { return Scale(m_iChildPadding); }

void CContainerUI::SetChildPadding(int padding) {
    m_iChildPadding = std::clamp(padding, 0, kMaxSkinDimension);
    NeedUpdate();
}

// Calling it again with the same value keeps the existing bar together with its position and
// style.
void CContainerUI::EnableScrollBar(bool bEnableVertical) {
    if (bEnableVertical && !m_pVerticalScrollBar) {
        m_pVerticalScrollBar = new CScrollBarUI;
        // Shown once the content overflows.
        m_pVerticalScrollBar->SetInternVisible(false);
        // The bar is initialised here just when a manager exists; otherwise that waits for the
        // container's own SetManager.
        m_pVerticalScrollBar->SetManager(m_pManager, this, m_pManager != nullptr);
    } else if (!bEnableVertical && m_pVerticalScrollBar) {
        // The manager drops its references before the pointer to it is cleared, because the bar's
        // destructor skips that step once it has no manager.
        if (m_pManager) m_pManager->ReapObjects(m_pVerticalScrollBar);
        m_pVerticalScrollBar->SetManager(nullptr, nullptr, false);
        delete m_pVerticalScrollBar;
        m_pVerticalScrollBar = nullptr;
    }
    NeedUpdate();
}

SIZE CContainerUI::GetScrollPos() const {
    return {0, m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollPos() : 0};
}

SIZE CContainerUI::GetScrollRange() const {
    return {0, m_pVerticalScrollBar ? m_pVerticalScrollBar->GetScrollRange() : 0};
}

// The bar limits the request to its range, and the children move only if the position really
// changed. With range 100 and position 100, asking for 130 leaves 100 and skips the layout.
// Otherwise SetPos runs at once with the same rectangle, through the override of the actual
// layout.
void CContainerUI::SetScrollPos(SIZE szPos) {
    if (!m_pVerticalScrollBar) return;
    const int old = m_pVerticalScrollBar->GetScrollPos();
    m_pVerticalScrollBar->SetScrollPos(szPos.cy);
    if (old != m_pVerticalScrollBar->GetScrollPos()) SetPos(m_rcItem);
}

// Going past the top needs no check here: position 5 less a line of 8 gives -3, which the bar
// turns into 0.
void CContainerUI::LineUp() {
    if (m_pVerticalScrollBar) SetScrollPos({0, GetScrollPos().cy - Scale(m_pVerticalScrollBar->GetLineSize())});
}

void CContainerUI::LineDown() {
    if (m_pVerticalScrollBar) SetScrollPos({0, GetScrollPos().cy + Scale(m_pVerticalScrollBar->GetLineSize())});
}

void CContainerUI::HomeUp() { SetScrollPos({0, 0}); }

void CContainerUI::EndDown() { SetScrollPos({0, GetScrollRange().cy}); }

// The item's rectangle already includes the current scrolling, so the distance it sticks out can
// be applied to the position directly. With content from 100 to 300 and an item from 290 to 320,
// the position grows by 20. An item already inside leaves it unchanged.
void CContainerUI::EnsureVisible(int iIndex) {
    CControlUI* item = GetItemAt(iIndex);
    if (!item || !m_pVerticalScrollBar) return;
    // A pending layout is finished first; a newly added item would otherwise be measured by a
    // rectangle it has not been given yet.
    if (m_pManager) m_pManager->UpdateLayout();
    const RECT content = ContentRect();
    const RECT& rc = item->GetPos();
    int pos = GetScrollPos().cy;
    if (rc.top < content.top) pos -= content.top - rc.top;
    else if (rc.bottom > content.bottom) pos += rc.bottom - content.bottom;
    SetScrollPos({0, pos});
}

// The children's own m_bVisible is left alone and just their inherited flag follows, so a child
// hidden by itself stays hidden when the container is shown again. The base call comes first so
// that IsVisible() below gives the new state.
void CContainerUI::SetVisible(bool visible) {
    if (m_bVisible == visible) return;
    CControlUI::SetVisible(visible);
    for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
    HideScrollBarWhenHidden();
}

// Nested containers repeat this for their own children, which carries the change down the whole
// tree.
void CContainerUI::SetInternVisible(bool visible) {
    CControlUI::SetInternVisible(visible);
    for (CControlUI* item : m_items) item->SetInternVisible(IsVisible());
    HideScrollBarWhenHidden();
}

void CContainerUI::HideScrollBarWhenHidden() {
    // Shown again by the next layout, when the content still overflows.
    if (m_pVerticalScrollBar && !IsVisible()) m_pVerticalScrollBar->SetInternVisible(false);
}

// Children are handed the manager before the container, so their DoInit has run by the time the
// container's does. A null manager detaches the whole subtree in the same way.
void CContainerUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    for (CControlUI* item : m_items) item->SetManager(pManager, this, bInit);
    if (m_pVerticalScrollBar) m_pVerticalScrollBar->SetManager(pManager, this, bInit);
    CControlUI::SetManager(pManager, pParent, bInit);
}

// A container with the mouse flag off is transparent itself, yet its children can still be hit.
// That differs from a plain control, where the flag rules out any hit.
CControlUI* CContainerUI::FindControlAt(POINT pt) {
    if (!IsVisible() || !m_rcItem.Contains(pt)) return nullptr;
    // A disabled container takes the pointer itself: nothing inside it is reached.
    if (!IsEnabled()) return m_bMouseEnabled ? this : nullptr;
    // The bar is painted last, over the children, so it is asked before them.
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) {
        if (CControlUI* bar = m_pVerticalScrollBar->FindControlAt(pt)) return bar;
    }
    if (m_bMouseChildEnabled) {
        // Runs backwards because DoPaint goes forwards: where children overlap, the one painted
        // last is on top and gets the pointer.
        for (auto it = m_items.rbegin(); it != m_items.rend(); ++it) {
            if (CControlUI* hit = (*it)->FindControlAt(pt)) return hit;
        }
    }
    return m_bMouseEnabled ? this : nullptr;
}

// Visits this container first, then each child with its subtree, and stops at the first match. A
// visitor that returns false throughout therefore walks the whole tree. The scroll bar is not
// visited.
CControlUI* CContainerUI::FindControl(const std::function<bool(CControlUI*)>& visit) {
    if (visit(this)) return this;
    for (CControlUI* item : m_items) {
        if (CControlUI* found = item->FindControl(visit)) return found;
    }
    return nullptr;
}

void CContainerUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    const std::wstring_view name(pstrName);
    if (EqualsNoCase(name, L"inset")) SetInset(ParseRect(pstrValue));
    else if (EqualsNoCase(name, L"childpadding")) SetChildPadding(ToInt(pstrValue));
    else if (EqualsNoCase(name, L"mousechild")) SetMouseChildEnabled(ParseBool(pstrValue));
    else if (EqualsNoCase(name, L"vscrollbar")) EnableScrollBar(ParseBool(pstrValue));
    else if (EqualsNoCase(name, L"vscrollbarstyle")) {
        // Works on an existing bar, so "vscrollbar" has to come before this attribute in the list;
        // without a bar the style is dropped.
        if (m_pVerticalScrollBar) m_pVerticalScrollBar->ApplyAttributeList(pstrValue);
    } else CControlUI::SetAttribute(pstrName, pstrValue);
}

// GetFixedWidth is scaled already, so just the default of 8 is scaled here.
int CContainerUI::ScrollBarWidth() const {
    if (!m_pVerticalScrollBar) return 0;
    return m_pVerticalScrollBar->GetFixedWidth() > 0 ? m_pVerticalScrollBar->GetFixedWidth() : Scale(8);
}

bool CContainerUI::IsScrollBarShown() const { return m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible(); }

RECT CContainerUI::ScrollBarRect() const {
    // Inside the insets and never over the container's border.
    const RECT inset = GetInset();
    // A border without a colour is not drawn and takes no room. The larger of inset and border
    // counts, not their sum: with the item's right edge at 200, inset 2, border 1 and a bar of 8,
    // the bar spans 190 to 198.
    const int border = m_dwBorderColor != 0 ? Scale(m_nBorderSize) : 0;
    const int right = m_rcItem.right - std::max(inset.right, border);
    RECT rc = {std::max(m_rcItem.left, right - ScrollBarWidth()), m_rcItem.top + std::max(inset.top, border), right,
               m_rcItem.bottom - std::max(inset.bottom, border)};
    // Insets wider than the item would turn the rectangle inside out; it collapses to zero size
    // instead.
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

RECT CContainerUI::ContentRect() const {
    const RECT inset = GetInset();
    RECT rc = {m_rcItem.left + inset.left, m_rcItem.top + inset.top, m_rcItem.right - inset.right,
               m_rcItem.bottom - inset.bottom};
    // A shown bar takes its width from the children, so this result changes with the bar's
    // visibility. The height does not, which the layout passes rely on.
    if (IsScrollBarShown()) rc.right = std::min(rc.right, ScrollBarRect().left);
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

// Floating children are placed from the container's outer corner, ignoring insets and scrolling.
// With the container at left 100, an x of 20 and a width of 50, the child spans 120 to 170.
void CContainerUI::SetFloatPos(CControlUI* child) {
    const SIZE xy = child->GetFixedXY();
    const SIZE sz = child->EstimateSize({m_rcItem.Width(), m_rcItem.Height()});
    const long long left = static_cast<long long>(m_rcItem.left) + xy.cx;
    const long long top = static_cast<long long>(m_rcItem.top) + xy.cy;
    child->SetPos({ClampCoord(left), ClampCoord(top), ClampCoord(left + sz.cx), ClampCoord(top + sz.cy)});
}

// The range is the part that does not fit: 260 of content in a height of 200 gives 60, and the bar
// is shown. Setting the range can also cut the position, so callers that placed children by the
// old position must compare afterwards.
void CContainerUI::LayoutScrollBar(int contentHeight) {
    if (!m_pVerticalScrollBar) return;
    const RECT content = ContentRect();
    m_pVerticalScrollBar->SetScrollRange(std::max(0, contentHeight - content.Height()));
    m_pVerticalScrollBar->SetInternVisible(IsVisible() && m_pVerticalScrollBar->GetScrollRange() > 0);
    m_pVerticalScrollBar->SetPos(ScrollBarRect());
}

// Every visible child that does not float gets the full content rectangle less its own padding, so
// several of them lie on top of each other.
void CContainerUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    const RECT content = ContentRect();
    for (CControlUI* item : m_items) {
        // Hidden children keep their old rectangle until a layout finds them visible.
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            SetFloatPos(item);
            continue;
        }
        const RECT pad = item->GetPadding();
        item->SetPos({content.left + pad.left, content.top + pad.top, content.right - pad.right,
                      content.bottom - pad.bottom});
    }
    // The content is reported as exactly as high as the room for it, so the range becomes 0 and
    // the bar stays hidden.
    LayoutScrollBar(content.Height());
}

void CContainerUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL && m_pVerticalScrollBar && GetScrollRange().cy > 0 && IsEnabled()) {
        // The wheel movement is the signed upper half of wParam's low 32 bits: 0xFF88 there reads
        // as -120 and scrolls down. Its size is ignored; each event moves one line.
        const auto delta = static_cast<int16_t>((event.wParam >> 16) & 0xFFFF);
        if (delta > 0) LineUp();
        else LineDown();
        return;
    }
    // A wheel event not used here reaches the parent through the base class, so an outer container
    // can scroll when this one has nothing to scroll.
    CControlUI::DoEvent(event);
}

bool CContainerUI::DoPaint(IRenderEngine& render, const RECT& rcPaint) {
    RECT rc;
    if (!IntersectRect(rc, rcPaint, m_rcItem)) return true;
    CControlUI::DoPaint(render, rcPaint);
    // Children stay inside the container: laid-out ones inside its content (a scrolled row
    // does not cover the header above or the border), floating ones inside the whole item.
    CClipGuard itemClip(render, rc);
    RECT content;
    const bool hasContent = IntersectRect(content, rc, ContentRect());
    // Tracks whether the content clip is pushed, so neighbours of the same kind share one push.
    // For two laid-out children, a floating one and another laid-out one, the sequence is push,
    // draw, draw, pop, draw, push, draw.
    bool contentClipped = false;
    for (CControlUI* item : m_items) {
        if (!item->IsVisible()) continue;
        const bool inFlow = !item->IsFloat();
        // With the content wholly outside the painted area, floating children may still need
        // drawing, so the loop goes on.
        if (inFlow && !hasContent) continue;
        if (inFlow != contentClipped) {
            if (contentClipped) render.PopClip();
            else render.PushClip(content);
            contentClipped = inFlow;
        }
        const RECT& area = inFlow ? content : rc;
        RECT child;
        if (IntersectRect(child, area, item->GetPos())) item->DoPaint(render, area);
    }
    // The content clip must come off before itemClip ends, to keep the pushes and pops paired, and
    // before the bar, which may lie outside the content.
    if (contentClipped) render.PopClip();
    if (m_pVerticalScrollBar && m_pVerticalScrollBar->IsVisible()) m_pVerticalScrollBar->DoPaint(render, rc);
    return true;
}

// ---- vertical and horizontal layouts ----

CDuiString CVerticalLayoutUI::GetClass() const { return L"VerticalLayout"; }

void* CVerticalLayoutUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"VerticalLayout") return this;
    return CContainerUI::GetInterface(pstrName);
}

namespace {

// One axis of a box layout: fixed children take their size, the others share what is
// left; paddings and the child padding come off first.
template <bool Vertical>
long long LayoutBox(const std::vector<CControlUI*>& items, RECT content, int childPadding, int scroll,
                    const std::function<void(CControlUI*)>& placeFloat) {
    // Two walks: the first adds up what is fixed and counts the stretching children, the second
    // places them. In a height of 101 with child padding 5 and sizes 20, 0, 0, fixed is 30 and 71
    // remain. The children get 0-20, 25-60 and 65-101.
    const int along = Vertical ? content.Height() : content.Width();
    const int across = Vertical ? content.Width() : content.Height();
    long long fixed = 0;
    int stretch = 0;
    int shown = 0;
    for (CControlUI* item : items) {
        if (!item->IsVisible() || item->IsFloat()) continue;
        ++shown;
        const SIZE sz = item->EstimateSize({content.Width(), content.Height()});
        const RECT pad = item->GetPadding();
        const int size = Vertical ? sz.cy : sz.cx;
        // A size of 0 along the axis means "share what is left". The paddings of such a child
        // still count as fixed.
        if (size == 0) ++stretch;
        fixed += size + (Vertical ? pad.top + pad.bottom : pad.left + pad.right);
    }
    if (shown > 1) fixed += static_cast<long long>(childPadding) * (shown - 1);
    // When the fixed parts alone overflow, nothing is left and stretching children get size 0.
    const long long remain = std::max<long long>(0, along - fixed);
    const long long each = stretch ? remain / stretch : 0;
    long long extra = stretch ? remain % stretch : 0;
    // Scrolling moves the starting point just as far as everything after it, so the returned
    // length is the same for any scroll position.
    const long long start = (Vertical ? content.top : content.left) - static_cast<long long>(scroll);
    long long cursor = start;
    bool first = true;
    for (CControlUI* item : items) {
        if (!item->IsVisible()) continue;
        if (item->IsFloat()) {
            placeFloat(item);
            continue;
        }
        if (!first) cursor += childPadding;
        first = false;
        // Asked with the same available size as in the first walk. The answers have to agree,
        // because the stretch count from there decides who receives the remainder.
        const SIZE sz = item->EstimateSize({content.Width(), content.Height()});
        const RECT pad = item->GetPadding();
        long long size = Vertical ? sz.cy : sz.cx;
        if (size == 0) {
            size = each;
            // The last stretching child takes the pixels lost in the division, so the row ends
            // flush with the content.
            if (--stretch == 0) size += extra, extra = 0;
        }
        const int fixedAcross = Vertical ? sz.cx : sz.cy;
        const int padBefore = Vertical ? pad.top : pad.left;
        const int padAfter = Vertical ? pad.bottom : pad.right;
        const int crossBefore = Vertical ? pad.left : pad.top;
        const int crossAfter = Vertical ? pad.right : pad.bottom;
        // Across the axis, a child without a fixed size fills the content between its paddings,
        // and 0 is the floor when the paddings are wider than that.
        const long long crossSize = fixedAcross > 0 ? fixedAcross : std::max(0, across - crossBefore - crossAfter);
        cursor += padBefore;
        const long long crossStart = (Vertical ? content.left : content.top) + static_cast<long long>(crossBefore);
        if (Vertical) {
            item->SetPos({ClampCoord(crossStart), ClampCoord(cursor), ClampCoord(crossStart + crossSize),
                          ClampCoord(cursor + size)});
        } else {
            item->SetPos({ClampCoord(cursor), ClampCoord(crossStart), ClampCoord(cursor + size),
                          ClampCoord(crossStart + crossSize)});
        }
        cursor += size + padAfter;
    }
    return cursor - start;
}

}  // namespace

void CVerticalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // Calls CControlUI rather than CContainerUI, whose version would stack the children and reset
    // the scroll range.
    CControlUI::SetPos(rc, bNeedInvalidate);
    // The content height decides the scroll range (which may cut the position) and whether
    // the bar takes its width; the children are placed again when either changed. The
    // height does not depend on them, so a second pass settles it.
    for (int pass = 0; pass < 2; ++pass) {
        // Remembers what this pass was based on. With position 50 and a range that shrinks to 30,
        // the first pass places by 50, the bar cuts it to 30, and the second pass places by 30.
        const int pos = GetScrollPos().cy;
        const bool bar = IsScrollBarShown();
        const long long height = LayoutBox<true>(m_items, ContentRect(), GetChildPadding(), pos,
                                                 [this](CControlUI* c) { SetFloatPos(c); });
        LayoutScrollBar(ClampCoord(height));
        if (GetScrollPos().cy == pos && IsScrollBarShown() == bar) break;
    }
}

CDuiString CHorizontalLayoutUI::GetClass() const { return L"HorizontalLayout"; }

void* CHorizontalLayoutUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"HorizontalLayout") return this;
    return CContainerUI::GetInterface(pstrName);
}

// Lays out without scrolling: the offset is 0, and reporting the content's own height leaves the
// bar a range of 0.
void CHorizontalLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) {
    CControlUI::SetPos(rc, bNeedInvalidate);
    LayoutBox<false>(m_items, ContentRect(), GetChildPadding(), 0, [this](CControlUI* c) { SetFloatPos(c); });
    LayoutScrollBar(ContentRect().Height());
}

// ---- tab layout ----

CDuiString CTabLayoutUI::GetClass() const { return L"TabLayout"; }

void* CTabLayoutUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"TabLayout") return this;
    return CContainerUI::GetInterface(pstrName);
}

bool CTabLayoutUI::Add(CControlUI* pControl) { return AddAt(pControl, GetCount()); }

bool CTabLayoutUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CContainerUI::AddAt(pControl, iIndex)) return false;
    // The first page is selected by itself. A later page put at or before the selected one pushes
    // it back, so the index moves along: selected 1, insert at 0, selected 2.
    if (m_iCurSel < 0) m_iCurSel = 0;
    else if (GetItemIndex(pControl) <= m_iCurSel && GetCount() > 1) ++m_iCurSel;
    // A stored selection is used once, as soon as enough pages exist: with 2 it takes effect when
    // the third page arrives.
    if (m_iInitSel >= 0 && m_iInitSel < GetCount()) {
        m_iCurSel = m_iInitSel;
        m_iInitSel = -1;
    }
    ShowSelected();
    return true;
}

bool CTabLayoutUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int index = GetItemIndex(pControl);
    if (index < 0) return false;
    if (!CContainerUI::Remove(pControl, bDoNotDestroy)) return false;
    // The index drops when an earlier page goes or when it would point past the end. Of three
    // pages with 2 selected, removing page 0 or page 2 gives 1. Removing a selected middle page
    // keeps the index, so the next page takes its place. After the last page it is -1.
    if (index < m_iCurSel || m_iCurSel >= GetCount()) --m_iCurSel;
    if (m_iCurSel < 0 && GetCount() > 0) m_iCurSel = 0;
    ShowSelected();
    return true;
}

void CTabLayoutUI::RemoveAll() {
    CContainerUI::RemoveAll();
    m_iCurSel = -1;
}

bool CTabLayoutUI::SelectItem(int iIndex) {
    if (iIndex < 0 || iIndex >= GetCount()) return false;
    // Selecting the current page again succeeds without asking for a layout.
    if (iIndex == m_iCurSel) return true;
    m_iCurSel = iIndex;
    ShowSelected();
    NeedUpdate();
    return true;
}

// A control that is not a page has index -1, which SelectItem(int) rejects.
bool CTabLayoutUI::SelectItem(CControlUI* pControl) { return SelectItem(GetItemIndex(pControl)); }

// Writes each page's own visible flag, so a "visible" setting on a page is overridden whenever
// pages or selection change.
void CTabLayoutUI::ShowSelected() {
    for (int i = 0; i < GetCount(); ++i) m_items[i]->SetVisible(i == m_iCurSel);
}

void CTabLayoutUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    if (EqualsNoCase(pstrName, L"selectedid")) {
        // Read before the pages exist: taken when that page is added.
        if (!SelectItem(ToInt(pstrValue))) m_iInitSel = ToInt(pstrValue);
    }
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CTabLayoutUI::SetPos(RECT rc, bool bNeedInvalidate) { CContainerUI::SetPos(rc, bNeedInvalidate); }

// ---- scroll bar ----

CDuiString CScrollBarUI::GetClass() const { return L"ScrollBar"; }

void* CScrollBarUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"ScrollBar") return this;
    return CControlUI::GetInterface(pstrName);
}

// Keeps 0 <= position <= range, so shrinking the content pulls the position back. Neither setter
// moves any children; that is the container's job.
void CScrollBarUI::SetScrollRange(int nRange) {
    m_nRange = std::max(0, nRange);
    m_nScrollPos = std::clamp(m_nScrollPos, 0, m_nRange);
}

void CScrollBarUI::SetScrollPos(int nPos) { m_nScrollPos = std::clamp(nPos, 0, m_nRange); }

void CScrollBarUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    if (EqualsNoCase(pstrName, L"linesize")) SetLineSize(ToInt(pstrValue));
    else if (EqualsNoCase(pstrName, L"thumbcolor")) {
        // A colour that cannot be parsed leaves the current one in place.
        if (ParseColor(pstrValue, color)) m_dwThumbColor = color;
    } else if (EqualsNoCase(pstrName, L"thumbimage")) m_sThumbImage = pstrValue;
    else CControlUI::SetAttribute(pstrName, pstrValue);
}

RECT CScrollBarUI::GetThumbRect() const {
    const int h = m_rcItem.Height();
    // Without a range the thumb fills the bar; this also guards the division by m_nRange below.
    if (h <= 0 || m_nRange <= 0) return m_rcItem;
    const long long shown = h;
    // A height of 200 with range 200 shows half the content, so the thumb is 100 long. Long
    // content would make it tiny, hence the minimum of 12 scaled units, which in turn may not
    // exceed the bar.
    const int length = static_cast<int>(std::max<long long>(std::min(h, Scale(12)), shown * h / (shown + m_nRange)));
    // The position is spread over the room the thumb leaves free: 100 of 200 puts it 50 below the
    // top, and the full range brings its end to the bar's bottom.
    const int top = m_rcItem.top + static_cast<int>(static_cast<long long>(h - length) * m_nScrollPos / m_nRange);
    return {m_rcItem.left, top, m_rcItem.right, top + length};
}

void CScrollBarUI::PaintStatusImage(IRenderEngine& render) {
    const RECT thumb = GetThumbRect();
    if (thumb.IsEmpty()) return;
    if (!m_sThumbImage.empty()) {
        const CDuiString modify = StrFormat(L"dest='%d,%d,%d,%d'", thumb.left - m_rcItem.left, thumb.top - m_rcItem.top,
                                            thumb.right - m_rcItem.left, thumb.bottom - m_rcItem.top);
        if (DrawImage(render, m_sThumbImage, modify)) return;
    }
    // Reached without a thumb image or when drawing it failed. Colour 0 means no thumb is drawn.
    if (m_dwThumbColor == 0) return;
    const int w = thumb.Width();
    render.FillRoundRect(thumb, {w, w}, m_dwThumbColor);
}

}  // namespace tolv::ui

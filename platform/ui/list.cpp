/*
 * Provides list elements and the two controls that hold them: a scrolling list and a combo with a
 * drop-down. A press on an element calls its owner's SelectItem with the element's index; the
 * owner clears the old element, flags the new one through Select and can send "itemselect". Owners
 * renumber their elements after an insertion or removal, because those stored indexes must match
 * the positions. When painting, an element tries its own colours before the shared look from
 * Info(). The combo's LayoutDrop places its elements in a popup, and scrolling, hit testing and
 * painting use the positions it leaves there.
 */
#include "platform/ui/list.h"

#include <algorithm>

#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

namespace tolv::ui {
namespace {

// Null when there is no control or when it is not a list item, so callers can pass the result of
// GetItemAt on and test once.
IListItemUI* AsItem(CControlUI* c) { return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr; }

}  // namespace

// ---- what elements share ----

template <class Base>
void* CListElementBase<Base>::GetInterface(const wchar_t* pstrName) {
    // The cast comes before the pointer turns into void*: AsItem casts it straight back to
    // IListItemUI*, and with several bases the bare this could be another address.
    if (std::wstring_view(pstrName) == L"ListItem") return static_cast<IListItemUI*>(this);
    return Base::GetInterface(pstrName);
}

template <class Base>
bool CListElementBase<Base>::Select(bool bSelect) {
    // Changes this element's flag only. The owner's current index and the other elements stay as
    // they are, so a plain choice has to go through the owner's SelectItem.
    m_bSelected = bSelect;
    this->Invalidate();
    return true;
}

template <class Base>
bool CListElementBase<Base>::SelectMulti(bool bSelect) {
    // A disabled element refuses, and CListUI::SelectMultiItem then leaves the current index
    // alone. An element already in the wanted state answers true without a repaint.
    if (!this->IsEnabled()) return false;
    if (m_bSelected != bSelect) Select(bSelect);
    return true;
}

template <class Base>
bool CListElementBase<Base>::Activate() {
    // Names CControlUI directly, so an Activate of Base is passed over; the notification goes out
    // only if the control agreed.
    if (!CControlUI::Activate()) return false;
    this->Notify(L"itemactivate");
    return true;
}

template <class Base>
void CListElementBase<Base>::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
        // m_iIndex is the position Reindex stored last. Presses, releases and double clicks end
        // here even when the element is disabled; the base does not see them.
        if (this->IsEnabled() && m_pOwner) m_pOwner->SelectItem(m_iIndex, true);
        return;
    case UIEVENT_BUTTONUP:
        if (this->IsEnabled()) this->Notify(L"itemclick");
        return;
    case UIEVENT_DBLCLICK:
        if (this->IsEnabled()) Activate();
        return;
    case UIEVENT_MOUSEENTER:
        if (this->IsEnabled()) m_uButtonState |= UISTATE_HOT;
        this->Invalidate();
        break;  // the base sends "msenter"
    case UIEVENT_MOUSELEAVE:
        // Cleared without asking IsEnabled, so an element disabled under the pointer does not stay
        // hot.
        m_uButtonState &= ~UISTATE_HOT;
        this->Invalidate();
        break;
    default:
        break;
    }
    Base::DoEvent(event);
}

template <class Base>
void CListElementBase<Base>::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    if (EqualsNoCase(pstrName, L"selectedbkcolor")) {
        // A value that does not parse leaves the earlier colour in place.
        if (ParseColor(pstrValue, color)) m_dwSelectedBkColor = color;
    } else if (EqualsNoCase(pstrName, L"hotbkcolor")) {
        if (ParseColor(pstrValue, color)) m_dwHotBkColor = color;
    } else if (EqualsNoCase(pstrName, L"selectedimage")) {
        m_sSelectedImage = pstrValue;
    } else if (EqualsNoCase(pstrName, L"hotimage")) {
        m_sHotImage = pstrValue;
    } else {
        Base::SetAttribute(pstrName, pstrValue);
    }
}

template <class Base>
void CListElementBase<Base>::PaintBkColor(IRenderEngine& render) {
    const TListInfoUI* info = Info();
    // Colour 0 means "not set": the element's own colour comes first, then the owner's. Selected
    // wins over hot, but when neither gives a selected colour, a selected element under the
    // pointer still gets the hot one.
    const DWORD selected = m_dwSelectedBkColor ? m_dwSelectedBkColor : info ? info->dwSelectedBkColor : 0;
    const DWORD hot = m_dwHotBkColor ? m_dwHotBkColor : info ? info->dwHotBkColor : 0;
    if (m_bSelected && selected != 0) render.DrawColor(this->m_rcItem, selected);
    else if ((m_uButtonState & UISTATE_HOT) && hot != 0) render.DrawColor(this->m_rcItem, hot);
    else Base::PaintBkColor(render);
}

template <class Base>
void CListElementBase<Base>::PaintStatusImage(IRenderEngine& render) {
    // Returns only if the image was drawn; a selected image that fails leaves room for the hot
    // one.
    if (m_bSelected && !m_sSelectedImage.empty() && this->DrawImage(render, m_sSelectedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.empty()) this->DrawImage(render, m_sHotImage);
}

// The template bodies live in this source file, so the bases in use are instantiated here. An
// element over another base needs its own line, or its members are missing at link time; the
// owners' pair below serves the same purpose.
template class CListElementBase<CLabelUI>;
template class CListElementBase<CHorizontalLayoutUI>;

// ---- label element ----

CDuiString CListLabelElementUI::GetClass() const { return L"ListLabelElement"; }

void* CListLabelElementUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"ListLabelElement") return this;
    return CListElementBase::GetInterface(pstrName);
}

void CListLabelElementUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    if (EqualsNoCase(pstrName, L"selectedtextcolor")) {
        if (ParseColor(pstrValue, color)) m_dwSelectedTextColor = color;
    } else {
        // Remembers that the element has a text colour of its own, which GetPaintTextColor then
        // prefers to the list's general one. The value itself is stored further down the chain.
        if (EqualsNoCase(pstrName, L"textcolor")) m_bOwnTextColor = true;
        CListElementBase::SetAttribute(pstrName, pstrValue);
    }
}

// The first match wins: disabled, selected, hot, the list's general colour, then the label's own.
// An element with its own textcolor skips the general colour but still takes the list's selected
// and hot colours.
DWORD CListLabelElementUI::GetPaintTextColor() const {
    if (!IsEnabled()) return CLabelUI::GetPaintTextColor();
    const TListInfoUI* info = Info();
    const DWORD selected = m_dwSelectedTextColor ? m_dwSelectedTextColor : info ? info->dwSelectedTextColor : 0;
    if (m_bSelected && selected != 0) return selected;
    if ((m_uButtonState & UISTATE_HOT) && info && info->dwHotTextColor != 0) return info->dwHotTextColor;
    if (!m_bOwnTextColor && info && info->dwTextColor != 0) return info->dwTextColor;
    return CLabelUI::GetPaintTextColor();
}

void CListLabelElementUI::PaintText(IRenderEngine& render) {
    const CDuiString text = GetPaintText();
    if (text.empty() || !m_pManager) return;
    const TListInfoUI* info = Info();
    // A negative font index means the element chose none, so the list's font is used if there is a
    // list.
    const int font = m_iFont >= 0 || !info ? m_iFont : info->nFont;
    RECT rc = TextRect();
    // All-zero padding counts as not set, so an explicit "0,0,0,0" on the element also takes the
    // list's. With an item from 100 to 300 and a list padding of 4 left and right, unscaled, the
    // text runs from 104 to 296.
    if (info && m_rcTextPadding == RECT{}) {
        const RECT& pad = info->rcTextPadding;
        rc = {m_rcItem.left + Scale(pad.left), m_rcItem.top + Scale(pad.top), m_rcItem.right - Scale(pad.right),
              m_rcItem.bottom - Scale(pad.bottom)};
    }
    render.DrawText(rc, text, GetPaintTextColor(), m_pManager->GetFontInfo(font), m_uTextStyle);
}

// ---- container element ----

CDuiString CListContainerElementUI::GetClass() const { return L"ListContainerElement"; }

void* CListContainerElementUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"ListContainerElement") return this;
    return CListElementBase::GetInterface(pstrName);
}

// ---- what owners share ----

template <class Base>
void* CListOwnerBase<Base>::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"IListOwner") return static_cast<IListOwnerUI*>(this);
    return Base::GetInterface(pstrName);
}

template <class Base>
void CListOwnerBase<Base>::Reindex() {
    // Controls that are not list items still use up a number: with a plain control at 1, the
    // element after it gets index 2. That keeps an element's index equal to its place in m_items.
    for (int i = 0; i < this->GetCount(); ++i) {
        if (IListItemUI* item = AsItem(this->m_items[i])) {
            item->SetIndex(i);
            item->SetOwner(this);
        }
    }
}

template <class Base>
bool CListOwnerBase<Base>::AddAt(CControlUI* pControl, int iIndex) {
    if (!Base::AddAt(pControl, iIndex)) return false;
    const int at = this->GetItemIndex(pControl);
    // Keeps the same element current when something is put in at or before it: with 2 current, an
    // insertion at 1 makes it 3 and one at 3 leaves it 2. The place is looked up after the
    // insertion instead of taken from iIndex.
    if (m_iCurSel >= at && m_iCurSel >= 0 && this->GetCount() > 1) ++m_iCurSel;
    Reindex();
    return true;
}

template <class Base>
bool CListOwnerBase<Base>::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int at = this->GetItemIndex(pControl);
    if (at < 0) return false;
    // Done before the base removes the control, since that may destroy it.
    if (IListItemUI* item = AsItem(pControl)) item->SetOwner(nullptr);
    if (!Base::Remove(pControl, bDoNotDestroy)) return false;
    // Removing the current element leaves none chosen, without an "itemselect". Removing an
    // earlier one shifts the index: with 3 current, removing 1 makes it 2.
    if (at == m_iCurSel) m_iCurSel = -1;
    else if (at < m_iCurSel) --m_iCurSel;
    Reindex();
    return true;
}

template <class Base>
void CListOwnerBase<Base>::RemoveAll() {
    // Reset before the elements go, so nothing called during the removal finds an index to an
    // element that is gone.
    m_iCurSel = -1;
    Base::RemoveAll();
}

template <class Base>
void CListOwnerBase<Base>::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    auto is = [&](const wchar_t* n) { return EqualsNoCase(pstrName, n); };
    // Picks the field for the five colour attributes, which share one parse and repaint; null
    // sends the name on to the other branches.
    DWORD* target = is(L"itemtextcolor")           ? &m_ListInfo.dwTextColor
                    : is(L"itemhottextcolor")      ? &m_ListInfo.dwHotTextColor
                    : is(L"itemselectedtextcolor") ? &m_ListInfo.dwSelectedTextColor
                    : is(L"itemhotbkcolor")        ? &m_ListInfo.dwHotBkColor
                    : is(L"itemselectedbkcolor")   ? &m_ListInfo.dwSelectedBkColor
                                                   : nullptr;
    if (target) {
        if (ParseColor(pstrValue, color)) *target = color;
        this->Invalidate();
    } else if (is(L"itemfont")) {
        m_ListInfo.nFont = ToInt(pstrValue);
        this->Invalidate();
    } else if (is(L"itemtextpadding")) {
        const RECT rc = ParseRect(pstrValue);
        // Negative paddings become 0, so the list's padding cannot push the text rectangle out
        // past the element.
        auto cut = [](int v) { return std::clamp(v, 0, kMaxSkinDimension); };
        m_ListInfo.rcTextPadding = {cut(rc.left), cut(rc.top), cut(rc.right), cut(rc.bottom)};
        this->Invalidate();
    } else {
        Base::SetAttribute(pstrName, pstrValue);
    }
}

template class CListOwnerBase<CVerticalLayoutUI>;
template class CListOwnerBase<CContainerUI>;

// ---- list ----

CListUI::CListUI() { EnableScrollBar(true); }

CDuiString CListUI::GetClass() const { return L"List"; }

void* CListUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"List") return this;
    return CListOwnerBase::GetInterface(pstrName);
}

// Makes one element the whole selection; a negative index clears it. With 1, 3 and 4 chosen and 3
// current, SelectItem(4) clears 1 in the loop, then 3 as the previous one, and reports 4 with old
// 3. Choosing the current element again still clears the others but sends nothing.
bool CListUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (iIndex >= GetCount()) return false;
    // Items chosen besides the current one go with a plain selection.
    for (int i = 0; i < GetCount(); ++i) {
        if (i == m_iCurSel || i == iIndex) continue;
        if (IListItemUI* other = AsItem(GetItemAt(i)); other && other->IsSelected()) other->Select(false);
    }
    if (iIndex == m_iCurSel) return true;
    const int old = m_iCurSel;
    if (IListItemUI* prev = AsItem(GetItemAt(old))) prev->Select(false);
    m_iCurSel = iIndex < 0 ? -1 : iIndex;
    if (m_iCurSel >= 0) {
        if (IListItemUI* item = AsItem(GetItemAt(m_iCurSel))) item->Select(true);
        if (bTakeFocus && m_pManager) m_pManager->SetFocus(GetItemAt(m_iCurSel));
        EnsureVisible(m_iCurSel);
    }
    // Without a selection, wParam carries -1 cast to WParam, so a receiver has to cast it back to
    // int before comparing.
    if (bTriggerEvent) Notify(L"itemselect", static_cast<WParam>(m_iCurSel), old);
    return true;
}

void CListUI::SetMultiSelect(bool bMultiSelect) {
    m_bMultiSelect = bMultiSelect;
    // Leaving multiple selection keeps the current element alone. With none current, the index -1
    // matches no element and all of them are cleared.
    if (!bMultiSelect) UnSelectItem(m_iCurSel, true);
}

// Adds an element to those chosen and makes it current: with 2 current, a call for 5 leaves both
// flagged and reports 5 with old 2. Unlike SelectItem it also notifies when the element was
// current already.
bool CListUI::SelectMultiItem(int iIndex, bool bTakeFocus) {
    if (!m_bMultiSelect) return SelectItem(iIndex, bTakeFocus);
    IListItemUI* item = AsItem(GetItemAt(iIndex));
    if (!item || !item->SelectMulti(true)) return false;
    const int old = m_iCurSel;
    m_iCurSel = iIndex;
    if (bTakeFocus && m_pManager) m_pManager->SetFocus(GetItemAt(iIndex));
    EnsureVisible(iIndex);
    Notify(L"itemselect", static_cast<WParam>(iIndex), old);
    return true;
}

bool CListUI::UnSelectItem(int iIndex, bool bOthers) {
    if (iIndex >= GetCount()) return false;
    for (int i = 0; i < GetCount(); ++i) {
        // Skips what should stay. For index 2 with bOthers false, 0 gives false == false and is
        // skipped, while 2 is cleared; with bOthers true it is the other way round.
        if ((i == iIndex) == bOthers) continue;
        if (IListItemUI* item = AsItem(GetItemAt(i)); item && item->IsSelected()) item->Select(false);
    }
    if (bOthers) {
        const IListItemUI* kept = AsItem(GetItemAt(iIndex));
        // The kept element stays current only if it was really chosen.
        m_iCurSel = kept && kept->IsSelected() ? iIndex : -1;
    } else if (iIndex == m_iCurSel) {
        // Another chosen element takes over as current, the lowest index first, or -1 if none is
        // left. No "itemselect" is sent here.
        m_iCurSel = GetNextSelItem(-1);
    }
    return true;
}

void CListUI::UnSelectAllItems() {
    for (int i = 0; i < GetCount(); ++i) {
        if (IListItemUI* item = AsItem(GetItemAt(i)); item && item->IsSelected()) item->Select(false);
    }
    m_iCurSel = -1;
}

int CListUI::GetSelectItemCount() const {
    int n = 0;
    for (int i = 0; i < GetCount(); ++i) {
        if (IListItemUI* item = AsItem(GetItemAt(i)); item && item->IsSelected()) ++n;
    }
    return n;
}

// Searches after iAfter, so a walk starts with -1 and feeds each answer back in until it gets -1:
// with 1 and 4 chosen, the answers are 1, 4 and -1.
int CListUI::GetNextSelItem(int iAfter) const {
    for (int i = std::max(0, iAfter + 1); i < GetCount(); ++i) {
        if (IListItemUI* item = AsItem(GetItemAt(i)); item && item->IsSelected()) return i;
    }
    return -1;
}

void CListUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    if (EqualsNoCase(pstrName, L"multiselect")) SetMultiSelect(ParseBool(pstrValue));
    else CListOwnerBase::SetAttribute(pstrName, pstrValue);
}

// ---- combo ----

CComboUI::CComboUI() {
    m_bKeyboardEnabled = true;
    // The box is kept out of m_items, so indexes and counts cover the entries alone; the combo
    // owns it and deletes it in the destructor. It takes no mouse, as FindPopupControlAt decides
    // what the pointer hits.
    m_pDropBox = new CContainerUI;
    m_pDropBox->SetMouseEnabled(false);
}

CComboUI::~CComboUI() {
    // OpenPopup gave the manager this pointer, so the popup has to end before the combo does.
    if (m_bDropped && m_pManager) m_pManager->ClosePopup(this);
    delete m_pDropBox;
}

CDuiString CComboUI::GetClass() const { return L"Combo"; }

void* CComboUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Combo") return this;
    return CListOwnerBase::GetInterface(pstrName);
}

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (iIndex >= GetCount()) return false;
    if (iIndex < -1) iIndex = -1;
    // A pick in the open list ends it, also when it is the item already chosen.
    if (m_bDropped && m_bSelectCloses) CloseDropDown();
    // The current element chosen again sends no notification, though an open list has been closed
    // by then.
    if (iIndex == m_iCurSel) return true;
    const int old = m_iCurSel;
    if (IListItemUI* prev = AsItem(GetItemAt(old))) prev->Select(false);
    m_iCurSel = iIndex;
    if (IListItemUI* item = AsItem(GetItemAt(m_iCurSel))) item->Select(true);
    // Focus goes to the combo and not to the element, so the keys keep reaching the combo's
    // DoEvent.
    if (bTakeFocus && m_pManager) m_pManager->SetFocus(this);
    // The list is still open here only while m_bSelectCloses is false, that is, while the keys
    // browse it.
    if (m_bDropped) EnsureDropVisible(m_iCurSel);
    Invalidate();
    if (bTriggerEvent) Notify(L"itemselect", static_cast<WParam>(m_iCurSel), old);
    return true;
}

bool CComboUI::Activate() {
    if (!CControlUI::Activate() || !m_pManager) return false;
    // Opening an open list succeeds without a second "dropdown", and a press on the combo does not
    // close it.
    if (m_bDropped) return true;
    // A box the skin leaves unstyled takes the combo's colours (white without them) and a frame.
    if (m_pDropBox->GetBkColor() == 0 && m_pDropBox->GetBkImage().empty()) {
        m_pDropBox->SetBkColor(m_dwBackColor != 0 ? m_dwBackColor : 0xFFFFFFFF);
    }
    if (m_pDropBox->GetBorderColor() == 0) {
        m_pDropBox->SetBorderColor(m_dwBorderColor != 0 ? m_dwBorderColor : 0xFF9AA3B0);
        m_pDropBox->SetBorderSize(std::max(1, m_nBorderSize));
    }
    // Has to be set before LayoutDrop, which does nothing for a closed list. LayoutDrop may clear
    // it again through CloseDropDown, hence the check after it.
    m_bDropped = true;
    // Kept for Escape, which goes back to this choice.
    m_iDropOldSel = m_iCurSel;
    m_iDropScroll = 0;
    LayoutDrop();
    EnsureDropVisible(m_iCurSel);
    if (!m_bDropped) return false;  // the window has no room for it
    Notify(L"dropdown");
    return true;
}

void CComboUI::CloseDropDown() {
    if (!m_bDropped) return;
    // Cleared first, so a call that comes back here while the popup closes returns at once.
    m_bDropped = false;
    if (m_pManager) m_pManager->ClosePopup(this);
    // The items leave the screen: nothing of them is hit, hot or painted any more.
    for (CControlUI* item : m_items) {
        if (m_pManager && m_pManager->GetHot() == item) m_pManager->ControlHidden(item);
        item->SetPos({});
    }
    m_rcDrop = {};
    Invalidate();
}

void CComboUI::SetEnabled(bool enable) {
    if (!enable) CloseDropDown();
    CListOwnerBase::SetEnabled(enable);
}

const TListInfoUI& CComboUI::GetListInfo() const {
    // Rebuilt at each call, so changed attributes show up at once. The reference answered is to
    // this one member, which the next call overwrites.
    m_itemLook = m_ListInfo;
    if (m_itemLook.dwTextColor == 0) m_itemLook.dwTextColor = m_dwTextColor;
    if (m_itemLook.nFont < 0) m_itemLook.nFont = m_iFont;
    // The combo's left padding serves both sides and its vertical padding is dropped: 8,2,24,2
    // becomes 8,0,8,0.
    if (m_itemLook.rcTextPadding == RECT{}) m_itemLook.rcTextPadding = {m_rcTextPadding.left, 0, m_rcTextPadding.left, 0};
    if (m_itemLook.dwHotBkColor == 0) m_itemLook.dwHotBkColor = 0x339AA3B0;
    if (m_itemLook.dwSelectedBkColor == 0) m_itemLook.dwSelectedBkColor = 0x553A9BDC;
    return m_itemLook;
}

int CComboUI::ItemHeight(CControlUI* item) const {
    // A fixed height wins; otherwise the row follows the combo's font, so size 12 at scale 1 gives
    // 12 + 10 = 22.
    if (const int h = item->GetFixedHeight(); h > 0) return h;
    const TFontInfo font = m_pManager ? m_pManager->GetFontInfo(m_iFont) : TFontInfo{};
    return font.iSize + Scale(10);
}

// The area inside the frame where the rows lie. On each side the larger of inset and border
// counts, not their sum: inset 4 and border 1 take 4. It reads m_iDropContent and m_rcDrop, so
// LayoutDrop sets both before it calls this.
RECT CComboUI::DropContentRect() const {
    const RECT inset = m_pDropBox->GetInset();
    const int border = m_pDropBox->GetBorderColor() != 0 ? Scale(m_pDropBox->GetBorderSize()) : 0;
    RECT rc{m_rcDrop.left + std::max(inset.left, border), m_rcDrop.top + std::max(inset.top, border),
            m_rcDrop.right - std::max(inset.right, border), m_rcDrop.bottom - std::max(inset.bottom, border)};
    if (m_iDropContent > rc.Height()) rc.right -= Scale(6);  // room for the scroll thumb
    if (rc.right < rc.left) rc.right = rc.left;
    if (rc.bottom < rc.top) rc.bottom = rc.top;
    return rc;
}

// Computes the open list anew: content height, popup rectangle, scroll position, then the rows. It
// runs after whatever may change one of them and returns at once while the list is closed, so
// callers need not ask.
void CComboUI::LayoutDrop() {
    if (!m_bDropped || !m_pManager) return;
    int content = 0;
    for (CControlUI* item : m_items) {
        if (item->IsVisible()) content += ItemHeight(item);
    }
    m_iDropContent = content;
    const RECT inset = m_pDropBox->GetInset();
    const int border = m_pDropBox->GetBorderColor() != 0 ? Scale(m_pDropBox->GetBorderSize()) : 0;
    const int frame = std::max(inset.top, border) + std::max(inset.bottom, border);
    const SIZE client = m_pManager->GetClientSize();
    const int width = m_szDropBox.cx > 0 ? Scale(m_szDropBox.cx) : m_rcItem.Width();
    // The box is as high as its rows and frame, up to the skin's limit: ten rows of 22 with a
    // frame of 2 need 222, and a limit of 150 leaves 148 for rows.
    const int height = std::min(content + frame, Scale(m_szDropBox.cy));
    if (width <= 0 || height <= 0 || client.cx <= 0 || client.cy <= 0) {
        CloseDropDown();
        return;
    }
    // Below the combo; above it when it does not fit below and does above; always inside the
    // window, sliding left when it would pass the right edge.
    int top = m_rcItem.bottom;
    // In a window 300 high, a combo from 250 to 274 with a list of 150 would end at 424, so the
    // list goes to 100. In one 200 high, a combo from 100 to 124 has room on neither side; the
    // clamp moves the list to 50, over the combo.
    if (top + height > client.cy && m_rcItem.top - height >= 0) top = m_rcItem.top - height;
    top = std::clamp(top, 0, std::max(0, client.cy - height));
    const int left = std::clamp(m_rcItem.left, 0, std::max(0, client.cx - width));
    m_rcDrop = {left, top, left + width, std::min(client.cy, top + height)};
    m_pDropBox->SetManager(m_pManager, this, false);
    m_pDropBox->SetPos(m_rcDrop);
    const RECT inner = DropContentRect();
    // The one place that bounds the scroll position. With 220 of rows in 148 it ends at 72, and it
    // shrinks by itself when rows are removed.
    m_iDropScroll = std::clamp(m_iDropScroll, 0, std::max(0, content - inner.Height()));
    int y = inner.top - m_iDropScroll;
    for (CControlUI* item : m_items) {
        if (!item->IsVisible()) {
            // A hidden element takes no row, and its empty rectangle cannot be hit.
            item->SetPos({});
            continue;
        }
        const int h = ItemHeight(item);
        item->SetPos({inner.left, y, inner.right, y + h});
        y += h;
    }
    // Also reached while the popup is open, to give the manager its new rectangle.
    m_pManager->OpenPopup(this, this, m_rcDrop);
}

void CComboUI::ScrollDrop(int pos) {
    const int old = m_iDropScroll;
    // Any position may be passed, as LayoutDrop bounds it. The comparison comes after that, so
    // scrolling on at the end, say from 72 by 66 and back to 72, repaints nothing.
    m_iDropScroll = pos;
    LayoutDrop();
    if (m_iDropScroll != old && m_pManager) m_pManager->Invalidate(m_rcDrop);
}

void CComboUI::EnsureDropVisible(int iIndex) {
    CControlUI* item = GetItemAt(iIndex);
    if (!m_bDropped || !item || !item->IsVisible()) return;
    const RECT inner = DropContentRect();
    const RECT& rc = item->GetPos();
    // Scrolls just far enough: with the rows shown from 1 to 149, a row from 155 to 177 needs 28
    // more.
    if (rc.top < inner.top) ScrollDrop(m_iDropScroll - (inner.top - rc.top));
    else if (rc.bottom > inner.bottom) ScrollDrop(m_iDropScroll + (rc.bottom - inner.bottom));
}

bool CComboUI::AddAt(CControlUI* pControl, int iIndex) {
    if (!CListOwnerBase::AddAt(pControl, iIndex)) return false;
    LayoutDrop();
    return true;
}

bool CComboUI::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    if (!CListOwnerBase::Remove(pControl, bDoNotDestroy)) return false;
    LayoutDrop();
    return true;
}

void CComboUI::RemoveAll() {
    // Comes first, because closing walks m_items and needs the elements alive.
    CloseDropDown();
    CListOwnerBase::RemoveAll();
}

// Tests iFrom itself first, so FindSelectable(i, true) == i asks whether i can be chosen. A start
// outside the list answers -1, which lets callers step past either end.
int CComboUI::FindSelectable(int iFrom, bool forward) const {
    for (int i = iFrom; i >= 0 && i < GetCount(); i += forward ? 1 : -1) {
        CControlUI* item = GetItemAt(i);
        if (item->IsVisible() && item->IsEnabled() && AsItem(item)) return i;
    }
    return -1;
}

CControlUI* CComboUI::FindPopupControlAt(POINT pt) {
    if (!m_bDropped) return this;
    // Tested before the rows, since a row scrolled partly out reaches beyond the visible area. On
    // the frame or the scroll thumb the combo itself is the answer.
    if (DropContentRect().Contains(pt)) {
        for (CControlUI* item : m_items) {
            if (CControlUI* hit = item->FindControlAt(pt)) return hit;
        }
    }
    return this;
}

void CComboUI::PaintPopup(IRenderEngine& render, const RECT& rcPaint) {
    RECT rc;
    if (!m_bDropped || !IntersectRect(rc, rcPaint, m_rcDrop)) return;
    m_pDropBox->DoPaint(render, rc);
    RECT inner;
    if (!IntersectRect(inner, rc, DropContentRect())) return;
    {
        // Items scrolled partly out stay inside the list.
        CClipGuard clip(render, inner);
        for (CControlUI* item : m_items) {
            RECT part;
            if (item->IsVisible() && IntersectRect(part, inner, item->GetPos())) item->DoPaint(render, inner);
        }
    }
    const RECT content = DropContentRect();
    if (m_iDropContent > content.Height() && content.Height() > 0) {
        // The thumb: its length the share shown, its place the scroll position.
        const int range = m_iDropContent - content.Height();
        // With 148 of 220 shown, the thumb is 148 * 148 / 220 = 99 long. At the full scroll of 72
        // it starts 49 down and so ends exactly at the bottom.
        const int len = std::max(Scale(12), content.Height() * content.Height() / m_iDropContent);
        const int top = content.top + static_cast<int>(static_cast<long long>(content.Height() - len) *
                                                       m_iDropScroll / std::max(1, range));
        // Lies within the strip of 6 that DropContentRect takes off the right when the rows do not
        // fit.
        const RECT thumb{content.right + Scale(1), top, content.right + Scale(5), top + len};
        render.FillRoundRect(thumb, {thumb.Width(), thumb.Width()}, 0xFF9AA3B0);
    }
}

CDuiString CComboUI::GetText() const {
    // Shows the chosen element's text; the combo's own text appears while nothing is chosen.
    if (CControlUI* item = GetItemAt(m_iCurSel)) return item->GetText();
    return CContainerUI::GetText();
}

void CComboUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    auto is = [&](const wchar_t* n) { return EqualsNoCase(pstrName, n); };
    if (is(L"textcolor")) {
        if (ParseColor(pstrValue, color)) m_dwTextColor = color;
    } else if (is(L"disabledtextcolor")) {
        if (ParseColor(pstrValue, color)) m_dwDisabledTextColor = color;
    } else if (is(L"font")) {
        m_iFont = ToInt(pstrValue);
    } else if (is(L"textpadding")) {
        const RECT rc = ParseRect(pstrValue);
        auto cut = [](int v) { return std::clamp(v, -kMaxSkinDimension, kMaxSkinDimension); };
        m_rcTextPadding = {cut(rc.left), cut(rc.top), cut(rc.right), cut(rc.bottom)};
    } else if (is(L"align")) {
        // Both bits are cleared first, so any other value, such as "left", ends the earlier
        // centring or right alignment.
        m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
        if (EqualsNoCase(pstrValue, L"center")) m_uTextStyle |= DT_CENTER;
        else if (EqualsNoCase(pstrValue, L"right")) m_uTextStyle |= DT_RIGHT;
    } else if (is(L"dropboxsize")) {
        const RECT rc = ParseRect(pstrValue);
        // Only left and top of the parsed rectangle count, as width and height. A width of 0 makes
        // LayoutDrop use the combo's own width.
        m_szDropBox = {std::clamp(rc.left, 0, kMaxSkinDimension), std::clamp(rc.top, 0, kMaxSkinDimension)};
    } else if (is(L"dropbox")) {
        m_pDropBox->ApplyAttributeList(pstrValue);
    } else if (is(L"normalimage")) m_sNormalImage = pstrValue;
    else if (is(L"hotimage")) m_sHotImage = pstrValue;
    else if (is(L"pushedimage")) m_sPushedImage = pstrValue;
    else if (is(L"focusedimage")) m_sFocusedImage = pstrValue;
    else if (is(L"disabledimage")) m_sDisabledImage = pstrValue;
    else CListOwnerBase::SetAttribute(pstrName, pstrValue);
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // The items live in the drop-down, not in the combo's rectangle; an open one follows the
    // combo and the items shown.
    CControlUI::SetPos(rc, bNeedInvalidate);
    LayoutDrop();
}

CControlUI* CComboUI::FindControlAt(POINT pt) {
    // Answers the combo even when it is disabled, which is why DoEvent asks IsEnabled itself.
    if (!IsVisible() || !m_bMouseEnabled || !m_rcItem.Contains(pt)) return nullptr;
    return this;
}

void CComboUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_SCROLLWHEEL: {
        if (!IsEnabled()) return;
        // The upper half of wParam is a signed 16-bit number: 0xFF88 is -120, a turn towards the
        // user.
        const auto delta = static_cast<int16_t>((event.wParam >> 16) & 0xFFFF);
        if (m_bDropped) {
            // The open list scrolls by three rows of its first item's height.
            const int step = 3 * (GetCount() > 0 ? ItemHeight(GetItemAt(0)) : Scale(20));
            ScrollDrop(m_iDropScroll + (delta > 0 ? -step : step));
            return;
        }
        // On a closed combo the wheel changes the choice directly, passing over hidden and
        // disabled elements and stopping at the ends.
        const int next = FindSelectable(m_iCurSel + (delta > 0 ? -1 : 1), delta <= 0);
        if (next >= 0) SelectItem(next);
        return;
    }
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        if (!IsEnabled() || !m_rcItem.Contains(event.ptMouse)) return;  // the list's empty parts
        m_uButtonState |= UISTATE_PUSHED;
        Invalidate();
        Activate();
        return;
    case UIEVENT_BUTTONUP:
        // A release counts only after a press that began on the combo, and it becomes a "click"
        // only if it also ends there.
        if (!(m_uButtonState & UISTATE_PUSHED)) return;
        m_uButtonState &= ~UISTATE_PUSHED;
        Invalidate();
        if (IsEnabled() && m_rcItem.Contains(event.ptMouse)) Notify(L"click");
        return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        if (event.Type == UIEVENT_MOUSEENTER && IsEnabled()) m_uButtonState |= UISTATE_HOT;
        else m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        break;  // the base sends "msenter" / "msleave"
    case UIEVENT_KILLFOCUS:
        CloseDropDown();
        break;
    case UIEVENT_KEYDOWN: {
        if (!IsEnabled()) return;
        // -2 marks a key that does not browse and goes on to the base. -1 from FindSelectable
        // means there is nothing further that way; the key is still used up here.
        int target = -2;
        switch (static_cast<UINT>(event.wParam)) {
        case VK_UP:
        case VK_PRIOR:
            target = FindSelectable(m_iCurSel - 1, false);
            break;
        case VK_DOWN:
        case VK_NEXT:
            target = FindSelectable(m_iCurSel + 1, true);
            break;
        case VK_HOME:
            target = FindSelectable(0, true);
            break;
        case VK_END:
            target = FindSelectable(GetCount() - 1, false);
            break;
        case VK_F4:
            if (m_bDropped) CloseDropDown();
            else Activate();
            return;
        case VK_RETURN:
            CloseDropDown();
            return;
        case VK_ESCAPE:
            if (m_bDropped) {
                // What the keys chose while the list was open is taken back.
                const int old = m_iDropOldSel;
                CloseDropDown();
                // Closed before this, so the choice does not scroll the list. An old choice of -1
                // clears the selection; one that is now hidden or disabled is not restored.
                if (old != m_iCurSel && (old < 0 || FindSelectable(old, true) == old)) SelectItem(old);
            }
            return;
        default:
            break;
        }
        if (target >= 0) {
            // Browsing with the keys keeps the list open.
            m_bSelectCloses = false;
            SelectItem(target);
            // Set back right after the call, so the next pick with the mouse closes the list
            // again.
            m_bSelectCloses = true;
        }
        if (target != -2) return;
        break;
    }
    default:
        break;
    }
    CContainerUI::DoEvent(event);
}

bool CComboUI::DoPaint(IRenderEngine& render, const RECT& rcPaint) {
    RECT rc;
    if (!IntersectRect(rc, rcPaint, m_rcItem)) return true;
    // Paints the combo as a plain control and not as a container, since its elements belong to
    // PaintPopup.
    CControlUI::DoPaint(render, rcPaint);
    const CDuiString text = GetText();
    if (!text.empty()) {
        // Without a manager the text gets the default font and unscaled padding.
        const TFontInfo font = m_pManager ? m_pManager->GetFontInfo(m_iFont) : TFontInfo{};
        const CDPI* dpi = m_pManager ? m_pManager->GetDPIObj() : nullptr;
        auto s = [&](int v) { return dpi ? dpi->Scale(v) : v; };
        const RECT rc{m_rcItem.left + s(m_rcTextPadding.left), m_rcItem.top + s(m_rcTextPadding.top),
                      m_rcItem.right - s(m_rcTextPadding.right), m_rcItem.bottom - s(m_rcTextPadding.bottom)};
        render.DrawText(rc, text, IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor, font, m_uTextStyle);
    }
    return true;
}

void CComboUI::PaintStatusImage(IRenderEngine& render) {
    // The order is disabled, pushed, hot, focused, normal. A state without an image, or whose
    // image cannot be drawn, falls through to the next that applies, so a skin may give just the
    // normal image.
    if (!IsEnabled() && !m_sDisabledImage.empty() && DrawImage(render, m_sDisabledImage)) return;
    if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.empty() && DrawImage(render, m_sPushedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.empty() && DrawImage(render, m_sHotImage)) return;
    if (IsFocused() && !m_sFocusedImage.empty() && DrawImage(render, m_sFocusedImage)) return;
    if (!m_sNormalImage.empty()) DrawImage(render, m_sNormalImage);
}

}  // namespace tolv::ui

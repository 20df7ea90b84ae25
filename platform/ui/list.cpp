#include "platform/ui/list.h"

#include <algorithm>

#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

namespace tolv::ui {
namespace {

IListItemUI* AsItem(CControlUI* c) { return c ? static_cast<IListItemUI*>(c->GetInterface(L"ListItem")) : nullptr; }

}  // namespace

// ---- what elements share ----

template <class Base>
void* CListElementBase<Base>::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"ListItem") return static_cast<IListItemUI*>(this);
    return Base::GetInterface(pstrName);
}

template <class Base>
bool CListElementBase<Base>::Select(bool bSelect) {
    m_bSelected = bSelect;
    this->Invalidate();
    return true;
}

template <class Base>
bool CListElementBase<Base>::SelectMulti(bool bSelect) {
    if (!this->IsEnabled()) return false;
    if (m_bSelected != bSelect) Select(bSelect);
    return true;
}

template <class Base>
bool CListElementBase<Base>::Activate() {
    if (!CControlUI::Activate()) return false;
    this->Notify(L"itemactivate");
    return true;
}

template <class Base>
void CListElementBase<Base>::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_RBUTTONDOWN:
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
        return;
    case UIEVENT_MOUSELEAVE:
        m_uButtonState &= ~UISTATE_HOT;
        this->Invalidate();
        return;
    default:
        break;
    }
    Base::DoEvent(event);
}

template <class Base>
void CListElementBase<Base>::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    if (EqualsNoCase(pstrName, L"selectedbkcolor")) {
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
    if (m_bSelected && m_dwSelectedBkColor != 0) render.DrawColor(this->m_rcItem, m_dwSelectedBkColor);
    else if ((m_uButtonState & UISTATE_HOT) && m_dwHotBkColor != 0) render.DrawColor(this->m_rcItem, m_dwHotBkColor);
    else Base::PaintBkColor(render);
}

template <class Base>
void CListElementBase<Base>::PaintStatusImage(IRenderEngine& render) {
    if (m_bSelected && !m_sSelectedImage.empty() && this->DrawImage(render, m_sSelectedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.empty()) this->DrawImage(render, m_sHotImage);
}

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
        CListElementBase::SetAttribute(pstrName, pstrValue);
    }
}

DWORD CListLabelElementUI::GetPaintTextColor() const {
    if (IsEnabled() && m_bSelected && m_dwSelectedTextColor != 0) return m_dwSelectedTextColor;
    return CLabelUI::GetPaintTextColor();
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
    if (m_iCurSel >= at && m_iCurSel >= 0 && this->GetCount() > 1) ++m_iCurSel;
    Reindex();
    return true;
}

template <class Base>
bool CListOwnerBase<Base>::Remove(CControlUI* pControl, bool bDoNotDestroy) {
    const int at = this->GetItemIndex(pControl);
    if (at < 0) return false;
    if (IListItemUI* item = AsItem(pControl)) item->SetOwner(nullptr);
    if (!Base::Remove(pControl, bDoNotDestroy)) return false;
    if (at == m_iCurSel) m_iCurSel = -1;
    else if (at < m_iCurSel) --m_iCurSel;
    Reindex();
    return true;
}

template <class Base>
void CListOwnerBase<Base>::RemoveAll() {
    m_iCurSel = -1;
    Base::RemoveAll();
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
    if (bTriggerEvent) Notify(L"itemselect", static_cast<WParam>(m_iCurSel), old);
    return true;
}

void CListUI::SetMultiSelect(bool bMultiSelect) {
    m_bMultiSelect = bMultiSelect;
    if (!bMultiSelect) UnSelectItem(m_iCurSel, true);
}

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
        if ((i == iIndex) == bOthers) continue;
        if (IListItemUI* item = AsItem(GetItemAt(i)); item && item->IsSelected()) item->Select(false);
    }
    if (bOthers) {
        const IListItemUI* kept = AsItem(GetItemAt(iIndex));
        m_iCurSel = kept && kept->IsSelected() ? iIndex : -1;
    } else if (iIndex == m_iCurSel) {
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

CComboUI::CComboUI() { m_bKeyboardEnabled = true; }

CDuiString CComboUI::GetClass() const { return L"Combo"; }

void* CComboUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Combo") return this;
    return CListOwnerBase::GetInterface(pstrName);
}

bool CComboUI::SelectItem(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
    if (iIndex >= GetCount()) return false;
    if (iIndex < -1) iIndex = -1;
    if (iIndex == m_iCurSel) return true;
    const int old = m_iCurSel;
    if (IListItemUI* prev = AsItem(GetItemAt(old))) prev->Select(false);
    m_iCurSel = iIndex;
    if (IListItemUI* item = AsItem(GetItemAt(m_iCurSel))) item->Select(true);
    if (bTakeFocus && m_pManager) m_pManager->SetFocus(this);
    Invalidate();
    if (bTriggerEvent) Notify(L"itemselect", static_cast<WParam>(m_iCurSel), old);
    return true;
}

CDuiString CComboUI::GetText() const {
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
        m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
        if (EqualsNoCase(pstrValue, L"center")) m_uTextStyle |= DT_CENTER;
        else if (EqualsNoCase(pstrValue, L"right")) m_uTextStyle |= DT_RIGHT;
    } else if (is(L"normalimage")) m_sNormalImage = pstrValue;
    else if (is(L"hotimage")) m_sHotImage = pstrValue;
    else if (is(L"pushedimage")) m_sPushedImage = pstrValue;
    else if (is(L"focusedimage")) m_sFocusedImage = pstrValue;
    else if (is(L"disabledimage")) m_sDisabledImage = pstrValue;
    else CContainerUI::SetAttribute(pstrName, pstrValue);
}

void CComboUI::SetPos(RECT rc, bool bNeedInvalidate) {
    // The items live in the drop-down, not in the combo's rectangle.
    CControlUI::SetPos(rc, bNeedInvalidate);
}

CControlUI* CComboUI::FindControlAt(POINT pt) {
    if (!IsVisible() || !m_bMouseEnabled || !m_rcItem.Contains(pt)) return nullptr;
    return this;
}

void CComboUI::DoEvent(TEventUI& event) {
    if (event.Type == UIEVENT_SCROLLWHEEL && IsEnabled()) {
        const auto delta = static_cast<int16_t>((event.wParam >> 16) & 0xFFFF);
        const int next = m_iCurSel + (delta > 0 ? -1 : 1);
        if (next >= 0 && next < GetCount()) SelectItem(next);
        return;
    }
    if (event.Type == UIEVENT_BUTTONDOWN || event.Type == UIEVENT_BUTTONUP) {
        if (event.Type == UIEVENT_BUTTONDOWN && IsEnabled()) m_uButtonState |= UISTATE_PUSHED;
        else m_uButtonState &= ~UISTATE_PUSHED;
        Invalidate();
        if (event.Type == UIEVENT_BUTTONUP && IsEnabled() && m_rcItem.Contains(event.ptMouse)) Notify(L"click");
        return;
    }
    if (event.Type == UIEVENT_MOUSEENTER || event.Type == UIEVENT_MOUSELEAVE) {
        if (event.Type == UIEVENT_MOUSEENTER && IsEnabled()) m_uButtonState |= UISTATE_HOT;
        else m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        return;
    }
    CContainerUI::DoEvent(event);
}

bool CComboUI::DoPaint(IRenderEngine& render, const RECT& rcPaint) {
    RECT rc;
    if (!IntersectRect(rc, rcPaint, m_rcItem)) return true;
    CControlUI::DoPaint(render, rcPaint);
    const CDuiString text = GetText();
    if (!text.empty()) {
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
    if (!IsEnabled() && !m_sDisabledImage.empty() && DrawImage(render, m_sDisabledImage)) return;
    if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.empty() && DrawImage(render, m_sPushedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.empty() && DrawImage(render, m_sHotImage)) return;
    if (IsFocused() && !m_sFocusedImage.empty() && DrawImage(render, m_sFocusedImage)) return;
    if (!m_sNormalImage.empty()) DrawImage(render, m_sNormalImage);
}

}  // namespace tolv::ui

#pragma once
// Lists, their elements and the combo box. An element belongs to an owner (a list or a
// combo) that keeps the selection; selecting through the owner sends "itemselect"
// (wParam the new index, lParam the old) unless told not to.
#include "platform/ui/container.h"
#include "platform/ui/controls.h"
#include "platform/ui/paint_manager.h"

namespace tolv::ui {

// The look an owner gives the items that do not set their own ("itemfont", "itemtextcolor",
// "itemhottextcolor", "itemselectedtextcolor", "itemhotbkcolor", "itemselectedbkcolor",
// "itemtextpadding" attributes of a list or combo); 0 and -1 mean not given.
struct TListInfoUI {
    int nFont = -1;
    DWORD dwTextColor = 0;
    DWORD dwHotTextColor = 0;
    DWORD dwSelectedTextColor = 0;
    DWORD dwHotBkColor = 0;
    DWORD dwSelectedBkColor = 0;
    RECT rcTextPadding;  // "itemtextpadding", for items without their own (unscaled)
};

class IListOwnerUI {
public:
    virtual ~IListOwnerUI() = default;
    virtual int GetCurSel() const = 0;
    virtual bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) = 0;
    virtual const TListInfoUI& GetListInfo() const = 0;
};

// What every element of a list or combo answers (GetInterface(L"ListItem")).
class IListItemUI {
public:
    virtual ~IListItemUI() = default;
    virtual int GetIndex() const = 0;
    virtual void SetIndex(int iIndex) = 0;
    virtual IListOwnerUI* GetOwner() = 0;
    virtual void SetOwner(IListOwnerUI* pOwner) = 0;
    virtual bool IsSelected() const = 0;
    // Only the element's state; the owner's selection is the owner's.
    virtual bool Select(bool bSelect = true) = 0;
    // Marks or clears the element as one of several selected (a Ctrl click), without its
    // owner's selection or a notification; false when the element is disabled.
    virtual bool SelectMulti(bool bSelect = true) = 0;
};

// What every list element shares: index, owner and selection state, the mouse (button down
// selects it through its owner, button up sends "itemclick", a double click activates it
// with "itemactivate") and the look of its states (selected and hot colours and images).
// Defined for the two element bases below.
template <class Base>
class CListElementBase : public Base, public IListItemUI {
public:
    void* GetInterface(const wchar_t* pstrName) override;
    int GetIndex() const override { return m_iIndex; }
    void SetIndex(int iIndex) override { m_iIndex = iIndex; }
    IListOwnerUI* GetOwner() override { return m_pOwner; }
    void SetOwner(IListOwnerUI* pOwner) override { m_pOwner = pOwner; }
    bool IsSelected() const override { return m_bSelected; }
    bool Select(bool bSelect = true) override;
    bool SelectMulti(bool bSelect = true) override;
    bool IsHot() const { return (m_uButtonState & UISTATE_HOT) != 0; }
    bool Activate() override;
    void DoEvent(TEventUI& event) override;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintBkColor(IRenderEngine& render) override;
    void PaintStatusImage(IRenderEngine& render) override;

protected:
    const TListInfoUI* Info() const { return m_pOwner ? &m_pOwner->GetListInfo() : nullptr; }
    int m_iIndex = -1;
    IListOwnerUI* m_pOwner = nullptr;
    bool m_bSelected = false;
    UINT m_uButtonState = 0;
    DWORD m_dwSelectedBkColor = 0;
    DWORD m_dwHotBkColor = 0;
    CDuiString m_sSelectedImage;
    CDuiString m_sHotImage;
};

extern template class CListElementBase<CLabelUI>;
extern template class CListElementBase<CHorizontalLayoutUI>;

class CListLabelElementUI : public CListElementBase<CLabelUI> {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintText(IRenderEngine& render) override;

protected:
    DWORD GetPaintTextColor() const override;
    DWORD m_dwSelectedTextColor = 0;
    bool m_bOwnTextColor = false;  // a "textcolor" of its own outranks the owner's
};

// A list row that holds controls of its own; a context menu sends "menu" when its context
// menu is enabled.
class CListContainerElementUI : public CListElementBase<CHorizontalLayoutUI> {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
};

// What a list and a combo share: the selected index and each item's index and owner,
// kept through every add and remove. Defined for the two owner bases below.
template <class Base>
class CListOwnerBase : public Base, public IListOwnerUI {
public:
    void* GetInterface(const wchar_t* pstrName) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Add(CControlUI* pControl) override { return AddAt(pControl, this->GetCount()); }
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const override { return m_iCurSel; }
    const TListInfoUI& GetListInfo() const override { return m_ListInfo; }
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;

protected:
    void Reindex();
    int m_iCurSel = -1;
    TListInfoUI m_ListInfo;
};

extern template class CListOwnerBase<CVerticalLayoutUI>;
extern template class CListOwnerBase<CContainerUI>;

// A list: one selected item, or with multi-selection on ("multiselect") several, the last one
// chosen being the current selection. A plain selection clears the others.
class CListUI : public CListOwnerBase<CVerticalLayoutUI> {
public:
    CListUI();
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    void SetMultiSelect(bool bMultiSelect);
    bool IsMultiSelect() const { return m_bMultiSelect; }
    // Adds the item to the selection and makes it the current one ("itemselect" as for
    // SelectItem); without multi-selection it is SelectItem.
    bool SelectMultiItem(int iIndex, bool bTakeFocus = false);
    // Clears the item's selection (with bOthers every other item's instead).
    bool UnSelectItem(int iIndex, bool bOthers = false);
    void UnSelectAllItems();
    int GetSelectItemCount() const;
    // The first selected item after iAfter (-1 starts at the top), or -1.
    int GetNextSelItem(int iAfter) const;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;

private:
    bool m_bMultiSelect = false;
};

// A combo box: its children are its items (list elements); the combo's rectangle shows the
// selected item's text, and its drop-down, a pop-up of the same window below (or above) it,
// lists the shown items. A press opens the drop-down ("dropdown"); a press on an item
// chooses it and closes the list; Up, Down, Home and End choose the neighbouring, first or
// last item, open or not; Enter closes the list, Escape closes it and takes back what the
// keys chose while it was open; F4 opens it. Every choice sends "itemselect". A press
// elsewhere, the wheel outside the list and losing the focus close it.
//
// Attributes besides a label's: "dropboxsize" (width, height; width 0 = the combo's, height
// 150 unless given) and "dropbox" (an attribute list for the list's box: bkcolor, bordercolor,
// bordersize, inset, ...).
class CComboUI : public CListOwnerBase<CContainerUI>, public IPopupUI {
public:
    CComboUI();
    ~CComboUI() override;
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    // -1 clears the selection. An index beyond the items selects nothing and answers false.
    // A choice made in the open list closes it.
    bool SelectItem(int iIndex, bool bTakeFocus = false, bool bTriggerEvent = true) override;
    // Opens the drop-down (nothing while disabled or hidden).
    bool Activate() override;
    bool IsDropped() const { return m_bDropped; }
    void CloseDropDown();
    // The drop-down's rectangle while open.
    RECT GetDropRect() const { return m_rcDrop; }
    // Scrolls the open list so that item iIndex shows.
    void EnsureDropVisible(int iIndex);
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    void SetEnabled(bool enable = true) override;

    // Items take the combo's text colour, font and side text padding, and a light hot and
    // selected shade, unless the item attributes or the items themselves say otherwise.
    const TListInfoUI& GetListInfo() const override;
    CControlUI* FindPopupControlAt(POINT pt) override;
    void PaintPopup(IRenderEngine& render, const RECT& rcPaint) override;
    void DismissPopup() override { CloseDropDown(); }
    // The selection as the panels make it: the same three arguments.
    bool SelectItem1(int iIndex, bool bTakeFocus, bool bTriggerEvent) {
        return SelectItem(iIndex, bTakeFocus, bTriggerEvent);
    }
    CDuiString GetText() const override;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    CControlUI* FindControlAt(POINT pt) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(IRenderEngine& render, const RECT& rcPaint) override;
    void PaintStatusImage(IRenderEngine& render) override;

private:
    // Places the shown items in the drop-down at its scroll position.
    void LayoutDrop();
    int ItemHeight(CControlUI* item) const;
    // The next shown, enabled item from iFrom in the direction, or -1.
    int FindSelectable(int iFrom, bool forward) const;
    RECT DropContentRect() const;
    void ScrollDrop(int pos);

    mutable TListInfoUI m_itemLook;
    bool m_bDropped = false;
    bool m_bSelectCloses = true;
    int m_iDropOldSel = -1;
    RECT m_rcDrop;
    int m_iDropScroll = 0;
    int m_iDropContent = 0;
    SIZE m_szDropBox = {0, 150};
    // The drop-down's look; never part of the tree.
    CContainerUI* m_pDropBox = nullptr;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    DWORD m_dwTextColor = 0xFF000000;
    DWORD m_dwDisabledTextColor = 0xFFA7A6AA;
    int m_iFont = -1;
    RECT m_rcTextPadding;
    UINT m_uButtonState = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sPushedImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
};

}  // namespace tolv::ui

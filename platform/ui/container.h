#pragma once
// Containers and layouts. A container owns its children: removing a child destroys it (after
// the event being handled, when it may still be running) and the paint manager forgets it
// (names, option groups, timers, focus).
#include <algorithm>
#include <vector>

#include "platform/ui/control.h"

namespace tolv::ui {

class CScrollBarUI;

class CContainerUI : public CControlUI {
public:
    CContainerUI();
    ~CContainerUI() override;

    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;

    CControlUI* GetItemAt(int iIndex) const;
    int GetItemIndex(CControlUI* pControl) const;
    bool SetItemIndex(CControlUI* pControl, int iNewIndex);
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // Takes ownership; false (and the control untouched) for null or a control that has a parent.
    virtual bool Add(CControlUI* pControl);
    virtual bool AddAt(CControlUI* pControl, int iIndex);
    // Removes and destroys; with bDoNotDestroy the caller gets the control back unowned.
    virtual bool Remove(CControlUI* pControl, bool bDoNotDestroy = false);
    virtual bool RemoveAt(int iIndex, bool bDoNotDestroy = false);
    virtual void RemoveAll();

    RECT GetInset() const;
    void SetInset(RECT rc);
    int GetChildPadding() const;
    void SetChildPadding(int padding);
    bool IsMouseChildEnabled() const { return m_bMouseChildEnabled; }
    void SetMouseChildEnabled(bool enable) { m_bMouseChildEnabled = enable; }

    // Scrolling of the content (a vertical scroll bar; the horizontal one is not used).
    void EnableScrollBar(bool bEnableVertical = true);
    CScrollBarUI* GetVerticalScrollBar() const { return m_pVerticalScrollBar; }
    SIZE GetScrollPos() const;
    SIZE GetScrollRange() const;
    void SetScrollPos(SIZE szPos);
    void LineUp();
    void LineDown();
    void HomeUp();
    void EndDown();
    // Scrolls so that item iIndex lies inside the visible part.
    void EnsureVisible(int iIndex);

    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    CControlUI* FindControlAt(POINT pt) override;
    CControlUI* FindControl(const std::function<bool(CControlUI*)>& visit) override;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
    void DoEvent(TEventUI& event) override;
    bool DoPaint(IRenderEngine& render, const RECT& rcPaint) override;

protected:
    // The rectangle children are laid out in: the item less insets and the shown scroll bar.
    RECT ContentRect() const;
    // Where the vertical scroll bar goes: at the right, inside the insets and the border.
    RECT ScrollBarRect() const;
    int ScrollBarWidth() const;
    bool IsScrollBarShown() const;
    void SetFloatPos(CControlUI* child);
    void LayoutScrollBar(int contentHeight);
    void DetachChild(CControlUI* pControl, bool destroy);
    // A hidden container's scroll bar is hidden too (and loses the hover and the press).
    void HideScrollBarWhenHidden();

    std::vector<CControlUI*> m_items;
    RECT m_rcInset;
    int m_iChildPadding = 0;
    bool m_bMouseChildEnabled = true;
    CScrollBarUI* m_pVerticalScrollBar = nullptr;
};

class CVerticalLayoutUI : public CContainerUI {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

class CHorizontalLayoutUI : public CContainerUI {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;
};

// Shows one child at a time, in the whole content rectangle.
class CTabLayoutUI : public CContainerUI {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    bool Add(CControlUI* pControl) override;
    bool AddAt(CControlUI* pControl, int iIndex) override;
    bool Remove(CControlUI* pControl, bool bDoNotDestroy = false) override;
    void RemoveAll() override;
    int GetCurSel() const { return m_iCurSel; }
    // Shows item iIndex; false (nothing changes) for an index outside the items.
    virtual bool SelectItem(int iIndex);
    bool SelectItem(CControlUI* pControl);
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void SetPos(RECT rc, bool bNeedInvalidate = true) override;

protected:
    void ShowSelected();
    int m_iCurSel = -1;
    int m_iInitSel = -1;
};

// The model of a scroll bar: range, position and line size; laid out by its container at
// its right edge.
class CScrollBarUI : public CControlUI {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    int GetScrollRange() const { return m_nRange; }
    void SetScrollRange(int nRange);
    int GetScrollPos() const { return m_nScrollPos; }
    void SetScrollPos(int nPos);
    int GetLineSize() const { return m_nLineSize; }
    void SetLineSize(int nSize) { m_nLineSize = std::clamp(nSize, 1, kMaxSkinDimension); }
    // The thumb: its length is the bar's share of the content shown, its place the position.
    RECT GetThumbRect() const;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintStatusImage(IRenderEngine& render) override;

private:
    int m_nRange = 0;
    int m_nScrollPos = 0;
    int m_nLineSize = 8;
    DWORD m_dwThumbColor = 0xFFC2C2C2;
    CDuiString m_sThumbImage;
};

}  // namespace tolv::ui

#pragma once
// The kit's plain controls: label, text, button, option (groups), check box, edit, progress,
// slider and colour palette.
#include <algorithm>

#include "platform/ui/control.h"

namespace tolv::ui {

class CLabelUI : public CControlUI {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    UINT GetTextStyle() const { return m_uTextStyle; }
    void SetTextStyle(UINT style);
    DWORD GetTextColor() const { return m_dwTextColor; }
    void SetTextColor(DWORD color);
    DWORD GetDisabledTextColor() const { return m_dwDisabledTextColor; }
    void SetDisabledTextColor(DWORD color);
    int GetFont() const { return m_iFont; }
    void SetFont(int index);
    RECT GetTextPadding() const;
    void SetTextPadding(RECT rc);
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintText(IRenderEngine& render) override;

protected:
    // The text as painted (an edit in password mode masks it).
    virtual CDuiString GetPaintText() const { return GetText(); }
    // The text colour of the current state.
    virtual DWORD GetPaintTextColor() const { return IsEnabled() ? m_dwTextColor : m_dwDisabledTextColor; }
    // The text rectangle: the item less the text padding.
    RECT TextRect() const;
    UINT m_uTextStyle = DT_VCENTER | DT_SINGLELINE;
    DWORD m_dwTextColor = 0xFF000000;
    DWORD m_dwDisabledTextColor = 0xFFA7A6AA;
    int m_iFont = -1;
    RECT m_rcTextPadding;
};

// A label whose text may break over lines.
class CTextUI : public CLabelUI {
public:
    CTextUI();
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
};

// A label that reacts to the mouse: hot, pushed and captured states, status images, and
// "click" when the button is released over it.
class CButtonUI : public CLabelUI {
public:
    CButtonUI();
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    bool Activate() override;
    void SetEnabled(bool enable = true) override;
    void DoEvent(TEventUI& event) override;
    UINT GetButtonState() const { return m_uButtonState; }
    const CDuiString& GetNormalImage() const { return m_sNormalImage; }
    void SetNormalImage(const CDuiString& image);
    const CDuiString& GetHotImage() const { return m_sHotImage; }
    void SetHotImage(const CDuiString& image);
    const CDuiString& GetPushedImage() const { return m_sPushedImage; }
    void SetPushedImage(const CDuiString& image);
    const CDuiString& GetFocusedImage() const { return m_sFocusedImage; }
    void SetFocusedImage(const CDuiString& image);
    const CDuiString& GetDisabledImage() const { return m_sDisabledImage; }
    void SetDisabledImage(const CDuiString& image);
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintBkColor(IRenderEngine& render) override;
    void PaintStatusImage(IRenderEngine& render) override;

protected:
    DWORD GetPaintTextColor() const override;
    UINT m_uButtonState = 0;
    DWORD m_dwHotBkColor = 0;
    DWORD m_dwPushedBkColor = 0;
    DWORD m_dwPushedTextColor = 0;
    DWORD m_dwFocusedTextColor = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sPushedImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
    DWORD m_dwHotTextColor = 0;
};

// A button with a selected state. In a group (the paint manager's option group of that
// name) exactly one member is selected: selecting one deselects the others, and only the
// newly selected one sends "selectchanged".
class COptionUI : public CButtonUI {
public:
    ~COptionUI() override;
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit = true) override;
    bool Activate() override;
    void SetEnabled(bool enable = true) override;
    const CDuiString& GetGroup() const { return m_sGroupName; }
    void SetGroup(const CDuiString& group);
    bool IsSelected() const { return m_bSelected; }
    // bTriggerEvent false changes the state without any notification.
    virtual void Selected(bool bSelected, bool bTriggerEvent = true);
    const CDuiString& GetSelectedImage() const { return m_sSelectedImage; }
    void SetSelectedImage(const CDuiString& image);
    DWORD GetSelectedBkColor() const { return m_dwSelectedBkColor; }
    void SetSelectedBkColor(DWORD color);
    // A tab layout (found by name through the paint manager) whose page of that index comes
    // to the front whenever the option becomes selected; an empty name binds nothing.
    void BindTabLayoutName(const CDuiString& name) { m_sBindTabLayoutName = name; }
    void BindTabIndex(int index) { m_iBindTabIndex = index; }
    const CDuiString& GetBindTabLayoutName() const { return m_sBindTabLayoutName; }
    int GetBindTabLayoutIndex() const { return m_iBindTabIndex; }
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintBkColor(IRenderEngine& render) override;
    void PaintStatusImage(IRenderEngine& render) override;

protected:
    DWORD GetPaintTextColor() const override;
    // Deselects the other members of the group.
    void DeselectOthers(bool bTriggerEvent);
    void ShowBoundTab();
    bool m_bSelected = false;
    CDuiString m_sBindTabLayoutName;
    int m_iBindTabIndex = -1;
    DWORD m_dwSelectedTextColor = 0;
    CDuiString m_sGroupName;
    CDuiString m_sSelectedImage;
    CDuiString m_sSelectedHotImage;
    DWORD m_dwSelectedBkColor = 0;
};

class CCheckBoxUI : public COptionUI {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    bool GetCheck() const { return IsSelected(); }
    void SetCheck(bool bCheck, bool bTriggerEvent = true) { Selected(bCheck, bTriggerEvent); }
};

// A single-line edit. Typing reaches it as WM_CHAR while it has the focus; every change
// sends "textchanged", Enter sends "return".
class CEditUI : public CLabelUI {
public:
    CEditUI();
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void SetText(const CDuiString& text) override;
    void SetMaxChar(UINT max);
    UINT GetMaxChar() const { return m_uMaxChar; }
    void SetReadOnly(bool readOnly) { m_bReadOnly = readOnly; }
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetPasswordMode(bool password) { m_bPasswordMode = password; }
    bool IsPasswordMode() const { return m_bPasswordMode; }
    void SetPasswordChar(wchar_t ch) { m_cPasswordChar = ch; }
    wchar_t GetPasswordChar() const { return m_cPasswordChar; }
    // Only the digits 0-9 are accepted.
    void SetNumberOnly(bool numberOnly) { m_bNumberOnly = numberOnly; }
    bool IsNumberOnly() const { return m_bNumberOnly; }
    // Limits of a numbers-only edit: a typed number above the maximum becomes it at once; one
    // under the minimum becomes it when finished (Enter or losing the focus).
    void SetMaxNum(int max);
    void SetMinNum(int min);
    bool HasMaxNum() const { return m_bHasMaxNum; }
    bool HasMinNum() const { return m_bHasMinNum; }
    int GetMaxNum() const { return m_iMaxNum; }
    int GetMinNum() const { return m_iMinNum; }
    DWORD GetNativeEditBkColor() const { return m_dwEditbkColor; }
    void SetNativeEditBkColor(DWORD color) { m_dwEditbkColor = color; }
    DWORD GetNativeEditTextColor() const { return m_dwEditTextColor; }
    void SetNativeEditTextColor(DWORD color) { m_dwEditTextColor = color; }
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(IRenderEngine& render) override;
    void PaintStatusImage(IRenderEngine& render) override;
    // The text, and the caret after it while the edit has the focus and can be typed in.
    void PaintText(IRenderEngine& render) override;

protected:
    bool IsEditing() const { return IsFocused() && IsEnabled() && !m_bReadOnly; }
    CDuiString GetPaintText() const override;
    DWORD GetPaintTextColor() const override;
    UINT m_uButtonState = 0;
    CDuiString m_sNormalImage;
    CDuiString m_sHotImage;
    CDuiString m_sFocusedImage;
    CDuiString m_sDisabledImage;
    // Applies a user's edit: the maximum, then "textchanged".
    void UserEdit(CDuiString text);
    // Raises a finished number to the minimum ("textchanged" when it changes).
    void FinishNumber();

    UINT m_uMaxChar = 255;
    bool m_bReadOnly = false;
    bool m_bPasswordMode = false;
    wchar_t m_cPasswordChar = L'*';
    bool m_bNumberOnly = false;
    bool m_bHasMaxNum = false;
    bool m_bHasMinNum = false;
    int m_iMaxNum = 0;
    int m_iMinNum = 0;
    DWORD m_dwEditbkColor = 0xFFFFFFFF;
    DWORD m_dwEditTextColor = 0;
};

class CProgressUI : public CLabelUI {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    bool IsHorizontal() const { return m_bHorizontal; }
    void SetHorizontal(bool horizontal = true) { m_bHorizontal = horizontal; }
    int GetMinValue() const { return m_nMin; }
    void SetMinValue(int min);
    int GetMaxValue() const { return m_nMax; }
    void SetMaxValue(int max);
    int GetValue() const { return m_nValue; }
    // Kept inside the range; no notification.
    void SetValue(int value);
    DWORD GetForeColor() const { return m_dwForeColor; }
    void SetForeColor(DWORD color) { m_dwForeColor = color; }
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void PaintForeColor(IRenderEngine& render) override;
    // The fore image over the filled part only: as much of the image as the value fills.
    void PaintForeImage(IRenderEngine& render) override;

protected:
    // The part of the rectangle the value fills.
    RECT FilledRect() const;
    bool m_bHorizontal = true;
    int m_nMin = 0;
    int m_nMax = 100;
    int m_nValue = 0;
    DWORD m_dwForeColor = 0;
};

// A progress bar the user drags: "movevaluechanged" while dragging, "valuechanged" when
// the button is released or the wheel turns it.
class CSliderUI : public CProgressUI {
public:
    CSliderUI();
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void SetEnabled(bool enable = true) override;
    int GetChangeStep() const { return m_nStep; }
    void SetChangeStep(int step) { m_nStep = std::max(1, step); }
    SIZE GetThumbSize() const { return m_szThumb; }
    void SetThumbSize(SIZE sz);
    const CDuiString& GetThumbImage() const { return m_sThumbImage; }
    void SetThumbImage(const CDuiString& image) { m_sThumbImage = image; }
    const CDuiString& GetThumbHotImage() const { return m_sThumbHotImage; }
    void SetThumbHotImage(const CDuiString& image) { m_sThumbHotImage = image; }
    const CDuiString& GetThumbPushedImage() const { return m_sThumbPushedImage; }
    void SetThumbPushedImage(const CDuiString& image) { m_sThumbPushedImage = image; }
    RECT GetThumbRect() const;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void DoEvent(TEventUI& event) override;
    void PaintStatusImage(IRenderEngine& render) override;

protected:
    int ValueAt(POINT pt) const;
    UINT m_uButtonState = 0;
    int m_nStep = 1;
    SIZE m_szThumb = {10, 10};
    CDuiString m_sThumbImage;
    CDuiString m_sThumbHotImage;
    CDuiString m_sThumbPushedImage;
};

// A colour field: hue across, lightness down. A click or drag selects the colour under the
// pointer and sends "colorchanged".
class CColorPaletteUI : public CControlUI {
public:
    CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    DWORD GetSelectColor() const { return m_dwSelectColor; }
    // The colour the palette shows as selected (ARGB); no notification.
    void SetSelectColor(DWORD color);
    DWORD ColorAt(POINT pt) const;
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    void DoEvent(TEventUI& event) override;
    void PaintBkColor(IRenderEngine& render) override;

private:
    DWORD m_dwSelectColor = 0xFF000000;
    bool m_bCaptured = false;
};

}  // namespace tolv::ui

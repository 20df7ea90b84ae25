/*
 * Gives labels, buttons, options, edits, progress bars, sliders and a colour field their behaviour
 * on top of the control base. Skin attributes arrive as strings in SetAttribute, where each class
 * takes the names it knows and hands the rest to its base class. DoEvent turns mouse and keyboard
 * events into state bits and values and reports changes through Notify, and the paint methods read
 * those same fields at the next repaint. Options also work through the paint manager: their groups
 * and bound tabs take effect once SetManager has given them one.
 */
#include "platform/ui/controls.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "platform/ui/container.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

namespace tolv::ui {
namespace {

bool Is(const wchar_t* a, const wchar_t* b) { return EqualsNoCase(a, b); }

}  // namespace

// ---- label ----

CDuiString CLabelUI::GetClass() const { return L"Label"; }

void* CLabelUI::GetInterface(const wchar_t* pstrName) {
    // The name must match exactly, case included. Each class returns its own this and otherwise
    // asks its base, so a check box answers to CheckBox, Option, Button and Label alike. The
    // pointer is void, so a caller has to cast it to the very class it asked for, as
    // DeselectOthers does.
    if (std::wstring_view(pstrName) == L"Label") return this;
    return CControlUI::GetInterface(pstrName);
}

void CLabelUI::SetTextStyle(UINT style) {
    m_uTextStyle = style;
    Invalidate();
}

void CLabelUI::SetTextColor(DWORD color) {
    m_dwTextColor = color;
    Invalidate();
}

void CLabelUI::SetDisabledTextColor(DWORD color) {
    m_dwDisabledTextColor = color;
    Invalidate();
}

void CLabelUI::SetFont(int index) {
    m_iFont = index;
    Invalidate();
}

RECT CLabelUI::GetTextPadding() const {
    return {Scale(m_rcTextPadding.left), Scale(m_rcTextPadding.top), Scale(m_rcTextPadding.right),
            Scale(m_rcTextPadding.bottom)};
}

void CLabelUI::SetTextPadding(RECT rc) {
    // Negative paddings are kept, down to the lower bound of ClampDim; they let the text rectangle
    // reach outside the control.
    m_rcTextPadding = {ClampDim(rc.left), ClampDim(rc.top), ClampDim(rc.right), ClampDim(rc.bottom)};
    Invalidate();
}

void CLabelUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    if (Is(pstrName, L"align")) {
        // Both bits are cleared first so that alignments cannot pile up: "right" followed by
        // "center" leaves DT_CENTER alone. Left has no bit of its own, so any other value means
        // left.
        m_uTextStyle &= ~(DT_CENTER | DT_RIGHT);
        if (Is(pstrValue, L"center")) m_uTextStyle |= DT_CENTER;
        else if (Is(pstrValue, L"right")) m_uTextStyle |= DT_RIGHT;
    } else if (Is(pstrName, L"valign")) {
        // Same scheme as for align: with both bits gone the text sits at the top, which is also
        // what an unknown value gives.
        m_uTextStyle &= ~(DT_VCENTER | DT_BOTTOM);
        if (Is(pstrValue, L"vcenter") || Is(pstrValue, L"center")) m_uTextStyle |= DT_VCENTER;
        else if (Is(pstrValue, L"bottom")) m_uTextStyle |= DT_BOTTOM;
    } else if (Is(pstrName, L"endellipsis")) {
        if (ParseBool(pstrValue)) m_uTextStyle |= DT_END_ELLIPSIS;
        else m_uTextStyle &= ~DT_END_ELLIPSIS;
    } else if (Is(pstrName, L"wordbreak") || Is(pstrName, L"multiline")) {
        // Single line and word break exclude each other, so setting one drops the other in both
        // directions.
        if (ParseBool(pstrValue)) {
            m_uTextStyle &= ~DT_SINGLELINE;
            m_uTextStyle |= DT_WORDBREAK;
        } else {
            m_uTextStyle &= ~DT_WORDBREAK;
            m_uTextStyle |= DT_SINGLELINE;
        }
    } else if (Is(pstrName, L"textcolor")) {
        if (ParseColor(pstrValue, color)) SetTextColor(color);
    } else if (Is(pstrName, L"disabledtextcolor")) {
        if (ParseColor(pstrValue, color)) SetDisabledTextColor(color);
    } else if (Is(pstrName, L"font")) {
        SetFont(ToInt(pstrValue));
    } else if (Is(pstrName, L"textpadding")) {
        SetTextPadding(ParseRect(pstrValue));
    } else {
        CControlUI::SetAttribute(pstrName, pstrValue);
    }
}

RECT CLabelUI::TextRect() const {
    // GetTextPadding has already scaled the padding for the DPI, so it can be taken straight off
    // m_rcItem, which holds real positions.
    const RECT pad = GetTextPadding();
    return {m_rcItem.left + pad.left, m_rcItem.top + pad.top, m_rcItem.right - pad.right, m_rcItem.bottom - pad.bottom};
}

void CLabelUI::PaintText(IRenderEngine& render) {
    // Text and colour are fetched through GetPaintText and GetPaintTextColor, so an edit can mask
    // its text and a button can colour by state while sharing this drawing code.
    const CDuiString text = GetPaintText();
    if (text.empty()) return;
    const TFontInfo font = m_pManager ? m_pManager->GetFontInfo(m_iFont) : TFontInfo{};
    render.DrawText(TextRect(), text, GetPaintTextColor(), font, m_uTextStyle);
}

// Replaces the style as a whole; without DT_SINGLELINE the text may wrap over several lines.
CTextUI::CTextUI() { m_uTextStyle = DT_WORDBREAK; }

CDuiString CTextUI::GetClass() const { return L"Text"; }

void* CTextUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Text") return this;
    return CLabelUI::GetInterface(pstrName);
}

// ---- button ----

CButtonUI::CButtonUI() { m_uTextStyle = DT_SINGLELINE | DT_VCENTER | DT_CENTER; }

CDuiString CButtonUI::GetClass() const { return L"Button"; }

void* CButtonUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Button") return this;
    return CLabelUI::GetInterface(pstrName);
}

bool CButtonUI::Activate() {
    // The base answers false for a disabled or hidden control, and then no click is sent. Derived
    // classes test this result before they do anything further.
    if (!CControlUI::Activate()) return false;
    Notify(L"click");
    return true;
}

void CButtonUI::SetEnabled(bool enable) {
    CControlUI::SetEnabled(enable);
    // Dropping every bit also forgets a press in progress, so a button disabled while held down
    // does not come back captured or pushed when it is enabled again.
    if (!enable) m_uButtonState = 0;
}

void CButtonUI::DoEvent(TEventUI& event) {
    // Presses and releases end here and do not reach the base class; TrackPress has then updated
    // the state bits and, on a release inside, called Activate.
    if (TrackPress(m_uButtonState, event)) return;
    switch (event.Type) {
    case UIEVENT_MOUSEMOVE:
        // While the press is held, leaving the button clears only PUSHED. CAPTURED stays, so
        // moving back in shows it pressed again. Moves without a capture change nothing and are
        // not passed on.
        if (m_uButtonState & UISTATE_CAPTURED) {
            if (m_rcItem.Contains(event.ptMouse)) m_uButtonState |= UISTATE_PUSHED;
            else m_uButtonState &= ~UISTATE_PUSHED;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_HOT;
            Invalidate();
        }
        break;  // the base sends "msenter"
    case UIEVENT_MOUSELEAVE:
        // Also when disabled meanwhile (with its container): enabled again, it is not hot.
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        break;  // the base sends "msleave"
    case UIEVENT_KEYDOWN:
        // Return and space act as a click and the key stops here. For a disabled button, or with
        // another key, the event goes on to the base class.
        if (IsEnabled() && (event.chKey == VK_RETURN || event.chKey == L' ')) {
            Activate();
            return;
        }
        break;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

void CButtonUI::SetNormalImage(const CDuiString& image) {
    m_sNormalImage = image;
    Invalidate();
}
void CButtonUI::SetHotImage(const CDuiString& image) {
    m_sHotImage = image;
    Invalidate();
}
void CButtonUI::SetPushedImage(const CDuiString& image) {
    m_sPushedImage = image;
    Invalidate();
}
void CButtonUI::SetFocusedImage(const CDuiString& image) {
    m_sFocusedImage = image;
    Invalidate();
}
void CButtonUI::SetDisabledImage(const CDuiString& image) {
    m_sDisabledImage = image;
    Invalidate();
}

void CButtonUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    if (Is(pstrName, L"normalimage")) SetNormalImage(pstrValue);
    else if (Is(pstrName, L"hotimage")) SetHotImage(pstrValue);
    else if (Is(pstrName, L"pushedimage")) SetPushedImage(pstrValue);
    else if (Is(pstrName, L"focusedimage")) SetFocusedImage(pstrValue);
    else if (Is(pstrName, L"disabledimage")) SetDisabledImage(pstrValue);
    else if (Is(pstrName, L"hottextcolor")) {
        if (ParseColor(pstrValue, color)) m_dwHotTextColor = color;
    } else if (Is(pstrName, L"pushedtextcolor")) {
        if (ParseColor(pstrValue, color)) m_dwPushedTextColor = color;
    } else if (Is(pstrName, L"focusedtextcolor")) {
        if (ParseColor(pstrValue, color)) m_dwFocusedTextColor = color;
    } else if (Is(pstrName, L"hotbkcolor")) {
        if (ParseColor(pstrValue, color)) m_dwHotBkColor = color;
    } else if (Is(pstrName, L"pushedbkcolor")) {
        if (ParseColor(pstrValue, color)) m_dwPushedBkColor = color;
    } else CLabelUI::SetAttribute(pstrName, pstrValue);
}

DWORD CButtonUI::GetPaintTextColor() const {
    // The first state that applies and has a colour wins: pushed, then hot, then focused, then the
    // plain colour. A colour of 0 counts as not set, so a pushed button with only a hot colour
    // uses that while it is hot. The disabled colour is returned as it is, without a fallback.
    if (!IsEnabled()) return m_dwDisabledTextColor;
    if ((m_uButtonState & UISTATE_PUSHED) && m_dwPushedTextColor != 0) return m_dwPushedTextColor;
    if ((m_uButtonState & UISTATE_HOT) && m_dwHotTextColor != 0) return m_dwHotTextColor;
    if (IsFocused() && m_dwFocusedTextColor != 0) return m_dwFocusedTextColor;
    return m_dwTextColor;
}

void CButtonUI::PaintBkColor(IRenderEngine& render) {
    DWORD color = 0;
    // The hot colour is tried when pushed gave 0, either because the button is not pushed or
    // because it has no pushed colour. If both yield 0, the ordinary background is painted.
    if (IsEnabled() && (m_uButtonState & UISTATE_PUSHED)) color = m_dwPushedBkColor;
    if (IsEnabled() && color == 0 && (m_uButtonState & UISTATE_HOT)) color = m_dwHotBkColor;
    if (color == 0) return CLabelUI::PaintBkColor(render);
    const SIZE round = GetBorderRound();
    // Rounded corners need both ellipse sizes above 0; with either at 0 a plain rectangle is
    // filled.
    if (round.cx > 0 && round.cy > 0) render.FillRoundRect(m_rcItem, round, color);
    else render.DrawColor(m_rcItem, color);
}

void CButtonUI::PaintStatusImage(IRenderEngine& render) {
    // Draws one image at most, from the most specific state to the normal one. An image that is
    // not set, or for which DrawImage answers false, lets the next candidate have its turn, so a
    // failed pushed image still leaves the hot or normal one visible.
    if (!IsEnabled() && !m_sDisabledImage.empty() && DrawImage(render, m_sDisabledImage)) return;
    if ((m_uButtonState & UISTATE_PUSHED) && !m_sPushedImage.empty() && DrawImage(render, m_sPushedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.empty() && DrawImage(render, m_sHotImage)) return;
    if (IsFocused() && !m_sFocusedImage.empty() && DrawImage(render, m_sFocusedImage)) return;
    if (!m_sNormalImage.empty()) DrawImage(render, m_sNormalImage);
}

// ---- option ----

COptionUI::~COptionUI() = default;

CDuiString COptionUI::GetClass() const { return L"Option"; }

void* COptionUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Option") return this;
    return CButtonUI::GetInterface(pstrName);
}

void COptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    // The base comes first because it stores the manager that DeselectOthers reads. A group name
    // set while there was no manager was only remembered by SetGroup; this is where the option is
    // entered under it.
    CButtonUI::SetManager(pManager, pParent, bInit);
    if (!pManager || m_sGroupName.empty()) return;
    pManager->AddOptionGroup(m_sGroupName, this);
    // Selected before it had a group to look at (a skin attribute): the group keeps one.
    if (m_bSelected) DeselectOthers(false);
}

void COptionUI::DeselectOthers(bool bTriggerEvent) {
    const auto* group = m_pManager ? m_pManager->GetOptionGroup(m_sGroupName) : nullptr;
    // Null when there is no manager or it knows no such group; then there is nobody to deselect.
    if (!group) return;
    // A copy: a handler may change the group while the others are deselected.
    const std::vector<CControlUI*> members = *group;
    for (CControlUI* member : members) {
        if (member == this) continue;
        // Members are held as plain controls, so each is asked for its option view and those
        // without one are passed over. The call does not recurse: a grouped option that is being
        // deselected returns from Selected before it reaches DeselectOthers.
        if (auto* option = static_cast<COptionUI*>(member->GetInterface(L"Option"))) {
            option->Selected(false, bTriggerEvent);
        }
    }
}

bool COptionUI::Activate() {
    // The click goes out before the selection changes. A grouped option can only be switched on by
    // a click, and clicking the selected one again changes nothing; without a group each click
    // toggles.
    if (!CButtonUI::Activate()) return false;
    if (!m_sGroupName.empty()) Selected(true);
    else Selected(!m_bSelected);
    return true;
}

void COptionUI::SetEnabled(bool enable) {
    CButtonUI::SetEnabled(enable);
    // The button code has just cleared all bits. SELECTED is put back because it mirrors
    // m_bSelected, which disabling leaves alone.
    if (!enable) m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
}

void COptionUI::SetGroup(const CDuiString& group) {
    if (group == m_sGroupName) return;
    // The old membership has to go while m_sGroupName still holds the old name. Without a manager
    // only the name is kept, and SetManager registers it later. An empty name means no group.
    if (m_pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
    m_sGroupName = group;
    if (m_pManager && !m_sGroupName.empty()) m_pManager->AddOptionGroup(m_sGroupName, this);
}

void COptionUI::Selected(bool bSelected, bool bTriggerEvent) {
    // Setting the same state again does nothing, so no second notification goes out.
    if (m_bSelected == bSelected) return;
    // The new state is stored before others hear of it. If A is selected and B of the same group
    // gets selected, B is marked, its bound tab is shown, A is deselected without a notification,
    // and B sends one "selectchanged". An option without a group reports both switching on and
    // switching off.
    m_bSelected = bSelected;
    if (m_bSelected) m_uButtonState |= UISTATE_SELECTED;
    else m_uButtonState &= ~UISTATE_SELECTED;
    Invalidate();
    // Without a manager there are no group members, tabs or listeners to reach, so only the state
    // is kept.
    if (!m_pManager) return;
    // Happens even when bTriggerEvent is false, so a silent selection still brings up the right
    // page.
    if (m_bSelected) ShowBoundTab();
    if (!m_sGroupName.empty()) {
        if (!m_bSelected) return;  // leaving a group's selection is silent
        DeselectOthers(bTriggerEvent);
    }
    if (bTriggerEvent) Notify(L"selectchanged");
}

void COptionUI::ShowBoundTab() {
    // Needs m_pManager to be set, which Selected has checked. An empty name or a negative index
    // means no tab is bound; a name that is not found, or belongs to another kind of control, is
    // ignored.
    if (m_sBindTabLayoutName.empty() || m_iBindTabIndex < 0) return;
    CControlUI* control = m_pManager->FindControl(m_sBindTabLayoutName);
    if (auto* tab = control ? static_cast<CTabLayoutUI*>(control->GetInterface(L"TabLayout")) : nullptr) {
        tab->SelectItem(m_iBindTabIndex);
    }
}

void COptionUI::SetSelectedImage(const CDuiString& image) {
    m_sSelectedImage = image;
    Invalidate();
}

void COptionUI::SetSelectedBkColor(DWORD color) {
    m_dwSelectedBkColor = color;
    Invalidate();
}

void COptionUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    // The "selected" attribute sets the state without a "selectchanged". If it comes before the
    // control has joined a manager, SetManager settles the group afterwards.
    if (Is(pstrName, L"group")) SetGroup(pstrValue);
    else if (Is(pstrName, L"selected")) Selected(ParseBool(pstrValue), false);
    else if (Is(pstrName, L"selectedimage")) SetSelectedImage(pstrValue);
    else if (Is(pstrName, L"selectedhotimage")) m_sSelectedHotImage = pstrValue;
    else if (Is(pstrName, L"bindtablayoutname")) BindTabLayoutName(pstrValue);
    else if (Is(pstrName, L"bindtabindex")) BindTabIndex(ToInt(pstrValue));
    else if (Is(pstrName, L"selectedbkcolor")) {
        if (ParseColor(pstrValue, color)) SetSelectedBkColor(color);
    } else if (Is(pstrName, L"selectedtextcolor")) {
        if (ParseColor(pstrValue, color)) m_dwSelectedTextColor = color;
    } else CButtonUI::SetAttribute(pstrName, pstrValue);
}

DWORD COptionUI::GetPaintTextColor() const {
    // On an enabled option the selected colour outranks pushed, hot and focused. When disabled, or
    // with the colour left at 0, the button's order applies.
    if (IsEnabled() && m_bSelected && m_dwSelectedTextColor != 0) return m_dwSelectedTextColor;
    return CButtonUI::GetPaintTextColor();
}

void COptionUI::PaintBkColor(IRenderEngine& render) {
    // The selected background replaces the pushed and hot ones, and unlike the text colour it is
    // also used while the option is disabled.
    if (!m_bSelected || m_dwSelectedBkColor == 0) return CButtonUI::PaintBkColor(render);
    const SIZE round = GetBorderRound();
    if (round.cx > 0 && round.cy > 0) render.FillRoundRect(m_rcItem, round, m_dwSelectedBkColor);
    else render.DrawColor(m_rcItem, m_dwSelectedBkColor);
}

void COptionUI::PaintStatusImage(IRenderEngine& render) {
    if (m_bSelected) {
        // The hot variant is tried first, then the plain selected image. If neither is set or
        // drawn, the button's own images serve, so an option with only button images still shows
        // something when selected.
        if ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.empty() && DrawImage(render, m_sSelectedHotImage)) {
            return;
        }
        if (!m_sSelectedImage.empty() && DrawImage(render, m_sSelectedImage)) return;
    }
    CButtonUI::PaintStatusImage(render);
}

// A check box is an option under another class name; left without a group, it toggles on each
// click through COptionUI::Activate.
CDuiString CCheckBoxUI::GetClass() const { return L"CheckBox"; }

void* CCheckBoxUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"CheckBox") return this;
    return COptionUI::GetInterface(pstrName);
}

// ---- edit ----

CEditUI::CEditUI() {
    m_uTextStyle = DT_SINGLELINE | DT_VCENTER;
    // Opaque white, the default until a skin attribute sets another background.
    SetBkColor(0xFFFFFFFF);
}

CDuiString CEditUI::GetClass() const { return L"Edit"; }

void* CEditUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Edit") return this;
    return CLabelUI::GetInterface(pstrName);
}

void CEditUI::SetText(const CDuiString& text) { CLabelUI::SetText(text); }

// The limit is checked as characters are typed. Text that is already there, or comes through
// SetText, is not shortened. The ceiling is 1,048,576 characters.
void CEditUI::SetMaxChar(UINT max) { m_uMaxChar = std::min<UINT>(max, 1u << 20); }

void CEditUI::SetMaxNum(int max) {
    m_iMaxNum = max;
    // The flag is needed because any int, 0 and negatives included, is a valid limit; no value
    // could stand for "none".
    m_bHasMaxNum = true;
}

void CEditUI::SetMinNum(int min) {
    m_iMinNum = min;
    m_bHasMinNum = true;
}

void CEditUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    if (Is(pstrName, L"readonly")) SetReadOnly(ParseBool(pstrValue));
    else if (Is(pstrName, L"numberonly")) SetNumberOnly(ParseBool(pstrValue));
    else if (Is(pstrName, L"password")) SetPasswordMode(ParseBool(pstrValue));
    else if (Is(pstrName, L"passwordchar")) {
        // Only the first character counts, and an empty value leaves the current mask character in
        // place.
        if (*pstrValue) SetPasswordChar(*pstrValue);
    } else if (Is(pstrName, L"maxchar")) SetMaxChar(static_cast<UINT>(std::max(0, ToInt(pstrValue))));
    else if (Is(pstrName, L"maxnum")) SetMaxNum(ToInt(pstrValue));
    else if (Is(pstrName, L"minnum")) SetMinNum(ToInt(pstrValue));
    else if (Is(pstrName, L"nativebkcolor")) {
        if (ParseColor(pstrValue, color)) SetNativeEditBkColor(color);
    } else if (Is(pstrName, L"nativetextcolor")) {
        if (ParseColor(pstrValue, color)) SetNativeEditTextColor(color);
    } else if (Is(pstrName, L"normalimage")) m_sNormalImage = pstrValue;
    else if (Is(pstrName, L"hotimage")) m_sHotImage = pstrValue;
    else if (Is(pstrName, L"focusedimage")) m_sFocusedImage = pstrValue;
    else if (Is(pstrName, L"disabledimage")) m_sDisabledImage = pstrValue;
    else CLabelUI::SetAttribute(pstrName, pstrValue);
}

DWORD CEditUI::GetPaintTextColor() const {
    // As with the background, the editing colour applies while typing and 0 means it is not set.
    if (IsEditing() && m_dwEditTextColor != 0) return m_dwEditTextColor;
    return CLabelUI::GetPaintTextColor();
}

void CEditUI::PaintBkColor(IRenderEngine& render) {
    // While typing, the edit shows the colours of its editing field.
    if (IsEditing() && m_dwEditbkColor != 0) render.DrawColor(m_rcItem, m_dwEditbkColor);
    else CLabelUI::PaintBkColor(render);
}

void CEditUI::PaintStatusImage(IRenderEngine& render) {
    if (!IsEnabled() && !m_sDisabledImage.empty() && DrawImage(render, m_sDisabledImage)) return;
    // Focus comes before hot here, the reverse of a button, so the edit being typed in keeps its
    // focused look under the pointer.
    if (IsFocused() && !m_sFocusedImage.empty() && DrawImage(render, m_sFocusedImage)) return;
    if ((m_uButtonState & UISTATE_HOT) && !m_sHotImage.empty() && DrawImage(render, m_sHotImage)) return;
    if (!m_sNormalImage.empty()) DrawImage(render, m_sNormalImage);
}

void CEditUI::PaintText(IRenderEngine& render) {
    // The label draws the text; the rest adds a caret one pixel wide behind its end. The end is
    // the right place because typing appends and backspace removes the last character.
    CLabelUI::PaintText(render);
    if (!IsEditing()) return;
    const RECT rc = TextRect();
    const TFontInfo font = m_pManager ? m_pManager->GetFontInfo(m_iFont) : TFontInfo{};
    const CDuiString text = GetPaintText();
    // Empty text is measured as a blank to get a line height, while its width counts as 0.
    // GetPaintText is used so that a password is measured as its mask.
    const SIZE size = render.MeasureText(text.empty() ? CDuiString(L" ") : text, font, m_uTextStyle, rc.Width());
    const int width = text.empty() ? 0 : size.cx;
    // Centred text ends at the middle plus half its width: in a rectangle 100 wide starting at 0,
    // text of 40 runs from 30 to 70, and (100 + 40) / 2 is 70.
    const int x = (m_uTextStyle & DT_CENTER) ? rc.left + (rc.Width() + width) / 2
                  : (m_uTextStyle & DT_RIGHT) ? rc.right - 1
                                              : rc.left + width;
    const int h = std::min(size.cy, rc.Height());
    const int top = (m_uTextStyle & DT_VCENTER) ? rc.top + (rc.Height() - h) / 2 : rc.top;
    // Text wider than the field would push the caret outside, so it is held at the last pixel
    // column.
    render.DrawColor({std::min(x, rc.right - 1), top, std::min(x, rc.right - 1) + 1, top + h}, GetPaintTextColor());
}

CDuiString CEditUI::GetPaintText() const {
    if (!m_bPasswordMode) return GetText();
    // One mask character for each stored wchar_t. The raw text is used, so the mask follows what
    // was typed and not a translation.
    return CDuiString(m_sText.size(), m_cPasswordChar);
}

// Takes the complete new text, not the single character, so that the number can be judged as a
// whole. With a maximum of 100, typing 5 after "12" makes 125, which is replaced by "100". The
// text is stored before the notification, so a handler reads the new value.
void CEditUI::UserEdit(CDuiString text) {
    // Only the maximum while typing: a number under the minimum may be the start of a
    // larger one.
    if (m_bNumberOnly && !text.empty() && m_bHasMaxNum && ToInt(text) > m_iMaxNum) text = std::to_wstring(m_iMaxNum);
    m_sText = std::move(text);
    Invalidate();
    Notify(L"textchanged");
}

void CEditUI::FinishNumber() {
    // The minimum is enforced once the entry is finished: with a minimum of 10, "5" becomes "10"
    // on Return or when focus is lost. An empty field stays empty, and a number that is high
    // enough sends no extra "textchanged".
    if (!m_bNumberOnly || m_sText.empty() || !m_bHasMinNum || ToInt(m_sText) >= m_iMinNum) return;
    m_sText = std::to_wstring(m_iMinNum);
    Invalidate();
    Notify(L"textchanged");
}

void CEditUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_CHAR: {
        if (!IsEnabled() || m_bReadOnly) return;
        const wchar_t ch = event.chKey;
        // Backspace has to be tested before the filter below, which would drop it as a control
        // character. On empty text it does nothing and sends no notification.
        if (ch == static_cast<wchar_t>(VK_BACK)) {
            if (!m_sText.empty()) UserEdit(m_sText.substr(0, m_sText.size() - 1));
            return;
        }
        if (ch < 0x20 || ch == 0x7F) return;
        // Digits alone pass, so a minus sign or decimal point cannot be typed.
        if (m_bNumberOnly && (ch < L'0' || ch > L'9')) return;
        if (m_sText.size() >= m_uMaxChar) return;
        UserEdit(m_sText + ch);
        return;
    }
    case UIEVENT_KEYDOWN:
        if (IsEnabled() && event.chKey == VK_RETURN) {
            // The number is corrected before "return" is sent, so its handler reads the final
            // text. This also works in a read-only edit. No key press goes on to the base class.
            FinishNumber();
            Notify(L"return");
        }
        return;
    case UIEVENT_KILLFOCUS:
        // Breaks instead of returning, so the base class still gets the loss of focus.
        FinishNumber();
        break;
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
    case UIEVENT_BUTTONUP:
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) m_uButtonState |= UISTATE_HOT;
        Invalidate();
        break;  // the base sends "msenter"
    case UIEVENT_MOUSELEAVE:
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        break;
    default:
        break;
    }
    CLabelUI::DoEvent(event);
}

// ---- progress and slider ----

CDuiString CProgressUI::GetClass() const { return L"Progress"; }

void* CProgressUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Progress") return this;
    return CLabelUI::GetInterface(pstrName);
}

void CProgressUI::SetMinValue(int min) {
    m_nMin = min;
    // The other bound moves along so that the minimum never exceeds the maximum, which std::clamp
    // in SetValue requires. With 0 to 100 and a value of 50, a new minimum of 120 makes all three
    // 120.
    if (m_nMax < m_nMin) m_nMax = m_nMin;
    SetValue(m_nValue);
}

void CProgressUI::SetMaxValue(int max) {
    m_nMax = max;
    // Mirror of SetMinValue: a maximum below the minimum pulls the minimum down with it, and the
    // value is then fitted in.
    if (m_nMin > m_nMax) m_nMin = m_nMax;
    SetValue(m_nValue);
}

void CProgressUI::SetValue(int value) {
    m_nValue = std::clamp(value, m_nMin, m_nMax);
    Invalidate();
}

void CProgressUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    if (Is(pstrName, L"hor")) SetHorizontal(ParseBool(pstrValue));
    else if (Is(pstrName, L"min")) SetMinValue(ToInt(pstrValue));
    else if (Is(pstrName, L"max")) SetMaxValue(ToInt(pstrValue));
    else if (Is(pstrName, L"value")) SetValue(ToInt(pstrValue));
    else if (Is(pstrName, L"forecolor")) {
        if (ParseColor(pstrValue, color)) SetForeColor(color);
    } else CLabelUI::SetAttribute(pstrName, pstrValue);
}

RECT CProgressUI::FilledRect() const {
    RECT rc = m_rcItem;
    // Computed in 64 bits because the distance between two ints can exceed an int. An empty range
    // counts as not filled. Horizontal bars grow from the left, vertical ones from the bottom:
    // with 0 to 200, a value of 50 and a width of 300, the filled part is 50 * 300 / 200 = 75
    // pixels.
    const long long range = static_cast<long long>(m_nMax) - m_nMin;
    const long long part = range > 0 ? static_cast<long long>(m_nValue) - m_nMin : 0;
    if (m_bHorizontal) rc.right = rc.left + static_cast<int>(range > 0 ? part * rc.Width() / range : 0);
    else rc.top = rc.bottom - static_cast<int>(range > 0 ? part * rc.Height() / range : 0);
    return rc;
}

void CProgressUI::PaintForeColor(IRenderEngine& render) {
    if (m_dwForeColor == 0) return;
    const RECT rc = FilledRect();
    if (!rc.IsEmpty()) render.DrawColor(rc, m_dwForeColor);
}

void CProgressUI::PaintForeImage(IRenderEngine& render) {
    if (m_sForeImage.empty() || !m_pManager) return;
    const long long range = static_cast<long long>(m_nMax) - m_nMin;
    const long long part = range > 0 ? static_cast<long long>(m_nValue) - m_nMin : 0;
    // Past this point part is above 0, which also means range is, so reach can divide by it.
    if (part <= 0) return;
    const TDrawInfo& info = m_pManager->GetDrawInfo(m_sForeImage);
    RECT src = info.rcSource;
    // A description without a source rectangle means the whole image, whose size must then be
    // looked up; if the image is not found, nothing is drawn.
    if (src == RECT{}) {
        const TImageInfo* img = m_pManager->GetImage(info.sImageName);
        if (!img) return;
        src = {0, 0, img->nX, img->nY};
    }
    // As much of the image, and of its place, as the value fills.
    RECT dest = info.rcDest;
    if (dest == RECT{}) dest = {0, 0, m_pManager->GetDPIObj()->ScaleBack(m_rcItem.Width()),
                                m_pManager->GetDPIObj()->ScaleBack(m_rcItem.Height())};
    // The point the value reaches from one end towards the other; exact for any ints.
    auto reach = [&](int from, int to) {
        // Works in both directions: with a quarter filled, going from 0 to 40 gives 10 and going
        // from 40 to 0 gives 30. The product of two such distances may not fit into 64 bits.
        const __int128 at = from + (static_cast<__int128>(to) - from) * part / range;
        return static_cast<int>(std::clamp<__int128>(at, INT_MIN, INT_MAX));
    };
    if (m_bHorizontal) {
        // Destination and source are cut by the same share, so a growing value uncovers more of
        // the image instead of stretching it.
        dest.right = reach(dest.left, dest.right);
        src.right = reach(src.left, src.right);
    } else {
        dest.top = reach(dest.bottom, dest.top);
        src.top = reach(src.bottom, src.top);
    }
    // A small value can round down to nothing: 1 of 100 across 40 pixels is 0.
    if (dest.IsEmpty() || src.IsEmpty()) return;
    const CDuiString modify = StrFormat(L"dest='%d,%d,%d,%d' source='%d,%d,%d,%d'", dest.left, dest.top, dest.right,
                                        dest.bottom, src.left, src.top, src.right, src.bottom);
    DrawImage(render, m_sForeImage, modify);
}

CSliderUI::CSliderUI() { m_uTextStyle = DT_SINGLELINE | DT_CENTER; }

CDuiString CSliderUI::GetClass() const { return L"Slider"; }

void* CSliderUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"Slider") return this;
    return CProgressUI::GetInterface(pstrName);
}

void CSliderUI::SetEnabled(bool enable) {
    CProgressUI::SetEnabled(enable);
    // Ends a drag in progress, so the thumb does not follow the pointer when the slider is enabled
    // again.
    if (!enable) m_uButtonState = 0;
}

void CSliderUI::SetThumbSize(SIZE sz) {
    m_szThumb = {std::clamp(sz.cx, 0, kMaxSkinDimension), std::clamp(sz.cy, 0, kMaxSkinDimension)};
}

RECT CSliderUI::GetThumbRect() const {
    // The thumb's centre travels from half a thumb inside one end to half a thumb inside the
    // other, so the thumb stays whole inside the control at every value.
    const int tw = Scale(m_szThumb.cx);
    const int th = Scale(m_szThumb.cy);
    const long long range = static_cast<long long>(m_nMax) - m_nMin;
    const long long part = range > 0 ? static_cast<long long>(m_nValue) - m_nMin : 0;
    // Gives the near edge of the thumb along the axis. With a length of 220, a thumb of 20 and a
    // quarter of the range, travel is 200 and the edge lies at 50. If the thumb is longer than the
    // control, travel is 0 and it stays at the start.
    auto along = [&](int lo, int hi, int size) {
        const long long travel = std::max<long long>(0, static_cast<long long>(hi) - lo - size);
        return static_cast<int>(lo + (range > 0 ? part * travel / range : 0));
    };
    if (m_bHorizontal) {
        const int left = along(m_rcItem.left, m_rcItem.right, tw);
        const int top = (m_rcItem.top + m_rcItem.bottom) / 2 - th / 2;
        return {left, top, left + tw, top + th};
    }
    // Vertical sliders grow upwards: the minimum at the bottom.
    const int top = m_rcItem.bottom - th - (along(m_rcItem.top, m_rcItem.bottom, th) - m_rcItem.top);
    const int left = (m_rcItem.left + m_rcItem.right) / 2 - tw / 2;
    return {left, top, left + tw, top + th};
}

// The inverse of GetThumbRect, and the two must change together. With a width of 220, a thumb of
// 20 and values 0 to 100, x = 60 is an offset of 50 on a travel of 200, which gives 25, the value
// whose thumb is centred there.
int CSliderUI::ValueAt(POINT pt) const {
    const long long range = static_cast<long long>(m_nMax) - m_nMin;
    // The pointer stands for the thumb's centre: half a thumb inside each end are the minimum
    // and the maximum.
    const int thumb = m_bHorizontal ? Scale(m_szThumb.cx) : Scale(m_szThumb.cy);
    const int length = m_bHorizontal ? m_rcItem.Width() : m_rcItem.Height();
    // When the thumb leaves no more than one pixel to travel, the whole length serves as the scale
    // instead, from the first pixel to the last.
    const bool room = length - thumb > 1;
    const int travel = room ? length - thumb : length - 1;
    if (range <= 0 || travel <= 0) return m_nMin;
    // On the vertical axis the rounded-up half is taken off, because GetThumbRect puts the centre
    // th / 2 below the top. For a thumb of 5 that leaves 3 between centre and bottom.
    const long long offset = m_bHorizontal ? static_cast<long long>(pt.x) - m_rcItem.left - (room ? thumb / 2 : 0)
                                           : static_cast<long long>(m_rcItem.bottom) - pt.y - (room ? thumb - thumb / 2 : 1);
    // Half the travel is added to round to the nearest value. Division truncates towards zero, so
    // for negative offsets it is subtracted. A pointer beyond either end is cut to the minimum or
    // maximum.
    const long long v = m_nMin + (offset * range + (offset >= 0 ? travel / 2 : -(travel / 2))) / travel;
    return static_cast<int>(std::clamp<long long>(v, m_nMin, m_nMax));
}

void CSliderUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
    case UIEVENT_DBLCLICK:
        // A press jumps to the pointer and starts a drag; a double click does the same, so a quick
        // second press can drag too. "movevaluechanged" goes out only when the value really
        // changes.
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_CAPTURED;
            const int v = ValueAt(event.ptMouse);
            if (v != m_nValue) {
                SetValue(v);
                Notify(L"movevaluechanged");
            }
        }
        return;
    case UIEVENT_MOUSEMOVE:
        if ((m_uButtonState & UISTATE_CAPTURED) && IsEnabled()) {
            const int v = ValueAt(event.ptMouse);
            if (v != m_nValue) {
                SetValue(v);
                Notify(L"movevaluechanged");
            }
        }
        return;
    case UIEVENT_BUTTONUP:
        // A release without a captured press here is ignored. Otherwise "valuechanged" closes the
        // drag even if the value stayed the same. A slider disabled during the drag drops the
        // capture and keeps its value.
        if (m_uButtonState & UISTATE_CAPTURED) {
            m_uButtonState &= ~UISTATE_CAPTURED;
            Invalidate();
            if (!IsEnabled()) return;
            SetValue(ValueAt(event.ptMouse));
            Notify(L"valuechanged");
        }
        return;
    case UIEVENT_SCROLLWHEEL:
        if (IsEnabled()) {
            // The wheel distance is the signed high word of wParam: 0xFF88 there reads as -120.
            // Only its sign is used, so each event moves by one step.
            const auto delta = static_cast<int16_t>((event.wParam >> 16) & 0xFFFF);
            // Wide: a skin's step may be any int.
            const long long next = static_cast<long long>(m_nValue) + (delta > 0 ? m_nStep : -static_cast<long long>(m_nStep));
            SetValue(static_cast<int>(std::clamp<long long>(next, m_nMin, m_nMax)));
            Notify(L"valuechanged");
        }
        return;
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) m_uButtonState |= UISTATE_HOT;
        Invalidate();
        break;  // the base sends "msenter"
    case UIEVENT_MOUSELEAVE:
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        break;
    default:
        break;
    }
    CProgressUI::DoEvent(event);
}

void CSliderUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    if (Is(pstrName, L"step")) SetChangeStep(ToInt(pstrValue));
    else if (Is(pstrName, L"thumbsize")) {
        // The size is read with the rectangle parser; its first two numbers are width and height.
        const RECT rc = ParseRect(pstrValue);
        SetThumbSize({rc.left, rc.top});
    } else if (Is(pstrName, L"thumbimage")) SetThumbImage(pstrValue);
    else if (Is(pstrName, L"thumbhotimage")) m_sThumbHotImage = pstrValue;
    else if (Is(pstrName, L"thumbpushedimage")) m_sThumbPushedImage = pstrValue;
    else CProgressUI::SetAttribute(pstrName, pstrValue);
}

void CSliderUI::PaintStatusImage(IRenderEngine& render) {
    // The base paints first so that the thumb lies on top.
    CProgressUI::PaintStatusImage(render);
    if (!m_pManager) return;
    const RECT thumb = GetThumbRect();
    // The thumb is given relative to the control's own corner. The pushed image goes before the
    // hot one and that before the plain one, each passing on to the next if it is missing or not
    // drawn.
    const CDuiString modify = StrFormat(L"dest='%d,%d,%d,%d'", thumb.left - m_rcItem.left, thumb.top - m_rcItem.top,
                                        thumb.right - m_rcItem.left, thumb.bottom - m_rcItem.top);
    if (IsEnabled() && (m_uButtonState & UISTATE_CAPTURED) && !m_sThumbPushedImage.empty() &&
        DrawImage(render, m_sThumbPushedImage, modify)) {
        return;
    }
    if (IsEnabled() && (m_uButtonState & UISTATE_HOT) && !m_sThumbHotImage.empty() &&
        DrawImage(render, m_sThumbHotImage, modify)) {
        return;
    }
    if (!m_sThumbImage.empty()) DrawImage(render, m_sThumbImage, modify);
}

// ---- colour palette ----

CDuiString CColorPaletteUI::GetClass() const { return L"ColorPalette"; }

void* CColorPaletteUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"ColorPalette") return this;
    return CControlUI::GetInterface(pstrName);
}

void CColorPaletteUI::SetSelectColor(DWORD color) {
    // Sends no notification; DoEvent does that itself for changes made with the mouse.
    m_dwSelectColor = color;
    Invalidate();
}

DWORD CColorPaletteUI::ColorAt(POINT pt) const {
    // An empty control counts as one pixel, which keeps the divisions below valid. The clamps let
    // a drag outside the control yield the colour at the nearest edge.
    const int w = std::max(1, m_rcItem.Width());
    const int h = std::max(1, m_rcItem.Height());
    const double hue = std::clamp(static_cast<double>(pt.x - m_rcItem.left) / w, 0.0, 1.0) * 6.0;
    const double value = 1.0 - std::clamp(static_cast<double>(pt.y - m_rcItem.top) / h, 0.0, 1.0);
    // Hue runs from 0 to 6 across the width. At the right edge it is exactly 6, which would be a
    // seventh sector; held at 5 with f = 1 it gives red again, the same as the left edge.
    const int sector = std::min(5, static_cast<int>(hue));
    const double f = hue - sector;
    // Saturation is always full, so the lowest channel is 0. A quarter across the top, hue is 1.5,
    // sector 1 and f 0.5: red 0.5, green 1, blue 0, which makes 0xFF80FF00.
    const double p = 0.0, q = value * (1.0 - f), t = value * f;
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0: r = value, g = t, b = p; break;
    case 1: r = q, g = value, b = p; break;
    case 2: r = p, g = value, b = t; break;
    case 3: r = p, g = q, b = value; break;
    case 4: r = t, g = p, b = value; break;
    default: r = value, g = p, b = q; break;
    }
    auto byte = [](double c) { return static_cast<DWORD>(std::lround(c * 255.0)) & 0xFF; };
    return 0xFF000000 | byte(r) << 16 | byte(g) << 8 | byte(b);
}

void CColorPaletteUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    DWORD color = 0;
    if (Is(pstrName, L"selectcolor")) {
        if (ParseColor(pstrValue, color)) SetSelectColor(color);
    } else CControlUI::SetAttribute(pstrName, pstrValue);
}

void CColorPaletteUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        if (!IsEnabled()) return;
        m_bCaptured = true;
        // A press reports its colour even if it equals the current one; the moves after it report
        // changes only. The release sends nothing, so the last reported colour stands.
        SetSelectColor(ColorAt(event.ptMouse));
        Notify(L"colorchanged");
        return;
    case UIEVENT_MOUSEMOVE:
        if (m_bCaptured) {
            const DWORD c = ColorAt(event.ptMouse);
            if (c != m_dwSelectColor) {
                SetSelectColor(c);
                Notify(L"colorchanged");
            }
        }
        return;
    case UIEVENT_BUTTONUP:
        m_bCaptured = false;
        return;
    default:
        break;
    }
    CControlUI::DoEvent(event);
}

void CColorPaletteUI::PaintBkColor(IRenderEngine& render) {
    CControlUI::PaintBkColor(render);
    // The field: each column its hue at full value at the top, down to black.
    const int w = m_rcItem.Width();
    for (int x = 0; x < w; ++x) {
        // Uses the same mapping as picking, so the colour drawn is the colour chosen. A plain
        // gradient to black is enough for each column because every channel shrinks in proportion
        // to the height.
        const DWORD top = ColorAt({m_rcItem.left + x, m_rcItem.top});
        render.DrawGradient({m_rcItem.left + x, m_rcItem.top, m_rcItem.left + x + 1, m_rcItem.bottom}, top, 0xFF000000,
                            true);
    }
    // The selected colour as a marker strip along the bottom edge.
    RECT marker = m_rcItem;
    // The strip is four scaled pixels high, or the full height of a lower control, and covers the
    // bottom of the field.
    marker.top = std::max(marker.top, marker.bottom - Scale(4));
    render.DrawColor(marker, m_dwSelectColor);
}

}  // namespace tolv::ui

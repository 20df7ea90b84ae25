/*
 * Adds in-place editing to a label-like edit and gives two kinds of list row their own event
 * handling. A CCustomEditUI paints and behaves as a label until UIEVENT_STARTEDIT arrives while it
 * has the focus; it then creates a CCustomEditWnd, which holds the editing state and has no text
 * of its own. Characters and Enter go to that object, which writes each accepted change back
 * through the owner's UserEdit, and losing the focus destroys it. Of the rows, the action-list row
 * passes events it does not handle to its parent, while the hot-framed row passes them to the list
 * element base class.
 */
#include "panels/edit_controls.h"

#include "platform/ui/dialog_builder.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using namespace tolv::ui;

namespace {

// The background the native edit takes once its owner set a native background of its own.
constexpr DWORD kNativeEditBrush = 0xFF161616;
constexpr DWORD kNativeBkUnset = 0xFFFFFFFF;
constexpr wchar_t kComboEditItemLayout[] = L"XML\\CustomControlXML\\ComboEditElementItem.xml";

// Both bounds are exclusive: they are markers around the mouse events, not events themselves.
bool IsMouseEvent(int type) { return type > UIEVENT__MOUSEBEGIN && type < UIEVENT__MOUSEEND; }

}  // namespace

// ---- native edit ----

CCustomEditWnd::CCustomEditWnd(CCustomEditUI* owner) : m_pOwner(owner) {}

CCustomEditWnd::~CCustomEditWnd() = default;

void CCustomEditWnd::Init() {
    // An empty text counts as not selected, since there is nothing for the first key to replace.
    m_bAllSelected = !m_pOwner->GetText().empty();
    m_bCaretShown = true;
    m_bInit = true;
}

// With "Old" fully selected, typing A gives "A" and then b gives "Ab", while backspace as the
// first key clears the whole text. A refused character returns early and leaves both the text and
// the selection as they were.
bool CCustomEditWnd::OnChar(wchar_t ch) {
    CCustomEditUI& owner = *m_pOwner;
    if (!owner.IsEnabled() || owner.IsReadOnly()) return false;
    // Starting from an empty string also lets a selected text that is already at its maximum
    // length be replaced, as the length check below sees size 0.
    CDuiString text = m_bAllSelected ? CDuiString() : owner.GetText();
    if (ch == static_cast<wchar_t>(VK_BACK)) {
        if (!m_bAllSelected && !text.empty()) text.pop_back();
    } else {
        // Refuses control characters, among them the carriage return that Enter produces; Enter is
        // handled in OnKeyDown.
        if (ch < 0x20 || ch == 0x7F) return false;
        if (owner.IsNumberOnly() && (ch < L'0' || ch > L'9')) return false;
        if (text.size() >= owner.GetMaxChar()) return false;
        text += ch;
    }
    m_bAllSelected = false;
    // The owner takes the text, clamps a number to its limits and sends "textchanged".
    owner.UserEdit(text);
    return true;
}

bool CCustomEditWnd::OnKeyDown(wchar_t key) {
    if (key != static_cast<wchar_t>(VK_RETURN)) return false;
    // The number is finished before "return" goes out, so a handler reads the final value. No
    // member is touched after the notification, which matters if a handler closes the edit and so
    // destroys this object.
    m_pOwner->FinishNumber();
    m_pOwner->Notify(L"return");
    return true;
}

// The first request with a background set overwrites the owner's colour with the dark one. An
// owner set to 0xFF202020 therefore reads back 0xFF161616 afterwards. If the owner returns to the
// unset value, later requests give 0 again.
DWORD CCustomEditWnd::OnColorRequest() {
    if (m_pOwner->GetNativeEditBkColor() == kNativeBkUnset) return 0;
    if (m_brush == 0) {
        m_pOwner->SetNativeEditBkColor(kNativeEditBrush);
        m_brush = kNativeEditBrush;
    }
    return m_brush;
}

// ---- custom edit ----

CCustomEditUI::~CCustomEditUI() {
    // The native edit writes to its owner until it ends, so it ends with the owner, now.
    m_pWindow.reset();
}

CControlUI* CCustomEditUI::CreateInstance() { return new CCustomEditUI; }

CDuiString CCustomEditUI::GetClass() const { return L"CCustomEditUI"; }

void* CCustomEditUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"CCustomEditUI") return this;
    return CEditUI::GetInterface(pstrName);
}

bool CCustomEditUI::Activate() {
    // Calls the plain control's activation directly, passing over whatever the edit class does
    // when activated.
    if (!CControlUI::Activate()) return false;
    Notify(L"click");
    return true;
}

void CCustomEditUI::CloseNativeEdit() {
    if (!m_pWindow) return;
    m_pWindow.reset();
    // The text and background are painted differently while an edit exists, so its end needs a
    // repaint.
    Invalidate();
}

void CCustomEditUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    // Focus alone must not start editing, so the edit class does not see this event.
    case UIEVENT_SETFOCUS:
        CControlUI::DoEvent(event);
        return;
    case UIEVENT_KILLFOCUS:
        // Closed before the edit class handles the loss of focus, so its handling already finds
        // the control back in its label state.
        CloseNativeEdit();
        break;  // the edit finishes a number
    case UIEVENT_BUTTONDOWN:
        Activate();
        return;
    case UIEVENT_RBUTTONDOWN:
    case UIEVENT_DBLCLICK:
        return;
    // A second start during editing only selects all the text again. Without the focus no edit is
    // opened, because it is the loss of focus that ends one.
    case UIEVENT_STARTEDIT:
        if (!IsEnabled()) return;
        if (m_pWindow) {
            m_pWindow->SelectAll();
        } else if (IsFocused()) {
            m_pWindow = std::make_unique<CCustomEditWnd>(this);
            m_pWindow->Init();  // all text selected
        }
        Invalidate();
        return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        if (IsEnabled()) {
            if (event.Type == UIEVENT_MOUSEENTER) m_uButtonState |= UISTATE_HOT;
            else m_uButtonState &= ~UISTATE_HOT;
            Notify(event.Type == UIEVENT_MOUSEENTER ? L"msenter" : L"msleave", event.wParam, event.lParam);
            Invalidate();
        }
        return;
    case UIEVENT_SETCURSOR:
        if (IsEnabled()) {
            SetCursor(0);  // the arrow, not the text cursor: it looks like a label
            return;
        }
        break;
    case UIEVENT_CHAR:
        // Like a label until editing starts: keys reach only the native edit.
        if (m_pWindow) m_pWindow->OnChar(event.chKey);
        return;
    case UIEVENT_KEYDOWN:
        if (m_pWindow && m_pWindow->OnKeyDown(event.chKey)) {
            // After "return" the owner gets the key as a plain control would.
            CLabelUI::DoEvent(event);
            return;
        }
        // Without an edit, keys are dropped here. During editing, keys other than Enter go on to
        // the edit class.
        if (!m_pWindow) return;
        break;
    default:
        break;
    }
    CEditUI::DoEvent(event);
}

void CCustomEditUI::PaintBkColor(IRenderEngine& render) {
    if (m_pWindow) {
        // A result of 0 means no brush, and the normal background is painted instead.
        if (const DWORD brush = m_pWindow->OnColorRequest()) {
            render.DrawColor(m_rcItem, brush);
            return;
        }
    }
    CEditUI::PaintBkColor(render);
}

void CCustomEditUI::PaintText(IRenderEngine& render) {
    // Only a native edit shows the caret; otherwise the text is painted as a label's.
    if (m_pWindow) CEditUI::PaintText(render);
    else CLabelUI::PaintText(render);
}

// ---- action-list row ----

CControlUI* CComboEditContainerElementUI::CreateInstance() { return new CComboEditContainerElementUI; }

CDuiString CComboEditContainerElementUI::GetClass() const { return L"ComboEditContainerElement"; }

void* CComboEditContainerElementUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == L"ComboEditContainerElement") return this;
    return CListContainerElementUI::GetInterface(pstrName);
}

void CComboEditContainerElementUI::DoInit() {
    CDialogBuilder builder;
    // Passing this row as the parent puts the layout's controls below it, so the lookups by name
    // must come afterwards. A name the layout lacks leaves its pointer null, as does a
    // "delay_edit" that is not an edit, so users of the getters must check.
    builder.Create(kComboEditItemLayout, nullptr, nullptr, m_pManager, this);
    m_pText1 = FindNamedDescendant(*this, L"text1");
    m_pText2 = FindNamedDescendant(*this, L"text2");
    m_pDelayEdit = dynamic_cast<CEditUI*>(FindNamedDescendant(*this, L"delay_edit"));
}

void CComboEditContainerElementUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    if (EqualsNoCase(pstrName, L"normalimage") || EqualsNoCase(pstrName, L"hotimage") ||
        EqualsNoCase(pstrName, L"selectedimage")) {
        return;
    }
    // Goes straight to the horizontal layout, so attributes that the list element class would
    // handle itself do not reach it from here.
    CHorizontalLayoutUI::SetAttribute(pstrName, pstrValue);
}

void CComboEditContainerElementUI::DoEvent(TEventUI& event) {
    // A row with the mouse switched off hands mouse events to its parent, as if the pointer were
    // over the parent.
    if (!IsMouseEnabled() && IsMouseEvent(event.Type)) {
        if (m_pParent) m_pParent->DoEvent(event);
        else CHorizontalLayoutUI::DoEvent(event);
        return;
    }
    switch (event.Type) {
    case UIEVENT_DBLCLICK:
        if (IsEnabled()) {
            Activate();
            Invalidate();
        }
        return;
    case UIEVENT_KEYDOWN:
        if (IsEnabled() && event.chKey == static_cast<wchar_t>(VK_RETURN)) {
            Activate();
            Invalidate();
            Notify(L"return");
            return;
        }
        break;
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            // Ctrl toggles this row within a multiple selection. A plain press goes through the
            // owning list by index, and a row without an owner selects itself.
            if (event.wKeyState & MK_CONTROL) SelectMulti(!IsSelected());
            else if (m_pOwner) m_pOwner->SelectItem(m_iIndex, true, false);
            else Select(true);
        }
        return;
    case UIEVENT_BUTTONUP:
        if (IsEnabled()) Notify(L"itemclick");
        return;
    // Swallowed, so that moves over the row do not reach the parent through the fallback at the
    // end.
    case UIEVENT_MOUSEMOVE:
        return;
    case UIEVENT_MOUSEENTER:
    case UIEVENT_MOUSELEAVE:
        if (IsEnabled()) {
            if (event.Type == UIEVENT_MOUSEENTER) m_uButtonState |= UISTATE_HOT;
            else m_uButtonState &= ~UISTATE_HOT;
            Invalidate();
        }
        return;
    case UIEVENT_TIMER:
        Notify(L"timer", event.wParam, event.lParam);
        return;
    case UIEVENT_CONTEXTMENU:
        if (IsContextMenuUsed()) {
            Notify(L"menu", event.wParam, event.lParam);
            return;
        }
        break;
    default:
        break;
    }
    // Other events skip the list element class and go to the parent, which lets the surrounding
    // list act on keys the row does not use.
    if (m_pParent) m_pParent->DoEvent(event);
    else CControlUI::DoEvent(event);
}

// ---- hot-framed row ----

CControlUI* CCloudShareListItemUI::CreateInstance() { return new CCloudShareListItemUI; }

CDuiString CCloudShareListItemUI::GetClass() const { return L"CloudShareListItemUI"; }

void* CCloudShareListItemUI::GetInterface(const wchar_t* pstrName) {
    return CListContainerElementUI::GetInterface(pstrName);
}

bool CCloudShareListItemUI::Activate() {
    // The list element's activation sends "itemactivate".
    return CListContainerElementUI::Activate();
}

void CCloudShareListItemUI::DoEvent(TEventUI& event) {
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_HOT;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSELEAVE:
        // The hot flag is cleared even on a disabled row; otherwise a row disabled under the
        // pointer would stay hot after the pointer left.
        m_uButtonState &= ~UISTATE_HOT;
        Invalidate();
        return;
    case UIEVENT_CONTEXTMENU:
        if (IsContextMenuUsed()) {
            Notify(L"menu", event.wParam, event.lParam);
            return;
        }
        break;
    default:
        break;
    }
    CListContainerElementUI::DoEvent(event);
}

void CCloudShareListItemUI::PaintBkColor(IRenderEngine& render) {
    // The background comes first, since the frame would be painted over if it were drawn before
    // it.
    CListContainerElementUI::PaintBkColor(render);
    const TListInfoUI* info = Info();
    // The frame takes the list's hot text colour; a list without a hot look draws none.
    if (!IsSelected() && IsHot() && info && info->dwHotBkColor != 0 && info->dwHotTextColor != 0) {
        render.DrawRect(m_rcItem, 1, info->dwHotTextColor);
    }
}

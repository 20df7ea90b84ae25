/*
 * Implements a list row whose state lives in its child controls: the texts in labels, the press
 * flag in the icon's tag. The getters therefore read back what the row shows, and a part the
 * layout lacks reads as empty or released. The icon image depends on both the tag and
 * m_bSelectedLook, so SetUpDown and SetSelected each change their own input and then call
 * ApplyIconImage, which combines the two.
 */
#include "macro/macro_action_row.h"

#include "macro/macro_action_list.h"
#include "platform/ui/paint_manager.h"

using namespace tolv::ui;

CControlUI* CMacroActionControlUI::CreateInstance() { return new CMacroActionControlUI; }

CMacroActionControlUI::~CMacroActionControlUI() = default;

CDuiString CMacroActionControlUI::GetClass() const { return L"CMacroActionControlUI"; }

CLabelUI* CMacroActionControlUI::KeyText() { return FindKeptDescendant(*this, m_pKeyText, L"macro_action_key_text"); }

CControlUI* CMacroActionControlUI::Icon() { return FindKeptDescendant(*this, m_pIcon, L"macro_action_ico"); }

CLabelUI* CMacroActionControlUI::DelayText() {
    return FindKeptDescendant(*this, m_pDelayText, L"macro_action_delay_text");
}

void CMacroActionControlUI::DoEvent(TEventUI& event) {
    // Only a button press on an enabled row with a manager becomes a click, and it ends here;
    // everything else, presses on a disabled row included, goes to the base class.
    if (event.Type == UIEVENT_BUTTONDOWN && m_pManager && IsEnabled()) {
        CControlUI* part = event.pSender ? event.pSender : this;
        m_pManager->SendNotify(part, L"click", event.wParam, event.lParam);
        return;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

void CMacroActionControlUI::SetKeyText(const CDuiString& text) {
    if (CLabelUI* label = KeyText()) label->SetText(text);
}

CDuiString CMacroActionControlUI::GetKeyText() {
    CLabelUI* label = KeyText();
    return label ? label->GetRawText() : CDuiString();
}

void CMacroActionControlUI::SetUpDown(bool pressed) {
    if (CControlUI* icon = Icon()) {
        // The tag is set first because ApplyIconImage picks the image from it.
        icon->SetTag(pressed ? 1 : 0);
        ApplyIconImage();
    }
}

bool CMacroActionControlUI::IsDown() {
    CControlUI* icon = Icon();
    return icon && icon->GetTag() == 1;
}

void CMacroActionControlUI::SetDistanceText(const CDuiString& text) {
    if (CLabelUI* label = FindKeptDescendant(*this, m_pDistanceText, L"macro_action_distance_text")) label->SetText(text);
}

CDuiString CMacroActionControlUI::GetDistanceText() {
    CLabelUI* label = FindKeptDescendant(*this, m_pDistanceText, L"macro_action_distance_text");
    return label ? label->GetRawText() : CDuiString();
}

void CMacroActionControlUI::SetDelay(int milliseconds) {
    if (CLabelUI* label = DelayText()) label->SetText(FormatShownDelay(milliseconds));
}

// Returns the shown text, such as "25ms", which a save reads back as 25.
CDuiString CMacroActionControlUI::GetDelay() {
    CLabelUI* label = DelayText();
    return label ? label->GetRawText() : CDuiString();
}

void CMacroActionControlUI::ApplyIconImage() {
    CControlUI* icon = Icon();
    if (!icon) return;
    const bool down = icon->GetTag() == 1;
    if (m_bSelectedLook) icon->SetBkImage(down ? MACRO_ACTION_DOWN_SELECT : MACRO_ACTION_UP_SELECT);
    else icon->SetBkImage(down ? MACRO_ACTION_DOWN_NORMAL : MACRO_ACTION_UP_NORMAL);
}

void CMacroActionControlUI::SetSelected(bool selected) {
    // Stored before ApplyIconImage runs, which reads it. This is the look alone: the user-select
    // data that marks the chosen row is not changed, so hovering can use the same call.
    m_bSelectedLook = selected;
    const DWORD color = selected ? MACRO_ACTION_TEXT_SELECTED : MACRO_ACTION_TEXT_NORMAL;
    if (CLabelUI* label = KeyText()) label->SetTextColor(color);
    if (CLabelUI* label = DelayText()) label->SetTextColor(color);
    if (CLabelUI* label = FindKeptDescendant(*this, m_pDistanceText, L"macro_action_distance_text")) {
        label->SetTextColor(color);
    }
    ApplyIconImage();
}

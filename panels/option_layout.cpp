/*
 * Makes a layout row behave like an option button. Selected is where the selection changes: it
 * keeps m_bSelected and the UISTATE_SELECTED bit in step, and activation and the "selected"
 * attribute go through it. The list of a group's members lives in the paint manager under the
 * group name, so a change of name, a new manager and destruction each have to update it. Mouse
 * events change only the state bits, from which the paint methods choose their images.
 */
#include "panels/option_layout.h"

#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using namespace tolv::ui;

namespace {

constexpr wchar_t kClassName[] = L"CHorizontalLayoutOptionUI";

// Another member of an option group, an option button or an option layout, deselected.
void Deselect(CControlUI* member) {
    // A group can mix both classes, so each is tried in turn. For a layout in a group the notify
    // argument has no effect, because Selected sends nothing when a grouped row is cleared.
    if (auto* layout = dynamic_cast<CHorizontalLayoutOptionUI*>(member)) layout->Selected(false, true);
    else if (auto* option = dynamic_cast<COptionUI*>(member)) option->Selected(false, true);
}

}  // namespace

CHorizontalLayoutOptionUI::~CHorizontalLayoutOptionUI() {
    // The manager also forgets a control it reaps; this covers one deleted while attached.
    if (m_pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
}

CDuiString CHorizontalLayoutOptionUI::GetClass() const { return kClassName; }

// The pointer returned for the own class name must be cast back to this class; other names are
// left to the base class.
void* CHorizontalLayoutOptionUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == kClassName) return this;
    return CHorizontalLayoutUI::GetInterface(pstrName);
}

void CHorizontalLayoutOptionUI::SetManager(CPaintManagerUI* pManager, CControlUI* pParent, bool bInit) {
    CHorizontalLayoutUI::SetManager(pManager, pParent, bInit);
    // A group given by the layout file, before the row had a manager, is entered when the row
    // joins one: rows built from one file then select one at a time.
    if (pManager && !m_sGroupName.empty()) pManager->AddOptionGroup(m_sGroupName, this);
}

bool CHorizontalLayoutOptionUI::Activate() {
    // A second click on the selected row of a group ends at the first line of Selected, so it
    // sends no second notification. Without a group the test holds only for an unselected row, and
    // the else branch clears a selected one.
    if (!m_sGroupName.empty() || !m_bSelected) Selected(true, true);
    else Selected(false, true);
    return true;
}

void CHorizontalLayoutOptionUI::SetEnabled(bool enable) {
    CHorizontalLayoutUI::SetEnabled(enable);
    // The whole state is assigned, which drops the hot and pushed bits too. DoEvent ignores a
    // mouse leave while the row is disabled, so a hot bit left here would still be set when the
    // row is enabled again.
    if (!IsEnabled()) m_uButtonState = m_bSelected ? UISTATE_SELECTED : 0;
}

void CHorizontalLayoutOptionUI::Selected(bool selected, bool notify) {
    // An unchanged state ends here, with no notification and no repaint.
    if (m_bSelected == selected) return;
    m_bSelected = selected;
    if (selected) m_uButtonState |= UISTATE_SELECTED;
    else m_uButtonState &= ~UISTATE_SELECTED;
    // Before the row has a manager only the flags change; no group is searched and nothing is
    // sent. Outside a group both directions notify, inside one only becoming selected does.
    if (m_pManager) {
        if (m_sGroupName.empty()) {
            if (notify) Notify(L"selectchanged");
        } else if (m_bSelected) {
            if (const auto* group = m_pManager->GetOptionGroup(m_sGroupName)) {
                // A copy: a handler of a deselection may change the group.
                const std::vector<CControlUI*> members = *group;
                for (CControlUI* member : members) {
                    if (member != this) Deselect(member);
                }
            }
            if (notify) Notify(L"selectchanged");
        }
    }
    Invalidate();
}

void CHorizontalLayoutOptionUI::SetGroup(const CDuiString& group) {
    if (group == m_sGroupName) return;
    // Has to come before the assignment, since the manager finds the entry under the old name.
    // Without a manager only the name is stored, and SetManager enters the row later.
    if (m_pManager && !m_sGroupName.empty()) m_pManager->RemoveOptionGroup(m_sGroupName, this);
    m_sGroupName = group;
    if (m_pManager && !m_sGroupName.empty()) m_pManager->AddOptionGroup(m_sGroupName, this);
    Selected(m_bSelected, true);
}

void CHorizontalLayoutOptionUI::DoEvent(TEventUI& event) {
    // TrackPress gets each event first, and true from it ends the handling. The base class sees
    // neither what it took nor mouse enter and leave, which return from the switch.
    if (TrackPress(m_uButtonState, event)) return;
    switch (event.Type) {
    case UIEVENT_MOUSEENTER:
        if (IsEnabled()) {
            m_uButtonState |= UISTATE_HOT;
            Invalidate();
        }
        return;
    case UIEVENT_MOUSELEAVE:
        if (IsEnabled()) {
            m_uButtonState &= ~UISTATE_HOT;
            Invalidate();
        }
        return;
    default:
        break;
    }
    CHorizontalLayoutUI::DoEvent(event);
}

void CHorizontalLayoutOptionUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    const auto is = [&](const wchar_t* n) { return EqualsNoCase(pstrName, n); };
    // Stores an image attribute and repaints, so a change at run time shows at once.
    const auto image = [&](CDuiString& member) {
        member = pstrValue;
        Invalidate();
    };
    if (is(L"group")) SetGroup(pstrValue);
    else if (is(L"selected")) Selected(EqualsNoCase(pstrValue, L"true"), true);
    else if (is(L"selectedimage")) image(m_sSelectedImage);
    else if (is(L"selectedhotimage")) image(m_sSelectedHotImage);
    else if (is(L"selectedpushedimage")) image(m_sSelectedPushedImage);
    else if (is(L"selectedforeimage")) image(m_sSelectedForeImage);
    else if (is(L"selecteddisableimage")) image(m_sSelectedDisabledImage);
    else if (is(L"selectedbkcolor")) {
        DWORD color = 0;
        // Parsed into a local first, so text that ParseColor rejects leaves the former colour in
        // place.
        if (ParseColor(pstrValue, color)) m_dwSelectedBkColor = color;
    } else CHorizontalLayoutUI::SetAttribute(pstrName, pstrValue);
}

void CHorizontalLayoutOptionUI::PaintBkColor(IRenderEngine& render) {
    if (m_bSelected) {
        // A selected row without its own colour shows what lies behind it.
        if (m_dwSelectedBkColor != 0) render.DrawColor(m_rcItem, m_dwSelectedBkColor);
        return;
    }
    // A colour of 0 means none is set; a disabled row without one is painted by the base class
    // like an enabled row.
    if (!IsEnabled() && GetDisabledBkColor() != 0) {
        render.DrawColor(m_rcItem, GetDisabledBkColor());
        return;
    }
    CHorizontalLayoutUI::PaintBkColor(render);
}

void CHorizontalLayoutOptionUI::PaintStatusImage(IRenderEngine& render) {
    if (m_bSelected) {
        // The disabled bit is worked out at paint time from IsEnabled, so it is right even if the
        // enabled state changed by another path.
        if (IsEnabled()) m_uButtonState &= ~UISTATE_DISABLED;
        else m_uButtonState |= UISTATE_DISABLED;
        if ((m_uButtonState & UISTATE_DISABLED) && !m_sSelectedDisabledImage.empty() &&
            DrawImage(render, m_sSelectedDisabledImage)) {
            return;
        }
    }
    // Pushed goes before hot, but a row that is both and has no pushed image still gets the hot
    // one. If an image was chosen and DrawImage returned false, control falls through to the plain
    // selected image below.
    if ((m_uButtonState & UISTATE_PUSHED) && !m_sSelectedPushedImage.empty()) {
        if (DrawImage(render, m_sSelectedPushedImage)) return;
    } else if ((m_uButtonState & UISTATE_HOT) && !m_sSelectedHotImage.empty()) {
        if (DrawImage(render, m_sSelectedHotImage)) return;
    }
    if (m_bSelected && !m_sSelectedImage.empty()) DrawImage(render, m_sSelectedImage);
}

void CHorizontalLayoutOptionUI::PaintForeImage(IRenderEngine& render) {
    // The selected image replaces the base class's foreground. When it is not set or DrawImage
    // returns false, the ordinary one is painted instead.
    if (m_bSelected && !m_sSelectedForeImage.empty() && DrawImage(render, m_sSelectedForeImage)) return;
    CHorizontalLayoutUI::PaintForeImage(render);
}

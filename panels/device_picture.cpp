/*
 * Draws key buttons with a light and two marker images over the usual button look, and lets a drag
 * across their panel mark the buttons it meets. The button's setters store state that its painting
 * reads. The panel turns press, move and release into one rectangle, sets the flag of its key
 * buttons from it and then sends "click_select_end", so a listener finds the flags ready.
 */
#include "panels/device_picture.h"

#include <algorithm>
#include <string_view>

#include "platform/ui/paint_manager.h"
#include "platform/ui/ui_string.h"

using namespace tolv::ui;

namespace {

// Class names of the picture; the panel compares the buttons' class exactly.
constexpr std::wstring_view kKeyButtonClass = L"DeviceKeyButton";
constexpr std::wstring_view kSelectPanelClass = L"SelectPanel";

}  // namespace

// ---- key button ----

CDuiString CDeviceKeyButtonUI::GetClass() const { return CDuiString(kKeyButtonClass); }

void* CDeviceKeyButtonUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == kKeyButtonClass) return this;
    return CButtonUI::GetInterface(pstrName);
}

void CDeviceKeyButtonUI::SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) {
    // The three image names match in any case and stop here; other attributes go to the base
    // button.
    CDuiString* image = nullptr;
    if (EqualsNoCase(pstrName, L"lightimage")) image = &m_sLightImage;
    else if (EqualsNoCase(pstrName, L"keysetimage")) image = &m_sKeySetImage;
    else if (EqualsNoCase(pstrName, L"keyunsetimage")) image = &m_sKeyUnsetImage;
    if (!image) {
        CButtonUI::SetAttribute(pstrName, pstrValue);
        return;
    }
    *image = pstrValue;
    Invalidate();
}

// Stores the values without asking for a repaint, so the new light shows at the next one.
void CDeviceKeyButtonUI::SetLightColor(uint32_t color, int32_t brightness, int32_t show) {
    m_dwLightColor = color;
    m_nLightBrightness = brightness;
    m_bLightShown = show != 0;
}

void CDeviceKeyButtonUI::SetKeySetImageHidden(int32_t hidden) {
    if (hidden == m_nKeySetHidden) return;
    m_nKeySetHidden = hidden;
    Invalidate();
}

void CDeviceKeyButtonUI::SetKeyUnsetImageHidden(int32_t hidden) {
    if (hidden == m_nKeyUnsetHidden) return;
    m_nKeyUnsetHidden = hidden;
    Invalidate();
}

void CDeviceKeyButtonUI::SetKeySelected(int32_t selected) {
    if (selected == m_nKeySelected) return;
    m_nKeySelected = selected;
    Invalidate();
}

bool CDeviceKeyButtonUI::DoPaint(IRenderEngine& render, const RECT& rcPaint) {
    // PaintStatusImage is given no paint rectangle, so it is kept in a member during the base
    // call. It goes back to kNoClip afterwards, or a later use could clip to a stale rectangle.
    m_rcPaint = rcPaint;
    const bool painted = CButtonUI::DoPaint(render, rcPaint);
    m_rcPaint = kNoClip;
    return painted;
}

void CDeviceKeyButtonUI::PaintStatusImage(IRenderEngine& render) {
    CButtonUI::PaintStatusImage(render);
    if (m_bLightShown) DrawLight(render);
    // The key-set marker lies above the key-unset marker.
    if (m_nKeyUnsetHidden == 0) DrawImage(render, m_sKeyUnsetImage);
    if (m_nKeySetHidden == 0) DrawImage(render, m_sKeySetImage);
}

void CDeviceKeyButtonUI::DrawLight(IRenderEngine& render) {
    if (!m_pManager || m_sLightImage.empty()) return;
    TDrawInfo info = m_pManager->GetDrawInfo(m_sLightImage);
    RECT clip;
    if (info.sImageName.empty() || !IntersectRect(clip, m_rcItem, m_rcPaint)) return;
    // The image is fitted to the whole button while clip limits what is redrawn, so a partial
    // repaint does not squeeze it.
    info.rcDest = m_rcItem;
    render.DrawImage(m_rcItem, clip, info, {m_dwLightColor, m_nLightBrightness, m_bLightShown});
}

void CDeviceKeyButtonUI::DoEvent(TEventUI& event) {
    if (event.Type != UIEVENT_DBLCLICK) {
        CButtonUI::DoEvent(event);
        return;
    }
    // Double-clicks do not reach the base class, not even the ones dropped here.
    if (!IsEnabled() || !m_rcItem.Contains(event.ptMouse)) return;
    // Pushed and captured as by a press, so the button-up that follows sends "click".
    m_uButtonState |= UISTATE_PUSHED | UISTATE_CAPTURED;
    Notify(L"dbclick", 0, 0);
    Invalidate();
}

// ---- selection panel ----

CDuiString CSelectPanelUI::GetClass() const { return CDuiString(kSelectPanelClass); }

void* CSelectPanelUI::GetInterface(const wchar_t* pstrName) {
    if (std::wstring_view(pstrName) == kSelectPanelClass) return this;
    return CVerticalLayoutUI::GetInterface(pstrName);
}

void CSelectPanelUI::DoEvent(TEventUI& event) {
    CVerticalLayoutUI::DoEvent(event);
    switch (event.Type) {
    case UIEVENT_BUTTONDOWN:
        if (IsEnabled()) {
            m_nPressed = 1;
            m_ptStart = event.ptMouse;
        }
        break;
    case UIEVENT_MOUSEMOVE:
        // A press alone starts no selection; the first move after it does. A plain click therefore
        // ends without new flags or a notification.
        if (m_nPressed) m_bSelecting = true;
        if (m_bSelecting) {
            m_ptCurrent = event.ptMouse;
            // The corners are sorted so that a drag may go in any direction: from (50, 40) to (10,
            // 90) gives left 10, top 40, right 50 and bottom 90.
            m_rcSelection = {std::min(m_ptStart.x, m_ptCurrent.x), std::min(m_ptStart.y, m_ptCurrent.y),
                             std::max(m_ptStart.x, m_ptCurrent.x), std::max(m_ptStart.y, m_ptCurrent.y)};
            NeedUpdate();
        }
        break;
    case UIEVENT_BUTTONUP:
        m_nPressed = 0;
        if (!m_bSelecting) break;
        m_bSelecting = false;
        m_ptStart = m_ptCurrent;
        FlagKeyButtons();
        NeedUpdate();
        Notify(L"click_select_end", 0, 0);
        break;
    default:
        break;
    }
}

void CSelectPanelUI::SetVisible(bool visible) {
    CVerticalLayoutUI::SetVisible(visible);
    DropDragIfHidden();
}

void CSelectPanelUI::SetInternVisible(bool visible) {
    CVerticalLayoutUI::SetInternVisible(visible);
    DropDragIfHidden();
}

// A panel hidden in mid-drag may not get the release, so the drag is dropped without flagging or
// notifying. Otherwise the next move after it is shown again would continue it.
void CSelectPanelUI::DropDragIfHidden() {
    if (IsVisible()) return;
    m_nPressed = 0;
    m_bSelecting = false;
    m_ptStart = m_ptCurrent;
}

void CSelectPanelUI::FlagKeyButtons() {
    // Looks at direct children, not deeper ones. Each drag writes 1 or 0 to the key buttons among
    // them, so it replaces the former marking instead of adding to it.
    for (CControlUI* child : m_items) {
        // Exact class: a look-alike class or one differing only in case is never flagged.
        if (child->GetClass() != kKeyButtonClass) continue;
        auto* button = dynamic_cast<CDeviceKeyButtonUI*>(child);
        if (!button) continue;
        RECT overlap;
        button->SetInSelectionRect(IntersectRect(overlap, m_rcSelection, button->GetPos()) ? 1 : 0);
    }
}

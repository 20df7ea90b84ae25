#pragma once
// The device picture of a device page: one key button over every key or LED, inside the
// selection panel across which a drag spans a rubber band that flags the buttons it touches.
#include <cstdint>

#include "platform/ui/container.h"
#include "platform/ui/controls.h"

// A button over one key or LED. Besides the button images it draws the LED's colour as a
// tinted glow and two marker overlays that the pages switch on and off.
class CDeviceKeyButtonUI : public tolv::ui::CButtonUI {
public:
    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    // "lightimage", "keysetimage", "keyunsetimage"; the rest goes to the button.
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;

    // Colour word as the light engine packs it (red | blue << 8 | green << 16), handed
    // unchanged to the tinted drawing of the light image. No repaint: the page repaints
    // the picture after each light frame.
    void SetLightColor(uint32_t color, int32_t brightness, int32_t show);
    uint32_t GetLightColor() const { return m_dwLightColor; }
    int32_t GetLightBrightness() const { return m_nLightBrightness; }
    bool IsLightShown() const { return m_bLightShown; }

    // Each repaints only when the flag changes.
    void SetKeySetImageHidden(int32_t hidden);
    int32_t IsKeySetImageHidden() const { return m_nKeySetHidden; }
    void SetKeyUnsetImageHidden(int32_t hidden);
    int32_t IsKeyUnsetImageHidden() const { return m_nKeyUnsetHidden; }
    // Not drawn; the pages read it back to find the key being edited.
    void SetKeySelected(int32_t selected);
    int32_t IsKeySelected() const { return m_nKeySelected; }

    // The key's name and what it does, for the page's tooltip and key-info list; not drawn.
    void SetUserToolTipTitle(const tolv::ui::CDuiString& title) { m_sUserToolTipTitle = title; }
    const tolv::ui::CDuiString& GetUserToolTipTitle() const { return m_sUserToolTipTitle; }
    void SetUserToolTipText(const tolv::ui::CDuiString& text) { m_sUserToolTipText = text; }
    const tolv::ui::CDuiString& GetUserToolTipText() const { return m_sUserToolTipText; }

    // Set by the selection panel when a drag ends; read by the main window.
    void SetInSelectionRect(int32_t inside) { m_nInSelection = inside; }
    int32_t IsInSelectionRect() const { return m_nInSelection; }

    const tolv::ui::CDuiString& GetLightImage() const { return m_sLightImage; }
    const tolv::ui::CDuiString& GetKeySetImage() const { return m_sKeySetImage; }
    const tolv::ui::CDuiString& GetKeyUnsetImage() const { return m_sKeyUnsetImage; }

    bool DoPaint(tolv::ui::IRenderEngine& render, const tolv::ui::RECT& rcPaint) override;
    void PaintStatusImage(tolv::ui::IRenderEngine& render) override;
    void DoEvent(tolv::ui::TEventUI& event) override;

private:
    void DrawLight(tolv::ui::IRenderEngine& render);

    tolv::ui::CDuiString m_sLightImage;
    tolv::ui::CDuiString m_sKeySetImage;
    tolv::ui::CDuiString m_sKeyUnsetImage;
    tolv::ui::CDuiString m_sUserToolTipTitle;
    tolv::ui::CDuiString m_sUserToolTipText;
    int32_t m_nKeySetHidden = 1;
    int32_t m_nKeyUnsetHidden = 1;
    int32_t m_nKeySelected = 0;
    bool m_bLightShown = false;
    uint32_t m_dwLightColor = 255;
    int32_t m_nLightBrightness = 200;
    int32_t m_nInSelection = 0;
    // The part of the window being painted while DoPaint runs; the glow is clipped to it.
    tolv::ui::RECT m_rcPaint = kNoClip;
    static constexpr tolv::ui::RECT kNoClip{-tolv::ui::kMaxSkinDimension * 4, -tolv::ui::kMaxSkinDimension * 4,
                                            tolv::ui::kMaxSkinDimension * 4, tolv::ui::kMaxSkinDimension * 4};
};

// The container of a device picture. A press on the panel followed by a move starts a drag;
// on release every direct key-button child is flagged by whether the rectangle touches it,
// and "click_select_end" goes to the notifiers. The panel draws no frame for the rectangle.
class CSelectPanelUI : public tolv::ui::CVerticalLayoutUI {
public:
    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    void DoEvent(tolv::ui::TEventUI& event) override;
    // A panel that becomes hidden loses the capture with no button-up to follow: the press
    // and the drag under way are dropped, so nothing of them reaches a later click.
    void SetVisible(bool visible = true) override;
    void SetInternVisible(bool visible = true) override;

    bool IsSelecting() const { return m_bSelecting; }
    // The last rectangle spanned, normalised; kept after the drag.
    const tolv::ui::RECT& GetSelectionRect() const { return m_rcSelection; }

private:
    void FlagKeyButtons();
    void DropDragIfHidden();

    tolv::ui::POINT m_ptStart;
    tolv::ui::POINT m_ptCurrent;
    bool m_bSelecting = false;
    int32_t m_nPressed = 0;
    tolv::ui::RECT m_rcSelection;
};

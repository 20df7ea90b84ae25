#pragma once
// The image buttons that skins place on the pages: a button drawing a picture (its hand image,
// which may lie outside the skin), a button showing part of a larger picture through a window
// the user drags, and the macro-recording button with its optional pulse.
#include <cstdint>

#include "platform/ui/controls.h"

// What the two hand-image buttons share: the rectangle being painted, the drawing of a
// description, and the pointer entering and leaving: while enabled the hot state follows it
// and "msenter" / "msleave" go out with wParam and lParam 0.
class CHandImageButtonBase : public tolv::ui::CButtonUI {
public:
    bool DoPaint(tolv::ui::IRenderEngine& render, const tolv::ui::RECT& rcPaint) override;
    void DoEvent(tolv::ui::TEventUI& event) override;

protected:
    // The rectangle being painted while DoPaint runs, else the control's.
    tolv::ui::RECT PaintRect() const { return m_bInPaint ? m_rcPaint : m_rcItem; }
    // Draws a description at its "dest": as the kit parses it when it names a file of the
    // skin, else with outside as the parse (its destination kept).
    void DrawDescription(tolv::ui::IRenderEngine& render, const tolv::ui::TDrawInfo& kit,
                         const tolv::ui::TDrawInfo& outside);

private:
    tolv::ui::RECT m_rcPaint;
    bool m_bInPaint = false;
};

// Draws its hand image over the button's status images; press, release and "click" are the
// kit's button's.
class CHandImgButtonUI : public CHandImageButtonBase {
public:
    static tolv::ui::CControlUI* CreateInstance() { return new CHandImgButtonUI; }
    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    // "handimage" (repaints), "deletenormalimage", "deletehotimage"; the rest goes to the button.
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    const tolv::ui::CDuiString& GetHandImage() const { return m_sHandImage; }
    const tolv::ui::CDuiString& GetDeleteNormalImage() const { return m_sDeleteNormalImage; }
    const tolv::ui::CDuiString& GetDeleteHotImage() const { return m_sDeleteHotImage; }

    void PaintStatusImage(tolv::ui::IRenderEngine& render) override;

private:
    tolv::ui::CDuiString m_sHandImage;
    tolv::ui::CDuiString m_sDeleteNormalImage;
    tolv::ui::CDuiString m_sDeleteHotImage;
};

// Shows the part of its picture under a window of the button's size; dragging the pointer
// pulls the picture along, the window staying inside the picture.
class CHandImgSelectButtonUI : public CHandImageButtonBase {
public:
    static tolv::ui::CControlUI* CreateInstance() { return new CHandImgSelectButtonUI; }
    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    // "handimage" (SetHandImage), "cursor" with one of the system cursor names; the rest goes
    // to the button.
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    // Stores the picture, places the window at its top-left and repaints.
    void SetHandImage(const tolv::ui::CDuiString& name);
    // Loads the picture and puts the window at (0, 0) with the button's size; a picture that
    // cannot be loaded changes nothing.
    void UpdateImageWindow();
    // The button's size known only after the picture was set (as when a layout file sets it):
    // a change of size places the window again.
    void SetPos(tolv::ui::RECT rc, bool bNeedInvalidate = true) override;

    const tolv::ui::CDuiString& GetHandImage() const { return m_sHandImage; }
    const tolv::ui::CDuiString& GetDrawnImage() const { return m_sDrawnImage; }
    const tolv::ui::RECT& GetSourceWindow() const { return m_rcSource; }
    tolv::ui::SIZE GetPictureSize() const { return {m_nPictureWidth, m_nPictureHeight}; }
    bool IsDragging() const { return m_bDragging; }
    tolv::ui::POINT GetLastPoint() const { return m_ptLast; }

    void PaintStatusImage(tolv::ui::IRenderEngine& render) override;
    void DoEvent(tolv::ui::TEventUI& event) override;

private:
    void DragTo(tolv::ui::POINT pt);
    void DescribeWindow();

    tolv::ui::CDuiString m_sHandImage;
    tolv::ui::CDuiString m_sDrawnImage;
    tolv::ui::RECT m_rcSource;
    int32_t m_nPictureHeight = 0;
    int32_t m_nPictureWidth = 0;
    bool m_bDragging = false;
    tolv::ui::POINT m_ptLast;
};

// The record button of the macro page: a plain button; while pulsing, its record image fades
// out and in (timer 100, every 50 ms).
class CRedioMacroButtonUI : public tolv::ui::CButtonUI {
public:
    static tolv::ui::CControlUI* CreateInstance() { return new CRedioMacroButtonUI; }
    static constexpr tolv::ui::UINT kPulseTimer = 100;
    static constexpr tolv::ui::UINT kPulseMs = 50;

    tolv::ui::CDuiString GetClass() const override;
    void* GetInterface(const wchar_t* pstrName) override;
    // "redioimage"; the rest goes to the button.
    void SetAttribute(const wchar_t* pstrName, const wchar_t* pstrValue) override;
    const tolv::ui::CDuiString& GetRecordImage() const { return m_sRecordImage; }
    int32_t GetFadeLevel() const { return m_nFade; }
    bool IsPulsing() const { return m_bPulsing; }
    // Starts the pulse (its first step 50 ms later) or lets it stop at its next step.
    void SetPulsing(bool pulsing);
    void DoEvent(tolv::ui::TEventUI& event) override;

private:
    void PulseStep();

    int32_t m_nFade = 255;
    bool m_bRising = false;
    tolv::ui::CDuiString m_sRecordImage;
    bool m_bPulsing = false;
};

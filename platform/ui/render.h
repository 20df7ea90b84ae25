#pragma once
// The render engine: the one interface through which controls paint. It is kept small and
// stable so that an engine that really draws (cairo, PNG snapshots, a window on screen)
// can stand behind it without any control changing.
//
//   DrawColor  fill a rectangle with an ARGB colour (alpha 0 draws nothing)
//   DrawRect   a frame of the given line width inside a rectangle
//   DrawText   text in a rectangle with a font of the paint manager's table and
//              DT_* style bits
//   DrawImage  an image described by a parsed description (TDrawInfo), into the control's
//              rectangle clipped by the paint rectangle; the tint (colour, level, flag) is
//              the extended form used by controls that colour their images (a key's glow):
//              when the flag is set the engine fills the image's shape with the colour, its
//              opacity scaled by the level (see TImageTint)
//   DrawRoundRect, FillRoundRect  a frame or a fill with rounded corners (round = the corner
//              ellipse's width and height)
//   DrawGradient  a linear blend from one colour to another, across or down
//   FillEllipse, DrawEllipse, FillPie, DrawArc  the shapes GDI+ gives: the ellipse inscribed
//              in the rectangle; angles in degrees, clockwise from the positive x axis (90 is
//              the bottom); antiAlias false gives the hard pixel edges of GDI+'s default mode
//   MeasureText  the size a text takes with DrawText's font and style, width the limit for
//              word breaking (for a caret after the text)
//   PushClip, PopClip  limit every drawing to a rectangle (intersected with the clip already
//              in force) until the matching pop; containers clip their children this way
//   GetClipRect  the rectangle drawing is limited to now (the whole target when unclipped),
//              so a caller can skip what would be clipped away
//
// Coordinates are the window's client pixels, already scaled for its DPI. An engine never
// fails a caller: an image that cannot be found or read draws nothing and answers false.
#include <string>
#include <vector>

#include "platform/ui/ui_types.h"

namespace tolv::ui {

// Text style bits (Windows DT_* values).
inline constexpr UINT DT_LEFT = 0x0000;
inline constexpr UINT DT_TOP = 0x0000;
inline constexpr UINT DT_CENTER = 0x0001;
inline constexpr UINT DT_RIGHT = 0x0002;
inline constexpr UINT DT_VCENTER = 0x0004;
inline constexpr UINT DT_BOTTOM = 0x0008;
inline constexpr UINT DT_WORDBREAK = 0x0010;
inline constexpr UINT DT_SINGLELINE = 0x0020;
inline constexpr UINT DT_END_ELLIPSIS = 0x8000;

// An image description parsed: either a bare name or items key='value' separated by blanks.
struct TDrawInfo {
    CDuiString sDrawString;  // the description as given
    CDuiString sImageName;   // "file" or "res"
    CDuiString sResType;
    CDuiString sFilePath;    // the file the name stands for (resource path + name, or the name
                             // itself when it is absolute); filled by the paint manager
    RECT rcDest;             // relative to the control's top-left; all zero = the whole control
    RECT rcSource;           // all zero = the whole image
    RECT rcCorner;
    DWORD dwMask = 0;
    bool bHasMask = false;
    int uFade = 255;
    bool bHole = false;
    bool bTiledX = false;
    bool bTiledY = false;
    bool bHSL = false;
};
// Pure parser of a description; unknown keys and malformed values are ignored.
TDrawInfo ParseDrawInfo(const CDuiString& description);

struct TFontInfo {
    CDuiString sFontName;
    int iSize = 12;  // pixels, scaled for the paint manager's DPI
    bool bBold = false;
    bool bUnderline = false;
    bool bItalic = false;
};

// The extended image drawing's tint: colour, level and flag. The colour word has red in the
// low byte, blue in the next and green in the third (the light engine's packing of an LED);
// the level 0-255 is the brightness: 255 gives the colour at the image's own opacity, 0
// nothing. Without the flag the image is drawn as it is.
struct TImageTint {
    DWORD dwColor = 0;
    int iLevel = 0;
    bool bFlag = false;
    bool operator==(const TImageTint&) const = default;
};

class IRenderEngine {
public:
    virtual ~IRenderEngine() = default;
    virtual void DrawColor(const RECT& rc, DWORD argb) = 0;
    virtual void DrawRect(const RECT& rc, int lineSize, DWORD argb) = 0;
    virtual void DrawText(const RECT& rc, const CDuiString& text, DWORD argb, const TFontInfo& font, UINT style) = 0;
    virtual bool DrawImage(const RECT& rcItem, const RECT& rcPaint, const TDrawInfo& image, const TImageTint& tint) = 0;
    virtual void DrawRoundRect(const RECT& rc, int lineSize, SIZE round, DWORD argb) = 0;
    virtual void FillRoundRect(const RECT& rc, SIZE round, DWORD argb) = 0;
    virtual void DrawGradient(const RECT& rc, DWORD argbFrom, DWORD argbTo, bool vertical) = 0;
    virtual void FillEllipse(const RECT& rc, DWORD argb, bool antiAlias) = 0;
    virtual void DrawEllipse(const RECT& rc, int lineSize, DWORD argb, bool antiAlias) = 0;
    virtual void FillPie(const RECT& rc, float startAngle, float sweepAngle, DWORD argb, bool antiAlias) = 0;
    virtual void DrawArc(const RECT& rc, float startAngle, float sweepAngle, int lineSize, DWORD argb,
                         bool antiAlias) = 0;
    virtual SIZE MeasureText(const CDuiString& text, const TFontInfo& font, UINT style, int width) = 0;
    virtual void PushClip(const RECT& rc) = 0;
    // A pop without its push does nothing.
    virtual void PopClip() = 0;
    virtual RECT GetClipRect() const = 0;
};

// Pushes a clip for the lifetime of the guard.
class CClipGuard {
public:
    CClipGuard(IRenderEngine& render, const RECT& rc) : m_render(render) { m_render.PushClip(rc); }
    ~CClipGuard() { m_render.PopClip(); }
    CClipGuard(const CClipGuard&) = delete;
    CClipGuard& operator=(const CClipGuard&) = delete;

private:
    IRenderEngine& m_render;
};

// Remembers every call, in order, so painting code can be tested without drawing.
class CRecordingRenderEngine final : public IRenderEngine {
public:
    // The clip of an unclipped recording: as large as coordinates go.
    static constexpr RECT kNoClip = {-(1 << 30), -(1 << 30), 1 << 30, 1 << 30};
    enum class Kind { Color, Rect, Text, Image, RoundRect, FillRoundRect, Gradient, FillEllipse, Ellipse, Pie, Arc };
    struct Call {
        Kind kind = Kind::Color;
        RECT rc;
        RECT rcPaint;
        DWORD color = 0;
        int lineSize = 0;
        CDuiString text;   // text drawn, or the image description
        TFontInfo font;
        UINT style = 0;
        TDrawInfo image;
        TImageTint tint;
        SIZE round;           // rounded rectangles
        DWORD color2 = 0;     // the gradient's second colour
        bool vertical = false;
        float startAngle = 0;  // pies and arcs
        float sweepAngle = 0;
        bool antiAlias = false;
        RECT rcClip = kNoClip;  // the clip in force when the call was made
    };

    void DrawColor(const RECT& rc, DWORD argb) override;
    void DrawRect(const RECT& rc, int lineSize, DWORD argb) override;
    void DrawText(const RECT& rc, const CDuiString& text, DWORD argb, const TFontInfo& font, UINT style) override;
    bool DrawImage(const RECT& rcItem, const RECT& rcPaint, const TDrawInfo& image, const TImageTint& tint) override;
    void DrawRoundRect(const RECT& rc, int lineSize, SIZE round, DWORD argb) override;
    void FillRoundRect(const RECT& rc, SIZE round, DWORD argb) override;
    void DrawGradient(const RECT& rc, DWORD argbFrom, DWORD argbTo, bool vertical) override;
    void FillEllipse(const RECT& rc, DWORD argb, bool antiAlias) override;
    void DrawEllipse(const RECT& rc, int lineSize, DWORD argb, bool antiAlias) override;
    void FillPie(const RECT& rc, float startAngle, float sweepAngle, DWORD argb, bool antiAlias) override;
    void DrawArc(const RECT& rc, float startAngle, float sweepAngle, int lineSize, DWORD argb, bool antiAlias) override;
    // Not recorded: a fixed estimate (half the font size per character, one line high).
    SIZE MeasureText(const CDuiString& text, const TFontInfo& font, UINT style, int width) override;
    // Not recorded as calls: each call carries the clip in force.
    void PushClip(const RECT& rc) override;
    void PopClip() override;
    RECT GetClipRect() const override;

    const std::vector<Call>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }

private:
    void Record(Call c);
    std::vector<Call> calls_;
    std::vector<RECT> clips_;
};

}  // namespace tolv::ui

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
//              the engine blends the colour over the image at the level when the flag is set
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

// The extended image drawing's tint: colour, level and flag, passed through unchanged.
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
};

// Remembers every call, in order, so painting code can be tested without drawing.
class CRecordingRenderEngine final : public IRenderEngine {
public:
    enum class Kind { Color, Rect, Text, Image };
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
    };

    void DrawColor(const RECT& rc, DWORD argb) override;
    void DrawRect(const RECT& rc, int lineSize, DWORD argb) override;
    void DrawText(const RECT& rc, const CDuiString& text, DWORD argb, const TFontInfo& font, UINT style) override;
    bool DrawImage(const RECT& rcItem, const RECT& rcPaint, const TDrawInfo& image, const TImageTint& tint) override;

    const std::vector<Call>& Calls() const { return calls_; }
    void Clear() { calls_.clear(); }

private:
    std::vector<Call> calls_;
};

}  // namespace tolv::ui

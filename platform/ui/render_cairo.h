#pragma once
// The render engine that really draws: cairo on an ARGB image of the window's size, text
// through Pango with the program's private fonts, images from the skin's PNG files. Nothing
// needs a display; the image can be written as a PNG. UI thread only.
//
// Images are outside input: a file that is missing, damaged, not a PNG or larger than
// kMaxImageSide on a side draws nothing.
#include <filesystem>
#include <memory>

#include "platform/ui/render.h"

namespace tolv::ui {

class CCairoRenderEngine final : public IRenderEngine {
public:
    static constexpr int kMaxImageSide = 4096;
    static constexpr int kMaxSurfaceSide = 16384;

    // A transparent image of the size (cut to 0..kMaxSurfaceSide).
    CCairoRenderEngine(int width, int height);
    ~CCairoRenderEngine() override;
    CCairoRenderEngine(const CCairoRenderEngine&) = delete;
    CCairoRenderEngine& operator=(const CCairoRenderEngine&) = delete;

    int Width() const;
    int Height() const;
    // A new transparent image when the size differs.
    void Resize(int width, int height);
    // Drawing is limited to rc until EndPaint; rc is first filled with the background
    // (ARGB, 0 = transparent). EndPaint also ends the clips pushed since.
    void BeginPaint(const RECT& rc, DWORD background);
    void EndPaint();
    // The image's pixels for a display to copy: premultiplied ARGB, 32 bits each, rows of
    // Stride() bytes; valid until the next Resize.
    const unsigned char* Pixels() const;
    int Stride() const;
    // The pixel as ARGB without premultiplication; 0 outside the image.
    DWORD PixelAt(int x, int y) const;
    bool WritePng(const std::filesystem::path& path) const;
    // Forgets the decoded images (a skin file changed on disk).
    void ClearImageCache();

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
    SIZE MeasureText(const CDuiString& text, const TFontInfo& font, UINT style, int width) override;
    void PushClip(const RECT& rc) override;
    void PopClip() override;
    RECT GetClipRect() const override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

}  // namespace tolv::ui

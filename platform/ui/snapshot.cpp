/*
 * Keeps an image in step with a window: it follows the client size, lays the window out, then
 * paints the invalid rectangle. Snapshot does this once on a temporary canvas and writes the PNG.
 */
#include "platform/ui/snapshot.h"

#include "platform/ui/paint_manager.h"
#include "platform/ui/window.h"

namespace tolv::ui {

CWindowCanvas::CWindowCanvas(CPaintManagerUI& pm, DWORD background)
    : m_pm(pm), m_background(background), m_engine(pm.GetClientSize().cx, pm.GetClientSize().cy) {}

void CWindowCanvas::PaintRect(const RECT& rc) {
    m_engine.BeginPaint(rc, m_background);
    m_pm.Paint(m_engine, rc);
    m_engine.EndPaint();
}

RECT CWindowCanvas::Update() {
    const SIZE size = m_pm.GetClientSize();
    if (size.cx != m_engine.Width() || size.cy != m_engine.Height()) {
        m_engine.Resize(size.cx, size.cy);
        // Resize leaves a new transparent image, so a partial repaint would leave the rest of the
        // window blank.
        m_pm.Invalidate();
    }
    // Layout runs before the rectangle is read, so that whatever it invalidates is painted in this
    // pass.
    m_pm.UpdateLayout();
    const RECT rc = m_pm.GetInvalidRect();
    if (rc.IsEmpty()) return {};
    PaintRect(rc);
    return rc;
}

void CWindowCanvas::PaintAll() {
    m_pm.Invalidate();
    Update();
}

bool Snapshot(CPaintManagerUI& pm, const std::filesystem::path& path, DWORD background) {
    const SIZE size = pm.GetClientSize();
    if (size.cx <= 0 || size.cy <= 0) return false;
    CWindowCanvas canvas(pm, background);
    canvas.PaintAll();
    return canvas.WritePng(path);
}

bool Snapshot(WindowImplBase& window, const std::filesystem::path& path, DWORD background) {
    return Snapshot(window.GetPaintManager(), path, background);
}

}  // namespace tolv::ui

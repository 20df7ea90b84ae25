#pragma once
// A window's picture without a display: CWindowCanvas keeps the window's image in a cairo
// engine and paints into it only what was invalidated since the last paint; Snapshot paints
// a whole window and writes it as a PNG. UI thread only.
#include <filesystem>

#include "platform/ui/render_cairo.h"

namespace tolv::ui {

class CPaintManagerUI;
class WindowImplBase;

class CWindowCanvas {
public:
    // background: what shows where no control paints (ARGB, 0 = transparent).
    explicit CWindowCanvas(CPaintManagerUI& pm, DWORD background = 0);

    // Lays the window out when needed and paints what is invalid; answers the rectangle
    // painted (empty when nothing was invalid). Follows the window's size.
    RECT Update();
    // Paints the whole window again.
    void PaintAll();
    CCairoRenderEngine& Engine() { return m_engine; }
    bool WritePng(const std::filesystem::path& path) const { return m_engine.WritePng(path); }

private:
    void PaintRect(const RECT& rc);
    CPaintManagerUI& m_pm;
    DWORD m_background;
    CCairoRenderEngine m_engine;
};

// Paints the window whole at its client size and writes the PNG; false when the window
// has no area or the file cannot be written.
bool Snapshot(CPaintManagerUI& pm, const std::filesystem::path& path, DWORD background = 0);
bool Snapshot(WindowImplBase& window, const std::filesystem::path& path, DWORD background = 0);

}  // namespace tolv::ui

#pragma once
// Image descriptions as the program's own controls read and draw them: the parser that hand
// images outside the skin go through, and the drawing of a parsed description into a
// destination of a control.
#include "platform/ui/control.h"
#include "platform/ui/render.h"

// Parses a description (then the modifier) item by item: key='value' items separated by single
// blanks, blanks allowed around "=". Parsing a text stops at the first item that does not
// follow that form; the image name starts as the whole description, so a bare name stays a
// name. Four-number values ("dest", "source", "corner") read each number from one character
// after the end of the previous one; numbers missing at the end of the value are 0.
tolv::ui::TDrawInfo ParseHandImageDescription(const tolv::ui::CDuiString& description,
                                              const tolv::ui::CDuiString& modify = tolv::ui::CDuiString());

// True when the name is a file of the skin: no ":" in it, and the file at the resource path
// followed by the name exists.
bool IsSkinImageFile(const tolv::ui::CDuiString& name);

// The destination of a description's "dest" (relative to the control's top-left, DPI-scaled)
// inside the control's rectangle: the whole rectangle when all four are 0, else right and
// bottom no further than the control's.
tolv::ui::RECT ImageDestination(const tolv::ui::CControlUI& control, const tolv::ui::RECT& dest);

// Draws the parsed image into dest: the image through the control's paint manager's cache (no
// image without one), a source of four zeros as the whole image and a source beyond the image
// cut to it. Nothing is drawn when dest meets neither the control nor the paint rectangle.
// False when there is no image to draw (no name, no paint manager, the file cannot be read).
bool DrawImageInto(tolv::ui::CControlUI& control, tolv::ui::IRenderEngine& render, tolv::ui::TDrawInfo info,
                   const tolv::ui::RECT& dest, const tolv::ui::RECT& rcPaint);

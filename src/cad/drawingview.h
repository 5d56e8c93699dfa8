#pragma once

#include "cad/windowhandle.h"

#include <optional>

class CadDocument;
class WindowSystem;

// The CAD window that shows the drawing, measured on the screen. The CAD's
// view centre lies at pixel (width / 2, height / 2) counted from (left, top),
// and its view height in drawing units spans `height` pixels.
struct DrawingView {
    WindowHandle window = 0;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

// The drawing view of the drawing window `docWindow`: the next sibling of the
// drawing window's first child, whose pixel height is its own less that of
// the first child (the strip above the view). Nothing when either window is
// missing or cannot be measured.
std::optional<DrawingView> measureDrawingView(WindowSystem& windows, WindowHandle docWindow);

// The drawing view of `doc`: by the rule above, or where the CAD says it
// lies within its drawing window.
std::optional<DrawingView> measureDrawingView(WindowSystem& windows, CadDocument& doc);

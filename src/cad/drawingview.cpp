/*
 * Finds where the drawing view lies on the screen. The overload taking a document asks the CAD for
 * the view's place first and falls back to the window-based overload when it gives none. A missing
 * window or rectangle yields nothing.
 */
#include "cad/drawingview.h"

#include "cad/cadautomation.h"
#include "cad/windowsystem.h"

std::optional<DrawingView> measureDrawingView(WindowSystem& windows, WindowHandle docWindow) {
    if (docWindow == 0)
        return std::nullopt;
    const WindowHandle first = windows.firstChild(docWindow);
    if (first == 0)
        return std::nullopt;
    const WindowHandle view = windows.nextSibling(first);
    if (view == 0)
        return std::nullopt;
    const std::optional<QRect> firstRect = windows.windowRect(first);
    const std::optional<QRect> viewRect = windows.windowRect(view);
    if (!firstRect || !viewRect)
        return std::nullopt;
    // With a view 800 pixels high and a first child of 30, the height is 770; left and top stay
    // the view's own.
    return DrawingView{view, viewRect->left(), viewRect->top(), viewRect->width(),
                       viewRect->height() - firstRect->height()};
}

std::optional<DrawingView> measureDrawingView(WindowSystem& windows, CadDocument& doc) {
    const WindowHandle docWindow = doc.getDocWindowHandle();
    const std::optional<QRect> inWindow = doc.drawingViewInWindow();
    if (!inWindow)
        return measureDrawingView(windows, docWindow);
    const std::optional<QRect> window = windows.windowRect(docWindow);
    if (docWindow == 0 || !window)
        return std::nullopt;
    // Window-relative to screen: a window at (100, 50) with the view at (10, 40) inside gives
    // (110, 90).
    return DrawingView{docWindow, window->left() + inWindow->left(),
                       window->top() + inWindow->top(), inWindow->width(), inWindow->height()};
}

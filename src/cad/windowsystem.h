#pragma once

#include "cad/windowhandle.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <optional>

// What the program asks of the windowing system about the CAD's windows and
// the screen. Every rectangle and point is in screen pixels: physical
// pixels of the whole screen, origin at its top-left corner. A call that
// cannot be done gives nothing (0, an empty rectangle, a null image) rather
// than failing; the callers treat that as "no such window".
class WindowSystem {
public:
    virtual ~WindowSystem() = default;

    // The top-level window whose title is exactly `title`, shown or
    // minimised (hidden windows do not count); among several, the one on top.
    virtual WindowHandle findTopLevelWindow(const QString& title) = 0;
    // False while the window takes no user input, as while its program shows
    // a modal dialog.
    virtual bool isWindowEnabled(WindowHandle window) = 0;

    // The child windows of a window in stacking order, from the top: the
    // first child is the topmost one, and the next sibling of a window is the
    // one just below it in the same parent.
    virtual WindowHandle firstChild(WindowHandle window) = 0;
    virtual WindowHandle nextSibling(WindowHandle window) = 0;
    // The window's outer rectangle on the screen.
    virtual std::optional<QRect> windowRect(WindowHandle window) = 0;

    // Asks for the window to be raised and to take the keyboard focus; the
    // window manager may refuse, which is not reported.
    virtual void setForegroundWindow(WindowHandle window) = 0;
    // The top-level window that has the keyboard focus, or 0.
    virtual WindowHandle foregroundWindow() = 0;

    // Draws the connected lines straight onto the screen, over every window,
    // with a solid pen `penWidth` pixels wide. Nothing erases them: they stay
    // until the windows below repaint.
    virtual void drawScreenLines(const QList<QPoint>& polyline, const QColor& colour,
                                 int penWidth) = 0;

    // The Escape key as if pressed on the keyboard: it goes to the window
    // that has the keyboard focus. False when the key cannot be sent.
    virtual bool pressEscapeKey() = 0;
    virtual bool releaseEscapeKey() = 0;

    // The screen's pixels in `rect` exactly as shown, as an RGB888 image of
    // the rectangle's size; parts outside the screen are black. A null image
    // when the screen cannot be read.
    virtual QImage copyScreen(const QRect& rect) = 0;
};

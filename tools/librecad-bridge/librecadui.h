#pragma once

#include <QPointF>
#include <QRect>
#include <QString>
#include <optional>

class Document_Interface;
class QAction;
class QWidget;

// What the bridge reaches of LibreCAD 2.2.0's window through Qt alone: the
// main window, the canvas of the current drawing, the snap toolbar's
// actions and the zoom-window action, all found by their Qt object and class
// names, which LibreCAD's plugin interface does not offer.
namespace librecadui {

QWidget* mainWindow();
// The canvas (class QG_GraphicView) of the drawing in front; null when
// LibreCAD shows no drawing.
QWidget* canvas();
// The part of the canvas that shows the drawing: the widget less its scroll
// bars, in the canvas's pixels (from (0, 0)).
QRect drawingArea(QWidget* canvas);
// The same in the main window's pixels.
QRect drawingAreaInWindow(QWidget* canvas);

// The bridge's OSMODE: one bit per snap or restriction of the snap toolbar.
// LibreCAD has no such variable; these bits let a caller save, switch off
// and restore the snaps as with a CAD that has one.
inline constexpr int kSnapEnd = 1;
inline constexpr int kSnapMiddle = 2;
inline constexpr int kSnapCenter = 4;
inline constexpr int kSnapIntersection = 32;
inline constexpr int kSnapEntity = 512;
inline constexpr int kSnapGrid = 1024;
inline constexpr int kSnapDistance = 2048;
inline constexpr int kRestrictHorizontal = 4096;
inline constexpr int kRestrictVertical = 8192;
inline constexpr int kAllSnaps = kSnapEnd | kSnapMiddle | kSnapCenter | kSnapIntersection |
                                 kSnapEntity | kSnapGrid | kSnapDistance | kRestrictHorizontal |
                                 kRestrictVertical;
int snaps();
void setSnaps(int bits);

// The canvas's drawing-to-pixel mapping: pixel (px, py) of the drawing area
// shows drawing point (origin.x + px * unitsPerPixel, origin.y - py * unitsPerPixel).
struct CanvasMapping {
    QPointF origin;
    double unitsPerPixel = 0;
    QRect area; // drawingArea()

    QPointF drawingPoint(double px, double py) const {
        return {origin.x() + px * unitsPerPixel, origin.y() - py * unitsPerPixel};
    }
    QPointF pixel(const QPointF& p) const {
        return {(p.x() - origin.x()) / unitsPerPixel, (origin.y() - p.y()) / unitsPerPixel};
    }
    // As a CAD's VIEWSIZE and VIEWCTR: the area's height in drawing units and
    // the point of its middle pixel, (width / 2, height / 2) in whole pixels.
    double viewSize() const { return area.height() * unitsPerPixel; }
    QPointF viewCentre() const { return drawingPoint(area.width() / 2, area.height() / 2); }
};

// Measures the mapping by feeding LibreCAD's own point prompt clicks at two
// known pixels, snaps off: the prompt answers in exact drawing coordinates.
// Runs inside execComm. Nothing when the prompt did not take the clicks.
std::optional<CanvasMapping> measureCanvas(Document_Interface& doc, QWidget* canvas);

// Shows the drawing window between the corners (drawing units) as
// LibreCAD's zoom-window action would from two clicks at their pixels;
// repeated while the view's centre is more than a pixel off. Runs
// inside execComm. False when the canvas could not be measured.
bool zoomToWindow(Document_Interface& doc, QWidget* canvas, const QPointF& lowerLeft,
                  const QPointF& upperRight);

// Ends whatever command LibreCAD's canvas runs, as the Escape key does.
void pressEscape(QWidget* canvas);

} // namespace librecadui

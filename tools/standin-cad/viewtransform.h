#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QTransform>

// Where the view looks: the drawing point shown at the centre pixel of the
// canvas and the drawing units per pixel. Pixel (px, py) of a canvas W x H
// pixels shows the drawing point at its centre,
//   x = centre.x + (px - W / 2) * unitsPerPixel,
//   y = centre.y - (py - H / 2) * unitsPerPixel      (integer halves),
// so the centre pixel (W / 2, H / 2) shows the centre itself, and the view
// height in drawing units (the system variable "viewsize") is H pixels.
class ViewTransform {
public:
    QSize canvas() const { return m_canvas; }
    void setCanvas(const QSize& size) { m_canvas = size; }
    QPointF centre() const { return m_centre; }
    double unitsPerPixel() const { return m_unitsPerPixel; }
    double viewSize() const { return m_unitsPerPixel * m_canvas.height(); }

    QPointF pixelToDrawing(const QPoint& pixel) const;
    // A drawing point in the canvas's painting coordinates (pixel edges at
    // integers, so pixel (px, py) spans px..px+1).
    QPointF drawingToDevice(const QPointF& point) const;
    QPointF deviceToDrawing(const QPointF& device) const;
    // Drawing units per pixel times the canvas, y flipped: for painting.
    QTransform drawingToDeviceTransform() const;

    // Shows the window between two opposite corners whole, centred; false
    // (and nothing changes) for a window of no size or not finite.
    bool zoomToWindow(const QPointF& corner1, const QPointF& corner2);
    // Like zoomToWindow, with a margin of 5 % around the window.
    bool zoomToFit(const QRectF& window);
    // Zooms by `factor` (> 1 closer) keeping the drawing point under `device`.
    void zoomAbout(const QPointF& device, double factor);
    // Moves the drawing with the mouse by `delta` canvas pixels.
    void panByPixels(const QPointF& delta);
    void setView(const QPointF& centre, double unitsPerPixel);

private:
    QSize m_canvas{1, 1};
    QPointF m_centre{0, 0};
    double m_unitsPerPixel = 1.0;
};

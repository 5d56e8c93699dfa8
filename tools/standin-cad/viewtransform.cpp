/*
 * Maps between drawing units, y up, and canvas pixels, y down, from one centre and one scale. The
 * conversions only read that state; the zoom, pan and set calls change it, and those that set the
 * scale keep it between the two limits below.
 */
#include "viewtransform.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr double kMinUnitsPerPixel = 1e-9;
constexpr double kMaxUnitsPerPixel = 1e12;
} // namespace

QPointF ViewTransform::pixelToDrawing(const QPoint& pixel) const {
    return {m_centre.x() + (pixel.x() - m_canvas.width() / 2) * m_unitsPerPixel,
            m_centre.y() - (pixel.y() - m_canvas.height() / 2) * m_unitsPerPixel};
}

QPointF ViewTransform::drawingToDevice(const QPointF& point) const {
    // The 0.5 aims at the middle of a pixel: on a canvas 5 wide the centre lands at 5 / 2 + 0.5 =
    // 2.5, inside pixel 2.
    return {(point.x() - m_centre.x()) / m_unitsPerPixel + m_canvas.width() / 2 + 0.5,
            m_canvas.height() / 2 + 0.5 - (point.y() - m_centre.y()) / m_unitsPerPixel};
}

QPointF ViewTransform::deviceToDrawing(const QPointF& device) const {
    return {m_centre.x() + (device.x() - m_canvas.width() / 2 - 0.5) * m_unitsPerPixel,
            m_centre.y() - (device.y() - m_canvas.height() / 2 - 0.5) * m_unitsPerPixel};
}

QTransform ViewTransform::drawingToDeviceTransform() const {
    const double k = 1.0 / m_unitsPerPixel;
    const QPointF origin = drawingToDevice(QPointF(0, 0));
    return QTransform(k, 0, 0, -k, origin.x(), origin.y());
}

bool ViewTransform::zoomToWindow(const QPointF& corner1, const QPointF& corner2) {
    const double w = std::abs(corner2.x() - corner1.x());
    const double h = std::abs(corner2.y() - corner1.y());
    // A window flat in one direction is accepted, since the other still gives a scale.
    if (!std::isfinite(w) || !std::isfinite(h) || (w == 0 && h == 0))
        return false;
    // The larger ratio wins so that both sides fit: 200 x 100 units on 100 x 100 pixels gives 2
    // units per pixel.
    const double perPixel =
        std::max(w / std::max(1, m_canvas.width()), h / std::max(1, m_canvas.height()));
    // A scale out of range is refused here, whereas zoomAbout and setView clamp it.
    if (perPixel < kMinUnitsPerPixel || perPixel > kMaxUnitsPerPixel)
        return false;
    m_centre = (corner1 + corner2) / 2;
    m_unitsPerPixel = perPixel;
    return true;
}

bool ViewTransform::zoomToFit(const QRectF& window) {
    const QPointF margin(window.width() * 0.05, window.height() * 0.05);
    return zoomToWindow(window.topLeft() - margin, window.bottomRight() + margin);
}

void ViewTransform::zoomAbout(const QPointF& device, double factor) {
    const double perPixel =
        std::clamp(m_unitsPerPixel / factor, kMinUnitsPerPixel, kMaxUnitsPerPixel);
    // Must be taken before the scale changes; the centre is then solved so that this point maps
    // back to `device`.
    const QPointF fixed = deviceToDrawing(device);
    m_unitsPerPixel = perPixel;
    m_centre = QPointF(fixed.x() - (device.x() - m_canvas.width() / 2 - 0.5) * perPixel,
                       fixed.y() + (device.y() - m_canvas.height() / 2 - 0.5) * perPixel);
}

void ViewTransform::panByPixels(const QPointF& delta) {
    // The centre moves against the drag in x; in y the flipped axis cancels the sign.
    m_centre += QPointF(-delta.x() * m_unitsPerPixel, delta.y() * m_unitsPerPixel);
}

void ViewTransform::setView(const QPointF& centre, double unitsPerPixel) {
    m_centre = centre;
    m_unitsPerPixel = std::clamp(unitsPerPixel, kMinUnitsPerPixel, kMaxUnitsPerPixel);
}

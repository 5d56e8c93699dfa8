#pragma once

#include <QImage>
#include <QPointF>
#include <QSize>

class Drawing;
class QPainter;
class ViewTransform;

// Paints the drawing as the view shows it: white paper, the underlay, then
// every TEXT entity in its layer's colour. The painter's coordinates are the
// canvas's pixels.
void paintDrawing(QPainter& painter, const Drawing& drawing, const ViewTransform& view);

// Paints what paintDrawing paints, pixel for pixel, for a view that repaints
// after every change. The automation's insert command adds texts one by one
// and sets each up in five more calls, every one of them a repaint: painting
// every text each time made an insertion slow down with the square of its
// texts. So the paper, the underlay and every text but the newest are kept
// as a picture, painted again only when the view or the drawing under the
// newest text changes (Drawing::settledRevision), and a repaint costs the
// picture's copy and the newest text.
class DrawingPainter {
public:
    void paint(QPainter& painter, const Drawing& drawing, const ViewTransform& view);

private:
    QImage m_picture;
    int m_texts = 0; // the first texts, that the picture shows
    const Drawing* m_drawing = nullptr;
    quint64 m_revision = 0;
    QSize m_canvas;
    QPointF m_centre;
    double m_unitsPerPixel = 0.0;
};

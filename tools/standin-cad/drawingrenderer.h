#pragma once

class Drawing;
class QPainter;
class ViewTransform;

// Paints the drawing as the view shows it: white paper, the underlay, then
// every TEXT entity in its layer's colour. The painter's coordinates are the
// canvas's pixels.
void paintDrawing(QPainter& painter, const Drawing& drawing, const ViewTransform& view);

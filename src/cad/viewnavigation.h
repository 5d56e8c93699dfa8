#pragma once

#include "cad/cadpoint.h"
#include "cad/drawingview.h"

#include <QColor>
#include <QList>
#include <QPoint>

class CadApplication;
class WindowSystem;

inline constexpr QColor kArrowColour{255, 100, 100};
inline constexpr int kArrowPenWidth = 3;

// The arrow marker: an open triangle whose tip touches the view's centre
// from the left. It runs `arrowSize` x the view's pixel width to the left
// and half that above and below. The polyline starts and ends at the tip.
QList<QPoint> arrowMarker(const DrawingView& view, double arrowSize);

// Moves the CAD's view so that `point` (drawing units) lies at the drawing
// view's centre, keeping the view's height in drawing units, and with
// `drawArrow` points the arrow marker at it on the screen. Nothing moves when
// the drawing view cannot be measured. Every failure is absorbed: the caller
// goes on as if the view had moved.
void centerViewOnPoint(CadApplication& application, const CadPoint& point, double arrowSize,
                       bool drawArrow, WindowSystem& windows);

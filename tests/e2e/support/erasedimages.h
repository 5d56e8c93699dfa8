#pragma once

// Checks of the erased-text images LETRAVO writes after a cut, against the
// capture and the boxes of result.txt.

#include <QImage>
#include <QList>
#include <QPolygonF>
#include <QString>

namespace e2e {

// Each line's box from result.txt: its last four "(x, y)", pixels of
// source.png. Empty when the file cannot be read or a line holds fewer.
QList<QPolygonF> resultBoxes(const QString& path);

// What is wrong with `made`, `source` with every box filled with `fill`:
// each pixel well inside a box must be `fill`, each pixel clear of every
// box as captured, and each box must cover pixels of the capture that are
// not `fill` already (else the fill would show nothing). Empty when nothing
// is wrong.
QString fillMismatch(const QImage& source, const QImage& made, const QList<QPolygonF>& boxes,
                     QRgb fill);

// What is wrong with `made`, `source` with every box struck through in
// `stroke` from the middle of its first edge (P4-P1) to the middle of the
// opposite one (P2-P3): the pixels along each stroke's middle must be
// `stroke`, each pixel clear of every stroke as captured. Empty when nothing
// is wrong.
QString strokeMismatch(const QImage& source, const QImage& made, const QList<QPolygonF>& boxes,
                       QRgb stroke);

} // namespace e2e

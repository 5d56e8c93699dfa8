#pragma once

#include "cad/cadpoint.h"
#include "cad/capturetransform.h"
#include "editing/resulttable.h"

#include <QString>
#include <QStringList>
#include <functional>

// The Euclidean distance of a and b, from X and Y; Z is not read.
double pointDistance(const CadPoint& a, const CadPoint& b);

// The direction from a to b in radians, 0 <= angle < 2 pi, counter-clockwise
// from +X in drawing coordinates. A difference below 0.00001 drawing units on
// one axis counts as none, so nearly axis-parallel directions snap to the
// axis; coinciding points give 3 pi / 2.
double pointAngle(const CadPoint& a, const CadPoint& b);

// How the reader sizes the grid's columns; the main window backs these with
// its view and the grid font's metrics, tests with a fixed advance per
// character.
struct GridColumnWidths {
    std::function<int(const QString&)> textWidth; // pixels, in the grid's font
    std::function<int(int column)> columnWidth;
    std::function<void(int column, int width)> setColumnWidth;
};

// Turns the OCR result lines into the grid's data rows (one per line, the
// rows beyond dropped), sizes columns 0 and 1, writes the result copy to
// `resultCopyPath` (code page 932, "?" for what it cannot hold, CR LF), then
// pads columns 2 to 5 to a common width per column. Returns the number of
// lines. With no lines the rows stay as they are, no copy is written and only
// the padding runs. A string's line breaks and NULs reach the grid as blanks
// (oneLineText); its tabs stay there and are blanks in the copy (tsvField).
//
// The copy replaces an earlier one only once it is written whole. When it
// cannot be written this throws std::runtime_error whose what() (UTF-8) names
// the path, after the rows and widths are set and before the padding.
int readResultSL(const QStringList& resultLines, const CaptureTransform& transform,
                 ResultTable& grid, const QString& resultCopyPath, const GridColumnWidths& columns);

#pragma once

#include "editing/resulttable.h"

#include <QString>
#include <vector>

// `a` taken to a multiple of `step` (> 0): the remainder after truncating
// toward zero decides, a half and more rounds up. For a >= 0 that is the
// nearest multiple; a negative value moves toward zero.
double roundToStep(double a, double step);

// The angle rounding command: every non-blank angle cell (column 3) rounded
// to the step read from `stepText`, folded once into 0..360 and written "%.1f"
// padded to 8 characters. Returns false, changing nothing, when the step is
// not a positive number.
bool roundAngles(ResultTable& grid, const QString& stepText);

// The coordinate rounding command: every non-blank X and Y cell (columns 4
// and 5) rounded by magnitude to the step, sign kept, written "%.1f"; then
// both columns padded to one shared width, at least 8. Returns false,
// changing nothing, when the step is not a positive number.
bool roundCoordinates(ResultTable& grid, const QString& stepText);

// The table of standard text heights of a settings text such as
// "2.5,3.5,5,7,10": the fields between commas that are positive numbers with
// a "." (blanks around them allowed), ascending, each once. Any other field
// is left out, so a mistyped entry costs only itself.
std::vector<double> parseHeightSteps(const QString& text);

// The height snapping command: every non-blank height cell (column 2) set to
// the nearest height of `steps` (of two equally near, the larger), written
// with as many decimals as that height needs (one to three) and padded to
// the cell's earlier length; a cell that is no number stays as it is. An
// empty table changes nothing: false.
bool snapHeights(ResultTable& grid, const std::vector<double>& steps);

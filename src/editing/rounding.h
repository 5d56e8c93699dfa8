#pragma once

#include "editing/resulttable.h"

#include <QString>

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

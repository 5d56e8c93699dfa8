#pragma once

#include "editing/resulttable.h"

namespace bench {

// The sample floor plan's extent in drawing units: 1400 x 1000 pixels of 10.
constexpr double planWidth = 14000, planHeight = 10000;

// `rows` grid rows for the insert command: the floor plan's label texts,
// heights 100 to 399, every seventh row turned 90°, base points spread over
// the plan. The same `rows` always give the same grid, so that the
// insertion benchmarks of every CAD insert the same texts.
ResultTable insertionGrid(int rows);

} // namespace bench

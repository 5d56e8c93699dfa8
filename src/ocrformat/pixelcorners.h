#pragma once

#include <array>

// The four corners of one text in pixels of source.png, P1 to P4 as x1, y1,
// x2, y2, x3, y3, x4, y4: the first and the fourth on the side where the
// text starts. result.txt reports them, the grid's hidden column keeps them,
// the preview frames them and the erased-text images strike them out.
using PixelCorners = std::array<int, 8>;

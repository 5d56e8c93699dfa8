#pragma once

#include "ocrformat/pixelcorners.h"

#include <QStringView>
#include <array>
#include <optional>

// The coordinate part of a result.txt line: the four corners P1 to P4 of a
// text line's box, x and y in pixels of source.png, written "(x, y)" and
// separated by ",". It starts at the fourth "(" counted from the end of the
// line, so that the text before it may hold brackets of its own.

// The 1-based position of the fourth "(" from the end; 0 when there are fewer.
qsizetype coordinatePartStart(QStringView line);

// The eight fields of a coordinate part with every "(", ")" and blank
// removed, split at ",": each read as a decimal number (0 when it is not
// one) and as a whole number (0 when it is not one). Nothing unless there
// are exactly eight fields. The decimal reading becomes drawing coordinates;
// the whole one is the text's pixel corners.
struct LineCorners {
    std::array<double, 8> value{};
    PixelCorners whole{};
};
std::optional<LineCorners> readLineCorners(QStringView coordinatePart);

// The corners of a whole line; nothing when it has no readable coordinate part.
std::optional<LineCorners> lineCorners(QStringView line);

#pragma once

#include <QColor>

// The colour of a CAD colour index (1 to 255) as the stand-in draws it on its
// white background: index 7, "white", draws black there, as CADs do on a
// light background. Indexes 10 to 249 follow the colour wheel of the index:
// 24 hues, each in five shades, full and pastel. An index outside 1 to 255
// gives an invalid colour.
QColor aciColour(int index);

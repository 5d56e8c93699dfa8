#pragma once

#include <QJsonObject>
#include <QString>

// What Debian's ezdxf, a DXF reader of the field, reads from a DXF file:
//   {"version", "encoding", "layers": {name: colour},
//    "styles": {name: {"font", "bigfont"}},
//    "entities": [the type of each model-space entity, in the file's order],
//    "texts": [{"text" (\U+XXXX decoded), "rawText" (as the file holds it),
//               "layer", "style", "color", "linetype", "insert": [x, y],
//               "align": [x, y] or null, "height", "width", "rotation" (degrees),
//               "halign", "valign"}]}
// An empty object when it could not read it; the reason goes to the test log.
// `encoding` (a Python codec) is for a file whose header names no code page;
// our temp.dxf and the stand-in's drawings name theirs and are read without.
QJsonObject readDxfWithEzdxf(const QString& path, const QString& encoding = {});

#pragma once

#include <QByteArray>
#include <QString>

class Drawing;

// The drawing's layers and TEXT entities as a DXF R12 file: code page 932
// ($DWGCODEPAGE ANSI_932), lines ended by CR LF; a character the code page
// cannot hold is written as \U+XXXX, which DXF readers turn back into it.
QByteArray drawingToDxf(const Drawing& drawing);

// Writes the file in one piece: on failure the earlier file stays as it was.
// Gives the reason of a failure, or an empty text.
QString saveDrawingDxf(const Drawing& drawing, const QString& path);

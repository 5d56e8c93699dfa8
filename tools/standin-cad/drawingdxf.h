#pragma once

#include <QByteArray>
#include <QString>

class Drawing;

// The drawing's layers and TEXT entities as a DXF R12 file: code page 932
// ($DWGCODEPAGE ANSI_932), lines ended by CR LF, a handle on every table
// entry and entity. A character of the BMP that the code page cannot hold is
// written as \U+XXXX (ezdxf's decode_dxf_unicode turns it back); one beyond
// the BMP, which that escape cannot hold, as "?".
QByteArray drawingToDxf(const Drawing& drawing);

// Writes the file in one piece: on failure the earlier file stays as it was.
// A path that exists and is not a regular file (a device, a FIFO, a folder)
// is refused and left as it is. Gives the reason of a failure, or an empty
// text.
QString saveDrawingDxf(const Drawing& drawing, const QString& path);

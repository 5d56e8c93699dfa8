#pragma once

// What "TEXT 挿入" must make of the grid's rows, checked against the TEXT
// entities ezdxf reads back from a DXF file.

#include "cutsession.h"

#include <QJsonObject>
#include <QList>
#include <QPointF>
#include <QString>

namespace e2e {

// A grid row as the insertion reads its cells: a height that is no number
// is 2.5, an angle that is none 0.
struct InsertedRow {
    QString text;
    double height = 0;
    double degrees = 0;
    QPointF basePoint;
};

// The rows of `table` (as atspi.py reads the grid) that insert a text, in
// the grid's order: those whose string is not empty. Empty, with the headers
// in `error`, when a column is missing.
QList<InsertedRow> insertedRows(const AtspiTable& table, QString* error = nullptr);

// What of the TEXT entities of `dxf` (readDxfWithEzdxf's reading) differs
// from `rows`, one each in the same order: on layer ZENBRA, middle-left
// (insertion and alignment point both the base point, unless
// `alignmentOnly`: a CAD that lays the text out writes its own insertion
// point), width factor `widthFactor`. Empty when nothing does.
QString textsMismatch(const QJsonObject& dxf, const QList<InsertedRow>& rows,
                      double widthFactor = 0.8, bool alignmentOnly = false);

// Stops the CAD, which saves its drawing to `drawingPath` as it ends, and
// checks with ezdxf that the drawing (with the layer ZENBRA in magenta) and
// `tempDxf` each hold `rows`' texts; their readings go to `drawing` and `temp`.
void checkInsertedTexts(CutSession& session, const QString& drawingPath, const QString& tempDxf,
                        const QList<InsertedRow>& rows, QJsonObject& drawing, QJsonObject& temp);

} // namespace e2e

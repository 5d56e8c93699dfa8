/*
 * Turns the rows of LETRAVO's grid into the texts expected in a drawing and compares them with
 * what ezdxf read from the DXF files. insertedRows() takes the grid's cells while LETRAVO still
 * shows them; textsMismatch() then pairs rows and texts by position, so their order counts as well
 * as their number. checkInsertedTexts() does this for both the CAD's saved drawing and temp.dxf,
 * and stops the CAD to get the former.
 */
#include "insertedtexts.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// A blank cell or one that is not a number gives `otherwise`.
double cellNumber(const QString& cell, double otherwise) {
    bool ok = false;
    const double value = cell.trimmed().toDouble(&ok);
    return ok ? value : otherwise;
}

// The tolerance grows with the expected value b: 2e-6 at 2000, but never less than 1e-9, so that
// an expected 0 can still match.
bool near(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

bool near(const QJsonValue& point, const QPointF& p) {
    const QJsonArray xy = point.toArray();
    // A missing point gives an empty array and so counts as different, not as (0, 0).
    return xy.size() == 2 && near(xy[0].toDouble(), p.x()) && near(xy[1].toDouble(), p.y());
}

// Gathers every property that differs, so one message shows them all.
QString mismatch(const QJsonObject& text, const e2e::InsertedRow& row, double widthFactor,
                 bool alignmentOnly) {
    QStringList wrong;
    if (text[u"text"_s].toString() != row.text)
        wrong << u"string"_s;
    if (text[u"layer"_s].toString() != u"ZENBRA"_s)
        wrong << u"layer"_s;
    if (!near(text[u"height"_s].toDouble(), row.height))
        wrong << u"height"_s;
    if (!near(text[u"rotation"_s].toDouble(), row.degrees))
        wrong << u"rotation"_s;
    if (!near(text[u"width"_s].toDouble(), widthFactor))
        wrong << u"width"_s;
    // 0 and 2 are DXF's left and middle. The default of -1 keeps a missing value from passing as
    // 0.
    if (text[u"halign"_s].toInt(-1) != 0 || text[u"valign"_s].toInt(-1) != 2)
        wrong << u"justification"_s;
    // With this justification the alignment point places the text; `alignmentOnly` leaves the
    // insertion point unjudged.
    if ((!alignmentOnly && !near(text[u"insert"_s], row.basePoint)) ||
        !near(text[u"align"_s], row.basePoint))
        wrong << u"base point"_s;
    if (wrong.isEmpty())
        return {};
    // All values go into one arg() call, so a "%1" within a row's text is not taken for a
    // placeholder. 17 digits tell any two doubles apart.
    return u"%1 wrong in %2 for the row %3, %4, %5°, (%6, %7)"_s.arg(
        wrong.join(u", "_s), QString::fromUtf8(QJsonDocument(text).toJson(QJsonDocument::Compact)),
        row.text, QString::number(row.height, 'g', 17), QString::number(row.degrees, 'g', 17),
        QString::number(row.basePoint.x(), 'g', 17), QString::number(row.basePoint.y(), 'g', 17));
}

} // namespace

namespace e2e {

QList<InsertedRow> insertedRows(const AtspiTable& table, QString* error) {
    const int textColumn = table.column(u"文字列"_s);
    const int heightColumn = table.column(u"文字高"_s);
    const int angleColumn = table.column(u"角度"_s);
    const int xColumn = table.column(u"X 座標"_s);
    const int yColumn = table.column(u"Y 座標"_s);
    // column() gives -1 for a missing header, so the smallest index shows whether any is missing.
    // An empty list alone does not mean failure: a grid without texts gives one too, with `error`
    // untouched.
    if (std::min({textColumn, heightColumn, angleColumn, xColumn, yColumn}) < 0) {
        if (error)
            *error = u"a column is missing: "_s + table.headers();
        return {};
    }
    QList<InsertedRow> rows;
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        // Rows without a string are left out, so the list's indexes can differ from the grid's.
        if (table.text(r, textColumn).isEmpty())
            continue;
        // A height that cannot be read is expected as 2.5, an angle or coordinate as 0.
        rows.append({table.text(r, textColumn), cellNumber(table.text(r, heightColumn), 2.5),
                     cellNumber(table.text(r, angleColumn), 0),
                     QPointF(cellNumber(table.text(r, xColumn), 0),
                             cellNumber(table.text(r, yColumn), 0))});
    }
    return rows;
}

QString textsMismatch(const QJsonObject& dxf, const QList<InsertedRow>& rows, double widthFactor,
                      bool alignmentOnly) {
    const QJsonArray texts = dxf[u"texts"_s].toArray();
    if (texts.size() != rows.size())
        return u"%1 texts for %2 rows"_s.arg(texts.size()).arg(rows.size());
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (QString wrong = mismatch(texts[i].toObject(), rows[i], widthFactor, alignmentOnly);
            !wrong.isEmpty())
            return wrong;
    return {};
}

// The macros return only from this function, so the caller has to look for a failure itself, as
// E2E_STEP does. `drawing` and `temp` are filled on the way; after an early failure `temp` may be
// unset.
void checkInsertedTexts(CutSession& session, const QString& drawingPath, const QString& tempDxf,
                        const QList<InsertedRow>& rows, QJsonObject& drawing, QJsonObject& temp) {
    // The CAD writes its drawing (--save) as it ends, so it must have stopped normally before the
    // file is read. Later steps can no longer use it.
    QCOMPARE(session.cad().stop(), 0);
    drawing = readDxfWithEzdxf(drawingPath);
    QVERIFY2(!drawing.isEmpty(), "ezdxf cannot read the CAD's drawing");
    QCOMPARE(drawing[u"layers"_s].toObject()[u"ZENBRA"_s].toInt(), 6);
    // Told nothing of the encoding, as LibreCAD is: temp.dxf's header names it.
    temp = readDxfWithEzdxf(tempDxf);
    QVERIFY2(!temp.isEmpty(), "ezdxf cannot read temp.dxf");
    QCOMPARE(temp[u"encoding"_s].toString(), u"cp932"_s);
    for (const auto& [name, file] :
         {std::pair{u"the drawing"_s, drawing}, std::pair{tempDxf, temp}}) {
        const QString wrong = textsMismatch(file, rows);
        QVERIFY2(wrong.isEmpty(), qPrintable(name + u": "_s + wrong));
    }
}

} // namespace e2e

// "TEXT 挿入" after a cut, as a user does it: the grid's rows become TEXT
// entities of the CAD's drawing, read back from the DXF file the stand-in
// writes as it ends, and the same texts go into temp.dxf; Debian's ezdxf
// reads both files.
#include "cutsession.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using e2e::CutSession;

const QString kGrid = u"OCR 結果"_s;

// A grid row as the insertion reads its cells: a height that is no number
// is 2.5, an angle that is none 0.
struct GridRow {
    QString text;
    double height = 0;
    double degrees = 0;
    QPointF basePoint;
};

double cellNumber(const QString& cell, double otherwise) {
    bool ok = false;
    const double value = cell.trimmed().toDouble(&ok);
    return ok ? value : otherwise;
}

bool near(double a, double b) {
    return std::abs(a - b) <= 1e-9 * std::max(1.0, std::abs(b));
}

bool near(const QJsonValue& point, const QPointF& p) {
    const QJsonArray xy = point.toArray();
    return xy.size() == 2 && near(xy[0].toDouble(), p.x()) && near(xy[1].toDouble(), p.y());
}

// What of a text ezdxf read differs from the row it was made from: on layer
// ZENBRA, middle-left (its insertion and alignment points both the base
// point), width factor 0.8. Empty when nothing does.
QString mismatch(const QJsonObject& text, const GridRow& row) {
    QStringList wrong;
    if (text[u"text"_s].toString() != row.text)
        wrong << u"string"_s;
    if (text[u"layer"_s].toString() != u"ZENBRA"_s)
        wrong << u"layer"_s;
    if (!near(text[u"height"_s].toDouble(), row.height))
        wrong << u"height"_s;
    if (!near(text[u"rotation"_s].toDouble(), row.degrees))
        wrong << u"rotation"_s;
    if (!near(text[u"width"_s].toDouble(), 0.8))
        wrong << u"width"_s;
    if (text[u"halign"_s].toInt(-1) != 0 || text[u"valign"_s].toInt(-1) != 2)
        wrong << u"justification"_s;
    if (!near(text[u"insert"_s], row.basePoint) || !near(text[u"align"_s], row.basePoint))
        wrong << u"base point"_s;
    if (wrong.isEmpty())
        return {};
    return u"%1 wrong in %2 for the row %3, %4, %5°, (%6, %7)"_s.arg(
        wrong.join(u", "_s), QString::fromUtf8(QJsonDocument(text).toJson(QJsonDocument::Compact)),
        row.text, QString::number(row.height, 'g', 17), QString::number(row.degrees, 'g', 17),
        QString::number(row.basePoint.x(), 'g', 17), QString::number(row.basePoint.y(), 'g', 17));
}

// A correction typed into a cell as a user types it: a click on the cell,
// the keys, Return.
void typeIntoCell(CutSession& session, const e2e::AtspiTable& table, qsizetype row, int column,
                  const QString& keys) {
    const QJsonObject cell = table.cell(row, column);
    QVERIFY2(table.rect().contains(e2e::rectOf(cell)),
             qPrintable(QJsonDocument(cell).toJson(QJsonDocument::Compact)));
    session.desk().click(e2e::centreOf(cell));
    // The window manager may hold a click back for a moment while keys pass
    // it: the keys go once the clicked cell is the grid's current one.
    QVERIFY2(e2e::waitUntil([&] {
                 return session.table(kGrid).cell(row, column)[u"states"_s].toArray().contains(
                     u"focused"_s);
             }),
             "the clicked cell does not become the current one");
    for (const QChar key : keys)
        QVERIFY(session.desk().key(key.unicode()));
    QVERIFY(session.desk().key(0xff0d)); // Return
}

} // namespace

class TestInsertE2e : public QObject {
    Q_OBJECT
private slots:
    void insertMakesTheGridsTextsInTheDrawingAndTempDxf();
};

void TestInsertE2e::insertMakesTheGridsTextsInTheDrawingAndTempDxf() {
    CutSession session;
    const QString drawingPath = session.scratchPath(u"drawing.dxf"_s);
    E2E_STEP(session.startCad({u"--save"_s, drawingPath}));
    E2E_STEP(session.startLetravo());
    E2E_STEP(session.cut());

    e2e::AtspiTable table = session.table(kGrid);
    QVERIFY2(!table.isEmpty(), qPrintable(session.atspiError()));
    const int textColumn = table.column(u"文字列"_s);
    const int heightColumn = table.column(u"文字高"_s);
    const int angleColumn = table.column(u"角度"_s);
    const int xColumn = table.column(u"X 座標"_s);
    const int yColumn = table.column(u"Y 座標"_s);
    QVERIFY2(std::min({textColumn, heightColumn, angleColumn, xColumn, yColumn}) >= 0,
             qPrintable(table.headers()));
    QVERIFY2(table.rowCount() >= 3, "too few rows to correct");

    // The labels lie level; a turned one and a height that is no number
    // come from the user's corrections.
    E2E_STEP(typeIntoCell(session, table, 1, angleColumn, u"30"_s));
    E2E_STEP(typeIntoCell(session, table, 2, heightColumn, u"abc"_s));
    QVERIFY2(e2e::waitUntil(
                 [&] {
                     table = session.table(kGrid);
                     return table.text(1, angleColumn).trimmed() == u"30"_s &&
                            table.text(2, heightColumn).trimmed() == u"abc"_s;
                 },
                 20000),
             qPrintable(u"the corrections are not in the grid: %1, %2; %3"_s.arg(
                 table.text(1, angleColumn), table.text(2, heightColumn), session.atspiError())));

    QList<GridRow> rows;
    for (qsizetype r = 0; r < table.rowCount(); ++r) {
        if (table.text(r, textColumn).isEmpty())
            continue;
        rows.append({table.text(r, textColumn), cellNumber(table.text(r, heightColumn), 2.5),
                     cellNumber(table.text(r, angleColumn), 0),
                     QPointF(cellNumber(table.text(r, xColumn), 0),
                             cellNumber(table.text(r, yColumn), 0))});
    }
    QCOMPARE(rows.size(), session.labels().size());

    const QJsonObject button =
        session.atspi(u"find"_s, u"TEXT 挿入"_s, {u"--role"_s, u"push button"_s});
    QVERIFY2(!button.isEmpty(), qPrintable(session.atspiError()));
    session.desk().click(e2e::centreOf(button));
    // temp.dxf is written once every text is in the drawing.
    const QString tempDxf = session.folder() + u"/temp.dxf"_s;
    QVERIFY2(e2e::waitUntil([&] { return QFile::exists(tempDxf); }), "no temp.dxf");

    QCOMPARE(session.cad().stop(), 0);
    const QJsonObject drawing = e2e::readDxfWithEzdxf(drawingPath);
    QVERIFY2(!drawing.isEmpty(), "ezdxf cannot read the CAD's drawing");
    QCOMPARE(drawing[u"layers"_s].toObject()[u"ZENBRA"_s].toInt(), 6);
    // temp.dxf's header names no code page: its reader is told.
    const QJsonObject temp = e2e::readDxfWithEzdxf(tempDxf, u"cp932"_s);
    QVERIFY2(!temp.isEmpty(), "ezdxf cannot read temp.dxf");

    for (const auto& [name, file] :
         {std::pair{u"the drawing"_s, drawing}, std::pair{tempDxf, temp}}) {
        const QJsonArray texts = file[u"texts"_s].toArray();
        QCOMPARE(texts.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const QString wrong = mismatch(texts[i].toObject(), rows[i]);
            QVERIFY2(wrong.isEmpty(), qPrintable(name + u": "_s + wrong));
        }
    }
}

QTEST_MAIN(TestInsertE2e)
#include "tst_insert_e2e.moc"

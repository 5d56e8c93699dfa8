// "TEXT 挿入" after a cut, as a user does it: the grid's rows become TEXT
// entities of the CAD's drawing, read back from the DXF file the stand-in
// writes as it ends, and the same texts go into temp.dxf; Debian's ezdxf
// reads both files, told nothing of their encoding.
#include "cutsession.h"
#include "insertedtexts.h"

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
    void undoTakesTheInsertedTextsOutAndKeepsTempDxf();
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

    QString columnsMissing;
    const QList<e2e::InsertedRow> rows = e2e::insertedRows(table, &columnsMissing);
    QVERIFY2(columnsMissing.isEmpty(), qPrintable(columnsMissing));
    QCOMPARE(rows.size(), session.labels().size());
    // Japanese strings show whether temp.dxf reads in its own code page.
    QVERIFY2(std::any_of(rows.begin(), rows.end(),
                         [](const e2e::InsertedRow& row) {
                             return std::any_of(row.text.begin(), row.text.end(),
                                                [](QChar c) { return c.unicode() >= 0x3000; });
                         }),
             "no Japanese string in the grid");

    const QJsonObject button =
        session.atspi(u"find"_s, u"TEXT 挿入"_s, {u"--role"_s, u"push button"_s});
    QVERIFY2(!button.isEmpty(), qPrintable(session.atspiError()));
    session.desk().click(e2e::centreOf(button));
    // temp.dxf is written once every text is in the drawing.
    const QString tempDxf = session.folder() + u"/temp.dxf"_s;
    QVERIFY2(e2e::waitUntil([&] { return QFile::exists(tempDxf); }), "no temp.dxf");

    QJsonObject drawing;
    QJsonObject temp;
    E2E_STEP(e2e::checkInsertedTexts(session, drawingPath, tempDxf, rows, drawing, temp));
}

void TestInsertE2e::undoTakesTheInsertedTextsOutAndKeepsTempDxf() {
    CutSession session;
    const QString drawingPath = session.scratchPath(u"drawing.dxf"_s);
    E2E_STEP(session.startCad({u"--save"_s, drawingPath}));
    E2E_STEP(session.startLetravo());
    E2E_STEP(session.cut());

    const QJsonObject insert =
        session.atspi(u"find"_s, u"TEXT 挿入"_s, {u"--role"_s, u"push button"_s});
    QVERIFY2(!insert.isEmpty(), qPrintable(session.atspiError()));
    session.desk().click(e2e::centreOf(insert));
    const QString tempDxf = session.folder() + u"/temp.dxf"_s;
    QVERIFY2(e2e::waitUntil([&] { return QFile::exists(tempDxf); }), "no temp.dxf");
    const QJsonObject inserted =
        session.atspi(u"find"_s, u"メッセージ"_s,
                      {u"--role"_s, u"text"_s, u"--contains"_s, u"件の TEXT を挿入しました."_s});
    QVERIFY2(!inserted.isEmpty(), qPrintable(session.atspiError()));
    QFile temp(tempDxf);
    QVERIFY(temp.open(QIODevice::ReadOnly));
    const QByteArray tempBytes = temp.readAll();
    temp.close();

    const QJsonObject undo =
        session.atspi(u"find"_s, u"挿入取消"_s, {u"--role"_s, u"push button"_s});
    QVERIFY2(!undo.isEmpty(), qPrintable(session.atspiError()));
    session.desk().click(e2e::centreOf(undo));
    const QJsonObject memo =
        session.atspi(u"find"_s, u"メッセージ"_s,
                      {u"--role"_s, u"text"_s, u"--contains"_s,
                       u"%1 件の TEXT を取り消しました."_s.arg(session.labels().size())});
    QVERIFY2(!memo.isEmpty(), qPrintable(session.atspiError()));

    // The drawing the CAD saves as it ends keeps its layer and no text.
    QCOMPARE(session.cad().stop(), 0);
    const QJsonObject drawing = readDxfWithEzdxf(drawingPath);
    QVERIFY2(!drawing.isEmpty(), "ezdxf cannot read the CAD's drawing");
    QCOMPARE(drawing[u"layers"_s].toObject()[u"ZENBRA"_s].toInt(), 6);
    QCOMPARE(drawing[u"texts"_s].toArray().size(), 0);
    QVERIFY(temp.open(QIODevice::ReadOnly));
    QCOMPARE(temp.readAll(), tempBytes);
}

QTEST_MAIN(TestInsertE2e)
#include "tst_insert_e2e.moc"

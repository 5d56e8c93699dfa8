/*
 * Checks how the text of table cells becomes typed values. A data-driven test reads single cells
 * as numbers and keeps three outcomes apart: blank, a number, and text that is neither. A second
 * test fills one row of a two-row table and checks that each field read back comes from its own
 * column.
 */
#include "editing/rowvalues.h"

#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(std::optional<double>)

class TestRowValues : public QObject {
    Q_OBJECT
private slots:
    void cellNumber_data();
    void cellNumber();
    void rowValuesReadTheirOwnColumns();
};

void TestRowValues::cellNumber_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("blank");
    QTest::addColumn<std::optional<double>>("value");

    QTest::newRow("empty") << u""_s << true << std::optional<double>();
    QTest::newRow("blanks only") << u"    "_s << true << std::optional<double>();
    QTest::newRow("padded number") << u"   12.5"_s << false << std::optional<double>(12.5);
    QTest::newRow("negative with exponent") << u"-1e3"_s << false << std::optional<double>(-1000);
    // A zero that was read must not pass for a missing value: valueOr(-7.0) gives 0 here, but -7
    // for "abc".
    QTest::newRow("zero") << u"0"_s << false << std::optional<double>(0.0);
    // Not blank, yet no number: the commands tell this apart from a blank.
    QTest::newRow("text") << u"abc"_s << false << std::optional<double>();
    QTest::newRow("tab is no blank") << u"\t"_s << false << std::optional<double>();
}

void TestRowValues::cellNumber() {
    QFETCH(QString, cell);
    QFETCH(bool, blank);
    QFETCH(std::optional<double>, value);
    const CellNumber read(cell);
    QCOMPARE(read.isBlank(), blank);
    QCOMPARE(read.value(), value);
    // No data row holds -7, so a fallback result cannot be mistaken for a number that was read.
    QCOMPARE(read.valueOr(-7.0), value.value_or(-7.0));
}

void TestRowValues::rowValuesReadTheirOwnColumns() {
    ResultTable grid;
    grid.setRowCount(2);
    // Rows count from 1, so row 2 is the last of the two; the reference writes straight into the
    // grid.
    ResultTable::Row& row = grid.row(2);
    row[ResultTable::Number] = u"    2"_s;
    row[ResultTable::Text] = u"壁 W1"_s;
    row[ResultTable::Height] = u"   3.5"_s;
    row[ResultTable::Angle] = u""_s;
    row[ResultTable::X] = u"  -10.0"_s;
    row[ResultTable::Y] = u"x"_s;
    // Also eight valid whole numbers, but different ones, so reading this column for the pixel
    // corners would fail the comparison below.
    row[ResultTable::DrawingCorners] = u"1,2,3,4,5,6,7,8"_s;
    row[ResultTable::PixelCorners] = u"10,20,30,20,30,40,10,40"_s;

    const RowValues values = rowValues(grid, 2);
    QCOMPARE(values.text, u"壁 W1"_s);
    QCOMPARE(values.height.value(), std::optional<double>(3.5));
    QVERIFY(values.angle.isBlank());
    QCOMPARE(values.x.value(), std::optional<double>(-10.0));
    QVERIFY(!values.y.isBlank());
    QCOMPARE(values.y.value(), std::optional<double>());
    QCOMPARE(values.pixelCorners, std::optional(PixelCorners{10, 20, 30, 20, 30, 40, 10, 40}));

    // The row above is untouched and reads as empty cells.
    const RowValues empty = rowValues(grid, 1);
    QVERIFY(empty.text.isEmpty());
    QVERIFY(empty.height.isBlank());
    // An empty cell gives no corners at all, not eight placeholder numbers.
    QCOMPARE(empty.pixelCorners, std::nullopt);
}

QTEST_APPLESS_MAIN(TestRowValues)
#include "tst_rowvalues.moc"

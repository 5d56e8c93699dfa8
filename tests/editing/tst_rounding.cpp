/*
 * Checks the rounding of angles and coordinates to a step and the snapping of heights to a table
 * of allowed values. Each test fills a column from a list of texts, runs one function on the grid
 * and compares the column with the expected texts, blanks included, so padding and decimals are
 * tested along with the values. The returned flag tells whether the step or table was usable; when
 * it is false the cells must be unchanged. Height tables pass through parseHeightSteps first.
 */
#include "editing/rounding.h"

#include <QtTest>

class TestRounding : public QObject {
    Q_OBJECT
private slots:
    void angles_data();
    void angles();
    void coordinates_data();
    void coordinates();
    void heightSteps_data();
    void heightSteps();
    void snappedHeights_data();
    void snappedHeights();
};

// Grid rows count from 1 and list entries from 0, hence the r - 1.
static ResultTable gridOf(const QStringList& column, int at) {
    ResultTable grid;
    grid.setRowCount(int(column.size()));
    for (int r = 1; r <= grid.rowCount(); ++r)
        grid.cell(r, at) = column[r - 1];
    return grid;
}

static QStringList columnOf(const ResultTable& grid, int at) {
    QStringList out;
    for (int r = 1; r <= grid.rowCount(); ++r)
        out << grid.cell(r, at);
    return out;
}

void TestRounding::angles_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("done");
    const QStringList five{"2.4", "2.5", "357.5", "270"};
    // 357.5 / 5 = 71.5 goes up to 72, and 72 * 5 = 360 is written as 0. Results are padded on the
    // left to 8 characters.
    QTest::newRow("step 5, halves up, 360 folded to 0")
        << "5" << five << QStringList{"     0.0", "     5.0", "     0.0", "   270.0"} << true;
    QTest::newRow("step 90") << " 90 " << QStringList{"44.9", "  45.0", "300"}
                             << QStringList{"     0.0", "    90.0", "   270.0"} << true;
    QTest::newRow("725 loses 360 only once")
        << "5" << QStringList{"725"} << QStringList{"   365.0"} << true;
    // -8 / 5 = -1.6; adding a half gives -1.1, and cutting the fraction leaves -1, so -5 and then
    // 355. Rounding to the nearest would give -10 and 350.
    QTest::newRow("-8 moves toward zero, then 360 added")
        << "5" << QStringList{"-8"} << QStringList{"   355.0"} << true;
    QTest::newRow("blank cells stay, a non-number reads 0")
        << "5" << QStringList{"  ", "", "abc"} << QStringList{"  ", "", "     0.0"} << true;
    QTest::newRow("a text longer than 8 is not cut")
        << "1" << QStringList{"12345678.4"} << QStringList{"12345318.0"} << true;
    // 45 / 1e-320 is too large for a double and becomes infinite, so that cell keeps its text
    // unpadded. 0 divided by the step is still 0 and is written as usual.
    QTest::newRow("a step too small to count leaves the cells")
        << "1e-320" << QStringList{"45", "0"} << QStringList{"45", "     0.0"} << true;
    QTest::newRow("step 0 changes nothing") << "0" << five << five << false;
    QTest::newRow("step -5 changes nothing") << "-5" << five << five << false;
    QTest::newRow("a step that is no number changes nothing") << "abc" << five << five << false;
}

void TestRounding::angles() {
    QFETCH(QString, step);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, done);
    ResultTable grid = gridOf(before, ResultTable::Angle);
    QCOMPARE(roundAngles(grid, step), done);
    QCOMPARE(columnOf(grid, ResultTable::Angle), after);
}

void TestRounding::coordinates_data() {
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("xBefore");
    QTest::addColumn<QStringList>("yBefore");
    QTest::addColumn<QStringList>("xAfter");
    QTest::addColumn<QStringList>("yAfter");
    QTest::addColumn<bool>("done");
    // Unlike angles, negative values round by magnitude: 3.75 / 0.5 = 7.5 goes up to 8, so -3.75
    // becomes -4.0. -0.2 becomes 0.0 with no minus sign.
    QTest::newRow("step 0.5, by magnitude, sign kept")
        << "0.5" << QStringList{"100.24", "  100.250", "-3.75", "0"}
        << QStringList{"-100.25", "1", "", "-0.2"}
        << QStringList{"   100.0", "   100.5", "    -4.0", "     0.0"}
        << QStringList{"  -100.5", "     1.0", "", "     0.0"} << true;
    // "1234567.0" has 9 characters, one more than the usual 8, so the other column is padded to 9
    // as well.
    QTest::newRow("X and Y share the longest width")
        << "1" << QStringList{"1234567.2"} << QStringList{"2"} << QStringList{"1234567.0"}
        << QStringList{"      2.0"} << true;
    // 1.2 / 0.25 = 4.8 rounds to 5, giving 1.25, which is then written as 1.3. The value is thus
    // rounded twice, and the text need not be a multiple of the step.
    QTest::newRow("step 0.25 still writes one decimal, halves away from zero")
        << "0.25" << QStringList{"1.2", "-1.2"} << QStringList{"0.13", "abc"}
        << QStringList{"     1.3", "    -1.3"} << QStringList{"     0.3", "     0.0"} << true;
    // The cell that cannot be rounded keeps its digits but is still padded to the shared width,
    // which the angle column does not do.
    QTest::newRow("a step too small to count leaves the cells, padded")
        << "1e-320" << QStringList{"100.24"} << QStringList{"0"} << QStringList{"  100.24"}
        << QStringList{"     0.0"} << true;
    const QStringList xs{"100.24", "-3.75"}, ys{"  7", ""};
    QTest::newRow("step 0 changes nothing") << "0" << xs << ys << xs << ys << false;
    QTest::newRow("step -0.5 changes nothing") << "-0.5" << xs << ys << xs << ys << false;
    QTest::newRow("a step that is no number changes nothing")
        << "x" << xs << ys << xs << ys << false;
}

void TestRounding::coordinates() {
    QFETCH(QString, step);
    QFETCH(QStringList, xBefore);
    QFETCH(QStringList, yBefore);
    QFETCH(QStringList, xAfter);
    QFETCH(QStringList, yAfter);
    QFETCH(bool, done);
    ResultTable grid = gridOf(xBefore, ResultTable::X);
    for (int r = 1; r <= grid.rowCount(); ++r)
        grid.cell(r, ResultTable::Y) = yBefore[r - 1];
    QCOMPARE(roundCoordinates(grid, step), done);
    QCOMPARE(columnOf(grid, ResultTable::X), xAfter);
    QCOMPARE(columnOf(grid, ResultTable::Y), yAfter);
}

// The slots defined below this line still run: the macro needs only the class declaration, and the
// definitions are in the same source file.
QTEST_GUILESS_MAIN(TestRounding)
#include "tst_rounding.moc"

void TestRounding::heightSteps_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("steps");
    QTest::newRow("the usual table") << "2.5,3.5,5,7,10" << QList<double>{2.5, 3.5, 5, 7, 10};
    QTest::newRow("blanks, disorder and a repeat")
        << " 10 , 2.5,5, 2.5 " << QList<double>{2.5, 5, 10};
    // Steps must be finite and above zero, so -2, 0 and the overflowing 1e999 drop out; the rest
    // come back in ascending order.
    QTest::newRow("bad fields are left out")
        << "3.5,abc,,-2,0,1e999,7,2,5" << QList<double>{2, 3.5, 5, 7};
    QTest::newRow("empty: no table") << "" << QList<double>{};
    QTest::newRow("nothing usable: no table") << ";,x" << QList<double>{};
}

void TestRounding::heightSteps() {
    QFETCH(QString, text);
    QFETCH(QList<double>, steps);
    const std::vector<double> read = parseHeightSteps(text);
    QCOMPARE(QList<double>(read.begin(), read.end()), steps);
}

void TestRounding::snappedHeights_data() {
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<bool>("done");
    // 3.1 is 0.6 from 2.5 and 0.4 from 3.5, so it becomes 3.5. Heights beyond either end of the
    // table take the end value: 12.0 gives 10.0 and 0.4 gives 2.5.
    QTest::newRow("to the nearest, padded as before")
        << "2.5,3.5,5,7,10" << QStringList{"  3.1", "  4.4", "  6.3", " 12.0", "  0.4"}
        << QStringList{"  3.5", "  5.0", "  7.0", " 10.0", "  2.5"} << true;
    QTest::newRow("halfway goes to the larger")
        << "2.5,3.5" << QStringList{"3.0"} << QStringList{"3.5"} << true;
    // Each cell keeps its own earlier width: "  1.8" has 5 characters and so has " 1.75". "2.1"
    // has 3, and 2.25 is written in full rather than cut.
    QTest::newRow("a height's own decimals")
        << "1.75,2.25" << QStringList{"  1.8", "2.1"} << QStringList{" 1.75", "2.25"} << true;
    // A text that is no number is kept here, whereas the angle and coordinate rounding reads it as
    // 0.
    QTest::newRow("blank and non-number cells stay") << "2.5,5" << QStringList{"", "  ", "abc", "4"}
                                                     << QStringList{"", "  ", "abc", "5.0"} << true;
    QTest::newRow("an empty table leaves the heights")
        << "" << QStringList{"  3.1", "  4.4"} << QStringList{"  3.1", "  4.4"} << false;
}

void TestRounding::snappedHeights() {
    QFETCH(QString, steps);
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(bool, done);
    ResultTable grid = gridOf(before, ResultTable::Height);
    QCOMPARE(snapHeights(grid, parseHeightSteps(steps)), done);
    QCOMPARE(columnOf(grid, ResultTable::Height), after);
}

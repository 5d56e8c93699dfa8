/*
 * Checks how readResultSL turns lines of OCR text, each with a number, a text and four pixel
 * corners, into grid rows and a tab-separated copy on disk, and checks the geometry helpers beside
 * it. One call goes through stages that the tests observe separately: the cells are filled and the
 * columns widened, then the copy is written, and last the numbers are padded to line up. An empty
 * list skips to the padding. FakeColumns replaces the real grid's widths, and m_dir is shared by
 * the tests, so a test writes its file before it reads it.
 */
#include "fullfilesystem.h"
#include "ocr/resultreader.h"
#include "readonlyfolder.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <numbers>
#include <stdexcept>

// Widths as a monospaced font gives them: 10 pixels a character.
struct FakeColumns {
    std::map<int, int> widths{{0, 64}, {1, 64}};
    std::vector<std::pair<int, int>> setCalls;
    // The callbacks measure a text, read a column's width and set it, in that order. Two of them
    // hold this, so the object must outlive the call they are passed to. setCalls keeps every
    // width that was set, which shows a narrowing that a later call made good again.
    GridColumnWidths callbacks() {
        return {[](const QString& s) { return int(s.size()) * 10; },
                [this](int c) { return widths[c]; },
                [this](int c, int w) {
                    widths[c] = w;
                    setCalls.emplace_back(c, w);
                }};
    }
};

class TestResultReader : public QObject {
    Q_OBJECT
private slots:
    void pointAngle_data();
    void pointAngle();
    void pointDistanceReadsOnlyXY();
    void oneLine_data();
    void oneLine();
    void columnsAlignPerColumnOverAllRows();
    void columnWidths_data();
    void columnWidths();
    void fillReplacesEveryEarlierRow();
    void emptyLinesOnlyRealign();
    void rowNumbersPadToFive();
    void resultCopyBytes();
    void resultCopyBlanksTabsAndBreaks();
    void resultCopyUnwritableThrowsBeforeAlignment();
    void resultCopyFailureKeepsEarlierCopy();
    void resultCopyOnAFullDiskKeepsEarlierCopy();

private:
    QTemporaryDir m_dir;
    // With this transform pixel (100,20) becomes x = 100 + 0.1 * 100 = 110 and y = 50 - 0.1 * 20 =
    // 48: pixel y grows downward, drawing y upward. 640 and 480 are only seen again in the first
    // line of the copy.
    CaptureTransform m_example{0.1, 100, 50, 640, 480};
};

void TestResultReader::pointAngle_data() {
    QTest::addColumn<double>("dx");
    QTest::addColumn<double>("dy");
    QTest::addColumn<double>("degrees");
    QTest::newRow("east") << 5.0 << 0.0 << 0.0;
    QTest::newRow("north") << 0.0 << 5.0 << 90.0;
    QTest::newRow("west") << -5.0 << 0.0 << 180.0;
    QTest::newRow("south") << 0.0 << -5.0 << 270.0;
    // A dx this small counts as vertical, and a dy that is not above zero then means down, so two
    // equal points give 270 and not 0.
    QTest::newRow("coinciding points point south") << 0.0 << 0.0 << 270.0;
    // Without snapping this would be about 89.9995 degrees, far enough from 90 for the tolerance
    // of 1e-5 to notice.
    QTest::newRow("dx below threshold snaps to north") << 0.000009 << 1.0 << 90.0;
    QTest::newRow("dy below threshold snaps to west") << -1.0 << -0.000009 << 180.0;
    QTest::newRow("first quadrant") << 1.0 << 1.0 << 45.0;
    QTest::newRow("second quadrant") << -1.0 << 1.0 << 135.0;
    QTest::newRow("third quadrant") << -1.0 << -1.0 << 225.0;
    QTest::newRow("fourth quadrant") << 1.0 << -1.0 << 315.0;
    // The angle is 90 degrees less atan(0.00002), which is 0.001146 degrees. Together with the row
    // of 0.000009 it brackets the threshold.
    QTest::newRow("just above threshold is not snapped") << 0.00002 << 1.0 << 89.998854;
}

void TestResultReader::pointAngle() {
    QFETCH(double, dx);
    QFETCH(double, dy);
    QFETCH(double, degrees);
    const CadPoint a{10, 20, 0};
    // The leading colons are needed, as the test slot of the same name hides the free function.
    // The points differ in z, 0 and 7, which must not change the angle.
    const double radians = ::pointAngle(a, {a.x + dx, a.y + dy, 7});
    QVERIFY2(std::fabs(radians * 180 / std::numbers::pi - degrees) < 1e-5,
             qPrintable(QString::number(radians * 180 / std::numbers::pi, 'f', 8)));
    // The range is half open: a full turn has to come back as 0.
    QVERIFY(radians >= 0 && radians < 2 * std::numbers::pi);
}

void TestResultReader::pointDistanceReadsOnlyXY() {
    // The sides 3 and 4 give 5; the z values, 150 apart, would make it far longer if they were
    // counted.
    QCOMPARE(pointDistance({1, 2, 100}, {4, 6, -50}), 5.0);
}

void TestResultReader::oneLine_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QStringList>("cells"); // columns 1 to 7, after alignment

    const QString box = QStringLiteral("(0,0),(100,0),(100,20),(0,20)");
    // The box is 20 pixels high, 2 units after scaling, and the text height is 0.8 of that, 1.6.
    // The insertion point is the middle of the left edge, between (100,50) and (100,48). Rows
    // about parsing reuse this list, as their corners are the same.
    const QStringList wide{"AB",
                           "     1.6",
                           "     0.0",
                           " 100.000",
                           "  49.000",
                           "100.000,50.000,110.000,50.000,110.000,48.000,100.000,48.000",
                           "0,0,100,0,100,20,0,20"};
    const QString tall = QStringLiteral("(0,0),(20,0),(20,100),(0,100)");

    QTest::newRow("horizontal box") << "1: AB, " + box << 0.1 << wide;
    // The text runs downward, so the corner list starts at the second corner, (20,0), and the edge
    // from there back to (0,0) takes the role of the left edge. Its length of 2 gives the height
    // 1.6 and its middle the point (101,50).
    QTest::newRow("vertical box lists corners from the second")
        << "1: AB, " + tall << 0.1
        << QStringList{"AB",
                       "     1.6",
                       "   270.0",
                       " 101.000",
                       "  50.000",
                       "102.000,50.000,102.000,40.000,100.000,40.000,100.000,50.000",
                       "20,0,20,100,0,100,0,0"};
    // A single narrow character is often taller than 1.4 widths, so the ratio is not applied to
    // it. The height then comes from the long side: 100 pixels are 10 units, and 0.8 of that is
    // 8.0.
    QTest::newRow("one character in a tall box is horizontal")
        << "1: A, " + tall << 0.1
        << QStringList{"A",
                       "     8.0",
                       "     0.0",
                       " 100.000",
                       "  45.000",
                       "100.000,50.000,102.000,50.000,102.000,40.000,100.000,40.000",
                       "0,0,20,0,20,100,0,100"};
    // One character, though two UTF-16 units.
    QTest::newRow("one character beyond the plane in a tall box is horizontal")
        << QStringLiteral("1: \U00020B9F, ") + tall << 0.1
        << QStringList{QStringLiteral("\U00020B9F"),
                       "     8.0",
                       "     0.0",
                       " 100.000",
                       "  45.000",
                       "100.000,50.000,102.000,50.000,102.000,40.000,100.000,40.000",
                       "0,0,20,0,20,100,0,100"};
    // The limit itself belongs to vertical: 14 is 1.4 times 10. The next row, with 13.99, falls on
    // the other side, and its height is 13.99 * 0.8 = 11.192, written 11.2.
    QTest::newRow("height exactly 1.4 widths is vertical")
        << "1: AB, (0,0),(10,0),(10,14),(0,14)" << 1.0
        << QStringList{"AB",
                       "     8.0",
                       "   270.0",
                       " 105.000",
                       "  50.000",
                       "110.000,50.000,110.000,36.000,100.000,36.000,100.000,50.000",
                       "10,0,10,14,0,14,0,0"};
    QTest::newRow("height just under 1.4 widths is horizontal")
        << "1: AB, (0,0),(10,0),(10,13.99),(0,13.99)" << 1.0
        << QStringList{"AB",
                       "    11.2",
                       "     0.0",
                       " 100.000",
                       "  43.005",
                       "100.000,50.000,110.000,50.000,110.000,36.010,100.000,36.010",
                       "0,0,10,0,10,0,0,0"};
    // The flipped y axis makes the angle 359.98 degrees, which rounds to 360.0 at one decimal. It
    // has to be written as 0.0, since a full turn is outside the range. The row after it, 359.94,
    // rounds to 359.9 and stays.
    QTest::newRow("turned by -0.02 degrees is written 0.0")
        << "1: AB, (0,0),(1000,0.349),(1000,20.349),(0,20)" << 1.0
        << QStringList{"AB",
                       "    16.0",
                       "     0.0",
                       " 100.000",
                       "  40.000",
                       "100.000,50.000,1100.000,49.651,1100.000,29.651,100.000,30.000",
                       "0,0,1000,0,1000,0,0,20"};
    QTest::newRow("turned by -0.06 degrees stays 359.9")
        << "1: AB, (0,0),(1000,1.047),(1000,21.047),(0,20)" << 1.0
        << QStringList{"AB",
                       "    16.0",
                       "   359.9",
                       " 100.000",
                       "  40.000",
                       "100.000,50.000,1100.000,48.953,1100.000,28.953,100.000,30.000",
                       "0,0,1000,0,1000,0,0,20"};
    // Width and height are both 0 after scaling, and 0 is not less than 1.4 * 0, so the box counts
    // as vertical although it is wide in pixels. The coinciding corners then give the 270 degrees
    // of pointAngle.
    QTest::newRow("scale 0 maps every corner to the origin, vertical")
        << "1: AB, " + box << 0.0
        << QStringList{"AB",
                       "     0.0",
                       "   270.0",
                       " 100.000",
                       "  50.000",
                       "100.000,50.000,100.000,50.000,100.000,50.000,100.000,50.000",
                       "100,0,100,20,0,20,0,0"};
    QStringList brackets = wide;
    brackets[0] = "A(1)";
    QTest::newRow("text keeps its brackets") << "1: A(1), " + box << 0.1 << brackets;
    QStringList colon = wide;
    colon[0] = "a:b";
    QTest::newRow("text keeps a later colon") << "1: a:b, " + box << 0.1 << colon;
    QTest::newRow("blanks inside the points")
        << "1: AB, ( 0 , 0 ),(100 ,0) , ( 100,20 ),(0, 20)" << 0.1 << wide;
    // One character after the colon is skipped, normally the blank. With no colon the skipping
    // starts at the beginning of the line, so the X is lost.
    QTest::newRow("no colon drops the first character") << "XAB, " + box << 0.1 << wide;
    QStringList oneLine = wide;
    oneLine[0] = "A B C D E F G H";
    // These characters would break a row of the copy or end a string early. Each one becomes one
    // blank, so the text keeps its length.
    QTest::newRow("line breaks and NULs in the text become blanks")
        << QStringLiteral("1: A\rB\nC\u0085D\u2028E\u2029F") + QChar(0) + QStringLiteral("G\vH, ") +
               box
        << 0.1 << oneLine;
    QStringList tab = wide;
    tab[0] = "A\tB";
    QTest::newRow("a tab stays in the grid") << "1: A\tB, " + box << 0.1 << tab;
    // A character beyond the Basic Multilingual Plane is two UTF-16 units;
    // the character skipped is the whole of it.
    QTest::newRow("the skipped character is a whole one")
        << QStringLiteral("1:\U0001F600AB, ") + box << 0.1 << wide;
    // Two characters are cut before the first point, normally the comma and the blank. Here no
    // blank follows the comma, so the emoji goes in its place, and both of its units must go
    // together.
    QTest::newRow("the text ends before a whole character")
        << QStringLiteral("1: AB\U0001F600,") + box << 0.1 << wide;
    QTest::newRow("no colon, a first character beyond the plane")
        << QStringLiteral("\U00020B9FAB, ") + box << 0.1 << wide;
    QStringList half = wide;
    // 100.5 pixels still count in the drawing coordinates, 100 + 0.1 * 100.5 = 110.050, while the
    // pixel column holds whole numbers and shows 0 for that field.
    half[5] = "100.000,50.000,110.050,50.000,110.050,48.000,100.000,48.000";
    half[6] = "0,0,0,0,0,20,0,20";
    QTest::newRow("a field that is not whole is 0 in pixels only")
        << "1: AB, (0,0),(100.5,0),(100.5,20),(0,20)" << 0.1 << half;
    // Without a fourth point even the text is not taken. With four bracketed points, as in the
    // next two rows, the text is kept although the number of fields is not eight and the other
    // columns stay blank.
    QTest::newRow("three points give only the number")
        << "1: AB, (0,0),(100,0),(100,20)" << 0.1 << QStringList{"", "", "", "", "", "", ""};
    QTest::newRow("a point missing its comma keeps the text")
        << "1: AB, (0,0),(100 0),(100,20),(0,20)" << 0.1
        << QStringList{"AB", "", "", "", "", "", ""};
    QTest::newRow("an empty ninth field is unreadable")
        << "1: AB, (0,0),(100,0),(100,20),(0,20)," << 0.1
        << QStringList{"AB", "", "", "", "", "", ""};
}

void TestResultReader::oneLine() {
    QFETCH(QString, line);
    QFETCH(double, scale);
    QFETCH(QStringList, cells);
    ResultTable grid;
    FakeColumns columns;
    CaptureTransform t = m_example;
    t.scale = scale;
    // The return value is the number of rows filled, and a line that cannot be parsed counts as
    // well, since it still gets a numbered row.
    QCOMPARE(readResultSL({line}, t, grid, m_dir.filePath("one.tsv"), columns.callbacks()), 1);
    QCOMPARE(grid.rowCount(), 1);
    // Rows of the grid count from 1 and columns from 0, so cells[0] belongs to column 1.
    QCOMPARE(grid.cell(1, 0), "    1");
    for (int c = 1; c < 8; ++c)
        QCOMPARE(grid.cell(1, c), cells[c - 1]);
}

void TestResultReader::columnsAlignPerColumnOverAllRows() {
    ResultTable grid;
    FakeColumns columns;
    const CaptureTransform t{1, 0, 0, 0, 0};
    readResultSL({"1: 日本語, (123456,0),(123556,0),(123556,20),(123456,20)", "2: x",
                  "3: B, (0,0),(10,0),(10,10),(0,10)"},
                 t, grid, m_dir.filePath("align.tsv"), columns.callbacks());
    // A column is padded to its longest value but at least to eight characters. X grows to ten
    // because of 123456.000, while Y stays at eight with " -10.000" and Height with "    16.0".
    QCOMPARE(grid.cell(1, ResultTable::X), "123456.000");
    QCOMPARE(grid.cell(3, ResultTable::X), "     0.000");
    QCOMPARE(grid.cell(1, ResultTable::Y), " -10.000");
    QCOMPARE(grid.cell(3, ResultTable::Y), "  -5.000");
    QCOMPARE(grid.cell(1, ResultTable::Height), "    16.0");
    QCOMPARE(grid.cell(2, ResultTable::Number), "    2");
    for (int c = 1; c < 8; ++c)
        QCOMPARE(grid.cell(2, c), ""); // blank cells are not padded
}

void TestResultReader::columnWidths_data() {
    QTest::addColumn<int>("startWidth");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("textWidth");
    const QString box = QStringLiteral(", (0,0),(100,0),(100,20),(0,20)");
    // The text column fits the longest text plus four digits: seven characters and four make
    // eleven, 110 pixels. The shorter second line, which needs only 60, must not pull it back.
    QTest::newRow("widened to the longest text and four digits")
        << 64 << QStringList{"1: 日本語テキスト" + box, "2: AB" + box} << 110;
    QTest::newRow("never narrowed") << 500 << QStringList{"1: AB" + box} << 500;
    // Sixteen characters and four digits make 200 pixels, although the points lack the commas
    // between them and the row gets no coordinates.
    QTest::newRow("text of a line with bad points counts")
        << 64 << QStringList{"1: ABCDEFGHIJKLMNOP, (0,0)(1,1)(2,2)(3,3)"} << 200;
    QTest::newRow("a line without points has no text to measure")
        << 64 << QStringList{"1: ABCDEFGHIJKLMNOP"} << 64;
}

void TestResultReader::columnWidths() {
    QFETCH(int, startWidth);
    QFETCH(QStringList, lines);
    QFETCH(int, textWidth);
    ResultTable grid;
    FakeColumns columns;
    columns.widths[1] = startWidth;
    readResultSL(lines, m_example, grid, m_dir.filePath("widths.tsv"), columns.callbacks());
    QCOMPARE(columns.widths[0], 70); // "0000000"
    QCOMPARE(columns.widths[1], textWidth);
    // Looks at every width set on the way, not just the last one, so the text column may not even
    // shrink for a moment.
    for (const auto& [column, width] : columns.setCalls)
        QVERIFY(column != 1 || width >= startWidth);
}

void TestResultReader::fillReplacesEveryEarlierRow() {
    ResultTable grid;
    grid.setRowCount(10);
    // Old text in each cell makes a leftover visible: the junk line fills nothing but its number,
    // so its other cells are blank only if they were cleared.
    for (int r = 1; r <= 10; ++r)
        for (int c = 0; c < 8; ++c)
            grid.cell(r, c) = "old";
    FakeColumns columns;
    readResultSL({"1: A, (0,0),(1,0),(1,1),(0,1)", "junk"}, m_example, grid,
                 m_dir.filePath("fill.tsv"), columns.callbacks());
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.cell(1, ResultTable::Text), "A");
    QCOMPARE(grid.cell(2, 0), "    2");
    for (int c = 1; c < 8; ++c)
        QCOMPARE(grid.cell(2, c), "");
}

void TestResultReader::emptyLinesOnlyRealign() {
    ResultTable grid;
    // The rows are made by hand, since an empty list leaves the grid as it is. Only the padding
    // runs: 1.5 grows to the ten characters of 123456.000, a cell of blanks is left alone, and the
    // copy and the widths stay untouched.
    grid.setRowCount(2);
    grid.cell(1, ResultTable::Height) = "1.6";
    grid.cell(2, ResultTable::Height) = "  ";
    grid.cell(1, ResultTable::X) = "123456.000";
    grid.cell(2, ResultTable::X) = "1.5";
    grid.cell(1, ResultTable::Text) = "AB";
    const QString copy = m_dir.filePath("kept.tsv");
    QVERIFY(writeFileBytes(copy, "earlier"));
    FakeColumns columns;
    QCOMPARE(readResultSL({}, m_example, grid, copy, columns.callbacks()), 0);
    QCOMPARE(grid.rowCount(), 2);
    QCOMPARE(grid.cell(1, ResultTable::Text), "AB");
    QCOMPARE(grid.cell(1, ResultTable::Height), "     1.6");
    QCOMPARE(grid.cell(2, ResultTable::Height), "  ");
    QCOMPARE(grid.cell(2, ResultTable::X), "       1.5");
    QCOMPARE(readFileBytes(copy), QByteArray("earlier"));
    QVERIFY(columns.setCalls.empty());
}

void TestResultReader::rowNumbersPadToFive() {
    QStringList lines;
    for (int i = 0; i < 100000; ++i)
        lines << QStringLiteral("x");
    ResultTable grid;
    FakeColumns columns;
    QCOMPARE(readResultSL(lines, m_example, grid, m_dir.filePath("many.tsv"), columns.callbacks()),
             100000);
    QCOMPARE(grid.cell(1, 0), "    1");
    QCOMPARE(grid.cell(42, 0), "   42");
    QCOMPARE(grid.cell(9999, 0), " 9999");
    QCOMPARE(grid.cell(10000, 0), "10000");
    // Padding is a minimum and not a limit: the six digits are written whole and stick out by one.
    QCOMPARE(grid.cell(100000, 0), "100000");
}

void TestResultReader::resultCopyBytes() {
    const QString box = QStringLiteral(", (0,0),(100,0),(100,20),(0,20)");
    const QString copy = m_dir.filePath("letravo.tsv");
    QVERIFY(writeFileBytes(copy, QByteArray(400, 'z'))); // a longer earlier copy is replaced whole
    ResultTable grid;
    FakeColumns columns;
    readResultSL({"1: 漢字" + box, QStringLiteral("2: A\U0001F600B") + box, "3: x",
                  "4: AB, (0,0),(100 0),(100,20),(0,20)"},
                 m_example, grid, copy, columns.callbacks());
    const QByteArray corners =
        "\t0,0,100,0,100,20,0,20\t100.000,50.000,110.000,50.000,110.000,48.000,100.000,48.000\r\n";
    // The first line holds the scale, the picture size and the origin. Each further line holds the
    // text, the pixel corners and the drawing corners, so the last two stand in the reverse order
    // of the grid. The text is Shift_JIS, two bytes for each kanji, and the emoji, which has no
    // code there, becomes one question mark. The whole is 230 bytes, so leftovers of the 400 z
    // would show.
    QCOMPARE(readFileBytes(copy), QByteArray("0.10000000\t640,480\t100.00000000,50.00000000\r\n") +
                                      "\x8A\xBF\x8E\x9A" + corners + "A?B" + corners + "\t\t\r\n" +
                                      "AB\t\t\r\n");
}

// Each line of the copy keeps its three fields whatever the text holds.
void TestResultReader::resultCopyBlanksTabsAndBreaks() {
    const QString box = QStringLiteral(", (0,0),(100,0),(100,20),(0,20)");
    const QString copy = m_dir.filePath("letravo.tsv");
    ResultTable grid;
    FakeColumns columns;
    readResultSL({"1: 天井\t高" + box, QStringLiteral("2: W\u2028C\fx") + box}, m_example, grid,
                 copy, columns.callbacks());
    // The grid keeps the tab, but in the copy it would start a new field, so there it becomes a
    // blank, like the line separator and the form feed.
    QCOMPARE(grid.cell(1, ResultTable::Text), QStringLiteral("天井\t高"));
    const QByteArray corners =
        "\t0,0,100,0,100,20,0,20\t100.000,50.000,110.000,50.000,110.000,48.000,100.000,48.000\r\n";
    QCOMPARE(readFileBytes(copy), QByteArray("0.10000000\t640,480\t100.00000000,50.00000000\r\n") +
                                      "\x93\x56\x88\xE4 \x8D\x82" + corners + "W C x" + corners);
}

void TestResultReader::resultCopyUnwritableThrowsBeforeAlignment() {
    const QString copy = m_dir.filePath("missing-folder/letravo.tsv");
    ResultTable grid;
    FakeColumns columns;
    try {
        readResultSL({"1: AB, (0,0),(100,0),(100,20),(0,20)"}, m_example, grid, copy,
                     columns.callbacks());
        QFAIL("no error for an unwritable result copy");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(copy), e.what());
    }
    // The exception leaves the work half done: the cells are filled and column 0 is widened to
    // seven digits, but the padding, which comes after the copy, has not run. With it the height
    // would read "     1.6".
    QCOMPARE(grid.cell(1, ResultTable::Text), "AB");
    QCOMPARE(grid.cell(1, ResultTable::Height), "1.6"); // filled, not padded
    QCOMPARE(grid.cell(1, ResultTable::X), "100.000");
    QCOMPARE(columns.widths[0], 70);
}

void TestResultReader::resultCopyFailureKeepsEarlierCopy() {
    // A folder of its own, because the list of files at the end must hold nothing from other
    // tests.
    QTemporaryDir dir;
    const QString copy = dir.filePath("letravo.tsv");
    QVERIFY(writeFileBytes(copy, "earlier copy\r\n"));
    ResultTable grid;
    FakeColumns columns;
    {
        // Lives in its own block, so that it is gone before the copy is read back and before dir
        // deletes the folder.
        ReadOnlyFolder locked(dir.path());
        if (!locked.active())
            QSKIP("this file system lets every folder be written");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 readResultSL({"1: AB, (0,0),(1,0),(1,1),(0,1)"}, m_example, grid,
                                              copy, columns.callbacks()));
    }
    QCOMPARE(readFileBytes(copy), QByteArray("earlier copy\r\n"));
    // Hidden files are listed too, so a temporary file left beside the copy would be found.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"letravo.tsv"});
}

void TestResultReader::resultCopyOnAFullDiskKeepsEarlierCopy() {
    FullFilesystem disk;
    if (!disk.active())
        QSKIP("no small file system can be mounted here (needs root)");
    const QString copy = disk.folder() + "letravo.tsv";
    QVERIFY(writeFileBytes(copy, "earlier copy\r\n"));
    // The earlier copy must be written before the disk is filled. This failure differs from the
    // locked folder: room runs out while the folder itself may still be written.
    QVERIFY(disk.fill());
    ResultTable grid;
    FakeColumns columns;
    try {
        readResultSL({"1: AB, (0,0),(1,0),(1,1),(0,1)"}, m_example, grid, copy,
                     columns.callbacks());
        QFAIL("a copy that did not fit the disk went by");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(copy), e.what());
    }
    QCOMPARE(readFileBytes(copy), QByteArray("earlier copy\r\n"));
}

QTEST_GUILESS_MAIN(TestResultReader)
#include "tst_resultreader.moc"

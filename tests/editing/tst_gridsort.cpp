/*
 * Checks how the rows of a result table are ordered and which sort a click on a fixed cell asks
 * for. The sort test tags each row with a letter outside the key columns, calls sortGridRows and
 * reads the letters back from top to bottom. This shows where each row went, which the keys alone
 * could not show when some are equal. The click test calls sortKeysForFixedCellClick and needs no
 * table.
 */
#include "editing/gridsort.h"

#include <QtTest>

// Makes the type known to Qt's meta-type system, through which test data columns store their
// values.
Q_DECLARE_METATYPE(std::optional<SortKeys>)

class TestGridSort : public QObject {
    Q_OBJECT
private slots:
    void sort_data();
    void sort();
    void rowsMoveWhole();
    void fixedCellClick_data();
    void fixedCellClick();
};

void TestGridSort::sort_data() {
    QTest::addColumn<int>("keyCol");
    QTest::addColumn<int>("secondKeyCol");
    QTest::addColumn<bool>("numeric");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QStringList>("secondKeys");
    QTest::addColumn<QStringList>("order"); // the keys' first rows, as 'a', 'b', ... after sorting

    const int text = ResultTable::Text, x = ResultTable::X, y = ResultTable::Y;
    QTest::newRow("text: empty, capitals, small, kana, kanji")
        << text << -1 << false << QStringList{"漢", "a", "", "あ", "B", "A"} << QStringList{}
        << QStringList{"c", "f", "e", "b", "d", "a"};
    // U+2000B is stored as the surrogates D840 DC0B. D840 is below FF01, so row b comes before row
    // a although its code point is the higher one.
    QTest::newRow("text: UTF-16 units, not code points, and a prefix first")
        << text << -1 << false
        << QStringList{QStringLiteral("\uFF01"), QStringLiteral("\U0002000B"), "ab", "a"}
        << QStringList{} << QStringList{"d", "c", "b", "a"};
    QTest::newRow("text: numbers compare as text")
        << text << -1 << false << QStringList{"9", "10"} << QStringList{} << QStringList{"b", "a"};
    // As text the order would be b, c, a, since a blank sorts before a minus sign and that before
    // a digit.
    QTest::newRow("numbers, not text") << x << -1 << true << QStringList{"9", "  10.000", "-1"}
                                       << QStringList{} << QStringList{"c", "a", "b"};
    // The sort is not stable, and the expected lists fix where ties end. Swapping the first row
    // with the 1 gives c, b, a; a stable sort would give c, a, b. Replacing the algorithm would
    // therefore break these rows even if the keys came out in order.
    QTest::newRow("equal keys 2, 2, 1 end c, b, a") << x << -1 << true << QStringList{"2", "2", "1"}
                                                    << QStringList{} << QStringList{"c", "b", "a"};
    QTest::newRow("equal keys end where the swaps put them")
        << x << -1 << true << QStringList{"2", "1", "2", "1"} << QStringList{}
        << QStringList{"b", "d", "c", "a"};
    // Ties in the first key are settled by the second: rows b and d both have 1, and 3 comes
    // before 9, so d leads.
    QTest::newRow("X then Y") << x << y << true << QStringList{"5", "1", "5", "1"}
                              << QStringList{"2", "9", "1", "3"} << QStringList{"d", "b", "c", "a"};
    QTest::newRow("Y then X") << y << x << true << QStringList{"1", "1", "0"}
                              << QStringList{"3", "2", "9"} << QStringList{"c", "b", "a"};
    QTest::newRow("no second key leaves ties to the swaps")
        << x << -1 << true << QStringList{"5", "1", "5", "1"} << QStringList{"2", "9", "1", "3"}
        << QStringList{"b", "d", "c", "a"};
    // "abc" and the blank count as 0, so they land between -1 and 0.5 together with the real 0, in
    // the order the swaps leave.
    QTest::newRow("blank and unreadable keys sort among the zeros")
        << x << -1 << true << QStringList{"abc", "0.5", "", "-1", "0"} << QStringList{}
        << QStringList{"d", "c", "a", "e", "b"};
    QTest::newRow("row numbers bring back the filled order")
        << int(ResultTable::Number) << -1 << true << QStringList{"    3", "    1", "   10", "    2"}
        << QStringList{} << QStringList{"b", "d", "a", "c"};
    QTest::newRow("one row") << x << -1 << true << QStringList{"1"} << QStringList{}
                             << QStringList{"a"};
}

void TestGridSort::sort() {
    QFETCH(int, keyCol);
    QFETCH(int, secondKeyCol);
    QFETCH(bool, numeric);
    QFETCH(QStringList, keys);
    QFETCH(QStringList, secondKeys);
    QFETCH(QStringList, order);
    // The letters need a column that is not the first sort key, or they would overwrite it.
    const int tag = keyCol == ResultTable::DrawingCorners ? ResultTable::PixelCorners
                                                          : ResultTable::DrawingCorners;
    ResultTable grid;
    grid.setRowCount(int(keys.size()));
    for (int r = 1; r <= grid.rowCount(); ++r) {
        grid.cell(r, keyCol) = keys[r - 1];
        if (secondKeyCol >= 0)
            grid.cell(r, secondKeyCol) = secondKeys[r - 1];
        grid.cell(r, tag) = QChar(u'a' + r - 1);
    }
    sortGridRows(grid, keyCol, secondKeyCol, numeric);
    QStringList got;
    for (int r = 1; r <= grid.rowCount(); ++r)
        got << grid.cell(r, tag);
    QCOMPARE(got, order);
}

void TestGridSort::rowsMoveWhole() {
    ResultTable grid;
    grid.setRowCount(2);
    for (int c = 0; c < 8; ++c) {
        grid.cell(1, c) = QStringLiteral("first %1").arg(c);
        grid.cell(2, c) = QStringLiteral("second %1").arg(c);
    }
    grid.cell(1, ResultTable::Height) = "2";
    grid.cell(2, ResultTable::Height) = "1";
    // Only row 1 gets a confidence. After the swap it must be found at row 2, and row 1 must have
    // none, so the value travels with its row.
    grid.setConfidences({0.25});
    // Copies taken before the sort, since the rows in the grid are about to change places.
    const ResultTable::Row first = grid.row(1), second = grid.row(2);
    sortGridRows(grid, ResultTable::Height, -1, true);
    QCOMPARE(grid.row(1), second);
    QCOMPARE(grid.row(2), first);
    QCOMPARE(grid.confidence(1), std::nullopt);
    QCOMPARE(grid.confidence(2), std::optional<double>(0.25));
}

void TestGridSort::fixedCellClick_data() {
    QTest::addColumn<int>("aCol");
    QTest::addColumn<int>("aRow");
    QTest::addColumn<std::optional<SortKeys>>("keys");
    using K = std::optional<SortKeys>;
    // The expected values are the key column, the second key column or -1 for none, and whether
    // keys compare as numbers. Only row 0 yields a sort; elsewhere the result is empty.
    QTest::newRow("text header sorts as text") << 1 << 0 << K(SortKeys{1, -1, false});
    QTest::newRow("X header sorts by X then Y") << 4 << 0 << K(SortKeys{4, 5, true});
    QTest::newRow("Y header sorts by Y then X") << 5 << 0 << K(SortKeys{5, 4, true});
    QTest::newRow("No. header sorts by number") << 0 << 0 << K(SortKeys{0, -1, true});
    QTest::newRow("height header") << 2 << 0 << K(SortKeys{2, -1, true});
    QTest::newRow("angle header") << 3 << 0 << K(SortKeys{3, -1, true});
    QTest::newRow("a row-number cell does nothing") << 0 << 3 << K();
    QTest::newRow("row 1 does nothing") << 1 << 1 << K();
}

void TestGridSort::fixedCellClick() {
    QFETCH(int, aCol);
    QFETCH(int, aRow);
    QFETCH(std::optional<SortKeys>, keys);
    QCOMPARE(sortKeysForFixedCellClick(aCol, aRow), keys);
}

QTEST_GUILESS_MAIN(TestGridSort)
#include "tst_gridsort.moc"

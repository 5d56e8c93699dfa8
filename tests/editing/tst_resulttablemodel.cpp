#include "editing/resulttablemodel.h"

#include <QSignalSpy>
#include <QtTest>

class TestResultTableModel : public QObject {
    Q_OBJECT
private slots:
    void cellsHoldOneLine_data();
    void cellsHoldOneLine();
};

void TestResultTableModel::cellsHoldOneLine_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    QTest::newRow("a spreadsheet cell pasted ends in CR LF") << "WC\r\n"
                                                             << "WC  ";
    QTest::newRow("a line feed inside") << QStringLiteral("天井\n高") << QStringLiteral("天井 高");
    QTest::newRow("the other breaks and NUL")
        << QStringLiteral("A\u0085B\u2028C\u2029D") + QChar(0) + QStringLiteral("E\vF\fG")
        << "A B C D E F G";
    QTest::newRow("a tab stays in the grid") << "A\tB"
                                             << "A\tB";
    QTest::newRow("blanks and Japanese stay")
        << QStringLiteral("\u3000天井高 CH=2400 ") << QStringLiteral("\u3000天井高 CH=2400 ");
}

// The grid's own cell editor stores through setData, the edit box's change
// handler through setCell: both keep a cell to one line.
void TestResultTableModel::cellsHoldOneLine() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    ResultTableModel model;
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    QVERIFY(model.setData(model.index(0, ResultTable::Text), typed, Qt::EditRole));
    QCOMPARE(model.table().cell(1, ResultTable::Text), stored);
    QCOMPARE(model.data(model.index(0, ResultTable::Text), Qt::EditRole).toString(), stored);
    QVERIFY(model.setData(model.index(1, ResultTable::Height), typed, Qt::EditRole));
    QCOMPARE(model.table().cell(2, ResultTable::Height), stored);

    model.setCell(3, ResultTable::Text, typed);
    QCOMPARE(model.table().cell(3, ResultTable::Text), stored);
    QCOMPARE(changed.size(), 3);
    // The same text again, line breaks and all, changes nothing.
    model.setCell(3, ResultTable::Text, typed);
    QCOMPARE(changed.size(), 3);
}

QTEST_GUILESS_MAIN(TestResultTableModel)
#include "tst_resulttablemodel.moc"

#include "editing/resulttablemodel.h"
#include "linebreakcases.h"

#include <QSignalSpy>
#include <QtTest>

class TestResultTableModel : public QObject {
    Q_OBJECT
private slots:
    void cellsHoldOneLine_data();
    void cellsHoldOneLine();
};

void TestResultTableModel::cellsHoldOneLine_data() {
    addLineBreakRows("typed", "stored");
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

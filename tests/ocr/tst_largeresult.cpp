// result.txt as a broken or hostile OCR tool could leave it: very many lines,
// very long lines, NUL bytes and bytes that are no UTF-8. It loads into the
// grid whole, without a crash, and what can be read is read.
#include "editing/resulttable.h"
#include "ocr/resultreader.h"
#include "ocrformat/textlines.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

GridColumnWidths fixedWidths() {
    return {[](const QString& s) { return int(std::min<qsizetype>(s.size(), 1 << 20)) * 8; },
            [](int) { return 64; }, [](int, int) {}};
}

} // namespace

class TestLargeResult : public QObject {
    Q_OBJECT
private slots:
    void loads_data();
    void loads();
};

void TestLargeResult::loads_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("row");      // a row to look at
    QTest::addColumn<QString>("text"); // its text

    QByteArray many;
    many.reserve(100000 * 48);
    for (int i = 1; i <= 100000; ++i)
        many += "1: L" + QByteArray::number(i) + ", (0,0), (40,0), (40,10), (0,10)\n";
    QTest::newRow("100,000 lines") << many << 100000 << 99999 << u"L99999"_s;

    const QByteArray longText(100000, 'W');
    QTest::newRow("lines of 100,000 characters")
        << QByteArray("1: " + longText + ", (0,0), (9,0), (9,9), (0,9)\n2: " + longText + "\n") << 2
        << 1 << QString::fromLatin1(longText);
    // A NUL would end the string in the files' readers: the grid holds a blank.
    QTest::newRow("NUL bytes load, as blanks in the text")
        << QByteArray("1: A") + '\0' + "B, (0,0), (9,0), (9,9), (0,9)\n" + QByteArray(3, '\0') +
               '\n'
        << 2 << 1 << u"A B"_s;
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray("1: \xff\xfe\x80, (0,0), (9,0), (9,9), (0,9)\n\xc3(\x28\x28\x28\n") << 2 << 1
        << u"\uFFFD\uFFFD\uFFFD"_s;
}

void TestLargeResult::loads() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, rows);
    QFETCH(int, row);
    QFETCH(QString, text);
    const QStringList lines = decodeTextLines(bytes);
    QCOMPARE(lines.size(), rows);
    QTemporaryDir dir;
    ResultTable grid;
    const CaptureTransform transform{0.5, 100.0, 200.0, 1000, 800};
    QCOMPARE(readResultSL(lines, transform, grid, dir.filePath(u"letravo.tsv"_s), fixedWidths()),
             rows);
    QCOMPARE(grid.rowCount(), rows);
    QCOMPARE(grid.cell(row, ResultTable::Text), text);
    QVERIFY(QFileInfo(dir.filePath(u"letravo.tsv"_s)).size() > 0);
}

QTEST_GUILESS_MAIN(TestLargeResult)
#include "tst_largeresult.moc"

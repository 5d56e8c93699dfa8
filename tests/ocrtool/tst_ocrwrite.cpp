// Writing result.txt and result.conf.

#include "ocrtooltest.h"

using namespace ocrtooltest;

// Checks how text lines are written to disk and read back: each data-driven test builds TextLine
// values by hand, passes them to the writing functions of letravo::ocrtool and compares the
// outcome with literal bytes or with what a reader returns. Formatting is tested on single lines,
// whole-file writing in a fresh temporary folder for each row. The file tests first write a good
// set, then in most rows put a folder where a temporary file has to go, and expect the earlier set
// unchanged. The tests share no state, so each can run alone.
class TestOcrWrite : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs a private slot as a test, while one ending in _data fills the table for the slot
    // of the same name. Rename the two together, or the test loses its rows.
    void resultLineSurvivesTheReader_data();
    void resultLineSurvivesTheReader();
    void resultFilesAreReplacedWhole_data();
    void resultFilesAreReplacedWhole();
    void otherReadingsLine_data();
    void otherReadingsLine();
    void alternativesWrittenWithTheResult_data();
    void alternativesWrittenWithTheResult();
};

void TestOcrWrite::resultLineSurvivesTheReader_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Japanese") << QStringLiteral("和室 6.0帖") << QStringLiteral("和室 6.0帖");
    QTest::newRow("colon in the text") << "S=1:50"
                                       << "S=1:50";
    QTest::newRow("brackets in the text") << "A(1), (2)"
                                          << "A(1), (2)";
    QTest::newRow("line break becomes a blank") << "GL\n+1200"
                                                << "GL +1200";
}

// Whatever a reading holds, the line keeps one record and the reader gets
// back the text and the corners.
void TestOcrWrite::resultLineSurvivesTheReader() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    letravo::ocrtool::TextLine line;
    line.text = text.toStdString();
    // The fractions show that corners are written in whole pixels: 10.4 and 40.4 come back below
    // as 10 and 40.
    line.corners = {cv::Point2f(10.4f, 20), cv::Point2f(110, 20), cv::Point2f(110, 40.4f),
                    cv::Point2f(10, 40)};
    // The 7 does not decide the row: as the only line handed to the reader, it lands in row 1.
    const QString formatted = QString::fromStdString(letravo::ocrtool::formatResultLine(7, line));
    ResultTable grid;
    FixedColumns columns;
    QTemporaryDir work;
    QCOMPARE(readResultSL({formatted}, CaptureTransform{1, 0, 0, 200, 100}, grid,
                          work.filePath("copy.tsv"), columns.callbacks()),
             1);
    QCOMPARE(grid.cell(1, ResultTable::Text), expected);
    QCOMPARE(grid.cell(1, ResultTable::PixelCorners), QString("10,20,110,20,110,40,10,40"));
    QCOMPARE(grid.cell(1, ResultTable::Angle).trimmed(), QString("0.0"));
}

void TestOcrWrite::resultFilesAreReplacedWhole_data() {
    QTest::addColumn<QString>("blocked");
    QTest::newRow("result.txt cannot be made") << "result.txt.tmp";
    QTest::newRow("result.conf cannot be made") << "result.conf.tmp";
}

// The two files are written together: both whole, or, when either cannot
// be made, neither, and the earlier pair stays as it was.
void TestOcrWrite::resultFilesAreReplacedWhole() {
    QFETCH(QString, blocked);
    using namespace letravo::ocrtool;
    QTemporaryDir work;
    const std::string text = work.filePath("result.txt").toStdString();
    const std::string conf = work.filePath("result.conf").toStdString();
    TextLine a;
    a.text = "A";
    a.corners = {cv::Point2f(0, 0), cv::Point2f(9, 0), cv::Point2f(9, 9), cv::Point2f(0, 9)};
    a.certainty = 0.934f;
    // The two lines differ in certainty alone, so result.conf shows their order and the two
    // decimals: 0.934 gives 0.93 and 0.2 gives 0.20.
    TextLine b = a;
    b.certainty = 0.2f;
    std::string error;
    QVERIFY(writeResultFiles(text, conf, {a, b}, error));
    QCOMPARE(loadTextLines(work.filePath("result.txt")).size(), 2);
    QCOMPARE(readFileBytes(work.filePath("result.conf")), QByteArray("0.93\n0.20\n"));
    // An empty list is a success too, and no byte of the two earlier lines may remain.
    QVERIFY(writeResultFiles(text, conf, {}, error));
    QCOMPARE(QFileInfo(work.filePath("result.txt")).size(), 0);
    QCOMPARE(QFileInfo(work.filePath("result.conf")).size(), 0);

    // A folder in the way of a temporary file stops root too.
    QVERIFY(writeResultFiles(text, conf, {b}, error));
    // mkdir fails if the name is taken, so this also shows that the earlier writes left no
    // temporary file of that name.
    QVERIFY(QDir(work.path()).mkdir(blocked));
    // Cleared so that the message checked below can come from the failing call alone.
    error.clear();
    QVERIFY(!writeResultFiles(text, conf, {a, a, a}, error));
    QVERIFY(!error.empty());
    QCOMPARE(loadTextLines(work.filePath("result.txt")).size(), 1);
    QCOMPARE(readFileBytes(work.filePath("result.conf")), QByteArray("0.20\n"));
    // QDir::Files leaves out the blocking folder, so 2 means the earlier pair and no temporary
    // file left from the half that could be made.
    QCOMPARE(QDir(work.path()).entryList(QDir::Files).size(), 2);
}

void TestOcrWrite::otherReadingsLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("line");
    QTest::newRow("best first, tab-separated")
        << "排水潟" << QStringList{"排水溝", "排水満"} << "排水溝\t排水満";
    QTest::newRow("none") << "WC" << QStringList{} << "";
    QTest::newRow("the text itself, repeats and empties left out")
        << "WC" << QStringList{"WC", "", "W C", "W C"} << "W C";
    QTest::newRow("tabs and line breaks become blanks")
        << "A" << QStringList{"B\tC", "D\nE"} << "B C\tD E";
}

void TestOcrWrite::otherReadingsLine() {
    QFETCH(QString, text);
    QFETCH(QStringList, others);
    QFETCH(QString, line);
    letravo::ocrtool::TextLine l;
    l.text = text.toStdString();
    for (const QString& o : others)
        l.others.push_back(o.toStdString());
    QCOMPARE(QString::fromStdString(letravo::ocrtool::formatOtherReadings(l)), line);
}

void TestOcrWrite::alternativesWrittenWithTheResult_data() {
    QTest::addColumn<QString>("blocked");
    // The empty name means that no folder is put in the way, so the second write has to succeed.
    QTest::newRow("all three can be made") << QString();
    QTest::newRow("result.alt cannot be made") << "result.alt.tmp";
    QTest::newRow("result.conf cannot be made") << "result.conf.tmp";
}

// result.alt goes with result.txt and result.conf: all three whole, or none
// changed.
void TestOcrWrite::alternativesWrittenWithTheResult() {
    QFETCH(QString, blocked);
    using namespace letravo::ocrtool;
    QTemporaryDir work;
    const std::string text = work.filePath("result.txt").toStdString();
    const std::string conf = work.filePath("result.conf").toStdString();
    const std::string alt = work.filePath("result.alt").toStdString();
    TextLine a;
    a.text = "A";
    a.corners = {cv::Point2f(0, 0), cv::Point2f(9, 0), cv::Point2f(9, 9), cv::Point2f(0, 9)};
    a.certainty = 0.5f;
    a.others = {"4", "R"};
    TextLine b = a;
    // A line without other readings still takes a line in result.alt: {b, a} gives an empty line,
    // then "4", a tab and "R". This keeps line n there matched to line n of result.txt.
    b.others.clear();
    std::string error;
    QVERIFY(writeResultFiles(text, conf, alt, {a}, error));
    QCOMPARE(readFileBytes(work.filePath("result.alt")), QByteArray("4\tR\n"));
    if (!blocked.isEmpty())
        QVERIFY(QDir(work.path()).mkdir(blocked));
    const bool written = writeResultFiles(text, conf, alt, {b, a}, error);
    QCOMPARE(written, blocked.isEmpty());
    QCOMPARE(loadTextLines(work.filePath("result.txt")).size(), written ? 2 : 1);
    QCOMPARE(readFileBytes(work.filePath("result.conf")),
             written ? QByteArray("0.50\n0.50\n") : QByteArray("0.50\n"));
    QCOMPARE(readFileBytes(work.filePath("result.alt")),
             written ? QByteArray("\n4\tR\n") : QByteArray("4\tR\n"));
    QCOMPARE(QDir(work.path()).entryList(QDir::Files).size(), 3);
}

QTEST_MAIN(TestOcrWrite)
#include "tst_ocrwrite.moc"

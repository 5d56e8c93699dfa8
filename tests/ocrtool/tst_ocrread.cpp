// Reading a line: what each reader's text goes through.

#include "ocrtooltest.h"

using namespace ocrtooltest;

class TestOcrRead : public QObject {
    Q_OBJECT
private slots:
    void readingCleanUp_data();
    void readingCleanUp();
};

void TestOcrRead::readingCleanUp_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("blanks between kanji go") << QStringLiteral("和 室") << QStringLiteral("和室");
    QTest::newRow("blank before a number stays")
        << QStringLiteral("和室 6.0帖") << QStringLiteral("和室 6.0帖");
    QTest::newRow("blanks between Latin words stay") << "LDK 12.5"
                                                     << "LDK 12.5";
    QTest::newRow("rule ends at both sides go") << "|GL+1200 -"
                                                << "GL+1200";
    QTest::newRow("inner marks stay") << "3,640"
                                      << "3,640";
    QTest::newRow("a sign in front stays") << "+3.200"
                                           << "+3.200";
    QTest::newRow("long vowel at the end stays")
        << QStringLiteral("バルコニー") << QStringLiteral("バルコニー");
    QTest::newRow("nothing but marks") << "|-."
                                       << "";
    QTest::newRow("a scale's S read as $") << "$=1/50"
                                           << "S=1/50";
    QTest::newRow("a scale's slash read as 7") << "S=17100"
                                               << "S=1/100";
    QTest::newRow("a dollar elsewhere stays") << "A$=5"
                                              << "A$=5";
    QTest::newRow("a scale read right stays") << "S=1/200"
                                              << "S=1/200";
}

// What Tesseract adds around a label (blanks between CJK characters, the
// ends of rules and dash runs) comes off; the label's own marks stay.
void TestOcrRead::readingCleanUp() {
    QFETCH(QString, reading);
    QFETCH(QString, cleaned);
    using namespace letravo::ocrtool;
    QCOMPARE(QString::fromStdString(cleanTesseractText(reading.toStdString())), cleaned);
}

QTEST_MAIN(TestOcrRead)
#include "tst_ocrread.moc"

/*
 * Pins how bytes become lines of text: which encoding a leading mark selects, what ends a line,
 * and what stands in for undecodable bytes. The decode rows feed byte arrays straight to
 * decodeTextLines, while the load tests go through loadTextLines and a real path in a temporary
 * folder. A missing file has to surface as a std::runtime_error.
 */
#include "ocrformat/textlines.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

class TestTextLines : public QObject {
    Q_OBJECT
private slots:
    void decode_data();
    void decode();
    void loadReadsFile();
    void loadMissingFileNamesPath();
};

// Spells out UTF-16 by hand, without a mark, so that the caller chooses the byte order and adds
// the mark itself.
static QByteArray utf16(const QString& s, bool bigEndian) {
    QByteArray out;
    for (QChar c : s) {
        const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
        // The length 1 is passed because one of the two bytes is often zero: "a" is 0x00 0x61, and
        // as a C string the zero would end the text.
        out += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1}
                         : QByteArray{&lo, 1} + QByteArray{&hi, 1};
    }
    return out;
}

void TestTextLines::decode_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("lines");

    const QString jp = QStringLiteral("1: 漢字, (0, 0)");
    QTest::newRow("UTF-8 without mark") << (jp + "\n").toUtf8() << QStringList{jp};
    QTest::newRow("UTF-8 with mark")
        << QByteArray("\xEF\xBB\xBF") + (jp + "\r\nb").toUtf8() << QStringList{jp, "b"};
    QTest::newRow("UTF-16 LE with mark")
        << QByteArray("\xFF\xFE") + utf16(jp + "\r\nb\r\n", false) << QStringList{jp, "b"};
    QTest::newRow("UTF-16 BE with mark")
        << QByteArray("\xFE\xFF") + utf16(jp + "\nb", true) << QStringList{jp, "b"};
    QTest::newRow("CR, LF and CR LF all end lines")
        << QByteArray("a\rb\nc\r\nd") << QStringList{"a", "b", "c", "d"};
    QTest::newRow("final break adds no line") << QByteArray("a\n") << QStringList{"a"};
    // The last three bytes are two breaks, CR and then CR LF: the first ends "b", the second ends
    // an empty line, which makes four lines.
    QTest::newRow("empty lines inside are kept")
        << QByteArray("a\n\nb\r\r\n") << QStringList{"a", "", "b", ""};
    QTest::newRow("empty file has no lines") << QByteArray() << QStringList{};
    QTest::newRow("a lone break is one empty line") << QByteArray("\r\n") << QStringList{""};
    QTest::newRow("only the first mark is consumed")
        << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx") << QStringList{QStringLiteral("\uFEFFx")};
    QTest::newRow("bad UTF-8 becomes replacement characters")
        << QByteArray("a\xFF") << QStringList{QStringLiteral("a\uFFFD")};
    // A sequence cut off at the end of the file is bad data like any other,
    // not nothing.
    QTest::newRow("UTF-8 cut off at the end")
        << QByteArray("a\n\xE6\xBC") << QStringList{"a", QStringLiteral("\uFFFD\uFFFD")};
    // The lone byte 0x42 is half a UTF-16 unit and becomes one U+FFFD.
    QTest::newRow("UTF-16 cut off at the end")
        << QByteArray("\xFF\xFE") + utf16("a", false) + QByteArray("\x42")
        << QStringList{QStringLiteral("a\uFFFD")};
    // 0x3D 0xD8 is the unit 0xD83D, complete in itself but without the low surrogate it needs.
    QTest::newRow("UTF-16 high surrogate at the end")
        << QByteArray("\xFF\xFE") + utf16("a", false) + QByteArray("\x3D\xD8")
        << QStringList{QStringLiteral("a\uFFFD")};
}

void TestTextLines::decode() {
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, lines);
    QCOMPARE(decodeTextLines(bytes), lines);
}

void TestTextLines::loadReadsFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("result.txt");
    QVERIFY(writeFileBytes(path,
                           QByteArray("\xFF\xFE") + utf16(QStringLiteral("あ\r\nい\r\n"), false)));
    QCOMPARE(loadTextLines(path), (QStringList{QStringLiteral("あ"), QStringLiteral("い")}));
}

void TestTextLines::loadMissingFileNamesPath() {
    QTemporaryDir dir;
    const QString path = dir.filePath("result.txt");
    try {
        loadTextLines(path);
        // Reached only when loadTextLines returns normally.
        QFAIL("no error for a missing file");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
    }
}

QTEST_GUILESS_MAIN(TestTextLines)
#include "tst_textlines.moc"

/*
 * Holds CharacterWidths to the font's own metrics: for every row, its width has to be within one
 * pixel of QFontMetrics::horizontalAdvance for the same string and font. Each row builds its own
 * CharacterWidths and then asks it for the same text again.
 */
#include "ocr/textwidth.h"

#include <QFontMetrics>
#include <QtTest>

// The grid's font is a monospaced Japanese face that the project installs.
class TestTextWidth : public QObject {
    Q_OBJECT
private slots:
    void matchesShapedWidth_data();
    void matchesShapedWidth();
};

void TestTextWidth::matchesShapedWidth_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("row-number column") << "0000000";
    QTest::newRow("latin text") << "Width W1800 mm0000";
    QTest::newRow("Japanese text") << QStringLiteral("鉄筋コンクリート造 地上3階0000");
    QTest::newRow("half- and full-width mixed") << QStringLiteral("ＡＢ ab ｱｲｳ アイウ0000");
    // Both characters lie above U+FFFF and take two QChars each, so measuring QChar by QChar would
    // look up lone surrogates, not the characters.
    QTest::newRow("outside the basic plane") << QStringLiteral("\U00020B9F\U0001F600x0000");
}

void TestTextWidth::matchesShapedWidth() {
    QFETCH(QString, text);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(13);
    CharacterWidths widths(font);
    const int shaped = QFontMetrics(font).horizontalAdvance(text);
    QVERIFY2(std::abs(widths(text) - shaped) <= 1,
             qPrintable(QStringLiteral("%1 against %2").arg(widths(text)).arg(shaped)));
    QCOMPARE(widths(text), widths(text)); // the remembered advances give the same answer
    if (!text.isEmpty())
        QVERIFY(widths(text + text) > widths(text));
}

QTEST_MAIN(TestTextWidth)
#include "tst_textwidth.moc"

/*
 * Checks number formatting and parsing, the code page 932 conversion and the folding of text into
 * one line. Tables of input and expected output cover the single functions, while other tests
 * chain two of them: what formatFixed writes must be readable by parseDecimal, and encoded bytes
 * must decode to the same text. One test hands the bytes to the external iconv program, which has
 * to be installed for it to pass. The tests share no state and can run in any order.
 */
#include "base/codepage.h"
#include "base/numbertext.h"
#include "base/onelinetext.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

class TestNumberText : public QObject {
    Q_OBJECT
private slots:
    void formatFixed_data();
    void formatFixed();
    void formatFixedUsesTheGivenSeparator();
    void formatFixedReadsBack_data();
    void formatFixedReadsBack();
    void parseDecimal_data();
    void parseDecimal();
    void parseInteger_data();
    void parseInteger();
    void padLeft();
    void cp932RoundTrip();
    void cp932SubstitutesWhatItCannotHold_data();
    void cp932SubstitutesWhatItCannotHold();
    void cp932IsReadBackByIconv();
    void oneLineText_data();
    void oneLineText();
};

void TestNumberText::formatFixed_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    // 0.25 is exact in binary and so a true tie; rounding half to even would give 0.2.
    QTest::newRow("half away from zero") << 0.25 << 1 << u"0.3"_s;
    QTest::newRow("negative half away from zero") << -0.25 << 1 << u"-0.3"_s;
    // The double nearest to 0.15 lies slightly below it, as does the one for 2.675 in the next
    // row. Rounding the exact binary value would give 0.1 and 2.67, so the rounding has to follow
    // the decimal form.
    QTest::newRow("decimal half of a binary fraction") << 0.15 << 1 << u"0.2"_s;
    QTest::newRow("2.675 to two places") << 2.675 << 2 << u"2.68"_s;
    // A result made of zeros only carries no minus sign, whether the value was rounded to zero or
    // was -0.0 from the start.
    QTest::newRow("negative zero") << -0.04 << 1 << u"0.0"_s;
    QTest::newRow("minus zero itself") << -0.0 << 3 << u"0.000"_s;
    QTest::newRow("zero") << 0.0 << 1 << u"0.0"_s;
    QTest::newRow("carry into a new digit") << 99.96 << 1 << u"100.0"_s;
    QTest::newRow("below the last place rounds up") << 0.05 << 1 << u"0.1"_s;
    QTest::newRow("far below the last place") << 0.004 << 1 << u"0.0"_s;
    QTest::newRow("three places") << 49.0 << 3 << u"49.000"_s;
    QTest::newRow("eight places") << 0.1 << 8 << u"0.10000000"_s;
    QTest::newRow("large") << 123456789.125 << 2 << u"123456789.13"_s;
    // Large values are written out in full, never with an exponent.
    QTest::newRow("beyond fifteen digits") << 1e20 << 1 << u"100000000000000000000.0"_s;
    QTest::newRow("no decimals") << 2.5 << 0 << u"3"_s;
    // Rounding knows nothing of angles: the result is 360.0 and does not wrap to 0.0, so a caller
    // who wants that must do it.
    QTest::newRow("angle just below 360") << 359.98 << 1 << u"360.0"_s;
}

void TestNumberText::formatFixed() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(numbertext::formatFixed(value, decimals, u'.'), expected);
}

void TestNumberText::formatFixedUsesTheGivenSeparator() {
    QCOMPARE(numbertext::formatFixed(-1.5, 1, u','), u"-1,5"_s);
    QCOMPARE(numbertext::parseDecimal(u" -1,5 ", u','), std::optional<double>(-1.5));
    // With a comma as separator a point is refused, so text must be read with the separator it was
    // written with.
    QCOMPARE(numbertext::parseDecimal(u"-1.5", u','), std::nullopt);
}

void TestNumberText::formatFixedReadsBack_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    constexpr double largest = std::numeric_limits<double>::max();
    // Rounded to fifteen digits this value becomes 1.79769313486232e308, which is more than a
    // double can hold and would not read back as a finite number.
    QTest::newRow("largest double") << largest << 0;
    QTest::newRow("lowest double, eight places") << -largest << 8;
    QTest::newRow("largest 15-digit double") << 1.79769313486231e308 << 1;
    // The text can only be zero here, which the allowance of half a unit in the last place,
    // 0.0005, accepts.
    QTest::newRow("smallest double") << std::numeric_limits<double>::denorm_min() << 3;
}

// Whatever is written into a cell must read back as a number: the grid's
// commands read their numbers from the cells' text.
void TestNumberText::formatFixedReadsBack() {
    QFETCH(double, value);
    QFETCH(int, decimals);
    const QString text = numbertext::formatFixed(value, decimals, u'.');
    const std::optional<double> back = numbertext::parseDecimal(text, u'.');
    QVERIFY2(back.has_value(), qPrintable(text));
    // The first term allows for about fifteen significant digits and matters for huge values; the
    // second allows for rounding to the given decimals and matters for small ones.
    QVERIFY2(std::fabs(*back - value) <= 1e-14 * std::fabs(value) + 0.5 * std::pow(10, -decimals),
             qPrintable(text));
}

void TestNumberText::parseDecimal_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("expected");
    QTest::newRow("plain") << u"12.5"_s << true << 12.5;
    QTest::newRow("blanks around") << u"   100.250 "_s << true << 100.25;
    // Spaces are the only characters trimmed. A general whitespace trim would also remove the tab
    // and wrongly accept this row.
    QTest::newRow("tab around: not a blank") << u"\t7\t"_s << false << 0.0;
    QTest::newRow("control character around") << (QChar(1) + u"7"_s) << false << 0.0;
    QTest::newRow("sign") << u"-3.75"_s << true << -3.75;
    QTest::newRow("plus sign") << u"+2"_s << true << 2.0;
    QTest::newRow("leading point") << u".5"_s << true << 0.5;
    QTest::newRow("trailing point") << u"5."_s << true << 5.0;
    QTest::newRow("exponent") << u"1.5E3"_s << true << 1500.0;
    QTest::newRow("empty") << u""_s << false << 0.0;
    QTest::newRow("blanks only") << u"   "_s << false << 0.0;
    QTest::newRow("word") << u"abc"_s << false << 0.0;
    QTest::newRow("thousands separator") << u"1,000"_s << false << 0.0;
    QTest::newRow("two points") << u"1.2.3"_s << false << 0.0;
    QTest::newRow("blank inside") << u"1 2"_s << false << 0.0;
    QTest::newRow("sign alone") << u"-"_s << false << 0.0;
    QTest::newRow("exponent without digits") << u"1e"_s << false << 0.0;
    QTest::newRow("full-width digits") << u"１２"_s << false << 0.0;
    // Length alone must not make a number invalid: 420 zeros in front change nothing about 1.5.
    QTest::newRow("zeros in front, beyond 400 characters")
        << QString(420, u'0') + u"1.5"_s << true << 1.5;
    QTest::newRow("long fraction") << u"0."_s + QString(450, u'3') << true << 1.0 / 3;
    // The one wrong character comes last, after 450 digits, so a reader that stops early would
    // miss it.
    QTest::newRow("long text that is no number") << QString(450, u'1') + u"x"_s << false << 0.0;
}

void TestNumberText::parseDecimal() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(double, expected);
    const auto v = numbertext::parseDecimal(text, u'.');
    QCOMPARE(v.has_value(), valid);
    // The expected column is only a filler in invalid rows, and the optional may be read only when
    // it has a value.
    if (valid)
        QCOMPARE(*v, expected);
}

void TestNumberText::parseInteger_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("expected");
    QTest::newRow("decimal") << u"300"_s << true << 300;
    QTest::newRow("negative") << u"-120"_s << true << -120;
    QTest::newRow("dollar hex") << u"$1F"_s << true << 31;
    QTest::newRow("0x hex") << u"0x1f"_s << true << 31;
    // Hex digits give the 32-bit pattern of the result, so all bits set means -1, not an overflow.
    QTest::newRow("hex bit pattern") << u"$FFFFFFFF"_s << true << -1;
    QTest::newRow("largest") << u"2147483647"_s << true << 2147483647;
    QTest::newRow("smallest") << u"-2147483648"_s << true << int(-2147483648LL);
    // 80000000 is already the smallest int, and negating it in 32 bits gives the same pattern
    // again.
    QTest::newRow("negated hex of the smallest") << u"-$80000000"_s << true << int(-2147483648LL);
    // The minus applies after the pattern is read: $FFFFFFFF is -1, and its negation is 1.
    QTest::newRow("negated hex bit pattern") << u"-$FFFFFFFF"_s << true << 1;
    QTest::newRow("zeros in front, beyond twenty characters")
        << u"0000000000000000000000000000000000000000000000001029464119"_s << true << 1029464119;
    QTest::newRow("hex with zeros in front") << u"-$0000000000000000000000000FF"_s << true << -255;
    QTest::newRow("too large") << u"2147483648"_s << false << 0;
    // 4294967296 is 2 to the power of 32; cut down to 32 bits it would pass as 0, so the range has
    // to be checked on the whole number.
    QTest::newRow("too large after zeros") << u"000000000000000000004294967296"_s << false << 0;
    QTest::newRow("fraction") << u"12.5"_s << false << 0;
    QTest::newRow("word") << u"yes"_s << false << 0;
    QTest::newRow("empty") << u""_s << false << 0;
    QTest::newRow("hex digits without prefix") << u"1F"_s << false << 0;
    QTest::newRow("prefix alone") << u"$"_s << false << 0;
}

void TestNumberText::parseInteger() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, expected);
    const auto v = numbertext::parseInteger(text);
    QCOMPARE(v.has_value(), valid);
    if (valid)
        QCOMPARE(*v, expected);
}

void TestNumberText::padLeft() {
    QCOMPARE(numbertext::padLeft(u"1"_s, 5), u"    1"_s);
    // Text longer than the width comes back whole; padding never cuts.
    QCOMPARE(numbertext::padLeft(u"123456"_s, 5), u"123456"_s);
    QCOMPARE(numbertext::padLeft(u""_s, 2), u"  "_s);
}

void TestNumberText::cp932RoundTrip() {
    const QString text = u"洋室 6.0帖 φ150 ～ ① ｱｲｳ"_s;
    const QByteArray bytes = cp932::encode(text);
    // The text has no question mark, so one here could only be a substitute. It cannot be half of
    // a character either, as second bytes in code page 932 start at 0x40.
    QVERIFY(!bytes.contains('?'));
    QCOMPARE(cp932::decode(bytes), text);
    // Known bytes: 洋 is 0x976D, ～ (full-width tilde) is 0x8160 in code page 932.
    QCOMPARE(cp932::encode(u"洋～"_s), QByteArray("\x97\x6D\x81\x60"));
}

void TestNumberText::cp932SubstitutesWhatItCannotHold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("outside the code page") << u"A€B"_s << QByteArray("A?B");
    // The emoji takes two UTF-16 units but must give one question mark, not two.
    QTest::newRow("surrogate pair is one character") << u"a😀b"_s << QByteArray("a?b");
    // Half a pair gives one question mark too and must not swallow the y behind it.
    QTest::newRow("lone surrogate") << u"x"_s + QChar(0xD800) + u"y"_s << QByteArray("x?y");
    QTest::newRow("only unmappable") << u"€€"_s << QByteArray("??");
}

void TestNumberText::cp932SubstitutesWhatItCannotHold() {
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    QCOMPARE(cp932::encode(text, '?'), expected);
}

void TestNumberText::cp932IsReadBackByIconv() {
    // An independent reader must see the same text in our bytes.
    const QString text = u"文字列 X 座標 ﾃｽﾄ"_s;
    QProcess iconv;
    iconv.start(u"iconv"_s, {u"-f"_s, u"CP932"_s, u"-t"_s, u"UTF-8"_s});
    // Without iconv on the machine the test fails here; it is not skipped.
    QVERIFY(iconv.waitForStarted());
    iconv.write(cp932::encode(text));
    // iconv reads until its input ends, so without this it would keep waiting and the wait below
    // would time out.
    iconv.closeWriteChannel();
    QVERIFY(iconv.waitForFinished());
    QCOMPARE(iconv.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(iconv.readAllStandardOutput()), text);
}

void TestNumberText::oneLineText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("oneLine");
    QTest::addColumn<QString>("tsv");
    QTest::newRow("plain text stays") << u"洋室 6.0帖"_s << u"洋室 6.0帖"_s << u"洋室 6.0帖"_s;
    // CR and LF each become a blank of their own and nothing is trimmed, so the length of the text
    // stays the same.
    QTest::newRow("CR LF from a spreadsheet cell") << u"WC\r\n"_s << u"WC  "_s << u"WC  "_s;
    QTest::newRow("every line break") << u"a\nb\u000bc\u000cd\re\u0085f\u2028g\u2029h"_s
                                      << u"a b c d e f g h"_s << u"a b c d e f g h"_s;
    // The _s literal knows its length, so the text goes on past the NUL and has three characters.
    QTest::newRow("NUL") << QString(u"x\0y"_s) << u"x y"_s << u"x y"_s;
    // Tabs separate the fields of a TSV line, so only tsvField replaces them.
    QTest::newRow("a tab stays, but not in a TSV field") << u"A\tB"_s << u"A\tB"_s << u"A B"_s;
}

void TestNumberText::oneLineText() {
    QFETCH(QString, text);
    QFETCH(QString, oneLine);
    QFETCH(QString, tsv);
    // The leading colons are needed: inside this class the plain name would find the test slot,
    // not the function.
    QCOMPARE(::oneLineText(text), oneLine);
    // The check must agree with the conversion: it is true exactly when there is nothing to
    // replace.
    QCOMPARE(isOneLineText(text), text == oneLine);
    QCOMPARE(tsvField(text), tsv);
}

QTEST_GUILESS_MAIN(TestNumberText)
#include "tst_numbertext.moc"

/*
 * Checks the DXF writer at three levels: single values such as reals, names and justification
 * codes, whole files byte for byte, and the file as the ezdxf library reads it. The write
 * functions append chunks of text to a QStringList, in the order header, style table, start of
 * entities, texts, end; dxfBytes encodes that list and saveDxfLines puts it on disk. Small helpers
 * build a file with two texts and one with none, which the fixture and saving tests share. The
 * saving tests also make the write fail and expect an exception and, where there was an earlier
 * file, that file intact.
 */
#include "ezdxfreader.h"
#include "fullfilesystem.h"
#include "linebreakcases.h"
#include "output/dxfwriter.h"
#include "readonlyfolder.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <limits>
#include <stdexcept>

class TestDxfWriter : public QObject {
    Q_OBJECT
private slots:
    void reals_data();
    void reals();
    void justification_data();
    void justification();
    void names_data();
    void names();
    void fixture_data();
    void fixture();
    void chunksNeverEndInABreak();
    void valuesKeepToOneLine_data();
    void valuesKeepToOneLine();
    void substituteKeepsTheRestOfTheLine();
    void saveReplacesExistingFile();
    void saveFailureNamesPath();
    void saveFailureKeepsEarlierFile();
    void saveOnAFullDiskKeepsEarlierFile();
    void ezdxfReadsWhatWeWrite();
};

// A file that cannot be opened gives a marker instead of an empty array, so a missing file never
// compares equal to an empty one.
static QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The value lines of one TEXT entity, keyed by their group code lines.
static QMap<QString, QString> textGroups(const QString& text, const QString& justification,
                                         int defaultHorizontal, int defaultVertical,
                                         const QString& layer, const QString& style) {
    QStringList lines;
    // The two points and the sizes are arbitrary here; callers look at the groups for text, layer,
    // style and justification only.
    writeDxfText(lines, text, {1, 2, 3}, {4, 5, 6}, 2.5, 0.8, 0, defaultHorizontal, defaultVertical,
                 justification, layer, style, 6);
    // One chunk may hold several lines, so the list is joined and split again to get single lines.
    const QStringList parts = lines.join("\r\n").split("\r\n");
    QMap<QString, QString> groups;
    // Lines come in pairs, code then value. The codes keep their padding, so look-ups need "  8"
    // or " 72" with the blanks. A code that occurs twice keeps its last value.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        groups.insert(parts[i], parts[i + 1]);
    return groups;
}

// The result must match small.dxf byte for byte, so a change here needs the same change in that
// fixture. The values are picked for their edge cases: numbers in exponent form, a character
// outside the code page, a quoted layer and an empty style.
static void writeSmallFile(QStringList& lines) {
    writeDxfHeader(lines);
    writeDxfStyleTable(lines, "Standard", "Txt.shx", "BigFont.shx");
    writeDxfEntitiesStart(lines);
    writeDxfText(lines, QStringLiteral("日本"), {123.25, -0.00004, 9}, {123.25, -0.00004, 9}, 2.5,
                 0.8, 0, 0, 0, "ML", "ZENBRA", "Standard", 6);
    writeDxfText(lines, QStringLiteral("A\U0001F600B"), {1e15, 0.0001, 0}, {100, -12.5, 0}, 0.8, 1,
                 90, 0, 0, "TR", "\"ZENBRA\"", "", 256);
    writeDxfEnd(lines);
}

// The same frame as writeSmallFile without texts. It has to match empty.dxf, and the saving tests
// use it as the new content that differs from the earlier file.
static void writeEmptyFile(QStringList& lines) {
    writeDxfHeader(lines);
    writeDxfStyleTable(lines, "Standard", "Txt.shx", "BigFont.shx");
    writeDxfEntitiesStart(lines);
    writeDxfEnd(lines);
}

void TestDxfWriter::reals_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << "0";
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("height 2.5") << 2.5 << "2.5";
    QTest::newRow("width factor 0.8") << 0.8 << "0.8";
    QTest::newRow("coordinate 123.25") << 123.25 << "123.25";
    QTest::newRow("whole number without point") << 100.0 << "100";
    QTest::newRow("negative") << -12.5 << "-12.5";
    // Below 0.0001 the exponent form begins: 0.0001 stays plain while 0.00001 becomes 1E-5. The
    // exponent has neither a plus sign nor leading zeros.
    QTest::newRow("-0.00004 in exponent form") << -0.00004 << "-4E-5";
    QTest::newRow("0.00001 in exponent form") << 0.00001 << "1E-5";
    QTest::newRow("0.0001 still plain") << 0.0001 << "0.0001";
    QTest::newRow("1E15 in exponent form") << 1e15 << "1E15";
    QTest::newRow("just below 1E15 still plain") << 999999999999999.0 << "999999999999999";
    // The value is rounded to 15 significant digits before the form is chosen. 999999999999999.9
    // rounds up to 1E15 and so takes the exponent form, unlike 999999999999999.0.
    QTest::newRow("rounding up to 1E15 goes to exponent form") << 999999999999999.9 << "1E15";
    QTest::newRow("exponent form keeps its digits") << -1.5e20 << "-1.5E20";
    QTest::newRow("tiny") << 1.25e-300 << "1.25E-300";
    QTest::newRow("15 significant digits") << 1.0 / 3 << "0.333333333333333";
    QTest::newRow("rounded at the 15th digit") << 123456789.123456789 << "123456789.123457";
    // The sum is stored as 0.30000000000000004; cut to 15 digits, the trailing 4 is gone.
    QTest::newRow("binary noise dropped") << 0.1 + 0.2 << "0.3";
    QTest::newRow("leading zeros of a small fraction") << 0.00123 << "0.00123";
}

void TestDxfWriter::reals() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(dxfReal(value), text);
}

void TestDxfWriter::justification_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<int>("defaultHorizontal");
    QTest::addColumn<int>("defaultVertical");
    QTest::addColumn<QString>("horizontal");
    QTest::addColumn<QString>("vertical");
    // With two letters the first gives the vertical value (B 1, M 2, T 3) and the second the
    // horizontal one (L 0, C 1, R 2). "ML" therefore writes 0 in group 72 and 2 in group 73.
    QTest::newRow("ML: middle left") << "ML" << 0 << 0 << "0"
                                     << "2";
    QTest::newRow("TR: top right") << "TR" << 0 << 0 << "2"
                                   << "3";
    QTest::newRow("BC: bottom centre") << "BC" << 0 << 0 << "1"
                                       << "1";
    QTest::newRow("A: aligned, vertical default kept") << "A" << 0 << 2 << "3"
                                                       << "2";
    // A single letter sets the horizontal value alone, so M means 4 here and not the vertical 2 it
    // stands for in a pair.
    QTest::newRow("M alone: middle") << "M" << 0 << 1 << "4"
                                     << "1";
    QTest::newRow("F: fit") << "F" << 0 << 0 << "5"
                            << "0";
    QTest::newRow("C alone: centre") << "C" << 2 << 3 << "1"
                                     << "3";
    QTest::newRow("ml in lower case keeps both defaults") << "ml" << 1 << 1 << "1"
                                                          << "1";
    QTest::newRow("three letters keep both defaults") << "TML" << 1 << 3 << "1"
                                                      << "3";
    QTest::newRow("empty keeps both defaults") << "" << 2 << 1 << "2"
                                               << "1";
    // Each letter of a pair is judged by itself: X is unknown, so the vertical default 1 stays,
    // while R still sets the horizontal value to 2.
    QTest::newRow("unknown first letter keeps vertical") << "XR" << 0 << 1 << "2"
                                                         << "1";
    QTest::newRow("unknown second letter keeps horizontal") << "TX" << 1 << 0 << "1"
                                                            << "3";
    // Defaults are written as given, with no range check.
    QTest::newRow("negative default") << "" << -1 << 0 << "-1"
                                      << "0";
}

void TestDxfWriter::justification() {
    QFETCH(QString, code);
    QFETCH(int, defaultHorizontal);
    QFETCH(int, defaultVertical);
    QFETCH(QString, horizontal);
    QFETCH(QString, vertical);
    const auto groups = textGroups("T", code, defaultHorizontal, defaultVertical, "L", "S");
    QCOMPARE(groups.value(" 72"), horizontal);
    QCOMPARE(groups.value(" 73"), vertical);
}

void TestDxfWriter::names_data() {
    QTest::addColumn<QString>("layer");
    QTest::addColumn<QString>("style");
    QTest::addColumn<QString>("writtenLayer");
    QTest::addColumn<QString>("writtenStyle"); // "<none>": no group 7
    QTest::newRow("plain names as given") << "ZENBRA"
                                          << "Standard"
                                          << "ZENBRA"
                                          << "Standard";
    QTest::newRow("quoted names lose their quotes") << "\"ZENBRA\""
                                                    << "\"Standard\""
                                                    << "ZENBRA"
                                                    << "Standard";
    // A leading quote alone decides: the first and last characters are then dropped, whatever the
    // last one is. Without a leading quote nothing is removed, as the next row shows.
    QTest::newRow("a leading quote alone still costs the last character") << "\"ZENBRA"
                                                                          << "\"Standard"
                                                                          << "ZENBR"
                                                                          << "Standar";
    QTest::newRow("a trailing quote alone stays") << "ZENBRA\""
                                                  << "S\""
                                                  << "ZENBRA\""
                                                  << "S\"";
    QTest::newRow("empty style writes no style group") << "0"
                                                       << ""
                                                       << "0"
                                                       << "<none>";
    // Here the stripping leaves nothing. An empty layer still writes its group with an empty
    // value, while an empty style leaves group 7 out.
    QTest::newRow("a lone quote is an empty name") << "\""
                                                   << "\""
                                                   << ""
                                                   << "<none>";
}

void TestDxfWriter::names() {
    QFETCH(QString, layer);
    QFETCH(QString, style);
    QFETCH(QString, writtenLayer);
    QFETCH(QString, writtenStyle);
    const auto groups = textGroups("T", "ML", 0, 0, layer, style);
    // The fallback tells a missing group from one whose value is empty.
    QCOMPARE(groups.value("  8", "<none>"), writtenLayer);
    QCOMPARE(groups.value("  7", "<none>"), writtenStyle);
}

void TestDxfWriter::fixture_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("withTexts");
    QTest::newRow("two texts") << "small.dxf" << true;
    QTest::newRow("no text: empty ENTITIES section") << "empty.dxf" << false;
}

void TestDxfWriter::fixture() {
    QFETCH(QString, file);
    QFETCH(bool, withTexts);
    QStringList lines{"left from an earlier file"}; // the header empties the list
    if (withTexts)
        writeSmallFile(lines);
    else
        writeEmptyFile(lines);
    QTemporaryDir dir;
    const QString path = dir.filePath("temp.dxf");
    saveDxfLines(lines, path);
    const QByteArray expected = readAll(QStringLiteral(LETRAVO_TEST_DATA_DIR "/") + file);
    // Checked first so that a missing fixture, or one whose CRLF line ends were converted, fails
    // here and not in a long byte comparison.
    QVERIFY(expected.endsWith("  0\r\nEOF\r\n"));
    QCOMPARE(dxfBytes(lines), expected);
    // Together with the line above, this shows that the file on disk holds exactly what dxfBytes
    // returns.
    QCOMPARE(readAll(path), expected);
}

// Chunks are joined with a line break between them. One that was empty or ended in a break would
// add a blank line, and every code and value after it would swap places.
void TestDxfWriter::chunksNeverEndInABreak() {
    QStringList lines;
    writeSmallFile(lines);
    for (const QString& chunk : lines) {
        QVERIFY(!chunk.isEmpty());
        QVERIFY2(!chunk.endsWith(u'\n') && !chunk.endsWith(u'\r'), qPrintable(chunk));
    }
}

void TestDxfWriter::valuesKeepToOneLine_data() {
    // The column names have to match those fetched in the test below.
    addLineBreakRows("value", "written");
}

// Every string value, the names of the style table included, stays on the
// one line after its group code.
void TestDxfWriter::valuesKeepToOneLine() {
    QFETCH(QString, value);
    QFETCH(QString, written);
    // The value serves as text, layer and style at once, so one call covers the three string
    // groups.
    const auto groups = textGroups(value, "ML", 0, 0, value, value);
    QCOMPARE(groups.value("  1"), written);
    QCOMPARE(groups.value("  8"), written);
    QCOMPARE(groups.value("  7"), written);
    QCOMPARE(groups.value(" 73"), "2"); // the groups after the string are still paired

    QStringList lines;
    writeDxfStyleTable(lines, value, value, value);
    const QStringList table = lines.join("\r\n").split("\r\n");
    // The table is 14 pairs of code and value. A break that got through would raise the count and
    // shift the values, which sit at odd indexes: the style name at 9 and the two font names at 23
    // and 25.
    QCOMPARE(table.size(), 28);
    QCOMPARE(table[9], written);
    QCOMPARE(table[23], written);
    QCOMPARE(table[25], written);
}

void TestDxfWriter::substituteKeepsTheRestOfTheLine() {
    QStringList lines;
    // Each character missing from code page 932 becomes one question mark, even the emoji, which
    // takes two UTF-16 units. The characters around it keep their two-byte codes: 8A BF and 8E 9A
    // in the text, 91 77 in the layer.
    writeDxfText(lines, QStringLiteral("漢\U0001F600字\u00E9!"), {}, {}, 1, 1, 0, 0, 0, "",
                 QStringLiteral("層\u0101"), "", 7);
    const QByteArray bytes = dxfBytes(lines);
    QVERIFY(bytes.contains("\r\n  1\r\n\x8A\xBF?\x8E\x9A?!\r\n"));
    QVERIFY(bytes.contains("\r\n  8\r\n\x91\x77?\r\n"));
}

void TestDxfWriter::saveReplacesExistingFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("temp.dxf");
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // Filler that the new content never holds: if the file were overwritten without being cut to
    // length, leftover x bytes would show in the comparison.
    old.write(QByteArray(5000, 'x'));
    old.close();
    QStringList lines;
    writeEmptyFile(lines);
    saveDxfLines(lines, path);
    QCOMPARE(readAll(path), dxfBytes(lines));
}

void TestDxfWriter::saveFailureNamesPath() {
    QTemporaryDir dir;
    const QString path = dir.filePath("no-such-folder/temp.dxf");
    QStringList lines;
    writeEmptyFile(lines);
    try {
        saveDxfLines(lines, path);
        QFAIL("no error for an unwritable path");
    } catch (const std::runtime_error& e) {
        // The message is read as UTF-8 and must contain the path just as it was passed in.
        QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
    }
}

void TestDxfWriter::saveFailureKeepsEarlierFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("temp.dxf");
    QStringList earlier;
    writeSmallFile(earlier);
    saveDxfLines(earlier, path);
    QStringList lines;
    writeEmptyFile(lines);
    {
        // The object lives for this block only, so it is gone before the checks below and before
        // QTemporaryDir removes the folder.
        ReadOnlyFolder locked(dir.path());
        if (!locked.active())
            QSKIP("this file system lets every folder be written");
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, saveDxfLines(lines, path));
    }
    QCOMPARE(readAll(path), dxfBytes(earlier));
    // Hidden files are listed too, so a temporary file with a leading dot would also be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"temp.dxf"});
}

void TestDxfWriter::saveOnAFullDiskKeepsEarlierFile() {
    FullFilesystem disk;
    if (!disk.active())
        QSKIP("no small file system can be mounted here (needs root)");
    // The name is appended without a separator, so folder() has to end in a slash for the file to
    // lie inside it.
    const QString path = disk.folder() + "temp.dxf";
    QStringList earlier;
    writeSmallFile(earlier);
    // Saved before the disk is filled, because this write has to succeed. The later one is the
    // smaller file without texts, and even that must fail.
    saveDxfLines(earlier, path);
    QVERIFY(disk.fill());
    QStringList lines;
    writeEmptyFile(lines);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, saveDxfLines(lines, path));
    QCOMPARE(readAll(path), dxfBytes(earlier));
}

void TestDxfWriter::ezdxfReadsWhatWeWrite() {
    QTemporaryDir dir;
    const QString path = dir.filePath("temp.dxf");
    QStringList lines;
    writeDxfHeader(lines);
    writeDxfStyleTable(lines, "Standard", "Txt.shx", "BigFont.shx");
    writeDxfEntitiesStart(lines);
    // Both coordinates of b are written in exponent form, -4E-5 and 1E15, so the reader has to
    // accept that form as well.
    const CadPoint a{101.5, 49.25, 0}, b{-0.00004, 1e15, 0};
    writeDxfText(lines, QStringLiteral("日本語テキスト"), a, a, 1.6, 0.8, 0, 0, 0, "ML", "ZENBRA",
                 "Standard", 6);
    writeDxfText(lines, QStringLiteral("縦書き"), b, b, 2.5, 0.8, 270, 0, 0, "ML", "\"ZENBRA\"",
                 "Standard", 6);
    // The one text whose two points differ; if the writer swapped them, the other three would not
    // show it.
    writeDxfText(lines, QStringLiteral("A\U0001F600 45°"), a, b, 0.25, 1, 45.5, 0, 0, "TR", "文字",
                 "", 1);
    // The carriage return and the line feed each become a blank, hence the two blanks after WC in
    // the expected text.
    writeDxfText(lines, "WC\r\n", a, a, 2.5, 0.8, 0, 0, 0, "ML", "ZENBRA", "Standard", 6);
    writeDxfEnd(lines);
    saveDxfLines(lines, path);

    // Debian's ezdxf reads the file as a CAD would, told nothing of its
    // encoding: the header names the code page.
    const QJsonObject report = readDxfWithEzdxf(path);
    // An empty report stands for a failed read, so this comes before the single values, which
    // would otherwise fail with a less telling message.
    QVERIFY2(!report.isEmpty(), "ezdxf could not read the file (is python3-ezdxf installed?)");
    QCOMPARE(report["version"].toString(), "AC1009");
    QCOMPARE(report["encoding"].toString(), "cp932");
    const QJsonObject standard = report["styles"].toObject()["Standard"].toObject();
    QCOMPARE(standard["font"].toString(), "Txt.shx");
    QCOMPARE(standard["bigfont"].toString(), "BigFont.shx");
    QCOMPARE(report["entities"].toArray(), QJsonArray({"TEXT", "TEXT", "TEXT", "TEXT"}));
    const QJsonArray texts = report["texts"].toArray();
    QCOMPARE(texts.size(), 4);

    struct Expected {
        QString text, layer, style;
        int color;
        double height, width, rotation;
        int halign, valign;
        CadPoint insert, align;
    };
    // In the order the texts were written, since the loop pairs them by index. ML appears as 0 and
    // 2, TR as 2 and 3, and the quoted layer has lost its quotes.
    const Expected expected[] = {
        {QStringLiteral("日本語テキスト"), "ZENBRA", "Standard", 6, 1.6, 0.8, 0, 0, 2, a, a},
        {QStringLiteral("縦書き"), "ZENBRA", "Standard", 6, 2.5, 0.8, 270, 0, 2, b, b},
        // Without a style group the reader falls back to its default style.
        {QStringLiteral("A? 45°"), QStringLiteral("文字"), "Standard", 1, 0.25, 1, 45.5, 2, 3, a,
         b},
        {"WC  ", "ZENBRA", "Standard", 6, 2.5, 0.8, 0, 0, 2, a, a},
    };
    for (int i = 0; i < 4; ++i) {
        const QJsonObject t = texts[i].toObject();
        const Expected& e = expected[i];
        QCOMPARE(t["rawText"].toString(), e.text);
        QCOMPARE(t["layer"].toString(), e.layer);
        QCOMPARE(t["style"].toString(), e.style);
        QCOMPARE(t["color"].toInt(), e.color);
        QCOMPARE(t["linetype"].toString(), "BYLAYER");
        QCOMPARE(t["height"].toDouble(), e.height);
        QCOMPARE(t["width"].toDouble(), e.width);
        QCOMPARE(t["rotation"].toDouble(), e.rotation);
        QCOMPARE(t["halign"].toInt(), e.halign);
        QCOMPARE(t["valign"].toInt(), e.valign);
        const QJsonArray insert = t["insert"].toArray(), align = t["align"].toArray();
        // The alignment point is reported with x and y only, so z is not compared.
        QCOMPARE(align.size(), 2);
        QCOMPARE(insert[0].toDouble(), e.insert.x);
        QCOMPARE(insert[1].toDouble(), e.insert.y);
        QCOMPARE(align[0].toDouble(), e.align.x);
        QCOMPARE(align[1].toDouble(), e.align.y);
    }

    QStringList empty;
    writeEmptyFile(empty);
    saveDxfLines(empty, path);
    const QJsonObject emptyReport = readDxfWithEzdxf(path);
    // Without this check a failed read would pass the next line, as a missing list also has size
    // 0.
    QVERIFY2(!emptyReport.isEmpty(), "ezdxf could not read the file without texts");
    QCOMPARE(emptyReport["entities"].toArray().size(), 0);
}

// The writer needs no window system, so the test runs with a QCoreApplication. The moc output is
// included below because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestDxfWriter)
#include "tst_dxfwriter.moc"

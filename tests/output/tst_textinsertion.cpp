/*
 * Runs insertTexts and removeInsertedTexts against a fake CAD that logs each call as a line of
 * text. A test builds a table from padded cell strings, inserts it, then checks two results: the
 * log in m_cad and the DXF file at m_dxf. Settings such as existing layers or failing calls go
 * into m_cad before the insertion, because the fake application works on that state. init()
 * replaces the state and the temporary folder, so no test sees another's log or file.
 */
#include "base/codepage.h"
#include "fakecad.h"
#include "output/textinsertion.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <stdexcept>

// Lets the "deleted" test column carry an optional count. An empty value means that no count came
// back, which is not the same as a count of 0.
Q_DECLARE_METATYPE(std::optional<int>)

using namespace Qt::StringLiterals;

namespace {

// A grid row as the reader leaves it: padded numbers.
ResultTable::Row row(const QString& text, const QString& height, const QString& angle,
                     const QString& x, const QString& y) {
    ResultTable::Row r;
    r[ResultTable::Number] = u"    1"_s;
    r[ResultTable::Text] = text;
    r[ResultTable::Height] = height;
    r[ResultTable::Angle] = angle;
    r[ResultTable::X] = x;
    r[ResultTable::Y] = y;
    return r;
}

ResultTable grid(const QList<ResultTable::Row>& rows) {
    ResultTable t;
    t.setRowCount(int(rows.size()));
    // The table counts its rows from 1 and the list from 0, so rows[0] goes to row(1).
    for (int i = 0; i < rows.size(); ++i)
        t.row(i + 1) = rows[i];
    return t;
}

// The TEXT entities of a DXF file as "string|height|rotation|x|y".
QStringList dxfTexts(const QByteArray& bytes) {
    // Splitting at \n leaves the \r of each CRLF on its line. The trimmed() calls below remove it,
    // along with the blanks that pad the group codes.
    const QList<QByteArray> lines = bytes.split('\n');
    QStringList texts;
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        // An entity starts where the value TEXT follows group code 0. A text whose own string is
        // "TEXT" follows code 1 and is not taken for a new entity.
        if (lines[i].trimmed() != "TEXT" || lines[i - 1].trimmed() != "0")
            continue;
        QMap<QByteArray, QString> groups;
        // Codes and values alternate, so j moves by two and rests on codes only. A value of 0,
        // such as a rotation of 0, therefore does not end the entity; the next code 0 does.
        for (qsizetype j = i + 1; j + 1 < lines.size() && lines[j].trimmed() != "0"; j += 2)
            groups[lines[j].trimmed()] = cp932::decode(lines[j + 1].trimmed());
        // A group the entity lacks leaves its field empty, so a missing rotation reads "A|1||0|0"
        // and does not pass for 0.
        texts << QStringList{groups["1"], groups["40"], groups["50"], groups["10"], groups["20"]}
                     .join(u'|');
    }
    return texts;
}

} // namespace

class TestTextInsertion : public QObject {
    Q_OBJECT
private slots:
    void init();
    void callsForEachRowInOrder();
    void layerOfAnyLetterCaseIsRecoloured_data();
    void layerOfAnyLetterCaseIsRecoloured();
    void rowsWithoutStrings();
    void numbersAsTheCellsHoldThem_data();
    void numbersAsTheCellsHoldThem();
    void noResultMakesOnlyTheLayer();
    void failedCallKeepsTheEarlierFile();
    void insertionKeepsTheHandles_data();
    void insertionKeepsTheHandles();

private:
    // The application lives only for this call, but its log stays in m_cad for the test to read.
    // An exception from insertTexts passes through to the caller.
    void insert(const ResultTable& table, bool hasResult = true) {
        FakeApplication application(m_cad);
        insertTexts(application, table, hasResult, m_dxf);
    }
    QStringList textCalls() const {
        QStringList calls = m_cad.log;
        calls.removeIf([](const QString& c) {
            return c.startsWith(u"layer"_s) || c.startsWith(u"addLayer"_s) ||
                   c == u"currentDocument"_s;
        });
        return calls;
    }

    // Shared by the test and the fake application: set up before the insertion, read after it.
    FakeCadState m_cad;
    std::unique_ptr<QTemporaryDir> m_dir;
    // Only a path after init(); no file is there until an insertion or the test itself writes one.
    QString m_dxf;
};

// Qt Test calls this before each test function, and again for each data row. Replacing m_dir also
// deletes the previous folder with its files.
void TestTextInsertion::init() {
    m_cad = FakeCadState{};
    m_dir = std::make_unique<QTemporaryDir>();
    m_dxf = m_dir->filePath(u"temp.dxf"_s);
}

void TestTextInsertion::callsForEachRowInOrder() {
    // The middle row has numbers but no string. Its height of 9 must turn up neither in the log
    // nor in the file.
    insert(grid({row(u"洋室"_s, u"     2.0"_s, u"     0.0"_s, u"  10.000"_s, u"  20.500"_s),
                 row(u""_s, u"     9.0"_s, u"     0.0"_s, u"   1.000"_s, u"   1.000"_s),
                 row(u"WC"_s, u"     1.5"_s, u"    90.0"_s, u"  -3.250"_s, u"   4.000"_s)}));
    // The whole log is compared, so an extra, missing or reordered call fails the test. The layer
    // is settled before the first text. Angles reach the CAD in radians: the cell "    90.0"
    // becomes 1.5707963267948966.
    const QStringList expected{
        u"currentDocument"_s,
        u"layerTable"_s,
        u"layerCount"_s,
        u"layerAt 0"_s,
        u"layerName 0"_s,
        u"addLayer ZENBRA"_s,
        u"setLayerColour 6"_s,
        u"entitySpace"_s,
        u"addTextEntity 洋室 10,20.5,0 2"_s,
        u"setTextJustification 9"_s,
        u"setTextAlignPoint 10,20.5,0"_s,
        u"setTextWidthFactor 0.8"_s,
        u"setTextRotation 0"_s,
        u"setEntityLayer ZENBRA"_s,
        u"entitySpace"_s,
        u"addTextEntity WC -3.25,4,0 1.5"_s,
        u"setTextJustification 9"_s,
        u"setTextAlignPoint -3.25,4,0"_s,
        u"setTextWidthFactor 0.8"_s,
        u"setTextRotation 1.5707963267948966"_s,
        u"setEntityLayer ZENBRA"_s,
    };
    QCOMPARE(m_cad.log, expected);
    const QByteArray dxf = readFileBytes(m_dxf);
    // The file keeps the angle in degrees, so the same row reads 90 here and not 1.57.
    QCOMPARE(dxfTexts(dxf), (QStringList{u"洋室|2|0|10|20.5"_s, u"WC|1.5|90|-3.25|4"_s}));
    // These are compared as raw bytes because dxfTexts trims away the padding and line ends that
    // are being checked here.
    QVERIFY(dxf.contains("  8\r\nZENBRA\r\n  6\r\nBYLAYER\r\n 62\r\n6\r\n"));
    QVERIFY(dxf.contains(" 72\r\n0\r\n 73\r\n2\r\n"));
    QVERIFY(dxf.endsWith("EOF\r\n"));
}

void TestTextInsertion::layerOfAnyLetterCaseIsRecoloured_data() {
    QTest::addColumn<QString>("existing");
    QTest::addColumn<bool>("matches");
    QTest::newRow("lower case") << u"zenbra"_s << true;
    QTest::newRow("mixed case") << u"Zenbra"_s << true;
    QTest::newRow("full-width letters are other characters") << u"ＺＥＮＢＲＡ"_s << false;
}

void TestTextInsertion::layerOfAnyLetterCaseIsRecoloured() {
    QFETCH(QString, existing);
    QFETCH(bool, matches);
    // The layer in question sits at index 1, between two others, so the test can tell whether the
    // search stops there or goes on to index 2.
    m_cad.layers = {u"0"_s, existing, u"walls"_s};
    // Starts with another colour, so a 6 found later can only come from the insertion.
    m_cad.layerColours[existing] = 3;
    insert(grid({}), false);
    QCOMPARE(m_cad.log.contains(u"addLayer ZENBRA"_s), !matches);
    QCOMPARE(m_cad.layers.size(), matches ? 3 : 4);
    // A matching layer is recoloured under its own spelling. Otherwise the colour goes to the
    // added ZENBRA, making four layers.
    QCOMPARE(m_cad.layerColours.value(matches ? existing : u"ZENBRA"_s), 6);
    if (matches) // found before the layers after it are read
        QVERIFY(!m_cad.log.contains(u"layerName 2"_s));
}

// The first row lacks only its string, the second lacks everything, and both are skipped. Having a
// result is still enough for the file to be written, with an empty ENTITIES section.
void TestTextInsertion::rowsWithoutStrings() {
    insert(grid({row(u""_s, u"     2.0"_s, u"     0.0"_s, u"   1.000"_s, u"   1.000"_s),
                 row(u""_s, u""_s, u""_s, u""_s, u""_s)}));
    QVERIFY(!m_cad.log.join(u'|').contains(u"addTextEntity"_s));
    const QByteArray dxf = readFileBytes(m_dxf);
    QVERIFY(dxf.contains("ENTITIES\r\n  0\r\nENDSEC\r\n  0\r\nEOF\r\n"));
    QVERIFY(dxfTexts(dxf).isEmpty());
}

void TestTextInsertion::numbersAsTheCellsHoldThem_data() {
    QTest::addColumn<ResultTable::Row>("cells");
    QTest::addColumn<QString>("added");
    QTest::addColumn<QString>("rotation");
    // Only an empty string skips a row. The two blanks stand between the log line's own
    // separators, which makes four spaces before 0,0,0.
    QTest::newRow("a string of blanks is a string")
        << row(u"  "_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s) << u"addTextEntity    0,0,0 1"_s
        << u"setTextRotation 0"_s;
    // The unreadable height alone falls back; the angle of 45 is still used, as 0.785 radians.
    QTest::newRow("height not a number: 2.5")
        << row(u"A"_s, u"high"_s, u"45"_s, u"1"_s, u"2"_s) << u"addTextEntity A 1,2,0 2.5"_s
        << u"setTextRotation 0.78539816339744828"_s;
    QTest::newRow("empty height: 2.5; empty angle, X and Y: 0")
        << row(u"A"_s, u""_s, u""_s, u""_s, u""_s) << u"addTextEntity A 0,0,0 2.5"_s
        << u"setTextRotation 0"_s;
}

void TestTextInsertion::numbersAsTheCellsHoldThem() {
    QFETCH(ResultTable::Row, cells);
    QFETCH(QString, added);
    QFETCH(QString, rotation);
    insert(grid({cells}));
    QVERIFY2(m_cad.log.contains(added), qPrintable(m_cad.log.join(u'\n')));
    QVERIFY(m_cad.log.contains(rotation));
}

void TestTextInsertion::noResultMakesOnlyTheLayer() {
    // The row would be inserted if there were a result, so it is the flag that stops the work
    // after the layer, not a lack of text.
    insert(grid({row(u"A"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s)}), false);
    QCOMPARE(m_cad.log.last(), u"setLayerColour 6"_s);
    QVERIFY(!QFile::exists(m_dxf));
}

void TestTextInsertion::failedCallKeepsTheEarlierFile() {
    QVERIFY(writeFileBytes(m_dxf, "earlier"));
    // The entry has to equal the log line of B's call, so it must change together with B's cells
    // below.
    m_cad.failing << u"addTextEntity B 0,0,0 1"_s;
    try {
        insert(grid({row(u"A"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s),
                     row(u"B"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s),
                     row(u"C"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s)}));
        QFAIL("the failed call went by");
    } catch (const CadError& e) {
        QCOMPARE(e.message(), u"addTextEntity failed"_s);
    }
    QVERIFY(m_cad.log.contains(u"setEntityLayer ZENBRA"_s)); // A is in the drawing
    QVERIFY(!m_cad.log.join(u'|').contains(u"addTextEntity C"_s));
    // Text A was already added when B failed, yet the file still has its old bytes: a run that
    // breaks off must not touch it.
    QCOMPARE(readFileBytes(m_dxf), QByteArray("earlier"));
}

// The moc output is included because the Q_OBJECT class is defined in this source file. Member
// functions may still be defined after it, since the class is already declared.
QTEST_MAIN(TestTextInsertion)
#include "tst_textinsertion.moc"

void TestTextInsertion::insertionKeepsTheHandles_data() {
    QTest::addColumn<bool>("namesEntities");
    QTest::addColumn<QStringList>("handles");
    QTest::addColumn<bool>("allNamed");
    QTest::addColumn<std::optional<int>>("deleted");
    QTest::newRow("a CAD that names its texts")
        << true << QStringList{u"T1"_s, u"T2"_s} << true << std::optional<int>(2);
    QTest::newRow("a CAD that names none and cannot delete")
        << false << QStringList{} << false << std::optional<int>();
}

void TestTextInsertion::insertionKeepsTheHandles() {
    QFETCH(bool, namesEntities);
    QFETCH(QStringList, handles);
    QFETCH(bool, allNamed);
    QFETCH(std::optional<int>, deleted);
    m_cad.namesEntities = namesEntities;
    // Made here and not through insert(), because the removal below uses the same application as
    // the insertion.
    FakeApplication application(m_cad);
    InsertedTexts inserted;
    // The result counts the texts added, so three rows with one empty string give 2, even when the
    // CAD names none of them.
    QCOMPARE(insertTexts(application,
                         grid({row(u"A"_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s),
                               row(u""_s, u"1"_s, u"0"_s, u"0"_s, u"0"_s),
                               row(u"B"_s, u"1"_s, u"0"_s, u"5"_s, u"0"_s)}),
                         true, m_dxf, {}, &inserted),
             2);
    QCOMPARE(inserted.handles, handles);
    QCOMPARE(inserted.allNamed, allNamed);
    // Each text is named right after it is set up, before the next goes in.
    if (namesEntities)
        QCOMPARE(m_cad.log.indexOf(u"entityHandle T1"_s),
                 m_cad.log.indexOf(u"setEntityLayer ZENBRA"_s) + 1);
    // Taken before the removal, to show at the end that deleting texts from the drawing leaves the
    // file alone.
    const QByteArray dxf = readFileBytes(m_dxf);

    QCOMPARE(removeInsertedTexts(application, inserted.handles), deleted);
    if (namesEntities) {
        QVERIFY(m_cad.log.contains(u"deleteEntities T1,T2"_s));
        QVERIFY(m_cad.texts.isEmpty());
        // A handle already gone is not counted again.
        QCOMPARE(removeInsertedTexts(application, inserted.handles), std::optional<int>(0));
    }
    QCOMPARE(readFileBytes(m_dxf), dxf); // the file stays as it was
}

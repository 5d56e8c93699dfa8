/*
 * Checks how Settings are read from an INI file and written back, with no window involved. A test
 * lays down file bytes through iniWith(), reads them with readSettings() against a fixed design
 * and screen size and compares fields, or hands a Settings to writeSettings() and compares the
 * bytes on disk. The round trips hold the writer to what the file already had: foreign entries,
 * letter case, the order of lines and optional keys stay as they were.
 */
#include "app/settings.h"
#include "base/inifile.h"
#include "editing/colortext.h"
#include "readonlyfolder.h"
#include "testfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Fixed sizes in place of the real screen, so the expected bounds can be worked out by hand: the
// centred place is (1920 - 596) / 2 = 662 and (1080 - 460) / 2 = 310.
const QSize kDesign(596, 460);
const QSize kScreen(1920, 1080);

} // namespace

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    void windowBounds_data();
    void windowBounds();
    void values_data();
    void values();
    void freshFileListsEveryKeyInOrder();
    void namedCadIsWrittenBackAsRead_data();
    void namedCadIsWrittenBackAsRead();
    void colourRoundTrip_data();
    void colourRoundTrip();
    void unknownEntriesAndLetterCaseSurvive();
    void heightStepsWrittenOnlyWhenTheFileHasThem_data();
    void heightStepsWrittenOnlyWhenTheFileHasThem();
    void failedWriteStopsThePassAndKeepsTheFile();

private:
    // Returns the path of the fixture. A null QByteArray means that no file shall exist, while an
    // empty one that is not null gives an empty file. The tests share one folder, so the file of
    // the test before is removed first. A fixture that cannot be written ends the whole run, as
    // later results would mean nothing.
    QString iniWith(const QByteArray& content) {
        const QString path = m_dir.filePath(u"letravo.ini"_s);
        QFile::remove(path);
        if (!content.isNull() && !writeFileBytes(path, content))
            qFatal("cannot write the fixture %s", qPrintable(path));
        return path;
    }
    QTemporaryDir m_dir;
};

void TestSettings::windowBounds_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("no file: centred at design size")
        << QByteArray() << QRect((1920 - 596) / 2, (1080 - 460) / 2, 596, 460);
    // The left of 662 comes from the design width 596, not from the stored 597, which would give
    // 661.
    QTest::newRow("odd remainder rounds toward zero")
        << QByteArray("[Form]\r\nWidth=597\r\n") << QRect(662, 310, 597, 460);
    QTest::newRow("stored place")
        << QByteArray("[Form]\r\nLeft=10\r\nTop=20\r\nWidth=700\r\nHeight=500\r\n")
        << QRect(10, 20, 700, 500);
    // 2500 + 600 passes 1920, so left becomes 1920 - 600 = 1320; 900 + 400 passes 1080, so top
    // becomes 1080 - 400 = 680.
    QTest::newRow("right edge beyond the screen pulled back")
        << QByteArray("[Form]\r\nLeft=2500\r\nTop=900\r\nWidth=600\r\nHeight=400\r\n")
        << QRect(1320, 680, 600, 400);
    // Only the right and bottom edges are pulled back. A negative place is valid where another
    // screen lies to the left or above.
    QTest::newRow("negative left and top stay")
        << QByteArray("[Form]\r\nLeft=-1000\r\nTop=-50\r\nWidth=600\r\nHeight=400\r\n")
        << QRect(-1000, -50, 600, 400);
    // The same rule with a window wider than the screen: 1920 - 2000 = -80 and 1080 - 1200 = -120.
    // The size itself is kept.
    QTest::newRow("larger than the screen gives a negative left")
        << QByteArray("[Form]\r\nLeft=0\r\nTop=0\r\nWidth=2000\r\nHeight=1200\r\n")
        << QRect(-80, -120, 2000, 1200);
    // Shows the order of the steps: left is first 662 from the design width, then 662 + 1700
    // passes the right edge and is pulled back to 1920 - 1700 = 220.
    QTest::newRow("default left from the design width, then the stored width")
        << QByteArray("[Form]\r\nWidth=1700\r\n") << QRect(220, 310, 1700, 460);
    // Both hexadecimal forms are read, $10 as 16 and 0x20 as 32. Text that is no number, or no
    // text, gives the default.
    QTest::newRow("hexadecimal and unreadable values")
        << QByteArray("[Form]\r\nLeft=$10\r\nTop=0x20\r\nWidth=wide\r\nHeight=\r\n")
        << QRect(16, 32, 596, 460);
    // Values no window can have, as a damaged or hand-edited file holds them.
    QTest::newRow("the largest left and top do not wrap around")
        << QByteArray("[Form]\r\nLeft=2147483647\r\nTop=2147483647\r\n")
        << QRect(1920 - 596, 1080 - 460, 596, 460);
    QTest::newRow("negative size: the design size")
        << QByteArray("[Form]\r\nLeft=10\r\nTop=20\r\nWidth=-596\r\nHeight=0\r\n")
        << QRect(10, 20, 596, 460);
    QTest::newRow("a size far beyond the screen: the screen's")
        << QByteArray("[Form]\r\nWidth=2147483647\r\nHeight=2147483647\r\n")
        << QRect(0, 0, 1920, 1080);
    // The result is written as -2147483647 - 1 because 2147483648 without its sign does not fit an
    // int.
    QTest::newRow("the smallest left stays")
        << QByteArray("[Form]\r\nLeft=-2147483648\r\nTop=-$80000000\r\n")
        << QRect(-2147483647 - 1, -2147483647 - 1, 596, 460);
}

void TestSettings::windowBounds() {
    QFETCH(QByteArray, file);
    QFETCH(QRect, expected);
    const IniFile ini(iniWith(file));
    QCOMPARE(readSettings(ini, kDesign, kScreen).bounds, expected);
}

// Each row checks one field, chosen by the name in the second column. That name must be a key of
// the map in values(); the sleeps are joined there as zcad,acad.
void TestSettings::values_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("defaults: centre off") << QByteArray() << u"center"_s << QVariant(false);
    QTest::newRow("defaults: arrow off") << QByteArray() << u"arrow"_s << QVariant(false);
    QTest::newRow("defaults: angle step 90") << QByteArray() << u"deg"_s << QVariant(u"90"_s);
    QTest::newRow("defaults: coordinate step 0.5") << QByteArray() << u"xy"_s << QVariant(u"0.5"_s);
    // The colour number keeps red in its lowest byte, as the clRed row below shows with 0x0000FF;
    // lime reads the same from either end.
    QTest::newRow("defaults: lime") << QByteArray() << u"color"_s << QVariant(0x00FF00u);
    QTest::newRow("defaults: ProgID")
        << QByteArray() << u"progid"_s << QVariant(u"BricscadApp.AcadApplication"_s);
    QTest::newRow("defaults: sleeps") << QByteArray() << u"sleeps"_s << QVariant(u"300,200"_s);
    QTest::newRow("Center 1 is on")
        << QByteArray("[Zoom]\nCenter=1\n") << u"center"_s << QVariant(true);
    // Text that is no number gives the default, and the default is off; it is not read as a yes.
    QTest::newRow("Center yes is the default off")
        << QByteArray("[Zoom]\nCenter=yes\n") << u"center"_s << QVariant(false);
    QTest::newRow("Center 2 is on")
        << QByteArray("[Zoom]\nCenter=2\n") << u"center"_s << QVariant(true);
    QTest::newRow("Center 0 is off")
        << QByteArray("[Zoom]\nCenter=0\n") << u"center"_s << QVariant(false);
    QTest::newRow("Arrow 1 is on")
        << QByteArray("[Draw]\nArrow=1\n") << u"arrow"_s << QVariant(true);
    // Present but empty differs from missing: the first stays empty, the second gives 90.
    QTest::newRow("empty Deg/Step stays empty")
        << QByteArray("[Deg]\nStep=\n") << u"deg"_s << QVariant(u""_s);
    // Reading keeps the step as plain text and does not judge it, so a bad value is still there
    // for the user to see.
    QTest::newRow("step text unchecked")
        << QByteArray("[XY]\nStep=abc\n") << u"xy"_s << QVariant(u"abc"_s);
    QTest::newRow("colour name in any case")
        << QByteArray("[Color]\nLine=CLRED\n") << u"color"_s << QVariant(0x0000FFu);
    QTest::newRow("colour in hexadecimal")
        << QByteArray("[Color]\nLine=$00FF8000\n") << u"color"_s << QVariant(0x00FF8000u);
    QTest::newRow("colour in decimal")
        << QByteArray("[Color]\nLine=16711680\n") << u"color"_s << QVariant(0xFF0000u);
    QTest::newRow("colour that is no colour falls back to lime")
        << QByteArray("[Color]\nLine=banana\n") << u"color"_s << QVariant(0x00FF00u);
    QTest::newRow("empty colour falls back to lime")
        << QByteArray("[Color]\nLine=\n") << u"color"_s << QVariant(0x00FF00u);
    // Hexadecimal and negative numbers pass through unchanged; no range is applied on reading.
    QTest::newRow("sleeps kept as read") << QByteArray("[Zcad]\nSleep=0x10\n[Acad]\nSleep=-5\n")
                                         << u"sleeps"_s << QVariant(u"16,-5"_s);
    QTest::newRow("unreadable sleep gives its default")
        << QByteArray("[Zcad]\nSleep=slow\n") << u"sleeps"_s << QVariant(u"300,200"_s);
    QTest::newRow("defaults: no CAD named") << QByteArray() << u"backend"_s << QVariant(u""_s);
    QTest::newRow("CAD named as written") << QByteArray("[targetcad]\nbackend = LibreCAD\n")
                                          << u"backend"_s << QVariant(u"LibreCAD"_s);
    QTest::newRow("defaults: the standard heights")
        << QByteArray() << u"heights"_s << QVariant(u"1.8,2.5,3.5,5,7,10,14,20"_s);
    // The text is kept with its blank after the comma, so it can be written back just as the user
    // typed it.
    QTest::newRow("Height/Steps as written")
        << QByteArray("[Height]\nSteps=2.5, 3.5,5\n") << u"heights"_s << QVariant(u"2.5, 3.5,5"_s);
    QTest::newRow("empty Height/Steps: no table")
        << QByteArray("[height]\nsteps=\n") << u"heights"_s << QVariant(u""_s);
    QTest::newRow("ProgID with Auto") << QByteArray("[TargetCAD]\nProgID=AutoCAD.Application\n")
                                      << u"progid"_s << QVariant(u"AutoCAD.Application"_s);
}

void TestSettings::values() {
    QFETCH(QByteArray, file);
    QFETCH(QString, field);
    QFETCH(QVariant, expected);
    const IniFile ini(iniWith(file));
    const Settings s = readSettings(ini, kDesign, kScreen);
    // All fields go into one map of variants, so one test function serves values of different
    // types.
    const QMap<QString, QVariant> actual{
        {u"center"_s, s.zoomCenter},
        {u"arrow"_s, s.drawArrow},
        {u"deg"_s, s.degStep},
        {u"xy"_s, s.xyStep},
        {u"color"_s, QVariant(s.lineColor)},
        {u"progid"_s, s.targetProgId},
        {u"backend"_s, s.cadBackend},
        {u"sleeps"_s, u"%1,%2"_s.arg(s.zcadSleep).arg(s.acadSleep)},
        {u"heights"_s, s.heightStepsText()},
    };
    QCOMPARE(actual.value(field), expected);
}

// Starts without a file and sets a few fields off their defaults. Neither Backend nor Height/Steps
// may appear: these two are written for a file that already has them.
void TestSettings::freshFileListsEveryKeyInOrder() {
    const QString path = iniWith(QByteArray());
    Settings s;
    s.bounds = QRect(-3, 4, 600, 480);
    s.degStep = u""_s;
    s.lineColor = 0x00FF8000;
    IniFile ini(path);
    writeSettings(ini, s);
    // Read while the IniFile object is still alive, so the bytes must be on disk when
    // writeSettings() returns.
    QCOMPARE(readFileBytes(path),
             QByteArray("[Form]\r\nLeft=-3\r\nTop=4\r\nWidth=600\r\nHeight=480\r\n"
                        "[TargetCAD]\r\nProgID=BricscadApp.AcadApplication\r\n"
                        "Name=BricsCAD\r\n"
                        "[Zoom]\r\nCenter=0\r\n[Draw]\r\nArrow=0\r\n"
                        "[Deg]\r\nStep=\r\n[XY]\r\nStep=0.5\r\n"
                        "[Color]\r\nLine=$00FF8000\r\n"
                        "[Zcad]\r\nSleep=300\r\n[Acad]\r\nSleep=200\r\n"));
}

// A file that names a CAD keeps the line where it stood, whatever it says:
// a name LETRAVO does not know is the user's to mend, not to lose.
void TestSettings::namedCadIsWrittenBackAsRead_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("LibreCAD") << QByteArray("Backend=librecad\r\n");
    QTest::newRow("a name LETRAVO does not know") << QByteArray("Backend=nanoCAD 6\r\n");
}

void TestSettings::namedCadIsWrittenBackAsRead() {
    QFETCH(QByteArray, line);
    // Backend stands first in its section here, a place the writer would not choose by itself if
    // it merely appended keys.
    const QByteArray before = "[Form]\r\nLeft=10\r\nTop=20\r\nWidth=600\r\nHeight=480\r\n"
                              "[TargetCAD]\r\n" +
                              line + "ProgID=BricscadApp.AcadApplication\r\nName=BricsCAD\r\n";
    const QString path = iniWith(before);
    IniFile ini(path);
    const Settings s = readSettings(ini, kDesign, kScreen);
    // The separate reader of the CAD name must agree with the full one.
    QCOMPARE(readCadBackend(ini), s.cadBackend);
    writeSettings(ini, s);
    // Compares the beginning only, because the sections missing from this file are added after it.
    QVERIFY(readFileBytes(path).startsWith(before));
}

// A name is written for an exact match alone: 0x00FF01 is one step from lime and comes out as $
// with eight hexadecimal digits.
void TestSettings::colourRoundTrip_data() {
    QTest::addColumn<uint>("color");
    QTest::addColumn<QString>("text");
    QTest::newRow("named") << 0x00FF00u << u"clLime"_s;
    QTest::newRow("named medium grey") << 0xA4A0A0u << u"clMedGray"_s;
    QTest::newRow("orange from the dialog") << 0x00FF8000u << u"$00FF8000"_s;
    QTest::newRow("almost lime") << 0x00FF01u << u"$0000FF01"_s;
    QTest::newRow("system colour bits") << 0xFF00000Fu << u"$FF00000F"_s;
}

void TestSettings::colourRoundTrip() {
    QFETCH(uint, color);
    QFETCH(QString, text);
    QCOMPARE(colorToString(color), text);
    const QString path = iniWith(QByteArray());
    Settings s;
    s.lineColor = color;
    IniFile ini(path);
    writeSettings(ini, s);
    // A second IniFile is opened on the path, so the colour is read from the disk and not from the
    // object that wrote it.
    QCOMPARE(readSettings(IniFile(path), kDesign, kScreen).lineColor, ColorValue(color));
}

void TestSettings::unknownEntriesAndLetterCaseSurvive() {
    // The names here differ in case from those the writer uses. It has to find them all the same
    // and change the value in place.
    const QString path = iniWith("; my notes\r\n[form]\r\nleft=5\r\nMine=keep\r\n"
                                 "[Plugins]\r\nfoo=bar\r\n[ZOOM]\r\nCENTER=1\r\n");
    Settings s = readSettings(IniFile(path), kDesign, kScreen);
    QCOMPARE(s.bounds.left(), 5);
    QCOMPARE(s.zoomCenter, true);
    s.bounds.moveLeft(7);
    IniFile ini(path);
    writeSettings(ini, s);
    const QByteArray after = readFileBytes(path);
    QVERIFY(after.startsWith("; my notes\r\n[form]\r\nleft=7\r\nMine=keep\r\n"));
    QVERIFY(after.contains("[Plugins]\r\nfoo=bar\r\n[ZOOM]\r\nCENTER=1\r\n"));
    // A case-sensitive search would have added a second section beside the user's; the counts of 1
    // rule that out.
    QCOMPARE(after.count("[Form]") + after.count("[form]"), 1);
    QCOMPARE(after.count("[Zoom]") + after.count("[ZOOM]"), 1);
}

void TestSettings::failedWriteStopsThePassAndKeepsTheFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"letravo.ini"_s);
    const QByteArray before = "[Form]\r\nLeft=1\r\n";
    QVERIFY(writeFileBytes(path, before));
    // Opened before the folder becomes read-only, so the failure comes from the write and not from
    // the reading.
    IniFile ini(path);
    {
        ReadOnlyFolder readOnly(dir.path());
        if (!readOnly.active())
            QSKIP("cannot make a folder read-only here");
        // The caller learns of the failure through the exception; a write that failed silently
        // would not pass.
        QVERIFY_THROWS_EXCEPTION(IniWriteError, writeSettings(ini, Settings{}));
    }
    QCOMPARE(readFileBytes(path), before);
}

// No widgets are used, so a core application without a display is enough. The two functions below
// may follow this line, since the generated code needs just their declarations in the class.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

void TestSettings::heightStepsWrittenOnlyWhenTheFileHasThem_data() {
    // In the last row [Height] stands at the top, so it also checks that an existing section is
    // not moved to the usual place.
    QTest::addColumn<QByteArray>("file");
    QTest::newRow("a file without the key keeps its bytes")
        << QByteArray("[Form]\r\nLeft=1\r\nTop=2\r\nWidth=600\r\nHeight=480\r\n"
                      "[TargetCAD]\r\nProgID=BricscadApp.AcadApplication\r\n"
                      "Name=BricsCAD\r\n"
                      "[Zoom]\r\nCenter=0\r\n[Draw]\r\nArrow=0\r\n"
                      "[Deg]\r\nStep=90\r\n[XY]\r\nStep=0.5\r\n"
                      "[Color]\r\nLine=clLime\r\n"
                      "[Zcad]\r\nSleep=300\r\n[Acad]\r\nSleep=200\r\n");
    QTest::newRow("a file with the key keeps it as written")
        << QByteArray("[Form]\r\nLeft=1\r\nTop=2\r\nWidth=600\r\nHeight=480\r\n"
                      "[TargetCAD]\r\nProgID=BricscadApp.AcadApplication\r\n"
                      "Name=BricsCAD\r\n"
                      "[Zoom]\r\nCenter=0\r\n[Draw]\r\nArrow=0\r\n"
                      "[Deg]\r\nStep=90\r\n[XY]\r\nStep=0.5\r\n"
                      "[Color]\r\nLine=clLime\r\n"
                      "[Zcad]\r\nSleep=300\r\n[Acad]\r\nSleep=200\r\n"
                      "[Height]\r\nSteps=2.5,5, 10\r\n");
    QTest::newRow("an empty value stays empty")
        << QByteArray("[Height]\r\nSteps=\r\n[Form]\r\nLeft=1\r\nTop=2\r\nWidth=600\r\n"
                      "Height=480\r\n[TargetCAD]\r\nProgID=BricscadApp.AcadApplication\r\n"
                      "Name=BricsCAD\r\n"
                      "[Zoom]\r\nCenter=0\r\n[Draw]\r\nArrow=0\r\n"
                      "[Deg]\r\nStep=90\r\n[XY]\r\nStep=0.5\r\n"
                      "[Color]\r\nLine=clLime\r\n"
                      "[Zcad]\r\nSleep=300\r\n[Acad]\r\nSleep=200\r\n");
}

void TestSettings::heightStepsWrittenOnlyWhenTheFileHasThem() {
    QFETCH(QByteArray, file);
    const QString path = iniWith(file);
    Settings s;
    {
        // This object is gone before the file is opened again for writing, so nothing but the
        // Settings carries over from the reading.
        const IniFile ini(path);
        s = readSettings(ini, kDesign, kScreen);
    }
    IniFile ini(path);
    writeSettings(ini, s);
    // Nothing was changed between reading and writing, so the file must come out identical, down
    // to the blank in "2.5,5, 10".
    QCOMPARE(readFileBytes(path), file);
}

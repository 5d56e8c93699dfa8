/*
 * Checks how a region picked in the CAD becomes a screen image and a pixel-to-drawing transform.
 * The CAD and the windows are fakes that log the calls made to them, so most tests set fake
 * variables and pick answers, run one capture, then compare the logs, the rectangle copied and the
 * result. The geometry test alone calls the pixel arithmetic directly, with no fake. The fakes are
 * members shared by the tests and must be rebuilt before each row, as logs and failures set in one
 * row would spoil the next.
 */
#include "cad/regioncapture.h"
#include "fakecad.h"

#include <QtTest>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Any two distinct handles do, provided they differ from the CAD's document window, which is a key
// in the same map.
constexpr WindowHandle kStrip = 0x201;
constexpr WindowHandle kView = 0x202;

// A drawing window whose strip is 20 pixels high over a view window of
// 800 x 620 at (10, 50): the drawing view is 800 x 600 pixels.
void addDrawingWindow(FakeWindowSystem& windows, WindowHandle docWindow) {
    // The heights add up: 20 for the strip and 620 for the view window make 640. The lowest 20
    // rows of the view window are not part of the drawing view, so the largest copy is QRect(10,
    // 50, 800, 600).
    windows.windows[docWindow] = {u"drawing"_s, QRect(10, 30, 800, 640), true, {kStrip, kView}};
    windows.windows[kStrip] = {u""_s, QRect(10, 30, 800, 20), true, {}};
    windows.windows[kView] = {u""_s, QRect(10, 50, 800, 620), true, {}};
}

// The CAD's answer to a pick: the drawing point in the middle of the pixel,
// for a view of `w` x `h` pixels showing `unitsPerPixel` around `centre`.
CadPoint pickedPixel(QPoint pixel, int w, int h, double unitsPerPixel, CadPoint centre) {
    // Drawing y grows upwards and pixel y downwards, hence the minus. The halves are integer
    // divisions, so an odd width has a true centre pixel: in 1021 x 717 at 0.1, pixel (6, 4) is (6
    // - 510) * 0.1 = -50.4 across and (358 - 4) * 0.1 = 35.4 up from the centre.
    return {centre.x + (pixel.x() - w / 2) * unitsPerPixel,
            centre.y - (pixel.y() - h / 2) * unitsPerPixel, 0.0};
}

} // namespace

class TestRegionCapture : public QObject {
    Q_OBJECT
private slots:
    void init();
    void geometry_data();
    void geometry();
    void picksAreCapturedInOrder();
    void snapsComeBackUnchanged_data();
    void snapsComeBackUnchanged();
    void refusedRestoreGoesThroughTheCommandLine();
    void cancelledPickCapturesNothing_data();
    void cancelledPickCapturesNothing();
    void escapeKeyOnlyIntoTheCad_data();
    void escapeKeyOnlyIntoTheCad();
    void onlyRectanglesWithinTheViewAreCaptured_data();
    void onlyRectanglesWithinTheViewAreCaptured();
    void failuresEndSilently_data();
    void failuresEndSilently();

private:
    // The application object lasts for this call only; what it logs goes to m_cad, where the tests
    // read it afterwards. The default progId takes the path that sends an escape character rather
    // than a key press.
    RegionCapture capture(const QString& progId = u"BricscadApp.AcadApplication"_s) {
        FakeApplication application(m_cad);
        return captureRegion(application, m_windows, progId);
    }
    FakeCadState m_cad;
    FakeWindowSystem m_windows;
};

// Qt Test runs this before every data row, not just once for each test function. The windows are
// added last because they need the fresh docWindow and a fresh window map.
void TestRegionCapture::init() {
    m_cad = FakeCadState{};
    m_windows = FakeWindowSystem{};
    addDrawingWindow(m_windows, m_cad.docWindow);
    // Any value but 0 would serve here: the capture writes 0 during the picks, so the restoring
    // write can be told apart from it.
    m_cad.variables[u"OSMODE"_s] = CadValue(qint32(4133));
    m_cad.variables[u"VIEWSIZE"_s] = CadValue(600.0); // one unit per pixel
    m_cad.variables[u"VIEWCTR"_s] = CadValue(CadPoint{1000.0, 2000.0, 0.0});
    // Answers are used in order, first corner then second. With the view above they fall on pixels
    // (300, 200) and (450, 350).
    m_cad.promptAnswers = {CadPoint{900.0, 2100.0, 0.0}, CadPoint{1050.0, 1950.0, 0.0}};
}

// The expected scale is the view size divided by the view's height in pixels, such as 71.7 / 717 =
// 0.1; the width plays no part in it.
void TestRegionCapture::geometry_data() {
    QTest::addColumn<CadPoint>("first");
    QTest::addColumn<CadPoint>("second");
    QTest::addColumn<QSize>("view");
    QTest::addColumn<double>("viewSize");
    QTest::addColumn<CadPoint>("centre");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QRect>("pixels");

    // The centre is pixel (400, 300), so the picks are pixels (300, 250) and (450, 400). The
    // second is left out, which leaves 150 x 150.
    QTest::newRow("one unit a pixel")
        << CadPoint{-100, 50, 0} << CadPoint{50, -100, 0} << QSize(800, 600) << 600.0
        << CadPoint{0, 0, 0} << 1.0 << QRect(300, 250, 150, 150);
    // 5 / 2 = 2 and 3 / 2 = 1 put the centre in pixel (2, 1); the second pick is pixel (4, 3).
    QTest::newRow("odd view: the centre pixel is width / 2")
        << CadPoint{0, 0, 0} << CadPoint{2, -2, 0} << QSize(5, 3) << 3.0 << CadPoint{0, 0, 0} << 1.0
        << QRect(2, 1, 2, 2);
    // Offsets round to the nearest pixel: -0.49 to 0, 3.4 to 3 and 2.4 to 2, giving pixels (5, 5)
    // and (8, 7).
    QTest::newRow("a pick within a pixel counts for that pixel")
        << CadPoint{-0.49, 0.49, 0} << CadPoint{3.4, -2.4, 0} << QSize(10, 10) << 10.0
        << CadPoint{0, 0, 0} << 1.0 << QRect(5, 5, 3, 2);
    // Picks as the stand-in CAD gives them, in the middle of the clicked
    // pixel: truncating the division put 40 % of such picks one pixel
    // towards the centre, on either side of it.
    const QSize view(1021, 717);
    // The odd fractions matter: with them the division can give -503.9999 instead of -504, which
    // only rounding brings back to the right pixel.
    const CadPoint centre{7000.123, 5000.77, 0};
    const auto pick = [&](QPoint p) {
        return pickedPixel(p, view.width(), view.height(), 0.1, centre);
    };
    // A QRect built from two points includes both, so the expected last pixel is one less than the
    // second pick each way: (501, 350) becomes (500, 349).
    QTest::newRow("middle of pixels, left of and above the centre")
        << pick({6, 4}) << pick({501, 350}) << view << 71.7 << centre << 0.1
        << QRect(QPoint(6, 4), QPoint(500, 349));
    QTest::newRow("middle of pixels, right of and below the centre")
        << pick({514, 362}) << pick({1017, 716}) << view << 71.7 << centre << 0.1
        << QRect(QPoint(514, 362), QPoint(1016, 715));
    QTest::newRow("middle of pixels across the centre")
        << pick({1, 1}) << pick({1020, 716}) << view << 71.7 << centre << 0.1
        << QRect(QPoint(1, 1), QPoint(1019, 715));
}

void TestRegionCapture::geometry() {
    QFETCH(CadPoint, first);
    QFETCH(CadPoint, second);
    QFETCH(QSize, view);
    QFETCH(double, viewSize);
    QFETCH(CadPoint, centre);
    QFETCH(double, scale);
    QFETCH(QRect, pixels);
    const CaptureGeometry g =
        captureGeometry(first, second, view.width(), view.height(), viewSize, centre);
    // The scale is a quotient of doubles, so it is compared with a tolerance.
    QVERIFY(qAbs(g.transform.scale - scale) < 1e-12);
    // The transform starts at the pick itself, not at the middle of its pixel: a pick at -0.49
    // keeps leftX -0.49 though it counts for the centre pixel.
    QCOMPARE(g.transform.leftX, first.x);
    QCOMPARE(g.transform.topY, first.y);
    QCOMPARE(g.viewPixels, pixels);
    QCOMPARE(g.transform.imageWidth, pixels.width());
    QCOMPARE(g.transform.imageHeight, pixels.height());
}

void TestRegionCapture::picksAreCapturedInOrder() {
    m_windows.screen = QImage(1000, 800, QImage::Format_RGB888);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1000; ++x)
            m_windows.screen.setPixelColor(x, y, QColor(x % 256, y % 256, (x / 256) * 40));

    const RegionCapture result = capture();

    // The order is part of the contract. Snaps are off before the first prompt and back before the
    // escape, and the view is read only after both picks, so the picks are measured in the view as
    // it stands then. The log has the variable names in lower case, while the fake's map is keyed
    // in upper case.
    const QStringList expected{
        u"currentDocument"_s,
        u"readSystemVariable osmode"_s,
        u"writeSystemVariable osmode 0"_s,
        u"pointInput"_s,
        u"promptPoint - \n切り取りコーナーの 1 点目を指示 : "_s,
        u"pointInput"_s,
        u"promptCorner 900,2100,0 \n切り取りコーナーの 2 点目を指示 : "_s,
        u"writeSystemVariable osmode 4133"_s,
        u"sendCommandText \x1b"_s,
        u"getDocWindowHandle"_s,
        u"readSystemVariable viewsize"_s,
        u"readSystemVariable viewctr"_s,
    };
    QCOMPARE(m_cad.log, expected);
    // The view's pixel (300, 200) shows (900, 2100); the image runs from
    // there to the second pick's pixel (450, 350), which it leaves out.
    QVERIFY(result.transform);
    QCOMPARE(result.transform->scale, 1.0);
    QCOMPARE(result.transform->leftX, 900.0);
    QCOMPARE(result.transform->topY, 2100.0);
    QCOMPARE(result.transform->imageWidth, 150);
    QCOMPARE(result.transform->imageHeight, 150);
    // Screen position is the view window's origin plus the view pixel: (10 + 300, 50 + 200).
    QCOMPARE(m_windows.copied, QList<QRect>{QRect(310, 250, 150, 150)});
    QCOMPARE(result.image.size(), QSize(150, 150));
    QCOMPARE(result.image.pixelColor(0, 0), m_windows.screen.pixelColor(310, 250));
    // The last pixel of the image: 310 + 149 = 459 and 250 + 149 = 399.
    QCOMPARE(result.image.pixelColor(149, 149), m_windows.screen.pixelColor(459, 399));
}

void TestRegionCapture::snapsComeBackUnchanged_data() {
    QTest::addColumn<CadValue>("stored");
    QTest::addColumn<QString>("restored");
    QTest::newRow("16384 (snaps suppressed)") << CadValue(qint32(16384)) << u"16384"_s;
    QTest::newRow("-1") << CadValue(qint32(-1)) << u"-1"_s;
    QTest::newRow("32767") << CadValue(qint32(32767)) << u"32767"_s;
    // The real comes back as an integer, without a decimal part.
    QTest::newRow("a real, as some CADs give it") << CadValue(6.0) << u"6"_s;
    // 49152 - 65536 = -16384; 32767 in the row before is the largest value that does not wrap.
    QTest::newRow("beyond 16 bits wraps as the CAD keeps it")
        << CadValue(qint32(49152)) << u"-16384"_s;
}

void TestRegionCapture::snapsComeBackUnchanged() {
    QFETCH(CadValue, stored);
    QFETCH(QString, restored);
    m_cad.variables[u"OSMODE"_s] = stored;
    capture();
    QVERIFY(m_cad.log.contains(u"writeSystemVariable osmode 0"_s));
    QVERIFY(m_cad.log.contains(u"writeSystemVariable osmode "_s + restored));
    // The entries are compared whole and no row restores 0, so this finds the restoring write and
    // not the one that turned the snaps off.
    QVERIFY(m_cad.log.indexOf(u"writeSystemVariable osmode "_s + restored) >
            m_cad.log.indexOf(u"pointInput"_s));
}

void TestRegionCapture::refusedRestoreGoesThroughTheCommandLine() {
    m_cad.variables[u"OSMODE"_s] = CadValue(qint32(16384));
    // The value is part of the entry, so the earlier write of 0 still succeeds and the picks go on
    // as usual.
    m_cad.failing << u"writeSystemVariable osmode 16384"_s;
    const RegionCapture result = capture();
    const qsizetype refused = m_cad.log.indexOf(u"writeSystemVariable osmode 16384"_s);
    // A refused call is logged too; indexOf would give -1 if it had never been tried.
    QVERIFY(refused > 0);
    // value() gives an empty string past the end of the log, so a missing entry fails the
    // comparison instead of crashing. In this literal the hex escape stops at the S; a following
    // letter from A to F would be read as part of it.
    QCOMPARE(m_cad.log.value(refused + 1), u"sendCommandText \x1bSETVAR OSMODE 16384\r"_s);
    QCOMPARE(m_cad.log.value(refused + 2), u"sendCommandText \x1b"_s);
    QVERIFY(!result.image.isNull()); // the capture goes on
}

void TestRegionCapture::cancelledPickCapturesNothing_data() {
    QTest::addColumn<int>("answered");
    QTest::newRow("first pick cancelled") << 0;
    QTest::newRow("second pick cancelled") << 1;
}

void TestRegionCapture::cancelledPickCapturesNothing() {
    QFETCH(int, answered);
    // Cuts the two answers from init to the first `answered`; a prompt that finds none left counts
    // as cancelled.
    m_cad.promptAnswers.resize(size_t(answered));
    const RegionCapture result = capture();
    QVERIFY(!result.transform);
    QVERIFY(result.image.isNull());
    // The second prompt may appear only once the first pick was answered.
    QCOMPARE(m_cad.log.contains(u"promptCorner 900,2100,0 \n切り取りコーナーの 2 点目を指示 : "_s),
             answered == 1);
    // The snaps are restored and the CAD's command ended all the same.
    QCOMPARE(m_cad.log.mid(m_cad.log.size() - 2),
             (QStringList{u"writeSystemVariable osmode 4133"_s, u"sendCommandText \x1b"_s}));
    QVERIFY(m_windows.copied.isEmpty());
}

void TestRegionCapture::escapeKeyOnlyIntoTheCad_data() {
    QTest::addColumn<QString>("progId");
    QTest::addColumn<bool>("granted");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<bool>("escapeText");
    // The fake logs window handles in decimal.
    QTest::newRow("Auto: the key into the CAD's window")
        << u"AutoCAD.Application"_s << true
        << QStringList{u"setForegroundWindow 256"_s, u"pressEscapeKey"_s, u"releaseEscapeKey"_s}
        << false;
    // Without the focus a key press would land in the other window, so neither key nor escape
    // character is sent, and the capture still goes on.
    QTest::newRow("Auto, focus refused: no key at all")
        << u"AutoCAD.Application"_s << false << QStringList{u"setForegroundWindow 256"_s} << false;
    // The program name is matched with regard to case.
    QTest::newRow("auto in lower case: the escape character")
        << u"autocad.application"_s << true << QStringList{} << true;
    QTest::newRow("default: the escape character")
        << u"BricscadApp.AcadApplication"_s << true << QStringList{} << true;
}

void TestRegionCapture::escapeKeyOnlyIntoTheCad() {
    QFETCH(QString, progId);
    QFETCH(bool, granted);
    QFETCH(QStringList, keys);
    QFETCH(bool, escapeText);
    m_windows.grantsForeground = granted;
    m_windows.foreground = 0x999; // another window has the focus
    const RegionCapture result = capture(progId);
    QStringList seen = m_windows.log;
    // The copy of the screen is logged as well, but it belongs to the capture and not to the
    // escape.
    seen.removeIf([](const QString& line) { return line.startsWith(u"copyScreen"_s); });
    QCOMPARE(seen, keys);
    QCOMPARE(m_cad.log.contains(u"sendCommandText \x1b"_s), escapeText);
    QCOMPARE(m_cad.log.contains(u"getAppWindowHandle"_s), !escapeText);
    QVERIFY(!result.image.isNull());
}

void TestRegionCapture::onlyRectanglesWithinTheViewAreCaptured_data() {
    QTest::addColumn<CadPoint>("first");
    QTest::addColumn<CadPoint>("second");
    QTest::addColumn<double>("viewSize");
    QTest::addColumn<CadPoint>("centre");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<QRect>("copied"); // screen pixels; null when nothing may be copied

    // The view of 800 x 600 pixels at (10, 50) shows one unit a pixel
    // around (1000, 2000): its corners are (600, 2300) and (1400, 1700).
    const CadPoint centre{1000.0, 2000.0, 0.0};
    const QString outside = QString::fromUtf16(kOutsideViewRefusal);
    const QString empty = QString::fromUtf16(kEmptyOrReversedRefusal);
    QTest::newRow("far second corner, typed")
        << CadPoint{900, 2100, 0} << CadPoint{1000000, -1000000, 0} << 600.0 << centre << outside
        << QRect();
    // Converting a double beyond the range of int is undefined in C++, so such a corner has to be
    // refused before it becomes a pixel number.
    QTest::newRow("a corner beyond any int") << CadPoint{900, 2100, 0} << CadPoint{1e300, -1e300, 0}
                                             << 600.0 << centre << outside << QRect();
    // 14 notches of the wheel (1.25 each) about the second corner after the
    // first pick: the second corner keeps its pixel, the first moves off
    // to the left and above.
    const double zoom = std::pow(1.25, 14);
    const CadPoint cursor{1050, 1950, 0};
    QTest::newRow("wheel zoom between the picks")
        << CadPoint{900, 2100, 0} << cursor << 600.0 / zoom
        << CadPoint{cursor.x + (centre.x - cursor.x) / zoom,
                    cursor.y + (centre.y - cursor.y) / zoom, 0}
        << outside << QRect();
    // The second corner is pixel (800, 600), just outside the view, which is allowed because that
    // pixel is left out.
    QTest::newRow("exactly the view is taken")
        << CadPoint{600, 2300, 0} << CadPoint{1400, 1700, 0} << 600.0 << centre << QString()
        << QRect(10, 50, 800, 600);
    QTest::newRow("one pixel beyond the right edge")
        << CadPoint{600, 2300, 0} << CadPoint{1401, 1700, 0} << 600.0 << centre << outside
        << QRect();
    // 2301 is 301 units above the centre, so the first corner is in row 300 - 301 = -1.
    QTest::newRow("one pixel above the top edge")
        << CadPoint{600, 2301, 0} << CadPoint{1400, 1700, 0} << 600.0 << centre << outside
        << QRect();
    QTest::newRow("reversed picks")
        << CadPoint{1050, 1950, 0} << CadPoint{900, 2100, 0} << 600.0 << centre << empty << QRect();
    // One reversed direction is enough to refuse: the width is -150 although the height is 150.
    QTest::newRow("reversed across only")
        << CadPoint{1050, 2100, 0} << CadPoint{900, 1950, 0} << 600.0 << centre << empty << QRect();
    // 0.2 of a pixel rounds away, so both corners are pixel (300, 200) and the width is 0.
    QTest::newRow("both corners in one pixel")
        << CadPoint{900, 2100, 0} << CadPoint{900.2, 2099.8, 0} << 600.0 << centre << empty
        << QRect();
    // A view size of 0 makes the scale 0, from which no pixel can be worked out; the refusal is
    // the one for outside, not the one for empty.
    QTest::newRow("no view size") << CadPoint{900, 2100, 0} << CadPoint{1050, 1950, 0} << 0.0
                                  << centre << outside << QRect();
}

void TestRegionCapture::onlyRectanglesWithinTheViewAreCaptured() {
    QFETCH(CadPoint, first);
    QFETCH(CadPoint, second);
    QFETCH(double, viewSize);
    QFETCH(CadPoint, centre);
    QFETCH(QString, refusal);
    QFETCH(QRect, copied);
    // Replaces the picks and the view that init has set; the snaps and windows stay as they were.
    m_cad.promptAnswers = {first, second};
    m_cad.variables[u"VIEWSIZE"_s] = CadValue(viewSize);
    m_cad.variables[u"VIEWCTR"_s] = CadValue(centre);

    const RegionCapture result = capture();

    QCOMPARE(result.refusal, refusal);
    // The fake's copy allocates what it is asked for: nothing beyond the view.
    QCOMPARE(m_windows.copied, copied.isNull() ? QList<QRect>{} : QList<QRect>{copied});
    // A null image and a null rectangle both have size 0 x 0, so this holds for refused rows too.
    QCOMPARE(result.image.size(), copied.size());
    // A refused rectangle leaves the last capture's transform in place.
    QCOMPARE(bool(result.transform), refusal.isEmpty());
    if (result.transform) {
        QCOMPARE(result.transform->imageWidth, copied.width());
        QCOMPARE(result.transform->imageHeight, copied.height());
    }
}

// What is restored depends on how far the capture got. The first two rows fail before the snaps
// are changed, so there is nothing to put back; the last two fail after the restoring write.
void TestRegionCapture::failuresEndSilently_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<bool>("snapsRestored");
    QTest::addColumn<bool>("transformKept");
    QTest::newRow("no drawing") << u"currentDocument"_s << false << false;
    QTest::newRow("snaps cannot be read") << u"readSystemVariable osmode"_s << false << false;
    QTest::newRow("escape refused") << u"sendCommandText"_s << true << false;
    QTest::newRow("view centre unknown") << u"readSystemVariable viewctr"_s << true << false;
}

void TestRegionCapture::failuresEndSilently() {
    QFETCH(QString, failing);
    QFETCH(bool, snapsRestored);
    QFETCH(bool, transformKept);
    m_cad.failing << failing;
    // Nothing here catches an exception, so one that escaped from the capture would fail the test.
    const RegionCapture result = capture();
    QCOMPARE(m_cad.log.contains(u"writeSystemVariable osmode 4133"_s), snapsRestored);
    QCOMPARE(bool(result.transform), transformKept);
    QVERIFY(result.image.isNull());
}

// The .moc file has to be included here because the class with Q_OBJECT is defined in a .cpp file,
// not in a header.
QTEST_MAIN(TestRegionCapture)
#include "tst_regioncapture.moc"

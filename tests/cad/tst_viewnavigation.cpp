/*
 * Exercises centerViewOnPoint() against a fake CAD application and a fake window system, with no
 * real window or CAD involved. A test fills the two fakes, makes one call, then compares the log
 * of CAD calls and the list of drawn polylines with what it expects. The drawing view is the
 * second child of the drawing window, less the strip's height, unless the CAD itself reports a
 * canvas. When a step gives no usable value the log simply ends there, so its length shows how far
 * the call got.
 */
#include "cad/viewnavigation.h"
#include "fakecad.h"

#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// These are keys of one map in the fake window system, so they must differ: with two alike, the
// later entry would replace the earlier one.
constexpr WindowHandle kDoc = 0x200;
constexpr WindowHandle kStrip = 0x201;
constexpr WindowHandle kView = 0x202;
constexpr WindowHandle kStatus = 0x203;

// The CAD's drawing window: the strip on top, the view below it and, as a
// decoy, a third child of another size after the view.
void addDrawingWindow(FakeWindowSystem& windows, const QRect& strip, const QRect& view) {
    // The order of the children matters: the first is taken as the strip and its next sibling as
    // the view. Swapping them would give a negative height.
    windows.windows[kDoc] = {u""_s, QRect(0, 0, 2000, 2000), true, {kStrip, kView, kStatus}};
    windows.windows[kStrip] = {u""_s, strip, true, {}};
    windows.windows[kView] = {u""_s, view, true, {}};
    // If this child were taken for the view, its 333 x 77 pixels would change both the zoom
    // corners and the arrow.
    windows.windows[kStatus] = {u""_s, QRect(0, 0, 333, 77), true, {}};
}

// The calls logged before a zoom, in this order. VIEWSIZE is read before the window is looked up,
// which is what gives the counts 1, 2 and 3 in failuresAreAbsorbed_data().
const QStringList kBeforeZoom = {u"currentDocument"_s, u"readSystemVariable VIEWSIZE"_s,
                                 u"getDocWindowHandle"_s};

} // namespace

// Qt Test runs a slot once for each row of its _data partner. Fakes are built inside the slot, so
// no log or drawing carries over from one row to the next.
class TestViewNavigation : public QObject {
    Q_OBJECT
private slots:
    void zoomsToAWindowAroundThePoint_data();
    void zoomsToAWindowAroundThePoint();
    void drawsTheArrowAtTheViewCentre_data();
    void drawsTheArrowAtTheViewCentre();
    void canvasReportedByTheCad();
    void nothingMovesWithoutAView_data();
    void nothingMovesWithoutAView();
    void failuresAreAbsorbed_data();
    void failuresAreAbsorbed();
};

void TestViewNavigation::zoomsToAWindowAroundThePoint_data() {
    QTest::addColumn<CadValue>("viewSize");
    QTest::addColumn<QRect>("viewRect"); // the strip above it is 24 pixels high
    QTest::addColumn<CadPoint>("point");
    QTest::addColumn<QString>("zoom");

    // The view is 424 - 24 = 400 pixels high, so 800 / 400 makes it twice as wide as high. Half of
    // VIEWSIZE gives y = 20 - 50 and 20 + 50. Half the width would be 100, but the expected
    // corners use nine tenths of it: x = 10 - 90 and 10 + 90.
    QTest::newRow("viewsize 100, view 800 x 400, point (10, 20)")
        << CadValue(100.0) << QRect(30, 60, 800, 424) << CadPoint{10, 20, 0}
        << u"zoomToCorners -80,-30,0 100,70,0"_s;
    QTest::newRow("viewsize given as an integer")
        << CadValue(qint32{100}) << QRect(30, 60, 800, 424) << CadPoint{10, 20, 0}
        << u"zoomToCorners -80,-30,0 100,70,0"_s;
    // Here 1000 x 500 pixels and VIEWSIZE 50 give half sizes of 45 and 25. The Z of 7 must come
    // out as 0 in both corners.
    QTest::newRow("negative point, the point's Z dropped")
        << CadValue(50.0) << QRect(0, 0, 1000, 524) << CadPoint{-1000, -500, 7}
        << u"zoomToCorners -1045,-525,0 -955,-475,0"_s;
}

void TestViewNavigation::zoomsToAWindowAroundThePoint() {
    QFETCH(CadValue, viewSize);
    QFETCH(QRect, viewRect);
    QFETCH(CadPoint, point);
    QFETCH(QString, zoom);

    FakeCadState cad;
    cad.variables[u"VIEWSIZE"_s] = viewSize;
    FakeApplication application(cad);
    FakeWindowSystem windows;
    // Only the strip's height enters the zoom. The last row's view starts at (0, 0), apart from
    // this strip, and still counts as 500 pixels high.
    addDrawingWindow(windows, QRect(30, 36, 800, 24), viewRect);

    centerViewOnPoint(application, point, 0.05, false, windows);

    QCOMPARE(cad.log, kBeforeZoom + QStringList{zoom});
    // With the fourth argument false no arrow may appear.
    QVERIFY(windows.drawn.isEmpty());
}

void TestViewNavigation::drawsTheArrowAtTheViewCentre_data() {
    QTest::addColumn<QRect>("viewRect"); // the strip above it is 20 pixels high
    QTest::addColumn<double>("arrowSize");
    QTest::addColumn<QList<QPoint>>("polyline");

    // Tip at (left + width / 2, top + height / 2), a to the left, b up and down.
    QTest::newRow("1000 px wide, size 0.05: a = 50, b = 25")
        << QRect(100, 50, 1000, 520) << 0.05
        << QList<QPoint>{{600, 300}, {550, 275}, {550, 325}, {600, 300}};
    // 801 * 0.05 = 40.05 gives a = 40 and half of that b = 20. The tip is at 801 / 2 = 400 and
    // (421 - 20) / 2 = 200.
    QTest::newRow("odd sizes round down: 801 x 401, a = 40, b = 20")
        << QRect(0, 0, 801, 421) << 0.05
        << QList<QPoint>{{400, 200}, {360, 180}, {360, 220}, {400, 200}};
    QTest::newRow("size 0.1 on 999 px: a = 99, b = 49")
        << QRect(10, 10, 999, 120) << 0.1
        << QList<QPoint>{{509, 60}, {410, 11}, {410, 109}, {509, 60}};
}

void TestViewNavigation::drawsTheArrowAtTheViewCentre() {
    QFETCH(QRect, viewRect);
    QFETCH(double, arrowSize);
    QFETCH(QList<QPoint>, polyline);

    FakeCadState cad;
    cad.variables[u"VIEWSIZE"_s] = CadValue(100.0);
    FakeApplication application(cad);
    FakeWindowSystem windows;
    addDrawingWindow(windows, QRect(0, 0, viewRect.width(), 20), viewRect);

    centerViewOnPoint(application, CadPoint{1, 2, 0}, arrowSize, true, windows);

    // Three calls lead up to the zoom and the fourth is the zoom itself.
    QCOMPARE(cad.log.size(), 4); // the view moved first
    QCOMPARE(windows.drawn.size(), 1);
    QCOMPARE(windows.drawn[0].polyline, polyline);
    QCOMPARE(windows.drawn[0].colour, QColor(255, 100, 100));
    QCOMPARE(windows.drawn[0].width, 3);
}

// LibreCAD's canvas is a widget: the CAD tells where it lies in its drawing
// window, and no child window counts, not even one that the rule would take.
void TestViewNavigation::canvasReportedByTheCad() {
    FakeCadState cad;
    cad.variables[u"VIEWSIZE"_s] = CadValue(100.0);
    // Same size as the view in the first zoom row, so the same corners are expected. The child
    // view below is 500 pixels wide and would give narrower ones.
    cad.viewInWindow = QRect(40, 70, 800, 400);
    FakeApplication application(cad);
    FakeWindowSystem windows;
    addDrawingWindow(windows, QRect(30, 36, 800, 24), QRect(30, 60, 500, 424));
    windows.windows[kDoc].rect = QRect(1000, 500, 1200, 900);

    centerViewOnPoint(application, {10, 20, 0}, 0.05, true, windows);

    const QStringList zoom{u"drawingViewInWindow"_s, u"zoomToCorners -80,-30,0 100,70,0"_s};
    QCOMPARE(cad.log, kBeforeZoom + zoom);
    QCOMPARE(windows.drawn.size(), 1);
    // The canvas is relative to the drawing window, so the window's own corner is added: the tip
    // lies at (1440, 770).
    QCOMPARE(windows.drawn[0].polyline.first(), QPoint(1000 + 40 + 400, 500 + 70 + 200));
}

void TestViewNavigation::nothingMovesWithoutAView_data() {
    QTest::addColumn<QList<WindowHandle>>("children");
    QTest::addColumn<QRect>("viewRect"); // the strip is 24 pixels high

    QTest::newRow("drawing window without children") << QList<WindowHandle>{} << QRect();
    QTest::newRow("first child without a sibling")
        << QList<WindowHandle>{kStrip} << QRect(0, 0, 800, 424);
    // Taking off the strip leaves 24 - 24 = 0 pixels, and a width to height ratio cannot be formed
    // from that.
    QTest::newRow("view no taller than the strip")
        << QList<WindowHandle>{kStrip, kView} << QRect(0, 0, 800, 24);
    QTest::newRow("view shorter than the strip")
        << QList<WindowHandle>{kStrip, kView} << QRect(0, 0, 800, 10);
    QTest::newRow("view without width")
        << QList<WindowHandle>{kStrip, kView} << QRect(0, 0, 0, 424);
}

void TestViewNavigation::nothingMovesWithoutAView() {
    QFETCH(QList<WindowHandle>, children);
    QFETCH(QRect, viewRect);

    FakeCadState cad;
    cad.variables[u"VIEWSIZE"_s] = CadValue(100.0);
    FakeApplication application(cad);
    FakeWindowSystem windows;
    addDrawingWindow(windows, QRect(0, 0, 800, 24), viewRect);
    // Replaces the three children set just above, so a row decides which siblings exist.
    windows.windows[kDoc].children = children;

    centerViewOnPoint(application, CadPoint{10, 20, 0}, 0.05, true, windows);

    // The log stops after the window handle: neither a zoom nor an arrow follows.
    QCOMPARE(cad.log, kBeforeZoom);
    QVERIFY(windows.drawn.isEmpty());
}

void TestViewNavigation::failuresAreAbsorbed_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<CadValue>("viewSize");
    // The refused call is itself logged, so it is included in the count.
    QTest::addColumn<int>("callsMade");

    QTest::newRow("no drawing") << u"currentDocument"_s << CadValue(100.0) << 1;
    QTest::newRow("viewsize refused") << u"readSystemVariable"_s << CadValue(100.0) << 2;
    // Here the call succeeds and the value is at fault. The count of 2 shows that the drawing
    // window is not even asked for.
    QTest::newRow("viewsize not a number") << QString() << CadValue(CadPoint{1, 2, 3}) << 2;
    QTest::newRow("viewsize empty") << QString() << CadValue() << 2;
    QTest::newRow("drawing window refused") << u"getDocWindowHandle"_s << CadValue(100.0) << 3;
    // The zoom is tried and logged as the fourth call, but its failure must also suppress the
    // arrow.
    QTest::newRow("zoom refused") << u"zoomToCorners"_s << CadValue(100.0) << 4;
}

void TestViewNavigation::failuresAreAbsorbed() {
    QFETCH(QString, failing);
    QFETCH(CadValue, viewSize);
    QFETCH(int, callsMade);

    FakeCadState cad;
    cad.failing = QStringList{failing};
    cad.variables[u"VIEWSIZE"_s] = viewSize;
    FakeApplication application(cad);
    FakeWindowSystem windows;
    addDrawingWindow(windows, QRect(0, 0, 800, 24), QRect(0, 0, 800, 424));

    centerViewOnPoint(application, CadPoint{10, 20, 0}, 0.05, true, windows);

    QCOMPARE(cad.log.size(), callsMade);
    QVERIFY(windows.drawn.isEmpty());
}

// No GUI application is needed, because the drawing goes to the fake window system.
QTEST_GUILESS_MAIN(TestViewNavigation)
#include "tst_viewnavigation.moc"

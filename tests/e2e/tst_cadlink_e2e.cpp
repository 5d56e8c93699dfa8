// The CAD link against the real stand-in CAD on a private X server, bus and
// window manager (run through run-e2e.sh --wm).
#include "cad/cadconnection.h"
#include "cad/drawingview.h"
#include "cad/messagefilter.h"
#include "cad/viewnavigation.h"
#include "cadbus/cadbusprotocol.h"
#include "e2esupport.h"
#include "platform/dbus/dbuscad.h"
#include "platform/x11/xcbwindowsystem.h"

#include <QDBusConnection>
#include <QElapsedTimer>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// X11's keysym for Escape, which the modal dialog test types into the dialog to close it.
constexpr quint32 kEscapeKeysym = 0xff1b;

// A 200 x 100 underlay, white with one blue pixel at (120, 30), placed with
// its lower-left corner at (1000, 2000), 0.5 drawing units per pixel.
constexpr double kOriginX = 1000;
constexpr double kOriginY = 2000;
constexpr double kScale = 0.5;
const QPoint kBluePixel(120, 30);

// The file name is fixed, so a second test overwrites the first one's file with the same pixels.
// PNG keeps colours exactly, which the pixel comparisons below rely on.
QString makeUnderlay(const QTemporaryDir& dir) {
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixelColor(kBluePixel, QColor(0, 0, 255));
    const QString path = dir.filePath(u"underlay.png"_s);
    image.save(path);
    return path;
}

// With the constants above this gives --origin 1000,2000 and --scale 0.5, the same numbers from
// which the tests work out where a pixel lies in the drawing.
QStringList underlayArguments(const QString& image) {
    return {u"--underlay"_s, image,
            u"--origin"_s,   u"%1,%2"_s.arg(kOriginX).arg(kOriginY),
            u"--scale"_s,    QString::number(kScale)};
}

// A prompt made on a thread of its own, as the program's wait for the user
// would block the test's own thread.
struct PromptInThread {
    // Written by the prompt's thread, as errorName is: read them after join(). No point and an
    // empty errorName together mean that the prompt ended without a pick and without an error.
    std::optional<CadPoint> point;
    QString errorName;
    std::thread thread;

    // The thread keeps `this`, so the object must stay where it is until the thread has ended. The
    // prompt itself is copied. It may throw nothing but CadError, as any other exception leaving a
    // thread function ends the whole process.
    void start(const std::function<std::optional<CadPoint>(CadPointInput&)>& prompt) {
        thread = std::thread([this, prompt] {
            try {
                // The thread makes a connection of its own instead of sharing the test's
                // application object.
                const auto application = createDbusCadApplication();
                const auto input = application->currentDocument()->pointInput();
                point = prompt(*input);
            } catch (const CadError& e) {
                // An error without a name is stored as "CadError", so that an empty errorName can
                // stand for "nothing was thrown".
                errorName = e.name().isEmpty() ? u"CadError"_s : e.name();
            }
        });
    }
    // May be called twice: the second call finds nothing to join. What the thread wrote is visible
    // to the caller once this returns, so the results need no lock.
    void join() {
        if (thread.joinable())
            thread.join();
    }
    // A test that failed half-way must not wait for a click that never
    // comes: the prompt is cancelled first.
    ~PromptInThread() {
        // After a normal join() there is no prompt left to cancel. A thread still joinable here
        // must be joined, since destroying a joinable std::thread ends the process.
        if (!thread.joinable())
            return;
        // A plain bus message, whose failure comes back as a reply and not as an exception, which
        // must not leave a destructor. The tests declare their StandinCad before the prompt, so
        // the prompt is destroyed first, while the CAD object still exists.
        QDBusMessage cancel = QDBusMessage::createMethodCall(
            QString::fromLatin1(cadbus::serviceName), QString::fromLatin1(cadbus::documentPath),
            QString::fromLatin1(cadbus::documentInterface), u"SendCommandText"_s);
        cancel.setArguments({u"\x1b"_s});
        QDBusConnection::sessionBus().call(cancel, QDBus::Block, 5000);
        join();
    }
};

} // namespace

// The window system and the desk are shared by all tests, while each test that needs a CAD starts
// its own StandinCad as a local, so no CAD state passes from one test to the next. Qt Test runs
// the slots in the order declared here, with initTestCase first.
class TestCadLinkE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void noCadMeansNoConnection();
    void modalDialogMeansNotRunning();
    void activationMaximisesOnlyAMinimisedCad_data();
    void activationMaximisesOnlyAMinimisedCad();
    void busyCadIsRetriedEverySecond();
    void busyAndRefusedCallsWithoutRetry();
    void drawingViewIsFoundByTheWindowRule();
    void centerViewOnPointCentresAndDrawsTheArrow();
    void pickedPointsComeBackInDrawingUnits();
    void promptEndings_data();
    void promptEndings();

private:
    std::unique_ptr<CadApplication> connect(bool activate);

    // The program's own window layer, handed to the functions under test. m_desk is the test's
    // side: it clicks, types and reads the window properties that check the result.
    XcbWindowSystem m_windows;
    e2e::X11Desk m_desk;
    QTemporaryDir m_dir;
};

// A failure here makes Qt Test skip the tests that follow, so they can take the X server and the
// directory for granted.
void TestCadLinkE2e::initTestCase() {
    QVERIFY2(m_windows.isConnected() && m_desk.isConnected(), "no X server: run under run-e2e.sh");
    QVERIFY(m_dir.isValid());
}

// Null when connectCad refuses, so a test can check the pointer itself. The name hides
// QObject::connect within this class.
std::unique_ptr<CadApplication> TestCadLinkE2e::connect(bool activate) {
    std::unique_ptr<CadApplication> application;
    if (!connectCad(application, activate, m_windows, createDbusCadApplication))
        return nullptr;
    return application;
}

void TestCadLinkE2e::noCadMeansNoConnection() {
    // Counts the calls of the factory. A null application alone would not tell a refusal by the
    // window test from a factory that was tried and failed.
    int created = 0;
    std::unique_ptr<CadApplication> application;
    const bool connected = connectCad(application, true, m_windows, [&] {
        ++created;
        return createDbusCadApplication();
    });
    QVERIFY(!connected);
    QVERIFY(!application);
    QCOMPARE(created, 0); // the window test ends it before any automation
    QVERIFY_THROWS_EXCEPTION(CadError, createDbusCadApplication());
}

void TestCadLinkE2e::modalDialogMeansNotRunning() {
    e2e::StandinCad cad;
    QVERIFY2(cad.start(), qPrintable(cad.errorOutput()));
    const WindowHandle main = m_windows.findTopLevelWindow(u"nanoCAD 5"_s);
    QVERIFY(main != 0);
    QVERIFY(m_windows.isWindowEnabled(main));

    cad.openModalDialog();
    // The program knows a modal dialog by the main window being disabled, which takes a moment to
    // show on the X server.
    QVERIFY(e2e::waitUntil([&] { return !m_windows.isWindowEnabled(main); }));
    QVERIFY(!connect(true));
    QCOMPARE(cad.variable(u"OSMODE"_s), QVariant(4133)); // the CAD itself still answers

    // Escape closes the dialog; then the CAD counts as running again.
    WindowHandle dialog = 0;
    QVERIFY(e2e::waitUntil([&] {
        dialog = m_windows.findTopLevelWindow(u"Drafting Settings"_s);
        return dialog != 0;
    }));
    m_windows.setForegroundWindow(dialog);
    // A typed key goes to the window that has the focus, so Escape must wait until the dialog is
    // in front.
    QVERIFY(e2e::waitUntil([&] { return m_windows.foregroundWindow() == dialog; }));
    QVERIFY(m_desk.key(kEscapeKeysym));
    QVERIFY(e2e::waitUntil([&] { return m_windows.isWindowEnabled(main); }));
    QVERIFY(connect(true));
}

// "state" is what getAppWindowState must return at the end: 1 normal, 2 minimised, 3 maximised.
void TestCadLinkE2e::activationMaximisesOnlyAMinimisedCad_data() {
    QTest::addColumn<bool>("minimise");
    QTest::addColumn<bool>("activate");
    QTest::addColumn<int>("state");

    QTest::newRow("minimised, activating connect: maximised") << true << true << 3;
    QTest::newRow("normal, activating connect: stays normal") << false << true << 1;
    QTest::newRow("minimised, plain connect: stays minimised") << true << false << 2;
}

void TestCadLinkE2e::activationMaximisesOnlyAMinimisedCad() {
    QFETCH(bool, minimise);
    QFETCH(bool, activate);
    QFETCH(int, state);

    e2e::StandinCad cad;
    QVERIFY2(cad.start(), qPrintable(cad.errorOutput()));
    const WindowHandle main = m_windows.findTopLevelWindow(u"nanoCAD 5"_s);
    QVERIFY(main != 0);
    if (minimise) {
        cad.call(u"/Application"_s, u"org.letravo.StandinCad.Application"_s, u"SetWindowState"_s,
                 {2});
        // WM_STATE counts differently from the CAD: in the ICCCM 1 is normal and 3 iconic. The
        // CAD's state 2 therefore shows here as 3.
        QVERIFY(e2e::waitUntil([&] { return m_desk.wmState(main) == 3u; }));
    }
    // A minimised CAD is still found by its title.
    QCOMPARE(m_windows.findTopLevelWindow(u"nanoCAD 5"_s), main);

    const auto application = connect(activate);
    QVERIFY(application);
    QCOMPARE(application->getAppWindowHandle(), main);

    // A maximised window has WM_STATE 1 like a normal one. What sets it apart are these two
    // _NET_WM_STATE atoms, and both must be there.
    const auto maximised = [&] {
        const QStringList net = m_desk.netWmState(main);
        return net.contains(u"_NET_WM_STATE_MAXIMIZED_VERT"_s) &&
               net.contains(u"_NET_WM_STATE_MAXIMIZED_HORZ"_s);
    };
    if (state == 3) {
        QVERIFY(e2e::waitUntil([&] { return m_desk.wmState(main) == 1u && maximised(); }));
    } else {
        // Give a wrong change the time to show before checking that none came.
        QTest::qWait(300);
        // State 2 expects WM_STATE 3, still minimised; state 1 expects 1.
        QCOMPARE(m_desk.wmState(main), std::optional<quint32>(state == 2 ? 3u : 1u));
        QVERIFY(!maximised());
    }
    QCOMPARE(application->getAppWindowState(), state);
    if (activate)
        QVERIFY(e2e::waitUntil([&] { return m_windows.foregroundWindow() == main; }));
}

void TestCadLinkE2e::busyCadIsRetriedEverySecond() {
    e2e::StandinCad cad;
    QVERIFY2(cad.start(), qPrintable(cad.errorOutput()));
    TMessageFilter filter;
    filter.RegisterFilter();

    // Two busy answers to the first call of the connection: it succeeds on
    // the third try, two seconds later.
    cad.answerBusy(2);
    QElapsedTimer clock;
    clock.start();
    const auto application = connect(true);
    const qint64 elapsed = clock.elapsed();
    QVERIFY(application);
    // Two waits of a second make about 2000 ms. A single wait, about 1000, would miss the lower
    // bound; the upper one leaves room for a slow machine.
    QVERIFY2(elapsed >= 1950 && elapsed < 4500, qPrintable(QString::number(elapsed)));
    QCOMPARE(application->currentDocument()->readSystemVariable(u"OSMODE"_s).toInt(), 4133);
    // Registration reaches beyond this function: the next test begins by checking that no filter
    // is registered.
    filter.RevokeFilter();
}

void TestCadLinkE2e::busyAndRefusedCallsWithoutRetry() {
    e2e::StandinCad cad;
    QVERIFY2(cad.start(), qPrintable(cad.errorOutput()));
    const auto application = connect(false);
    QVERIFY(application);

    // Without the filter a busy answer fails the call at once.
    QCOMPARE(registeredMessageFilter(), nullptr);
    cad.answerBusy(1);
    try {
        application->getAppWindowState();
        QFAIL("a busy answer without the filter must fail");
    } catch (const CadError& e) {
        QCOMPARE(e.name(), QString::fromLatin1(cadbus::errorRetryLater));
    }
    // The one busy answer was used up by the failed call, so the same call now goes through.
    QCOMPARE(application->getAppWindowState(), 1);

    // With the filter, a refusal is no busy answer: it fails at once too.
    TMessageFilter filter;
    filter.RegisterFilter();
    const auto doc = application->currentDocument();
    QElapsedTimer clock;
    clock.start();
    try {
        doc->readSystemVariable(u"NOSUCHVARIABLE"_s);
        QFAIL("an unknown variable must fail");
    } catch (const CadError& e) {
        QCOMPARE(e.name(), QString::fromLatin1(cadbus::errorUnknownVariable));
        QVERIFY(e.message().contains(u"NOSUCHVARIABLE"_s));
    }
    // Below the one second between tries, so even a single retry would show.
    QVERIFY(clock.elapsed() < 900);
    QCOMPARE(doc->readSystemVariable(u"osmode"_s), CadValue(qint32{4133}));
    filter.RevokeFilter();
}

void TestCadLinkE2e::drawingViewIsFoundByTheWindowRule() {
    e2e::StandinCad cad;
    QVERIFY2(cad.start(), qPrintable(cad.errorOutput()));
    const auto application = connect(false);
    QVERIFY(application);
    const auto doc = application->currentDocument();
    const std::optional<DrawingView> view =
        measureDrawingView(m_windows, doc->getDocWindowHandle());
    QVERIFY(view);
    // The CAD's own idea of its view's pixels is what the rule measures.
    const QList<double> screen = cad.variable(u"SCREENSIZE"_s).value<QList<double>>();
    // value() gives 0 for a missing entry, so a short list fails the comparison instead of reading
    // past its end.
    QCOMPARE(screen.value(0), double(view->width));
    QCOMPARE(screen.value(1), double(view->height));
    // And the view lies inside the CAD's main window.
    const std::optional<QRect> mainRect = m_windows.windowRect(application->getAppWindowHandle());
    QVERIFY(mainRect);
    QVERIFY(mainRect->contains(QRect(view->left, view->top, view->width, view->height)));
}

void TestCadLinkE2e::centerViewOnPointCentresAndDrawsTheArrow() {
    e2e::StandinCad cad;
    QVERIFY2(cad.start(underlayArguments(makeUnderlay(m_dir))), qPrintable(cad.errorOutput()));
    const auto application = connect(true);
    QVERIFY(application);
    QVERIFY(e2e::waitUntil(
        [&] { return m_windows.foregroundWindow() == application->getAppWindowHandle(); }));
    const auto doc = application->currentDocument();
    const std::optional<DrawingView> view =
        measureDrawingView(m_windows, doc->getDocWindowHandle());
    QVERIFY(view);

    // One image pixel per screen pixel: a window as tall as half the view's pixels.
    const double viewSize = kScale * view->height;
    // The rectangle is one unit wide, so its height decides the zoom. A view 600 pixels high gives
    // 300 units, which is 0.5 per pixel, the underlay's own scale.
    application->zoomToCorners(CadPoint{kOriginX, kOriginY, 0},
                               CadPoint{kOriginX + 1, kOriginY + viewSize, 0});
    QCOMPARE(doc->readSystemVariable(u"VIEWSIZE"_s).toDouble(), viewSize);

    // The middle of the blue pixel in drawing units.
    const CadPoint blue{kOriginX + (kBluePixel.x() + 0.5) * kScale,
                        kOriginY + (100 - kBluePixel.y() - 0.5) * kScale, 0};
    // The point is (1060.25, 2034.75): 1000 + 120.5 × 0.5 and 2000 + 69.5 × 0.5, as image rows
    // count downwards and drawing y upwards.
    centerViewOnPoint(*application, blue, 0.05, false, m_windows);

    const CadPoint centre = doc->readSystemVariable(u"VIEWCTR"_s).toPoint();
    QVERIFY(std::abs(centre.x - blue.x) < 1e-9 && std::abs(centre.y - blue.y) < 1e-9);
    // Centring must move the view without zooming it.
    QVERIFY(std::abs(doc->readSystemVariable(u"VIEWSIZE"_s).toDouble() - viewSize) < 1e-9);
    const QRect viewRect(view->left, view->top, view->width, view->height);
    const QPoint middle(view->width / 2, view->height / 2);
    QImage shot = m_windows.copyScreen(viewRect);
    QCOMPARE(shot.pixelColor(middle), QColor(0, 0, 255));
    // White on all four sides shows that the blue pixel is hit exactly and is not enlarged.
    for (const QPoint& next : {QPoint(1, 0), QPoint(-1, 0), QPoint(0, 1), QPoint(0, -1)})
        QCOMPARE(shot.pixelColor(middle + next), QColor(255, 255, 255));

    centerViewOnPoint(*application, blue, 0.05, true, m_windows);
    shot = m_windows.copyScreen(viewRect);
    // In a view 800 pixels wide a is 40 and b is 20: the tip is at the middle, the back corners at
    // (-40, -20) and (-40, 20), and the slanted edges have their middles at (-20, -10) and (-20,
    // 10).
    const int a = static_cast<int>(view->width * 0.05);
    const int b = static_cast<int>(view->width * 0.05 * 0.5);
    const QColor arrow(255, 100, 100);
    // The tip, the middle of the back edge and of both slanted edges.
    QCOMPARE(shot.pixelColor(middle), arrow);
    QCOMPARE(shot.pixelColor(middle + QPoint(-a, 0)), arrow);
    QCOMPARE(shot.pixelColor(middle + QPoint(-a / 2, -b / 2)), arrow);
    QCOMPARE(shot.pixelColor(middle + QPoint(-a / 2, b / 2)), arrow);
    // An open triangle: its inside shows the drawing.
    QCOMPARE(shot.pixelColor(middle + QPoint(-a * 2 / 3, 0)), QColor(255, 255, 255));
    // Right of the tip the underlay shows again: the arrow comes from the left and ends at the
    // point.
    QCOMPARE(shot.pixelColor(middle + QPoint(2, 0)), QColor(255, 255, 255));
}

void TestCadLinkE2e::pickedPointsComeBackInDrawingUnits() {
    e2e::StandinCad cad;
    QVERIFY2(cad.start(underlayArguments(makeUnderlay(m_dir))), qPrintable(cad.errorOutput()));
    const auto application = connect(true);
    QVERIFY(application);
    const auto doc = application->currentDocument();
    const std::optional<DrawingView> view =
        measureDrawingView(m_windows, doc->getDocWindowHandle());
    QVERIFY(view);
    const CadPoint centre = doc->readSystemVariable(u"VIEWCTR"_s).toPoint();
    const double perPixel = doc->readSystemVariable(u"VIEWSIZE"_s).toDouble() / view->height;
    // Take a view of 800 x 600 with 0.5 units per pixel: pixel (203, 205) lies 98.5 units left of
    // the centre and 47.5 above it. The y term is subtracted because pixels count downwards.
    const auto expected = [&](const QPoint& pixel) {
        return CadPoint{centre.x + (pixel.x() - view->width / 2) * perPixel,
                        centre.y - (pixel.y() - view->height / 2) * perPixel, 0};
    };
    // Half a pixel either way still names the clicked pixel; its neighbour would be a whole
    // perPixel off.
    const auto close = [&](const CadPoint& p, const CadPoint& q) {
        return std::abs(p.x - q.x) <= perPixel / 2 && std::abs(p.y - q.y) <= perPixel / 2;
    };
    const QPoint viewOrigin(view->left, view->top);

    // First corner.
    const QPoint first(view->width / 4 + 3, view->height / 3 + 5);
    PromptInThread pick;
    pick.start([](CadPointInput& input) {
        return input.promptPoint(std::nullopt, u"\n切り取りコーナーの 1 点目を指示 : "_s);
    });
    // The prompt starts on the other thread, so the click has to wait until the CAD is asking.
    QVERIFY(e2e::waitUntil([&] { return !cad.promptText().isEmpty(); }));
    // The CAD shows the prompt without the line break it was sent with.
    QCOMPARE(cad.promptText(), u"切り取りコーナーの 1 点目を指示 : "_s);
    m_desk.click(viewOrigin + first);
    QVERIFY(e2e::waitUntil([&] { return cad.promptText().isEmpty(); }, 10000));
    pick.join();
    QCOMPARE(pick.errorName, QString());
    QVERIFY(pick.point);
    QVERIFY2(close(*pick.point, expected(first)),
             qPrintable(u"%1, %2"_s.arg(pick.point->x).arg(pick.point->y)));

    // Opposite corner, with the rubber band drawn from the first.
    const QPoint second(view->width * 3 / 4 - 7, view->height * 2 / 3 + 1);
    PromptInThread corner;
    const CadPoint base = *pick.point;
    corner.start([base](CadPointInput& input) {
        return input.promptCorner(base, u"\n切り取りコーナーの 2 点目を指示 : "_s);
    });
    QVERIFY(e2e::waitUntil([&] { return !cad.promptText().isEmpty(); }));
    // Moving without a click makes the CAD draw the band while the prompt stays open.
    m_desk.moveTo(viewOrigin + second);
    const QColor band(0, 120, 215);
    // Reads a strip one pixel high from the first corner to the second one's x. That is the band's
    // top edge, as the first corner is the higher one.
    const auto bandPixelsOnTopEdge = [&] {
        const QImage shot = m_windows.copyScreen(
            QRect(view->left + first.x(), view->top + first.y(), second.x() - first.x(), 1));
        int count = 0;
        for (int x = 0; x < shot.width(); ++x)
            count += shot.pixelColor(x, 0) == band;
        return count;
    };
    // In an 800 x 600 view the edge is 593 - 203 = 390 pixels long, so more than 130 must have the
    // band's colour; the line need not be unbroken.
    QVERIFY(e2e::waitUntil([&] { return bandPixelsOnTopEdge() > (second.x() - first.x()) / 3; }));
    m_desk.click(viewOrigin + second);
    QVERIFY(e2e::waitUntil([&] { return cad.promptText().isEmpty(); }, 10000));
    corner.join();
    QCOMPARE(corner.errorName, QString());
    QVERIFY(corner.point);
    QVERIFY2(close(*corner.point, expected(second)),
             qPrintable(u"%1, %2"_s.arg(corner.point->x).arg(corner.point->y)));
}

void TestCadLinkE2e::promptEndings_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("errorName"); // empty: the prompt gave no point

    QTest::newRow("Escape key in the CAD cancels")
        << u"escape key"_s << QString::fromLatin1(cadbus::errorCancelled);
    QTest::newRow("escape character sent as command text cancels")
        << u"escape text"_s << QString::fromLatin1(cadbus::errorCancelled);
    QTest::newRow("Enter on an empty command line: no point") << u"enter text"_s << QString();
}

// None of the endings gives a point, so errorName alone tells a cancelled prompt from an Enter.
void TestCadLinkE2e::promptEndings() {
    QFETCH(QString, how);
    QFETCH(QString, errorName);

    e2e::StandinCad cad;
    QVERIFY2(cad.start(), qPrintable(cad.errorOutput()));
    const auto application = connect(true);
    QVERIFY(application);
    const WindowHandle main = application->getAppWindowHandle();

    PromptInThread prompt;
    prompt.start([](CadPointInput& input) { return input.promptPoint(std::nullopt, u"\nP : "_s); });
    QVERIFY(e2e::waitUntil([&] { return !cad.promptText().isEmpty(); }));
    if (how == "escape key"_L1) {
        m_windows.setForegroundWindow(main);
        // The key press reaches whichever window has the focus, so the CAD must be in front first.
        // The command texts below go over the bus and need no focus.
        QVERIFY(e2e::waitUntil([&] { return m_windows.foregroundWindow() == main; }));
        QVERIFY(m_windows.pressEscapeKey());
        QThread::msleep(5);
        QVERIFY(m_windows.releaseEscapeKey());
    } else {
        application->currentDocument()->sendCommandText(how == "escape text"_L1 ? u"\x1b"_s
                                                                                : u"\r"_s);
    }
    QVERIFY(e2e::waitUntil([&] { return cad.promptText().isEmpty(); }));
    prompt.join();
    QCOMPARE(prompt.errorName, errorName);
    QVERIFY(!prompt.point);
}

// Without a QGuiApplication: QImage and QColor work without one, and the windows are reached
// through XCB.
QTEST_GUILESS_MAIN(TestCadLinkE2e)
#include "tst_cadlink_e2e.moc"

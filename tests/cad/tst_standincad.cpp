// The stand-in CAD's own logic: colours, view arithmetic, system variables,
// command line and prompts, drawing rules, its DXF file and its drawing of
// TEXT entities; and its refusal of bad command lines.
#include "acicolour.h"
#include "cadbus/cadbusprotocol.h"
#include "cadsession.h"
#include "drawing.h"
#include "drawingdxf.h"
#include "drawingrenderer.h"
#include "ezdxfreader.h"
#include "fullfilesystem.h"
#include "readonlyfolder.h"
#include "viewtransform.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <limits>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace Qt::StringLiterals;

namespace {

// Runs the action and turns a CadRefusal into its error name, so a refusal can be compared like a
// value. An empty string means nothing was thrown; an exception of another type passes through to
// the caller. The refusal's message text is dropped, so tests that use this check the kind of
// error and not its wording.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CadRefusal& refusal) {
        return QString::fromLatin1(refusal.errorName);
    }
    return {};
}

// Held as a QString because errorOf returns one; the two are then compared directly in QCOMPARE.
const QString kInvalid = QString::fromLatin1(cadbus::errorInvalidArgument);

// A session whose view shows exactly drawing units 0..800 x 0..400 on an
// 800 x 400 canvas: one unit per pixel, centre (400, 200).
void unitView(CadSession& session) {
    // The canvas size goes first because the zoom derives its scale from it: 800 units over 800
    // pixels and 400 over 400 both give 1. Zooming first would fit the window to whatever size the
    // session started with.
    session.setCanvasSize(QSize(800, 400));
    session.zoomToCorners(QPointF(0, 0), QPointF(800, 400));
}

// The box of the pixels that show `colour` at full strength.
QRect inkBox(const QImage& image, const QColor& colour) {
    // A null QRect united with a pixel's rectangle gives just that pixel, so no special first case
    // is needed. If no pixel matches, the box stays null and isEmpty() tells the caller that
    // nothing was drawn in the colour.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The three channel differences are added up, so half-blended edge pixels drop out.
            // Looking for pure red, a pixel (255, 20, 20) differs by 40 and counts, while (255,
            // 40, 40) differs by 80 and does not; white differs by 510.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                    std::abs(c.blue() - colour.blue()) <
                60)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The (code, value) groups of a DXF file, in the file's order.
QList<std::pair<int, QByteArray>> dxfGroups(const QByteArray& dxf) {
    // Splitting at the line feed leaves the carriage return on every line. Code lines lose it
    // through trimmed(); values lose just their last byte, so that blanks belonging to the value
    // survive. This relies on CR LF line ends throughout. The empty piece after the final line
    // feed has no partner and is left out by the loop's bound.
    const QList<QByteArray> lines = dxf.split('\n');
    QList<std::pair<int, QByteArray>> groups;
    for (qsizetype i = 0; i + 1 < lines.size(); i += 2)
        groups.append({lines[i].trimmed().toInt(), lines[i + 1].chopped(1)}); // without its CR
    return groups;
}

// What kind of thing a path is, without following a last symbolic link.
mode_t fileType(const QString& path) {
    // lstat describes the link itself where stat would describe its target, which is how a test
    // can tell that a link has stayed a link. A missing path gives 0, so "absent before and absent
    // after" also compares equal.
    struct stat st {};
    if (lstat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Only the type bits are kept; a change of permissions does not count as a change of kind.
    return st.st_mode & S_IFMT;
}

} // namespace

// Qt Test runs the private slots by name: a slot ending in _data fills a table, and the slot
// without that ending then runs once per row, fetching the columns by their names. The class has
// no fields, so each test builds its own session, drawing or view and none depends on another
// having run. A test declared outside the private slots section would not run.
class TestStandinCad : public QObject {
    Q_OBJECT
private slots:
    void colourIndex_data();
    void colourIndex();

    void pixelsAndDrawingUnits();
    void zoomToWindow();
    void zoomAboutKeepsThePointUnderTheCursor();

    void systemVariablesMatchTheView();
    void writeSystemVariable_data();
    void writeSystemVariable();
    void commandText_data();
    void commandText();
    void tooLongIsRefused();
    void promptOutcomes_data();
    void promptOutcomes();
    void secondPromptWaitsForTheFirst();
    void pickSnapsToInsertionPointsWhenAsked_data();
    void pickSnapsToInsertionPointsWhenAsked();

    void layerRules();
    void textRules();
    void textsDeletedByTheirHandles();
    void textStringsAreOneLine_data();
    void textStringsAreOneLine();

    void dxfReadBackByEzdxf();
    void dxfEscapesWhatTheCodePageLacks_data();
    void dxfEscapesWhatTheCodePageLacks();
    void dxfGivesEveryEntryAHandle();
    void failedSaveKeepsEarlierFile();
    void saveWritesOnlyRegularFiles_data();
    void saveWritesOnlyRegularFiles();
    void saveOnAFullDiskKeepsEarlierFile();

    void drawsTexts_data();
    void drawsTexts();
    void keptPictureRepaintsAsAWholePainting();

    void commandLineRefusals_data();
    void commandLineRefusals();
};

// The expected values pin the index table at single points. Row 23 can be checked against row 21:
// scaled by 165/255, its 159 becomes 102.9 and its 127 becomes 82.2, hence 103 and 82.
void TestStandinCad::colourIndex_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("1 red") << 1 << QColor(255, 0, 0);
    QTest::newRow("6 magenta") << 6 << QColor(255, 0, 255);
    QTest::newRow("7 draws black on white paper") << 7 << QColor(0, 0, 0);
    QTest::newRow("8 grey") << 8 << QColor(128, 128, 128);
    QTest::newRow("10 full red") << 10 << QColor(255, 0, 0);
    QTest::newRow("11 pastel red") << 11 << QColor(255, 127, 127);
    QTest::newRow("21 pastel orange") << 21 << QColor(255, 159, 127);
    QTest::newRow("23 dark pastel orange") << 23 << QColor(165, 103, 82);
    QTest::newRow("30 orange") << 30 << QColor(255, 127, 0);
    QTest::newRow("140 azure") << 140 << QColor(0, 191, 255);
    QTest::newRow("250 darkest grey") << 250 << QColor(51, 51, 51);
    QTest::newRow("255 white") << 255 << QColor(255, 255, 255);
    // A default QColor is invalid and compares unequal to black, so these two rows cannot be
    // satisfied by returning (0, 0, 0), which is the right answer for index 7.
    QTest::newRow("0 is no colour") << 0 << QColor();
    QTest::newRow("256 is no colour") << 256 << QColor();
}

void TestStandinCad::colourIndex() {
    QFETCH(int, index);
    QFETCH(QColor, colour);
    QCOMPARE(aciColour(index), colour);
}

void TestStandinCad::pixelsAndDrawingUnits() {
    ViewTransform view;
    // Odd sizes are used so that the canvas has a true middle pixel: 801 / 2 and 401 / 2 in whole
    // numbers give (400, 200).
    view.setCanvas(QSize(801, 401));
    view.setView(QPointF(100, 50), 0.5);
    // The centre pixel is (W / 2, H / 2) and shows the centre itself.
    QCOMPARE(view.pixelToDrawing(QPoint(400, 200)), QPointF(100, 50));
    // Drawing y grows upwards while pixel y grows downwards. Pixel (0, 0) lies 400 pixels left of
    // and 200 above the centre, at half a unit each: 100 - 200 = -100 and 50 + 100 = 150.
    QCOMPARE(view.pixelToDrawing(QPoint(0, 0)), QPointF(-100, 150));
    QCOMPARE(view.pixelToDrawing(QPoint(800, 400)), QPointF(300, -50));
    // The view size is the height in drawing units: 401 pixels times 0.5.
    QCOMPARE(view.viewSize(), 200.5);
    // A pixel's drawing point lies at the pixel's middle on the canvas.
    for (const QPoint& p : {QPoint(0, 0), QPoint(400, 200), QPoint(17, 333)})
        QCOMPARE(view.drawingToDevice(view.pixelToDrawing(p)), QPointF(p) + QPointF(0.5, 0.5));
    // Device coordinates are continuous and pixel numbers are whole, so they differ by half a
    // pixel. The middle of pixel (400, 200) is the device point (400.5, 200.5), and that is what
    // maps to the view's centre.
    QCOMPARE(view.deviceToDrawing(QPointF(400.5, 200.5)), QPointF(100, 50));
}

void TestStandinCad::zoomToWindow() {
    ViewTransform view;
    view.setCanvas(QSize(800, 400));
    // The corners may come in either order. The width asks for 800 / 800 = 1 unit per pixel and
    // the height for 100 / 400 = 0.25; the larger scale wins, since the smaller would cut off part
    // of the window.
    QVERIFY(view.zoomToWindow(QPointF(800, 100), QPointF(0, 0))); // the width decides
    QCOMPARE(view.centre(), QPointF(400, 50));
    QCOMPARE(view.unitsPerPixel(), 1.0);
    // Here the width needs 180 / 800 = 0.225 and the height 100 / 400 = 0.25, so the height wins
    // and the view is 400 * 0.25 = 100 units high.
    QVERIFY(view.zoomToWindow(QPointF(-80, -30), QPointF(100, 70))); // the height decides
    QCOMPARE(view.centre(), QPointF(10, 20));
    QCOMPARE(view.viewSize(), 100.0);

    // A window without extent would lead to a scale of zero, and a NaN corner would spoil the
    // centre and every later conversion. Both are answered with false instead of an exception.
    QVERIFY(!view.zoomToWindow(QPointF(5, 5), QPointF(5, 5)));
    QVERIFY(!view.zoomToWindow(QPointF(0, 0), QPointF(qQNaN(), 1)));
    QCOMPARE(view.centre(), QPointF(10, 20)); // refused windows change nothing
}

void TestStandinCad::zoomAboutKeepsThePointUnderTheCursor() {
    ViewTransform view;
    view.setCanvas(QSize(640, 480));
    view.setView(QPointF(1000, -200), 3.0);
    // A cursor away from the centre and off the pixel grid, so that the centre has to move for the
    // test to pass. Its x lies 197 pixels left of the middle at 320.5, which is drawing x 1000 -
    // 197 * 3 = 409; at the new scale the centre must sit at 409 + 197 * 2.4 = 881.8.
    const QPointF cursor(123.5, 77.25);
    const QPointF before = view.deviceToDrawing(cursor);
    view.zoomAbout(cursor, 1.25);
    // A factor above 1 zooms in, so it divides the units per pixel: 3.0 / 1.25 = 2.4.
    QCOMPARE(view.unitsPerPixel(), 2.4);
    const QPointF after = view.deviceToDrawing(cursor);
    // Scale and centre are both recomputed in floating point, so the point is compared within a
    // tolerance and not for equality.
    QVERIFY(std::abs(after.x() - before.x()) < 1e-9);
    QVERIFY(std::abs(after.y() - before.y()) < 1e-9);
}

void TestStandinCad::systemVariablesMatchTheView() {
    CadSession session;
    unitView(session);
    // The three reads spell their names in different letter case on purpose. The two point-like
    // variables come back as lists of three doubles with 0 as the third.
    QCOMPARE(session.readVariable(u"viewsize"_s), QVariant(400.0));
    QCOMPARE(session.readVariable(u"VIEWCTR"_s).value<QList<double>>(),
             (QList<double>{400, 200, 0}));
    QCOMPARE(session.readVariable(u"ScreenSize"_s).value<QList<double>>(),
             (QList<double>{800, 400, 0}));
    // The view keeps its scale when the window grows; viewsize follows the screen.
    session.setCanvasSize(QSize(800, 500));
    // 500 pixels at one unit each. The value follows from canvas height and scale, so a resize has
    // to show in it without any new zoom.
    QCOMPARE(session.readVariable(u"VIEWSIZE"_s), QVariant(500.0));
    QCOMPARE(errorOf([&] { session.readVariable(u"NOSUCHVAR"_s); }),
             QString::fromLatin1(cadbus::errorUnknownVariable));
}

// Covers the integer types a QVariant may bring in. The rule is about the value: whatever the
// width or sign of its type, an integer is accepted if it lies in -32768 to 32767, and reals and
// texts are refused even where a conversion would give a number in range.
void TestStandinCad::writeSystemVariable_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("error"); // empty: accepted

    QTest::newRow("osmode 0") << u"osmode"_s << QVariant(0) << QString();
    QTest::newRow("osmode 16384 and above") << u"OSMODE"_s << QVariant(20000) << QString();
    QTest::newRow("osmode lowest 16-bit") << u"OSMODE"_s << QVariant(-32768) << QString();
    QTest::newRow("osmode highest 16-bit") << u"OSMODE"_s << QVariant(32767) << QString();
    QTest::newRow("osmode as unsigned") << u"OSMODE"_s << QVariant(7u) << QString();
    QTest::newRow("osmode as 16-bit")
        << u"OSMODE"_s << QVariant::fromValue(qint16(-1)) << QString();
    QTest::newRow("osmode as 64-bit unsigned")
        << u"OSMODE"_s << QVariant::fromValue(qulonglong(32767)) << QString();
    // Cast to a signed type, 2^64 - 1 turns into -1, which is in range. The bounds therefore have
    // to be checked on the unsigned value, before any cast.
    QTest::newRow("osmode 2^64-1 is no -1")
        << u"OSMODE"_s << QVariant::fromValue(~qulonglong(0)) << kInvalid;
    // The low 32 bits of 2^63 are all zero, so narrowing before the range check would make an
    // acceptable 0 of it. The lowest signed 64-bit number in the next row has the same bit
    // pattern.
    QTest::newRow("osmode 2^63 unsigned")
        << u"OSMODE"_s << QVariant::fromValue(qulonglong(1) << 63) << kInvalid;
    QTest::newRow("osmode lowest 64-bit")
        << u"OSMODE"_s << QVariant::fromValue(std::numeric_limits<qlonglong>::min()) << kInvalid;
    // The same bits read as a signed 16-bit number would be -1; the type's own sign has to decide.
    QTest::newRow("osmode unsigned 16-bit beyond 32767")
        << u"OSMODE"_s << QVariant::fromValue(quint16(65535)) << kInvalid;
    QTest::newRow("osmode unsigned 32768") << u"OSMODE"_s << QVariant(32768u) << kInvalid;
    QTest::newRow("osmode beyond 16 bits") << u"OSMODE"_s << QVariant(32768) << kInvalid;
    QTest::newRow("osmode below 16 bits") << u"OSMODE"_s << QVariant(-32769) << kInvalid;
    QTest::newRow("osmode a real") << u"OSMODE"_s << QVariant(1.5) << kInvalid;
    // QVariant::toInt() would gladly turn this text into 3, so the type has to be looked at before
    // converting.
    QTest::newRow("osmode a text") << u"OSMODE"_s << QVariant(u"3"_s) << kInvalid;
    QTest::newRow("viewsize is read-only")
        << u"VIEWSIZE"_s << QVariant(5) << QString::fromLatin1(cadbus::errorReadOnly);
    QTest::newRow("viewctr is read-only")
        << u"VIEWCTR"_s << QVariant(5) << QString::fromLatin1(cadbus::errorReadOnly);
    QTest::newRow("unknown name") << u"OSNAPMODE"_s << QVariant(5)
                                  << QString::fromLatin1(cadbus::errorUnknownVariable);
}

void TestStandinCad::writeSystemVariable() {
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QString, error);

    CadSession session;
    // A refused write must leave the value as it was, so the session's starting value is kept for
    // the comparison instead of a number written here.
    const int before = session.osmode();
    QCOMPARE(errorOf([&] { session.writeVariable(name, value); }), error);
    QCOMPARE(session.osmode(), error.isEmpty() ? value.toInt() : before);
}

// A fresh session has OSMODE 4133, so rows that expect 4133 say that the typed text changed
// nothing. Typed text that cannot be carried out is reported in the history; it does not throw,
// unlike the same value given to writeVariable.
void TestStandinCad::commandText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("osmode");
    QTest::addColumn<QString>("input");   // what stays on the input line
    QTest::addColumn<QString>("message"); // the last line of the history

    QTest::newRow("SETVAR with carriage return")
        << u"SETVAR OSMODE 5\r"_s << 5 << QString() << u"OSMODE = 5"_s;
    // The escape clears whatever was left on the line, so that the command after it starts from an
    // empty one. The assignment's message is still the last in the history.
    QTest::newRow("escape first, as the program sends it")
        << u"\x1bSETVAR OSMODE 16391\r"_s << 16391 << QString() << u"OSMODE = 16391"_s;
    QTest::newRow("letter case does not matter")
        << u"setvar osmode 9\r"_s << 9 << QString() << u"OSMODE = 9"_s;
    QTest::newRow("line feed runs the line too")
        << u"SETVAR OSMODE 11\n"_s << 11 << QString() << u"OSMODE = 11"_s;
    QTest::newRow("variable name as a command")
        << u"OSMODE 3\r"_s << 3 << QString() << u"OSMODE = 3"_s;
    // Nothing runs without a line end: the text stays on the input line and the history stays
    // empty, hence the empty message.
    QTest::newRow("no carriage return: still being typed")
        << u"SETVAR OSMODE 5"_s << 4133 << u"SETVAR OSMODE 5"_s << QString();
    // The carriage return then meets an empty line. With no prompt open that adds nothing to the
    // history, so the cancel message remains the last one.
    QTest::newRow("escape drops what was typed")
        << u"SETVAR OSMODE 5\x1b\r"_s << 4133 << QString() << u"*Cancel*"_s;
    QTest::newRow("value out of range")
        << u"SETVAR OSMODE 99999\r"_s << 4133 << QString()
        << u"OSMODE must lie between -32768 and 32767, not 99999."_s;
    QTest::newRow("SETVAR without value") << u"SETVAR OSMODE\r"_s << 4133 << QString()
                                          << u"SETVAR takes a variable name and a value: "
                                             u"SETVAR OSMODE 0"_s;
    QTest::newRow("unknown command")
        << u"FROBNICATE\r"_s << 4133 << QString() << u"Unknown command \"FROBNICATE\"."_s;
    // The length of typed text alone is no reason to refuse it or to cut it short before it runs:
    // after 20000 leading blanks the command is still found.
    QTest::newRow("a long line, typed at once")
        << QString(20000, u' ') + u"SETVAR OSMODE 7\r"_s << 7 << QString() << u"OSMODE = 7"_s;
    QTest::newRow("a long line stays being typed")
        << u"ZOOM "_s + QString(20000, u'E') << 4133 << u"ZOOM "_s + QString(20000, u'E')
        << QString();
}

void TestStandinCad::tooLongIsRefused() {
    CadSession session;
    QStringList history;
    connect(&session, &CadSession::historyLine, this, [&](const QString& l) { history << l; });
    // Left without a line end on purpose, so that there is pending input which the refused call
    // could damage.
    session.typeText(u"OSMODE 5"_s);
    try {
        // The length is checked for the whole call before any character is handled. If the text
        // were taken up to the limit, or its carriage return acted upon, the pending line would
        // change or run, and the checks below would fail.
        session.typeText(QString(CadSession::kMaxCommandText + 1, u'x') + u"\r"_s);
        QFAIL("command text beyond the limit went by");
    } catch (const CadRefusal& refusal) {
        QCOMPARE(QString::fromLatin1(refusal.errorName),
                 QString::fromLatin1(cadbus::errorInvalidArgument));
    }
    QCOMPARE(session.input(), u"OSMODE 5"_s); // nothing of it was typed
    QVERIFY(history.isEmpty());
    // Nor does the line being typed grow beyond it over several calls.
    session.typeText(QString(CadSession::kMaxCommandText - 10, u'x'));
    // The pending "OSMODE 5" has 8 characters, and with the limit less 10 added the line stands 2
    // short of the limit. Three more would pass it by one, so all three are refused and none is
    // kept; two fit exactly.
    QVERIFY_THROWS_EXCEPTION(CadRefusal, session.typeText(u"yyy"_s));
    QCOMPARE(session.input().size(), CadSession::kMaxCommandText - 2);
    session.typeText(u"yy"_s);
    QCOMPARE(session.input().size(), CadSession::kMaxCommandText);
    // The history shows the start of an over-long command, not all of it.
    session.typeText(u"\x1b"_s);
    // The escape has emptied the full input line but has also written its cancel message, so the
    // history is cleared to make the next command's echo the first entry.
    history.clear();
    // 60000 characters are accepted and run as one command; only its echo in the history is cut,
    // to 200 characters and an ellipsis after the "Command: " lead.
    session.typeText(QString(60000, u'Q') + u"\r"_s);
    QCOMPARE(history.first(), u"Command: "_s + QString(200, u'Q') + u"…"_s);

    Drawing drawing;
    // Each of these characters is one QString unit but three bytes in UTF-8, so the limit must be
    // counted in QString units. The returned number is the text's index in texts().
    QCOMPARE(drawing.addText(QString(kMaxTextLength, u'字'), QPointF(0, 0), 0, 1), 0);
    try {
        drawing.addText(QString(kMaxTextLength + 1, u'字'), QPointF(0, 0), 0, 1);
        QFAIL("a text beyond the limit went by");
    } catch (const CadRefusal& refusal) {
        QCOMPARE(QString::fromLatin1(refusal.errorName),
                 QString::fromLatin1(cadbus::errorInvalidArgument));
    }
    QCOMPARE(drawing.texts().size(), 1);
}

void TestStandinCad::commandText() {
    QFETCH(QString, typed);
    QFETCH(int, osmode);
    QFETCH(QString, input);
    QFETCH(QString, message);

    CadSession session;
    QStringList history;
    // The session emits its history lines while typeText runs, in the same thread, so the list is
    // complete as soon as the call returns.
    connect(&session, &CadSession::historyLine, this, [&](const QString& l) { history << l; });
    session.typeText(typed);
    QCOMPARE(session.osmode(), osmode);
    QCOMPARE(session.input(), input);
    // Only the last line is compared, because a command that runs also leaves its echo in the
    // history ahead of the result.
    QCOMPARE(history.isEmpty() ? QString() : history.last(), message);
}

// A prompt can end in three ways: with a refusal, with a point, or with neither, as after Enter on
// an empty line. The null point stands for "no point", so a row that expects the point (0, 0)
// could not be told from one without a point; keep the origin out of this table.
void TestStandinCad::promptOutcomes_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("ended");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QPointF>("point"); // null: no point

    QTest::newRow("escape cancels")
        << u"\x1b"_s << true << QString::fromLatin1(cadbus::errorCancelled) << QPointF();
    QTest::newRow("typed coordinates")
        << u"12.5,-30\r"_s << true << QString() << QPointF(12.5, -30);
    // Blanks around the coordinates are ignored and the third number is dropped, since the outcome
    // holds a flat point.
    QTest::newRow("typed coordinates with Z")
        << u" 1,2,3 \r"_s << true << QString() << QPointF(1, 2);
    QTest::newRow("Enter on an empty line: no point") << u"\r"_s << true << QString() << QPointF();
    QTest::newRow("not a point: the prompt waits on")
        << u"abc\r"_s << false << QString() << QPointF();
}

void TestStandinCad::promptOutcomes() {
    QFETCH(QString, typed);
    QFETCH(bool, ended);
    QFETCH(QString, error);
    QFETCH(QPointF, point);

    CadSession session;
    // The optional tells a callback that was not called from one called with an empty outcome; the
    // Enter row and the "abc" row differ in just that.
    std::optional<PromptOutcome> outcome;
    // The prompt text begins with a line feed, and the session is expected to show it without.
    session.beginPrompt(CadSession::PromptKind::Point, std::nullopt, u"\nPick a point: "_s,
                        [&](const PromptOutcome& o) { outcome = o; });
    QCOMPARE(session.promptText(), u"Pick a point: "_s);
    session.typeText(typed);

    QCOMPARE(outcome.has_value(), ended);
    QCOMPARE(session.isPrompting(), !ended);
    if (!ended)
        return;
    QCOMPARE(outcome->refusal ? QString::fromLatin1(outcome->refusal->errorName) : QString(),
             error);
    QCOMPARE(outcome->point.value_or(QPointF()), point);
}

// A prompt begun while another is open is refused at once with a retry error, not queued, and the
// open one keeps its text and its callback.
void TestStandinCad::secondPromptWaitsForTheFirst() {
    CadSession session;
    unitView(session);
    int firstEnded = 0;
    session.beginPrompt(CadSession::PromptKind::Point, std::nullopt, u"first"_s,
                        [&](const PromptOutcome&) { ++firstEnded; });
    QCOMPARE(errorOf([&] {
                 session.beginPrompt(CadSession::PromptKind::Corner, QPointF(0, 0), u"second"_s,
                                     [](const PromptOutcome&) {});
             }),
             QString::fromLatin1(cadbus::errorRetryLater));
    QCOMPARE(session.promptText(), u"first"_s);
    QVERIFY(session.pickPixel(QPoint(10, 10)));
    // The callback has run by the time pickPixel returns, so the count can be checked straight
    // away. The second click below must leave it at 1: an outcome is delivered once.
    QCOMPARE(firstEnded, 1);
    QVERIFY(!session.pickPixel(QPoint(10, 10))); // no prompt: the click is no answer
    QCOMPARE(firstEnded, 1);
}

void TestStandinCad::pickSnapsToInsertionPointsWhenAsked_data() {
    QTest::addColumn<int>("osmode");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<QPointF>("picked");

    // One unit per pixel; the text's insertion point (100.25, 299.75) is at pixel (100, 100).
    QTest::newRow("insertion snap") << 64 << QPoint(104, 97) << QPointF(100.25, 299.75);
    // Pixel (115, 100) is the drawing point (115, 300), about 15 pixels from the text, while pixel
    // (104, 97) in the row above is about 5 away. The two rows hold the snap's reach between these
    // distances.
    QTest::newRow("too far for the aperture") << 64 << QPoint(115, 100) << QPointF(115, 300);
    // The insertion bit 64 is still set, but 16384 overrides it. The raw point follows from the
    // view: x is 104, and y is 200 + (200 - 97) = 303.
    QTest::newRow("snaps suspended") << 64 + 16384 << QPoint(104, 97) << QPointF(104, 303);
    QTest::newRow("snaps off, as the program picks") << 0 << QPoint(104, 97) << QPointF(104, 303);
}

void TestStandinCad::pickSnapsToInsertionPointsWhenAsked() {
    QFETCH(int, osmode);
    QFETCH(QPoint, pixel);
    QFETCH(QPointF, picked);

    CadSession session;
    unitView(session);
    // The insertion point lies a quarter unit off the pixels' own points, so a snapped result
    // cannot be confused with an unsnapped one.
    session.drawing().addText(u"A"_s, QPointF(100.25, 299.75), 0, 10);
    session.writeVariable(u"OSMODE"_s, osmode);
    std::optional<QPointF> got;
    session.beginPrompt(CadSession::PromptKind::Point, std::nullopt, u"p"_s,
                        [&](const PromptOutcome& o) { got = o.point; });
    QVERIFY(session.pickPixel(pixel));
    QCOMPARE(got, std::optional(picked));
}

// addLayer returns an index into layers(): "0" holds index 0, so the first new layer gets 1 and
// the next 2. Asking for a name that exists returns its index and adds nothing.
void TestStandinCad::layerRules() {
    Drawing drawing;
    QCOMPARE(drawing.layers().size(), 1); // "0" is always there
    const int zenbra = drawing.addLayer(u"ZENBRA"_s);
    QCOMPARE(drawing.addLayer(u"zenbra"_s), zenbra); // an existing layer comes back
    QCOMPARE(drawing.layers().size(), 2);
    QCOMPARE(drawing.findLayer(u"Zenbra"_s), std::optional(zenbra));
    QCOMPARE(drawing.addLayer(u"文字"_s), 2);
    // These are full-width letters, which Unicode's compatibility normalisation would turn into
    // plain ones. Names must therefore be compared without normalising, or two distinct layers
    // would merge.
    QCOMPARE(drawing.findLayer(u"ＺＥＮＢＲＡ"_s), std::nullopt); // only a to z fold

    for (const QString& bad : {u""_s, u"  "_s, u"a/b"_s, u"a:b"_s, u"a*"_s})
        QCOMPARE(errorOf([&] { drawing.addLayer(bad); }), kInvalid);
    QCOMPARE(drawing.layers().size(), 3);

    QCOMPARE(errorOf([&] { drawing.setLayerColour(zenbra, 6); }), QString());
    QCOMPARE(drawing.layers()[zenbra].colour, 6);
    // 0 and 256 are the indexes for which aciColour has no colour, so a layer cannot take them;
    // the earlier colour 6 has to survive both refusals.
    QCOMPARE(errorOf([&] { drawing.setLayerColour(zenbra, 0); }), kInvalid);
    QCOMPARE(errorOf([&] { drawing.setLayerColour(zenbra, 256); }), kInvalid);
    QCOMPARE(drawing.layers()[zenbra].colour, 6);
}

void TestStandinCad::textRules() {
    Drawing drawing;
    drawing.addLayer(u"ZENBRA"_s);
    const int t = drawing.addText(u"洋室"_s, QPointF(1, 2), 0, 2.5);
    QCOMPARE(errorOf([&] { drawing.setJustification(t, 9); }), QString());
    QCOMPARE(errorOf([&] { drawing.setTextLayer(t, u"zenbra"_s); }), QString());
    // The lookup ignores letter case but the text stores the name as the layer spells it, not as
    // the caller typed it.
    QCOMPARE(drawing.texts()[t].layer, u"ZENBRA"_s); // the layer's own spelling
    QCOMPARE(errorOf([&] { drawing.setWidthFactor(t, 0.8); }), QString());

    // 3 and 5 lie between codes that are accepted, such as 0 and 9, so a check of the range alone
    // is not enough; -1 and 15 try the outside.
    for (int code : {3, 5, 15, -1})
        QCOMPARE(errorOf([&] { drawing.setJustification(t, code); }), kInvalid);
    // Moving a text to an unknown layer is refused; it does not create the layer the way addLayer
    // would.
    QCOMPARE(errorOf([&] { drawing.setTextLayer(t, u"NOPE"_s); }), kInvalid);
    QCOMPARE(errorOf([&] { drawing.setWidthFactor(t, 0); }), kInvalid);
    QCOMPARE(errorOf([&] { drawing.setRotation(t, qInf()); }), kInvalid);
    QCOMPARE(errorOf([&] { drawing.addText(u"x"_s, QPointF(0, 0), 0, 0); }), kInvalid);
    QCOMPARE(errorOf([&] { drawing.addText(u"x"_s, QPointF(qQNaN(), 0), 0, 1); }), kInvalid);
    // Refused calls must leave no trace: no half-made text in the list, and the values set earlier
    // unchanged.
    QCOMPARE(drawing.texts().size(), 1);
    QCOMPARE(drawing.texts()[t].justification, 9);
    QCOMPARE(drawing.texts()[t].widthFactor, 0.8);
}

// Index and handle behave differently. Deleting A and C moves B from index 1 to index 0, while its
// handle stays the same, so a caller who wants to refer to a text later has to keep the handle.
void TestStandinCad::textsDeletedByTheirHandles() {
    Drawing drawing;
    const quint64 before = drawing.settledRevision();
    QList<quint64> handles;
    for (const QString& text : {u"A"_s, u"B"_s, u"C"_s})
        handles << drawing.texts()[drawing.addText(text, QPointF(0, 0), 0, 1)].handle;
    QCOMPARE(QSet<quint64>(handles.begin(), handles.end()).size(), 3);
    // 0 is left free, so it can never be mistaken for a text's handle; the saved file likewise
    // needs handles above 0.
    QVERIFY(!handles.contains(0));

    // A handle of no text (and one given twice) is passed over.
    QCOMPARE(drawing.deleteTexts({handles[0], handles[2], handles[2], 999}), 2);
    // Four handles were given and two texts went: the return value counts deleted texts, not
    // handles passed in.
    QCOMPARE(drawing.texts().size(), 1);
    QCOMPARE(drawing.texts()[0].text, u"B"_s);
    QCOMPARE(drawing.texts()[0].handle, handles[1]);
    QVERIFY(drawing.settledRevision() != before);
    QCOMPARE(drawing.deleteTexts({handles[0]}), 0); // gone already
    // A new text never takes the handle of a deleted one.
    const int d = drawing.addText(u"D"_s, QPointF(0, 0), 0, 1);
    // If a handle were reused, a caller still holding the old one would delete the new text in its
    // place.
    QVERIFY(!handles.contains(drawing.texts()[d].handle));
}

void TestStandinCad::textStringsAreOneLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("accepted");

    // A TEXT entity is one line: a break or a control character in it makes
    // the saved drawing unreadable.
    QTest::newRow("carriage return") << u"GL\r+1200"_s << false;
    // The rows mark out the refused ranges at their edges: U+001F is refused, U+007E accepted,
    // U+007F to U+009F refused, U+00A0 accepted. Tab is the one control character let through.
    QTest::newRow("line feed") << u"GL+1200\n"_s << false;
    QTest::newRow("CR LF from a spreadsheet cell") << u"洋室\r\n"_s << false;
    QTest::newRow("vertical tab") << u"a\vb"_s << false;
    QTest::newRow("form feed") << u"a\fb"_s << false;
    QTest::newRow("next line U+0085") << u"a\u0085b"_s << false;
    // U+2028 and U+2029 are line breaks but lie far outside the control ranges, so a check of
    // those ranges alone would let them by.
    QTest::newRow("line separator U+2028") << u"a\u2028b"_s << false;
    QTest::newRow("paragraph separator U+2029") << u"a\u2029b"_s << false;
    QTest::newRow("NUL") << QString(QChar(0)) + u"a"_s << false;
    QTest::newRow("U+0001") << u"a\u0001"_s << false;
    QTest::newRow("U+001F") << u"a\u001fb"_s << false;
    QTest::newRow("escape") << u"\u001bSETVAR"_s << false;
    QTest::newRow("DEL") << u"a\u007fb"_s << false;
    QTest::newRow("C1 U+0080") << u"a\u0080b"_s << false;
    QTest::newRow("C1 U+009F") << u"a\u009fb"_s << false;
    QTest::newRow("tab, as the user typed it") << u"GL\t+1200"_s << true;
    QTest::newRow("no-break space U+00A0") << u"6.0\u00a0帖"_s << true;
    QTest::newRow("tilde U+007E") << u"~1200"_s << true;
    QTest::newRow("Japanese and symbols") << u"洋室 6.0帖 φ150 ①"_s << true;
    // This character is stored as two surrogate halves, and neither may be taken for a control
    // character.
    QTest::newRow("beyond the BMP") << u"😀"_s << true;
}

void TestStandinCad::textStringsAreOneLine() {
    QFETCH(QString, text);
    QFETCH(bool, accepted);

    Drawing drawing;
    QCOMPARE(errorOf([&] { drawing.addText(text, QPointF(0, 0), 0, 1); }),
             accepted ? QString() : kInvalid);
    QCOMPARE(drawing.texts().size(), accepted ? 1 : 0);
    // An accepted text is stored exactly as given, tabs and blanks included; nothing is trimmed or
    // replaced on the way in.
    if (accepted)
        QCOMPARE(drawing.texts()[0].text, text);
}

// Sends one text with every property set and one left at its defaults through the saved file and
// an independent reader. That catches mistakes which a reader written alongside the writer could
// share.
void TestStandinCad::dxfReadBackByEzdxf() {
    Drawing drawing;
    const int layer = drawing.addLayer(u"ZENBRA"_s);
    drawing.setLayerColour(layer, 6);
    const int ml = drawing.addText(u"洋室 6.0帖 φ150"_s, QPointF(100.5, 200.25), 0, 2.5);
    drawing.setJustification(ml, 9);
    drawing.setAlignPoint(ml, QPointF(100.5, 200.25));
    drawing.setWidthFactor(ml, 0.8);
    drawing.setRotation(ml, M_PI / 2);
    drawing.setTextLayer(ml, u"ZENBRA"_s);
    drawing.addText(u"café\t1"_s, QPointF(-1, 2), 0, 1); // é is outside code page 932

    QTemporaryDir dir;
    const QString path = dir.filePath(u"drawing.dxf"_s);
    QCOMPARE(saveDrawingDxf(drawing, path), QString());

    // Debian's ezdxf reads the file as a CAD would.
    const QJsonObject report = readDxfWithEzdxf(path);
    // AC1009 is the version mark of DXF release 12. Files of that age store text in a code page,
    // here 932 for Japanese, which is why characters outside it need an escape.
    QCOMPARE(report["version"].toString(), u"AC1009"_s);
    QCOMPARE(report["encoding"].toString(), u"cp932"_s);
    QCOMPARE(report["layers"].toObject()["ZENBRA"].toInt(), 6);
    QCOMPARE(report["layers"].toObject()["0"].toInt(), 7);
    const QJsonArray texts = report["texts"].toArray();
    QCOMPARE(texts.size(), 2);
    const QJsonObject first = texts[0].toObject();
    QCOMPARE(first["text"].toString(), u"洋室 6.0帖 φ150"_s);
    QCOMPARE(first["layer"].toString(), u"ZENBRA"_s);
    QCOMPARE(first["align"].toArray()[0].toDouble(), 100.5);
    QCOMPARE(first["align"].toArray()[1].toDouble(), 200.25);
    QCOMPARE(first["height"].toDouble(), 2.5);
    QCOMPARE(first["width"].toDouble(), 0.8);
    // The drawing holds angles in radians and the DXF file in degrees, so pi / 2 must come out as
    // 90.
    QCOMPARE(first["rotation"].toDouble(), 90.0);
    // The single justification code 9 becomes two DXF values: horizontal 0 for left and vertical 2
    // for middle.
    QCOMPARE(first["halign"].toInt(), 0);
    QCOMPARE(first["valign"].toInt(), 2); // middle left
    const QJsonObject second = texts[1].toObject();
    QCOMPARE(second["text"].toString(), u"café\t1"_s);
    QCOMPARE(second["rawText"].toString(), u"caf\\U+00E9\t1"_s); // as ezdxf.readfile gives it
    QCOMPARE(second["layer"].toString(), u"0"_s);
    QCOMPARE(second["insert"].toArray()[0].toDouble(), -1.0);
    QCOMPARE(second["valign"].toInt(), 0);
    // isNull() is false for a key that is absent from a JSON object, so the report has to name
    // "align" with an explicit null for this to pass.
    QVERIFY(second["align"].isNull()); // left on the baseline needs no alignment point
}

void TestStandinCad::dxfEscapesWhatTheCodePageLacks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rawText"); // the string ezdxf.readfile gives
    QTest::addColumn<QString>("decoded"); // after ezdxf.decode_dxf_unicode

    QTest::newRow("code page 932 holds it")
        << u"洋室 φ150 ①"_s << u"洋室 φ150 ①"_s << u"洋室 φ150 ①"_s;
    QTest::newRow("Latin letter outside it") << u"café"_s << u"caf\\U+00E9"_s << u"café"_s;
    QTest::newRow("Hangul outside it") << u"한 A"_s << u"\\U+D55C A"_s << u"한 A"_s;
    // The escape has room for four hexadecimal digits, too few for these characters. Each is
    // stored as a surrogate pair, and the pair must give one question mark, not two; decoding
    // cannot bring the character back.
    QTest::newRow("beyond the BMP: one question mark") << u"A😀B𠮷"_s << u"A?B?"_s << u"A?B?"_s;
    // The lone half is added as a QChar because a string literal may not contain one. It is no
    // complete character, so it too is replaced.
    QTest::newRow("half a surrogate pair")
        << u"A"_s + QChar(0xd83d) + u"B"_s << u"A?B"_s << u"A?B"_s;
}

void TestStandinCad::dxfEscapesWhatTheCodePageLacks() {
    QFETCH(QString, text);
    QFETCH(QString, rawText);
    QFETCH(QString, decoded);

    Drawing drawing;
    drawing.addText(text, QPointF(0, 0), 0, 1);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"drawing.dxf"_s);
    QCOMPARE(saveDrawingDxf(drawing, path), QString());
    const QJsonArray texts = readDxfWithEzdxf(path)["texts"].toArray();
    QCOMPARE(texts.size(), 1);
    QCOMPARE(texts[0].toObject()["rawText"].toString(), rawText);
    QCOMPARE(texts[0].toObject()["text"].toString(), decoded);
}

// Reads the raw groups itself, because a tolerant reader could repair missing or repeated handles
// without a word. The second half then checks that the file still loads with all its layers and
// texts.
void TestStandinCad::dxfGivesEveryEntryAHandle() {
    Drawing drawing;
    drawing.addLayer(u"ZENBRA"_s);
    drawing.addLayer(u"文字"_s);
    drawing.addText(u"A"_s, QPointF(0, 0), 0, 1);
    drawing.addText(u"B"_s, QPointF(1, 0), 0, 1);

    // Every table entry and entity carries its handle (group 5) once, unique
    // in the file, and the header's $HANDSEED lies above them all.
    const QList<std::pair<int, QByteArray>> groups = dxfGroups(drawingToDxf(drawing));
    QStringList entries; // "TYPE handle", in the file's order
    QSet<QByteArray> handles;
    std::optional<qulonglong> seed;
    bool handling = false;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const auto& [code, value] = groups[i];
        // In the header a group of code 9 names a variable and the group after it holds the value,
        // so the value is looked up at i + 1. Handles and the seed are hexadecimal.
        if (code == 9 && value == "$HANDSEED" && i + 1 < groups.size()) {
            QCOMPARE(groups[i + 1].first, 5);
            seed = groups[i + 1].second.toULongLong(nullptr, 16);
        }
        if (code == 9 && value == "$HANDLING" && i + 1 < groups.size())
            handling = groups[i + 1].first == 70 && groups[i + 1].second.trimmed() == "1";
        // A group of code 0 starts each new item, including section and table marks; only these
        // four kinds are examined here.
        if (code != 0 || !QList<QByteArray>{"LTYPE", "LAYER", "STYLE", "TEXT"}.contains(value))
            continue;
        QByteArrayList own;
        // An entry's groups run until the next code 0. All its handles are gathered, not just the
        // first, so that a repeated one shows up as well as a missing one.
        for (qsizetype j = i + 1; j < groups.size() && groups[j].first != 0; ++j)
            if (groups[j].first == 5)
                own.append(groups[j].second);
        QCOMPARE(own.size(), 1);
        QVERIFY2(!handles.contains(own[0]), own[0].constData());
        handles.insert(own[0]);
        entries << QString::fromLatin1(value + ' ' + own[0]);
    }
    QCOMPARE(entries.size(), 1 + 3 + 1 + 2); // LTYPE, three layers, STYLE, two texts
    QCOMPARE(entries.filter(u"LAYER "_s).size(), 3);
    QVERIFY(handling);
    // The seed is dereferenced in the loop below; QVERIFY leaves the function here if the header
    // had none.
    QVERIFY(seed);
    for (const QByteArray& handle : handles) {
        bool ok = false;
        const qulonglong h = handle.toULongLong(&ok, 16);
        // The seed is the next free handle, so every handle in use must be strictly below it.
        QVERIFY2(ok && h > 0 && h < *seed, handle.constData());
    }

    // ezdxf still reads every layer and text of it (and adds layers of its own).
    QTemporaryDir dir;
    const QString path = dir.filePath(u"drawing.dxf"_s);
    QCOMPARE(saveDrawingDxf(drawing, path), QString());
    const QJsonObject report = readDxfWithEzdxf(path);
    for (const QString& layer : {u"0"_s, u"ZENBRA"_s, u"文字"_s})
        QVERIFY2(report["layers"].toObject().contains(layer), qPrintable(layer));
    QCOMPARE(report["texts"].toArray().size(), 2);
}

void TestStandinCad::failedSaveKeepsEarlierFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"drawing.dxf"_s);
    Drawing drawing;
    QCOMPARE(saveDrawingDxf(drawing, path), QString());
    // The bytes come from drawingToDxf and not from the saved file, which works because saving
    // writes exactly those bytes. They must be taken before the next line changes the drawing, or
    // an overwritten file would still match.
    const QByteArray earlier = drawingToDxf(drawing);
    drawing.addText(u"new"_s, QPointF(0, 0), 0, 1);

    // Declared after the temporary folder, so it is destroyed before that folder is removed. The
    // save below must run while it is alive.
    ReadOnlyFolder readOnly(dir.path());
    if (!readOnly.active())
        QSKIP("the folder cannot be made read-only here");
    const QString error = saveDrawingDxf(drawing, path);
    // The message must name the path, so that the user can tell which save failed.
    QVERIFY(error.contains(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
}

void TestStandinCad::saveWritesOnlyRegularFiles_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("written");
    QTest::newRow("a regular file") << u"file"_s << true;
    QTest::newRow("a symbolic link to a regular file") << u"link"_s << true;
    QTest::newRow("a FIFO") << u"fifo"_s << false;
    QTest::newRow("a device, as /dev/null is") << u"device"_s << false;
    QTest::newRow("a folder") << u"folder"_s << false;
    QTest::newRow("a symbolic link to a FIFO") << u"link to fifo"_s << false;
}

void TestStandinCad::saveWritesOnlyRegularFiles() {
    QFETCH(QString, kind);
    QFETCH(bool, written);

    QTemporaryDir dir;
    const QString path = dir.filePath(u"drawing.dxf"_s);
    // Only the two link rows create this second path. In the others it stays absent, and its type
    // is 0 both before and after the save.
    const QByteArray target = QFile::encodeName(dir.filePath(u"target"_s));
    if (kind == "file"_L1) {
        QFile earlier(path);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // Old content that the save has to replace completely; the file object closes at the end
        // of this block, so the bytes are on disk before the save begins.
        earlier.write("earlier");
    } else if (kind == "link"_L1) {
        QFile earlier(QFile::decodeName(target));
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(QFile::decodeName(target), path));
    } else if (kind == "fifo"_L1) {
        // Opening a FIFO for writing normally waits until someone reads from it, so a save that
        // opened the path before checking its kind could hang instead of reporting an error.
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    } else if (kind == "link to fifo"_L1) {
        QCOMPARE(mkfifo(target.constData(), 0600), 0);
        QVERIFY(QFile::link(QFile::decodeName(target), path));
    } else if (kind == "device"_L1) {
        // A null device of its own: the test must not put the machine's at risk.
        if (mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) != 0)
            QSKIP("no device file can be made here (needs root)");
    } else {
        // Reached by the "folder" row, and by any kind not named above; a new row needs its own
        // branch.
        QVERIFY(QDir().mkdir(path));
    }
    // Taken after the setup and before the save, as these two values are what the save must leave
    // unchanged.
    const mode_t before = fileType(path);
    const mode_t targetBefore = fileType(QFile::decodeName(target));

    Drawing drawing;
    drawing.addText(u"A"_s, QPointF(0, 0), 0, 1);
    const QString error = saveDrawingDxf(drawing, path);
    if (written) {
        QCOMPARE(error, QString());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // For a link this reads through to the target, so together with the type checks below it
        // shows that the target was written and the link not replaced by a file.
        QCOMPARE(file.readAll(), drawingToDxf(drawing));
    } else {
        QVERIFY2(error.contains(path) && error.contains(u"not a regular file"_s),
                 qPrintable(error));
    }
    // A link stays a link, and nothing is put in a device's or a FIFO's place.
    QCOMPARE(fileType(path), before);
    QCOMPARE(fileType(QFile::decodeName(target)), targetBefore);
    // QDir::System is needed for FIFOs and devices, which the listing would otherwise leave out,
    // giving a count of 0. Filtering by part of the name also catches a temporary file named after
    // the drawing, while "target" is not counted.
    QCOMPARE(QDir(dir.path())
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System)
                 .filter(u"drawing.dxf"_s)
                 .size(),
             1); // no temporary file is left beside it
}

void TestStandinCad::saveOnAFullDiskKeepsEarlierFile() {
    FullFilesystem disk;
    if (!disk.active())
        QSKIP("no small file system can be mounted here (needs root)");
    const QString path = disk.folder() + u"drawing.dxf"_s;
    Drawing drawing;
    // The first save runs while there is still room; the disk is filled only afterwards, so that a
    // complete earlier file exists to be kept.
    QCOMPARE(saveDrawingDxf(drawing, path), QString());
    const QByteArray earlier = drawingToDxf(drawing);
    drawing.addText(u"new"_s, QPointF(0, 0), 0, 1);
    QVERIFY(disk.fill());
    QVERIFY(saveDrawingDxf(drawing, path).contains(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
}

// The test treats any angle other than 0 as upright, so new rows should keep to 0 and 90 degrees.
void TestStandinCad::drawsTexts_data() {
    QTest::addColumn<int>("justification");
    QTest::addColumn<double>("degrees");
    QTest::addColumn<double>("widthFactor");
    QTest::addColumn<int>("colour");

    QTest::newRow("middle left, red") << 9 << 0.0 << 1.0 << 1;
    QTest::newRow("left on the baseline, blue") << 0 << 0.0 << 1.0 << 5;
    QTest::newRow("turned 90 degrees, magenta") << 9 << 90.0 << 1.0 << 6;
    QTest::newRow("narrow, black") << 9 << 0.0 << 0.5 << 7;
}

void TestStandinCad::drawsTexts() {
    QFETCH(int, justification);
    QFETCH(double, degrees);
    QFETCH(double, widthFactor);
    QFETCH(int, colour);

    // 10 pixels per unit; the anchor (20, 15) is at pixel (200, 150).
    ViewTransform view;
    view.setCanvas(QSize(400, 300));
    view.setView(QPointF(20, 15), 0.1);
    Drawing drawing;
    const int layer = drawing.addLayer(u"T"_s);
    drawing.setLayerColour(layer, colour);
    // The anchor is 0.05 units, half a pixel, left of and below (20, 15). Pixel middles lie at .5
    // on the canvas, so this puts the anchor on the borders between pixels, at device point (200,
    // 151), and the expected edges are sharp.
    const int t = drawing.addText(u"HHHH"_s, QPointF(19.95, 14.95), 0, 4.0); // 40 px high
    drawing.setJustification(t, justification);
    drawing.setAlignPoint(t, QPointF(19.95, 14.95));
    drawing.setRotation(t, degrees * M_PI / 180);
    drawing.setWidthFactor(t, widthFactor);
    drawing.setTextLayer(t, u"T"_s);

    // The image is not filled first and its content is undefined, so paintDrawing has to cover the
    // whole canvas, paper included.
    QImage image(view.canvas(), QImage::Format_RGB32);
    QPainter painter(&image);
    paintDrawing(painter, drawing, view);
    painter.end();

    const QRect ink = inkBox(image, aciColour(colour));
    QVERIFY2(!ink.isEmpty(), "the text is not drawn in its layer's colour");
    // Along is the direction of writing and across the letter height, whichever way the text is
    // turned. Across should be 4.0 units at 10 pixels, that is 40. Along should lie between 120
    // and 172 pixels at width factor 1, and between 60 and 86 at 0.5.
    const int along = degrees == 0 ? ink.width() : ink.height();
    const int across = degrees == 0 ? ink.height() : ink.width();
    QVERIFY2(std::abs(across - 40) <= 3, qPrintable(QString::number(across)));
    // Four capital H are some three and a half heights long, times the width factor.
    QVERIFY2(along > 3.0 * 40 * widthFactor && along < 4.3 * 40 * widthFactor,
             qPrintable(QString::number(along)));
    if (degrees == 0) {
        // Six pixels of play, because a letter's ink starts a little after its origin.
        QVERIFY(std::abs(ink.left() - 200) <= 6); // starts at the anchor
        // With code 9 the anchor marks the middle of the letters' height, with code 0 their
        // baseline, so the ink's centre is measured in one case and its lowest row in the other.
        if (justification == 9)
            QVERIFY2(std::abs(ink.center().y() - 150) <= 2,
                     qPrintable(QString::number(ink.center().y())));
        else
            QVERIFY2(std::abs(ink.bottom() - 149) <= 2, qPrintable(QString::number(ink.bottom())));
    } else {
        // A quarter turn runs anticlockwise, so the text's start is at the bottom of the ink, and
        // its middle line is now the vertical through pixel 200.
        QVERIFY(std::abs(ink.bottom() - 149) <= 6); // runs upwards from the anchor
        QVERIFY2(std::abs(ink.center().x() - 200) <= 2,
                 qPrintable(QString::number(ink.center().x())));
    }
}

void TestStandinCad::keptPictureRepaintsAsAWholePainting() {
    // A grainy underlay, so that a picture of a stale view shows.
    QImage plan(300, 200, QImage::Format_RGB32);
    for (int y = 0; y < plan.height(); ++y)
        for (int x = 0; x < plan.width(); ++x)
            plan.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, (x + y) % 256));
    Drawing drawing;
    drawing.setUnderlay(plan, QPointF(0, 0), 1.0);
    const int red = drawing.addLayer(u"RED"_s);
    drawing.setLayerColour(red, 1);
    ViewTransform view;
    view.setCanvas(QSize(400, 300));
    view.setView(QPointF(150, 100), 1.5); // the underlay scaled down, smoothly

    // Changes as the automation and the user make them, one call each; the
    // view repaints after each one and must show what a painting of the
    // whole drawing shows.
    std::vector<std::pair<QString, std::function<void()>>> steps{
        {u"empty drawing"_s, [] {}},
        {u"a text added"_s, [&] { drawing.addText(u"洋室"_s, QPointF(40, 60), 0, 20); }},
        {u"the newest text justified"_s, [&] { drawing.setJustification(0, 9); }},
        {u"the newest text turned"_s, [&] { drawing.setRotation(0, M_PI / 2); }},
        {u"the newest text on the red layer"_s, [&] { drawing.setTextLayer(0, u"RED"_s); }},
    };
    // Texts 1 to 20 as the insert command makes them.
    for (int t = 1; t <= 20; ++t) {
        // The positions run from (23, 28) to (270, 180), all over the underlay and inside the
        // view. The text made in an earlier step has index 0, so t is also the index of the text
        // added in this round.
        const QPointF at(10 + t * 13, 20 + t * 8);
        // The steps run after this loop has ended, so t and at are captured by value; references
        // to them would dangle. The drawing and the view outlive the steps and are captured by
        // reference.
        steps.insert(
            steps.end(),
            {
                {u"text %1 added"_s.arg(t),
                 [&, t, at] { drawing.addText(u"GL+%1"_s.arg(t), at, 0, 12); }},
                {u"text %1 justified"_s.arg(t), [&, t] { drawing.setJustification(t, 9); }},
                {u"text %1 aligned"_s.arg(t), [&, t, at] { drawing.setAlignPoint(t, at); }},
                {u"text %1 narrowed"_s.arg(t), [&, t] { drawing.setWidthFactor(t, 0.8); }},
                {u"text %1 turned"_s.arg(t), [&, t] { drawing.setRotation(t, 0.3); }},
                {u"text %1 on the red layer"_s.arg(t),
                 [&, t] { drawing.setTextLayer(t, u"RED"_s); }},
            });
    }
    // These changes cannot be met by drawing one more text over a kept picture: they alter texts
    // that lie under later ones, recolour nearly all of them at once, or move, scale or resize
    // everything. The quarter-pixel pan shifts no whole pixel, yet the smoothed edges change.
    steps.insert(
        steps.end(),
        {
            {u"an older text moved"_s, [&] { drawing.setAlignPoint(0, QPointF(80, 30)); }},
            {u"an older text narrowed"_s, [&] { drawing.setWidthFactor(3, 0.5); }},
            {u"an older text's layer"_s, [&] { drawing.setTextLayer(5, u"0"_s); }},
            {u"a layer's colour"_s, [&] { drawing.setLayerColour(red, 5); }},
            {u"the view panned by a quarter pixel"_s, [&] { view.panByPixels(QPointF(0.25, 0)); }},
            {u"the view zoomed in"_s, [&] { view.zoomAbout(QPointF(100, 100), 2.0); }},
            {u"the canvas resized"_s, [&] { view.setCanvas(QSize(350, 320)); }},
            {u"another underlay"_s,
             [&] { drawing.setUnderlay(plan.mirrored(), QPointF(5, 5), 2); }},
        });

    // One painter serves all the steps, since only a picture kept from an earlier step can be out
    // of date. The steps build on each other, so their order matters.
    DrawingPainter kept;
    for (const auto& [name, change] : steps) {
        change();
        // Made anew in each step, because one of the steps changes the canvas size.
        QImage whole(view.canvas(), QImage::Format_RGB32);
        QPainter wholePainter(&whole);
        paintDrawing(wholePainter, drawing, view);
        wholePainter.end();
        QImage repainted(view.canvas(), QImage::Format_RGB32);
        // Black shows up any area that the kept painter leaves unpainted, which would otherwise
        // hold undefined content.
        repainted.fill(Qt::black);
        QPainter repaint(&repainted);
        kept.paint(repaint, drawing, view);
        repaint.end();
        // The pixels must match exactly, with no tolerance, and the step's name tells which change
        // left a stale picture.
        QVERIFY2(repainted == whole, qPrintable(name));
    }
}

// Each message is a part of the expected error output, so the wording around it may change freely.
void TestStandinCad::commandLineRefusals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    const QString png = QFINDTESTDATA("data/tiny.png");
    QTest::newRow("missing underlay") << QStringList{u"--underlay"_s, u"/nonexistent/plan.png"_s}
                                      << u"cannot read the underlay"_s;
    QTest::newRow("underlay that is no image")
        << QStringList{u"--underlay"_s, QFINDTESTDATA("data/not-an-image.png")}
        << u"cannot read the underlay"_s;
    // The underlay is a readable picture here, so only the scale can be the cause of the refusal.
    QTest::newRow("scale zero") << QStringList{u"--underlay"_s, png, u"--scale"_s, u"0"_s}
                                << u"--scale takes"_s;
    QTest::newRow("scale negative")
        << QStringList{u"--underlay"_s, png, u"--scale"_s, u"-2"_s} << u"--scale takes"_s;
    QTest::newRow("scale not a number")
        << QStringList{u"--scale"_s, u"ten"_s} << u"--scale takes"_s;
    QTest::newRow("origin of one number")
        << QStringList{u"--origin"_s, u"5"_s} << u"--origin takes"_s;
    QTest::newRow("save into a missing folder")
        << QStringList{u"--save"_s, u"/nonexistent/out.dxf"_s} << u"--save needs"_s;
    QTest::newRow("unknown option") << QStringList{u"--zoom"_s} << u"Unknown option"_s;
    QTest::newRow("stray argument") << QStringList{u"plan.png"_s} << u"unexpected argument"_s;
    // Good arguments get past every check, to the bus this test withholds.
    QTest::newRow("good arguments")
        << QStringList{u"--underlay"_s, png, u"--origin"_s, u"-10.5,20"_s, u"--scale"_s, u"0.25"_s}
        << u"no D-Bus session bus"_s;
}

void TestStandinCad::commandLineRefusals() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    QProcess cad;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the program start on a machine without a display.
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    // An address where no bus listens keeps the program away from the user's real session bus. It
    // also makes the row with good arguments end by itself, with the same exit code 2 as the
    // refusals, instead of staying open.
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, u"unix:path=/nonexistent/bus"_s);
    cad.setProcessEnvironment(env);
    cad.start(QStringLiteral(LETRAVO_PROGRAM_DIR "/standin-cad"), arguments);
    // Also false if the program could not be started at all, so a missing program fails here and
    // not in the comparison of messages.
    QVERIFY(cad.waitForFinished(30000));
    const QString stderrText = QString::fromLocal8Bit(cad.readAllStandardError());
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(cad.exitStatus(), QProcess::NormalExit);
    QCOMPARE(cad.exitCode(), 2);
    QVERIFY2(stderrText.contains(message), qPrintable(stderrText));
}

// Supplies main() and the application object that drawing text with fonts needs. The .moc file is
// included after it because a class with Q_OBJECT defined in a .cpp file needs its generated code
// in the same unit.
QTEST_MAIN(TestStandinCad)
#include "tst_standincad.moc"

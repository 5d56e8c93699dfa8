// LETRAVO driving the real LibreCAD through its bridge, as a user does it:
// a drawing made with ezdxf whose raster image holds four labels, the cut
// picked on LibreCAD's canvas, "TEXT 挿入", and the drawing saved in LibreCAD with Ctrl+S and read
// back with ezdxf. LibreCAD runs in a HOME of the test's own, with the bridge installed there; its
// prompts are read over AT-SPI.
//
// With LETRAVO_DEMO_FOLDER set it saves a screenshot of LETRAVO beside
// LibreCAD after the insertion there, the whole image in LibreCAD's view
// (docs/librecad-inserted.png, kept small with ImageMagick's
// "-strip +dither -colors 256").
#include "cadbus/cadbusprotocol.h"
#include "cutsession.h"
#include "insertedtexts.h"
#include "librecad.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>
#include <cmath>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

using e2e::LibreCad;
using e2e::Scene;

constexpr quint32 kControl = 0xffe3;
constexpr quint32 kReturn = 0xff0d;
// Where the canvas shows the first pick's pixel, in canvas pixels.
constexpr QPoint kFirstPickInCanvas{16, 60};
const QString kGrid = u"OCR 結果"_s;

QList<double> point3(const QPointF& p) {
    return {p.x(), p.y(), 0.0};
}

// The drawing: the scene's underlay as a raster image, placed as the scene
// places it, written by ezdxf.
bool writeDrawing(const Scene& scene, const QString& imagePath, const QString& dxfPath) {
    const QString script =
        u"import ezdxf, sys\n"
        u"doc = ezdxf.new('R2000')\n"
        u"image = doc.add_image_def(filename=sys.argv[1], size_in_pixel=(%1, %2))\n"
        u"doc.modelspace().add_image(insert=(%3, %4), size_in_units=(%5, %6), image_def=image)\n"
        u"doc.saveas(sys.argv[2])\n"_s.arg(scene.underlay.width())
            .arg(scene.underlay.height())
            .arg(scene.origin.x())
            .arg(scene.origin.y())
            .arg(scene.underlay.width() * scene.scale)
            .arg(scene.underlay.height() * scene.scale);
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(QStringLiteral(LETRAVO_E2E_DEBIAN_PYTHON), {u"-c"_s, script, imagePath, dxfPath});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

// The screen cut to the windows on it, as the demo's screenshots are.
QImage windowsOnScreen(XcbWindowSystem& windows) {
    const QImage screen = windows.copyScreen(QRect(QPoint(0, 0), windows.screenSize()));
    QRect used;
    for (int y = 0; y < screen.height(); ++y) {
        const uchar* line = screen.constScanLine(y);
        for (int x = 0; x < screen.width(); ++x)
            if (line[3 * x] | line[3 * x + 1] | line[3 * x + 2])
                used |= QRect(x, y, 1, 1);
    }
    return screen.copy(used);
}

// What `grab` gives once it has stayed the same for a while: LibreCAD
// paints its canvas some time after it has answered a call. Null when it
// keeps changing.
QImage settled(const std::function<QImage()>& grab) {
    QImage last = grab();
    QElapsedTimer unchanged;
    unchanged.start();
    const bool still = e2e::waitUntil(
        [&] {
            const QImage now = grab();
            if (now != last) {
                last = now;
                unchanged.start();
            }
            return unchanged.elapsed() >= 300;
        },
        10000);
    return still ? last : QImage();
}

// The pixels in ZENBRA's colour 6, magenta on LibreCAD's canvas: the
// drawing has none before the texts.
int magentaPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixel(x, y) == qRgb(255, 0, 255);
    return count;
}

} // namespace

class TestLibreCadE2e : public QObject {
    Q_OBJECT
private slots:
    void cutReviewAndInsertIntoLibreCad();
};

void TestLibreCadE2e::cutReviewAndInsertIntoLibreCad() {
    if (QStandardPaths::findExecutable(u"librecad"_s).isEmpty())
        QSKIP("LibreCAD is not installed (Debian's librecad)");
    if (!QFile::exists(QStringLiteral(LETRAVO_E2E_BRIDGE)))
        QSKIP("LibreCAD's bridge is not built: it needs librecad and qtbase5-dev");

    XcbWindowSystem windows;
    e2e::X11Desk desk;
    QVERIFY2(windows.isConnected() && desk.isConnected(), "no X server: run under run-e2e.sh");
    QTemporaryDir work;
    QVERIFY(work.isValid());
    const Scene scene = Scene::labels4();
    QVERIFY(!scene.underlay.isNull());
    const QString imagePath = work.filePath(u"labels.png"_s);
    const QString drawingPath = work.filePath(u"drawing.dxf"_s);
    QVERIFY(scene.underlay.save(imagePath));
    QVERIFY2(writeDrawing(scene, imagePath, drawingPath), "ezdxf cannot write the drawing");
    QVERIFY(e2e::makeLibreCadHome(work.filePath(u"home"_s)));

    LibreCad cad;
    QVERIFY2(cad.start(work.filePath(u"home"_s), drawingPath), "LibreCAD's bridge did not come up");
    const quint64 cadWindow = cad.window();
    QVERIFY2(e2e::waitUntil([&] { return desk.wmState(cadWindow) == 1u; }), "LibreCAD not shown");
    const std::optional<QRect> cadRect = windows.windowRect(cadWindow);
    QVERIFY(cadRect);
    // One image pixel per screen pixel, the first pick's pixel at
    // kFirstPickInCanvas; again while LibreCAD still lays its window out
    // and the image is not where the zoom put it.
    QRect canvas;
    double unitsPerPixel = 0;
    QPointF centre;
    // The screen pixel that shows an image pixel's middle: the canvas's
    // middle pixel shows VIEWCTR.
    const auto screenPixel = [&](const QPoint& imagePixel) {
        const QPointF d = scene.drawingPoint(imagePixel.x() + 0.5, imagePixel.y() + 0.5) - centre;
        return canvas.topLeft() + QPoint(canvas.width() / 2 + qRound(d.x() / unitsPerPixel),
                                         canvas.height() / 2 - qRound(d.y() / unitsPerPixel));
    };
    const auto isWhite = [&](const QPoint& screen) {
        const QImage pixel = windows.copyScreen(QRect(screen, QSize(1, 1)));
        return !pixel.isNull() && qGray(pixel.pixel(0, 0)) > 240;
    };
    const bool zoomed = e2e::waitUntil(
        [&] {
            canvas = cad.canvasInWindow().translated(cadRect->topLeft());
            const QPointF topLeft =
                scene.drawingPoint(scene.firstPick.x() - kFirstPickInCanvas.x(),
                                   scene.firstPick.y() - kFirstPickInCanvas.y());
            const QPointF size(canvas.width() * scene.scale, canvas.height() * scene.scale);
            cad.call(cadbus::applicationPath, cadbus::applicationInterface, u"ZoomToCorners"_s,
                     {QVariant::fromValue(point3({topLeft.x(), topLeft.y() - size.y()})),
                      QVariant::fromValue(point3({topLeft.x() + size.x(), topLeft.y()}))});
            unitsPerPixel = cad.variable(u"VIEWSIZE"_s).toDouble() / canvas.height();
            centre = cad.viewCentre().value_or(QPointF());
            return canvas.isValid() && unitsPerPixel > 0 &&
                   e2e::waitUntil(
                       [&] {
                           return isWhite(screenPixel(scene.firstPick)) &&
                                  isWhite(screenPixel(scene.secondPick - QPoint(1, 1)));
                       },
                       1000);
        },
        30000);
    QVERIFY2(zoomed, "LibreCAD does not show the drawing's image where it was zoomed to");
    const QPoint firstPick = screenPixel(scene.firstPick);
    const QPoint secondPick = screenPixel(scene.secondPick);
    const QRect cutRect(firstPick, secondPick - QPoint(1, 1));
    QVERIFY2(canvas.contains(QRect(firstPick, secondPick)),
             qPrintable(
                 u"the canvas %1,%2 %3x%4 is too small for the cut %5,%6 to %7,%8"_s.arg(canvas.x())
                     .arg(canvas.y())
                     .arg(canvas.width())
                     .arg(canvas.height())
                     .arg(firstPick.x())
                     .arg(firstPick.y())
                     .arg(secondPick.x())
                     .arg(secondPick.y())));

    // LETRAVO beside LibreCAD, driving it.
    const QString folder = work.filePath(u"program"_s);
    const QRect form(cadRect->right() + 20, cadRect->top(), 596, 460);
    QVERIFY2(form.right() < windows.screenSize().width(), "no room for LETRAVO beside LibreCAD");
    QVERIFY(e2e::makeProgramFolder(folder, form, u"[TargetCAD]\r\nBackend=librecad\r\n"_s));
    QProcess letravo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    env.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
    letravo.setProcessEnvironment(env);
    letravo.setWorkingDirectory(work.path());
    letravo.start(folder + u"/letravo"_s, {});
    QVERIFY2(letravo.waitForStarted(), qPrintable(letravo.errorString()));
    const auto cleanup = qScopeGuard([&] {
        letravo.kill();
        letravo.waitForFinished(5000);
        if (QTest::currentTestFailed())
            qWarning().noquote() << "letravo said:" << letravo.readAllStandardError();
    });
    QString atspiError;
    const auto atspi = [&](const QString& command, const QString& name = {},
                           const QStringList& options = {}) {
        return e2e::runAtspi(letravo.processId(), command, name, options, 15, &atspiError);
    };
    const QJsonObject window = atspi(u"window"_s);
    QVERIFY2(!window.isEmpty(), qPrintable(atspiError));
    QVERIFY2(window[u"name"_s].toString().contains(u"[ LibreCAD ]"_s),
             qPrintable(window[u"name"_s].toString()));
    const QJsonObject cutButton = atspi(u"find"_s, u"切り取り"_s, {u"--role"_s, u"push button"_s});
    QVERIFY2(!cutButton.isEmpty(), qPrintable(atspiError));

    // The cut: the corners picked on LibreCAD's canvas when it asks for them.
    desk.click(e2e::centreOf(cutButton));
    for (const auto& [prompt, pick] :
         {std::pair{u"切り取りコーナーの 1 点目を指示 :"_s, firstPick},
          std::pair{u"切り取りコーナーの 2 点目を指示 :"_s, secondPick}}) {
        QString error;
        const QJsonObject asked = e2e::runAtspi(cad.processId(), u"find"_s, prompt,
                                                {u"--role"_s, u"label"_s}, 30, &error);
        QVERIFY2(!asked.isEmpty(), qPrintable(prompt + u": "_s + error));
        desk.click(pick);
    }
    QVERIFY2(e2e::waitUntil([&] { return QFile::exists(folder + u"/letravo.tsv"_s); }, 30000),
             "no letravo.tsv after the cut");
    QVERIFY2(!atspi(u"find"_s, u"メッセージ"_s,
                    {u"--role"_s, u"text"_s, u"--contains"_s, u" データを読み込みました."_s})
                  .isEmpty(),
             qPrintable(atspiError));

    // source.png is the screen between the picks.
    const QImage source(folder + u"/source.png"_s);
    QCOMPARE(source.size(), cutRect.size());
    QVERIFY2(source.convertToFormat(QImage::Format_RGB888) == windows.copyScreen(cutRect),
             "source.png is not the screen between the picks");

    // The grid holds the drawing's labels, each near where it is drawn.
    e2e::AtspiTable table(atspi(u"table"_s, kGrid));
    QVERIFY2(!table.isEmpty(), qPrintable(atspiError));
    QString columnsMissing;
    const QList<e2e::InsertedRow> rows = e2e::insertedRows(table, &columnsMissing);
    QVERIFY2(columnsMissing.isEmpty(), qPrintable(columnsMissing));
    QStringList read;
    for (const e2e::InsertedRow& row : rows)
        read << row.text;
    QCOMPARE(rows.size(), scene.labels.size());
    for (const e2e::DrawnLabel& label : scene.labels) {
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const e2e::InsertedRow& r) {
            return r.text == label.text;
        });
        QVERIFY2(row != rows.cend(), qPrintable(label.text + u" not in: "_s + read.join(u'|')));
        const QPointF off = row->basePoint - label.position;
        QVERIFY2(std::hypot(off.x(), off.y()) <= label.height,
                 qPrintable(u"%1: base point %2, %3; drawn at %4, %5"_s.arg(label.text)
                                .arg(row->basePoint.x())
                                .arg(row->basePoint.y())
                                .arg(label.position.x())
                                .arg(label.position.y())));
    }

    // "中央" ticked: the row that a click or Enter makes current is in the
    // middle of LibreCAD's view, within the pixel LibreCAD keeps its offset
    // in. Each reading answers LibreCAD's point prompt with clicks, which
    // keeps the bridge busy for LETRAVO's own calls meanwhile: read it seldom.
    QElapsedTimer sinceReading;
    const auto viewIsAt = [&](const QPointF& p) {
        if (sinceReading.isValid() && sinceReading.elapsed() < 500)
            return false;
        sinceReading.start();
        const std::optional<QPointF> c = cad.viewCentre();
        return c && std::abs(c->x() - p.x()) <= unitsPerPixel &&
               std::abs(c->y() - p.y()) <= unitsPerPixel;
    };
    const QJsonObject centreBox = atspi(u"find"_s, u"中央"_s, {u"--role"_s, u"check box"_s});
    QVERIFY2(!centreBox.isEmpty(), qPrintable(atspiError));
    const int textColumn = table.column(u"文字列"_s);
    // A user who goes on at once: the tick centres LibreCAD on row 1, and
    // the click on row 2 comes while LETRAVO is still at it. Neither may be
    // lost. Then Enter for the rows after it, and row 1 clicked last.
    desk.click(e2e::centreOf(centreBox));
    desk.click(e2e::centreOf(table.cell(1, textColumn)));
    QList<qsizetype> visits;
    for (qsizetype row = 1; row < rows.size(); ++row)
        visits << row;
    visits << 0;
    for (const qsizetype row : visits) {
        if (row == 0)
            desk.click(e2e::centreOf(table.cell(0, textColumn)));
        else if (row > 1)
            QVERIFY(desk.key(kReturn));
        QVERIFY2(
            e2e::waitUntil([&] { return viewIsAt(rows[row].basePoint); }, 20000),
            qPrintable(
                u"VIEWCTR %1, %2; row %3 at %4, %5"_s.arg(cad.viewCentre().value_or(QPointF()).x())
                    .arg(cad.viewCentre().value_or(QPointF()).y())
                    .arg(row + 1)
                    .arg(rows[row].basePoint.x())
                    .arg(rows[row].basePoint.y()) +
                u"; memo: "_s +
                atspi(u"find"_s, u"メッセージ"_s, {u"--role"_s, u"text"_s})[u"text"_s].toString()));
        if (row == 1)
            QVERIFY2(atspi(u"find"_s, u"中央"_s, {u"--role"_s, u"check box"_s})[u"states"_s]
                         .toArray()
                         .contains(u"checked"_s),
                     "the tick on 中央 did not stick");
    }

    // "TEXT 挿入", then the drawing saved in LibreCAD.
    const QJsonObject insert = atspi(u"find"_s, u"TEXT 挿入"_s, {u"--role"_s, u"push button"_s});
    QVERIFY2(!insert.isEmpty(), qPrintable(atspiError));
    const auto canvasShot = [&] { return windows.copyScreen(canvas); };
    QCOMPARE(magentaPixels(canvasShot()), 0);
    desk.click(e2e::centreOf(insert));
    QVERIFY2(e2e::waitUntil([&] { return QFile::exists(folder + u"/temp.dxf"_s); }, 30000),
             "no temp.dxf");
    // A call that needs the drawing puts the texts the bridge holds into it.
    QVERIFY2(e2e::waitUntil([&] {
                 return cad.call(cadbus::layerTablePath, cadbus::layerTableInterface, u"Count"_s)
                            .type() == QDBusMessage::ReplyMessage;
             }),
             "LibreCAD stays busy after the insertion");
    // Row 1's text is in the middle of the view: LibreCAD paints it a
    // moment after the call.
    QVERIFY2(e2e::waitUntil([&] { return magentaPixels(canvasShot()) > 0; }),
             "LibreCAD does not show the inserted texts");
    const QImage withTexts = settled(canvasShot);
    QVERIFY2(!withTexts.isNull(), "LibreCAD's canvas keeps changing after the insertion");
    if (qEnvironmentVariableIsSet("LETRAVO_DEMO_FOLDER")) {
        // The whole image in the view, with every text on it.
        const QPointF size(scene.underlay.width() * scene.scale,
                           scene.underlay.height() * scene.scale);
        const QPointF margin = size / 10;
        QCOMPARE(cad.call(cadbus::applicationPath, cadbus::applicationInterface, u"ZoomToCorners"_s,
                          {QVariant::fromValue(point3(scene.origin - margin)),
                           QVariant::fromValue(point3(scene.origin + size + margin))})
                     .type(),
                 QDBusMessage::ReplyMessage);
        QVERIFY2(e2e::waitUntil([&] { return canvasShot() != withTexts; }),
                 "LibreCAD's canvas does not change after the zoom");
        QVERIFY2(!settled(canvasShot).isNull(), "LibreCAD's canvas keeps changing after the zoom");
        const QString shot =
            qEnvironmentVariable("LETRAVO_DEMO_FOLDER") + u"/librecad-inserted.png"_s;
        QVERIFY2(windowsOnScreen(windows).save(shot), qPrintable(u"cannot save "_s + shot));
    }
    const QDateTime before = QFileInfo(drawingPath).lastModified();
    // The title bar gives LibreCAD the keyboard without touching the drawing.
    desk.click(QPoint(cadRect->center().x(), cadRect->top() - 8));
    QVERIFY2(e2e::waitUntil([&] { return windows.foregroundWindow() == cadWindow; }),
             "LibreCAD does not take the focus");
    QVERIFY(desk.keyWith(kControl, 's'));
    QJsonObject saved;
    QVERIFY2(e2e::waitUntil(
                 [&] {
                     if (QFileInfo(drawingPath).lastModified() == before)
                         return false;
                     saved = e2e::readDxfWithEzdxf(drawingPath);
                     return !saved[u"texts"_s].toArray().isEmpty();
                 },
                 30000),
             "LibreCAD did not save the drawing with the texts");
    QCOMPARE(saved[u"layers"_s].toObject()[u"ZENBRA"_s].toInt(), 6);
    // The bridge tells each layer's colour as the saved file has it, index 7
    // (which LibreCAD keeps as black) included.
    const QJsonObject savedLayers = saved[u"layers"_s].toObject();
    const int layerCount = cad.call(cadbus::layerTablePath, cadbus::layerTableInterface, u"Count"_s)
                               .arguments()
                               .value(0)
                               .toInt();
    QCOMPARE(layerCount, savedLayers.size());
    for (int i = 0; i < layerCount; ++i) {
        const QString path =
            cad.call(cadbus::layerTablePath, cadbus::layerTableInterface, u"Item"_s, {i})
                .arguments()
                .value(0)
                .value<QDBusObjectPath>()
                .path();
        const auto layerCall = [&](const QString& method) {
            return QDBusConnection::sessionBus()
                .call(QDBusMessage::createMethodCall(
                          QString::fromLatin1(cadbus::libreCadServiceName), path,
                          QString::fromLatin1(cadbus::layerInterface), method),
                      QDBus::Block, 10000)
                .arguments()
                .value(0);
        };
        const QString name = layerCall(u"GetName"_s).toString();
        QVERIFY2(savedLayers.contains(name), qPrintable(name));
        QCOMPARE(layerCall(u"GetColour"_s).toInt(), savedLayers[name].toInt());
    }
    // LibreCAD lays each text out at width 1 and writes its own insertion
    // point; the base point is the alignment point.
    const QString wrong = e2e::textsMismatch(saved, rows, 1.0, true);
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
}

QTEST_MAIN(TestLibreCadE2e)
#include "tst_librecad_e2e.moc"

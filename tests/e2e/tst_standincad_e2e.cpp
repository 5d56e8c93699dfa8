// The stand-in CAD as a program: what it keeps and saves, what it refuses
// on the bus, and what it shows. Run through run-e2e.sh --wm.
#include "cad/cadconnection.h"
#include "cad/drawingview.h"
#include "cadbus/cadbusprotocol.h"
#include "e2esupport.h"
#include "platform/dbus/dbuscad.h"
#include "platform/x11/xcbwindowsystem.h"

#include <QDBusVariant>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A file that cannot be opened reads as "<missing>", so it differs from one that is there but
// empty.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// The values go out as an array of doubles. The count is not checked, which lets a data row send a
// point of two coordinates.
QVariant points(std::initializer_list<double> xyz) {
    return QVariant::fromValue(QList<double>(xyz));
}

// The wrapper makes the argument a D-Bus variant that keeps the type of its content: boxed(5)
// carries a signed 32-bit 5, a quint16 stays unsigned 16-bit. A bare QVariant would be sent as its
// content's own type.
QVariant boxed(const QVariant& value) {
    return QVariant::fromValue(QDBusVariant(value));
}

// Only exact matches count, so the blended pixels at the edge of smoothed letters are left out.
int countPixels(const QImage& image, const QColor& colour) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

} // namespace

// Qt Test runs the slots in the order declared here, with initTestCase first and cleanupTestCase
// last. All of them use m_shared, so what one leaves in its drawing or variables is there for the
// next; only the save test stops it and starts it afresh.
class TestStandinCadE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void savesTheDrawingOnExitAndOnRequest();
    void refusesNonsenseOnTheBus_data();
    void refusesNonsenseOnTheBus();
    void commandTextSetsTheSnapMode();
    void textsAppearInTheirLayersColour();
    void cleanupTestCase();

private:
    // Inside this class the name hides QObject::connect, so a signal connection here would have to
    // be written with its class.
    std::unique_ptr<CadApplication> connect();

    XcbWindowSystem m_windows;
    // Holds the saved drawings and the FIFO. It lives as long as the test object, so the data
    // function and the test function find the same FIFO under the same name.
    QTemporaryDir m_dir;
    e2e::StandinCad m_shared; // for the checks that change nothing lasting
};

// If a check fails here, Qt Test runs none of the test functions.
void TestStandinCadE2e::initTestCase() {
    QVERIFY2(m_windows.isConnected(), "no X server: run under run-e2e.sh");
    QVERIFY2(m_shared.start(), qPrintable(m_shared.errorOutput()));
}

void TestStandinCadE2e::cleanupTestCase() {
    QCOMPARE(m_shared.stop(), 0);
}

// connectCad fills the pointer passed to it. A connection that fails shows only as a null pointer,
// so callers check the result before using it.
std::unique_ptr<CadApplication> TestStandinCadE2e::connect() {
    std::unique_ptr<CadApplication> application;
    connectCad(application, false, m_windows, createDbusCadApplication);
    return application;
}

// Builds a drawing over the bus, saves it once by request and once by ending the program, compares
// the two files and then has ezdxf, a reader independent of the program, say what is in them.
void TestStandinCadE2e::savesTheDrawingOnExitAndOnRequest() {
    // connect() does not say which instance it wants, so the shared one has to be gone before
    // another is started.
    m_shared.stop();
    const QString onExit = m_dir.filePath(u"on-exit.dxf"_s);
    const QString onRequest = m_dir.filePath(u"on-request.dxf"_s);
    e2e::StandinCad cad;
    QVERIFY2(
        cad.start({u"--underlay"_s,
                   QStringLiteral(LETRAVO_SOURCE_DIR "/tools/standin-cad/sample/floorplan.png"),
                   u"--scale"_s, u"10"_s, u"--save"_s, onExit}),
        qPrintable(cad.errorOutput()));
    {
        // The block ends the connection and the objects got from it before the program is stopped.
        const auto application = connect();
        QVERIFY(application);
        const auto doc = application->currentDocument();
        const auto layers = doc->layerTable();
        // A new drawing starts with the single layer "0".
        QCOMPARE(layers->layerCount(), 1);
        QCOMPARE(layers->layerAt(0)->layerName(), u"0"_s);
        layers->addLayer(u"ZENBRA"_s)->setLayerColour(6);
        // Adding a layer that exists, in other letters, gives it back.
        QCOMPARE(layers->addLayer(u"zenbra"_s)->layerName(), u"ZENBRA"_s);
        QCOMPARE(layers->layerCount(), 2);

        const CadPoint at{3000, 4000, 0};
        const auto text = doc->entitySpace()->addTextEntity(u"洋室 6.0帖"_s, at, 250);
        text->setTextJustification(cadcode::justifyMiddleLeft);
        text->setTextAlignPoint(at);
        text->setTextWidthFactor(0.8);
        // Radians here, degrees in the DXF: a quarter turn has to come back as 90. QCOMPARE takes
        // doubles as equal within a small relative error, so the conversion may round.
        text->setTextRotation(M_PI / 2);
        text->setEntityLayer(u"ZENBRA"_s);
        // This text keeps its defaults, so it must land on layer "0"; its place tests negative and
        // fractional coordinates.
        doc->entitySpace()->addTextEntity(u"GL+1200"_s, CadPoint{-5.5, 7.25, 0}, 2.5);

        // This stays the last step in the block: a change to the drawing after it would make the
        // two files differ.
        const QDBusMessage saved = cad.call(u"/Document"_s, u"org.letravo.StandinCad.Document"_s,
                                            u"SaveDxf"_s, {onRequest});
        QCOMPARE(saved.type(), QDBusMessage::ReplyMessage);
    }
    // The file named by --save is compared only after the program has ended, since it is written
    // on exit.
    QCOMPARE(cad.stop(), 0);
    // Compared byte for byte, so the same drawing must give the same file each time, with nothing
    // in it such as the time of saving.
    QCOMPARE(readFile(onExit), readFile(onRequest));

    const QJsonObject dxf = e2e::readDxfWithEzdxf(onExit);
    QCOMPARE(dxf["version"].toString(), u"AC1009"_s);
    QCOMPARE(dxf["layers"].toObject()["ZENBRA"].toInt(), 6);
    const QJsonArray texts = dxf["texts"].toArray();
    QCOMPARE(texts.size(), 2);
    // The texts are expected in the order they were added.
    const QJsonObject first = texts[0].toObject();
    QCOMPARE(first["text"].toString(), u"洋室 6.0帖"_s);
    QCOMPARE(first["layer"].toString(), u"ZENBRA"_s);
    QCOMPARE(first["height"].toDouble(), 250.0);
    QCOMPARE(first["width"].toDouble(), 0.8);
    QCOMPARE(first["rotation"].toDouble(), 90.0);
    // Middle left is stored as two numbers, 0 for left and 2 for middle. The place of such a text
    // is checked by its alignment point, that of the second text by its insertion point.
    QCOMPARE(first["halign"].toInt(), 0);
    QCOMPARE(first["valign"].toInt(), 2);
    QCOMPARE(first["align"].toArray()[0].toDouble(), 3000.0);
    QCOMPARE(first["align"].toArray()[1].toDouble(), 4000.0);
    const QJsonObject second = texts[1].toObject();
    QCOMPARE(second["text"].toString(), u"GL+1200"_s);
    QCOMPARE(second["layer"].toString(), u"0"_s);
    QCOMPARE(second["insert"].toArray()[0].toDouble(), -5.5);
    QCOMPARE(second["insert"].toArray()[1].toDouble(), 7.25);

    // The remaining test functions and cleanupTestCase need the shared program again.
    QVERIFY2(m_shared.start(), qPrintable(m_shared.errorOutput()));
}

// Each row is one call and the error name it must bring. The rows run in order on the same
// program, so the calls that are answered leave their mark: OSMODE at 4133, the text with the tab,
// the window state.
void TestStandinCadE2e::refusesNonsenseOnTheBus_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("method"); // Interface.Method, the interface's last part
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QString>("error"); // empty: answered

    const QString invalid = QString::fromLatin1(cadbus::errorInvalidArgument);
    const QString doc = u"/Document"_s;
    const QString app = u"/Application"_s;
    // Lower case on purpose: variable names are found whatever their case.
    QTest::newRow("known variable")
        << doc << u"Document.ReadSystemVariable"_s << QVariantList{u"viewctr"_s} << QString();
    QTest::newRow("unknown variable")
        << doc << u"Document.ReadSystemVariable"_s << QVariantList{u"FOO"_s}
        << QString::fromLatin1(cadbus::errorUnknownVariable);
    QTest::newRow("read-only variable")
        << doc << u"Document.WriteSystemVariable"_s << QVariantList{u"VIEWSIZE"_s, boxed(5)}
        << QString::fromLatin1(cadbus::errorReadOnly);
    QTest::newRow("osmode in range") << doc << u"Document.WriteSystemVariable"_s
                                     << QVariantList{u"OSMODE"_s, boxed(4133)} << QString();
    // With 16391 accepted in commandTextSetsTheSnapMode, this puts the upper limit somewhere below
    // 40000.
    QTest::newRow("osmode out of range") << doc << u"Document.WriteSystemVariable"_s
                                         << QVariantList{u"OSMODE"_s, boxed(40000)} << invalid;
    // All 64 bits are set, which a signed integer of that width would read as -1; it must be
    // refused as the huge number it is.
    QTest::newRow("osmode of 2^64-1, no -1")
        << doc << u"Document.WriteSystemVariable"_s
        << QVariantList{u"OSMODE"_s, boxed(QVariant::fromValue(~qulonglong(0)))} << invalid;
    QTest::newRow("osmode 65535 as unsigned 16-bit")
        << doc << u"Document.WriteSystemVariable"_s
        << QVariantList{u"OSMODE"_s, boxed(QVariant::fromValue(quint16(65535)))} << invalid;
    QTest::newRow("osmode 4133 as unsigned 64-bit")
        << doc << u"Document.WriteSystemVariable"_s
        << QVariantList{u"OSMODE"_s, boxed(QVariant::fromValue(qulonglong(4133)))} << QString();
    // QVariant would readily convert the text "3" to the number 3, so the type has to be looked at
    // before the value.
    QTest::newRow("osmode as a text") << doc << u"Document.WriteSystemVariable"_s
                                      << QVariantList{u"OSMODE"_s, boxed(u"3"_s)} << invalid;
    QTest::newRow("layer colour 7")
        << u"/Document/Layers/0"_s << u"Layer.SetColour"_s << QVariantList{7} << QString();
    QTest::newRow("layer colour 0")
        << u"/Document/Layers/0"_s << u"Layer.SetColour"_s << QVariantList{0} << invalid;
    QTest::newRow("layer beyond the table")
        << u"/Document/Layers"_s << u"LayerTable.Item"_s << QVariantList{5} << invalid;
    // No object exists at this path, hence the bus's own error; the row above asks an existing
    // table for a bad index and gets the program's.
    QTest::newRow("text that does not exist")
        << u"/Document/Texts/9"_s << u"TextEntity.SetRotation"_s << QVariantList{1.0}
        << u"org.freedesktop.DBus.Error.UnknownObject"_s;
    QTest::newRow("text of no height") << u"/Document/ModelSpace"_s << u"EntitySpace.AddText"_s
                                       << QVariantList{u"x"_s, points({0, 0, 0}), 0.0} << invalid;
    // DXF is a format of lines, so a break inside a text would cut its value in two.
    QTest::newRow("text with a line break")
        << u"/Document/ModelSpace"_s << u"EntitySpace.AddText"_s
        << QVariantList{u"GL\r\n+1200"_s, points({0, 0, 0}), 1.0} << invalid;
    // U+0085 lies above ASCII, so a test for characters below 0x20 alone would let it through.
    QTest::newRow("text with a control character")
        << u"/Document/ModelSpace"_s << u"EntitySpace.AddText"_s
        << QVariantList{u"GL\u0085+1200"_s, points({0, 0, 0}), 1.0} << invalid;
    QTest::newRow("text with a tab")
        << u"/Document/ModelSpace"_s << u"EntitySpace.AddText"_s
        << QVariantList{u"GL\t+1200"_s, points({0, 0, 0}), 1.0} << QString();
    QTest::newRow("method the object lacks") << app << u"Application.Frobnicate"_s << QVariantList{}
                                             << u"org.freedesktop.DBus.Error.UnknownMethod"_s;
    // Texts do not fit the method's signature, so the standard error comes back. The next row has
    // the right types but too few numbers, which is the program's own error.
    QTest::newRow("arguments of the wrong types")
        << app << u"Application.ZoomToCorners"_s << QVariantList{u"a"_s, u"b"_s}
        << u"org.freedesktop.DBus.Error.InvalidArgs"_s;
    QTest::newRow("point of two coordinates")
        << app << u"Application.ZoomToCorners"_s << QVariantList{points({0, 0}), points({1, 1})}
        << invalid;
    QTest::newRow("zoom window of no size")
        << app << u"Application.ZoomToCorners"_s
        << QVariantList{points({5, 5, 0}), points({5, 5, 0})} << invalid;
    QTest::newRow("window state 4")
        << app << u"Application.SetWindowState"_s << QVariantList{4} << invalid;
    QTest::newRow("window state 1")
        << app << u"Application.SetWindowState"_s << QVariantList{1} << QString();
    QTest::newRow("saving into a missing folder")
        << doc << u"Document.SaveDxf"_s << QVariantList{u"/nonexistent/x.dxf"_s}
        << QString::fromLatin1(cadbus::errorFailed);
    // Saving puts no file in the place of a FIFO or a device (as /dev/null).
    const QString fifo = m_dir.filePath(u"fifo.dxf"_s);
    // The data function runs in full before the first row, so the FIFO is there when its row
    // comes.
    QVERIFY(QFile::exists(fifo) || mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    // Opening a FIFO for writing normally waits for a reader, so a save that simply opened it
    // could hang instead of answering.
    QTest::newRow("saving onto a FIFO") << doc << u"Document.SaveDxf"_s << QVariantList{fifo}
                                        << QString::fromLatin1(cadbus::errorFailed);
    QTest::newRow("saving onto a folder")
        << doc << u"Document.SaveDxf"_s << QVariantList{m_dir.path()}
        << QString::fromLatin1(cadbus::errorFailed);
}

void TestStandinCadE2e::refusesNonsenseOnTheBus() {
    QFETCH(QString, path);
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QString, error);

    // "Document.SaveDxf" becomes the interface org.letravo.StandinCad.Document and the method
    // SaveDxf.
    const QStringList parts = method.split(u'.');
    const QDBusMessage reply =
        m_shared.call(path, u"org.letravo.StandinCad."_s + parts[0], parts[1], arguments);
    // One comparison serves both kinds of row: a call that is answered gives an empty name, which
    // equals the empty error column.
    QCOMPARE(reply.type() == QDBusMessage::ErrorMessage ? reply.errorName() : QString(), error);
    if (!error.isEmpty())
        QVERIFY2(reply.errorMessage().size() > 10, qPrintable(reply.errorMessage()));
    // A refusal must not end the program, which the following rows use too.
    QVERIFY(m_shared.isRunning());
    const QString fifo = m_dir.filePath(u"fifo.dxf"_s);
    // value(0) gives an invalid QVariant for a row without arguments, where indexing would be out
    // of range.
    if (arguments.value(0) == fifo) {
        struct stat st {};
        // The error reply alone does not show that the file was left as it was: a save that
        // renames a finished file into place would have replaced the FIFO.
        QVERIFY(stat(QFile::encodeName(fifo).constData(), &st) == 0 && S_ISFIFO(st.st_mode));
    }
}

// The escape \x1b ends before SETVAR because S is no hexadecimal digit; a command beginning with A
// to F would be drawn into it.
void TestStandinCadE2e::commandTextSetsTheSnapMode() {
    const auto application = connect();
    QVERIFY(application);
    const auto doc = application->currentDocument();
    // The form the program falls back on when writing the variable fails.
    doc->sendCommandText(u"\x1bSETVAR OSMODE 16391\r"_s);
    // There is no wait in between, so the command must have taken effect by the time this read is
    // answered.
    QCOMPARE(doc->readSystemVariable(u"OSMODE"_s), CadValue(qint32{16391}));
    doc->writeSystemVariable(u"osmode"_s, 0);
    QCOMPARE(doc->readSystemVariable(u"OSMODE"_s), CadValue(qint32{0}));
    // Leaves the value that the accepted rows of the bus test leave.
    doc->writeSystemVariable(u"osmode"_s, 4133);
}

// Puts a text in the middle of the view and looks for its layer's colour on the real screen:
// colour 1 has to show as pure red, and after the change to colour 5 as pure blue.
void TestStandinCadE2e::textsAppearInTheirLayersColour() {
    const auto application = connect();
    QVERIFY(application);
    const auto doc = application->currentDocument();
    const std::optional<DrawingView> view =
        measureDrawingView(m_windows, doc->getDocWindowHandle());
    QVERIFY(view);
    const CadPoint centre = doc->readSystemVariable(u"VIEWCTR"_s).toPoint();
    const double viewSize = doc->readSystemVariable(u"VIEWSIZE"_s).toDouble();

    const auto layer = doc->layerTable()->addLayer(u"MARK"_s);
    layer->setLayerColour(1);
    // VIEWSIZE is the view's height in drawing units, so the letters are a tenth of the view high
    // at whatever zoom it has.
    const auto text = doc->entitySpace()->addTextEntity(u"MARK"_s, centre, viewSize / 10);
    text->setEntityLayer(u"MARK"_s);

    const QRect viewRect(view->left, view->top, view->width, view->height);
    // For a view 600 pixels high this is 60 * 600 / 10 = 3600, a square as high as the letters.
    const int textPixels = view->height / 10 * view->height / 10; // the order of one letter
    // The window may repaint some time after the call returns, so the screen is read until the
    // colour shows.
    QVERIFY(e2e::waitUntil([&] {
        return countPixels(m_windows.copyScreen(viewRect), QColor(255, 0, 0)) > textPixels;
    }));
    layer->setLayerColour(5);
    QVERIFY(e2e::waitUntil([&] {
        // Both counts come from one copy of the screen, so they describe the same moment.
        const QImage shot = m_windows.copyScreen(viewRect);
        // No red may remain: the text already drawn has to change colour with its layer.
        return countPixels(shot, QColor(0, 0, 255)) > textPixels &&
               countPixels(shot, QColor(255, 0, 0)) == 0;
    }));
}

// No GUI application is made: the test opens no window of its own and reads the screen through
// XcbWindowSystem.
QTEST_GUILESS_MAIN(TestStandinCadE2e)
#include "tst_standincad_e2e.moc"

// standin-cad: a small CAD that plays the CAD's part for LETRAVO on Linux.
#include "automationserver.h"
#include "cadbus/cadbusprotocol.h"
#include "cadsession.h"
#include "cadwindow.h"
#include "drawingdxf.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The handler writes to end 0 and the event loop reads from end 1. They are global because a
// signal handler receives nothing but the signal's number.
int g_signalPipe[2] = {-1, -1};

// Runs in signal context, where only async-signal-safe calls such as write() are allowed. It
// therefore just sends a byte; the Qt work happens later in the notifier's slot.
void onTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[0], &byte, 1);
}

// SIGTERM, SIGINT and SIGHUP end the program as closing its window does, so
// that --save still writes the drawing.
void quitOnTerminationSignals(QApplication& app) {
    // Without the pair no handler is installed, and the signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0)
        return;
    // A byte sent before app.exec() starts waits in the socket, so an early signal still ends the
    // program once the loop runs.
    auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        // The byte must be taken out, or the notifier would fire again for as long as it lies
        // there.
        [[maybe_unused]] const ssize_t got = ::read(g_signalPipe[1], &byte, 1);
        app.closeAllWindows();
        // Ends app.exec() with code 0, which main requires before it saves.
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

// Gives back 2, the exit code of a start that was refused, so that main can return it directly; a
// failed save gives 1.
int refuse(const QString& message) {
    std::fprintf(stderr, "standin-cad: %s\n", qPrintable(message));
    return 2;
}

std::optional<double> finiteNumber(const QString& text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

} // namespace

int main(int argc, char** argv) {
    // Only the drawing window and its two children need X11 windows of their own.
    QCoreApplication::setAttribute(Qt::AA_DontCreateNativeWidgetSiblings);
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"standin-cad"_s);

    QCommandLineParser parser;
    parser.setApplicationDescription(
        u"A small CAD that shows a drawing (a raster underlay placed in drawing units, plus TEXT "
        u"entities) and serves its automation on the D-Bus session bus as %1."_s.arg(
            QLatin1StringView(cadbus::serviceName)));
    parser.addHelpOption();
    const QCommandLineOption underlayOption(u"underlay"_s,
                                            u"The raster underlay (PNG, JPEG, ...)."_s, u"IMAGE"_s);
    const QCommandLineOption originOption(
        u"origin"_s, u"Drawing position of the image's lower-left corner (default 0,0)."_s,
        u"X,Y"_s);
    const QCommandLineOption scaleOption(
        u"scale"_s, u"Drawing units per image pixel, greater than 0 (default 1)."_s, u"S"_s);
    const QCommandLineOption saveOption(
        u"save"_s, u"On a normal exit, write the layers and TEXT entities to FILE (DXF R12)."_s,
        u"FILE.dxf"_s);
    parser.addOptions({underlayOption, originOption, scaleOption, saveOption});
    // parse() only reports errors, where process() would print and exit by itself. So errors leave
    // through refuse with code 2, and --help has to be handled here.
    if (!parser.parse(QApplication::arguments()))
        return refuse(parser.errorText());
    if (parser.isSet(u"help"_s)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty())
        return refuse(
            u"unexpected argument \"%1\"; see --help."_s.arg(parser.positionalArguments().first()));

    QPointF origin(0, 0);
    if (parser.isSet(originOption)) {
        // Exactly two parts are needed: "10,-2.5" gives x 10 and y -2.5, while "10" and "1,2,3"
        // are refused. The decimal sign is a point, so "1,5" means x 1 and y 5.
        const QStringList parts = parser.value(originOption).split(u',');
        const std::optional<double> x = parts.size() == 2 ? finiteNumber(parts[0]) : std::nullopt;
        const std::optional<double> y = parts.size() == 2 ? finiteNumber(parts[1]) : std::nullopt;
        if (!x || !y)
            return refuse(u"--origin takes two numbers as X,Y, not \"%1\"."_s.arg(
                parser.value(originOption)));
        origin = QPointF(*x, *y);
    }
    // With 0.5, an image 1000 pixels wide covers 500 drawing units. Origin and scale are checked
    // even without --underlay, but are used only when an image was loaded.
    double scale = 1.0;
    if (parser.isSet(scaleOption)) {
        const std::optional<double> s = finiteNumber(parser.value(scaleOption));
        if (!s || *s <= 0)
            return refuse(u"--scale takes a number of drawing units per image pixel greater than "
                          u"0, not \"%1\"."_s.arg(parser.value(scaleOption)));
        scale = *s;
    }
    QImage underlay;
    QString drawingName = u"Drawing1"_s;
    if (parser.isSet(underlayOption)) {
        const QString file = parser.value(underlayOption);
        QImageReader reader(file);
        underlay = reader.read();
        if (underlay.isNull())
            return refuse(u"cannot read the underlay \"%1\": %2"_s.arg(file, reader.errorString()));
        drawingName = QFileInfo(file).fileName();
    }
    const QString savePath = parser.value(saveOption);
    // Checked before the window opens, so that a wrong folder shows now and not at exit, when the
    // texts would be lost. An empty name must be refused here, because the save at the end
    // silently skips an empty path.
    if (parser.isSet(saveOption)) {
        const QFileInfo target(savePath);
        if (savePath.isEmpty() || !target.absoluteDir().exists() || target.isDir())
            return refuse(
                u"--save needs a file in an existing folder, not \"%1\"."_s.arg(savePath));
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return refuse(u"no D-Bus session bus: %1"_s.arg(bus.lastError().message()));
    // Stops a second instance before it shows a window. The name could still be taken between here
    // and registerService, so that call is checked too.
    if (bus.interface()->isServiceRegistered(QString::fromLatin1(cadbus::serviceName)))
        return refuse(u"another program already owns the bus name %1."_s.arg(
            QLatin1StringView(cadbus::serviceName)));

    // The order of these locals matters: they are destroyed in reverse, so the server goes before
    // the window, and both go before the session they were given.
    CadSession session;
    if (!underlay.isNull())
        session.drawing().setUnderlay(underlay, origin, scale);
    CadWindow window(session, drawingName);
    AutomationServer server(session, window);
    // SubPath hands the server the calls to every path below "/" as well. The objects are
    // registered before the bus name, so whoever sees the name can already call them.
    if (!bus.registerVirtualObject(u"/"_s, &server, QDBusConnection::SubPath))
        return refuse(u"cannot serve the automation objects on the bus."_s);
    quitOnTerminationSignals(app);

    // The bus name appears once the window is on the screen (exposed, so
    // the window manager has taken it) and drawn: a caller that sees the
    // name finds the CAD's windows too.
    QTimer untilShown;
    untilShown.setInterval(20);
    // Looks every 20 ms until the window is exposed, since the first paint alone does not prove
    // that. The timer stops before the name is requested, so it is requested once.
    QObject::connect(&untilShown, &QTimer::timeout, &app, [&] {
        if (!window.windowHandle() || !window.windowHandle()->isExposed())
            return;
        untilShown.stop();
        if (!bus.registerService(QString::fromLatin1(cadbus::serviceName))) {
            std::fprintf(stderr, "standin-cad: cannot own the bus name %s: %s\n",
                         cadbus::serviceName, qPrintable(bus.lastError().message()));
            // Ends the event loop with code 2, which also keeps the drawing from being saved
            // below.
            QApplication::exit(2);
        }
    });
    // Connected before show(), so that the first paint cannot be missed. qOverload picks the
    // start() without an argument, which uses the interval set above.
    QObject::connect(&window, &CadWindow::firstPainted, &untilShown, qOverload<>(&QTimer::start));
    window.show();
    int code = app.exec();
    // A prompt may still be waiting when the loop ends; it is cancelled while the bus name is
    // still held.
    session.cancelPrompt(u"The CAD has closed."_s);

    // Only a normal exit writes the file. If writing fails, the exit code becomes 1, so a calling
    // script can tell.
    if (code == 0 && !savePath.isEmpty()) {
        if (const QString error = saveDrawingDxf(session.drawing(), savePath); !error.isEmpty()) {
            std::fprintf(stderr, "standin-cad: %s\n", qPrintable(error));
            code = 1;
        }
    }
    // Released after the save: once the name is gone, the attempt to write the file is over.
    bus.unregisterService(QString::fromLatin1(cadbus::serviceName));
    return code;
}

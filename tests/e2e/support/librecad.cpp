/*
 * Runs a real LibreCAD as a child process and talks to it over the session bus. A home folder
 * holding the bridge plugin has to be prepared first, then the program is started on a drawing,
 * and only then do the queries get answers. The queries go through one blocking call, and a failed
 * one comes back as an empty or zero value, not as an error.
 */
#include "librecad.h"

#include "cadbus/cadbusprotocol.h"
#include "e2esupport.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace e2e {

QString libreCadBridgePlugin() {
    return QStringLiteral(LETRAVO_E2E_BRIDGE);
}

// Needs a home without the plugin in it: QFile::copy does not overwrite, so a second run on the
// same folder returns false. The folders come first because neither the copy nor the open creates
// them.
bool makeLibreCadHome(const QString& home) {
    const QString plugin = libreCadBridgePlugin();
    if (!QDir().mkpath(home + u"/.config/LibreCAD"_s) ||
        !QDir().mkpath(home + u"/.librecad/plugins"_s) ||
        !QFile::copy(plugin, home + u"/.librecad/plugins/"_s + QFileInfo(plugin).fileName()))
        return false;
    QFile conf(home + u"/.config/LibreCAD/LibreCAD.conf"_s);
    // No welcome dialog and no splash: either would keep the main window back.
    return conf.open(QIODevice::WriteOnly) &&
           conf.write("[Startup]\nFirstLoad=0\nShowSplash=0\n") > 0;
}

// The wait reaps the killed process, for up to 5 s, before QProcess itself is destroyed.
LibreCad::~LibreCad() {
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool LibreCad::start(const QString& home, const QString& drawing) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"HOME"_s, home);
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // Its prompts are read the way a screen reader reads them.
    env.insert(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s, u"1"_s);
    m_process.setProcessEnvironment(env);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(QStandardPaths::findExecutable(u"librecad"_s), {drawing});
    if (!m_process.waitForStarted())
        return false;
    // An early exit also ends the wait, so a crash at startup does not use up the 60 s; the state
    // check after it turns that case into false.
    return e2e::waitUntil(
               [&] {
                   return m_process.state() == QProcess::NotRunning ||
                          call(cadbus::applicationPath, cadbus::applicationInterface,
                               u"CurrentDocument"_s)
                                  .type() == QDBusMessage::ReplyMessage;
               },
               60000) &&
           m_process.state() != QProcess::NotRunning;
}

// Blocks for up to 10 s; on a timeout the result is an error message, so callers check its type or
// its arguments.
QDBusMessage LibreCad::call(const char* path, const char* interface, const QString& method,
                            const QVariantList& arguments) const {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QString::fromLatin1(cadbus::libreCadServiceName), QString::fromLatin1(path),
        QString::fromLatin1(interface), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

QVariant LibreCad::variable(const QString& name) const {
    const QDBusMessage reply =
        call(cadbus::documentPath, cadbus::documentInterface, u"ReadSystemVariable"_s, {name});
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments().value(0).value<QDBusVariant>().variant();
}

std::optional<QPointF> LibreCad::viewCentre() const {
    const QVariant v = variable(u"VIEWCTR"_s);
    // QtDBus may hand over an array inside a variant still marshalled, as a QDBusArgument, which
    // value() alone would not turn into a list.
    const QList<double> xyz = v.userType() == qMetaTypeId<QDBusArgument>()
                                  ? qdbus_cast<QList<double>>(v.value<QDBusArgument>())
                                  : v.value<QList<double>>();
    if (xyz.size() != 3)
        return std::nullopt;
    // The z coordinate is dropped.
    return QPointF(xyz[0], xyz[1]);
}

// 0 when the call fails, as the error's text does not parse as a number.
quint64 LibreCad::window() const {
    return call(cadbus::applicationPath, cadbus::applicationInterface, u"GetWindowHandle"_s)
        .arguments()
        .value(0)
        .toULongLong();
}

QRect LibreCad::canvasInWindow() const {
    const QList<QVariant> r =
        call(cadbus::documentPath, cadbus::canvasInterface, u"GetCanvasRect"_s).arguments();
    // An error reply carries no four arguments, so it gives a null rectangle.
    if (r.size() != 4)
        return {};
    return QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
}

} // namespace e2e

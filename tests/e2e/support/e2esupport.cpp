#include "e2esupport.h"

#include "platform/x11/xcbhelpers.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QThread>
#include <xcb/xtest.h>

using namespace Qt::StringLiterals;

namespace {

constexpr char kService[] = "org.letravo.StandinCad";

bool cadOnBus() {
    // A failed bus query counts as "not registered", so stop() does not keep waiting on a bus that
    // no longer answers.
    const QDBusReply<bool> owned = QDBusConnection::sessionBus().interface()->isServiceRegistered(
        QString::fromLatin1(kService));
    return owned.isValid() && owned.value();
}

// Whether the CAD's bus name belongs to this process: a CAD that has just
// ended may still hold the name for a moment.
bool cadOnBusAs(qint64 pid) {
    const QDBusReply<uint> owner =
        QDBusConnection::sessionBus().interface()->servicePid(QString::fromLatin1(kService));
    return owner.isValid() && owner.value() == pid;
}

} // namespace

namespace e2e {

QString programFolder() {
    // The macro has to expand to a string literal when this is compiled, as QStringLiteral takes
    // nothing else.
    return QStringLiteral(LETRAVO_E2E_PROGRAM_DIR);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    // The condition is tested before the deadline, so it is tried at least once even with a
    // timeout of 0, and success on the last pass still counts. A timeout of -1 makes the deadline
    // never expire.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

StandinCad::~StandinCad() {
    if (isRunning())
        stop();
}

bool StandinCad::start(const QStringList& arguments, int timeoutMs) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    m_process.setProcessEnvironment(env);
    // Standard error stays apart from standard output, so errorOutput() returns only the former.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(programFolder() + u"/standin-cad"_s, arguments);
    if (!m_process.waitForStarted(timeoutMs))
        return false;
    const qint64 pid = m_process.processId();
    // Ends early when the process dies, rather than sitting out the timeout; isRunning() below
    // then tells that case from success. The timeout applies to this wait and to waitForStarted()
    // separately, so start() can take up to about twice timeoutMs.
    const bool up = waitUntil([&] { return !isRunning() || cadOnBusAs(pid); }, timeoutMs);
    return up && isRunning();
}

int StandinCad::stop(int timeoutMs) {
    if (!isRunning())
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    m_process.terminate();
    bool ended = m_process.waitForFinished(timeoutMs);
    if (!ended) {
        m_process.kill();
        m_process.waitForFinished(timeoutMs);
    }
    // The next CAD of the test must not meet this one's name on the bus.
    waitUntil([] { return !cadOnBus(); }, timeoutMs);
    // Without `ended`, the result would rest on the exit status alone; with it, a CAD that
    // outlasted the terminate request gives -1 in any case, as does one that crashed.
    return ended && m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString StandinCad::errorOutput() {
    // Reading empties the process's buffer, so the text is gathered in m_errors and each call
    // returns everything so far, not just what is new.
    m_errors += m_process.readAllStandardError();
    return QString::fromLocal8Bit(m_errors);
}

QDBusMessage StandinCad::call(const QString& path, const QString& interface, const QString& method,
                              const QVariantList& arguments, int timeoutMs) const {
    QDBusMessage request =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), path, interface, method);
    request.setArguments(arguments);
    // Block waits without running the event loop, so the test handles no events of its own until
    // the reply or the timeout. A failure comes back as an error message, not as an exception.
    return QDBusConnection::sessionBus().call(request, QDBus::Block, timeoutMs);
}

void StandinCad::answerBusy(quint32 count) const {
    call(u"/Application"_s, u"org.letravo.StandinCad.Testing"_s, u"AnswerBusy"_s, {count});
}

void StandinCad::openModalDialog() const {
    call(u"/Application"_s, u"org.letravo.StandinCad.Testing"_s, u"OpenModalDialog"_s);
}

QString StandinCad::promptText() const {
    return call(u"/Application"_s, u"org.letravo.StandinCad.Testing"_s, u"PromptText"_s)
        .arguments()
        .value(0)
        .toString();
}

QVariant StandinCad::variable(const QString& name) const {
    const QDBusMessage reply =
        call(u"/Document"_s, u"org.letravo.StandinCad.Document"_s, u"ReadSystemVariable"_s, {name});
    // The value arrives wrapped in a D-Bus variant. An error reply holds no such variant, so it
    // ends up as an invalid QVariant.
    const QVariant value = reply.arguments().value(0).value<QDBusVariant>().variant();
    // Qt leaves an array inside a variant undecoded, as a QDBusArgument; it is unpacked here so
    // that callers get a plain list of doubles for a point.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return QVariant::fromValue(qdbus_cast<QList<double>>(value.value<QDBusArgument>()));
    return value;
}

X11Desk::X11Desk() {
    const xcb::Display display = xcb::connect(nullptr);
    m_connection = display.connection;
    m_screen = display.screen;
}

X11Desk::~X11Desk() {
    if (m_connection)
        xcb_disconnect(m_connection);
}

void X11Desk::moveTo(const QPoint& p) {
    // Detail 0 makes the motion absolute, in root window coordinates, which the protocol carries
    // as 16-bit numbers.
    xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_screen->root,
                        static_cast<int16_t>(p.x()), static_cast<int16_t>(p.y()), 0);
    xcb::sync(m_connection);
}

void X11Desk::click(const QPoint& p, int button) {
    moveTo(p);
    QThread::msleep(30); // the motion reaches the window before the press
    xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, static_cast<uint8_t>(button),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, static_cast<uint8_t>(button),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb::sync(m_connection);
    // The server may answer the sync before it has handled the release, and
    // a motion sent meanwhile moves the pointer first: the release then
    // reaches the window at the next click's place, outside the control
    // pressed, and the click does nothing. Until the pointer shows the
    // button up, the release is not handled.
    const uint16_t held = button >= 1 && button <= 5 ? XCB_BUTTON_MASK_1 << (button - 1) : 0;
    const QDeadlineTimer deadline(2000);
    while (held && !deadline.hasExpired()) {
        xcb::Reply<xcb_query_pointer_reply_t> pointer(xcb_query_pointer_reply(
            m_connection, xcb_query_pointer(m_connection, m_screen->root), nullptr));
        if (!pointer || !(pointer->mask & held))
            break;
    }
}

bool X11Desk::key(quint32 keysym) {
    const std::optional<xcb_keycode_t> keycode = xcb::keycodeOf(m_connection, keysym);
    if (!keycode)
        return false;
    xcb_test_fake_input(m_connection, XCB_KEY_PRESS, *keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, *keycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0,
                        0);
    xcb::sync(m_connection);
    return true;
}

bool X11Desk::keyWith(quint32 modifier, quint32 keysym) {
    const std::optional<xcb_keycode_t> held = xcb::keycodeOf(m_connection, modifier);
    const std::optional<xcb_keycode_t> keycode = xcb::keycodeOf(m_connection, keysym);
    // Both keys are looked up before anything is sent, so a failure cannot leave the modifier held
    // down.
    if (!held || !keycode)
        return false;
    // The modifier goes down first and comes up last, so the key's press and release both happen
    // while it is held.
    for (const auto& [type, code] : {std::pair{XCB_KEY_PRESS, *held},
                                     {XCB_KEY_PRESS, *keycode},
                                     {XCB_KEY_RELEASE, *keycode},
                                     {XCB_KEY_RELEASE, *held}})
        xcb_test_fake_input(m_connection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb::sync(m_connection);
    return true;
}

void X11Desk::requestClose(quint64 window) {
    xcb_client_message_event_t event = {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window);
    event.type = xcb::internAtom(m_connection, "_NET_CLOSE_WINDOW");
    event.data.data32[0] = XCB_CURRENT_TIME;
    event.data.data32[1] = 2; // a pager or a user's tool, which the manager obeys
    // The event goes to the root window, with the masks a window manager listens on; event.window
    // only names the window to close.
    xcb_send_event(m_connection, 0, m_screen->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb::sync(m_connection);
}

std::optional<quint32> X11Desk::wmState(quint64 window) {
    // The property's type is the atom WM_STATE as well as its name, hence the same atom twice
    // below.
    const xcb_atom_t wmStateAtom = xcb::internAtom(m_connection, "WM_STATE");
    return xcb::propertyValue32(m_connection, static_cast<xcb_window_t>(window), wmStateAtom,
                                wmStateAtom);
}

QStringList X11Desk::netWmState(quint64 window) {
    QStringList names;
    const QList<quint32> atoms =
        xcb::propertyValues32(m_connection, static_cast<xcb_window_t>(window),
                              xcb::internAtom(m_connection, "_NET_WM_STATE"), XCB_ATOM_ATOM, 64);
    for (const quint32 atom : atoms) {
        xcb::Reply<xcb_get_atom_name_reply_t> name(
            xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
        // An atom whose name cannot be fetched is left out of the list. The name in the reply is
        // not null-terminated, so its length must be passed along.
        if (name)
            names << QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                         xcb_get_atom_name_name_length(name.get()));
    }
    return names;
}

} // namespace e2e

/*
 * Implements the CAD automation interfaces as proxies for objects that live in the CAD's process
 * and are reached over the D-Bus session bus. Work starts at the application proxy: its reply
 * names the current document's object path, and the document's replies name the paths of the layer
 * table, the entity space and the point input. Each proxy holds a Remote, whose call() sends the
 * request, waits for the answer and checks its type. The proxies cache no values, so each reading
 * asks the CAD again, and failures surface as CadError.
 */
#include "platform/dbus/dbuscad.h"

#include "cadbus/cadbusprotocol.h"
#include "platform/dbus/dbuscall.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <climits>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The CAD's end of the bus, shared by every proxy of one application.
struct Peer {
    // Copies of a QDBusConnection share one connection, so a Peer can be copied into each proxy
    // without opening another.
    QDBusConnection bus;
    DbusCadPeer target;
};

// One object of the CAD on the bus, reached through one of its interfaces.
class Remote {
public:
    Remote(const Peer& peer, const QString& path, const char* interface)
        : m_peer(peer), m_path(path), m_interface(QString::fromLatin1(interface)) {}

    // The reply's arguments, which must have the D-Bus signature `signature`.
    // A call without an answer after `timeoutMs` fails: the CAD does not
    // answer. A prompt waits for the user for as long as the user takes.
    QVariantList call(const char* method, const QVariantList& arguments, const char* signature,
                      int timeoutMs = cadwait::noAnswerAfterMs) const {
        QDBusMessage request = QDBusMessage::createMethodCall(
            m_peer.target.serviceName, m_path, m_interface, QString::fromLatin1(method));
        request.setArguments(arguments);
        // The bus itself never gives up (INT_MAX); the limit is callWithRetry's.
        const QDBusMessage reply = callWithRetry(std::function<QDBusPendingCall()>([&] {
                                                     // The lambda refers to the request on this stack
                                                     // frame, which holds because callWithRetry returns
                                                     // the finished reply before the frame ends.
                                                     return m_peer.bus.asyncCall(request, INT_MAX);
                                                 }),
                                                 timeoutMs);
        // The callers rely on this check when they take arguments by position without testing
        // them. Methods without a result expect the empty signature. A Count answered with a
        // double, for instance, fails here with "d" where "i" was expected, instead of being
        // converted silently.
        if (reply.signature() != QLatin1StringView(signature))
            throw CadError(u"The CAD answered %1.%2 with \"%3\" where \"%4\" was expected."_s.arg(
                m_interface, QString::fromLatin1(method), reply.signature(),
                QString::fromLatin1(signature)));
        return reply.arguments();
    }

    const Peer& peer() const { return m_peer; }

private:
    // A copy, not a reference, since a proxy may outlive the one that made it: insertTexts keeps a
    // text entity after the temporary entity space it came from is gone.
    Peer m_peer;
    QString m_path;
    QString m_interface;
};

// A point travels as an array of doubles, D-Bus type "ad", with all three coordinates. An array
// can also be empty, which is how "no point" is said in both directions.
QVariant pointArgument(const CadPoint& point) {
    return QVariant::fromValue(QList<double>{point.x, point.y, point.z});
}

QList<double> doublesOf(const QVariant& value) {
    // Qt leaves an array that came over the bus packed in a QDBusArgument until it is cast to a
    // concrete type; a variant that already holds the list is read directly.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>())
        return qdbus_cast<QList<double>>(value.value<QDBusArgument>());
    return value.value<QList<double>>();
}

// An empty array is the CAD's "no point".
std::optional<CadPoint> optionalPoint(const QVariant& value) {
    const QList<double> xyz = doublesOf(value);
    if (xyz.isEmpty())
        return std::nullopt;
    // Two or four coordinates mean that the two sides disagree on the format, so this is an error
    // and not a missing point.
    if (xyz.size() != 3)
        throw CadError(u"The CAD gave a point of %1 coordinates."_s.arg(xyz.size()));
    return CadPoint{xyz[0], xyz[1], xyz[2]};
}

// Any variant that holds no object path would give an empty string here; the callers ask for the
// signature "o" first.
QString pathOf(const QVariant& value) {
    return value.value<QDBusObjectPath>().path();
}

// Brings a system variable's value to one of the kinds used here: 32-bit integer, double, string,
// point or empty value. Other types, booleans among them, throw, so a new kind needs its own case.
CadValue cadValueOf(const QVariant& value) {
    switch (value.metaType().id()) {
    case QMetaType::Int:
        return CadValue(value.value<qint32>());
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        bool ok = false;
        const qlonglong n = value.toLongLong(&ok);
        // Tested before the cast, which would change the number: an unsigned 3000000000 lies above
        // 2147483647 and throws instead of turning negative.
        if (!ok || n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max())
            throw CadError(u"The CAD gave an integer that does not fit 32 bits."_s);
        return CadValue(static_cast<qint32>(n));
    }
    case QMetaType::Double:
        return CadValue(value.toDouble());
    case QMetaType::QString:
        return CadValue(value.toString());
    default:
        break;
    }
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const auto argument = value.value<QDBusArgument>();
        // Looking at the signature does not move the argument's read position, so optionalPoint
        // can still read the whole array from the value.
        if (argument.currentSignature() == "ad"_L1) {
            const std::optional<CadPoint> point = optionalPoint(value);
            return point ? CadValue(*point) : CadValue();
        }
        throw CadError(
            u"The CAD gave a value of the unknown kind \"%1\"."_s.arg(argument.currentSignature()));
    }
    throw CadError(u"The CAD gave a value of the unknown kind \"%1\"."_s.arg(
        QString::fromLatin1(value.typeName())));
}

// A CAD that serves an older or smaller automation (the LibreCAD bridge) lacks
// the method: it cannot do that, which is no failure of the call.
bool isUnknownMethod(const CadError& e) {
    // The decision rests on the D-Bus error name, not on the message. Only entityHandle and
    // deleteEntities ask this; elsewhere a missing method stays an error.
    return e.name() == "org.freedesktop.DBus.Error.UnknownMethod"_L1 ||
           e.name() == "org.freedesktop.DBus.Error.NotSupported"_L1;
}

// Each setter is a call of its own that waits for the CAD's answer. With EntitySpace, AddText, the
// five setters and GetHandle, insertTexts makes eight calls for a text whose handle it records.
// When a setter fails, the entity stays in the drawing with what was set before.
class DbusTextEntity final : public CadTextEntity {
public:
    DbusTextEntity(const Peer& peer, const QString& path)
        : m_remote(peer, path, cadbus::textEntityInterface) {}
    void setTextJustification(qint32 code) override {
        // The C++ type of an argument decides its D-Bus type: qint32 goes out as "i", double as
        // "d", QString as "s". Changing a parameter's type therefore changes the message that the
        // CAD receives.
        m_remote.call("SetJustification", {code}, "");
    }
    void setTextAlignPoint(const CadPoint& point) override {
        m_remote.call("SetAlignPoint", {pointArgument(point)}, "");
    }
    void setTextWidthFactor(double factor) override {
        m_remote.call("SetWidthFactor", {factor}, "");
    }
    void setTextRotation(double radians) override { m_remote.call("SetRotation", {radians}, ""); }
    void setEntityLayer(const QString& layerName) override {
        m_remote.call("SetLayer", {layerName}, "");
    }
    std::optional<QString> entityHandle() override {
        try {
            return m_remote.call("GetHandle", {}, "s").value(0).toString();
        } catch (const CadError& e) {
            // Nothing means that the CAD has no handles to give, which insertTexts records in
            // allNamed. Other errors, such as a lost connection, must still reach the caller.
            if (isUnknownMethod(e))
                return std::nullopt;
            throw;
        }
    }

private:
    Remote m_remote;
};

class DbusLayer final : public CadLayer {
public:
    DbusLayer(const Peer& peer, const QString& path)
        : m_remote(peer, path, cadbus::layerInterface) {}
    // Asks the CAD at each use. ensureLayer spends two calls on each layer it looks at, Item and
    // GetName, so 50 layers without a match cost 100 calls.
    QString layerName() override { return m_remote.call("GetName", {}, "s").value(0).toString(); }
    void setLayerColour(qint32 colour) override { m_remote.call("SetColour", {colour}, ""); }

private:
    Remote m_remote;
};

class DbusLayerTable final : public CadLayerTable {
public:
    DbusLayerTable(const Peer& peer, const QString& path)
        : m_remote(peer, path, cadbus::layerTableInterface) {}
    qint32 layerCount() override { return m_remote.call("Count", {}, "i").value(0).toInt(); }
    // The index goes out unchanged, and ensureLayer counts from 0 to layerCount() - 1, so the
    // CAD's side must count from 0 too.
    std::unique_ptr<CadLayer> layerAt(qint32 index) override {
        return std::make_unique<DbusLayer>(m_remote.peer(),
                                           pathOf(m_remote.call("Item", {index}, "o").value(0)));
    }
    std::unique_ptr<CadLayer> addLayer(const QString& name) override {
        return std::make_unique<DbusLayer>(m_remote.peer(),
                                           pathOf(m_remote.call("Add", {name}, "o").value(0)));
    }

private:
    Remote m_remote;
};

class DbusEntitySpace final : public CadEntitySpace {
public:
    DbusEntitySpace(const Peer& peer, const QString& path)
        : m_remote(peer, path, cadbus::entitySpaceInterface) {}
    std::unique_ptr<CadTextEntity>
    addTextEntity(const QString& text, const CadPoint& insertionPoint, double height) override {
        // The arguments form the signature "sadd": the string, the point as an array, the height.
        // The reply holds only the path of the new entity, and its other properties are set
        // through the proxy.
        const QVariantList reply =
            m_remote.call("AddText", {text, pointArgument(insertionPoint), height}, "o");
        return std::make_unique<DbusTextEntity>(m_remote.peer(), pathOf(reply.value(0)));
    }

private:
    Remote m_remote;
};

class DbusPointInput final : public CadPointInput {
public:
    DbusPointInput(const Peer& peer, const QString& path)
        : m_remote(peer, path, cadbus::pointInputInterface) {}
    std::optional<CadPoint> promptPoint(const std::optional<CadPoint>& basePoint,
                                        const QString& prompt) override {
        // No base point travels as an empty array.
        const QVariant base =
            basePoint ? pointArgument(*basePoint) : QVariant::fromValue(QList<double>{});
        return optionalPoint(
            m_remote.call("GetPoint", {base, prompt}, "ad", cadwait::withoutLimit).value(0));
    }
    // A corner always has a base point, so unlike promptPoint this never sends an empty array. An
    // empty array in the reply still comes back as nothing.
    std::optional<CadPoint> promptCorner(const CadPoint& basePoint,
                                         const QString& prompt) override {
        return optionalPoint(
            m_remote
                .call("GetCorner", {pointArgument(basePoint), prompt}, "ad", cadwait::withoutLimit)
                .value(0));
    }

private:
    Remote m_remote;
};

class DbusDocument final : public CadDocument {
public:
    DbusDocument(const Peer& peer, const QString& path)
        : m_remote(peer, path, cadbus::documentInterface), m_path(path) {}
    std::unique_ptr<CadEntitySpace> entitySpace() override {
        return std::make_unique<DbusEntitySpace>(
            m_remote.peer(), pathOf(m_remote.call("EntitySpace", {}, "o").value(0)));
    }
    std::unique_ptr<CadLayerTable> layerTable() override {
        return std::make_unique<DbusLayerTable>(
            m_remote.peer(), pathOf(m_remote.call("LayerTable", {}, "o").value(0)));
    }
    std::unique_ptr<CadPointInput> pointInput() override {
        return std::make_unique<DbusPointInput>(
            m_remote.peer(), pathOf(m_remote.call("PointInput", {}, "o").value(0)));
    }
    CadValue readSystemVariable(const QString& name) override {
        const QVariantList reply = m_remote.call("ReadSystemVariable", {name}, "v");
        // A "v" reply arrives wrapped in a QDBusVariant. It has to be unwrapped first, as
        // cadValueOf would reject the wrapper as an unknown kind.
        return cadValueOf(reply.value(0).value<QDBusVariant>().variant());
    }
    void writeSystemVariable(const QString& name, qint32 value) override {
        // The wrapper makes the number travel as a variant, giving the signature "sv"; without it
        // the second argument would be a plain "i". Reading can give other kinds, but writing
        // takes only 32-bit integers.
        m_remote.call("WriteSystemVariable", {name, QVariant::fromValue(QDBusVariant(value))}, "");
    }
    void sendCommandText(const QString& text) override {
        m_remote.call("SendCommandText", {text}, "");
    }
    WindowHandle getDocWindowHandle() override {
        return m_remote.call("GetWindowHandle", {}, "t").value(0).toULongLong();
    }
    std::optional<QRect> drawingViewInWindow() override {
        // Decided from the peer's description before any call, so a CAD that is not set up to
        // report its view is never asked for the canvas interface.
        if (m_remote.peer().target.view != DbusCadPeer::View::ReportedByCad)
            return std::nullopt;
        const Remote canvas(m_remote.peer(), m_path, cadbus::canvasInterface);
        const QVariantList r = canvas.call("GetCanvasRect", {}, "iiii");
        // The signature "iiii" has ensured four entries, so the indexing holds. QRect takes the
        // last two as width and height, not as a corner: 10, 20, 300, 200 covers x from 10 to 309.
        return QRect(r[0].toInt(), r[1].toInt(), r[2].toInt(), r[3].toInt());
    }
    std::optional<qint32> deleteEntities(const QStringList& handles) override {
        try {
            // The braces make the handles one argument, an array of strings ("as"), and not one
            // argument per handle.
            return m_remote.call("DeleteEntities", {handles}, "i").value(0).toInt();
        } catch (const CadError& e) {
            if (isUnknownMethod(e))
                return std::nullopt;
            throw;
        }
    }

private:
    Remote m_remote;
    // Kept beside the Remote because the canvas is a second interface on the same document object
    // and is called at the same path.
    QString m_path;
};

class DbusApplication final : public CadApplication {
public:
    explicit DbusApplication(const Peer& peer)
        : m_remote(peer, QString::fromLatin1(cadbus::applicationPath),
                   cadbus::applicationInterface) {}
    // Asks the CAD anew at each call, while a returned proxy stays bound to the path it got. Code
    // that must keep to one document holds on to the proxy, as insertTexts does for all its rows.
    std::unique_ptr<CadDocument> currentDocument() override {
        return std::make_unique<DbusDocument>(
            m_remote.peer(), pathOf(m_remote.call("CurrentDocument", {}, "o").value(0)));
    }
    qint32 getAppWindowState() override {
        return m_remote.call("GetWindowState", {}, "i").value(0).toInt();
    }
    void setAppWindowState(qint32 state) override { m_remote.call("SetWindowState", {state}, ""); }
    WindowHandle getAppWindowHandle() override {
        return m_remote.call("GetWindowHandle", {}, "t").value(0).toULongLong();
    }
    void zoomToCorners(const CadPoint& lowerLeft, const CadPoint& upperRight) override {
        m_remote.call("ZoomToCorners", {pointArgument(lowerLeft), pointArgument(upperRight)}, "");
    }

private:
    Remote m_remote;
};

// Checks that the bus can be reached and that the CAD's name has an owner before it makes the
// proxy. This is tested only once; a CAD that quits afterwards shows up as a failure of a later
// call.
std::unique_ptr<CadApplication> createDbusCadApplication(const DbusCadPeer& target) {
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        throw CadError(u"The session bus cannot be reached: %1"_s.arg(bus.lastError().message()));
    // The question goes to the bus daemon, not to the CAD, so a busy CAD does not delay it. The
    // reply can itself be an error, which is told apart from a plain "no" below.
    const QDBusReply<bool> owned = bus.interface()->isServiceRegistered(target.serviceName);
    if (!owned.isValid())
        throw CadError(owned.error().message(), owned.error().name());
    // Carries the standard D-Bus error name for a service without an owner, so callers that look
    // at the name can recognise a CAD that is not running.
    if (!owned.value())
        throw CadError(u"No CAD owns the bus name %1."_s.arg(target.serviceName),
                       u"org.freedesktop.DBus.Error.ServiceUnknown"_s);
    return std::make_unique<DbusApplication>(Peer{bus, target});
}

} // namespace

std::unique_ptr<CadApplication> createDbusCadApplication() {
    // The argument selects the overload in the unnamed namespace, so this is no recursion.
    return createDbusCadApplication(
        {QString::fromLatin1(cadbus::serviceName), DbusCadPeer::View::WindowOfItsOwn});
}

CadApplicationFactory dbusCadFactory(const DbusCadPeer& target) {
    // The target is captured by value because the factory outlives this call: cadBackends stores
    // it in a static list, made from a temporary. The bus is not touched until the factory is run.
    return [target] { return createDbusCadApplication(target); };
}

#include "automationserver.h"

#include "cadsession.h"
#include "cadwindow.h"
#include "drawingdxf.h"
#include "platform/dbus/cadbusprotocol.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

constexpr char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char kUnknownObject[] = "org.freedesktop.DBus.Error.UnknownObject";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";

const char* const kApplicationXml = R"(
  <interface name="org.letravo.StandinCad.Application">
    <method name="CurrentDocument"><arg direction="out" type="o"/></method>
    <method name="GetWindowState"><arg direction="out" type="i"/></method>
    <method name="SetWindowState"><arg name="state" direction="in" type="i"/></method>
    <method name="GetWindowHandle"><arg direction="out" type="t"/></method>
    <method name="ZoomToCorners">
      <arg name="lowerLeft" direction="in" type="ad"/>
      <arg name="upperRight" direction="in" type="ad"/>
    </method>
    <method name="Quit"/>
  </interface>
  <interface name="org.letravo.StandinCad.Testing">
    <method name="AnswerBusy"><arg name="count" direction="in" type="u"/></method>
    <method name="OpenModalDialog"/>
    <method name="PromptText"><arg direction="out" type="s"/></method>
  </interface>)";

const char* const kDocumentXml = R"(
  <interface name="org.letravo.StandinCad.Document">
    <method name="EntitySpace"><arg direction="out" type="o"/></method>
    <method name="LayerTable"><arg direction="out" type="o"/></method>
    <method name="PointInput"><arg direction="out" type="o"/></method>
    <method name="ReadSystemVariable">
      <arg name="name" direction="in" type="s"/><arg direction="out" type="v"/>
    </method>
    <method name="WriteSystemVariable">
      <arg name="name" direction="in" type="s"/><arg name="value" direction="in" type="v"/>
    </method>
    <method name="SendCommandText"><arg name="text" direction="in" type="s"/></method>
    <method name="GetWindowHandle"><arg direction="out" type="t"/></method>
    <method name="SaveDxf"><arg name="path" direction="in" type="s"/></method>
  </interface>
  <node name="ModelSpace"/><node name="Layers"/><node name="Utility"/><node name="Texts"/>)";

const char* const kEntitySpaceXml = R"(
  <interface name="org.letravo.StandinCad.EntitySpace">
    <method name="AddText">
      <arg name="text" direction="in" type="s"/>
      <arg name="insertionPoint" direction="in" type="ad"/>
      <arg name="height" direction="in" type="d"/>
      <arg direction="out" type="o"/>
    </method>
  </interface>)";

const char* const kLayerTableXml = R"(
  <interface name="org.letravo.StandinCad.LayerTable">
    <method name="Count"><arg direction="out" type="i"/></method>
    <method name="Item"><arg name="index" direction="in" type="i"/><arg direction="out" type="o"/></method>
    <method name="Add"><arg name="name" direction="in" type="s"/><arg direction="out" type="o"/></method>
  </interface>)";

const char* const kLayerXml = R"(
  <interface name="org.letravo.StandinCad.Layer">
    <method name="GetName"><arg direction="out" type="s"/></method>
    <method name="GetColour"><arg direction="out" type="i"/></method>
    <method name="SetColour"><arg name="colour" direction="in" type="i"/></method>
  </interface>)";

const char* const kPointInputXml = R"(
  <interface name="org.letravo.StandinCad.PointInput">
    <method name="GetPoint">
      <arg name="basePoint" direction="in" type="ad"/><arg name="prompt" direction="in" type="s"/>
      <arg direction="out" type="ad"/>
    </method>
    <method name="GetCorner">
      <arg name="basePoint" direction="in" type="ad"/><arg name="prompt" direction="in" type="s"/>
      <arg direction="out" type="ad"/>
    </method>
  </interface>)";

const char* const kTextXml = R"(
  <interface name="org.letravo.StandinCad.TextEntity">
    <method name="SetJustification"><arg name="code" direction="in" type="i"/></method>
    <method name="SetAlignPoint"><arg name="point" direction="in" type="ad"/></method>
    <method name="SetWidthFactor"><arg name="factor" direction="in" type="d"/></method>
    <method name="SetRotation"><arg name="radians" direction="in" type="d"/></method>
    <method name="SetLayer"><arg name="layer" direction="in" type="s"/></method>
  </interface>)";

[[noreturn]] void unknownMethod(const QDBusMessage& message) {
    throw CadRefusal{kUnknownMethod, u"This object has no method %1.%2."_s.arg(message.interface(),
                                                                               message.member())};
}

void expectSignature(const QDBusMessage& message, QLatin1StringView signature) {
    if (message.signature() != signature)
        throw CadRefusal{kInvalidArgs, u"%1 takes arguments of the type \"%2\", not \"%3\"."_s.arg(
                                           message.member(), signature, message.signature())};
}

QList<double> doublesOf(const QVariant& value) {
    return qdbus_cast<QList<double>>(value.value<QDBusArgument>());
}

QPointF pointOf(const QVariant& value, const QString& what) {
    const QList<double> xyz = doublesOf(value);
    if (xyz.size() != 3)
        throw CadRefusal{
            cadbus::errorInvalidArgument,
            u"The %1 must be three numbers (X, Y, Z), not %2."_s.arg(what).arg(xyz.size())};
    for (double v : xyz)
        if (!std::isfinite(v))
            throw CadRefusal{cadbus::errorInvalidArgument,
                             u"The %1 must have finite coordinates."_s.arg(what)};
    return QPointF(xyz[0], xyz[1]);
}

QVariant path(const QString& p) {
    return QVariant::fromValue(QDBusObjectPath(p));
}

QString textPath(int index) {
    return u"%1/%2"_s.arg(QLatin1StringView(cadbus::textsPath)).arg(index);
}

QString layerPath(int index) {
    return u"%1/%2"_s.arg(QLatin1StringView(cadbus::layerTablePath)).arg(index);
}

} // namespace

AutomationServer::AutomationServer(CadSession& session, CadWindow& window, QObject* parent)
    : QDBusVirtualObject(parent), m_session(session), m_window(window) {}

AutomationServer::Target AutomationServer::resolve(const QString& p) const {
    if (p == "/"_L1)
        return {Kind::Root};
    if (p == QLatin1StringView(cadbus::applicationPath))
        return {Kind::Application};
    if (p == QLatin1StringView(cadbus::documentPath))
        return {Kind::Document};
    if (p == QLatin1StringView(cadbus::entitySpacePath))
        return {Kind::EntitySpace};
    if (p == QLatin1StringView(cadbus::layerTablePath))
        return {Kind::LayerTable};
    if (p == QLatin1StringView(cadbus::pointInputPath))
        return {Kind::PointInput};
    if (p == QLatin1StringView(cadbus::textsPath))
        return {Kind::TextsFolder};
    static const QRegularExpression indexed(u"^(/Document/Layers|/Document/Texts)/(\\d{1,9})$"_s);
    if (const QRegularExpressionMatch m = indexed.match(p); m.hasMatch()) {
        const int index = m.captured(2).toInt();
        const bool isLayer = m.captured(1) == QLatin1StringView(cadbus::layerTablePath);
        const qsizetype count =
            isLayer ? m_session.drawing().layers().size() : m_session.drawing().texts().size();
        if (index < count)
            return {isLayer ? Kind::Layer : Kind::Text, index};
    }
    return {Kind::None};
}

QString AutomationServer::introspect(const QString& p) const {
    const Target target = resolve(p);
    switch (target.kind) {
    case Kind::Root:
        return u"<node name=\"Application\"/><node name=\"Document\"/>"_s;
    case Kind::Application:
        return QString::fromLatin1(kApplicationXml);
    case Kind::Document:
        return QString::fromLatin1(kDocumentXml);
    case Kind::EntitySpace:
        return QString::fromLatin1(kEntitySpaceXml);
    case Kind::PointInput:
        return QString::fromLatin1(kPointInputXml);
    case Kind::LayerTable: {
        QString xml = QString::fromLatin1(kLayerTableXml);
        for (int i = 0; i < m_session.drawing().layers().size(); ++i)
            xml += u"<node name=\"%1\"/>"_s.arg(i);
        return xml;
    }
    case Kind::Layer:
        return QString::fromLatin1(kLayerXml);
    case Kind::TextsFolder: {
        QString xml;
        for (int i = 0; i < m_session.drawing().texts().size(); ++i)
            xml += u"<node name=\"%1\"/>"_s.arg(i);
        return xml;
    }
    case Kind::Text:
        return QString::fromLatin1(kTextXml);
    case Kind::None:
        break;
    }
    return {};
}

bool AutomationServer::handleMessage(const QDBusMessage& message,
                                     const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    if (message.interface().startsWith("org.freedesktop.DBus."_L1))
        return false;
    try {
        const Target target = resolve(message.path());
        if (target.kind == Kind::None || target.kind == Kind::Root ||
            target.kind == Kind::TextsFolder)
            throw CadRefusal{kUnknownObject, u"The CAD has no object at %1."_s.arg(message.path())};
        // The test hook answers calls as a busy CAD does; its own calls
        // always go through, so that a test can set it up.
        if (message.interface() != QLatin1StringView(cadbus::testingInterface) &&
            m_busyAnswers > 0) {
            --m_busyAnswers;
            throw CadRefusal{cadbus::errorRetryLater, u"The CAD is busy; call again later."_s};
        }
        if (std::optional<QVariantList> reply = dispatch(target, message, connection))
            connection.send(message.createReply(*reply));
    } catch (const CadRefusal& refusal) {
        connection.send(
            message.createErrorReply(QString::fromLatin1(refusal.errorName), refusal.message));
    }
    return true;
}

std::optional<QVariantList> AutomationServer::dispatch(const Target& target,
                                                       const QDBusMessage& message,
                                                       const QDBusConnection& connection) {
    const QString member = message.member();
    const QString interface = message.interface();
    const auto offers = [&](const char* name) {
        return interface.isEmpty() || interface == QLatin1StringView(name);
    };
    switch (target.kind) {
    case Kind::Application:
        if (interface == QLatin1StringView(cadbus::testingInterface))
            return testing(member, message);
        if (offers(cadbus::applicationInterface))
            return application(member, message);
        break;
    case Kind::Document:
        if (offers(cadbus::documentInterface))
            return document(member, message);
        break;
    case Kind::EntitySpace:
        if (offers(cadbus::entitySpaceInterface))
            return entitySpace(member, message);
        break;
    case Kind::LayerTable:
        if (offers(cadbus::layerTableInterface))
            return layerTable(member, message);
        break;
    case Kind::Layer:
        if (offers(cadbus::layerInterface))
            return layer(target.index, member, message);
        break;
    case Kind::PointInput:
        if (offers(cadbus::pointInputInterface))
            return pointInput(member, message, connection);
        break;
    case Kind::Text:
        if (offers(cadbus::textEntityInterface))
            return text(target.index, member, message);
        break;
    default:
        break;
    }
    unknownMethod(message);
}

std::optional<QVariantList> AutomationServer::application(const QString& member,
                                                          const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (member == "CurrentDocument"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{path(QString::fromLatin1(cadbus::documentPath))};
    }
    if (member == "GetWindowState"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{m_window.windowStateCode()};
    }
    if (member == "SetWindowState"_L1) {
        expectSignature(message, "i"_L1);
        m_window.setWindowStateCode(args[0].toInt());
        return QVariantList{};
    }
    if (member == "GetWindowHandle"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{QVariant::fromValue<qulonglong>(m_window.mainWindowHandle())};
    }
    if (member == "ZoomToCorners"_L1) {
        expectSignature(message, "adad"_L1);
        m_session.zoomToCorners(pointOf(args[0], u"lower-left corner"_s),
                                pointOf(args[1], u"upper-right corner"_s));
        // Painted before the answer, so that what the caller draws on the
        // screen next lands on the new view, not under its repaint.
        m_window.repaintView();
        return QVariantList{};
    }
    if (member == "Quit"_L1) {
        expectSignature(message, ""_L1);
        QTimer::singleShot(0, &m_window, &QWidget::close);
        return QVariantList{};
    }
    unknownMethod(message);
}

std::optional<QVariantList> AutomationServer::testing(const QString& member,
                                                      const QDBusMessage& message) {
    if (member == "AnswerBusy"_L1) {
        expectSignature(message, "u"_L1);
        m_busyAnswers = message.arguments()[0].toUInt();
        return QVariantList{};
    }
    if (member == "OpenModalDialog"_L1) {
        expectSignature(message, ""_L1);
        // After the answer: the dialog runs an event loop of its own.
        QTimer::singleShot(0, &m_window, &CadWindow::openDraftingSettings);
        return QVariantList{};
    }
    if (member == "PromptText"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{m_session.promptText()};
    }
    unknownMethod(message);
}

std::optional<QVariantList> AutomationServer::document(const QString& member,
                                                       const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (member == "EntitySpace"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{path(QString::fromLatin1(cadbus::entitySpacePath))};
    }
    if (member == "LayerTable"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{path(QString::fromLatin1(cadbus::layerTablePath))};
    }
    if (member == "PointInput"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{path(QString::fromLatin1(cadbus::pointInputPath))};
    }
    if (member == "ReadSystemVariable"_L1) {
        expectSignature(message, "s"_L1);
        return QVariantList{
            QVariant::fromValue(QDBusVariant(m_session.readVariable(args[0].toString())))};
    }
    if (member == "WriteSystemVariable"_L1) {
        expectSignature(message, "sv"_L1);
        m_session.writeVariable(args[0].toString(), args[1].value<QDBusVariant>().variant());
        return QVariantList{};
    }
    if (member == "SendCommandText"_L1) {
        expectSignature(message, "s"_L1);
        m_session.typeText(args[0].toString());
        return QVariantList{};
    }
    if (member == "GetWindowHandle"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{QVariant::fromValue<qulonglong>(m_window.docWindowHandle())};
    }
    if (member == "SaveDxf"_L1) {
        expectSignature(message, "s"_L1);
        const QString file = args[0].toString();
        if (file.isEmpty())
            throw CadRefusal{cadbus::errorInvalidArgument, u"SaveDxf needs a file path."_s};
        if (const QString error = saveDrawingDxf(m_session.drawing(), file); !error.isEmpty())
            throw CadRefusal{cadbus::errorFailed, error};
        return QVariantList{};
    }
    unknownMethod(message);
}

std::optional<QVariantList> AutomationServer::pointInput(const QString& member,
                                                         const QDBusMessage& message,
                                                         const QDBusConnection& connection) {
    const bool corner = member == "GetCorner"_L1;
    if (!corner && member != "GetPoint"_L1)
        unknownMethod(message);
    expectSignature(message, "ads"_L1);
    const QVariantList args = message.arguments();
    std::optional<QPointF> base;
    if (corner || !doublesOf(args[0]).isEmpty())
        base = pointOf(args[0], u"base point"_s);
    m_session.beginPrompt(
        corner ? CadSession::PromptKind::Corner : CadSession::PromptKind::Point, base,
        args[1].toString(), [connection, message](const PromptOutcome& outcome) {
            QDBusConnection bus(connection);
            if (outcome.refusal) {
                bus.send(message.createErrorReply(QString::fromLatin1(outcome.refusal->errorName),
                                                  outcome.refusal->message));
                return;
            }
            const QList<double> xyz =
                outcome.point ? QList<double>{outcome.point->x(), outcome.point->y(), 0.0}
                              : QList<double>{};
            bus.send(message.createReply(QVariant::fromValue(xyz)));
        });
    return std::nullopt;
}

std::optional<QVariantList> AutomationServer::layerTable(const QString& member,
                                                         const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    if (member == "Count"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{static_cast<int>(m_session.drawing().layers().size())};
    }
    if (member == "Item"_L1) {
        expectSignature(message, "i"_L1);
        const int index = args[0].toInt();
        if (index < 0 || index >= m_session.drawing().layers().size())
            throw CadRefusal{
                cadbus::errorInvalidArgument,
                u"There is no layer %1; the drawing has %2 layers, numbered from 0."_s.arg(index)
                    .arg(m_session.drawing().layers().size())};
        return QVariantList{path(layerPath(index))};
    }
    if (member == "Add"_L1) {
        expectSignature(message, "s"_L1);
        const int index = m_session.drawing().addLayer(args[0].toString());
        m_session.notifyDrawingChanged();
        return QVariantList{path(layerPath(index))};
    }
    unknownMethod(message);
}

std::optional<QVariantList> AutomationServer::layer(int index, const QString& member,
                                                    const QDBusMessage& message) {
    if (member == "GetName"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{m_session.drawing().layers()[index].name};
    }
    if (member == "GetColour"_L1) {
        expectSignature(message, ""_L1);
        return QVariantList{m_session.drawing().layers()[index].colour};
    }
    if (member == "SetColour"_L1) {
        expectSignature(message, "i"_L1);
        m_session.drawing().setLayerColour(index, message.arguments()[0].toInt());
        m_session.notifyDrawingChanged();
        return QVariantList{};
    }
    unknownMethod(message);
}

std::optional<QVariantList> AutomationServer::entitySpace(const QString& member,
                                                          const QDBusMessage& message) {
    if (member != "AddText"_L1)
        unknownMethod(message);
    expectSignature(message, "sadd"_L1);
    const QVariantList args = message.arguments();
    const QList<double> xyz = doublesOf(args[1]);
    const QPointF insertion = pointOf(args[1], u"insertion point"_s);
    const int index =
        m_session.drawing().addText(args[0].toString(), insertion, xyz[2], args[2].toDouble());
    m_session.notifyDrawingChanged();
    return QVariantList{path(textPath(index))};
}

std::optional<QVariantList> AutomationServer::text(int index, const QString& member,
                                                   const QDBusMessage& message) {
    const QVariantList args = message.arguments();
    Drawing& drawing = m_session.drawing();
    if (member == "SetJustification"_L1) {
        expectSignature(message, "i"_L1);
        drawing.setJustification(index, args[0].toInt());
    } else if (member == "SetAlignPoint"_L1) {
        expectSignature(message, "ad"_L1);
        drawing.setAlignPoint(index, pointOf(args[0], u"alignment point"_s));
    } else if (member == "SetWidthFactor"_L1) {
        expectSignature(message, "d"_L1);
        drawing.setWidthFactor(index, args[0].toDouble());
    } else if (member == "SetRotation"_L1) {
        expectSignature(message, "d"_L1);
        drawing.setRotation(index, args[0].toDouble());
    } else if (member == "SetLayer"_L1) {
        expectSignature(message, "s"_L1);
        drawing.setTextLayer(index, args[0].toString());
    } else {
        unknownMethod(message);
    }
    m_session.notifyDrawingChanged();
    return QVariantList{};
}

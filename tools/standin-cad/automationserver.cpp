/*
 * Answers D-Bus method calls by looking up a handler under "interface.method" and sending back
 * what it returns. The constructor fills that table and checks it against the bus description in
 * both directions. For each call, handleMessage resolves the path to a kind of object and an
 * index, and dispatch checks interface, method and argument types before the handler runs on the
 * session or the window. A CadRefusal thrown on the way becomes the error reply. Prompts return no
 * reply at once; a callback sends it later.
 */
#include "automationserver.h"

#include "busdescription.h"
#include "cadbus/cadbusprotocol.h"
#include "cadsession.h"
#include "cadwindow.h"
#include "drawingdxf.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QRegularExpression>
#include <QTimer>
#include <cmath>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The standard D-Bus errors, used for calls that fail before a handler runs and for a handler
// whose answer has the wrong type. Handlers refuse with the names from cadbus instead.
constexpr char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char kUnknownObject[] = "org.freedesktop.DBus.Error.UnknownObject";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr char kFailed[] = "org.freedesktop.DBus.Error.Failed";

[[noreturn]] void unknownMethod(const QDBusMessage& message) {
    throw CadRefusal{kUnknownMethod, u"This object has no method %1.%2."_s.arg(message.interface(),
                                                                               message.member())};
}

// The signature must match exactly, with no conversion: a call that sends an int where the
// description says double is refused.
void expectSignature(const QDBusMessage& message, const QString& signature) {
    if (message.signature() != signature)
        throw CadRefusal{kInvalidArgs, u"%1 takes arguments of the type \"%2\", not \"%3\"."_s.arg(
                                           message.member(), signature, message.signature())};
}

// Builds the D-Bus signature these values would be sent with, so that dispatch can compare it with
// the described one. An empty list gives an empty signature.
QString signatureOf(const QVariantList& values) {
    QString signature;
    for (const QVariant& value : values)
        signature += QLatin1StringView(QDBusMetaType::typeToSignature(value.metaType()));
    return signature;
}

// Qt hands over an array of doubles still packed in a QDBusArgument, so it has to be unpacked
// here; toList() on the variant would not do it.
QList<double> doublesOf(const QVariant& value) {
    return qdbus_cast<QList<double>>(value.value<QDBusArgument>());
}

// Z is checked like X and Y but then dropped, because a QPointF has no room for it. A caller that
// needs Z, as AddText does, reads it from doublesOf.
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

// The wrapping gives the value the D-Bus type "o". A plain QString would go out as "s" and fail
// the comparison with the described signature in dispatch.
QVariant path(const QString& p) {
    return QVariant::fromValue(QDBusObjectPath(p));
}

QVariant path(const char* p) {
    return path(QString::fromLatin1(p));
}

// The number is the text's position in the drawing's list, which resolve reads back from the path
// of a later call.
QString textPath(int index) {
    return u"%1/%2"_s.arg(QLatin1StringView(cadbus::textsPath)).arg(index);
}

QString layerPath(int index) {
    return u"%1/%2"_s.arg(QLatin1StringView(cadbus::layerTablePath)).arg(index);
}

// Despite its name this does cause a reply: an empty one, which tells the caller that the call is
// done. A handler that wants no reply sent yet returns std::nullopt.
const QVariantList kNoReply;

} // namespace

// The handlers keep references to the session and the window, so both must outlive the server.
AutomationServer::AutomationServer(CadSession& session, CadWindow& window, QObject* parent)
    : QDBusVirtualObject(parent), m_session(session), m_window(window) {
    serveApplication();
    serveDocument();
    serveDrawingObjects();
    // A described method without code, or code for a method that the
    // description lacks, is the stand-in's own mistake: it must not start.
    for (const BusInterface& interface : BusDescription::automation().interfaces())
        for (const BusMethod& method : interface.methods)
            if (!m_handlers.contains(interface.name + u'.' + method.name))
                qFatal("automation.xml describes %s.%s, which the stand-in does not serve.",
                       qPrintable(interface.name), qPrintable(method.name));
}

// Checks one direction, that the method is described; the loop in the constructor checks the
// other. Registering the same pair twice would replace the first handler.
void AutomationServer::serve(const char* interface, const char* method, Handler handler) {
    if (!BusDescription::automation().method(QString::fromLatin1(interface),
                                             QString::fromLatin1(method)))
        qFatal("automation.xml does not describe %s.%s.", interface, method);
    m_handlers.insert(QString::fromLatin1(interface) + u'.' + QString::fromLatin1(method),
                      std::move(handler));
}

// Root, TextsFolder and None are not in the table and so give an empty list, by which
// handleMessage knows that there is nothing to call at a path. Application lists its own interface
// before the testing one, so a call without an interface goes to the application.
QStringList AutomationServer::interfacesOf(Kind kind) {
    using namespace cadbus;
    static const std::pair<Kind, std::vector<const char*>> offered[] = {
        {Kind::Application, {applicationInterface, testingInterface}},
        {Kind::Document, {documentInterface}},
        {Kind::EntitySpace, {entitySpaceInterface}},
        {Kind::LayerTable, {layerTableInterface}},
        {Kind::Layer, {layerInterface}},
        {Kind::PointInput, {pointInputInterface}},
        {Kind::Text, {textEntityInterface}},
    };
    QStringList names;
    for (const auto& [offering, interfaces] : offered)
        if (offering == kind)
            for (const char* name : interfaces)
                names.append(QString::fromLatin1(name));
    return names;
}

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
    // At most nine digits are accepted, so the largest number, 999999999, still fits in an int and
    // toInt cannot overflow.
    static const QRegularExpression indexed(u"^(/Document/Layers|/Document/Texts)/(\\d{1,9})$"_s);
    if (const QRegularExpressionMatch m = indexed.match(p); m.hasMatch()) {
        const int index = m.captured(2).toInt();
        const bool isLayer = m.captured(1) == QLatin1StringView(cadbus::layerTablePath);
        const qsizetype count =
            isLayer ? m_session.drawing().layers().size() : m_session.drawing().texts().size();
        // A path is good only while the drawing has that many objects: with three layers, numbers
        // 0 to 2 resolve and 3 falls through to None. Handlers rely on this and use the index
        // without checking it again.
        if (index < count)
            return {isLayer ? Kind::Layer : Kind::Text, index};
    }
    return {Kind::None};
}

// Builds the inside of the object's node: the interfaces it offers, then the names of its direct
// children. The children depend on the drawing at the time of the call, so layers and texts added
// later show up in the next answer.
QString AutomationServer::introspect(const QString& p) const {
    const Target target = resolve(p);
    QString xml;
    // The lookup cannot give null here: each interface that interfacesOf names has a method
    // registered in the constructor, and serve ends the program if that method is not described.
    for (const QString& name : interfacesOf(target.kind))
        xml += BusDescription::automation().interface(name)->introspectionXml();
    const auto numberedNodes = [&xml](qsizetype count) {
        for (qsizetype i = 0; i < count; ++i)
            xml += u"<node name=\"%1\"/>"_s.arg(i);
    };
    switch (target.kind) {
    case Kind::Root:
        xml += u"<node name=\"Application\"/><node name=\"Document\"/>"_s;
        break;
    case Kind::Document:
        xml += u"<node name=\"ModelSpace\"/><node name=\"Layers\"/><node name=\"Utility\"/>"
               u"<node name=\"Texts\"/>"_s;
        break;
    case Kind::LayerTable:
        numberedNodes(m_session.drawing().layers().size());
        break;
    case Kind::TextsFolder:
        numberedNodes(m_session.drawing().texts().size());
        break;
    default:
        break;
    }
    return xml;
}

// Returning false leaves the message to Qt; true means that it has been dealt with, be it by a
// reply, an error or a prompt that will answer later.
bool AutomationServer::handleMessage(const QDBusMessage& message,
                                     const QDBusConnection& connection) {
    if (message.type() != QDBusMessage::MethodCallMessage)
        return false;
    // Calls such as Introspect are left to Qt, which gets the object's XML from introspect().
    if (message.interface().startsWith("org.freedesktop.DBus."_L1))
        return false;
    try {
        const Target target = resolve(message.path());
        if (interfacesOf(target.kind).isEmpty())
            throw CadRefusal{kUnknownObject, u"The CAD has no object at %1."_s.arg(message.path())};
        // The test hook answers calls as a busy CAD does; its own calls
        // always go through, so that a test can set it up.
        if (message.interface() != QLatin1StringView(cadbus::testingInterface) &&
            m_busyAnswers > 0) {
            // After AnswerBusy with 2, the next two calls to existing objects are refused and the
            // third goes through. The count goes down before dispatch, so a call to an unknown
            // method uses up one refusal too, while a call to an unknown path does not.
            --m_busyAnswers;
            throw CadRefusal{cadbus::errorRetryLater, u"The CAD is busy; call again later."_s};
        }
        // Nothing is sent when dispatch returns no value; the callback given to beginPrompt then
        // owes the caller the answer.
        if (std::optional<QVariantList> reply = dispatch(target, message, connection))
            connection.send(message.createReply(*reply));
    } catch (const CadRefusal& refusal) {
        connection.send(
            message.createErrorReply(QString::fromLatin1(refusal.errorName), refusal.message));
    }
    return true;
}

// Checks the call step by step, so that a handler can convert its arguments without testing their
// number or types. The kind of the target must offer at least one interface, which handleMessage
// has made sure of.
std::optional<QVariantList> AutomationServer::dispatch(const Target& target,
                                                       const QDBusMessage& message,
                                                       const QDBusConnection& connection) {
    const QStringList offered = interfacesOf(target.kind);
    const QString interface = message.interface().isEmpty() ? offered.first() : message.interface();
    if (!offered.contains(interface))
        unknownMethod(message);
    const BusMethod* method = BusDescription::automation().method(interface, message.member());
    const auto handler = m_handlers.constFind(interface + u'.' + message.member());
    if (!method || handler == m_handlers.constEnd())
        unknownMethod(message);
    expectSignature(message, method->inSignature());
    // Call holds the message and the connection by reference, so they are good only until the
    // handler returns. A handler that answers later must copy them.
    std::optional<QVariantList> reply =
        (*handler)(Call{target.index, message.arguments(), message, connection});
    // This comes after the handler has run, so a change it made stays in place even though the
    // caller gets an error. Replies that come later do not pass through this check.
    if (reply && signatureOf(*reply) != method->outSignature())
        throw CadRefusal{kFailed,
                         u"The stand-in answered %1 with \"%2\", not \"%3\"."_s.arg(
                             message.member(), signatureOf(*reply), method->outSignature())};
    return reply;
}

void AutomationServer::serveApplication() {
    constexpr const char* app = cadbus::applicationInterface;
    serve(app, "CurrentDocument",
          [](const Call&) { return QVariantList{path(cadbus::documentPath)}; });
    serve(app, "GetWindowState",
          [this](const Call&) { return QVariantList{m_window.windowStateCode()}; });
    serve(app, "SetWindowState", [this](const Call& call) {
        m_window.setWindowStateCode(call.args[0].toInt());
        return kNoReply;
    });
    serve(app, "GetWindowHandle", [this](const Call&) {
        // The C++ type decides the D-Bus type: qulonglong goes out as "t", an unsigned 64-bit
        // integer. A change of type here needs the same change in the description.
        return QVariantList{QVariant::fromValue<qulonglong>(m_window.mainWindowHandle())};
    });
    // Both corners are converted before the session is called, so a malformed corner leaves the
    // view as it was.
    serve(app, "ZoomToCorners", [this](const Call& call) {
        m_session.zoomToCorners(pointOf(call.args[0], u"lower-left corner"_s),
                                pointOf(call.args[1], u"upper-right corner"_s));
        // Painted before the answer, so that what the caller draws on the
        // screen next lands on the new view, not under its repaint.
        m_window.repaintView();
        return kNoReply;
    });
    serve(app, "Quit", [this](const Call&) {
        // The close waits for the event loop, so that the reply is handed to the bus before the
        // window goes.
        QTimer::singleShot(0, &m_window, &QWidget::close);
        return kNoReply;
    });

    constexpr const char* testing = cadbus::testingInterface;
    // Sets the count rather than adding to it, so a call with 0 ends the busy answers at once.
    serve(testing, "AnswerBusy", [this](const Call& call) {
        m_busyAnswers = call.args[0].toUInt();
        return kNoReply;
    });
    serve(testing, "OpenModalDialog", [this](const Call&) {
        // After the answer: the dialog runs an event loop of its own.
        QTimer::singleShot(0, &m_window, &CadWindow::openDraftingSettings);
        return kNoReply;
    });
    serve(testing, "PromptText",
          [this](const Call&) { return QVariantList{m_session.promptText()}; });
}

void AutomationServer::serveDocument() {
    constexpr const char* doc = cadbus::documentInterface;
    serve(doc, "EntitySpace",
          [](const Call&) { return QVariantList{path(cadbus::entitySpacePath)}; });
    serve(doc, "LayerTable",
          [](const Call&) { return QVariantList{path(cadbus::layerTablePath)}; });
    serve(doc, "PointInput",
          [](const Call&) { return QVariantList{path(cadbus::pointInputPath)}; });
    // The value travels inside a D-Bus variant, type "v", so that one method can return variables
    // of different types. WriteSystemVariable unwraps its value in the same way.
    serve(doc, "ReadSystemVariable", [this](const Call& call) {
        return QVariantList{
            QVariant::fromValue(QDBusVariant(m_session.readVariable(call.args[0].toString())))};
    });
    serve(doc, "WriteSystemVariable", [this](const Call& call) {
        m_session.writeVariable(call.args[0].toString(),
                                call.args[1].value<QDBusVariant>().variant());
        return kNoReply;
    });
    serve(doc, "SendCommandText", [this](const Call& call) {
        m_session.typeText(call.args[0].toString());
        return kNoReply;
    });
    serve(doc, "GetWindowHandle", [this](const Call&) {
        return QVariantList{QVariant::fromValue<qulonglong>(m_window.docWindowHandle())};
    });
    // Returns how many texts were deleted, which can be fewer than the handles sent, since text
    // that does not parse is skipped without an error.
    serve(doc, "DeleteEntities", [this](const Call& call) {
        // Handles are the hexadecimal text GetHandle gives; any other text
        // names no entity of this drawing.
        QList<quint64> handles;
        for (const QString& text : call.args[0].toStringList()) {
            bool ok = false;
            // Base 16 makes "1F" the handle 31. Zero is left out below along with text that does
            // not parse.
            const quint64 handle = text.toULongLong(&ok, 16);
            if (ok && handle != 0)
                handles << handle;
        }
        const int deleted = m_session.drawing().deleteTexts(handles);
        // When nothing was deleted the drawing is unchanged, so no change is announced.
        if (deleted > 0)
            m_session.notifyDrawingChanged();
        return QVariantList{deleted};
    });
    serve(doc, "SaveDxf", [this](const Call& call) {
        const QString file = call.args[0].toString();
        if (file.isEmpty())
            throw CadRefusal{cadbus::errorInvalidArgument, u"SaveDxf needs a file path."_s};
        // An empty string from saveDrawingDxf means success; other text is the reason for the
        // failure and goes to the caller as the error message.
        if (const QString error = saveDrawingDxf(m_session.drawing(), file); !error.isEmpty())
            throw CadRefusal{cadbus::errorFailed, error};
        return kNoReply;
    });

    // Shared by GetPoint and GetCorner. It starts the prompt and returns at once, so the event
    // loop stays free to take the user's pick while the caller waits.
    const auto prompt = [this](CadSession::PromptKind kind,
                               const Call& call) -> std::optional<QVariantList> {
        std::optional<QPointF> base;
        // For a point the base is optional, and an empty array means none. A corner needs one, so
        // its empty array goes on to pointOf, which refuses it for not having three numbers.
        if (kind == CadSession::PromptKind::Corner || !doublesOf(call.args[0]).isEmpty())
            base = pointOf(call.args[0], u"base point"_s);
        // The callback takes copies of the connection and the message, because the references in
        // Call have ended by the time the user picks.
        m_session.beginPrompt(
            kind, base, call.args[1].toString(),
            [connection = call.connection, message = call.message](const PromptOutcome& outcome) {
                QDBusConnection bus(connection);
                if (outcome.refusal) {
                    bus.send(message.createErrorReply(
                        QString::fromLatin1(outcome.refusal->errorName), outcome.refusal->message));
                    return;
                }
                // An outcome with neither a refusal nor a point is answered with an empty array,
                // which the caller can tell from a pick by its length. A picked point gets Z 0.
                const QList<double> xyz =
                    outcome.point ? QList<double>{outcome.point->x(), outcome.point->y(), 0.0}
                                  : QList<double>{};
                bus.send(message.createReply(QVariant::fromValue(xyz)));
            });
        return std::nullopt;
    };
    constexpr const char* input = cadbus::pointInputInterface;
    serve(input, "GetPoint",
          [prompt](const Call& call) { return prompt(CadSession::PromptKind::Point, call); });
    serve(input, "GetCorner",
          [prompt](const Call& call) { return prompt(CadSession::PromptKind::Corner, call); });
}

void AutomationServer::serveDrawingObjects() {
    constexpr const char* table = cadbus::layerTableInterface;
    serve(table, "Count", [this](const Call&) {
        // The list's size is a qsizetype, 64 bits wide on 64-bit systems; the cast makes it go out
        // as the D-Bus type "i".
        return QVariantList{static_cast<int>(m_session.drawing().layers().size())};
    });
    serve(table, "Item", [this](const Call& call) {
        const int index = call.args[0].toInt();
        // The number is an argument here, not part of the path, so resolve has not checked it.
        // Without this test the caller would get a path that leads to no layer.
        if (index < 0 || index >= m_session.drawing().layers().size())
            throw CadRefusal{
                cadbus::errorInvalidArgument,
                u"There is no layer %1; the drawing has %2 layers, numbered from 0."_s.arg(index)
                    .arg(m_session.drawing().layers().size())};
        return QVariantList{path(layerPath(index))};
    });
    serve(table, "Add", [this](const Call& call) {
        const int index = m_session.drawing().addLayer(call.args[0].toString());
        m_session.notifyDrawingChanged();
        return QVariantList{path(layerPath(index))};
    });

    constexpr const char* layer = cadbus::layerInterface;
    serve(layer, "GetName", [this](const Call& call) {
        // The index comes from resolve during this same call, so it lies within the list.
        return QVariantList{m_session.drawing().layers()[call.index].name};
    });
    serve(layer, "GetColour", [this](const Call& call) {
        return QVariantList{m_session.drawing().layers()[call.index].colour};
    });
    serve(layer, "SetColour", [this](const Call& call) {
        m_session.drawing().setLayerColour(call.index, call.args[0].toInt());
        m_session.notifyDrawingChanged();
        return kNoReply;
    });

    serve(cadbus::entitySpaceInterface, "AddText", [this](const Call& call) {
        const QList<double> xyz = doublesOf(call.args[1]);
        // Must come before xyz[2] is read: pointOf refuses a list that does not have exactly three
        // numbers.
        const QPointF insertion = pointOf(call.args[1], u"insertion point"_s);
        const int index = m_session.drawing().addText(call.args[0].toString(), insertion, xyz[2],
                                                      call.args[2].toDouble());
        m_session.notifyDrawingChanged();
        return QVariantList{path(textPath(index))};
    });

    // Every change of a text is one call that answers nothing.
    const auto changeText = [this](std::function<void(Drawing&, const Call&)> change) {
        // The returned handler keeps its own copy of the change, since the function passed in is
        // gone once registration ends.
        return [this, change](const Call& call) {
            // If the change throws a refusal, the notification below is skipped and the caller
            // gets the error.
            change(m_session.drawing(), call);
            m_session.notifyDrawingChanged();
            return kNoReply;
        };
    };
    constexpr const char* text = cadbus::textEntityInterface;
    serve(text, "SetJustification", changeText([](Drawing& drawing, const Call& call) {
              drawing.setJustification(call.index, call.args[0].toInt());
          }));
    serve(text, "SetAlignPoint", changeText([](Drawing& drawing, const Call& call) {
              drawing.setAlignPoint(call.index, pointOf(call.args[0], u"alignment point"_s));
          }));
    serve(text, "SetWidthFactor", changeText([](Drawing& drawing, const Call& call) {
              drawing.setWidthFactor(call.index, call.args[0].toDouble());
          }));
    serve(text, "SetRotation", changeText([](Drawing& drawing, const Call& call) {
              drawing.setRotation(call.index, call.args[0].toDouble());
          }));
    serve(text, "SetLayer", changeText([](Drawing& drawing, const Call& call) {
              drawing.setTextLayer(call.index, call.args[0].toString());
          }));
    // Gives the handle in the form that DeleteEntities reads: 31 becomes "1F".
    serve(text, "GetHandle", [this](const Call& call) {
        return QVariantList{
            QString::number(m_session.drawing().texts()[call.index].handle, 16).toUpper()};
    });
}

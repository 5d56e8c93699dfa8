/*
 * Answers D-Bus method calls on a tree of CAD objects by working LibreCAD's window and drawing.
 * handleMessage hands a call to dispatch, which resolves the path to a kind of object, checks the
 * call against bridge.xml and carries it out; a Refusal thrown on the way becomes the error reply.
 * Work that needs the drawing goes through withDrawing, which first places the texts waiting in
 * m_texts. m_inDrawing is set for that time, so that calls arriving meanwhile are turned away, and
 * m_flushTimer places the texts when no such call comes.
 */
#include "bridgeserver.h"

#include "acicolour.h"
#include "bridgeplugin.h"
#include "cadbus/cadbusprotocol.h"
#include "librecadplugin.h"
#include "librecadui.h"

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QEvent>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QWidget>
#include <QXmlStreamReader>
#include <cmath>
#include <cstdio>
#include <xcb/xcb.h>

namespace {

constexpr char kUnknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr char kUnknownObject[] = "org.freedesktop.DBus.Error.UnknownObject";
constexpr char kInvalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";

// The style of the texts the bridge puts in: a LibreCAD font with kanji
// (kochigothic has almost none), so that Japanese texts show.
const QString kTextStyle = QStringLiteral("azomix");
// The mark by which LETRAVO tells a CAD window that takes no input.
const char kWindowDisabledProperty[] = "_LETRAVO_WINDOW_DISABLED";
// How long texts wait for the next text call before they go into the drawing.
constexpr int kFlushAfterMs = 100;

// Thrown to end a call early; handleMessage turns it into the error reply, and flushTexts swallows
// it.
struct Refusal {
    // The D-Bus error name, which a caller can test; the message is for people to read.
    QString name;
    QString message;
};

// Being noreturn lets a function end in a refusal without a return value, as dispatch does, and
// lets code after a check count on what was checked.
[[noreturn]] void refuse(const char* name, const QString& message) {
    throw Refusal{QString::fromLatin1(name), message};
}

// Wrapped as QDBusObjectPath so that the reply carries the D-Bus type "o"; a bare QString would go
// out as "s".
QVariant path(const QString& p) {
    return QVariant::fromValue(QDBusObjectPath(p));
}

QList<double> doublesOf(const QVariant& value) {
    // An array that came over the bus is still packed in a QDBusArgument and has to be unpacked by
    // its element type; a variant that already holds the list is read directly.
    if (value.userType() == qMetaTypeId<QDBusArgument>())
        return qdbus_cast<QList<double>>(value.value<QDBusArgument>());
    return value.value<QList<double>>();
}

QPointF pointOf(const QVariant& value, const QString& what) {
    const QList<double> xyz = doublesOf(value);
    // The size is tested first, so the element reads after it stay within the list. NaN and
    // infinity are refused here, which lets callers compare and store the coordinates without
    // testing them again.
    if (xyz.size() != 3 || !std::isfinite(xyz[0]) || !std::isfinite(xyz[1]))
        refuse(cadbus::errorInvalidArgument,
               QStringLiteral("The %1 must be three finite numbers (X, Y, Z).").arg(what));
    // Z is dropped: the plugin interface is given plain X, Y points, and pointReply sends 0 back
    // in its place.
    return {xyz[0], xyz[1]};
}

// Peers expect three numbers for a point, in the same form that pointOf takes.
QVariant pointReply(const QPointF& p) {
    return QVariant::fromValue(QList<double>{p.x(), p.y(), 0.0});
}

// Letter case of the letters a to z aside, as LETRAVO and the stand-in match
// layer names; LibreCAD itself matches them exactly.
QString layerKey(const QString& name) {
    // Works on a copy, so the caller's spelling is kept. "Walls" and "WALLS" both give "WALLS",
    // while a letter such as "é" stays as it is and still has to match exactly.
    QString key = name;
    for (QChar& c : key)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return key;
}

// Finds the drawing's own spelling of a layer, because LibreCAD would take "walls" and "Walls" for
// two layers. The first match in getAllLayer's order wins, and a name without a match comes back
// unchanged.
QString existingSpelling(Document_Interface& doc, const QString& name) {
    for (const QString& layer : doc.getAllLayer())
        if (layerKey(layer) == layerKey(name))
            return layer;
    return name;
}

// LibreCAD keeps colours as RGB; on its dark canvas index 7 is white.
int rgbOfIndex(int index) {
    if (index == 7)
        return 0xFFFFFF;
    // The mask takes off the alpha byte that QColor::rgb() sets to 0xFF, leaving 0xRRGGBB.
    return int(aciColour(index).rgb() & 0xFFFFFF);
}

int indexOfRgb(int rgb) {
    // LibreCAD keeps index 7 as black, drawn white on its dark canvas; the
    // nearest index to black would be a dark grey.
    if ((rgb & 0xFFFFFF) == 0)
        return 7;
    // The alpha bits are set to opaque on both colours, and the distance below uses just red,
    // green and blue.
    const QColor wanted(QRgb(0xFF000000u | unsigned(rgb)));
    int best = 7;
    // The largest possible distance is 3 * 255 * 255 = 195075, so the sums fit an int and the
    // first index tried always replaces this start value.
    int bestDistance = INT_MAX;
    // Index 0 is left out, in line with the range 1 to 255 that SetColour accepts; a colour read
    // from a layer can therefore be set again.
    for (int index = 1; index <= 255; ++index) {
        const QColor c(QRgb(0xFF000000u | unsigned(rgbOfIndex(index))));
        const int d = (c.red() - wanted.red()) * (c.red() - wanted.red()) +
                      (c.green() - wanted.green()) * (c.green() - wanted.green()) +
                      (c.blue() - wanted.blue()) * (c.blue() - wanted.blue());
        // The strict comparison keeps the lowest index when several are equally near. An exact
        // match has distance 0 and cannot be displaced by a later one.
        if (d < bestDistance) {
            best = index;
            bestDistance = d;
        }
    }
    return best;
}

// The justification codes of the automation (0 left, 9 middle left, ...) as
// LibreCAD's text alignments: horizontal left, centre, right, middle;
// vertical in 2.2.0's own order baseline 0, bottom 1, middle 2, top 3.
struct Alignment {
    int horizontal;
    int vertical;
};
// SetJustification uses this to test a code before it stores it, and placeTexts uses it to look
// the code up again. Code 10, for example, gives {1, 2}: centred across and in the middle
// vertically.
std::optional<Alignment> alignmentOf(int code) {
    switch (code) {
    case 0:
        return Alignment{0, 0};
    case 1:
        return Alignment{1, 0};
    case 2:
        return Alignment{2, 0};
    case 4:
        return Alignment{4, 0};
    case 6:
        return Alignment{0, 3};
    case 7:
        return Alignment{1, 3};
    case 8:
        return Alignment{2, 3};
    case 9:
        return Alignment{0, 2};
    case 10:
        return Alignment{1, 2};
    case 11:
        return Alignment{2, 2};
    case 12:
        return Alignment{0, 1};
    case 13:
        return Alignment{1, 1};
    case 14:
        return Alignment{2, 1};
    default:
        return std::nullopt; // aligned and fit need two points the interface has not
    }
}

// bridge.xml: the interfaces and, for each method, its argument signature.
struct Description {
    QHash<QString, QString> interfaceXml; // by interface name
    QHash<QString, QString> inSignature;  // by "interface.method"
};

const Description& description() {
    // Built at the first call and kept for the life of the process, so references and iterators
    // into it stay valid.
    static const Description d = [] {
        Description result;
        QFile file(QStringLiteral(":/librecad-bridge/bridge.xml"));
        file.open(QIODevice::ReadOnly);
        const QString xml = QString::fromUtf8(file.readAll());
        // The first pass cuts out each interface element word for word for introspect. The lazy
        // ".*?" stops at the nearest closing tag, so that two interfaces do not run together, and
        // the option lets the dot cross line ends.
        const QRegularExpression element(
            QStringLiteral("<interface name=\"([^\"]+)\">.*?</interface>"),
            QRegularExpression::DotMatchesEverythingOption);
        for (auto it = element.globalMatch(xml); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            result.interfaceXml.insert(m.captured(1), m.captured(0));
        }
        // The second pass goes through the elements in document order and remembers the interface
        // and method it is in, since an arg element does not name its method.
        QXmlStreamReader reader(xml);
        QString interface, method;
        while (!reader.atEnd()) {
            reader.readNext();
            if (!reader.isStartElement())
                continue;
            const auto name = reader.attributes().value(QStringLiteral("name")).toString();
            if (reader.name() == QLatin1String("interface"))
                interface = name;
            else if (reader.name() == QLatin1String("method")) {
                method = interface + QLatin1Char('.') + name;
                // Entered even before an argument is seen, so that a method without arguments has
                // an empty signature and is not mistaken for an unknown one.
                result.inSignature.insert(method, QString());
            } else if (reader.name() == QLatin1String("arg") &&
                       reader.attributes().value(QStringLiteral("direction")) ==
                           QLatin1String("in"))
                result.inSignature[method] += reader.attributes().value(QStringLiteral("type"));
        }
        return result;
    }();
    return d;
}

// What a path can stand for. interfacesOf gives None, Root and Texts no interface, so dispatch
// refuses calls on them as unknown objects.
enum class Kind {
    None,
    Root,
    Application,
    Document,
    EntitySpace,
    LayerTable,
    Layer,
    PointInput,
    Texts,
    Text
};

struct Target {
    Kind kind = Kind::None;
    // The number at the end of a layer's or text's path; -1 for the other kinds, which have none.
    int index = -1;
};

Target resolve(const QString& p) {
    // Has three outcomes: nullopt when the path lies outside the folder, so that the next folder
    // can be tried; an empty Target when it lies inside but ends in no valid number; otherwise the
    // numbered object.
    const auto numbered = [&p](const char* folder, Kind kind) -> std::optional<Target> {
        const QString prefix = QString::fromLatin1(folder) + QLatin1Char('/');
        if (!p.startsWith(prefix))
            return std::nullopt;
        bool ok = false;
        const int index = p.mid(prefix.size()).toInt(&ok);
        // Writing the number out again and comparing leaves each object one path: "7" passes,
        // while "07" and "+7" are refused although toInt reads both as 7.
        if (!ok || index < 0 || QString::number(index) != p.mid(prefix.size()))
            return Target{};
        return Target{kind, index};
    };
    // Fixed paths are compared whole. The bare layer and text folders are caught here too, as the
    // numbered form needs a slash and a number after them.
    if (p == QLatin1String("/"))
        return {Kind::Root};
    if (p == QLatin1String(cadbus::applicationPath))
        return {Kind::Application};
    if (p == QLatin1String(cadbus::documentPath))
        return {Kind::Document};
    if (p == QLatin1String(cadbus::entitySpacePath))
        return {Kind::EntitySpace};
    if (p == QLatin1String(cadbus::layerTablePath))
        return {Kind::LayerTable};
    if (p == QLatin1String(cadbus::pointInputPath))
        return {Kind::PointInput};
    if (p == QLatin1String(cadbus::textsPath))
        return {Kind::Texts};
    if (auto t = numbered(cadbus::layerTablePath, Kind::Layer))
        return *t;
    if (auto t = numbered(cadbus::textsPath, Kind::Text))
        return *t;
    return {};
}

// The order matters to dispatch: a call that names no interface is taken to mean the first one
// listed.
QStringList interfacesOf(Kind kind) {
    switch (kind) {
    case Kind::Application:
        return {QString::fromLatin1(cadbus::applicationInterface)};
    case Kind::Document:
        return {QString::fromLatin1(cadbus::documentInterface),
                QString::fromLatin1(cadbus::canvasInterface)};
    case Kind::EntitySpace:
        return {QString::fromLatin1(cadbus::entitySpaceInterface)};
    case Kind::LayerTable:
        return {QString::fromLatin1(cadbus::layerTableInterface)};
    case Kind::Layer:
        return {QString::fromLatin1(cadbus::layerInterface)};
    case Kind::PointInput:
        return {QString::fromLatin1(cadbus::pointInputInterface)};
    case Kind::Text:
        return {QString::fromLatin1(cadbus::textEntityInterface)};
    default:
        return {};
    }
}

// Builds the path that resolve reads back as Kind::Layer with the same index.
QString layerPath(int index) {
    return QStringLiteral("%1/%2").arg(QLatin1String(cadbus::layerTablePath)).arg(index);
}

// The prompts start with a line feed for a command line; LibreCAD shows
// them in one line of its status bar.
QString promptLine(const QString& prompt) {
    // For example "\nInsertion point: " becomes "Insertion point:".
    return prompt.trimmed();
}

} // namespace

BridgeServer::BridgeServer(LetravoBridgePlugin& plugin)
    : m_plugin(plugin), m_bus(QDBusConnection::sessionBus()) {
    // Single shot, so the timer stays quiet while no text waits; AddText, calls on a waiting text
    // and flushTexts itself start it again.
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(kFlushAfterMs);
    QObject::connect(&m_flushTimer, &QTimer::timeout, this, [this] { flushTexts(); });
    // The filter is what lets eventFilter see the main window being blocked by a dialog and freed
    // again.
    if (QWidget* window = librecadui::mainWindow())
        window->installEventFilter(this);
    const QString service = QString::fromLatin1(cadbus::libreCadServiceName);
    if (!m_bus.isConnected()) {
        std::fprintf(stderr, "LETRAVO bridge: no session bus, so LETRAVO cannot reach LibreCAD\n");
        return;
    }
    // The objects are registered before the name, so a peer that sees the service appear finds
    // them in place. SubPath sends calls for the whole tree below "/" to this one object, which is
    // why resolve has to work out the path.
    if (!m_bus.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath) ||
        !m_bus.registerService(service)) {
        std::fprintf(stderr,
                     "LETRAVO bridge: %s is taken (another LibreCAD serves LETRAVO); this one "
                     "does not\n",
                     qPrintable(service));
        // If the name could not be had, the objects may already be registered; they are taken back
        // so that this instance answers nothing.
        m_bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        return;
    }
    // Set only once both registrations have succeeded, so that the destructor gives back nothing
    // this instance does not hold.
    m_serving = true;
}

BridgeServer::~BridgeServer() {
    if (m_serving) {
        // The name goes first, so that peers see the service leave before its objects do.
        m_bus.unregisterService(QString::fromLatin1(cadbus::libreCadServiceName));
        m_bus.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
    }
}

bool BridgeServer::eventFilter(QObject* watched, QEvent* event) {
    // Qt tells a window that a modal dialog has blocked it, and when it is free again.
    if (event->type() == QEvent::WindowBlocked)
        markWindow(true);
    else if (event->type() == QEvent::WindowUnblocked)
        markWindow(false);
    // The event is only observed; passing on the base class's result, which is false, lets the
    // window handle it as usual.
    return QObject::eventFilter(watched, event);
}

// Sets or removes an X11 property on LibreCAD's main window, over a short-lived connection of its
// own. X11 lets a client change properties on another client's window, so Qt's connection is not
// needed.
void BridgeServer::markWindow(bool disabled) {
    QWidget* window = librecadui::mainWindow();
    if (!window)
        return;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        // xcb_connect returns an object even when it fails, and that object has to be released
        // with xcb_disconnect as well.
        xcb_disconnect(c);
        return;
    }
    // The length leaves out the closing NUL, which sizeof counts. The 0 asks the X server to
    // create the atom if it does not exist yet.
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, sizeof kWindowDisabledProperty - 1, kWindowDisabledProperty);
    if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr)) {
        const auto id = static_cast<xcb_window_t>(window->winId());
        if (disabled) {
            const quint32 one = 1;
            // One 32-bit CARDINAL of value 1 is written, and replace mode keeps it a single value
            // if the window is marked twice. The unmarked state is the absence of the property,
            // not a 0.
            xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, reply->atom, XCB_ATOM_CARDINAL, 32, 1,
                                &one);
        } else {
            xcb_delete_property(c, id, reply->atom);
        }
        // xcb allocates replies with malloc and leaves them to the caller to free.
        free(reply);
    }
    // Requests wait in a buffer on the client's side; without the flush the change could be lost
    // when the connection closes.
    xcb_flush(c);
    xcb_disconnect(c);
}

// Gives QtDBus the XML for one path: the interfaces it offers and, for the root and the document,
// the names of the nodes below. Single layers and texts are not listed as nodes, but they can be
// introspected by their own paths.
QString BridgeServer::introspect(const QString& p) const {
    const Target target = resolve(p);
    QString xml;
    for (const QString& name : interfacesOf(target.kind))
        xml += description().interfaceXml.value(name);
    if (target.kind == Kind::Root)
        xml += QStringLiteral("<node name=\"Application\"/><node name=\"Document\"/>");
    if (target.kind == Kind::Document)
        xml += QStringLiteral("<node name=\"ModelSpace\"/><node name=\"Layers\"/>"
                              "<node name=\"Utility\"/><node name=\"Texts\"/>");
    return xml;
}

bool BridgeServer::handleMessage(const QDBusMessage& message, const QDBusConnection& connection) {
    // Returning false leaves the message to QtDBus, which handles the standard interfaces such as
    // Introspectable itself.
    if (message.type() != QDBusMessage::MethodCallMessage ||
        message.interface().startsWith(QLatin1String("org.freedesktop.DBus.")))
        return false;
    QDBusConnection bus(connection);
    try {
        // The reply goes out when dispatch returns, so a peer that asked for a pick waits until
        // the user has made or cancelled it.
        bus.send(message.createReply(dispatch(message)));
    } catch (const Refusal& refusal) {
        bus.send(message.createErrorReply(refusal.name, refusal.message));
    }
    return true;
}

QList<QVariant>
BridgeServer::withDrawing(const std::function<QList<QVariant>(Document_Interface&)>& work) {
    // Waiting texts are placed by this very call, so a flush of their own would cost a needless
    // execComm.
    m_flushTimer.stop();
    QList<QVariant> reply;
    std::optional<Refusal> refusal;
    // LibreCAD can process events while it has the drawing, for instance during a pick, and calls
    // that arrive then are refused by dispatch because of this flag.
    m_inDrawing = true;
    const bool ran = m_plugin.withDrawing([&](Document_Interface& doc) {
        try {
            // Texts go in before the work, so the work sees a drawing that holds what the peer
            // added earlier.
            placeTexts(doc);
            reply = work(doc);
        } catch (const Refusal& r) {
            // The refusal is carried out by hand rather than thrown through LibreCAD's and Qt's
            // frames. This way the flag below is reset as well, before the refusal is thrown on to
            // the caller.
            refusal = r;
        }
    });
    m_inDrawing = false;
    // The work has not run in this case, and neither has placeTexts, so the waiting texts keep
    // their place in m_texts.
    if (!ran)
        refuse(cadbus::errorFailed, QStringLiteral("LibreCAD shows no drawing."));
    if (refusal)
        throw *refusal;
    return reply;
}

void BridgeServer::flushTexts() {
    // A second execComm must not start inside a running one or behind a dialog. The single-shot
    // timer is started again, so this tries every 100 ms until LibreCAD is free.
    if (m_inDrawing || QApplication::activeModalWidget()) {
        m_flushTimer.start();
        return;
    }
    try {
        // Empty work is enough, since withDrawing places the texts before it runs any.
        withDrawing([](Document_Interface&) { return QList<QVariant>(); });
    } catch (const Refusal&) {
        // No drawing to put them in; they wait for the next call that has one.
    }
}

// Puts the waiting texts into the drawing in the order they were added, because the map is sorted
// by number. The user's active layer is noted first and made active again at the end.
void BridgeServer::placeTexts(Document_Interface& doc) {
    const QString active = doc.getCurrentLayer();
    QString current = active;
    for (auto& [number, t] : m_texts) {
        // Placed texts stay in the map, so that text() can tell a text that is already in the
        // drawing from one that never existed.
        if (t.inDrawing)
            continue;
        // Looked up anew for each text, because a setLayer earlier in this loop may have added the
        // layer: "Walls" followed by "WALLS" then end up on one layer.
        const QString layer = t.layer.isEmpty() ? active : existingSpelling(doc, t.layer);
        // Switches only when the layer differs from the last one used. Texts on layers A, A and B
        // with another layer active take two switches, and one more to go back.
        if (layer != current) {
            doc.setLayer(layer);
            current = layer;
        }
        // The code can be dereferenced unchecked: it starts as 0, and SetJustification stores only
        // codes that alignmentOf knows.
        const Alignment a = *alignmentOf(t.justification);
        // A left-justified text sits at its insertion point even if an alignment point was sent.
        // Other justifications use the alignment point, and fall back on the insertion point when
        // none was set.
        QPointF at = t.justification == 0 ? t.insertion : t.alignment.value_or(t.insertion);
        doc.addText(t.text, kTextStyle, &at, t.height, t.radians,
                    static_cast<DPI::HAlign>(a.horizontal), static_cast<DPI::VAlign>(a.vertical));
        t.inDrawing = true;
    }
    if (current != active)
        doc.setLayer(active);
}

// Finds a text that may still be changed and refuses the others. The reference points into a
// std::map, so adding further texts does not invalidate it.
BridgeServer::PendingText& BridgeServer::text(const QString& p) {
    const auto it = m_texts.find(resolve(p).index);
    if (it == m_texts.end())
        refuse(kUnknownObject, QStringLiteral("The bridge made no text %1.").arg(p));
    if (it->second.inDrawing)
        refuse(cadbus::errorFailed,
               QStringLiteral("The text %1 is in the drawing already; LibreCAD's plugin "
                              "interface changes no text once placed.")
                   .arg(p));
    return it->second;
}

// The checks run in a fixed order: object, method, argument types, busy state, main window. A
// malformed call thus gets its own error even while LibreCAD is busy, and "retry later" goes only
// to calls that may succeed later.
QList<QVariant> BridgeServer::dispatch(const QDBusMessage& message) {
    const Target target = resolve(message.path());
    const QStringList offered = interfacesOf(target.kind);
    if (offered.isEmpty())
        refuse(kUnknownObject,
               QStringLiteral("The bridge has no object at %1.").arg(message.path()));
    // D-Bus lets a caller leave out the interface; the first one offered then counts, which for
    // the document is documentInterface and not canvasInterface.
    const QString interface = message.interface().isEmpty() ? offered.first() : message.interface();
    const QString method = interface + QLatin1Char('.') + message.member();
    const auto signature = description().inSignature.constFind(method);
    if (!offered.contains(interface) || signature == description().inSignature.constEnd())
        refuse(kUnknownMethod,
               QStringLiteral("The bridge has no %1 at %2.").arg(method, message.path()));
    // An exact match of the signature is what allows the code below to read args[0] and its
    // fellows without checking their number or type.
    if (message.signature() != *signature)
        refuse(kInvalidArgs, QStringLiteral("%1 takes \"%2\", not \"%3\".")
                                 .arg(method, *signature, message.signature()));
    if (m_inDrawing || QApplication::activeModalWidget())
        refuse(cadbus::errorRetryLater, QStringLiteral("LibreCAD is busy; call again later."));

    const QList<QVariant> args = message.arguments();
    const QString member = message.member();
    QWidget* window = librecadui::mainWindow();
    if (!window)
        refuse(cadbus::errorFailed, QStringLiteral("LibreCAD has no main window."));

    switch (target.kind) {
    case Kind::Application:
        if (member == QLatin1String("CurrentDocument")) {
            if (!librecadui::canvas())
                refuse(cadbus::errorFailed, QStringLiteral("LibreCAD shows no drawing."));
            return {path(QString::fromLatin1(cadbus::documentPath))};
        }
        if (member == QLatin1String("GetWindowState")) {
            const Qt::WindowStates s = window->windowState();
            // Minimised is tested first because a window can carry both flags: one that was
            // minimised while maximised reports 2, not 3.
            return {s & Qt::WindowMinimized ? 2 : s & Qt::WindowMaximized ? 3 : 1};
        }
        if (member == QLatin1String("SetWindowState")) {
            switch (args[0].toInt()) {
            case 1:
                window->showNormal();
                break;
            case 2:
                window->showMinimized();
                break;
            case 3:
                window->showMaximized();
                break;
            default:
                refuse(
                    cadbus::errorInvalidArgument,
                    QStringLiteral("Window states are 1 (normal), 2 (minimised), 3 (maximised)."));
            }
            return {};
        }
        if (member == QLatin1String("GetWindowHandle"))
            return {QVariant::fromValue<qulonglong>(window->winId())};
        if (member == QLatin1String("ZoomToCorners")) {
            const QPointF lowerLeft = pointOf(args[0], QStringLiteral("lower-left corner"));
            const QPointF upperRight = pointOf(args[1], QStringLiteral("upper-right corner"));
            // Equal coordinates are refused along with swapped ones, since a window without width
            // or height gives no scale: (0, 0) to (10, 0) fails on Y.
            if (!(upperRight.x() > lowerLeft.x()) || !(upperRight.y() > lowerLeft.y()))
                refuse(cadbus::errorInvalidArgument,
                       QStringLiteral("The zoom window needs its lower-left corner first."));
            return withDrawing([&](Document_Interface& doc) {
                if (!librecadui::zoomToWindow(doc, librecadui::canvas(), lowerLeft, upperRight))
                    refuse(cadbus::errorFailed, QStringLiteral("LibreCAD's view did not zoom."));
                return QList<QVariant>();
            });
        }
        if (member == QLatin1String("Quit")) {
            // Closing waits for the event loop, so the reply is sent first; a close at this point
            // could hold it up with a question about unsaved changes.
            QTimer::singleShot(0, window, &QWidget::close);
            return {};
        }
        break;
    case Kind::Document:
        if (member == QLatin1String("EntitySpace"))
            return {path(QString::fromLatin1(cadbus::entitySpacePath))};
        if (member == QLatin1String("LayerTable"))
            return {path(QString::fromLatin1(cadbus::layerTablePath))};
        if (member == QLatin1String("PointInput"))
            return {path(QString::fromLatin1(cadbus::pointInputPath))};
        if (member == QLatin1String("GetWindowHandle"))
            return {QVariant::fromValue<qulonglong>(window->winId())};
        if (member == QLatin1String("GetCanvasRect")) {
            QWidget* canvas = librecadui::canvas();
            if (!canvas)
                refuse(cadbus::errorFailed, QStringLiteral("LibreCAD shows no drawing."));
            const QRect r = librecadui::drawingAreaInWindow(canvas);
            return {r.x(), r.y(), r.width(), r.height()};
        }
        if (member == QLatin1String("ReadSystemVariable")) {
            const QString name = args[0].toString().toUpper();
            // The snaps are read from LibreCAD's window, so this needs no execComm and works
            // without a drawing, unlike the two view variables.
            if (name == QLatin1String("OSMODE"))
                return {QVariant::fromValue(QDBusVariant(librecadui::snaps()))};
            if (name != QLatin1String("VIEWSIZE") && name != QLatin1String("VIEWCTR"))
                refuse(cadbus::errorUnknownVariable,
                       QStringLiteral("The bridge knows OSMODE, VIEWSIZE and VIEWCTR, not %1.")
                           .arg(args[0].toString()));
            return withDrawing([&](Document_Interface& doc) -> QList<QVariant> {
                const auto mapping = librecadui::measureCanvas(doc, librecadui::canvas());
                if (!mapping)
                    refuse(cadbus::errorFailed,
                           QStringLiteral("LibreCAD's view could not be measured."));
                if (name == QLatin1String("VIEWSIZE"))
                    return {QVariant::fromValue(QDBusVariant(mapping->viewSize()))};
                // The list is wrapped twice: in a QVariant to hold it, and in a QDBusVariant so
                // that it goes out as the D-Bus type "v".
                return {QVariant::fromValue(QDBusVariant(QVariant::fromValue(
                    QList<double>{mapping->viewCentre().x(), mapping->viewCentre().y(), 0.0})))};
            });
        }
        if (member == QLatin1String("WriteSystemVariable")) {
            const QString name = args[0].toString().toUpper();
            if (name == QLatin1String("VIEWSIZE") || name == QLatin1String("VIEWCTR"))
                refuse(cadbus::errorReadOnly, QStringLiteral("%1 is read-only.").arg(name));
            if (name != QLatin1String("OSMODE"))
                refuse(cadbus::errorUnknownVariable,
                       QStringLiteral("The bridge knows OSMODE, VIEWSIZE and VIEWCTR, not %1.")
                           .arg(args[0].toString()));
            bool ok = false;
            const qlonglong bits = args[1].value<QDBusVariant>().variant().toLongLong(&ok);
            // Any bit outside kAllSnaps refuses the whole value. The number is read as 64 bits, so
            // a large one is caught here and is not cut down to a valid one by the int conversion
            // below.
            if (!ok || bits < 0 || (bits & ~qlonglong(librecadui::kAllSnaps)))
                refuse(cadbus::errorInvalidArgument,
                       QStringLiteral("OSMODE takes the bits %1 of the snap toolbar.")
                           .arg(librecadui::kAllSnaps));
            librecadui::setSnaps(int(bits));
            return {};
        }
        if (member == QLatin1String("SendCommandText")) {
            // Only what LETRAVO sends: escapes, and OSMODE set as a command.
            // LibreCAD's command line is not the peer's to run.
            static const QRegularExpression allowed(
                QStringLiteral("^(\\x1b*)(?:SETVAR OSMODE (\\d{1,5})\\r)?$"),
                QRegularExpression::CaseInsensitiveOption);
            const QRegularExpressionMatch m = allowed.match(args[0].toString());
            if (!m.hasMatch())
                refuse(cadbus::errorInvalidArgument,
                       QStringLiteral("The bridge takes only Escape and SETVAR OSMODE as command "
                                      "text; it runs no other LibreCAD command."));
            // However many escapes the text holds, pressEscape is called once, and before the
            // snaps are set.
            if (!m.captured(1).isEmpty())
                if (QWidget* canvas = librecadui::canvas())
                    librecadui::pressEscape(canvas);
            if (!m.captured(2).isEmpty()) {
                const int bits = m.captured(2).toInt();
                if (bits & ~librecadui::kAllSnaps)
                    refuse(cadbus::errorInvalidArgument,
                           QStringLiteral("OSMODE takes the bits %1 of the snap toolbar.")
                               .arg(librecadui::kAllSnaps));
                librecadui::setSnaps(bits);
            }
            return {};
        }
        break;
    case Kind::LayerTable:
        if (member == QLatin1String("Count"))
            return withDrawing([](Document_Interface& doc) -> QList<QVariant> {
                return {int(doc.getAllLayer().size())};
            });
        if (member == QLatin1String("Item")) {
            const int index = args[0].toInt();
            return withDrawing([&](Document_Interface& doc) -> QList<QVariant> {
                const int count = int(doc.getAllLayer().size());
                if (index < 0 || index >= count)
                    refuse(cadbus::errorInvalidArgument,
                           QStringLiteral("There is no layer %1; the drawing has %2 layers, "
                                          "numbered from 0.")
                               .arg(index)
                               .arg(count));
                // The number is a position in getAllLayer, not a lasting identity; calls on the
                // layer look its name up again by that position.
                return {path(layerPath(index))};
            });
        }
        if (member == QLatin1String("Add")) {
            const QString name = args[0].toString();
            if (name.trimmed().isEmpty())
                refuse(cadbus::errorInvalidArgument, QStringLiteral("A layer needs a name."));
            return withDrawing([&](Document_Interface& doc) -> QList<QVariant> {
                // The plugin interface is used here without a separate call to add a layer:
                // setLayer with a new name is relied on to create it. As that also makes it
                // active, the former layer is set again afterwards.
                const QString active = doc.getCurrentLayer();
                doc.setLayer(name);
                doc.setLayer(active);
                return {path(layerPath(int(doc.getAllLayer().indexOf(name))))};
            });
        }
        break;
    case Kind::Layer: {
        // Needs only the upper bound, since resolve lets no negative index through. The list is
        // read at each call because layers can come and go between calls.
        const auto layerName = [&target](Document_Interface& doc) {
            const QStringList layers = doc.getAllLayer();
            if (target.index >= layers.size())
                refuse(kUnknownObject,
                       QStringLiteral("The drawing has no layer %1.").arg(target.index));
            return layers[target.index];
        };
        // LibreCAD reads and sets the colour of the active layer only.
        const auto onLayer = [&](Document_Interface& doc, const std::function<void()>& work) {
            const QString active = doc.getCurrentLayer();
            // layerName is evaluated before setLayer runs, so a refusal for a missing layer leaves
            // the active layer untouched.
            doc.setLayer(layerName(doc));
            work();
            doc.setLayer(active);
        };
        if (member == QLatin1String("GetName"))
            return withDrawing(
                [&](Document_Interface& doc) -> QList<QVariant> { return {layerName(doc)}; });
        if (member == QLatin1String("GetColour"))
            return withDrawing([&](Document_Interface& doc) -> QList<QVariant> {
                int rgb = 0;
                onLayer(doc, [&] {
                    QString width, type;
                    doc.getCurrentLayerProperties(&rgb, &width, &type);
                });
                // The reply is the nearest index, so a layer whose RGB value is not in the index
                // palette reports an approximation.
                return {indexOfRgb(rgb)};
            });
        if (member == QLatin1String("SetColour")) {
            const int index = args[0].toInt();
            if (index < 1 || index > 255)
                refuse(cadbus::errorInvalidArgument,
                       QStringLiteral("Colour indexes run from 1 to 255, not %1.").arg(index));
            return withDrawing([&](Document_Interface& doc) {
                onLayer(doc, [&] {
                    int rgb = 0;
                    QString width, type;
                    // The setter writes colour, width and line type together; the present width
                    // and type are read first and handed back so that only the colour changes.
                    doc.getCurrentLayerProperties(&rgb, &width, &type);
                    doc.setCurrentLayerProperties(rgbOfIndex(index), width, type);
                });
                return QList<QVariant>();
            });
        }
        break;
    }
    case Kind::EntitySpace:
        if (member == QLatin1String("AddText")) {
            PendingText t;
            t.text = args[0].toString();
            t.insertion = pointOf(args[1], QStringLiteral("insertion point"));
            t.height = args[2].toDouble();
            // Written as a negated comparison so that NaN is refused too; infinity passes it and
            // is caught by isfinite.
            if (!(t.height > 0) || !std::isfinite(t.height))
                refuse(cadbus::errorInvalidArgument,
                       QStringLiteral("A text's height must be above 0."));
            // Numbers are not used twice while the server lives, so a path keeps meaning the same
            // text. The path is handed out before the text is in the drawing.
            const int number = m_nextText++;
            m_texts.emplace(number, t);
            m_flushTimer.start();
            return {
                path(QStringLiteral("%1/%2").arg(QLatin1String(cadbus::textsPath)).arg(number))};
        }
        break;
    case Kind::Text: {
        // Refuses an unknown or already placed text here, before any member is looked at, so the
        // setters below work on a waiting text.
        PendingText& t = text(message.path());
        // Starting a running timer begins its wait again. A text added at 0 ms and given a layer
        // at 60 ms is due at 160 ms, which leaves a peer time to send all its settings.
        m_flushTimer.start();
        if (member == QLatin1String("SetJustification")) {
            if (!alignmentOf(args[0].toInt()))
                refuse(cadbus::errorInvalidArgument,
                       QStringLiteral("LibreCAD's plugin interface places no text with the "
                                      "justification %1.")
                           .arg(args[0].toInt()));
            t.justification = args[0].toInt();
            return {};
        }
        if (member == QLatin1String("SetAlignPoint")) {
            t.alignment = pointOf(args[0], QStringLiteral("alignment point"));
            return {};
        }
        if (member == QLatin1String("SetWidthFactor")) {
            // LibreCAD's plugin interface puts every text in at width 1.
            if (!(args[0].toDouble() > 0))
                refuse(cadbus::errorInvalidArgument,
                       QStringLiteral("A width factor must be above 0."));
            return {};
        }
        if (member == QLatin1String("SetRotation")) {
            if (!std::isfinite(args[0].toDouble()))
                refuse(cadbus::errorInvalidArgument,
                       QStringLiteral("A rotation must be a number."));
            t.radians = args[0].toDouble();
            return {};
        }
        if (member == QLatin1String("SetLayer")) {
            if (args[0].toString().trimmed().isEmpty())
                refuse(cadbus::errorInvalidArgument, QStringLiteral("A layer needs a name."));
            // The name is stored as sent; placeTexts matches it to the drawing's spelling, because
            // the layer list needs the drawing.
            t.layer = args[0].toString();
            return {};
        }
        break;
    }
    case Kind::PointInput:
        if (member == QLatin1String("GetPoint") || member == QLatin1String("GetCorner")) {
            std::optional<QPointF> base;
            // GetCorner requires a base point, so an empty list is refused by pointOf. For
            // GetPoint an empty list means that there is none.
            if (member == QLatin1String("GetCorner") || !doublesOf(args[0]).isEmpty())
                base = pointOf(args[0], QStringLiteral("base point"));
            const QString prompt = promptLine(args[1].toString());
            return withDrawing([&](Document_Interface& doc) -> QList<QVariant> {
                QPointF picked;
                QPointF from = base.value_or(QPointF());
                // Without a base point LibreCAD gets a null pointer rather than (0, 0), which
                // would be a real point to start from. A false result becomes errorCancelled, so a
                // peer can tell it from a picked point.
                if (!doc.getPoint(&picked, prompt, base ? &from : nullptr))
                    refuse(cadbus::errorCancelled, QStringLiteral("The pick was cancelled."));
                return {pointReply(picked)};
            });
        }
        break;
    default:
        break;
    }
    // Reached through the breaks above, when bridge.xml describes a method for this object but no
    // branch carries it out.
    refuse(kUnknownMethod,
           QStringLiteral("The bridge has no %1 at %2.").arg(method, message.path()));
}

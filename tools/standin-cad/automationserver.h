#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QHash>
#include <functional>
#include <optional>

class CadSession;
class CadWindow;

// Serves the CAD's automation on the bus: every object path under "/", with
// the names of cadbus/cadbusprotocol.h. The methods, their argument
// types and the answer to Introspect come from one description,
// automation.xml; README.md ("The automation on the bus") tells what each
// method does. Prompts answer when the user has picked; every refusal
// becomes a D-Bus error whose message says what was wrong.
class AutomationServer : public QDBusVirtualObject {
public:
    AutomationServer(CadSession& session, CadWindow& window, QObject* parent = nullptr);

    QString introspect(const QString& path) const override;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;

private:
    enum class Kind {
        Root,
        Application,
        Document,
        EntitySpace,
        LayerTable,
        Layer,
        PointInput,
        TextsFolder,
        Text,
        None
    };
    struct Target {
        Kind kind = Kind::None;
        int index = -1;
    };
    // One call whose arguments have the described types.
    struct Call {
        int index; // of the layer or text called
        QVariantList args;
        const QDBusMessage& message;
        const QDBusConnection& connection;
    };
    // The reply's arguments; nothing when the reply comes later.
    using Handler = std::function<std::optional<QVariantList>(const Call&)>;

    Target resolve(const QString& path) const;
    // The interfaces that an object offers; a call that names none reaches the first.
    static QStringList interfacesOf(Kind kind);
    std::optional<QVariantList> dispatch(const Target& target, const QDBusMessage& message,
                                         const QDBusConnection& connection);
    void serve(const char* interface, const char* method, Handler handler);
    void serveApplication();
    void serveDocument();
    void serveDrawingObjects();

    CadSession& m_session;
    CadWindow& m_window;
    quint32 m_busyAnswers = 0;
    // By "interface.method".
    QHash<QString, Handler> m_handlers;
};

#pragma once

#include <QDBusVirtualObject>
#include <optional>

class CadSession;
class CadWindow;
struct CadRefusal;

// Serves the CAD's automation on the bus: every object path under "/" (see
// platform/dbus/cadbusprotocol.h and docs/standin-cad.md). Prompts answer
// when the user has picked; every refusal becomes a D-Bus error whose
// message says what was wrong.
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

    Target resolve(const QString& path) const;
    // The reply's arguments; nothing when the reply comes later.
    std::optional<QVariantList> dispatch(const Target& target, const QDBusMessage& message,
                                         const QDBusConnection& connection);
    std::optional<QVariantList> application(const QString& member, const QDBusMessage& message);
    std::optional<QVariantList> testing(const QString& member, const QDBusMessage& message);
    std::optional<QVariantList> document(const QString& member, const QDBusMessage& message);
    std::optional<QVariantList> pointInput(const QString& member, const QDBusMessage& message,
                                           const QDBusConnection& connection);
    std::optional<QVariantList> layerTable(const QString& member, const QDBusMessage& message);
    std::optional<QVariantList> layer(int index, const QString& member,
                                      const QDBusMessage& message);
    std::optional<QVariantList> entitySpace(const QString& member, const QDBusMessage& message);
    std::optional<QVariantList> text(int index, const QString& member, const QDBusMessage& message);

    CadSession& m_session;
    CadWindow& m_window;
    quint32 m_busyAnswers = 0;
};

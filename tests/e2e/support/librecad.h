#pragma once

// The real LibreCAD with LETRAVO's bridge, in a HOME of the caller's own, for
// the programs that run under run-e2e.sh: the end-to-end test and the
// benchmark of the insertion into LibreCAD.

#include <QDBusMessage>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QVariant>
#include <optional>

namespace e2e {

// The bridge plugin of the build.
QString libreCadBridgePlugin();

// A HOME in which LibreCAD starts straight into its main window with the bridge.
bool makeLibreCadHome(const QString& home);

// LibreCAD with the bridge, in a HOME of its own; killed when the object goes.
class LibreCad {
public:
    LibreCad() = default;
    ~LibreCad();
    LibreCad(const LibreCad&) = delete;
    LibreCad& operator=(const LibreCad&) = delete;

    // Starts LibreCAD on `drawing` and waits until the bridge answers on the bus.
    bool start(const QString& home, const QString& drawing);

    qint64 processId() const { return m_process.processId(); }

    QDBusMessage call(const char* path, const char* interface, const QString& method,
                      const QVariantList& arguments = {}) const;

    // VIEWSIZE or VIEWCTR as the bridge measures them; nothing while LibreCAD is busy.
    QVariant variable(const QString& name) const;
    std::optional<QPointF> viewCentre() const;

    quint64 window() const;
    QRect canvasInWindow() const;

private:
    QProcess m_process;
};

} // namespace e2e

#include "platform/dbus/cadbackends.h"

#include "cadbus/cadbusprotocol.h"
#include "platform/dbus/dbuscad.h"

using namespace Qt::StringLiterals;

const QList<CadBackend>& cadBackends() {
    static const QList<CadBackend> backends{
        {QString::fromUtf16(kStandinBackendKey), u"nanoCAD 5"_s,
         QString::fromUtf16(kCadWindowTitle), createDbusCadApplication},
        // LibreCAD's title names the drawing; its bridge names the window.
        // Its canvas is a widget, not a window of its own, so the bridge
        // tells where the canvas lies in the main window.
        {QString::fromUtf16(kLibreCadBackendKey), u"LibreCAD"_s, QString(),
         dbusCadFactory(
             {QString::fromLatin1(cadbus::libreCadServiceName), DbusCadPeer::View::ReportedByCad})},
    };
    return backends;
}

const CadBackend* cadBackendNamed(const QString& key) {
    if (key.isEmpty())
        return &cadBackends().front();
    for (const CadBackend& backend : cadBackends())
        if (backend.key.compare(key, Qt::CaseInsensitive) == 0)
            return &backend;
    return nullptr;
}

QStringList cadBackendKeys() {
    QStringList keys;
    for (const CadBackend& backend : cadBackends())
        keys.append(backend.key);
    return keys;
}

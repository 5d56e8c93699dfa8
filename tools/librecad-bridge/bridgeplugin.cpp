#include "bridgeplugin.h"

#include "bridgeserver.h"
#include "librecadui.h"

#include <QAction>
#include <QTimer>

namespace {

// The menu entry through which the bridge reaches the drawing. A user's
// click on it runs no call and changes nothing.
const char kMenuEntry[] = "LETRAVO bridge";

} // namespace

LetravoBridgePlugin::LetravoBridgePlugin() {
    // LibreCAD makes its main window after loading the plugins.
    QTimer::singleShot(0, this, [this] { m_server = std::make_unique<BridgeServer>(*this); });
}

LetravoBridgePlugin::~LetravoBridgePlugin() = default;

QString LetravoBridgePlugin::name() const {
    return QStringLiteral("LETRAVO bridge for LibreCAD 2.2.0");
}

PluginCapabilities LetravoBridgePlugin::getCapabilities() const {
    PluginCapabilities capabilities;
    capabilities.menuEntryPoints.append(
        PluginMenuLocation(QStringLiteral("plugins_menu"), QString::fromLatin1(kMenuEntry)));
    return capabilities;
}

void LetravoBridgePlugin::execComm(Document_Interface* doc, QWidget*, QString) {
    if (m_work && doc)
        (*m_work)(*doc);
}

bool LetravoBridgePlugin::withDrawing(const std::function<void(Document_Interface&)>& work) {
    QAction* entry = nullptr;
    for (QAction* action : findChildren<QAction*>())
        if (action->data().toString() == QLatin1String(kMenuEntry))
            entry = action;
    // LibreCAD disables its plugins' entries while no drawing is open; its
    // handler would not find one.
    if (!entry || !entry->isEnabled() || !librecadui::canvas())
        return false;
    m_work = &work;
    entry->trigger();
    m_work = nullptr;
    return true;
}

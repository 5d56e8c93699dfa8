#pragma once

#include "librecadplugin.h"

#include <QObject>
#include <functional>
#include <memory>

class BridgeServer;

// The plugin LibreCAD 2.2.0 loads: it serves LETRAVO's automation on the
// session bus (BridgeServer) and runs the calls that need the drawing
// through its own menu action, one execComm at a time, since LibreCAD hands
// a plugin the drawing only for the length of one execComm.
class LetravoBridgePlugin : public QObject, public QC_PluginInterface {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID LC_DocumentInterface_iid FILE "bridge.json")
    Q_INTERFACES(QC_PluginInterface)

public:
    LetravoBridgePlugin();
    ~LetravoBridgePlugin() override;

    QString name() const override;
    PluginCapabilities getCapabilities() const override;
    void execComm(Document_Interface* doc, QWidget* parent, QString cmd) override;

    // Runs `work` with the drawing at once, inside an execComm of the
    // plugin's menu action. False when LibreCAD shows no drawing (the
    // action is then disabled and would not run).
    bool withDrawing(const std::function<void(Document_Interface&)>& work);

private:
    std::unique_ptr<BridgeServer> m_server;
    const std::function<void(Document_Interface&)>* m_work = nullptr;
};

/*
 * Opens a local path through Qt's desktop services.
 */
#include "platform/desktopshell.h"

#include <QDesktopServices>
#include <QUrl>

bool DesktopShell::open(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

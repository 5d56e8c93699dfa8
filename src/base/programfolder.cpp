/*
 * Builds paths from the running executable's location, independent of the working directory.
 */
#include "base/programfolder.h"

#include <QCoreApplication>
#include <QFileInfo>

QString programFolder() {
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(u'/'))
        dir += u'/';
    return dir;
}

QString programFileWithExtension(const QString& extension) {
    // Only the last suffix goes: "a.b.exe" with ".ini" gives "a.b.ini".
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return programFolder() + exe.completeBaseName() + extension;
}

/*
 * Replaces a file through QSaveFile, which swaps the new content in on commit.
 */
#include "base/wholefile.h"

#include <QSaveFile>

bool writeWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write,
                    QString* error) {
    QSaveFile file(path);
    const bool written =
        file.open(QIODevice::WriteOnly) && write(file) && file.flush() && file.commit();
    if (!written) {
        // Read the reason before cancelWriting(), which sets an error of its own.
        if (error)
            *error = file.errorString();
        file.cancelWriting();
    }
    return written;
}

bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error) {
    // A short write counts as failure.
    return writeWholeFile(
        path, [&](QIODevice& device) { return device.write(bytes) == bytes.size(); }, error);
}

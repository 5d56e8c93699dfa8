#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

class QIODevice;

// Writes the file at `path` whole or not at all: the new content goes into a
// temporary file beside it, which replaces the file only once every byte of
// it has reached the disk. When any step fails (a read-only folder, a full
// disk) the earlier file stays as it was, byte for byte, and the result is
// false with the reason in `error`.
//
// `write` puts the content into the device and says whether it could. A
// full disk may show only when the buffered bytes are flushed, so nothing is
// committed before a flush that succeeded.
bool writeWholeFile(const QString& path, const std::function<bool(QIODevice&)>& write,
                    QString* error = nullptr);
bool writeWholeFile(const QString& path, const QByteArray& bytes, QString* error = nullptr);

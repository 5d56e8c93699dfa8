#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Text files as the OCR tool leaves them: UTF-8 unless a byte-order mark says
// UTF-8, UTF-16 LE or UTF-16 BE; a line ends at CR, LF or CR LF, and a break
// at the very end adds no empty line. The lines come without their ends.
QStringList decodeTextLines(QByteArrayView bytes);

// The lines of the file at `path`, read as decodeTextLines reads bytes.
// Throws std::runtime_error whose what() (UTF-8) names the path when the file
// cannot be read.
QStringList loadTextLines(const QString& path);

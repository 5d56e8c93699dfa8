#pragma once

#include <QByteArray>
#include <QString>

// Code page 932 (Windows Shift-JIS), the ANSI code page of the Japanese
// systems the program serves: the settings file, the result copy and
// temp.dxf are in it, because the CAD and the user's other tools read them so.
namespace cp932 {

// Every character the code page cannot hold becomes `substitute` (one byte);
// the rest of the text is converted unchanged. A surrogate pair counts as one
// character.
QByteArray encode(QStringView text, char substitute = '?');

// Bytes that are not valid CP932 become U+FFFD each.
QString decode(QByteArrayView bytes);

} // namespace cp932

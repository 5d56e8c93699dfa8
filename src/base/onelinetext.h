#pragma once

#include <QString>

// A text that reaches a file or the CAD as one value: a line break inside it
// would end a DXF group or a line of the result copy early, and a NUL ends a
// C string in every reader. Each of CR, LF, VT, FF, U+0085, U+2028, U+2029
// and NUL becomes one blank; every other character stays, the tab included
// (the result copy blanks its tabs itself, see tsvField).
QString oneLineText(QString text);
bool isOneLineText(QStringView text);

// A text as one field of a tab-separated line: oneLineText with tabs
// blanked too.
QString tsvField(QString text);

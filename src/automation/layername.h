#pragma once

#include <QString>

// The CAD tells layer names apart by their letters with the case of a to z
// only folded: "zenbra" is "ZENBRA", "ｚｅｎｂｒａ" and "Ä" stay as they are.
// Names compare equal when their asciiUpper() forms do.
inline QString asciiUpper(const QString& name) {
    QString upper = name;
    for (QChar& c : upper)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    return upper;
}

/*
 * Keeps a text on one line by swapping each line-breaking character for a blank; tsvField builds
 * on that and blanks tabs too.
 */
#include "base/onelinetext.h"

namespace {
bool breaksLine(QChar c) {
    switch (c.unicode()) {
    case 0x0000:
    case 0x000A:
    case 0x000B:
    case 0x000C:
    case 0x000D:
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}
} // namespace

bool isOneLineText(QStringView text) {
    for (QChar c : text) {
        if (breaksLine(c))
            return false;
    }
    return true;
}

QString oneLineText(QString text) {
    if (isOneLineText(text))
        return text; // no copy in the common case
    // Writing through the reference detaches the shared string. Replacement is one for one: CR LF
    // becomes two blanks.
    for (QChar& c : text) {
        if (breaksLine(c))
            c = u' ';
    }
    return text;
}

QString tsvField(QString text) {
    text = oneLineText(std::move(text));
    text.replace(u'\t', u' ');
    return text;
}

/*
 * Cuts the coordinate part off the end of a result line and reads its eight numbers. lineCorners
 * finds the part with coordinatePartStart and hands it to readLineCorners.
 */
#include "ocrformat/resultline.h"

#include "base/numbertext.h"

#include <QList>
#include <QString>

qsizetype coordinatePartStart(QStringView line) {
    int found = 0;
    for (qsizetype i = line.size(); i-- > 0;) {
        // In "a(b)(1, 2),(3, 4),(5, 6),(7, 8)" the fourth bracket from the end has index 4, so the
        // result is 5.
        if (line[i] == u'(' && ++found == 4)
            return i + 1;
    }
    return 0;
}

std::optional<LineCorners> readLineCorners(QStringView part) {
    QString kept;
    kept.reserve(part.size());
    for (QChar c : part) {
        if (c != u'(' && c != u')' && c != u' ')
            kept += c;
    }
    const QList<QStringView> fields = QStringView(kept).split(u',');
    if (fields.size() != 8)
        return std::nullopt;
    LineCorners corners;
    for (size_t i = 0; i < 8; ++i) {
        corners.value[i] = numbertext::decimalOrZero(fields[qsizetype(i)]);
        corners.whole[i] = numbertext::parseInteger(fields[qsizetype(i)]).value_or(0);
    }
    return corners;
}

std::optional<LineCorners> lineCorners(QStringView line) {
    const qsizetype p = coordinatePartStart(line);
    if (p == 0)
        return std::nullopt;
    // The position counts from 1, so the slice begins at the bracket itself.
    return readLineCorners(line.sliced(p - 1));
}

/*
 * Turns the lines of an alternatives file into one list of readings per result line, matched by
 * position alone. loadLineAlternatives gets the lines from disk and passes them to
 * parseLineAlternatives, which compares the counts before it looks at a reading.
 */
#include "ocr/linealternatives.h"

#include "base/numbertext.h"
#include "base/onelinetext.h"
#include "ocrformat/textlines.h"

#include <QFile>
#include <stdexcept>

std::optional<std::vector<QStringList>> parseLineAlternatives(const QStringList& lines,
                                                              qsizetype lineCount) {
    if (lines.size() != lineCount)
        return std::nullopt;
    std::vector<QStringList> readings;
    readings.reserve(size_t(lines.size()));
    for (const QString& line : lines) {
        QStringList kept;
        for (const QString& reading : line.split(u'\t')) {
            // Counts kept readings, so blank, overlong or repeated ones use up no place.
            if (kept.size() >= kMaxReadingsPerLine)
                break;
            if (numbertext::isBlank(reading) || reading.size() > kMaxReadingLength)
                continue;
            // A row's string is one line.
            const QString one = oneLineText(reading);
            if (!kept.contains(one))
                kept << one;
        }
        // Pushed even when empty, or every later line would get its neighbour's readings.
        readings.push_back(kept);
    }
    return readings;
}

std::optional<std::vector<QStringList>> loadLineAlternatives(const QString& path,
                                                             qsizetype lineCount) {
    if (!QFile::exists(path))
        return std::nullopt;
    try {
        return parseLineAlternatives(loadTextLines(path), lineCount);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

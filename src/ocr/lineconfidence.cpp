/*
 * Turns the lines of a confidence file into numbers matched to the result lines by position. One
 * bad line discards the whole set, so a caller gets either a value for each line or none.
 */
#include "ocr/lineconfidence.h"

#include "base/numbertext.h"
#include "ocrformat/textlines.h"

#include <QFile>
#include <stdexcept>

std::optional<std::vector<double>> parseLineConfidences(const QStringList& lines,
                                                        qsizetype lineCount) {
    if (lines.size() != lineCount)
        return std::nullopt;
    std::vector<double> values;
    values.reserve(size_t(lines.size()));
    for (const QString& line : lines) {
        // The file's format, not the user's locale, decides the separator.
        const std::optional<double> value = numbertext::parseDecimal(line, u'.');
        // Written as a negated range so that NaN, which fails both comparisons, is refused as 1.2
        // is.
        if (!value || !(*value >= 0.0 && *value <= 1.0))
            return std::nullopt;
        values.push_back(*value);
    }
    return values;
}

std::optional<std::vector<double>> loadLineConfidences(const QString& path, qsizetype lineCount) {
    if (!QFile::exists(path))
        return std::nullopt;
    try {
        return parseLineConfidences(loadTextLines(path), lineCount);
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

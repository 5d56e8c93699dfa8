#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// result.alt, which the OCR tool writes beside result.txt: for each result
// line, in the same order, the other readings it weighed and did not keep,
// best first, separated by tabs; an empty line where there were none.

// The readings of each of `lineCount` lines; nothing when the file has
// another number of lines. Empty and blank readings are left out, and so is
// a reading beyond the first kMaxReadingsPerLine or longer than
// kMaxReadingLength: the file is data, and a broken one costs only itself.
inline constexpr qsizetype kMaxReadingsPerLine = 10;
inline constexpr qsizetype kMaxReadingLength = 4096;
std::optional<std::vector<QStringList>> parseLineAlternatives(const QStringList& lines,
                                                              qsizetype lineCount);

// The file at `path`, read as the result is read and parsed as above;
// nothing when it is absent, cannot be read or does not fit the result.
std::optional<std::vector<QStringList>> loadLineAlternatives(const QString& path,
                                                             qsizetype lineCount);

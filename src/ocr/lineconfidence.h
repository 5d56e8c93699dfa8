#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

// result.conf, which the OCR tool writes beside result.txt: for each result
// line, in the same order, one decimal number from 0 to 1, the tool's
// estimate that the line was read exactly.

// The values of `lines` when there are `lineCount` of them and each is such a
// number (blanks around it allowed, "." as the separator); nothing otherwise.
// A file that does not fit its result says nothing about any of its lines.
std::optional<std::vector<double>> parseLineConfidences(const QStringList& lines,
                                                        qsizetype lineCount);

// The file at `path` read as the result is read (UTF-8, a byte-order mark,
// CR LF or LF) and parsed as above. Nothing when it is absent, cannot be
// read or does not fit: the estimates only help, so their lack never stops
// the result from loading.
std::optional<std::vector<double>> loadLineConfidences(const QString& path, qsizetype lineCount);

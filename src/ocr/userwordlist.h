#pragma once

#include <QList>
#include <QString>
#include <optional>

// The user's word list, letravo-words.txt in the program folder, as the
// program adds to it: UTF-8, one entry a line, the word the user corrected
// a row to, a tab, and what the OCR had read there. Lines beginning with
// "#" are comments. The user may edit it by hand; the OCR tool reads the
// words (the part before the tab) to choose among its readings.
struct LearntWord {
    QString word; // the row's string as inserted
    QString read; // the OCR's reading of it
};

// Adds the words of `learnt` that the list lacks (a line whose first field
// is that word, blanks around it aside) at its end, the file's other lines
// kept as they are; a new file starts with a comment that says what it is.
// Returns how many were added; nothing, with the reason in `error`, when
// the file could not be written, which then stays as it was.
std::optional<int> addUserWords(const QString& path, const QList<LearntWord>& learnt,
                                QString* error = nullptr);

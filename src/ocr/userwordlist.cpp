/*
 * Appends new words to a word list file and keeps its earlier bytes as they are. addUserWords
 * collects the first field of each existing line, skips learnt words already among them, and
 * writes old and new bytes together. It returns 0 without writing when no word is new.
 */
#include "ocr/userwordlist.h"

#include "base/onelinetext.h"
#include "base/wholefile.h"

#include <QFile>
#include <QSet>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// An entry is one line of two fields: no line break or tab inside either.
QString field(const QString& text) {
    return oneLineText(text).replace(u'\t', u' ').trimmed();
}

} // namespace

std::optional<int> addUserWords(const QString& path, const QList<LearntWord>& learnt,
                                QString* error) {
    QByteArray bytes;
    if (QFile file(path); file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            if (error)
                *error = file.errorString();
            return std::nullopt;
        }
        bytes = file.readAll();
    }
    QSet<QString> known;
    for (const QByteArray& line : bytes.split('\n')) {
        const QString text = QString::fromUtf8(line);
        // Trimming also drops the CR that a CR LF file leaves on a line without a tab.
        if (!text.startsWith(u'#'))
            known.insert(text.section(u'\t', 0, 0).trimmed());
    }
    QByteArray added;
    int count = 0;
    for (const LearntWord& entry : learnt) {
        const QString word = field(entry.word);
        // A word starting with "#" would read back as a comment.
        if (word.isEmpty() || word.startsWith(u'#') || known.contains(word))
            continue;
        // Makes a repeat within `learnt` count once.
        known.insert(word);
        added += (word + u'\t' + field(entry.read) + u'\n').toUtf8();
        ++count;
    }
    if (count == 0)
        return 0;
    // A last line without a line feed gets one, or "abc" and a new "def" would join as "abcdef".
    if (bytes.isEmpty())
        bytes = "# LETRAVO の単語帳: 訂正して挿入した文字列 (タブの後は OCR の読み)。"
                "手で書き換えてかまいません。\n"
                "# LETRAVO's word list: strings corrected and inserted (after the tab, what "
                "the OCR read). Edit it freely.\n";
    else if (!bytes.endsWith('\n'))
        bytes += '\n';
    if (!writeWholeFile(path, bytes + added, error))
        return std::nullopt;
    return count;
}

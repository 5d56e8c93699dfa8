/*
 * Holds an INI file in memory as a list of raw lines, each with its own line end, so that a write
 * can change one value and put the other lines back as they were read. The constructor reads the
 * file once and fills the list. Reads and writes both find their key through locate(), which scans
 * the list afresh on each call. Readers decode the line it finds; writeString() edits a copy,
 * saves it whole and adopts it only once the save has succeeded.
 */
#include "base/inifile.h"

#include "base/codepage.h"
#include "base/numbertext.h"
#include "base/wholefile.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace {

const QByteArray kNewLine = "\r\n";

QByteArray trimmedBytes(const QByteArray& b) {
    qsizetype begin = 0;
    qsizetype end = b.size();
    while (begin < end && (b[begin] == ' ' || b[begin] == '\t'))
        ++begin;
    while (end > begin && (b[end - 1] == ' ' || b[end - 1] == '\t'))
        --end;
    return b.mid(begin, end - begin);
}

// The name between "[" and "]" when the line is a section line.
std::optional<QString> sectionName(const QByteArray& line, bool utf16) {
    const QByteArray t = trimmedBytes(line);
    if (!t.startsWith('['))
        return std::nullopt;
    // A missing "]" is tolerated: the name then runs to the end of the line, so "[Abc" and "[Abc]"
    // both give "Abc".
    qsizetype close = t.indexOf(']');
    if (close < 0)
        close = t.size();
    return (utf16 ? QString::fromUtf8(t.mid(1, close - 1)) : cp932::decode(t.mid(1, close - 1)))
        .trimmed();
}

bool isComment(const QByteArray& line) {
    return trimmedBytes(line).startsWith(';');
}

// The key of a "key=value" line, trimmed; nothing for other lines.
std::optional<QString> keyName(const QByteArray& line, bool utf16) {
    if (isComment(line))
        return std::nullopt;
    // The split can be made on undecoded bytes: "=" is 0x3D, while the second byte of a CP932
    // character starts at 0x40 and the later bytes of a UTF-8 one at 0x80.
    const qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    return (utf16 ? QString::fromUtf8(line.left(eq)) : cp932::decode(line.left(eq))).trimmed();
}

const QByteArray kUtf16LeMark("\xFF\xFE", 2);
const QByteArray kUtf16BeMark("\xFE\xFF", 2);

bool sameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

IniWriteError::IniWriteError(const QString& path)
    : std::runtime_error(QStringLiteral("%1 に書き込めません").arg(path).toStdString()),
      m_path(path) {}

IniFile::IniFile(QString path) : m_path(std::move(path)) {
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return; // a missing or unreadable file reads as empty, like the profile functions
    QByteArray all = file.readAll();
    // A file with a UTF-16 byte-order mark is a Unicode profile file: read
    // and written in UTF-16, as the platform's profile functions do. Its
    // lines are held in UTF-8, so that one line splitter serves both.
    if (all.startsWith(kUtf16LeMark) || all.startsWith(kUtf16BeMark)) {
        m_encoding = all.startsWith(kUtf16LeMark) ? Encoding::Utf16LE : Encoding::Utf16BE;
        QStringDecoder decoder(m_encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                               : QStringConverter::Utf16BE,
                               QStringConverter::Flag::Stateless);
        // The mark is cut off before decoding, so it does not become part of the first line;
        // save() puts it back.
        all = QString(decoder.decode(QByteArrayView(all).sliced(2))).toUtf8();
    }
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype end = pos;
        while (end < all.size() && all[end] != '\n' && all[end] != '\r')
            ++end;
        Line line{all.mid(pos, end - pos), {}};
        if (end < all.size()) {
            // CR LF counts as one line end, a lone CR or LF as one too. In "a\r\nb" the first line
            // is "a" with a two-byte end, and the next starts at index 3.
            const bool crlf = all[end] == '\r' && end + 1 < all.size() && all[end + 1] == '\n';
            line.eol = all.mid(end, crlf ? 2 : 1);
            end += crlf ? 2 : 1;
        }
        m_lines.push_back(std::move(line));
        pos = end;
    }
}

IniFile::Location IniFile::locate(const QString& section, const QString& key) const {
    Location loc;
    bool inSection = false;
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const QByteArray& bytes = m_lines[size_t(i)].bytes;
        if (const auto name = sectionName(bytes, isUtf16())) {
            if (inSection)
                break; // the first section of that name wins; its end is here
            if (sameName(*name, section)) {
                inSection = true;
                loc.sectionLine = i;
                // A section without entries takes its first key directly below its header.
                loc.lastEntryLine = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        // Blank lines do not move the insertion point, but comments do. With "[A]", "x=1", a blank
        // line and "[B]", a new key of A goes below "x=1", ahead of the blank line.
        if (!trimmedBytes(bytes).isEmpty())
            loc.lastEntryLine = i;
        if (loc.keyLine < 0) {
            if (const auto k = keyName(bytes, isUtf16()); k && sameName(*k, key))
                loc.keyLine = i;
        }
    }
    return loc;
}

std::optional<QString> IniFile::value(const QString& section, const QString& key) const {
    const Location loc = locate(section, key);
    // Only a missing key gives nothing; "key=" gives an empty string, so readString() does not use
    // its fallback there.
    if (loc.keyLine < 0)
        return std::nullopt;
    const QByteArray& bytes = m_lines[size_t(loc.keyLine)].bytes;
    QString v = decode(bytes.mid(bytes.indexOf('=') + 1)).trimmed();
    // Quotes come off after the trimming, so blanks inside them survive. The length check keeps a
    // lone quote character from counting as both ends of a pair.
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

QString IniFile::readString(const QString& section, const QString& key,
                            const QString& fallback) const {
    return value(section, key).value_or(fallback);
}

int IniFile::readInteger(const QString& section, const QString& key, int fallback) const {
    const auto v = value(section, key);
    if (!v)
        return fallback;
    return numbertext::parseInteger(*v).value_or(fallback);
}

bool IniFile::readBool(const QString& section, const QString& key, bool fallback) const {
    // The fallback passes through as 1 or 0, so it comes back both for a missing key and for a
    // value that is no integer.
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

void IniFile::writeString(const QString& section, const QString& key, const QString& value) {
    // Work on a copy: if save() throws, m_lines still matches what was last read or written. The
    // indexes from locate() fit the copy, as the two are equal at this point.
    std::vector<Line> lines = m_lines;
    const Location loc = locate(section, key);
    // A value is one line: what follows a break would stand in the file as
    // sections and keys of its own.
    qsizetype end = 0;
    while (end < value.size() && value[end] != u'\r' && value[end] != u'\n')
        ++end;
    const QByteArray encodedValue = encode(QStringView(value).first(end));
    if (loc.keyLine >= 0) {
        // Keep the key as the file spells it; only the value changes.
        QByteArray& bytes = lines[size_t(loc.keyLine)].bytes;
        // Blanks around the key and after "=" are dropped, and the line end stays: "  Key = 5"
        // becomes "Key=7".
        bytes = trimmedBytes(bytes.left(bytes.indexOf('='))) + '=' + encodedValue;
    } else {
        std::vector<Line> added;
        if (loc.sectionLine < 0)
            added.push_back({'[' + encode(section) + ']', kNewLine});
        added.push_back({encode(key) + '=' + encodedValue, kNewLine});
        // A new section goes after the last line of the file, a new key after the last entry of
        // its section.
        const size_t at = loc.sectionLine < 0 ? lines.size() : size_t(loc.lastEntryLine) + 1;
        // A last line without a line end gets one first; otherwise "x=1" and a new "y=2" would run
        // together as "x=1y=2".
        if (at > 0 && lines[at - 1].eol.isEmpty())
            lines[at - 1].eol = kNewLine;
        lines.insert(lines.begin() + qsizetype(at), added.begin(), added.end());
    }
    save(lines);
    m_lines = std::move(lines);
}

void IniFile::writeInteger(const QString& section, const QString& key, int value) {
    writeString(section, key, QString::number(value));
}

void IniFile::writeBool(const QString& section, const QString& key, bool value) {
    writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QString IniFile::decode(const QByteArray& bytes) const {
    return isUtf16() ? QString::fromUtf8(bytes) : cp932::decode(bytes);
}

QByteArray IniFile::encode(QStringView text) const {
    return isUtf16() ? text.toUtf8() : cp932::encode(text);
}

void IniFile::save(const std::vector<Line>& lines) const {
    QByteArray all;
    for (const Line& line : lines)
        all += line.bytes + line.eol;
    if (isUtf16()) {
        // The encoder writes no byte-order mark by default, so the mark is added by hand; without
        // it the next read would take the file for CP932.
        QStringEncoder encoder(m_encoding == Encoding::Utf16LE ? QStringConverter::Utf16LE
                                                               : QStringConverter::Utf16BE);
        all = (m_encoding == Encoding::Utf16LE ? kUtf16LeMark : kUtf16BeMark) +
              QByteArray(encoder.encode(QString::fromUtf8(all)));
    }
    if (!writeWholeFile(m_path, all))
        throw IniWriteError(m_path);
}

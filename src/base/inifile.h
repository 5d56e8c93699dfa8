#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <stdexcept>
#include <vector>

// An INI file with the rules of the Windows private-profile functions, which
// the settings file has always followed and which users' hand edits expect:
// - section and key names match without regard to letter case;
// - blanks around names and values are trimmed; a value wrapped in a matching
//   pair of double or single quotes is read without them;
// - lines that begin with ";" are comments; the first of duplicate sections
//   or keys wins;
// - a write replaces the first matching key's value in place, appends a
//   missing key at the end of its section and a missing section at the end of
//   the file, and keeps every other line byte for byte;
// - the file is in code page 932, or in UTF-16 when it starts with a UTF-16
//   byte-order mark (a write keeps its encoding and its mark).
// Each write goes to the disk at once, so a pass of writes that fails half way
// leaves the keys before the failure written; the file is replaced whole each
// time, so a failed write leaves it as it was.
class IniFile {
public:
    explicit IniFile(QString path);

    const QString& path() const { return m_path; }

    // The trimmed, unquoted value; nothing when the section or key is missing.
    std::optional<QString> value(const QString& section, const QString& key) const;

    QString readString(const QString& section, const QString& key, const QString& fallback) const;
    // Decimal, or hexadecimal after "$" or "0x"; `fallback` otherwise.
    int readInteger(const QString& section, const QString& key, int fallback) const;
    // An integer other than 0 is true; a value that is no integer gives `fallback`.
    bool readBool(const QString& section, const QString& key, bool fallback) const;

    // A value is written up to its first line break. Throws IniWriteError
    // when the file cannot be written.
    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);

private:
    struct Line {
        QByteArray bytes; // without its line end
        QByteArray eol;   // "\r\n", "\n", "\r" or empty for a last line without one
    };
    struct Location {
        int sectionLine = -1;   // index of the "[section]" line
        int keyLine = -1;       // index of the key's line
        int lastEntryLine = -1; // last non-blank line of the section
    };

    enum class Encoding { Cp932, Utf16LE, Utf16BE };

    Location locate(const QString& section, const QString& key) const;
    void save(const std::vector<Line>& lines) const;
    bool isUtf16() const { return m_encoding != Encoding::Cp932; }
    QString decode(const QByteArray& bytes) const;
    QByteArray encode(QStringView text) const;

    QString m_path;
    Encoding m_encoding = Encoding::Cp932;
    std::vector<Line> m_lines; // in code page 932, or in UTF-8 for a UTF-16 file
};

class IniWriteError : public std::runtime_error {
public:
    explicit IniWriteError(const QString& path);
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

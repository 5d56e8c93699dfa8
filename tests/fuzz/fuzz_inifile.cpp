// The settings file as users leave it after editing it by hand: any bytes,
// in code page 932 or in UTF-16 after a byte-order mark. The target reads
// every key the program knows, writes one with a value from the input, and
// checks the file and the readings after the write.
#include "base/codepage.h"
#include "base/inifile.h"
#include "base/numbertext.h"
#include "fuzzcheck.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <fuzzer/FuzzedDataProvider.h>
#include <map>

namespace {

const char* const kSections[] = {"Form", "TargetCAD", "Zoom", "Draw", "Deg",
                                 "XY",   "Color",     "Zcad", "Acad"};
const char* const kKeys[] = {"Left",   "Top",   "Width", "Height", "ProgID", "Name",
                             "Center", "Arrow", "Step",  "Line",   "Sleep"};
constexpr int kSectionCount = int(std::size(kSections));
constexpr int kKeyCount = int(std::size(kKeys));

// The name with the letters whose bit is set in `mask` in the other case.
QString withCase(const char* name, uint32_t mask) {
    QString s = QString::fromLatin1(name);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (mask >> (i % 32) & 1)
            s[i] = s[i].isUpper() ? s[i].toLower() : s[i].toUpper();
    }
    return s;
}

struct FileLine {
    QByteArray bytes;
    QByteArray eol;
    bool operator==(const FileLine&) const = default;
};

// Lines end at CR LF, LF or CR; the last may have no end.
std::vector<FileLine> splitLines(const QByteArray& all) {
    std::vector<FileLine> lines;
    qsizetype pos = 0;
    while (pos < all.size()) {
        qsizetype end = pos;
        while (end < all.size() && all[end] != '\n' && all[end] != '\r')
            ++end;
        qsizetype next = end;
        if (next < all.size())
            next += all[next] == '\r' && next + 1 < all.size() && all[next + 1] == '\n' ? 2 : 1;
        lines.push_back({all.mid(pos, end - pos), all.mid(end, next - end)});
        pos = next;
    }
    return lines;
}

QByteArray blanksTrimmed(QByteArray b) {
    while (!b.isEmpty() && (b.front() == ' ' || b.front() == '\t'))
        b.remove(0, 1);
    while (!b.isEmpty() && (b.back() == ' ' || b.back() == '\t'))
        b.chop(1);
    return b;
}

bool isUtf16(const QByteArray& file) {
    return file.startsWith("\xFF\xFE") || file.startsWith("\xFE\xFF");
}

// A UTF-16 file's text as UTF-8, what the settings hold of it: units that
// are not valid UTF-16 come out as replacements.
QByteArray utf16AsUtf8(const QByteArray& file, bool* valid = nullptr) {
    QStringDecoder decoder(file.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE
                                                       : QStringConverter::Utf16BE,
                           QStringConverter::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(file).sliced(2));
    if (valid)
        *valid = !decoder.hasError() && !fuzzcheck::hasLoneSurrogate(text);
    return text.toUtf8();
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    FUZZ_CHECK(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// After a write of `key`, the file differs from the one before only in the
// key's line, or by the lines added for it: every other line stays, byte for
// byte, with its line end (a last line without one gains CR LF when lines
// are added after it).
void checkOnlyTheKeyChanged(const std::vector<FileLine>& before, const std::vector<FileLine>& after,
                            bool keyExisted, const QByteArray& section, const QByteArray& key) {
    if (keyExisted) {
        FUZZ_CHECK(after.size() == before.size());
        int changed = 0;
        for (size_t i = 0; i < before.size(); ++i) {
            if (after[i] == before[i])
                continue;
            ++changed;
            FUZZ_CHECK(after[i].eol == before[i].eol);
            const QByteArray& old = before[i].bytes;
            FUZZ_CHECK(old.contains('='));
            FUZZ_CHECK(after[i].bytes.startsWith(blanksTrimmed(old.left(old.indexOf('='))) + '='));
        }
        FUZZ_CHECK(changed <= 1);
        return;
    }
    FUZZ_CHECK(after.size() == before.size() + 1 || after.size() == before.size() + 2);
    const size_t added = after.size() - before.size();
    // Where the lines went: the before file's lines are a prefix and a
    // suffix of the after file's.
    const auto insertedAt = [&](const std::vector<FileLine>& b) -> std::optional<size_t> {
        const size_t m = b.size();
        size_t prefix = 0;
        while (prefix < m && after[prefix] == b[prefix])
            ++prefix;
        size_t suffix = 0;
        while (suffix < m && after[after.size() - 1 - suffix] == b[m - 1 - suffix])
            ++suffix;
        if (prefix + suffix < m)
            return std::nullopt;
        return prefix;
    };
    std::optional<size_t> at = insertedAt(before);
    if (!at && !before.empty() && before.back().eol.isEmpty()) {
        std::vector<FileLine> ended = before;
        ended.back().eol = "\r\n";
        at = insertedAt(ended);
        FUZZ_CHECK(!at || *at == before.size());
    }
    FUZZ_CHECK(at.has_value());
    for (size_t i = *at; i < *at + added; ++i)
        FUZZ_CHECK(after[i].eol == "\r\n");
    if (added == 2) {
        // A new section goes at the end of the file.
        FUZZ_CHECK(*at == before.size());
        FUZZ_CHECK(after[*at].bytes == '[' + section + ']');
    }
    FUZZ_CHECK(after[*at + added - 1].bytes.startsWith(key + '='));
}

QString unquoted(QString v) {
    if (v.size() >= 2 && (v.front() == u'"' || v.front() == u'\'') && v.back() == v.front())
        v = v.mid(1, v.size() - 2);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    const int sectionIndex = in.ConsumeIntegralInRange<int>(0, kSectionCount - 1);
    const int keyIndex = in.ConsumeIntegralInRange<int>(0, kKeyCount - 1);
    const uint32_t caseMask = in.ConsumeIntegral<uint32_t>();
    const int number = in.ConsumeIntegral<int>();
    const std::string valueBytes = in.ConsumeRandomLengthString(80);
    const std::string body = in.ConsumeRemainingBytesAsString();

    const QString value =
        mode & 4 ? fuzzcheck::rawUnits(reinterpret_cast<const uint8_t*>(valueBytes.data()),
                                       valueBytes.size())
                 : QString::fromStdString(valueBytes);
    QByteArray file = QByteArray::fromStdString(body);
    // A valid UTF-16 file is far from what mutations of bytes reach; make
    // one from the body's text half of the time.
    if ((mode & 3) == 1 || (mode & 3) == 2) {
        const bool le = (mode & 3) == 1;
        QStringEncoder encoder(le ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        file = QByteArray(le ? "\xFF\xFE" : "\xFE\xFF", 2) +
               QByteArray(encoder.encode(QString::fromUtf8(file)));
    }
    const bool utf16 = isUtf16(file);

    const QString path = fuzzcheck::scratchFolder().filePath(QStringLiteral("letravo.ini"));
    {
        QFile f(path);
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(f.write(file) == file.size());
    }

    // Every key the program knows, read as it reads them.
    IniFile ini(path);
    std::map<std::pair<int, int>, std::optional<QString>> before;
    for (int s = 0; s < kSectionCount; ++s) {
        for (int k = 0; k < kKeyCount; ++k) {
            const QString section = QString::fromLatin1(kSections[s]);
            const QString key = QString::fromLatin1(kKeys[k]);
            const std::optional<QString> v = ini.value(section, key);
            before[{s, k}] = v;
            if (v)
                FUZZ_CHECK(!v->contains(u'\r') && !v->contains(u'\n'));
            // The typed readings and other spellings, of the keys that share
            // the written key's section or name: every key would slow the
            // run without reaching more of the reader.
            if (s != sectionIndex && k != keyIndex)
                continue;
            FUZZ_CHECK(ini.value(withCase(kSections[s], caseMask), withCase(kKeys[k], ~caseMask)) ==
                       v);
            const std::optional<int> asInteger = v ? numbertext::parseInteger(*v) : std::nullopt;
            FUZZ_CHECK(ini.readInteger(section, key, -7) == asInteger.value_or(-7));
            FUZZ_CHECK(ini.readBool(section, key, true) == (asInteger.value_or(1) != 0));
            FUZZ_CHECK(ini.readString(section, key, QStringLiteral("<none>")) ==
                       v.value_or(QStringLiteral("<none>")));
        }
    }

    // One write, of a value from the input or of a number.
    const QString section = withCase(kSections[sectionIndex], caseMask);
    const QString key = withCase(kKeys[keyIndex], caseMask >> 16);
    const bool writesNumber = mode & 8;
    const QString written = writesNumber ? QString::number(number) : value;
    try {
        if (writesNumber)
            ini.writeInteger(section, key, number);
        else
            ini.writeString(section, key, written);
    } catch (const IniWriteError&) {
        FUZZ_CHECK(!"the scratch folder can be written");
    }

    // The value reads back as the reader returns it: up to its first line
    // break, in what the file's encoding holds, trimmed, unquoted.
    qsizetype end = 0;
    while (end < written.size() && written[end] != u'\r' && written[end] != u'\n')
        ++end;
    const QString line = written.first(end);
    const QString held =
        utf16 ? QString::fromUtf8(line.toUtf8()) : cp932::decode(cp932::encode(line));
    const QString expected = unquoted(held.trimmed());
    const IniFile reread(path);
    if (reread.value(section, key) != expected) {
        fuzzcheck::note(QStringLiteral("expected"), expected);
        fuzzcheck::note(QStringLiteral("read"), reread.value(section, key).value_or("<none>"));
    }
    FUZZ_CHECK(ini.value(section, key) == expected);
    FUZZ_CHECK(reread.value(section, key) == expected);
    if (writesNumber)
        FUZZ_CHECK(reread.readInteger(section, key, ~number) == number);

    // The other keys read as before, in the object and in the file.
    for (int s = 0; s < kSectionCount; ++s) {
        for (int k = 0; k < kKeyCount; ++k) {
            if (s == sectionIndex && k == keyIndex)
                continue;
            const QString otherSection = QString::fromLatin1(kSections[s]);
            const QString otherKey = QString::fromLatin1(kKeys[k]);
            const std::optional<QString>& was = before[{s, k}];
            FUZZ_CHECK(ini.value(otherSection, otherKey) == was);
            FUZZ_CHECK(reread.value(otherSection, otherKey) == was);
        }
    }

    // Only the key's line changed. A UTF-16 file is compared as the text it
    // holds: written back, it is valid UTF-16 with its mark, and differs
    // from the file before only where that was not valid.
    const QByteArray afterFile = readFile(path);
    QByteArray beforeText = file;
    QByteArray afterText = afterFile;
    if (utf16) {
        FUZZ_CHECK(afterFile.first(2) == file.first(2));
        bool valid = false;
        beforeText = utf16AsUtf8(file);
        afterText = utf16AsUtf8(afterFile, &valid);
        FUZZ_CHECK(valid);
    }
    checkOnlyTheKeyChanged(splitLines(beforeText), splitLines(afterText),
                           before[{sectionIndex, keyIndex}].has_value(), section.toLatin1(),
                           key.toLatin1());
    return 0;
}

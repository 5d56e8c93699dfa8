#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <memory>

// A broken property aborts, so that libFuzzer keeps the input that broke it
// as a crash, just as it keeps one that broke memory.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            fuzzcheck::fail(#condition, __FILE__, __LINE__);                                       \
    } while (false)

namespace fuzzcheck {

[[noreturn]] inline void fail(const char* what, const char* file, int line) {
    std::fprintf(stderr, "\nbroken property at %s:%d: %s\n", file, line, what);
    std::abort();
}

// Printed before the abort: a failing input is easier to reduce to a unit
// test when the values it produced are in the report.
inline void note(const QString& label, const QString& value) {
    std::fprintf(stderr, "%s: \"%s\"\n", qPrintable(label),
                 value.toUtf8().toPercentEncoding(" ,()[]=;:$+-.").constData());
}

inline bool hasLoneSurrogate(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

// Raw UTF-16 units, little-endian, an odd last byte dropped: lone surrogates
// and every control character reach the code under test, as no decoder
// would let them.
inline QString rawUnits(const uint8_t* data, size_t size) {
    QString s(qsizetype(size / 2), Qt::Uninitialized);
    for (size_t i = 0; i + 1 < size; i += 2)
        s[qsizetype(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));
    return s;
}

// One folder for the whole run: every execution writes the same files, in
// memory when /dev/shm is there, since the writers flush to the disk.
inline const QDir& scratchFolder() {
    static const std::unique_ptr<QTemporaryDir> dir = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/letravo-fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/letravo-fuzz-XXXXXX");
        auto d = std::make_unique<QTemporaryDir>(base);
        if (!d->isValid())
            fail("a scratch folder can be made", __FILE__, __LINE__);
        return d;
    }();
    static const QDir folder(dir->path());
    return folder;
}

} // namespace fuzzcheck

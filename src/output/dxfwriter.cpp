#include "output/dxfwriter.h"

#include "base/codepage.h"
#include "base/numbertext.h"
#include "base/onelinetext.h"
#include "base/wholefile.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace {

// dxfReal into `buf` (at least 32 bytes); returns the length. The reals of
// every entity pass here, so it writes bytes and leaves QString to the caller.
int formatReal(char* buf, double value) {
    char* out = buf;
    const auto put = [&out](std::string_view s) {
        std::memcpy(out, s.data(), s.size());
        out += s.size();
    };
    if (std::isnan(value)) {
        put("NAN");
        return int(out - buf);
    }
    if (std::isinf(value)) {
        put(value < 0 ? "-INF" : "INF");
        return int(out - buf);
    }
    if (value == 0) {
        put("0");
        return 1;
    }

    const numbertext::RoundedDigits rounded = numbertext::roundedDigits(std::fabs(value), 15);
    const int exponent = rounded.exponent;
    const char* digits = rounded.digits;
    size_t count = size_t(rounded.count);
    while (count > 1 && digits[count - 1] == '0')
        --count;
    const std::string_view d(digits, count);

    if (value < 0)
        *out++ = '-';
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            const size_t intLen = size_t(exponent) + 1;
            if (count <= intLen) {
                put(d);
                out = std::fill_n(out, intLen - count, '0');
            } else {
                put(d.substr(0, intLen));
                *out++ = '.';
                put(d.substr(intLen));
            }
        } else {
            put("0.");
            out = std::fill_n(out, -exponent - 1, '0');
            put(d);
        }
    } else {
        *out++ = d[0];
        if (count > 1) {
            *out++ = '.';
            put(d.substr(1));
        }
        *out++ = 'E';
        out = std::to_chars(out, buf + 32, exponent).ptr;
    }
    return int(out - buf);
}

// Appends the text in code page 932. The file is mostly group codes and
// numbers: ASCII, the same bytes in the code page, copied without a converter.
void appendCp932(QByteArray& out, QStringView text) {
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype j = i;
        while (j < text.size() && text[j].unicode() < 0x80)
            ++j;
        if (j > i) {
            const qsizetype at = out.size();
            out.resize(at + (j - i));
            char* dst = out.data() + at;
            for (qsizetype k = i; k < j; ++k)
                *dst++ = char(text[k].unicode());
            i = j;
        }
        while (j < text.size() && text[j].unicode() >= 0x80)
            ++j;
        if (j > i) {
            out += cp932::encode(text.sliced(i, j - i), '?');
            i = j;
        }
    }
}

// A group's value is the one line after its code: a break inside it would
// start a group of its own and leave the file unreadable. The callers keep
// their strings to one line already; this is the last guard.
void appendValue(QString& chunk, QStringView value) {
    if (isOneLineText(value))
        chunk += value;
    else
        chunk += oneLineText(value.toString());
}

// A group: its code right-aligned in three characters on one line, its value
// on the next.
using Group = std::pair<const char*, QStringView>;

void appendGroups(QString& chunk, std::initializer_list<Group> groups) {
    for (const auto& [code, value] : groups) {
        if (!chunk.isEmpty())
            chunk += u"\r\n";
        chunk += QLatin1StringView(code);
        chunk += u"\r\n";
        appendValue(chunk, value);
    }
}

QString chunkOf(std::initializer_list<Group> groups) {
    QString chunk;
    appendGroups(chunk, groups);
    return chunk;
}

// A layer or style name given in double quotes is written without them.
QString unquoted(const QString& name) {
    if (!name.startsWith(u'"'))
        return name;
    return name.size() < 2 ? QString() : name.mid(1, name.size() - 2);
}

} // namespace

void writeDxfHeader(QStringList& dxfLines) {
    dxfLines.clear();
    dxfLines << chunkOf({{"  0", u"SECTION"},
                         {"  2", u"HEADER"},
                         {"  9", u"$ACADVER"},
                         {"  1", u"AC1009"},
                         // Readers on other systems take the bytes as cp1252
                         // unless the header names the code page.
                         {"  9", u"$DWGCODEPAGE"},
                         {"  3", u"ANSI_932"},
                         {"  0", u"ENDSEC"},
                         {"  0", u"SECTION"},
                         {"  2", u"TABLES"}});
}

void writeDxfStyleTable(QStringList& dxfLines, const QString& styleName, const QString& fontFile,
                        const QString& bigFontFile) {
    dxfLines << chunkOf({{"  0", u"TABLE"},
                         {"  2", u"STYLE"},
                         {" 70", u"     1"}, // number of entries
                         {"  0", u"STYLE"},
                         {"  2", styleName},
                         {" 70", u"     0"}, // flags
                         {" 40", u"0.0"},    // fixed height: none
                         {" 41", u"1.0"},    // width factor
                         {" 50", u"0.0"},    // oblique angle
                         {" 71", u"     0"}, // generation flags
                         {" 42", u"2.5"},    // last height used
                         {"  3", fontFile},
                         {"  4", bigFontFile},
                         {"  0", u"ENDTAB"}});
}

void writeDxfEntitiesStart(QStringList& dxfLines) {
    dxfLines << chunkOf({{"  0", u"ENDSEC"}, {"  0", u"SECTION"}, {"  2", u"ENTITIES"}});
}

void writeDxfText(QStringList& dxfLines, const QString& text, const CadPoint& firstAlignment,
                  const CadPoint& secondAlignment, double height, double widthFactor,
                  double rotationDegrees, int defaultHorizontal, int defaultVertical,
                  const QString& justification, const QString& layer, const QString& style,
                  int colour) {
    const QString layerName = unquoted(layer);
    const QString styleName = unquoted(style);

    // A letter's place in its list, counted from `first`, is the group value
    // it stands for. Two letters name the vertical then the horizontal place;
    // one letter only the horizontal one. Lower case and unknown letters keep
    // the default.
    int horizontal = defaultHorizontal;
    int vertical = defaultVertical;
    const auto lookUp = [](QChar letter, QLatin1StringView letters, int first, int& value) {
        const qsizetype at = letters.indexOf(letter);
        if (at >= 0)
            value = first + int(at);
    };
    if (justification.size() == 2) {
        lookUp(justification[0], QLatin1StringView("BMT"), 1, vertical);
        lookUp(justification[1], QLatin1StringView("LCR"), 0, horizontal);
    } else if (justification.size() == 1) {
        lookUp(justification[0], QLatin1StringView("LCRAMF"), 0, horizontal);
    }

    QString chunk;
    chunk.reserve(240 + text.size() + layerName.size() + styleName.size());
    const auto groupCode = [&chunk](const char* code) {
        if (!chunk.isEmpty())
            chunk += QLatin1StringView("\r\n");
        chunk += QLatin1StringView(code, 3);
        chunk += QLatin1StringView("\r\n");
    };
    const auto textGroup = [&](const char* code, QStringView value) {
        groupCode(code);
        appendValue(chunk, value);
    };
    const auto realGroup = [&](const char* code, double value) {
        groupCode(code);
        char buf[32];
        chunk += QLatin1StringView(buf, formatReal(buf, value));
    };
    const auto integerGroup = [&](const char* code, int value) {
        groupCode(code);
        char buf[16];
        chunk += QLatin1StringView(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
    };
    textGroup("  0", u"TEXT");
    textGroup("  8", layerName);
    textGroup("  6", u"BYLAYER");
    integerGroup(" 62", colour);
    textGroup(" 48", u"1.0");
    if (!styleName.isEmpty())
        textGroup("  7", styleName);
    realGroup(" 10", firstAlignment.x);
    realGroup(" 20", firstAlignment.y);
    realGroup(" 11", secondAlignment.x);
    realGroup(" 21", secondAlignment.y);
    textGroup("  1", text);
    realGroup(" 40", height);
    realGroup(" 41", widthFactor);
    realGroup(" 50", rotationDegrees);
    integerGroup(" 72", horizontal);
    integerGroup(" 73", vertical);
    dxfLines << chunk;
}

void writeDxfEnd(QStringList& dxfLines) {
    dxfLines << chunkOf({{"  0", u"ENDSEC"}, {"  0", u"EOF"}});
}

QString dxfReal(double value) {
    char buf[32];
    return QString::fromLatin1(buf, formatReal(buf, value));
}

QByteArray dxfBytes(const QStringList& dxfLines) {
    qsizetype size = 0;
    for (const QString& chunk : dxfLines)
        size += chunk.size() + 2;
    QByteArray bytes;
    bytes.reserve(size + size / 8);
    for (const QString& chunk : dxfLines) {
        appendCp932(bytes, chunk);
        bytes += "\r\n";
    }
    return bytes;
}

void saveDxfLines(const QStringList& dxfLines, const QString& path) {
    const QByteArray bytes = dxfBytes(dxfLines);
    QString error;
    if (!writeWholeFile(path, bytes, &error))
        throw std::runtime_error(
            QStringLiteral("%1 に書き込めません (%2)").arg(path, error).toStdString());
}

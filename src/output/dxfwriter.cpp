#include "output/dxfwriter.h"

#include "platform/codepage.h"

#include <QSaveFile>
#include <charconv>
#include <cmath>
#include <stdexcept>

namespace {

// A group: its code right-aligned in three characters on one line, its value
// on the next.
using Group = std::pair<const char*, QStringView>;

void appendGroups(QString& chunk, std::initializer_list<Group> groups) {
    for (const auto& [code, value] : groups) {
        if (!chunk.isEmpty())
            chunk += u"\r\n";
        chunk += QLatin1StringView(code);
        chunk += u"\r\n";
        chunk += value;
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

    int horizontal = defaultHorizontal;
    int vertical = defaultVertical;
    if (justification.size() == 2) {
        switch (justification[0].unicode()) {
        case u'T':
            vertical = 3;
            break;
        case u'M':
            vertical = 2;
            break;
        case u'B':
            vertical = 1;
            break;
        }
        switch (justification[1].unicode()) {
        case u'L':
            horizontal = 0;
            break;
        case u'C':
            horizontal = 1;
            break;
        case u'R':
            horizontal = 2;
            break;
        }
    } else if (justification.size() == 1) {
        switch (justification[0].unicode()) {
        case u'L':
            horizontal = 0;
            break;
        case u'C':
            horizontal = 1;
            break;
        case u'R':
            horizontal = 2;
            break;
        case u'A':
            horizontal = 3;
            break;
        case u'M':
            horizontal = 4;
            break;
        case u'F':
            horizontal = 5;
            break;
        }
    }

    const QString x1 = dxfReal(firstAlignment.x), y1 = dxfReal(firstAlignment.y);
    const QString x2 = dxfReal(secondAlignment.x), y2 = dxfReal(secondAlignment.y);
    QString chunk;
    chunk.reserve(220 + text.size() + layerName.size() + styleName.size());
    appendGroups(chunk, {{"  0", u"TEXT"},
                         {"  8", layerName},
                         {"  6", u"BYLAYER"},
                         {" 62", QString::number(colour)},
                         {" 48", u"1.0"}});
    if (!styleName.isEmpty())
        appendGroups(chunk, {{"  7", styleName}});
    appendGroups(chunk, {{" 10", x1},
                         {" 20", y1},
                         {" 11", x2},
                         {" 21", y2},
                         {"  1", text},
                         {" 40", dxfReal(height)},
                         {" 41", dxfReal(widthFactor)},
                         {" 50", dxfReal(rotationDegrees)},
                         {" 72", QString::number(horizontal)},
                         {" 73", QString::number(vertical)}});
    dxfLines << chunk;
}

void writeDxfEnd(QStringList& dxfLines) {
    dxfLines << chunkOf({{"  0", u"ENDSEC"}, {"  0", u"EOF"}});
}

QString dxfReal(double value) {
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // d.dddddddddddddde±x: 15 significant digits, rounded.
    char sci[32];
    const auto res =
        std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14);
    const std::string_view s(sci, size_t(res.ptr - sci));
    const size_t e = s.find('e');
    int exponent = 0;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), exponent);
    std::string digits;
    digits += s[0];
    digits.append(s.substr(2, e - 2));
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out;
    if (value < 0)
        out += '-';
    if (exponent >= -4 && exponent < 15) {
        if (exponent >= 0) {
            const size_t intLen = size_t(exponent) + 1;
            if (digits.size() <= intLen) {
                out += digits;
                out.append(intLen - digits.size(), '0');
            } else {
                out.append(digits, 0, intLen);
                out += '.';
                out.append(digits, intLen);
            }
        } else {
            out += "0.";
            out.append(size_t(-exponent - 1), '0');
            out += digits;
        }
    } else {
        out += digits[0];
        if (digits.size() > 1) {
            out += '.';
            out.append(digits, 1);
        }
        out += 'E';
        out += std::to_string(exponent);
    }
    return QString::fromLatin1(out);
}

QByteArray dxfBytes(const QStringList& dxfLines) {
    qsizetype size = 0;
    for (const QString& chunk : dxfLines)
        size += chunk.size() + 2;
    QString text;
    text.reserve(size);
    for (const QString& chunk : dxfLines) {
        text += chunk;
        text += u"\r\n";
    }
    return cp932::encode(text, '?');
}

void saveDxfLines(const QStringList& dxfLines, const QString& path) {
    const QByteArray bytes = dxfBytes(dxfLines);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            QStringLiteral("%1 に書き込めません (%2)").arg(path, file.errorString()).toStdString());
}

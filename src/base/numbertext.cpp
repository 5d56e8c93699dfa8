#include "base/numbertext.h"

#include <QLocale>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace numbertext {
namespace {

// Blanks as the user's tools understand them: every control character and
// the space, like the trimming of the original program's runtime.
// Only the blank itself: a tab or a control character in a cell is not
// padding, and a cell that holds one is no number.
bool isBlankChar(QChar c) {
    return c == u' ';
}

QStringView trimmed(QStringView text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankChar(text[begin]))
        ++begin;
    while (end > begin && isBlankChar(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

QChar decimalSeparator() {
    static const QChar separator = [] {
        const QString point = QLocale::system().decimalPoint();
        return point.size() == 1 ? point[0] : QChar(u'.');
    }();
    return separator;
}

RoundedDigits roundedDigits(double magnitude, int significant) {
    // d.ddde±x, then the digits without the point.
    char sci[32];
    const auto res = std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific,
                                   significant - 1);
    const std::string_view s(sci, size_t(res.ptr - sci));
    const size_t e = s.find('e');
    RoundedDigits rounded;
    std::from_chars(s.data() + e + 1 + (s[e + 1] == '+'), s.data() + s.size(), rounded.exponent);
    rounded.digits[rounded.count++] = s[0];
    for (size_t i = 2; i < e; ++i)
        rounded.digits[rounded.count++] = s[i];
    return rounded;
}

QString formatFixed(double value, int decimals) {
    return formatFixed(value, decimals, decimalSeparator());
}

QString formatFixed(double value, int decimals, QChar separator) {
    if (!std::isfinite(value))
        return std::isnan(value) ? QStringLiteral("NAN")
                                 : (value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF"));

    RoundedDigits rounded = roundedDigits(std::fabs(value), 15);
    // The largest doubles round up at 15 digits beyond the largest double,
    // to a text no reader takes back; they keep the 17 digits that read
    // back as the value itself.
    if (rounded.exponent == 308 && rounded.view() > "179769313486231")
        rounded = roundedDigits(std::fabs(value), 17);
    const std::string digits(rounded.view());
    const int exponent = rounded.exponent;

    // The digit string is the value's digits times 10^(exponent - 14); keep
    // the integer part and `decimals` fraction digits, then round half up on
    // the magnitude, which is half away from zero on the value.
    const int keep = exponent + 1 + decimals; // digits of `digits` kept
    std::string kept;
    if (keep <= 0) {
        const bool roundUp = keep == 0 && digits[0] >= '5';
        kept = roundUp ? "1" : "0";
    } else if (size_t(keep) >= digits.size()) {
        kept = digits + std::string(size_t(keep) - digits.size(), '0');
    } else {
        kept = digits.substr(0, size_t(keep));
        if (digits[size_t(keep)] >= '5') {
            int i = int(kept.size()) - 1;
            while (i >= 0 && kept[size_t(i)] == '9')
                kept[size_t(i--)] = '0';
            if (i >= 0)
                ++kept[size_t(i)];
            else
                kept.insert(kept.begin(), '1');
        }
    }
    // `kept` is now the magnitude times 10^decimals as a whole number.
    if (kept.size() < size_t(decimals) + 1)
        kept.insert(0, size_t(decimals) + 1 - kept.size(), '0');
    const bool allZero = kept.find_first_not_of('0') == std::string::npos;

    // Built in one buffer and turned into a QString once: the reader formats
    // tens of thousands of numbers per fill.
    const size_t intLen = kept.size() - size_t(decimals);
    QString out(qsizetype(kept.size()) + (decimals > 0) + (value < 0 && !allZero),
                Qt::Uninitialized);
    QChar* d = out.data();
    if (value < 0 && !allZero)
        *d++ = u'-';
    for (size_t i = 0; i < intLen; ++i)
        *d++ = QChar(kept[i]);
    if (decimals > 0) {
        *d++ = separator;
        for (size_t i = intLen; i < kept.size(); ++i)
            *d++ = QChar(kept[i]);
    }
    return out;
}

std::optional<double> parseDecimal(QStringView text) {
    return parseDecimal(text, decimalSeparator());
}

std::optional<double> parseDecimal(QStringView text, QChar separator) {
    const QStringView t = trimmed(text);
    if (t.isEmpty())
        return std::nullopt;
    // Rewrite into the C form from_chars reads, checking the grammar on the
    // way; at most one character for each of the text's. A long text (zeros
    // in front, a long fraction) is still a number.
    char onStack[404];
    std::string onHeap;
    char* buf = onStack;
    if (t.size() > qsizetype(sizeof onStack)) {
        onHeap.resize(size_t(t.size()));
        buf = onHeap.data();
    }
    size_t n = 0;
    qsizetype i = 0;
    if (t[i] == u'+' || t[i] == u'-') {
        if (t[i] == u'-')
            buf[n++] = '-';
        ++i;
    }
    int mantissaDigits = 0;
    bool seenSeparator = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            buf[n++] = char(c.unicode());
            ++mantissaDigits;
        } else if (c == separator && !seenSeparator) {
            buf[n++] = '.';
            seenSeparator = true;
        } else {
            break;
        }
    }
    if (mantissaDigits == 0)
        return std::nullopt;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        buf[n++] = 'e';
        ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            buf[n++] = char(t[i++].unicode());
        int expDigits = 0;
        for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9'; ++i, ++expDigits)
            buf[n++] = char(t[i].unicode());
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != t.size())
        return std::nullopt;
    double value = 0;
    const auto res = std::from_chars(buf, buf + n, value);
    if (res.ec != std::errc() || res.ptr != buf + n || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<int> parseInteger(QStringView text) {
    QStringView t = trimmed(text);
    bool negative = false;
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-')) {
        negative = t[0] == u'-';
        t = t.sliced(1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t = t.sliced(1);
    } else if (t.startsWith(u"0x", Qt::CaseInsensitive)) {
        base = 16;
        t = t.sliced(2);
    }
    // No limit on the length: zeros in front do not make a number larger,
    // and the overflow check below stops at the first digit too many.
    if (t.isEmpty())
        return std::nullopt;
    unsigned long long magnitude = 0;
    for (QChar c : t) {
        int d;
        if (c >= u'0' && c <= u'9')
            d = c.unicode() - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            d = c.unicode() - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            d = c.unicode() - u'A' + 10;
        else
            return std::nullopt;
        magnitude = magnitude * unsigned(base) + unsigned(d);
        if (magnitude > 0xFFFFFFFFull)
            return std::nullopt;
    }
    if (base == 16) {
        // Hexadecimal is a bit pattern: $FFFFFFFF is -1, as colours rely on.
        // Negated as bits too: -$80000000 is the smallest integer, not an overflow.
        const auto bits = static_cast<quint32>(magnitude);
        return static_cast<int>(negative ? 0u - bits : bits);
    }
    if (negative) {
        if (magnitude > 0x80000000ull)
            return std::nullopt;
        return static_cast<int>(-static_cast<long long>(magnitude));
    }
    if (magnitude > 0x7FFFFFFFull)
        return std::nullopt;
    return static_cast<int>(magnitude);
}

bool isBlank(QStringView text) {
    return trimmed(text).isEmpty();
}

QString padLeft(const QString& text, int width) {
    if (text.size() >= width)
        return text;
    return QString(width - text.size(), u' ') + text;
}

} // namespace numbertext

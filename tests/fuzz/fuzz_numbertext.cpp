// Number texts as users type them and the program writes them: the grid's
// cells, the step boxes, the settings' integers. Each reading is checked
// against the C library's reading of the same number, each formatted value
// against the value it came from.
#include "base/numbertext.h"
#include "fuzzcheck.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <string>

using namespace numbertext;

namespace {

QStringView blanksTrimmed(QStringView t) {
    while (!t.isEmpty() && t.front() == u' ')
        t = t.sliced(1);
    while (!t.isEmpty() && t.back() == u' ')
        t.chop(1);
    return t;
}

bool isDigit(QChar c, int base) {
    if (c >= u'0' && c <= u'9')
        return true;
    return base == 16 && ((c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'));
}

// The number in the C form strtod reads, when the text has the grammar of a
// decimal number: [sign] digits [separator digits] [e [sign] digits], at
// least one mantissa digit, blanks around.
std::optional<std::string> cForm(QStringView text, QChar separator) {
    const QStringView t = blanksTrimmed(text);
    std::string out;
    qsizetype i = 0;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
        out += char(t[i++].unicode());
    int digits = 0;
    while (i < t.size() && isDigit(t[i], 10))
        out += char(t[i++].unicode()), ++digits;
    if (i < t.size() && t[i] == separator) {
        out += '.', ++i;
        while (i < t.size() && isDigit(t[i], 10))
            out += char(t[i++].unicode()), ++digits;
    }
    if (digits == 0)
        return std::nullopt;
    if (i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        out += 'e', ++i;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-'))
            out += char(t[i++].unicode());
        int exponentDigits = 0;
        while (i < t.size() && isDigit(t[i], 10))
            out += char(t[i++].unicode()), ++exponentDigits;
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != t.size())
        return std::nullopt;
    return out;
}

void checkParseDecimal(QStringView text, QChar separator) {
    const std::optional<double> v = parseDecimal(text, separator);
    const std::optional<std::string> c = cForm(text, separator);
    if (!c) {
        FUZZ_CHECK(!v);
        return;
    }
    errno = 0;
    const double expected = std::strtod(c->c_str(), nullptr);
    const bool outOfRange = errno == ERANGE || !std::isfinite(expected);
    if (!v) {
        if (!outOfRange)
            fuzzcheck::note(QStringLiteral("text"), text.toString());
        FUZZ_CHECK(outOfRange);
        return;
    }
    FUZZ_CHECK(std::isfinite(*v));
    FUZZ_CHECK(std::memcmp(&*v, &expected, sizeof expected) == 0);
}

// Exactly: [-] digits [. `decimals` digits], no leading zero but a lone one.
bool wellFormed(const QString& s, int decimals) {
    qsizetype i = s.startsWith(u'-') ? 1 : 0;
    const qsizetype intStart = i;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9')
        ++i;
    const qsizetype intDigits = i - intStart;
    if (intDigits == 0 || (intDigits > 1 && s[intStart] == u'0'))
        return false;
    if (decimals == 0)
        return i == s.size();
    if (i >= s.size() || s[i] != u'.')
        return false;
    ++i;
    for (int k = 0; k < decimals; ++k, ++i) {
        if (i >= s.size() || s[i] < u'0' || s[i] > u'9')
            return false;
    }
    return i == s.size();
}

void checkFormatFixed(double v, int decimals) {
    if (!std::isfinite(v))
        return;
    const QString s = formatFixed(v, decimals, u'.');
    if (!wellFormed(s, decimals)) {
        fuzzcheck::note(QStringLiteral("formatted"), s);
        FUZZ_CHECK(wellFormed(s, decimals));
    }
    QString comma = s;
    comma.replace(u'.', u',');
    FUZZ_CHECK(formatFixed(v, decimals, u',') == comma);

    const std::optional<double> back = parseDecimal(s, u'.');
    if (!back)
        fuzzcheck::note(QStringLiteral("formatted"), s);
    FUZZ_CHECK(back.has_value());
    const double w = *back;
    // Never a negative zero, and no sign the value does not have.
    FUZZ_CHECK(!s.startsWith(u'-') || w < 0);
    FUZZ_CHECK(w == 0 || std::signbit(w) == std::signbit(v));
    // Rounded once to 15 significant digits, then to the decimals.
    const double place = std::pow(10.0, -decimals);
    double fifteen = 0; // a unit of the 15th significant digit
    if (v != 0) {
        int e = int(std::floor(std::log10(std::fabs(v))));
        if (std::pow(10.0, e) > std::fabs(v))
            --e;
        else if (std::pow(10.0, e + 1) <= std::fabs(v))
            ++e;
        fifteen = std::pow(10.0, e - 14);
    }
    FUZZ_CHECK(std::fabs(w - v) <= 0.5 * place + 0.5 * fifteen + std::fabs(v) * 0x1p-52);
    // What it wrote is what it writes for what it wrote.
    FUZZ_CHECK(formatFixed(w, decimals, u'.') == s);

    // The correctly rounded text, from the exact binary value; the two may
    // differ only on a value at a half, within the 15 digits of a double.
    char exact[400];
    const auto res =
        std::to_chars(exact, exact + sizeof exact, v, std::chars_format::fixed, decimals);
    FUZZ_CHECK(res.ec == std::errc());
    const double r = std::strtod(std::string(exact, res.ptr).c_str(), nullptr);
    if (r != w) {
        const bool neighbours = std::fabs(r - w) <= place * (1 + 1e-9) + 2 * fifteen;
        const bool atAHalf = std::fabs(v - (r / 2 + w / 2)) <= fifteen + std::fabs(v) * 0x1p-52;
        if (!neighbours || !atAHalf)
            fuzzcheck::note(QStringLiteral("formatted"),
                            s + QStringLiteral(" correctly ") +
                                QString::fromLatin1(exact, res.ptr - exact));
        FUZZ_CHECK(neighbours && atAHalf);
    }
}

void checkParseInteger(QStringView text) {
    const std::optional<int> v = parseInteger(text);
    // Read afresh: sign, prefix, digits of the base, leading zeros dropped.
    QStringView t = blanksTrimmed(text);
    std::optional<int> expected;
    bool negative = false;
    if (!t.isEmpty() && (t.front() == u'+' || t.front() == u'-')) {
        negative = t.front() == u'-';
        t = t.sliced(1);
    }
    int base = 10;
    if (t.startsWith(u'$'))
        base = 16, t = t.sliced(1);
    else if (t.startsWith(u"0x", Qt::CaseInsensitive))
        base = 16, t = t.sliced(2);
    bool digitsOnly = !t.isEmpty();
    for (QChar c : t)
        digitsOnly = digitsOnly && isDigit(c, base);
    if (digitsOnly) {
        while (t.size() > 1 && t.front() == u'0')
            t = t.sliced(1);
        const QByteArray digits = t.toLatin1();
        if (digits.size() <= 10) {
            const unsigned long long magnitude = std::strtoull(digits.constData(), nullptr, base);
            if (base == 16 && magnitude <= 0xFFFFFFFFull) {
                const auto bits = quint32(magnitude);
                expected = int(negative ? 0u - bits : bits);
            } else if (base == 10 && magnitude <= (negative ? 0x80000000ull : 0x7FFFFFFFull)) {
                expected = negative ? int(-(long long)magnitude) : int(magnitude);
            }
        }
    }
    if (v != expected)
        fuzzcheck::note(QStringLiteral("integer"), text.toString());
    FUZZ_CHECK(v == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t mode = in.ConsumeIntegral<uint8_t>();
    const int decimals = in.ConsumeIntegralInRange<int>(0, 15);
    const int width = in.ConsumeIntegralInRange<int>(-8, 600);
    const double raw = in.ConsumeFloatingPoint<double>();
    double bitsValue;
    {
        const uint64_t bits = in.ConsumeIntegral<uint64_t>();
        std::memcpy(&bitsValue, &bits, sizeof bits);
    }
    const std::vector<uint8_t> rest = in.ConsumeRemainingBytes<uint8_t>();
    const auto* chars = reinterpret_cast<const char*>(rest.data());
    const QString text = mode % 3 == 0   ? QString::fromLatin1(chars, qsizetype(rest.size()))
                         : mode % 3 == 1 ? QString::fromUtf8(chars, qsizetype(rest.size()))
                                         : fuzzcheck::rawUnits(rest.data(), rest.size());

    checkParseDecimal(text, u'.');
    checkParseDecimal(text, u',');
    FUZZ_CHECK(decimalOrZero(text) == parseDecimal(text).value_or(0.0));
    checkParseInteger(text);

    for (const double v : {parseDecimal(text, u'.').value_or(0.0), raw, bitsValue}) {
        for (const int d : {0, 1, 3, 8, decimals})
            checkFormatFixed(v, d);
    }

    bool allBlanks = true;
    for (QChar c : text)
        allBlanks = allBlanks && c == u' ';
    FUZZ_CHECK(isBlank(text) == allBlanks);

    const QString padded = padLeft(text, width);
    FUZZ_CHECK(padded.size() == std::max<qsizetype>(text.size(), width));
    FUZZ_CHECK(padded.endsWith(text));
    FUZZ_CHECK(isBlank(QStringView(padded).first(padded.size() - text.size())));
    return 0;
}

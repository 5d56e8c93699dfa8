/*
 * Implements the error type and the checked conversions of CadValue. Each conversion tries the
 * alternatives it accepts and otherwise ends in refuse(), which names the kind found and the kind
 * wanted.
 */
#include "cad/cadautomation.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// toStdString() encodes as UTF-8, which message() decodes again, so non-ASCII text survives the
// trip through what().
CadError::CadError(const QString& message, const QString& name)
    : std::runtime_error(message.toStdString()), m_name(name) {}

namespace {

QString kindOf(const CadValue& value) {
    if (value.isEmpty())
        return u"nothing"_s;
    if (value.isInteger())
        return u"an integer"_s;
    if (value.isReal())
        return u"a real"_s;
    if (value.isPoint())
        return u"a point"_s;
    return u"a text"_s;
}

// Being noreturn, it lets the conversions end on this call without a return value.
[[noreturn]] void refuse(const CadValue& value, const QString& wanted) {
    throw CadError(u"The CAD gave %1 where %2 was expected."_s.arg(kindOf(value), wanted));
}

} // namespace

double CadValue::toDouble() const {
    if (const auto* i = std::get_if<qint32>(&m_value))
        return *i;
    if (const auto* d = std::get_if<double>(&m_value))
        return *d;
    refuse(*this, u"a number"_s);
}

qint32 CadValue::toInt() const {
    if (const auto* i = std::get_if<qint32>(&m_value))
        return *i;
    if (const auto* d = std::get_if<double>(&m_value)) {
        // Rounding comes before the range check, so 2147483647.4 passes as 2147483647, while
        // 2147483647.5 rounds to 2147483648 and is refused. 2.5 gives 2 and 3.5 gives 4. NaN and
        // infinities fail isfinite().
        const double rounded = std::nearbyint(*d); // the default rounding mode: halves to even
        if (std::isfinite(rounded) && rounded >= std::numeric_limits<qint32>::min() &&
            rounded <= std::numeric_limits<qint32>::max())
            return static_cast<qint32>(rounded);
        throw CadError(u"The CAD gave the real %1, which is no 32-bit integer."_s.arg(*d));
    }
    refuse(*this, u"an integer"_s);
}

CadPoint CadValue::toPoint() const {
    if (const auto* p = std::get_if<CadPoint>(&m_value))
        return *p;
    refuse(*this, u"a point"_s);
}

QString CadValue::toText() const {
    if (const auto* s = std::get_if<QString>(&m_value))
        return *s;
    refuse(*this, u"a text"_s);
}

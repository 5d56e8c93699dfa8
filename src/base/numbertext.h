#pragma once

#include <QString>
#include <optional>
#include <string_view>

// Number texts as the user sees and types them: the grid's cells, the step
// boxes, the settings file. Written in the user's locale with a fixed number
// of decimals; read back leniently, because the user edits them by hand.
namespace numbertext {

// The decimal separator of the system locale ("." when it gives nothing
// else). Read once: the program never changes its locale while it runs.
QChar decimalSeparator();

// A finite, non-negative value rounded to `significant` decimal digits
// (1 to 17), to the nearest as the exact binary value decides: d.ddd...
// times 10^exponent, trailing zeros kept. The grid's numbers and the DXF
// file's reals are both cut here, so a value cannot round one way in the
// grid and another in the file.
struct RoundedDigits {
    char digits[17] = {};
    int count = 0; // `significant`
    int exponent = 0;
    std::string_view view() const { return {digits, size_t(count)}; }
};
RoundedDigits roundedDigits(double magnitude, int significant);

// `value` with `decimals` fraction digits ("%.1f", "%.3f", "%.8f"), halves
// rounded away from zero, never a negative zero. The value is first taken to
// 15 significant digits, the precision of a double, so that 0.15 rounds to
// "0.2" as the user reads it, not to the "0.1" of its binary neighbour.
QString formatFixed(double value, int decimals);
QString formatFixed(double value, int decimals, QChar separator);

// A decimal number in the locale's format: blanks around it ignored, an
// optional sign, digits with at most one separator, an optional exponent.
// No thousands separators. Nothing when the text is not such a number.
std::optional<double> parseDecimal(QStringView text);
std::optional<double> parseDecimal(QStringView text, QChar separator);

// The reading the program uses everywhere: a text that is not a number is 0.
inline double decimalOrZero(QStringView text) {
    return parseDecimal(text).value_or(0.0);
}

// A whole number as the settings file and the pixel fields hold it: decimal,
// or hexadecimal after "$" or "0x"; an optional sign; blanks around ignored.
// Nothing when it is not one or does not fit 32 bits.
std::optional<int> parseInteger(QStringView text);

// True when the text is empty once blanks are removed: the program passes
// such cells over.
bool isBlank(QStringView text);

// `text` with blanks in front until it is `width` characters long; longer
// texts unchanged.
QString padLeft(const QString& text, int width);

} // namespace numbertext

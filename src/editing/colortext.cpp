/*
 * Converts colours between settings text, 32-bit values and QColor. Both text directions search
 * one table of names before they fall back to a number. The QColor functions shift single bytes,
 * since red sits in the lowest byte and blue in the third.
 */
#include "editing/colortext.h"

#include "base/numbertext.h"

#include <array>

namespace {

struct NamedColor {
    const char16_t* name;
    ColorValue value;
};

const std::array<NamedColor, 20> kNamedColors{{
    {u"clBlack", 0x000000}, {u"clMaroon", 0x000080},     {u"clGreen", 0x008000},
    {u"clOlive", 0x008080}, {u"clNavy", 0x800000},       {u"clPurple", 0x800080},
    {u"clTeal", 0x808000},  {u"clGray", 0x808080},       {u"clSilver", 0xC0C0C0},
    {u"clRed", 0x0000FF},   {u"clLime", 0x00FF00},       {u"clYellow", 0x00FFFF},
    {u"clBlue", 0xFF0000},  {u"clFuchsia", 0xFF00FF},    {u"clAqua", 0xFFFF00},
    {u"clWhite", 0xFFFFFF}, {u"clMoneyGreen", 0xC0DCC0}, {u"clSkyBlue", 0xF0CAA6},
    {u"clCream", 0xF0FBFF}, {u"clMedGray", 0xA4A0A0},
}};

} // namespace

QString colorToString(ColorValue color) {
    for (const NamedColor& c : kNamedColors) {
        if (c.value == color)
            return QString::fromUtf16(c.name);
    }
    // All 32 bits are written, so a set top byte survives: 0x010000FF equals no name and gives
    // "$010000FF".
    return QStringLiteral("$%1").arg(color, 8, 16, QChar(u'0')).toUpper();
}

std::optional<ColorValue> stringToColor(const QString& text) {
    const QString t = text.trimmed();
    for (const NamedColor& c : kNamedColors) {
        if (t.compare(QString::fromUtf16(c.name), Qt::CaseInsensitive) == 0)
            return c.value;
    }
    if (const auto v = numbertext::parseInteger(t))
        return static_cast<ColorValue>(*v);
    return std::nullopt;
}

// The top byte is dropped: 0x00FF8000 gives red 0, green 128 and blue 255.
QColor toQColor(ColorValue color) {
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

ColorValue fromQColor(const QColor& color) {
    return ColorValue(color.red()) | ColorValue(color.green()) << 8 |
           ColorValue(color.blue()) << 16;
}

/*
 * Turns a colour index into a QColor without keeping any state. The two ends of the range, 1 to 9
 * and 250 to 255, come from tables; the numbers between are split into a hue and a shade and
 * worked out as in the HSV model.
 */
#include "acicolour.h"

#include <array>

namespace {

// Looked up by the colour index itself; entry 0 just fills its place, since aciColour turns index
// 0 away first.
constexpr std::array<QRgb, 10> kFirstTen = {
    0,
    qRgb(255, 0, 0),
    qRgb(255, 255, 0),
    qRgb(0, 255, 0),
    qRgb(0, 255, 255),
    qRgb(0, 0, 255),
    qRgb(255, 0, 255),
    qRgb(0, 0, 0),
    qRgb(128, 128, 128),
    qRgb(192, 192, 192),
};
constexpr std::array<int, 6> kGreys = {51, 91, 132, 173, 214, 255}; // 250 to 255
constexpr std::array<int, 5> kShades = {255, 165, 127, 76, 38};

} // namespace

QColor aciColour(int index) {
    if (index < 1 || index > 255)
        return {};
    if (index < 10)
        return QColor(kFirstTen[static_cast<size_t>(index)]);
    if (index >= 250) {
        const int g = kGreys[static_cast<size_t>(index - 250)];
        return QColor(g, g, g);
    }
    // Hue in steps of 15 degrees; the last digit picks the shade (brightness
    // from the even/odd pair) and, when odd, half saturation.
    const int hue = (index / 10 - 1) * 15;
    // Index 31 has hue 30, digit 1, value 255 and low 127.5. In sector 0 with f 0.5, rising is
    // 191.25, so the colour is (255, 191, 127) once the fractions are cut off.
    const int digit = index % 10;
    const double value = kShades[static_cast<size_t>(digit / 2)];
    const double low = digit % 2 ? value / 2 : 0.0;
    const int sector = hue / 60;
    const double f = (hue % 60) / 60.0;
    const double rising = low + (value - low) * f;
    const double falling = low + (value - low) * (1.0 - f);
    double r = 0, g = 0, b = 0;
    switch (sector) {
    case 0:
        r = value, g = rising, b = low;
        break;
    case 1:
        r = falling, g = value, b = low;
        break;
    case 2:
        r = low, g = value, b = rising;
        break;
    case 3:
        r = low, g = falling, b = value;
        break;
    case 4:
        r = rising, g = low, b = value;
        break;
    default:
        r = value, g = low, b = falling;
        break;
    }
    return QColor(static_cast<int>(r), static_cast<int>(g), static_cast<int>(b));
}

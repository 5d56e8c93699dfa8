#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

// Colours as the settings file stores them: 0x00BBGGRR values, written as one
// of twenty names ("clLime") when they equal one, otherwise as "$" and eight
// upper-case hexadecimal digits ("$00FF8000").
using ColorValue = std::uint32_t;

inline constexpr ColorValue kLime = 0x00FF00;

QString colorToString(ColorValue color);

// A name (letter case ignored) or an integer in decimal or "$"/"0x"
// hexadecimal; nothing for any other text.
std::optional<ColorValue> stringToColor(const QString& text);

// The red, green and blue bytes of a 0x00BBGGRR value.
QColor toQColor(ColorValue color);
ColorValue fromQColor(const QColor& color);

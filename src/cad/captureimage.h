#pragma once

#include <QImage>
#include <QString>

// Saves the capture as a PNG image with 8-bit red, green and blue channels
// and no alpha. The file appears whole or not at all; false when it could
// not be written.
bool saveCapture(const QImage& image, const QString& path);

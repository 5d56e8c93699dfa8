#pragma once

#include <QImage>
#include <QString>

// Saves the capture as a PNG image with 8-bit red, green and blue channels
// and no alpha, its rows unfiltered and deflated at the fastest level, for
// the row display that decodes it again at every row. The file appears
// whole or not at all; false when it could not be written.
bool saveCapture(const QImage& image, const QString& path);

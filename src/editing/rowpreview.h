#pragma once

#include "editing/rowvalues.h"
#include "ocrformat/pixelcorners.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <optional>

// What the preview shows of one text: the part of `source` around the
// text's corners with 20 pixels to spare on every side (white where that
// reaches beyond the image), the text's frame drawn through its four corners
// in `frameColour`, one pixel wide, and the base point (the middle of the
// first and the fourth corner) marked by a 3 x 3 red square around one
// pixel of the frame colour. What is drawn outside the image stays white.
QImage makeRowPreview(const QImage& source, const PixelCorners& corners, const QColor& frameColour);

// The preview of one text from the PNG file at `path`, decoded afresh at
// every call, the same picture as makeRowPreview on the whole decoded file.
// Of a capture's file (8-bit RGB) only the rows down to the crop's last are
// decoded, so damage below them goes unnoticed. Throws std::runtime_error
// naming the file when what is needed cannot be decoded.
QImage loadRowPreview(const QString& path, const PixelCorners& corners, const QColor& frameColour);

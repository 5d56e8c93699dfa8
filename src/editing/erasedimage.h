#pragma once

#include "ocrformat/pixelcorners.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <vector>

// How a text is erased: struck through along its reading direction, or its
// box filled.
enum class EraseMode { Line, Fill };

// Strikes through or fills each box on `image` (RGB888), in order (nothing
// for a line of result.txt whose corners cannot be read), calling
// `beforeEach` (when set) with the box's 1-based number and the count before
// each one, unreadable boxes included. Line: a stroke 3 pixels wide from the middle of edge P1-P4
// to the middle of edge P2-P3 (halves of whole numbers, truncated). Fill: every pixel whose middle
// lies inside the quadrilateral P1 P2 P3 P4 by the non-zero winding rule. Nothing is drawn outside
// the image.
void eraseTexts(QImage& image, const std::vector<std::optional<PixelCorners>>& boxes,
                const QColor& colour, EraseMode mode,
                const std::function<void(int, int)>& beforeEach = {});

// The fill images are kept to 2048 pixels on their longer side: a larger
// image is scaled down smoothly by 2048 / its longer side, sizes truncated.
QImage limitFillImageSize(const QImage& image);

// What makeErasedImage shows and opens, provided by the window.
struct ErasedImageDesk {
    std::function<void(const QString&)> setProgress; // the progress label; "" clears it
    std::function<void(const QString&)> showMessage; // a message box
    std::function<bool(const QString&)> open;        // the desktop's opener
};

// The erased-text image command: source.png of `programFolder` with every
// line of result.txt struck through (lineMode, code "LN") or filled (codes
// "BK", "WH") in `colour`, saved as result<code>.png and opened. A missing
// source.png is reported and nothing else happens; a missing result.txt is
// reported and an image left from an earlier run is opened. Throws
// std::runtime_error naming the file when source.png cannot be decoded or
// the image cannot be written (an earlier image then stays as it was).
void makeErasedImage(const QString& programFolder, const QColor& colour, bool lineMode,
                     const QString& code, const ErasedImageDesk& desk);

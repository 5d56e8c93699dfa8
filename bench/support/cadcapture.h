#pragma once

#include <QImage>
#include <QPointF>
#include <QString>
#include <array>
#include <vector>

namespace bench {

// A whole 4K screen: a large capture, where decoding and encoding cost most.
constexpr int captureWidth = 3840, captureHeight = 2160;

// Texts as they stand on a Japanese floor plan: room names, dimensions,
// grid marks, levels; short and long, kanji, kana and digits mixed.
const std::array<QString, 10>& cadLabelTexts();

struct CaptureLabel {
    QString text;
    QPointF at;     // the baseline's start
    double degrees; // turned anticlockwise on the screen
    int pixels;     // font size
};

// Pieces of the drawing that one benchmark's capture has and another's lacks;
// each keeps the image its earlier figures were taken on, since the PNG's
// size, and with it the time to decode it, follows what is drawn.
struct CaptureDetail {
    bool underlayStrokes = false; // faint strokes across the scanned underlay
    bool hatchOutlines = false;   // a line round each hatched area
    bool dimensionLines = false;  // a dimension line under each room
};

// A CAD drawing as the screen shows it: white ground, thin lines of walls
// and grid drawn without antialiasing as a CAD draws its lines, hatched
// rooms, a grey scanned underlay that compresses poorly, as such rasters do,
// and the labels, antialiased like the screen's text. The same labels and
// detail always give the same pixels.
QImage cadCapture(const std::vector<CaptureLabel>& labels, CaptureDetail detail = {});

} // namespace bench

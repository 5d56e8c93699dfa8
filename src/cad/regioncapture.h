#pragma once

#include "cad/cadpoint.h"
#include "cad/capturetransform.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

class InanoCADApplication;
class WindowSystem;

// The prompts of the two picks on the CAD's command line.
inline constexpr char16_t kFirstCornerPrompt[] = u"\n切り取りコーナーの 1 点目を指示 : ";
inline constexpr char16_t kSecondCornerPrompt[] = u"\n切り取りコーナーの 2 点目を指示 : ";

// Where two picked corners lie in the drawing view, and how the pixels
// between them map back into the drawing.
struct CaptureGeometry {
    CaptureTransform transform;
    // The image's rectangle in pixels of the drawing view: from the first
    // corner's pixel to the second's, the second excluded. Its size is the
    // transform's image size, which is not positive for picks in another
    // order than upper-left, lower-right.
    QRect viewPixels;
};

// The view shows `viewSize` drawing units over its `viewHeight` pixels, with
// `viewCentre` in the middle of pixel (viewWidth / 2, viewHeight / 2).
// A drawing point lies in the pixel whose middle is nearest to it, so a pick
// that the CAD reports as the middle of the clicked pixel gives back exactly
// that pixel on either side of the centre. Width and height at least 1.
CaptureGeometry captureGeometry(const CadPoint& first, const CadPoint& second, int viewWidth,
                                int viewHeight, double viewSize, const CadPoint& viewCentre);

// What the picks and the capture leave behind.
struct RegionCapture {
    // Set as soon as it is measured: a capture that fails later keeps it.
    std::optional<CaptureTransform> transform;
    // The screen pixels between the two corners; null when nothing was
    // captured (a pick cancelled, picks in another order, any failure).
    QImage image;
};

// The cut's picks and capture, with the CAD connected and the program's own
// window out of the way: switches the CAD's object snaps off, asks for the
// upper-left and the lower-right corner, puts the snaps back (through the
// command line when the variable refuses), ends the CAD's command with an
// escape (the Escape key in the CAD's window when `targetProgId` contains
// "Auto", else the escape character as command text), then measures the
// drawing view, reads the view's size and centre and copies the rectangle
// from the screen. A failure of the CAD or the screen ends it silently with
// what it has by then.
RegionCapture captureRegion(InanoCADApplication& application, WindowSystem& windows,
                            const QString& targetProgId);

#pragma once

#include "cad/cadpoint.h"
#include "cad/capturetransform.h"

#include <QImage>
#include <QRect>
#include <QString>
#include <optional>

class CadApplication;
class WindowSystem;

// The prompts of the two picks on the CAD's command line.
inline constexpr char16_t kFirstCornerPrompt[] = u"\n切り取りコーナーの 1 点目を指示 : ";
inline constexpr char16_t kSecondCornerPrompt[] = u"\n切り取りコーナーの 2 点目を指示 : ";

// Why two picks give no capture. The view's own pixels are the drawing's
// and are on the screen; beyond them lie the CAD's menus and other windows,
// or nothing at all, and a corner far off (typed, or zoomed away from)
// would ask for more memory than the machine has.
enum class CaptureRefusal {
    None,
    OutsideView,     // a corner lies beyond the drawing view's edges
    EmptyOrReversed, // no pixel between the corners, or not upper-left first
};

// The memo's line for each refusal.
inline constexpr char16_t kOutsideViewRefusal[] =
    u"切り取り範囲が図面表示の外にはみ出しているため取り込みませんでした.";
inline constexpr char16_t kEmptyOrReversedRefusal[] =
    u"切り取り範囲が空か左上、右下の順でないため取り込みませんでした.";

// Where two picked corners lie in the drawing view, and how the pixels
// between them map back into the drawing.
struct CaptureGeometry {
    CaptureRefusal refusal = CaptureRefusal::None;
    // Image size and rectangle only when nothing is refused: a refused
    // corner's pixel may lie beyond any int.
    CaptureTransform transform;
    // The image's rectangle in pixels of the drawing view: from the first
    // corner's pixel to the second's, the second excluded, within
    // (0, 0, viewWidth, viewHeight). Its size is the transform's image size.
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
    // Set once a rectangle within the view is measured: a capture that
    // fails later keeps it; a refused rectangle does not set it.
    std::optional<CaptureTransform> transform;
    // The screen pixels between the two corners; null when nothing was
    // captured (a pick cancelled, a refused rectangle, any failure).
    QImage image;
    // The memo's line for a rectangle refused by captureGeometry; empty
    // when nothing was refused.
    QString refusal;
};

// The cut's picks and capture, with the CAD connected and the program's own
// window out of the way: switches the CAD's object snaps off, asks for the
// upper-left and the lower-right corner, puts the snaps back (through the
// command line when the variable refuses), ends the CAD's command with an
// escape (the Escape key in the CAD's window when `targetProgId` contains
// "Auto", else the escape character as command text), then measures the
// drawing view, reads the view's size and centre and copies the rectangle
// from the screen, unless it is refused. A failure of the CAD or the screen
// ends it silently with what it has by then.
RegionCapture captureRegion(CadApplication& application, WindowSystem& windows,
                            const QString& targetProgId);

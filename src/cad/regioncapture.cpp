#include "cad/regioncapture.h"

#include "cad/cadautomation.h"
#include "cad/drawingview.h"
#include "cad/windowsystem.h"

#include <QElapsedTimer>
#include <QThread>
#include <cmath>
#include <exception>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// How long the window manager may take to hand the focus to the CAD before
// the Escape key is given up: the key must not reach another window.
constexpr int kForegroundWaitMs = 500;

// The nearest whole number of pixels, halves up. Truncating toward zero, as
// the arithmetic suggests, puts a pick one pixel towards the centre whenever
// the division lands a hair below the whole number it stands for. Kept a
// double until it is known to lie within the view.
double nearestPixel(double pixels) {
    return std::floor(pixels + 0.5);
}

// Also false for a NaN, as from a view size of zero.
bool withinEdges(double edge, int size) {
    return edge >= 0 && edge <= size;
}

QString refusalLine(CaptureRefusal refusal) {
    switch (refusal) {
    case CaptureRefusal::None:
        break;
    case CaptureRefusal::OutsideView:
        return QString::fromUtf16(kOutsideViewRefusal);
    case CaptureRefusal::EmptyOrReversed:
        return QString::fromUtf16(kEmptyOrReversedRefusal);
    }
    return {};
}

std::optional<CadPoint> promptOrNothing(const std::function<std::optional<CadPoint>()>& prompt) {
    try {
        return prompt();
    } catch (const std::exception&) {
        return std::nullopt; // the user pressed Escape, or the CAD refused
    }
}

void pressEscapeInCad(CadApplication& application, WindowSystem& windows) {
    try {
        const WindowHandle cadWindow = application.getAppWindowHandle();
        windows.setForegroundWindow(cadWindow);
        QElapsedTimer waited;
        waited.start();
        while (windows.foregroundWindow() != cadWindow) {
            if (waited.elapsed() >= kForegroundWaitMs)
                return; // the key would go to another window
            QThread::msleep(10);
        }
        windows.pressEscapeKey();
        QThread::msleep(5);
        windows.releaseEscapeKey();
        QThread::msleep(100);
    } catch (const std::exception&) {
        // The picks are over; a CAD that keeps its prompt is the user's to end.
    }
}

} // namespace

CaptureGeometry captureGeometry(const CadPoint& first, const CadPoint& second, int viewWidth,
                                int viewHeight, double viewSize, const CadPoint& viewCentre) {
    const double viewWidthUnits = viewSize / viewHeight * viewWidth;
    CaptureGeometry g;
    g.transform.scale = viewWidthUnits / viewWidth;
    g.transform.leftX = first.x;
    g.transform.topY = first.y;
    const auto column = [&](const CadPoint& p) {
        return nearestPixel((p.x - viewCentre.x) / g.transform.scale) + viewWidth / 2;
    };
    const auto row = [&](const CadPoint& p) {
        return viewHeight / 2 + nearestPixel((viewCentre.y - p.y) / g.transform.scale);
    };
    const double x1 = column(first);
    const double y1 = row(first);
    const double x2 = column(second);
    const double y2 = row(second);
    if (!withinEdges(x1, viewWidth) || !withinEdges(x2, viewWidth) ||
        !withinEdges(y1, viewHeight) || !withinEdges(y2, viewHeight)) {
        g.refusal = CaptureRefusal::OutsideView;
        return g;
    }
    if (x2 <= x1 || y2 <= y1) {
        g.refusal = CaptureRefusal::EmptyOrReversed;
        return g;
    }
    g.viewPixels = QRect(QPoint(int(x1), int(y1)), QPoint(int(x2) - 1, int(y2) - 1));
    g.transform.imageWidth = g.viewPixels.width();
    g.transform.imageHeight = g.viewPixels.height();
    return g;
}

RegionCapture captureRegion(CadApplication& application, WindowSystem& windows,
                            const QString& targetProgId) {
    RegionCapture result;
    try {
        const std::unique_ptr<CadDocument> doc = application.currentDocument();
        // The CAD keeps the snaps in 16 bits; every value of them comes back as it was.
        const auto savedSnaps = static_cast<qint16>(doc->readSystemVariable(u"osmode"_s).toInt());
        doc->writeSystemVariable(u"osmode"_s, 0);

        const std::optional<CadPoint> first = promptOrNothing([&] {
            return doc->pointInput()->promptPoint(std::nullopt,
                                                  QString::fromUtf16(kFirstCornerPrompt));
        });
        std::optional<CadPoint> second;
        if (first)
            second = promptOrNothing([&] {
                return doc->pointInput()->promptCorner(*first,
                                                       QString::fromUtf16(kSecondCornerPrompt));
            });

        try {
            doc->writeSystemVariable(u"osmode"_s, savedSnaps);
        } catch (const std::exception&) {
            doc->sendCommandText(u"\x1b"_s + u"SETVAR OSMODE "_s + QString::number(savedSnaps) +
                                 u'\r');
        }
        if (targetProgId.contains(u"Auto"_s, Qt::CaseSensitive))
            pressEscapeInCad(application, windows);
        else
            doc->sendCommandText(u"\x1b"_s);

        if (!first || !second)
            return result;
        const std::optional<DrawingView> view = measureDrawingView(windows, *doc);
        if (!view)
            return result;
        // Read after the picks: the user may have panned or zoomed meanwhile.
        const double viewSize = doc->readSystemVariable(u"viewsize"_s).toDouble();
        const CadPoint viewCentre = doc->readSystemVariable(u"viewctr"_s).toPoint();
        if (view->width < 1 || view->height < 1)
            return result;

        const CaptureGeometry geometry =
            captureGeometry(*first, *second, view->width, view->height, viewSize, viewCentre);
        // The transform stays the last capture's: it describes an image, and
        // a refused rectangle makes none.
        if (geometry.refusal != CaptureRefusal::None) {
            result.refusal = refusalLine(geometry.refusal);
            return result;
        }
        result.transform = geometry.transform;
        result.image = windows.copyScreen(geometry.viewPixels.translated(view->left, view->top));
    } catch (const std::exception&) {
        // Ends the picks and the capture silently; the OCR run then finds no image.
    }
    return result;
}

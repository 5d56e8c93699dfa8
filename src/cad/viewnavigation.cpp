#include "cad/viewnavigation.h"

#include "cad/cadautomation.h"
#include "cad/windowsystem.h"

#include <QThread>
#include <exception>

using namespace Qt::StringLiterals;

QList<QPoint> arrowMarker(const DrawingView& view, double arrowSize) {
    const int cx = view.left + view.width / 2;
    const int cy = view.top + view.height / 2;
    const int a = static_cast<int>(view.width * arrowSize);
    const int b = static_cast<int>(view.width * arrowSize * 0.5);
    return {{cx, cy}, {cx - a, cy - b}, {cx - a, cy + b}, {cx, cy}};
}

void centerViewOnPoint(CadApplication& application, const CadPoint& point, double arrowSize,
                       bool drawArrow, WindowSystem& windows) {
    try {
        const std::unique_ptr<CadDocument> doc = application.currentDocument();
        const double viewSize = doc->readSystemVariable(u"VIEWSIZE"_s).toDouble();
        const std::optional<DrawingView> view = measureDrawingView(windows, *doc);
        // A view without pixels gives no width in drawing units to centre in.
        if (!view || view->width < 1 || view->height < 1)
            return;

        const double viewWidth = viewSize / view->height * view->width;
        const CadPoint lowerLeft{point.x - viewWidth / 2 * 0.9, point.y - viewSize / 2, 0.0};
        const CadPoint upperRight{point.x + viewWidth / 2 * 0.9, point.y + viewSize / 2, 0.0};
        application.zoomToCorners(lowerLeft, upperRight);

        // Lets the CAD repaint its view before the arrow goes on top of it.
        QThread::msleep(100);

        if (drawArrow)
            windows.drawScreenLines(arrowMarker(*view, arrowSize), kArrowColour, kArrowPenWidth);
    } catch (const std::exception&) {
        // The view stays where it was; the caller's command goes on.
    }
}

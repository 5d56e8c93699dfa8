#include "librecadui.h"

#include "librecadplugin.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QScrollBar>
#include <cmath>

namespace librecadui {

namespace {

struct SnapAction {
    int bit;
    const char* objectName;
};
constexpr SnapAction kSnapActions[] = {
    {kSnapEnd, "SnapEnd"},
    {kSnapMiddle, "SnapMiddle"},
    {kSnapCenter, "SnapCenter"},
    {kSnapIntersection, "SnapIntersection"},
    {kSnapEntity, "SnapEntity"},
    {kSnapGrid, "SnapGrid"},
    {kSnapDistance, "SnapDistance"},
    {kRestrictHorizontal, "RestrictHorizontal"},
    {kRestrictVertical, "RestrictVertical"},
};

// A far pixel makes the measured scale exact to the last bits of a double;
// pixels beyond the canvas are as good, LibreCAD maps any.
constexpr int kFarPixel = 1024;

QAction* action(const char* objectName) {
    QWidget* window = mainWindow();
    if (!window)
        return nullptr;
    const QList<QAction*> found = window->findChildren<QAction*>(QString::fromLatin1(objectName));
    return found.isEmpty() ? nullptr : found.first();
}

bool isCanvas(const QObject* object) {
    return qstrcmp(object->metaObject()->className(), "QG_GraphicView") == 0;
}

QWidget* canvasIn(QWidget* parent) {
    if (!parent)
        return nullptr;
    for (QWidget* widget : parent->findChildren<QWidget*>())
        if (isCanvas(widget))
            return widget;
    return nullptr;
}

void sendMouse(QWidget* canvas, QEvent::Type type, const QPoint& pixel, Qt::MouseButton button) {
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? button : Qt::NoButton;
    QMouseEvent event(type, QPointF(pixel), QPointF(canvas->mapToGlobal(pixel)), button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &event);
}

// One pick answered with a click at `pixel`, posted so that the prompt's own
// event loop delivers it.
std::optional<QPointF> pickAt(Document_Interface& doc, QWidget* canvas, const QPoint& pixel) {
    QCoreApplication::postEvent(canvas,
                                new QMouseEvent(QEvent::MouseButtonRelease, QPointF(pixel),
                                                QPointF(canvas->mapToGlobal(pixel)), Qt::LeftButton,
                                                Qt::NoButton, Qt::NoModifier));
    QPointF point;
    if (!doc.getPoint(&point, QString(), nullptr))
        return std::nullopt;
    return point;
}

} // namespace

QWidget* mainWindow() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(widget) &&
            qstrcmp(widget->metaObject()->className(), "QC_ApplicationWindow") == 0)
            return widget;
    return nullptr;
}

QWidget* canvas() {
    QWidget* window = mainWindow();
    if (!window)
        return nullptr;
    // The current sub-window stays current while another program has the
    // focus, as it does while LETRAVO is being used.
    const auto* area = window->findChild<QMdiArea*>();
    if (area && area->currentSubWindow())
        return canvasIn(area->currentSubWindow());
    return nullptr;
}

QRect drawingArea(QWidget* canvas) {
    int width = canvas->width();
    int height = canvas->height();
    // LibreCAD takes the scroll bars' size hints off, not their geometry.
    for (const QScrollBar* bar :
         canvas->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (bar->isHidden())
            continue;
        if (bar->orientation() == Qt::Vertical)
            width -= bar->sizeHint().width();
        else
            height -= bar->sizeHint().height();
    }
    return QRect(0, 0, width, height);
}

QRect drawingAreaInWindow(QWidget* canvas) {
    return drawingArea(canvas).translated(canvas->mapTo(canvas->window(), QPoint(0, 0)));
}

int snaps() {
    int bits = 0;
    for (const SnapAction& snap : kSnapActions)
        if (QAction* a = action(snap.objectName); a && a->isChecked())
            bits |= snap.bit;
    return bits;
}

void setSnaps(int bits) {
    // Triggered as a click on the toolbar would: the toolbar hands its new
    // state to the canvas only then.
    for (const SnapAction& snap : kSnapActions)
        if (QAction* a = action(snap.objectName); a && a->isChecked() != bool(bits & snap.bit))
            a->trigger();
}

std::optional<CanvasMapping> measureCanvas(Document_Interface& doc, QWidget* canvas) {
    const int saved = snaps();
    setSnaps(0);
    const std::optional<QPointF> near = pickAt(doc, canvas, QPoint(0, 0));
    const std::optional<QPointF> far =
        near ? pickAt(doc, canvas, QPoint(kFarPixel, kFarPixel)) : std::nullopt;
    setSnaps(saved);
    if (!near || !far)
        return std::nullopt;
    CanvasMapping mapping;
    mapping.origin = *near;
    mapping.unitsPerPixel = (far->x() - near->x()) / kFarPixel;
    mapping.area = drawingArea(canvas);
    const double downwards = (near->y() - far->y()) / kFarPixel;
    // Square pixels and y upwards, or the picks were not taken as sent.
    if (!(mapping.unitsPerPixel > 0) ||
        std::abs(downwards - mapping.unitsPerPixel) > 1e-9 * mapping.unitsPerPixel)
        return std::nullopt;
    return mapping;
}

bool zoomToWindow(Document_Interface& doc, QWidget* canvas, const QPointF& lowerLeft,
                  const QPointF& upperRight) {
    const QPointF target = (lowerLeft + upperRight) / 2;
    QAction* zoomWindow = action("ZoomWindow");
    if (!zoomWindow)
        return false;
    // The corners land on whole pixels of the view before the zoom, so a
    // zoom far in may need another pass at the finer scale.
    for (int pass = 0; pass < 3; ++pass) {
        const std::optional<CanvasMapping> before = measureCanvas(doc, canvas);
        if (!before)
            return false;
        if (pass > 0) {
            const QPointF off = before->pixel(before->viewCentre()) - before->pixel(target);
            // LibreCAD keeps its view's offset in whole pixels, and an odd
            // number of them has its middle between two: one pixel is as near
            // as a view can come.
            if (std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1)
                return true;
        }
        const QPointF a = before->pixel({lowerLeft.x(), upperRight.y()});
        const QPointF b = before->pixel({upperRight.x(), lowerLeft.y()});
        const QPoint topLeft(int(std::lround(a.x())), int(std::lround(a.y())));
        const QPoint bottomRight(int(std::lround(b.x())), int(std::lround(b.y())));
        zoomWindow->trigger();
        sendMouse(canvas, QEvent::MouseButtonPress, topLeft, Qt::LeftButton);
        sendMouse(canvas, QEvent::MouseMove, bottomRight, Qt::NoButton);
        sendMouse(canvas, QEvent::MouseButtonRelease, bottomRight, Qt::LeftButton);
        // The action waits for the next window; a right click ends it.
        sendMouse(canvas, QEvent::MouseButtonRelease, bottomRight, Qt::RightButton);
    }
    return measureCanvas(doc, canvas).has_value();
}

void pressEscape(QWidget* canvas) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &press);
    QCoreApplication::sendEvent(canvas, &release);
}

} // namespace librecadui

/*
 * Shows the session's drawing and turns mouse input into session calls. Painting and input go
 * through the same session view, so a pixel under the mouse and the drawing point it stands for
 * agree. Pans, zooms and picks change only the session; its changed signal schedules the repaint.
 * Press, move and release share m_panFrom, which is set only while a drag pans, and m_cursor holds
 * a value only while the mouse is over the canvas.
 */
#include "drawingviewwidget.h"

#include "cadsession.h"
#include "drawingrenderer.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Rounds down, not towards zero: -0.3 becomes -1 and so falls outside the canvas, where a plain
// cast would give pixel 0.
QPoint pixelAt(const QPointF& position) {
    return QPoint(static_cast<int>(std::floor(position.x())),
                  static_cast<int>(std::floor(position.y())));
}

void paintTab(QPainter& painter, const QRect& rect, const QString& label, bool current) {
    painter.fillRect(rect, current ? QColor(255, 255, 255) : QColor(214, 214, 214));
    painter.setPen(QColor(150, 150, 150));
    // A one-pixel outline reaches one pixel beyond the rectangle it is given, so it is shrunk to
    // stay inside the tab.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.drawText(rect, Qt::AlignCenter, label);
}

} // namespace

DocumentStrip::DocumentStrip(const QString& drawingName, QWidget* parent)
    : QWidget(parent), m_name(drawingName) {
    setFixedHeight(kStripHeight);
}

void DocumentStrip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(200, 200, 200));
    const int width = painter.fontMetrics().horizontalAdvance(m_name) + 24;
    paintTab(painter, QRect(2, 2, width, height() - 2), m_name, true);
}

DrawingViewWidget::DrawingViewWidget(CadSession& session, QWidget* parent)
    : QWidget(parent), m_session(session) {
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(64, 2 * kStripHeight);
    // Qt no longer clears the background, so paintEvent must cover every pixel: the canvas with
    // paper, the rest with the band.
    setAttribute(Qt::WA_OpaquePaintEvent);
    connect(&session, &CadSession::changed, this, [this] { update(); });
}

QRect DrawingViewWidget::canvasRect() const {
    return QRect(0, 0, width(), std::max(0, height() - kStripHeight));
}

void DrawingViewWidget::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.save();
    painter.setClipRect(canvasRect());
    m_drawingPainter.paint(painter, m_session.drawing(), m_session.view());
    paintRubberBand(painter);
    // Lifts the canvas clip, which would otherwise hide the band.
    painter.restore();
    paintBand(painter);
    // The painter is ended first because directly connected slots run inside the emit.
    painter.end();
    if (!m_painted) {
        m_painted = true;
        emit firstPainted();
    }
}

void DrawingViewWidget::paintRubberBand(QPainter& painter) {
    const std::optional<QPointF> base = m_session.promptBase();
    if (!m_session.isPrompting() || !base || !m_cursor)
        return;
    const QPointF from = m_session.view().drawingToDevice(*base);
    const QPointF to = QPointF(*m_cursor) + QPointF(0.5, 0.5);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(0, 120, 215), 1, Qt::DashLine));
    painter.setBrush(Qt::NoBrush);
    if (m_session.promptKind() == CadSession::PromptKind::Corner)
        painter.drawRect(QRectF(from, to).normalized());
    else
        painter.drawLine(from, to);
}

void DrawingViewWidget::paintBand(QPainter& painter) {
    // QRect::bottom() is the last row inside: in a window 600 high the canvas ends at row 575 and
    // the band starts at 576.
    const QRect band(0, canvasRect().bottom() + 1, width(), kStripHeight);
    painter.fillRect(band, QColor(200, 200, 200));
    paintTab(painter, QRect(2, band.top(), 70, band.height() - 2), u"Model"_s, true);
    paintTab(painter, QRect(74, band.top(), 70, band.height() - 2), u"Layout1"_s, false);
}

void DrawingViewWidget::resizeEvent(QResizeEvent*) {
    m_session.setCanvasSize(canvasRect().size());
}

void DrawingViewWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint pixel = pixelAt(event->position());
    if (event->button() == Qt::LeftButton && m_session.isPrompting()) {
        if (canvasRect().contains(pixel))
            m_session.pickPixel(pixel);
        // While a prompt waits, a left press never starts a pan, even on the band; the middle
        // button still does.
        return;
    }
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        m_panFrom = event->position();
}

void DrawingViewWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint pixel = pixelAt(event->position());
    m_cursor = canvasRect().contains(pixel) ? std::optional(pixel) : std::nullopt;
    if (m_panFrom) {
        m_session.panByPixels(event->position() - *m_panFrom);
        // Each move pans by the step since the last one, so the start point must follow.
        m_panFrom = event->position();
    } else if (m_session.isPrompting()) {
        update();
    }
    // Comes after the pan, so the point is worked out with the moved view.
    if (m_cursor)
        emit cursorMoved(m_session.view().pixelToDrawing(*m_cursor));
}

void DrawingViewWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton || event->button() == Qt::MiddleButton)
        m_panFrom.reset();
}

void DrawingViewWidget::wheelEvent(QWheelEvent* event) {
    // One wheel notch is 120: +240 zooms by 1.25 squared, 1.5625, and -120 by 0.8.
    const double notches = event->angleDelta().y() / 120.0;
    if (notches != 0 && canvasRect().contains(pixelAt(event->position())))
        m_session.zoomAbout(event->position(), std::pow(1.25, notches));
}

void DrawingViewWidget::leaveEvent(QEvent*) {
    m_cursor.reset();
    if (m_session.isPrompting())
        update();
}

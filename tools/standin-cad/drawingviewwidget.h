#pragma once

#include "drawingrenderer.h"

#include <QWidget>
#include <optional>

class CadSession;

// The strip above the drawing view and the band of layout tabs inside the
// view's window are equally high: the view's window is this much taller
// than its canvas, which is what the program takes off when it measures it.
inline constexpr int kStripHeight = 24;

// The strip above the view: the drawing's tab.
class DocumentStrip : public QWidget {
public:
    DocumentStrip(const QString& drawingName, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_name;
};

// The drawing view: the canvas shows the drawing through the session's view
// transform; below it, inside the same window, the band of layout tabs.
// Left-drag or middle-drag pans, the wheel zooms about the cursor, a left
// click answers a waiting prompt.
class DrawingViewWidget : public QWidget {
    Q_OBJECT
public:
    DrawingViewWidget(CadSession& session, QWidget* parent = nullptr);
    QRect canvasRect() const;

signals:
    void firstPainted();
    void cursorMoved(const QPointF& drawingPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void paintRubberBand(QPainter& painter);
    void paintBand(QPainter& painter);

    CadSession& m_session;
    DrawingPainter m_drawingPainter;
    std::optional<QPoint> m_cursor; // canvas pixel under the mouse
    std::optional<QPointF> m_panFrom;
    bool m_painted = false;
};

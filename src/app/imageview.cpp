/*
 * Paints two passive widgets: each setter stores its value and asks for a repaint with update(),
 * and paintEvent later draws from what was stored.
 */
#include "app/imageview.h"

#include <QPainter>

ImageView::ImageView(bool proportional, QWidget* parent)
    : QWidget(parent), m_proportional(proportional) {}

void ImageView::setImage(const QImage& image) {
    m_image = image;
    update();
}

void ImageView::paintEvent(QPaintEvent*) {
    if (m_image.isNull() || width() <= 0 || height() <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRect target = rect();
    if (m_proportional) {
        // A 200x100 image in a 100x100 widget scales to 100x50 and is drawn from (0, 25), leaving
        // equal bands above and below.
        const QSize scaled = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        target =
            QRect(QPoint((width() - scaled.width()) / 2, (height() - scaled.height()) / 2), scaled);
    }
    painter.drawImage(target, m_image);
}

ColorShape::ColorShape(QWidget* parent) : QWidget(parent), m_color(Qt::green) {}

void ColorShape::setColor(const QColor& color) {
    m_color = color;
    update();
}

void ColorShape::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(m_color);
    // Half a pixel in on each side keeps the 1-pixel outline whole; on the edge itself, half of it
    // would be clipped.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = std::min(r.width(), r.height()) / 4;
    painter.drawRoundedRect(r, radius, radius);
}

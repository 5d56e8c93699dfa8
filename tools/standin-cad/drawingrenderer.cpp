#include "drawingrenderer.h"

#include "acicolour.h"
#include "drawing.h"
#include "viewtransform.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Texts are laid out at this reference size and scaled to the view, so that
// their shape does not depend on integer font sizes.
constexpr int kReferencePixels = 100;

QFont textFont() {
    QFont font(u"Noto Sans CJK JP"_s);
    font.setFamilies({u"Noto Sans CJK JP"_s, u"IPAGothic"_s, u"Noto Sans"_s});
    font.setPixelSize(kReferencePixels);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

void paintUnderlay(QPainter& painter, const Drawing& drawing, const ViewTransform& view) {
    const QImage& image = drawing.underlay();
    if (image.isNull())
        return;
    const QRectF placed = drawing.underlayRect();
    const QPointF topLeft = view.drawingToDevice(QPointF(placed.left(), placed.bottom()));
    const double pixelsPerImagePixel = drawing.underlayScale() / view.unitsPerPixel();
    const QRectF target(
        topLeft, QSizeF(image.width() * pixelsPerImagePixel, image.height() * pixelsPerImagePixel));
    // Only the part on the canvas, so that a close zoom does not scale the whole image.
    const QRectF visible = target & QRectF(QPointF(0, 0), QSizeF(view.canvas()));
    if (visible.isEmpty())
        return;
    const QRectF source((visible.left() - target.left()) / pixelsPerImagePixel,
                        (visible.top() - target.top()) / pixelsPerImagePixel,
                        visible.width() / pixelsPerImagePixel,
                        visible.height() / pixelsPerImagePixel);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, pixelsPerImagePixel < 1.0);
    painter.drawImage(visible, image, source);
}

void paintText(QPainter& painter, const TextEntity& text, const QColor& colour,
               const QFontMetricsF& metrics, const ViewTransform& view) {
    const auto [horizontal, vertical] =
        justification::parts(text.justification).value_or(std::pair{0, 0});
    const double capHeight = metrics.capHeight() > 0 ? metrics.capHeight() : metrics.ascent() * 0.7;
    const double k = text.height / view.unitsPerPixel() / capHeight;
    const double advance = metrics.horizontalAdvance(text.text);

    double x = 0.0;
    if (horizontal == 1 || horizontal == 4)
        x = -advance / 2;
    else if (horizontal == 2)
        x = -advance;
    // Painter y grows downwards: the baseline lies below the anchor by the
    // part of the letters that must stand above it.
    double baseline = 0.0;
    if (vertical == 1)
        baseline = -metrics.descent();
    else if (vertical == 2 || horizontal == 4)
        baseline = capHeight / 2;
    else if (vertical == 3)
        baseline = capHeight;

    painter.save();
    painter.translate(view.drawingToDevice(text.anchor()));
    painter.rotate(-text.rotation * 180.0 / M_PI);
    painter.scale(k * text.widthFactor, k);
    painter.setPen(colour);
    painter.drawText(QPointF(x, baseline), text.text);
    painter.restore();
}

// White paper and the underlay.
void paintPaper(QPainter& painter, const Drawing& drawing, const ViewTransform& view) {
    painter.fillRect(QRect(QPoint(0, 0), view.canvas()), Qt::white);
    paintUnderlay(painter, drawing, view);
}

// The texts from `first` up to `end`, in the drawing's order.
void paintTexts(QPainter& painter, const Drawing& drawing, const ViewTransform& view,
                qsizetype first, qsizetype end) {
    if (first >= end)
        return;
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    painter.setFont(font);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (qsizetype i = first; i < end; ++i) {
        const TextEntity& text = drawing.texts()[i];
        const std::optional<int> layer = drawing.findLayer(text.layer);
        const QColor colour = aciColour(layer ? drawing.layers()[*layer].colour : 7);
        paintText(painter, text, colour, metrics, view);
    }
}

} // namespace

void paintDrawing(QPainter& painter, const Drawing& drawing, const ViewTransform& view) {
    paintPaper(painter, drawing, view);
    paintTexts(painter, drawing, view, 0, drawing.texts().size());
}

void DrawingPainter::paint(QPainter& painter, const Drawing& drawing, const ViewTransform& view) {
    const qsizetype count = drawing.texts().size();
    const qsizetype settled = std::max<qsizetype>(0, count - 1);
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatio() : 1.0;
    // Exact comparisons: QPointF's own is fuzzy, and a view moved by a
    // little still moves every text.
    const bool sameView = m_canvas == view.canvas() && m_centre.x() == view.centre().x() &&
                          m_centre.y() == view.centre().y() &&
                          m_unitsPerPixel == view.unitsPerPixel() &&
                          m_picture.devicePixelRatio() == ratio;
    if (m_picture.isNull() || !sameView || m_drawing != &drawing ||
        m_revision != drawing.settledRevision() || m_texts > settled) {
        // At the painter's device pixels, so that the copy is one to one.
        m_picture = QImage((QSizeF(view.canvas()) * ratio).toSize(), QImage::Format_RGB32);
        m_picture.setDevicePixelRatio(ratio);
        QPainter picture(&m_picture);
        paintPaper(picture, drawing, view);
        m_texts = 0;
        m_drawing = &drawing;
        m_revision = drawing.settledRevision();
        m_canvas = view.canvas();
        m_centre = view.centre();
        m_unitsPerPixel = view.unitsPerPixel();
    }
    if (m_texts < settled) {
        QPainter picture(&m_picture);
        paintTexts(picture, drawing, view, m_texts, settled);
        m_texts = int(settled);
    }
    painter.drawImage(QPointF(0, 0), m_picture);
    paintTexts(painter, drawing, view, m_texts, count);
}

#include "editing/rowpreview.h"

#include "platform/numbertext.h"

#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 20;
// Corner fields come from a file; a crop beyond this size means they are nonsense.
constexpr qint64 kLargestCropSide = 1 << 15;

struct Bounds {
    int minX, minY, maxX, maxY;
};

// The corners' box, started from the image's far corner and the origin, so
// that corners all on one side of the image still give a box that touches it.
Bounds boundsOf(const PixelCorners& c, const QSize& image) {
    Bounds b{image.width(), image.height(), 0, 0};
    for (int i = 0; i < 8; i += 2) {
        b.minX = std::min(b.minX, c[size_t(i)]);
        b.maxX = std::max(b.maxX, c[size_t(i)]);
        b.minY = std::min(b.minY, c[size_t(i + 1)]);
        b.maxY = std::max(b.maxY, c[size_t(i + 1)]);
    }
    return b;
}

} // namespace

std::optional<PixelCorners> readPixelCorners(const QString& cell) {
    const QStringList fields = cell.split(u',');
    if (fields.size() != 8)
        return std::nullopt;
    PixelCorners corners{};
    for (size_t i = 0; i < 8; ++i)
        corners[i] = numbertext::parseInteger(fields[qsizetype(i)]).value_or(-1);
    return corners;
}

QImage makeRowPreview(const QImage& source, const PixelCorners& c, const QColor& frameColour) {
    const Bounds b = boundsOf(c, source.size());
    const qint64 width = qint64(b.maxX) - b.minX + 2 * kMargin;
    const qint64 height = qint64(b.maxY) - b.minY + 2 * kMargin;
    if (width > kLargestCropSide || height > kLargestCropSide)
        return {};

    QImage crop(int(width), int(height), QImage::Format_RGB888);
    if (crop.isNull())
        return {};
    crop.fill(Qt::white);
    // The crop's pixel (0, 0) is the image's (left, top).
    const int left = b.minX - kMargin;
    const int top = b.minY - kMargin;
    const QRect imageInCrop = QRect(QPoint(0, 0), source.size()).translated(-left, -top);

    QPainter painter(&crop);
    painter.drawImage(imageInCrop.topLeft(), source);
    // Drawn on the image, the frame and the marker end at its edges.
    painter.setClipRect(imageInCrop);
    painter.translate(-left, -top);
    painter.setPen(QPen(frameColour, 0));
    const QPoint p[4] = {{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]}};
    painter.drawPolygon(p, 4);
    const int cx = int((double(c[0]) + c[6]) / 2);
    const int cy = int((double(c[1]) + c[7]) / 2);
    painter.fillRect(QRect(cx - 1, cy - 1, 3, 3), QColor(255, 0, 0));
    painter.fillRect(QRect(cx, cy, 1, 1), frameColour);
    painter.end();
    return crop;
}

QImage loadRowPreview(const QString& path, const PixelCorners& corners, const QColor& frameColour) {
    QImageReader reader(path);
    const QImage source = reader.read();
    if (source.isNull())
        throw std::runtime_error(
            u"%1 を読み込めません (%2)"_s.arg(path, reader.errorString()).toStdString());
    return makeRowPreview(source, corners, frameColour);
}

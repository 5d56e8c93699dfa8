/*
 * Compares an image LETRAVO made with the capture it came from, pixel by pixel, using the boxes
 * read from result.txt. Both checks first make sure that the images can be read and have the same
 * size, since the loops use one pair of coordinates for both. They then measure each pixel's
 * middle against the boxes' edges or strokes and leave a narrow band unjudged, where rounding may
 * go either way. The first mismatch found is returned as a message, with boxes counted from 1.
 */
#include "erasedimages.h"

#include <QFile>
#include <QLineF>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// Projects p onto the line and clamps the foot to the segment: from (0, 0) to (10, 0), the point
// (13, 4) gives t = 1.3, clamped to 1, and the distance 5 to the end. Where a and b coincide, t is
// 0 and the distance is to a.
double distanceToSegment(const QPointF& a, const QPointF& b, const QPointF& p) {
    const QPointF ab = b - a;
    const double length2 = QPointF::dotProduct(ab, ab);
    const double t =
        length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / length2, 0.0, 1.0) : 0.0;
    return QLineF(p, a + t * ab).length();
}

// The modulo closes the ring, joining the last corner to the first. The distance is positive
// inside and outside alike, so callers ask containsPoint() for the side.
double distanceToEdges(const QPolygonF& box, const QPointF& p) {
    double nearest = qInf();
    for (qsizetype k = 0; k < box.size(); ++k)
        nearest = std::min(nearest, distanceToSegment(box[k], box[(k + 1) % box.size()], p));
    return nearest;
}

// Needs at least four corners, which resultBoxes() ensures. For (0, 0), (10, 0), (10, 4), (0, 4)
// the stroke runs from (0, 2) to (10, 2).
QLineF strokeOf(const QPolygonF& box) {
    return {(box[0] + box[3]) / 2, (box[1] + box[2]) / 2};
}

QString sizeMismatch(const QImage& source, const QImage& made) {
    if (source.isNull() || made.isNull())
        return u"an image cannot be read"_s;
    if (made.size() != source.size())
        return u"the image is %1 x %2, the capture %3 x %4"_s.arg(made.width())
            .arg(made.height())
            .arg(source.width())
            .arg(source.height());
    return {};
}

} // namespace

namespace e2e {

QList<QPolygonF> resultBoxes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    static const QRegularExpression corner(uR"(\(\s*(-?\d+)\s*,\s*(-?\d+)\s*\))"_s);
    QList<QPolygonF> boxes;
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QPolygonF box;
        for (const QRegularExpressionMatch& m : corner.globalMatch(line))
            box << QPointF(m.captured(1).toInt(), m.captured(2).toInt());
        // One bad line voids the whole result rather than shifting the numbers of the boxes after
        // it.
        if (box.size() < 4)
            return {};
        boxes.append(box.mid(box.size() - 4));
    }
    return boxes;
}

QString fillMismatch(const QImage& source, const QImage& made, const QList<QPolygonF>& boxes,
                     QRgb fill) {
    if (QString wrong = sizeMismatch(source, made); !wrong.isEmpty())
        return wrong;
    QList<int> changed(boxes.size(), 0); // inside and not `fill` in the capture
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QPointF middle(x + 0.5, y + 0.5);
            bool nearAnyBox = false;
            for (qsizetype b = 0; b < boxes.size(); ++b) {
                const bool within = boxes[b].containsPoint(middle, Qt::WindingFill);
                const double distance = distanceToEdges(boxes[b], middle);
                // For a box from 10 to 20, pixel 11 (middle 11.5) must be filled and pixel 7
                // (middle 7.5) unchanged; pixels 8 to 10 may be either. The loop goes on through
                // all boxes, as boxes may overlap.
                nearAnyBox = nearAnyBox || within || distance < 2;
                if (!within || distance < 1)
                    continue;
                // pixel() includes the alpha, so for an opaque image `fill` needs alpha 255, as
                // qRgb() gives it.
                if (source.pixel(x, y) != fill)
                    ++changed[b];
                if (made.pixel(x, y) != fill)
                    return u"pixel %1, %2 in box %3 is not filled"_s.arg(x).arg(y).arg(b + 1);
            }
            if (!nearAnyBox && made.pixel(x, y) != source.pixel(x, y))
                return u"pixel %1, %2 outside every box changed"_s.arg(x).arg(y);
        }
    }
    // A box too thin to have a pixel middle at least 1 from its edges fails here too, for instance
    // one 2 pixels high.
    for (qsizetype b = 0; b < boxes.size(); ++b)
        if (changed[b] == 0)
            return u"box %1 covers no pixel the fill would change"_s.arg(b + 1);
    return {};
}

QString strokeMismatch(const QImage& source, const QImage& made, const QList<QPolygonF>& boxes,
                       QRgb stroke) {
    if (QString wrong = sizeMismatch(source, made); !wrong.isEmpty())
        return wrong;
    const QRect image = source.rect();
    for (qsizetype b = 0; b < boxes.size(); ++b) {
        const QLineF line = strokeOf(boxes[b]);
        // The stroke's ends are truncated to whole pixels: its middle part
        // is certain.
        for (double t = 0.1; t <= 0.9; t += 0.05) {
            // Rounded to the nearest pixel; samples outside the image are skipped, as a box may
            // reach over its border.
            const QPoint p = line.pointAt(t).toPoint();
            if (image.contains(p) && made.pixel(p) != stroke)
                return u"pixel %1, %2 on the stroke of box %3 is not the frame colour"_s.arg(p.x())
                    .arg(p.y())
                    .arg(b + 1);
        }
    }
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < source.width(); ++x) {
            const QPointF middle(x + 0.5, y + 0.5);
            const bool nearAnyStroke =
                std::any_of(boxes.cbegin(), boxes.cend(), [&](const QPolygonF& box) {
                    const QLineF line = strokeOf(box);
                    // For a level stroke at y = 20, rows 17 to 22 may differ; rows 16 and 23 have
                    // their middles exactly 3.5 away and must be as captured.
                    return distanceToSegment(line.p1(), line.p2(), middle) < 3.5;
                });
            if (!nearAnyStroke && made.pixel(x, y) != source.pixel(x, y))
                return u"pixel %1, %2 away from every stroke changed"_s.arg(x).arg(y);
        }
    }
    return {};
}

} // namespace e2e

/*
 * Paints the test drawing in layers, each over the one before: scanned underlay, grid lines, rooms
 * with their hatching, then the labels. The underlay's grain is written straight into the image's
 * memory, the rest goes through one QPainter. Positions are constants or come from a generator
 * with a fixed seed, so the order in which random numbers are drawn is part of the result.
 */
#include "cadcapture.h"

#include <QFont>
#include <QPainter>
#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace bench {

const std::array<QString, 10>& cadLabelTexts() {
    static const std::array<QString, 10> texts = {
        QStringLiteral("居間・食堂"), QStringLiteral("W1800"),
        QStringLiteral("寝室"),       QStringLiteral("GL+450"),
        QStringLiteral("洋室 6.0帖"), QStringLiteral("X1"),
        QStringLiteral("押入"),       QStringLiteral("2,730"),
        QStringLiteral("廊下"),       QStringLiteral("鉄筋コンクリート造"),
    };
    return texts;
}

QImage cadCapture(const std::vector<CaptureLabel>& labels, CaptureDetail detail) {
    QImage image(captureWidth, captureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QRandomGenerator rng(2024);

    // Grain on grey paper: noise a PNG cannot squeeze, as in a real scan.
    const QRect underlay(2500, 1250, 1150, 760);
    for (int y = underlay.top(); y <= underlay.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = underlay.left(); x <= underlay.right(); ++x) {
            // Stays between 168 and 231 (180, plus 0 to 39, plus or minus 12 at most), so it fits
            // a colour byte without clamping.
            const int shade = 180 + int(rng.bounded(40)) + int(12 * std::sin(x * 0.05 + y * 0.03));
            line[x] = qRgb(shade, shade, shade);
        }
    }

    QPainter p(&image);
    // Drawn after the grain, so switching the strokes on takes later random numbers and leaves the
    // grain as it was.
    if (detail.underlayStrokes) {
        p.setPen(QPen(QColor(90, 90, 90), 0));
        for (int i = 0; i < 60; ++i) {
            const int x = underlay.left() + int(rng.bounded(underlay.width()));
            const int y = underlay.top() + int(rng.bounded(underlay.height()));
            p.drawLine(x, y, std::min(underlay.right(), x + int(rng.bounded(300))), y);
        }
    }

    p.setPen(QPen(QColor(200, 0, 0), 0, Qt::DashDotLine));
    for (int x = 150; x < captureWidth; x += 480)
        p.drawLine(x, 0, x, captureHeight - 1);
    for (int y = 120; y < captureHeight; y += 400)
        p.drawLine(0, y, captureWidth - 1, y);

    p.setPen(QPen(Qt::black, 0));
    for (int gy = 0; gy < 5; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
            // Rooms fill the cells of the grid lines above, 480 by 400. The last column starts at
            // 3510 and runs past the image's right edge, where it is cut off.
            const QRect room(150 + gx * 480, 120 + gy * 400, 480, 400);
            // Leaves out the rooms the scan touches: columns 4 to 7 of rows 2 to 4, 12 of the 40.
            if (room.intersects(underlay))
                continue;
            p.drawRect(room.adjusted(3, 3, -3, -3));
            p.drawRect(room.adjusted(-3, -3, 3, 3));
            if ((gx + gy) % 3 == 0) {
                const QRect hatch = room.adjusted(20, 220, -260, -20);
                p.save();
                p.setClipRect(hatch);
                if (detail.hatchOutlines)
                    p.drawRect(hatch);
                // The hatch is 200 by 160, so d runs from -160 up to 199: the strokes that start
                // left of the area fill its upper left corner, and the clip trims what sticks out.
                for (int d = -hatch.height(); d < hatch.width(); d += 9)
                    p.drawLine(hatch.left() + d, hatch.bottom(), hatch.left() + d + hatch.height(),
                               hatch.top());
                p.restore();
            }
            if (detail.dimensionLines) {
                const int dy = room.bottom() - 30;
                p.drawLine(room.left() + 10, dy, room.right() - 10, dy);
                p.drawLine(room.left() + 10, dy - 6, room.left() + 10, dy + 6);
                p.drawLine(room.right() - 10, dy - 6, room.right() - 10, dy + 6);
            }
        }
    }

    p.setRenderHint(QPainter::TextAntialiasing);
    for (const CaptureLabel& label : labels) {
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(label.pixels);
        p.setFont(font);
        p.save();
        p.translate(label.at);
        // QPainter turns clockwise for positive angles, hence the minus. The translation comes
        // first so that the text turns about its baseline's start.
        p.rotate(-label.degrees);
        p.drawText(QPointF(0, 0), label.text);
        p.restore();
    }
    p.end();
    return image;
}

} // namespace bench

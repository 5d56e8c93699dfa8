// Times the row display's preview as the user steps through the grid: the
// capture source.png (3840 x 2160, as saveCapture writes it) decoded afresh,
// the frame and the base-point marker drawn, the crop cut and shown in the
// preview control at the window's size. Rows at the top, the middle and the
// bottom of the capture, since a PNG can only be read from its start.
// Prints the best and the median of several runs; not a test.

#include "app/imageview.h"
#include "cad/captureimage.h"
#include "editing/rowpreview.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 9;
constexpr int captureWidth = 3840, captureHeight = 2160;

struct Label {
    QString text;
    QPoint at; // the baseline's start
    bool upright;
};

// A CAD drawing as the screen shows it: white ground, thin black lines
// (walls, grid, dimension lines), hatched areas, a grey scanned underlay and
// many short Japanese labels, drawn without antialiasing as a CAD draws its
// lines; the labels are antialiased like the screen's text.
QImage cadCapture(const std::vector<Label>& labels) {
    QImage image(captureWidth, captureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QRandomGenerator rng(2024);

    // The scanned underlay: grey paper with grain and faint strokes, which
    // compresses poorly, as such rasters do.
    const QRect underlay(2500, 1250, 1150, 760);
    for (int y = underlay.top(); y <= underlay.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = underlay.left(); x <= underlay.right(); ++x) {
            const int shade = 180 + int(rng.bounded(40)) + int(12 * std::sin(x * 0.05 + y * 0.03));
            line[x] = qRgb(shade, shade, shade);
        }
    }

    QPainter p(&image);
    p.setPen(QPen(QColor(90, 90, 90), 0));
    for (int i = 0; i < 60; ++i) {
        const int x = underlay.left() + int(rng.bounded(underlay.width()));
        const int y = underlay.top() + int(rng.bounded(underlay.height()));
        p.drawLine(x, y, std::min(underlay.right(), x + int(rng.bounded(300))), y);
    }

    // The grid lines, dash-dotted.
    QPen grid(QColor(200, 0, 0), 0, Qt::DashDotLine);
    p.setPen(grid);
    for (int x = 150; x < captureWidth; x += 480)
        p.drawLine(x, 0, x, captureHeight - 1);
    for (int y = 120; y < captureHeight; y += 400)
        p.drawLine(0, y, captureWidth - 1, y);

    // Rooms: double wall lines, some rooms hatched at 45 degrees.
    p.setPen(QPen(Qt::black, 0));
    for (int gy = 0; gy < 5; ++gy) {
        for (int gx = 0; gx < 8; ++gx) {
            const QRect room(150 + gx * 480, 120 + gy * 400, 480, 400);
            if (room.intersects(underlay))
                continue;
            p.drawRect(room.adjusted(3, 3, -3, -3));
            p.drawRect(room.adjusted(-3, -3, 3, 3));
            if ((gx + gy) % 3 == 0) {
                const QRect hatch = room.adjusted(20, 220, -260, -20);
                p.save();
                p.setClipRect(hatch);
                p.drawRect(hatch);
                for (int d = -hatch.height(); d < hatch.width(); d += 9)
                    p.drawLine(hatch.left() + d, hatch.bottom(), hatch.left() + d + hatch.height(),
                               hatch.top());
                p.restore();
            }
            // A dimension line under the room.
            const int dy = room.bottom() - 30;
            p.drawLine(room.left() + 10, dy, room.right() - 10, dy);
            p.drawLine(room.left() + 10, dy - 6, room.left() + 10, dy + 6);
            p.drawLine(room.right() - 10, dy - 6, room.right() - 10, dy + 6);
        }
    }

    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(16);
    p.setFont(font);
    for (const Label& label : labels) {
        p.save();
        p.translate(label.at);
        if (label.upright)
            p.rotate(-90);
        p.drawText(0, 0, label.text);
        p.restore();
    }
    p.end();
    return image;
}

std::vector<Label> labelsFor() {
    static const QString texts[] = {
        QStringLiteral("居間・食堂"), QStringLiteral("W1800"),
        QStringLiteral("寝室"),       QStringLiteral("GL+450"),
        QStringLiteral("洋室 6.0帖"), QStringLiteral("X1"),
        QStringLiteral("押入"),       QStringLiteral("2,730"),
        QStringLiteral("廊下"),       QStringLiteral("鉄筋コンクリート造"),
    };
    QRandomGenerator rng(7);
    std::vector<Label> labels;
    for (int i = 0; i < 900; ++i)
        labels.push_back({texts[i % 10],
                          QPoint(20 + int(rng.bounded(captureWidth - 200)),
                                 30 + int(rng.bounded(captureHeight - 40))),
                          i % 7 == 0});
    return labels;
}

struct Figures {
    double best, median;
};

template <typename Work> Figures measure(Work work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

void print(const char* what, Figures f, double targetMs) {
    if (targetMs > 0)
        std::printf("%-44s best %8.2f ms   median %8.2f ms   (target < %.0f ms)\n", what, f.best,
                    f.median, targetMs);
    else
        std::printf("%-44s best %8.2f ms   median %8.2f ms\n", what, f.best, f.median);
}

// The four corners, in reading order, of a level text of `w` x `h` pixels
// whose box starts at (x, y).
PixelCorners levelBox(int x, int y, int w, int h) {
    return {x, y, x + w, y, x + w, y + h, x, y + h};
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A phase name as argument runs that phase alone (for a profiler).
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto wanted = [&only](const char* phase) { return only.isEmpty() || only == phase; };
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("source.png"));

    const std::vector<Label> labels = labelsFor();
    const QImage capture = cadCapture(labels);
    if (wanted("save")) {
        print("saveCapture: 3840 x 2160", measure([&] {
                  if (!saveCapture(capture, path))
                      std::fprintf(stderr, "saveCapture failed\n");
              }),
              0);
    } else if (!saveCapture(capture, path)) {
        std::fprintf(stderr, "saveCapture failed\n");
        return 1;
    }
    std::printf("source.png: %lld bytes\n", QFileInfo(path).size());

    // The preview control at the window's size.
    ImageView view(true);
    view.resize(594, 150);
    QImage shown(view.size(), QImage::Format_RGB32);
    const QColor frameColour(0, 255, 0);

    struct Case {
        const char* name;
        PixelCorners corners;
    };
    const Case cases[] = {
        {"row at the top (y 30)", levelBox(1200, 30, 160, 18)},
        {"row in the middle (y 1070)", levelBox(1900, 1070, 160, 18)},
        {"row at the bottom (y 2125)", levelBox(2400, 2125, 160, 18)},
        {"upright row at the bottom right edge", {3820, 2159, 3820, 2000, 3836, 2000, 3836, 2159}},
    };
    if (wanted("decode"))
        print("QImageReader alone, whole image", measure([&] {
                  QImageReader reader(path);
                  if (reader.read().isNull())
                      std::fprintf(stderr, "decode failed\n");
              }),
              0);
    for (const Case& c : cases) {
        if (!wanted("rows"))
            continue;
        print(c.name, measure([&] {
                  view.setImage(loadRowPreview(path, c.corners, frameColour));
                  view.render(&shown);
              }),
              50);
    }
    return 0;
}

// Times the erased-text image command in fill mode on a 3840 x 2160 capture
// of a CAD screen with 300 texts, level and turned: the whole command
// (source.png decoded, every box filled, the image scaled down to 2048
// pixels, resultBK.png encoded and written; opener and progress do nothing),
// then each of its steps alone, so that the figures say where the time goes.
// Prints the best and the median of several runs; not a test.
//
//   build/bench/letravo-erasedimage-bench [PHASE]
//
// A phase name (command, decode, fill, scale, encode, write) runs that one alone,
// for a profiler.

#include "cad/captureimage.h"
#include "editing/erasedimage.h"
#include "ocr/resultline.h"
#include "ocr/textlines.h"
#include "platform/wholefile.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

constexpr int runs = 9;
constexpr int captureWidth = 3840, captureHeight = 2160;
constexpr int textCount = 300;

struct Label {
    QString text;
    QPointF at;     // the baseline's start
    double degrees; // turned anticlockwise on the screen
    int pixels;     // font size
};

std::vector<Label> labelsFor() {
    static const QString texts[] = {
        QStringLiteral("居間・食堂"), QStringLiteral("W1800"),
        QStringLiteral("寝室"),       QStringLiteral("GL+450"),
        QStringLiteral("洋室 6.0帖"), QStringLiteral("X1"),
        QStringLiteral("押入"),       QStringLiteral("2,730"),
        QStringLiteral("廊下"),       QStringLiteral("鉄筋コンクリート造"),
    };
    // Most texts are level; a CAD drawing also has upright ones (dimensions
    // along vertical lines) and some at odd angles.
    static const double angles[] = {0, 0, 0, 0, 0, 0, 90, 0, 30, 0, 270, -15};
    QRandomGenerator rng(11);
    std::vector<Label> labels;
    for (int i = 0; i < textCount; ++i)
        labels.push_back(
            {texts[i % 10],
             QPointF(200 + rng.bounded(captureWidth - 400), 200 + rng.bounded(captureHeight - 400)),
             angles[i % 12], 14 + int(rng.bounded(20))});
    return labels;
}

// A CAD drawing as the screen shows it: white ground, thin lines of walls,
// grid and dimensions drawn without antialiasing, hatched rooms, a grey
// scanned underlay that compresses poorly, and the labels, antialiased.
QImage cadCapture(const std::vector<Label>& labels) {
    QImage image(captureWidth, captureHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QRandomGenerator rng(2024);
    const QRect underlay(2500, 1250, 1150, 760);
    for (int y = underlay.top(); y <= underlay.bottom(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = underlay.left(); x <= underlay.right(); ++x) {
            const int shade = 180 + int(rng.bounded(40)) + int(12 * std::sin(x * 0.05 + y * 0.03));
            line[x] = qRgb(shade, shade, shade);
        }
    }
    QPainter p(&image);
    p.setPen(QPen(QColor(200, 0, 0), 0, Qt::DashDotLine));
    for (int x = 150; x < captureWidth; x += 480)
        p.drawLine(x, 0, x, captureHeight - 1);
    for (int y = 120; y < captureHeight; y += 400)
        p.drawLine(0, y, captureWidth - 1, y);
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
                for (int d = -hatch.height(); d < hatch.width(); d += 9)
                    p.drawLine(hatch.left() + d, hatch.bottom(), hatch.left() + d + hatch.height(),
                               hatch.top());
                p.restore();
            }
        }
    }
    p.setRenderHint(QPainter::TextAntialiasing);
    for (const Label& label : labels) {
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(label.pixels);
        p.setFont(font);
        p.save();
        p.translate(label.at);
        p.rotate(-label.degrees);
        p.drawText(QPointF(0, 0), label.text);
        p.restore();
    }
    p.end();
    return image;
}

// result.txt as the OCR tool writes it: the corners of each label's box,
// top-left, top-right, bottom-right, bottom-left in its reading direction.
QByteArray resultText(const std::vector<Label>& labels) {
    QByteArray out;
    int n = 0;
    for (const Label& label : labels) {
        QFont font(QStringLiteral("IPAGothic"));
        font.setPixelSize(label.pixels);
        const QFontMetricsF m(font);
        const double w = m.horizontalAdvance(label.text);
        QTransform t;
        t.translate(label.at.x(), label.at.y());
        t.rotate(-label.degrees);
        const QPointF corners[4] = {t.map(QPointF(0, -m.ascent())), t.map(QPointF(w, -m.ascent())),
                                    t.map(QPointF(w, m.descent())), t.map(QPointF(0, m.descent()))};
        QString line = QStringLiteral("%1: %2").arg(++n).arg(label.text);
        for (const QPointF& c : corners)
            line += QStringLiteral(", (%1, %2)").arg(qRound(c.x())).arg(qRound(c.y()));
        out += line.toUtf8() + "\r\n";
    }
    return out;
}

struct Figures {
    double best, median;
};

template <typename Setup, typename Work> Figures measure(Setup setup, Work work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        setup();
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
        std::printf("%-40s best %8.2f ms   median %8.2f ms   (target < %.0f ms)\n", what, f.best,
                    f.median, targetMs);
    else
        std::printf("%-40s best %8.2f ms   median %8.2f ms\n", what, f.best, f.median);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString only = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    const auto wanted = [&only](const char* phase) { return only.isEmpty() || only == phase; };

    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const std::vector<Label> labels = labelsFor();
    if (!saveCapture(cadCapture(labels), folder + QStringLiteral("source.png"))) {
        std::fprintf(stderr, "saveCapture failed\n");
        return 1;
    }
    QFile result(folder + QStringLiteral("result.txt"));
    if (!result.open(QIODevice::WriteOnly) || result.write(resultText(labels)) < 0) {
        std::fprintf(stderr, "result.txt could not be written\n");
        return 1;
    }
    result.close();
    std::printf("source.png: %lld bytes, %d texts\n",
                QFileInfo(folder + QStringLiteral("source.png")).size(), textCount);

    const ErasedImageDesk desk{
        [](const QString&) {},
        [](const QString& m) { std::fprintf(stderr, "%s\n", qPrintable(m)); },
        [](const QString&) { return true; }};
    const auto none = [] {};
    if (wanted("command")) {
        print(
            "whole command, BK",
            measure(none,
                    [&] { makeErasedImage(folder, Qt::black, false, QStringLiteral("BK"), desk); }),
            150);
        std::printf("resultBK.png: %lld bytes\n",
                    QFileInfo(folder + QStringLiteral("resultBK.png")).size());
    }

    // The steps one by one, on the same data.
    const QString sourcePath = folder + QStringLiteral("source.png");
    QImage decoded;
    if (wanted("decode"))
        print(
            "decode source.png (QImageReader, RGB888)",
            measure(none,
                    [&] {
                        decoded =
                            QImageReader(sourcePath).read().convertToFormat(QImage::Format_RGB888);
                    }),
            0);
    if (decoded.isNull())
        decoded = QImageReader(sourcePath).read().convertToFormat(QImage::Format_RGB888);

    std::vector<TextBox> boxes;
    for (const QString& line : loadTextLines(folder + QStringLiteral("result.txt"))) {
        const std::optional<LineCorners> corners = lineCorners(line);
        boxes.push_back(corners ? TextBox(corners->whole) : std::nullopt);
    }
    QImage filled;
    if (wanted("fill"))
        print("fill 300 boxes",
              measure([&] { filled = decoded.copy(); },
                      [&] { eraseTexts(filled, boxes, Qt::black, EraseMode::Fill); }),
              0);
    if (filled.isNull()) {
        filled = decoded.copy();
        eraseTexts(filled, boxes, Qt::black, EraseMode::Fill);
    }

    QImage scaled;
    if (wanted("scale"))
        print("scale to 2048 x 1152", measure(none, [&] { scaled = limitFillImageSize(filled); }),
              0);
    if (scaled.isNull())
        scaled = limitFillImageSize(filled);

    if (wanted("encode"))
        print("encode and write resultBK.png",
              measure(none,
                      [&] {
                          if (!saveCapture(scaled, folder + QStringLiteral("encoded.png")))
                              std::fprintf(stderr, "saveCapture failed\n");
                      }),
              0);
    // The file's share of that: the same bytes written whole, which waits
    // for the disk.
    if (wanted("write")) {
        QFile encoded(folder + QStringLiteral("encoded.png"));
        const QByteArray bytes =
            encoded.open(QIODevice::ReadOnly) ? encoded.readAll() : QByteArray();
        print("  of which writing the file alone",
              measure(none,
                      [&] {
                          if (!writeWholeFile(folder + QStringLiteral("written.png"), bytes))
                              std::fprintf(stderr, "writeWholeFile failed\n");
                      }),
              0);
    }
    return 0;
}

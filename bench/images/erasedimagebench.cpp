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

#include "base/wholefile.h"
#include "benchtiming.h"
#include "cad/captureimage.h"
#include "cadcapture.h"
#include "editing/erasedimage.h"
#include "ocrformat/resultline.h"
#include "ocrformat/textlines.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTransform>
#include <cstdio>
#include <vector>

using namespace bench;

namespace {

constexpr int runs = 9;
constexpr int textCount = 300;

std::vector<CaptureLabel> labelsFor() {
    const auto& texts = cadLabelTexts();
    // Most texts are level; a CAD drawing also has upright ones (dimensions
    // along vertical lines) and some at odd angles.
    static const double angles[] = {0, 0, 0, 0, 0, 0, 90, 0, 30, 0, 270, -15};
    QRandomGenerator rng(11);
    std::vector<CaptureLabel> labels;
    for (int i = 0; i < textCount; ++i)
        labels.push_back(
            {texts[i % 10],
             QPointF(200 + rng.bounded(captureWidth - 400), 200 + rng.bounded(captureHeight - 400)),
             angles[i % 12], 14 + int(rng.bounded(20))});
    return labels;
}

// result.txt as the OCR tool writes it: the corners of each label's box,
// top-left, top-right, bottom-right, bottom-left in its reading direction.
QByteArray resultText(const std::vector<CaptureLabel>& labels) {
    QByteArray out;
    int n = 0;
    for (const CaptureLabel& label : labels) {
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

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QGuiApplication app(argc, argv);

    QTemporaryDir dir;
    const QString folder = dir.path() + u'/';
    const std::vector<CaptureLabel> labels = labelsFor();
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
    if (wanted("command")) {
        print(
            "whole command, BK",
            measure(runs,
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
            measure(runs,
                    [&] {
                        decoded =
                            QImageReader(sourcePath).read().convertToFormat(QImage::Format_RGB888);
                    }),
            0);
    if (decoded.isNull())
        decoded = QImageReader(sourcePath).read().convertToFormat(QImage::Format_RGB888);

    std::vector<std::optional<PixelCorners>> boxes;
    for (const QString& line : loadTextLines(folder + QStringLiteral("result.txt"))) {
        const std::optional<LineCorners> corners = lineCorners(line);
        boxes.push_back(corners ? std::optional(corners->whole) : std::nullopt);
    }
    QImage filled;
    if (wanted("fill"))
        print("fill 300 boxes",
              measure(
                  runs, [&] { filled = decoded.copy(); },
                  [&] { eraseTexts(filled, boxes, Qt::black, EraseMode::Fill); }),
              0);
    if (filled.isNull()) {
        filled = decoded.copy();
        eraseTexts(filled, boxes, Qt::black, EraseMode::Fill);
    }

    QImage scaled;
    if (wanted("scale"))
        print("scale to 2048 x 1152", measure(runs, [&] { scaled = limitFillImageSize(filled); }),
              0);
    if (scaled.isNull())
        scaled = limitFillImageSize(filled);

    if (wanted("encode"))
        print("encode and write resultBK.png",
              measure(runs,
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
              measure(runs,
                      [&] {
                          if (!writeWholeFile(folder + QStringLiteral("written.png"), bytes))
                              std::fprintf(stderr, "writeWholeFile failed\n");
                      }),
              0);
    }
    return 0;
}

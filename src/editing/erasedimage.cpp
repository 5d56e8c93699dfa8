/*
 * Covers recognised texts in the source image with strokes or filled boxes, then saves and opens
 * the outcome. The image is decoded to three bytes per pixel, the corners are read from the result
 * lines, and each box is drawn by QPainter or by a scanline fill that writes the bytes directly.
 * Filled images are scaled down only after drawing. Decoding and saving failures leave as
 * exceptions, while missing files are reported through the desk's callbacks.
 */
#include "editing/erasedimage.h"

#include "cad/captureimage.h"
#include "ocrformat/ocrfiles.h"
#include "ocrformat/resultline.h"
#include "ocrformat/textlines.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr int kLargestFillImageSide = 2048;
constexpr int kStrokeWidth = 3;

// A point where an edge meets a row's middle line: winding is 1 for an edge running down the
// image, -1 for one running up.
struct Crossing {
    double x;
    int winding;
};

// Every pixel of the image whose middle the quadrilateral holds, row by row:
// where the edges cross the row's middle line, the winding number changes,
// and the runs where it is not zero are inside.
void fillQuadrilateral(QImage& image, const std::array<int, 8>& c, const QColor& colour) {
    // Rows are clipped to the image here, so a box wholly above or below it leaves the loop empty.
    const int top = std::max(0, std::min({c[1], c[3], c[5], c[7]}));
    const int bottom = std::min(image.height() - 1, std::max({c[1], c[3], c[5], c[7]}));
    const uchar rgb[3] = {uchar(colour.red()), uchar(colour.green()), uchar(colour.blue())};
    std::vector<Crossing> crossings;
    for (int y = top; y <= bottom; ++y) {
        const double middle = y + 0.5;
        crossings.clear();
        for (int k = 0; k < 4; ++k) {
            const double ax = c[size_t(2 * k)], ay = c[size_t(2 * k + 1)];
            const double bx = c[size_t((2 * k + 2) % 8)], by = c[size_t((2 * k + 3) % 8)];
            // Corners are whole numbers and the middle line lies at a half, so no corner falls on
            // it. A level edge passes neither test, which keeps by - ay from being zero.
            if (ay <= middle && middle < by)
                crossings.push_back({ax + (middle - ay) / (by - ay) * (bx - ax), 1});
            else if (by <= middle && middle < ay)
                crossings.push_back({ax + (middle - ay) / (by - ay) * (bx - ax), -1});
        }
        std::sort(crossings.begin(), crossings.end(),
                  [](const Crossing& a, const Crossing& b) { return a.x < b.x; });
        uchar* line = image.scanLine(y);
        int winding = 0;
        // The outline is closed, so the winding is back to zero after the last crossing and no run
        // starts there.
        for (size_t i = 0; i + 1 < crossings.size(); ++i) {
            winding += crossings[i].winding;
            if (winding == 0)
                continue;
            // Pixels whose middle x + 0.5 lies in [from, to).
            const double width = image.width();
            // Crossings at 10 and 30 give columns 10 to 29. The half-open run keeps boxes that
            // share an edge from both claiming a pixel, and the clamp keeps writes within the row.
            const int first = int(std::clamp(std::ceil(crossings[i].x - 0.5), 0.0, width));
            const int last = int(std::clamp(std::ceil(crossings[i + 1].x - 0.5), 0.0, width));
            for (int x = first; x < last; ++x) {
                uchar* p = line + 3 * x;
                p[0] = rgb[0];
                p[1] = rgb[1];
                p[2] = rgb[2];
            }
        }
    }
}

// The corners are x, y pairs from P1 to P4. A box (10,20) (110,20) (110,40) (10,40) is struck from
// (10,30) to (110,30). The sum is taken in 64 bits so that it cannot overflow.
void strikeThrough(QPainter& painter, const std::array<int, 8>& c) {
    // Integer halves, truncated toward zero as the line's format counts them.
    const auto half = [](int a, int b) { return int((qint64(a) + b) / 2); };
    const QPoint from(half(c[0], c[6]), half(c[1], c[7]));
    const QPoint to(half(c[2], c[4]), half(c[3], c[5]));
    painter.drawLine(from, to);
}

QImage readImage(const QString& path) {
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw std::runtime_error(
            u"%1 を読み込めません (%2)"_s.arg(path, reader.errorString()).toStdString());
    // The fill steps three bytes per pixel, so any other format has to be converted before it
    // reaches eraseTexts.
    return image.convertToFormat(QImage::Format_RGB888);
}

} // namespace

void eraseTexts(QImage& image, const std::vector<std::optional<PixelCorners>>& boxes,
                const QColor& colour, EraseMode mode,
                const std::function<void(int, int)>& beforeEach) {
    QPainter painter;
    // The painter is begun only for strokes, as the fill writes to the image itself. Its
    // destructor ends the painting on return, before the caller saves the image.
    if (mode == EraseMode::Line) {
        painter.begin(&image);
        painter.setPen(QPen(colour, kStrokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    const int count = int(boxes.size());
    for (int i = 0; i < count; ++i) {
        if (beforeEach)
            beforeEach(i + 1, count);
        const std::optional<PixelCorners>& box = boxes[size_t(i)];
        if (!box)
            continue;
        if (mode == EraseMode::Line)
            strikeThrough(painter, *box);
        else
            fillQuadrilateral(image, *box, colour);
    }
}

QImage limitFillImageSize(const QImage& image) {
    const int longer = std::max(image.width(), image.height());
    if (longer <= kLargestFillImageSide)
        return image;
    // 4096 x 3000 gives a factor of 0.5 and a result of 2048 x 1500.
    const double f = double(kLargestFillImageSide) / longer;
    return image.scaled(int(image.width() * f), int(image.height() * f), Qt::IgnoreAspectRatio,
                        Qt::SmoothTransformation);
}

void makeErasedImage(const QString& programFolder, const QColor& colour, bool lineMode,
                     const QString& code, const ErasedImageDesk& desk) {
    // The names are appended without a separator, so programFolder must already end with one.
    const QString sourcePath =
        programFolder + QLatin1StringView(QByteArrayView(letravo::ocr::sourceImageFile));
    if (!QFile::exists(sourcePath)) {
        desk.showMessage(sourcePath + u"\nファイルが見つかりません。"_s);
        desk.setProgress({});
        return;
    }
    QImage image = readImage(sourcePath);

    const QString output = programFolder + u"result"_s + code + u".png"_s;
    const QString resultPath =
        programFolder + QLatin1StringView(QByteArrayView(letravo::ocr::resultFile));
    if (!QFile::exists(resultPath)) {
        desk.showMessage(resultPath + u"\nが、見つかりません｡ "_s);
    } else {
        const QStringList lines = loadTextLines(resultPath);
        // An unreadable line keeps an empty entry, so box numbers and the progress total match the
        // lines of the file.
        std::vector<std::optional<PixelCorners>> boxes;
        boxes.reserve(size_t(lines.size()));
        for (const QString& line : lines) {
            const std::optional<LineCorners> corners = lineCorners(line);
            boxes.push_back(corners ? std::optional(corners->whole) : std::nullopt);
        }
        // Stays empty for strokes, and eraseTexts then makes no progress calls.
        std::function<void(int, int)> progress;
        if (!lineMode)
            progress = [&](int i, int n) {
                desk.setProgress(u"塗りつぶし中... %1/%2"_s.arg(i).arg(n));
            };
        eraseTexts(image, boxes, colour, lineMode ? EraseMode::Line : EraseMode::Fill, progress);
        // Scaling has to follow the erasing, because the boxes are in pixels of the full-size
        // source.
        if (!lineMode)
            image = limitFillImageSize(image);
        if (!saveCapture(image, output))
            throw std::runtime_error((output + u" に書き込めません"_s).toStdString());
    }

    if (QFile::exists(output))
        desk.open(output);
    else
        desk.showMessage(output + u"\nファイルが見つかりません。"_s);
    desk.setProgress({});
}

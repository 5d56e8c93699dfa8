// Times the row display's preview as the user steps through the grid: the
// capture source.png (3840 x 2160, as saveCapture writes it) decoded afresh,
// the frame and the base-point marker drawn, the crop cut and shown in the
// preview control at the window's size. Rows at the top, the middle and the
// bottom of the capture, since a PNG can only be read from its start.
// Prints the best and the median of several runs; not a test.

#include "app/imageview.h"
#include "benchtiming.h"
#include "cad/captureimage.h"
#include "cadcapture.h"
#include "editing/rowpreview.h"

#include <QApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

using namespace bench;

namespace {

constexpr int runs = 9;

std::vector<CaptureLabel> labelsFor() {
    const auto& texts = cadLabelTexts();
    QRandomGenerator rng(7);
    std::vector<CaptureLabel> labels;
    for (int i = 0; i < 900; ++i)
        labels.push_back({texts[i % 10],
                          QPoint(20 + int(rng.bounded(captureWidth - 200)),
                                 30 + int(rng.bounded(captureHeight - 40))),
                          i % 7 == 0 ? 90.0 : 0.0, 16});
    return labels;
}

// The four corners, in reading order, of a level text of `w` x `h` pixels
// whose box starts at (x, y).
PixelCorners levelBox(int x, int y, int w, int h) {
    return {x, y, x + w, y, x + w, y + h, x, y + h};
}

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("source.png"));

    const QImage capture = cadCapture(
        labelsFor(), {.underlayStrokes = true, .hatchOutlines = true, .dimensionLines = true});
    if (wanted("save")) {
        print("saveCapture: 3840 x 2160",
              measure(runs,
                      [&] {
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
        print("QImageReader alone, whole image",
              measure(runs,
                      [&] {
                          QImageReader reader(path);
                          if (reader.read().isNull())
                              std::fprintf(stderr, "decode failed\n");
                      }),
              0);
    for (const Case& c : cases) {
        if (!wanted("rows"))
            continue;
        print(c.name,
              measure(runs,
                      [&] {
                          view.setImage(loadRowPreview(path, c.corners, frameColour));
                          view.render(&shown);
                      }),
              50);
    }
    return 0;
}

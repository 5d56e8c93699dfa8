// Finding the lines: the detector passes merged, ink the detector passed over.

#include "ocrtooltest.h"

#include <set>

using namespace ocrtooltest;

class TestOcrFind : public QObject {
    Q_OBJECT
private slots:
    void passBoxesMerge_data();
    void passBoxesMerge();
    void detectorTiles_data();
    void detectorTiles();
    void looseText_data();
    void looseText();
};

// Boxes as "cx cy width height angle; ..."; the merge is described by the
// long sides of the boxes it leaves, in order.
void TestOcrFind::passBoxesMerge_data() {
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("added");
    QTest::addColumn<float>("replaceLonger");
    QTest::addColumn<QString>("longSides");
    QTest::newRow("a piece of a steep line gives way to the whole line")
        << "100 100 20 14 60"
        << "105 110 60 14 60" << 1.3f << "60";
    QTest::newRow("without replacing, the piece stays and nothing is doubled")
        << "100 100 20 14 60"
        << "105 110 60 14 60" << 0.0f << "20";
    QTest::newRow("a line found whole is not doubled") << "105 110 58 14 60"
                                                       << "105 110 60 14 60" << 1.3f << "58";
    QTest::newRow("two pieces of one line both give way") << "90 90 20 14 60; 120 140 20 14 60"
                                                          << "105 115 80 14 60" << 1.3f << "80";
    QTest::newRow("a long level line under the steep one stays")
        << "105 110 200 40 0"
        << "105 110 60 14 60" << 1.3f << "200";
    QTest::newRow("a label the steep line only grazes stays") << "130 110 40 10 0"
                                                              << "105 110 60 14 60" << 1.3f << "40";
    QTest::newRow("a line elsewhere is added") << "300 300 20 14 60"
                                               << "105 110 60 14 60" << 1.3f << "20 60";
}

// The turned detector pass adds the steep lines the first pass missed, and
// takes the place of pieces of them the first pass cut short.
void TestOcrFind::passBoxesMerge() {
    QFETCH(QString, found);
    QFETCH(QString, added);
    QFETCH(float, replaceLonger);
    QFETCH(QString, longSides);
    using namespace letravo::ocrtool;
    auto parse = [](const QString& text) {
        std::vector<DetectedBox> boxes;
        for (const QString& item : text.split(';')) {
            const QStringList v = item.simplified().split(' ');
            boxes.push_back({cv::RotatedRect({v[0].toFloat(), v[1].toFloat()},
                                             {v[2].toFloat(), v[3].toFloat()}, v[4].toFloat()),
                             0.8f});
        }
        return boxes;
    };
    std::vector<DetectedBox> boxes = parse(found);
    addPassBox(boxes, parse(added).front(), replaceLonger);
    QStringList sides;
    for (const DetectedBox& b : boxes)
        sides << QString::number(std::max(b.rect.size.width, b.rect.size.height));
    QCOMPARE(sides.join(' '), longSides);
}

void TestOcrFind::detectorTiles_data() {
    QTest::addColumn<QSize>("image");
    QTest::addColumn<int>("runPixels");
    QTest::addColumn<QSize>("tile");
    QTest::addColumn<int>("tiles");
    QTest::newRow("within the budget: one run, sides rounded up")
        << QSize(500, 400) << 500'000 << QSize(512, 416) << 1;
    QTest::newRow("a turned capture: two tiles, not four squares")
        << QSize(760, 1097) << 500'000 << QSize(768, 640) << 2;
    QTest::newRow("a large cut: the grid of the fewest pixels")
        << QSize(1600, 900) << 500'000 << QSize(864, 544) << 4;
    QTest::newRow("a long strip is cut along its length only")
        << QSize(3000, 200) << 500'000 << QSize(1568, 224) << 2;
    QTest::newRow("a budget no tile fits: the smallest tiles, still covering")
        << QSize(600, 600) << 10'000 << QSize(256, 256) << 16;
}

// The tiles cover the image, overlap enough that a line cut by one tile's
// edge is whole in its neighbour, and keep each run within the budget.
void TestOcrFind::detectorTiles() {
    QFETCH(QSize, image);
    QFETCH(int, runPixels);
    QFETCH(QSize, tile);
    QFETCH(int, tiles);
    const int overlap = 128;
    const std::vector<cv::Rect> got = letravo::ocrtool::detectorTiles(
        cv::Size(image.width(), image.height()), runPixels, overlap);
    QCOMPARE(int(got.size()), tiles);
    cv::Mat covered(image.height(), image.width(), CV_8U, cv::Scalar(0));
    std::set<int> xs, ys;
    for (const cv::Rect& r : got) {
        QCOMPARE(QSize(r.width, r.height), tile);
        QVERIFY(r.x >= 0 && r.y >= 0);
        // past the image only by the rounding to 32 pixels
        QVERIFY(r.x + r.width < image.width() + 32 && r.y + r.height < image.height() + 32);
        covered(r & cv::Rect(0, 0, image.width(), image.height())) += 1;
        xs.insert(r.x);
        ys.insert(r.y);
    }
    // neighbours along each axis
    for (const std::set<int>* starts : {&xs, &ys}) {
        const int side = starts == &xs ? tile.width() : tile.height();
        for (auto it = starts->begin(); std::next(it) != starts->end(); ++it)
            QVERIFY2(*it + side - *std::next(it) >= overlap, qPrintable(QString::number(*it)));
    }
    QCOMPARE(cv::countNonZero(covered), image.width() * image.height());
}

namespace {

// A small plan for the search for text the detector missed: what is drawn
// is named by `scene`; `label` is where the expected text lies, `found` a
// box the detector is taken to have found.
cv::Mat drawScene(const QString& scene, QRectF& label, std::vector<cv::RotatedRect>& found) {
    const bool dark = scene == "light on dark";
    QImage image(320, 200, QImage::Format_RGB888);
    image.fill(dark ? QColor(20, 24, 30) : QColor(Qt::white));
    QPainter p(&image);
    p.setPen(dark ? Qt::white : Qt::black);
    if (scene == "dimension line") {
        // the line, its extension lines and ticks: no text
        p.drawLine(30, 100, 290, 100);
        for (int x : {40, 160, 280}) {
            p.drawLine(x, 88, x, 112);
            p.drawLine(x - 6, 106, x + 6, 94);
        }
    } else if (scene == "dash run") {
        for (int x = 20; x < 300; x += 20)
            p.drawLine(x, 150, x + 11, 150);
        for (int y = 20; y < 130; y += 20)
            p.drawLine(60, y, 60, y + 11);
    } else if (scene == "door swing") {
        // a door of 30 pixels: its leaf and the arc it sweeps
        p.drawLine(100, 130, 100, 100);
        p.drawArc(QRect(70, 100, 60, 60), 0, 90 * 16);
    } else if (scene == "hatching") {
        p.drawRect(40, 40, 200, 120);
        for (int k = -120; k < 200; k += 8) {
            const int x0 = std::max(40, 40 + k), x1 = std::min(240, 160 + k);
            if (x0 < x1)
                p.drawLine(x0, x0 - k, x1, x1 - k);
        }
    } else {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        p.setFont(font);
        const QString text = scene == "at an angle" ? "DN" : scene == "leftover" ? "1:100" : "X1";
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
        p.save();
        p.translate(120, 110);
        if (scene == "at an angle")
            p.rotate(-30);
        p.drawText(QPointF(0, 0), text);
        label = p.transform().mapRect(ink);
        p.restore();
        const cv::Point2f middle(float(label.center().x()), float(label.center().y()));
        if (scene == "found")
            found.emplace_back(middle,
                               cv::Size2f(float(label.width()) + 4, float(label.height()) + 4), 0);
        if (scene == "leftover") {
            // the detector took ":100" and left the "1"
            const float x0 = float(label.left() + 0.3 * label.width());
            found.emplace_back(cv::Point2f((x0 + float(label.right())) / 2, middle.y),
                               cv::Size2f(float(label.right()) - x0, float(label.height()) + 4), 0);
        }
        if (scene == "between walls") {
            p.drawLine(100, 20, 100, 180);
            p.drawLine(175, 20, 175, 180);
            p.drawLine(20, 60, 300, 60);
        }
    }
    p.end();
    cv::Mat bgr = bgrOf(image);
    return bgr;
}

} // namespace
void TestOcrFind::looseText_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<double>("angle"); // of the box's long side, degrees, y down
    QTest::newRow("grid mark standing alone") << "alone" << 1 << 0.0;
    QTest::newRow("light on dark") << "light on dark" << 1 << 0.0;
    QTest::newRow("between walls that do not touch it") << "between walls" << 1 << 0.0;
    QTest::newRow("short label at an angle") << "at an angle" << 1 << -30.0;
    QTest::newRow("label the detector found") << "found" << 0 << 0.0;
    QTest::newRow("leftover beside a found label") << "leftover" << 0 << 0.0;
    QTest::newRow("dimension line with ticks") << "dimension line" << 0 << 0.0;
    QTest::newRow("dash runs") << "dash run" << 0 << 0.0;
    QTest::newRow("hatching") << "hatching" << 0 << 0.0;
    QTest::newRow("door swing") << "door swing" << 0 << 0.0;
}

void TestOcrFind::looseText() {
    QFETCH(QString, scene);
    QFETCH(int, boxes);
    QFETCH(double, angle);
    QRectF label;
    std::vector<cv::RotatedRect> found;
    const cv::Mat bgr = drawScene(scene, label, found);
    const std::vector<cv::RotatedRect> rows = letravo::ocrtool::findLooseText(bgr, found);
    QStringList seen;
    for (const cv::RotatedRect& r : rows)
        seen << QString("%1,%2 %3x%4 at %5")
                    .arg(r.center.x)
                    .arg(r.center.y)
                    .arg(r.size.width)
                    .arg(r.size.height)
                    .arg(r.angle);
    QVERIFY2(int(rows.size()) == boxes, qPrintable(seen.join(" | ")));
    if (boxes == 0)
        return;
    const cv::RotatedRect& r = rows.front();
    QVERIFY2(label.contains(QPointF(r.center.x, r.center.y)), qPrintable(seen.join(" | ")));
    // the box holds the whole label: its long side is at least the ink's
    // extent along the text
    const double longSide = std::max(r.size.width, r.size.height);
    const double reach = std::max(label.width(), label.height());
    QVERIFY2(longSide >= 0.75 * reach && longSide <= 1.3 * reach, qPrintable(seen.join(" | ")));
    // the side along the text points the text's way (either way round)
    double along = r.size.width >= r.size.height ? r.angle : r.angle + 90;
    along = std::fmod(along + 270, 180) - 90;
    QVERIFY2(std::abs(along - angle) < 6, qPrintable(seen.join(" | ")));
}

QTEST_MAIN(TestOcrFind)
#include "tst_ocrfind.moc"

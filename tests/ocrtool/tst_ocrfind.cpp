// Finding the lines: the detector passes merged, ink the detector passed
// over, labels in drawn outlines.

#include "ocrtooltest.h"

#include <optional>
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
    void angledRows_data();
    void angledRows();
    void outlinedLabels_data();
    void outlinedLabels();
    void hatchedAreas_data();
    void hatchedAreas();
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
        if (scene == "crossed at a slant") {
            // a leader through the label, far longer than its strokes
            const QPointF c = label.center(), d(0.5 * 90, 0.866 * 90);
            p.drawLine(c - d, c + d);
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
    QTest::newRow("line at a slant through it") << "crossed at a slant" << 1 << 0.0;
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

namespace {

// A label drawn at `angle` degrees (counter-clockwise on the screen) around
// (160, 110), and the box the detector is taken to have found of it, as
// `seed` names it: "first character" (a small level box on its first
// character), "upright box" (the level box around the whole label) or
// "whole" (the label's own box). `label` is the label's turned box.
cv::Mat drawAngled(const QString& text, double angle, const QString& seed, const QString& extra,
                   cv::RotatedRect& label, cv::RotatedRect& found) {
    QImage image(320, 220, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(22);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QRectF ink = metrics.tightBoundingRect(text);
    p.save();
    p.translate(160, 110);
    p.rotate(-angle);
    p.translate(-ink.center());
    p.drawText(QPointF(0, 0), text);
    const QTransform toImage = p.transform();
    p.restore();
    const QPointF middle = toImage.map(ink.center());
    const cv::Point2f centre(float(middle.x()), float(middle.y()));
    label =
        cv::RotatedRect(centre, cv::Size2f(float(ink.width()), float(ink.height())), float(-angle));
    if (seed == "first character") {
        const QRectF first = metrics.tightBoundingRect(text.left(1));
        const QPointF at = toImage.map(first.center());
        found = cv::RotatedRect(cv::Point2f(float(at.x()), float(at.y())), cv::Size2f(10, 10), 0);
    } else if (seed == "upright box") {
        found = cv::RotatedRect(centre, label.boundingRect2f().size(), 0);
    } else {
        found = cv::RotatedRect(centre, label.size + cv::Size2f(6, 6), label.angle);
    }
    if (extra == "tick") {
        // a dimension line running into the label's end, with its tick
        p.drawLine(0, 110, int(label.boundingRect().x) - 2, 110);
        const int x = int(label.boundingRect().x) - 8;
        p.drawLine(x - 6, 116, x + 6, 104);
        p.drawLine(x - 6, 104, x + 6, 116);
    }
    p.end();
    return bgrOf(image);
}

} // namespace

void TestOcrFind::angledRows_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("angle");
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("extra");
    QTest::addColumn<bool>("grows");
    QTest::newRow("one character found of a label at an angle")
        << "FL+450" << 40.0 << "first character"
        << "" << true;
    QTest::newRow("... turned the other way, steeply") << "FL+450" << -65.0 << "first character"
                                                       << "" << true;
    QTest::newRow("a level box around a label at an angle") << "CH=2500" << 25.0 << "upright box"
                                                            << "" << true;
    QTest::newRow("a label found whole keeps its box") << "CH=2500" << 30.0 << "whole"
                                                       << "" << false;
    QTest::newRow("a level label stays level") << "ROOM 12" << 0.0 << "whole"
                                               << "" << false;
    QTest::newRow("... with a tick beside it") << "Y6" << 0.0 << "whole"
                                               << "tick" << false;
    QTest::newRow("a label turned upright stays upright") << "FL+450" << 90.0 << "whole"
                                                          << "" << false;
}

// A line at an angle found in part, or in a level box, takes the course of
// its ink; lines found whole, level and upright ones are left as found.
void TestOcrFind::angledRows() {
    QFETCH(QString, text);
    QFETCH(double, angle);
    QFETCH(QString, seed);
    QFETCH(QString, extra);
    QFETCH(bool, grows);
    cv::RotatedRect label, found;
    const cv::Mat bgr = drawAngled(text, angle, seed, extra, label, found);
    const std::vector<std::optional<cv::RotatedRect>> rows =
        letravo::ocrtool::angledRowsThrough(bgr, {found}, {}, 0.5f);
    QCOMPARE(int(rows.size()), 1);
    const QString seen = rows[0] ? QString("%1,%2 %3x%4 at %5")
                                       .arg(rows[0]->center.x)
                                       .arg(rows[0]->center.y)
                                       .arg(rows[0]->size.width)
                                       .arg(rows[0]->size.height)
                                       .arg(rows[0]->angle)
                                 : QString("none");
    QVERIFY2(bool(rows[0]) == grows, qPrintable(seen));
    if (!grows)
        return;
    const cv::RotatedRect& r = *rows[0];
    // the row is the whole label, on its course
    QVERIFY2(std::hypot(r.center.x - label.center.x, r.center.y - label.center.y) <
                 0.15 * label.size.width,
             qPrintable(seen));
    QVERIFY2(r.size.width >= 0.9 * label.size.width && r.size.width <= 1.2 * label.size.width,
             qPrintable(seen));
    QVERIFY2(r.size.height <= 1.4 * label.size.height, qPrintable(seen));
    const double turned = std::fmod(std::abs(double(r.angle) + angle) + 360, 180);
    QVERIFY2(std::min(turned, 180 - turned) < 4, qPrintable(seen));
}

namespace {

// A label in (or not in) an outline, as `scene` names it; `label` is where
// the text's ink lies, `outline` a point on the outline's course.
cv::Mat drawOutlined(const QString& scene, QRectF& label, QPoint& outline) {
    QImage image(320, 220, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QPen(Qt::black, scene.contains("thick") ? 2 : 1));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(20);
    p.setFont(font);
    const QString text = scene.contains("long") ? "FL+450" : scene.contains("one") ? "1" : "X12";
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    const QPointF centre(150, 110);
    const QPointF at = centre - ink.center();
    if (!scene.contains("empty"))
        p.drawText(at, text);
    label = ink.translated(at);
    // a grid bubble's ring is some twice its label's height
    const double r = scene.contains("touching") ? label.width() / 2 + 1
                     : scene.contains("one")    ? 22
                                                : 28;
    outline = QPoint(int(centre.x()), int(centre.y() - r));
    if (scene.contains("hexagon")) {
        QPolygonF hexagon;
        for (int k = 0; k < 6; ++k)
            hexagon << centre + r * QPointF(std::cos((30 + 60 * k) * M_PI / 180),
                                            std::sin((30 + 60 * k) * M_PI / 180));
        p.drawPolygon(hexagon);
        outline = (hexagon[4] + hexagon[5]).toPoint() / 2;
    } else if (scene.contains("grid cell")) {
        // axes crossing: the cell they make holds the label but draws none
        p.drawLine(0, int(centre.y() - r), 320, int(centre.y() - r));
        p.drawLine(0, int(centre.y() + r), 320, int(centre.y() + r));
        p.drawLine(int(centre.x() - r), 0, int(centre.x() - r), 220);
        p.drawLine(int(centre.x() + r), 0, int(centre.x() + r), 220);
    } else if (scene.contains("room")) {
        p.drawRect(QRectF(centre.x() - 90, centre.y() - 60, 180, 120));
    } else if (scene.contains("box")) {
        p.drawRect(QRectF(centre.x() - 45, centre.y() - 45, 90, 90));
    } else if (scene.contains("hatch")) {
        for (int k = -200; k < 320; k += 9)
            p.drawLine(k, 0, k + 220, 220);
    } else {
        p.drawEllipse(centre, r, r);
    }
    if (scene.contains("crossed")) // a wall through the bubble and its label
        p.drawLine(int(centre.x()), 0, int(centre.x()), 220);
    if (scene.contains("slant")) // a leader through the bubble, between its characters
        p.drawLine(QPointF(centre.x() - 0.2 * r - 110, 0),
                   QPointF(centre.x() - 0.2 * r + 110, 220));
    if (scene.contains("wall")) { // a wall through the label off its middle
        p.setPen(QPen(Qt::black, 2));
        p.drawLine(int(centre.x() - 0.4 * r), 0, int(centre.x() - 0.4 * r), 220);
    }
    if (scene.contains("axis")) // the grid axis the bubble ends
        p.drawLine(int(centre.x() + r), int(centre.y()), 320, int(centre.y()));
    p.end();
    return bgrOf(image);
}

} // namespace

void TestOcrFind::outlinedLabels_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("outlined");
    QTest::newRow("grid bubble with its axis") << "ring axis" << true;
    QTest::newRow("hexagon, thick pen") << "hexagon thick axis" << true;
    QTest::newRow("one digit in a ring") << "ring one" << true;
    QTest::newRow("line through the bubble") << "ring crossed axis" << true;
    QTest::newRow("wall through the label off its middle") << "ring wall axis" << true;
    QTest::newRow("line at a slant through the bubble") << "ring slant axis" << true;
    QTest::newRow("text touching its ring") << "ring touching" << true;
    QTest::newRow("tag box") << "box" << true;
    QTest::newRow("empty ring") << "ring empty" << false;
    QTest::newRow("cell of crossing axes") << "grid cell" << false;
    QTest::newRow("room around a short label") << "room" << false;
    QTest::newRow("long label in a square box") << "box long" << false;
    QTest::newRow("hatching through the label") << "hatch" << false;
}

void TestOcrFind::outlinedLabels() {
    QFETCH(QString, scene);
    QFETCH(bool, outlined);
    QRectF label;
    QPoint outline;
    const cv::Mat bgr = drawOutlined(scene, label, outline);
    const cv::Vec3b ground = letravo::ocrtool::groundColour(bgr);
    const cv::Mat ink = letravo::ocrtool::inkOf(bgr, ground);
    const letravo::ocrtool::Outlines found = letravo::ocrtool::findOutlinedLabels(bgr, ink, ground);
    QStringList seen;
    for (const letravo::ocrtool::OutlinedLabel& l : found.labels)
        seen << QString("%1,%2 %3x%4")
                    .arg(l.inside.x)
                    .arg(l.inside.y)
                    .arg(l.inside.width)
                    .arg(l.inside.height);
    QCOMPARE(found.labels.size(), size_t(outlined ? 1 : 0));
    if (!outlined)
        return;
    // the label's ink whole (but for the pen's width where it touches the
    // outline), and nothing of the outline
    const cv::Rect& inside = found.labels.front().inside;
    const QRectF in(inside.x, inside.y, inside.width, inside.height);
    const double touch = scene.contains("touching") ? 4 : 2;
    QVERIFY2(in.adjusted(-touch, -2, touch, 2).contains(label) &&
                 label.adjusted(-3, -3, 3, 3).contains(in),
             qPrintable(seen.join(" | ")));
    // the outline is wiped, the label's ink kept as it was
    const cv::Mat& wiped = found.withoutOutlines;
    QVERIFY(!wiped.empty());
    const cv::Mat wipedInk = letravo::ocrtool::inkOf(wiped, ground);
    QCOMPARE(wipedInk.at<uchar>(outline.y(), outline.x()), uchar(0));
    const cv::Rect text(int(label.x()) - 1, int(label.y()) - 1, int(label.width()) + 3,
                        int(label.height()) + 3);
    if (!scene.contains("touching"))
        QCOMPARE(cv::countNonZero(wipedInk(text)), cv::countNonZero(ink(text)));
}

void TestOcrFind::hatchedAreas_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("hatched");
    QTest::newRow("hatching falling to the right") << "falling" << true;
    QTest::newRow("hatching rising to the right") << "rising" << true;
    QTest::newRow("a lone leader at 45 degrees") << "leader" << false;
    QTest::newRow("lettering with slanted strokes") << "lettering" << false;
}

// The hatched area is found, and its lines are the hatch's, not the
// label's strokes.
void TestOcrFind::hatchedAreas() {
    QFETCH(QString, scene);
    QFETCH(bool, hatched);
    QImage image(320, 220, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(Qt::black);
    const QRect area(60, 50, 200, 120);
    if (scene == "falling" || scene == "rising") {
        p.drawRect(area);
        for (int k = -area.height(); k < area.width(); k += 8) {
            const int x0 = std::max(0, k), x1 = std::min(area.width(), k + area.height());
            const int y0 = x0 - k, y1 = x1 - k;
            if (scene == "falling")
                p.drawLine(area.left() + x0, area.top() + y0, area.left() + x1, area.top() + y1);
            else
                p.drawLine(area.left() + x0, area.bottom() - y0, area.left() + x1,
                           area.bottom() - y1);
        }
    } else if (scene == "leader") {
        p.drawLine(60, 170, 180, 50);
    }
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(scene == "lettering" ? 48 : 22);
    QImage alone(image.size(), QImage::Format_RGB888);
    alone.fill(Qt::white);
    QPainter q(&alone);
    for (QPainter* painter : {&p, &q}) {
        painter->setPen(Qt::black);
        painter->setFont(font);
        painter->drawText(QPointF(110, 120), "AW-7");
        painter->end();
    }
    const cv::Mat bgr = bgrOf(image);
    const cv::Mat ink = letravo::ocrtool::inkOf(bgr, letravo::ocrtool::groundColour(bgr));
    const letravo::ocrtool::Hatching found = letravo::ocrtool::findHatching(ink);
    QCOMPARE(found.areas.size(), size_t(hatched ? 1 : 0));
    if (!hatched)
        return;
    const cv::Rect& a = found.areas.front();
    QVERIFY(std::abs(a.x - area.x()) <= 3 && std::abs(a.y - area.y()) <= 3 &&
            std::abs(a.width - area.width()) <= 6 && std::abs(a.height - area.height()) <= 6);
    // what the hatch lines take of the label is where they cross it, a
    // pixel of each stroke
    const cv::Mat label = bgrOf(alone);
    const cv::Mat labelInk = letravo::ocrtool::inkOf(label, letravo::ocrtool::groundColour(label));
    QVERIFY(cv::countNonZero(found.lines & labelInk) < 0.25 * cv::countNonZero(labelInk));
    // Wiped, the hatch leaves the label's ink as it was: its strokes whole,
    // and no stub of a line where one touches them.
    const cv::Vec3b ground = letravo::ocrtool::groundColour(bgr);
    const cv::Mat wiped = letravo::ocrtool::withoutHatching(bgr, ink, ground, found);
    const cv::Mat left = letravo::ocrtool::inkOf(wiped, ground);
    const int strokes = cv::countNonZero(labelInk);
    QVERIFY2(cv::countNonZero(labelInk & ~left) < 0.03 * strokes,
             qPrintable(QString::number(cv::countNonZero(labelInk & ~left))));
    const cv::Rect near = (cv::boundingRect(labelInk) + cv::Size(8, 8) - cv::Point(4, 4));
    const cv::Mat stubs = left(near) & ~labelInk(near);
    QVERIFY2(cv::countNonZero(stubs) < 0.03 * strokes,
             qPrintable(QString::number(cv::countNonZero(stubs))));
}

QTEST_MAIN(TestOcrFind)
#include "tst_ocrfind.moc"

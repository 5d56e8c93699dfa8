// Draws the sample drawing's underlay: a small Japanese apartment plan at
// 1/100, as a scanned plan would show it, with the kinds of lettering the
// OCR must read: room names and sizes, dimensions horizontal and turned
// 90 degrees, vertical Japanese, and notes such as φ150 and GL+1200.
//
//   standin-cad-sample-plan OUT.png
//
// One image pixel is 10 mm: show it with --scale 10 for drawing units of mm.
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kWidth = 1400;
constexpr int kHeight = 1000;
// The plan's frame in image pixels (10 mm each).
constexpr int kLeft = 180;
constexpr int kTop = 160;
constexpr int kRight = 1180; // 10,000 mm wide
constexpr int kBottom = 800; // 6,400 mm deep

QFont planFont(int pixels, bool bold = false) {
    QFont font(u"Noto Sans CJK JP"_s);
    font.setFamilies({u"Noto Sans CJK JP"_s, u"IPAGothic"_s});
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

void wall(QPainter& p, int x1, int y1, int x2, int y2) {
    p.setPen(QPen(Qt::black, 10, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(x1, y1, x2, y2);
}

void partition(QPainter& p, int x1, int y1, int x2, int y2) {
    p.setPen(QPen(Qt::black, 5, Qt::SolidLine, Qt::SquareCap));
    p.drawLine(x1, y1, x2, y2);
}

// A window in a horizontal wall: the wall opened and three thin lines.
void windowH(QPainter& p, int x1, int x2, int y) {
    p.setPen(QPen(Qt::white, 12));
    p.drawLine(x1, y, x2, y);
    p.setPen(QPen(Qt::black, 1.5));
    for (int dy : {-5, 0, 5})
        p.drawLine(x1, y + dy, x2, y + dy);
}

// A door leaf hinged at (x, y) with its swing, `width` pixels wide.
void door(QPainter& p, int x, int y, int width, int startAngle) {
    p.setPen(QPen(Qt::black, 1.5));
    QPainterPath leaf;
    leaf.moveTo(x, y);
    leaf.arcTo(QRectF(x - width, y - width, 2 * width, 2 * width), startAngle, 90);
    leaf.closeSubpath();
    p.drawPath(leaf);
}

void text(QPainter& p, const QPointF& centre, const QString& s, int pixels, bool bold = false) {
    p.setFont(planFont(pixels, bold));
    p.setPen(Qt::black);
    const QRectF box(centre.x() - 300, centre.y() - pixels, 600, 2 * pixels);
    p.drawText(box, Qt::AlignCenter, s);
}

// Text turned 90 degrees counter-clockwise (reading upwards), centred.
void textTurned(QPainter& p, const QPointF& centre, const QString& s, int pixels) {
    p.save();
    p.translate(centre);
    p.rotate(-90);
    text(p, QPointF(0, 0), s, pixels);
    p.restore();
}

// Vertical Japanese: the characters stacked top to bottom, centred.
void textVertical(QPainter& p, const QPointF& centre, const QString& s, int pixels) {
    const double step = pixels * 1.1;
    double y = centre.y() - step * (s.size() - 1) / 2.0;
    for (QChar c : s) {
        text(p, QPointF(centre.x(), y), QString(c), pixels);
        y += step;
    }
}

// A dimension line along the top (horizontal) with its figure above it.
void dimensionH(QPainter& p, int x1, int x2, int y, const QString& figure) {
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(x1, y, x2, y);
    for (int x : {x1, x2}) {
        p.drawLine(x, y - 8, x, y + 8);
        p.drawLine(x - 4, y + 4, x + 4, y - 4);
    }
    text(p, QPointF((x1 + x2) / 2.0, y - 16), figure, 20);
}

// A dimension line along the left side with its figure turned 90 degrees.
void dimensionV(QPainter& p, int y1, int y2, int x, const QString& figure) {
    p.setPen(QPen(Qt::black, 1));
    p.drawLine(x, y1, x, y2);
    for (int y : {y1, y2}) {
        p.drawLine(x - 8, y, x + 8, y);
        p.drawLine(x - 4, y + 4, x + 4, y - 4);
    }
    textTurned(p, QPointF(x - 16, (y1 + y2) / 2.0), figure, 20);
}

void northArrow(QPainter& p, const QPointF& at) {
    p.setPen(QPen(Qt::black, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(at, 34, 34);
    QPainterPath arrow;
    arrow.moveTo(at + QPointF(0, -30));
    arrow.lineTo(at + QPointF(12, 20));
    arrow.lineTo(at + QPointF(0, 10));
    arrow.closeSubpath();
    p.setBrush(Qt::black);
    p.drawPath(arrow);
    p.setBrush(Qt::NoBrush);
    text(p, at + QPointF(0, -52), u"N"_s, 22, true);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: standin-cad-sample-plan OUT.png\n");
        return 2;
    }
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);

    // Rooms, left to right: 洋室 (western room) and closet, corridor, 和室,
    // then LDK along the south; bath, washroom and WC along the north.
    const int xWest = 480;     // 3,000 mm
    const int xCorridor = 570; // corridor 900 mm
    const int xJapanese = 840;
    const int yNorth = 420;
    wall(p, kLeft, kTop, kRight, kTop);
    wall(p, kRight, kTop, kRight, kBottom);
    wall(p, kRight, kBottom, kLeft, kBottom);
    wall(p, kLeft, kBottom, kLeft, kTop);
    partition(p, xWest, kTop, xWest, kBottom);
    partition(p, xCorridor, kTop, xCorridor, yNorth);
    partition(p, xJapanese, kTop, xJapanese, yNorth);
    partition(p, xCorridor, yNorth, kRight, yNorth);
    partition(p, kLeft, 650, xWest - 80, 650); // closet of the western room
    partition(p, xWest - 80, 650, xWest - 80, kBottom);
    partition(p, 1010, kTop, 1010, yNorth);  // washroom | bath
    partition(p, 1010, 300, xJapanese, 300); // WC

    windowH(p, 240, 420, kBottom);
    windowH(p, 640, 1100, kBottom);
    windowH(p, 240, 420, kTop);
    door(p, xWest, 460, 70, 90);
    door(p, xCorridor, 360, 60, 270);
    door(p, xJapanese, 300, 60, 0);
    door(p, 1010, 360, 50, 90);

    text(p, QPointF(330, 360), u"洋室"_s, 34, true);
    text(p, QPointF(330, 404), u"6.0帖"_s, 28);
    text(p, QPointF(705, 250), u"和室"_s, 30, true);
    text(p, QPointF(705, 290), u"6帖"_s, 26);
    text(p, QPointF(850, 600), u"LDK"_s, 36, true);
    text(p, QPointF(850, 646), u"14.5帖"_s, 28);
    text(p, QPointF(1085, 225), u"浴室"_s, 26, true);
    text(p, QPointF(925, 360), u"洗面所"_s, 22);
    text(p, QPointF(925, 230), u"WC"_s, 22);
    textTurned(p, QPointF(525, 290), u"廊下"_s, 24);
    textVertical(p, QPointF(360, 725), u"押入"_s, 26);
    textVertical(p, QPointF(440, 725), u"収納"_s, 20);

    // Notes: a duct, a window sill height and the ceiling height.
    p.setPen(QPen(Qt::black, 2));
    p.drawEllipse(QPointF(1125, 330), 14, 14);
    text(p, QPointF(1125, 370), u"φ150"_s, 20);
    text(p, QPointF(330, 828), u"GL+1200"_s, 20);
    text(p, QPointF(850, 700), u"CH=2400"_s, 20);

    dimensionH(p, kLeft, xWest, 110, u"3,000"_s);
    dimensionH(p, xWest, xJapanese, 110, u"3,600"_s);
    dimensionH(p, xJapanese, kRight, 110, u"3,400"_s);
    dimensionV(p, kTop, yNorth, 120, u"2,600"_s);
    dimensionV(p, yNorth, kBottom, 120, u"3,800"_s);

    northArrow(p, QPointF(1290, 240));
    text(p, QPointF(680, 880), u"平面図"_s, 40, true);
    text(p, QPointF(880, 884), u"1/100"_s, 26);
    p.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "standin-cad-sample-plan: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

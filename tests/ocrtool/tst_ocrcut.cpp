// Cutting a line out: lines through it, a column's cells, ink beyond the box, the way it reads.

#include "ocrtooltest.h"

using namespace ocrtooltest;

class TestOcrCut : public QObject {
    Q_OBJECT
private slots:
    void crossingLineTakenOut_data();
    void crossingLineTakenOut();
    void columnCells_data();
    void columnCells();
    void inkBeyondTheBox_data();
    void inkBeyondTheBox();
    void columnGoesOn_data();
    void columnGoesOn();
    void steepLabelsReadTheirWay();
};

void TestOcrCut::crossingLineTakenOut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("lineAngle"); // degrees from the text's direction
    // (an upright line is the older rule's: columns of ink the crop's height)
    QTest::newRow("a wall across a room name") << QStringLiteral("洗面所") << 75.0;
    QTest::newRow("a leader at a slant") << QStringLiteral("CH=2400") << 60.0;
    QTest::newRow("bars of = and 一 beside a line") << QStringLiteral("一=一") << 70.0;
}

// A line that crosses the crop from edge to edge leaves it; what it touched
// of the text stays: the crop's ink is the text's height again, and the
// text's own strokes (bars along it included) keep their ink.
void TestOcrCut::crossingLineTakenOut() {
    QFETCH(QString, text);
    QFETCH(double, lineAngle);
    QImage image = blankImage(320, 72);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFont font = labelFont(36);
    p.setFont(font);
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    const QPointF at(40, 36 - ink.center().y());
    p.setPen(Qt::black);
    p.drawText(at, text);
    const QRect textBox = ink.translated(at).toAlignedRect();
    QImage plain = image.copy();
    // through the middle of the text, from the top edge to the bottom edge
    const double slant = 36 / std::tan(lineAngle * M_PI / 180);
    const double x = textBox.center().x();
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(QPointF(x + slant, 0), QPointF(x - slant, 72));
    p.end();
    using letravo::ocrtool::findInk;
    const auto crossed = findInk(bgrOf(image), true);
    const auto kept = findInk(bgrOf(image), false);
    const auto alone = findInk(bgrOf(plain), true);
    QCOMPARE(kept.box.height, 72); // without the rule the line stays
    QVERIFY2(std::abs(crossed.box.y - alone.box.y) <= 2 &&
                 std::abs(crossed.box.height - alone.box.height) <= 2,
             qPrintable(QString("ink rows %1+%2, text alone %3+%4")
                            .arg(crossed.box.y)
                            .arg(crossed.box.height)
                            .arg(alone.box.y)
                            .arg(alone.box.height)));
    // every pixel of the text alone is still ink, but for the width of the
    // line where it crossed a stroke along it
    cv::Mat lost;
    cv::bitwise_and(alone.mask, 255 - crossed.mask, lost);
    QVERIFY2(cv::countNonZero(lost) <= 0.03 * cv::countNonZero(alone.mask),
             qPrintable(QString("%1 of %2 text pixels lost")
                            .arg(cv::countNonZero(lost))
                            .arg(cv::countNonZero(alone.mask))));
}

void TestOcrCut::columnCells_data() {
    QTest::addColumn<int>("characters"); // square blocks stacked in a 20 px wide column
    QTest::addColumn<int>("space");      // rows between them; negative: they overlap by that
    QTest::addColumn<bool>("bridged");   // a one-pixel stroke joins each to the next
    QTest::addColumn<bool>("crossed");   // a hatch line runs across the column, side to side
    QTest::addColumn<int>("between");    // a block this wide between the first two (0: none)
    QTest::addColumn<int>("cells");
    QTest::newRow("apart") << 3 << 4 << false << false << 0 << 3;
    QTest::newRow("touching through a thin stroke") << 2 << 0 << true << false << 0 << 2;
    QTest::newRow("three touching") << 3 << 0 << true << false << 0 << 3;
    QTest::newRow("one tall bar has no waist") << 1 << 0 << false << false << 0 << 1;
    QTest::newRow("apart, a hatch line across them") << 3 << 6 << false << true << 0 << 3;
    QTest::newRow("a stub of a wiped line between them is no cell")
        << 2 << 14 << false << false << 5 << 2;
    QTest::newRow("a small kana between them is a cell") << 2 << 14 << false << false << 11 << 3;
}

// A column is cut into character cells: at ink-free rows, and where small
// characters set close touch, at the waist between them.
void TestOcrCut::columnCells() {
    QFETCH(int, characters);
    QFETCH(int, space);
    QFETCH(bool, bridged);
    QFETCH(bool, crossed);
    QFETCH(int, between);
    QFETCH(int, cells);
    using namespace letravo::ocrtool;
    const int size = 20;
    // the bar is as tall as three characters
    const int height = characters == 1 ? 3 * size : characters * size + (characters - 1) * space;
    cv::Mat bgr(height + 20, size + 20, CV_8UC3, cv::Scalar::all(255));
    for (int i = 0; i < characters; ++i) {
        const int top = 10 + i * (size + space);
        const int h = characters == 1 ? 3 * size : size - 2;
        const int w = characters == 1 ? 6 : size;
        cv::rectangle(bgr, cv::Rect(10 + (size - w) / 2, top, w, h), cv::Scalar::all(0),
                      cv::FILLED);
        if (bridged && i + 1 < characters)
            cv::line(bgr, {10 + size / 2, top + h}, {10 + size / 2, top + size + space},
                     cv::Scalar::all(0));
    }
    if (between > 0) { // in the middle of the gap between the first two
        const int gapTop = 10 + size - 2, gapBottom = 10 + size + space;
        const int h = between > 8 ? between : 2; // a kana is as tall as wide, a stub flat
        cv::rectangle(bgr,
                      cv::Rect(10 + (size - between) / 2, (gapTop + gapBottom - h) / 2, between, h),
                      cv::Scalar::all(0), cv::FILLED);
    }
    if (crossed) // at 45 degrees through the gap between the first two
        cv::line(bgr, {0, 10 + size + space / 2 - (size + 20) / 2},
                 {size + 19, 10 + size + space / 2 + (size + 20) / 2}, cv::Scalar::all(0), 2);
    const Ink ink = findInk(bgr, true, true);
    QVERIFY(!ink.empty());
    int found = 0;
    columnStrip(ink, found);
    QCOMPARE(found, cells);
}

void TestOcrCut::inkBeyondTheBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boxed"); // what the detector's box holds, from the text's start
    QTest::addColumn<QString>("rule");  // drawn after the text: "" or "along"
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("a long stroke past the box's end")
        << QStringLiteral("バルコニー") << QStringLiteral("バルコニ") << QString() << true;
    QTest::newRow("the box holds the text")
        << QStringLiteral("3,600") << QStringLiteral("3,600") << QString() << false;
    QTest::newRow("a rule running on from the text")
        << QStringLiteral("3,600") << QStringLiteral("3,600") << QStringLiteral("along") << false;
}

// The detector's box stops short where a stroke or a crossing line ends
// the text: the ink that goes on is found, and only text goes on.
void TestOcrCut::inkBeyondTheBox() {
    QFETCH(QString, text);
    QFETCH(QString, boxed);
    QFETCH(QString, rule);
    QFETCH(bool, goesOn);
    QImage image = blankImage(480, 100);
    QPainter p(&image);
    const QFont font = labelFont(32);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QPointF at(40, 60);
    p.setPen(Qt::black);
    p.drawText(at, text);
    const QRectF whole = metrics.tightBoundingRect(text).translated(at);
    if (rule == u"along")
        p.drawLine(QPointF(whole.right() + 6, whole.center().y()),
                   QPointF(image.width(), whole.center().y()));
    p.end();
    const QRectF box = metrics.tightBoundingRect(boxed).translated(at);
    cv::Mat bgr = bgrOf(image);
    using namespace letravo::ocrtool;
    const EngineSettings s;
    const cv::Point2f center(float(box.center().x()), float(box.center().y()));
    const float length = float(box.width()), thickness = float(box.height());
    const Crop crop = cutLineBand(bgr, center, {1, 0}, length, thickness, s.endMargin);
    const Ink ink = findInk(crop.image);
    QVERIFY(!ink.empty());
    const Reach r = inkBeyondEnds(bgr, center, {1, 0}, length, thickness, s.endMargin, ink.box,
                                  s.reachEnds, s.reachGap);
    // on to the text's own end
    checkReach(r, goesOn, float(whole.right() - box.right()));
}

void TestOcrCut::columnGoesOn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boxed"); // characters in the detector's box, from the top
    QTest::addColumn<int>("apart"); // extra pixels before the last character
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("a small kana below the box") << QStringLiteral("トイレ") << 2 << 0 << true;
    QTest::newRow("the box holds the column") << QStringLiteral("納戸") << 2 << 0 << false;
    QTest::newRow("a label well below is another") << QStringLiteral("トイレ") << 2 << 40 << false;
}

// The detector's column stops short of a character it did not see: the
// column's ink is followed down to the last one, and no further than the
// characters' own spacing.
void TestOcrCut::columnGoesOn() {
    QFETCH(QString, text);
    QFETCH(int, boxed);
    QFETCH(int, apart);
    QFETCH(bool, goesOn);
    QImage image = blankImage(120, 260);
    QPainter p(&image);
    const QFont font = labelFont(24);
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetricsF metrics(font);
    QRectF box, whole;
    double y = 40;
    for (int i = 0; i < text.size(); ++i) {
        if (i == text.size() - 1)
            y += apart;
        p.drawText(QPointF(48, y), text.at(i));
        const QRectF ink = metrics.tightBoundingRect(text.at(i)).translated(48, y);
        whole = whole.isNull() ? ink : whole.united(ink);
        if (i < boxed)
            box = box.isNull() ? ink : box.united(ink);
        y += 24;
    }
    p.end();
    // A detector's box is a little larger than the ink, and as wide as the
    // widest character.
    box = QRectF(whole.left() - 2, box.top() - 2, whole.width() + 4, box.height() + 4);
    cv::Mat bgr = bgrOf(image);
    using namespace letravo::ocrtool;
    const EngineSettings s;
    const cv::Rect2f cvBox(float(box.x()), float(box.y()), float(box.width()), float(box.height()));
    checkReach(columnBeyondEnds(bgr, cvBox, s.columnReach, s.columnGap), goesOn,
               float(whole.bottom() - box.bottom()));
}

// Labels turned to read up or down the screen: on short ones, and beside
// line work, the direction classifier is often sure and wrong. Here it is
// made wrong on every one (the tuning hook turns each line it judged);
// read both ways, each is still read the way it was drawn.
void TestOcrCut::steepLabelsReadTheirWay() {
    QImage image = blankImage(520, 300);
    QList<Drawn> drawn;
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::black);
        drawn << drawLabel(p, QStringLiteral("WC"), QPointF(60, 200), 90, 18);
        drawn << drawLabel(p, QStringLiteral("φ100"), QPointF(140, 230), 90, 24);
        drawn << drawLabel(p, QStringLiteral("平面図"), QPointF(230, 60), 270, 20);
        drawn << drawLabel(p, QStringLiteral("EV"), QPointF(320, 80), 270, 18);
        drawn << drawLabel(p, QStringLiteral("3,600"), QPointF(420, 240), 90, 20);
    }
    QTemporaryDir images;
    const QString path = images.filePath("steep labels.png");
    QVERIFY(image.save(path));
    QTemporaryDir work;
    qputenv("LETRAVO_OCR_TUNE", "flipSteep=-1");
    const Run run = runTool({path}, work.path());
    qunsetenv("LETRAVO_OCR_TUNE");
    QCOMPARE(run.exitCode, 0);
    const CaptureTransform transform{1.0, 0.0, 0.0, 520, 300};
    ResultTable grid;
    FixedColumns columns;
    readResultSL(run.lines, transform, grid, work.filePath("copy.tsv"), columns.callbacks());
    for (const Drawn& d : drawn) {
        int found = 0;
        for (int r = 1; r <= grid.rowCount(); ++r) {
            if (grid.cell(r, ResultTable::Text) == d.text)
                found = r;
        }
        QVERIFY2(found, qPrintable(d.text + " not in " + run.lines.join(" | ")));
        // the way it reads; a short label's box gives its angle to a few degrees
        const double angle = grid.cell(found, ResultTable::Angle).trimmed().toDouble();
        QVERIFY2(std::abs(angle - d.angle) < 10,
                 qPrintable(QString("%1 read at %2 degrees").arg(d.text).arg(angle)));
    }
}

QTEST_MAIN(TestOcrCut)
#include "tst_ocrcut.moc"

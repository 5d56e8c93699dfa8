/*
 * Checks that text boxes are painted over or struck through in a picture, first on images in
 * memory through eraseTexts, then through makeErasedImage, which works on a folder. For the folder
 * tests, init provides a new folder and empty logs, the test writes source.png and result.txt
 * there, and make runs the command. The desk callbacks append to the logs, so progress, messages
 * and opened paths are compared as plain lists, while written images are read back and checked by
 * size or pixel.
 */
#include "editing/erasedimage.h"
#include "testfiles.h"

#include <QTemporaryDir>
#include <QtTest>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

using Corners = std::array<int, 8>;

// A picture whose every pixel differs from its neighbours, so that a pixel
// that was touched shows.
QImage patterned(int w, int h) {
    // The remainders keep red at 250 or less, green at 240 or less and blue at 238 or less, so
    // white and the pure green of the strokes cannot occur before painting.
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y,
                                QColor((x * 7 + 13) % 251, (y * 5 + 17) % 241, (x + y + 29) % 239));
    return image;
}

// The pixels that differ between two images of one size.
QList<QPoint> changed(const QImage& before, const QImage& after) {
    // The size of the first image sets the range, so the second must be at least as large.
    QList<QPoint> points;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y))
                points << QPoint(x, y);
    return points;
}

} // namespace

class TestErasedImage : public QObject {
    Q_OBJECT
private slots:
    void init();
    void fillTakesThePixelsInside_data();
    void fillTakesThePixelsInside();
    void strikeRunsAlongTheReadingDirection();
    void unreadableBoxesCountButChangeNothing();
    void fillImagesAreKeptTo2048Pixels_data();
    void fillImagesAreKeptTo2048Pixels();
    void commandWritesAndOpensTheImage();
    void textWithBracketsAndEmptyResult();
    void missingFiles_data();
    void missingFiles();
    void undecodableSourceThrows();

private:
    // A failed save marks the test as failed but returns from this helper only; the caller goes
    // on.
    void writeSource(const QImage& image) { QVERIFY(image.save(m_folder + u"source.png"_s)); }
    void make(const QColor& colour, bool lineMode, const QString& code) {
        makeErasedImage(m_folder, colour, lineMode, code, m_desk);
    }

    // The folder is deleted with this object, so no image written for one data row is found by the
    // next.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    QStringList m_progress, m_messages, m_opened;
    ErasedImageDesk m_desk;
};

// Qt Test calls this before each test function and each data row, so the logs hold the calls of
// one run. The folder ends in a slash because file names are appended to it directly.
void TestErasedImage::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->path() + u'/';
    m_progress.clear();
    m_messages.clear();
    m_opened.clear();
    m_desk.setProgress = [this](const QString& text) { m_progress << text; };
    m_desk.showMessage = [this](const QString& text) { m_messages << text; };
    m_desk.open = [this](const QString& path) {
        m_opened << path;
        return true;
    };
}

void TestErasedImage::fillTakesThePixelsInside_data() {
    QTest::addColumn<Corners>("box");
    QTest::addColumn<QRect>("bounds"); // of the pixels that change
    QTest::addColumn<int>("count");
    // Each box is four x, y pairs. Here x from 2 to 12 covers columns 2 to 11 and y from 3 to 8
    // covers rows 3 to 7: 10 * 5 = 50 pixels. A QRect made from two points includes both.
    QTest::newRow("a box: its right and bottom edges stay out")
        << Corners{2, 3, 12, 3, 12, 8, 2, 8} << QRect(QPoint(2, 3), QPoint(11, 7)) << 50;
    QTest::newRow("the same box listed anticlockwise")
        << Corners{2, 3, 2, 8, 12, 8, 12, 3} << QRect(QPoint(2, 3), QPoint(11, 7)) << 50;
    // Row 0 has its middle at y = 0.5, where the diamond spans x from 9.5 to 10.5. The middle of
    // pixel 9 lies on the left edge and counts, that of pixel 10 on the right edge and does not.
    // So the bounds end at column 18, not 19.
    QTest::newRow("a diamond: the pixels whose middle it holds")
        << Corners{10, 0, 20, 10, 10, 20, 0, 10} << QRect(QPoint(0, 0), QPoint(18, 19)) << 200;
    QTest::newRow("partly beyond the image: only what lies inside")
        << Corners{-5, -5, 4, -5, 4, 2, -5, 2} << QRect(QPoint(0, 0), QPoint(3, 1)) << 8;
    // The outline runs round its two triangles in opposite directions. Their signed areas cancel,
    // but neither has a winding number of zero, so both are filled, 25 pixels each.
    QTest::newRow("crossed corners: both triangles by the non-zero rule")
        << Corners{0, 0, 10, 10, 10, 0, 0, 10} << QRect(QPoint(0, 0), QPoint(9, 9)) << 50;
    QTest::newRow("wholly outside") << Corners{40, 40, 50, 40, 50, 50, 40, 50} << QRect() << 0;
}

void TestErasedImage::fillTakesThePixelsInside() {
    QFETCH(Corners, box);
    QFETCH(QRect, bounds);
    QFETCH(int, count);
    const QImage before = patterned(30, 30);
    QImage image = before;
    eraseTexts(image, {box}, QColor(0, 0, 0), EraseMode::Fill);
    const QList<QPoint> points = changed(before, image);
    QCOMPARE(points.size(), count);
    QRect seen;
    for (const QPoint& p : points) {
        // Uniting a null rectangle with another gives the other, so seen stays QRect() when
        // nothing changed.
        seen |= QRect(p, QSize(1, 1));
        QCOMPARE(image.pixelColor(p), QColor(0, 0, 0));
    }
    QCOMPARE(seen, bounds);
}

void TestErasedImage::strikeRunsAlongTheReadingDirection() {
    const QImage before = patterned(40, 30);
    QImage image = before;
    // A box from (5, 10) to (35, 20): the stroke runs from (5, 15) to (35, 15).
    eraseTexts(image, {Corners{5, 10, 35, 10, 35, 20, 5, 20}}, QColor(0, 255, 0), EraseMode::Line);
    // One pixel of slack past either end leaves the shape of the stroke's ends open; the loop
    // below starts at 6 and stops at 34 for the same reason.
    for (const QPoint& p : changed(before, image)) {
        QCOMPARE(image.pixelColor(p), QColor(0, 255, 0));
        QVERIFY2(qAbs(p.y() - 15) <= 1 && p.x() >= 4 && p.x() <= 36,
                 qPrintable(u"%1,%2"_s.arg(p.x()).arg(p.y())));
    }
    for (int x = 6; x <= 34; ++x) // three pixels wide all along
        for (int y = 14; y <= 16; ++y)
            QCOMPARE(image.pixelColor(x, y), QColor(0, 255, 0));
}

void TestErasedImage::unreadableBoxesCountButChangeNothing() {
    const QImage before = patterned(10, 10);
    QImage image = before;
    QStringList seen;
    // The callback gets a position counted from 1 and the total, with the nullopt boxes included.
    // Only the middle box paints, 2 * 2 = 4 pixels.
    eraseTexts(image, {std::nullopt, Corners{0, 0, 2, 0, 2, 2, 0, 2}, std::nullopt}, Qt::white,
               EraseMode::Fill, [&](int i, int n) { seen << u"%1/%2"_s.arg(i).arg(n); });
    QCOMPARE(seen, (QStringList{u"1/3"_s, u"2/3"_s, u"3/3"_s}));
    QCOMPARE(changed(before, image).size(), 4);
}

void TestErasedImage::fillImagesAreKeptTo2048Pixels_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QSize>("written");
    QTest::newRow("BK, 4096 x 3000") << QSize(4096, 3000) << u"BK"_s << QSize(2048, 1500);
    QTest::newRow("WH, 4096 x 3000") << QSize(4096, 3000) << u"WH"_s << QSize(2048, 1500);
    QTest::newRow("LN keeps its size") << QSize(4096, 3000) << u"LN"_s << QSize(4096, 3000);
    QTest::newRow("BK, 2048 x 2048 kept") << QSize(2048, 2048) << u"BK"_s << QSize(2048, 2048);
    // The longer side is held to 2048 and the other follows in proportion, cut to a whole number:
    // 1000 * 2048 / 3000 = 682.67 gives 682.
    QTest::newRow("BK, tall: 1000 x 3000") << QSize(1000, 3000) << u"BK"_s << QSize(682, 2048);
}

void TestErasedImage::fillImagesAreKeptTo2048Pixels() {
    QFETCH(QSize, source);
    QFETCH(QString, code);
    QFETCH(QSize, written);
    QImage image(source, QImage::Format_RGB888);
    image.fill(QColor(200, 100, 50));
    writeSource(image);
    // The box lies in the top left corner, so the last pixel must keep the source colour, which
    // scaling a flat area does not alter.
    QVERIFY(writeFileBytes(m_folder + u"result.txt"_s, "1: A, (0,0), (8,0), (8,8), (0,8)\n"));
    make(code == u"WH"_s ? Qt::white : Qt::black, code == u"LN"_s, code);
    const QImage out(m_folder + u"result"_s + code + u".png"_s);
    QCOMPARE(out.size(), written);
    QCOMPARE(out.pixelColor(out.width() - 1, out.height() - 1), QColor(200, 100, 50));
}

void TestErasedImage::commandWritesAndOpensTheImage() {
    const QImage source = patterned(60, 40);
    writeSource(source);
    // The second line has no corners, yet it counts in the progress total of 3.
    QVERIFY(writeFileBytes(m_folder + u"result.txt"_s,
                           "1: 洋室, (2,3), (12,3), (12,8), (2,8)\r\n"
                           "2: unreadable\r\n"
                           "3: WC, (20,20), (30,20), (30,25), (20,25)\r\n"));
    make(Qt::black, false, u"BK"_s);
    const QImage out = QImage(m_folder + u"resultBK.png"_s).convertToFormat(QImage::Format_RGB888);
    QCOMPARE(changed(source, out).size(), 50 + 50);
    QCOMPARE(out.pixelColor(2, 3), QColor(Qt::black));
    QCOMPARE(out.pixelColor(29, 24), QColor(Qt::black));
    QCOMPARE(m_opened, QStringList{m_folder + u"resultBK.png"_s});
    QCOMPARE(m_progress, (QStringList{u"塗りつぶし中... 1/3"_s, u"塗りつぶし中... 2/3"_s,
                                      u"塗りつぶし中... 3/3"_s, u""_s}));
    QVERIFY(m_messages.isEmpty());
    QVERIFY(!QFile::exists(m_folder + u"resultWH.png"_s)); // each mode writes its own

    // The stroke shows no progress.
    m_progress.clear();
    make(Qt::green, true, u"LN"_s);
    QCOMPARE(m_progress, QStringList{u""_s});
    QVERIFY(QFile::exists(m_folder + u"resultLN.png"_s));
}

void TestErasedImage::textWithBracketsAndEmptyResult() {
    const QImage source = patterned(30, 20);
    writeSource(source);
    // Only the last four "(" of a line count.
    QVERIFY(
        writeFileBytes(m_folder + u"result.txt"_s, "1: A(1) (x), (0,0), (4,0), (4,2), (0,2)\n"));
    make(Qt::white, false, u"WH"_s);
    QCOMPARE(
        changed(source, QImage(m_folder + u"resultWH.png"_s).convertToFormat(QImage::Format_RGB888))
            .size(),
        8);

    // An empty result.txt is not a missing one: the image is written again from the source. Had
    // the old file stayed, its 8 white pixels would still be counted.
    QVERIFY(writeFileBytes(m_folder + u"result.txt"_s, ""));
    make(Qt::white, false, u"WH"_s);
    QCOMPARE(
        changed(source, QImage(m_folder + u"resultWH.png"_s).convertToFormat(QImage::Format_RGB888))
            .size(),
        0);
}

void TestErasedImage::missingFiles_data() {
    QTest::addColumn<bool>("source");
    QTest::addColumn<bool>("result");
    QTest::addColumn<bool>("earlierImage");
    QTest::addColumn<QStringList>("messages"); // %1 is the program folder
    QTest::addColumn<bool>("opened");
    QTest::newRow("no source.png")
        << false << true << true << QStringList{u"%1source.png\nファイルが見つかりません。"_s}
        << false;
    QTest::newRow("no result.txt: the earlier image opens")
        << true << false << true << QStringList{u"%1result.txt\nが、見つかりません｡ "_s} << true;
    QTest::newRow("no result.txt and no earlier image")
        << true << false << false
        << QStringList{u"%1result.txt\nが、見つかりません｡ "_s,
                       u"%1resultBK.png\nファイルが見つかりません。"_s}
        << false;
}

void TestErasedImage::missingFiles() {
    QFETCH(bool, source);
    QFETCH(bool, result);
    QFETCH(bool, earlierImage);
    QFETCH(QStringList, messages);
    QFETCH(bool, opened);
    if (source)
        writeSource(patterned(10, 10));
    if (result)
        QVERIFY(writeFileBytes(m_folder + u"result.txt"_s, "1: A, (0,0), (4,0), (4,2), (0,2)\n"));
    // These bytes are no picture, so the comparison at the end shows that the earlier file was
    // left as it was.
    if (earlierImage)
        QVERIFY(writeFileBytes(m_folder + u"resultBK.png"_s, "earlier"));
    make(Qt::black, false, u"BK"_s);
    // The data function runs before init makes the folder, so the path can only be put in here.
    for (QString& m : messages)
        m = m.arg(m_folder);
    QCOMPARE(m_messages, messages);
    QCOMPARE(m_opened, opened ? QStringList{m_folder + u"resultBK.png"_s} : QStringList{});
    if (earlierImage)
        QCOMPARE(readFileBytes(m_folder + u"resultBK.png"_s), QByteArray("earlier"));
    // value() gives an empty string for an index outside the list, so this also holds when no
    // progress was reported.
    QCOMPARE(m_progress.value(m_progress.size() - 1), u""_s);
}

void TestErasedImage::undecodableSourceThrows() {
    QVERIFY(writeFileBytes(m_folder + u"source.png"_s, "not a picture"));
    QVERIFY(writeFileBytes(m_folder + u"result.txt"_s, ""));
    // The empty result.txt is there so that only the source can fail. The error must name its full
    // path, and no image may be opened or left behind.
    try {
        make(Qt::black, false, u"BK"_s);
        QFAIL("an undecodable image went by");
    } catch (const std::runtime_error& e) {
        QVERIFY(QString::fromUtf8(e.what()).contains(m_folder + u"source.png"_s));
    }
    QVERIFY(m_opened.isEmpty());
    QVERIFY(!QFile::exists(m_folder + u"resultBK.png"_s));
}

QTEST_MAIN(TestErasedImage)
#include "tst_erasedimage.moc"

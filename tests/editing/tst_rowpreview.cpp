#include "cad/captureimage.h"
#include "editing/rowpreview.h"

#include <QFile>
#include <QImageReader>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <zlib.h>

Q_DECLARE_METATYPE(PixelCorners)

class TestRowPreview : public QObject {
    Q_OBJECT
private slots:
    void readCorners_data();
    void readCorners();
    void previewPixels_data();
    void previewPixels();
    void slantedFrameThroughItsCorners();
    void loadedLikeDecoded_data();
    void loadedLikeDecoded();
    void fileReadAfreshEachTime();
    void truncatedFile_data();
    void truncatedFile();
    void undecodable_data();
    void undecodable();
    void captureFileIsPlainRgb();
};

namespace {

const QColor frameColour(0, 200, 0);
const QRgb white = qRgb(255, 255, 255);
const QRgb red = qRgb(255, 0, 0);

// Every pixel differs from its neighbours, so a crop shifted by a pixel or
// a channel shows.
QImage noise(int width, int height, quint32 seed) {
    QImage image(width, height, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, rng.generate() | 0xff000000u);
    return image;
}

// The corners of an axis-aligned text box in reading order, starting at the
// left of its top edge; the base point is then the left edge's middle.
PixelCorners box(int left, int top, int right, int bottom) {
    return {left, top, right, top, right, bottom, left, bottom};
}

// What the preview must show for an axis-aligned box, worked out pixel by
// pixel: the image (white beyond it) with a 20-pixel margin around the box
// that also reaches the image, the box's outline, the marker; nothing drawn
// beyond the image.
QImage expectedPreview(const QImage& source, const PixelCorners& c) {
    int minX = source.width(), minY = source.height(), maxX = 0, maxY = 0;
    for (int i = 0; i < 8; i += 2) {
        minX = std::min(minX, c[i]);
        maxX = std::max(maxX, c[i]);
        minY = std::min(minY, c[i + 1]);
        maxY = std::max(maxY, c[i + 1]);
    }
    const int left = minX - 20, top = minY - 20;
    QImage out(maxX - minX + 40, maxY - minY + 40, QImage::Format_RGB888);
    const int boxLeft = std::min(c[0], c[4]), boxRight = std::max(c[0], c[4]);
    const int boxTop = std::min(c[1], c[5]), boxBottom = std::max(c[1], c[5]);
    const int cx = int((double(c[0]) + c[6]) / 2), cy = int((double(c[1]) + c[7]) / 2);
    for (int v = 0; v < out.height(); ++v) {
        for (int u = 0; u < out.width(); ++u) {
            const int x = u + left, y = v + top;
            QRgb pixel = white;
            if (source.rect().contains(x, y)) {
                pixel = source.pixel(x, y);
                const bool onEdge =
                    ((x == boxLeft || x == boxRight) && y >= boxTop && y <= boxBottom) ||
                    ((y == boxTop || y == boxBottom) && x >= boxLeft && x <= boxRight);
                if (onEdge)
                    pixel = frameColour.rgb();
                if (std::abs(x - cx) <= 1 && std::abs(y - cy) <= 1)
                    pixel = (x == cx && y == cy) ? frameColour.rgb() : red;
            }
            out.setPixel(u, v, pixel);
        }
    }
    return out;
}

QImage decoded(const QString& path) {
    const QImage image = QImageReader(path).read();
    if (image.isNull())
        qFatal("the test image %s cannot be read", qPrintable(path));
    return image;
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Where the chunk `type` starts (its length field), or -1.
qsizetype chunkAt(const QByteArray& png, const char* type) {
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const quint32 length = qFromBigEndian<quint32>(png.constData() + at);
        if (png.mid(at + 4, 4) == type)
            return at;
        at += 12 + qsizetype(length);
    }
    return -1;
}

// The chunk's CRC made right again after its bytes were changed.
void fixCrc(QByteArray& png, qsizetype chunk) {
    const quint32 length = qFromBigEndian<quint32>(png.constData() + chunk);
    const auto* bytes = reinterpret_cast<const Bytef*>(png.constData() + chunk + 4);
    const quint32 crc = quint32(crc32(0, bytes, uInt(4 + length)));
    qToBigEndian(crc, png.data() + chunk + 8 + qsizetype(length));
}

// The boxes the loading is checked with, on a 240 x 160 image: every part
// of the file a crop can need, and boxes reaching beyond each edge.
QList<QPair<const char*, PixelCorners>> boxesOn240x160() {
    return {
        {"top rows", box(100, 0, 140, 8)},
        {"middle", box(60, 70, 190, 90)},
        {"last rows", box(30, 150, 80, 159)},
        {"left edge", box(0, 40, 25, 60)},
        {"right edge", box(215, 100, 239, 120)},
        {"beyond the top left corner", box(-15, -8, 12, 6)},
        {"beyond the bottom right corner", box(230, 150, 250, 170)},
        {"slanted", {50, 120, 150, 40, 160, 52, 60, 132}},
        {"all corners beyond the right", box(300, 20, 330, 40)},
    };
}

} // namespace

void TestRowPreview::readCorners_data() {
    QTest::addColumn<QString>("cell");
    QTest::addColumn<bool>("read");
    QTest::addColumn<PixelCorners>("corners");
    QTest::newRow("eight whole numbers")
        << "10,20,110,20,110,38,10,38" << true << PixelCorners{10, 20, 110, 20, 110, 38, 10, 38};
    QTest::newRow("blanks around, signs, hexadecimal")
        << " 10 , -20,+3,$1F, 0x10 ,0,  7,8" << true << PixelCorners{10, -20, 3, 31, 16, 0, 7, 8};
    QTest::newRow("a field that is not a whole number reads -1")
        << "1.5,abc,,3,4e2,5,6,99999999999" << true << PixelCorners{-1, -1, -1, 3, -1, 5, 6, -1};
    QTest::newRow("split at commas only: '1 2' and '3;4' are fields")
        << "1 2,3;4,5,6,7,8,9,10" << true << PixelCorners{-1, -1, 5, 6, 7, 8, 9, 10};
    QTest::newRow("an ideographic comma does not split")
        << "1、2,3,4,5,6,7,8,9" << true << PixelCorners{-1, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("seven fields") << "1,2,3,4,5,6,7" << false << PixelCorners{};
    QTest::newRow("nine fields") << "1,2,3,4,5,6,7,8,9" << false << PixelCorners{};
    QTest::newRow("a comma at the end is a ninth field")
        << "1,2,3,4,5,6,7,8," << false << PixelCorners{};
    QTest::newRow("semicolons") << "1;2;3;4;5;6;7;8" << false << PixelCorners{};
    QTest::newRow("empty") << "" << false << PixelCorners{};
}

void TestRowPreview::readCorners() {
    QFETCH(QString, cell);
    QFETCH(bool, read);
    QFETCH(PixelCorners, corners);
    const std::optional<PixelCorners> got = readPixelCorners(cell);
    QCOMPARE(got.has_value(), read);
    if (read)
        QCOMPARE(*got, corners);
}

void TestRowPreview::previewPixels_data() {
    QTest::addColumn<PixelCorners>("corners");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QPoint>("marker"); // the base point, in the image

    // The crop's size is the box plus 40; the base point sits on the box's
    // left edge, where the marker covers the frame.
    QTest::newRow("inside the image") << box(20, 15, 50, 25) << QSize(70, 50) << QPoint(20, 20);
    QTest::newRow("base point halfway between rows, truncated down")
        << box(20, 15, 50, 26) << QSize(70, 51) << QPoint(20, 20);
    QTest::newRow("touching the left and top edges")
        << box(0, 0, 30, 9) << QSize(70, 49) << QPoint(0, 4);
    QTest::newRow("touching the right and bottom edges")
        << box(59, 30, 79, 39) << QSize(60, 49) << QPoint(59, 34);
    // The frame's left edge and the marker's centre lie left of the image;
    // only the part of the frame on the image is drawn.
    QTest::newRow("half outside on the left")
        << box(-10, 5, 20, 15) << QSize(70, 50) << QPoint(-10, 10);
    // -1.5 truncates toward zero to -1: the marker's lowest row is on the image.
    QTest::newRow("base point above the image, truncated toward zero")
        << box(30, -3, 60, 0) << QSize(70, 43) << QPoint(30, -1);
    // The box starts at the image's far corner and the origin: corners left
    // of the image still stretch it to x 0.
    QTest::newRow("all corners left of the image")
        << box(-30, 10, -20, 20) << QSize(70, 50) << QPoint(-30, 15);
}

void TestRowPreview::previewPixels() {
    QFETCH(PixelCorners, corners);
    QFETCH(QSize, size);
    QFETCH(QPoint, marker);
    const QImage source = noise(80, 40, 11);
    const QImage preview = makeRowPreview(source, corners, frameColour);
    QCOMPARE(preview.size(), size);
    const QImage expected = expectedPreview(source, corners);
    QCOMPARE(preview, expected);

    // The marker, read on its own: the red border and the centre in the
    // frame colour, where they lie on the image.
    int minX = source.width(), minY = source.height();
    for (int i = 0; i < 8; i += 2) {
        minX = std::min(minX, corners[size_t(i)]);
        minY = std::min(minY, corners[size_t(i + 1)]);
    }
    const QPoint origin(minX - 20, minY - 20);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const QPoint p = marker + QPoint(dx, dy);
            const QRgb want = !source.rect().contains(p) ? white
                              : (dx == 0 && dy == 0)     ? frameColour.rgb()
                                                         : red;
            QCOMPARE(preview.pixel(p - origin), want);
        }
    }
}

void TestRowPreview::slantedFrameThroughItsCorners() {
    QImage blank(100, 100, QImage::Format_RGB32);
    blank.fill(Qt::black);
    const PixelCorners c{20, 60, 70, 30, 78, 44, 28, 74};
    const QImage preview = makeRowPreview(blank, c, frameColour);
    QCOMPARE(preview.size(), QSize(58 + 40, 44 + 40));
    const QPoint origin(0, 10);
    const auto frameAt = [&](int x, int y) {
        return preview.pixel(QPoint(x, y) - origin) == frameColour.rgb();
    };
    // A slanted line's pixels are the rasteriser's choice; the frame reaches
    // each corner, crosses every row twice and is not filled.
    for (int i = 0; i < 8; i += 2) {
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                near = near || frameAt(c[size_t(i)] + dx, c[size_t(i + 1)] + dy);
        QVERIFY2(near, qPrintable(QString("corner %1").arg(i / 2 + 1)));
    }
    const auto drawnAt = [&](int x, int y) {
        return preview.pixel(QPoint(x, y) - origin) != qRgb(0, 0, 0);
    };
    // The marker joins the left edge's run.
    for (int y = 31; y < 74; ++y) {
        int crossings = 0;
        for (int x = 1; x < preview.width(); ++x)
            crossings += drawnAt(x, y) && !drawnAt(x - 1, y);
        QVERIFY2(crossings == 2, qPrintable(QString("row %1: %2").arg(y).arg(crossings)));
    }
    QCOMPARE(preview.pixel(QPoint(49, 52) - origin), qRgb(0, 0, 0));
    QVERIFY(frameAt(24, 67)); // the base point
    QCOMPARE(preview.pixel(QPoint(25, 67) - origin), red);
}

void TestRowPreview::loadedLikeDecoded_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<PixelCorners>("corners");
    // saveCapture's own file; Qt's writer with its adaptive filters, which
    // the reading must undo; formats the capture never has (alpha, grey).
    for (const char* writer : {"saveCapture", "Qt RGB", "Qt ARGB", "Qt grey"})
        for (const auto& [name, corners] : boxesOn240x160())
            QTest::addRow("%s, %s", writer, name) << QString::fromLatin1(writer) << corners;
}

void TestRowPreview::loadedLikeDecoded() {
    QFETCH(QString, writer);
    QFETCH(PixelCorners, corners);
    QTemporaryDir dir;
    const QString path = dir.filePath("source.png");
    QImage image = noise(240, 160, 5);
    if (writer == "saveCapture") {
        QVERIFY(saveCapture(image, path));
    } else {
        if (writer == "Qt ARGB") {
            image = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); x += 3)
                    image.setPixel(x, y, image.pixel(x, y) & 0x7fffffffu);
        } else if (writer == "Qt grey") {
            image = image.convertToFormat(QImage::Format_Grayscale8);
        }
        QVERIFY(image.save(path, "PNG"));
    }
    const QImage expected = makeRowPreview(decoded(path), corners, frameColour);
    QVERIFY(!expected.isNull());
    QCOMPARE(loadRowPreview(path, corners, frameColour), expected);
}

void TestRowPreview::fileReadAfreshEachTime() {
    QTemporaryDir dir;
    const QString path = dir.filePath("source.png");
    const PixelCorners corners = box(40, 100, 90, 120);
    const QImage first = noise(240, 160, 1), second = noise(240, 160, 2);
    QVERIFY(saveCapture(first, path));
    QCOMPARE(loadRowPreview(path, corners, frameColour),
             makeRowPreview(first, corners, frameColour));
    QVERIFY(saveCapture(second, path));
    const QImage again = loadRowPreview(path, corners, frameColour);
    QCOMPARE(again, makeRowPreview(second, corners, frameColour));
    QVERIFY(again != makeRowPreview(first, corners, frameColour));
}

void TestRowPreview::truncatedFile_data() {
    QTest::addColumn<PixelCorners>("corners");
    QTest::addColumn<int>("percent"); // of the file kept
    QTest::addColumn<bool>("shown");
    // The rows a crop needs come first in the file; what follows them is
    // not read.
    QTest::newRow("top rows, 60% kept") << box(100, 0, 140, 8) << 60 << true;
    QTest::newRow("last rows, 60% kept") << box(30, 150, 80, 159) << 60 << false;
    QTest::newRow("middle, 20% kept") << box(60, 70, 190, 90) << 20 << false;
    QTest::newRow("last rows, 99% kept") << box(30, 150, 80, 159) << 99 << false;
    QTest::newRow("top rows, 3% kept") << box(100, 0, 140, 8) << 3 << false;
}

void TestRowPreview::truncatedFile() {
    QFETCH(PixelCorners, corners);
    QFETCH(int, percent);
    QFETCH(bool, shown);
    QTemporaryDir dir;
    const QString path = dir.filePath("source.png");
    const QImage image = noise(240, 160, 9);
    QVERIFY(saveCapture(image, path));
    const QByteArray whole = fileBytes(path);
    writeBytes(path, whole.left(whole.size() * percent / 100));
    if (shown) {
        QCOMPARE(loadRowPreview(path, corners, frameColour),
                 makeRowPreview(image, corners, frameColour));
        return;
    }
    try {
        loadRowPreview(path, corners, frameColour);
        QFAIL("no error for a cut-off file");
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString::fromStdString(e.what()).contains(path), e.what());
    }
}

void TestRowPreview::undecodable_data() {
    QTest::addColumn<QString>("damage");
    QTest::newRow("no file") << "missing";
    QTest::newRow("empty file") << "empty";
    QTest::newRow("text") << "text";
    QTest::newRow("PNG signature, then nothing") << "signature";
    QTest::newRow("header's CRC wrong") << "header crc";
    QTest::newRow("width 0 in the header") << "width 0";
    QTest::newRow("image data not deflated") << "zlib header";
    QTest::newRow("image data's CRC wrong") << "data crc";
}

void TestRowPreview::undecodable() {
    QFETCH(QString, damage);
    QTemporaryDir dir;
    const QString path = dir.filePath("source.png");
    QVERIFY(saveCapture(noise(240, 160, 3), path));
    QByteArray png = fileBytes(path);
    const qsizetype ihdr = chunkAt(png, "IHDR"), idat = chunkAt(png, "IDAT");
    QVERIFY(ihdr > 0 && idat > 0);
    if (damage == "missing")
        QVERIFY(QFile::remove(path));
    else if (damage == "empty")
        writeBytes(path, {});
    else if (damage == "text")
        writeBytes(path, "10,20,110,20,110,38,10,38\n");
    else if (damage == "signature")
        writeBytes(path, png.left(8));
    else if (damage == "header crc")
        png[ihdr + 12] = char(png[ihdr + 12] ^ 1), writeBytes(path, png);
    else if (damage == "width 0")
        qToBigEndian(quint32(0), png.data() + ihdr + 8), fixCrc(png, ihdr), writeBytes(path, png);
    else if (damage == "zlib header")
        png[idat + 8] = 0x7f, fixCrc(png, idat), writeBytes(path, png);
    else if (damage == "data crc")
        png[idat + 100] = char(png[idat + 100] ^ 0x55), writeBytes(path, png);

    // The last rows, so that every row of the image is needed.
    try {
        const QImage preview = loadRowPreview(path, box(30, 150, 80, 159), frameColour);
        QFAIL(qPrintable(
            QString("no error; a %1 x %2 picture").arg(preview.width()).arg(preview.height())));
    } catch (const std::runtime_error& e) {
        QVERIFY2(QString::fromStdString(e.what()).contains(path), e.what());
    }
}

void TestRowPreview::captureFileIsPlainRgb() {
    QTemporaryDir dir;
    const QString path = dir.filePath("source.png");
    const QImage image = noise(300, 7, 4);
    QVERIFY(saveCapture(image, path));
    const QByteArray png = fileBytes(path);
    const qsizetype ihdr = chunkAt(png, "IHDR");
    QCOMPARE(ihdr, 8);
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + ihdr + 8), 300u); // width
    QCOMPARE(qFromBigEndian<quint32>(png.constData() + ihdr + 12), 7u);  // height
    QCOMPARE(int(png[ihdr + 16]), 8);                                    // bits a channel
    QCOMPARE(int(png[ihdr + 17]), 2);                                    // RGB, no alpha
    QCOMPARE(int(png[ihdr + 20]), 0);                                    // not interlaced
    QCOMPARE(chunkAt(png, "tRNS"), -1);
    QImage read = decoded(path);
    QVERIFY(!read.hasAlphaChannel());
    QCOMPARE(read.convertToFormat(QImage::Format_RGB888),
             image.convertToFormat(QImage::Format_RGB888));
}

QTEST_MAIN(TestRowPreview)
#include "tst_rowpreview.moc"

#include "editing/rowpreview.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <limits>
#include <png.h>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMargin = 20;
// Corner fields come from a file; a crop beyond this size means they are nonsense.
constexpr qint64 kLargestCropSide = 1 << 15;

struct Bounds {
    int minX, minY, maxX, maxY;
};

// The corners' box, started from the image's far corner and the origin, so
// that corners all on one side of the image still give a box that touches it.
Bounds boundsOf(const PixelCorners& c, const QSize& image) {
    Bounds b{image.width(), image.height(), 0, 0};
    for (int i = 0; i < 8; i += 2) {
        b.minX = std::min(b.minX, c[size_t(i)]);
        b.maxX = std::max(b.maxX, c[size_t(i)]);
        b.minY = std::min(b.minY, c[size_t(i + 1)]);
        b.maxY = std::max(b.maxY, c[size_t(i + 1)]);
    }
    return b;
}

// The preview's picture before the frame: its pixel (0, 0) is the image's
// (left, top).
struct Crop {
    QImage picture;
    int left, top;
};

// A white crop of the corners' box and its margin; nothing when it is too
// large to make.
std::optional<Crop> whiteCrop(const PixelCorners& c, const QSize& image) {
    const Bounds b = boundsOf(c, image);
    const qint64 width = qint64(b.maxX) - b.minX + 2 * kMargin;
    const qint64 height = qint64(b.maxY) - b.minY + 2 * kMargin;
    if (width > kLargestCropSide || height > kLargestCropSide)
        return std::nullopt;
    QImage picture(int(width), int(height), QImage::Format_RGB888);
    if (picture.isNull())
        return std::nullopt;
    picture.fill(Qt::white);
    return Crop{picture, b.minX - kMargin, b.minY - kMargin};
}

// The frame and the marker go on the crop once the image's pixels are in
// it; only the image's size matters for them, so the decoded whole and the
// rows read for the crop alone give the same picture.
QImage framed(Crop crop, const QSize& image, const PixelCorners& c, const QColor& frameColour) {
    const QRect imageInCrop = QRect(QPoint(0, 0), image).translated(-crop.left, -crop.top);
    QPainter painter(&crop.picture);
    // Drawn on the image, the frame and the marker end at its edges.
    painter.setClipRect(imageInCrop);
    painter.translate(-crop.left, -crop.top);
    painter.setPen(QPen(frameColour, 0));
    const QPoint p[4] = {{c[0], c[1]}, {c[2], c[3]}, {c[4], c[5]}, {c[6], c[7]}};
    painter.drawPolygon(p, 4);
    const int cx = int((double(c[0]) + c[6]) / 2);
    const int cy = int((double(c[1]) + c[7]) / 2);
    painter.fillRect(QRect(cx - 1, cy - 1, 3, 3), QColor(255, 0, 0));
    painter.fillRect(QRect(cx, cy, 1, 1), frameColour);
    painter.end();
    return crop.picture;
}

QImage previewOfDecodedFile(const QString& path, const PixelCorners& corners,
                            const QColor& frameColour) {
    QImageReader reader(path);
    const QImage source = reader.read();
    if (source.isNull())
        throw std::runtime_error(
            u"%1 を読み込めません (%2)"_s.arg(path, reader.errorString()).toStdString());
    return makeRowPreview(source, corners, frameColour);
}

// A PNG read with libpng, row by row: a PNG can only be inflated from its
// start, but it need not be inflated past the crop's last row, and rows
// above the crop need no image of their own. libpng reports errors by
// longjmp, so the functions that call it hold nothing with a destructor.
struct PngRead {
    QFile file;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[200] = {};

    explicit PngRead(const QString& path) : file(path) {}
    ~PngRead() { png_destroy_read_struct(&png, &info, nullptr); }
};

void onPngError(png_structp png, png_const_charp message) {
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    qstrncpy(read->error, message, sizeof read->error);
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void onPngData(png_structp png, png_bytep data, size_t length) {
    auto* read = static_cast<PngRead*>(png_get_io_ptr(png));
    if (read->file.read(reinterpret_cast<char*>(data), qint64(length)) != qint64(length))
        png_error(png, "the file ends early");
}

struct PngHeader {
    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
    bool transparentColour = false;
};

bool readPngHeader(PngRead& read, PngHeader& header) {
    if (setjmp(png_jmpbuf(read.png)))
        return false;
    png_set_read_fn(read.png, &read, onPngData);
    png_read_info(read.png, read.info);
    png_get_IHDR(read.png, read.info, &header.width, &header.height, &header.bitDepth,
                 &header.colourType, &header.interlace, nullptr, nullptr);
    header.transparentColour = png_get_valid(read.png, read.info, PNG_INFO_tRNS) != 0;
    return true;
}

// Rows up to `lastRow`, each into `row`; from `firstRow` on, `bytes` of
// them from `offset` go to the crop's lines.
bool readPngRows(PngRead& read, png_bytep row, int firstRow, int lastRow, size_t offset,
                 size_t bytes, uchar* lines, qsizetype lineStep) {
    if (setjmp(png_jmpbuf(read.png)))
        return false;
    for (int y = 0; y <= lastRow; ++y) {
        png_read_row(read.png, row, nullptr);
        if (y >= firstRow)
            std::memcpy(lines + (y - firstRow) * lineStep, row + offset, bytes);
    }
    return true;
}

} // namespace

QImage makeRowPreview(const QImage& source, const PixelCorners& c, const QColor& frameColour) {
    std::optional<Crop> crop = whiteCrop(c, source.size());
    if (!crop)
        return {};
    QPainter painter(&crop->picture);
    painter.drawImage(QPoint(-crop->left, -crop->top), source);
    painter.end();
    return framed(*crop, source.size(), c, frameColour);
}

QImage loadRowPreview(const QString& path, const PixelCorners& corners, const QColor& frameColour) {
    PngRead read(path);
    char signature[8];
    if (!read.file.open(QIODevice::ReadOnly) ||
        read.file.read(signature, sizeof signature) != qint64(sizeof signature) ||
        png_sig_cmp(reinterpret_cast<png_const_bytep>(signature), 0, sizeof signature) != 0)
        return previewOfDecodedFile(path, corners, frameColour);

    const auto fail = [&] {
        throw std::runtime_error(
            u"%1 を読み込めません (%2)"_s.arg(path, QString::fromLatin1(read.error)).toStdString());
    };
    read.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, onPngError, onPngWarning);
    if (read.png)
        read.info = png_create_info_struct(read.png);
    if (!read.info) {
        qstrncpy(read.error, "out of memory", sizeof read.error);
        fail();
    }
    png_set_sig_bytes(read.png, sizeof signature);
    // The stream's checksum is checked only at its end, which a crop's rows
    // rarely reach; computing it costs a third of the inflating.
    png_set_option(read.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    PngHeader header;
    if (!readPngHeader(read, header))
        fail();
    // The capture's own kind; any other is left to the image reader, whose
    // conversions (palettes, alpha over white, 16 bits) the picture must match.
    if (header.bitDepth != 8 || header.colourType != PNG_COLOR_TYPE_RGB ||
        header.interlace != PNG_INTERLACE_NONE || header.transparentColour ||
        header.width > png_uint_32(std::numeric_limits<int>::max()) ||
        header.height > png_uint_32(std::numeric_limits<int>::max()))
        return previewOfDecodedFile(path, corners, frameColour);

    const QSize size(int(header.width), int(header.height));
    std::optional<Crop> crop = whiteCrop(corners, size);
    if (!crop)
        return {};
    const QRect part =
        QRect(QPoint(0, 0), size) & QRect(QPoint(crop->left, crop->top), crop->picture.size());
    if (!part.isEmpty()) {
        std::vector<png_byte> row(size_t(header.width) * 3);
        uchar* lines = crop->picture.bits() +
                       qsizetype(part.top() - crop->top) * crop->picture.bytesPerLine() +
                       qsizetype(part.left() - crop->left) * 3;
        if (!readPngRows(read, row.data(), part.top(), part.bottom(), size_t(part.left()) * 3,
                         size_t(part.width()) * 3, lines, crop->picture.bytesPerLine()))
            fail();
    }
    return framed(*crop, size, corners, frameColour);
}

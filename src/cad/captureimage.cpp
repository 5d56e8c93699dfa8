#include "cad/captureimage.h"

#include "base/wholefile.h"

#include <QIODevice>
#include <csetjmp>
#include <png.h>

namespace {

// libpng reports errors by longjmp, so the function that calls it holds
// nothing with a destructor.
struct PngWrite {
    QIODevice* file;
    png_structp png = nullptr;
    png_infop info = nullptr;

    explicit PngWrite(QIODevice* f) : file(f) {}
    ~PngWrite() { png_destroy_write_struct(&png, &info); }
};

void onPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void onPngData(png_structp png, png_bytep data, size_t length) {
    auto* write = static_cast<PngWrite*>(png_get_io_ptr(png));
    if (write->file->write(reinterpret_cast<const char*>(data), qint64(length)) != qint64(length))
        png_error(png, "write failed");
}

void onPngFlush(png_structp) {}

bool writeRgbPng(PngWrite& write, const QImage& rgb) {
    if (setjmp(png_jmpbuf(write.png)))
        return false;
    png_set_write_fn(write.png, &write, onPngData, onPngFlush);
    png_set_IHDR(write.png, write.info, png_uint_32(rgb.width()), png_uint_32(rgb.height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    // The row display decodes this file again at every row it shows. On a
    // 3840 x 2160 CAD capture, unfiltered rows at level 1 inflate in a quarter
    // of the time of Qt's adaptive filters at level 6 (Paeth is slow to
    // undo; level 6's shorter matches are slow to inflate), and the file
    // comes out smaller (letravo-preview-bench).
    png_set_filter(write.png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(write.png, 1);
    png_write_info(write.png, write.info);
    for (int y = 0; y < rgb.height(); ++y)
        png_write_row(write.png, rgb.constScanLine(y));
    png_write_end(write.png, write.info);
    return true;
}

bool writePng(const QImage& rgb, QIODevice& file) {
    PngWrite write(&file);
    write.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, onPngError, onPngWarning);
    if (write.png)
        write.info = png_create_info_struct(write.png);
    return write.info && writeRgbPng(write, rgb);
}

} // namespace

bool saveCapture(const QImage& image, const QString& path) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    return !rgb.isNull() &&
           writeWholeFile(path, [&](QIODevice& file) { return writePng(rgb, file); });
}

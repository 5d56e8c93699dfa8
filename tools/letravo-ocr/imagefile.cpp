/*
 * Moves images between disk and OpenCV matrices through Leptonica, whose 32-bit pixels are packed
 * words and have to be taken apart and rebuilt channel by channel. Reading signals failure with an
 * empty matrix and writing with false; the reason for an unreadable file comes from a separate
 * check that looks at the header alone. That check also enforces the pixel limit, which the
 * decoder here does not, so it belongs before decoding. Each entry point silences Leptonica's own
 * messages first.
 */
#include "imagefile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <leptonica/allheaders.h>
#include <memory>

namespace letravo::ocrtool {

namespace {

struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

// The static initialiser runs once per process, so calling this at every entry point costs next to
// nothing.
void quietLeptonica() {
    // A file that is no image is reported by the caller, once and clearly.
    static const bool quiet = (setMsgSeverity(L_SEVERITY_NONE), true);
    (void)quiet;
}

} // namespace

cv::Mat readImage(const std::string& path) {
    quietLeptonica();
    PixPtr pix(pixRead(path.c_str()));
    if (!pix)
        return {};
    PixPtr rgb(pixConvertTo32(pix.get()));
    if (!rgb)
        return {};
    const int w = int(pixGetWidth(rgb.get())), h = int(pixGetHeight(rgb.get()));
    const int wpl = int(pixGetWpl(rgb.get()));
    const l_uint32* data = pixGetData(rgb.get());
    // A transparent pixel is the ground the viewer shows through it, white,
    // whatever colour the file keeps under it (often black).
    const bool alpha = pixGetSpp(rgb.get()) == 4;
    // Blends over white in integers, where adding 127 rounds to nearest: c=100 with a=128 gives
    // (12800 + 32385 + 127) / 255 = 177, and a=0 gives 255 whatever c is.
    const auto over = [](l_uint32 c, l_uint32 a) {
        return uchar((c * a + 255 * (255 - a) + 127) / 255);
    };
    cv::Mat out(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + size_t(y) * size_t(wpl);
        auto* row = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < w; ++x) {
            const l_uint32 v = line[x];
            const l_uint32 b = (v >> L_BLUE_SHIFT) & 0xff, g = (v >> L_GREEN_SHIFT) & 0xff,
                           r = (v >> L_RED_SHIFT) & 0xff;
            if (alpha) {
                const l_uint32 a = (v >> L_ALPHA_SHIFT) & 0xff;
                // Blue goes first, as OpenCV's channel order wants it.
                row[x] = cv::Vec3b(over(b, a), over(g, a), over(r, a));
            } else {
                row[x] = cv::Vec3b(uchar(b), uchar(g), uchar(r));
            }
        }
    }
    return out;
}

std::string imageProblem(const std::string& path) {
    quietLeptonica();
    // Opened first for the system's reason (missing, not permitted).
    FILE* file = std::fopen(path.c_str(), "rb");
    // errno is read straight after the failed open, before another call can overwrite it.
    if (!file)
        return std::strerror(errno);
    std::fclose(file);
    l_int32 format = 0, w = 0, h = 0, bps = 0, spp = 0, colormap = 0;
    const bool read = pixReadHeader(path.c_str(), &format, &w, &h, &bps, &spp, &colormap) == 0;
    if (!read || w <= 0 || h <= 0)
        return "it is no image that can be read (PNG, JPEG, BMP, TIFF, GIF, WebP, PNM)";
    // Widened before multiplying, since 70000 x 70000 is 4.9 billion and would overflow a 32-bit
    // int.
    if (static_cast<long long>(w) * h > kMaxImagePixels)
        return "it is " + std::to_string(w) + " x " + std::to_string(h) +
               " pixels, more than a screen can show (at most " + std::to_string(kMaxImagePixels) +
               " pixels are read)";
    return {};
}

bool writeImage(const std::string& path, const cv::Mat& image) {
    quietLeptonica();
    if (image.empty() || image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3))
        return false;
    const bool grey = image.channels() == 1;
    PixPtr pix(pixCreate(image.cols, image.rows, grey ? 8 : 32));
    if (!pix)
        return false;
    // Rows are padded to whole 32-bit words, so a grey row 5 pixels wide takes 2 words; stepping
    // by the width would shear the picture.
    const int wpl = int(pixGetWpl(pix.get()));
    l_uint32* data = pixGetData(pix.get());
    for (int y = 0; y < image.rows; ++y) {
        l_uint32* line = data + size_t(y) * size_t(wpl);
        for (int x = 0; x < image.cols; ++x) {
            if (grey) {
                // Leptonica keeps bytes in big-endian order within each word, so the macro places
                // the pixel where a plain byte write would land wrongly on a little-endian
                // machine.
                SET_DATA_BYTE(line, x, image.at<uchar>(y, x));
            } else {
                const cv::Vec3b p = image.at<cv::Vec3b>(y, x);
                line[x] = l_uint32(p[2]) << L_RED_SHIFT | l_uint32(p[1]) << L_GREEN_SHIFT |
                          l_uint32(p[0]) << L_BLUE_SHIFT;
            }
        }
    }
    return pixWritePng(path.c_str(), pix.get(), 0) == 0;
}

} // namespace letravo::ocrtool

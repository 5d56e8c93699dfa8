#include "imagefile.h"

#include <cstdint>
#include <leptonica/allheaders.h>
#include <memory>

namespace letravo::ocrtool {

namespace {

struct PixDeleter {
    void operator()(PIX* p) const { pixDestroy(&p); }
};
using PixPtr = std::unique_ptr<PIX, PixDeleter>;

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
    cv::Mat out(h, w, CV_8UC3);
    for (int y = 0; y < h; ++y) {
        const l_uint32* line = data + size_t(y) * size_t(wpl);
        auto* row = out.ptr<cv::Vec3b>(y);
        for (int x = 0; x < w; ++x) {
            const l_uint32 v = line[x];
            row[x] =
                cv::Vec3b(uchar((v >> L_BLUE_SHIFT) & 0xff), uchar((v >> L_GREEN_SHIFT) & 0xff),
                          uchar((v >> L_RED_SHIFT) & 0xff));
        }
    }
    return out;
}

bool writeImage(const std::string& path, const cv::Mat& image) {
    quietLeptonica();
    if (image.empty() || image.depth() != CV_8U || (image.channels() != 1 && image.channels() != 3))
        return false;
    const bool grey = image.channels() == 1;
    PixPtr pix(pixCreate(image.cols, image.rows, grey ? 8 : 32));
    if (!pix)
        return false;
    const int wpl = int(pixGetWpl(pix.get()));
    l_uint32* data = pixGetData(pix.get());
    for (int y = 0; y < image.rows; ++y) {
        l_uint32* line = data + size_t(y) * size_t(wpl);
        for (int x = 0; x < image.cols; ++x) {
            if (grey) {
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

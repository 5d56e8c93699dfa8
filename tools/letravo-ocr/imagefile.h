#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace letravo::ocrtool {

// Images are read and written with Leptonica, which Tesseract loads anyway:
// OpenCV's image codecs pull in some seventy further shared libraries, and
// loading them took a tenth of a second at every start.

// The image as 8-bit BGR (grey and palette images expanded, transparent
// pixels composed over white, as a viewer shows them); empty if the file
// cannot be read as an image.
cv::Mat readImage(const std::string& path);

// The most pixels the tool reads: twice an 8K screen. A capture of a screen
// is never larger, and a larger image would take gigabytes and hours.
inline constexpr long long kMaxImagePixels = 2LL * 7680 * 4320;

// Why the file at `path` cannot be read as an image, from its header and
// without decoding it: "" when it can be.
std::string imageProblem(const std::string& path);

// PNG of an 8-bit grey or BGR image (for the debugging hooks).
bool writeImage(const std::string& path, const cv::Mat& image);

} // namespace letravo::ocrtool

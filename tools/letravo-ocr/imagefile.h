#pragma once

#include <opencv2/core.hpp>
#include <string>

namespace letravo::ocrtool {

// Images are read and written with Leptonica, which Tesseract loads anyway:
// OpenCV's image codecs pull in some seventy further shared libraries, and
// loading them took a tenth of a second at every start.

// The image as 8-bit BGR (alpha dropped, grey and palette images expanded);
// empty if the file cannot be read as an image.
cv::Mat readImage(const std::string& path);

// PNG of an 8-bit grey or BGR image (for the debugging hooks).
bool writeImage(const std::string& path, const cv::Mat& image);

} // namespace letravo::ocrtool

#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <string>

namespace letravo::ocrtool {

// Four corners in pixels of the input image, in reading order: top-left,
// top-right, bottom-right, bottom-left of the text as read. For a vertical
// (top-to-bottom) column they are the upright box in screen order instead.
using Quad = std::array<cv::Point2f, 4>;

struct TextLine {
    std::string text; // UTF-8
    Quad corners;
    bool vertical = false;
    float confidence = 0; // 0..100
};

} // namespace letravo::ocrtool

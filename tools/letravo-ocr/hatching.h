#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace letravo::ocrtool {

// Hatching (sections, walls cut, paved areas) runs through the labels set
// in it: parallel straight lines a few pixels apart, which the detector
// takes for texture and the readers for strokes.
struct HatchSettings {
    int runLength = 21;       // a straight diagonal run this long is a hatch line's
    int spacing = 15;         // lines this close (pixels) make one area
    int minArea = 900;        // an area smaller than this is no hatching
    float maxDensity = 0.5f;  // of its area in hatch ink: more is a lone line
    float minDensity = 0.04f; // ... less, scattered strokes
};

struct Hatching {
    std::vector<cv::Rect> areas;
    cv::Mat lines; // the hatch lines' ink (255), empty when there are none
};

// The hatched areas of `ink` (inkOf the capture), at 45 and 135 degrees.
Hatching findHatching(const cv::Mat& ink, const HatchSettings& settings = {});

// The capture with the hatch lines painted over in the ground colour.
cv::Mat withoutHatching(const cv::Mat& bgr, const cv::Mat& ink, const cv::Vec3b& ground,
                        const Hatching& hatching);

} // namespace letravo::ocrtool

#pragma once

#include "network.h"

#include <memory>
#include <opencv2/core.hpp>

namespace letravo::ocrtool {

// The PP-OCR direction classifier: is a text line crop, already turned to
// lie horizontally, upright or upside down?
class DirectionClassifier {
public:
    explicit DirectionClassifier(const NetworkFile& model);

    // Probability that the crop is upside down (0..1).
    float upsideDown(const cv::Mat& bgr);

private:
    std::unique_ptr<Network> m_net; // the input size is fixed at 1x3x48x192
};

} // namespace letravo::ocrtool

/*
 * Gives plane geometry pi and a vector's Euclidean length, in single precision.
 */
#pragma once

#include <cmath>
#include <opencv2/core.hpp>

namespace letravo::ocrtool {

constexpr float pi = 3.14159265358979f;

inline float norm(cv::Point2f p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

} // namespace letravo::ocrtool

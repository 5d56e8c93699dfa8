#include "directionclassifier.h"

#include <algorithm>
#include <cmath>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>

namespace letravo::ocrtool {

namespace {
constexpr int inputHeight = 48;
constexpr int inputWidth = 192;
} // namespace

// One thread: it turns one line at a time, and its run is over before a
// second thread would have started.
DirectionClassifier::DirectionClassifier(const NetworkFile& model) : m_net(openNetwork(model, 1)) {}

float DirectionClassifier::upsideDown(const cv::Mat& bgr) {
    if (bgr.empty())
        return 0;
    // Resize to the model's height keeping the aspect; a longer line is
    // squeezed to the width, a shorter one padded with zeros (the mean).
    const double aspect = double(bgr.cols) / bgr.rows;
    const int width = std::clamp(int(std::ceil(inputHeight * aspect)), 1, inputWidth);
    cv::Mat resized;
    cv::resize(bgr, resized, cv::Size(width, inputHeight));
    cv::Mat f;
    resized.convertTo(f, CV_32FC3, 1.0 / 127.5, -1.0);
    cv::Mat padded(inputHeight, inputWidth, CV_32FC3, cv::Scalar::all(0));
    f.copyTo(padded(cv::Rect(0, 0, width, inputHeight)));
    const cv::Mat out =
        m_net->forward(cv::dnn::blobFromImage(padded)); // 1x2: [upright, upside down]
    return out.at<float>(0, 1);
}

} // namespace letravo::ocrtool

#include "textdetector.h"

#include "imagefile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <opencv2/imgproc.hpp>

namespace letravo::ocrtool {

TextDetector::TextDetector(const std::string& modelPath) : m_modelPath(modelPath) {}

cv::dnn::Net& TextDetector::netFor(cv::Size size) {
    const auto key = std::make_pair(size.width, size.height);
    auto it = m_nets.find(key);
    if (it == m_nets.end()) {
        if (m_nets.size() >= keptNets)
            m_nets.erase(
                std::min_element(m_nets.begin(), m_nets.end(), [](const auto& a, const auto& b) {
                    return a.second.lastUse < b.second.lastUse;
                }));
        cv::dnn::Net net = cv::dnn::readNetFromONNX(m_modelPath);
        net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
        net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
        it = m_nets.emplace(key, SizedNet{std::move(net)}).first;
    }
    it->second.lastUse = ++m_uses;
    return it->second.net;
}

cv::Mat TextDetector::probability(const cv::Mat& bgr) {
    // ImageNet mean and deviation, applied to the channels in BGR order as
    // the model was trained.
    static const cv::Scalar mean(0.485 * 255, 0.456 * 255, 0.406 * 255);
    static const cv::Scalar stdev(0.229 * 255, 0.224 * 255, 0.225 * 255);
    cv::Mat f;
    bgr.convertTo(f, CV_32FC3);
    f -= mean;
    cv::divide(f, stdev, f);
    cv::Mat blob = cv::dnn::blobFromImage(f);
    const auto t0 = std::chrono::steady_clock::now();
    cv::dnn::Net& net = netFor(bgr.size());
    const auto t1 = std::chrono::steady_clock::now();
    net.setInput(blob);
    cv::Mat out = net.forward();
    if (trace) {
        using ms = std::chrono::duration<double, std::milli>;
        std::fprintf(stderr, "detector %dx%d: load %.0f ms, run %.0f ms\n", bgr.cols, bgr.rows,
                     ms(t1 - t0).count(), ms(std::chrono::steady_clock::now() - t1).count());
    }
    // 1x1xHxW
    return cv::Mat(out.size[2], out.size[3], CV_32F, out.ptr<float>()).clone();
}

namespace {

int roundTo32(double v) {
    return std::max(32, int(std::lround(v / 32.0)) * 32);
}

float boxScore(const cv::Mat& prob, const std::vector<cv::Point>& contour) {
    const cv::Rect r = cv::boundingRect(contour) & cv::Rect(0, 0, prob.cols, prob.rows);
    if (r.empty())
        return 0;
    cv::Mat mask = cv::Mat::zeros(r.size(), CV_8U);
    std::vector<cv::Point> shifted;
    for (const cv::Point& p : contour)
        shifted.push_back(p - r.tl());
    cv::fillPoly(mask, std::vector<std::vector<cv::Point>>{shifted}, 255);
    return float(cv::mean(prob(r), mask)[0]);
}

} // namespace

std::vector<DetectedBox> TextDetector::detect(const cv::Mat& bgr) {
    // Upscale as far as the pixel budget allows; a capture above the budget
    // even unscaled is cut into tiles instead.
    const double pixels = double(bgr.cols) * bgr.rows;
    const double scale = std::max(1.0, std::min<double>(upscale, std::sqrt(maxPixels / pixels)));
    cv::Mat big;
    cv::resize(bgr, big, cv::Size(), scale, scale, scale > 1 ? cv::INTER_CUBIC : cv::INTER_AREA);

    cv::Mat prob(big.size(), CV_32F, cv::Scalar(0));
    const int tileSide = roundTo32(std::sqrt(double(maxPixels)));
    // Only a capture above the budget unscaled is tiled: an upscaled one is
    // at the budget by construction, and rounding its sides must not make it
    // two overlapping runs of the network.
    const bool tiled = pixels > maxPixels;
    if (!tiled) {
        cv::Mat in;
        const cv::Size size(roundTo32(big.cols), roundTo32(big.rows));
        cv::resize(big, in, size, 0, 0, cv::INTER_LINEAR);
        cv::Mat p = probability(in);
        cv::resize(p, prob, big.size(), 0, 0, cv::INTER_LINEAR);
    } else {
        // Overlapping tiles of one fixed size; the maximum wins where they
        // overlap, so a line cut by one tile's edge is whole in the other.
        const int overlap = 128;
        const int step = tileSide - overlap;
        for (int y = 0; y < big.rows; y += step) {
            for (int x = 0; x < big.cols; x += step) {
                cv::Rect r(x, y, tileSide, tileSide);
                r.x = std::max(0, std::min(r.x, big.cols - tileSide));
                r.y = std::max(0, std::min(r.y, big.rows - tileSide));
                r &= cv::Rect(0, 0, big.cols, big.rows);
                cv::Mat tile(tileSide, tileSide, big.type(), cv::Scalar::all(0));
                big(r).copyTo(tile(cv::Rect(0, 0, r.width, r.height)));
                cv::Mat p = probability(tile);
                cv::Mat dst = prob(r);
                cv::max(dst, p(cv::Rect(0, 0, r.width, r.height)), dst);
                if (x + tileSide >= big.cols)
                    break;
            }
            if (y + tileSide >= big.rows)
                break;
        }
    }

    if (!probabilityImage.empty()) {
        cv::Mat shown;
        prob.convertTo(shown, CV_8U, 255);
        writeImage(probabilityImage, shown);
    }
    cv::Mat bitmap = prob > binaryThreshold;
    std::vector<std::vector<cv::Point>> contours;
    cv::findContours(bitmap, contours, cv::RETR_LIST, cv::CHAIN_APPROX_SIMPLE);

    std::vector<DetectedBox> boxes;
    for (const auto& contour : contours) {
        if (contour.size() < 3)
            continue;
        cv::RotatedRect rect = cv::minAreaRect(contour);
        if (std::min(rect.size.width, rect.size.height) < 3)
            continue;
        const float score = boxScore(prob, contour);
        if (score < boxThreshold)
            continue;
        // The model predicts a shrunk kernel of each text; grow it back by
        // the offset distance D = A * r / L that it was shrunk by.
        const double area = cv::contourArea(contour);
        const double length = cv::arcLength(contour, true);
        if (length <= 0)
            continue;
        const float d = float(area * unclipRatio / length);
        rect.size.width += 2 * d;
        rect.size.height += 2 * d;
        if (std::min(rect.size.width, rect.size.height) < 5)
            continue;
        rect.center /= float(scale);
        rect.size.width /= float(scale);
        rect.size.height /= float(scale);
        boxes.push_back({rect, score});
    }
    return boxes;
}

void addPassBox(std::vector<DetectedBox>& boxes, const DetectedBox& box, float replaceLonger) {
    const cv::Rect2f area = box.rect.boundingRect2f();
    const float longSide = std::max(box.rect.size.width, box.rect.size.height);
    std::vector<size_t> parts;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const cv::Rect2f other = boxes[i].rect.boundingRect2f();
        const float overlap = (area & other).area();
        if (overlap <= 0.3f * std::min(area.area(), other.area()))
            continue;
        const float otherLong = std::max(boxes[i].rect.size.width, boxes[i].rect.size.height);
        if (replaceLonger > 0 && longSide >= replaceLonger * otherLong &&
            overlap >= 0.6f * other.area())
            parts.push_back(i);
        else
            return; // already found
    }
    // A steep text is often found only in part by the level pass (cut at a
    // drawing line, or as a short piece at a wrong angle): the whole line
    // takes its place.
    for (auto it = parts.rbegin(); it != parts.rend(); ++it)
        boxes.erase(boxes.begin() + std::ptrdiff_t(*it));
    boxes.push_back(box);
}

} // namespace letravo::ocrtool

#pragma once

#include "network.h"

#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <utility>
#include <vector>

namespace letravo::ocrtool {

// A text region as the detector found it: a turned rectangle in pixels of
// the input image and the mean text probability inside it.
struct DetectedBox {
    cv::RotatedRect rect;
    float score = 0;
};

// The PP-OCR DB text detector. The input is upscaled (text of 10 px is below
// what the model was trained on) within a pixel budget; a run of the network
// over more than `runPixels` is split into tiles, since its buffers grow
// with its input (some 260 bytes a pixel) and OpenCV's DNN module fails on
// very large inputs.
//
// Its networks, which detectors of other passes may share (DetectorNets).
class DetectorNets {
public:
    explicit DetectorNets(const NetworkFile& model)
        : m_model(model), m_anySize(runsOnOnnxRuntime(model)) {}
    // The network for an input of `size`, made if need be.
    Network& forSize(cv::Size size);
    // Whether one network takes every size (ONNX Runtime's), which the
    // passes then share, buffers and all.
    bool anySize() const { return m_anySize; }
    void release(); // and their buffers
    // Makes the network again, with no buffers yet, on a thread of its own
    // for the next capture, where one network takes every size (ONNX
    // Runtime's takes 35 ms to make; OpenCV's are made per size).
    void prepare();

private:
    NetworkFile m_model;
    // OpenCV 4.6 returns garbage when one Net runs again at another input
    // size, so each size gets its own; on ONNX Runtime one takes any size
    // (kept under the size 0 x 0). Should one engine read many captures,
    // it keeps only the sizes used last: a network holds its buffers.
    struct SizedNet {
        std::unique_ptr<Network> net;
        unsigned long lastUse = 0;
    };
    bool m_anySize = false;
    std::mutex m_lock; // the passes may run at once
    std::future<std::unique_ptr<Network>> m_preparing;
    static constexpr size_t keptNets = 2;
    std::map<std::pair<int, int>, SizedNet> m_nets;
    unsigned long m_uses = 0;
};

class TextDetector {
public:
    explicit TextDetector(const NetworkFile& model)
        : m_nets(std::make_shared<DetectorNets>(model)) {}
    explicit TextDetector(std::shared_ptr<DetectorNets> nets) : m_nets(std::move(nets)) {}

    std::vector<DetectedBox> detect(const cv::Mat& bgr);
    DetectorNets& nets() { return *m_nets; }
    const std::shared_ptr<DetectorNets>& sharedNets() const { return m_nets; }

    float upscale = 2.0f;
    float binaryThreshold = 0.3f;
    float boxThreshold = 0.5f;
    float unclipRatio = 1.5f;
    int maxPixels = 2'300'000;
    int runPixels = 2'300'000;
    bool trace = false;           // each run's size and time on stderr
    std::string probabilityImage; // where to save the probability map, if anywhere

private:
    static constexpr int tileOverlap = 128;
    // One run, input sides multiple of 32; the image is let go before it.
    cv::Mat probability(cv::Mat bgr);

    std::shared_ptr<DetectorNets> m_nets;
};

// Where the detector runs on an image of `size`: one rectangle, or the
// fewest tiles of one size (sides multiples of 32, at most `runPixels`,
// neighbours overlapping by at least `overlap`) that cover it. A tile may
// reach past the image by less than 32 pixels on a side the image fills.
std::vector<cv::Rect> detectorTiles(cv::Size size, int runPixels, int overlap);

// Adds a box of a further detector pass (on the turned capture, mapped
// back) to those found so far, unless it overlaps one of them. With
// `replaceLonger` > 0, boxes it mostly covers and is that many times longer
// than are parts of its line and give way to it.
void addPassBox(std::vector<DetectedBox>& boxes, const DetectedBox& box, float replaceLonger);

} // namespace letravo::ocrtool

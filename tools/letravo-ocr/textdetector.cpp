#include "textdetector.h"

#include "imagefile.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <opencv2/dnn.hpp>
#include <opencv2/imgproc.hpp>
#include <system_error>
#include <utility>

namespace letravo::ocrtool {

namespace {

// ONNX Runtime's detector runs no faster on more than four threads (a
// capture 0.61 s on 15 cores against 0.57 s on 2), and each thread's
// buffers cost memory; OpenCV's threads are the process's.
int detectorThreads() {
    return int(std::min<size_t>(usableCores(), 4));
}

} // namespace

void DetectorNets::release() {
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_preparing.valid())
        m_preparing.wait();
    m_preparing = {};
    m_nets.clear();
}

void DetectorNets::prepare() {
    const std::lock_guard<std::mutex> guard(m_lock);
    if (!m_anySize || !m_nets.empty() || m_preparing.valid())
        return;
    try {
        m_preparing = std::async(std::launch::async, [model = m_model] {
            return openNetwork(model, detectorThreads());
        });
    } catch (const std::system_error&) {
        // no thread: the next capture makes it
    }
}

Network& DetectorNets::forSize(cv::Size size) {
    const std::lock_guard<std::mutex> guard(m_lock);
    if (m_preparing.valid()) {
        std::future<std::unique_ptr<Network>> preparing = std::move(m_preparing);
        try {
            m_nets.emplace(std::make_pair(0, 0), SizedNet{preparing.get()});
        } catch (const std::exception&) {
            // made below again, where the error tells itself
        }
    }
    const auto key = m_anySize ? std::make_pair(0, 0) : std::make_pair(size.width, size.height);
    auto it = m_nets.find(key);
    if (it == m_nets.end()) {
        if (m_nets.size() >= keptNets)
            m_nets.erase(
                std::min_element(m_nets.begin(), m_nets.end(), [](const auto& a, const auto& b) {
                    return a.second.lastUse < b.second.lastUse;
                }));
        it = m_nets.emplace(key, SizedNet{openNetwork(m_model, detectorThreads())}).first;
    }
    it->second.lastUse = ++m_uses;
    return *it->second.net;
}

cv::Mat TextDetector::probability(cv::Mat bgr) {
    // ImageNet mean and deviation, applied to the channels in BGR order as
    // the model was trained.
    static const cv::Scalar mean(0.485 * 255, 0.456 * 255, 0.406 * 255);
    static const cv::Scalar stdev(0.229 * 255, 0.224 * 255, 0.225 * 255);
    const cv::Size size = bgr.size();
    cv::Mat blob;
    {
        // Neither the image nor its float copy is alive beside the
        // network's buffers, the peak of the tool's memory.
        cv::Mat f;
        bgr.convertTo(f, CV_32FC3);
        bgr.release();
        f -= mean;
        cv::divide(f, stdev, f);
        blob = cv::dnn::blobFromImage(f);
    }
    const auto t0 = std::chrono::steady_clock::now();
    Network& net = m_nets->forSize(size);
    const auto t1 = std::chrono::steady_clock::now();
    // Our blob goes with the run: OpenCV's copy would be 12 MB (1216 x
    // 832) more beside it.
    cv::Mat out = net.forward(std::move(blob));
    if (trace) {
        using ms = std::chrono::duration<double, std::milli>;
        std::fprintf(stderr, "detector %dx%d (%s): load %.0f ms, run %.0f ms\n", size.width,
                     size.height, net.runtime(), ms(t1 - t0).count(),
                     ms(std::chrono::steady_clock::now() - t1).count());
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

    cv::Mat prob;
    if (double(big.cols) * big.rows <= runPixels) {
        // Only the network's input is alive during its run.
        const cv::Size bigSize = big.size();
        cv::Mat in;
        const cv::Size size(roundTo32(big.cols), roundTo32(big.rows));
        cv::resize(big, in, size, 0, 0, cv::INTER_LINEAR);
        big.release();
        const cv::Mat p = probability(std::move(in));
        cv::resize(p, prob, bigSize, 0, 0, cv::INTER_LINEAR);
    } else {
        prob = cv::Mat(big.size(), CV_32F, cv::Scalar(0));
        // Each pixel is taken from the tile in which it lies farthest from
        // an edge, the overlaps split at their middles: there the network
        // saw the most around it, as in one run over the whole. Where a
        // tile reaches past the image it sees the image's mean colour, as
        // the turned capture's corners do.
        const std::vector<cv::Rect> tiles = detectorTiles(big.size(), runPixels, tileOverlap);
        std::vector<int> xs, ys;
        for (const cv::Rect& r : tiles) {
            xs.push_back(r.x);
            ys.push_back(r.y);
        }
        // The part of an axis that the tile starting at `start` gives.
        auto owned = [](std::vector<int> starts, int side, int start, int length) {
            std::sort(starts.begin(), starts.end());
            starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
            const size_t i =
                size_t(std::find(starts.begin(), starts.end(), start) - starts.begin());
            const int from = i == 0 ? 0 : (starts[i - 1] + side + start) / 2;
            const int to = i + 1 == starts.size() ? length : (start + side + starts[i + 1]) / 2;
            return std::make_pair(from, to);
        };
        const cv::Scalar ground = cv::mean(big);
        const cv::Rect bounds(0, 0, big.cols, big.rows);
        for (const cv::Rect& r : tiles) {
            const cv::Rect inside = r & bounds;
            cv::Mat tile(r.size(), big.type(), ground);
            big(inside).copyTo(tile(cv::Rect(inside.tl() - r.tl(), inside.size())));
            const cv::Mat tileProbability = probability(std::move(tile));
            const auto [x0, x1] = owned(xs, r.width, r.x, big.cols);
            const auto [y0, y1] = owned(ys, r.height, r.y, big.rows);
            const cv::Rect part(x0, y0, x1 - x0, y1 - y0);
            tileProbability(part - r.tl()).copyTo(prob(part));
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

std::vector<cv::Rect> detectorTiles(cv::Size size, int runPixels, int overlap) {
    auto roundUp32 = [](double v) { return std::max(32, int(std::ceil(v / 32.0)) * 32); };
    // Along one axis: the side of each of `n` tiles that cover `length`.
    auto side = [&](int length, int n) {
        return roundUp32((double(length) + double(n - 1) * overlap) / n);
    };
    auto starts = [](int length, int tile, int n) {
        std::vector<int> at;
        for (int i = 0; i < n; ++i)
            at.push_back(n == 1 ? 0 : int(std::lround(double(i) * (length - tile) / (n - 1))));
        return at;
    };
    // The fewest pixels in all, then the fewest runs; where no tile fits
    // the budget (far below the overlap), the smallest tiles. Tiles of less
    // than twice the overlap would cover hardly anything new.
    int bestX = 1, bestY = 1;
    auto better = [&](int nx, int ny) {
        const double w = side(size.width, nx), h = side(size.height, ny);
        const double bw = side(size.width, bestX), bh = side(size.height, bestY);
        const bool fits = w * h <= runPixels, bestFits = bw * bh <= runPixels;
        if (fits != bestFits)
            return fits;
        if (!fits)
            return w * h < bw * bh;
        const double pixels = w * h * nx * ny, bestPixels = bw * bh * bestX * bestY;
        return pixels < bestPixels || (pixels == bestPixels && nx * ny < bestX * bestY);
    };
    for (int nx = 1; nx == 1 || side(size.width, nx) >= 2 * overlap; ++nx) {
        for (int ny = 1; ny == 1 || side(size.height, ny) >= 2 * overlap; ++ny) {
            if (better(nx, ny)) {
                bestX = nx;
                bestY = ny;
            }
        }
    }
    const int w = side(size.width, bestX), h = side(size.height, bestY);
    std::vector<cv::Rect> tiles;
    for (const int y : starts(size.height, h, bestY)) {
        for (const int x : starts(size.width, w, bestX))
            tiles.emplace_back(x, y, w, h);
    }
    return tiles;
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

#include "ocrengine.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/imgproc.hpp>

namespace letravo::ocrtool {

struct OcrEngine::Candidate {
    cv::Point2f center;
    cv::Point2f axis; // unit vector along the long side, pointing right or up
    float length = 0;
    float thickness = 0;
    cv::Rect2f box;      // upright bounding box
    bool column = false; // stacked boxes of single characters
};

// A crop of the image turned so that the text reads left to right: crop
// pixel (x, y) lies at origin + x * u + y * v in the image.
struct OcrEngine::Crop {
    cv::Mat image;
    cv::Point2f origin, u, v;
    cv::Point2f toImage(float x, float y) const { return origin + x * u + y * v; }
};

namespace {

constexpr float pi = 3.14159265358979f;

float norm(cv::Point2f p) {
    return std::sqrt(p.x * p.x + p.y * p.y);
}

OcrEngine::Crop rectify(const cv::Mat& src, cv::Point2f center, cv::Point2f readingDir,
                        float length, float thickness, float scale) {
    OcrEngine::Crop c;
    const cv::Point2f u = readingDir * (1.0f / norm(readingDir));
    const cv::Point2f v(-u.y, u.x);
    c.u = u / scale;
    c.v = v / scale;
    c.origin = center - u * (length / 2) - v * (thickness / 2);
    const cv::Size size(std::max(1, int(std::lround(length * scale))),
                        std::max(1, int(std::lround(thickness * scale))));
    cv::Mat m = (cv::Mat_<double>(2, 3) << c.u.x, c.v.x, c.origin.x, c.u.y, c.v.y, c.origin.y);
    cv::warpAffine(src, c.image, m, size, cv::INTER_CUBIC | cv::WARP_INVERSE_MAP,
                   cv::BORDER_REPLICATE);
    return c;
}

// The ink of a crop as dark text on a light ground, with rules that run
// through the whole crop wiped out, and the box around what is left.
struct Ink {
    cv::Mat grey; // dark on light, 0..255 stretched
    cv::Mat mask; // 255 where ink
    cv::Rect box;
    bool empty() const { return box.area() == 0; }
};

Ink findInk(const cv::Mat& bgr) {
    Ink ink;
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    cv::Mat bin;
    const double t = cv::threshold(grey, bin, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    // The ground is the larger part of a text crop.
    if (2 * size_t(cv::countNonZero(bin)) < bin.total()) {
        grey = 255 - grey;
        bin = 255 - bin;
    }
    (void)t;
    cv::Mat mask = 255 - bin;
    const double ground = cv::mean(grey, bin)[0];
    for (int y = 0; y < mask.rows; ++y) {
        if (cv::countNonZero(mask.row(y)) > 0.85 * mask.cols) {
            mask.row(y).setTo(0);
            grey.row(y).setTo(ground);
        }
    }
    for (int x = 0; x < mask.cols; ++x) {
        if (cv::countNonZero(mask.col(x)) > 0.95 * mask.rows) {
            mask.col(x).setTo(0);
            grey.col(x).setTo(ground);
        }
    }
    cv::normalize(grey, ink.grey, 0, 255, cv::NORM_MINMAX);
    ink.mask = mask;
    ink.box = cv::boundingRect(mask);
    return ink;
}

cv::Mat forTesseract(const Ink& ink, int lineHeight, int padding) {
    const int m = 2;
    cv::Rect r(ink.box.x - m, ink.box.y - m, ink.box.width + 2 * m, ink.box.height + 2 * m);
    r &= cv::Rect(0, 0, ink.grey.cols, ink.grey.rows);
    const double s = double(lineHeight) / std::max(1, ink.box.height);
    cv::Mat scaled;
    cv::resize(ink.grey(r), scaled, cv::Size(), s, s, s > 1 ? cv::INTER_CUBIC : cv::INTER_AREA);
    cv::Mat out;
    cv::copyMakeBorder(scaled, out, padding, padding, padding, padding, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
    return out;
}

bool hasWordCharacter(const std::string& utf8) {
    for (unsigned char c : utf8) {
        if (c >= 0x80 || std::isalnum(c))
            return true;
    }
    return false;
}

int utf16Length(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

} // namespace

OcrEngine::OcrEngine(const ModelPaths& paths, EngineSettings settings)
    : m_settings(settings), m_detector(paths.detector), m_classifier(paths.classifier),
      m_reader(paths.tessdata, "jpn") {}

std::vector<OcrEngine::Candidate> OcrEngine::candidates(const cv::Mat& bgr) {
    const std::vector<DetectedBox> boxes = m_detector.detect(bgr);
    std::vector<Candidate> singles;
    for (const DetectedBox& b : boxes) {
        cv::Point2f p[4];
        b.rect.points(p);
        cv::Point2f e1 = p[1] - p[0], e2 = p[2] - p[1];
        Candidate c;
        c.center = b.rect.center;
        if (norm(e1) < norm(e2))
            std::swap(e1, e2);
        c.length = norm(e1);
        c.thickness = norm(e2);
        c.axis = e1 * (1.0f / c.length);
        // Right-reading by default; a steep line reads upwards.
        if (c.axis.x < -0.05f || (std::abs(c.axis.x) <= 0.05f && c.axis.y > 0))
            c.axis = -c.axis;
        c.box = b.rect.boundingRect2f();
        singles.push_back(c);
    }

    // Vertical Japanese comes out of the detector as one box per character:
    // stack near-square boxes of like width that sit one above the other.
    const int n = int(singles.size());
    std::vector<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    auto find = [&](int i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    auto squareish = [](const Candidate& c) { return c.length < 1.5f * c.thickness; };
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const Candidate &a = singles[i], &b = singles[j];
            if (!squareish(a) || !squareish(b))
                continue;
            const float wa = a.box.width, wb = b.box.width;
            const float w = std::max(wa, wb);
            if (w > 1.7f * std::min(wa, wb))
                continue;
            if (std::abs(a.center.x - b.center.x) > 0.4f * w)
                continue;
            const float gap =
                std::max(b.box.y - (a.box.y + a.box.height), a.box.y - (b.box.y + b.box.height));
            if (gap > 0.7f * w)
                continue;
            parent[find(i)] = find(j);
        }
    }
    std::vector<Candidate> out;
    std::vector<std::vector<int>> groups(n);
    for (int i = 0; i < n; ++i)
        groups[find(i)].push_back(i);
    for (const auto& g : groups) {
        if (g.empty())
            continue;
        if (g.size() == 1) {
            out.push_back(singles[g[0]]);
            continue;
        }
        Candidate c;
        c.box = singles[g[0]].box;
        for (int i : g)
            c.box |= singles[i].box;
        c.center = (c.box.tl() + c.box.br()) * 0.5f;
        c.axis = {0, -1};
        c.length = c.box.height;
        c.thickness = c.box.width;
        c.column = true;
        out.push_back(c);
    }
    return out;
}

bool OcrEngine::readAsLine(const cv::Mat& bgr, cv::Point2f center, cv::Point2f reading,
                           float length, float thickness, TextLine& out) {
    const float margin = 0.15f * thickness;
    const float scale = std::clamp(64.0f / thickness, 1.0f, 4.0f);
    Crop crop = rectify(bgr, center, reading, length + 2 * margin, thickness + 2 * margin, scale);
    const float flip = m_classifier.upsideDown(crop.image);
    const bool steep = std::abs(reading.y) > std::sin(15 * pi / 180);
    if (flip > (steep ? m_settings.flipSteep : m_settings.flipNearHorizontal))
        crop = rectify(bgr, center, -reading, length + 2 * margin, thickness + 2 * margin, scale);
    const Ink ink = findInk(crop.image);
    if (ink.empty() || ink.box.height < 3)
        return false;
    const Reading r =
        m_reader.readLine(forTesseract(ink, m_settings.lineHeight, m_settings.padding));
    out.text = r.text;
    out.confidence = r.confidence;
    out.vertical = false;
    float x0 = ink.box.x, x1 = ink.box.x + ink.box.width;
    const float y0 = ink.box.y, y1 = ink.box.y + ink.box.height;
    // A short, tall box of two or more characters would read as a vertical
    // column: widen it around its middle.
    if (utf16Length(out.text) >= 2 && (y1 - y0) >= 1.4f * (x1 - x0)) {
        const float half = (y1 - y0) / 1.35f / 2, mid = (x0 + x1) / 2;
        x0 = mid - half;
        x1 = mid + half;
    }
    out.corners = {crop.toImage(x0, y0), crop.toImage(x1, y0), crop.toImage(x1, y1),
                   crop.toImage(x0, y1)};
    return true;
}

bool OcrEngine::readAsColumn(const cv::Mat& bgr, const cv::Rect2f& box, TextLine& out) {
    const float margin = 0.15f * box.width;
    const float scale = std::clamp(64.0f / box.width, 1.0f, 4.0f);
    const cv::Point2f center = (box.tl() + box.br()) * 0.5f;
    Crop crop =
        rectify(bgr, center, {1, 0}, box.width + 2 * margin, box.height + 2 * margin, scale);
    const Ink ink = findInk(crop.image);
    if (ink.empty() || ink.box.width < 3)
        return false;

    // Cut the column into character cells at ink-free rows, joining pieces
    // (of 三, 二, ...) while the cell stays about as tall as the column is wide.
    std::vector<std::pair<int, int>> pieces;
    const cv::Mat inkRows = ink.mask(ink.box);
    for (int y = 0; y < inkRows.rows;) {
        if (cv::countNonZero(inkRows.row(y)) == 0) {
            ++y;
            continue;
        }
        int e = y;
        while (e < inkRows.rows && cv::countNonZero(inkRows.row(e)) > 0)
            ++e;
        pieces.push_back({y, e});
        y = e;
    }
    std::vector<std::pair<int, int>> cells;
    const int pitch = ink.box.width;
    for (const auto& p : pieces) {
        if (!cells.empty() && p.second - cells.back().first <= 1.15 * pitch)
            cells.back().second = p.second;
        else
            cells.push_back(p);
    }
    const int gap = std::max(2, pitch / 4);
    const int stripWidth = int(cells.size()) * (ink.box.width + gap);
    cv::Mat strip(ink.box.height, std::max(1, stripWidth), CV_8U, cv::Scalar(255));
    int x = 0;
    int tallest = 1;
    for (const auto& c : cells) {
        const int h = c.second - c.first;
        tallest = std::max(tallest, h);
        const cv::Rect src(ink.box.x, ink.box.y + c.first, ink.box.width, h);
        ink.grey(src).copyTo(strip(cv::Rect(x, 0, ink.box.width, h)));
        x += ink.box.width + gap;
    }
    strip = strip(cv::Rect(0, 0, std::max(1, x - gap), tallest)).clone();
    Ink stripInk;
    stripInk.grey = strip;
    stripInk.box = cv::Rect(0, 0, strip.cols, strip.rows);
    const Reading r =
        m_reader.readLine(forTesseract(stripInk, m_settings.lineHeight, m_settings.padding));
    out.text = r.text;
    out.confidence = r.confidence;
    out.vertical = true;
    const float x0 = ink.box.x, x1 = ink.box.x + ink.box.width;
    float y0 = ink.box.y, y1 = ink.box.y + ink.box.height;
    if (utf16Length(out.text) >= 2 && (y1 - y0) < 1.4f * (x1 - x0)) {
        const float half = 1.45f * (x1 - x0) / 2, mid = (y0 + y1) / 2;
        y0 = mid - half;
        y1 = mid + half;
    }
    out.corners = {crop.toImage(x0, y0), crop.toImage(x1, y0), crop.toImage(x1, y1),
                   crop.toImage(x0, y1)};
    return true;
}

bool OcrEngine::readCandidate(const cv::Mat& bgr, const Candidate& c, TextLine& out) {
    const bool upright = std::abs(c.axis.x) < std::sin(12 * pi / 180);
    const bool mayBeColumn = c.column || (upright && c.length >= 1.4f * c.thickness);
    TextLine line;
    bool haveLine = false;
    if (c.column)
        haveLine = readAsLine(bgr, c.center, c.axis, c.length, c.thickness, line);
    else
        haveLine = readAsLine(bgr, c.center, c.axis, c.length, c.thickness, line);
    if (!mayBeColumn) {
        out = line;
        return haveLine;
    }
    TextLine column;
    const bool haveColumn = readAsColumn(bgr, c.box, column);
    if (haveColumn &&
        (!haveLine || column.confidence > line.confidence + m_settings.verticalMargin)) {
        out = column;
        return true;
    }
    out = line;
    return haveLine;
}

std::vector<TextLine> OcrEngine::recognise(const cv::Mat& bgr) {
    std::vector<TextLine> lines;
    for (const Candidate& c : candidates(bgr)) {
        TextLine line;
        if (!readCandidate(bgr, c, line))
            continue;
        if (line.text.empty() || !hasWordCharacter(line.text))
            continue;
        if (line.confidence < m_settings.minConfidence)
            continue;
        lines.push_back(line);
    }
    // Top to bottom, then left to right, by the upper left of each box.
    std::sort(lines.begin(), lines.end(), [](const TextLine& a, const TextLine& b) {
        auto top = [](const TextLine& l) {
            float y = l.corners[0].y, x = l.corners[0].x;
            for (const auto& p : l.corners) {
                y = std::min(y, p.y);
                x = std::min(x, p.x);
            }
            return std::make_pair(y, x);
        };
        return top(a) < top(b);
    });
    return lines;
}

} // namespace letravo::ocrtool

#include "ocrengine.h"

#include "characterclass.h"
#include "disjointsets.h"
#include "imagefile.h"
#include "linereader.h"
#include "loosetext.h"
#include "readingfusion.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <string_view>
#include <type_traits>
#include <variant>

namespace letravo::ocrtool {

struct OcrEngine::Candidate {
    cv::Point2f center;
    cv::Point2f axis; // unit vector along the long side, pointing right or up
    float length = 0;
    float thickness = 0;
    cv::Rect2f box;      // upright bounding box
    bool column = false; // stacked boxes of single characters
    bool loose = false;  // ink the detector missed (findLooseText)
};

// A crop of the image turned so that the text reads left to right: crop
// pixel (x, y) lies at origin + x * u + y * v in the image.
struct OcrEngine::Crop {
    cv::Mat image;
    cv::Point2f origin, u, v;
    cv::Point2f toImage(float x, float y) const { return origin + x * u + y * v; }
};

struct OcrEngine::LineCrop {
    Crop crop;
    cv::Rect inkBox; // in the crop
    cv::Mat forTesseract, forRecogniser;
    std::shared_future<CtcReading> second; // the recogniser's reading, when it reads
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
    // Dash runs and rules that enter the crop from its ends: thin pieces that
    // touch the left or right edge, and the thin pieces in line with them.
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8);
    std::vector<bool> junk(size_t(count), false);
    const float thin = 0.25f * float(mask.rows);
    auto isThin = [&](int i) { return stats.at<int>(i, cv::CC_STAT_HEIGHT) < thin; };
    for (int i = 1; i < count; ++i) {
        const int x = stats.at<int>(i, cv::CC_STAT_LEFT);
        const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
        const int h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        const bool atEnd = x == 0 || x + w >= mask.cols;
        // a flat piece (a dash, a rule along the text) or an upright bar
        // (a rule across the text's end)
        if (atEnd && (isThin(i) || (w < 0.12 * mask.rows && h > 0.75 * mask.rows)))
            junk[size_t(i)] = true;
    }
    for (bool grown = true; grown;) {
        grown = false;
        for (int i = 1; i < count; ++i) {
            if (junk[size_t(i)] || !isThin(i))
                continue;
            const int x = stats.at<int>(i, cv::CC_STAT_LEFT);
            const int w = stats.at<int>(i, cv::CC_STAT_WIDTH);
            const double cy = centroids.at<double>(i, 1);
            for (int j = 1; j < count && !junk[size_t(i)]; ++j) {
                if (!junk[size_t(j)])
                    continue;
                const int xj = stats.at<int>(j, cv::CC_STAT_LEFT);
                const int wj = stats.at<int>(j, cv::CC_STAT_WIDTH);
                const int gap = std::max(xj - (x + w), x - (xj + wj));
                if (gap < 0.3 * mask.rows &&
                    std::abs(centroids.at<double>(j, 1) - cy) < 0.08 * mask.rows)
                    junk[size_t(i)] = grown = true;
            }
        }
    }
    for (int y = 0; y < mask.rows; ++y) {
        for (int x = 0; x < mask.cols; ++x) {
            if (junk[size_t(labels.at<int>(y, x))]) {
                mask.at<uchar>(y, x) = 0;
                grey.at<uchar>(y, x) = cv::saturate_cast<uchar>(ground);
            }
        }
    }

    // Ground to white and ink to black, so that the padding around the crop
    // is of the ground's own colour.
    const double inkLevel = cv::countNonZero(mask) ? cv::mean(grey, mask)[0] : 0;
    const double span = std::max(1.0, ground - inkLevel);
    grey.convertTo(ink.grey, CV_8U, 255.0 / span, -inkLevel * 255.0 / span);
    ink.mask = mask;
    ink.box = cv::boundingRect(mask);
    return ink;
}

// `sourcePixel`: the size of one pixel of the capture in the crop; with
// `smooth` > 0 the jagged edges of text drawn without anti-aliasing are
// softened by a blur of that many capture pixels.
cv::Mat forTesseract(const Ink& ink, int lineHeight, int padding, float sourcePixel = 1,
                     float smooth = 0) {
    const int m = 2;
    cv::Rect r(ink.box.x - m, ink.box.y - m, ink.box.width + 2 * m, ink.box.height + 2 * m);
    r &= cv::Rect(0, 0, ink.grey.cols, ink.grey.rows);
    // A long line of low ink would become an image Tesseract crawls over.
    const double s =
        std::min(double(lineHeight) / std::max(1, ink.box.height), 4000.0 / std::max(1, r.width));
    cv::Mat scaled;
    cv::resize(ink.grey(r), scaled, cv::Size(), s, s, s > 1 ? cv::INTER_CUBIC : cv::INTER_AREA);
    if (smooth > 0)
        cv::GaussianBlur(scaled, scaled, cv::Size(), smooth * sourcePixel * s);
    cv::Mat out;
    cv::copyMakeBorder(scaled, out, padding, padding, padding, padding, cv::BORDER_CONSTANT,
                       cv::Scalar(255));
    return out;
}

// The ink with a little of its ground around it, as the recogniser was
// trained on detector crops.
cv::Mat forRecogniser(const Ink& ink, float margin) {
    const int m = std::max(2, int(std::lround(margin * ink.box.height)));
    cv::Mat out;
    cv::copyMakeBorder(ink.grey(ink.box), out, m, m, m, m, cv::BORDER_CONSTANT, cv::Scalar(255));
    return out;
}

bool hasWordCharacter(const std::string& utf8) {
    for (unsigned char c : utf8) {
        if (c >= 0x80 || std::isalnum(c))
            return true;
    }
    return false;
}

bool isAscii(const std::string& utf8) {
    for (unsigned char c : utf8) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

// Vertical labels are Japanese words: every character kana or kanji.
bool allKanaKanji(const std::string& utf8) {
    const std::u32string text = decodeUtf8(utf8);
    return !text.empty() && std::all_of(text.begin(), text.end(), isKanaOrKanji);
}

int utf16Length(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8) {
        if ((c & 0xC0) != 0x80)
            n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// A lone character of ink the detector passed over is a label only if it is
// a letter or digit that drawing marks do not make: crossings read as +,
// ト or T, ticks at line ends as 1, I, L or し.
bool plausibleLoose(const std::string& utf8) {
    if (utf16Length(utf8) != 1)
        return true;
    if (utf8.size() != 1)
        return false;
    const char c = utf8[0];
    return (std::isupper(static_cast<unsigned char>(c)) ||
            std::isdigit(static_cast<unsigned char>(c))) &&
           std::string_view("1ILTX").find(c) == std::string_view::npos;
}

// The slant (radians, y down) of a line of ink: the turn that gives its row
// profile the sharpest peaks.
float inkSlant(const cv::Mat& mask) {
    if (cv::countNonZero(mask) == 0)
        return 0;
    const cv::Point2f c(mask.cols / 2.0f, mask.rows / 2.0f);
    float best = 0;
    double bestScore = -1;
    for (int deg = -14; deg <= 14; deg += 2) {
        cv::Mat turned;
        cv::warpAffine(mask, turned, cv::getRotationMatrix2D(c, deg, 1.0), mask.size(),
                       cv::INTER_NEAREST);
        cv::Mat rows;
        cv::reduce(turned, rows, 1, cv::REDUCE_SUM, CV_64F);
        cv::Mat squared;
        cv::multiply(rows, rows, squared);
        const double score = cv::sum(squared)[0];
        if (score > bestScore) {
            bestScore = score;
            best = float(deg) * pi / 180;
        }
    }
    return best;
}

} // namespace

// The detector splits a label at its blanks ("開口 W900", "外壁 t=12"): join
// boxes that lie on one line, of like thickness, with a gap of less than
// `gap` thicknesses between them.
std::vector<OcrEngine::Candidate> OcrEngine::joinLineParts(std::vector<Candidate> boxes,
                                                           float gap) {
    // A box this short has no reliable direction of its own (one or two
    // characters: テ over ラス of a column is wider than tall).
    const float squareRatio = 1.6f;
    bool joined = true;
    while (joined) {
        joined = false;
        for (size_t i = 0; i < boxes.size() && !joined; ++i) {
            for (size_t j = i + 1; j < boxes.size() && !joined; ++j) {
                const Candidate &a = boxes[i], &b = boxes[j];
                const bool squareA = a.length < squareRatio * a.thickness;
                const bool squareB = b.length < squareRatio * b.thickness;
                cv::Point2f u = squareA ? b.axis : a.axis;
                if (squareA && squareB) {
                    // Single characters: the line runs from one to the other,
                    // unless they stack upright (a vertical column).
                    const cv::Point2f d = b.center - a.center;
                    const float n = norm(d);
                    if (n <= 0 || std::abs(d.x / n) < std::sin(25 * pi / 180))
                        continue;
                    u = d / n;
                    if (u.x < 0)
                        u = -u;
                }
                if (!squareA && !squareB && std::abs(a.axis.dot(b.axis)) < std::cos(6 * pi / 180))
                    continue;
                const float t = std::max(a.thickness, b.thickness);
                if (std::min(a.thickness, b.thickness) < t / 1.4f)
                    continue;
                const cv::Point2f d = b.center - a.center;
                const float along = std::abs(d.dot(u));
                const float across = std::abs(d.x * -u.y + d.y * u.x);
                if (across > 0.3f * t)
                    continue;
                const float extentA = squareA ? (a.length + a.thickness) / 2 : a.length;
                const float extentB = squareB ? (b.length + b.thickness) / 2 : b.length;
                if (along - extentA / 2 - extentB / 2 > gap * t)
                    continue;
                std::vector<cv::Point2f> pts;
                for (const Candidate* c : {&a, &b}) {
                    const cv::Point2f lu = c->axis * (c->length / 2);
                    const cv::Point2f lv = cv::Point2f(-c->axis.y, c->axis.x) * (c->thickness / 2);
                    for (const cv::Point2f& p : {c->center - lu - lv, c->center + lu - lv,
                                                 c->center + lu + lv, c->center - lu + lv})
                        pts.push_back(p);
                }
                Candidate m;
                const cv::RotatedRect r = cv::minAreaRect(pts);
                cv::Point2f q[4];
                r.points(q);
                cv::Point2f e1 = q[1] - q[0], e2 = q[2] - q[1];
                if (norm(e1) < norm(e2))
                    std::swap(e1, e2);
                m.center = r.center;
                m.length = norm(e1);
                m.thickness = norm(e2);
                m.axis = e1 * (1.0f / m.length);
                if (m.axis.dot(u) < 0)
                    m.axis = -m.axis;
                m.box = r.boundingRect2f();
                boxes[i] = m;
                boxes.erase(boxes.begin() + long(j));
                joined = true;
            }
        }
    }
    return boxes;
}

void EngineSettings::override(const std::string& assignments) {
    using Field = std::variant<float*, int*, bool*, std::string*>;
    const std::map<std::string, Field> fields = {
        {"minConfidence", &minConfidence},
        {"flipSteep", &flipSteep},
        {"steepAngle", &steepAngle},
        {"verticalMargin", &verticalMargin},
        {"lineHeight", &lineHeight},
        {"padding", &padding},
        {"psm", &pageSegMode},
        {"upscale", &upscale},
        {"boxThreshold", &boxThreshold},
        {"binaryThreshold", &binaryThreshold},
        {"unclipRatio", &unclipRatio},
        {"maxPixels", &maxPixels},
        {"turnedPassPixels", &turnedPassPixels},
        {"turnedAngle", &turnedAngle},
        {"turnedMinAngle", &turnedMinAngle},
        {"turnedMaxAngle", &turnedMaxAngle},
        {"turnedReplace", &turnedReplace},
        {"binarize", &binarize},
        {"endMargin", &endMargin},
        {"smooth", &smooth},
        {"columnSmooth", &columnSmooth},
        {"deskew", &deskew},
        {"joinGap", &joinGap},
        {"detectOnly", &detectOnly},
        {"invertDark", &invertDark},
        {"greyInput", &greyInput},
        {"language", &language},
        {"altLanguage", &altLanguage},
        {"altMargin", &altMargin},
        {"altBelow", &altBelow},
        {"latinBelow", &latinBelow},
        {"latinLanguage", &latinLanguage},
        {"recogniser", &recogniser},
        {"recMargin", &recMargin},
        {"fuseLatin", &fuseLatin},
        {"fuseKanji", &fuseKanji},
        {"dumpReadings", &dumpReadings},
        {"looseText", &looseText},
        {"looseConfidence", &looseConfidence},
        {"looseClearance", &looseClearance},
        {"looseAngled", &looseAngled},
        {"looseGap", &looseGap},
        {"uprightConfidence", &uprightConfidence},
    };
    size_t start = 0;
    while (start < assignments.size()) {
        size_t end = assignments.find(',', start);
        if (end == std::string::npos)
            end = assignments.size();
        const std::string item = assignments.substr(start, end - start);
        start = end + 1;
        const size_t eq = item.find('=');
        if (eq == std::string::npos)
            continue;
        const auto field = fields.find(item.substr(0, eq));
        if (field == fields.end())
            continue;
        const std::string text = item.substr(eq + 1);
        const float v = std::strtof(text.c_str(), nullptr);
        std::visit(
            [&](auto* member) {
                using T = std::remove_pointer_t<decltype(member)>;
                if constexpr (std::is_same_v<T, std::string>)
                    *member = text;
                else if constexpr (std::is_same_v<T, bool>)
                    *member = v != 0;
                else
                    *member = T(v);
            },
            field->second);
    }
}

OcrEngine::OcrEngine(const ModelPaths& paths, EngineSettings settings)
    : m_settings(settings), m_detector(paths.detector), m_classifier(paths.classifier) {
    // Tesseract's models load on a second thread while the detector runs.
    m_readersLoaded = std::async(std::launch::async, [this, paths] {
        const EngineSettings& s = m_settings;
        const auto tl0 = std::chrono::steady_clock::now();
        m_reader = std::make_unique<LineReader>(paths.tessdata, s.language, s.pageSegMode);
        if (!s.altLanguage.empty())
            m_altReader =
                std::make_unique<LineReader>(paths.tessdata, s.altLanguage, s.pageSegMode);
        if (!s.latinLanguage.empty())
            m_latinReader =
                std::make_unique<LineReader>(paths.tessdata, s.latinLanguage, s.pageSegMode);
        if (s.recogniser > 0 || s.dumpReadings)
            m_recogniser = std::make_unique<TextRecogniser>(paths.recogniser, paths.recogniserKeys);
        if (std::getenv("LETRAVO_OCR_TRACE"))
            std::fprintf(
                stderr, "models loaded in %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tl0)
                    .count());
    });
    m_detector.upscale = settings.upscale;
    m_detector.boxThreshold = settings.boxThreshold;
    m_detector.binaryThreshold = settings.binaryThreshold;
    m_detector.unclipRatio = settings.unclipRatio;
    m_detector.maxPixels = settings.maxPixels;
}

// The detector misses texts at steep angles (50-80 degrees) and some turned
// by 90 degrees, even large ones. On the capture turned by a right angle they
// lie within 40 degrees of level, where it finds them; a second, smaller pass
// on the turned capture adds the steep and upright boxes the first pass did
// not find. (Turned by 45 degrees the capture needs twice the pixels for the
// same detail.)
void OcrEngine::addTurnedPass(const cv::Mat& input, std::vector<DetectedBox>& boxes) {
    const cv::Point2f centre(input.cols / 2.0f, input.rows / 2.0f);
    const double turn = m_settings.turnedAngle;
    cv::Mat m = cv::getRotationMatrix2D(centre, turn, 1.0);
    const cv::Rect2f bounds = cv::RotatedRect(centre, input.size(), float(turn)).boundingRect2f();
    m.at<double>(0, 2) += bounds.width / 2.0 - centre.x;
    m.at<double>(1, 2) += bounds.height / 2.0 - centre.y;
    cv::Mat turned;
    cv::warpAffine(input, turned, m, bounds.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::mean(input));
    cv::Mat back;
    cv::invertAffineTransform(m, back);

    const int budget = m_detector.maxPixels;
    m_detector.maxPixels = m_settings.turnedPassPixels;
    const std::vector<DetectedBox> extra = m_detector.detect(turned);
    m_detector.maxPixels = budget;

    for (const DetectedBox& b : extra) {
        cv::Point2f p[4];
        b.rect.points(p);
        std::vector<cv::Point2f> q(4);
        cv::transform(std::vector<cv::Point2f>(p, p + 4), q, back);
        const cv::RotatedRect r = cv::minAreaRect(q);
        // Keep steep lines only: level ones the first pass finds.
        const cv::Point2f e1 = q[1] - q[0], e2 = q[2] - q[1];
        const cv::Point2f along = norm(e1) >= norm(e2) ? e1 : e2;
        const float angle = std::abs(std::atan2(along.y, along.x)) * 180 / pi;
        const float folded = std::min(angle, 180 - angle);
        if (folded < m_settings.turnedMinAngle || folded > m_settings.turnedMaxAngle ||
            std::max(norm(e1), norm(e2)) < 1.3f * std::min(norm(e1), norm(e2)))
            continue;
        addPassBox(boxes, {r, b.score}, m_settings.turnedReplace);
    }
}

namespace {

// Right-reading by default; a steep line reads upwards.
OcrEngine::Candidate candidateFor(const cv::RotatedRect& rect) {
    cv::Point2f p[4];
    rect.points(p);
    cv::Point2f e1 = p[1] - p[0], e2 = p[2] - p[1];
    OcrEngine::Candidate c;
    c.center = rect.center;
    if (norm(e1) < norm(e2))
        std::swap(e1, e2);
    c.length = norm(e1);
    c.thickness = norm(e2);
    c.axis = e1 * (1.0f / c.length);
    if (c.axis.x < -0.05f || (std::abs(c.axis.x) <= 0.05f && c.axis.y > 0))
        c.axis = -c.axis;
    c.box = rect.boundingRect2f();
    return c;
}

} // namespace

std::vector<OcrEngine::Candidate> OcrEngine::candidates(const cv::Mat& bgr) {
    // The detector learnt mostly dark print on paper; CAD screens are often
    // light lines on black.
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    const bool dark = m_settings.invertDark && cv::mean(grey)[0] < 110;
    cv::Mat input = bgr;
    if (m_settings.greyInput) {
        // Coloured text (red, dark blue) reads as faint to the detector.
        cv::cvtColor(grey, input, cv::COLOR_GRAY2BGR);
    }
    if (dark)
        input = cv::Scalar::all(255) - input;
    std::vector<DetectedBox> boxes = m_detector.detect(input);
    if (m_settings.turnedPassPixels > 0)
        addTurnedPass(input, boxes);
    std::vector<Candidate> singles;
    for (const DetectedBox& b : boxes)
        singles.push_back(candidateFor(b.rect));

    singles = joinLineParts(singles, m_settings.joinGap);

    // Vertical Japanese comes out of the detector as one box per character:
    // stack near-square boxes of like width that sit one above the other.
    const int n = int(singles.size());
    DisjointSets sets(n);
    // Members of a column: single characters, and upright pieces of it
    // next to a single character (two upright pieces may be two turned labels).
    auto single = [](const Candidate& c) { return c.length < 1.5f * c.thickness; };
    auto upright = [](const Candidate& c) { return std::abs(c.axis.x) < std::sin(12 * pi / 180); };
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            const Candidate &a = singles[i], &b = singles[j];
            if (!(single(a) && single(b)) && !(single(a) && upright(b)) &&
                !(upright(a) && single(b)))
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
            sets.join(i, j);
        }
    }
    std::vector<Candidate> out;
    for (const std::vector<int>& g : sets.groups()) {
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
    if (m_settings.looseText) {
        std::vector<cv::RotatedRect> rects;
        for (const DetectedBox& b : boxes)
            rects.push_back(b.rect);
        LooseTextSettings loose;
        loose.clearance = m_settings.looseClearance;
        loose.angled = m_settings.looseAngled;
        loose.angledGap = m_settings.looseGap;
        for (const cv::RotatedRect& r : findLooseText(bgr, rects, loose)) {
            Candidate c = candidateFor(r);
            if (std::getenv("LETRAVO_OCR_TRACE"))
                std::fprintf(stderr, "loose box %.0f,%.0f %.0fx%.0f at %.0f degrees\n", r.center.x,
                             r.center.y, r.size.width, r.size.height, r.angle);
            // Too short to tell its direction: read as it stands.
            if (r.angle == 0 && std::max(r.size.width, r.size.height) <
                                    1.5f * std::min(r.size.width, r.size.height)) {
                c.axis = {1, 0};
                c.length = r.size.width;
                c.thickness = r.size.height;
            }
            c.loose = true;
            out.push_back(c);
        }
    }
    return out;
}

std::optional<OcrEngine::LineCrop> OcrEngine::cutLine(const cv::Mat& bgr, cv::Point2f center,
                                                      cv::Point2f reading, float length,
                                                      float thickness) {
    const float margin = 0.15f * thickness;
    // The ends of a line get more room: the detector's box often stops
    // short of the first or last character.
    const float endMargin = m_settings.endMargin * thickness;
    const float scale = std::clamp(64.0f / thickness, 1.0f, 4.0f);
    length += 2 * (endMargin - margin);
    Crop crop = rectify(bgr, center, reading, length + 2 * margin, thickness + 2 * margin, scale);
    const float flip = m_classifier.upsideDown(crop.image);
    // Drawings are lettered to read from the bottom or from the right: only
    // a line that runs up or down the screen may read either way, and the
    // classifier decides. A line at a lower angle reads to the right; on
    // short labels ("DN", "X3", "3F") the classifier is sure and wrong.
    const float slope = std::abs(reading.y) / norm(reading);
    if (slope > std::sin(m_settings.steepAngle * pi / 180) && flip > m_settings.flipSteep)
        crop = rectify(bgr, center, -reading, length + 2 * margin, thickness + 2 * margin, scale);
    // The box of a short text at an angle is a poor guide to its direction:
    // level the ink by its row profile, then cut it out again.
    const float folded = std::abs(std::asin(std::clamp(reading.y / norm(reading), -1.0f, 1.0f)));
    if (m_settings.deskew && folded > 8 * pi / 180 && folded < 82 * pi / 180) {
        const float phi = inkSlant(findInk(crop.image).mask);
        if (std::abs(phi) >= 2.5f * pi / 180) {
            const cv::Point2f u = crop.u * (1.0f / norm(crop.u));
            const cv::Point2f v = crop.v * (1.0f / norm(crop.v));
            const cv::Point2f turned = std::cos(phi) * u + std::sin(phi) * v;
            crop = rectify(bgr, center, turned, length + 2 * margin,
                           thickness + 2 * margin + length * std::abs(std::sin(phi)) * 0.5f, scale);
        }
    }
    auto cut = [&](const Crop& turned) -> std::optional<LineCrop> {
        const Ink ink = findInk(turned.image);
        if (ink.empty() || ink.box.height < 3)
            return std::nullopt;
        LineCrop line;
        line.crop = turned;
        line.inkBox = ink.box;
        line.forTesseract =
            forTesseract(ink, m_settings.lineHeight, m_settings.padding, scale, m_settings.smooth);
        line.forRecogniser = forRecogniser(ink, m_settings.recMargin);
        return line;
    };
    return cut(crop);
}

bool OcrEngine::readLine(const LineCrop& line, TextLine& out) {
    const Reading r = read(line.forTesseract, line.second);
    out.text = r.text;
    out.confidence = r.confidence;
    out.vertical = false;
    const cv::Rect& box = line.inkBox;
    float x0 = box.x, x1 = box.x + box.width;
    const float y0 = box.y, y1 = box.y + box.height;
    // A short, tall box of two or more characters would read as a vertical
    // column: widen it around its middle.
    if (utf16Length(out.text) >= 2 && (y1 - y0) >= 1.4f * (x1 - x0)) {
        const float half = (y1 - y0) / 1.35f / 2, mid = (x0 + x1) / 2;
        x0 = mid - half;
        x1 = mid + half;
    }
    const Crop& crop = line.crop;
    out.corners = {crop.toImage(x0, y0), crop.toImage(x1, y0), crop.toImage(x1, y1),
                   crop.toImage(x0, y1)};
    return true;
}

Reading OcrEngine::read(const cv::Mat& input, const std::shared_future<CtcReading>& second) {
    const auto t0 = std::chrono::steady_clock::now();
    cv::Mat grey = input;
    if (m_settings.binarize)
        cv::threshold(input, grey, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
    Reading r = m_reader->readLine(grey);
    if (m_altReader && r.confidence < m_settings.altBelow) {
        Reading alt = m_altReader->readLine(grey);
        if (alt.confidence > r.confidence + m_settings.altMargin)
            r = alt;
    }
    if (m_latinReader && isAscii(r.text) && r.confidence < m_settings.latinBelow) {
        Reading latin = m_latinReader->readLine(grey);
        if (latin.confidence > r.confidence && isAscii(latin.text))
            r = latin;
    }
    const auto t1 = std::chrono::steady_clock::now();
    m_times.tesseract += t1 - t0;
    if (!second.valid())
        return r;
    const CtcReading ctc = second.get();
    m_times.waiting += std::chrono::steady_clock::now() - t1;
    if (m_settings.dumpReadings) {
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, "\x1f%.3f\x1f%.3f\x1f%.1f", ctc.minProbability(),
                      ctc.meanProbability(), r.confidence);
        std::string detail = "\x1f";
        for (const CtcCharacter& c : ctc.characters)
            detail += c.utf8 + "\x1e" + std::to_string(c.probability) + "\x1e" +
                      std::to_string(c.position) + "\x1d";
        r.text += "\x1f" + ctc.text() + numbers + detail;
    } else if (!r.text.empty()) {
        r.text = repairScale(trimStrayMarks(
            mergeReadings(r.text, ctc, {m_settings.fuseLatin, m_settings.fuseKanji})));
    }
    return r;
}

bool OcrEngine::readAsColumn(const cv::Mat& bgr, const cv::Rect2f& box, TextLine& out,
                             int& cellCount) {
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
    cellCount = int(cells.size());
    strip = strip(cv::Rect(0, 0, std::max(1, x - gap), tallest)).clone();
    Ink stripInk;
    stripInk.grey = strip;
    stripInk.box = cv::Rect(0, 0, strip.cols, strip.rows);
    const Reading r = m_reader->readLine(forTesseract(
        stripInk, m_settings.lineHeight, m_settings.padding, scale, m_settings.columnSmooth));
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

bool OcrEngine::readCandidate(const cv::Mat& bgr, const Candidate& c,
                              const std::optional<LineCrop>& crop, TextLine& out) {
    const bool upright = std::abs(c.axis.x) < std::sin(12 * pi / 180);
    const bool mayBeColumn = c.column || (upright && c.length >= 1.4f * c.thickness);
    TextLine line;
    const bool haveLine = crop && readLine(*crop, line);
    if (!mayBeColumn) {
        out = line;
        return haveLine;
    }
    TextLine column;
    int cells = 0;
    const bool haveColumn = readAsColumn(bgr, c.box, column, cells);
    if (std::getenv("LETRAVO_OCR_TRACE"))
        std::fprintf(stderr, "    line '%s' %.0f / column '%s' %.0f (%d cells)\n",
                     line.text.c_str(), line.confidence, column.text.c_str(), column.confidence,
                     cells);
    if (haveColumn && allKanaKanji(column.text) && utf16Length(column.text) >= 2 &&
        (!haveLine || column.confidence > line.confidence + m_settings.verticalMargin)) {
        out = column;
        return true;
    }
    // One character standing upright in a tall box ("7", "E", a grid mark):
    // turned on its side it reads as nothing or as a wrong kana.
    if (haveColumn && cells == 1 && utf16Length(column.text) == 1 &&
        hasWordCharacter(column.text) && column.confidence >= m_settings.uprightConfidence &&
        (!haveLine || column.confidence > line.confidence)) {
        out = column;
        out.vertical = false;
        return true;
    }
    out = line;
    return haveLine;
}

std::vector<TextLine> OcrEngine::recognise(const cv::Mat& bgr) {
    // LETRAVO_OCR_TRACE=1 prints the time of each stage, for the benchmark.
    static const bool trace = std::getenv("LETRAVO_OCR_TRACE") != nullptr;
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<Candidate> found = candidates(bgr);
    const auto tDetected = std::chrono::steady_clock::now();
    if (m_readersLoaded.valid())
        m_readersLoaded.get(); // rethrows a model that failed to load
    const auto t1 = std::chrono::steady_clock::now();
    // Every line is cut out first, so that the recogniser reads them one
    // after the other on a second thread while Tesseract reads them on this
    // one: neither waits for the other line by line.
    std::vector<std::optional<LineCrop>> crops(found.size());
    if (!m_settings.detectOnly) {
        for (size_t i = 0; i < found.size(); ++i) {
            const Candidate& c = found[i];
            crops[i] = cutLine(bgr, c.center, c.axis, c.length, c.thickness);
        }
    }
    std::vector<std::promise<CtcReading>> secondReadings(crops.size());
    std::future<void> recogniserLane;
    if (m_recogniser && (m_settings.recogniser > 0 || m_settings.dumpReadings)) {
        for (size_t i = 0; i < crops.size(); ++i) {
            if (crops[i])
                crops[i]->second = secondReadings[i].get_future().share();
        }
        recogniserLane = std::async(std::launch::async, [this, &crops, &secondReadings] {
            for (size_t i = 0; i < crops.size(); ++i) {
                if (!crops[i])
                    continue;
                try {
                    const auto t0 = std::chrono::steady_clock::now();
                    secondReadings[i].set_value(m_recogniser->read(crops[i]->forRecogniser));
                    m_times.recogniser += std::chrono::steady_clock::now() - t0;
                } catch (...) {
                    secondReadings[i].set_exception(std::current_exception());
                }
            }
        });
    }
    std::vector<TextLine> lines;
    for (size_t i = 0; i < found.size(); ++i) {
        const Candidate& c = found[i];
        TextLine line;
        if (m_settings.detectOnly) {
            const cv::Point2f u = c.axis * (c.length / 2);
            const cv::Point2f v = cv::Point2f(-c.axis.y, c.axis.x) * (c.thickness / 2);
            line.text = "?";
            line.corners = {c.center - u - v, c.center + u - v, c.center + u + v, c.center - u + v};
            lines.push_back(line);
            continue;
        }
        if (!readCandidate(bgr, c, crops[i], line))
            continue;
        if (trace)
            std::fprintf(stderr, "  %s%s%s conf %.0f at %.0f,%.0f\n", c.loose ? "[loose] " : "",
                         line.vertical ? "[v] " : "", line.text.c_str(), line.confidence,
                         c.center.x, c.center.y);
        if (line.text.empty() || !hasWordCharacter(line.text))
            continue;
        if (line.confidence < m_settings.minConfidence)
            continue;
        // The detector did not see this ink as text: only a sure reading
        // makes it a label.
        if (c.loose && (line.confidence < m_settings.looseConfidence || !plausibleLoose(line.text)))
            continue;
        lines.push_back(line);
    }
    if (const char* dump = std::getenv("LETRAVO_OCR_DEBUG_IMAGE")) {
        cv::Mat shown = bgr.clone();
        for (const Candidate& c : found)
            cv::rectangle(shown, c.box, c.column ? cv::Scalar(255, 0, 255) : cv::Scalar(0, 0, 255));
        for (const TextLine& l : lines) {
            for (int i = 0; i < 4; ++i)
                cv::line(shown, l.corners[i], l.corners[(i + 1) % 4], cv::Scalar(0, 200, 0));
            cv::circle(shown, l.corners[0], 3, cv::Scalar(0, 200, 0));
        }
        writeImage(dump, shown);
    }
    if (trace) {
        const auto t2 = std::chrono::steady_clock::now();
        using ms = std::chrono::duration<double, std::milli>;
        std::fprintf(stderr,
                     "detect %.0f ms, %zu candidates; models ready %.0f ms later; read %.0f ms, "
                     "%zu lines (Tesseract %.0f ms, recogniser %.0f ms, waited for it %.0f ms)\n",
                     ms(tDetected - t0).count(), found.size(), ms(t1 - tDetected).count(),
                     ms(t2 - t1).count(), lines.size(), ms(m_times.tesseract).count(),
                     ms(m_times.recogniser).count(), ms(m_times.waiting).count());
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

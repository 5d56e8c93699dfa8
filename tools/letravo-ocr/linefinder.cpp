#include "linefinder.h"

#include "hatching.h"
#include "loosetext.h"
#include "outlinedtext.h"
#include "planegeometry.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <opencv2/imgproc.hpp>

namespace letravo::ocrtool {

LineFinder::LineFinder(const NetworkFile& detector, const EngineSettings& settings,
                       const Diagnostics& diagnostics)
    : m_settings(settings), m_diagnostics(diagnostics),
      m_detector(std::make_shared<DetectorNets>(detector)),
      // One network on ONNX Runtime takes both passes' sizes, its buffers
      // made once; OpenCV's are per size, and each pass keeps its own.
      m_turnedDetector(runsOnOnnxRuntime(detector) ? m_detector.sharedNets()
                                                   : std::make_shared<DetectorNets>(detector)) {
    for (TextDetector* d : {&m_detector, &m_turnedDetector}) {
        d->upscale = settings.upscale;
        d->boxThreshold = settings.boxThreshold;
        d->binaryThreshold = settings.binaryThreshold;
        d->unclipRatio = settings.unclipRatio;
        d->trace = diagnostics.trace;
    }
    m_detector.runPixels = settings.detectorRunPixels;
    m_turnedDetector.runPixels = settings.turnedRunPixels;
    m_detector.maxPixels = settings.maxPixels;
    m_turnedDetector.maxPixels = settings.turnedPassPixels;
    m_detector.probabilityImage = diagnostics.probabilityImage;
}

// The detector misses texts at steep angles (50-80 degrees) and some turned
// by 90 degrees, even large ones. On the capture turned by a right angle they
// lie within 40 degrees of level, where it finds them; a second, smaller pass
// on the turned capture adds the steep and upright boxes the first pass did
// not find. (Turned by 45 degrees the capture needs twice the pixels for the
// same detail.)
std::vector<DetectedBox> LineFinder::turnedPassBoxes(const cv::Mat& input) {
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

    std::vector<DetectedBox> steep;
    for (const DetectedBox& b : m_turnedDetector.detect(turned)) {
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
        steep.push_back({r, b.score});
    }
    return steep;
}

namespace {

bool inHatching(const Candidate& c, const std::vector<cv::Rect>& areas) {
    return std::any_of(areas.begin(), areas.end(),
                       [&](const cv::Rect& a) { return cv::Rect2f(a).contains(c.center); });
}

// The share of the points from `from` along `step` (`count` of them) with
// ink within a pixel of them across `across`.
float inkAlong(const cv::Mat& ink, cv::Point2f from, cv::Point2f step, cv::Point2f across,
               int count) {
    if (count <= 0)
        return 0;
    int hit = 0;
    for (int k = 0; k < count; ++k) {
        const cv::Point2f p = from + step * float(k);
        for (int o = -1; o <= 1; ++o) {
            const cv::Point q(int(std::lround(p.x + o * across.x)),
                              int(std::lround(p.y + o * across.y)));
            if (q.x >= 0 && q.y >= 0 && q.x < ink.cols && q.y < ink.rows && ink.at<uchar>(q)) {
                ++hit;
                break;
            }
        }
    }
    return float(hit) / float(count);
}

// The detector parts a label at its blank where a drawing line runs along
// it through its middle ("外壁 t=12"): the line fills the blank. Two parts
// in line, of one height, a blank of up to `maxGap` heights apart, are one
// label where one straight line runs through the middle of both and on
// beyond their ends; a line under a row of labels runs below their middle.
std::vector<Candidate> joinAcrossLine(std::vector<Candidate> lines, const cv::Mat& ink,
                                      float maxGap) {
    for (bool joined = true; joined;) {
        joined = false;
        for (size_t i = 0; i < lines.size() && !joined; ++i) {
            for (size_t j = 0; j < lines.size() && !joined; ++j) {
                const Candidate &a = lines[i], &b = lines[j];
                if (i == j || a.column || b.column || a.axis.dot(b.axis) < std::cos(5 * pi / 180))
                    continue;
                const float t = std::max(a.thickness, b.thickness);
                if (std::min(a.thickness, b.thickness) < 0.75f * t)
                    continue;
                const cv::Point2f u = a.axis, v(-u.y, u.x);
                const float gap = (b.center - a.center).dot(u) - (a.length + b.length) / 2;
                if (gap < 0 || gap > maxGap * t ||
                    std::abs((b.center - a.center).dot(v)) > 0.25f * t)
                    continue;
                const cv::Point2f end = a.center + u * (a.length / 2);
                const cv::Point2f start = a.center - u * (a.length / 2);
                const cv::Point2f last = b.center + u * (b.length / 2);
                const int beyond = int(std::lround(0.5f * t));
                bool line = false;
                for (float o = -0.2f * t; o <= 0.2f * t && !line; o += 1) {
                    line = inkAlong(ink, end + v * o, u, v, int(gap)) >= 0.9f &&
                           inkAlong(ink, start + v * o - u * float(beyond), u, v, beyond) >= 0.9f &&
                           inkAlong(ink, last + v * o, u, v, beyond) >= 0.9f;
                }
                if (!line)
                    continue;
                const cv::Point2f centre = (start + last) * 0.5f;
                const float length = norm(last - start);
                Candidate c = candidateFor(cv::RotatedRect(centre, cv::Size2f(length, t),
                                                           std::atan2(u.y, u.x) * 180 / pi));
                lines[i] = c;
                lines.erase(lines.begin() + long(j));
                joined = true;
            }
        }
    }
    return lines;
}

} // namespace

// A line is the label of an outline when it holds the outline's inner ink
// and keeps within the outline: a longer line through it (① of "①通り")
// reads with it.
std::vector<cv::Rect> LineFinder::addOutlinedLabels(const cv::Mat& bgr,
                                                    std::vector<Candidate>& lines) {
    const auto t0 = std::chrono::steady_clock::now();
    // Inside hatching, the hatch's pieces in a character's hole (口) are
    // no label: outlines are looked for without it.
    const cv::Mat& capture = m_withoutHatch.empty() ? bgr : m_withoutHatch;
    const cv::Vec3b ground = groundColour(bgr);
    OutlineSettings settings;
    settings.slantedLines = m_settings.outlinedSlanted > 0;
    settings.slantGap = m_settings.outlinedSlanted;
    Outlines found = findOutlinedLabels(capture, inkOf(capture, ground), ground, settings);
    if (m_diagnostics.trace)
        std::fprintf(
            stderr, "outlines: %zu labels in %.1f ms\n", found.labels.size(),
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    std::vector<cv::Rect> outlines;
    for (const OutlinedLabel& o : found.labels) {
        const cv::Point2f inner(o.inside.x + o.inside.width / 2.0f,
                                o.inside.y + o.inside.height / 2.0f);
        const cv::Rect2f bounds(o.outline);
        const float slack = 0.25f * float(std::max(o.outline.width, o.outline.height));
        const cv::Rect2f roomy(bounds.x - slack, bounds.y - slack, bounds.width + 2 * slack,
                               bounds.height + 2 * slack);
        bool read = false;
        for (Candidate& c : lines) {
            if (!c.box.contains(inner))
                continue;
            read = true;
            if ((c.box & roomy).area() < 0.95f * c.box.area())
                continue;
            c.outlined = true;
            c.outlineEndsLine = o.endsLine;
            // Outlined labels are lettered level; the detector's box of one
            // or two characters is too short to tell its direction, and
            // it cuts into the label where the outline's ink drew its map
            // off ("{9" for Y9): the label's own ink is its box, where a
            // line ends at the outline (a ring of its own may be a circled
            // number, read with the ring in the box). In hatching, ink
            // inside higher than the line is more than its label (the ends
            // of hatch lines the wiping left around a room's name between
            // its walls).
            const bool labelInk =
                o.endsLine && (!c.hatched || float(o.inside.height) <= 1.3f * c.box.height);
            if (!c.column && labelInk) {
                c.center = inner;
                c.axis = {1, 0};
                c.length = float(o.inside.width);
                c.thickness = float(o.inside.height);
                c.box = cv::Rect2f(o.inside);
            } else if (c.length < 1.5f * c.thickness && !c.column) {
                c.axis = {1, 0};
                c.length = c.box.width;
                c.thickness = c.box.height;
            }
        }
        if (m_diagnostics.trace)
            std::fprintf(stderr, "outlined label %d,%d %dx%d in %dx%d%s\n", o.inside.x, o.inside.y,
                         o.inside.width, o.inside.height, o.outline.width, o.outline.height,
                         read ? " (found)" : "");
        outlines.push_back(o.outline);
        if (read)
            continue;
        Candidate c = candidateFor(
            cv::RotatedRect(inner, cv::Size2f(float(o.inside.width), float(o.inside.height)), 0));
        c.axis = {1, 0};
        c.length = float(o.inside.width);
        c.thickness = float(o.inside.height);
        c.loose = c.outlined = true;
        c.outlineEndsLine = o.endsLine;
        lines.push_back(c);
    }
    m_withoutOutlines = std::move(found.withoutOutlines);
    return outlines;
}

std::vector<cv::Rect> LineFinder::wipeHatching(const cv::Mat& bgr, std::vector<Candidate>& lines) {
    const auto t0 = std::chrono::steady_clock::now();
    const cv::Vec3b ground = groundColour(bgr);
    const cv::Mat ink = inkOf(bgr, ground);
    const Hatching hatching = findHatching(ink);
    if (hatching.areas.empty())
        return {};
    m_withoutHatch = withoutHatching(bgr, ink, ground, hatching);
    for (Candidate& c : lines)
        c.hatched = inHatching(c, hatching.areas);
    if (m_diagnostics.trace)
        std::fprintf(
            stderr, "hatching: %zu areas in %.1f ms\n", hatching.areas.size(),
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    return hatching.areas;
}

// A line at an angle is often found in part, a piece of one or two
// characters read level, or in a level box around it. Its ink tells its
// course: where the ink of a line runs on at an angle, the row of that ink
// takes its place, and the other pieces found of it go.
std::vector<Candidate> LineFinder::grownAngledLines(const cv::Mat& bgr,
                                                    std::vector<Candidate> lines) {
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<cv::RotatedRect> seeds;
    for (const Candidate& c : lines)
        seeds.emplace_back(c.center, cv::Size2f(c.length, c.thickness),
                           std::atan2(c.axis.y, c.axis.x) * 180 / pi);
    LooseTextSettings loose;
    const std::vector<std::optional<cv::RotatedRect>> rows =
        angledRowsThrough(bgr, seeds, loose, m_settings.angledRowGap);
    if (m_diagnostics.trace)
        std::fprintf(
            stderr, "angled rows: %zu lines in %.1f ms\n", seeds.size(),
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    std::vector<cv::RotatedRect> grown;
    for (size_t k = 0; k < rows.size(); ++k) {
        if (!rows[k])
            continue;
        Candidate& c = lines[k];
        const Candidate row = candidateFor(*rows[k]);
        if (m_diagnostics.trace)
            std::fprintf(stderr, "angled row %.0f,%.0f %.0fx%.0f replaces %.0f,%.0f %.0fx%.0f\n",
                         row.center.x, row.center.y, row.length, row.thickness, c.center.x,
                         c.center.y, c.length, c.thickness);
        c = row;
        grown.push_back(*rows[k]);
    }
    if (grown.empty())
        return lines;
    std::vector<Candidate> kept;
    for (const Candidate& c : lines) {
        const bool piece = std::any_of(grown.begin(), grown.end(), [&](const cv::RotatedRect& r) {
            cv::Point2f p[4];
            r.points(p);
            const std::vector<cv::Point2f> poly(p, p + 4);
            return c.length < 0.95f * std::max(r.size.width, r.size.height) &&
                   cv::pointPolygonTest(poly, c.center, false) >= 0;
        });
        if (!piece)
            kept.push_back(c);
    }
    return kept;
}

std::vector<Candidate> LineFinder::find(const cv::Mat& bgr) {
    // The detector learnt mostly dark print on paper; CAD screens are often
    // light lines on black.
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    const bool dark = cv::mean(grey)[0] < 110;
    cv::Mat input = bgr;
    if (dark)
        input = cv::Scalar::all(255) - input;
    std::vector<DetectedBox> boxes;
    if (m_settings.passesAtOnce) {
        // The two passes at once: each network's own threads leave cores
        // idle between its layers.
        std::future<std::vector<DetectedBox>> turned;
        if (m_settings.turnedPassPixels > 0)
            turned =
                std::async(std::launch::async, [this, &input] { return turnedPassBoxes(input); });
        boxes = m_detector.detect(input);
        if (turned.valid()) {
            for (const DetectedBox& b : turned.get())
                addPassBox(boxes, b, m_settings.turnedReplace);
        }
        if (afterFirstPass)
            afterFirstPass();
    } else {
        // One after the other, each pass's buffers given back before the
        // next: only one network's are alive at a time (on ONNX Runtime
        // the passes share one, whose buffers the smaller turned pass
        // uses again).
        boxes = m_detector.detect(input);
        const bool keepBuffers =
            m_detector.nets().anySize() && double(bgr.total()) <= m_settings.keepDetectorPixels;
        if (!keepBuffers)
            m_detector.nets().release();
        if (afterFirstPass)
            afterFirstPass();
        if (m_settings.turnedPassPixels > 0) {
            const std::vector<DetectedBox> turned = turnedPassBoxes(input);
            // ONNX Runtime's network keeps its buffers for the next cut
            // (OcrEngine::afterCut), unless the capture is so large that
            // its reading needs the room: a 3840 x 2160 cut peaked at 531
            // MiB with them, 60 MiB above the passes themselves.
            if (!keepBuffers)
                m_turnedDetector.nets().release();
            for (const DetectedBox& b : turned)
                addPassBox(boxes, b, m_settings.turnedReplace);
        }
    }
    std::vector<Candidate> singles;
    for (const DetectedBox& b : boxes)
        singles.push_back(candidateFor(b.rect));

    singles = joinLineParts(singles, m_settings.joinGap);
    if (m_settings.angledRowGap > 0)
        singles = grownAngledLines(bgr, std::move(singles));

    std::vector<Candidate> out = stackColumns(singles);
    if (m_settings.joinAcrossLine > 0)
        out = joinAcrossLine(std::move(out), inkOf(bgr, groundColour(bgr)),
                             m_settings.joinAcrossLine);
    std::vector<cv::Rect> outlines, hatched;
    m_withoutHatch.release();
    m_withoutOutlines.release();
    if (m_settings.hatchedText)
        hatched = wipeHatching(bgr, out);
    if (m_settings.outlinedText)
        outlines = addOutlinedLabels(bgr, out);
    if (m_settings.looseText) {
        std::vector<cv::RotatedRect> rects;
        for (const DetectedBox& b : boxes)
            rects.push_back(b.rect);
        LooseTextSettings loose;
        loose.clearance = m_settings.looseClearance;
        loose.angledGap = m_settings.looseGap;
        loose.slantedLines = m_settings.looseSlanted;
        loose.diagonalSlack = m_settings.looseDiagonalSlack;
        for (const cv::RotatedRect& r : findLooseText(hatched.empty() ? bgr : m_withoutHatch, rects,
                                                      outlines, loose, m_diagnostics.looseImage)) {
            Candidate c = candidateFor(r);
            if (m_diagnostics.trace)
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
            c.hatched = inHatching(c, hatched);
            out.push_back(c);
        }
    }
    return out;
}

} // namespace letravo::ocrtool

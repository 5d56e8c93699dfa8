/*
 * Turns the detector's rotated boxes into line candidates and repairs two ways in which it splits
 * text. A box first gets a centre, a unit axis along its long side and its two extents; pieces
 * lying along one line can then be merged pairwise, and characters standing one above the other
 * grouped into columns. Joining works in each line's own direction and leaves upright stacks of
 * single characters alone, while stacking compares upright bounding boxes. Image y grows downwards
 * throughout, so an upward axis has negative y.
 */
#include "linecandidate.h"

#include "disjointsets.h"
#include "planegeometry.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace letravo::ocrtool {

Candidate candidateFor(const cv::RotatedRect& rect) {
    cv::Point2f p[4];
    rect.points(p);
    cv::Point2f e1 = p[1] - p[0], e2 = p[2] - p[1];
    Candidate c;
    c.center = rect.center;
    if (norm(e1) < norm(e2))
        std::swap(e1, e2);
    c.length = norm(e1);
    c.thickness = norm(e2);
    c.axis = e1 * (1.0f / c.length);
    // Within about 3 degrees of vertical the sign of x is mere noise, so y decides: (-0.03,
    // 0.9995) is turned to point up, while (-0.03, -0.9995) stays as it is.
    if (c.axis.x < -0.05f || (std::abs(c.axis.x) <= 0.05f && c.axis.y > 0))
        c.axis = -c.axis;
    c.box = rect.boundingRect2f();
    return c;
}

// After each merge the search starts again, because the longer box may now reach others. Each
// merge removes one box, so the loop ends.
std::vector<Candidate> joinLineParts(std::vector<Candidate> boxes, float gap) {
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
                // The direction comes from whichever box is long enough to have one.
                cv::Point2f u = squareA ? b.axis : a.axis;
                if (squareA && squareB) {
                    // Single characters: the line runs from one to the other,
                    // unless they stack upright (a vertical column).
                    const cv::Point2f d = b.center - a.center;
                    const float n = norm(d);
                    // A pair whose connecting line is within 25 degrees of vertical is skipped: an
                    // offset of (10, 40) gives 10 / 41.2 = 0.24, below sin 25 = 0.42.
                    if (n <= 0 || std::abs(d.x / n) < std::sin(25 * pi / 180))
                        continue;
                    u = d / n;
                    if (u.x < 0)
                        u = -u;
                }
                if (!squareA && !squareB && std::abs(a.axis.dot(b.axis)) < std::cos(6 * pi / 180))
                    continue;
                const float t = std::max(a.thickness, b.thickness);
                // Thicknesses may differ by a factor of 1.4 at most: 20 and 15 pass, 20 and 14 do
                // not.
                if (std::min(a.thickness, b.thickness) < t / 1.4f)
                    continue;
                const cv::Point2f d = b.center - a.center;
                const float along = std::abs(d.dot(u));
                const float across = std::abs(d.x * -u.y + d.y * u.x);
                if (across > 0.3f * t)
                    continue;
                // The long side of a near-square box may lie across the line, so the mean of its
                // sides stands for its extent along it.
                const float extentA = squareA ? (a.length + a.thickness) / 2 : a.length;
                const float extentB = squareB ? (b.length + b.thickness) / 2 : b.length;
                // Lengths 100 and 60 with centres 95 apart leave a blank of 95 - 50 - 30 = 15; at
                // thickness 20 and a gap of 0.8 the limit is 16, so they join.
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
                // Keeps the reading direction of the parts, since the corner order of the new
                // rectangle says nothing about it.
                if (m.axis.dot(u) < 0)
                    m.axis = -m.axis;
                m.box = r.boundingRect2f();
                // Overwrites what a refers to, so a and b must not be used from here on; j is
                // above i, so the erase leaves the merged box in place.
                boxes[i] = m;
                boxes.erase(boxes.begin() + long(j));
                joined = true;
            }
        }
    }
    return boxes;
}

// Links qualifying pairs and collects the linked groups, so a column's top and bottom characters
// belong together through those between them, however far apart they are.
std::vector<Candidate> stackColumns(const std::vector<Candidate>& singles) {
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
            // One of the two differences is the blank between the boxes, whichever is on top; it
            // is negative where they overlap in height, which passes. Boxes spanning 0 to 20 and
            // 30 to 50 give 10, within 0.7 of a width of 20.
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
        // Length is the height even for a group wider than tall, so that it agrees with the
        // upright axis.
        c.length = c.box.height;
        c.thickness = c.box.width;
        c.column = true;
        out.push_back(c);
    }
    return out;
}

} // namespace letravo::ocrtool

#include "outlinedtext.h"

#include "loosetext.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace letravo::ocrtool {

namespace {

// An opening of the ink (a hole of one piece) shaped as a drawn outline:
// of a label's size, near convex and filling most of its bounding box (a
// circle 0.79, a hexagon 0.75, a box 1; the cells of a slanted hatch 0.5
// and less). The outline's course is the opening's convex hull: a
// character touching the outline, or a tick crossing it, dents the opening
// but not the hull.
bool outlineShaped(const std::vector<cv::Point>& hole, std::vector<cv::Point>& hull,
                   const OutlineSettings& s) {
    const cv::Rect box = cv::boundingRect(hole);
    const int small = std::min(box.width, box.height), large = std::max(box.width, box.height);
    if (small < s.minInside || large > s.maxInside || large > s.maxElongation * small)
        return false;
    cv::convexHull(hole, hull);
    const double hullArea = cv::contourArea(hull);
    return hullArea >= s.minFill * box.area() && cv::contourArea(hole) >= s.minConvexity * hullArea;
}

// The pixels with ink of `mask` within `reach` of them on both sides (left
// and right where `sideways`, else above and below), `slant` rows or
// columns off: a line crossing the outline at a slant has its ends a few
// rows apart.
cv::Mat eitherSide(const cv::Mat& mask, int reach, int slant, bool sideways) {
    const cv::Size size =
        sideways ? cv::Size(reach + 1, 2 * slant + 1) : cv::Size(2 * slant + 1, reach + 1);
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, size);
    const cv::Point before = sideways ? cv::Point(reach, slant) : cv::Point(slant, reach);
    const cv::Point after = sideways ? cv::Point(0, slant) : cv::Point(slant, 0);
    cv::Mat one, other;
    cv::dilate(mask, one, kernel, before);
    cv::dilate(mask, other, kernel, after);
    return one & other;
}

struct Opening {
    cv::Rect box;
    std::vector<cv::Point> hull;
    const cv::Mat* ink = nullptr; // where its label is: the ink, or the ink without lines
};

} // namespace

Outlines findOutlinedLabels(const cv::Mat& bgr, const cv::Mat& ink, const cv::Vec3b& ground,
                            const OutlineSettings& s) {
    Outlines out;
    if (ink.empty())
        return out;
    // Lines of the drawing run through outlines too (walls, axes crossing
    // a bubble) and part their openings: the openings are also looked for
    // with the long straight lines taken out, their gaps in the outline
    // bridged.
    cv::Mat across, down;
    cv::morphologyEx(ink, across, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, {s.lineLength, 1}));
    cv::morphologyEx(ink, down, cv::MORPH_OPEN,
                     cv::getStructuringElement(cv::MORPH_RECT, {1, s.lineLength}));
    const cv::Mat withoutLines = ink & ~(across | down);
    // Where a line crossed the outline it leaves a gap of its own width
    // (2-5 px of a wall or a soft-edged axis, wider where it crosses at a
    // slant, more than a small closing bridges): a line's pixel with ink
    // near it on either side is put back.
    cv::Mat bridged = withoutLines |
                      (eitherSide(withoutLines, s.lineGap, s.gapSlant, true) & down) |
                      (eitherSide(withoutLines, s.lineGap, s.gapSlant, false) & across);
    cv::morphologyEx(bridged, bridged, cv::MORPH_CLOSE, cv::Mat());
    // A leader or a line at a slant through a bubble parts it as well; its
    // gap, a little wider than the line, is closed over.
    cv::Mat withoutSlanted, unslanted;
    if (s.slantedLines) {
        const cv::Mat slanted = drawingLines(withoutLines, s.lineLength, true) & ~(across | down);
        if (cv::countNonZero(slanted) > 0) {
            withoutSlanted = withoutLines & ~slanted;
            cv::morphologyEx(
                bridged & ~slanted, unslanted, cv::MORPH_CLOSE,
                cv::getStructuringElement(cv::MORPH_ELLIPSE, {s.slantGap, s.slantGap}));
        }
    }
    std::vector<Opening> openings;
    std::vector<const cv::Mat*> shapesOf{&ink, &bridged};
    if (!unslanted.empty())
        shapesOf.push_back(&unslanted);
    for (const cv::Mat* shapes : shapesOf) {
        std::vector<std::vector<cv::Point>> found;
        std::vector<cv::Vec4i> hierarchy;
        cv::findContours(*shapes, found, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_SIMPLE);
        for (size_t i = 0; i < found.size(); ++i) {
            Opening o;
            // An outer boundary, or a hole of no outline's shape.
            if (hierarchy[i][3] < 0 || !outlineShaped(found[i], o.hull, s))
                continue;
            o.box = cv::boundingRect(found[i]);
            o.ink = shapes == &ink ? &ink : shapes == &bridged ? &withoutLines : &withoutSlanted;
            openings.push_back(std::move(o));
        }
    }
    // The larger first: the hole of an O inside a ring is the label's.
    std::sort(openings.begin(), openings.end(),
              [](const Opening& a, const Opening& b) { return a.box.area() > b.box.area(); });
    const cv::Rect whole(0, 0, ink.cols, ink.rows);
    cv::Mat wipe;
    for (const Opening& o : openings) {
        const cv::Point2f mid(o.box.x + o.box.width / 2.0f, o.box.y + o.box.height / 2.0f);
        if (std::any_of(out.labels.begin(), out.labels.end(),
                        [&](const OutlinedLabel& l) { return l.outline.contains(mid); }))
            continue;
        // The outline's pen, from its ink along the opening.
        const cv::Rect around = (o.box + cv::Size(8, 8) - cv::Point(4, 4)) & whole;
        const double length = std::max(1.0, cv::arcLength(o.hull, true));
        const cv::Mat& own = *o.ink;
        const int penInk = cv::countNonZero(own(around)) - cv::countNonZero(own(o.box));
        const int pen = std::clamp(int(std::lround(penInk / length)), 1, 4);
        const int reach = pen + 1; // the outline and its soft edge, either side of its course
        const int margin = reach + s.exitsOut + 1;
        const cv::Rect area =
            (o.box + cv::Size(2 * margin, 2 * margin) - cv::Point(margin, margin)) & whole;
        // The label: the ink within the outline's course, clear of it.
        std::vector<cv::Point> shifted = o.hull;
        for (cv::Point& p : shifted)
            p -= area.tl();
        cv::Mat interior(area.size(), CV_8U, cv::Scalar(0));
        cv::fillConvexPoly(interior, shifted, cv::Scalar(255));
        cv::Mat band(area.size(), CV_8U, cv::Scalar(0));
        cv::polylines(band, std::vector<std::vector<cv::Point>>{shifted}, true, cv::Scalar(255),
                      2 * reach + 1);
        // Lines that cross one another make box-shaped openings too (a
        // grid's cells, walls): their sides go on beyond the corners. A drawn
        // box is left by its leader alone. A round outline is drawn.
        cv::Mat beyond(area.size(), CV_8U, cv::Scalar(0)), near(area.size(), CV_8U, cv::Scalar(0));
        cv::polylines(beyond, std::vector<std::vector<cv::Point>>{shifted}, true, cv::Scalar(255),
                      2 * (reach + s.exitsOut) + 1);
        cv::polylines(near, std::vector<std::vector<cv::Point>>{shifted}, true, cv::Scalar(255),
                      2 * (reach + s.exitsIn) + 1);
        const cv::Mat leaving = ink(area) & beyond & ~near & ~interior;
        cv::Mat exitLabels;
        const bool box = cv::contourArea(o.hull) >= s.boxFill * o.box.area();
        // Every line crossing the outline leaves it twice; one that ends
        // at it (an axis, a leader) once.
        const int exits = cv::connectedComponents(leaving, exitLabels, 8) - 1;
        if (box && exits > s.maxExits)
            continue;
        const cv::Mat label = own(area) & interior & ~band;
        cv::Mat pieces, stats, centroids;
        const int count = cv::connectedComponentsWithStats(label, pieces, stats, centroids, 8) - 1;
        if (count <= 0 || count > s.maxPieces)
            continue;
        int tallest = 0;
        for (int j = 1; j <= count; ++j)
            tallest = std::max(tallest, stats.at<int>(j, cv::CC_STAT_HEIGHT));
        const cv::Rect inside = cv::boundingRect(label) + area.tl();
        if (tallest < s.minLabelHeight || inside.height > s.maxLabelHeight)
            continue;
        // A label fills its outline, and stands in its middle; a small mark
        // in a large opening is drawing.
        const float share = std::max(float(inside.width) / float(o.box.width),
                                     float(inside.height) / float(o.box.height));
        const cv::Point2f at(inside.x + inside.width / 2.0f, inside.y + inside.height / 2.0f);
        if (share < s.minShare || std::abs(at.x - mid.x) > s.maxOffCentre * float(o.box.width) ||
            std::abs(at.y - mid.y) > s.maxOffCentre * float(o.box.height))
            continue;
        // An outline is drawn to its label's shape: a long label in a round
        // or square one is a room's name between its walls.
        const float labelShape = float(inside.width) / float(inside.height);
        const float openingShape = float(o.box.width) / float(o.box.height);
        if (labelShape > s.maxShapeRatio * openingShape)
            continue;
        if (wipe.empty())
            wipe = cv::Mat(ink.size(), CV_8U, cv::Scalar(0));
        cv::Mat wiped = wipe(area);
        wiped |= band;
        out.labels.push_back(
            {inside, (o.box + cv::Size(2 * reach, 2 * reach) - cv::Point(reach, reach)) & whole,
             exits % 2 == 1});
    }
    if (!out.labels.empty()) {
        out.withoutOutlines = bgr.clone();
        out.withoutOutlines.setTo(cv::Scalar(ground[0], ground[1], ground[2]), wipe);
    }
    return out;
}

} // namespace letravo::ocrtool

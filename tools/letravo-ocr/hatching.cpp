#include "hatching.h"

#include <opencv2/imgproc.hpp>

namespace letravo::ocrtool {

Hatching findHatching(const cv::Mat& ink, const HatchSettings& s) {
    Hatching out;
    if (ink.empty())
        return out;
    const cv::Mat falling = cv::Mat::eye(s.runLength, s.runLength, CV_8U);
    cv::Mat rising;
    cv::flip(falling, rising, 1);
    for (const cv::Mat& kernel : {falling, rising}) {
        // The runs of ink along one diagonal; where they lie close and
        // parallel they are hatching, and what lies between them is its area.
        cv::Mat runs, area;
        cv::morphologyEx(ink, runs, cv::MORPH_OPEN, kernel);
        if (cv::countNonZero(runs) < s.minArea * s.minDensity)
            continue;
        cv::morphologyEx(runs, area, cv::MORPH_CLOSE,
                         cv::getStructuringElement(cv::MORPH_RECT, {s.spacing, s.spacing}));
        cv::Mat labels, stats, centroids;
        const int count = cv::connectedComponentsWithStats(area, labels, stats, centroids, 8);
        for (int i = 1; i < count; ++i) {
            const int size = stats.at<int>(i, cv::CC_STAT_AREA);
            if (size < s.minArea)
                continue;
            const cv::Rect box(
                stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
            const cv::Mat inArea = labels(box) == i;
            const int hatch = cv::countNonZero(runs(box) & inArea);
            if (hatch > s.maxDensity * size || hatch < s.minDensity * size)
                continue;
            if (out.lines.empty())
                out.lines = cv::Mat(ink.size(), CV_8U, cv::Scalar(0));
            cv::Mat lines = out.lines(box);
            lines |= runs(box) & inArea;
            out.areas.push_back(box);
        }
    }
    return out;
}

cv::Mat withoutHatching(const cv::Mat& bgr, const cv::Mat& ink, const cv::Vec3b& ground,
                        const Hatching& hatching) {
    if (hatching.lines.empty())
        return bgr;
    // The hatch lines and their soft edges, but not the ink of what they
    // cross: its strokes stay, and so does the pixel where a stroke crosses
    // a line (ink of the stroke on opposite sides of it; a line that only
    // touches a stroke has it on one side).
    const cv::Mat other = ink & ~hatching.lines;
    cv::Mat crossing(ink.size(), CV_8U, cv::Scalar(0));
    const cv::Rect inner(1, 1, ink.cols - 2, ink.rows - 2);
    if (inner.width > 0 && inner.height > 0) {
        for (const cv::Point step :
             {cv::Point(1, 0), cv::Point(0, 1), cv::Point(1, 1), cv::Point(1, -1)}) {
            cv::Mat at = crossing(inner);
            at |= hatching.lines(inner) & other(inner + step) & other(inner - step);
        }
    }
    cv::Mat wipe;
    cv::dilate(hatching.lines & ~crossing, wipe, cv::Mat());
    wipe &= ~(other | crossing);
    cv::Mat out = bgr.clone();
    out.setTo(cv::Scalar(ground[0], ground[1], ground[2]), wipe);
    return out;
}

} // namespace letravo::ocrtool

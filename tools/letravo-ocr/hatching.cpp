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

} // namespace letravo::ocrtool

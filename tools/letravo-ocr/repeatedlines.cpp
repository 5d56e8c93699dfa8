/*
 * Compares the corner shapes of lines pairwise and drops one that lies mostly inside a larger
 * line, or that is the weaker of two overlapping readings of the same text.
 */
#include "repeatedlines.h"

#include "lineconfidence.h"

#include <opencv2/imgproc.hpp>

namespace letravo::ocrtool {

std::vector<TextLine> withoutRepeatedLines(std::vector<TextLine> lines, const RepeatSettings& s) {
    const size_t n = lines.size();
    std::vector<std::vector<cv::Point2f>> shapes;
    std::vector<double> areas;
    for (const TextLine& l : lines) {
        shapes.emplace_back(l.corners.begin(), l.corners.end());
        areas.push_back(cv::contourArea(shapes.back()));
    }
    std::vector<bool> dropped(n, false);
    for (size_t i = 0; i < n; ++i) {
        // A line already dropped can no longer drop others, so of a group that overlaps at least
        // one stays.
        for (size_t j = 0; j < n && !dropped[i]; ++j) {
            // Boxes without area neither drop a line nor are dropped.
            if (i == j || dropped[j] || areas[i] <= 0 || areas[j] <= 0)
                continue;
            std::vector<cv::Point2f> meet;
            const double common = cv::intersectConvexConvex(shapes[i], shapes[j], meet, true);
            if (common <= 0)
                continue;
            // The smaller of the two goes (the later of two alike), or of two
            // readings of one label the less certain.
            const bool smaller = areas[i] < areas[j] || (areas[i] == areas[j] && i > j);
            // With `within` at 0.8, a box of area 100 sharing 85 with one of 400 goes.
            const bool piece = smaller && common >= s.within * areas[i];
            // Here the larger box can go: areas 100 and 120 sharing 36 pass at 0.3, and certainty
            // decides before size.
            const bool twice = sameReading(lines[i].text, lines[j].text) &&
                               common >= s.same * std::min(areas[i], areas[j]) &&
                               (lines[i].certainty < lines[j].certainty ||
                                (lines[i].certainty == lines[j].certainty && smaller));
            dropped[i] = piece || twice;
        }
    }
    std::vector<TextLine> kept;
    for (size_t i = 0; i < n; ++i) {
        if (!dropped[i])
            kept.push_back(std::move(lines[i]));
    }
    return kept;
}

} // namespace letravo::ocrtool

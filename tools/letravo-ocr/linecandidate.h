#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace letravo::ocrtool {

// A text line found on the capture, before it is read.
struct Candidate {
    cv::Point2f center;
    cv::Point2f axis; // unit vector along the long side, pointing right or up
    float length = 0;
    float thickness = 0;
    cv::Rect2f box;      // upright bounding box
    bool column = false; // stacked boxes of single characters
    bool loose = false;  // ink the detector missed (findLooseText)
    // A label standing alone in a drawn outline (outlinedtext.h): read
    // from the capture without the outline.
    bool outlined = false;
    bool outlineEndsLine = false; // ... at the end of a grid axis or a leader
    bool hatched = false;         // in a hatched area: read from the capture without the hatching
};

// The line a detector box holds: right-reading by default, a steep line
// reads upwards.
Candidate candidateFor(const cv::RotatedRect& rect);

// The detector splits a label at its blanks ("開口 W900", "外壁 t=12"): joins
// boxes that lie on one line, of like thickness, with a gap of less than
// `gap` thicknesses between them.
std::vector<Candidate> joinLineParts(std::vector<Candidate> boxes, float gap);

// Vertical Japanese comes out of the detector as one box per character:
// stacks near-square boxes of like width that sit one above the other into
// columns; the rest pass unchanged.
std::vector<Candidate> stackColumns(const std::vector<Candidate>& singles);

} // namespace letravo::ocrtool

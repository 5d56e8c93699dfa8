#pragma once

#include <opencv2/core.hpp>
#include <vector>

namespace letravo::ocrtool {

// Grid bubbles, door and window tags, detail marks: a short label inside a
// closed outline (a circle, an ellipse, a hexagon, a box) drawn close
// around it. The outline is the drawing's, not the text's: read with the
// label, a ring reads as brackets ("(X12)", "Y9)") or as a circled digit.
struct OutlinedLabel {
    cv::Rect inside;  // the label's ink, in pixels of the capture
    cv::Rect outline; // the outline's bounds
    // A line ends at the outline (a grid axis, a leader): an odd number of
    // lines leave it. A circled number (①) stands on its own.
    bool endsLine = false;
};

struct OutlineSettings {
    int lineLength = 45;           // straight runs this long are drawing lines
    int lineGap = 7;               // ... and the gap one leaves in an outline, at most
    int gapSlant = 2;              // ... its two ends this many rows apart, at most
    bool slantedLines = true;      // ... and lines at a slant taken out as well
    int slantGap = 7;              // ... their gap in the outline closed over, at most
    int minInside = 10;            // an opening narrower than this holds no label
    int maxInside = 120;           // ... one wider is a room, not a tag
    float maxElongation = 3;       // ... nor a long strip
    float minFill = 0.68f;         // its hull, of its bounding box: not a hatch's slanted cell
    float minConvexity = 0.8f;     // of its convex hull: drawn shapes are convex
    float minShare = 0.3f;         // the label spans this much of the opening, at least
    float maxOffCentre = 0.25f;    // ... and sits this near its middle (of its size)
    float boxFill = 0.9f;          // an opening this full is a box (a round one 0.79 and less)
    int exitsIn = 2, exitsOut = 5; // lines leaving a box, looked for this far out
    int maxExits = 2;              // ... a leader, and one line crossing
    int minLabelHeight = 6;        // ink lower than this is a dot or a tick
    int maxLabelHeight = 48;       // ... higher is drawing
    float maxShapeRatio = 3;       // label's width / height against the opening's
    int maxPieces = 12;            // more is drawing, not a short label
};

struct Outlines {
    std::vector<OutlinedLabel> labels;
    // The capture with the outlines painted over in its ground colour
    // (empty when it has none).
    cv::Mat withoutOutlines;
};

// The labels standing alone inside closed outlines, with the capture the
// outlines are wiped from. `ink`: what differs from the ground (255),
// `ground`: the ground's colour.
Outlines findOutlinedLabels(const cv::Mat& bgr, const cv::Mat& ink, const cv::Vec3b& ground,
                            const OutlineSettings& settings = {});

} // namespace letravo::ocrtool

#pragma once

#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace letravo::ocrtool {

// Short labels that stand alone (grid marks "X1", "C", room codes "PS",
// "D-4") often leave the detector's probability map empty, yet on a CAD
// screen they are plain to see: a few pieces of ink of one height side by
// side on an even ground, apart from the long strokes of the drawing.
// Returns the boxes of such rows of ink that lie clear of `found` (the
// detector's boxes), in pixels of `bgr`: turned where the row runs at an
// angle, upright (angle 0) where it is level, upright or too short to tell.
struct LooseTextSettings {
    int minHeight = 8;        // text lower than this is dots and ticks
    int maxHeight = 48;       // ... higher is drawing
    float maxGap = 0.5f;      // gap between characters of a row, in row heights
    float clearance = 1.0f;   // distance to a found box, in row heights
    int lineLength = 45;      // straight runs this long are drawing lines
    int hairlineSize = 24;    // pieces this large drawn in lines one pixel wide are drawing
    int maxBoxes = 40;        // more is a hatched or cluttered region
    float angledGap = 0.3f;   // rows at an angle: their pieces lie this close, in piece sizes
    float angledMin = 8;      // ... a line grown at an angle runs this far from level and upright
    float angledFill = 0.75f; // ... and its box is at most this much of its upright box
    bool slantedLines = true; // straight lines at a slant taken out as well as level ones
    // Straight strokes this near 45 or 135 degrees (the ends of hatch lines)
    // join no row but as part of a character above or below; negative:
    // every stroke may.
    float diagonalSlack = 8;
};

// A CAD screen's ground colour, and what differs from it (255): its ink.
cv::Vec3b groundColour(const cv::Mat& bgr);
cv::Mat inkOf(const cv::Mat& bgr, const cv::Vec3b& ground);
// The straight runs of `ink` of `lineLength` and more, level and upright,
// and at any slant where `slanted`: the drawing's lines.
cv::Mat drawingLines(const cv::Mat& ink, int lineLength, bool slanted);

// `outlined`: the outlines of labels read on
// their own (outlinedtext.h), passed over. `debugImage`: where to draw the
// ink searched, its pieces and rows; empty: nowhere.
std::vector<cv::RotatedRect> findLooseText(const cv::Mat& bgr,
                                           const std::vector<cv::RotatedRect>& found,
                                           const std::vector<cv::Rect>& outlined = {},
                                           const LooseTextSettings& settings = {},
                                           const std::string& debugImage = {});

// A line at an angle often comes out of the detector in part (a piece of
// one or two characters) or in a box level or upright around it. For each
// of `seeds` (lines found), the row of ink through it: its own pieces and
// those no larger than the line is thick that lie within `gap` of its
// thickness of the row, one after the other (ticks touching a drawing line
// are left out). Given only where that row runs at an angle (`angledMin`
// from level and upright, its box at most `angledFill` of its upright box),
// keeps to the course of the seed's own ink where that is a line, and is
// 1.25 times longer than the seed where it keeps the seed's course.
std::vector<std::optional<cv::RotatedRect>>
angledRowsThrough(const cv::Mat& bgr, const std::vector<cv::RotatedRect>& seeds,
                  const LooseTextSettings& settings, float gap);

} // namespace letravo::ocrtool

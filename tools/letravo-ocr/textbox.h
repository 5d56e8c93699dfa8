#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace letravo::ocrtool {

// Four corners in pixels of the input image, in reading order: top-left,
// top-right, bottom-right, bottom-left of the text as read. For a vertical
// (top-to-bottom) column they are the upright box in screen order instead.
using Quad = std::array<cv::Point2f, 4>;

// What the readers knew of a line when it was read, for judging how far
// its text can be trusted (lineconfidence.h).
struct ReadingEvidence {
    float tesseract = 0;         // confidence of the reading kept, 0..100
    bool modelsAgree = true;     // every further Tesseract model read the same text
    bool recogniserRead = false; // the recogniser gave a second opinion
    float recogniserMean = 0;    // ... its mean per-character probability
    float recogniserMin = 0;     // ... and the lowest
    bool readersAgree = false;   // ... of the same text as the one kept
    bool corrected = false;      // ... and replaced some of Tesseract's characters
    bool column = false;         // read as a stack of character cells
    bool loose = false;          // ink the detector passed over
};

struct TextLine {
    std::string text; // UTF-8
    Quad corners;
    bool vertical = false;
    float confidence = 0; // Tesseract's, 0..100
    ReadingEvidence evidence;
    float certainty = 0; // 0..1: how likely the text is read exactly
    // The readings weighed and not chosen, best first, none equal to `text`.
    std::vector<std::string> others;
};

} // namespace letravo::ocrtool

#pragma once

#include "directionclassifier.h"
#include "linereader.h"
#include "textbox.h"
#include "textdetector.h"

#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace letravo::ocrtool {

// Tunable thresholds of the pipeline; the defaults were chosen on the
// benchmark's tuning seed.
struct EngineSettings {
    float minConfidence = 40;       // readings below this are dropped as junk
    float flipNearHorizontal = 0.9; // classifier certainty to turn a level line over
    float flipSteep = 0.5;          // ... and a steep or upright one
    float verticalMargin = 0;       // confidence a stacked reading must win by
    int lineHeight = 48;            // ink height handed to Tesseract, pixels
    int padding = 12;
};

// The model files, all beside the executable.
struct ModelPaths {
    std::string detector;
    std::string classifier;
    std::string tessdata; // folder holding the .traineddata files
};

// Finds text lines on a CAD screen capture, turns each upright and reads it.
class OcrEngine {
public:
    explicit OcrEngine(const ModelPaths& paths, EngineSettings settings = {});

    std::vector<TextLine> recognise(const cv::Mat& bgr);

    struct Candidate;
    struct Crop;

private:
    std::vector<Candidate> candidates(const cv::Mat& bgr);
    bool readCandidate(const cv::Mat& bgr, const Candidate& c, TextLine& out);
    bool readAsLine(const cv::Mat& bgr, cv::Point2f center, cv::Point2f reading, float length,
                    float thickness, TextLine& out);
    bool readAsColumn(const cv::Mat& bgr, const cv::Rect2f& box, TextLine& out);

    EngineSettings m_settings;
    TextDetector m_detector;
    DirectionClassifier m_classifier;
    LineReader m_reader;
};

} // namespace letravo::ocrtool

#pragma once

#include "diagnostics.h"
#include "directionclassifier.h"
#include "enginesettings.h"
#include "linecandidate.h"
#include "linecrop.h"
#include "linefinder.h"
#include "linereader.h"
#include "textbox.h"
#include "textrecogniser.h"

#include <chrono>
#include <future>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace letravo::ocrtool {

// The model files, all beside the executable.
struct ModelPaths {
    std::string detector;
    std::string classifier;
    std::string recogniser;
    std::string recogniserKeys;
    std::string tessdata; // folder holding the .traineddata files
};

// Finds text lines on a CAD screen capture, turns each upright and reads it.
class OcrEngine {
public:
    OcrEngine(const ModelPaths& paths, EngineSettings settings = {}, Diagnostics diagnostics = {});

    std::vector<TextLine> recognise(const cv::Mat& bgr);

    // The recogniser's reading of a line, and whether it read the line cut
    // longer.
    struct LaneReading {
        CtcReading ctc;
        bool longer = false;
    };
    // A line cut out and turned upright, ready for both readers.
    struct LineCrop {
        Crop crop;
        cv::Rect inkBox; // in the crop
        cv::Mat forTesseract, forRecogniser;
        // The line cut on to where its ink ends, when that is beyond the box.
        std::shared_ptr<const LineCrop> longer;
        std::shared_future<LaneReading> second; // the recogniser's reading, when it reads
    };

private:
    bool readCandidate(const cv::Mat& bgr, const Candidate& c, const std::optional<LineCrop>& crop,
                       TextLine& out);
    std::optional<LineCrop> cutLine(const cv::Mat& bgr, cv::Point2f center, cv::Point2f reading,
                                    float length, float thickness);
    bool readLine(const LineCrop& line, TextLine& out);
    LineCrop prepare(const Crop& crop, const Ink& ink) const;
    void addAlternatives(const CtcReading& ctc, std::vector<std::string>& readings) const;
    Reading read(const cv::Mat& grey, const std::shared_future<LaneReading>& second,
                 ReadingEvidence& evidence);
    bool readAsColumn(const cv::Mat& bgr, const cv::Rect2f& box, TextLine& out, int& cellCount);
    void drawBoxes(const cv::Mat& bgr, const std::vector<Candidate>& found,
                   const std::vector<TextLine>& lines) const;
    void writeEvidence(const std::vector<TextLine>& lines) const;

    const EngineSettings m_settings;
    const Diagnostics m_diagnostics;
    LineFinder m_finder;
    DirectionClassifier m_classifier;
    std::unique_ptr<LineReader> m_reader;
    std::unique_ptr<LineReader> m_latinReader;
    std::unique_ptr<LineReader> m_altReader;
    std::unique_ptr<TextRecogniser> m_recogniser;
    std::future<void> m_readersLoaded;
    struct StageTimes {
        std::chrono::steady_clock::duration tesseract{}, recogniser{}, waiting{};
    } m_times; // for the trace
};

} // namespace letravo::ocrtool

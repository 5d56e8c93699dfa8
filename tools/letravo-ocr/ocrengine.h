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

    // The recogniser's reading of a line, whether it read the line cut
    // longer, and whether it read it turned over.
    struct LaneReading {
        CtcReading ctc;
        bool longer = false;
        bool turned = false;
    };
    // A line cut out and turned upright, ready for both readers.
    struct LineCrop {
        Crop crop;
        cv::Rect inkBox; // in the crop
        cv::Mat forTesseract, forRecogniser;
        // The line cut on to where its ink ends, when that is beyond the box.
        std::shared_ptr<const LineCrop> longer;
        // A line running up or down the screen, cut to read the other way.
        std::shared_ptr<const LineCrop> turned;
        std::shared_future<LaneReading> second; // the recogniser's reading, when it reads
    };

private:
    // `grownTo`: the box of a column that went on beyond the detector's,
    // empty where it did not.
    bool readCandidate(const cv::Mat& bgr, const Candidate& c, const std::optional<LineCrop>& crop,
                       TextLine& out, cv::Rect2f& grownTo);
    std::optional<LineCrop> cutLine(const cv::Mat& bgr, cv::Point2f center, cv::Point2f reading,
                                    float length, float thickness);
    std::optional<LineCrop> cutLineReading(const cv::Mat& bgr, const Crop& crop,
                                           cv::Point2f center, float length, float thickness);
    LaneReading readOnLane(const LineCrop& line);
    bool readLine(const LineCrop& line, TextLine& out);
    LineCrop prepare(const Crop& crop, const Ink& ink) const;
    void addAlternatives(const CtcReading& ctc, std::vector<std::string>& readings) const;
    Reading read(const cv::Mat& grey, const std::shared_future<LaneReading>& second,
                 ReadingEvidence& evidence);
    bool readAsColumn(const cv::Mat& bgr, const cv::Rect2f& box, TextLine& out, int& cellCount,
                      CtcReading* recognised = nullptr);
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

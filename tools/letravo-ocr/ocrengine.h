#pragma once

#include "directionclassifier.h"
#include "linereader.h"
#include "textbox.h"
#include "textdetector.h"
#include "textrecogniser.h"

#include <chrono>
#include <future>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <string>
#include <vector>

namespace letravo::ocrtool {

// Tunable thresholds of the pipeline; the defaults were chosen on the
// benchmark's tuning seed.
struct EngineSettings {
    float minConfidence = 0;  // readings below this are dropped as junk
    float steepAngle = 70;    // degrees from level of a line that may read either way
    float flipSteep = 0.5f;   // classifier certainty to turn such a line over
    float verticalMargin = 0; // confidence a stacked reading must win by
    int lineHeight = 64;      // ink height handed to Tesseract, pixels
    int padding = 16;
    int pageSegMode = 13;           // raw line: no layout analysis inside the crop
    float upscale = 2.0f;           // detector input scale, within maxPixels
    float boxThreshold = 0.5f;      // detector box score
    float binaryThreshold = 0.3f;   // detector text probability
    float unclipRatio = 1.5f;       // detector box growth
    int maxPixels = 1'000'000;      // detector input budget (OpenCV 4.6 fails far above)
    int turnedPassPixels = 500'000; // budget of a second pass on the turned capture; 0: none
    float turnedAngle = 90;         // ... turned by this many degrees
    float turnedMinAngle = 35;      // ... adding lines this steep (degrees from level)
    float turnedMaxAngle = 91;      // ... up to this
    float turnedReplace = 1.3f;     // ... replacing first-pass pieces it is this much longer than
    bool binarize = false;          // Otsu black and white for Tesseract
    float endMargin = 0.15f;        // room beyond a line's ends, in thicknesses
    float smooth = 0.5f;            // blur, in capture pixels, against jagged text
    float columnSmooth = 0;         // ... of vertical columns
    bool deskew = false;            // level the ink of lines at an angle
    float joinGap = 0.6f;           // line parts closer than this (thicknesses) join
    bool detectOnly = false;        // benchmark: report the detector's boxes unread
    bool invertDark = true;         // detector sees light text on dark as dark on light
    bool greyInput = false;         // detector sees luminance only
    std::string language = "jpn";   // Tesseract model of the first reading
    std::string altLanguage = "Japanese"; // second reading of every line; higher confidence wins
    float altMargin = 0;                  // confidence the second reading must win by
    float altBelow = 85;                  // second reading only below this first confidence
    float latinBelow = 101;               // third reading only below this confidence
    std::string latinLanguage = "eng";    // third reading of lines without Japanese
    int recogniser = 1;                   // PP-OCR second opinion: 0 off, 1 on
    float recMargin = 0.25f;              // room around the ink for it, in ink heights
    float fuseLatin = 0.8f;               // its certainty to correct a letter, digit, symbol
    float fuseKanji = 0.95f;              // ... and a kanji
    bool dumpReadings = false;            // benchmark: report every reading of a line
    int looseText = 1;                    // read rows of ink the detector missed
    float looseConfidence = 70;           // ... taken only this sure
    float looseClearance = 1.0f;          // ... this far (row heights) from found text
    bool looseAngled = true;              // ... also rows at an angle
    float looseGap = 0.3f;                // ... whose characters lie this close (sizes)
    float uprightConfidence = 60;         // one upright character in a tall box

    // "name=value,name=value" from the benchmark's tuning runs.
    void override(const std::string& assignments);
};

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
    explicit OcrEngine(const ModelPaths& paths, EngineSettings settings = {});

    std::vector<TextLine> recognise(const cv::Mat& bgr);

    // A text line found on the capture, before it is read.
    struct Candidate;
    struct Crop;
    // A line cut out and turned upright, ready for both readers.
    struct LineCrop;

private:
    std::vector<Candidate> candidates(const cv::Mat& bgr);
    void addTurnedPass(const cv::Mat& input, std::vector<DetectedBox>& boxes);
    static std::vector<Candidate> joinLineParts(std::vector<Candidate> boxes, float gap);
    bool readCandidate(const cv::Mat& bgr, const Candidate& c, const std::optional<LineCrop>& crop,
                       TextLine& out);
    std::optional<LineCrop> cutLine(const cv::Mat& bgr, cv::Point2f center, cv::Point2f reading,
                                    float length, float thickness);
    bool readLine(const LineCrop& line, TextLine& out);
    Reading read(const cv::Mat& grey, const std::shared_future<CtcReading>& second);
    bool readAsColumn(const cv::Mat& bgr, const cv::Rect2f& box, TextLine& out, int& cellCount);

    EngineSettings m_settings;
    TextDetector m_detector;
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

#pragma once

#include <chrono>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace letravo::ocrtool {

// What the tool shows of its work for the benchmark and for finding faults.
// main.cpp fills it from the environment once; the parts only look here, so
// what a run reports is decided in one place. Empty paths: nothing written.
struct Diagnostics {
    bool trace = false;           // LETRAVO_OCR_TRACE: readings and stage times on stderr
    std::string boxesImage;       // LETRAVO_OCR_DEBUG_IMAGE: the capture with its boxes drawn
    std::string cropFolder;       // LETRAVO_OCR_DEBUG_DIR: each crop handed to Tesseract
    std::string probabilityImage; // LETRAVO_OCR_DEBUG_PROB: the detector's probability map
    std::string looseImage;       // LETRAVO_OCR_DEBUG_LOOSE: the ink searched for missed text
    std::string evidenceTable;    // LETRAVO_OCR_DEBUG_EVIDENCE: what each line's certainty is
                                  // judged on, a tab-separated row per line of result.txt
};

struct Candidate;
struct CtcReading;
struct Reading;
struct TextLine;

// Where the reading stage's time went, for the trace.
struct StageTimes {
    using Clock = std::chrono::steady_clock;
    Clock::duration tesseract{}, recogniser{}, waiting{};
    Clock::time_point start, detected, readersLoaded;
};
void traceStageTimes(const StageTimes& times, size_t candidates, size_t lines);

// The capture with the detector's boxes (red, columns magenta) and the
// lines read (green, a dot at the first corner), at `d.boxesImage`.
void drawBoxes(const Diagnostics& d, const cv::Mat& bgr, const std::vector<Candidate>& found,
               const std::vector<TextLine>& lines);

// One row per line in the order of result.txt, for fitting lineCertainty
// on the benchmark (bench/ocr/calibrate.py).
void writeEvidence(const std::string& path, const std::vector<TextLine>& lines);

// The benchmark's dumpReadings: Tesseract's reading of a line, the
// recogniser's, its lowest and mean probability, Tesseract's confidence and
// the recogniser's characters with their probabilities and places, apart
// by control characters.
std::string dumpedReadings(const Reading& tesseract, const CtcReading& recogniser);

} // namespace letravo::ocrtool

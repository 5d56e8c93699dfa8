#pragma once

#include "diagnostics.h"
#include "enginesettings.h"
#include "linecandidate.h"
#include "textdetector.h"

#include <functional>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace letravo::ocrtool {

// Finds the text lines of a capture: the detector's boxes (and those of a
// pass on the capture turned by a right angle) joined into lines and
// columns, and rows of ink the detector passed over.
class LineFinder {
public:
    LineFinder(const NetworkFile& detector, const EngineSettings& settings,
               const Diagnostics& diagnostics);

    std::vector<Candidate> find(const cv::Mat& bgr);
    // The capture of the last find with the hatching wiped out, where the
    // hatched candidates are cut from, and with the outlines around labels
    // wiped out as well, where the outlined ones are (empty: nothing
    // wiped).
    const cv::Mat& withoutHatch() const { return m_withoutHatch; }
    const cv::Mat& withoutOutlines() const { return m_withoutOutlines; }
    void releaseNets() {
        m_detector.nets().release();
        m_turnedDetector.nets().release();
    }
    // Whether one detector network takes every size (ONNX Runtime's).
    bool netsTakeAnySize() { return m_detector.nets().anySize(); }
    // The networks made again for the next capture, where that is worth it.
    void prepareNets() {
        m_detector.nets().prepare();
        m_turnedDetector.nets().prepare();
    }
    // Called in find once the first pass's buffers, the largest, are gone.
    std::function<void()> afterFirstPass;

private:
    // Marks the lines that are labels in outlines and adds those the
    // detector missed; returns the outlines.
    std::vector<cv::Rect> addOutlinedLabels(const cv::Mat& bgr, std::vector<Candidate>& lines);
    // Wipes the hatching out of the capture and marks the lines in it;
    // returns the hatched areas.
    std::vector<cv::Rect> wipeHatching(const cv::Mat& bgr, std::vector<Candidate>& lines);
    // Short and angled lines grown to the row of ink they are part of.
    std::vector<Candidate> grownAngledLines(const cv::Mat& bgr, std::vector<Candidate> lines);
    // The steep boxes of the pass on the turned capture, mapped back.
    std::vector<DetectedBox> turnedPassBoxes(const cv::Mat& input);

    const EngineSettings& m_settings;
    const Diagnostics& m_diagnostics;
    TextDetector m_detector;
    // The turned pass runs beside the first, on Nets of its own.
    TextDetector m_turnedDetector;
    cv::Mat m_withoutHatch, m_withoutOutlines;
};

} // namespace letravo::ocrtool

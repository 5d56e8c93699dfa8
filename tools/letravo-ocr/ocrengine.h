#pragma once

#include "diagnostics.h"
#include "directionclassifier.h"
#include "enginesettings.h"
#include "linecandidate.h"
#include "linecrop.h"
#include "linefinder.h"
#include "linereader.h"
#include "textbox.h"

#include <future>
#include <memory>
#include <opencv2/core.hpp>
#include <optional>
#include <vector>

namespace letravo::ocrtool {

// Finds text lines on a CAD screen capture, turns each upright, has every
// reader read it and chooses its text: find, cut, read, choose, certainty.
class OcrEngine {
public:
    // `readers`: what makes each reader, in the order they read a line.
    OcrEngine(const ModelPaths& paths, EngineSettings settings = {}, Diagnostics diagnostics = {},
              std::vector<ReaderFactory> readers = lineReaders());
    // The user's own words for the next recognise(): a resident engine
    // serves cuts of folders whose word lists differ and change.
    void setUserWords(std::vector<std::string> words) { m_settings.userWords = std::move(words); }

    std::vector<TextLine> recognise(const cv::Mat& bgr);
    // What only a capture being read needs: the detector's networks and
    // buffers (made again at once on a thread, with no buffers, where one
    // network takes every size), the recogniser's networks (the next
    // capture makes them again once its detector's first pass is done).
    void releaseBuffers();
    // After a cut, while the next may come soon: releaseBuffers on OpenCV,
    // whose networks are made per size anyway; on ONNX Runtime the
    // detector keeps its network and buffers, which the next cut would
    // make again page by page (a sixth of a capture's time).
    void afterCut();

    // The leading reader's reading of a line, whether it read the line cut
    // longer, and whether it read it turned over.
    struct LaneReading {
        Reading reading;
        bool longer = false;
        bool turned = false;
        bool withOutline = false; // read with the outline around it (a circled number)
        // A tall box's column strip, read ahead where it was cut ahead.
        std::optional<Reading> column = std::nullopt;
        bool lineSkipped = false; // the strip read as a sure column: the line is not read
    };
    // A tall box cut out as a column, its cells laid side by side.
    struct ColumnCut {
        Crop crop;
        cv::Rect inkBox; // in the crop
        LineImages images;
        int cells = 0;
    };
    // A line cut out and turned upright, ready for the readers.
    struct LineCrop {
        Crop crop;
        cv::Rect inkBox; // in the crop
        LineImages images;
        // The line cut on to where its ink ends, when that is beyond the box.
        std::shared_ptr<const LineCrop> longer;
        // A line running up or down the screen, cut to read the other way.
        std::shared_ptr<const LineCrop> turned;
        // A label in an outline, cut with the outline: ① is a label, not a
        // 1 in a grid bubble.
        std::shared_ptr<const LineCrop> withOutline;
        // A box that may be a column of stacked characters, cut as one.
        std::shared_ptr<const ColumnCut> column;
        std::shared_future<LaneReading> lane; // the leading reader's reading, when it reads
    };

private:
    // `grownTo`: the box of a column that went on beyond the detector's,
    // empty where it did not.
    bool readCandidate(const cv::Mat& bgr, const Candidate& c, const std::optional<LineCrop>& crop,
                       TextLine& out, cv::Rect2f& grownTo);
    std::optional<LineCrop> cutLine(const cv::Mat& bgr, cv::Point2f center, cv::Point2f reading,
                                    float length, float thickness);
    std::optional<LineCrop> cutLineReading(const cv::Mat& bgr, const Crop& crop, cv::Point2f center,
                                           float length, float thickness);
    LineCrop prepare(const Crop& crop, const Ink& ink) const;
    LaneReading readOnLane(const LineCrop& line);
    template <typename Read>
    LaneReading readWays(const LineCrop& line, Read& read, bool turnedOver = false,
                         Reading* first = nullptr);
    // Every reader's reading of `line`, the leading reader's from `lane`
    // where it read ahead.
    // `ahead`: the leading reader's reading of a column, read on a lane.
    std::vector<Reading> readAll(const LineImages& line, bool column,
                                 const std::shared_future<LaneReading>* lane,
                                 const Reading* ahead = nullptr);
    bool readLine(const LineCrop& line, TextLine& out);
    bool readAsColumn(const cv::Mat& bgr, const cv::Rect2f& box, TextLine& out, int& cellCount,
                      CtcReading* recognised = nullptr);
    std::optional<ColumnCut> cutColumn(const cv::Mat& bgr, const cv::Rect2f& box) const;
    void readColumn(const ColumnCut& cut, TextLine& out, CtcReading* recognised,
                    const Reading* ahead);

    EngineSettings m_settings;
    const Diagnostics m_diagnostics;
    LineFinder m_finder;
    DirectionClassifier m_classifier;
    std::vector<std::unique_ptr<LineReader>> m_readers;
    LineReader* m_leader = nullptr; // the one that leads, if any
    size_t m_lanes = 1;             // lines it reads at once
    std::future<void> m_readersLoaded;
    StageTimes m_times; // for the trace
};

} // namespace letravo::ocrtool

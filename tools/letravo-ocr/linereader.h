#pragma once

#include "diagnostics.h"
#include "enginesettings.h"
#include "network.h"
#include "textrecogniser.h"

#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace letravo::ocrtool {

// How a reader's reading of a line counts when the line's text is chosen
// (readingfusion.h, chooseReading).
enum class ReaderRole {
    // One of Tesseract's models: the most confident of them is their reading.
    Model,
    // The drawing recogniser: its reading is the line's unless it stumbled
    // where the models are sure. It reads ahead on a lane of its own and
    // chooses the cut the others read (the line cut longer, or turned over).
    Leads,
    // One more reading for the drawing's vocabulary to choose from.
    Witness,
};

struct Reading {
    std::string text;      // UTF-8, cleaned (textcleanup.h)
    float confidence = 0;  // 0..100
    CtcReading characters; // character by character, from a reader that tells them
    ReaderRole role = ReaderRole::Model;
    bool latinOnly = false; // a model of Latin text: it counts only where it read ASCII
};

// A line cut out and turned upright, as each reader takes it.
struct LineImages {
    cv::Mat forTesseract;  // 8-bit grey, dark on white, Tesseract's height and padding
    cv::Mat forRecogniser; // 8-bit grey, the ink with a little of its ground
};

// One reader of text lines. A new one is a file with its class and its line
// in the list of readers (readers.cpp).
class LineReader {
public:
    virtual ~LineReader() = default;
    virtual ReaderRole role() const = 0;
    // Whether the line needs this reader, given what the readers before it
    // in the list read (`column`: a column's cells laid out as a strip).
    virtual bool reads(const std::vector<Reading>& before, bool column) const {
        (void)before;
        (void)column;
        return true;
    }
    // Called from one thread at a time, unless it reads several lines at once.
    virtual Reading read(const LineImages& line) = 0;
    // Lets it read up to `lines` lines at once, from as many threads; returns
    // how many it will.
    virtual size_t readAtOnce(size_t lines) {
        (void)lines;
        return 1;
    }
    // Between captures: gives back what reading several lines at once took.
    virtual void releaseSpare() {}
    // Between captures read one after another: gives back what it can make
    // again in time, before the next capture's detector needs the memory.
    virtual void releaseIdle() { releaseSpare(); }
    // Once the detector's largest buffers are gone: starts making again, on
    // a thread of its own, what releaseIdle gave back.
    virtual void prepare() {}
};

// What a reader is made from. The model files, all beside the executable.
struct ModelPaths {
    std::string detector;
    std::string classifier;
    std::string recogniser;
    std::string recogniserKeys;
    std::string tessdata; // folder holding the .traineddata files
    // ONNX Runtime and the networks' graphs as it runs them (the program folder's onnxruntime/); ""
    // runs them on OpenCV.
    std::string runtimeLibrary;
    std::string runtimeDetector;
    std::string runtimeClassifier;
    std::string runtimeRecogniser;

    NetworkFile detectorNetwork() const { return {detector, runtimeDetector, runtimeLibrary}; }
    NetworkFile classifierNetwork() const {
        return {classifier, runtimeClassifier, runtimeLibrary};
    }
    NetworkFile recogniserNetwork() const {
        return {recogniser, runtimeRecogniser, runtimeLibrary};
    }
};
struct ReaderContext {
    const ModelPaths& paths;
    const EngineSettings& settings;
    const Diagnostics& diagnostics;
};
// Makes a reader, or none where the settings leave it out.
using ReaderFactory = std::function<std::unique_ptr<LineReader>(const ReaderContext&)>;

// Every reader of a line, in the order they read it (readers.cpp).
std::vector<ReaderFactory> lineReaders();

} // namespace letravo::ocrtool

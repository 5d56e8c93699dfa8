#pragma once

#include "network.h"

#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

namespace letravo::ocrtool {

// One character of a CTC reading: where the model emitted it along the
// line (0..1 of the crop's width) and how sure it was.
struct CtcCharacter {
    std::string utf8;
    float position = 0;
    float probability = 0;
    // The recogniser's second choice of a character at the same place.
    std::string runnerUp;
    float runnerUpProbability = 0;
};

struct CtcReading {
    std::vector<CtcCharacter> characters;
    std::string text() const;
    float meanProbability() const;
    float minProbability() const;
    // The readings with one character read as its runner-up instead, for
    // each character read below `unsure` whose runner-up has at least
    // `likely`: what else the recogniser saw there.
    std::vector<CtcReading> alternatives(float unsure, float likely) const;
};

// A PP-OCR line recogniser (CTC). The program folder's is PP-OCRv4's
// fine-tuned on drawing text with kana, JIS level-1 kanji and drawing marks
// (models/README.md); the package's own, whose list is Chinese with hardly
// any kana, loads as well, for comparison.
class TextRecogniser {
public:
    TextRecogniser(const NetworkFile& model, const std::string& keysPath);
    TextRecogniser(const std::string& modelPath, const std::string& keysPath)
        : TextRecogniser(NetworkFile{modelPath, {}, {}}, keysPath) {}

    // A single line, any polarity; squeezed to the model's fixed width when
    // longer. Safe to call from several threads: each runs its line on a
    // network of its own, up to `networks` at once (the others wait).
    CtcReading read(const cv::Mat& grey);
    void allowNetworks(size_t networks);
    // Keeps one network: each further one holds 30 MiB, and is made again
    // (25-35 ms) when lines are read at once again.
    void releaseSpareNetworks();
    // Gives back every network, where nothing is read for a while (but
    // those on ONNX Runtime, which hold little).
    void releaseNetworks();
    // Makes one network on a thread of its own, unless one is idle or as
    // many as are allowed are made: the lines to come find it ready.
    void prepareNetwork();

    // The model's input is fixed at 1x3x48xinputWidth by the build's
    // conversion (OpenCV 4.6 needs static shapes in this graph), and
    // ONNX Runtime is given the same.
    static constexpr int inputHeight = 48;
    static constexpr int inputWidth = 320;

private:
    std::unique_ptr<Network> takeNetwork();
    void giveBack(std::unique_ptr<Network> net);
    std::unique_ptr<Network> makeNetwork() const;

    NetworkFile m_model;
    std::mutex m_netsLock;
    std::condition_variable m_netFree;
    std::vector<std::unique_ptr<Network>> m_idleNets;
    size_t m_nets = 0, m_maxNets = 1;
    std::vector<std::string> m_keys; // index 0 is the CTC blank
    // Last, so that it is waited for before the rest goes.
    std::future<void> m_preparing;
};

} // namespace letravo::ocrtool

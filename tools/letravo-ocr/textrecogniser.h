#pragma once

#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <string>
#include <vector>

namespace letravo::ocrtool {

// One character of a CTC reading: where the model emitted it along the
// line (0..1 of the crop's width) and how sure it was.
struct CtcCharacter {
    std::string utf8;
    float position = 0;
    float probability = 0;
};

struct CtcReading {
    std::vector<CtcCharacter> characters;
    std::string text() const;
    float meanProbability() const;
    float minProbability() const;
};

// The PP-OCR line recogniser (CTC over a Chinese and Latin character set).
// Its dictionary has hardly any kana and many kanji only in their Chinese
// forms, so it is a second opinion on letters, digits and symbols, not a
// reader of Japanese.
class TextRecogniser {
public:
    TextRecogniser(const std::string& modelPath, const std::string& keysPath);

    // A single line, any polarity; squeezed to the model's fixed width when
    // longer.
    CtcReading read(const cv::Mat& grey);

    // The model's input is fixed at 1x3x48xinputWidth by the build's
    // conversion (OpenCV 4.6 needs static shapes in this graph).
    static constexpr int inputHeight = 48;
    static constexpr int inputWidth = 320;

private:
    cv::dnn::Net m_net;
    std::vector<std::string> m_keys; // index 0 is the CTC blank
};

} // namespace letravo::ocrtool

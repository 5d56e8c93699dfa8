#include "lineconfidence.h"

#include "characterclass.h"
#include "textcleanup.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace letravo::ocrtool {

namespace {

std::u32string folded(const std::string& utf8) {
    std::u32string out;
    for (char32_t c : decodeUtf8(utf8)) {
        if (c == U' ' || c == U'\u3000')
            continue;
        c = toNarrowAscii(c);
        out += c == U'\u03A6' ? U'\u03C6' : c;
    }
    return out;
}

// Fitted by bench/ocr/calibrate.py on seeds 101 and 202, plain and with the
// drawing vocabulary (80 images, 881 lines, read by the drawing recogniser);
// the first is the intercept, the rest weigh the features in the order of
// certaintyFeatureNames. The recogniser's lowest and mean character
// probabilities weigh most, then Tesseract's confidence; a line where
// Tesseract read otherwise, a single character (marks read as letters) and
// kana count against it.
constexpr std::array<float, certaintyFeatureNames.size() + 1> weights = {
    -4.155f, 0.994f, -0.147f, 0.000f,  2.400f,  3.679f, 0.637f,
    -0.823f, 0.735f, -0.541f, -0.766f, -2.210f, 0.606f};

} // namespace

bool sameReading(const std::string& a, const std::string& b) {
    return folded(a) == folded(b);
}

std::array<float, certaintyFeatureNames.size()> certaintyFeatures(const std::string& text,
                                                                  const ReadingEvidence& e) {
    const std::u32string t = folded(text);
    const bool kana = std::any_of(t.begin(), t.end(), isKana);
    auto flag = [](bool b) { return b ? 1.0f : 0.0f; };
    return {e.tesseract / 100, flag(e.modelsAgree),  flag(e.recogniserRead), e.recogniserMean,
            e.recogniserMin,   flag(e.readersAgree), flag(e.corrected),      flag(e.column),
            flag(e.loose),     flag(kana),           flag(t.size() <= 1),    flag(t.size() >= 8)};
}

float lineCertainty(const std::string& text, const ReadingEvidence& evidence) {
    const auto f = certaintyFeatures(text, evidence);
    float z = weights[0];
    for (size_t i = 0; i < f.size(); ++i)
        z += weights[i + 1] * f[i];
    return 1 / (1 + std::exp(-z));
}

std::string formatCertainty(float certainty) {
    // NaN compares false both ways and would pass a clamp as "nan".
    const double c = certainty >= 0 ? std::min(double(certainty), 1.0) : 0.0;
    char text[8];
    std::snprintf(text, sizeof text, "%.2f", c);
    return text;
}

} // namespace letravo::ocrtool

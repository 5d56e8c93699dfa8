#pragma once

#include "textbox.h"

#include <array>
#include <string>
#include <string_view>

namespace letravo::ocrtool {

// How likely a line's text is read exactly, 0..1, from what the readers
// knew of it: a logistic model over the features below, fitted on the
// benchmark's tuning seeds (bench/ocr/calibrate.py; docs/ocr.md gives the
// figures). LETRAVO shows lines below 0.70 apart for the user to check
// first, so the model is judged by how well that cut separates.
float lineCertainty(const std::string& text, const ReadingEvidence& evidence);

// The features, in the order of certaintyFeatureNames.
// clang-format off
constexpr std::array<std::string_view, 12> certaintyFeatureNames = {
    "tesseract",   "modelsAgree", "recogniserRead", "recogniserMean",
    "recogniserMin", "readersAgree", "corrected",   "column",
    "loose",       "kana",        "single",         "long"};
// clang-format on
std::array<float, certaintyFeatureNames.size()> certaintyFeatures(const std::string& text,
                                                                  const ReadingEvidence& evidence);

// Whether two readings are the same text once the forms that do not count
// are set aside: blanks, full-width letters and digits, the capital Φ.
bool sameReading(const std::string& a, const std::string& b);

// "0.93": two decimals, 0.00 to 1.00.
std::string formatCertainty(float certainty);

} // namespace letravo::ocrtool

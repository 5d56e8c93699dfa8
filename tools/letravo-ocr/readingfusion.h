#pragma once

#include "textrecogniser.h"

#include <string>

namespace letravo::ocrtool {

// How sure the recogniser must be of a character before it replaces what
// Tesseract read there.
struct FusionThresholds {
    float latin = 0.8f; // letters, digits, symbols
    float kanji = 0.95f;
};

// Tesseract's reading of a line corrected by the recogniser's reading of the
// same crop. The two are aligned character by character; where they differ,
// the recogniser's characters are taken when it is sure of them and they are
// of a kind it reads well: Latin letters, digits, ASCII symbols, φ, and the
// common kanji (JIS level 1; its dictionary gives Chinese forms for the
// rest). It knows no kana, so it never replaces kana with kanji, nor a
// Japanese word's ending with a lone Latin letter; Tesseract keeps digits
// beside digits and its own punctuation where the recogniser only sees
// other punctuation.
std::string mergeReadings(const std::string& tesseract, const CtcReading& recogniser,
                          FusionThresholds thresholds = {});

} // namespace letravo::ocrtool

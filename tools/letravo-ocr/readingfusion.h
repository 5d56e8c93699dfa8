#pragma once

#include "linereader.h"
#include "textbox.h"
#include "textcleanup.h"
#include "textrecogniser.h"

#include <string>
#include <vector>

namespace letravo::ocrtool {

// The drawing recogniser's reading as the tool writes a line: full-width
// letters, digits and marks narrow (～ stays), the capital Φ as φ, no blank
// between Japanese characters, none at the ends, stray marks at the ends
// dropped.
std::string recogniserText(const CtcReading& recogniser, unsigned cleanup = allCleanupRules);

// Whether the drawing recogniser's reading gives way to Tesseract's: only
// where the recogniser is unsure of a character and Tesseract is sure of a
// different reading; never where the recogniser read nothing.
struct RecogniserTrust {
    float unsureBelow = 0.7f; // the recogniser's lowest character probability
    float tesseractSure = 85; // Tesseract's confidence, 0..100
};
bool preferTesseract(const Reading& tesseract, const CtcReading& recogniser,
                     RecogniserTrust trust = {});

// Whether the recogniser's reading of a line cut longer (`longer`, where
// ink went on beyond the detector's box) is the line's, rather than its
// reading of the box (`boxed`): the longer reading holds the boxed one
// whole, and the recogniser is `sure` of every character it adds, which are
// not marks alone. A piece of a drawing line beside the text reads as a
// stray mark, or changes the characters next to it, and the box stands.
// `marksAdd`: marks alone count as more (benchmark only).
bool longerReadsMore(const CtcReading& boxed, const CtcReading& longer, float sure,
                     bool marksAdd = false);

// The surest of Tesseract's models among `readings`: the first model's
// reading, taken over by a later one that is more confident (a Latin model
// only where it read ASCII); none where no model read.
const Reading* surestModel(const std::vector<Reading>& readings);

// A line's text chosen from every reader's reading of it, and what the
// readers knew of it for its certainty (`column` and `loose` aside). The
// leading reader's reading is the line's unless preferTesseract; the
// drawing's vocabulary then chooses among all readings (the recogniser's
// second choices too). `column`: a column that Tesseract alone read keeps
// its reading.
struct ChosenReading {
    std::string text;
    float confidence = 0; // the surest model's, 0..100
    ReadingEvidence evidence;
    // What else the readers read, for the user to pick from: the leading
    // reader's own reading, Tesseract's models', the recogniser's second
    // choices, in that order, each once, none equal to `text` or empty; at
    // most kMaxOtherReadings.
    std::vector<std::string> others;
};
inline constexpr size_t kMaxOtherReadings = 5;
ChosenReading chooseReading(const std::vector<Reading>& readings, const EngineSettings& settings,
                            bool column = false);

} // namespace letravo::ocrtool

#pragma once

#include "linereader.h"
#include "textrecogniser.h"

#include <string>

namespace letravo::ocrtool {

// The drawing recogniser's reading as the tool writes a line: full-width
// letters, digits and marks narrow (～ stays), the capital Φ as φ, no blank
// between Japanese characters, none at the ends, stray marks at the ends
// dropped.
std::string recogniserText(const CtcReading& recogniser);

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
bool longerReadsMore(const CtcReading& boxed, const CtcReading& longer, float sure);

} // namespace letravo::ocrtool

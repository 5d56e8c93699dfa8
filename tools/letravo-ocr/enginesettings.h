#pragma once

#include <string>

namespace letravo::ocrtool {

// Tunable thresholds of the pipeline; the defaults were chosen on the
// benchmark's tuning seeds. What was tried and dropped is in docs/ocr.md.
struct EngineSettings {
    float steepAngle = 70;    // degrees from level of a line that may read either way
    float flipSteep = 0.5f;   // classifier certainty to turn such a line over
    float turnOverMargin = 0; // ... is surer (mean certainty, by this much) of the other
    int lineHeight = 64;      // ink height handed to Tesseract, pixels
    int padding = 16;
    int pageSegMode = 13;           // raw line: no layout analysis inside the crop
    float upscale = 2.0f;           // detector input scale, within maxPixels
    float boxThreshold = 0.5f;      // detector box score
    float binaryThreshold = 0.3f;   // detector text probability
    float unclipRatio = 1.5f;       // detector box growth
    int maxPixels = 1'000'000;      // detector input budget (OpenCV 4.6 fails far above)
    int turnedPassPixels = 500'000; // budget of a second pass on the turned capture; 0: none
    float turnedAngle = 90;         // ... turned by this many degrees
    float turnedMinAngle = 35;      // ... adding lines this steep (degrees from level)
    float turnedMaxAngle = 91;      // ... up to this
    float turnedReplace = 1.3f;     // ... replacing first-pass pieces it is this much longer than
    float endMargin = 0.3f;         // room beyond a line's ends, in thicknesses
    float reachEnds = 1.5f;         // look this far (thicknesses) beyond them for more text
    float reachGap = 0.5f;          // ... that lies this close (thicknesses) to the line's ink
    float columnReach = 1.5f;       // a column's characters looked for this far (widths) beyond it
    float columnGap = 0.8f;         // ... this close to its ink
    float reachSure = 0.9f;         // ... taken where the recogniser is this sure of what it adds
    float smooth = 0.5f;            // blur, in capture pixels, against jagged text
    float joinGap = 0.8f;           // line parts closer than this (thicknesses) join
    bool detectOnly = false;        // benchmark: report the detector's boxes unread
    std::string language = "jpn";   // Tesseract model of the first reading
    std::string altLanguage = "Japanese"; // second reading; the more confident wins
    float altBelow = 85;                  // second reading only below this first confidence
    std::string latinLanguage = "eng";    // third reading of lines without Japanese
    bool recogniser = true;      // the drawing recogniser reads every line; off: Tesseract alone
    float recMargin = 0.25f;     // room around the ink for it, in ink heights
    float recUnsure = 0.7f;      // reading every line: Tesseract's reading is kept where
    float recTesseractSure = 85; // ... the recogniser's lowest probability is below this
                                 // ... and Tesseract's confidence at least this
    bool dumpReadings = false;   // benchmark: report every reading of a line
    int looseText = 1;           // read rows of ink the detector missed
    float looseConfidence = 70;  // ... taken only this sure (Tesseract)
    float looseRecogniserSure = 0.8f; // ... or the recogniser this sure of every character
    float looseClearance = 1.0f;      // ... this far (row heights) from found text
    float looseGap = 0.3f;            // ... whose characters lie this close (sizes)
    float uprightConfidence = 60;     // one upright character in a tall box
    int vocabulary = 7;               // VocabularyRule bits choosing among readings
    float alternativeBelow = 0.9f;    // ... of characters read less sure than this
    float alternativeAtLeast = 0.05f; // ... where the second choice is this likely

    // "name=value,name=value" from the benchmark's tuning runs; unknown
    // names and items without "=" are passed over.
    void override(const std::string& assignments);
};

} // namespace letravo::ocrtool

#pragma once

#include <string>

namespace letravo::ocrtool {

// What the tool shows of its work for the benchmark and for finding faults.
// main.cpp fills it from the environment once; the parts only look here, so
// what a run reports is decided in one place. Empty paths: nothing written.
struct Diagnostics {
    bool trace = false;             // LETRAVO_OCR_TRACE: readings and stage times on stderr
    std::string boxesImage;         // LETRAVO_OCR_DEBUG_IMAGE: the capture with its boxes drawn
    std::string cropFolder;         // LETRAVO_OCR_DEBUG_DIR: each crop handed to Tesseract
    std::string probabilityImage;   // LETRAVO_OCR_DEBUG_PROB: the detector's probability map
    std::string looseImage;         // LETRAVO_OCR_DEBUG_LOOSE: the ink searched for missed text
    std::string evidenceTable;      // LETRAVO_OCR_DEBUG_EVIDENCE: what each line's certainty is
                                    // judged on, a tab-separated row per line of result.txt
};

} // namespace letravo::ocrtool

#pragma once

#include "textbox.h"

#include <vector>

namespace letravo::ocrtool {

// The finding's stages look for text on their own (the detector, the
// search for missed ink, outlines, hatching), and now and then two of them
// take the same ink: a piece of a line read again ("03" of "@303"), or one
// label read twice. One TEXT entity over another is no label the drawing
// has.
struct RepeatSettings {
    float within = 0.8f; // of a line's box inside a larger line's: a piece of it
    float same = 0.3f;   // of the smaller box, two lines of the same text overlap: one label
};

// `lines` without those lying within a larger one, and of two that
// overlap with the same text, the less certain; otherwise in their order.
std::vector<TextLine> withoutRepeatedLines(std::vector<TextLine> lines,
                                           const RepeatSettings& settings = {});

} // namespace letravo::ocrtool

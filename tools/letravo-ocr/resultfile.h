#pragma once

#include "textbox.h"

#include <string>
#include <vector>

namespace letravo::ocrtool {

// One line of result.txt: "N: <text>, (x1, y1), (x2, y2), (x3, y3), (x4, y4)".
// The reader takes the text after the first ": " and finds the corners as the
// last four parenthesised groups, so the text may hold ":" and brackets, but
// a line break inside it would split the record: those become blanks.
std::string formatResultLine(int number, const TextLine& line);

// Writes result.txt at `textPath` and, line for line beside it, each line's
// certainty ("0.93") at `certaintyPath`: both files whole, or neither and the
// earlier ones left as they were. Each goes to a temporary file beside its
// target first, renamed over it once both are complete. Returns false and
// sets error on failure.
bool writeResultFiles(const std::string& textPath, const std::string& certaintyPath,
                      const std::vector<TextLine>& lines, std::string& error);

} // namespace letravo::ocrtool

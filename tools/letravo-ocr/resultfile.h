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
// The same, with a third file at `alternativesPath` written with them: for
// each line its other readings (TextLine::others), tab-separated, an empty
// line where there are none.
bool writeResultFiles(const std::string& textPath, const std::string& certaintyPath,
                      const std::string& alternativesPath, const std::vector<TextLine>& lines,
                      std::string& error);
// One line of that file: the others, each once, none equal to the line's
// text, tabs and line breaks in them as blanks.
std::string formatOtherReadings(const TextLine& line);

} // namespace letravo::ocrtool

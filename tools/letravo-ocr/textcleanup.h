#pragma once

#include <string>

namespace letravo::ocrtool {

// What each reader's text goes through before it is weighed against the
// others: in one place, so that two readers' readings of the same ink
// compare, and the tool writes a line one way whoever read it.

std::u32string decodeUtf8(const std::string& utf8);
std::string encodeUtf8(const std::u32string& text);

// The rules a reader's text goes through, one bit each, so that the
// benchmark can weigh them one by one (setting `cleanup`).
enum CleanupRule : unsigned {
    cleanupStrayMarks = 1, // trimStrayMarks
    cleanupNarrow = 2,     // the recogniser's full-width forms narrow, its Φ as φ
    cleanupCjkBlanks = 4,  // removeCjkBlanks
};
constexpr unsigned allCleanupRules = 7;

// Tesseract's text of a line: no blanks or line breaks at its ends, a line
// break inside it a blank, then as below.
std::string cleanTesseractText(const std::string& raw, unsigned rules = allCleanupRules);

// The drawing recogniser's text of a line: full-width letters, digits and
// marks narrow (～ stays), the capital Φ of its dictionary as the small φ
// drawings write, then as below.
std::string cleanRecogniserText(const std::string& raw, unsigned rules = allCleanupRules);

// Tesseract puts a blank between CJK characters, and the recogniser now and
// then; the labels have none.
std::string removeCjkBlanks(const std::string& utf8);

// Drops blanks, bars, dashes, dots and commas from both ends of a reading.
std::string trimStrayMarks(const std::string& utf8);

// Every ASCII blank taken out: readings that differ only in blanks are one.
std::string removeBlanks(const std::string& utf8);

} // namespace letravo::ocrtool

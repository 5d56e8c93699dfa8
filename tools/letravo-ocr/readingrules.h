#pragma once

#include <string>

namespace letravo::ocrtool {

// What a reading must hold to be taken as a label, judged on its UTF-8 text.

// A letter, digit or non-ASCII character: a reading of marks alone is
// drawing, not text.
bool hasWordCharacter(const std::string& utf8);

bool isAscii(const std::string& utf8);

// Vertical labels are Japanese words: every character kana or kanji.
bool allKanaKanji(const std::string& utf8);

// Length as the result reader counts it (UTF-16 units).
int utf16Length(const std::string& utf8);

// A lone character of ink the detector passed over is a label only if it is
// a letter or digit that drawing marks do not make.
bool plausibleLoose(const std::string& utf8);

// A lone character in a drawn outline is a label when it is a letter or a
// digit: grid bubbles are named 1, X, A.
bool plausibleOutlined(const std::string& utf8);

// `ringed` is the circled number (①..⑳) whose digits `plain` is: the
// outline was the number's own circle.
bool isCircledNumberOf(const std::string& ringed, const std::string& plain);

// A label in an outline without the brackets at its ends that the outline
// reads as.
std::string withoutEndBrackets(const std::string& utf8);

// A column's reading without the marks at its ends that the end of a
// drawing line beyond it, or a stroke of its last character, reads as
// ("手洗い)"); letters and digits stay.
std::string columnWithoutEndMarks(const std::string& utf8);

} // namespace letravo::ocrtool

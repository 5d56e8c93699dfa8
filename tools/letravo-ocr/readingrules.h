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

} // namespace letravo::ocrtool

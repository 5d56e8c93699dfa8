#pragma once

#include <string>
#include <vector>

namespace letravo::ocrtool {

// The user's word list, letravo-words.txt in the program folder: the strings
// the user corrected rows to and inserted, which LETRAVO adds and the user
// may edit. UTF-8, one entry a line: the word, then optionally a tab and
// what the OCR had read there (for the user; the choice needs only the
// word). A line that begins with "#" is a comment; blank lines are passed
// over.
// Its name: letravo::ocr::userWordsFile.

// The words of the list's text, each once; a line longer than
// kMaxUserWordBytes, or not UTF-8 text, is left out. Outside input: a
// broken line costs only itself.
inline constexpr size_t kMaxUserWordBytes = 4096;
std::vector<std::string> parseUserWords(const std::string& content);
// The list at `path`; none when it is absent or cannot be read.
std::vector<std::string> loadUserWords(const std::string& path);

// The reading of a line as the user's list has it: `chosen` when it is a
// word of the list or no other reading is; otherwise the first of `others`
// (other readings of the same line, best first) that is a word of the list.
// It only chooses among the readings: it never makes up a text.
std::string chooseByUserWords(const std::string& chosen, const std::vector<std::string>& others,
                              const std::vector<std::string>& words);

} // namespace letravo::ocrtool

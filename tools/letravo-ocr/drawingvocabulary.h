#pragma once

#include <string>
#include <vector>

namespace letravo::ocrtool {

// What drawings write: the words of plans (rooms, fittings, areas) and the
// forms of their values (dimensions, levels, scales, openings, areas in ㎡).
// Used only to choose among what the readers saw, never to make up text.

// The rules, one bit each, so that the benchmark can weigh them one by one.
enum VocabularyRule : unsigned {
    // A value read with a drawing's own sign (㎡ × φ ° ±) by one reader
    // where another saw its look-alike (m, x, ゅ, o, +) at the same place,
    // and nothing else different.
    vocabularySigns = 1,
    // A dimension's thousands comma where another reader saw a dot
    // (5,460 / 5.460).
    vocabularyThousands = 2,
    // A word of the lexicon where the reading is one character away from it
    // and no word (延床面橋 / 延床面積).
    vocabularyWords = 4,
};
constexpr unsigned allVocabularyRules = 7;

// Whether a run of value characters (no blank, no kana or kanji) has the
// form of a drawing's value: 3,600, W1800×H2000, FL+450, S=1/100, 12.5㎡.
bool isDrawingValue(const std::u32string& value);

// Whether a run of kana and kanji is a word of the lexicon, or several.
bool isDrawingWord(const std::u32string& word);

// Whether every piece of a reading is a drawing's value or a word of the
// lexicon: "PS", "φ100", "平面図"; not "Sd" or "0010", which the same
// labels read upside down.
bool isDrawingText(const std::string& reading);

// `reading` with its values and words replaced by those of `others` (other
// readers' readings of the same line, the most trusted first) where the
// enabled `rules` say the other reading is the drawing's. `seconds`: the
// recogniser's readings with a character replaced by its second choice:
// not what a reader read, so they offer words only, never a value's sign,
// unit or mark.
std::string chooseByVocabulary(const std::string& reading, const std::vector<std::string>& others,
                               unsigned rules = allVocabularyRules,
                               const std::vector<std::string>& seconds = {});

} // namespace letravo::ocrtool

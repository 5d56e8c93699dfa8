#include "readingfusion.h"

#include "characterclass.h"
#include "linereader.h"
#include "readingrules.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <iconv.h>
#include <utility>
#include <vector>

namespace letravo::ocrtool {

namespace {

// JIS X 0208 level 1: the 2965 kanji of everyday Japanese, Shift_JIS
// 0x889F..0x9872.
bool isCommonKanji(char32_t c) {
    static const iconv_t cd = iconv_open("SHIFT_JIS", "UTF-32LE");
    if (cd == iconv_t(-1) || !isKanji(c))
        return false;
    char in[4] = {char(c & 0xFF), char((c >> 8) & 0xFF), char((c >> 16) & 0xFF), 0};
    unsigned char out[4] = {};
    char* inp = in;
    char* outp = reinterpret_cast<char*>(out);
    size_t inLeft = 4, outLeft = sizeof out;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1) || sizeof out - outLeft != 2)
        return false;
    const unsigned code = unsigned(out[0]) << 8 | out[1];
    return code >= 0x889F && code <= 0x9872;
}

// Full-width Latin as its ASCII form, the capital phi of the recogniser's
// dictionary as the small one drawings write.
char32_t fold(char32_t c) {
    if (c == U'\u03A6')
        return U'\u03C6';
    return toNarrowAscii(c);
}

// As fold, but the wave dash of ranges (1～3) stays as drawings write it.
char32_t foldKeepingWave(char32_t c) {
    return c == U'\uFF5E' ? c : fold(c);
}

struct Op {
    enum Kind { Equal, Replace, Delete, Insert } kind;
    size_t a0, a1, b0, b1;
};

// Matching blocks found as difflib does: the longest common run, then the
// same on each side of it.
void matchBlocks(const std::u32string& a, const std::u32string& b, size_t a0, size_t a1, size_t b0,
                 size_t b1, std::vector<std::array<size_t, 3>>& blocks) {
    size_t bestA = a0, bestB = b0, bestLen = 0;
    for (size_t i = a0; i < a1; ++i) {
        for (size_t j = b0; j < b1; ++j) {
            size_t k = 0;
            while (i + k < a1 && j + k < b1 && a[i + k] == b[j + k])
                ++k;
            if (k > bestLen) {
                bestA = i;
                bestB = j;
                bestLen = k;
            }
        }
    }
    if (bestLen == 0)
        return;
    matchBlocks(a, b, a0, bestA, b0, bestB, blocks);
    blocks.push_back({bestA, bestB, bestLen});
    matchBlocks(a, b, bestA + bestLen, a1, bestB + bestLen, b1, blocks);
}

std::vector<Op> alignment(const std::u32string& a, const std::u32string& b) {
    std::vector<std::array<size_t, 3>> blocks;
    matchBlocks(a, b, 0, a.size(), 0, b.size(), blocks);
    blocks.push_back({a.size(), b.size(), 0});
    std::vector<Op> ops;
    size_t i = 0, j = 0;
    for (const auto& [bi, bj, n] : blocks) {
        if (i < bi && j < bj)
            ops.push_back({Op::Replace, i, bi, j, bj});
        else if (i < bi)
            ops.push_back({Op::Delete, i, bi, j, j});
        else if (j < bj)
            ops.push_back({Op::Insert, i, i, j, bj});
        if (n > 0)
            ops.push_back({Op::Equal, bi, bi + n, bj, bj + n});
        i = bi + n;
        j = bj + n;
    }
    return ops;
}

std::string removeBlanks(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        if (c != ' ')
            out += c;
    }
    return out;
}

struct Candidate {
    char32_t c;
    float probability;
};

} // namespace

std::string mergeReadings(const std::string& tesseract, const CtcReading& recogniser,
                          FusionThresholds thresholds) {
    // Tesseract's characters without its blanks, each remembering whether a
    // blank stood before it, so the merged reading keeps them.
    std::u32string a;
    std::vector<bool> blankBefore;
    bool blank = false;
    for (char32_t c : decodeUtf8(tesseract)) {
        if (c == U' ') {
            blank = true;
            continue;
        }
        a += fold(c);
        blankBefore.push_back(blank);
        blank = false;
    }
    std::u32string b;
    std::vector<Candidate> theirs;
    for (const CtcCharacter& ch : recogniser.characters) {
        for (char32_t c : decodeUtf8(ch.utf8)) {
            if (c == U' ')
                continue;
            b += fold(c);
            theirs.push_back({fold(c), ch.probability});
        }
    }
    if (a.empty() || b.empty())
        return tesseract;

    auto usable = [&](const Candidate& k) {
        const bool kanji = isKanji(k.c);
        const bool kind = isAsciiLetter(k.c) || isAsciiDigit(k.c) || isAsciiSymbol(k.c) ||
                          k.c == U'\u03C6' || (kanji && isCommonKanji(k.c));
        return kind && k.probability >= (kanji ? thresholds.kanji : thresholds.latin);
    };
    // Whether the recogniser's characters may stand in for Tesseract's `mine`
    // (empty for an insertion) between `left` and `right` (0: line end).
    auto accept = [&](const std::u32string& mine, const std::vector<Candidate>& other,
                      char32_t left, char32_t right) {
        if (other.empty() || !std::all_of(other.begin(), other.end(), usable))
            return false;
        auto anyOther = [&](auto pred) {
            return std::any_of(other.begin(), other.end(),
                               [&](const Candidate& k) { return pred(k.c); });
        };
        auto allOther = [&](auto pred) {
            return std::all_of(other.begin(), other.end(),
                               [&](const Candidate& k) { return pred(k.c); });
        };
        if (std::any_of(mine.begin(), mine.end(), isKana) && anyOther(isKanji))
            return false;
        // し read as L at the end of 物干し
        const bool leftJapanese = left == 0 || isKanaOrKanji(left);
        const bool rightJapanese = right == 0 || isKanaOrKanji(right);
        if (allOther(isAsciiLetter) && leftJapanese && rightJapanese && (left != 0 || right != 0))
            return false;
        // 3185 read as B185, 500 as 5Q0; but the name before a value ("t="
        // of t=9, "CH=" of CH=2400) may go in ahead of its digits
        const bool besideDigit = isAsciiDigit(left) || isAsciiDigit(right);
        const bool namesValue = mine.empty() && isAsciiSymbol(other.back().c) &&
                                isAsciiDigit(right) && !isAsciiDigit(left);
        if (anyOther(isAsciiLetter) && besideDigit && !namesValue &&
            (mine.empty() || std::all_of(mine.begin(), mine.end(), isAsciiDigit)))
            return false;
        if (!mine.empty() && std::all_of(mine.begin(), mine.end(), isAsciiSymbol) &&
            allOther(isAsciiSymbol))
            return false;
        return true;
    };

    std::u32string merged; // without blanks, for the neighbours of a choice
    std::u32string out;
    auto put = [&](char32_t c, bool blankFirst) {
        if (blankFirst && !out.empty())
            out += U' ';
        out += c;
        merged += c;
    };
    for (const Op& op : alignment(a, b)) {
        const char32_t left = op.a0 > 0 ? a[op.a0 - 1] : 0;
        const char32_t right = op.a1 < a.size() ? a[op.a1] : 0;
        const std::u32string mine = a.substr(op.a0, op.a1 - op.a0);
        const std::vector<Candidate> other(theirs.begin() + long(op.b0),
                                           theirs.begin() + long(op.b1));
        switch (op.kind) {
        case Op::Equal:
        case Op::Delete:
            for (size_t i = op.a0; i < op.a1; ++i)
                put(a[i], blankBefore[i]);
            break;
        case Op::Replace:
            if (mine.size() == other.size()) {
                for (size_t i = 0; i < mine.size(); ++i) {
                    const char32_t l = merged.empty() ? 0 : merged.back();
                    const char32_t r = i + 1 < mine.size() ? mine[i + 1] : right;
                    const bool take = accept(mine.substr(i, 1), {other[i]}, l, r);
                    put(take ? other[i].c : mine[i], blankBefore[op.a0 + i]);
                }
            } else if (accept(mine, other, left, right)) {
                for (size_t i = 0; i < other.size(); ++i)
                    put(other[i].c, i == 0 && blankBefore[op.a0]);
            } else {
                for (size_t i = op.a0; i < op.a1; ++i)
                    put(a[i], blankBefore[i]);
            }
            break;
        case Op::Insert: {
            const bool latin = std::all_of(other.begin(), other.end(), [](const Candidate& k) {
                return k.c < 0x80 || k.c == U'\u03C6';
            });
            if (latin && accept({}, other, left, right)) {
                // A blank before the next character belongs before the
                // inserted ones ("外壁 =9" + t gives "外壁 t=9").
                const bool blankFirst = op.a0 < a.size() && blankBefore[op.a0];
                if (op.a0 < a.size())
                    blankBefore[op.a0] = false;
                for (size_t i = 0; i < other.size(); ++i)
                    put(other[i].c, i == 0 && blankFirst);
            }
            break;
        }
        }
    }
    return encodeUtf8(out);
}

std::string recogniserText(const CtcReading& recogniser) {
    std::u32string text;
    for (char32_t c : decodeUtf8(recogniser.text()))
        text += foldKeepingWave(c);
    return repairScale(trimStrayMarks(removeCjkBlanks(encodeUtf8(text))));
}

bool preferTesseract(const Reading& tesseract, const CtcReading& recogniser,
                     RecogniserTrust trust) {
    // Where the recogniser sees no text, Tesseract's reading of the same ink
    // was a false line as often as a label.
    if (tesseract.text.empty() || !hasWordCharacter(tesseract.text) ||
        recogniser.characters.empty())
        return false;
    return recogniser.minProbability() < trust.unsureBelow &&
           tesseract.confidence >= trust.tesseractSure &&
           removeBlanks(tesseract.text) != removeBlanks(recogniserText(recogniser));
}

namespace {

// A mark alone (° ( / ～ ・), what a piece of a drawing line beside the text
// reads as, rather than a letter, a digit, a kana or a kanji.
bool isMark(const std::string& utf8) {
    // Latin-1 signs, general punctuation to the arrows and boxes (not the
    // circled numbers), CJK punctuation, and the full-width signs.
    static constexpr std::pair<char32_t, char32_t> marks[] = {
        {0x80, 0x370},    {0x2000, 0x2460}, {0x2500, 0x2C00}, {0x3000, 0x3040},
        {0xFF00, 0xFF10}, {0xFF1A, 0xFF21}, {0xFF3B, 0xFF41}, {0xFF5B, 0xFF66}};
    for (char32_t c : decodeUtf8(utf8)) {
        const bool mark = (c < 0x80 && !std::isalnum(int(c))) || c == 0x30FB || c >= 0xFFE0 ||
                          std::any_of(std::begin(marks), std::end(marks),
                                      [c](const auto& r) { return c >= r.first && c < r.second; });
        if (!mark)
            return false;
    }
    return true;
}

} // namespace

bool longerReadsMore(const CtcReading& boxed, const CtcReading& longer, float sure) {
    const auto& in = boxed.characters;
    const auto& out = longer.characters;
    if (out.size() <= in.size())
        return false;
    auto sameAt = [&](size_t at) {
        for (size_t i = 0; i < in.size(); ++i) {
            if (out[at + i].utf8 != in[i].utf8)
                return false;
        }
        return true;
    };
    for (size_t at = 0; at + in.size() <= out.size(); ++at) {
        if (!sameAt(at))
            continue;
        bool allSure = true, marksOnly = true;
        for (size_t i = 0; i < out.size(); ++i) {
            if (i >= at && i < at + in.size())
                continue;
            allSure = allSure && out[i].probability >= sure;
            marksOnly = marksOnly && (isMark(out[i].utf8) || out[i].utf8 == " ");
        }
        if (allSure && !marksOnly)
            return true;
    }
    return false;
}

} // namespace letravo::ocrtool

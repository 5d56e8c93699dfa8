/*
 * Turns the raw text of the two recognition engines into label text. Each entry point normalises
 * its own engine's output first, then cleanedBy applies the shared rules whose bits are set. Rules
 * that look at characters decode UTF-8 into code points, work on those and encode the result
 * again.
 */
#include "textcleanup.h"

#include "characterclass.h"

#include <string_view>
#include <vector>

namespace letravo::ocrtool {

namespace {

// Expects valid UTF-8: the lead byte alone gives the length, and continuation bytes are not
// checked.
std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // Keeps a sequence cut off by the end of the string from being read past it.
        if (i + n > s.size())
            n = int(s.size() - i);
        // The mask strips the length bits from the lead byte: C3 A9 gives 3, then 3 << 6 | 0x29 =
        // 0xE9.
        char32_t v = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
        for (int k = 1; k < n; ++k)
            v = (v << 6) | (s[i + k] & 0x3F);
        out.push_back(v);
        i += n;
    }
    return out;
}

std::string encode(const std::vector<char32_t>& cps) {
    std::string out;
    for (char32_t c : cps) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

std::u32string decodeUtf8(const std::string& utf8) {
    const std::vector<char32_t> cps = decode(utf8);
    return std::u32string(cps.begin(), cps.end());
}

std::string encodeUtf8(const std::u32string& text) {
    return encode(std::vector<char32_t>(text.begin(), text.end()));
}

std::string trimStrayMarks(const std::string& utf8) {
    // Rule ends and dash runs beside a label come back as these; the labels
    // of a drawing neither begin nor end with them.
    static const std::u32string stray = U" |-_~.,`'\"\u2010\u2014\u2015\u30FB\u3002\u3001";
    std::vector<char32_t> cps = decode(utf8);
    size_t b = 0, e = cps.size();
    // No word begins with the long vowel mark; a dash run in front of a
    // label comes back as a row of them.
    while (b < e && (stray.find(cps[b]) != std::u32string::npos || cps[b] == U'\u30FC' ||
                     cps[b] == U'\uFF70'))
        ++b;
    // The long vowel mark is not trimmed here, since words do end in it: "ーーモーター" becomes "モーター".
    // Text made of stray marks alone leaves b == e and comes back empty.
    while (e > b && stray.find(cps[e - 1]) != std::u32string::npos)
        --e;
    return encode(std::vector<char32_t>(cps.begin() + long(b), cps.begin() + long(e)));
}

// Drops a run of blanks between two CJK characters and shrinks any other run to one blank, so "A
// 1" becomes "A 1". Runs at either end also leave one blank, as they lack a neighbour on one side.
std::string removeCjkBlanks(const std::string& utf8) {
    const std::vector<char32_t> in = decode(utf8);
    std::vector<char32_t> out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == U' ') {
            size_t j = i;
            while (j < in.size() && in[j] == U' ')
                ++j;
            const bool cjkBefore = !out.empty() && isCjk(out.back());
            const bool cjkAfter = j < in.size() && isCjk(in[j]);
            if (!(cjkBefore && cjkAfter))
                out.push_back(U' ');
            // The loop's own ++i then lands on j, the first character after the run.
            i = j - 1;
            continue;
        }
        out.push_back(in[i]);
    }
    return encode(out);
}

namespace {

std::string cleanedBy(std::string s, unsigned rules) {
    if (rules & cleanupCjkBlanks)
        s = removeCjkBlanks(s);
    if (rules & cleanupStrayMarks)
        s = trimStrayMarks(s);
    return s;
}

} // namespace

// Trimming the ends and turning line breaks into blanks happens whatever `rules` says. It comes
// before cleanedBy so that a break between two CJK characters is closed like a blank.
std::string cleanTesseractText(const std::string& raw, unsigned rules) {
    std::string s = raw;
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    const size_t start = s.find_first_not_of(' ');
    // For text of blanks alone `start` is npos, and substr would throw on it.
    s = start == std::string::npos ? std::string() : s.substr(start);
    for (char& c : s) {
        if (c == '\n')
            c = ' ';
    }
    return cleanedBy(s, rules);
}

std::string cleanRecogniserText(const std::string& raw, unsigned rules) {
    std::u32string text;
    for (char32_t c : decodeUtf8(raw)) {
        // The two special characters are tested before toNarrowAscii and so never reach it.
        if (!(rules & cleanupNarrow))
            text += c;
        else if (c == U'\u03A6')
            text += U'\u03C6';
        else if (c == U'\uFF5E') // the wave dash of ranges (1～3) as drawings write it
            text += c;
        else
            text += toNarrowAscii(c);
    }
    return cleanedBy(encodeUtf8(text), rules);
}

// Works on bytes, as 0x20 cannot occur inside a multibyte UTF-8 sequence; wider blanks such as
// U+3000 stay.
std::string removeBlanks(const std::string& utf8) {
    std::string out;
    for (char c : utf8) {
        if (c != ' ')
            out += c;
    }
    return out;
}

} // namespace letravo::ocrtool

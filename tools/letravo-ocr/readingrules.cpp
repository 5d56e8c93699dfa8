/*
 * Judges and trims the UTF-8 text of a reading. The functions share no state and can be called in
 * any order. Some work on the raw bytes, relying on UTF-8's bit patterns, and the others decode to
 * code points first.
 */
#include "readingrules.h"

#include "characterclass.h"
#include "textcleanup.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace letravo::ocrtool {

bool hasWordCharacter(const std::string& utf8) {
    // Unsigned, since where char is signed a byte of 0x80 or more would be negative, failing the
    // comparison and being invalid for isalnum.
    for (unsigned char c : utf8) {
        if (c >= 0x80 || std::isalnum(c))
            return true;
    }
    return false;
}

bool isAscii(const std::string& utf8) {
    for (unsigned char c : utf8) {
        if (c >= 0x80)
            return false;
    }
    return true;
}

bool allKanaKanji(const std::string& utf8) {
    const std::u32string text = decodeUtf8(utf8);
    // all_of holds for an empty range, so empty text is ruled out first.
    return !text.empty() && std::all_of(text.begin(), text.end(), isKanaOrKanji);
}

int utf16Length(const std::string& utf8) {
    int n = 0;
    for (unsigned char c : utf8) {
        // Continuation bytes (10xxxxxx) are skipped; a lead byte from 0xF0 starts a character that
        // takes a surrogate pair.
        if ((c & 0xC0) != 0x80)
            n += c >= 0xF0 ? 2 : 1;
    }
    return n;
}

// Crossings read as +, ト or T, ticks at line ends as 1, I, L or し.
bool plausibleLoose(const std::string& utf8) {
    // Empty text passes here too, not only longer readings.
    if (utf16Length(utf8) != 1)
        return true;
    if (utf8.size() != 1)
        return false;
    const char c = utf8[0];
    return (std::isupper(static_cast<unsigned char>(c)) ||
            std::isdigit(static_cast<unsigned char>(c))) &&
           std::string_view("1ILTX").find(c) == std::string_view::npos;
}

bool plausibleOutlined(const std::string& utf8) {
    if (utf16Length(utf8) != 1)
        return true;
    return utf8.size() == 1 && std::isalnum(static_cast<unsigned char>(utf8[0]));
}

bool isCircledNumberOf(const std::string& ringed, const std::string& plain) {
    const std::u32string r = decodeUtf8(ringed);
    if (r.size() != 1 || r[0] < U'\u2460' || r[0] > U'\u2473')
        return false;
    // ③ is U+2462, so 2 + 1 gives "3".
    return plain == std::to_string(int(r[0] - U'\u2460') + 1);
}

std::string withoutEndBrackets(const std::string& utf8) {
    std::string s = utf8;
    for (std::string_view open : {"(", "\uFF08"}) {
        // The strict comparison keeps a lone bracket from becoming empty text; "((A" loses just
        // one.
        if (s.size() > open.size() && s.starts_with(open)) {
            s.erase(0, open.size());
            break;
        }
    }
    for (std::string_view close : {")", "\uFF09"}) {
        if (s.size() > close.size() && s.ends_with(close)) {
            s.erase(s.size() - close.size());
            break;
        }
    }
    return s;
}

std::string columnWithoutEndMarks(const std::string& utf8) {
    std::u32string text = decodeUtf8(utf8);
    auto mark = [](char32_t c) {
        // Narrowed for the test alone; the characters kept stay as read.
        const char32_t n = toNarrowAscii(c);
        return !isKanaOrKanji(c) && !isAsciiLetter(n) && !isAsciiDigit(n);
    };
    while (!text.empty() && mark(text.back()))
        text.pop_back();
    size_t first = 0;
    while (first < text.size() && mark(text[first]))
        ++first;
    return encodeUtf8(text.substr(first));
}

} // namespace letravo::ocrtool

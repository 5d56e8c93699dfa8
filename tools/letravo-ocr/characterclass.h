#pragma once

// The kinds of character the tool judges readings by. The ranges follow
// Unicode's blocks, unassigned code points included: the recogniser's
// dictionary and Tesseract's models emit none of those, so finer edges would
// change no reading.
namespace letravo::ocrtool {

constexpr bool isAsciiLetter(char32_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr bool isAsciiDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

// Printable ASCII that is neither letter, digit nor blank: = + - / ( ) ...
constexpr bool isAsciiSymbol(char32_t c) {
    return c > ' ' && c < 0x7F && !isAsciiLetter(c) && !isAsciiDigit(c);
}

// Hiragana and katakana.
constexpr bool isKana(char32_t c) {
    return c >= 0x3040 && c <= 0x30FF;
}

// The CJK unified ideographs: every kanji of a drawing's labels.
constexpr bool isKanji(char32_t c) {
    return c >= 0x4E00 && c <= 0x9FFF;
}

// The letters of a Japanese word as drawings write them.
constexpr bool isKanaOrKanji(char32_t c) {
    return isKana(c) || isKanji(c);
}

// The full-width forms of ASCII ！ to ～, which recognisers return for
// the narrow letters, digits and symbols drawings print.
constexpr bool isFullWidthAscii(char32_t c) {
    return c >= 0xFF01 && c <= 0xFF5E;
}

constexpr char32_t toNarrowAscii(char32_t c) {
    return isFullWidthAscii(c) ? c - 0xFEE0 : c;
}

// Characters Japanese text sets without blanks between them: CJK
// punctuation, kana, ideographs (extension A and the compatibility block
// too), and the half- and full-width forms.
constexpr bool isCjk(char32_t c) {
    return (c >= 0x3000 && c < 0x3040) || isKana(c) || (c >= 0x3400 && c < 0x4E00) || isKanji(c) ||
           (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

} // namespace letravo::ocrtool

#include "drawingvocabulary.h"

#include "characterclass.h"
#include "textcleanup.h"

#include <algorithm>
#include <regex>
#include <string_view>

namespace letravo::ocrtool {

namespace {

// The words of Japanese plans: rooms, fittings, the parts of a building and
// the titles of its drawings. A reading made of these (玄関収納 = 玄関 +
// 収納) is a word of the drawing.
constexpr std::u32string_view lexicon[] = {
    U"和室",
    U"洋室",
    U"玄関",
    U"浴室",
    U"洗面所",
    U"洗面",
    U"脱衣所",
    U"脱衣室",
    U"便所",
    U"台所",
    U"居間",
    U"寝室",
    U"主寝室",
    U"押入",
    U"押入れ",
    U"物入",
    U"廊下",
    U"階段",
    U"納戸",
    U"書斎",
    U"子供室",
    U"子ども室",
    U"個室",
    U"客間",
    U"応接室",
    U"食堂",
    U"居室",
    U"クローゼット",
    U"ウォークインクローゼット",
    U"バルコニー",
    U"ベランダ",
    U"ホール",
    U"リビング",
    U"ダイニング",
    U"キッチン",
    U"トイレ",
    U"テラス",
    U"ポーチ",
    U"パントリー",
    U"シューズクローク",
    U"ロフト",
    U"ユーティリティ",
    U"ランドリー",
    U"エントランス",
    U"駐車場",
    U"駐輪場",
    U"倉庫",
    U"事務室",
    U"会議室",
    U"機械室",
    U"電気室",
    U"更衣室",
    U"休憩室",
    U"受付",
    U"給湯室",
    U"湯沸室",
    U"宿直室",
    U"管理室",
    U"守衛室",
    U"吹抜",
    U"吹抜け",
    U"床下収納",
    U"天井点検口",
    U"点検口",
    U"換気扇",
    U"給気口",
    U"排気口",
    U"排水溝",
    U"排水管",
    U"給水管",
    U"雨水管",
    U"汚水管",
    U"既存擁壁",
    U"擁壁",
    U"隣地境界線",
    U"道路境界線",
    U"敷地境界線",
    U"境界線",
    U"北側斜線",
    U"道路斜線",
    U"平面図",
    U"立面図",
    U"断面図",
    U"配置図",
    U"屋根伏図",
    U"矩計図",
    U"展開図",
    U"天井伏図",
    U"詳細図",
    U"仏間",
    U"床の間",
    U"縁側",
    U"勝手口",
    U"収納",
    U"車庫",
    U"中庭",
    U"物干し",
    U"物干",
    U"手洗い",
    U"手洗",
    U"造付棚",
    U"下足入",
    U"冷蔵庫",
    U"洗濯機",
    U"浴槽",
    U"防火戸",
    U"防火設備",
    U"鉄筋コンクリート造",
    U"鉄骨造",
    U"木造",
    U"二階建",
    U"平屋建",
    U"外壁",
    U"内壁",
    U"間仕切",
    U"土間",
    U"基礎",
    U"地盤面",
    U"敷地境界",
    U"敷地",
    U"道路",
    U"延床面積",
    U"建築面積",
    U"床面積",
    U"敷地面積",
    U"施工床面積",
    U"面積",
    U"天井高",
    U"有効",
    U"開口",
    U"勾配",
    U"縮尺",
    U"設計",
    U"床",
    U"壁",
    U"天井",
    U"屋根",
    U"階",
    U"帖",
    U"畳",
    U"玄関収納",
    U"方位",
    U"北",
    U"窓",
    U"出窓",
    U"天窓",
    U"引戸",
    U"開戸",
    U"片引戸",
    U"引違い戸",
    U"玄関ドア",
    U"サッシ",
    U"手摺",
    U"手すり",
    U"笠木",
    U"水切",
    U"巾木",
    U"框",
    U"上框",
    U"梁",
    U"柱",
    U"土台",
    U"大引",
    U"根太",
    U"垂木",
    U"母屋",
    U"棟木",
    U"筋交",
    U"通し柱",
    U"管柱",
    U"間柱",
    U"一階",
    U"二階",
    U"三階",
    U"地階",
    U"屋上",
    U"塔屋",
    U"下屋",
    U"庇",
    U"樋",
    U"竪樋",
    U"軒樋",
    U"雨樋",
    U"植栽",
    U"花壇",
    U"門扉",
    U"塀",
    U"フェンス",
    U"スロープ",
    U"エレベーター",
    U"シャフト",
    U"パイプスペース",
    U"設備",
    U"分電盤",
    U"給湯器",
    U"室外機",
    U"食器棚",
    U"本棚",
    U"棚",
    U"カウンター",
    U"洗面台",
    U"便器",
    U"浴室乾燥機",
};

bool isWord(std::u32string_view w) {
    return std::find(std::begin(lexicon), std::end(lexicon), w) != std::end(lexicon);
}

// Kana Tesseract gives for φ when digits follow (ゅ150, の150).
bool looksLikePhi(char32_t c) {
    return c == U'ゅ' || c == U'の' || c == U'る';
}

// The signs a drawing writes in its values, and how a reader that does not
// know them reads the same ink: ㎡ as m, mf or nt (the recogniser spells
// it m² now and then), × as x, φ as ゅ or $, °
// as o, ± as +. Only these: a reader's ㎡ where another read a plain m is
// the same ink; its ° or ㎡ where another read anything else is not.
struct LookAlike {
    char32_t sign;
    std::u32string_view spellings[5];
};
constexpr LookAlike lookAlikes[] = {
    {U'㎡', {U"m", U"m²", U"mf", U"nt", U"rn"}},
    {U'×', {U"x", U"X", U"*"}},
    {U'φ', {U"ゅ", U"の", U"る", U"$"}},
    {U'°', {U"o", U"O", U"º", U"˚"}},
    {U'±', {U"+", U"+-"}},
};

// Whether `theirs` is `mine` with look-alikes read as the signs they stand
// for, and nothing else different: the two read the same ink, one of them
// knowing its signs.
bool readsAsSigns(std::u32string_view mine, std::u32string_view theirs) {
    if (theirs.empty())
        return mine.empty();
    if (!mine.empty() && mine.front() == theirs.front())
        return readsAsSigns(mine.substr(1), theirs.substr(1));
    for (const LookAlike& l : lookAlikes) {
        if (l.sign != theirs.front())
            continue;
        for (std::u32string_view spelt : l.spellings) {
            if (!spelt.empty() && mine.substr(0, spelt.size()) == spelt &&
                readsAsSigns(mine.substr(spelt.size()), theirs.substr(1)))
                return true;
        }
    }
    return false;
}

// The value in ASCII for the patterns, a drawing sign as a control
// character of its own and anything else outside ASCII as one no pattern
// takes.
std::string patternForm(const std::u32string& value) {
    std::string s;
    for (char32_t c : value) {
        c = toNarrowAscii(c);
        if (c == U'Φ')
            c = U'φ';
        if (c < 0x80)
            s += char(c);
        else if (c == U'㎡')
            s += '\x01';
        else if (c == U'×')
            s += '\x02';
        else if (c == U'φ')
            s += '\x03';
        else if (c == U'°')
            s += '\x04';
        else if (c == U'±')
            s += '\x05';
        else if (c >= U'①' && c <= U'⑳')
            s += '\x06';
        else
            s += '\x7F';
    }
    return s;
}

size_t editDistance(const std::u32string& a, const std::u32string& b) {
    std::vector<size_t> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        prev[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(prev, cur);
    }
    return prev[b.size()];
}

// A reading cut into blanks, words (kana and kanji) and values (the rest);
// a φ look-alike before a digit belongs to the value.
struct Piece {
    enum Kind { Blank, Word, Value } kind;
    std::u32string text;
};

std::vector<Piece> pieces(const std::u32string& s) {
    std::vector<Piece> out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char32_t c = s[i];
        Piece::Kind k = c == U' ' ? Piece::Blank
                        : isKanaOrKanji(c) && !(looksLikePhi(c) && i + 1 < s.size() &&
                                                isAsciiDigit(toNarrowAscii(s[i + 1])))
                            ? Piece::Word
                            : Piece::Value;
        if (!out.empty() && out.back().kind == k)
            out.back().text += c;
        else
            out.push_back({k, std::u32string(1, c)});
    }
    // Readers set blanks inside a value ("W1800 × H2000", "W1800 XH2000"):
    // values a single blank apart are one, blank kept.
    std::vector<Piece> joined;
    for (const Piece& p : out) {
        const size_t n = joined.size();
        if (p.kind == Piece::Value && n >= 2 && joined[n - 1].kind == Piece::Blank &&
            joined[n - 1].text.size() == 1 && joined[n - 2].kind == Piece::Value) {
            joined[n - 2].text += U' ' + p.text;
            joined.pop_back();
        } else {
            joined.push_back(p);
        }
    }
    return joined;
}

std::u32string withoutBlanks(std::u32string s) {
    s.erase(std::remove(s.begin(), s.end(), U' '), s.end());
    return s;
}

// The recogniser writes full-width digits and the capital Φ; drawings the
// narrow forms and the small φ.
// narrow forms and the small φ; the recogniser spells ㎡ as m².
std::u32string folded(const std::string& utf8) {
    std::u32string s;
    for (char32_t c : decodeUtf8(utf8)) {
        if (c == U'²' && !s.empty() && s.back() == U'm')
            s.back() = U'㎡';
        else
            s += c == U'Φ' ? U'φ' : toNarrowAscii(c);
    }
    return s;
}

std::vector<std::u32string> piecesOf(const std::vector<std::string>& readings, Piece::Kind kind) {
    std::vector<std::u32string> out;
    for (const std::string& r : readings) {
        for (const Piece& p : pieces(folded(r))) {
            if (p.kind == kind)
                out.push_back(kind == Piece::Value ? withoutBlanks(p.text) : p.text);
        }
    }
    return out;
}

// 5.460: a dot where a dimension has its thousands comma (no sign before
// it, so +0.500 stays).
bool dotForComma(const std::u32string& ours, const std::u32string& theirs) {
    static const std::regex dotted(R"([1-9]\d{0,2}\.\d{3})");
    const std::string s = patternForm(ours);
    if (!std::regex_match(s, dotted))
        return false;
    std::u32string commas = ours;
    std::replace(commas.begin(), commas.end(), U'.', U',');
    return theirs == commas;
}

} // namespace

bool isDrawingValue(const std::u32string& value) {
    // \x01 ㎡, \x02 ×, \x03 φ, \x04 °, \x05 ±, \x06 a circled number
    static const std::regex forms(
        R"((\d+(\.\d+)?|[1-9]\d{0,2}(,\d{3})+))"             // 3600, 3,600, 12.5
        R"(|(\d+(\.\d+)?|[1-9]\d{0,2}(,\d{3})+)[\x01\x04%])" // 12.5㎡, 45°, 2.0%
        R"(|[WHD]?\d+\x02[WHD]?\d+(\x02\d+)?)"               // W1800×H2000, 900×1800
        R"(|([A-Z]{1,3}|[1-9]FL)?([+-](0\.\d+|[1-9]\d*(\.\d+)?)|\x05\d+(\.\d+)?))" // FL+450, ±0
        R"(|[A-Za-z]{1,2}=\d+(\.\d+)?%?|i=1/\d+)"                      // CH=2400, t=12, i=2.0%
        R"(|@\d+|(S=)?1[/:]\d+|\x03\d+|\x06)"                          // @455, S=1/100, φ150, ①
        R"(|[HC]-\d+(x\d+)+)"                                          // H-400x200x8x13
        R"(|[A-Z]{1,3}-?\d+[A-Z]?|No\.\d+|\d+[A-Z]{1,2}|[A-Z]{1,4})"); // W900 SD-10 3F PS
    return std::regex_match(patternForm(value), forms);
}

bool isDrawingWord(const std::u32string& word) {
    // Whether the word splits into words of the lexicon.
    std::vector<bool> reach(word.size() + 1, false);
    reach[0] = true;
    for (size_t i = 0; i < word.size(); ++i) {
        if (!reach[i])
            continue;
        for (size_t j = i + 1; j <= word.size(); ++j) {
            if (isWord(std::u32string_view(word).substr(i, j - i)))
                reach[j] = true;
        }
    }
    return !word.empty() && reach[word.size()];
}

bool isDrawingText(const std::string& reading) {
    bool any = false;
    for (const Piece& p : pieces(folded(reading))) {
        if (p.kind == Piece::Value && !isDrawingValue(withoutBlanks(p.text)))
            return false;
        if (p.kind == Piece::Word && !isDrawingWord(p.text))
            return false;
        any = any || p.kind != Piece::Blank;
    }
    return any;
}

std::string chooseByVocabulary(const std::string& reading, const std::vector<std::string>& others,
                               unsigned rules, const std::vector<std::string>& seconds) {
    std::vector<Piece> ours = pieces(decodeUtf8(reading));
    const std::vector<std::u32string> values = piecesOf(others, Piece::Value);
    std::vector<std::string> all = others;
    all.insert(all.end(), seconds.begin(), seconds.end());
    const std::vector<std::u32string> words = piecesOf(all, Piece::Word);
    for (Piece& p : ours) {
        if (p.kind == Piece::Value) {
            const std::u32string mine = withoutBlanks(p.text);
            const bool drawn = isDrawingValue(mine);
            for (const std::u32string& v : values) {
                const bool sign =
                    (rules & vocabularySigns) && !drawn && v != mine && readsAsSigns(mine, v);
                const bool comma = (rules & vocabularyThousands) && dotForComma(mine, v);
                if ((sign || comma) && isDrawingValue(v)) {
                    p.text = v;
                    break;
                }
            }
        } else if (p.kind == Piece::Word && (rules & vocabularyWords) && !isDrawingWord(p.text)) {
            for (const std::u32string& w : words) {
                const size_t reach = w.size() >= 4 ? 2 : 1;
                if (w.size() >= 2 && isDrawingWord(w) && editDistance(w, p.text) <= reach) {
                    p.text = w;
                    break;
                }
            }
        }
    }
    std::u32string out;
    for (const Piece& p : ours)
        out += p.text;
    return encodeUtf8(out);
}

} // namespace letravo::ocrtool

#include "readingfusion.h"

#include "characterclass.h"
#include "drawingvocabulary.h"
#include "lineconfidence.h"
#include "linereader.h"
#include "readingrules.h"
#include "textcleanup.h"
#include "userwords.h"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace letravo::ocrtool {

std::string recogniserText(const CtcReading& recogniser, unsigned cleanup) {
    return cleanRecogniserText(recogniser.text(), cleanup);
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

bool longerReadsMore(const CtcReading& boxed, const CtcReading& longer, float sure, bool marksAdd) {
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
        if (allSure && (marksAdd || !marksOnly))
            return true;
    }
    return false;
}

const Reading* surestModel(const std::vector<Reading>& readings) {
    const Reading* surest = nullptr;
    for (const Reading& r : readings) {
        if (r.role != ReaderRole::Model)
            continue;
        if (!surest || (r.confidence > surest->confidence && (!r.latinOnly || isAscii(r.text))))
            surest = &r;
    }
    return surest;
}

namespace {

void keepOthers(ChosenReading& out, const std::vector<std::string>& candidates) {
    for (const std::string& text : candidates) {
        if (out.others.size() >= kMaxOtherReadings)
            break;
        if (text.empty() || text == out.text || !hasWordCharacter(text) ||
            std::find(out.others.begin(), out.others.end(), text) != out.others.end())
            continue;
        out.others.push_back(text);
    }
}

// The user's own words choose last, among the readings kept as others; the
// reading they replace becomes one of the others.
void chooseOwnWord(ChosenReading& out, const EngineSettings& settings) {
    const std::string own = chooseByUserWords(out.text, out.others, settings.userWords);
    if (own == out.text)
        return;
    std::replace(out.others.begin(), out.others.end(), own, out.text);
    out.text = own;
    out.evidence.corrected = true;
}

} // namespace

ChosenReading chooseReading(const std::vector<Reading>& readings, const EngineSettings& settings,
                            bool column) {
    ChosenReading out;
    const Reading* surest = surestModel(readings);
    const Reading *leading = nullptr, *firstModel = nullptr;
    // Every reading of the line, for the drawing's vocabulary to choose from.
    std::vector<std::string> texts;
    for (const Reading& r : readings) {
        if (r.role == ReaderRole::Leads) {
            leading = &r;
            continue;
        }
        if (r.role == ReaderRole::Model) {
            firstModel = firstModel ? firstModel : &r;
            out.evidence.modelsAgree = out.evidence.modelsAgree && r.text == firstModel->text;
        }
        texts.push_back(r.text);
    }
    const Reading tesseract = surest ? *surest : Reading{};
    out.text = tesseract.text;
    out.confidence = tesseract.confidence;
    out.evidence.tesseract = tesseract.confidence;
    const unsigned rules = unsigned(settings.vocabulary);
    if (!leading) {
        if (rules && !column && !out.text.empty())
            out.text = chooseByVocabulary(out.text, texts, rules);
        keepOthers(out, texts);
        chooseOwnWord(out, settings);
        return out;
    }
    const CtcReading& ctc = leading->characters;
    out.evidence.recogniserRead = true;
    out.evidence.recogniserMean = ctc.meanProbability();
    out.evidence.recogniserMin = ctc.minProbability();
    if (!preferTesseract(tesseract, ctc, {settings.recUnsure, settings.recTesseractSure}))
        out.text = leading->text;
    // What else the recogniser saw in the line: a word it read one
    // character off ("排水潟") is often its second choice there ("溝").
    std::vector<std::string> seconds;
    for (const CtcReading& other :
         ctc.alternatives(settings.alternativeBelow, settings.alternativeAtLeast))
        seconds.push_back(recogniserText(other, unsigned(settings.cleanup)));
    if (rules && !out.text.empty()) {
        texts.insert(texts.begin(), out.text);
        out.text = chooseByVocabulary(out.text, texts, rules, seconds);
    }
    std::vector<std::string> candidates{leading->text};
    for (const Reading& r : readings)
        if (r.role == ReaderRole::Model)
            candidates.push_back(r.text);
    candidates.insert(candidates.end(), seconds.begin(), seconds.end());
    keepOthers(out, candidates);
    chooseOwnWord(out, settings);
    out.evidence.corrected = out.text != tesseract.text;
    out.evidence.readersAgree = sameReading(out.text, ctc.text());
    return out;
}

} // namespace letravo::ocrtool

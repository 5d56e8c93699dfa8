#include "linereader.h"

#include "characterclass.h"
#include "imagefile.h"

#include <regex>
#include <stdexcept>
#include <string_view>
#include <tesseract/baseapi.h>
#include <utility>
#include <vector>

namespace letravo::ocrtool {

LineReader::LineReader(const std::string& dataDir, const std::string& language, int pageSegMode,
                       std::string cropFolder)
    : m_api(std::make_unique<tesseract::TessBaseAPI>()), m_cropFolder(std::move(cropFolder)) {
    if (m_api->Init(dataDir.c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
        throw std::runtime_error("cannot load the Tesseract model " + language + " from " +
                                 dataDir);
    m_api->SetPageSegMode(tesseract::PageSegMode(pageSegMode));
    // The crops carry no resolution; without one Tesseract warns on stderr.
    m_api->SetVariable("user_defined_dpi", "300");
    m_api->SetVariable("debug_file", "/dev/null");
}

LineReader::~LineReader() {
    if (m_api)
        m_api->End();
}

Reading LineReader::readLine(const cv::Mat& grey) {
    CV_Assert(grey.type() == CV_8UC1 && grey.isContinuous());
    if (!m_cropFolder.empty()) {
        // one numbering over all readers: a line read by two models is saved twice
        static int n = 0;
        writeImage(m_cropFolder + "/line" + std::to_string(n++) + ".png", grey);
    }
    m_api->SetImage(grey.data, grey.cols, grey.rows, 1, int(grey.step));
    Reading r;
    std::unique_ptr<char[]> text(m_api->GetUTF8Text());
    r.confidence = float(m_api->MeanTextConf());
    std::string s = text ? text.get() : "";
    while (!s.empty() && (s.back() == '\n' || s.back() == ' '))
        s.pop_back();
    size_t start = s.find_first_not_of(' ');
    s = start == std::string::npos ? std::string() : s.substr(start);
    for (char& c : s) {
        if (c == '\n')
            c = ' ';
    }
    r.text = repairScale(trimStrayMarks(removeCjkBlanks(s)));
    return r;
}

namespace {

std::vector<char32_t> decode(std::string_view s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = s[i];
        int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        if (i + n > s.size())
            n = int(s.size() - i);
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
    while (e > b && stray.find(cps[e - 1]) != std::u32string::npos)
        --e;
    return encode(std::vector<char32_t>(cps.begin() + long(b), cps.begin() + long(e)));
}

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
            i = j - 1;
            continue;
        }
        out.push_back(in[i]);
    }
    return encode(out);
}

std::string repairScale(const std::string& utf8) {
    // A drawing's scale, S=1/100, is misread with $ for its S and 7 for its
    // slash; neither "$=" nor a scale of 17100 occurs on a drawing.
    static const std::regex slashAsSeven(R"(^S=17(\d{2,3})$)");
    std::string s = utf8;
    if (s.rfind("$=", 0) == 0)
        s[0] = 'S';
    return std::regex_replace(s, slashAsSeven, "S=1/$1");
}

} // namespace letravo::ocrtool

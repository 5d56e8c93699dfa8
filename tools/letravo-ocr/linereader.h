#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace letravo::ocrtool {

struct Reading {
    std::string text;     // UTF-8, blanks between CJK characters removed
    float confidence = 0; // 0..100
};

// Tesseract with its models loaded once from the given folder.
class LineReader {
public:
    // `cropFolder`: where each crop read is saved, for finding faults; empty: nowhere.
    LineReader(const std::string& dataDir, const std::string& language, int pageSegMode = 7,
               std::string cropFolder = {});
    ~LineReader();
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    // A single line of dark text on a light grey background.
    Reading readLine(const cv::Mat& grey);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::string m_cropFolder;
};

std::u32string decodeUtf8(const std::string& utf8);
std::string encodeUtf8(const std::u32string& text);

// Tesseract puts a blank between CJK characters; the labels have none.
std::string removeCjkBlanks(const std::string& utf8);

// Drops blanks, bars, dashes, dots and commas from both ends of a reading.
std::string trimStrayMarks(const std::string& utf8);
// A scale misread in the ways Tesseract misreads it (S=17100, $=1/50).
std::string repairScale(const std::string& utf8);

} // namespace letravo::ocrtool

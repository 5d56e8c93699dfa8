#pragma once

#include <memory>
#include <opencv2/core.hpp>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace letravo::ocrtool {

struct Reading {
    std::string text;     // UTF-8, cleaned (textcleanup.h)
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

} // namespace letravo::ocrtool

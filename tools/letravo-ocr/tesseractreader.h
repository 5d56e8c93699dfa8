#pragma once

#include "linereader.h"
#include "textcleanup.h"

#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

namespace tesseract {
class TessBaseAPI;
}

namespace letravo::ocrtool {

// When a model beyond the first reads a line, and when its reading counts.
struct TesseractUse {
    // reads only where the surest model before it is less confident
    float readsBelow = std::numeric_limits<float>::infinity();
    // reads only where the surest model before it read ASCII, and
    // counts only where it did too
    bool latinOnly = false;
    bool readsColumns = true;
};

// One of Tesseract's models, loaded once from the given folder.
class TesseractReader : public LineReader {
public:
    // `cropFolder`: where each crop read is saved, for finding faults; empty: nowhere.
    TesseractReader(const std::string& dataDir, const std::string& language, int pageSegMode = 7,
                    std::string cropFolder = {}, TesseractUse use = {},
                    unsigned cleanup = allCleanupRules);
    ~TesseractReader() override;
    TesseractReader(const TesseractReader&) = delete;
    TesseractReader& operator=(const TesseractReader&) = delete;

    // The model of `language` from the program folder; none for no language.
    static std::unique_ptr<LineReader> make(const ReaderContext& c, const std::string& language,
                                            TesseractUse use = {});

    ReaderRole role() const override { return ReaderRole::Model; }
    bool reads(const std::vector<Reading>& before, bool column) const override;
    Reading read(const LineImages& line) override;

    // A single line of dark text on a light grey background.
    Reading readLine(const cv::Mat& grey);

private:
    std::unique_ptr<tesseract::TessBaseAPI> m_api;
    std::string m_cropFolder;
    TesseractUse m_use;
    unsigned m_cleanup;
};

} // namespace letravo::ocrtool

/*
 * Wraps one Tesseract engine as a line reader: it is loaded in the constructor, used for one crop
 * at a time, and released in the destructor. `reads` decides from the earlier readings whether
 * this model runs on a line; `read` then recognises the crop and returns cleaned text with its
 * confidence.
 */
#include "tesseractreader.h"

#include "imagefile.h"
#include "readingfusion.h"
#include "readingrules.h"
#include "textcleanup.h"

#include <stdexcept>
#include <tesseract/baseapi.h>
#include <utility>

namespace letravo::ocrtool {

TesseractReader::TesseractReader(const std::string& dataDir, const std::string& language,
                                 int pageSegMode, std::string cropFolder, TesseractUse use,
                                 unsigned cleanup)
    : m_api(std::make_unique<tesseract::TessBaseAPI>()), m_cropFolder(std::move(cropFolder)),
      m_use(use), m_cleanup(cleanup) {
    // A throw here skips the destructor, but m_api is already a complete member and still frees
    // the engine.
    if (m_api->Init(dataDir.c_str(), language.c_str(), tesseract::OEM_LSTM_ONLY) != 0)
        throw std::runtime_error("cannot load the Tesseract model " + language + " from " +
                                 dataDir);
    m_api->SetPageSegMode(tesseract::PageSegMode(pageSegMode));
    // The crops carry no resolution; without one Tesseract warns on stderr.
    m_api->SetVariable("user_defined_dpi", "300");
    m_api->SetVariable("debug_file", "/dev/null");
}

TesseractReader::~TesseractReader() {
    if (m_api)
        m_api->End();
}

Reading TesseractReader::readLine(const cv::Mat& grey) {
    // SetImage gets a bare pointer and row step, so the crop must be 8-bit with one channel.
    CV_Assert(grey.type() == CV_8UC1 && grey.isContinuous());
    if (!m_cropFolder.empty()) {
        // one numbering over all readers: a line read by two models is saved twice
        static int n = 0;
        writeImage(m_cropFolder + "/line" + std::to_string(n++) + ".png", grey);
    }
    m_api->SetImage(grey.data, grey.cols, grey.rows, 1, int(grey.step));
    Reading r;
    // GetUTF8Text runs the recognition and so comes before MeanTextConf. It returns an array the
    // caller must delete, hence the unique_ptr.
    std::unique_ptr<char[]> text(m_api->GetUTF8Text());
    r.confidence = float(m_api->MeanTextConf());
    r.text = cleanTesseractText(text ? text.get() : "", m_cleanup);
    return r;
}

std::unique_ptr<LineReader> TesseractReader::make(const ReaderContext& c,
                                                  const std::string& language, TesseractUse use) {
    if (language.empty())
        return nullptr;
    return std::make_unique<TesseractReader>(c.paths.tessdata, language, c.settings.psm,
                                             c.diagnostics.cropFolder, use,
                                             unsigned(c.settings.cleanup));
}

bool TesseractReader::reads(const std::vector<Reading>& before, bool column) const {
    if (column && !m_use.readsColumns)
        return false;
    // Without an earlier model reading to compare with, the line is read whatever the thresholds
    // say.
    const Reading* surest = surestModel(before);
    if (!surest)
        return true;
    // The comparison is strict: with readsBelow at 80, a line read at 79 is read again and one at
    // 80 is not. The default of infinity lets any finite confidence through.
    return surest->confidence < m_use.readsBelow && (!m_use.latinOnly || isAscii(surest->text));
}

Reading TesseractReader::read(const LineImages& line) {
    Reading r = readLine(line.forTesseract);
    r.latinOnly = m_use.latinOnly;
    return r;
}

} // namespace letravo::ocrtool

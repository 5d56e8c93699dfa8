#include "drawingreader.h"
#include "linereader.h"
#include "tesseractreader.h"

namespace letravo::ocrtool {

// Tesseract's first model reads every line; the second only lines the first
// is unsure of, the more confident of the two kept; the Latin model lines
// read without Japanese. The drawing recogniser reads every line as well,
// ahead of them, and its reading is the line's where it is sure.
std::vector<ReaderFactory> lineReaders() {
    return {
        [](const ReaderContext& c) { return TesseractReader::make(c, c.settings.language); },
        [](const ReaderContext& c) {
            return TesseractReader::make(
                c, c.settings.altLanguage,
                TesseractUse{.readsBelow = c.settings.altBelow, .readsColumns = false});
        },
        [](const ReaderContext& c) {
            return TesseractReader::make(c, c.settings.latinLanguage,
                                         TesseractUse{.latinOnly = true, .readsColumns = false});
        },
        DrawingReader::make,
    };
}

} // namespace letravo::ocrtool

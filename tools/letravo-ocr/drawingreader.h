#pragma once

#include "linereader.h"
#include "textcleanup.h"
#include "textrecogniser.h"

#include <memory>
#include <string>

namespace letravo::ocrtool {

// The drawing recogniser (textrecogniser.h) as a reader of lines.
class DrawingReader : public LineReader {
public:
    DrawingReader(const NetworkFile& model, const std::string& keysPath,
                  unsigned cleanup = allCleanupRules);

    // The program folder's recogniser, where the settings have it read or
    // its readings reported.
    static std::unique_ptr<LineReader> make(const ReaderContext& c);

    ReaderRole role() const override { return ReaderRole::Leads; }
    Reading read(const LineImages& line) override;
    size_t readAtOnce(size_t lines) override;
    void releaseSpare() override { m_recogniser.releaseSpareNetworks(); }
    void releaseIdle() override { m_recogniser.releaseNetworks(); }
    void prepare() override { m_recogniser.prepareNetwork(); }

private:
    TextRecogniser m_recogniser;
    unsigned m_cleanup;
};

} // namespace letravo::ocrtool

/*
 * Turns a line's image into a Reading whose characters stay as recognised while its text is a
 * cleaned copy of them.
 */
#include "drawingreader.h"

#include "textcleanup.h"

namespace letravo::ocrtool {

DrawingReader::DrawingReader(const NetworkFile& model, const std::string& keysPath,
                             unsigned cleanup)
    : m_recogniser(model, keysPath), m_cleanup(cleanup) {}

std::unique_ptr<LineReader> DrawingReader::make(const ReaderContext& c) {
    // Either setting alone is enough to build the reader; with neither, the caller gets null.
    if (!c.settings.recogniser && !c.settings.dumpReadings)
        return nullptr;
    return std::make_unique<DrawingReader>(c.paths.recogniserNetwork(), c.paths.recogniserKeys,
                                           unsigned(c.settings.cleanup));
}

Reading DrawingReader::read(const LineImages& line) {
    Reading r;
    r.characters = m_recogniser.read(line.forRecogniser);
    r.text = cleanRecogniserText(r.characters.text(), m_cleanup);
    // A mean probability of 0.93 becomes 93.
    r.confidence = 100 * r.characters.meanProbability();
    r.role = ReaderRole::Leads;
    return r;
}

size_t DrawingReader::readAtOnce(size_t lines) {
    // The limit is raised to the count asked for, which is then granted whole.
    m_recogniser.allowNetworks(lines);
    return lines;
}

} // namespace letravo::ocrtool

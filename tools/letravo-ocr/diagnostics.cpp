/*
 * Reports on a run without altering its results: stage times go to stderr, boxes to an image,
 * certainty features to a table, and both readers' output into one string. The functions share no
 * state and need no order among themselves. None checks whether its report was asked for; that is
 * left to the caller.
 */
#include "diagnostics.h"

#include "imagefile.h"
#include "linecandidate.h"
#include "lineconfidence.h"
#include "linereader.h"
#include "textbox.h"

#include <cstdio>
#include <opencv2/imgproc.hpp>

namespace letravo::ocrtool {

void traceStageTimes(const StageTimes& t, size_t candidates, size_t lines) {
    using ms = std::chrono::duration<double, std::milli>;
    // Reading time ends at this call, so anything done between the last line and here counts as
    // reading.
    const auto end = StageTimes::Clock::now();
    std::fprintf(stderr,
                 "detect %.0f ms, %zu candidates; models ready %.0f ms later; read %.0f ms, "
                 "%zu lines (Tesseract %.0f ms, recogniser %.0f ms, waited for it %.0f ms)\n",
                 ms(t.detected - t.start).count(), candidates,
                 ms(t.readersLoaded - t.detected).count(), ms(end - t.readersLoaded).count(), lines,
                 ms(t.tesseract).count(), ms(t.recogniser).count(), ms(t.waiting).count());
}

void drawBoxes(const Diagnostics& d, const cv::Mat& bgr, const std::vector<Candidate>& found,
               const std::vector<TextLine>& lines) {
    // Drawn on a deep copy, since a plain cv::Mat copy would share the caller's pixels.
    cv::Mat shown = bgr.clone();
    for (const Candidate& c : found)
        cv::rectangle(shown, c.box, c.column ? cv::Scalar(255, 0, 255) : cv::Scalar(0, 0, 255));
    for (const TextLine& l : lines) {
        for (int i = 0; i < 4; ++i)
            cv::line(shown, l.corners[i], l.corners[(i + 1) % 4], cv::Scalar(0, 200, 0));
        cv::circle(shown, l.corners[0], 3, cv::Scalar(0, 200, 0));
    }
    writeImage(d.boxesImage, shown);
}

void writeEvidence(const std::string& path, const std::vector<TextLine>& lines) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) {
        std::fprintf(stderr, "letravo-ocr: cannot write %s\n", path.c_str());
        return;
    }
    // The header relies on certaintyFeatures giving its values in the order of these names.
    for (std::string_view name : certaintyFeatureNames)
        std::fprintf(f, "%.*s\t", int(name.size()), name.data());
    std::fprintf(f, "certainty\n");
    for (const TextLine& l : lines) {
        for (float v : certaintyFeatures(l.text, l.evidence))
            std::fprintf(f, "%.4f\t", v);
        std::fprintf(f, "%.4f\n", l.certainty);
    }
    std::fclose(f);
}

std::string dumpedReadings(const Reading& tesseract, const CtcReading& ctc) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "\x1f%.3f\x1f%.3f\x1f%.1f", ctc.minProbability(),
                  ctc.meanProbability(), tesseract.confidence);
    // \x1f parts the fields, \x1e the parts of a character, and \x1d ends each character.
    // Probabilities 0.5 and 0.75 with confidence 80 give 0.500, 0.750 and 80.0; without characters
    // the last field is empty.
    std::string detail = "\x1f";
    for (const CtcCharacter& c : ctc.characters)
        detail += c.utf8 + "\x1e" + std::to_string(c.probability) + "\x1e" +
                  std::to_string(c.position) + "\x1d";
    return tesseract.text + "\x1f" + ctc.text() + numbers + detail;
}

} // namespace letravo::ocrtool

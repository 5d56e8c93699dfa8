#include "ocrengine.h"

#include "drawingvocabulary.h"
#include "lineconfidence.h"
#include "planegeometry.h"
#include "readingfusion.h"
#include "readingrules.h"
#include "repeatedlines.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <opencv2/imgproc.hpp>
#include <utility>

namespace letravo::ocrtool {

namespace {

// A drawing's text of two or more characters, the least sure of them at
// least `sure`.
bool readsSurely(const std::string& text, float least, float sure) {
    return utf16Length(text) >= 2 && least >= sure && isDrawingText(text);
}

bool readsSurely(const Reading& r, float sure) {
    return readsSurely(r.text, r.characters.minProbability(), sure);
}

// An upright box, or one the detector found as a column, may be a column
// of stacked characters.
bool mayBeAColumn(const Candidate& c) {
    const bool upright = std::abs(c.axis.x) < std::sin(12 * pi / 180);
    return c.column || (upright && c.length >= 1.4f * c.thickness);
}

// Each lane holds a network of its own (25-35 MiB): on 15 cores four
// lanes read no faster than two (1.56 s against 1.55 s a capture) and
// took 70 MiB more.
size_t recogniserLanes(size_t cores) {
    return std::clamp<size_t>(cores, 1, 2);
}

// OpenCV's threads while the lanes read: the cores shared among them.
class ThreadsForReading {
public:
    explicit ThreadsForReading(size_t lanes) : m_before(cv::getNumThreads()) {
        if (lanes > 0)
            cv::setNumThreads(int(std::max<size_t>(1, usableCores() / lanes)));
    }
    ~ThreadsForReading() { cv::setNumThreads(m_before); }
    ThreadsForReading(const ThreadsForReading&) = delete;
    ThreadsForReading& operator=(const ThreadsForReading&) = delete;

private:
    int m_before;
};

} // namespace

OcrEngine::OcrEngine(const ModelPaths& paths, EngineSettings settings, Diagnostics diagnostics,
                     std::vector<ReaderFactory> readers)
    : m_settings(std::move(settings)), m_diagnostics(std::move(diagnostics)),
      m_finder(paths.detectorNetwork(), m_settings, m_diagnostics),
      m_classifier(paths.classifierNetwork()) {
    // What releaseBuffers gave back is made again while the detector's
    // turned pass runs, not beside its first pass's buffers. The first
    // capture finds the readers' models as they were loaded.
    m_finder.afterFirstPass = [this] {
        if (!m_readersLoaded.valid()) {
            for (const std::unique_ptr<LineReader>& reader : m_readers)
                reader->prepare();
        }
    };
    // The readers' models load on a second thread while the detector runs.
    m_readersLoaded = std::async(std::launch::async, [this, paths, readers = std::move(readers)] {
        const auto tl0 = std::chrono::steady_clock::now();
        const ReaderContext context{paths, m_settings, m_diagnostics};
        for (const ReaderFactory& make : readers) {
            if (std::unique_ptr<LineReader> reader = make(context)) {
                if (reader->role() == ReaderRole::Leads && !m_leader)
                    m_leader = reader.get();
                m_readers.push_back(std::move(reader));
            }
        }
        if (m_diagnostics.trace)
            std::fprintf(
                stderr, "models loaded in %.0f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - tl0)
                    .count());
    });
}

void OcrEngine::afterCut() {
    if (m_finder.netsTakeAnySize())
        m_finder.prepareNets(); // where a large capture gave them back
    else
        releaseBuffers();
}

void OcrEngine::releaseBuffers() {
    m_finder.releaseNets();
    m_finder.prepareNets();
    if (m_readersLoaded.valid())
        return; // nothing read yet
    for (const std::unique_ptr<LineReader>& reader : m_readers)
        reader->releaseIdle();
}

std::optional<OcrEngine::LineCrop> OcrEngine::cutLine(const cv::Mat& bgr, cv::Point2f center,
                                                      cv::Point2f reading, float length,
                                                      float thickness) {
    Crop crop = cutLineBand(bgr, center, reading, length, thickness, m_settings.endMargin);
    const float flip = m_classifier.upsideDown(crop.image);
    // Drawings are lettered to read from the bottom or from the right: only
    // a line that runs up or down the screen may read either way, and the
    // classifier decides. A line at a lower angle reads to the right; on
    // short labels ("DN", "X3", "3F") the classifier is sure and wrong.
    const float slope = std::abs(reading.y) / norm(reading);
    const bool steep = slope > std::sin(m_settings.steepAngle * pi / 180);
    const bool leaderReads = m_leader && m_settings.recogniser;
    if (steep && flip > m_settings.flipSteep)
        crop = cutLineBand(bgr, center, -reading, length, thickness, m_settings.endMargin);
    std::optional<LineCrop> line = cutLineReading(bgr, crop, center, length, thickness);
    // On short or turned labels the classifier is often wrong both ways
    // ("PS" read as "Sd"); the recogniser reads both ways and is far surer
    // of the right one.
    if (line && steep && leaderReads) {
        const Crop other =
            cutLineBand(bgr, center, -crop.u * crop.scale, length, thickness, m_settings.endMargin);
        if (std::optional<LineCrop> t = cutLineReading(bgr, other, center, length, thickness))
            line->turned = std::make_shared<const LineCrop>(std::move(*t));
    }
    return line;
}

std::optional<OcrEngine::LineCrop> OcrEngine::cutLineReading(const cv::Mat& bgr, const Crop& crop,
                                                             cv::Point2f center, float length,
                                                             float thickness) {
    const Ink ink = findInk(crop.image);
    if (ink.empty() || ink.box.height < 3)
        return std::nullopt;
    LineCrop line = prepare(crop, ink);
    // The recogniser judges whether the line goes on beyond its box: only
    // it reads both cuts.
    if (m_settings.reachEnds > 0 && m_leader && m_settings.recogniser) {
        const cv::Point2f dir = crop.u * crop.scale; // the way the crop reads
        const Reach r = inkBeyondEnds(bgr, center, dir, length, thickness, m_settings.endMargin,
                                      ink.box, m_settings.reachEnds, m_settings.reachGap);
        if (r.before > 0 || r.after > 0) {
            const Crop longer =
                cutLineBand(bgr, center + dir * ((r.after - r.before) / 2), dir,
                            length + r.before + r.after, thickness, m_settings.endMargin);
            const Ink longerInk = findInk(longer.image);
            if (!longerInk.empty() && longerInk.box.height >= 3)
                line.longer = std::make_shared<const LineCrop>(prepare(longer, longerInk));
        }
    }
    return line;
}

OcrEngine::LaneReading OcrEngine::readOnLane(const LineCrop& line) {
    // Which cuts the recogniser read, and how long each took, for the trace.
    std::string reads;
    auto read = [&](const LineImages& images, const char* what) {
        const auto t0 = std::chrono::steady_clock::now();
        Reading got = m_leader->read(images);
        if (m_diagnostics.trace)
            reads += std::string(reads.empty() ? "" : ", ") + what + " " +
                     std::to_string(int(std::chrono::duration<double, std::milli>(
                                            std::chrono::steady_clock::now() - t0)
                                            .count())) +
                     " ms";
        return got;
    };
    // A tall box is read as a column as well. Where its strip reads as
    // kana and kanji, every character sure, the line across it is noise
    // that cannot read surer: it is not read further, nor turned over.
    std::optional<Reading> box, column;
    if (line.column) {
        box = read(line.images, "box");
        if (!readsSurely(*box, m_settings.columnSkipSure)) {
            column = read(line.column->images, "column");
            if (allKanaKanji(column->text) && utf16Length(column->text) >= 2 &&
                column->characters.minProbability() >= m_settings.columnFirstSure) {
                LaneReading r{std::move(*box)};
                r.column = std::move(column);
                r.lineSkipped = true;
                if (m_diagnostics.trace)
                    std::fprintf(stderr, "    recogniser '%s' (a column): %s\n",
                                 r.column->text.c_str(), reads.c_str());
                return r;
            }
        }
    }
    LaneReading r = readWays(line, read, false, box ? &*box : nullptr);
    r.column = std::move(column);
    if (m_diagnostics.trace)
        std::fprintf(stderr, "    recogniser '%s': %s\n", r.reading.text.c_str(), reads.c_str());
    return r;
}

template <typename Read>
OcrEngine::LaneReading OcrEngine::readWays(const LineCrop& line, Read& read, bool turnedOver,
                                           Reading* first) {
    LaneReading r{first ? std::move(*first) : read(line.images, turnedOver ? "turned" : "box")};
    if (line.longer) {
        Reading more = read(line.longer->images, turnedOver ? "turned longer" : "longer");
        if (longerReadsMore(r.reading.characters, more.characters, m_settings.reachSure,
                            !m_settings.longerNotMarks))
            r = {std::move(more), true};
    }
    // Read the other way round, a label a drawing has and read this surely
    // could only lose to a reading as drawn and surer still.
    const bool sure = isDrawingText(r.reading.text) &&
                      r.reading.characters.minProbability() >= m_settings.turnedSkipSure;
    if (line.turned && !sure) {
        LaneReading other = readWays(*line.turned, read, true);
        // A label read the wrong way round is seldom one a drawing has
        // ("Sd" for PS); where both or neither are, the surer reading wins.
        const bool byVocabulary = m_settings.turnByVocabulary;
        const bool drawn = byVocabulary && isDrawingText(r.reading.text);
        const bool otherDrawn = byVocabulary && isDrawingText(other.reading.text);
        const bool turnOver = drawn != otherDrawn ? otherDrawn
                                                  : other.reading.characters.meanProbability() >
                                                        r.reading.characters.meanProbability() +
                                                            m_settings.turnOverMargin;
        if (turnOver) {
            other.turned = true;
            r = std::move(other);
        }
    }
    if (line.withOutline) {
        Reading ringed = read(line.withOutline->images, "with outline");
        if (isCircledNumberOf(ringed.characters.text(), r.reading.characters.text()))
            r = {std::move(ringed), false, false, true};
    }
    return r;
}

OcrEngine::LineCrop OcrEngine::prepare(const Crop& crop, const Ink& ink) const {
    LineCrop line;
    line.crop = crop;
    line.inkBox = ink.box;
    line.images.forTesseract =
        forTesseract(ink, m_settings.lineHeight, m_settings.padding, crop.scale, m_settings.smooth);
    line.images.forRecogniser = forRecogniser(ink, m_settings.recMargin);
    return line;
}

std::vector<Reading> OcrEngine::readAll(const LineImages& line, bool column,
                                        const std::shared_future<LaneReading>* lane,
                                        const Reading* ahead) {
    std::vector<Reading> readings;
    const auto t0 = std::chrono::steady_clock::now();
    for (const std::unique_ptr<LineReader>& reader : m_readers) {
        if (reader.get() == m_leader) {
            const auto t1 = std::chrono::steady_clock::now();
            m_times.tesseract += t1 - t0;
            if (lane && lane->valid())
                readings.push_back(lane->get().reading);
            else if (ahead)
                readings.push_back(*ahead);
            else if (!lane && m_settings.recogniser) { // a column, read here
                readings.push_back(reader->read(line));
                if (m_diagnostics.trace)
                    std::fprintf(stderr, "    recogniser (column) '%s': %.0f ms\n",
                                 readings.back().text.c_str(),
                                 std::chrono::duration<double, std::milli>(
                                     std::chrono::steady_clock::now() - t1)
                                     .count());
            }
            m_times.waiting += std::chrono::steady_clock::now() - t1;
        } else if (reader->reads(readings, column)) {
            const auto t1 = std::chrono::steady_clock::now();
            readings.push_back(reader->read(line));
            if (m_diagnostics.trace)
                std::fprintf(
                    stderr, "    model %zu%s '%s' %.0f: %.0f ms\n",
                    size_t(&reader - m_readers.data()), column ? " (column)" : "",
                    readings.back().text.c_str(), readings.back().confidence,
                    std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1)
                        .count());
        }
    }
    return readings;
}

bool OcrEngine::readLine(const LineCrop& boxed, TextLine& out) {
    // The others read the cut the leading reader chose.
    const LaneReading* lane = boxed.lane.valid() ? &boxed.lane.get() : nullptr;
    const LineCrop& way = lane && lane->withOutline && boxed.withOutline ? *boxed.withOutline
                          : lane && lane->turned && boxed.turned         ? *boxed.turned
                                                                         : boxed;
    const LineCrop& line = lane && lane->longer && way.longer ? *way.longer : way;
    const std::vector<Reading> readings = readAll(line.images, false, &boxed.lane);
    ChosenReading chosen = chooseReading(readings, m_settings);
    if (m_settings.dumpReadings && lane) {
        const Reading* tesseract = surestModel(readings);
        chosen.text = dumpedReadings(tesseract ? *tesseract : Reading{}, lane->reading.characters);
        chosen.evidence.corrected = false;
        chosen.evidence.readersAgree = sameReading(chosen.text, lane->reading.characters.text());
    }
    out.text = chosen.text;
    out.confidence = chosen.confidence;
    out.evidence = chosen.evidence;
    out.others = chosen.others;
    out.vertical = false;
    const cv::Rect& box = line.inkBox;
    float x0 = box.x, x1 = box.x + box.width;
    const float y0 = box.y, y1 = box.y + box.height;
    // A short, tall box of two or more characters would read as a vertical
    // column: widen it around its middle.
    if (utf16Length(out.text) >= 2 && (y1 - y0) >= 1.4f * (x1 - x0)) {
        const float half = (y1 - y0) / 1.35f / 2, mid = (x0 + x1) / 2;
        x0 = mid - half;
        x1 = mid + half;
    }
    const Crop& crop = line.crop;
    out.corners = {crop.toImage(x0, y0), crop.toImage(x1, y0), crop.toImage(x1, y1),
                   crop.toImage(x0, y1)};
    return true;
}

std::optional<OcrEngine::ColumnCut> OcrEngine::cutColumn(const cv::Mat& bgr,
                                                         const cv::Rect2f& box) const {
    ColumnCut cut;
    cut.crop = cutColumnBox(bgr, box);
    const Ink ink = findInk(cut.crop.image, true, true);
    if (ink.empty() || ink.box.width < 3)
        return std::nullopt;
    cut.inkBox = ink.box;
    const Ink stripInk = columnStrip(ink, cut.cells);
    // Unblurred: the blur against jagged edges cost columns more than it
    // gained them.
    cut.images.forTesseract = forTesseract(stripInk, m_settings.lineHeight, m_settings.padding);
    if (m_leader && m_settings.recogniser) {
        int cells = 0;
        cut.images.forRecogniser =
            forRecogniser(columnStrip(ink, cells, true), m_settings.recMargin);
    }
    return cut;
}

bool OcrEngine::readAsColumn(const cv::Mat& bgr, const cv::Rect2f& box, TextLine& out,
                             int& cellCount, CtcReading* recognised) {
    const std::optional<ColumnCut> cut = cutColumn(bgr, box);
    if (!cut)
        return false;
    cellCount = cut->cells;
    readColumn(*cut, out, recognised, nullptr);
    return true;
}

void OcrEngine::readColumn(const ColumnCut& cut, TextLine& out, CtcReading* recognised,
                           const Reading* ahead) {
    const std::vector<Reading> readings = readAll(cut.images, true, nullptr, ahead);
    const ChosenReading chosen = chooseReading(readings, m_settings, true);
    out.text = chosen.text;
    out.confidence = chosen.confidence;
    out.others = chosen.others;
    out.vertical = true;
    out.evidence = chosen.evidence;
    out.evidence.column = true;
    if (recognised && out.evidence.recogniserRead) {
        for (const Reading& r : readings) {
            if (r.role == ReaderRole::Leads)
                *recognised = r.characters;
        }
    }
    const cv::Rect& ink = cut.inkBox;
    const float x0 = ink.x, x1 = ink.x + ink.width;
    float y0 = ink.y, y1 = ink.y + ink.height;
    if (utf16Length(out.text) >= 2 && (y1 - y0) < 1.4f * (x1 - x0)) {
        const float half = 1.45f * (x1 - x0) / 2, mid = (y0 + y1) / 2;
        y0 = mid - half;
        y1 = mid + half;
    }
    const Crop& crop = cut.crop;
    out.corners = {crop.toImage(x0, y0), crop.toImage(x1, y0), crop.toImage(x1, y1),
                   crop.toImage(x0, y1)};
}

bool OcrEngine::readCandidate(const cv::Mat& bgr, const Candidate& c,
                              const std::optional<LineCrop>& crop, TextLine& out,
                              cv::Rect2f& grownTo) {
    grownTo = {};
    const bool mayBeColumn = mayBeAColumn(c);
    const LaneReading* lane = crop && crop->lane.valid() ? &crop->lane.get() : nullptr;
    TextLine line;
    const bool haveLine = crop && !(lane && lane->lineSkipped) && readLine(*crop, line);
    // A lone character may be the end of a column the detector did not see
    // whole (庫 of 車庫 crossed by a wall, し of 物干し).
    const bool columnEnd = !mayBeColumn && haveLine && c.length < 1.5f * c.thickness &&
                           utf16Length(line.text) == 1 && allKanaKanji(line.text);
    // A column could only win by the recogniser reading it surer than a
    // line it reads as a drawing's text, every character sure: such a line
    // is text running up or down the screen, and its strip reads as noise.
    const bool lineSure =
        haveLine && line.evidence.recogniserRead &&
        readsSurely(line.text, line.evidence.recogniserMin, m_settings.columnSkipSure);
    if ((!mayBeColumn && !columnEnd) || lineSure) {
        out = line;
        return haveLine;
    }
    TextLine column;
    int cells = 0;
    CtcReading columnRead;
    bool haveColumn = false;
    if (crop && crop->column) {
        cells = crop->column->cells;
        readColumn(*crop->column, column, &columnRead,
                   lane && lane->column ? &*lane->column : nullptr);
        haveColumn = true;
    } else {
        haveColumn = readAsColumn(bgr, c.box, column, cells, &columnRead);
    }
    // A column goes on where its ink does, if the recogniser reads more
    // there, and surely. The longer reading must hold this one's characters
    // and be kana and kanji alone: a column read with anything else in it
    // cannot grow, and is not cut again.
    const bool mayGrow =
        std::all_of(columnRead.characters.begin(), columnRead.characters.end(),
                    [](const CtcCharacter& ch) { return ch.utf8 == " " || allKanaKanji(ch.utf8); });
    if (haveColumn && m_settings.columnReach > 0 && column.evidence.recogniserRead && mayGrow) {
        const Reach r = columnBeyondEnds(bgr, c.box, m_settings.columnReach, m_settings.columnGap);
        if (r.before > 0 || r.after > 0) {
            const cv::Rect2f grown(c.box.x, c.box.y - r.before, c.box.width,
                                   c.box.height + r.before + r.after);
            TextLine longer;
            int longerCells = 0;
            CtcReading longerRead;
            // Only kana and kanji make a column; a value above or below
            // it ("00" of a level beside) is another label.
            if (readAsColumn(bgr, grown, longer, longerCells, &longerRead) &&
                allKanaKanji(longer.text) &&
                longerReadsMore(columnRead, longerRead, m_settings.reachSure,
                                !m_settings.longerNotMarks)) {
                if (m_diagnostics.trace)
                    std::fprintf(stderr, "    column '%s' goes on: '%s'\n", column.text.c_str(),
                                 longer.text.c_str());
                column = longer;
                cells = longerCells;
                grownTo = grown;
            }
        }
    }
    if (columnEnd && grownTo.empty()) {
        out = line;
        return haveLine;
    }
    if (haveColumn && m_settings.columnEndMarks && !allKanaKanji(column.text)) {
        const std::string bare = columnWithoutEndMarks(column.text);
        if (allKanaKanji(bare))
            column.text = bare;
    }
    if (m_diagnostics.trace)
        std::fprintf(stderr, "    line '%s' %.0f / column '%s' %.0f (%d cells)\n",
                     line.text.c_str(), line.confidence, column.text.c_str(), column.confidence,
                     cells);
    // The surer reading wins: the recogniser's where it read both ways.
    auto surer = [&](const TextLine& a, const TextLine& b) {
        if (a.evidence.recogniserRead && b.evidence.recogniserRead)
            return a.evidence.recogniserMean > b.evidence.recogniserMean;
        return a.confidence > b.confidence;
    };
    if (haveColumn && (!m_settings.columnKana || allKanaKanji(column.text)) &&
        utf16Length(column.text) >= 2 && (!haveLine || surer(column, line))) {
        out = column;
        return true;
    }
    // One character standing upright in a tall box ("7", "E", a grid mark):
    // turned on its side it reads as nothing or as a wrong kana.
    if (haveColumn && cells == 1 && utf16Length(column.text) == 1 &&
        hasWordCharacter(column.text) && column.confidence >= m_settings.uprightConfidence &&
        (!haveLine || column.confidence > line.confidence)) {
        out = column;
        out.vertical = false;
        return true;
    }
    grownTo = {};
    out = line;
    return haveLine;
}

std::vector<TextLine> OcrEngine::recognise(const cv::Mat& bgr) {
    const bool trace = m_diagnostics.trace;
    m_times.start = StageTimes::Clock::now();
    const std::vector<Candidate> found = m_finder.find(bgr);
    m_times.detected = StageTimes::Clock::now();
    if (m_readersLoaded.valid()) {
        m_readersLoaded.get(); // rethrows a model that failed to load
        if (m_leader)
            m_lanes = m_leader->readAtOnce(recogniserLanes(usableCores()));
    }
    m_times.readersLoaded = StageTimes::Clock::now();
    // Every line is cut out first, so that the recogniser reads them on
    // lanes of their own while Tesseract reads them on this thread: neither
    // waits for the other line by line.
    std::vector<std::optional<LineCrop>> crops(found.size());
    // Labels in outlines are cut without the outline, which reads as
    // brackets around them.
    const cv::Mat& withoutOutlines = m_finder.withoutOutlines();
    const cv::Mat& withoutHatch = m_finder.withoutHatch();
    auto source = [&](const Candidate& c) -> const cv::Mat& {
        if (c.outlined && !withoutOutlines.empty())
            return withoutOutlines;
        return c.hatched && !withoutHatch.empty() ? withoutHatch : bgr;
    };
    if (!m_settings.detectOnly) {
        for (size_t i = 0; i < found.size(); ++i) {
            const Candidate& c = found[i];
            crops[i] = cutLine(source(c), c.center, c.axis, c.length, c.thickness);
            // (Every reading of the line is reported where they are dumped.)
            if (crops[i] && mayBeAColumn(c) && m_leader && m_settings.recogniser &&
                !m_settings.dumpReadings) {
                if (std::optional<ColumnCut> column = cutColumn(source(c), c.box))
                    crops[i]->column = std::make_shared<const ColumnCut>(std::move(*column));
            }
            // A ring of its own, not a grid axis's, may be a circled number.
            if (crops[i] && c.outlined && &source(c) != &bgr && !c.outlineEndsLine && m_leader &&
                m_settings.recogniser) {
                if (std::optional<LineCrop> w =
                        cutLine(bgr, c.center, c.axis, c.length, c.thickness))
                    crops[i]->withOutline = std::make_shared<const LineCrop>(std::move(*w));
            }
        }
    }
    std::vector<std::promise<LaneReading>> secondReadings(crops.size());
    std::atomic<size_t> nextLine{0};
    std::mutex timesLock;
    // Several lines at once, each network on fewer threads: on a line's
    // small input OpenCV's threads wait on one another more than they
    // work. Back to all of them for the next capture's detector.
    const ThreadsForReading threads(m_leader ? m_lanes : 0);
    std::vector<std::future<void>> recogniserLanes;
    if (m_leader) {
        for (size_t i = 0; i < crops.size(); ++i) {
            if (crops[i])
                crops[i]->lane = secondReadings[i].get_future().share();
        }
        for (size_t lane = 0; lane < m_lanes; ++lane) {
            recogniserLanes.push_back(std::async(std::launch::async, [&, this] {
                StageTimes::Clock::duration spent{};
                for (size_t i; (i = nextLine++) < crops.size();) {
                    if (!crops[i])
                        continue;
                    try {
                        const auto t0 = std::chrono::steady_clock::now();
                        secondReadings[i].set_value(readOnLane(*crops[i]));
                        spent += std::chrono::steady_clock::now() - t0;
                    } catch (...) {
                        secondReadings[i].set_exception(std::current_exception());
                    }
                }
                const std::lock_guard<std::mutex> lock(timesLock);
                m_times.recogniser += spent;
            }));
        }
    }
    std::vector<TextLine> lines;
    std::vector<std::pair<size_t, cv::Rect2f>> grownColumns; // line, box
    for (size_t i = 0; i < found.size(); ++i) {
        const Candidate& c = found[i];
        TextLine line;
        if (m_settings.detectOnly) {
            const cv::Point2f u = c.axis * (c.length / 2);
            const cv::Point2f v = cv::Point2f(-c.axis.y, c.axis.x) * (c.thickness / 2);
            line.text = "?";
            line.corners = {c.center - u - v, c.center + u - v, c.center + u + v, c.center - u + v};
            lines.push_back(line);
            continue;
        }
        cv::Rect2f grownTo;
        if (!readCandidate(source(c), c, crops[i], line, grownTo))
            continue;
        if (c.outlined)
            line.text = withoutEndBrackets(line.text);
        if (trace)
            std::fprintf(stderr, "  %s%s%s%s conf %.0f (recogniser %.2f) at %.0f,%.0f\n",
                         c.loose ? "[loose] " : "", c.outlined ? "[outlined] " : "",
                         line.vertical ? "[v] " : "", line.text.c_str(), line.confidence,
                         line.evidence.recogniserRead ? line.evidence.recogniserMin : 0.0f,
                         c.center.x, c.center.y);
        if (line.text.empty() || !hasWordCharacter(line.text))
            continue;
        // The detector did not see this ink as text: only a sure reading
        // makes it a label.
        if (c.loose) {
            const bool sure = line.confidence >= m_settings.looseConfidence ||
                              (line.evidence.recogniserRead &&
                               line.evidence.recogniserMin >= m_settings.looseRecogniserSure);
            // In hatching, the ends of its lines cut at a label read as
            // lone characters.
            const bool plausible = c.outlined  ? plausibleOutlined(line.text)
                                   : c.hatched ? utf16Length(line.text) >= 2
                                               : !m_settings.looseLone || plausibleLoose(line.text);
            if (!sure || !plausible)
                continue;
        }
        line.evidence.loose = c.loose;
        line.certainty = lineCertainty(line.text, line.evidence);
        if (!grownTo.empty())
            grownColumns.emplace_back(lines.size(), grownTo);
        lines.push_back(line);
    }
    // What a column took in when it grew was found as lines of its own.
    if (!grownColumns.empty()) {
        std::vector<TextLine> kept;
        for (size_t i = 0; i < lines.size(); ++i) {
            cv::Point2f mid(0, 0);
            for (const cv::Point2f& p : lines[i].corners)
                mid += p * 0.25f;
            const bool takenIn =
                std::any_of(grownColumns.begin(), grownColumns.end(),
                            [&](const auto& g) { return g.first != i && g.second.contains(mid); });
            if (!takenIn)
                kept.push_back(std::move(lines[i]));
        }
        lines = std::move(kept);
    }
    if (m_settings.repeatedLines)
        lines = withoutRepeatedLines(std::move(lines));
    if (!m_diagnostics.boxesImage.empty())
        drawBoxes(m_diagnostics, bgr, found, lines);
    if (trace)
        traceStageTimes(m_times, found.size(), lines.size());
    // Top to bottom, then left to right, by the upper left of each box.
    std::sort(lines.begin(), lines.end(), [](const TextLine& a, const TextLine& b) {
        auto top = [](const TextLine& l) {
            float y = l.corners[0].y, x = l.corners[0].x;
            for (const auto& p : l.corners) {
                y = std::min(y, p.y);
                x = std::min(x, p.x);
            }
            return std::make_pair(y, x);
        };
        return top(a) < top(b);
    });
    if (!m_diagnostics.evidenceTable.empty())
        writeEvidence(m_diagnostics.evidenceTable, lines);
    return lines;
}

} // namespace letravo::ocrtool

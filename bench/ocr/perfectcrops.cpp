// Reads the benchmark's labels from crops cut at their true boxes, so that
// the readers are measured without the text finder's misses, merges and
// loose boxes: each label's crop is cut from the capture as letravo-ocr cuts
// a line it found (a column laid out as a strip as the tool lays one), and
// read by the drawing recogniser alone and, with --tesseract, by Tesseract's
// jpn model alone. Prints the exact readings overall, by category and for
// small and crossed text, some misreadings, and the time per crop; not a test.
//
//   python3 bench/ocr/generate.py --seed 101 --count 20 --out /tmp/s101
//   build/bin/letravo-ocr-perfect /tmp/s101 --tesseract [--out readings.json]
//
// The ground truth's corners hug the ink, while the detector's boxes reach
// beyond it: --grow (1.3) widens the crop across the text by that factor so
// that the readers see the room they see in the tool.

#include "enginesettings.h"
#include "imagefile.h"
#include "linecrop.h"
#include "ocrformat/ocrfiles.h"
#include "planegeometry.h"
#include "readingfusion.h"
#include "tesseractreader.h"
#include "textrecogniser.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace letravo::ocrtool;
using Clock = std::chrono::steady_clock;

namespace {

// One entry of an image's ground truth. `image` is the name without extension and `index` the
// place in that image's "labels" array, counted from 0; together they name the label in saved
// crops and in the JSON output. `text` is kept as the truth file gives it and is normalised only
// when compared.
struct Label {
    QString image;
    int index = 0;
    std::string text;
    QString category, line;
    int size = 0;
    bool vocabulary = false;
    // The order matters: the first two corners run along one long side in the reading direction,
    // the last two come back along the other, so 1 to 4 and 2 to 3 are the short sides. The
    // coordinates are pixel centres. A corner that the truth file lacks stays at (0, 0).
    std::array<cv::Point2f, 4> corners;
};

// One label as both readers see it.
struct CutLabel {
    // For a level or turned line both come from the same ink; for a column they are made from two
    // differently laid strips, so neither can stand in for the other.
    cv::Mat forRecogniser, forTesseract;
    cv::Mat cut; // as rectified, before the ink is found in it
};

// Kept parallel to the labels: results[i] belongs to labels[i] throughout. An exact flag can be
// true only when `cut` is.
struct Result {
    std::string recogniser, tesseract;
    // Stays false when no usable ink was found. Neither reader is called then, and this flag is
    // what tells such a label from one that was read as nothing.
    bool cut = false;
    bool recogniserExact = false, tesseractExact = false;
};

// Milliseconds per crop of each step.
struct Times {
    // The lists can differ in length: `cut` gets an entry for each label, even one without ink,
    // the readers only for crops they were given. The means are therefore not taken over the same
    // number of labels.
    std::vector<double> cut, recogniser, tesseract;
};

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The median says what a crop costs on a machine that is doing other things
// too; the mean, what a whole capture's lines cost together.
void printTime(const char* step, std::vector<double> ms) {
    // Without --tesseract its list is empty and the row is left out; the return also keeps the
    // division and the index below away from an empty list.
    if (ms.empty())
        return;
    double sum = 0;
    for (double v : ms)
        sum += v;
    // Only the middle element is put in its place, which is cheaper than a full sort but shuffles
    // the rest, hence the copy taken as the parameter. With an even number of values this is the
    // upper of the two middle ones: of 4 values, the third smallest.
    std::nth_element(ms.begin(), ms.begin() + long(ms.size() / 2), ms.end());
    std::printf("| %-10s | %9.2f | %8.2f |\n", step, ms[ms.size() / 2], sum / double(ms.size()));
}

// Returns the exit status, so that main can report and leave in one statement.
int fail(const QString& message) {
    std::fprintf(stderr, "letravo-ocr-perfect: %s\n", qUtf8Printable(message));
    return 1;
}

// As bench/ocr/score.py compares texts.
QString normalised(const std::string& utf8) {
    // Compatibility normalisation folds full-width and half-width forms together, so a reading
    // that differs from the truth only in character width or in spaces still counts as exact:
    // full-width "Ａ １" and plain "A1" both become "A1".
    QString s = QString::fromStdString(utf8).normalized(QString::NormalizationForm_KC);
    s.removeIf([](QChar c) { return c.isSpace(); });
    return s;
}

// Failure is reported through `error` alone, which is left untouched on success. Callers must pass
// it in empty and test it, not the document.
QJsonDocument readJson(const QString& path, QString& error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = "cannot read " + path;
        return {};
    }
    QJsonParseError parseError;
    QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &parseError);
    // Only a text that does not parse is an error. A file whose top level is an array passes, and
    // object() then gives the caller an empty object, that is, no images or no labels.
    if (doc.isNull())
        error = path + ": " + parseError.errorString();
    return doc;
}

std::vector<Label> labelsOf(const QString& image, const QJsonObject& truth) {
    std::vector<Label> labels;
    const QJsonArray list = truth.value("labels").toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        // Keys that are missing or of another type do not fail: they give an empty string, 0 or
        // false, and the label is still counted.
        const QJsonObject o = list[i].toObject();
        Label l;
        l.image = image;
        l.index = int(i);
        l.text = o.value("text").toString().toStdString();
        l.category = o.value("category").toString();
        l.line = o.value("line").toString();
        l.size = o.value("size").toInt();
        l.vocabulary = o.value("vocabulary").toBool();
        const QJsonArray corners = o.value("corners").toArray();
        // The generator's corners are pixel edges (a box of ink pixels 0..9
        // ends at 10); the crops are placed by pixel centres.
        for (int k = 0; k < 4 && k < corners.size(); ++k) {
            const QJsonArray p = corners[k].toArray();
            // For ink pixels 0 to 9 the edges 0 and 10 become -0.5 and 9.5: the width stays 10 and
            // the middle falls on 4.5, halfway between the centres of the first and the last
            // pixel.
            l.corners[size_t(k)] =
                cv::Point2f(float(p[0].toDouble()) - 0.5f, float(p[1].toDouble()) - 0.5f);
        }
        labels.push_back(l);
    }
    return labels;
}

// OcrEngine::cutLine at the label's true line, the reading direction taken
// from the truth rather than from the direction classifier.
std::optional<CutLabel> cutLine(const cv::Mat& bgr, const Label& l, float grow,
                                const EngineSettings& s) {
    const auto& [p1, p2, p3, p4] = l.corners;
    const cv::Point2f center = (p1 + p2 + p3 + p4) * 0.25f;
    // Adding both long sides evens out a small difference between their directions. The sum is
    // about twice as long as the label, so it serves as a direction and the length is worked out
    // separately below.
    const cv::Point2f reading = (p2 - p1) + (p3 - p4);
    const float length = (norm(p2 - p1) + norm(p3 - p4)) / 2;
    // `grow` acts only across the text: ink 20 pixels thick gives a band of 26 at the default 1.3,
    // while the length stays that of the truth.
    const float thickness = grow * (norm(p4 - p1) + norm(p3 - p2)) / 2;
    const Crop crop = cutLineBand(bgr, center, reading, length, thickness, s.endMargin);
    const Ink ink = findInk(crop.image);
    // Ink less than 3 pixels high is treated like no ink at all. The label then stays in every
    // count and is scored as misread by both readers.
    if (ink.empty() || ink.box.height < 3)
        return std::nullopt;
    return CutLabel{forRecogniser(ink, s.recMargin),
                    forTesseract(ink, s.lineHeight, s.padding, crop.scale, s.smooth), crop.image};
}

// OcrEngine::readAsColumn at the label's upright box; the strip goes to the
// recogniser too, on the strip with its cells centred as the tool gives it.
std::optional<CutLabel> cutColumn(const cv::Mat& bgr, const Label& l, float grow,
                                  const EngineSettings& s) {
    // Takes the upright bounding box of the corners, so their order does not matter here as it
    // does in cutLine.
    float x0 = l.corners[0].x, x1 = x0, y0 = l.corners[0].y, y1 = y0;
    for (const cv::Point2f& p : l.corners) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    // In a column the direction across the text is the horizontal one, so only the width grows,
    // evenly to both sides. With x from 100 to 120 and a factor of 1.3 the width is 26 and the box
    // runs from 97 to 123; top and bottom stay as they are.
    const float width = grow * (x1 - x0);
    const cv::Rect2f box((x0 + x1 - width) / 2, y0, width, y1 - y0);
    const Crop crop = cutColumnBox(bgr, box);
    const Ink ink = findInk(crop.image, true, true);
    // The counterpart of the height test in cutLine: for a column the thin side is the width.
    if (ink.empty() || ink.box.width < 3)
        return std::nullopt;
    int cells = 0;
    const Ink strip = columnStrip(ink, cells);
    const Ink centred = columnStrip(ink, cells, true);
    // The third image is the upright box before it is laid out as a strip, so a saved "-cut"
    // picture shows the column as it stands in the capture.
    return CutLabel{forRecogniser(centred, s.recMargin),
                    forTesseract(strip, s.lineHeight, s.padding), crop.image};
}

// A row of the table. Groups may overlap, as a label can be both of category "jpn" and small, so
// the rows do not add up to "all".
struct Group {
    const char* name;
    std::function<bool(const Label&)> holds;
};

void printTable(const std::vector<Label>& labels, const std::vector<Result>& results,
                bool tesseract) {
    const std::vector<Group> groups = {
        {"all", [](const Label&) { return true; }},
        {"jpn", [](const Label& l) { return l.category == "jpn"; }},
        {"alnum", [](const Label& l) { return l.category == "alnum"; }},
        {"rot", [](const Label& l) { return l.category == "rot"; }},
        {"angle", [](const Label& l) { return l.category == "angle"; }},
        {"vert", [](const Label& l) { return l.category == "vert"; }},
        {"small (< 16 px)", [](const Label& l) { return l.size < 16; }},
        {"crossed", [](const Label& l) { return l.line == "along" || l.line == "across"; }},
        {"line under", [](const Label& l) { return l.line == "under"; }},
        {"vocabulary", [](const Label& l) { return l.vocabulary; }},
    };
    std::printf("| labels          |    n | recogniser exact |%s\n",
                tesseract ? " Tesseract exact |" : "");
    std::printf("|-----------------|-----:|-----------------:|%s\n",
                tesseract ? "----------------:|" : "");
    auto share = [](int k, int n) { return n ? 100.0 * k / n : 0.0; };
    for (const Group& g : groups) {
        int n = 0, rec = 0, tess = 0;
        for (size_t i = 0; i < labels.size(); ++i) {
            if (!g.holds(labels[i]))
                continue;
            ++n;
            // The flags add up as 0 or 1. Labels without a crop are in `n` but never exact, so
            // they lower the share: 30 exact of 40 labels prints 75.0% even if some of the other
            // 10 were never read.
            rec += results[i].recogniserExact;
            tess += results[i].tesseractExact;
        }
        // A group that the folder has no labels for gets no row, rather than one of 0%.
        if (n == 0)
            continue;
        std::printf("| %-15s | %4d | %5.1f%% (%4d)    |", g.name, n, share(rec, n), rec);
        if (tesseract)
            std::printf(" %5.1f%% (%4d)   |", share(tess, n), tess);
        std::printf("\n");
    }
}

// Misreadings taken in turn from each category, so that one category's
// many do not hide the others'.
void printMisreadings(const char* reader, const std::vector<Label>& labels,
                      const std::vector<Result>& results, bool Result::*exact,
                      std::string Result::*text, int count) {
    // byCategory[k] holds the label indices of the misreadings in categories[k]; categories stand
    // in the order in which their first misreading turns up.
    std::vector<std::vector<size_t>> byCategory;
    std::vector<QString> categories;
    int wrong = 0;
    for (size_t i = 0; i < labels.size(); ++i) {
        // The two member pointers choose the reader, so one function serves both; they must name
        // the flag and the text of the same reader.
        if (results[i].*exact)
            continue;
        ++wrong;
        const auto at = std::find(categories.begin(), categories.end(), labels[i].category);
        if (at == categories.end()) {
            categories.push_back(labels[i].category);
            byCategory.push_back({i});
        } else {
            byCategory[size_t(at - categories.begin())].push_back(i);
        }
    }
    std::printf("\n%s misreadings (%d; truth -> read):\n", reader, wrong);
    int shown = 0;
    // Each round takes at most one misreading from each category. With 5 in one, 1 in another and
    // a count of 4, round 0 shows one of each and rounds 1 and 2 one more each from the first. The
    // test against `wrong` ends the loop when there are fewer misreadings than asked for; without
    // it the rounds would go on past the longest list for ever.
    for (size_t round = 0; shown < count && shown < wrong; ++round) {
        for (const std::vector<size_t>& list : byCategory) {
            if (round >= list.size() || shown >= count)
                continue;
            const size_t i = list[round];
            const Result& r = results[i];
            std::printf("  %-5s %2d px  %s -> %s\n", qUtf8Printable(labels[i].category),
                        labels[i].size, labels[i].text.c_str(),
                        !r.cut              ? "(no ink cut)"
                        : (r.*text).empty() ? "(nothing)"
                                            : (r.*text).c_str());
            ++shown;
        }
    }
}

} // namespace

// The variable is set before the program replaces itself, so the second start finds it and goes on
// instead of looping. A limit the user has set is kept. Should execv fail, it returns and the run
// continues in this process.
int main(int argc, char** argv) {
    // As letravo-ocr: Tesseract's OpenMP threads cost more than they bring on
    // single lines, and the limit is read when the runtime loads.
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        ::execv("/proc/self/exe", argv);
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Reads the labels of a folder made by bench/ocr/generate.py from crops cut at their "
        "true boxes, with the drawing recogniser and optionally Tesseract.");
    parser.addHelpOption();
    parser.addPositionalArgument("folder", "folder with manifest.json and the images");
    // The program's own folder, which Qt can give only once the application object exists.
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath();
    const QCommandLineOption modelsOption(
        "models", "folder with the recogniser and jpn.traineddata (default: the program's own)",
        "dir", self);
    const QCommandLineOption tesseractOption("tesseract", "also read with Tesseract's jpn model");
    const QCommandLineOption growOption(
        "grow", "thickness of the cut box over the ink's (default 1.3)", "factor", "1.3");
    const QCommandLineOption outOption("out", "per-label readings as JSON", "file");
    const QCommandLineOption cropsOption("save-crops",
                                         "save each crop as cut and as the readers see it", "dir");
    const QCommandLineOption tuneOption(
        "tune", "the tool's settings, as in LETRAVO_OCR_TUNE (endMargin, recMargin, ...)",
        "name=value,...");
    const QCommandLineOption examplesOption("examples", "misreadings shown per reader (default 12)",
                                            "n", "12");
    parser.addOptions({modelsOption, tesseractOption, growOption, outOption, cropsOption,
                       tuneOption, examplesOption});
    parser.process(app);
    // showHelp ends the program with status 2, so the code below can count on exactly one folder.
    if (parser.positionalArguments().size() != 1)
        parser.showHelp(2);

    const QDir folder(parser.positionalArguments().first());
    const QDir models(parser.value(modelsOption));
    const bool withTesseract = parser.isSet(tesseractOption);
    bool growOk = false;
    const float grow = parser.value(growOption).toFloat(&growOk);
    // Catches text that is no number as well as zero and negative values. A factor below 1 is
    // accepted and narrows the crop.
    if (!growOk || grow <= 0)
        return fail("--grow wants a positive factor");
    EngineSettings settings;
    settings.override(parser.value(tuneOption).toStdString());
    const QString cropFolder = parser.value(cropsOption);
    // mkpath makes missing parents too and succeeds if the folder is already there. Doing it now
    // lets a bad path fail before the long reading starts.
    if (!cropFolder.isEmpty() && !QDir().mkpath(cropFolder))
        return fail("cannot make " + cropFolder);

    QString error;
    const QJsonDocument manifest = readJson(folder.filePath("manifest.json"), error);
    if (!error.isEmpty())
        return fail(error);
    std::vector<Label> labels;
    std::vector<QString> images;
    // The manifest lists names without extension: ".json" is added here for the truth and ".png"
    // later for the picture.
    for (const QJsonValue& name : manifest.object().value("images").toArray()) {
        const QJsonDocument truth = readJson(folder.filePath(name.toString() + ".json"), error);
        if (!error.isEmpty())
            return fail(error);
        // Images and their labels are appended in the same order, so the labels of one image stand
        // together. The reading loop depends on this.
        images.push_back(name.toString());
        for (Label& l : labelsOf(name.toString(), truth.object()))
            labels.push_back(std::move(l));
    }
    if (labels.empty())
        return fail("no labels in " + folder.path());

    std::vector<Result> results(labels.size());
    Times times;
    const std::string modelDir = models.absolutePath().toStdString() + "/";
    const std::string recogniserFile = modelDir + std::string(letravo::ocr::ocrRecogniserFile);
    const std::string keysFile = modelDir + std::string(letravo::ocr::ocrRecogniserKeysFile);
    // Checked ahead of loading, so that the message names the file that is missing.
    std::vector<std::string> needed = {recogniserFile, keysFile};
    if (withTesseract)
        needed.push_back(modelDir + settings.language + ".traineddata");
    for (const std::string& file : needed) {
        if (!fs::exists(file))
            return fail("missing model file " + QString::fromStdString(file));
    }
    try {
        // Both readers are built once and used for all crops, so loading the models is in none of
        // the printed times.
        TextRecogniser recogniser(recogniserFile, keysFile);
        std::unique_ptr<TesseractReader> tesseract;
        if (withTesseract)
            tesseract =
                std::make_unique<TesseractReader>(modelDir, settings.language, settings.psm);
        // Runs on across the images instead of starting again: with 3 labels in the first image
        // and 2 in the second, the inner loop handles 0 to 2, then 3 and 4. Each picture is thus
        // decoded once, and an image without labels is passed over.
        size_t next = 0;
        for (const QString& image : images) {
            const cv::Mat bgr = readImage(folder.filePath(image + ".png").toStdString());
            if (bgr.empty())
                return fail("cannot read " + folder.filePath(image + ".png"));
            for (; next < labels.size() && labels[next].image == image; ++next) {
                const Label& l = labels[next];
                Result& r = results[next];
                const auto t0 = Clock::now();
                // Only "vert" labels go through the column layout; text that is merely turned is
                // cut as a line, along the direction of its corners.
                const std::optional<CutLabel> cut = l.category == "vert"
                                                        ? cutColumn(bgr, l, grow, settings)
                                                        : cutLine(bgr, l, grow, settings);
                // Recorded before the result is looked at, so searching in vain for ink counts as
                // cutting time too.
                times.cut.push_back(msSince(t0));
                r.cut = cut.has_value();
                if (cut) {
                    const auto t1 = Clock::now();
                    r.recogniser = recogniserText(recogniser.read(cut->forRecogniser));
                    times.recogniser.push_back(msSince(t1));
                    if (tesseract) {
                        const auto t2 = Clock::now();
                        r.tesseract = tesseract->readLine(cut->forTesseract).text;
                        times.tesseract.push_back(msSince(t2));
                    }
                    // Written after both readings, so that encoding and disk do not enter the
                    // times. Label 4 of an image "a" gives a-4-cut.png, a-4-rec.png and, with
                    // Tesseract, a-4-tess.png; a label without ink gives none.
                    if (!cropFolder.isEmpty()) {
                        const QString stem =
                            QDir(cropFolder).filePath(QString("%1-%2").arg(image).arg(l.index));
                        writeImage((stem + "-cut.png").toStdString(), cut->cut);
                        writeImage((stem + "-rec.png").toStdString(), cut->forRecogniser);
                        if (tesseract)
                            writeImage((stem + "-tess.png").toStdString(), cut->forTesseract);
                    }
                }
                const QString truth = normalised(l.text);
                // Without `r.cut` a label whose truth is empty would match the empty text of a
                // crop that was never read.
                r.recogniserExact = r.cut && normalised(r.recogniser) == truth;
                r.tesseractExact = r.cut && withTesseract && normalised(r.tesseract) == truth;
            }
        }
    } catch (const std::exception& e) {
        return fail(e.what());
    }

    const int uncut =
        int(std::count_if(results.begin(), results.end(), [](const Result& r) { return !r.cut; }));
    std::printf("%s: %zu images, %zu labels, box thickness x%.2f around the ink; %d without ink "
                "to cut\n\n",
                qUtf8Printable(folder.path()), images.size(), labels.size(), double(grow), uncut);
    printTable(labels, results, withTesseract);
    std::printf("\n| per crop   | median ms |  mean ms |\n|------------|----------:|---------:|\n");
    printTime("cut", times.cut);
    printTime("recogniser", times.recogniser);
    printTime("Tesseract", times.tesseract);
    // Text that is no number gives 0, and the lists then show only their heading with the count of
    // misreadings.
    const int examples = parser.value(examplesOption).toInt();
    printMisreadings("recogniser", labels, results, &Result::recogniserExact, &Result::recogniser,
                     examples);
    if (withTesseract)
        printMisreadings("Tesseract", labels, results, &Result::tesseractExact, &Result::tesseract,
                         examples);

    if (parser.isSet(outOption)) {
        QJsonArray list;
        for (size_t i = 0; i < labels.size(); ++i) {
            const Label& l = labels[i];
            const Result& r = results[i];
            QJsonObject o{{"image", l.image},
                          {"index", l.index},
                          {"text", QString::fromStdString(l.text)},
                          {"category", l.category},
                          {"size", l.size},
                          {"cut", r.cut},
                          {"recogniser", QString::fromStdString(r.recogniser)},
                          {"recogniserExact", r.recogniserExact}};
            // Left out when empty, so the key is there only for labels whose truth names a line.
            if (!l.line.isEmpty())
                o.insert("line", l.line);
            // Without --tesseract both keys are absent, so that a reader that was not run is not
            // taken for one that read nothing.
            if (withTesseract) {
                o.insert("tesseract", QString::fromStdString(r.tesseract));
                o.insert("tesseractExact", r.tesseractExact);
            }
            list.append(o);
        }
        const QJsonObject root{
            {"folder", folder.absolutePath()}, {"grow", double(grow)}, {"labels", list}};
        QFile out(parser.value(outOption));
        // QFile buffers what it is given, so write can succeed while the data has not reached the
        // file; the flush brings out a failure such as a full disk while it can still change the
        // exit status.
        if (!out.open(QIODevice::WriteOnly) || out.write(QJsonDocument(root).toJson()) < 0 ||
            !out.flush())
            return fail("cannot write " + out.fileName());
    }
    return 0;
}

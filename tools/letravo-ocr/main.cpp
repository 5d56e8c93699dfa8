// letravo-ocr IMAGE...: reads the text lines of a CAD screen capture and
// writes them to result.txt in the current folder, and beside it how sure
// it is of each to result.conf. The caller does not quote the path, so a
// path with blanks arrives as several arguments.

#include "imagefile.h"
#include "ocrengine.h"
#include "ocrformat/ocrfiles.h"
#include "residentreader.h"
#include "resultfile.h"
#include "userwords.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <malloc.h>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace letravo::ocrtool;

namespace {

fs::path programFolder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

// Why result.txt could not be written into the current folder: "" when a
// file can be made there.
std::string folderProblem() {
    char probe[] = ".letravo-ocr-XXXXXX";
    const int fd = ::mkstemp(probe);
    if (fd < 0)
        return std::strerror(errno);
    ::close(fd);
    ::unlink(probe);
    return {};
}

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The switches that make the tool show its work (docs/ocr.md, "Tuning
// hooks"); read here once so that no part of the engine looks at the
// environment itself.
Diagnostics diagnosticsFromEnvironment() {
    Diagnostics d;
    d.trace = std::getenv("LETRAVO_OCR_TRACE") != nullptr;
    d.boxesImage = environment("LETRAVO_OCR_DEBUG_IMAGE");
    d.cropFolder = environment("LETRAVO_OCR_DEBUG_DIR");
    d.probabilityImage = environment("LETRAVO_OCR_DEBUG_PROB");
    d.looseImage = environment("LETRAVO_OCR_DEBUG_LOOSE");
    d.evidenceTable = environment("LETRAVO_OCR_DEBUG_EVIDENCE");
    return d;
}

int fail(const std::string& message, int exitCode = 1) {
    std::fprintf(stderr, "letravo-ocr: %s\n", message.c_str());
    return exitCode;
}

ModelPaths modelPaths(const fs::path& folder) {
    ModelPaths paths;
    paths.detector = (folder / letravo::ocr::ocrDetectorFile).string();
    paths.classifier = (folder / letravo::ocr::ocrClassifierFile).string();
    paths.recogniser = (folder / letravo::ocr::ocrRecogniserFile).string();
    paths.recogniserKeys = (folder / letravo::ocr::ocrRecogniserKeysFile).string();
    paths.tessdata = folder.string() + "/";
    // LETRAVO_OCR_RUNTIME=opencv runs every network on OpenCV, to compare.
    const fs::path runtime = folder / letravo::ocr::ocrRuntimeFolder;
    std::error_code ec;
    if (environment("LETRAVO_OCR_RUNTIME") != "opencv" &&
        fs::is_regular_file(runtime / letravo::ocr::ocrRuntimeLibraryFile, ec)) {
        paths.runtimeLibrary = (runtime / letravo::ocr::ocrRuntimeLibraryFile).string();
        paths.runtimeDetector = (runtime / letravo::ocr::ocrDetectorFile).string();
        paths.runtimeClassifier = (runtime / letravo::ocr::ocrClassifierFile).string();
        paths.runtimeRecogniser = (runtime / letravo::ocr::ocrRecogniserFile).string();
    }
    return paths;
}

// Reads the image and writes result.txt and result.conf into the current
// folder, in this process or in the resident reader alike.
JobOutcome readCapture(OcrEngine& engine, const std::string& imagePath,
                       const std::string& shownPath) {
    try {
        const cv::Mat image = readImage(imagePath);
        if (image.empty())
            return {1, "cannot read the image " + shownPath};
        // Beside result.txt, in the current folder: the folder the program
        // writes the list to, wherever this tool's own file lies. Read for
        // every cut, as the user may have added a word since the last.
        engine.setUserWords(loadUserWords(std::string(letravo::ocr::userWordsFile)));
        const std::vector<TextLine> lines = engine.recognise(image);
        std::string error;
        if (!writeResultFiles(std::string(letravo::ocr::resultFile),
                              std::string(letravo::ocr::confidenceFile),
                              std::string(letravo::ocr::alternativesFile), lines, error))
            return {1, "cannot write result.txt and result.conf: " + error};
        return {};
    } catch (const std::exception& e) {
        return {1, e.what()};
    }
}

// The diagnostics and the tuning settings are this process's own: a run
// that asks for them reads in-process.
bool mayReadResident() {
    if (environment("LETRAVO_OCR_RESIDENT") == "0" || !environment("LETRAVO_OCR_TUNE").empty() ||
        !environment("LETRAVO_OCR_RUNTIME").empty())
        return false;
    const Diagnostics d = diagnosticsFromEnvironment();
    return !d.trace && d.boxesImage.empty() && d.cropFolder.empty() && d.probabilityImage.empty() &&
           d.looseImage.empty() && d.evidenceTable.empty();
}

// How long the resident reader waits for the next cut before it ends.
int residentIdleSeconds() {
    const std::string value = environment("LETRAVO_OCR_RESIDENT_IDLE");
    const int seconds = value.empty() ? 0 : std::atoi(value.c_str());
    return seconds > 0 ? seconds : 600;
}

// How long the resident reader keeps the detector's buffers for a next cut.
int residentQuietSeconds() {
    const std::string value = environment("LETRAVO_OCR_RESIDENT_QUIET");
    const int seconds = value.empty() ? 0 : std::atoi(value.c_str());
    return seconds > 0 ? seconds : 60;
}

// The resident reader: the same engine as a cut's, its models loaded once.
int serve(const fs::path& folder) {
    std::shared_ptr<OcrEngine> engine;
    serveResident(
        residentName(folder), programIdentity(folder),
        [&folder, &engine]() -> CaptureJob {
            engine = std::make_shared<OcrEngine>(modelPaths(folder));
            return [engine, heapsChanged = false](const std::string& imagePath,
                                                  const std::string& shownPath) mutable {
                JobOutcome outcome = readCapture(*engine, imagePath, shownPath);
                // Its models loaded, the reader keeps no heap padded: 64 MB
                // of padding kept each thread's arena at 64 MB between cuts,
                // which malloc_trim does not give back. Blocks of 1 MiB and
                // more are mapped on their own at a fixed threshold (glibc's
                // own rises to 32 MiB once such a block is freed): the
                // detector's buffers go back whole with its network, the
                // lines' smaller ones come from the heaps.
                if (!heapsChanged) {
                    ::mallopt(M_TOP_PAD, 128 * 1024);
                    ::mallopt(M_MMAP_THRESHOLD, 1 << 20);
                    heapsChanged = true;
                }
                // On OpenCV the reader holds its models only between cuts
                // (RSS 125-150 MiB, not 590): the detector's Nets, made
                // again at the next cut's sizes, cost no time that could be
                // measured, and the recogniser's networks would be alive
                // during the next cut's detector run, the peak of its
                // memory. On ONNX Runtime the detector's buffers stay for
                // the next cut until the reader has been quiet a while.
                engine->afterCut();
                ::malloc_trim(0);
                return outcome;
            };
        },
        [&engine] {
            // A minute without a cut: the user is not cutting one after
            // another, and the buffers (180 MiB) would stay for the idle
            // minutes.
            if (engine) {
                engine->releaseBuffers();
                ::malloc_trim(0);
            }
        },
        ResidentTimes{residentIdleSeconds(), residentQuietSeconds()}, folder);
    // Tearing the models down would only cost time.
    std::_Exit(0);
}

} // namespace

int main(int argc, char** argv) {
    // Tesseract's OpenMP threads cost more than they bring on single line
    // crops; the limit is read when the runtime loads, so start again with it.
    // The detector's network touches some 200 MB of fresh buffers on each
    // run: in transparent huge pages, and with the heaps grown 64 MB at a
    // time, that costs a fraction of the page faults and system calls, and
    // the models load faster (glibc reads its tunables only at start as
    // well). The resident reader changes the heaps after its first cut
    // (serve).
    if (!std::getenv("OMP_THREAD_LIMIT")) {
        ::setenv("OMP_THREAD_LIMIT", "1", 1);
        const char* tunables = std::getenv("GLIBC_TUNABLES");
        std::string withHugePages = "glibc.malloc.hugetlb=1:glibc.malloc.top_pad=67108864";
        if (tunables && *tunables)
            withHugePages = std::string(tunables) + ":" + withHugePages;
        ::setenv("GLIBC_TUNABLES", withHugePages.c_str(), 1);
        ::execv("/proc/self/exe", argv);
        // on failure go on with the threads as they are
    }
    if (argc == 2 && std::string_view(argv[1]) == "--resident" &&
        std::getenv("LETRAVO_OCR_SERVE")) {
        const fs::path folder = programFolder();
        if (folder.empty())
            return 1;
        try {
            return serve(folder);
        } catch (const std::exception& e) {
            return fail(e.what());
        }
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: letravo-ocr IMAGE\n"
                             "Reads the text lines of IMAGE and writes result.txt (and each "
                             "line's certainty, result.conf) into the current folder.\n");
        return 2;
    }
    std::string imagePath = argv[1];
    for (int i = 2; i < argc; ++i)
        imagePath += std::string(" ") + argv[i];

    const fs::path folder = programFolder();
    if (folder.empty())
        return fail("cannot find the program folder (/proc/self/exe)");
    for (std::string_view name : letravo::ocr::ocrFiles) {
        if (!fs::exists(folder / name))
            return fail("missing model file " + (folder / name).string());
    }

    std::error_code ec;
    if (!fs::is_regular_file(imagePath, ec))
        return fail("no image file " + imagePath);
    if (const std::string problem = imageProblem(imagePath); !problem.empty())
        return fail("cannot read the image " + imagePath + ": " + problem);
    // Found now, not after the whole run.
    if (const std::string problem = folderProblem(); !problem.empty())
        return fail("cannot write result.txt into the current folder: " + problem);
    if (mayReadResident()) {
        if (const std::optional<JobOutcome> done = readResident(folder, imagePath)) {
            if (done->exitCode != 0)
                return fail(done->message, done->exitCode);
            return 0;
        }
    }
    try {
        EngineSettings settings;
        settings.override(environment("LETRAVO_OCR_TUNE"));
        OcrEngine engine(modelPaths(folder), settings, diagnosticsFromEnvironment());
        const JobOutcome done = readCapture(engine, imagePath, imagePath);
        if (done.exitCode != 0)
            return fail(done.message, done.exitCode);
        // result.txt is in place; tearing down the models and networks
        // would only keep the caller waiting.
        std::fflush(nullptr);
        std::_Exit(0);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
    return 0;
}

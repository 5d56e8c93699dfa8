/*
 * Runs the cut as one sequence: connect, capture with the window hidden, release the CAD, run the
 * OCR tool, hand back its lines. Every step outside the CAD and the tool goes through the CutDesk
 * callbacks. Each early return leaves before the earlier result is dropped.
 */
#include "app/cutcommand.h"

#include "cad/captureimage.h"
#include "cad/regioncapture.h"
#include "ocr/earlierresult.h"

#include <QFile>

namespace {

// Calls `undo` on every way out of its scope.
template <typename F> struct ScopeExit {
    F undo;
    // Also runs when an exception passes through, so a CAD error during the capture cannot leave
    // the window hidden.
    ~ScopeExit() { undo(); }
};
template <typename F> ScopeExit(F) -> ScopeExit<F>;

} // namespace

std::optional<CutResult> runCut(const QString& programFolder, WindowSystem* windows,
                                ProcessRunner* processes, const QString& targetProgId,
                                bool hasEarlierResult, const CutDesk& desk) {
    std::unique_ptr<CadApplication> cad;
    if (!desk.connect(cad) || !windows) {
        desk.failIfCadDoesNotAnswer();
        return std::nullopt;
    }
    const QString sourcePath = ocrFilePath(programFolder, letravo::ocr::sourceImageFile);
    std::optional<EarlierResultFiles> earlierFiles;
    if (hasEarlierResult)
        earlierFiles.emplace(programFolder);
    else
        QFile::remove(sourcePath);
    std::optional<CaptureTransform> transform;
    {
        desk.hideForCapture();
        ScopeExit restore{[&] { desk.showAfterCapture(); }};
        const RegionCapture capture = captureRegion(*cad, *windows, targetProgId);
        if (!capture.refusal.isEmpty())
            desk.memo(capture.refusal);
        transform = capture.transform;
        // Without an image nothing is shown or saved, but the cut goes on to the OCR step.
        if (!capture.image.isNull()) {
            desk.showCapture(capture.image);
            // An image that cannot be saved is not there for the OCR run,
            // which says so.
            saveCapture(capture.image, sourcePath);
        }
    }
    // Lets go of the CAD before the OCR run, which does not need it.
    cad.reset();
    desk.failIfCadDoesNotAnswer();
    if (desk.closing() || !processes)
        return std::nullopt;

    std::optional<QStringList> lines = runOcr(*processes, programFolder, desk.memo);
    if (!lines || desk.closing())
        return std::nullopt;
    // Reached with lines in hand and the window still open; from here the new result replaces the
    // earlier one.
    if (earlierFiles)
        earlierFiles->drop();
    return CutResult{std::move(*lines), transform};
}

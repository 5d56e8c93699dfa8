#pragma once

#include "cad/cadconnection.h"
#include "cad/capturetransform.h"
#include "ocr/ocrrun.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

class ProcessRunner;
class WindowSystem;

// Whether a command that keeps the window usable runs (the cut, the OCR
// tool's run included, an erased-text image, the insertion), and whether the
// user closed the window meanwhile: the window closes once it ends.
class CommandGate {
public:
    // False, changing nothing, while another command runs.
    bool begin() {
        if (m_running)
            return false;
        m_running = true;
        return true;
    }
    // True when the window is to close now that the command is over.
    bool end() {
        m_running = false;
        return m_closeAsked;
    }
    bool isRunning() const { return m_running; }
    void askToClose() { m_closeAsked = true; }
    bool closeAsked() const { return m_closeAsked; }

private:
    bool m_running = false;
    bool m_closeAsked = false;
};

// What runCut asks of the window.
struct CutDesk {
    MemoWriter memo;
    // Connects to the CAD and brings it forward; false when there is none.
    std::function<bool(std::unique_ptr<CadApplication>&)> connect;
    // The window leaves the screen for the capture and comes back after it.
    std::function<void()> hideForCapture;
    std::function<void()> showAfterCapture;
    std::function<void(const QImage&)> showCapture; // the preview
    // Throws when a call of this command had no answer (cadwait).
    std::function<void()> failIfCadDoesNotAnswer;
    // True once the user closed the window: the cut stops where it is.
    std::function<bool()> closing;
};

// A cut's own result: the OCR tool's lines and the capture's transform
// (nothing when no rectangle was measured).
struct CutResult {
    QStringList lines;
    std::optional<CaptureTransform> transform;
};

// The cut once the OCR files are checked: two picks in the CAD, the capture
// saved as source.png of `programFolder`, the OCR tool run on it. Until the
// cut has lines of its own the earlier result's files (`hasEarlierResult`)
// stay whole: a cancelled pick, a failed run or a close puts them back, and
// nothing is returned. Without an earlier result an old source.png is
// deleted first. desk.connect finds no CAD without `windows`. A CAD that
// does not answer throws CadError.
std::optional<CutResult> runCut(const QString& programFolder, WindowSystem* windows,
                                ProcessRunner* processes, const QString& targetProgId,
                                bool hasEarlierResult, const CutDesk& desk);

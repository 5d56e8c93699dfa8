#pragma once

#include "ocr/processrunner.h"

// ProcessRunner with QProcess. The program's stdout goes to this program's
// own stdout; its stderr is passed on to this program's stderr as it comes,
// and only its last line is kept for lastOutcome. There is no input-idle
// state for a Linux process: `waitForInputIdle` waits until it has started.
// No desktop standard lets a starter ask for a program's first window to come
// up minimised, so `startMinimised` changes nothing; the OCR tool shows no
// window anyway.
class QtProcessRunner final : public ProcessRunner {
public:
    using ProcessRunner::runProcess;
    bool runProcess(const QString& executable, const QString& parameters,
                    const QString& workingFolder, const ProcessStart& how,
                    quint32& errorCode) override;
    void stopWaiting() override;
    ProcessOutcome lastOutcome() const override { return m_outcome; }

private:
    class QProcess* m_waitingFor = nullptr;
    bool m_stopAsked = false;
    ProcessOutcome m_outcome;
};

#pragma once

#include <QString>
#include <QtGlobal>

// How a process that runProcess waited for came to its end.
struct ProcessOutcome {
    enum class Ending {
        Exited,    // by itself; exitCode tells how
        Signalled, // by a signal it did not catch: a crash, or a kill from outside
        Stopped,   // by stopWaiting
    };
    Ending ending = Ending::Exited;
    int exitCode = 0;   // with Exited
    int signal = 0;     // with Signalled and Stopped
    QString signalName; // "SIGSEGV"; empty for a number the system has no name for
    // The last line with something on it that the process wrote to stderr,
    // without its line end; empty when it wrote none.
    QString lastErrorLine;

    bool endedNormally() const { return ending == Ending::Exited && exitCode == 0; }
};

// How runProcess starts a program and waits for it.
struct ProcessStart {
    // The call returns once the process has ended, and the caller's window
    // stays usable meanwhile: its events are processed. Otherwise the process
    // goes on by itself and nobody reads its end.
    bool wait = false;
    // What a windowing system may offer; see the implementation.
    bool waitForInputIdle = false;
    bool startMinimised = false;
};

// Starts another program, as the cut command starts the OCR tool.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;

    // Starts `executable` with the parameter text `parameters`, which is split
    // at blanks as a command line is (double quotes keep blanks together), so
    // an unquoted path with blanks arrives as several arguments. The current
    // folder is `workingFolder`, or when that is empty the executable's own
    // folder. True when the process started (whatever its outcome, see
    // lastOutcome); false, with the system's error number in `errorCode` (2
    // for a missing file), when it could not start; `errorCode` is untouched
    // otherwise.
    virtual bool runProcess(const QString& executable, const QString& parameters,
                            const QString& workingFolder, const ProcessStart& how,
                            quint32& errorCode) = 0;
    // The same with ProcessStart's fields in their order.
    bool runProcess(const QString& executable, const QString& parameters,
                    const QString& workingFolder, bool wait, bool waitForInputIdle,
                    bool startMinimised, quint32& errorCode) {
        return runProcess(executable, parameters, workingFolder,
                          ProcessStart{wait, waitForInputIdle, startMinimised}, errorCode);
    }

    // Ends the process that a runProcess call is waiting for, so that the
    // wait returns at once: the program is closing. Nothing when none runs.
    virtual void stopWaiting() = 0;

    // How the process of the last runProcess call ended. A process that was
    // not waited for, or did not start, reads as a normal end, and so does
    // every run of a runner that cannot tell.
    virtual ProcessOutcome lastOutcome() const { return {}; }
};

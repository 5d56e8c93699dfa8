#include "platform/qtprocessrunner.h"

#include "base/onelinetext.h"

#include <QByteArrayView>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The error number that starting `executable` in `folder` meets, found
// before the start, as exec and chdir would report it; 0 when none shows.
// QProcess tells only a text, so the common failures are found here.
quint32 startErrorBeforeStart(const QString& executable, const QString& folder) {
    struct stat info {};
    const QByteArray program = QFile::encodeName(executable);
    if (::stat(program.constData(), &info) != 0)
        return quint32(errno);
    if (S_ISDIR(info.st_mode))
        return EACCES;
    if (::access(program.constData(), X_OK) != 0)
        return quint32(errno);
    struct stat folderInfo {};
    if (::stat(QFile::encodeName(folder).constData(), &folderInfo) != 0)
        return quint32(errno);
    if (!S_ISDIR(folderInfo.st_mode))
        return ENOTDIR;
    return 0;
}

// The error number whose system text QProcess put into its message.
quint32 errorNumberFromText(const QString& message) {
    for (int e = 1; e < 134; ++e)
        if (message.contains(QString::fromLocal8Bit(std::strerror(e))))
            return quint32(e);
    return EIO;
}

// The most of one stderr line that is kept: a program that writes without
// line ends must not fill the memory. A message's start says what went
// wrong, so the rest of a longer line goes.
constexpr qsizetype kMaxKeptLineBytes = 1024;

// The last line with something on it of an output that arrives in pieces,
// holding no more of it than that line and the one being written.
class LastLine {
public:
    void add(QByteArrayView bytes) {
        for (;;) {
            const qsizetype end = bytes.indexOf('\n');
            keep(end < 0 ? bytes : bytes.first(end));
            if (end < 0)
                return;
            if (hasText(m_current))
                m_last.swap(m_current);
            m_current.clear();
            bytes = bytes.sliced(end + 1);
        }
    }

    // A last line without its line end counts too: the program may have
    // died in the middle of it.
    QString text() const {
        const QByteArray& line = hasText(m_current) ? m_current : m_last;
        return oneLineText(QString::fromUtf8(line)).trimmed();
    }

private:
    void keep(QByteArrayView piece) {
        const qsizetype room = kMaxKeptLineBytes - m_current.size();
        m_current.append(piece.first(std::clamp<qsizetype>(piece.size(), 0, room)));
    }
    static bool hasText(const QByteArray& line) { return !line.trimmed().isEmpty(); }

    QByteArray m_current;
    QByteArray m_last;
};

QString signalName(int signal) {
    const char* name = ::sigabbrev_np(signal);
    return name ? QStringLiteral("SIG") + QString::fromLatin1(name) : QString();
}

ProcessOutcome outcomeOf(const QProcess& process, bool stopAsked) {
    ProcessOutcome outcome;
    if (process.exitStatus() == QProcess::NormalExit) {
        outcome.exitCode = process.exitCode();
        return outcome;
    }
    // For a process that a signal ended, QProcess on Unix gives the signal's
    // number as its exit code.
    outcome.ending =
        stopAsked ? ProcessOutcome::Ending::Stopped : ProcessOutcome::Ending::Signalled;
    outcome.signal = process.exitCode();
    outcome.signalName = signalName(outcome.signal);
    return outcome;
}

} // namespace

bool QtProcessRunner::runProcess(const QString& executable, const QString& parameters,
                                 const QString& workingFolder, const ProcessStart& how,
                                 quint32& errorCode) {
    m_outcome = {};
    m_stopAsked = false;
    const QString folder =
        workingFolder.isEmpty() ? QFileInfo(executable).absolutePath() : workingFolder;
    if (const quint32 code = startErrorBeforeStart(executable, folder)) {
        errorCode = code;
        return false;
    }

    const QStringList arguments = QProcess::splitCommand(parameters);
    if (!how.wait) {
        // The process goes on by itself; nobody reads its exit.
        if (QProcess::startDetached(executable, arguments, folder))
            return true;
        errorCode = EIO;
        return false;
    }

    // Declared before the process: one still running when the wait ends is
    // ended by the QProcess destructor, whose last reads come here.
    LastLine lastErrorLine;
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
    const auto passOnErrors = [&] {
        const QByteArray bytes = process.readAllStandardError();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
        std::fflush(stderr);
        lastErrorLine.add(bytes);
    };
    QObject::connect(&process, &QProcess::readyReadStandardError, passOnErrors);
    process.start();
    // Started is as ready for input as a Linux process gets, so
    // how.waitForInputIdle asks for nothing more than this.
    if (!process.waitForStarted(-1)) {
        errorCode = errorNumberFromText(process.errorString());
        return false;
    }

    // The window stays usable while the tool runs: every event is
    // processed, user input included, until the process has ended.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning) {
        m_waitingFor = &process;
        loop.exec();
        m_waitingFor = nullptr;
    }
    passOnErrors(); // whatever came with the end
    m_outcome = outcomeOf(process, m_stopAsked);
    m_outcome.lastErrorLine = lastErrorLine.text();
    return true;
}

void QtProcessRunner::stopWaiting() {
    if (!m_waitingFor)
        return;
    m_stopAsked = true;
    m_waitingFor->kill();
}

#include "platform/processrunner.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <cerrno>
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

} // namespace

bool QtProcessRunner::runProcess(const QString& executable, const QString& parameters,
                                 const QString& workingFolder, bool wait, bool waitForInputIdle,
                                 bool startMinimised, quint32& errorCode) {
    Q_UNUSED(startMinimised);
    const QString folder =
        workingFolder.isEmpty() ? QFileInfo(executable).absolutePath() : workingFolder;
    if (const quint32 code = startErrorBeforeStart(executable, folder)) {
        errorCode = code;
        return false;
    }

    const QStringList arguments = QProcess::splitCommand(parameters);
    if (!wait) {
        // The process goes on by itself; nobody reads its exit.
        if (QProcess::startDetached(executable, arguments, folder))
            return true;
        errorCode = EIO;
        return false;
    }

    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    process.setWorkingDirectory(folder);
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start();
    // Started is as ready for input as a Linux process gets, so
    // waitForInputIdle asks for nothing more than this.
    Q_UNUSED(waitForInputIdle);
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
    return true;
}

void QtProcessRunner::stopWaiting() {
    if (m_waitingFor)
        m_waitingFor->kill();
}

#include "platform/qtprocessrunner.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// A shell script that records how it was started in started.txt beside itself:
// its current folder, then each argument on a line of its own.
bool writeRecordingScript(const QString& path, const QByteArray& extra = {}) {
    const QByteArray script = "#!/bin/sh\n"
                              "out=\"$(dirname \"$0\")/started.txt\"\n"
                              "pwd > \"$out\"\n"
                              "for a in \"$@\"; do echo \"$a\" >> \"$out\"; done\n" +
                              extra;
    return writeFileBytes(path, script) &&
           QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// This program's stderr goes into a file for as long as the object lives.
class StderrToFile {
public:
    explicit StderrToFile(const QString& path) {
        std::fflush(stderr);
        m_saved = ::dup(2);
        const int file =
            ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(file, 2);
        ::close(file);
    }
    ~StderrToFile() {
        std::fflush(stderr);
        ::dup2(m_saved, 2);
        ::close(m_saved);
    }
    StderrToFile(const StderrToFile&) = delete;
    StderrToFile& operator=(const StderrToFile&) = delete;

private:
    int m_saved = -1;
};

} // namespace

class TestProcessRunner : public QObject {
    Q_OBJECT
private slots:
    void init();
    void commandLineAndFolder_data();
    void commandLineAndFolder();
    void startFailureGivesTheSystemsErrorNumber_data();
    void startFailureGivesTheSystemsErrorNumber();
    void outcomeTellsHowTheProcessEnded_data();
    void outcomeTellsHowTheProcessEnded();
    void stderrIsPassedOnAsItComes();
    void windowStaysUsableWhileWaiting();
    void stopWaitingEndsTheWait();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QtProcessRunner m_runner;
};

void TestProcessRunner::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestProcessRunner::commandLineAndFolder_data() {
    QTest::addColumn<QString>("folder");     // the script's, below the temporary folder
    QTest::addColumn<QString>("parameters"); // %1 is the script's folder
    QTest::addColumn<QString>("workingFolder");
    QTest::addColumn<QStringList>("recorded"); // %1 as above

    QTest::newRow("no working folder: the program's own")
        << u"prog"_s << u"%1/source.png"_s << u""_s << QStringList{u"%1"_s, u"%1/source.png"_s};
    // The path is not quoted on the command line, so a folder with blanks
    // reaches the program in pieces; the OCR tool joins them again.
    QTest::newRow("blanks in the folder split the path")
        << u"my prog"_s << u"%1/source.png"_s << u""_s
        << QStringList{u"%1"_s, u"%1"_s.section(u' ', 0, 0), u"prog/source.png"_s};
    QTest::newRow("quotes keep blanks together")
        << u"prog"_s << u"\"a b\" c"_s << u""_s << QStringList{u"%1"_s, u"a b"_s, u"c"_s};
    QTest::newRow("a working folder of its own")
        << u"prog"_s << u""_s << u"/"_s << QStringList{u"/"_s};
}

void TestProcessRunner::commandLineAndFolder() {
    QFETCH(QString, folder);
    QFETCH(QString, parameters);
    QFETCH(QString, workingFolder);
    QFETCH(QStringList, recorded);
    const QString dir = m_dir->filePath(folder);
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(writeRecordingScript(dir + u"/tool"_s));

    quint32 code = 12345;
    const QString commandLine = parameters.contains(u"%1"_s) ? parameters.arg(dir) : parameters;
    QVERIFY(
        m_runner.runProcess(dir + u"/tool"_s, commandLine, workingFolder, true, false, true, code));
    QCOMPARE(code, 12345u); // untouched when the start succeeds

    QStringList expected;
    for (const QString& line : recorded)
        expected << (line.contains(u"%1"_s) ? line.arg(dir) : line);
    if (folder.contains(u' ')) // the folder's name is cut at its blank
        expected[1] = dir.section(u' ', 0, 0);
    QStringList lines = QString::fromUtf8(readFileBytes(dir + u"/started.txt"_s)).split(u'\n');
    lines.removeAll(QString());
    QCOMPARE(lines, expected);
}

void TestProcessRunner::startFailureGivesTheSystemsErrorNumber_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<quint32>("code");
    QTest::newRow("missing program") << u"missing"_s << 2u;
    QTest::newRow("not executable") << u"plain file"_s << 13u;
    QTest::newRow("a folder") << u"folder"_s << 13u;
    QTest::newRow("missing working folder") << u"no working folder"_s << 2u;
}

void TestProcessRunner::startFailureGivesTheSystemsErrorNumber() {
    QFETCH(QString, setup);
    QFETCH(quint32, code);
    const QString tool = m_dir->filePath(u"tool"_s);
    QString workingFolder;
    if (setup == u"plain file"_s)
        QVERIFY(writeFileBytes(tool, "#!/bin/sh\n"));
    else if (setup == u"folder"_s)
        QVERIFY(QDir().mkpath(tool));
    else if (setup == u"no working folder"_s) {
        QVERIFY(writeRecordingScript(tool));
        workingFolder = m_dir->filePath(u"gone"_s);
    }
    quint32 got = 0;
    QVERIFY(!m_runner.runProcess(tool, u"x"_s, workingFolder, true, false, true, got));
    QCOMPARE(got, code);
    QVERIFY(!QFile::exists(m_dir->filePath(u"started.txt"_s)));
}

void TestProcessRunner::outcomeTellsHowTheProcessEnded_data() {
    using Ending = ProcessOutcome::Ending;
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<Ending>("ending");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("signalName");
    QTest::addColumn<QString>("lastErrorLine");
    QTest::newRow("normal exit, a note on stderr")
        << QByteArray("echo note >&2\n") << Ending::Exited << 0 << 0 << u""_s << u"note"_s;
    QTest::newRow("normal exit, nothing on stderr")
        << QByteArray("true\n") << Ending::Exited << 0 << 0 << u""_s << u""_s;
    QTest::newRow("exit 3 after many lines, blank ones last")
        << QByteArray("i=0; while [ $i -lt 500 ]; do echo \"line $i\"; i=$((i+1)); done >&2\n"
                      "echo 'letravo-ocr: cannot read x.png' >&2\n"
                      "printf '\\n  \\r\\n\\n' >&2\n"
                      "exit 3\n")
        << Ending::Exited << 3 << 0 << u""_s << u"letravo-ocr: cannot read x.png"_s;
    QTest::newRow("a last line without its end")
        << QByteArray("printf 'earlier\\nhalf a line' >&2\nexit 1\n") << Ending::Exited << 1 << 0
        << u""_s << u"half a line"_s;
    QTest::newRow("killed by a signal")
        << QByteArray("echo going >&2\nkill -TERM $$\n") << Ending::Signalled << 0 << 15
        << u"SIGTERM"_s << u"going"_s;
    // Only stopWaiting stops: a kill from elsewhere is the process's own end.
    QTest::newRow("SIGKILL from outside")
        << QByteArray("kill -KILL $$\n") << Ending::Signalled << 0 << 9 << u"SIGKILL"_s << u""_s;
}

void TestProcessRunner::outcomeTellsHowTheProcessEnded() {
    QFETCH(QByteArray, script);
    QFETCH(ProcessOutcome::Ending, ending);
    QFETCH(int, exitCode);
    QFETCH(int, signal);
    QFETCH(QString, signalName);
    QFETCH(QString, lastErrorLine);
    const QString tool = m_dir->filePath(u"tool"_s);
    QVERIFY(writeRecordingScript(tool, script));
    quint32 code = 0;
    {
        // The test's own output stays clean of the tool's.
        const StderrToFile quiet(m_dir->filePath(u"stderr"_s));
        QVERIFY(m_runner.runProcess(tool, {}, {}, true, false, true, code));
    }
    QVERIFY(QFile::exists(m_dir->filePath(u"started.txt"_s)));
    const ProcessOutcome outcome = m_runner.lastOutcome();
    QCOMPARE(outcome.ending, ending);
    QCOMPARE(outcome.exitCode, exitCode);
    QCOMPARE(outcome.signal, signal);
    QCOMPARE(outcome.signalName, signalName);
    QCOMPARE(outcome.lastErrorLine, lastErrorLine);
    QCOMPARE(outcome.endedNormally(), ending == ProcessOutcome::Ending::Exited && exitCode == 0);
}

void TestProcessRunner::stderrIsPassedOnAsItComes() {
    // The tool goes on only once its first line has reached this program's
    // stderr, so a runner that passed it on at the end would never see it.
    const QString tool = m_dir->filePath(u"tool"_s);
    QVERIFY(writeRecordingScript(
        tool, "here=\"$(dirname \"$0\")\"\n"
              "echo first >&2\n"
              "while [ ! -e \"$here/go\" ]; do sleep 0.02; done\n"
              "i=0; while [ $i -lt 2000 ]; do echo \"line $i\"; i=$((i+1)); done >&2\n"
              "head -c 100000 /dev/zero | tr '\\0' x >&2\n"
              "exit 1\n"));
    const QString errors = m_dir->filePath(u"stderr"_s);
    bool firstLineWhileRunning = false;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        firstLineWhileRunning = readFileBytes(errors) == "first\n";
        // Past the deadline the tool is let go all the same, and the test fails.
        if (firstLineWhileRunning || waited.elapsed() > 10000) {
            QVERIFY(writeFileBytes(m_dir->filePath(u"go"_s), {}));
            poll.stop();
        }
    });
    poll.start(20);
    quint32 code = 0;
    {
        const StderrToFile capture(errors);
        QVERIFY(m_runner.runProcess(tool, {}, {}, true, false, true, code));
    }
    QVERIFY(firstLineWhileRunning);

    QByteArray expected = "first\n";
    for (int i = 0; i < 2000; ++i)
        expected += "line " + QByteArray::number(i) + '\n';
    expected += QByteArray(100000, 'x');
    QCOMPARE(readFileBytes(errors), expected);
    // Of a line too long to keep, its start.
    const QString last = m_runner.lastOutcome().lastErrorLine;
    QVERIFY(!last.isEmpty());
    QVERIFY(last.size() < 100000);
    QCOMPARE(last, QString(last.size(), u'x'));
}

void TestProcessRunner::windowStaysUsableWhileWaiting() {
    // The tool ends only once a timer of the waiting program has run: if the
    // wait blocked the event loop, it would never end (and the test would
    // time out rather than pass).
    const QString tool = m_dir->filePath(u"tool"_s);
    QVERIFY(writeRecordingScript(tool, "here=\"$(dirname \"$0\")\"\n"
                                       "while [ ! -e \"$here/go\" ]; do sleep 0.02; done\n"
                                       "touch \"$here/done\"\n"));
    bool handledMeanwhile = false;
    QTimer::singleShot(50, [&] {
        handledMeanwhile = !QFile::exists(m_dir->filePath(u"done"_s));
        QVERIFY(writeFileBytes(m_dir->filePath(u"go"_s), {}));
    });
    quint32 code = 0;
    QVERIFY(m_runner.runProcess(tool, {}, {}, true, false, true, code));
    QVERIFY(handledMeanwhile);
    QVERIFY(QFile::exists(m_dir->filePath(u"done"_s))); // and the wait lasted to its end
}

void TestProcessRunner::stopWaitingEndsTheWait() {
    const QString tool = m_dir->filePath(u"tool"_s);
    // A tool that would run for an hour: only the stop ends the wait. exec:
    // the process stopped is the one that sleeps, so no child of it outlives
    // the test holding its output open.
    QVERIFY(writeRecordingScript(tool, "exec sleep 3600\n"));
    // The stop comes once the tool has started, however slow the machine.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (QFile::exists(m_dir->filePath(u"started.txt"_s)))
            m_runner.stopWaiting();
    });
    poll.start(20);
    quint32 code = 0;
    QVERIFY(m_runner.runProcess(tool, {}, {}, true, false, true, code));
    QVERIFY(QFile::exists(m_dir->filePath(u"started.txt"_s)));
    QCOMPARE(m_runner.lastOutcome().ending, ProcessOutcome::Ending::Stopped);

    // The next run's own signal is its own end again.
    poll.stop();
    QVERIFY(writeRecordingScript(tool, "kill -TERM $$\n"));
    QVERIFY(m_runner.runProcess(tool, {}, {}, true, false, true, code));
    QCOMPARE(m_runner.lastOutcome().ending, ProcessOutcome::Ending::Signalled);
}

QTEST_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"

#include "platform/processrunner.h"
#include "testfiles.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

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

} // namespace

class TestProcessRunner : public QObject {
    Q_OBJECT
private slots:
    void init();
    void commandLineAndFolder_data();
    void commandLineAndFolder();
    void startFailureGivesTheSystemsErrorNumber_data();
    void startFailureGivesTheSystemsErrorNumber();
    void exitCodeIsNotRead();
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
    QVERIFY(m_runner.runProcess(dir + u"/tool"_s, commandLine, workingFolder, true, false, true,
                                code));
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

void TestProcessRunner::exitCodeIsNotRead() {
    const QString tool = m_dir->filePath(u"tool"_s);
    QVERIFY(writeRecordingScript(tool, "exit 3\n"));
    quint32 code = 0;
    QVERIFY(m_runner.runProcess(tool, {}, {}, true, false, true, code));
    QVERIFY(QFile::exists(m_dir->filePath(u"started.txt"_s)));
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
        writeFileBytes(m_dir->filePath(u"go"_s), {});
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
}

QTEST_MAIN(TestProcessRunner)
#include "tst_processrunner.moc"

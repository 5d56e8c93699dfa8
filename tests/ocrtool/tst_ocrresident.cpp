// letravo-ocr hands its cut to a resident reader that keeps the models
// loaded; whatever becomes of that reader, the files are the ones the tool
// writes reading in-process.

#include "ocrtooltest.h"

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace ocrtooltest;

namespace {

// Builds an address in Linux's abstract socket namespace, which leaves no file on disk. The zeroed
// struct supplies the leading NUL at sun_path[0], and the name follows from index 1. The name must
// fit in the rest of sun_path, 107 bytes.
sockaddr_un abstractAddress(const QByteArray& name, socklen_t& length) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path + 1, name.constData(), size_t(name.size()));
    // In this namespace every byte within the length belongs to the name, trailing zeros included,
    // so the length stops at the last used byte. A 20-byte name gives 2 + 1 + 20 = 23; passing
    // sizeof a would name a different socket.
    length = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return a;
}

// The process listening at the abstract `name`, or 0.
pid_t listenerAt(const QByteArray& name) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un a = abstractAddress(name, length);
    pid_t pid = 0;
    // Connecting succeeds only while somebody listens, so a refused connection leaves pid at 0.
    // The probe sends nothing and hangs up, but the listener still sees it as a connection.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), length) == 0) {
        ucred peer{};
        socklen_t size = sizeof peer;
        // For a connected Unix socket the kernel reports the credentials recorded when the peer
        // called listen(), so the pid is known without the peer accepting or answering.
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0)
            pid = peer.pid;
    }
    ::close(fd);
    return pid;
}

// Sends SIGTERM and asks again until nobody listens, since a process ends some time after the
// signal. 100 rounds of 50 ms bound the wait to about five seconds. It signals whatever process
// holds the name, so a FakeReader, which lives in the test process itself, must be gone before
// this runs.
void endListener(const QByteArray& name) {
    for (int i = 0; i < 100; ++i) {
        const pid_t pid = listenerAt(name);
        if (pid <= 0)
            return;
        ::kill(pid, SIGTERM);
        QThread::msleep(50);
    }
}

// A peer at the reader's name that is not a reader of this program: it
// takes each connection, reads the job and answers `reply` (nothing: it
// hangs up).
class FakeReader {
public:
    FakeReader(const QByteArray& name, QByteArray reply) : m_reply(std::move(reply)) {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        socklen_t length = 0;
        const sockaddr_un a = abstractAddress(name, length);
        // Listening starts before the thread does, so a tool started right after the constructor
        // is queued even if accept() has not been reached yet.
        m_listening = ::bind(m_fd, reinterpret_cast<const sockaddr*>(&a), length) == 0 &&
                      ::listen(m_fd, 4) == 0;
        m_thread = std::thread([this] {
            for (;;) {
                const int peer = ::accept(m_fd, nullptr, nullptr);
                if (peer < 0)
                    return;
                char buffer[4096];
                // The loop drains the job until the caller closes its sending side or the
                // connection fails; the reply goes out only after that.
                while (::recv(peer, buffer, sizeof buffer, 0) > 0) {
                }
                ::send(peer, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
                ::close(peer);
                ++answered;
            }
        });
    }
    // Shutting the listening socket down wakes the thread out of accept() with an error, which
    // ends its loop. The descriptor is closed only after the join, so the thread never uses a
    // number that has been given to something else.
    ~FakeReader() {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    bool listening() const { return m_listening; }
    // Counted on the accepting thread and read by the test, hence atomic.
    std::atomic<int> answered{0};

private:
    int m_fd = -1;
    bool m_listening = false;
    QByteArray m_reply;
    std::thread m_thread;
};

struct Files {
    // Stays -1 for a run that timed out or crashed, so comparing with 0 fails for those too.
    int exitCode = -1;
    QByteArray text, certainties;
};

} // namespace

// One in-process run in initTestCase() gives the reference files; each row then puts a different
// peer at m_name, runs the tool with the resident reader switched on and expects the same bytes.
class TestOcrResident : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void sameFilesWhateverTheReader_data();
    void sameFilesWhateverTheReader();
    void refusalsStayTheTool_data();
    void refusalsStayTheTool();

private:
    QProcessEnvironment environment(bool resident) const;
    Files read(const QString& image, bool resident, const QString& program = tool);

    QTemporaryDir m_dir;
    QString m_capture;
    QByteArray m_name; // of the readers these tests start
    Files m_inProcess;
};

void TestOcrResident::initTestCase() {
    QVERIFY(m_dir.isValid());
    QImage image = blankImage(760, 420);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::black);
        drawLabel(p, QStringLiteral("洋室"), QPointF(60, 80), 0, 34);
        drawLabel(p, QStringLiteral("W1800"), QPointF(420, 90), 0, 24);
        drawLabel(p, QStringLiteral("3,600"), QPointF(120, 300), 0, 20);
        drawLabel(p, QStringLiteral("CH=2400"), QPointF(640, 380), 90, 22);
        p.drawRect(20, 20, 560, 360);
        p.drawLine(20, 200, 580, 200);
    }
    m_capture = m_dir.filePath("capture.png");
    QVERIFY(image.save(m_capture));
    // The pid keeps test programs running side by side from meeting each other's readers. It must
    // be set before the first read(), because environment() passes it on.
    m_name = "letravo-ocr-test-" + QByteArray::number(::getpid());
    m_inProcess = read(m_capture, false);
    QCOMPARE(m_inProcess.exitCode, 0);
    // Guards the reference itself: two empty results would also compare equal.
    QVERIFY2(m_inProcess.text.count('\n') >= 3, m_inProcess.text.constData());
}

// Runs after every data row, so the next one starts with nobody at the name, as the "started" row
// requires.
void TestOcrResident::cleanup() {
    endListener(m_name);
}

QProcessEnvironment TestOcrResident::environment(bool resident) const {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LETRAVO_OCR_RESIDENT", resident ? "1" : "0");
    env.insert("LETRAVO_OCR_RESIDENT_NAME", QString::fromLatin1(m_name));
    env.insert("LETRAVO_OCR_RESIDENT_IDLE", "60"); // should a test leave one behind
    return env;
}

// The tool copied into `folder` beside links to the program folder's
// model files: the same program in another folder. "" where that fails.
QString programCopyIn(const QTemporaryDir& folder) {
    for (std::string_view name : letravo::ocr::ocrFiles) {
        const QString file = QString::fromUtf8(name.data(), qsizetype(name.size()));
        const bool made = name == letravo::ocr::ocrToolFile
                              ? QFile::copy(tool, folder.filePath(file))
                              : QFile::link(programDir + "/" + file, folder.filePath(file));
        if (!made)
            return {};
    }
    return folder.filePath(QString::fromUtf8(letravo::ocr::ocrToolFile.data(),
                                             qsizetype(letravo::ocr::ocrToolFile.size())));
}

// Each run gets its own working folder, so the files read back can only come from that run. They
// are read before the folder is removed on return.
Files TestOcrResident::read(const QString& image, bool resident, const QString& program) {
    QTemporaryDir work;
    QProcess p;
    p.setProcessEnvironment(environment(resident));
    p.setWorkingDirectory(work.path());
    p.start(program, {image});
    Files f;
    if (!p.waitForFinished(120000)) {
        p.kill();
        return f;
    }
    f.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    f.text = readFileBytes(work.filePath("result.txt"));
    f.certainties = readFileBytes(work.filePath("result.conf"));
    return f;
}

void TestOcrResident::sameFilesWhateverTheReader_data() {
    QTest::addColumn<QString>("reader");
    QTest::newRow("none yet: the tool starts it") << "started";
    QTest::newRow("running, models loaded") << "running";
    QTest::newRow("running, quiet long enough to give its buffers back") << "quiet";
    QTest::newRow("killed during the cut") << "killed";
    QTest::newRow("of another build of the tool") << "other build";
    QTest::newRow("of a folder whose ONNX Runtime is gone") << "runtime gone";
    QTest::newRow("a peer that hangs up") << "hangs up";
    QTest::newRow("a peer that refuses") << "refuses";
    QTest::newRow("a peer that answers garbage") << "garbage";
}

void TestOcrResident::sameFilesWhateverTheReader() {
    QFETCH(QString, reader);
    std::unique_ptr<FakeReader> fake;
    Files f;
    if (reader == "started") {
        QCOMPARE(listenerAt(m_name), 0);
        f = read(m_capture, true);
        QVERIFY2(listenerAt(m_name) > 0, "no reader was started");
    } else if (reader == "running") {
        QCOMPARE(read(m_capture, true).exitCode, 0);
        const pid_t pid = listenerAt(m_name);
        QVERIFY(pid > 0);
        f = read(m_capture, true);
        QCOMPARE(listenerAt(m_name), pid); // the same reader did it
    } else if (reader == "quiet") {
        // The buffers kept for a next cut are given back after a quiet
        // spell (a second here), and the networks made again for the next.
        qputenv("LETRAVO_OCR_RESIDENT_QUIET", "1");
        const Files first = read(m_capture, true);
        qunsetenv("LETRAVO_OCR_RESIDENT_QUIET");
        QCOMPARE(first.exitCode, 0);
        const pid_t pid = listenerAt(m_name);
        QVERIFY(pid > 0);
        QThread::msleep(1500);
        f = read(m_capture, true);
        QCOMPARE(listenerAt(m_name), pid);
    } else if (reader == "killed") {
        QCOMPARE(read(m_capture, true).exitCode, 0);
        const pid_t pid = listenerAt(m_name);
        QVERIFY(pid > 0);
        QTemporaryDir work;
        QProcess p;
        p.setProcessEnvironment(environment(true));
        p.setWorkingDirectory(work.path());
        p.start(tool, {m_capture});
        QVERIFY(p.waitForStarted());
        QThread::msleep(250); // into the reader's job
        QCOMPARE(::kill(pid, SIGKILL), 0);
        QVERIFY(p.waitForFinished(120000));
        f.exitCode = p.exitCode();
        f.text = readFileBytes(work.filePath("result.txt"));
        f.certainties = readFileBytes(work.filePath("result.conf"));
    } else if (reader == "other build") {
        // The same program in another folder is another identity.
        QTemporaryDir other;
        const QString otherTool = programCopyIn(other);
        QVERIFY(!otherTool.isEmpty());
        QCOMPARE(read(m_capture, true, otherTool).exitCode, 0);
        const pid_t pid = listenerAt(m_name);
        QVERIFY(pid > 0);
        f = read(m_capture, true);
        QCOMPARE(listenerAt(m_name), pid); // refused, and left to its own
    } else if (reader == "runtime gone") {
        // The reader of a folder runs on its ONNX Runtime; once that is
        // gone, the folder's tool reads on OpenCV, and not through it.
        const QString runtimeDir = programDir + QStringLiteral("/onnxruntime");
        if (!QFile::exists(runtimeDir))
            QSKIP("the build put no ONNX Runtime in the program folder");
        QTemporaryDir other;
        const QString otherTool = programCopyIn(other);
        QVERIFY(!otherTool.isEmpty());
        QVERIFY(QFile::link(runtimeDir, other.filePath(QStringLiteral("onnxruntime"))));
        QCOMPARE(read(m_capture, true, otherTool).exitCode, 0);
        const pid_t pid = listenerAt(m_name);
        QVERIFY(pid > 0);
        QVERIFY(QFile::remove(other.filePath(QStringLiteral("onnxruntime"))));
        const Files onOpenCv = read(m_capture, true, otherTool);
        QCOMPARE(onOpenCv.exitCode, 0);
        QCOMPARE(onOpenCv.text, m_inProcess.text);
        // Refused, the reader finds its own files changed and ends.
        QTRY_VERIFY_WITH_TIMEOUT(listenerAt(m_name) != pid, 5000);
        f = read(m_capture, true, otherTool);
    } else {
        const QByteArray reply = reader == "refuses"   ? QByteArray("refused\n")
                                 : reader == "garbage" ? QByteArray("done x\nnothing")
                                                       : QByteArray();
        fake = std::make_unique<FakeReader>(m_name, reply);
        QVERIFY(fake->listening());
        f = read(m_capture, true);
        QCOMPARE(fake->answered.load(), 1);
    }
    QCOMPARE(f.exitCode, 0);
    QCOMPARE(f.text, m_inProcess.text);
    QCOMPARE(f.certainties, m_inProcess.certainties);
}

void TestOcrResident::refusalsStayTheTool_data() {
    QTest::addColumn<bool>("broken");
    QTest::newRow("a PNG without its pixels") << true;
    QTest::newRow("a capture") << false;
}

// An image that only the decoder finds broken is refused by the reader as
// the tool refuses it, under the path the caller gave.
void TestOcrResident::refusalsStayTheTool() {
    QFETCH(bool, broken);
    QString path = m_capture;
    // An empty message stands for the image that must be read: exit code 0, nothing on stderr and
    // a result file. Otherwise the exit code is 1, stderr ends with the message and no result file
    // exists.
    QByteArray message;
    if (broken) {
        path = m_dir.filePath("broken.png");
        QVERIFY(writeFileBytes(path, pngHeader(64, 32)));
        message = "letravo-ocr: cannot read the image " + path.toUtf8() + "\n";
    }
    // The same expectations hold with the resident reader off and on, which is what makes the two
    // ways indistinguishable to a caller.
    for (bool resident : {false, true}) {
        QTemporaryDir work;
        QProcess p;
        p.setProcessEnvironment(environment(resident));
        p.setWorkingDirectory(work.path());
        p.start(tool, {path});
        QVERIFY(p.waitForFinished(120000));
        const QByteArray err = p.readAllStandardError();
        QCOMPARE(p.exitCode(), message.isEmpty() ? 0 : 1);
        // (libpng's own complaint comes before it only in-process)
        QVERIFY2(message.isEmpty() ? err.isEmpty() : err.endsWith(message), err.constData());
        QCOMPARE(QFile::exists(work.filePath("result.txt")), message.isEmpty());
    }
}

QTEST_MAIN(TestOcrResident)
#include "tst_ocrresident.moc"

// The tool runs its classifier and recogniser on ONNX Runtime where the
// program folder has it, else on OpenCV, each from a graph of its own (the
// one as trained, the one the build rewrote). Both must compute the same
// network; a library that does not load must leave the tool on OpenCV,
// and a graph the library cannot load must say so, not read nothing.

#include "network.h"
#include "onnxruntime.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <opencv2/core.hpp>
#include <stdexcept>

using namespace Qt::StringLiterals;
using letravo::ocrtool::NetworkFile;
using letravo::ocrtool::OnnxRuntime;

namespace {

const QString programDir = QStringLiteral(LETRAVO_PROGRAM_DIR);
const QString runtimeLibrary = programDir + u"/onnxruntime/libonnxruntime.so.1"_s;

bool haveRuntime() {
    return QFile::exists(runtimeLibrary);
}

NetworkFile fileOf(const QString& name) {
    return {(programDir + u'/' + name).toStdString(),
            (programDir + u"/onnxruntime/"_s + name).toStdString(), runtimeLibrary.toStdString()};
}

cv::Mat randomInput(int width, int seed) {
    const int shape[] = {1, 3, 48, width};
    cv::Mat input(4, shape, CV_32F);
    cv::RNG rng{uint64_t(seed)};
    rng.fill(input, cv::RNG::UNIFORM, -1.0, 1.0);
    return input;
}

} // namespace

class TestNetwork : public QObject {
    Q_OBJECT

private slots:
    void runtimesAgree_data();
    void runtimesAgree();
    void libraryThatDoesNotLoadLeavesOpenCv();
    void graphThatDoesNotLoadIsAnError();
};

void TestNetwork::runtimesAgree_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("width");
    QTest::newRow("recogniser") << u"letravo-ocr-rec.onnx"_s << 320;
    QTest::newRow("classifier") << u"letravo-ocr-cls.onnx"_s << 192;
}

void TestNetwork::runtimesAgree() {
    if (!haveRuntime())
        QSKIP("the build put no ONNX Runtime in the program folder");
    QFETCH(QString, name);
    QFETCH(int, width);
    const NetworkFile file = fileOf(name);
    auto onRuntime = letravo::ocrtool::openNetwork(file, 1);
    auto onOpenCv = letravo::ocrtool::openNetwork({file.opencv, {}, {}}, 1);
    QCOMPARE(onRuntime->runtime(), "ONNX Runtime");
    QCOMPARE(onOpenCv->runtime(), "OpenCV");
    for (int seed = 1; seed <= 3; ++seed) {
        const cv::Mat input = randomInput(width, seed);
        const cv::Mat a = onRuntime->forward(input);
        const cv::Mat b = onOpenCv->forward(input);
        QCOMPARE(a.dims, b.dims);
        for (int d = 0; d < a.dims; ++d)
            QCOMPARE(a.size[d], b.size[d]);
        // Softmax outputs: the same network adds its products in another
        // order, no more.
        QVERIFY2(cv::norm(a, b, cv::NORM_INF) < 1e-3,
                 qPrintable(u"outputs differ by %1"_s.arg(cv::norm(a, b, cv::NORM_INF))));
        QVERIFY(cv::norm(a, cv::NORM_INF) > 0.1);
    }
}

void TestNetwork::libraryThatDoesNotLoadLeavesOpenCv() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString fake = dir.filePath(u"libonnxruntime.so.1"_s);
    QFile out(fake);
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("not a library");
    out.close();

    std::string error;
    QVERIFY(!OnnxRuntime::load(fake.toStdString(), error));
    QVERIFY(!error.empty());

    NetworkFile file = fileOf(u"letravo-ocr-cls.onnx"_s);
    file.runtimeLibrary = fake.toStdString();
    auto net = letravo::ocrtool::openNetwork(file, 1);
    QCOMPARE(net->runtime(), "OpenCV");
    const cv::Mat out2 = net->forward(randomInput(192, 7));
    QCOMPARE(int(out2.total()), 2);
}

void TestNetwork::graphThatDoesNotLoadIsAnError() {
    if (!haveRuntime())
        QSKIP("the build put no ONNX Runtime in the program folder");
    std::string error;
    auto runtime = OnnxRuntime::load(runtimeLibrary.toStdString(), error);
    QVERIFY2(runtime, error.c_str());
    // A file that is no graph, and one that is not there.
    const std::string keys = (programDir + u"/letravo-ocr-rec-keys.txt"_s).toStdString();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runtime->open(keys, 1));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                             runtime->open((programDir + u"/no-such.onnx"_s).toStdString(), 1));
}

QTEST_MAIN(TestNetwork)
#include "tst_network.moc"

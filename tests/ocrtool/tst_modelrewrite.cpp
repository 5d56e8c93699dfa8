// The build rewrites the networks' depthwise 5x5 convolutions into four
// 3x3 ones (convert_models.py) for OpenCV's fast path. The rewritten graph
// must give the same output as the original in OpenCV itself, at every
// stride the networks use and at odd and even sizes alike: the blocks'
// offsets depend on both, and the detector's input size is unknown when
// OpenCV imports it.

#include <QtTest>
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>

namespace {

const QString modelDir = QStringLiteral(LETRAVO_SPLIT_MODELS_DIR);

cv::Mat forward(cv::dnn::Net& net, const cv::Mat& input) {
    net.setInput(input);
    return net.forward().clone();
}

} // namespace

class TestModelRewrite : public QObject {
    Q_OBJECT

private slots:
    void splitMatchesConvolution_data();
    void splitMatchesConvolution();
};

void TestModelRewrite::splitMatchesConvolution_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("width");
    for (const char* model : {"dw5-s11", "dw5-s21", "dw5-s22"}) {
        for (auto [h, w] : {std::pair{12, 80}, {13, 81}, {6, 7}, {1, 1}, {2, 5}}) {
            QTest::addRow("%s %dx%d", model, h, w) << QString::fromLatin1(model) << h << w;
        }
    }
}

void TestModelRewrite::splitMatchesConvolution() {
    QFETCH(QString, model);
    QFETCH(int, height);
    QFETCH(int, width);
    cv::dnn::Net original =
        cv::dnn::readNetFromONNX((modelDir + '/' + model + ".onnx").toStdString());
    cv::dnn::Net split =
        cv::dnn::readNetFromONNX((modelDir + '/' + model + "-split.onnx").toStdString());
    const int shape[] = {1, 6, height, width};
    cv::Mat input(4, shape, CV_32F);
    cv::RNG rng(height * 100 + width);
    rng.fill(input, cv::RNG::UNIFORM, -1.0, 1.0);

    const cv::Mat expected = forward(original, input);
    const cv::Mat got = forward(split, input);
    QCOMPARE(got.dims, 4);
    for (int d = 0; d < 4; ++d)
        QCOMPARE(got.size[d], expected.size[d]);
    QVERIFY2(cv::norm(expected, cv::NORM_INF) > 0.1, "the input gives no output to compare");
    const double diff = cv::norm(got, expected, cv::NORM_INF);
    QVERIFY2(diff < 1e-5, qPrintable(QStringLiteral("largest difference %1").arg(diff)));
}

QTEST_APPLESS_MAIN(TestModelRewrite)
#include "tst_modelrewrite.moc"

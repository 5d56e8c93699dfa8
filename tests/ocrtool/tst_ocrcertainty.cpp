// How sure the tool is of a line, and how it writes that.

#include "ocrtooltest.h"

using namespace ocrtooltest;

// The first two tests call the formatting and the estimate directly with made-up values;
// certaintyOfCaptures draws an image, runs the whole tool on it and reads the certainties back
// from result.conf.
class TestOcrCertainty : public QObject {
    Q_OBJECT
private slots:
    void certaintyFormat_data();
    void certaintyFormat();
    void certaintyOfEvidence_data();
    void certaintyOfEvidence();
    void certaintyOfCaptures_data();
    void certaintyOfCaptures();
};

void TestOcrCertainty::certaintyFormat_data() {
    QTest::addColumn<float>("certainty");
    QTest::addColumn<QString>("written");
    QTest::newRow("rounded to two decimals") << 0.934f << "0.93";
    QTest::newRow("rounded up to one") << 0.9996f << "1.00";
    QTest::newRow("zero") << 0.0f << "0.00";
    QTest::newRow("above one is one") << 1.5f << "1.00";
    QTest::newRow("below zero is zero") << -0.2f << "0.00";
    // NaN compares false with both 0 and 1, so a plain clamp to that range would let it through.
    QTest::newRow("not a number is zero") << std::nanf("") << "0.00";
}

// Whatever the model gives, result.conf holds a number from 0 to 1 that
// LETRAVO can compare with its threshold.
void TestOcrCertainty::certaintyFormat() {
    QFETCH(float, certainty);
    QFETCH(QString, written);
    QCOMPARE(QString::fromStdString(letravo::ocrtool::formatCertainty(certainty)), written);
}

void TestOcrCertainty::certaintyOfEvidence_data() {
    QTest::addColumn<float>("tesseract");
    QTest::addColumn<bool>("modelsAgree");
    QTest::addColumn<float>("recogniser"); // its mean and lowest probability; < 0: did not read
    QTest::addColumn<bool>("readersAgree");
    QTest::addColumn<bool>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("trusted"); // at or above LETRAVO's 0.70
    QTest::newRow("every reader sure of the same text")
        << 93.0f << true << 0.99f << true << false << "W1200" << true;
    QTest::newRow("Tesseract unsure, the readers at odds")
        << 35.0f << false << 0.6f << false << false << "W12O0" << false;
    // The -1 says that the recogniser did not read this line, so Tesseract's 30 is the only
    // confidence given.
    QTest::newRow("a column Tesseract is unsure of")
        << 30.0f << true << -1.0f << false << true << QStringLiteral("便所") << false;
}

// The estimate grows with what the readers agree on and how sure they are.
void TestOcrCertainty::certaintyOfEvidence() {
    QFETCH(float, tesseract);
    QFETCH(bool, modelsAgree);
    QFETCH(float, recogniser);
    QFETCH(bool, readersAgree);
    QFETCH(bool, column);
    QFETCH(QString, text);
    QFETCH(bool, trusted);
    letravo::ocrtool::ReadingEvidence e;
    e.tesseract = tesseract;
    e.modelsAgree = modelsAgree;
    e.recogniserRead = recogniser >= 0;
    // The -1 of a recogniser that did not read becomes 0 here, so no negative probability reaches
    // the estimate; recogniserRead alone tells that case from a reading at probability 0.
    e.recogniserMean = e.recogniserMin = std::max(0.0f, recogniser);
    e.readersAgree = readersAgree;
    e.column = column;
    const float c = letravo::ocrtool::lineCertainty(text.toStdString(), e);
    QVERIFY2(c >= 0 && c <= 1, qPrintable(QString::number(c)));
    QVERIFY2((c >= 0.7f) == trusted, qPrintable(QString::number(c)));
}

void TestOcrCertainty::certaintyOfCaptures_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("big clear label") << "clear" << true;
    QTest::newRow("small label blurred and speckled") << "degraded" << false;
    QTest::newRow("smudge") << "smudge" << false;
}

// What the user must check is below LETRAVO's 0.70: a label anyone reads is
// above it, whatever the tool makes of a ruined one or of a smudge is not.
void TestOcrCertainty::certaintyOfCaptures() {
    QFETCH(QString, scene);
    QFETCH(bool, trusted);
    QImage image = blankImage(360, 160);
    {
        // The painter lives in a block of its own so that it has finished with the image before
        // bgrOf reads the pixels.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::black);
        if (scene == "smudge") {
            p.setBrush(QColor(60, 60, 60));
            p.drawEllipse(QRectF(120, 60, 70, 28));
            p.drawEllipse(QRectF(160, 70, 50, 22));
        } else {
            drawLabel(p, QStringLiteral("W1200"), QPointF(60, 100), 0, scene == "clear" ? 40 : 12);
        }
    }
    cv::Mat bgr = bgrOf(image);
    // The smudge is blurred and speckled as well, not only the small label.
    if (scene != "clear") {
        cv::GaussianBlur(bgr, bgr, cv::Size(), 1.6);
        // Signed 16-bit values are needed because about half of the noise is negative, which an
        // 8-bit image could not hold.
        cv::Mat noise(bgr.size(), CV_16SC3);
        // The fixed seed gives the same speckles on each run, so the result does not vary by
        // chance.
        cv::RNG rng(7);
        rng.fill(noise, cv::RNG::NORMAL, 0, 40);
        cv::Mat sum;
        bgr.convertTo(sum, CV_16SC3);
        sum += noise;
        // The conversion back saturates: white at 255 with noise of +30 is 285 in the sum and
        // becomes 255 again, where wrapping round would make it nearly black.
        sum.convertTo(bgr, CV_8UC3);
    }
    QTemporaryDir work;
    const QString path = work.filePath("capture.png");
    QVERIFY(letravo::ocrtool::writeImage(path.toStdString(), bgr));
    const Run run = runTool({path}, work.path());
    QCOMPARE(run.exitCode, 0);
    const QList<double> certainties = certaintiesOf(run);
    // A failed check inside certaintiesOf leaves only its inner lambda, so the test has to stop
    // here itself; otherwise certainties[0] below could index an empty list.
    if (QTest::currentTestFailed())
        return;
    const QString seen = run.lines.join(" | ") + " / " + QString::fromLatin1(run.certainties);
    if (trusted) {
        QVERIFY2(run.lines.size() == 1 && run.lines[0].startsWith("1: W1200,"), qPrintable(seen));
        // certaintiesOf has already matched the number of certainties to the number of lines, so
        // with one line there is an entry 0.
        QVERIFY2(certainties[0] >= 0.7, qPrintable(seen));
    }
    // For the scenes that are not trusted, reading nothing passes too, as the loop then has no
    // certainty to check.
    for (double c : certainties)
        QVERIFY2((c >= 0.7) == trusted, qPrintable(seen));
}

QTEST_MAIN(TestOcrCertainty)
#include "tst_ocrcertainty.moc"

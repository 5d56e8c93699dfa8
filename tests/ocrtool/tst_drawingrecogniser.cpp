#include "enginesettings.h"
#include "linecrop.h"
#include "readingfusion.h"
#include "textrecogniser.h"

#include <QColor>
#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <future>
#include <memory>
#include <opencv2/imgproc.hpp>
#include <stdexcept>

using namespace Qt::StringLiterals;
using letravo::ocrtool::TextRecogniser;

namespace {

const QString modelPath = QStringLiteral(LETRAVO_PROGRAM_DIR "/letravo-ocr-rec.onnx");
const QString keysPath = QStringLiteral(LETRAVO_PROGRAM_DIR "/letravo-ocr-rec-keys.txt");
const QString runtimeDir = QStringLiteral(LETRAVO_PROGRAM_DIR "/onnxruntime");

// The recogniser as the tool runs it: on ONNX Runtime where the build put
// it in the program folder.
letravo::ocrtool::NetworkFile recogniserFile() {
    letravo::ocrtool::NetworkFile file{modelPath.toStdString(), {}, {}};
    if (QFile::exists(runtimeDir + u"/libonnxruntime.so.1"_s)) {
        file.onnxRuntime = (runtimeDir + u"/letravo-ocr-rec.onnx"_s).toStdString();
        file.runtimeLibrary = (runtimeDir + u"/libonnxruntime.so.1"_s).toStdString();
    }
    return file;
}

// Drawing lines that share a label's crop with it.
enum class Rule {
    None,
    Under,  // a dimension line just below its figure, running on past both ends
    Across, // a wall or leader crossing the label steeply
};

} // namespace

Q_DECLARE_METATYPE(Rule)

namespace {

struct Line {
    cv::Mat bgr;
    QRectF ink; // the text's ink in the image
};

Line drawLine(const QString& text, const QFont& font, QColor ink, QColor ground, Rule rule) {
    const QRectF box = QFontMetricsF(font).tightBoundingRect(text);
    const double h = box.height();
    const double side = std::max(40.0, 2 * h);
    QImage image(int(std::ceil(box.width() + 2 * side)), int(std::ceil(5 * h)),
                 QImage::Format_RGB888);
    image.fill(ground);
    const QPointF at(side - box.left(), image.height() / 2.0 - box.center().y());
    QPainter p(&image);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(at, text);
    const QRectF inkBox = box.translated(at);
    p.setPen(QPen(ink, 1));
    if (rule == Rule::Under) {
        const double y = inkBox.bottom() + 0.25 * h;
        p.drawLine(QPointF(0, y), QPointF(image.width(), y));
    } else if (rule == Rule::Across) {
        // 75 degrees from the text, through its second character or so
        const double slant = image.height() / 2.0 / std::tan(75 * M_PI / 180);
        const double x = inkBox.left() + 0.4 * inkBox.width();
        p.drawLine(QPointF(x + slant, 0), QPointF(x - slant, image.height()));
    }
    p.end();
    cv::Mat rgb(image.height(), image.width(), CV_8UC3, image.bits(), image.bytesPerLine());
    Line line;
    cv::cvtColor(rgb, line.bgr, cv::COLOR_RGB2BGR);
    line.ink = inkBox;
    return line;
}

// The crop the tool hands the recogniser for a level line the detector
// boxed at `box` (the direction classifier never turns a level line over).
cv::Mat recogniserCrop(const cv::Mat& bgr, const QRectF& box) {
    const letravo::ocrtool::EngineSettings settings;
    const cv::Point2f center(float(box.center().x()), float(box.center().y()));
    const letravo::ocrtool::Crop crop = letravo::ocrtool::cutLineBand(
        bgr, center, {1, 0}, float(box.width()), float(box.height()), settings.endMargin);
    const letravo::ocrtool::Ink ink = letravo::ocrtool::findInk(crop.image);
    if (ink.empty())
        return {};
    return letravo::ocrtool::forRecogniser(ink, settings.recMargin);
}

} // namespace

class TestDrawingRecogniser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void readsDrawingLabels_data();
    void readsDrawingLabels();
    void keysOfAnotherModelAreRefused();
    void networksMadeAgainReadTheSame();

private:
    std::unique_ptr<TextRecogniser> m_recogniser;
};

void TestDrawingRecogniser::initTestCase() {
    for (const QString& path : {modelPath, keysPath})
        QVERIFY2(QFile::exists(path),
                 qPrintable(path + u" is missing: build letravo-ocr-models"_s));
    m_recogniser = std::make_unique<TextRecogniser>(recogniserFile(), keysPath.toStdString());
}

void TestDrawingRecogniser::readsDrawingLabels_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("ground");
    QTest::addColumn<Rule>("rule");
    const QString noto = u"Noto Sans CJK JP"_s, gothic = u"IPAGothic"_s, mincho = u"IPAMincho"_s,
                  dejavu = u"DejaVu Sans"_s;
    const QColor paper = Qt::white, screen = Qt::black;
    const QColor black = Qt::black, white = Qt::white, yellow = Qt::yellow, green = Qt::green;
    QTest::newRow("room name, kanji") << u"和室"_s << noto << 24 << black << paper << Rule::None;
    QTest::newRow("room name, katakana")
        << u"キッチン"_s << gothic << 20 << white << screen << Rule::None;
    QTest::newRow("room name crossed by a wall")
        << u"洗面所"_s << mincho << 28 << black << paper << Rule::Across;
    QTest::newRow("dimension on its line")
        << u"3,600"_s << dejavu << 18 << black << paper << Rule::Under;
    QTest::newRow("opening size with ×")
        << u"W1800×H2000"_s << noto << 16 << yellow << screen << Rule::None;
    QTest::newRow("pipe diameter with φ")
        << u"φ150"_s << gothic << 22 << green << screen << Rule::None;
    QTest::newRow("area with ㎡") << u"12.5㎡"_s << mincho << 26 << white << screen << Rule::Under;
    QTest::newRow("ceiling height crossed by a leader")
        << u"CH=2400"_s << dejavu << 20 << white << screen << Rule::Across;
    QTest::newRow("scale") << u"S=1/100"_s << noto << 18 << black << paper << Rule::None;
    QTest::newRow("floor level") << u"FL+450"_s << gothic << 32 << green << screen << Rule::Under;
}

// The crop is cut as the tool cuts a detector box (the ink and a little
// more), so that the model is judged on the input it gets in use.
void TestDrawingRecogniser::readsDrawingLabels() {
    QFETCH(QString, text);
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(QColor, ink);
    QFETCH(QColor, ground);
    QFETCH(Rule, rule);
    if (!QFontDatabase::hasFamily(family))
        QSKIP(qPrintable(family +
                         u" is not installed (Debian: fonts-noto-cjk, "
                         u"fonts-ipafont-gothic, fonts-ipafont-mincho, fonts-dejavu-core)"_s));
    QFont font(family);
    font.setPixelSize(pixelSize);
    const Line line = drawLine(text, font, ink, ground, rule);
    const double h = line.ink.height();
    const QRectF detected = line.ink.adjusted(-0.2 * h, -0.2 * h, 0.2 * h, 0.2 * h);
    const cv::Mat crop = recogniserCrop(line.bgr, detected);
    QVERIFY(!crop.empty());
    const letravo::ocrtool::CtcReading reading = m_recogniser->read(crop);
    // (QCOMPARE would print the kana and kanji as escapes)
    const QString read = QString::fromStdString(letravo::ocrtool::recogniserText(reading));
    QVERIFY2(read == text, qPrintable(u"read \"%1\", expected \"%2\""_s.arg(read, text)));
}

// A character list of another model (here one line short) would shift every
// character the model emits; it must stop the reading, not garble it.
void TestDrawingRecogniser::keysOfAnotherModelAreRefused() {
    QFile keys(keysPath);
    QVERIFY(keys.open(QIODevice::ReadOnly));
    QByteArray list = keys.readAll();
    if (list.endsWith('\n'))
        list.chop(1);
    list.truncate(list.lastIndexOf('\n') + 1);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString shortKeys = dir.filePath(u"keys.txt"_s);
    QFile out(shortKeys);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(list), list.size());
    out.close();
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(24);
    const Line line = drawLine(u"FL+450"_s, font, Qt::black, Qt::white, Rule::None);
    const cv::Mat crop = recogniserCrop(line.bgr, line.ink);
    QVERIFY(!crop.empty());
    TextRecogniser wrong(recogniserFile(), shortKeys.toStdString());
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, wrong.read(crop));
}

// Between captures the resident reader gives back every network and makes
// one again on a thread of its own while lines may already be waiting:
// the lines must read as on the networks before, none may wait forever.
// (On OpenCV: ONNX Runtime's networks are kept.)
void TestDrawingRecogniser::networksMadeAgainReadTheSame() {
    QFont font(u"DejaVu Sans"_s);
    font.setPixelSize(24);
    const Line line = drawLine(u"CH=2400"_s, font, Qt::black, Qt::white, Rule::None);
    const cv::Mat crop = recogniserCrop(line.bgr, line.ink);
    QVERIFY(!crop.empty());
    TextRecogniser recogniser(modelPath.toStdString(), keysPath.toStdString());
    recogniser.allowNetworks(2);
    const std::string before = recogniser.read(crop).text();
    QVERIFY(!before.empty());
    for (int round = 0; round < 3; ++round) {
        recogniser.releaseNetworks();
        recogniser.prepareNetwork();
        auto other = std::async(std::launch::async, [&] { return recogniser.read(crop).text(); });
        QCOMPARE(recogniser.read(crop).text(), before);
        QCOMPARE(other.get(), before);
    }
}

QTEST_MAIN(TestDrawingRecogniser)
#include "tst_drawingrecogniser.moc"

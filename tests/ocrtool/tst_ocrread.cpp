// Reading a line: what each reader's text goes through.

#include "linereader.h"
#include "ocrengine.h"
#include "ocrtooltest.h"

#include <atomic>

using namespace ocrtooltest;

namespace {

// A reader as a new one would be added: its class, and its line in the
// list of readers. It reads every line as `text`, and counts the lines
// it was handed.
class FixedReader : public letravo::ocrtool::LineReader {
public:
    FixedReader(std::string text, std::atomic<int>& handed)
        : m_text(std::move(text)), m_handed(handed) {}
    letravo::ocrtool::ReaderRole role() const override {
        return letravo::ocrtool::ReaderRole::Witness;
    }
    letravo::ocrtool::Reading read(const letravo::ocrtool::LineImages& line) override {
        if (!line.forTesseract.empty() && !line.forRecogniser.empty())
            ++m_handed;
        letravo::ocrtool::Reading r;
        r.text = m_text;
        r.role = role();
        return r;
    }

private:
    std::string m_text;
    std::atomic<int>& m_handed;
};

// The texts the engine reads on `bgr` with the program folder's models and
// `readers`.
QStringList readWith(const cv::Mat& bgr, std::vector<letravo::ocrtool::ReaderFactory> readers) {
    using namespace letravo::ocrtool;
    const std::string dir = programDir.toStdString() + "/";
    ModelPaths paths;
    paths.detector = dir + std::string(letravo::ocr::ocrDetectorFile);
    paths.classifier = dir + std::string(letravo::ocr::ocrClassifierFile);
    paths.recogniser = dir + std::string(letravo::ocr::ocrRecogniserFile);
    paths.recogniserKeys = dir + std::string(letravo::ocr::ocrRecogniserKeysFile);
    paths.tessdata = dir;
    OcrEngine engine(paths, {}, {}, std::move(readers));
    QStringList texts;
    for (const TextLine& l : engine.recognise(bgr))
        texts << QString::fromStdString(l.text);
    return texts;
}

} // namespace

class TestOcrRead : public QObject {
    Q_OBJECT
private slots:
    void readingCleanUp_data();
    void readingCleanUp();
    void aNewReaderIsOneLine();
    void labelsInOutlines_data();
    void labelsInOutlines();
    void aSureColumnIsNotReadAsALine();
};

void TestOcrRead::readingCleanUp_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("blanks between kanji go") << QStringLiteral("和 室") << QStringLiteral("和室");
    QTest::newRow("blank before a number stays")
        << QStringLiteral("和室 6.0帖") << QStringLiteral("和室 6.0帖");
    QTest::newRow("blanks between Latin words stay") << "LDK 12.5"
                                                     << "LDK 12.5";
    QTest::newRow("rule ends at both sides go") << "|GL+1200 -"
                                                << "GL+1200";
    QTest::newRow("inner marks stay") << "3,640"
                                      << "3,640";
    QTest::newRow("a sign in front stays") << "+3.200"
                                           << "+3.200";
    QTest::newRow("long vowel at the end stays")
        << QStringLiteral("バルコニー") << QStringLiteral("バルコニー");
    QTest::newRow("nothing but marks") << "|-."
                                       << "";
}

// What Tesseract adds around a label (blanks between CJK characters, the
// ends of rules and dash runs) comes off; the label's own marks stay.
void TestOcrRead::readingCleanUp() {
    QFETCH(QString, reading);
    QFETCH(QString, cleaned);
    using namespace letravo::ocrtool;
    QCOMPARE(QString::fromStdString(cleanTesseractText(reading.toStdString())), cleaned);
}

// A reader added to the list reads every line, and its reading is one the
// line's text is chosen from: here the only one that saw the drawing's ㎡
// where the label has a plain m, so the vocabulary takes its reading.
void TestOcrRead::aNewReaderIsOneLine() {
    using namespace letravo::ocrtool;
    QImage image = blankImage(360, 140);
    {
        QPainter p(&image);
        p.setPen(Qt::black);
        drawLabel(p, QStringLiteral("12.5m"), QPointF(40, 80), 0, 32);
    }
    const cv::Mat bgr = bgrOf(image);
    QCOMPARE(readWith(bgr, lineReaders()), QStringList{"12.5m"});

    std::atomic<int> handed = 0;
    std::vector<ReaderFactory> readers = lineReaders();
    readers.push_back(
        [&](const ReaderContext&) { return std::make_unique<FixedReader>("12.5㎡", handed); });
    QCOMPARE(readWith(bgr, std::move(readers)), QStringList{QStringLiteral("12.5㎡")});
    QCOMPARE(handed.load(), 1);
}

void TestOcrRead::labelsInOutlines_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("outline");
    QTest::newRow("grid bubble") << "X12"
                                 << "ring";
    QTest::newRow("one letter in a hexagon") << "C"
                                             << "hexagon";
    QTest::newRow("one digit in a ring") << "7"
                                         << "ring";
    QTest::newRow("a circled number is its own ring") << QStringLiteral("①") << "";
    QTest::newRow("brackets of the label's own") << QStringLiteral("(3)") << "";
}

// A label in a drawn outline reads without it (a ring read with the label
// is brackets: "(X12)"), and a label's own ring or brackets stay.
void TestOcrRead::labelsInOutlines() {
    QFETCH(QString, label);
    QFETCH(QString, outline);
    QImage image = blankImage(300, 200);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::black, 2));
        const QFont font = labelFont(26);
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(label);
        const QPointF centre(120, 100);
        drawLabel(p, label, centre - ink.center(), 0, 26);
        const double r = std::max(ink.width(), ink.height()) / 2 * 1.5 + 2;
        if (outline == "ring") {
            p.drawEllipse(centre, r, r);
        } else if (outline == "hexagon") {
            QPolygonF hexagon;
            for (int k = 0; k < 6; ++k)
                hexagon << centre + r * QPointF(std::cos((30 + 60 * k) * M_PI / 180),
                                                std::sin((30 + 60 * k) * M_PI / 180));
            p.drawPolygon(hexagon);
        }
        if (!outline.isEmpty()) // the grid axis the bubble ends
            p.drawLine(QPointF(centre.x() + r, centre.y()), QPointF(300, centre.y()));
    }
    QCOMPARE(readWith(bgrOf(image), letravo::ocrtool::lineReaders()), QStringList{label});
}

// A column of stacked characters the recogniser reads surely is read once,
// as the column: the line across its characters, which reads as noise
// either way round, is not handed to the other readers at all.
void TestOcrRead::aSureColumnIsNotReadAsALine() {
    using namespace letravo::ocrtool;
    QImage image = blankImage(200, 260);
    {
        QPainter p(&image);
        p.setPen(Qt::black);
        drawLabel(p, QStringLiteral("和"), QPointF(80, 90), 0, 40);
        drawLabel(p, QStringLiteral("室"), QPointF(80, 140), 0, 40);
    }
    std::atomic<int> handed = 0;
    std::vector<ReaderFactory> readers = lineReaders();
    readers.push_back(
        [&](const ReaderContext&) { return std::make_unique<FixedReader>("", handed); });
    QCOMPARE(readWith(bgrOf(image), std::move(readers)), QStringList{QStringLiteral("和室")});
    QCOMPARE(handed.load(), 1);
}

QTEST_MAIN(TestOcrRead)
#include "tst_ocrread.moc"

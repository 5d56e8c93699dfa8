#include "cad/capturetransform.h"
#include "drawingvocabulary.h"
#include "editing/resulttable.h"
#include "enginesettings.h"
#include "imagefile.h"
#include "lineconfidence.h"
#include "linecrop.h"
#include "loosetext.h"
#include "ocr/ocrfiles.h"
#include "ocr/resultreader.h"
#include "ocr/textlines.h"
#include "readingfusion.h"
#include "readonlyfolder.h"
#include "resultfile.h"
#include "tesseractreader.h"
#include "testfiles.h"
#include "textcleanup.h"
#include "textdetector.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <opencv2/imgproc.hpp>

namespace {

const QString programDir = QStringLiteral(LETRAVO_PROGRAM_DIR);
const QString tool = programDir + "/letravo-ocr";

struct Run {
    int exitCode = -1;
    QString stderrText;
    bool resultWritten = false;
    QStringList lines;
    bool certaintiesWritten = false;
    QByteArray certainties; // result.conf as written
};

// Runs the tool as the cut command does: the path goes unquoted after the
// program, so a path with blanks arrives split at them.
Run runTool(const QStringList& args, const QString& workDir, const QString& program = tool) {
    QProcess p;
    p.setWorkingDirectory(workDir);
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(60000)) {
        p.kill();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.stderrText = QString::fromUtf8(p.readAllStandardError());
    const QString result = workDir + "/result.txt";
    r.resultWritten = QFile::exists(result);
    if (r.resultWritten)
        r.lines = loadTextLines(result);
    const QString conf = workDir + "/result.conf";
    r.certaintiesWritten = QFile::exists(conf);
    if (r.certaintiesWritten)
        r.certainties = readFileBytes(conf);
    return r;
}

// result.conf beside result.txt: a line "0.93" for each of its lines, in
// UTF-8 with LF ends; returns the certainties, or fails the test.
QList<double> certaintiesOf(const Run& run) {
    QList<double> out;
    [&] {
        QVERIFY(run.certaintiesWritten);
        if (run.lines.isEmpty()) {
            QCOMPARE(run.certainties, QByteArray());
            return;
        }
        QVERIFY2(run.certainties.endsWith('\n') && !run.certainties.contains('\r'),
                 run.certainties.constData());
        const QList<QByteArray> rows = run.certainties.chopped(1).split('\n');
        QCOMPARE(rows.size(), run.lines.size());
        static const QRegularExpression twoDecimals(QStringLiteral("^[01]\\.\\d\\d$"));
        for (const QByteArray& row : rows) {
            QVERIFY2(twoDecimals.match(QString::fromLatin1(row)).hasMatch(), row.constData());
            const double v = row.toDouble();
            QVERIFY2(v >= 0 && v <= 1, row.constData());
            out << v;
        }
    }();
    return out;
}

// Where a label was drawn: the middle of the start of its first character
// (the base point the reader should find), in pixels, and its ink height.
struct Drawn {
    QString text;
    double angle; // degrees, counter-clockwise on the screen
    QPointF base;
    double height;
};

QFont labelFont(int pixelSize) {
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(pixelSize);
    return font;
}

Drawn drawLabel(QPainter& p, const QString& text, QPointF at, double angle, int pixelSize) {
    const QFont font = labelFont(pixelSize);
    p.setFont(font);
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    p.save();
    p.translate(at);
    p.rotate(-angle);
    p.drawText(QPointF(0, 0), text);
    const QPointF base = p.transform().map(QPointF(ink.left(), ink.center().y()));
    p.restore();
    return {text, angle, base, ink.height()};
}

// An RGB888 image as OpenCV's BGR, copied.
cv::Mat bgrOf(const QImage& image) {
    const cv::Mat rgb(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.bits()),
                      size_t(image.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// Text found beyond a box's end: none before it, and after it none, or
// the `missing` part, give or take a pixel or two.
void checkReach(const letravo::ocrtool::Reach& r, bool goesOn, float missing) {
    QCOMPARE(r.before, 0.0f);
    if (goesOn) {
        QVERIFY2(std::abs(r.after - missing) <= 2,
                 qPrintable(QString("found %1 px more, %2 px missing").arg(r.after).arg(missing)));
    } else {
        QCOMPARE(r.after, 0.0f);
    }
}

QImage blankImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::white);
    return image;
}

// A PNG of an 8-bit RGB image of that size without its pixels: the
// signature, the IHDR chunk and the IEND chunk.
// One character of a recogniser's reading, read with `probability`.
letravo::ocrtool::CtcCharacter readAs(QChar c, float probability) {
    letravo::ocrtool::CtcCharacter read;
    read.utf8 = QString(c).toStdString();
    read.probability = probability;
    return read;
}

QByteArray pngHeader(quint32 width, quint32 height) {
    QByteArray ihdr("IHDR");
    for (quint32 v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            ihdr += char((v >> shift) & 0xff);
    ihdr += QByteArray("\x08\x02\x00\x00\x00", 5);
    quint32 crc = 0xffffffffu;
    for (char byte : ihdr) {
        crc ^= quint8(byte);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xffffffffu;
    QByteArray png("\x89PNG\r\n\x1a\n\x00\x00\x00\x0d", 12);
    png += ihdr;
    for (int shift = 24; shift >= 0; shift -= 8)
        png += char((crc >> shift) & 0xff);
    return png + QByteArray("\x00\x00\x00\x00IEND\xae\x42\x60\x82", 12);
}

struct FixedColumns {
    int widths[8] = {64, 64, 64, 64, 64, 64, 0, 0};
    GridColumnWidths callbacks() {
        return {[](const QString& s) { return int(s.size()) * 10; },
                [this](int c) { return widths[c]; }, [this](int c, int w) { widths[c] = w; }};
    }
};

} // namespace

class TestOcrTool : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void everyOcrFileInProgramFolder();
    void labelsReachTheGrid_data();
    void labelsReachTheGrid();
    void imageWithoutTextGivesEmptyFile();
    void refusals_data();
    void refusals();
    void resultLineSurvivesTheReader_data();
    void resultLineSurvivesTheReader();
    void resultFilesAreReplacedWhole_data();
    void resultFilesAreReplacedWhole();
    void certaintyFormat_data();
    void certaintyFormat();
    void certaintyOfEvidence_data();
    void certaintyOfEvidence();
    void certaintyOfCaptures_data();
    void certaintyOfCaptures();
    void readingCleanUp_data();
    void readingCleanUp();
    void recogniserReadsFirst_data();
    void recogniserReadsFirst();
    void imagesReadAsBgr_data();
    void imagesReadAsBgr();
    void transparentPixelsAreOverWhite();
    void passBoxesMerge_data();
    void passBoxesMerge();
    void looseText_data();
    void looseText();
    void vocabularyChooses_data();
    void vocabularyChooses();
    void drawingSignsRead_data();
    void drawingSignsRead();
    void crossingLineTakenOut_data();
    void crossingLineTakenOut();
    void columnCells_data();
    void columnCells();
    void inkBeyondTheBox_data();
    void inkBeyondTheBox();
    void longerCutChosen_data();
    void longerCutChosen();
    void secondChoiceMakesAWord_data();
    void secondChoiceMakesAWord();
    void columnGoesOn_data();
    void columnGoesOn();
    void steepLabelsReadTheirWay();

private:
    QTemporaryDir m_dir;
    QString m_twoLabels;
    QList<Drawn> m_drawn;
};

void TestOcrTool::initTestCase() {
    QVERIFY(m_dir.isValid());
    QImage image = blankImage(420, 260);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::black);
        m_drawn << drawLabel(p, QStringLiteral("洋室"), QPointF(40, 70), 0, 36);
        m_drawn << drawLabel(p, QStringLiteral("W900"), QPointF(330, 220), 90, 32);
        // line work beside the labels, as on a plan
        p.drawLine(10, 120, 260, 120);
        p.drawRect(20, 20, 200, 200);
    }
    QVERIFY(QDir(m_dir.path()).mkpath("folder with blanks"));
    m_twoLabels = m_dir.filePath("folder with blanks/two labels.png");
    QVERIFY(image.save(m_twoLabels));
}

void TestOcrTool::everyOcrFileInProgramFolder() {
    for (std::string_view name : letravo::ocr::ocrFiles) {
        const QString path = programDir + "/" + QString::fromUtf8(name.data(), name.size());
        QVERIFY2(QFileInfo(path).isFile() && QFileInfo(path).size() > 0, qPrintable(path));
    }
}

void TestOcrTool::labelsReachTheGrid_data() {
    QTest::addColumn<bool>("splitAtBlanks");
    QTest::newRow("path as one argument") << false;
    QTest::newRow("path split at its blanks") << true;
}

void TestOcrTool::labelsReachTheGrid() {
    QFETCH(bool, splitAtBlanks);
    QTemporaryDir work; // not the program folder: the models are found beside the tool
    const QStringList args = splitAtBlanks ? m_twoLabels.split(' ') : QStringList{m_twoLabels};
    QVERIFY(args.size() > 1 || !splitAtBlanks);
    const Run run = runTool(args, work.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.resultWritten);

    const QByteArray raw = readFileBytes(work.filePath("result.txt"));
    QVERIFY2(!raw.startsWith("\xEF\xBB\xBF") && !raw.contains('\r'), raw.constData());
    certaintiesOf(run);
    if (QTest::currentTestFailed())
        return;

    // Scale 1 and the origin at the image's top-left: drawing X = px, Y = -py.
    const CaptureTransform transform{1.0, 0.0, 0.0, 420, 260};
    ResultTable grid;
    FixedColumns columns;
    QCOMPARE(
        readResultSL(run.lines, transform, grid, work.filePath("copy.tsv"), columns.callbacks()),
        2);
    for (const Drawn& d : m_drawn) {
        int found = 0;
        for (int r = 1; r < grid.rowCount(); ++r) {
            if (grid.cell(r, ResultTable::Text) == d.text)
                found = r;
        }
        QVERIFY2(found, qPrintable(d.text + " not in " + run.lines.join(" | ")));
        const double angle = grid.cell(found, ResultTable::Angle).trimmed().toDouble();
        const double x = grid.cell(found, ResultTable::X).trimmed().toDouble();
        const double y = -grid.cell(found, ResultTable::Y).trimmed().toDouble();
        QCOMPARE(angle, d.angle);
        const double off = std::hypot(x - d.base.x(), y - d.base.y());
        QVERIFY2(off < 0.25 * d.height,
                 qPrintable(QString("%1: base point (%2, %3), drawn at (%4, %5)")
                                .arg(d.text)
                                .arg(x)
                                .arg(y)
                                .arg(d.base.x())
                                .arg(d.base.y())));
    }
}

void TestOcrTool::imageWithoutTextGivesEmptyFile() {
    QTemporaryDir work;
    QImage image = blankImage(320, 200);
    {
        QPainter p(&image);
        p.setPen(Qt::black);
        p.drawRect(30, 30, 200, 120);
        p.drawLine(0, 180, 319, 180);
    }
    const QString path = work.filePath("plain.png");
    QVERIFY(image.save(path));
    const Run run = runTool({path}, work.path());
    QCOMPARE(run.exitCode, 0);
    QVERIFY(run.resultWritten);
    QCOMPARE(QFileInfo(work.filePath("result.txt")).size(), 0);
    QVERIFY(run.certaintiesWritten);
    QCOMPARE(run.certainties, QByteArray());
}

void TestOcrTool::refusals_data() {
    QTest::addColumn<QString>("setup");
    QTest::newRow("missing image") << "missing";
    QTest::newRow("file that is no image") << "garbage";
    QTest::newRow("no argument") << "none";
    QTest::newRow("tool copied away from its model files") << "bare tool";
    QTest::newRow("image larger than any screen") << "huge";
    QTest::newRow("working folder that cannot be written") << "locked folder";
}

// Each refusal leaves the folder as it was (an earlier result.txt and
// result.conf included), says why on stderr and exits non-zero.
void TestOcrTool::refusals() {
    QFETCH(QString, setup);
    QTemporaryDir work;
    const QString earlier = work.filePath("result.txt");
    QVERIFY(writeFileBytes(earlier, "earlier\n"));
    QVERIFY(writeFileBytes(work.filePath("result.conf"), "0.50\n"));
    QString program = tool;
    QStringList args{work.filePath("no such image.png")};
    if (setup == "garbage") {
        args = QStringList{work.filePath("not-an-image.png")};
        QVERIFY(writeFileBytes(args[0], "this is not a PNG"));
    } else if (setup == "none") {
        args.clear();
    } else if (setup == "bare tool") {
        program = work.filePath("letravo-ocr");
        QVERIFY(QFile::copy(tool, program));
        args = QStringList{m_twoLabels};
    } else if (setup == "huge") {
        // Only the header: the size is refused before any pixel is decoded.
        args = QStringList{work.filePath("huge.png")};
        QVERIFY(writeFileBytes(args[0], pngHeader(20000, 20000)));
    }
    std::unique_ptr<ReadOnlyFolder> locked;
    if (setup == "locked folder") {
        args = QStringList{m_twoLabels};
        locked = std::make_unique<ReadOnlyFolder>(work.path());
        if (!locked->active())
            QSKIP("this file system lets every folder be written");
    }
    const Run run = runTool(args, work.path(), program);
    locked.reset();
    // The reason, where the tool can tell one.
    const QMap<QString, QString> reason{{"missing", "no image file"},
                                        {"garbage", "it is no image that can be read"},
                                        {"huge", "it is 20000 x 20000 pixels"},
                                        {"locked folder", "cannot write result.txt"}};
    QVERIFY2(run.stderrText.contains(reason.value(setup)), qPrintable(run.stderrText));
    QVERIFY2(run.exitCode > 0, qPrintable(QString::number(run.exitCode)));
    QVERIFY(!run.stderrText.trimmed().isEmpty());
    QCOMPARE(run.lines, QStringList{"earlier"});
    QCOMPARE(run.certainties, QByteArray("0.50\n"));
    QVERIFY(!QFile::exists(work.filePath("result.txt.tmp")));
    QVERIFY(!QFile::exists(work.filePath("result.conf.tmp")));
}

void TestOcrTool::resultLineSurvivesTheReader_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("Japanese") << QStringLiteral("和室 6.0帖") << QStringLiteral("和室 6.0帖");
    QTest::newRow("colon in the text") << "S=1:50"
                                       << "S=1:50";
    QTest::newRow("brackets in the text") << "A(1), (2)"
                                          << "A(1), (2)";
    QTest::newRow("line break becomes a blank") << "GL\n+1200"
                                                << "GL +1200";
}

// Whatever a reading holds, the line keeps one record and the reader gets
// back the text and the corners.
void TestOcrTool::resultLineSurvivesTheReader() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    letravo::ocrtool::TextLine line;
    line.text = text.toStdString();
    line.corners = {cv::Point2f(10.4f, 20), cv::Point2f(110, 20), cv::Point2f(110, 40.4f),
                    cv::Point2f(10, 40)};
    const QString formatted = QString::fromStdString(letravo::ocrtool::formatResultLine(7, line));
    ResultTable grid;
    FixedColumns columns;
    QTemporaryDir work;
    QCOMPARE(readResultSL({formatted}, CaptureTransform{1, 0, 0, 200, 100}, grid,
                          work.filePath("copy.tsv"), columns.callbacks()),
             1);
    QCOMPARE(grid.cell(1, ResultTable::Text), expected);
    QCOMPARE(grid.cell(1, ResultTable::PixelCorners), QString("10,20,110,20,110,40,10,40"));
    QCOMPARE(grid.cell(1, ResultTable::Angle).trimmed(), QString("0.0"));
}

void TestOcrTool::resultFilesAreReplacedWhole_data() {
    QTest::addColumn<QString>("blocked");
    QTest::newRow("result.txt cannot be made") << "result.txt.tmp";
    QTest::newRow("result.conf cannot be made") << "result.conf.tmp";
}

// The two files are written together: both whole, or, when either cannot
// be made, neither, and the earlier pair stays as it was.
void TestOcrTool::resultFilesAreReplacedWhole() {
    QFETCH(QString, blocked);
    using namespace letravo::ocrtool;
    QTemporaryDir work;
    const std::string text = work.filePath("result.txt").toStdString();
    const std::string conf = work.filePath("result.conf").toStdString();
    TextLine a;
    a.text = "A";
    a.corners = {cv::Point2f(0, 0), cv::Point2f(9, 0), cv::Point2f(9, 9), cv::Point2f(0, 9)};
    a.certainty = 0.934f;
    TextLine b = a;
    b.certainty = 0.2f;
    std::string error;
    QVERIFY(writeResultFiles(text, conf, {a, b}, error));
    QCOMPARE(loadTextLines(work.filePath("result.txt")).size(), 2);
    QCOMPARE(readFileBytes(work.filePath("result.conf")), QByteArray("0.93\n0.20\n"));
    QVERIFY(writeResultFiles(text, conf, {}, error));
    QCOMPARE(QFileInfo(work.filePath("result.txt")).size(), 0);
    QCOMPARE(QFileInfo(work.filePath("result.conf")).size(), 0);

    // A folder in the way of a temporary file stops root too.
    QVERIFY(writeResultFiles(text, conf, {b}, error));
    QVERIFY(QDir(work.path()).mkdir(blocked));
    error.clear();
    QVERIFY(!writeResultFiles(text, conf, {a, a, a}, error));
    QVERIFY(!error.empty());
    QCOMPARE(loadTextLines(work.filePath("result.txt")).size(), 1);
    QCOMPARE(readFileBytes(work.filePath("result.conf")), QByteArray("0.20\n"));
    QCOMPARE(QDir(work.path()).entryList(QDir::Files).size(), 2);
}

void TestOcrTool::certaintyFormat_data() {
    QTest::addColumn<float>("certainty");
    QTest::addColumn<QString>("written");
    QTest::newRow("rounded to two decimals") << 0.934f << "0.93";
    QTest::newRow("rounded up to one") << 0.9996f << "1.00";
    QTest::newRow("zero") << 0.0f << "0.00";
    QTest::newRow("above one is one") << 1.5f << "1.00";
    QTest::newRow("below zero is zero") << -0.2f << "0.00";
    QTest::newRow("not a number is zero") << std::nanf("") << "0.00";
}

// Whatever the model gives, result.conf holds a number from 0 to 1 that
// LETRAVO can compare with its threshold.
void TestOcrTool::certaintyFormat() {
    QFETCH(float, certainty);
    QFETCH(QString, written);
    QCOMPARE(QString::fromStdString(letravo::ocrtool::formatCertainty(certainty)), written);
}

void TestOcrTool::readingCleanUp_data() {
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
    QTest::newRow("a scale's S read as $") << "$=1/50"
                                           << "S=1/50";
    QTest::newRow("a scale's slash read as 7") << "S=17100"
                                               << "S=1/100";
    QTest::newRow("a dollar elsewhere stays") << "A$=5"
                                              << "A$=5";
    QTest::newRow("a scale read right stays") << "S=1/200"
                                              << "S=1/200";
}

// What Tesseract adds around a label (blanks between CJK characters, the
// ends of rules and dash runs) comes off; the label's own marks stay.
void TestOcrTool::readingCleanUp() {
    QFETCH(QString, reading);
    QFETCH(QString, cleaned);
    using namespace letravo::ocrtool;
    QCOMPARE(QString::fromStdString(cleanTesseractText(reading.toStdString())), cleaned);
}

void TestOcrTool::recogniserReadsFirst_data() {
    QTest::addColumn<QString>("tesseract");
    QTest::addColumn<float>("tesseractConfidence");
    QTest::addColumn<QString>("recogniser");
    QTest::addColumn<QString>("lowest"); // the characters read with probability 0.3
    QTest::addColumn<QString>("kept");
    QTest::newRow("a sure recogniser reads kana Tesseract missed")
        << QStringLiteral("キッチソ") << 95.0f << QStringLiteral("キッチン") << QString()
        << QStringLiteral("キッチン");
    QTest::newRow("an unsure recogniser gives way to a sure Tesseract")
        << QStringLiteral("洗面所") << 92.0f << QStringLiteral("洗面沂") << QStringLiteral("沂")
        << QStringLiteral("洗面所");
    QTest::newRow("... but not to an unsure one")
        << QStringLiteral("洗面听") << 60.0f << QStringLiteral("洗面所") << QStringLiteral("所")
        << QStringLiteral("洗面所");
    QTest::newRow("... nor to one of marks alone")
        << QStringLiteral("--") << 95.0f << QStringLiteral("EV") << QStringLiteral("V")
        << QStringLiteral("EV");
    QTest::newRow("the same reading whatever the blanks")
        << QStringLiteral("天井高 CH=2400") << 95.0f << QStringLiteral("天井高CH=2400")
        << QStringLiteral("天") << QStringLiteral("天井高CH=2400");
    QTest::newRow("nothing from the recogniser: no line, whatever Tesseract saw")
        << QStringLiteral("WC") << 95.0f << QString() << QString() << QString();
    QTest::newRow("full-width Latin narrowed, the wave dash kept")
        << QString() << 0.0f << QStringLiteral("\uFF11\uFF5E\uFF13\uFF26") << QString()
        << QStringLiteral("1\uFF5E3F");
    QTest::newRow("capital phi as the small one, stray marks at the ends dropped")
        << QString() << 0.0f << QStringLiteral("-\u03A6150.") << QString()
        << QStringLiteral("\u03C6150");
    QTest::newRow("no blank between Japanese characters")
        << QString() << 0.0f << QStringLiteral("和 室 6帖") << QString()
        << QStringLiteral("和室 6帖");
}

// Reading every line, the drawing recogniser's text is kept unless it
// stumbled over a character where Tesseract is sure of another reading.
void TestOcrTool::recogniserReadsFirst() {
    QFETCH(QString, tesseract);
    QFETCH(float, tesseractConfidence);
    QFETCH(QString, recogniser);
    QFETCH(QString, lowest);
    QFETCH(QString, kept);
    using namespace letravo::ocrtool;
    CtcReading ctc;
    for (const QChar c : recogniser)
        ctc.characters.push_back(readAs(c, lowest.contains(c) ? 0.3f : 0.98f));
    Reading t;
    t.text = tesseract.toStdString();
    t.confidence = tesseractConfidence;
    const std::string chosen = preferTesseract(t, ctc) ? t.text : recogniserText(ctc);
    QCOMPARE(QString::fromStdString(chosen), kept);
}

void TestOcrTool::imagesReadAsBgr_data() {
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("RGB PNG") << int(QImage::Format_RGB888) << "png";
    QTest::newRow("PNG with alpha") << int(QImage::Format_ARGB32) << "png";
    QTest::newRow("palette PNG") << int(QImage::Format_Indexed8) << "png";
    QTest::newRow("grey PNG") << int(QImage::Format_Grayscale8) << "png";
    QTest::newRow("BMP") << int(QImage::Format_RGB888) << "bmp";
}

// Whatever the file's pixel format, the engine gets 8-bit BGR of the same
// colours and size: the detector's input is normalised per channel.
void TestOcrTool::transparentPixelsAreOverWhite() {
    // Black under full transparency, as screen grabbers often leave it: read
    // as the white a viewer shows there, not as a black page.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(0, 0, 0, 0));
    image.setPixel(1, 0, qRgba(0, 0, 0, 255));
    image.setPixel(2, 0, qRgba(200, 0, 0, 128));
    QTemporaryDir work;
    const QString path = work.filePath("capture.png");
    QVERIFY(image.save(path));
    const cv::Mat bgr = letravo::ocrtool::readImage(path.toStdString());
    QCOMPARE(bgr.at<cv::Vec3b>(0, 0), cv::Vec3b(255, 255, 255));
    QCOMPARE(bgr.at<cv::Vec3b>(0, 1), cv::Vec3b(0, 0, 0));
    const cv::Vec3b half = bgr.at<cv::Vec3b>(0, 2); // 200 over white at 128/255: 227
    QVERIFY(qAbs(half[2] - 227) <= 1 && qAbs(half[1] - 127) <= 1 && qAbs(half[0] - 127) <= 1);
}

void TestOcrTool::imagesReadAsBgr() {
    QFETCH(int, format);
    QFETCH(QString, suffix);
    const bool grey = format == QImage::Format_Grayscale8;
    QImage image(5, 3, QImage::Format_RGB888);
    image.fill(QColor(10, 20, 30));
    image.setPixelColor(4, 2, QColor(200, 100, 50));
    image.setPixelColor(0, 1, QColor(255, 255, 255));
    image = image.convertToFormat(QImage::Format(format));
    QTemporaryDir work;
    const QString path = work.filePath("capture." + suffix);
    QVERIFY(image.save(path));
    const cv::Mat bgr = letravo::ocrtool::readImage(path.toStdString());
    QCOMPARE(bgr.type(), CV_8UC3);
    QCOMPARE(bgr.cols, 5);
    QCOMPARE(bgr.rows, 3);
    for (const QPoint at : {QPoint(4, 2), QPoint(0, 1), QPoint(2, 0)}) {
        const QColor want = image.pixelColor(at);
        const cv::Vec3b got = bgr.at<cv::Vec3b>(at.y(), at.x());
        QCOMPARE(int(got[0]), want.blue());
        QCOMPARE(int(got[1]), want.green());
        QCOMPARE(int(got[2]), want.red());
        if (grey)
            QCOMPARE(int(got[0]), int(got[2]));
    }
}

// Boxes as "cx cy width height angle; ..."; the merge is described by the
// long sides of the boxes it leaves, in order.
void TestOcrTool::passBoxesMerge_data() {
    QTest::addColumn<QString>("found");
    QTest::addColumn<QString>("added");
    QTest::addColumn<float>("replaceLonger");
    QTest::addColumn<QString>("longSides");
    QTest::newRow("a piece of a steep line gives way to the whole line")
        << "100 100 20 14 60"
        << "105 110 60 14 60" << 1.3f << "60";
    QTest::newRow("without replacing, the piece stays and nothing is doubled")
        << "100 100 20 14 60"
        << "105 110 60 14 60" << 0.0f << "20";
    QTest::newRow("a line found whole is not doubled") << "105 110 58 14 60"
                                                       << "105 110 60 14 60" << 1.3f << "58";
    QTest::newRow("two pieces of one line both give way") << "90 90 20 14 60; 120 140 20 14 60"
                                                          << "105 115 80 14 60" << 1.3f << "80";
    QTest::newRow("a long level line under the steep one stays")
        << "105 110 200 40 0"
        << "105 110 60 14 60" << 1.3f << "200";
    QTest::newRow("a label the steep line only grazes stays") << "130 110 40 10 0"
                                                              << "105 110 60 14 60" << 1.3f << "40";
    QTest::newRow("a line elsewhere is added") << "300 300 20 14 60"
                                               << "105 110 60 14 60" << 1.3f << "20 60";
}

// The turned detector pass adds the steep lines the first pass missed, and
// takes the place of pieces of them the first pass cut short.
void TestOcrTool::passBoxesMerge() {
    QFETCH(QString, found);
    QFETCH(QString, added);
    QFETCH(float, replaceLonger);
    QFETCH(QString, longSides);
    using namespace letravo::ocrtool;
    auto parse = [](const QString& text) {
        std::vector<DetectedBox> boxes;
        for (const QString& item : text.split(';')) {
            const QStringList v = item.simplified().split(' ');
            boxes.push_back({cv::RotatedRect({v[0].toFloat(), v[1].toFloat()},
                                             {v[2].toFloat(), v[3].toFloat()}, v[4].toFloat()),
                             0.8f});
        }
        return boxes;
    };
    std::vector<DetectedBox> boxes = parse(found);
    addPassBox(boxes, parse(added).front(), replaceLonger);
    QStringList sides;
    for (const DetectedBox& b : boxes)
        sides << QString::number(std::max(b.rect.size.width, b.rect.size.height));
    QCOMPARE(sides.join(' '), longSides);
}

namespace {

// A small plan for the search for text the detector missed: what is drawn
// is named by `scene`; `label` is where the expected text lies, `found` a
// box the detector is taken to have found.
cv::Mat drawScene(const QString& scene, QRectF& label, std::vector<cv::RotatedRect>& found) {
    const bool dark = scene == "light on dark";
    QImage image(320, 200, QImage::Format_RGB888);
    image.fill(dark ? QColor(20, 24, 30) : QColor(Qt::white));
    QPainter p(&image);
    p.setPen(dark ? Qt::white : Qt::black);
    if (scene == "dimension line") {
        // the line, its extension lines and ticks: no text
        p.drawLine(30, 100, 290, 100);
        for (int x : {40, 160, 280}) {
            p.drawLine(x, 88, x, 112);
            p.drawLine(x - 6, 106, x + 6, 94);
        }
    } else if (scene == "dash run") {
        for (int x = 20; x < 300; x += 20)
            p.drawLine(x, 150, x + 11, 150);
        for (int y = 20; y < 130; y += 20)
            p.drawLine(60, y, 60, y + 11);
    } else if (scene == "door swing") {
        // a door of 30 pixels: its leaf and the arc it sweeps
        p.drawLine(100, 130, 100, 100);
        p.drawArc(QRect(70, 100, 60, 60), 0, 90 * 16);
    } else if (scene == "hatching") {
        p.drawRect(40, 40, 200, 120);
        for (int k = -120; k < 200; k += 8) {
            const int x0 = std::max(40, 40 + k), x1 = std::min(240, 160 + k);
            if (x0 < x1)
                p.drawLine(x0, x0 - k, x1, x1 - k);
        }
    } else {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(28);
        p.setFont(font);
        const QString text = scene == "at an angle" ? "DN" : scene == "leftover" ? "1:100" : "X1";
        const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
        p.save();
        p.translate(120, 110);
        if (scene == "at an angle")
            p.rotate(-30);
        p.drawText(QPointF(0, 0), text);
        label = p.transform().mapRect(ink);
        p.restore();
        const cv::Point2f middle(float(label.center().x()), float(label.center().y()));
        if (scene == "found")
            found.emplace_back(middle,
                               cv::Size2f(float(label.width()) + 4, float(label.height()) + 4), 0);
        if (scene == "leftover") {
            // the detector took ":100" and left the "1"
            const float x0 = float(label.left() + 0.3 * label.width());
            found.emplace_back(cv::Point2f((x0 + float(label.right())) / 2, middle.y),
                               cv::Size2f(float(label.right()) - x0, float(label.height()) + 4), 0);
        }
        if (scene == "between walls") {
            p.drawLine(100, 20, 100, 180);
            p.drawLine(175, 20, 175, 180);
            p.drawLine(20, 60, 300, 60);
        }
    }
    p.end();
    cv::Mat bgr = bgrOf(image);
    return bgr;
}

} // namespace

void TestOcrTool::looseText_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<int>("boxes");
    QTest::addColumn<double>("angle"); // of the box's long side, degrees, y down
    QTest::newRow("grid mark standing alone") << "alone" << 1 << 0.0;
    QTest::newRow("light on dark") << "light on dark" << 1 << 0.0;
    QTest::newRow("between walls that do not touch it") << "between walls" << 1 << 0.0;
    QTest::newRow("short label at an angle") << "at an angle" << 1 << -30.0;
    QTest::newRow("label the detector found") << "found" << 0 << 0.0;
    QTest::newRow("leftover beside a found label") << "leftover" << 0 << 0.0;
    QTest::newRow("dimension line with ticks") << "dimension line" << 0 << 0.0;
    QTest::newRow("dash runs") << "dash run" << 0 << 0.0;
    QTest::newRow("hatching") << "hatching" << 0 << 0.0;
    QTest::newRow("door swing") << "door swing" << 0 << 0.0;
}

void TestOcrTool::looseText() {
    QFETCH(QString, scene);
    QFETCH(int, boxes);
    QFETCH(double, angle);
    QRectF label;
    std::vector<cv::RotatedRect> found;
    const cv::Mat bgr = drawScene(scene, label, found);
    const std::vector<cv::RotatedRect> rows = letravo::ocrtool::findLooseText(bgr, found);
    QStringList seen;
    for (const cv::RotatedRect& r : rows)
        seen << QString("%1,%2 %3x%4 at %5")
                    .arg(r.center.x)
                    .arg(r.center.y)
                    .arg(r.size.width)
                    .arg(r.size.height)
                    .arg(r.angle);
    QVERIFY2(int(rows.size()) == boxes, qPrintable(seen.join(" | ")));
    if (boxes == 0)
        return;
    const cv::RotatedRect& r = rows.front();
    QVERIFY2(label.contains(QPointF(r.center.x, r.center.y)), qPrintable(seen.join(" | ")));
    // the box holds the whole label: its long side is at least the ink's
    // extent along the text
    const double longSide = std::max(r.size.width, r.size.height);
    const double reach = std::max(label.width(), label.height());
    QVERIFY2(longSide >= 0.75 * reach && longSide <= 1.3 * reach, qPrintable(seen.join(" | ")));
    // the side along the text points the text's way (either way round)
    double along = r.size.width >= r.size.height ? r.angle : r.angle + 90;
    along = std::fmod(along + 270, 180) - 90;
    QVERIFY2(std::abs(along - angle) < 6, qPrintable(seen.join(" | ")));
}

void TestOcrTool::certaintyOfEvidence_data() {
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
    QTest::newRow("a column Tesseract is unsure of")
        << 30.0f << true << -1.0f << false << true << QStringLiteral("便所") << false;
}

// The estimate grows with what the readers agree on and how sure they are.
void TestOcrTool::certaintyOfEvidence() {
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
    e.recogniserMean = e.recogniserMin = std::max(0.0f, recogniser);
    e.readersAgree = readersAgree;
    e.column = column;
    const float c = letravo::ocrtool::lineCertainty(text.toStdString(), e);
    QVERIFY2(c >= 0 && c <= 1, qPrintable(QString::number(c)));
    QVERIFY2((c >= 0.7f) == trusted, qPrintable(QString::number(c)));
}

void TestOcrTool::certaintyOfCaptures_data() {
    QTest::addColumn<QString>("scene");
    QTest::addColumn<bool>("trusted");
    QTest::newRow("big clear label") << "clear" << true;
    QTest::newRow("small label blurred and speckled") << "degraded" << false;
    QTest::newRow("smudge") << "smudge" << false;
}

// What the user must check is below LETRAVO's 0.70: a label anyone reads is
// above it, whatever the tool makes of a ruined one or of a smudge is not.
void TestOcrTool::certaintyOfCaptures() {
    QFETCH(QString, scene);
    QFETCH(bool, trusted);
    QImage image = blankImage(360, 160);
    {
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
    if (scene != "clear") {
        cv::GaussianBlur(bgr, bgr, cv::Size(), 1.6);
        cv::Mat noise(bgr.size(), CV_16SC3);
        cv::RNG rng(7);
        rng.fill(noise, cv::RNG::NORMAL, 0, 40);
        cv::Mat sum;
        bgr.convertTo(sum, CV_16SC3);
        sum += noise;
        sum.convertTo(bgr, CV_8UC3);
    }
    QTemporaryDir work;
    const QString path = work.filePath("capture.png");
    QVERIFY(letravo::ocrtool::writeImage(path.toStdString(), bgr));
    const Run run = runTool({path}, work.path());
    QCOMPARE(run.exitCode, 0);
    const QList<double> certainties = certaintiesOf(run);
    if (QTest::currentTestFailed())
        return;
    const QString seen = run.lines.join(" | ") + " / " + QString::fromLatin1(run.certainties);
    if (trusted) {
        QVERIFY2(run.lines.size() == 1 && run.lines[0].startsWith("1: W1200,"), qPrintable(seen));
        QVERIFY2(certainties[0] >= 0.7, qPrintable(seen));
    }
    for (double c : certainties)
        QVERIFY2((c >= 0.7) == trusted, qPrintable(seen));
}

void TestOcrTool::vocabularyChooses_data() {
    QTest::addColumn<QString>("reading");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("square metres spelt m2 by the recogniser")
        << QStringLiteral("リビング 12.5m") << QStringList{QStringLiteral("リピンク12.5m²")}
        << QStringLiteral("リビング 12.5㎡");
    QTest::newRow("times between dimensions, blanks inside the value")
        << "W1800 XH2000" << QStringList{QStringLiteral("W1800 × H2000")}
        << QStringLiteral("W1800×H2000");
    QTest::newRow("phi read as a kana before digits")
        << QStringLiteral("ゅ150 排水管") << QStringList{QStringLiteral("Φ150排水官")}
        << QStringLiteral("φ150 排水管");
    QTest::newRow("plus and minus zero")
        << "FL+0" << QStringList{QStringLiteral("FL±0")} << QStringLiteral("FL±0");
    QTest::newRow("other digits: no choice")
        << "12.5m" << QStringList{QStringLiteral("12.6㎡")} << "12.5m";
    QTest::newRow("a steel section keeps its x")
        << "H-400x200x8x13" << QStringList{QStringLiteral("H-400×200×8×13")} << "H-400x200x8x13";
    QTest::newRow("a plain value is not given a sign")
        << "2400" << QStringList{QStringLiteral("2400㎡")} << "2400";
    QTest::newRow("a word of the lexicon one character away")
        << QStringLiteral("延床面橋 106.00㎡") << QStringList{QStringLiteral("延床面積106.00")}
        << QStringLiteral("延床面積 106.00㎡");
    QTest::newRow("a known word stays")
        << QStringLiteral("浴室") << QStringList{QStringLiteral("寝室")} << QStringLiteral("浴室");
    QTest::newRow("nothing made up that no reader saw")
        << QStringLiteral("延床面橋") << QStringList{QStringLiteral("延床面橋")}
        << QStringLiteral("延床面橋");
}

// The drawing's vocabulary chooses among what the readers saw, and only
// where one reading has the drawing's form and the other has not.
void TestOcrTool::vocabularyChooses() {
    QFETCH(QString, reading);
    QFETCH(QStringList, others);
    QFETCH(QString, chosen);
    std::vector<std::string> theirs;
    for (const QString& o : others)
        theirs.push_back(o.toStdString());
    QCOMPARE(
        QString::fromStdString(letravo::ocrtool::chooseByVocabulary(reading.toStdString(), theirs)),
        chosen);
}

void TestOcrTool::drawingSignsRead_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("area in square metres") << QStringLiteral("12.5㎡");
    QTest::newRow("opening width by height") << QStringLiteral("W1800×H2000");
}

// Signs Tesseract reads as their look-alikes (m, X) come out as the
// drawing's own where the recogniser saw them.
void TestOcrTool::drawingSignsRead() {
    QFETCH(QString, text);
    QTemporaryDir work;
    QImage image = blankImage(360, 140);
    QPainter p(&image);
    p.setPen(Qt::black);
    drawLabel(p, text, QPointF(40, 80), 0, 28);
    p.end();
    const QString path = work.filePath("label.png");
    QVERIFY(image.save(path));
    const Run run = runTool({path}, work.path());
    QCOMPARE(run.exitCode, 0);
    // (the small 2 of ㎡ may come back as a line of its own as well)
    const bool read = std::any_of(run.lines.begin(), run.lines.end(), [&](const QString& l) {
        return l.section(QStringLiteral(": "), 1).startsWith(text + ", (");
    });
    QVERIFY2(read, qPrintable(run.lines.join(" | ")));
}

void TestOcrTool::crossingLineTakenOut_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("lineAngle"); // degrees from the text's direction
    // (an upright line is the older rule's: columns of ink the crop's height)
    QTest::newRow("a wall across a room name") << QStringLiteral("洗面所") << 75.0;
    QTest::newRow("a leader at a slant") << QStringLiteral("CH=2400") << 60.0;
    QTest::newRow("bars of = and 一 beside a line") << QStringLiteral("一=一") << 70.0;
}

// A line that crosses the crop from edge to edge leaves it; what it touched
// of the text stays: the crop's ink is the text's height again, and the
// text's own strokes (bars along it included) keep their ink.
void TestOcrTool::crossingLineTakenOut() {
    QFETCH(QString, text);
    QFETCH(double, lineAngle);
    QImage image = blankImage(320, 72);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, false);
    const QFont font = labelFont(36);
    p.setFont(font);
    const QRectF ink = QFontMetricsF(font).tightBoundingRect(text);
    const QPointF at(40, 36 - ink.center().y());
    p.setPen(Qt::black);
    p.drawText(at, text);
    const QRect textBox = ink.translated(at).toAlignedRect();
    QImage plain = image.copy();
    // through the middle of the text, from the top edge to the bottom edge
    const double slant = 36 / std::tan(lineAngle * M_PI / 180);
    const double x = textBox.center().x();
    p.setPen(QPen(Qt::black, 3));
    p.drawLine(QPointF(x + slant, 0), QPointF(x - slant, 72));
    p.end();
    using letravo::ocrtool::findInk;
    const auto crossed = findInk(bgrOf(image), true);
    const auto kept = findInk(bgrOf(image), false);
    const auto alone = findInk(bgrOf(plain), true);
    QCOMPARE(kept.box.height, 72); // without the rule the line stays
    QVERIFY2(std::abs(crossed.box.y - alone.box.y) <= 2 &&
                 std::abs(crossed.box.height - alone.box.height) <= 2,
             qPrintable(QString("ink rows %1+%2, text alone %3+%4")
                            .arg(crossed.box.y)
                            .arg(crossed.box.height)
                            .arg(alone.box.y)
                            .arg(alone.box.height)));
    // every pixel of the text alone is still ink, but for the width of the
    // line where it crossed a stroke along it
    cv::Mat lost;
    cv::bitwise_and(alone.mask, 255 - crossed.mask, lost);
    QVERIFY2(cv::countNonZero(lost) <= 0.03 * cv::countNonZero(alone.mask),
             qPrintable(QString("%1 of %2 text pixels lost")
                            .arg(cv::countNonZero(lost))
                            .arg(cv::countNonZero(alone.mask))));
}

void TestOcrTool::columnCells_data() {
    QTest::addColumn<int>("characters"); // square blocks stacked in a 20 px wide column
    QTest::addColumn<int>("space");      // rows between them; negative: they overlap by that
    QTest::addColumn<bool>("bridged");   // a one-pixel stroke joins each to the next
    QTest::addColumn<bool>("crossed");   // a hatch line runs across the column, side to side
    QTest::addColumn<int>("cells");
    QTest::newRow("apart") << 3 << 4 << false << false << 3;
    QTest::newRow("touching through a thin stroke") << 2 << 0 << true << false << 2;
    QTest::newRow("three touching") << 3 << 0 << true << false << 3;
    QTest::newRow("one tall bar has no waist") << 1 << 0 << false << false << 1;
    QTest::newRow("apart, a hatch line across them") << 3 << 6 << false << true << 3;
}

// A column is cut into character cells: at ink-free rows, and where small
// characters set close touch, at the waist between them.
void TestOcrTool::columnCells() {
    QFETCH(int, characters);
    QFETCH(int, space);
    QFETCH(bool, bridged);
    QFETCH(bool, crossed);
    QFETCH(int, cells);
    using namespace letravo::ocrtool;
    const int size = 20;
    // the bar is as tall as three characters
    const int height = characters == 1 ? 3 * size : characters * size + (characters - 1) * space;
    cv::Mat bgr(height + 20, size + 20, CV_8UC3, cv::Scalar::all(255));
    for (int i = 0; i < characters; ++i) {
        const int top = 10 + i * (size + space);
        const int h = characters == 1 ? 3 * size : size - 2;
        const int w = characters == 1 ? 6 : size;
        cv::rectangle(bgr, cv::Rect(10 + (size - w) / 2, top, w, h), cv::Scalar::all(0),
                      cv::FILLED);
        if (bridged && i + 1 < characters)
            cv::line(bgr, {10 + size / 2, top + h}, {10 + size / 2, top + size + space},
                     cv::Scalar::all(0));
    }
    if (crossed) // at 45 degrees through the gap between the first two
        cv::line(bgr, {0, 10 + size + space / 2 - (size + 20) / 2},
                 {size + 19, 10 + size + space / 2 + (size + 20) / 2}, cv::Scalar::all(0), 2);
    const Ink ink = findInk(bgr, true, true);
    QVERIFY(!ink.empty());
    int found = 0;
    columnStrip(ink, found);
    QCOMPARE(found, cells);
}

void TestOcrTool::inkBeyondTheBox_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("boxed"); // what the detector's box holds, from the text's start
    QTest::addColumn<QString>("rule");  // drawn after the text: "" or "along"
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("a long stroke past the box's end")
        << QStringLiteral("バルコニー") << QStringLiteral("バルコニ") << QString() << true;
    QTest::newRow("the box holds the text")
        << QStringLiteral("3,600") << QStringLiteral("3,600") << QString() << false;
    QTest::newRow("a rule running on from the text")
        << QStringLiteral("3,600") << QStringLiteral("3,600") << QStringLiteral("along") << false;
}

// The detector's box stops short where a stroke or a crossing line ends
// the text: the ink that goes on is found, and only text goes on.
void TestOcrTool::inkBeyondTheBox() {
    QFETCH(QString, text);
    QFETCH(QString, boxed);
    QFETCH(QString, rule);
    QFETCH(bool, goesOn);
    QImage image = blankImage(480, 100);
    QPainter p(&image);
    const QFont font = labelFont(32);
    p.setFont(font);
    const QFontMetricsF metrics(font);
    const QPointF at(40, 60);
    p.setPen(Qt::black);
    p.drawText(at, text);
    const QRectF whole = metrics.tightBoundingRect(text).translated(at);
    if (rule == u"along")
        p.drawLine(QPointF(whole.right() + 6, whole.center().y()),
                   QPointF(image.width(), whole.center().y()));
    p.end();
    const QRectF box = metrics.tightBoundingRect(boxed).translated(at);
    cv::Mat bgr = bgrOf(image);
    using namespace letravo::ocrtool;
    const EngineSettings s;
    const cv::Point2f center(float(box.center().x()), float(box.center().y()));
    const float length = float(box.width()), thickness = float(box.height());
    const Crop crop = cutLineBand(bgr, center, {1, 0}, length, thickness, s.endMargin);
    const Ink ink = findInk(crop.image);
    QVERIFY(!ink.empty());
    const Reach r = inkBeyondEnds(bgr, center, {1, 0}, length, thickness, s.endMargin, ink.box,
                                  s.reachEnds, s.reachGap);
    // on to the text's own end
    checkReach(r, goesOn, float(whole.right() - box.right()));
}

void TestOcrTool::longerCutChosen_data() {
    QTest::addColumn<QString>("boxed");
    QTest::addColumn<QString>("longer");
    QTest::addColumn<QString>("unsure"); // characters of the longer reading read at 0.6
    QTest::addColumn<bool>("chosen");
    QTest::newRow("the long stroke that ends a word")
        << QStringLiteral("バルコニ") << QStringLiteral("バルコニー") << QString() << true;
    QTest::newRow("the digit a wall crossed")
        << QStringLiteral("460") << QStringLiteral("5,460") << QString() << true;
    QTest::newRow("a mark read unsure from a line beside it")
        << QStringLiteral("2400") << QStringLiteral("°2400") << QStringLiteral("°") << false;
    QTest::newRow("... or read sure, marks alone")
        << QStringLiteral("910") << QStringLiteral("(910") << QString() << false;
    QTest::newRow("the boxed characters read otherwise")
        << QStringLiteral("2階床") << QStringLiteral("P階床") << QString() << false;
    QTest::newRow("nothing more") << QStringLiteral("和室") << QStringLiteral("和室") << QString()
                                  << false;
}

void TestOcrTool::longerCutChosen() {
    QFETCH(QString, boxed);
    QFETCH(QString, longer);
    QFETCH(QString, unsure);
    QFETCH(bool, chosen);
    using namespace letravo::ocrtool;
    auto reading = [&](const QString& text) {
        CtcReading ctc;
        for (const QChar c : text)
            ctc.characters.push_back(readAs(c, unsure.contains(c) ? 0.6f : 0.97f));
        return ctc;
    };
    QCOMPARE(longerReadsMore(reading(boxed), reading(longer), EngineSettings{}.reachSure), chosen);
}

void TestOcrTool::secondChoiceMakesAWord_data() {
    QTest::addColumn<float>("probability"); // of the last character
    QTest::addColumn<QString>("runnerUp");  // the recogniser's second choice there
    QTest::addColumn<float>("runnerUpProbability");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("unsure, and the second choice makes a word")
        << 0.55f << QStringLiteral("溝") << 0.30f << QStringLiteral("排水溝");
    QTest::newRow("sure of the character")
        << 0.95f << QStringLiteral("溝") << 0.04f << QStringLiteral("排水潟");
    QTest::newRow("the second choice hardly seen")
        << 0.80f << QStringLiteral("溝") << 0.01f << QStringLiteral("排水潟");
    QTest::newRow("a second choice that makes no word")
        << 0.55f << QStringLiteral("渇") << 0.30f << QStringLiteral("排水潟");
}

// What else the recogniser saw at a character it was unsure of is one more
// reading for the vocabulary to choose from; nothing it did not see.
void TestOcrTool::secondChoiceMakesAWord() {
    QFETCH(float, probability);
    QFETCH(QString, runnerUp);
    QFETCH(float, runnerUpProbability);
    QFETCH(QString, chosen);
    using namespace letravo::ocrtool;
    CtcReading ctc;
    ctc.characters = {{"排", 0.1f, 0.99f, "俳", 0.001f},
                      {"水", 0.4f, 0.98f, "氷", 0.01f},
                      {"潟", 0.7f, probability, runnerUp.toStdString(), runnerUpProbability}};
    const EngineSettings s;
    std::vector<std::string> readings{recogniserText(ctc)};
    for (const CtcReading& other : ctc.alternatives(s.alternativeBelow, s.alternativeAtLeast))
        readings.push_back(recogniserText(other));
    QCOMPARE(QString::fromStdString(chooseByVocabulary(readings.front(), readings)), chosen);
}

void TestOcrTool::columnGoesOn_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("boxed"); // characters in the detector's box, from the top
    QTest::addColumn<int>("apart"); // extra pixels before the last character
    QTest::addColumn<bool>("goesOn");
    QTest::newRow("a small kana below the box") << QStringLiteral("トイレ") << 2 << 0 << true;
    QTest::newRow("the box holds the column") << QStringLiteral("納戸") << 2 << 0 << false;
    QTest::newRow("a label well below is another") << QStringLiteral("トイレ") << 2 << 40 << false;
}

// The detector's column stops short of a character it did not see: the
// column's ink is followed down to the last one, and no further than the
// characters' own spacing.
void TestOcrTool::columnGoesOn() {
    QFETCH(QString, text);
    QFETCH(int, boxed);
    QFETCH(int, apart);
    QFETCH(bool, goesOn);
    QImage image = blankImage(120, 260);
    QPainter p(&image);
    const QFont font = labelFont(24);
    p.setFont(font);
    p.setPen(Qt::black);
    const QFontMetricsF metrics(font);
    QRectF box, whole;
    double y = 40;
    for (int i = 0; i < text.size(); ++i) {
        if (i == text.size() - 1)
            y += apart;
        p.drawText(QPointF(48, y), text.at(i));
        const QRectF ink = metrics.tightBoundingRect(text.at(i)).translated(48, y);
        whole = whole.isNull() ? ink : whole.united(ink);
        if (i < boxed)
            box = box.isNull() ? ink : box.united(ink);
        y += 24;
    }
    p.end();
    // A detector's box is a little larger than the ink, and as wide as the
    // widest character.
    box = QRectF(whole.left() - 2, box.top() - 2, whole.width() + 4, box.height() + 4);
    cv::Mat bgr = bgrOf(image);
    using namespace letravo::ocrtool;
    const EngineSettings s;
    const cv::Rect2f cvBox(float(box.x()), float(box.y()), float(box.width()), float(box.height()));
    checkReach(columnBeyondEnds(bgr, cvBox, s.columnReach, s.columnGap), goesOn,
               float(whole.bottom() - box.bottom()));
}

// Labels turned to read up or down the screen: on short ones, and beside
// line work, the direction classifier is often sure and wrong. Here it is
// made wrong on every one (the tuning hook turns each line it judged);
// read both ways, each is still read the way it was drawn.
void TestOcrTool::steepLabelsReadTheirWay() {
    QImage image = blankImage(520, 300);
    QList<Drawn> drawn;
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setPen(Qt::black);
        drawn << drawLabel(p, QStringLiteral("WC"), QPointF(60, 200), 90, 18);
        drawn << drawLabel(p, QStringLiteral("φ100"), QPointF(140, 230), 90, 24);
        drawn << drawLabel(p, QStringLiteral("平面図"), QPointF(230, 60), 270, 20);
        drawn << drawLabel(p, QStringLiteral("EV"), QPointF(320, 80), 270, 18);
        drawn << drawLabel(p, QStringLiteral("3,600"), QPointF(420, 240), 90, 20);
    }
    const QString path = m_dir.filePath("steep labels.png");
    QVERIFY(image.save(path));
    QTemporaryDir work;
    qputenv("LETRAVO_OCR_TUNE", "flipSteep=-1");
    const Run run = runTool({path}, work.path());
    qunsetenv("LETRAVO_OCR_TUNE");
    QCOMPARE(run.exitCode, 0);
    const CaptureTransform transform{1.0, 0.0, 0.0, 520, 300};
    ResultTable grid;
    FixedColumns columns;
    readResultSL(run.lines, transform, grid, work.filePath("copy.tsv"), columns.callbacks());
    for (const Drawn& d : drawn) {
        int found = 0;
        for (int r = 1; r < grid.rowCount(); ++r) {
            if (grid.cell(r, ResultTable::Text) == d.text)
                found = r;
        }
        QVERIFY2(found, qPrintable(d.text + " not in " + run.lines.join(" | ")));
        // the way it reads; a short label's box gives its angle to a few degrees
        const double angle = grid.cell(found, ResultTable::Angle).trimmed().toDouble();
        QVERIFY2(std::abs(angle - d.angle) < 10,
                 qPrintable(QString("%1 read at %2 degrees").arg(d.text).arg(angle)));
    }
}

QTEST_MAIN(TestOcrTool)
#include "tst_ocrtool.moc"

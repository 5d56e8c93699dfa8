// The tool run as the cut command runs it: its files, its refusals, the images it takes.

#include "ocrtooltest.h"

using namespace ocrtooltest;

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
    void imagesReadAsBgr_data();
    void transparentPixelsAreOverWhite();
    void imagesReadAsBgr();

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
        for (int r = 1; r <= grid.rowCount(); ++r) {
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

QTEST_MAIN(TestOcrTool)
#include "tst_ocrtool.moc"

#pragma once

// What the tests of letravo-ocr's stages share: running the tool as the cut
// command runs it, drawing labels, and the readers' inputs and outputs.

#include "cad/capturetransform.h"
#include "drawingvocabulary.h"
#include "editing/resulttable.h"
#include "enginesettings.h"
#include "hatching.h"
#include "imagefile.h"
#include "lineconfidence.h"
#include "linecrop.h"
#include "loosetext.h"
#include "ocr/resultreader.h"
#include "ocrformat/ocrfiles.h"
#include "ocrformat/textlines.h"
#include "outlinedtext.h"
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

namespace ocrtooltest {

inline const QString programDir = QStringLiteral(LETRAVO_PROGRAM_DIR);
inline const QString tool = programDir + "/letravo-ocr";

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
inline Run runTool(const QStringList& args, const QString& workDir, const QString& program = tool) {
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
inline QList<double> certaintiesOf(const Run& run) {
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

inline QFont labelFont(int pixelSize) {
    QFont font(QStringLiteral("Noto Sans CJK JP"));
    font.setPixelSize(pixelSize);
    return font;
}

inline Drawn drawLabel(QPainter& p, const QString& text, QPointF at, double angle, int pixelSize) {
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
inline cv::Mat bgrOf(const QImage& image) {
    const cv::Mat rgb(image.height(), image.width(), CV_8UC3, const_cast<uchar*>(image.bits()),
                      size_t(image.bytesPerLine()));
    cv::Mat bgr;
    cv::cvtColor(rgb, bgr, cv::COLOR_RGB2BGR);
    return bgr;
}

// Text found beyond a box's end: none before it, and after it none, or
// the `missing` part, give or take a pixel or two.
inline void checkReach(const letravo::ocrtool::Reach& r, bool goesOn, float missing) {
    QCOMPARE(r.before, 0.0f);
    if (goesOn) {
        QVERIFY2(std::abs(r.after - missing) <= 2,
                 qPrintable(QString("found %1 px more, %2 px missing").arg(r.after).arg(missing)));
    } else {
        QCOMPARE(r.after, 0.0f);
    }
}

inline QImage blankImage(int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    image.fill(Qt::white);
    return image;
}

// A PNG of an 8-bit RGB image of that size without its pixels: the
// signature, the IHDR chunk and the IEND chunk.
// One character of a recogniser's reading, read with `probability`.
inline letravo::ocrtool::CtcCharacter readAs(QChar c, float probability) {
    letravo::ocrtool::CtcCharacter read;
    read.utf8 = QString(c).toStdString();
    read.probability = probability;
    return read;
}

inline QByteArray pngHeader(quint32 width, quint32 height) {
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

} // namespace ocrtooltest

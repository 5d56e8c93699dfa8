// The cut as a user does it: LETRAVO, the stand-in CAD and the OCR tool, all
// real, on a private X server, bus and window manager (run-e2e.sh --wm).
// LETRAVO's controls are found by their captions over AT-SPI, as a screen
// reader finds them, and clicked with XTest.
#include "cad/regioncapture.h"
#include "cutsession.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using e2e::CutSession;

// Text in code page 932 as iconv, not our own converter, reads it.
QString fromCp932(const QByteArray& bytes) {
    QProcess iconv;
    iconv.start(u"iconv"_s, {u"-f"_s, u"CP932"_s, u"-t"_s, u"UTF-8"_s});
    if (!iconv.waitForStarted())
        return {};
    iconv.write(bytes);
    iconv.closeWriteChannel();
    if (!iconv.waitForFinished() || iconv.exitCode() != 0)
        return {};
    return QString::fromUtf8(iconv.readAllStandardOutput());
}

QList<double> numbers(const QString& commaSeparated) {
    QList<double> values;
    for (const QString& field : commaSeparated.split(u',')) {
        bool ok = false;
        values.append(field.trimmed().toDouble(&ok));
        if (!ok)
            return {};
    }
    return values;
}

// One row of letravo.tsv.
struct CopyRow {
    QString text;
    QList<double> pixels;  // x1, y1, ..., x4, y4
    QList<double> drawing; // X1, Y1, ..., X4, Y4
    QPointF basePoint() const {
        return {(drawing[0] + drawing[6]) / 2, (drawing[1] + drawing[7]) / 2};
    }
};

// The peak of a process's resident memory (VmHWM), in bytes; -1 if unknown.
qint64 peakResidentBytes(qint64 pid) {
    QFile status(u"/proc/%1/status"_s.arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (!line.startsWith("VmHWM:"))
            continue;
        bool ok = false;
        const qint64 kilobytes = line.mid(6).simplified().split(' ').value(0).toLongLong(&ok);
        return ok ? kilobytes * 1024 : -1;
    }
    return -1;
}

} // namespace

class TestCutE2e : public QObject {
    Q_OBJECT
private slots:
    void cutFillsTheGridAndRowsMoveTheView();
    void wheelZoomBetweenThePicksCapturesNothing();
};

void TestCutE2e::cutFillsTheGridAndRowsMoveTheView() {
    CutSession session;
    E2E_STEP(session.startCad());
    E2E_STEP(session.startLetravo());
    E2E_STEP(session.cut());
    const QList<e2e::DrawnLabel>& labels = session.labels();
    const QRect cut = session.cutRect();
    const QPointF centre = session.startCentre();
    const int w = session.view().width;
    const int h = session.view().height;
    const QString copyPath = session.folder() + u"/letravo.tsv"_s;

    // source.png: the screen from the first picked pixel to the second,
    // which is the underlay there.
    const QImage source(session.folder() + u"/source.png"_s);
    QCOMPARE(source.size(), cut.size());
    const QImage captured = source.convertToFormat(QImage::Format_RGB888);
    QVERIFY(captured == session.windows().copyScreen(cut));
    const e2e::Scene& scene = session.scene();
    QVERIFY(captured == scene.underlay.copy(scene.cutPixels()));

    // letravo.tsv, code page 932 with CR LF.
    QFile copyFile(copyPath);
    QVERIFY(copyFile.open(QIODevice::ReadOnly));
    const QByteArray bytes = copyFile.readAll();
    QVERIFY(bytes.endsWith("\r\n"));
    QCOMPARE(bytes.count('\n'), bytes.count("\r\n"));
    const QString copyText = fromCp932(bytes);
    QVERIFY2(!copyText.isEmpty(), "iconv cannot read letravo.tsv as code page 932");
    QStringList lines = copyText.split(u"\r\n"_s);
    lines.removeLast(); // after the last line break

    // Its first line: the transform of the capture. The first pick's
    // drawing point is the middle of the clicked pixel.
    const QStringList head = lines.value(0).split(u'\t');
    QCOMPARE(head.size(), 3);
    QCOMPARE(head[0].toDouble(), scene.scale); // VIEWSIZE / the view's pixel height
    QCOMPARE(head[1], u"%1,%2"_s.arg(cut.width()).arg(cut.height()));
    const QList<double> leftTop = numbers(head[2]);
    QCOMPARE(leftTop.size(), 2);
    const QPoint firstInView = session.firstPick() - session.viewOrigin();
    QCOMPARE(leftTop[0], centre.x() + (firstInView.x() - w / 2) * scene.scale);
    QCOMPARE(leftTop[1], centre.y() - (firstInView.y() - h / 2) * scene.scale);
    QCOMPARE(QPointF(leftTop[0], leftTop[1]),
             scene.drawingPoint(scene.firstPick.x() + 0.5, scene.firstPick.y() + 0.5));

    // Then a row per label, each near where the label is drawn.
    QList<CopyRow> rows;
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.split(u'\t');
        QCOMPARE(fields.size(), 3);
        rows.append({fields[0], numbers(fields[1]), numbers(fields[2])});
        QCOMPARE(rows.last().pixels.size(), 8);
        QCOMPARE(rows.last().drawing.size(), 8);
    }
    QStringList read;
    for (const CopyRow& row : rows)
        read << row.text;
    QCOMPARE(rows.size(), labels.size());
    for (const e2e::DrawnLabel& label : labels) {
        const auto row = std::find_if(rows.cbegin(), rows.cend(),
                                      [&](const CopyRow& r) { return r.text == label.text; });
        QVERIFY2(row != rows.cend(), qPrintable(label.text + u" not in: "_s + read.join(u'|')));
        const QPointF off = row->basePoint() - label.position;
        QVERIFY2(std::hypot(off.x(), off.y()) <= label.height,
                 qPrintable(u"%1: base point %2, %3; drawn at %4, %5"_s.arg(label.text)
                                .arg(row->basePoint().x())
                                .arg(row->basePoint().y())
                                .arg(label.position.x())
                                .arg(label.position.y())));
    }

    // The grid as a screen reader reads it, once the memo says the rows are
    // in: the same strings and base points.
    const QJsonObject memo = session.atspi(u"find"_s, u"メッセージ"_s,
                                           {u"--role"_s, u"text"_s, u"--contains"_s,
                                            u"%1 データを読み込みました."_s.arg(labels.size())});
    QVERIFY2(!memo.isEmpty(), qPrintable(session.atspiError()));
    for (const auto& [name, role] :
         {std::pair{u"OCR 文字編集"_s, u"text"_s}, std::pair{u"プレビュー"_s, QString()}}) {
        const QStringList options = role.isEmpty() ? QStringList() : QStringList{u"--role"_s, role};
        QVERIFY2(!session.atspi(u"find"_s, name, options).isEmpty(),
                 qPrintable(session.atspiError()));
    }
    const e2e::AtspiTable table = session.table(u"OCR 結果"_s);
    QVERIFY2(!table.isEmpty(), qPrintable(session.atspiError()));
    const int textColumn = table.column(u"文字列"_s);
    const int xColumn = table.column(u"X 座標"_s);
    const int yColumn = table.column(u"Y 座標"_s);
    QVERIFY2(textColumn >= 0 && xColumn >= 0 && yColumn >= 0, qPrintable(table.headers()));
    QCOMPARE(table.rowCount(), rows.size());
    const auto gridPoint = [&](qsizetype row) {
        return QPointF(table.text(row, xColumn).trimmed().toDouble(),
                       table.text(row, yColumn).trimmed().toDouble());
    };
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QCOMPARE(table.text(r, textColumn), rows[r].text);
        const QPointF off = gridPoint(r) - rows[r].basePoint();
        QVERIFY2(
            std::abs(off.x()) <= 0.0005 && std::abs(off.y()) <= 0.0005,
            qPrintable(
                u"row %1: grid %2, %3"_s.arg(r + 1).arg(gridPoint(r).x()).arg(gridPoint(r).y())));
    }

    // The view has not moved yet: "中央" is off.
    QCOMPARE(session.viewCentre(), centre);
    const auto viewIsAt = [&](const QPointF& p) {
        const QPointF c = session.viewCentre();
        return std::abs(c.x() - p.x()) < 1e-6 && std::abs(c.y() - p.y()) < 1e-6;
    };

    // Ticking "中央" shows the current row, the first, in the middle of the view.
    const QJsonObject centreBox =
        session.atspi(u"find"_s, u"中央"_s, {u"--role"_s, u"check box"_s});
    QVERIFY2(!centreBox.isEmpty(), qPrintable(session.atspiError()));
    session.desk().click(e2e::centreOf(centreBox));
    QVERIFY2(e2e::waitUntil([&] { return viewIsAt(gridPoint(0)); }),
             qPrintable(u"VIEWCTR %1, %2; row 1 at %3, %4"_s.arg(session.viewCentre().x())
                            .arg(session.viewCentre().y())
                            .arg(gridPoint(0).x())
                            .arg(gridPoint(0).y())));

    // Another row, clicked in the grid: the view follows it and the edit
    // box holds its string.
    const qsizetype other = rows.size() - 1;
    QVERIFY(!viewIsAt(gridPoint(other)));
    const QJsonObject otherCell = table.cell(other, textColumn);
    QVERIFY2(table.rect().contains(e2e::rectOf(otherCell)),
             qPrintable(QJsonDocument(otherCell).toJson(QJsonDocument::Compact)));
    session.desk().click(e2e::centreOf(otherCell));
    QVERIFY2(e2e::waitUntil([&] { return viewIsAt(gridPoint(other)); }),
             qPrintable(u"VIEWCTR %1, %2; row %3 at %4, %5"_s.arg(session.viewCentre().x())
                            .arg(session.viewCentre().y())
                            .arg(other + 1)
                            .arg(gridPoint(other).x())
                            .arg(gridPoint(other).y())));
    const QJsonObject edit = session.atspi(
        u"find"_s, u"OCR 文字編集"_s, {u"--role"_s, u"text"_s, u"--contains"_s, rows[other].text});
    QVERIFY2(edit[u"text"_s].toString() == rows[other].text, qPrintable(session.atspiError()));
}

// The wheel over the second corner while the CAD asks for it zooms the view
// about that corner, and the first corner's pixel goes off the view to the
// upper left: the rectangle between them is refused, not copied.
void TestCutE2e::wheelZoomBetweenThePicksCapturesNothing() {
    constexpr int kNotches = 14; // 1.25 each: the first corner some 13,000 pixels off
    CutSession session;
    E2E_STEP(session.startCad());
    E2E_STEP(session.startLetravo());
    const qint64 pid = session.letravoProcessId();
    const qint64 startPeak = peakResidentBytes(pid);
    QVERIFY(startPeak > 0);
    // Less than a capture of the whole screen with a copy of it in 32 bits.
    const QSize screen = session.windows().screenSize();
    const qint64 limit = startPeak + qint64(screen.width()) * screen.height() * 4 * 2;

    session.desk().click(session.cutButton());
    QVERIFY2(e2e::waitUntil([&] {
                 return session.cad().promptText() == u"切り取りコーナーの 1 点目を指示 : "_s;
             }),
             qPrintable(session.cad().promptText()));
    session.desk().click(session.firstPick());
    QVERIFY2(e2e::waitUntil([&] {
                 return session.cad().promptText() == u"切り取りコーナーの 2 点目を指示 : "_s;
             }),
             qPrintable(session.cad().promptText()));
    const double zoomedSize =
        session.cad().variable(u"VIEWSIZE"_s).toDouble() / std::pow(1.25, kNotches);
    for (int notch = 0; notch < kNotches; ++notch)
        session.desk().click(session.secondPick(), 4);
    QVERIFY2(
        e2e::waitUntil([&] {
            const double size = session.cad().variable(u"VIEWSIZE"_s).toDouble();
            return std::abs(size / zoomedSize - 1) < 1e-9;
        }),
        qPrintable(u"VIEWSIZE %1, not %2"_s.arg(session.cad().variable(u"VIEWSIZE"_s).toDouble())
                       .arg(zoomedSize)));
    session.desk().click(session.secondPick());

    const QString missing = u"PNG ファイルが見つかりません."_s;
    const QJsonObject memo = session.atspi(u"find"_s, u"メッセージ"_s,
                                           {u"--role"_s, u"text"_s, u"--contains"_s, missing});
    const QString sourcePath = session.folder() + u"/source.png"_s;
    QVERIFY2(!memo.isEmpty(), qPrintable(session.atspiError() + u"; source.png written: "_s +
                                         (QFile::exists(sourcePath) ? u"yes"_s : u"no"_s)));
    QCOMPARE(memo[u"text"_s].toString().split(u'\n'),
             (QStringList{QString::fromUtf16(kOutsideViewRefusal), missing}));
    QVERIFY(!QFile::exists(sourcePath));
    const qint64 peak = peakResidentBytes(pid);
    QVERIFY2(peak > 0 && peak < limit,
             qPrintable(u"VmHWM %1 kB at the start, %2 kB after the cut"_s.arg(startPeak / 1024)
                            .arg(peak / 1024)));
}

QTEST_MAIN(TestCutE2e)
#include "tst_cut_e2e.moc"

// The cut as a user does it: LETRAVO, the stand-in CAD and the OCR tool, all
// real, on a private X server, bus and window manager (run-e2e.sh --wm).
// LETRAVO's controls are found by their captions over AT-SPI, as a screen
// reader finds them, and clicked with XTest.
#include "cad/drawingview.h"
#include "e2esupport.h"
#include "platform/x11/xcbwindowsystem.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The underlay: image pixels of 2 drawing units, its lower-left corner at
// (1000, 2000). A power of two keeps the 1:1 zoom below exact in doubles.
constexpr double kScale = 2.0;
constexpr double kOriginX = 1000.0;
constexpr double kOriginY = 2000.0;
constexpr QSize kUnderlaySize(640, 260);
// Where the view shows the underlay's top-left pixel, in view pixels.
constexpr QPoint kUnderlayInView(40, 10);
// The picks, in underlay pixels: the first is inside the capture, the
// second just outside it.
constexpr QPoint kFirstPick(12, 20);
constexpr QPoint kSecondPick(628, 240);

// Labels that letravo-ocr reads exactly at this size (checked on crops of
// several offsets): Japanese and alphanumeric, two rows of two.
struct LabelSpec {
    const char16_t* text;
    QPoint baseline; // underlay pixels
};
constexpr LabelSpec kLabels[] = {
    {u"会議室", {40, 80}},
    {u"ROOM 305", {360, 80}},
    {u"倉庫", {40, 200}},
    {u"B-12", {360, 200}},
};
constexpr int kLabelPixels = 36;

const QString kCadApplicationPath = u"/Application"_s;
const QString kCadApplication = u"org.letravo.StandinCad.Application"_s;
const QString kCadDocument = u"org.letravo.StandinCad.Document"_s;

struct Label {
    QString text;
    QPointF position;  // drawing units: middle of the ink's left edge, as a row's base point
    double height = 0; // drawing units: the ink's height
};

// A drawing point of the underlay's pixel grid: x and y of pixel edges.
QPointF drawingPoint(double imageX, double imageY) {
    return {kOriginX + imageX * kScale, kOriginY + (kUnderlaySize.height() - imageY) * kScale};
}

QRect inkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                box |= QRect(x, y, 1, 1);
    return box;
}

QFont labelFont() {
    QFont font(u"Noto Sans CJK JP"_s);
    font.setPixelSize(kLabelPixels);
    return font;
}

// Draws the underlay and works out where each label lies in the drawing
// from its own ink, not from font metrics.
QImage makeUnderlay(QList<Label>& labels) {
    QImage image(kUnderlaySize, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (const LabelSpec& spec : kLabels) {
        const QString text = QString::fromUtf16(spec.text);
        QImage alone(kUnderlaySize, QImage::Format_RGB32);
        alone.fill(Qt::white);
        for (QImage* target : {&image, &alone}) {
            QPainter painter(target);
            painter.setFont(labelFont());
            painter.setPen(Qt::black);
            painter.drawText(spec.baseline, text);
        }
        const QRect ink = inkBox(alone);
        if (ink.isEmpty())
            return {};
        const QPointF topLeft = drawingPoint(ink.left(), ink.top());
        const QPointF bottomLeft = drawingPoint(ink.left(), ink.bottom() + 1);
        labels.append({text, (topLeft + bottomLeft) / 2, topLeft.y() - bottomLeft.y()});
    }
    return image;
}

QList<double> point3(const QPointF& p) {
    return {p.x(), p.y(), 0.0};
}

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

QPoint centreOf(const QJsonObject& extents) {
    return {extents[u"x"_s].toInt() + extents[u"width"_s].toInt() / 2,
            extents[u"y"_s].toInt() + extents[u"height"_s].toInt() / 2};
}

QRect rectOf(const QJsonObject& extents) {
    return {extents[u"x"_s].toInt(), extents[u"y"_s].toInt(), extents[u"width"_s].toInt(),
            extents[u"height"_s].toInt()};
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

} // namespace

class TestCutE2e : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cutFillsTheGridAndRowsMoveTheView();

private:
    bool makeProgramFolder(const QRect& form);
    // What atspi.py prints for these arguments (after the command and
    // before the options); an empty object, with the reason in m_atspiError,
    // when it found nothing.
    QJsonObject atspi(const QString& command, const QString& name = {},
                      const QStringList& options = {}, int timeoutSeconds = 15);
    QPointF viewCentre(const e2e::StandinCad& cad) const;

    XcbWindowSystem m_windows;
    e2e::X11Desk m_desk;
    QTemporaryDir m_dir;
    QString m_folder;
    QProcess m_letravo;
    QString m_atspiError;
};

void TestCutE2e::initTestCase() {
    QVERIFY2(m_windows.isConnected() && m_desk.isConnected(), "no X server: run under run-e2e.sh");
    QVERIFY(m_dir.isValid());
    m_folder = m_dir.filePath(u"program"_s);
}

void TestCutE2e::cleanup() {
    if (m_letravo.state() != QProcess::NotRunning) {
        m_letravo.kill();
        m_letravo.waitForFinished(5000);
    }
    if (QTest::currentTestFailed())
        qWarning().noquote() << "letravo said:" << m_letravo.readAllStandardError();
}

// LETRAVO's program folder is the folder of its executable with symbolic
// links resolved: the executable is a copy, the OCR tool and its models are
// links to the build's.
bool TestCutE2e::makeProgramFolder(const QRect& form) {
    if (!QDir().mkpath(m_folder))
        return false;
    const QDir bin(e2e::programFolder());
    // What the build's own runs of LETRAVO left there stays out: a link
    // would let this run write into the build's files.
    const QStringList outputs{u"letravo.*"_s, u"source.png"_s, u"result*"_s, u"temp.dxf"_s};
    for (const QString& name : bin.entryList(QDir::Files)) {
        if (QDir::match(outputs, name))
            continue;
        const QString target = m_folder + u'/' + name;
        const bool made = name == u"letravo"_s ? QFile::copy(bin.filePath(name), target)
                                               : QFile::link(bin.filePath(name), target);
        if (!made)
            return false;
    }
    QFile ini(m_folder + u"/letravo.ini"_s);
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    const QString text = u"[Form]\r\nLeft=%1\r\nTop=%2\r\nWidth=%3\r\nHeight=%4\r\n"
                         u"[Zoom]\r\nCenter=0\r\n"_s.arg(form.left())
                             .arg(form.top())
                             .arg(form.width())
                             .arg(form.height());
    return ini.write(text.toLatin1()) > 0;
}

QJsonObject TestCutE2e::atspi(const QString& command, const QString& name,
                              const QStringList& options, int timeoutSeconds) {
    QStringList arguments{QStringLiteral(LETRAVO_E2E_ATSPI_SCRIPT), command};
    if (!name.isEmpty())
        arguments << name;
    arguments << u"--pid"_s << QString::number(m_letravo.processId()) << u"--timeout"_s
              << QString::number(timeoutSeconds) << options;
    QProcess python;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"PYTHONIOENCODING"_s, u"utf-8"_s);
    python.setProcessEnvironment(env);
    python.start(QStringLiteral(LETRAVO_E2E_DEBIAN_PYTHON), arguments);
    if (!python.waitForFinished((timeoutSeconds + 20) * 1000)) {
        python.kill();
        python.waitForFinished();
        m_atspiError = u"atspi.py did not end: "_s + arguments.join(u' ');
        return {};
    }
    m_atspiError = QString::fromUtf8(python.readAllStandardError());
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QPointF TestCutE2e::viewCentre(const e2e::StandinCad& cad) const {
    const QList<double> centre = cad.variable(u"VIEWCTR"_s).value<QList<double>>();
    return centre.size() == 3 ? QPointF(centre[0], centre[1]) : QPointF(qQNaN(), qQNaN());
}

void TestCutE2e::cutFillsTheGridAndRowsMoveTheView() {
    // The drawing: an underlay with labels at known places.
    QList<Label> labels;
    const QImage underlay = makeUnderlay(labels);
    QVERIFY2(!underlay.isNull(), "a label drew no ink");
    QVERIFY2(QFontInfo(labelFont()).family().startsWith(u"Noto Sans CJK"_s),
             qPrintable(QFontInfo(labelFont()).family()));
    const QString underlayPath = m_dir.filePath(u"underlay.png"_s);
    QVERIFY(underlay.save(underlayPath));

    e2e::StandinCad cad;
    QVERIFY2(
        cad.start({u"--underlay"_s, underlayPath, u"--origin"_s,
                   u"%1,%2"_s.arg(kOriginX).arg(kOriginY), u"--scale"_s, QString::number(kScale)}),
        qPrintable(cad.errorOutput()));
    const QDBusMessage handle = cad.call(u"/Document"_s, kCadDocument, u"GetWindowHandle"_s);
    const std::optional<DrawingView> view =
        measureDrawingView(m_windows, handle.arguments().value(0).toULongLong());
    QVERIFY(view);
    const int w = view->width;
    const int h = view->height;
    QVERIFY2(w >= kUnderlayInView.x() + kUnderlaySize.width() &&
                 h >= kUnderlayInView.y() + kUnderlaySize.height(),
             "the CAD's view is too small for the underlay");

    // One underlay pixel per screen pixel, the underlay's top-left pixel at
    // kUnderlayInView: view pixel (px, py) shows the drawing point
    // centre + ((px - w / 2), -(py - h / 2)) * scale.
    const QPointF centre(kOriginX + (0.5 - kUnderlayInView.x() + w / 2) * kScale,
                         kOriginY +
                             (kUnderlaySize.height() - 0.5 + kUnderlayInView.y() - h / 2) * kScale);
    const QPointF half(w * kScale / 2, h * kScale / 2);
    cad.call(
        kCadApplicationPath, kCadApplication, u"ZoomToCorners"_s,
        {QVariant::fromValue(point3(centre - half)), QVariant::fromValue(point3(centre + half))});
    QCOMPARE(cad.variable(u"VIEWSIZE"_s).toDouble(), h * kScale);
    QCOMPARE(viewCentre(cad), centre);
    const QPoint viewOrigin(view->left, view->top);
    const QRect underlayOnScreen(viewOrigin + kUnderlayInView, kUnderlaySize);
    const QImage underlayPixels = underlay.convertToFormat(QImage::Format_RGB888);
    QVERIFY2(
        e2e::waitUntil([&] { return m_windows.copyScreen(underlayOnScreen) == underlayPixels; }),
        "the CAD does not show the underlay pixel for pixel");

    // LETRAVO below the part of the view that is cut.
    const QPoint firstPick = underlayOnScreen.topLeft() + kFirstPick;
    const QPoint secondPick = underlayOnScreen.topLeft() + kSecondPick;
    const QRect cut(firstPick, secondPick - QPoint(1, 1));
    const QSize screen = m_windows.screenSize();
    const QRect form(view->left + 20, cut.bottom() + 30, 596,
                     std::min(460, screen.height() - cut.bottom() - 90));
    QVERIFY2(form.height() >= 400, "no room for LETRAVO below the cut");
    QVERIFY(makeProgramFolder(form));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // The program itself must make its window visible to AT-SPI clients.
    env.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
    m_letravo.setProcessEnvironment(env);
    m_letravo.setWorkingDirectory(m_dir.path());
    m_letravo.start(m_folder + u"/letravo"_s, {});
    QVERIFY2(m_letravo.waitForStarted(), qPrintable(m_letravo.errorString()));

    // The window is on the screen, clear of the cut, before anything is clicked.
    const QJsonObject window = atspi(u"window"_s);
    QVERIFY2(!window.isEmpty(), qPrintable(m_atspiError));
    WindowHandle letravoWindow = 0;
    QVERIFY2(e2e::waitUntil([&] {
                 letravoWindow = m_windows.findTopLevelWindow(window[u"name"_s].toString());
                 return letravoWindow != 0 && m_desk.wmState(letravoWindow) == 1u;
             }),
             qPrintable(window[u"name"_s].toString()));
    const std::optional<QRect> letravoRect = m_windows.windowRect(letravoWindow);
    QVERIFY(letravoRect && !letravoRect->intersects(cut));

    const QJsonObject cutButton = atspi(u"find"_s, u"切り取り"_s, {u"--role"_s, u"push button"_s});
    QVERIFY2(!cutButton.isEmpty(), qPrintable(m_atspiError));
    QVERIFY(letravoRect->contains(centreOf(cutButton)));
    m_desk.click(centreOf(cutButton));

    // The two corners, picked in the CAD's view when it asks for them.
    QVERIFY2(
        e2e::waitUntil([&] { return cad.promptText() == u"切り取りコーナーの 1 点目を指示 : "_s; }),
        qPrintable(cad.promptText()));
    m_desk.click(firstPick);
    QVERIFY2(
        e2e::waitUntil([&] { return cad.promptText() == u"切り取りコーナーの 2 点目を指示 : "_s; }),
        qPrintable(cad.promptText()));
    m_desk.click(secondPick);

    const QString copyPath = m_folder + u"/letravo.tsv"_s;
    QVERIFY2(e2e::waitUntil([&] { return QFile::exists(copyPath); }, 30000),
             "no letravo.tsv after the cut");

    // source.png: the screen from the first picked pixel to the second,
    // which is the underlay there.
    const QImage source(m_folder + u"/source.png"_s);
    QCOMPARE(source.size(), cut.size());
    const QImage captured = source.convertToFormat(QImage::Format_RGB888);
    QVERIFY(captured == m_windows.copyScreen(cut));
    QVERIFY(captured == underlayPixels.copy(QRect(kFirstPick, kSecondPick - QPoint(1, 1))));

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
    QCOMPARE(head[0].toDouble(), kScale); // VIEWSIZE / the view's pixel height
    QCOMPARE(head[1], u"%1,%2"_s.arg(cut.width()).arg(cut.height()));
    const QList<double> leftTop = numbers(head[2]);
    QCOMPARE(leftTop.size(), 2);
    const QPoint firstInView = firstPick - viewOrigin;
    QCOMPARE(leftTop[0], centre.x() + (firstInView.x() - w / 2) * kScale);
    QCOMPARE(leftTop[1], centre.y() - (firstInView.y() - h / 2) * kScale);
    QCOMPARE(QPointF(leftTop[0], leftTop[1]),
             drawingPoint(kFirstPick.x() + 0.5, kFirstPick.y() + 0.5));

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
    for (const Label& label : labels) {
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
    const QJsonObject memo = atspi(u"find"_s, u"メッセージ"_s,
                                   {u"--role"_s, u"text"_s, u"--contains"_s,
                                    u"%1 データを読み込みました."_s.arg(labels.size())});
    QVERIFY2(!memo.isEmpty(), qPrintable(m_atspiError));
    for (const auto& [name, role] :
         {std::pair{u"OCR 文字編集"_s, u"text"_s}, std::pair{u"プレビュー"_s, QString()}}) {
        const QStringList options = role.isEmpty() ? QStringList() : QStringList{u"--role"_s, role};
        QVERIFY2(!atspi(u"find"_s, name, options).isEmpty(), qPrintable(m_atspiError));
    }
    const QJsonObject table = atspi(u"table"_s, u"OCR 結果"_s);
    QVERIFY2(!table.isEmpty(), qPrintable(m_atspiError));
    const QJsonArray headers = table[u"headers"_s].toArray();
    const auto columnOf = [&](const QString& header) {
        for (qsizetype i = 0; i < headers.size(); ++i)
            if (headers[i].toString().trimmed() == header)
                return int(i);
        return -1;
    };
    const int textColumn = columnOf(u"文字列"_s);
    const int xColumn = columnOf(u"X 座標"_s);
    const int yColumn = columnOf(u"Y 座標"_s);
    QVERIFY2(textColumn >= 0 && xColumn >= 0 && yColumn >= 0,
             qPrintable(QJsonDocument(headers).toJson(QJsonDocument::Compact)));
    const QJsonArray cells = table[u"cells"_s].toArray();
    QCOMPARE(cells.size(), rows.size());
    const auto cell = [&](qsizetype row, int column) {
        return cells[row].toArray()[column].toObject();
    };
    const auto gridPoint = [&](qsizetype row) {
        return QPointF(cell(row, xColumn)[u"text"_s].toString().trimmed().toDouble(),
                       cell(row, yColumn)[u"text"_s].toString().trimmed().toDouble());
    };
    for (qsizetype r = 0; r < rows.size(); ++r) {
        QCOMPARE(cell(r, textColumn)[u"text"_s].toString(), rows[r].text);
        const QPointF off = gridPoint(r) - rows[r].basePoint();
        QVERIFY2(
            std::abs(off.x()) <= 0.0005 && std::abs(off.y()) <= 0.0005,
            qPrintable(
                u"row %1: grid %2, %3"_s.arg(r + 1).arg(gridPoint(r).x()).arg(gridPoint(r).y())));
    }

    // The view has not moved yet: "中央" is off.
    QCOMPARE(viewCentre(cad), centre);
    const auto viewIsAt = [&](const QPointF& p) {
        const QPointF c = viewCentre(cad);
        return std::abs(c.x() - p.x()) < 1e-6 && std::abs(c.y() - p.y()) < 1e-6;
    };

    // Ticking "中央" shows the current row, the first, in the middle of the view.
    const QJsonObject centreBox = atspi(u"find"_s, u"中央"_s, {u"--role"_s, u"check box"_s});
    QVERIFY2(!centreBox.isEmpty(), qPrintable(m_atspiError));
    m_desk.click(centreOf(centreBox));
    QVERIFY2(e2e::waitUntil([&] { return viewIsAt(gridPoint(0)); }),
             qPrintable(u"VIEWCTR %1, %2; row 1 at %3, %4"_s.arg(viewCentre(cad).x())
                            .arg(viewCentre(cad).y())
                            .arg(gridPoint(0).x())
                            .arg(gridPoint(0).y())));

    // Another row, clicked in the grid: the view follows it and the edit
    // box holds its string.
    const qsizetype other = rows.size() - 1;
    QVERIFY(!viewIsAt(gridPoint(other)));
    const QJsonObject otherCell = cell(other, textColumn);
    QVERIFY2(rectOf(table).contains(rectOf(otherCell)),
             qPrintable(QJsonDocument(otherCell).toJson(QJsonDocument::Compact)));
    m_desk.click(centreOf(otherCell));
    QVERIFY2(e2e::waitUntil([&] { return viewIsAt(gridPoint(other)); }),
             qPrintable(u"VIEWCTR %1, %2; row %3 at %4, %5"_s.arg(viewCentre(cad).x())
                            .arg(viewCentre(cad).y())
                            .arg(other + 1)
                            .arg(gridPoint(other).x())
                            .arg(gridPoint(other).y())));
    const QJsonObject edit = atspi(u"find"_s, u"OCR 文字編集"_s,
                                   {u"--role"_s, u"text"_s, u"--contains"_s, rows[other].text});
    QVERIFY2(edit[u"text"_s].toString() == rows[other].text, qPrintable(m_atspiError));
}

QTEST_MAIN(TestCutE2e)
#include "tst_cut_e2e.moc"

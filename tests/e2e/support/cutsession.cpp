#include "cutsession.h"

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontInfo>
#include <QJsonDocument>
#include <QPainter>
#include <QUrl>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Labels that letravo-ocr reads exactly at this size (checked on crops of
// several offsets).
struct UnderlayLabel {
    const char16_t* text;
    QPoint baseline; // underlay pixels
};
constexpr UnderlayLabel kLabels[] = {
    {u"会議室", {40, 80}},
    {u"ROOM 305", {360, 80}},
    {u"倉庫", {40, 200}},
    {u"B-12", {360, 200}},
};
constexpr int kLabelPixels = 36;
constexpr QSize kLabelUnderlaySize{640, 260};

const QString kCadApplicationPath = u"/Application"_s;
const QString kCadApplication = u"org.letravo.StandinCad.Application"_s;
const QString kCadDocument = u"org.letravo.StandinCad.Document"_s;

// The smallest rectangle around the pixels darker than grey 160, so faint antialiased edges do not
// widen it. It stays empty when nothing is that dark, which drawLabels takes as a failure.
QRect inkBox(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 160)
                box |= QRect(x, y, 1, 1);
    return box;
}

// Sized in pixels, not points, so that the screen's resolution does not change the labels.
QFont labelFont() {
    QFont font(u"Noto Sans CJK JP"_s);
    font.setPixelSize(kLabelPixels);
    return font;
}

// Draws the underlay and works out where each label lies in the drawing
// from its own ink, not from font metrics.
bool drawLabels(e2e::Scene& scene) {
    QImage image(kLabelUnderlaySize, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (const UnderlayLabel& label : kLabels) {
        const QString text = QString::fromUtf16(label.text);
        // The same label on a blank sheet: in the shared image inkBox would also take in the
        // labels drawn before it.
        QImage alone(image.size(), QImage::Format_RGB32);
        alone.fill(Qt::white);
        for (QImage* target : {&image, &alone}) {
            QPainter painter(target);
            painter.setFont(labelFont());
            painter.setPen(Qt::black);
            painter.drawText(label.baseline, text);
        }
        const QRect ink = inkBox(alone);
        if (ink.isEmpty())
            return false;
        // The middle of the ink's left edge and the ink's height, in drawing units. With labels4's
        // origin y 2000, scale 2 and height 260, ink in rows 50 to 79 reaches from 2000 + 210 * 2
        // = 2420 down to 2000 + 180 * 2 = 2360: middle 2390, height 60. The + 1 takes the lower
        // edge of the last row, without which the height would be one row short.
        const QPointF topLeft = scene.drawingPoint(ink.left(), ink.top());
        const QPointF bottomLeft = scene.drawingPoint(ink.left(), ink.bottom() + 1);
        scene.labels.append({text, (topLeft + bottomLeft) / 2, topLeft.y() - bottomLeft.y()});
    }
    scene.underlay = image.convertToFormat(QImage::Format_RGB888);
    return true;
}

QList<double> point3(const QPointF& p) {
    return {p.x(), p.y(), 0.0};
}

// The script's command line: command, name, --pid, --timeout, then the options. An empty name is
// left out altogether, so that the script gets no empty argument in its place.
QStringList atspiArguments(qint64 pid, const QString& command, const QString& name,
                           const QStringList& options, int timeoutSeconds) {
    QStringList arguments{QStringLiteral(LETRAVO_E2E_ATSPI_SCRIPT), command};
    if (!name.isEmpty())
        arguments << name;
    arguments << u"--pid"_s << QString::number(pid) << u"--timeout"_s
              << QString::number(timeoutSeconds) << options;
    return arguments;
}

void startAtspi(QProcess& python, const QStringList& arguments) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The output is read as UTF-8 here; without this Python would encode the Japanese names as the
    // locale says.
    env.insert(u"PYTHONIOENCODING"_s, u"utf-8"_s);
    python.setProcessEnvironment(env);
    python.start(QStringLiteral(LETRAVO_E2E_DEBIAN_PYTHON), arguments);
}

} // namespace

namespace e2e {

// An empty object means failure. `error` is no sign of it: it receives whatever the script wrote
// to stderr, after a success too.
QJsonObject runAtspi(qint64 pid, const QString& command, const QString& name,
                     const QStringList& options, int timeoutSeconds, QString* error) {
    const QStringList arguments = atspiArguments(pid, command, name, options, timeoutSeconds);
    QProcess python;
    startAtspi(python, arguments);
    QString ignored;
    QString& reason = error ? *error : ignored;
    // The script has its own time limit and gets 20 seconds on top, so that it can normally report
    // a timeout itself before it is killed: 15 seconds there are 35 here.
    if (!python.waitForFinished((timeoutSeconds + 20) * 1000)) {
        python.kill();
        python.waitForFinished();
        reason = u"atspi.py did not end: "_s + arguments.join(u' ');
        return {};
    }
    reason = QString::fromUtf8(python.readAllStandardError());
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {};
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

// LETRAVO's program folder is the folder of its executable with symbolic
// links resolved: the executable is a copy, the OCR tool and its models
// (ONNX Runtime's folder among them, as installed) are links to the build's.
bool makeProgramFolder(const QString& folder, const QRect& form, const QString& moreSettings) {
    if (!QDir().mkpath(folder))
        return false;
    const QDir bin(e2e::programFolder());
    // What the build's own runs of LETRAVO left there stays out: a link
    // would let this run write into the build's files.
    const QStringList outputs{u"letravo.*"_s, u"source.png"_s, u"result*"_s, u"temp.dxf"_s};
    for (const QString& name : bin.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        // "letravo.*" needs the dot, so it skips letravo.ini and letravo.tsv but neither the
        // executable "letravo" nor "letravo-ocr".
        if (QDir::match(outputs, name))
            continue;
        const QString target = folder + u'/' + name;
        const bool made = name == u"letravo"_s ? QFile::copy(bin.filePath(name), target)
                                               : QFile::link(bin.filePath(name), target);
        // Neither copy nor link replaces an existing file, so a folder that was filled before
        // makes this fail.
        if (!made)
            return false;
    }
    QFile ini(folder + u"/letravo.ini"_s);
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    // moreSettings is added after the numbers are filled in, so a percent sign in it stays as it
    // is. Keys in it that come before a section header of their own belong to [Zoom].
    const QString text = u"[Form]\r\nLeft=%1\r\nTop=%2\r\nWidth=%3\r\nHeight=%4\r\n"
                         u"[Zoom]\r\nCenter=0\r\n"_s.arg(form.left())
                             .arg(form.top())
                             .arg(form.width())
                             .arg(form.height()) +
                         moreSettings;
    return ini.write(text.toUtf8()) > 0;
}

QPoint centreOf(const QJsonObject& extents) {
    return {extents[u"x"_s].toInt() + extents[u"width"_s].toInt() / 2,
            extents[u"y"_s].toInt() + extents[u"height"_s].toInt() / 2};
}

QRect rectOf(const QJsonObject& extents) {
    return {extents[u"x"_s].toInt(), extents[u"y"_s].toInt(), extents[u"width"_s].toInt(),
            extents[u"height"_s].toInt()};
}

// The first column whose header equals `header` once the spaces around it are trimmed, or -1 when
// there is none.
int AtspiTable::column(const QString& header) const {
    const QJsonArray headers = m_table[u"headers"_s].toArray();
    for (qsizetype i = 0; i < headers.size(); ++i)
        if (headers[i].toString().trimmed() == header)
            return int(i);
    return -1;
}

// Row and column must lie inside the table; the -1 of column() for an unknown header must be
// caught before it gets here.
QJsonObject AtspiTable::cell(qsizetype row, int column) const {
    return m_table[u"cells"_s].toArray()[row].toArray()[column].toObject();
}

QJsonObject AtspiTable::headerCell(int column) const {
    return m_table[u"header_cells"_s].toArray()[column].toObject();
}

QString AtspiTable::text(qsizetype row, int column) const {
    return cell(row, column)[u"text"_s].toString();
}

QString AtspiTable::headers() const {
    return QString::fromUtf8(
        QJsonDocument(m_table[u"headers"_s].toArray()).toJson(QJsonDocument::Compact));
}

// Image rows count downwards and drawing y upwards, and `origin` is the underlay's lower left
// corner. Whole numbers are pixel edges, not centres: in labels4, (0, 0) gives (1000, 2520) and
// (640, 260) gives (2280, 2000).
QPointF Scene::drawingPoint(double imageX, double imageY) const {
    return {origin.x() + imageX * scale, origin.y() + (underlay.height() - imageY) * scale};
}

Scene Scene::labels4() {
    Scene scene;
    scene.origin = {1000, 2000};
    scene.scale = 2;
    scene.firstPick = {12, 20};
    scene.secondPick = {628, 240};
    // The size first: the labels' drawing points depend on it.
    scene.underlay = QImage(kLabelUnderlaySize, QImage::Format_RGB888);
    // A null underlay is how a scene says that it could not be made; startCad refuses it.
    if (!drawLabels(scene))
        scene.underlay = QImage();
    return scene;
}

Scene Scene::samplePlan() {
    Scene scene;
    scene.underlay =
        QImage(QStringLiteral(LETRAVO_E2E_SAMPLE_PLAN)).convertToFormat(QImage::Format_RGB888);
    scene.origin = {0, 0};
    scene.scale = 10;
    // 和室, 6帖, WC, 浴室, 洗面所, φ150, 廊下 (turned), 3,600 and 3,400.
    scene.firstPick = {490, 70};
    scene.secondPick = {1200, 440};
    return scene;
}

CutSession::CutSession(Scene scene, const QString& work) : m_scene(std::move(scene)) {
    if (work.isEmpty()) {
        m_temporary = std::make_unique<QTemporaryDir>();
        m_work = m_temporary->isValid() ? m_temporary->path() : QString();
    } else {
        // A folder named by the caller is emptied first, whatever it holds, and stays after the
        // session; a temporary one goes with it. An empty m_work means that there is no folder,
        // which startCad checks.
        QDir(work).removeRecursively();
        m_work = QDir().mkpath(work) ? QDir(work).absolutePath() : QString();
    }
    m_folder = m_work + u"/program"_s;
}

CutSession::~CutSession() {
    if (m_letravo.state() != QProcess::NotRunning) {
        // The process is ended before its stderr is read, so that the text printed for a failed
        // test is complete.
        m_letravo.kill();
        m_letravo.waitForFinished(5000);
    }
    if (QTest::currentTestFailed())
        qWarning().noquote() << "letravo said:" << m_letravo.readAllStandardError();
}

QPointF CutSession::viewCentre() const {
    const QList<double> centre = m_cad.variable(u"VIEWCTR"_s).value<QList<double>>();
    // NaN equals nothing, so a variable that is not a 3D point fails the comparison in startCad
    // instead of passing as some position.
    return centre.size() == 3 ? QPointF(centre[0], centre[1]) : QPointF(qQNaN(), qQNaN());
}

QPoint CutSession::firstPick() const {
    return viewOrigin() + kFirstPickInView;
}

// Valid only at one underlay pixel per screen pixel. For labels4 it lies 616 to the right of the
// first pick and 220 below it.
QPoint CutSession::secondPick() const {
    return firstPick() + m_scene.secondPick - m_scene.firstPick;
}

QRect CutSession::cutRect() const {
    // QRect counts both corners as inside, so one pixel is taken off: labels4's cut is 616 by 220,
    // not 617 by 221.
    return QRect(firstPick(), secondPick() - QPoint(1, 1));
}

// A failed QVERIFY returns from this method only, as in startLetravo and cut; the calling test
// must look at QTest::currentTestFailed() before it goes on.
void CutSession::startCad(const QStringList& moreArguments) {
    QVERIFY2(m_windows.isConnected() && m_desk.isConnected(), "no X server: run under run-e2e.sh");
    QVERIFY2(!m_work.isEmpty(), "no folder for the session's files");
    QVERIFY2(!m_scene.underlay.isNull(), "the scene has no underlay");
    // With the font missing, Qt silently draws in another one, and the labels would no longer be
    // those that the OCR was checked on.
    if (!m_scene.labels.isEmpty())
        QVERIFY2(QFontInfo(labelFont()).family().startsWith(u"Noto Sans CJK"_s),
                 qPrintable(QFontInfo(labelFont()).family()));
    const QString underlayPath = scratchPath(u"underlay.png"_s);
    QVERIFY(m_scene.underlay.save(underlayPath));

    const double scale = m_scene.scale;
    QVERIFY2(m_cad.start(QStringList{u"--underlay"_s, underlayPath, u"--origin"_s,
                                     u"%1,%2"_s.arg(m_scene.origin.x()).arg(m_scene.origin.y()),
                                     u"--scale"_s, QString::number(scale)} +
                         moreArguments),
             qPrintable(m_cad.errorOutput()));
    const QDBusMessage handle = m_cad.call(u"/Document"_s, kCadDocument, u"GetWindowHandle"_s);
    const std::optional<DrawingView> view =
        measureDrawingView(m_windows, handle.arguments().value(0).toULongLong());
    QVERIFY(view);
    m_view = *view;
    const int w = view->width;
    const int h = view->height;
    const QRect viewRect(viewOrigin(), QSize(w, h));
    QVERIFY2(viewRect.contains(QRect(firstPick(), secondPick())),
             "the CAD's view is too small for the cut");

    // One underlay pixel per screen pixel, the first pick's pixel at
    // kFirstPickInView: view pixel (px, py) shows the drawing point
    // centre + ((px - w / 2), -(py - h / 2)) * scale.
    const QPoint underlayInView = kFirstPickInView - m_scene.firstPick;
    // Solved so that the centre of the underlay's first pixel falls on view pixel underlayInView;
    // the 0.5 is that half pixel. With origin x 1000, scale 2, w 800 and underlayInView.x() 8, the
    // centre is 1000 + 392.5 * 2 = 1785, and view pixel 8 shows 1785 - 392 * 2 = 1001, the middle
    // of 1000 to 1002. w / 2 and h / 2 must stay whole-number divisions, as in the formula above.
    m_centre = QPointF(m_scene.origin.x() + (0.5 - underlayInView.x() + w / 2) * scale,
                       m_scene.origin.y() +
                           (m_scene.underlay.height() - 0.5 + underlayInView.y() - h / 2) * scale);
    const QPointF half(w * scale / 2, h * scale / 2);
    m_cad.call(kCadApplicationPath, kCadApplication, u"ZoomToCorners"_s,
               {QVariant::fromValue(point3(m_centre - half)),
                QVariant::fromValue(point3(m_centre + half))});
    // VIEWSIZE is the view's height in drawing units. Any rounding or margin added by the zoom
    // shows here, before clicks go astray.
    QCOMPARE(m_cad.variable(u"VIEWSIZE"_s).toDouble(), h * scale);
    QCOMPARE(viewCentre(), m_centre);
    const QRect shown =
        QRect(viewOrigin() + underlayInView, m_scene.underlay.size()).intersected(viewRect);
    // The visible part moved back from screen to underlay pixels. QImage's == compares format and
    // size as well as pixels, so both pictures must agree in these too.
    const QImage expected =
        m_scene.underlay.copy(shown.translated(-(viewOrigin() + underlayInView)));
    QVERIFY2(e2e::waitUntil([&] { return m_windows.copyScreen(shown) == expected; }),
             "the CAD does not show the underlay pixel for pixel");
}

void CutSession::startLetravo(QProcessEnvironment environment) {
    // LETRAVO below the part of the view that is cut.
    const QRect cut = cutRect();
    const QSize screen = m_windows.screenSize();
    // Starts 30 pixels below the cut and leaves 60 free at the screen's bottom. On a screen 1000
    // high with the cut ending at row 500, the height is min(460, 410) = 410; the check below
    // needs at least 490 rows under the cut.
    const QRect form(m_view.left + 20, cut.bottom() + 30, 596,
                     std::min(460, screen.height() - cut.bottom() - 90));
    QVERIFY2(form.height() >= 400, "no room for LETRAVO below the cut");
    QVERIFY(makeProgramFolder(m_folder, form));

    environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
    // The program itself must make its window visible to AT-SPI clients.
    environment.remove(u"QT_LINUX_ACCESSIBILITY_ALWAYS_ON"_s);
    m_letravo.setProcessEnvironment(environment);
    // Deliberately not the program folder: cut() looks for letravo.tsv beside the executable, so a
    // file written relative to the working folder would not be found.
    m_letravo.setWorkingDirectory(m_work);
    m_letravo.start(m_folder + u"/letravo"_s, {});
    QVERIFY2(m_letravo.waitForStarted(), qPrintable(m_letravo.errorString()));

    // The window is on the screen, clear of the cut, before anything is clicked.
    const QJsonObject window = atspi(u"window"_s);
    QVERIFY2(!window.isEmpty(), qPrintable(m_atspiError));
    WindowHandle letravoWindow = 0;
    QVERIFY2(e2e::waitUntil([&] {
                 letravoWindow = m_windows.findTopLevelWindow(window[u"name"_s].toString());
                 // WM_STATE 1 is Normal. AT-SPI can know the window before the window manager has
                 // put it on the screen.
                 return letravoWindow != 0 && m_desk.wmState(letravoWindow) == 1u;
             }),
             qPrintable(window[u"name"_s].toString()));
    m_letravoWindow = letravoWindow;
    const std::optional<QRect> letravoRect = m_windows.windowRect(letravoWindow);
    QVERIFY(letravoRect && !letravoRect->intersects(cut));

    const QJsonObject cutButton = atspi(u"find"_s, u"切り取り"_s, {u"--role"_s, u"push button"_s});
    QVERIFY2(!cutButton.isEmpty(), qPrintable(m_atspiError));
    QVERIFY(letravoRect->contains(centreOf(cutButton)));
    // Kept as a screen position for cut(), so the window must not move in between.
    m_cutButton = centreOf(cutButton);
}

// No value when the program still runs after the limit, which leaves it running, or when it
// crashed or was killed.
std::optional<int> CutSession::waitForLetravoEnd(int timeoutMs) {
    if (m_letravo.state() != QProcess::NotRunning && !m_letravo.waitForFinished(timeoutMs))
        return std::nullopt;
    if (m_letravo.exitStatus() != QProcess::NormalExit)
        return std::nullopt;
    return m_letravo.exitCode();
}

QProcessEnvironment CutSession::withNotingOpener() {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString bin = scratchPath(u"opener"_s);
    QFile opener(bin + u"/xdg-open"_s);
    if (!QDir().mkpath(bin) || !opener.open(QIODevice::WriteOnly))
        return environment;
    // printf writes one line per argument and >> appends, so successive openings add up. The URL
    // goes in through %s, so its own percent escapes are not taken as a format.
    opener.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" +
                 QFile::encodeName(scratchPath(u"opened.txt"_s)) + "'\n");
    opener.close();
    opener.setPermissions(opener.permissions() | QFileDevice::ExeOwner);
    // In front of the old PATH, so that this xdg-open is found before the desktop's. It takes
    // effect when the environment is passed to startLetravo.
    environment.insert(u"PATH"_s, bin + u':' + environment.value(u"PATH"_s));
    return environment;
}

QStringList CutSession::openedFiles() const {
    QFile record(scratchPath(u"opened.txt"_s));
    if (!record.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QString& url :
         QString::fromLocal8Bit(record.readAll()).split(u'\n', Qt::SkipEmptyParts))
        files << QUrl(url).toLocalFile();
    return files;
}

void CutSession::cut() {
    // Each click waits for its prompt, since the CAD takes a point only while it asks for one.
    m_desk.click(m_cutButton);

    // The two corners, picked in the CAD's view when it asks for them.
    QVERIFY2(e2e::waitUntil(
                 [&] { return m_cad.promptText() == u"切り取りコーナーの 1 点目を指示 : "_s; }),
             qPrintable(m_cad.promptText()));
    m_desk.click(firstPick());
    QVERIFY2(e2e::waitUntil(
                 [&] { return m_cad.promptText() == u"切り取りコーナーの 2 点目を指示 : "_s; }),
             qPrintable(m_cad.promptText()));
    m_desk.click(secondPick());

    // The wait ends at once if the file exists already, so it tells of the first cut in a program
    // folder. makeProgramFolder keeps the build's letravo.* out for that too.
    QVERIFY2(e2e::waitUntil([&] { return QFile::exists(m_folder + u"/letravo.tsv"_s); }, 30000),
             "no letravo.tsv after the cut");
    // The rows are in once the memo says so, whatever their number.
    const QJsonObject memo =
        atspi(u"find"_s, u"メッセージ"_s,
              {u"--role"_s, u"text"_s, u"--contains"_s, u" データを読み込みました."_s});
    QVERIFY2(!memo.isEmpty(), qPrintable(m_atspiError));
}

QJsonObject CutSession::atspi(const QString& command, const QString& name,
                              const QStringList& options, int timeoutSeconds) {
    // m_atspiError is overwritten by every call, so it must be read before the next one.
    return runAtspi(m_letravo.processId(), command, name, options, timeoutSeconds, &m_atspiError);
}

AtspiTable CutSession::table(const QString& name) {
    return AtspiTable(atspi(u"table"_s, name));
}

// The script runs alongside the click: it prints the opener's place as one JSON line, the click
// follows, and its remaining output is the JSON array returned here. Waiting for its end before
// clicking would leave it without a popup to see.
QJsonArray CutSession::popupMenuItems(const QString& opener, const QStringList& items) {
    constexpr int kTimeoutSeconds = 15;
    QStringList options{u"--role"_s, u"push button"_s, u"--item-role"_s, u"menu item"_s};
    for (const QString& item : items)
        options << u"--item"_s << item;
    QProcess python;
    startAtspi(python,
               atspiArguments(m_letravo.processId(), u"popup"_s, opener, options, kTimeoutSeconds));
    const auto ended = [&] { return python.state() == QProcess::NotRunning; };
    // First the opener, once the popup's showing would be heard; then the items.
    e2e::waitUntil([&] { return python.canReadLine() || ended(); }, (kTimeoutSeconds + 20) * 1000);
    // If the script ended without a line this is empty, and nothing is clicked; its stderr then
    // says why.
    const QJsonObject button = QJsonDocument::fromJson(python.readLine()).object();
    if (!button.isEmpty())
        m_desk.click(centreOf(button));
    const bool done = e2e::waitUntil(ended, (kTimeoutSeconds + 20) * 1000);
    if (!done) {
        python.kill();
        python.waitForFinished();
    }
    m_atspiError = QString::fromUtf8(python.readAllStandardError());
    if (!done || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0)
        return {};
    // readLine has taken the first line away, so what is left parses as a single document.
    return QJsonDocument::fromJson(python.readAllStandardOutput()).array();
}

} // namespace e2e

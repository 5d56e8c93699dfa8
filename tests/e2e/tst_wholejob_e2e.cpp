// The whole job on the sample drawing, as a user does it: a cut of the
// plan's rooms with the real OCR tool, Enter through the rows, a correction
// typed in the edit box, coordinates and angles rounded, the rows sorted by
// X, the texts inserted into the CAD's drawing and temp.dxf, and one
// erased-text image of each kind. Every control is found by its caption
// over AT-SPI and used with XTest clicks and keys.
//
// With LETRAVO_DEMO_FOLDER set, the same run is the headless demo
// (scripts/run-demo.sh): its files stay in that folder, it says on standard
// output what it does and sees, and it saves screenshots there.
#include "cutsession.h"
#include "erasedimages.h"
#include "insertedtexts.h"
#include "ocr/resultreader.h"
#include "ocrformat/textlines.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTest>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

using e2e::CutSession;

const QString kGrid = u"OCR 結果"_s;
const QString kEditBox = u"OCR 文字編集"_s;
constexpr quint32 kReturn = 0xff0d;
constexpr quint32 kEnd = 0xff57;
constexpr quint32 kBackSpace = 0xff08;

// The image menu's items of the three erased-text images, and their files.
struct ImageItem {
    const char16_t* caption;
    const char16_t* file;
};
constexpr ImageItem kImageItems[] = {
    {u"■ OCR 後の字消し画像 (resultLN.png) : 文字枠色でライン描画", u"resultLN.png"},
    {u"■ OCR 後の字消し画像 (resultBK.png) : 黒色で塗りつぶし", u"resultBK.png"},
    {u"■ OCR 後の字消し画像 (resultWH.png) : 白色で塗りつぶし", u"resultWH.png"},
};

// Labels of the cut part of the sample plan that a reading must hold.
const QStringList kLabelsRead{u"和室"_s, u"WC"_s, u"浴室"_s, u"洗面所"_s, u"3,600"_s, u"3,400"_s};

// What the demo says; nothing in a test run.
void say(const QString& line) {
    if (qEnvironmentVariableIsSet("LETRAVO_DEMO_FOLDER")) {
        std::fputs(qPrintable(line + u'\n'), stdout);
        std::fflush(stdout);
    }
}

// The data columns of a grid row as shown, numbers without their padding.
struct ShownRow {
    QString text, height, angle, x, y;
    friend bool operator==(const ShownRow&, const ShownRow&) = default;
    QString line() const { return u"%1 | %2 | %3 | %4 | %5"_s.arg(text, height, angle, x, y); }
};

class Grid {
public:
    explicit Grid(const e2e::AtspiTable& table) : m_table(table) {
        m_columns = {table.column(u"文字列"_s), table.column(u"文字高"_s), table.column(u"角度"_s),
                     table.column(u"X 座標"_s), table.column(u"Y 座標"_s)};
    }
    bool isComplete() const {
        return !m_table.isEmpty() && *std::min_element(m_columns.begin(), m_columns.end()) >= 0;
    }
    const e2e::AtspiTable& table() const { return m_table; }
    int textColumn() const { return m_columns[0]; }
    QList<ShownRow> rows() const {
        QList<ShownRow> rows;
        for (qsizetype r = 0; r < m_table.rowCount(); ++r) {
            const auto cell = [&](int k) { return m_table.text(r, m_columns[k]).trimmed(); };
            rows.append({m_table.text(r, m_columns[0]), cell(1), cell(2), cell(3), cell(4)});
        }
        return rows;
    }
    // The row of the grid's current cell; -1 if none is.
    qsizetype currentRow() const {
        for (qsizetype r = 0; r < m_table.rowCount(); ++r)
            for (int c : m_columns)
                if (m_table.cell(r, c)[u"states"_s].toArray().contains(u"focused"_s))
                    return r;
        return -1;
    }

private:
    e2e::AtspiTable m_table;
    std::array<int, 5> m_columns{};
};

double number(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : qQNaN();
}

// A value taken to the step as the rounding commands take it: by magnitude,
// a half and more up, the sign kept.
double rounded(double value, double step) {
    return std::copysign(std::floor(std::abs(value) / step + 0.5) * step, value);
}

QString fixed1(double value) {
    return QString::number(value, 'f', 1);
}

class WholeJob {
public:
    explicit WholeJob(CutSession& session) : m_session(session) {}

    Grid grid() { return Grid(m_session.table(kGrid)); }

    QString editBoxText() {
        return m_session.atspi(u"find"_s, kEditBox, {u"--role"_s, u"text"_s})[u"text"_s].toString();
    }

    void click(const QString& caption, const QString& role = u"push button"_s) {
        const QJsonObject control = m_session.atspi(u"find"_s, caption, {u"--role"_s, role});
        QVERIFY2(!control.isEmpty(), qPrintable(m_session.atspiError()));
        m_session.desk().click(e2e::centreOf(control));
    }

    void type(const QString& keys) {
        for (const QChar key : keys)
            QVERIFY2(m_session.desk().key(key.unicode()), qPrintable(u"no key for "_s + key));
    }

    // A click into an edit box; its text, once it has the focus (the window
    // manager may hold a click back for a moment while keys pass it).
    QString focus(const QString& editBox) {
        const QJsonObject edit = m_session.atspi(u"find"_s, editBox, {u"--role"_s, u"text"_s});
        if (edit.isEmpty())
            return {};
        m_session.desk().click(e2e::centreOf(edit));
        QJsonObject focused;
        if (!e2e::waitUntil([&] {
                focused = m_session.atspi(u"find"_s, editBox, {u"--role"_s, u"text"_s});
                return focused[u"states"_s].toArray().contains(u"focused"_s);
            }))
            return {};
        return focused[u"text"_s].toString();
    }

    // An edit box's text replaced as a user does it: a click into it, End,
    // Backspace over the old text, the new one typed.
    void retype(const QString& editBox, const QString& text) {
        const QString old = focus(editBox);
        QVERIFY2(!old.isNull(),
                 qPrintable(editBox + u" does not take the focus: "_s + m_session.atspiError()));
        QVERIFY(m_session.desk().key(kEnd));
        for (qsizetype i = 0; i < old.size(); ++i)
            QVERIFY(m_session.desk().key(kBackSpace));
        type(text);
        const QJsonObject typed =
            m_session.atspi(u"find"_s, editBox, {u"--role"_s, u"text"_s, u"--contains"_s, text});
        QVERIFY2(typed[u"text"_s].toString() == text,
                 qPrintable(editBox + u": "_s + typed[u"text"_s].toString()));
    }

    // Waits until the grid's rows are `wanted`; the last reading in `shown`.
    bool gridShows(const QList<ShownRow>& wanted, QList<ShownRow>& shown) {
        return e2e::waitUntil(
            [&] {
                shown = grid().rows();
                return shown == wanted;
            },
            20000);
    }

    // One of the image menu's erased-text images made and opened; its path.
    QString makeImage(const ImageItem& item) {
        const QString caption = QString::fromUtf16(item.caption);
        const QJsonArray items = m_session.popupMenuItems(u"画像確認"_s, {caption});
        if (items.size() != 1)
            return {};
        const qsizetype opened = m_session.openedFiles().size();
        m_session.desk().click(e2e::centreOf(items[0].toObject()));
        if (!e2e::waitUntil([&] { return m_session.openedFiles().size() > opened; }, 30000))
            return {};
        return m_session.openedFiles().constLast();
    }

    // The screen cut to the windows on it (the rest is the bare root window).
    void screenshot(const QString& name) {
        if (!qEnvironmentVariableIsSet("LETRAVO_DEMO_FOLDER"))
            return;
        const QString path = m_session.scratchPath(name);
        const QImage screen =
            m_session.windows().copyScreen(QRect(QPoint(0, 0), m_session.windows().screenSize()));
        int left = screen.width(), top = screen.height(), right = -1, bottom = -1;
        for (int y = 0; y < screen.height(); ++y) {
            const uchar* line = screen.constScanLine(y);
            for (int x = 0; x < screen.width(); ++x) {
                if (line[3 * x] | line[3 * x + 1] | line[3 * x + 2]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = y;
                }
            }
        }
        QVERIFY2(screen.copy(QRect(QPoint(left, top), QPoint(right, bottom))).save(path),
                 qPrintable(u"cannot save "_s + path));
        say(u"Screenshot: "_s + path);
    }

private:
    CutSession& m_session;
};

} // namespace

class TestWholeJobE2e : public QObject {
    Q_OBJECT
private slots:
    void cutReviewRoundSortInsertAndImages();
    void pickedReadingIsLearntUndoneAndReadNextCut();
};

void TestWholeJobE2e::cutReviewRoundSortInsertAndImages() {
    CutSession session(e2e::Scene::samplePlan(), qEnvironmentVariable("LETRAVO_DEMO_FOLDER"));
    WholeJob job(session);
    const QString drawingPath = session.scratchPath(u"drawing.dxf"_s);
    const QString folder = session.folder();

    say(u"Starting standin-cad with the sample plan, and LETRAVO beside it."_s);
    E2E_STEP(session.startCad({u"--save"_s, drawingPath}));
    E2E_STEP(session.startLetravo(session.withNotingOpener()));
    E2E_STEP(job.screenshot(u"1-start.png"_s));

    // The cut: 切り取り, two picks in the CAD's view, the OCR tool's result in the grid.
    say(u"切り取り: picking (%1, %2) and (%3, %4) on the screen; letravo-ocr reads the capture."_s
            .arg(session.firstPick().x())
            .arg(session.firstPick().y())
            .arg(session.secondPick().x())
            .arg(session.secondPick().y()));
    E2E_STEP(session.cut());
    Grid grid = job.grid();
    QVERIFY2(grid.isComplete(), qPrintable(session.atspiError() + grid.table().headers()));
    const QList<ShownRow> cutRows = grid.rows();
    say(u"The grid's rows (text | height | angle | X | Y):"_s);
    for (const ShownRow& row : cutRows)
        say(u"  "_s + row.line());
    E2E_STEP(job.screenshot(u"2-cut.png"_s));

    // What the grid shows is what the program's reader makes of the tool's
    // result.txt and the capture's transform, and letravo.tsv is its copy.
    const e2e::Scene& scene = session.scene();
    CaptureTransform transform;
    transform.scale = scene.scale;
    transform.imageWidth = session.cutRect().width();
    transform.imageHeight = session.cutRect().height();
    const QPointF leftTop =
        scene.drawingPoint(scene.firstPick.x() + 0.5, scene.firstPick.y() + 0.5);
    transform.leftX = leftTop.x();
    transform.topY = leftTop.y();
    ResultTable reading;
    const QString readCopy = session.scratchPath(u"reader.tsv"_s);
    const GridColumnWidths widths{[](const QString& text) { return int(text.size()) * 8; },
                                  [](int) { return 64; }, [](int, int) {}};
    readResultSL(loadTextLines(folder + u"/result.txt"_s), transform, reading, readCopy, widths);
    QCOMPARE(qsizetype(reading.rowCount()), cutRows.size());
    for (int r = 1; r <= reading.rowCount(); ++r) {
        const ShownRow read{
            reading.cell(r, ResultTable::Text), reading.cell(r, ResultTable::Height).trimmed(),
            reading.cell(r, ResultTable::Angle).trimmed(),
            reading.cell(r, ResultTable::X).trimmed(), reading.cell(r, ResultTable::Y).trimmed()};
        QVERIFY2(read == cutRows[r - 1],
                 qPrintable(read.line() + u" read, "_s + cutRows[r - 1].line() + u" shown"_s));
    }
    QFile copy(folder + u"/letravo.tsv"_s);
    QFile readerCopy(readCopy);
    QVERIFY(copy.open(QIODevice::ReadOnly) && readerCopy.open(QIODevice::ReadOnly));
    QVERIFY2(copy.readAll() == readerCopy.readAll(), "letravo.tsv is not the reader's copy");

    // Review: Enter from the grid steps through every row and round to the
    // first again; the edit box holds the current row's string.
    say(u"Review: Enter through the %1 rows."_s.arg(cutRows.size()));
    const QJsonObject firstCell = grid.table().cell(0, grid.textColumn());
    session.desk().click(e2e::centreOf(firstCell));
    for (qsizetype step = 0; step <= cutRows.size(); ++step) {
        const qsizetype row = step % cutRows.size();
        if (step > 0)
            QVERIFY(session.desk().key(kReturn));
        QString shown;
        QVERIFY2(e2e::waitUntil(
                     [&] {
                         shown = job.editBoxText();
                         return job.grid().currentRow() == row &&
                                (cutRows[row].text.isEmpty() || shown == cutRows[row].text);
                     },
                     20000),
                 qPrintable(u"after %1 Enter: row %2 expected, the edit box holds %3"_s.arg(step)
                                .arg(row + 1)
                                .arg(shown)));
    }

    // A correction typed in the edit box goes into the current row: a label
    // read with something of the drawing after it ("洗面所 !" beside a door's
    // arc) loses that with Backspace; with no such misreading, "-1" is
    // typed after the first row that is none of the labels checked below.
    QList<ShownRow> rows = cutRows;
    qsizetype corrected = 0;
    QString keys = u"-1"_s;
    int backspaces = 0;
    for (qsizetype r = 0; r < rows.size() && backspaces == 0; ++r) {
        for (const QString& label : kLabelsRead) {
            if (rows[r].text.startsWith(label) && rows[r].text != label) {
                corrected = r;
                keys.clear();
                backspaces = int(rows[r].text.size() - label.size());
                break;
            }
        }
    }
    if (backspaces == 0) {
        const auto free = std::find_if(rows.cbegin(), rows.cend(), [](const ShownRow& row) {
            return !kLabelsRead.contains(row.text);
        });
        corrected = free == rows.cend() ? 0 : free - rows.cbegin();
    }
    const QString correction = rows[corrected].text.chopped(backspaces) + keys;
    say(u"Correction in the edit box: row %1 \"%2\" becomes \"%3\"."_s.arg(corrected + 1)
            .arg(rows[corrected].text, correction));
    rows[corrected].text = correction;
    for (qsizetype step = 0; step < corrected; ++step)
        QVERIFY(session.desk().key(kReturn));
    QVERIFY2(e2e::waitUntil([&] { return job.grid().currentRow() == corrected; }),
             "Enter does not reach the row to correct");
    QVERIFY2(!job.focus(kEditBox).isNull(), qPrintable(session.atspiError()));
    QVERIFY(session.desk().key(kEnd));
    for (int i = 0; i < backspaces; ++i)
        QVERIFY(session.desk().key(kBackSpace));
    E2E_STEP(job.type(keys));
    QList<ShownRow> shown;
    QVERIFY2(job.gridShows(rows, shown), qPrintable(shown.value(corrected).line()));
    QStringList texts;
    for (const ShownRow& row : rows)
        texts << row.text;
    for (const QString& label : kLabelsRead)
        QVERIFY2(texts.contains(label),
                 qPrintable(label + u" not read: "_s + texts.join(u" | "_s)));

    // Rounding: coordinates to 10 drawing units, angles to 90 degrees.
    say(u"座標丸め = 10, 角度丸め = 90."_s);
    E2E_STEP(job.retype(u"座標丸め"_s, u"10"_s));
    E2E_STEP(job.click(u"座標丸め ="_s));
    E2E_STEP(job.retype(u"丸め角度"_s, u"90"_s));
    E2E_STEP(job.click(u"角度丸め ="_s));
    for (ShownRow& row : rows) {
        row.x = fixed1(rounded(number(row.x), 10));
        row.y = fixed1(rounded(number(row.y), 10));
        row.angle = fixed1(std::fmod(rounded(number(row.angle), 90), 360));
    }
    QVERIFY2(job.gridShows(rows, shown), qPrintable(shown.value(0).line()));

    // Sorting: a click on the header "X 座標" sorts by X, then by Y.
    say(u"Sorting by X 座標."_s);
    grid = job.grid();
    const QJsonObject header = grid.table().headerCell(grid.table().column(u"X 座標"_s));
    QVERIFY2(!e2e::rectOf(header).isEmpty(), "the header has no place on the screen");
    session.desk().click(e2e::centreOf(header));
    std::stable_sort(rows.begin(), rows.end(), [](const ShownRow& a, const ShownRow& b) {
        return std::pair(number(a.x), number(a.y)) < std::pair(number(b.x), number(b.y));
    });
    QVERIFY2(e2e::waitUntil(
                 [&] {
                     shown = job.grid().rows();
                     return std::is_permutation(shown.begin(), shown.end(), rows.begin(),
                                                rows.end()) &&
                            std::is_sorted(shown.begin(), shown.end(),
                                           [](const ShownRow& a, const ShownRow& b) {
                                               return std::pair(number(a.x), number(a.y)) <
                                                      std::pair(number(b.x), number(b.y));
                                           });
                 },
                 20000),
             "the rows are not sorted by X, then Y");
    say(u"The grid's rows now:"_s);
    for (const ShownRow& row : shown)
        say(u"  "_s + row.line());

    // TEXT 挿入: temp.dxf is written once every text is in the drawing.
    grid = job.grid();
    const QList<e2e::InsertedRow> inserted = e2e::insertedRows(grid.table());
    QVERIFY(!inserted.isEmpty());
    say(u"TEXT 挿入."_s);
    E2E_STEP(job.click(u"TEXT 挿入"_s));
    const QString tempDxf = folder + u"/temp.dxf"_s;
    QVERIFY2(e2e::waitUntil([&] { return QFile::exists(tempDxf); }, 20000), "no temp.dxf");
    E2E_STEP(job.screenshot(u"3-inserted.png"_s));

    // The image menu: each erased-text image made from source.png and the
    // boxes of result.txt, and handed to the desktop's opener.
    const QImage source = QImage(folder + u"/source.png"_s).convertToFormat(QImage::Format_RGB888);
    const QList<QPolygonF> boxes = e2e::resultBoxes(folder + u"/result.txt"_s);
    QCOMPARE(boxes.size(), cutRows.size());
    for (const ImageItem& item : kImageItems) {
        const QString file = QString::fromUtf16(item.file);
        const QString path = job.makeImage(item);
        QVERIFY2(!path.isEmpty(), qPrintable(file + u" not opened: "_s + session.atspiError()));
        QCOMPARE(path, QFileInfo(folder + u'/' + file).canonicalFilePath());
        say(u"画像確認: %1"_s.arg(path));
        const QImage made = QImage(path).convertToFormat(QImage::Format_RGB888);
        const QString wrong = file == u"resultLN.png"_s
                                  ? e2e::strokeMismatch(source, made, boxes, qRgb(0, 255, 0))
                              : file == u"resultBK.png"_s
                                  ? e2e::fillMismatch(source, made, boxes, qRgb(0, 0, 0))
                                  : e2e::fillMismatch(source, made, boxes, qRgb(255, 255, 255));
        QVERIFY2(wrong.isEmpty(), qPrintable(file + u": "_s + wrong));
    }

    // The CAD's drawing, saved as it ends, and temp.dxf, read by ezdxf.
    QJsonObject drawing;
    QJsonObject temp;
    E2E_STEP(e2e::checkInsertedTexts(session, drawingPath, tempDxf, inserted, drawing, temp));
    say(u"TEXT entities in the CAD's drawing (%1, read by ezdxf): %2"_s.arg(drawingPath)
            .arg(drawing[u"texts"_s].toArray().size()));
    say(u"TEXT entities in %1 (read by ezdxf): %2"_s.arg(tempDxf).arg(
        temp[u"texts"_s].toArray().size()));
}

// The review's additions on the sample plan: a row corrected to one of its
// other readings (picked from the 校正 menu's list), inserted, which puts
// the correction into the word list; the insertion taken back; and a second
// cut of the same screen that reads the row as corrected.
void TestWholeJobE2e::pickedReadingIsLearntUndoneAndReadNextCut() {
    // The demo keeps this one's files and screenshots in a folder of its own.
    const QString demo = qEnvironmentVariable("LETRAVO_DEMO_FOLDER");
    CutSession session(e2e::Scene::samplePlan(), demo.isEmpty() ? demo : demo + u"/review"_s);
    WholeJob job(session);
    const QString drawingPath = session.scratchPath(u"drawing.dxf"_s);
    const QString folder = session.folder();
    E2E_STEP(session.startCad({u"--save"_s, drawingPath}));
    E2E_STEP(session.startLetravo());
    E2E_STEP(session.cut());

    // The first row with another reading, and that reading.
    const QStringList alternatives = loadTextLines(folder + u"/result.alt"_s);
    Grid grid = job.grid();
    QVERIFY2(grid.isComplete(), qPrintable(session.atspiError()));
    const QList<ShownRow> rows = grid.rows();
    QCOMPARE(alternatives.size(), rows.size());
    qsizetype row = 0;
    while (row < rows.size() && alternatives[row].isEmpty())
        ++row;
    QVERIFY2(row < rows.size(), "no row has another reading");
    const QString read = rows[row].text;
    const QString picked = alternatives[row].section(u'\t', 0, 0);
    say(u"Row %1, read %2, corrected to its other reading %3."_s.arg(row + 1).arg(read, picked));

    session.desk().click(e2e::centreOf(grid.table().cell(row, grid.textColumn())));
    QVERIFY2(e2e::waitUntil([&] { return job.editBoxText() == read; }), "the row is not shown");
    const QJsonArray items = session.popupMenuItems(u"校正"_s, {u"読みの候補 (Ctrl+Space)"_s});
    QVERIFY2(items.size() == 1, qPrintable(session.atspiError()));
    E2E_STEP(job.screenshot(u"4-review-menu.png"_s));
    session.desk().click(e2e::centreOf(items[0].toObject()));
    // The list opens below the edit box with its first reading active; a
    // Return before it shows would step to the next row instead.
    QTest::qWait(1500);
    E2E_STEP(job.screenshot(u"5-readings.png"_s));
    QVERIFY(session.desk().key(kReturn));
    QVERIFY2(e2e::waitUntil([&] { return job.editBoxText() == picked; }),
             qPrintable(u"the edit box shows "_s + job.editBoxText()));

    E2E_STEP(job.click(u"TEXT 挿入"_s));
    QVERIFY2(!session
                  .atspi(u"find"_s, u"メッセージ"_s,
                         {u"--role"_s, u"text"_s, u"--contains"_s, u"語を単語帳"_s})
                  .isEmpty(),
             qPrintable(session.atspiError()));
    QFile words(folder + u"/letravo-words.txt"_s);
    QVERIFY(words.open(QIODevice::ReadOnly));
    QVERIFY2(QString::fromUtf8(words.readAll()).contains(picked + u'\t' + read + u'\n'),
             "the correction is not in the word list");

    E2E_STEP(job.click(u"挿入取消"_s));
    QVERIFY2(!session
                  .atspi(u"find"_s, u"メッセージ"_s,
                         {u"--role"_s, u"text"_s, u"--contains"_s,
                          u"%1 件の TEXT を取り消しました."_s.arg(rows.size())})
                  .isEmpty(),
             qPrintable(session.atspiError()));
    E2E_STEP(job.screenshot(u"6-undone.png"_s));

    E2E_STEP(session.cut());
    const QList<ShownRow> again = job.grid().rows();
    QCOMPARE(again.size(), rows.size());
    QCOMPARE(again[row].text, picked);

    QCOMPARE(session.cad().stop(), 0);
    const QJsonObject drawing = readDxfWithEzdxf(drawingPath);
    QVERIFY2(!drawing.isEmpty(), "ezdxf cannot read the CAD's drawing");
    QCOMPARE(drawing[u"texts"_s].toArray().size(), 0);
}

QTEST_MAIN(TestWholeJobE2e)
#include "tst_wholejob_e2e.moc"

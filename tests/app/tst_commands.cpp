// The window's commands (the cut, the review, the insertion, the images),
// with the CAD, the window services and the desktop's opener faked in
// process and shell scripts in place of the OCR tool.
#include "app/imageview.h"
#include "app/letravoapplication.h"
#include "app/letravounit.h"
#include "editing/resulttablemodel.h"
#include "fakecad.h"
#include "ocrformat/ocrfiles.h"
#include "platform/qtprocessrunner.h"
#include "testfiles.h"
#include "windowtesting.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// Window ids known only to the fake window system. init() registers both in m_windows; the first
// is also listed as a top-level window, so clearing topLevels is enough to play a CAD that is
// gone.
constexpr WindowHandle kCadWindow = 0x100;
constexpr WindowHandle kDocWindow = 0x200;

// What the fake OCR tool reports, in pixels of the captured image.
const QByteArray kThreeLines = "1: 洋室, (10,20), (60,20), (60,40), (10,40)\n"
                               "2: WC, (80,100), (120,100), (120,116), (80,116)\n"
                               "3: N, (140,5), (148,5), (148,15), (140,15)\n";
// The fake tool's confidence in them: WC, below 0.70, is the uncertain one.
const QByteArray kThreeConfidences = "0.93\n0.42\n0.70\n";

// The fake tool's script: it writes `lines` as result.txt and, unless there
// are none, `confidences` as result.conf.
QByteArray resultScript(const QByteArray& lines,
                        const std::optional<QByteArray>& confidences = kThreeConfidences) {
    // The bytes go into a single-quoted shell string that printf takes as its format, with real
    // line feeds inside. So `lines` must hold no quote, percent sign or backslash, or the tool
    // would write something else.
    QByteArray script = "printf '" + lines + "' > result.txt\n";
    // nullopt and an empty array differ: with nullopt the tool leaves no result.conf, while an
    // empty array still makes an empty one through the redirection.
    if (confidences)
        script += "printf '" + *confidences + "' > result.conf\n";
    return script;
}

// The memo's line after a cut whose result has `count` uncertain rows.
QString uncertainMemoLine(int count) {
    return u"要確認 %1 行 (F3 で次の要確認行, Shift+F3 で前の行へ)."_s.arg(count);
}

// Red carries the column and green the row, so a pixel copied from the wrong place shows up as a
// wrong colour. (310,250) gives (54,250,90). The pattern repeats after 256 pixels in either
// direction, so a shift of exactly 256 would pass unseen.
QColor screenColour(int x, int y) {
    return QColor(x % 256, y % 256, 90);
}

} // namespace

// Drives TForm102 through its real buttons, keys and menus and checks what reaches the grid, the
// memo, the files and the fakes. Qt Test calls init() before and cleanup() after each function,
// and for a function with a _data slot around each of its rows, so a case starts from a fresh
// folder and fresh fakes and may spoil both. The commands run inside click(): when it returns the
// command is over, though events were handled meanwhile, which the timer-driven cases use.
class TestCommands : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void memoOfEachPath_data();
    void memoOfEachPath();
    void goodCutFillsTheGridAndShowsTheFirstRow();
    void secondCutDuringTheOcrRunIsRefused();
    void closingDuringTheOcrRunStopsTheTool();
    void enterStepsThroughTheRows_data();
    void enterStepsThroughTheRows();
    void enterEndsACellEditAndSteps();
    void f3StepsThroughTheUncertainRows_data();
    void f3StepsThroughTheUncertainRows();
    void heightSnapTakesTheStandardHeights_data();
    void heightSnapTakesTheStandardHeights();
    void otherReadingsOfferedAtAKey_data();
    void otherReadingsOfferedAtAKey();
    void blankRowLeavesEverythingAsItWas();
    void typingChangesOnlyTheText();
    void centreMovesTheCadToTheRow();
    void memoDoubleClickJumpsToTheRow_data();
    void memoDoubleClickJumpsToTheRow();
    void frameColourFromTheDialog_data();
    void frameColourFromTheDialog();
    void handlerErrorReachesTheErrorDisplay();
    void insertPutsTheGridIntoTheDrawing();
    void insertWithoutCadDoesNothing();
    void insertionLearnsTheCorrections();
    void undoTakesTheLastInsertionOut_data();
    void undoTakesTheLastInsertionOut();
    void failedInsertIsShownAndKeepsTheFile();
    void insertShowsItsProgress();
    void cadThatDoesNotAnswerEndsTheCommand_data();
    void cadThatDoesNotAnswerEndsTheCommand();
    void cutThatLoadsNothingKeepsTheEarlierResult_data();
    void cutThatLoadsNothingKeepsTheEarlierResult();
    void imageMenuItems();
    void uncertainRowsAreMarked_data();
    void uncertainRowsAreMarked();
    void marksStayWithTheirRows();
    void selectionShowsOverTheMark();

private:
    void writeTool(const QByteArray& body, bool executable = true);
    std::unique_ptr<TForm102> makeShownForm();
    // A cut whose OCR tool reports `lines`.
    std::unique_ptr<TForm102> formAfterCut(const QByteArray& lines = kThreeLines);
    template <typename T> T* child(TForm102& form, const QString& name) {
        return control<T>(form, name);
    }
    // An empty memo gives an empty list. Splitting an empty string would give one empty line
    // instead and break the comparison with the expected QStringList{}.
    QStringList memoLines(TForm102& form) {
        const QString text = child<QPlainTextEdit>(form, u"Memo1"_s)->toPlainText();
        return text.isEmpty() ? QStringList{} : text.split(u'\n');
    }
    // The cast is unchecked: the widget named Image1 is fetched as a plain QWidget and has to be
    // an ImageView.
    QImage previewImage(TForm102& form) {
        return static_cast<ImageView*>(child<QWidget>(form, u"Image1"_s))->image();
    }
    // The data rows (1-based) whose text cell shows the uncertain rows' tint.
    QList<int> markedRows(TForm102& form) {
        // Column 1 is the text column. The model counts rows from 0 and the result from 1, as
        // ResultTable does, so a tinted model row 1 is returned as 2.
        const ResultTableModel& model = form.resultTable();
        QList<int> rows;
        for (int r = 0; r < model.rowCount(); ++r) {
            const QVariant background = model.data(model.index(r, 1), Qt::BackgroundRole);
            if (background.value<QBrush>() == QBrush(ResultTableModel::uncertainRowColour()))
                rows << r + 1;
        }
        return rows;
    }
    // 1-based like the table's rows. Without a current cell the index is invalid, its row is -1,
    // and the result is 0.
    int currentRow(TForm102& form) {
        return child<QTableView>(form, u"StringGrid1"_s)->currentIndex().row() + 1;
    }
    // The cut hid the window and showed it again; on the offscreen platform
    // the window keeps the focus through that, and the widgets' active
    // window comes back only when another window has had the focus.
    void activateAfterCut(TForm102& form) {
        QWidget other;
        other.show();
        other.activateWindow();
        // A failing check here returns from this helper alone, so callers must look at
        // QTest::currentTestFailed() afterwards and return themselves.
        QVERIFY(QTest::qWaitForWindowActive(&other));
        form.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &form);
    }
    void pressEnter(QWidget* target, bool shift) {
        QTest::keyClick(target, Qt::Key_Return, shift ? Qt::ShiftModifier : Qt::NoModifier);
    }

    // Held by pointer so that init() can replace the folder for each case; destroying the object
    // deletes the folder with its contents.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_folder;
    // The state behind the CAD objects that the window's factory makes. The cases set it up before
    // a command and read its log after it, whichever connection did the work.
    FakeCadState m_cad;
    FakeWindowSystem m_windows;
    QtProcessRunner m_processes;
    RecordingShell m_shell;
    // Filled by the sinks that initTestCase() installs and emptied by init(), so a size of 1 means
    // one error in the current case.
    QStringList m_errors;
    QStringList m_messages;
};

// The sinks belong to the application and not to a window, so setting them once serves the whole
// run. They collect the texts in place of a display, which lets a case compare the exact wording.
void TestCommands::initTestCase() {
    LetravoApplication::setTitle(QString::fromUtf16(kLetravoTitle));
    LetravoApplication::setErrorSink([this](const QString& text) { m_errors << text; });
    LetravoApplication::setMessageSink([this](const QString& text) { m_messages << text; });
}

// Builds the situation in which a cut succeeds: the files present, a tool that reports three
// lines, a CAD with two picks waiting, and a screen with known pixels. A case then changes just
// the part it is about.
void TestCommands::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The trailing slash matters, as file names are appended to m_folder directly throughout.
    m_folder = m_dir->path() + u'/';
    for (std::string_view file : letravo::ocr::ocrFiles)
        QVERIFY(writeFileBytes(m_folder + QString::fromUtf8(file.data(), qsizetype(file.size())),
                               "model"));
    // The default tool. Cases that need other output write it again before the click that runs it.
    writeTool(resultScript(kThreeLines));
    m_errors.clear();
    m_messages.clear();
    m_shell.opened.clear();

    // Assigning a new state also drops the log, the layers, the inserted texts and the failures
    // that an earlier case had arranged.
    m_cad = FakeCadState{};
    // A recognisable value: the cancelled cut in memoOfEachPath() looks for it being written back.
    m_cad.variables[u"OSMODE"_s] = CadValue(qint32(4133));
    // 600 units over the view's 600 pixels of height give the scale of 1 that the expected
    // coordinates rely on.
    m_cad.variables[u"VIEWSIZE"_s] = CadValue(600.0); // one drawing unit a pixel
    // The centre puts the view's left edge at x = 1000 - 400 = 600 and its top at y = 2000 + 300 =
    // 2300. Pixel (300,200) is therefore the point (900,2100): y grows upwards in the drawing and
    // downwards on the screen.
    m_cad.variables[u"VIEWCTR"_s] = CadValue(CadPoint{1000.0, 2000.0, 0.0});
    // The picks are the view's pixels (300, 200) and (450, 350).
    m_cad.promptAnswers = {CadPoint{900.0, 2100.0, 0.0}, CadPoint{1050.0, 1950.0, 0.0}};

    // A new object, so windows, drawn lines and log of the earlier case are gone. TForm102 gets a
    // pointer to this member, so it must be assigned before a window is made for the case.
    m_windows = FakeWindowSystem{};
    m_windows.windows[kCadWindow] = {u"nanoCAD 5"_s, QRect(0, 0, 820, 700), true, {}};
    m_windows.topLevels = {kCadWindow};
    // The drawing view is 800 x 600 pixels at (10, 50) on the screen.
    m_windows.windows[kDocWindow] = {u""_s, QRect(10, 30, 800, 640), true, {0x201, 0x202}};
    m_windows.windows[0x201] = {u""_s, QRect(10, 30, 800, 20), true, {}};
    m_windows.windows[0x202] = {u""_s, QRect(10, 50, 800, 620), true, {}};
    // Large enough to hold the whole drawing view, which ends at (810,650). The format has no
    // alpha, and its 8 bits per channel keep the colours exact.
    m_windows.screen = QImage(1000, 800, QImage::Format_RGB888);
    for (int y = 0; y < 800; ++y)
        for (int x = 0; x < 1000; ++x)
            m_windows.screen.setPixelColor(x, y, screenColour(x, y));
}

// By now the window is gone, because each case holds it in a local variable; so no TForm102 is
// left that could still use the folder.
void TestCommands::cleanup() {
    m_dir.reset();
}

// Replaces the tool by a shell script with the given body. The script names its output without a
// path, so it relies on being run with m_folder as the working directory. Permissions are set on
// each call, so one case can go from a tool that cannot start to one that can.
void TestCommands::writeTool(const QByteArray& body, bool executable) {
    const QString path = m_folder + u"letravo-ocr"_s;
    QVERIFY(writeFileBytes(path, "#!/bin/sh\n" + body));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner |
                                            (executable ? QFile::ExeOwner : QFile::Permissions{})));
}

// Wires a window to this object's fakes and to the temporary folder. The context holds plain
// pointers to members, so the window must not outlive the test object. Settings and result copy
// also lie in the folder, which keeps the cases apart from each other and from the user's own
// files.
std::unique_ptr<TForm102> TestCommands::makeShownForm() {
    FormContext context;
    context.programFolder = m_folder;
    context.settingsPath = m_folder + u"letravo.ini"_s;
    context.resultCopyPath = m_folder + u"letravo.tsv"_s;
    context.windows = &m_windows;
    // Called whenever the window wants a CAD; each object made works on the same m_cad, so answers
    // and log carry over from one command to the next.
    context.createCad = [this] { return std::make_unique<FakeApplication>(m_cad); };
    context.processes = &m_processes;
    context.shell = &m_shell;
    context.minimiseWaitMs = 0; // no window manager here
    auto form = std::make_unique<TForm102>(context);
    form->show();
    // Only a warning, since QVERIFY returns without a value and cannot stand in a function that
    // returns the window.
    if (!QTest::qWaitForWindowExposed(form.get()))
        qWarning("the window was not shown");
    return form;
}

// Writes the tool afresh, so a script set up earlier by the case is lost: cases with their own
// confidences or alternatives call makeShownForm() and click for themselves. The three default
// confidences are written whatever `lines` holds; for a result of another length they do not fit,
// and no row is marked.
std::unique_ptr<TForm102> TestCommands::formAfterCut(const QByteArray& lines) {
    writeTool(resultScript(lines));
    auto form = makeShownForm();
    child<QPushButton>(*form, u"Button2"_s)->click();
    return form;
}

// One row per way a cut can end. cadTouched tells whether the CAD was asked anything, loaded
// whether the grid got a new result and the insert button became usable.
void TestCommands::memoOfEachPath_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QStringList>("memo");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("cadTouched");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("an OCR file missing")
        << u"missing file"_s << QStringList{u"letravo-ocr-cls.onnx が見つかりません."_s}
        << QStringList{u"・letravo-ocr-cls.onnx\nファイルが不足しています。"_s} << false << false;
    // No text at all is expected here, not even the line that the memo held before: the cut clears
    // the memo before it finds that there is no CAD to work with.
    QTest::newRow("CAD not running")
        << u"no CAD"_s << QStringList{} << QStringList{} << false << false;
    QTest::newRow("CAD showing a dialog")
        << u"CAD disabled"_s << QStringList{} << QStringList{} << false << false;
    QTest::newRow("first pick cancelled")
        << u"cancelled"_s << QStringList{u"PNG ファイルが見つかりません."_s} << QStringList{}
        << true << false;
    // 13 is the system's error number for a refused permission (EACCES), as the script lacks the
    // execute bit. Its body would create result.txt, so the memo's last line also shows that the
    // script did not run by some other way.
    QTest::newRow("tool cannot start")
        << u"tool not executable"_s
        << QStringList{u"OCR を起動中 ..."_s, u"letravo-ocr の起動に失敗しました. 13"_s,
                       u"OCR 結果ファイル(result.txt) が見つかりません."_s}
        << QStringList{} << true << false;
    // The missing result is reported before the exit code.
    QTest::newRow("no result") << u"no result"_s
                               << QStringList{u"OCR を起動中 ..."_s,
                                              u"OCR 結果ファイル(result.txt) が見つかりません."_s,
                                              u"letravo-ocr が終了コード 1 で終了しました."_s}
                               << QStringList{} << true << false;
    // The fourth line comes from the default confidences, of which just 0.42 lies below the limit.
    QTest::newRow("good run") << u"good"_s
                              << QStringList{u"OCR を起動中 ..."_s, u"OCR 結果を読み込み中 ..."_s,
                                             u"3 データを読み込みました."_s, uncertainMemoLine(1)}
                              << QStringList{} << true << true;
}

void TestCommands::memoOfEachPath() {
    QFETCH(QString, setup);
    QFETCH(QStringList, memo);
    QFETCH(QStringList, messages);
    QFETCH(bool, cadTouched);
    QFETCH(bool, loaded);
    if (setup == u"missing file"_s)
        QVERIFY(QFile::remove(m_folder + u"letravo-ocr-cls.onnx"_s));
    else if (setup == u"no CAD"_s)
        m_windows.topLevels.clear();
    else if (setup == u"CAD disabled"_s)
        m_windows.windows[kCadWindow].enabled = false;
    else if (setup == u"cancelled"_s)
        m_cad.promptAnswers.clear();
    else if (setup == u"tool not executable"_s)
        writeTool("touch result.txt\n", false);
    else if (setup == u"no result"_s)
        writeTool("exit 1\n");

    // The setup comes before this, so the window meets the changed files and fakes from its first
    // moment.
    auto form = makeShownForm();
    // Old text that has to be gone afterwards: each expected memo leaves it out, including the
    // empty ones.
    child<QPlainTextEdit>(*form, u"Memo1"_s)->setPlainText(u"from before"_s);
    // One line stands for an earlier result, so that the count afterwards tells the outcomes
    // apart: 3 for a loaded result, 1 for an untouched one.
    form->setResultLines({u"1: old, (0,0), (1,0), (1,1), (0,1)"_s});
    child<QPushButton>(*form, u"Button2"_s)->click();

    QCOMPARE(memoLines(*form), memo);
    QCOMPARE(m_messages, messages);
    QCOMPARE(!m_cad.log.isEmpty(), cadTouched);
    QCOMPARE(child<QPushButton>(*form, u"Button1"_s)->isEnabled(), loaded);
    // A cut that loads nothing leaves the earlier result's lines.
    QCOMPARE(form->resultLines().size(), loaded ? 3 : 1);
    // Without answers the first pick fails. The cut still has to put the object snaps back to
    // their old value and send an Escape character to the CAD, and must not go on to ask for the
    // second corner.
    if (setup == u"cancelled"_s) {
        QVERIFY(m_cad.log.contains(u"writeSystemVariable osmode 4133"_s));
        QVERIFY(m_cad.log.contains(u"sendCommandText \x1b"_s));
        QVERIFY(!m_cad.log.join(u'|').contains(u"promptCorner"_s));
    }
    if (cadTouched) // the window is back on every path that put it away
        QVERIFY(form->isVisible() && !form->isMinimized());
    QVERIFY(m_errors.isEmpty());
}

void TestCommands::goodCutFillsTheGridAndShowsTheFirstRow() {
    // A leftover that the cut has to replace. The signature check below would fail on these bytes.
    QVERIFY(writeFileBytes(m_folder + u"source.png"_s, "an image of an earlier cut"));
    auto form = formAfterCut();

    // source.png is the screen between the picked pixels, 8-bit RGB without alpha.
    const QByteArray png = readFileBytes(m_folder + u"source.png"_s);
    QVERIFY(png.startsWith("\x89PNG"));
    // In a PNG the signature takes 8 bytes, the IHDR chunk's length and name 4 each, width and
    // height 4 each. The bit depth is therefore byte 24 and the colour type byte 25.
    QCOMPARE(int(png[24]), 8); // bit depth
    QCOMPARE(int(png[25]), 2); // colour type: RGB
    const QImage source(m_folder + u"source.png"_s);
    // From pixel 300 to 450 and from 200 to 350: the second corner itself is not part of the
    // image.
    QCOMPARE(source.size(), QSize(150, 150));
    // The view starts at (10,50) on the screen, so the first pick (300,200) is screen pixel
    // (310,250). The image's last pixel is 149 further on in both directions, at (459,399).
    QCOMPARE(source.pixelColor(0, 0), screenColour(310, 250));
    QCOMPARE(source.pixelColor(149, 149), screenColour(459, 399));

    // The transform ties image pixels to the drawing: the scale in units per pixel and the point
    // at the image's top left corner, here the first pick.
    const CaptureTransform& t = form->captureTransform();
    QCOMPARE(t.scale, 1.0);
    QCOMPARE(t.leftX, 900.0);
    QCOMPARE(t.topY, 2100.0);
    QCOMPARE(t.imageWidth, 150);
    QCOMPARE(t.imageHeight, 150);

    const ResultTable& grid = form->resultTable().table();
    QCOMPARE(grid.rowCount(), 3);
    QCOMPARE(grid.cell(1, ResultTable::Text), u"洋室"_s);
    // The box is 20 pixels high and the text height is 0.8 of that, 16. The blanks pad the number
    // to eight characters, as they do for X.
    QCOMPARE(grid.cell(1, ResultTable::Height), u"    16.0"_s);
    // The base point is the middle of the box's left edge: x = 900 + 10 = 910, and y = 2100 - 30 =
    // 2070, as 30 is halfway between 20 and 40.
    QCOMPARE(grid.cell(1, ResultTable::X), u" 910.000"_s);
    QCOMPARE(grid.cell(1, ResultTable::Y), u"2070.000"_s);
    QCOMPARE(grid.cell(2, ResultTable::Text), u"WC"_s);
    QVERIFY(readFileBytes(m_folder + u"letravo.tsv"_s)
                .startsWith("1.00000000\t150,150\t900.00000000,2100.00000000\r\n"));

    // Row 1 is shown: its text in the edit box, its crop in the preview.
    QCOMPARE(currentRow(*form), 1);
    QCOMPARE(child<QTableView>(*form, u"StringGrid1"_s)->currentIndex().column(), 1);
    QCOMPARE(child<QLineEdit>(*form, u"Edit2"_s)->text(), u"洋室"_s);
    // The crop runs 20 pixels beyond the box (10,20)-(60,40); the frame and
    // the base point's marker in the middle of the left edge are drawn on it.
    const QImage preview = previewImage(*form);
    // The box of 50 x 20 with 20 pixels on each side. The crop starts at image pixel (-10,0), so
    // the preview's first 10 columns lie outside the image and are filled white, and preview pixel
    // (10,0) is image pixel (0,0).
    QCOMPARE(preview.size(), QSize(90, 60));
    QCOMPARE(preview.pixelColor(10, 0), screenColour(310, 250)); // the image's corner
    QCOMPARE(preview.pixelColor(9, 0), QColor(Qt::white));       // beyond its left edge
    QCOMPARE(preview.pixelColor(45, 20), QColor(0, 255, 0));     // the top edge
    QCOMPARE(preview.pixelColor(20, 30), QColor(0, 255, 0));     // the marker's middle
    QCOMPARE(preview.pixelColor(19, 29), QColor(255, 0, 0));     // its border
    QVERIFY(form->isVisible() && !form->isMinimized());
    // The CAD is left where it is unless "中央" is ticked.
    QVERIFY(!m_cad.log.join(u'|').contains(u"zoomToCorners"_s));
}

// The cut handles events while the tool runs, so the user can press the button again. That second
// press must be dropped, and not queued or run inside the first.
void TestCommands::secondCutDuringTheOcrRunIsRefused() {
    // The tool takes 0.4 s, so the timer at 150 ms falls into its run. It writes no result.conf,
    // which is why the memo ends without a line on uncertain rows.
    writeTool("sleep 0.4\nprintf '" + kThreeLines + "' > result.txt\n");
    auto form = makeShownForm();
    auto* cut = child<QPushButton>(*form, u"Button2"_s);
    bool pressedMeanwhile = false;
    QTimer::singleShot(150, form.get(), [&] {
        // Records that the press did come during the command; without it the case could pass with
        // the timer firing at some other time.
        pressedMeanwhile = form->isCommandRunning();
        cut->click();
    });
    cut->click();
    QVERIFY(pressedMeanwhile);
    QCOMPARE(memoLines(*form), (QStringList{u"OCR を起動中 ..."_s, u"OCR 結果を読み込み中 ..."_s,
                                            u"3 データを読み込みました."_s}));
    // One prompt for the first corner means that one cut reached the CAD.
    QCOMPARE(m_cad.log.count(u"promptPoint - \n切り取りコーナーの 1 点目を指示 : "_s), 1);
    QCOMPARE(form->resultLines().size(), 3);
    QCOMPARE(form->resultTable().table().rowCount(), 3);
    QVERIFY(!form->isCommandRunning());
}

// close() from within the running command cannot take the window away at once, as the command is
// still on the stack. It stops the tool, the cut then ends as one without a result, and the window
// goes after that. The sleep of an hour makes sure that the tool does not end by itself.
void TestCommands::closingDuringTheOcrRunStopsTheTool() {
    // exec: the stopped tool is the sleeping process, which holds no pipe open after it.
    writeTool("exec sleep 3600\n");
    auto form = makeShownForm();
    QTimer::singleShot(150, form.get(), [&] { form->close(); });
    child<QPushButton>(*form, u"Button2"_s)->click();
    QCOMPARE(memoLines(*form).last(), u"OCR 結果ファイル(result.txt) が見つかりません."_s);
    // The close the user asked for follows once the cut has ended.
    QTRY_VERIFY(!form->isVisible());
}

// `rows` is the length of the result, `from` and `to` are 1-based. Stepping is circular in both
// directions, so a single row leads back to itself.
void TestCommands::enterStepsThroughTheRows_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("to");
    QTest::newRow("Enter: the next row") << 3 << 1 << false << 2;
    QTest::newRow("Enter on the last row: the first") << 3 << 3 << false << 1;
    QTest::newRow("Shift+Enter: the row before") << 3 << 2 << true << 1;
    QTest::newRow("Shift+Enter on the first row: the last") << 3 << 1 << true << 3;
    QTest::newRow("one row, Enter: the same row") << 1 << 1 << false << 1;
    QTest::newRow("one row, Shift+Enter: the same row") << 1 << 1 << true << 1;
}

void TestCommands::enterStepsThroughTheRows() {
    QFETCH(int, rows);
    QFETCH(int, from);
    QFETCH(bool, shift);
    QFETCH(int, to);
    // The text ends in a line feed, so split() gives an empty fourth part; mid() takes the first
    // `rows` parts and leaves it out.
    const QList<QByteArray> lines = kThreeLines.split('\n');
    auto form = formAfterCut(lines.mid(0, rows).join('\n') + '\n');
    activateAfterCut(*form);
    // The checks in activateAfterCut() have returned from the helper only; going on without an
    // active window would merely fail again at the focus.
    if (QTest::currentTestFailed())
        return;
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    auto* edit = child<QLineEdit>(*form, u"Edit2"_s);
    const QStringList texts{u"洋室"_s, u"WC"_s, u"N"_s};

    // From the grid and from the edit box alike; the focus stays put.
    for (QWidget* target : {static_cast<QWidget*>(grid), static_cast<QWidget*>(edit)}) {
        grid->setCurrentIndex(grid->model()->index(from - 1, 1));
        // Not into the grid: a row display that runs brings the row's text back.
        edit->blockSignals(true);
        // A marker that the row display has to overwrite. With a single row the current cell does
        // not change, so the text box is what shows that Enter displayed the row again.
        edit->setText(u"typed"_s);
        edit->blockSignals(false);
        target->setFocus();
        // Qt may deliver the focus later than the call, and a key sent before that would not be a
        // fair trial of the target.
        QTRY_COMPARE(QApplication::focusWidget(), target);
        pressEnter(target, shift);
        QCOMPARE(currentRow(*form), to);
        QCOMPARE(grid->currentIndex().column(), 1);
        // The box shows the text of the row stepped to and not the marker.
        QCOMPARE(edit->text(), texts[to - 1]);
        QCOMPARE(QApplication::focusWidget(), target);
    }
}

void TestCommands::f3StepsThroughTheUncertainRows_data() {
    QTest::addColumn<QByteArray>("confidences");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<int>("to");
    // Rows 1 and 3 are uncertain, row 2 is not.
    const QByteArray firstAndLast = "0.10\n0.90\n0.20\n";
    QTest::newRow("F3: the next uncertain row") << firstAndLast << 1 << false << 3;
    QTest::newRow("F3 passes a certain row") << firstAndLast << 2 << false << 3;
    QTest::newRow("F3 after the last: round to the first") << firstAndLast << 3 << false << 1;
    QTest::newRow("Shift+F3: the uncertain row before") << firstAndLast << 3 << true << 1;
    QTest::newRow("Shift+F3 before the first: the last") << firstAndLast << 1 << true << 3;
    // The search comes back to the row it started from and shows it again, unlike the next case,
    // where there is nothing to find and the edit box is left alone.
    QTest::newRow("one uncertain row: F3 stays on it")
        << QByteArray("0.9\n0.3\n0.9\n") << 2 << false << 2;
    QTest::newRow("no uncertain row: F3 moves nowhere")
        << QByteArray("0.9\n0.9\n0.9\n") << 2 << false << 2;
}

void TestCommands::f3StepsThroughTheUncertainRows() {
    QFETCH(QByteArray, confidences);
    QFETCH(int, from);
    QFETCH(bool, shift);
    QFETCH(int, to);
    // Not formAfterCut(), which would write the tool again with the default confidences.
    writeTool(resultScript(kThreeLines, confidences));
    auto form = makeShownForm();
    child<QPushButton>(*form, u"Button2"_s)->click();
    activateAfterCut(*form);
    if (QTest::currentTestFailed())
        return;
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    auto* edit = child<QLineEdit>(*form, u"Edit2"_s);
    const QStringList texts{u"洋室"_s, u"WC"_s, u"N"_s};

    for (QWidget* target : {static_cast<QWidget*>(grid), static_cast<QWidget*>(edit)}) {
        grid->setCurrentIndex(grid->model()->index(from - 1, 1));
        edit->blockSignals(true);
        edit->setText(u"typed"_s);
        edit->blockSignals(false);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_F3, shift ? Qt::ShiftModifier : Qt::NoModifier);
        QCOMPARE(currentRow(*form), to);
        // Shown as Enter shows a row; with nowhere to go nothing is shown.
        QCOMPARE(edit->text(),
                 to == from && confidences == "0.9\n0.9\n0.9\n" ? u"typed"_s : texts[to - 1]);
        QCOMPARE(QApplication::focusWidget(), target);
    }
    QVERIFY(m_errors.isEmpty());
}

void TestCommands::heightSnapTakesTheStandardHeights_data() {
    QTest::addColumn<QByteArray>("ini"); // null: no settings file
    QTest::addColumn<QStringList>("heights");
    // The cut's heights are 16, 12.8 and 8 drawing units.
    QTest::newRow("no key: the standard table")
        << QByteArray() << QStringList{u"14.0"_s, u"14.0"_s, u"7.0"_s};
    // Each height goes to the table's nearest value: 12.8 is 4.7 away from 17.5 but 7.8 from 5,
    // and 8 is 3 away from 5. The blank before the 5 in the list does no harm.
    QTest::newRow("a table of the file") << QByteArray("[Height]\nSteps=2.5, 5,17.5\n")
                                         << QStringList{u"17.5"_s, u"17.5"_s, u"5.0"_s};
    // A key without values is not the same as no key: it switches the rounding off, while a
    // missing key brings in the standard table.
    QTest::newRow("an empty table leaves the heights")
        << QByteArray("[Height]\nSteps=\n") << QStringList{u"16.0"_s, u"12.8"_s, u"8.0"_s};
}

void TestCommands::heightSnapTakesTheStandardHeights() {
    QFETCH(QByteArray, ini);
    QFETCH(QStringList, heights);
    // Null stands for no file at all. An empty but non-null array would still be written.
    if (!ini.isNull())
        QVERIFY(writeFileBytes(m_folder + u"letravo.ini"_s, ini));
    auto form = formAfterCut();
    const ResultTable& grid = form->resultTable().table();
    QStringList before;
    for (int r = 1; r <= grid.rowCount(); ++r)
        before << grid.cell(r, ResultTable::Height);
    QCOMPARE(before.size(), 3);
    // The heights as the cut gave them, 0.8 of the boxes' 20, 16 and 10 pixels, without the blanks
    // that pad the cells.
    QCOMPARE(before.join(u'|').remove(u' '), u"16.0|12.8|8.0"_s);
    auto* menu = form->findChild<QMenu*>(u"PopupMenu2"_s);
    QVERIFY(menu);
    QAction* snap = menu->findChild<QAction*>(u"HeightSnap1"_s);
    QVERIFY(snap);
    QCOMPARE(snap->text(), u"文字高丸め (標準の文字高に)"_s);
    snap->trigger();
    for (int r = 1; r <= grid.rowCount(); ++r) {
        // The grid is a reference to the model's table, so it shows the heights after the action
        // without being fetched again.
        QCOMPARE(grid.cell(r, ResultTable::Height).trimmed(), heights[r - 1]);
        // The column stays aligned, and no other column moves.
        QCOMPARE(grid.cell(r, ResultTable::Height).size(), before[r - 1].size());
    }
    QVERIFY(m_errors.isEmpty());
}

void TestCommands::otherReadingsOfferedAtAKey_data() {
    QTest::addColumn<QByteArray>("alternatives"); // null: no result.alt
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("altDown"); // Alt+Down rather than Ctrl+Space
    QTest::addColumn<QStringList>("offered");
    // One line per row with the readings separated by tabs; the empty third line says that row 3
    // has none.
    const QByteArray three = "洋宝\t洋室A\nW C\tVC\tWC\n\n";
    QTest::newRow("Ctrl+Space on row 1")
        << three << 1 << false << QStringList{u"洋宝"_s, u"洋室A"_s};
    QTest::newRow("Alt+Down on row 2")
        << three << 2 << true << QStringList{u"W C"_s, u"VC"_s, u"WC"_s};
    QTest::newRow("a row without others") << three << 3 << false << QStringList{};
    QTest::newRow("no result.alt") << QByteArray() << 1 << false << QStringList{};
    // Two lines for three rows. Row 1 would have a reading, but a file of the wrong length is
    // ignored as a whole, since its lines might belong to other rows.
    QTest::newRow("a file that does not fit the result")
        << QByteArray("洋宝\nVC\n") << 1 << false << QStringList{};
}

void TestCommands::otherReadingsOfferedAtAKey() {
    QFETCH(QByteArray, alternatives);
    QFETCH(int, row);
    QFETCH(bool, altDown);
    QFETCH(QStringList, offered);
    // The alternatives are added to the normal script, so the result and its confidences stay the
    // same in each case.
    QByteArray script = resultScript(kThreeLines);
    if (!alternatives.isNull())
        script += "printf '" + alternatives + "' > result.alt\n";
    writeTool(script);
    auto form = makeShownForm();
    child<QPushButton>(*form, u"Button2"_s)->click();
    // Makes sure that the case has the file it is named for before the keys are tried.
    QCOMPARE(QFile::exists(m_folder + u"result.alt"_s), !alternatives.isNull());
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    auto* edit = child<QLineEdit>(*form, u"Edit2"_s);
    grid->setCurrentIndex(grid->model()->index(row - 1, 1));
    const QString before = edit->text();
    auto* menu = form->findChild<QMenu*>(u"PopupMenu3"_s);
    QVERIFY(menu);
    // The key goes to the edit box, and the readings are those of the grid's current row.
    QTest::keyClick(edit, altDown ? Qt::Key_Down : Qt::Key_Space,
                    altDown ? Qt::AltModifier : Qt::ControlModifier);
    QStringList shown;
    for (QAction* a : menu->actions())
        shown << a->text();
    if (offered.isEmpty()) {
        // An empty menu is not opened at all.
        QVERIFY(!menu->isVisible());
        QCOMPARE(edit->text(), before); // nothing changes
        return;
    }
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(shown, offered);
    // A pick goes into the row as if typed; the other cells stay.
    const ResultTable::Row earlier = form->resultTable().table().row(row);
    // Triggering the action picks the reading without a mouse or key event. It does not close the
    // popup, hence the hide() further down.
    menu->actions().last()->trigger();
    QCOMPARE(edit->text(), offered.last());
    QCOMPARE(form->resultTable().table().cell(row, ResultTable::Text), offered.last());
    // The columns after the text: height, position and the rest must not change with the reading.
    for (int c = ResultTable::Height; c < ResultTable::ColumnCount; ++c)
        QCOMPARE(form->resultTable().table().cell(row, c), earlier[size_t(c)]);
    menu->hide();
    QVERIFY(m_errors.isEmpty());
}

void TestCommands::enterEndsACellEditAndSteps() {
    auto form = formAfterCut();
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    // From here on any Qt warning fails the case, so an editor that is closed or committed twice
    // does not pass unnoticed.
    QTest::failOnWarning(QRegularExpression(u".*"_s));
    const QModelIndex angle = grid->model()->index(0, ResultTable::Angle);
    grid->setCurrentIndex(angle);
    grid->edit(angle);
    // For a cell being edited indexWidget() gives the open editor, which is needed to send it the
    // keys directly.
    auto* editor = qobject_cast<QLineEdit*>(grid->indexWidget(angle));
    QVERIFY(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "30");
    QTest::keyClick(editor, Qt::Key_Return);
    // The delegate commits and closes the editor through a queued call after the key, so the step
    // to row 2 comes only once events are handled.
    QTRY_COMPARE(currentRow(*form), 2);
    QCOMPARE(form->resultTable().table().cell(1, ResultTable::Angle), u"30"_s);
    // The step keeps the column in which the user was editing, so a column can be filled
    // downwards.
    QCOMPARE(grid->currentIndex().column(), int(ResultTable::Angle));
    QCOMPARE(child<QLineEdit>(*form, u"Edit2"_s)->text(), u"WC"_s);
}

void TestCommands::blankRowLeavesEverythingAsItWas() {
    // Line 2 has a point too few: its row holds only its number and text.
    auto form = formAfterCut("1: 洋室, (10,20), (60,20), (60,40), (10,40)\n"
                             "2: unreadable, (1,2), (3,4), (5,6), (7)\n");
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    auto* check = child<QCheckBox>(*form, u"CheckBox1"_s);
    // With its signals blocked the box changes its state, but the handler that would show the
    // current row does not run.
    check->blockSignals(true); // "中央" on, without showing a row now
    check->setChecked(true);
    check->blockSignals(false);
    const QImage shown = previewImage(*form);
    QVERIFY(!shown.isNull());
    // What the cut itself asked is dropped, so an entry found later would come from selecting the
    // blank row.
    m_cad.log.clear();

    grid->setCurrentIndex(grid->model()->index(1, 1));
    // The row does become current, but a row without coordinates is not displayed: edit box and
    // preview keep row 1, and the CAD is not moved although centring is on.
    QCOMPARE(currentRow(*form), 2);
    QCOMPARE(child<QLineEdit>(*form, u"Edit2"_s)->text(), u"洋室"_s);
    QCOMPARE(previewImage(*form), shown);
    QVERIFY(m_cad.log.isEmpty());
    QCOMPARE(form->resultTable().table().cell(2, ResultTable::Text), u"unreadable"_s);
}

void TestCommands::typingChangesOnlyTheText() {
    auto form = formAfterCut();
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    // A column other than the text's, so typing has to find its cell by the row and not by the
    // current cell.
    grid->setCurrentIndex(grid->model()->index(1, 3));
    const ResultTable::Row before = form->resultTable().table().row(2);
    auto* edit = child<QLineEdit>(*form, u"Edit2"_s);
    edit->setFocus();
    // Puts the cursor at the end without a selection; otherwise the typed characters could land
    // elsewhere or replace the text.
    edit->end(false);
    QTest::keyClicks(edit, "-1");
    QCOMPARE(form->resultTable().table().cell(2, ResultTable::Text), u"WC-1"_s);
    ResultTable::Row after = form->resultTable().table().row(2);
    // With the old text put back, the two rows have to agree in the whole of their other cells.
    after[ResultTable::Text] = before[ResultTable::Text];
    QCOMPARE(after, before);
    QCOMPARE(form->resultTable().table().cell(1, ResultTable::Text), u"洋室"_s);
}

void TestCommands::centreMovesTheCadToTheRow() {
    auto form = formAfterCut();
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    // The cell in column 4 makes the move to column 1 visible that ticking the box brings.
    grid->setCurrentIndex(grid->model()->index(1, 4));
    m_cad.log.clear();
    // Ticked before the centring, because the click on that box shows the row at once and the
    // arrow has to be part of that display.
    child<QCheckBox>(*form, u"CheckBox2"_s)->setChecked(true);
    child<QCheckBox>(*form, u"CheckBox1"_s)->click();
    // Ticking shows the current row at once, in column 1: row 2, WC, whose
    // base point is (980, 1992) in a view 800 units wide and 600 high.
    QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
    // The corners lie evenly round the base point: 980 - 360 and 980 + 360, 1992 - 300 and 1992 +
    // 300.
    QVERIFY(m_cad.log.contains(u"zoomToCorners 620,1692,0 1340,2292,0"_s));
    QCOMPARE(m_windows.drawn.size(), 1); // the arrow, as "矢印" is ticked
    // Once zoomed, the base point is in the middle of the view, on the screen at (10 + 400, 50 +
    // 300). That is where the arrow's line starts.
    QCOMPARE(m_windows.drawn[0].polyline.first(), QPoint(410, 350));

    // Unticking does nothing more; with it off the CAD stays put.
    m_cad.log.clear();
    child<QCheckBox>(*form, u"CheckBox1"_s)->click();
    // Shows row 1 with centring off: the edit box follows, the CAD does not.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QVERIFY(!m_cad.log.join(u'|').contains(u"zoomToCorners"_s));
    QCOMPARE(child<QLineEdit>(*form, u"Edit2"_s)->text(), u"洋室"_s);
}

// A line leads to a row when a positive number stands before its colon. A number that the grid
// does not have is an error for the user, while lines of another form are passed over without a
// word.
void TestCommands::memoDoubleClickJumpsToTheRow_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("row"); // 0: nothing happens
    QTest::addColumn<bool>("error");
    QTest::newRow("blanks, the number and \" : \"") << u"    3 : N"_s << 3 << false;
    QTest::newRow("a number without blanks") << u"2: WC"_s << 2 << false;
    QTest::newRow("no colon") << u"3 N"_s << 0 << false;
    QTest::newRow("zero") << u"0: x"_s << 0 << false;
    QTest::newRow("negative") << u"-2: x"_s << 0 << false;
    QTest::newRow("not a number") << u"OCR: x"_s << 0 << false;
    QTest::newRow("beyond the grid") << u"4: x"_s << 0 << true;
}

void TestCommands::memoDoubleClickJumpsToTheRow() {
    QFETCH(QString, line);
    QFETCH(int, row);
    QFETCH(bool, error);
    auto form = formAfterCut();
    auto* memo = child<QPlainTextEdit>(*form, u"Memo1"_s);
    // The line under test stands between two others that lead nowhere, so a click taken for the
    // wrong line does not reach the expected row.
    memo->setPlainText(u"first line\n"_s + line + u"\nlast: 1"_s);
    const QTextBlock block = memo->document()->findBlockByNumber(1);
    QTextCursor cursor(block);
    // The middle of the cursor at the start of the second line, moved 2 pixels to the right to
    // fall on the text.
    const QPoint at = memo->cursorRect(cursor).center() + QPoint(2, 0);
    QTest::mouseDClick(memo->viewport(), Qt::LeftButton, {}, at);
    // The cases in which nothing happens have no change to wait for, so a reaction that comes late
    // is given a moment to show itself.
    QTest::qWait(50);
    // After a cut row 1 is current, so that is where a line without effect leaves the grid.
    QCOMPARE(currentRow(*form), row ? row : 1);
    QCOMPARE(m_errors.size(), error ? 1 : 0);
    if (error)
        QVERIFY(m_errors[0].contains(u"4"_s));
}

void TestCommands::frameColourFromTheDialog_data() {
    QTest::addColumn<bool>("confirm");
    QTest::newRow("confirmed") << true;
    QTest::newRow("cancelled") << false;
}

void TestCommands::frameColourFromTheDialog() {
    QFETCH(bool, confirm);
    auto form = makeShownForm();
    auto* dialog = form->findChild<QColorDialog*>(u"ColorDialog1"_s);
    QColor offered;
    // click() does not return while the dialog is open. The timer fires in the dialog's own event
    // loop and plays the user; it has to be set before the click.
    QTimer::singleShot(0, dialog, [&] {
        offered = dialog->currentColor();
        dialog->setCurrentColor(QColor(0, 128, 255));
        confirm ? dialog->accept() : dialog->reject();
    });
    child<QPushButton>(*form, u"Button6"_s)->click();
    QCOMPARE(offered, QColor(0, 255, 0)); // the dialog starts from the frame colour
    // A ColorValue has blue in its highest used byte and red in its lowest, so QColor(0,128,255)
    // becomes 0x00FF8000. The green that the window starts with is 0x0000FF00.
    const ColorValue expected = confirm ? 0x00FF8000 : 0x0000FF00;
    QCOMPARE(form->frameColour(), expected);
    QCOMPARE(static_cast<ColorShape*>(child<QWidget>(*form, u"Shape1"_s))->color(),
             toQColor(expected));
}

void TestCommands::handlerErrorReachesTheErrorDisplay() {
    auto form = formAfterCut();
    QVERIFY(m_errors.isEmpty());
    // The preview reads source.png when a row is shown, so spoiling the file after the cut makes
    // an otherwise ordinary selection fail.
    QVERIFY(writeFileBytes(m_folder + u"source.png"_s, "not a picture"));
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    grid->setCurrentIndex(grid->model()->index(1, 1));
    QCOMPARE(m_errors.size(), 1);
    QVERIFY(m_errors[0].contains(m_folder + u"source.png"_s));
    // The row is shown as far as it got, and the program goes on.
    QCOMPARE(child<QLineEdit>(*form, u"Edit2"_s)->text(), u"WC"_s);
    // The file is still broken, but the next row's text is shown as before: one error does not
    // stop later displays.
    grid->setCurrentIndex(grid->model()->index(2, 1));
    QCOMPARE(child<QLineEdit>(*form, u"Edit2"_s)->text(), u"N"_s);
}

void TestCommands::insertPutsTheGridIntoTheDrawing() {
    auto form = formAfterCut();
    auto* insert = child<QPushButton>(*form, u"Button1"_s);
    QVERIFY(insert->isEnabled());
    // Both logs are emptied so that the calls of the cut, which may raise the CAD, are not taken
    // for calls of the insertion.
    m_cad.log.clear();
    m_windows.log.clear();
    insert->click();
    // Without raising the CAD; one text per row, as the grid holds it.
    QVERIFY(!m_cad.log.join(u'|').contains(u"setAppWindowState"_s));
    QVERIFY(m_windows.log.filter(u"setForegroundWindow"_s).isEmpty());
    QCOMPARE(
        m_cad.log.filter(u"addTextEntity"_s),
        (QStringList{u"addTextEntity 洋室 910,2070,0 16"_s, u"addTextEntity WC 980,1992,0 12.8"_s,
                     u"addTextEntity N 1040,2090,0 8"_s}));
    // The fake starts with layer 0; the insertion adds the layer that it puts its texts on.
    QCOMPARE(m_cad.layers, (QStringList{u"0"_s, u"ZENBRA"_s}));
    const QByteArray dxf = readFileBytes(m_folder + u"temp.dxf"_s);
    QVERIFY(dxf.startsWith("  0\r\nSECTION\r\n"));
    // The file holds the same texts as the drawing, one TEXT entity per grid row.
    QCOMPARE(dxf.count("\r\nTEXT\r\n"), 3);
    QVERIFY(m_errors.isEmpty());
}

// Whether the undo can work depends on the CAD naming the entities it inserts: without names there
// is nothing to hand to a deletion.
void TestCommands::undoTakesTheLastInsertionOut_data() {
    QTest::addColumn<bool>("namesEntities");
    QTest::newRow("a CAD that deletes") << true;
    QTest::newRow("a CAD that cannot delete") << false;
}

void TestCommands::undoTakesTheLastInsertionOut() {
    QFETCH(bool, namesEntities);
    m_cad.namesEntities = namesEntities;
    auto form = formAfterCut();
    auto* undo = child<QPushButton>(*form, u"Button9"_s);
    QVERIFY(undo);
    // Nothing inserted yet: nothing to take back, and the CAD is not asked.
    m_cad.log.clear();
    undo->click();
    QVERIFY(m_cad.log.filter(u"deleteEntities"_s).isEmpty());
    QCOMPARE(memoLines(*form).last(), u"取り消す TEXT 挿入はありません."_s);

    // Two insertions: the undo takes the second one out, the first stays.
    auto* insert = child<QPushButton>(*form, u"Button1"_s);
    // Three rows each time, so the first click makes T1 to T3 and the second T4 to T6.
    insert->click();
    insert->click();
    const QByteArray dxf = readFileBytes(m_folder + u"temp.dxf"_s);
    undo->click();
    QCOMPARE(readFileBytes(m_folder + u"temp.dxf"_s), dxf); // temp.dxf stays
    if (namesEntities) {
        // One call takes out the whole of the second insertion, and the names of the first are not
        // touched.
        QCOMPARE(m_cad.log.filter(u"deleteEntities"_s), QStringList{u"deleteEntities T4,T5,T6"_s});
        QCOMPARE(m_cad.texts, (QStringList{u"T1"_s, u"T2"_s, u"T3"_s}));
        QCOMPARE(memoLines(*form).last(), u"3 件の TEXT を取り消しました."_s);
        QVERIFY(m_messages.isEmpty());
        // It is forgotten once taken out: a second undo has nothing to do.
        undo->click();
        QCOMPARE(m_cad.log.filter(u"deleteEntities"_s).size(), 1);
        QCOMPARE(memoLines(*form).last(), u"取り消す TEXT 挿入はありません."_s);
    } else {
        QVERIFY(m_cad.log.filter(u"deleteEntities"_s).isEmpty());
        // The user is told to delete the texts in the CAD. The memo gets no new line, so its last
        // one is still that of the insertion.
        QCOMPARE(m_messages, QStringList{u"この CAD は TEXT を削除できません。\n"
                                         u"挿入した TEXT は CAD で削除してください。"_s});
        QCOMPARE(memoLines(*form).last(), u"3 件の TEXT を挿入しました."_s);
    }
    QVERIFY(m_errors.isEmpty());
}

void TestCommands::insertionLearnsTheCorrections() {
    auto form = formAfterCut();
    auto* insert = child<QPushButton>(*form, u"Button1"_s);
    const QString list = m_folder + u"letravo-words.txt"_s;
    // Nothing corrected: no list is made.
    insert->click();
    // An insertion without corrections must not leave an empty list or one with just a header.
    QVERIFY(!QFile::exists(list));

    // Row 2 corrected in the edit box, row 3 in its cell, then inserted.
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    grid->setCurrentIndex(grid->model()->index(1, 1));
    auto* edit = child<QLineEdit>(*form, u"Edit2"_s);
    edit->end(false);
    QTest::keyClicks(edit, "-1");
    // Goes through the model and not through the edit box, as editing in the cell does; a
    // correction counts whichever way it came in.
    form->resultTable().setCell(3, ResultTable::Text, u"N2"_s);
    insert->click();
    const QByteArray header = "# LETRAVO の単語帳: 訂正して挿入した文字列 (タブの後は OCR の読み)。"
                              "手で書き換えてかまいません。\n"
                              "# LETRAVO's word list: strings corrected and inserted (after the "
                              "tab, what the OCR read). Edit it freely.\n";
    // Each line has the corrected text, a tab and what the OCR read. Row 1 was not changed and is
    // not listed.
    QCOMPARE(readFileBytes(list), header + "WC-1\tWC\nN2\tN\n");
    QCOMPARE(memoLines(*form).last(), u"2 語を単語帳 letravo-words.txt に加えました."_s);

    // What the user wrote stays; a word already listed is not added again.
    QVERIFY(writeFileBytes(list, "# mine\nN2\n"));
    insert->click();
    QCOMPARE(readFileBytes(list), QByteArray("# mine\nN2\nWC-1\tWC\n"));
    insert->click();
    // With both words listed the file stays as it is, and the memo ends with the insertion's own
    // line, as there are no new words to report.
    QCOMPARE(readFileBytes(list), QByteArray("# mine\nN2\nWC-1\tWC\n"));
    QCOMPARE(memoLines(*form).last(), u"3 件の TEXT を挿入しました."_s);
    QVERIFY(m_errors.isEmpty());
}

void TestCommands::insertWithoutCadDoesNothing() {
    auto form = formAfterCut();
    // The window stays open with its loaded grid while the CAD disappears, so the button can still
    // be pressed. Neither the CAD nor temp.dxf may be touched then, and no error is shown.
    m_windows.topLevels.clear(); // the CAD has gone
    m_cad.log.clear();
    child<QPushButton>(*form, u"Button1"_s)->click();
    QVERIFY(m_cad.log.isEmpty());
    QVERIFY(!QFile::exists(m_folder + u"temp.dxf"_s));
    QVERIFY(m_errors.isEmpty());
}

void TestCommands::failedInsertIsShownAndKeepsTheFile() {
    auto form = formAfterCut();
    // Old contents that tell whether a failed insertion has written the file.
    QVERIFY(writeFileBytes(m_folder + u"temp.dxf"_s, "earlier"));
    // Matched with its arguments, so row 1 goes in and row 2 fails.
    m_cad.failing << u"addTextEntity WC 980,1992,0 12.8"_s;
    m_cad.log.clear();
    child<QPushButton>(*form, u"Button1"_s)->click();
    // In the user's words what failed, the CAD's own text after.
    QCOMPARE(m_errors, QStringList{u"「TEXT 挿入」: CAD の操作に失敗しました。\n\n"
                                   u"CAD からのメッセージ:\naddTextEntity failed"_s});
    QVERIFY(m_cad.log.contains(u"setEntityLayer ZENBRA"_s)); // the first text stays
    // The failed call is in the log too: the texts for rows 1 and 2 were tried, and the one for
    // row 3 was not.
    QCOMPARE(m_cad.log.filter(u"addTextEntity"_s).size(), 2);
    QCOMPARE(readFileBytes(m_folder + u"temp.dxf"_s), QByteArray("earlier"));
}

void TestCommands::insertShowsItsProgress() {
    auto form = formAfterCut();
    auto* label = child<QLabel>(*form, u"Label2"_s);
    QStringList shown;
    // Runs inside the CAD call, so the label is read at the moment the text is being inserted: the
    // progress has to be set before the call and not after it.
    m_cad.onOperation = [&](const QString& operation) {
        if (operation == u"addTextEntity"_s)
            shown << label->text();
    };
    child<QPushButton>(*form, u"Button1"_s)->click();
    // The function refers to locals of this case and must not stay in m_cad, which lives on.
    m_cad.onOperation = {};
    QCOMPARE(shown, (QStringList{u"挿入中 1/3"_s, u"挿入中 2/3"_s, u"挿入中 3/3"_s}));
    QCOMPARE(label->text(), QString());
    QCOMPARE(memoLines(*form).last(), u"3 件の TEXT を挿入しました."_s);
}

void TestCommands::cadThatDoesNotAnswerEndsTheCommand_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("operation");
    QTest::newRow("a cut: the connection") << u"切り取り"_s << u"getAppWindowState"_s;
    QTest::newRow("a cut: the snaps, which the capture swallows")
        << u"切り取り"_s << u"readSystemVariable"_s;
    QTest::newRow("the row display with 中央") << u"行の表示"_s << u"zoomToCorners"_s;
    QTest::newRow("TEXT 挿入") << u"TEXT 挿入"_s << u"addTextEntity"_s;
}

// A call without an answer ends its command with a message that says so,
// even where other failures of the CAD pass without a word.
void TestCommands::cadThatDoesNotAnswerEndsTheCommand() {
    QFETCH(QString, command);
    QFETCH(QString, operation);
    // The first cut runs with a CAD that answers, so each command below starts from a loaded grid.
    auto form = formAfterCut();
    m_cad.unanswered << operation;
    m_cad.log.clear();
    const QStringList memoBefore = memoLines(*form);
    if (command == u"切り取り"_s) {
        child<QPushButton>(*form, u"Button2"_s)->click();
        QVERIFY(!memoLines(*form).contains(u"OCR を起動中 ..."_s)); // the command ended
        QVERIFY(form->isVisible() && !form->isMinimized());
    } else if (command == u"行の表示"_s) {
        // Ticking the box shows the current row, row 1, and with centring on that leads to the
        // zoom.
        child<QCheckBox>(*form, u"CheckBox1"_s)->setChecked(true);
        // The row is shown all the same.
        QCOMPARE(child<QLineEdit>(*form, u"Edit2"_s)->text(), u"洋室"_s);
    } else {
        child<QPushButton>(*form, u"Button1"_s)->click();
        // The insertion ends before it can add its closing line.
        QCOMPARE(memoLines(*form), memoBefore);
    }
    QCOMPARE(m_errors, QStringList{u"「%1」: CAD が 30 秒以上応答しないため、中止しました。\n"
                                   u"CAD が動いているか (ダイアログが開いたままでないか) "
                                   u"確かめてください。"_s.arg(command)});
    // The rest of the command asked the CAD nothing more.
    QCOMPARE(m_cad.log.filter(operation).size(), 1);
    // The log's entries begin with the operation's name. The last one is the call that got no
    // answer, so no tidying up was sent after it either, which would have cost another wait.
    QCOMPARE(m_cad.log.last().section(u' ', 0, 0), operation);
    // The next command asks the CAD again.
    m_cad.unanswered.clear();
    m_errors.clear();
    // The lack of an answer holds for one command and does not block the CAD for later ones.
    child<QPushButton>(*form, u"Button1"_s)->click();
    QVERIFY(m_errors.isEmpty());
    QVERIFY(!m_cad.log.filter(u"addTextEntity"_s).isEmpty());
}

void TestCommands::cutThatLoadsNothingKeepsTheEarlierResult_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("pick cancelled") << u"cancelled"_s;
    QTest::newRow("the tool writes no result") << u"no result"_s;
    QTest::newRow("the CAD is gone") << u"no CAD"_s;
    // As letravo-ocr puts its files in place: result.conf's earlier copy
    // goes under result.conf.earlier, which it clears first.
    QTest::newRow("the tool crashes after writing its result") << u"crash"_s;
}

// The reviewed grid of a first cut survives a second cut that loads
// nothing: the lines, the corrected rows, the transform behind a reload, the
// insert button, and the files the preview and the image menu read.
void TestCommands::cutThatLoadsNothingKeepsTheEarlierResult() {
    QFETCH(QString, failure);
    auto form = formAfterCut();
    auto* edit = child<QLineEdit>(*form, u"Edit2"_s);
    // Goes into the cell of row 1 through the text box, so the grid now differs from result.txt; a
    // reload in place of keeping the grid would lose it.
    edit->setText(u"洋室 6.0帖"_s); // the reviewer's correction of row 1
    const QStringList lines = form->resultLines();
    const CaptureTransform transform = form->captureTransform();
    // A copy, not a reference: the model's own table would follow each change and compare equal to
    // itself.
    const ResultTable before = form->resultTable().table();
    const QByteArray source = readFileBytes(m_folder + u"source.png"_s);
    const QByteArray result = readFileBytes(m_folder + u"result.txt"_s);
    const QByteArray conf = readFileBytes(m_folder + u"result.conf"_s);

    if (failure == u"cancelled"_s) {
        m_cad.promptAnswers.clear();
    } else if (failure == u"no result"_s) {
        // A capture elsewhere on the screen, and a tool that leaves nothing.
        m_cad.promptAnswers = {CadPoint{800.0, 2200.0, 0.0}, CadPoint{850.0, 2150.0, 0.0}};
        // The exit code says success, so the missing result.txt alone must make the cut count as
        // failed. The new picks span 50 x 50 pixels from (800,2200), which differs from the first
        // cut in position and size.
        writeTool("exit 0\n");
    } else if (failure == u"crash"_s) {
        m_cad.promptAnswers = {CadPoint{800.0, 2200.0, 0.0}, CadPoint{850.0, 2150.0, 0.0}};
        // The script writes a result that could be read and then kills its own shell ($$). A
        // result left by a crashed tool must not replace the earlier one.
        writeTool("rm -f result.conf.earlier\n" +
                  resultScript("1: 別, (1,1), (9,1), (9,5), (1,5)\n") + "kill -SEGV $$\n");
    } else {
        m_windows.topLevels.clear();
    }
    child<QPushButton>(*form, u"Button2"_s)->click();

    QCOMPARE(form->resultLines(), lines);
    QCOMPARE(form->resultTable().table().cell(1, ResultTable::Text), u"洋室 6.0帖"_s);
    for (int r = 1; r <= before.rowCount(); ++r)
        QCOMPARE(form->resultTable().table().row(r), before.row(r));
    QVERIFY(child<QPushButton>(*form, u"Button1"_s)->isEnabled());
    // 900 and 150 from the first cut, and not the 800 and 50 of the second picks.
    QCOMPARE(form->captureTransform().leftX, transform.leftX);
    QCOMPARE(form->captureTransform().imageWidth, transform.imageWidth);
    QCOMPARE(readFileBytes(m_folder + u"source.png"_s), source);
    QCOMPARE(readFileBytes(m_folder + u"result.txt"_s), result);
    QCOMPARE(readFileBytes(m_folder + u"result.conf"_s), conf);
    // The copies that the cut sets aside under this ending are put back and not left lying in the
    // folder.
    QCOMPARE(QDir(m_folder).entryList({u"*.before-cut"_s}), QStringList{});

    // The corrected rows still go into the drawing.
    m_windows.topLevels = {kCadWindow};
    m_cad.log.clear();
    child<QPushButton>(*form, u"Button1"_s)->click();
    QVERIFY(m_cad.log.contains(u"addTextEntity 洋室 6.0帖 910,2070,0 16"_s));
    // The reload converts the earlier lines with the earlier transform.
    child<QPushButton>(*form, u"Button5"_s)->click();
    QCOMPARE(form->resultTable().table().cell(1, ResultTable::X), u" 910.000"_s);
    // A reload reads the result as the OCR gave it, so the correction is dropped here on purpose,
    // while X still comes out as 900 + 10.
    QCOMPARE(form->resultTable().table().cell(1, ResultTable::Text), u"洋室"_s);
    QVERIFY(m_errors.isEmpty());
}

void TestCommands::imageMenuItems() {
    auto form = makeShownForm();
    const auto trigger = [&](const char16_t* name) {
        child<QAction>(*form, QString::fromUtf16(name))->trigger();
    };
    // No cut has been made, so source.png is missing: a message names it, and the desktop is not
    // asked to open anything.
    trigger(u"N1");
    QCOMPARE(m_messages, QStringList{m_folder + u"source.png\nファイルが見つかりません。"_s});
    QVERIFY(m_shell.opened.isEmpty());

    child<QPushButton>(*form, u"Button2"_s)->click(); // a cut leaves source.png and result.txt
    m_messages.clear();
    trigger(u"N1");
    trigger(u"OCRsource1png1");
    trigger(u"N2OCR1");
    trigger(u"OCRsource2png1");
    // The order is that of the four triggers above, which ties each menu item to its file.
    QCOMPARE(m_shell.opened,
             (QStringList{m_folder + u"source.png"_s, m_folder + u"resultLN.png"_s,
                          m_folder + u"resultBK.png"_s, m_folder + u"resultWH.png"_s}));
    QVERIFY(m_messages.isEmpty());
    QVERIFY(child<QLabel>(*form, u"Label2"_s)->text().isEmpty());
    // Each image is source.png with the boxes erased: row 1's box (10,20)-(60,40).
    const QImage source(m_folder + u"source.png"_s);
    const QImage black(m_folder + u"resultBK.png"_s);
    const QImage white(m_folder + u"resultWH.png"_s);
    const QImage line(m_folder + u"resultLN.png"_s);
    // (30,30) lies in the middle of row 1's box, from 20 to 40 in height, so all three images
    // change it.
    QCOMPARE(black.pixelColor(30, 30), QColor(Qt::black));
    QCOMPARE(white.pixelColor(30, 30), QColor(Qt::white));
    QCOMPARE(line.pixelColor(30, 30), QColor(0, 255, 0)); // the frame colour, mid-height
    // (5,5) lies outside the three boxes and keeps its colour.
    QCOMPARE(black.pixelColor(5, 5), source.pixelColor(5, 5));
    // Still inside the box, but 5 pixels above its middle: this image draws a line there and does
    // not fill the box.
    QCOMPARE(line.pixelColor(30, 25), source.pixelColor(30, 25));
    QVERIFY(m_errors.isEmpty());
}

void TestCommands::uncertainRowsAreMarked_data() {
    QTest::addColumn<std::optional<QByteArray>>("confidences"); // nothing: no result.conf
    QTest::addColumn<QStringList>("tooltips");                  // per row, "" for no mark
    const QStringList none{u""_s, u""_s, u""_s};
    // A result.conf that does not fit is refused as a whole. Most of these files begin with 0.1,
    // which would mark row 1 if the lines were taken one by one.
    const auto mismatched = [&](const char* name, const QByteArray& bytes) {
        QTest::newRow(name) << std::optional<QByteArray>(bytes) << none;
    };
    // The limit itself is not uncertain: 0.70 stays without a mark.
    QTest::newRow("below 0.70 marked, 0.70 and above not")
        << std::optional<QByteArray>(kThreeConfidences)
        << QStringList{u""_s, u"読み取りが不確かです (信頼度 0.42)"_s, u""_s};
    // The literal is in two pieces because a hex escape takes in each hex digit that follows, and
    // the 0 of the first value would become part of it.
    QTest::newRow("a byte-order mark, CR LF, the ends of the range")
        << std::optional<QByteArray>("\xEF\xBB\xBF"
                                     "0\r\n1\r\n0.699\r\n")
        << QStringList{u"読み取りが不確かです (信頼度 0)"_s, u""_s,
                       u"読み取りが不確かです (信頼度 0.699)"_s};
    // The cut before has left a file that marks every row; it must not be read for the new result.
    QTest::newRow("no result.conf, an earlier one deleted") << std::optional<QByteArray>() << none;
    mismatched("a line too few", "0.1\n0.2\n");
    mismatched("a line too many", "0.1\n0.2\n0.3\n0.4\n");
    mismatched("empty", "");
    mismatched("above 1", "0.1\n1.01\n0.3\n");
    mismatched("below 0", "0.1\n-0.2\n0.3\n");
    mismatched("not a number", "0.1\nhigh\n0.3\n");
    mismatched("a comma for the point", "0.1\n0,2\n0.3\n");
    mismatched("an empty line", "0.1\n\n0.3\n");
}

void TestCommands::uncertainRowsAreMarked() {
    QFETCH(std::optional<QByteArray>, confidences);
    QFETCH(QStringList, tooltips);
    // A cut before this one marked every row; this cut's marks replace them.
    writeTool(resultScript(kThreeLines, "0.1\n0.1\n0.1\n"));
    auto form = makeShownForm();
    auto* cut = child<QPushButton>(*form, u"Button2"_s);
    // Kept because a cut uses up the answers, and the second cut needs the same ones to capture
    // the same area.
    const auto picks = m_cad.promptAnswers; // each cut takes its two
    cut->click();
    QCOMPARE(markedRows(*form), (QList<int>{1, 2, 3}));
    // Both cuts read the same lines, so cells and result copy have to come out alike, and a
    // difference could come only from the confidences.
    const ResultTable earlier = form->resultTable().table();
    const QByteArray earlierCopy = readFileBytes(m_folder + u"letravo.tsv"_s);

    writeTool(resultScript(kThreeLines, confidences));
    m_cad.promptAnswers = picks;
    cut->click();

    const ResultTableModel& model = form->resultTable();
    QCOMPARE(model.rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
        const bool marked = !tooltips[r].isEmpty();
        // The tint and the tooltip cover the whole row and not just its text.
        for (int c = ResultTable::Number; c <= ResultTable::Y; ++c) {
            const QModelIndex i = model.index(r, c);
            QCOMPARE(model.data(i, Qt::ToolTipRole).toString(), tooltips[r]);
            QCOMPARE(model.data(i, Qt::BackgroundRole).value<QBrush>() ==
                         QBrush(ResultTableModel::uncertainRowColour()),
                     marked);
        }
        // The marks are no part of the cells, nor of the result copy.
        QCOMPARE(model.table().row(r + 1), earlier.row(r + 1));
    }
    QCOMPARE(readFileBytes(m_folder + u"letravo.tsv"_s), earlierCopy);
    // The count of uncertain rows follows when there is one.
    QStringList memo{u"OCR を起動中 ..."_s, u"OCR 結果を読み込み中 ..."_s,
                     u"3 データを読み込みました."_s};
    // A null string equals the empty ones, so the subtraction leaves the number of rows with a
    // tooltip.
    if (const auto uncertain = tooltips.size() - tooltips.count(QString()); uncertain > 0)
        memo << uncertainMemoLine(int(uncertain));
    QCOMPARE(memoLines(*form), memo);
    // An empty result.conf exists all the same; the file is missing only where the tool wrote
    // none.
    QCOMPARE(QFile::exists(m_folder + u"result.conf"_s), bool(confidences));
    QVERIFY(m_errors.isEmpty());
    QVERIFY(m_messages.isEmpty());
}

void TestCommands::marksStayWithTheirRows() {
    writeTool(resultScript(kThreeLines, "0.30\n0.95\n0.80\n"));
    auto form = makeShownForm();
    child<QPushButton>(*form, u"Button2"_s)->click();
    QCOMPARE(markedRows(*form), QList<int>{1});
    // A reference to the model's table, so the checks below see it as sorted and reloaded.
    const ResultTable& grid = form->resultTable().table();

    // A correction leaves the mark: the row still wants the user's eye.
    QCOMPARE(currentRow(*form), 1);
    auto* edit = child<QLineEdit>(*form, u"Edit2"_s);
    edit->end(false);
    QTest::keyClicks(edit, "A");
    QCOMPARE(grid.cell(1, ResultTable::Text), u"洋室A"_s);
    QCOMPARE(markedRows(*form), QList<int>{1});

    // Sorting by text puts 洋室 last, and its mark with it.
    QHeaderView* header = child<QTableView>(*form, u"StringGrid1"_s)->horizontalHeader();
    // A click on the header of the text column sorts by it. N and WC come before 洋室A, because
    // Latin letters sort ahead of kanji, so row 1 becomes row 3.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(ResultTable::Text) + 5, 5));
    QCOMPARE(grid.cell(3, ResultTable::Text), u"洋室A"_s);
    QCOMPARE(markedRows(*form), QList<int>{3});
    // The confidence moves along with the mark: 0.30 from the file's first line, written without
    // its trailing zero.
    QCOMPARE(form->resultTable().data(form->resultTable().index(2, 1), Qt::ToolTipRole).toString(),
             u"読み取りが不確かです (信頼度 0.3)"_s);

    // The reload fills the rows in the reader's order and reads result.conf anew.
    QVERIFY(writeFileBytes(m_folder + u"result.conf"_s, "0.95\n0.20\n0.80\n"));
    child<QPushButton>(*form, u"Button5"_s)->click();
    QCOMPARE(grid.cell(2, ResultTable::Text), u"WC"_s);
    QCOMPARE(markedRows(*form), QList<int>{2});
    QVERIFY(m_errors.isEmpty());
}

void TestCommands::selectionShowsOverTheMark() {
    auto form = formAfterCut(); // WC, row 2, is uncertain
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    // One cell is selected and not its row, so the other cells of row 2 have to keep the tint.
    grid->setCurrentIndex(grid->model()->index(1, ResultTable::Text));
    QVERIFY(grid->selectionModel()->isSelected(grid->model()->index(1, ResultTable::Text)));
    // One picture serves the checks below. visualRect() counts in the viewport's coordinates,
    // which are those of the picture at a scale of one.
    const QImage shown = grid->viewport()->grab().toImage();
    // A pixel of the cell's background: past the end of a left-aligned text.
    const auto background = [&](int row, int column) {
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        return shown.pixelColor(cell.right() - 3, cell.center().y());
    };
    const QColor tint = ResultTableModel::uncertainRowColour();
    QCOMPARE(background(1, ResultTable::Number), tint);
    QCOMPARE(background(1, ResultTable::Angle), tint);
    // The selection's colour wins over the tint, so the user can see which cell is current in a
    // marked row too.
    QCOMPARE(background(1, ResultTable::Text), grid->palette().color(QPalette::Highlight));
    QVERIFY(background(0, ResultTable::Angle) != tint);
}

// Creates the QApplication that the widgets need and runs the slots. The include after it brings
// in the meta-object code, which is needed here because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"

/*
 * Drives the window TForm102 through its widgets and checks what the user sees, what lands in the
 * result table and what reaches the settings file. A test that needs stored settings writes
 * letravo.ini first, since the window takes them when it is built and writes them back when it is
 * destroyed. In between, tests feed OCR lines to the form, send clicks and keys, and read the grid
 * and the table behind it. Paths, recorded shell calls and error texts are shared members that
 * init() renews. Table rows count from 1 and model rows from 0, so table row 1 is model row 0.
 */
#include "app/letravoapplication.h"
#include "app/letravounit.h"
#include "cad/messagefilter.h"
#include "editing/resulttablemodel.h"
#include "fullfilesystem.h"
#include "readonlyfolder.h"
#include "testfiles.h"
#include "windowtesting.h"

#include <QCheckBox>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using namespace Qt::StringLiterals;

// Qt Test runs the private slots in the order they are declared here. A slot ending in _data is
// not a test of its own: it fills the rows for the slot of the same name without the ending, so
// the two must be renamed together.
class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstStartWithoutSettings();
    void settingsFileSetsTheControls();
    void captionAlwaysNamesNanoCad();
    void controls_data();
    void controls();
    void anchorsFollowTheWindow_data();
    void anchorsFollowTheWindow();
    void gridShowsHeadersAndHidesCornerColumns();
    void tabOrder();
    void progressTextFitsBeforeTheReviewButtons();
    void imageMenu();
    void openFolderItemOpensTheProgramFolder();
    void failedSettingsWriteIsReportedAndKeepsTheFile_data();
    void failedSettingsWriteIsReportedAndKeepsTheFile();
    void reloadFillsTheGridAndKeepsTheCurrentCell();
    void headerClickSortsAndNumberRestoresTheOrder();
    void editBoxEditsTheRowItShows();
    void pastedLineBreaksBecomeBlanks();
    void enterInAStepBoxRounds();

private:
    // Hands over the paths as they stand at the moment of the call, so a test that wants a
    // settings file or another folder must arrange it first. The form keeps to m_shell through a
    // plain pointer; the forms are locals of the tests, so the shell outlives them.
    std::unique_ptr<TForm102> makeForm() {
        FormContext context;
        context.programFolder = m_folder;
        context.settingsPath = m_ini;
        context.resultCopyPath = m_folder + u"letravo.tsv"_s;
        context.shell = &m_shell;
        return std::make_unique<TForm102>(context);
    }
    // Layouts take effect when the window is shown, as for the user.
    std::unique_ptr<TForm102> makeShownForm() {
        auto form = makeForm();
        form->show();
        // A window that is not exposed in time gives a warning and not a failure: the test goes on
        // and its own checks decide.
        if (!QTest::qWaitForWindowExposed(form.get()))
            qWarning("the window was not shown");
        return form;
    }
    // T need not be a widget: the menu tests ask for a QMenu and a QAction by name in the same
    // way.
    template <typename T> T* child(TForm102& form, const QString& name) {
        return control<T>(form, name);
    }

    // Held by pointer so that init() can put a new folder in place for the next test and cleanup()
    // can delete the old one.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Ends in a slash, because file names are appended to it directly.
    QString m_folder;
    QString m_ini;
    RecordingShell m_shell;
    // Filled by the error sink from initTestCase(); a test compares it to learn which messages
    // were reported, and how many.
    QStringList m_errors;
};

// Runs once, before the first test. Title and sink are set through static functions, so they are
// in place before a form is made. The sink captures this object and turns a reported error into a
// string in m_errors.
void TestMainWindow::initTestCase() {
    LetravoApplication::setTitle(QString::fromUtf16(kLetravoTitle));
    LetravoApplication::setErrorSink([this](const QString& text) { m_errors << text; });
}

// Runs before each test and again before each data row, so no row sees a settings file, an error
// or an opened folder left by the one before. It also puts m_folder and m_ini back after the full
// disk row has pointed them elsewhere.
void TestMainWindow::init() {
    m_dir = std::make_unique<QTemporaryDir>();
    m_folder = m_dir->path() + u'/';
    m_ini = m_folder + u"letravo.ini"_s;
    m_errors.clear();
    m_shell.opened.clear();
}

// Runs after the test function has returned. Its local form is destroyed by then, so the settings
// are written while the folder still exists.
void TestMainWindow::cleanup() {
    m_dir.reset();
}

void TestMainWindow::firstStartWithoutSettings() {
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    auto form = makeForm();
    QCOMPARE(form->size(), QSize(596, 460));
    // With no stored place the window is centred; on a 1920 x 1080 screen this gives (662, 310).
    // The screen is asked for its size because the machine running the test decides it.
    QCOMPARE(form->pos(), QPoint((screen.width() - 596) / 2, (screen.height() - 460) / 2));
    QVERIFY(!child<QCheckBox>(*form, u"CheckBox1"_s)->isChecked());
    QVERIFY(!child<QCheckBox>(*form, u"CheckBox2"_s)->isChecked());
    QCOMPARE(child<QLineEdit>(*form, u"Edit1"_s)->text(), u"90"_s);
    QCOMPARE(child<QLineEdit>(*form, u"Edit3"_s)->text(), u"0.5"_s);
    QCOMPARE(form->frameColour(), ColorValue(0x00FF00));
    // Shape1 is 17 x 15 pixels, so (8, 7) is its middle pixel. Grabbing it proves that the colour
    // is really painted, not just stored in the form.
    QCOMPARE(child<QWidget>(*form, u"Shape1"_s)->grab().toImage().pixelColor(8, 7),
             QColor(0, 255, 0));
    QVERIFY(child<QLabel>(*form, u"Label2"_s)->text().isEmpty());
    QVERIFY(child<QLineEdit>(*form, u"Edit2"_s)->text().isEmpty());
    QVERIFY(form->resultLines().isEmpty());
    // Building the window must not create the file; it appears when the window is destroyed below.
    QVERIFY(!QFile::exists(m_ini));
    QVERIFY(registeredMessageFilter() != nullptr);

    // Destroying the form is what writes the settings and takes the message filter away, so both
    // are checked only after this line.
    form.reset();
    QCOMPARE(registeredMessageFilter(), nullptr);
    // The whole file is compared byte for byte: section order, CRLF line ends and defaults all
    // count. A new key that is written by default has to be added here and in the fresh file test
    // of the settings.
    const QByteArray expected =
        u"[Form]\r\nLeft=%1\r\nTop=%2\r\nWidth=596\r\nHeight=460\r\n"
        "[TargetCAD]\r\nProgID=BricscadApp.AcadApplication\r\nName=BricsCAD\r\n"
        "[Zoom]\r\nCenter=0\r\n[Draw]\r\nArrow=0\r\n[Deg]\r\nStep=90\r\n[XY]\r\nStep=0.5\r\n"
        "[Color]\r\nLine=clLime\r\n[Zcad]\r\nSleep=300\r\n[Acad]\r\nSleep=200\r\n"_s
            .arg((screen.width() - 596) / 2)
            .arg((screen.height() - 460) / 2)
            .toLatin1();
    QCOMPARE(readFileBytes(m_ini), expected);
}

// Reads a file with unusual but accepted values, then changes some controls and checks that the
// changes, and the values left alone, are written at the end.
void TestMainWindow::settingsFileSetsTheControls() {
    QVERIFY(writeFileBytes(m_ini, "[Form]\r\nLeft=-20\r\nTop=5\r\nWidth=640\r\nHeight=480\r\n"
                                  "[Zoom]\r\nCenter=1\r\n[Draw]\r\nArrow=2\r\n[Deg]\r\nStep=\r\n"
                                  "[XY]\r\nStep=0.25\r\n[Color]\r\nLine=$00FF8000\r\n"));
    auto form = makeForm();
    QCOMPARE(form->geometry().size(), QSize(640, 480));
    // A negative left is kept, so a window can come back on a screen to the left of the primary
    // one.
    QCOMPARE(form->pos(), QPoint(-20, 5));
    QVERIFY(child<QCheckBox>(*form, u"CheckBox1"_s)->isChecked());
    // The file says Arrow=2: a number other than 0 counts as on. The box knows just on and off, so
    // the file gets Arrow=1 below.
    QVERIFY(child<QCheckBox>(*form, u"CheckBox2"_s)->isChecked());
    // A key that is present but empty gives an empty box. The default 90 is for a file without the
    // key.
    QCOMPARE(child<QLineEdit>(*form, u"Edit1"_s)->text(), u""_s);
    QCOMPARE(child<QLineEdit>(*form, u"Edit3"_s)->text(), u"0.25"_s);
    QCOMPARE(form->frameColour(), ColorValue(0x00FF8000));

    // What the user changed reaches the file at the end.
    child<QCheckBox>(*form, u"CheckBox1"_s)->setChecked(false);
    child<QLineEdit>(*form, u"Edit1"_s)->setText(u"15"_s);
    form->move(30, 40);
    form.reset();
    const QByteArray after = readFileBytes(m_ini);
    QVERIFY(after.contains("Left=30\r\nTop=40\r\nWidth=640\r\nHeight=480\r\n"));
    QVERIFY(after.contains("[Zoom]\r\nCenter=0\r\n[Draw]\r\nArrow=1\r\n[Deg]\r\nStep=15\r\n"));
    QVERIFY(after.contains("[Color]\r\nLine=$00FF8000\r\n"));
}

// The caption names nanoCAD 5 even when the file names another CAD; the target name and ProgID do
// follow the file. A change that builds the caption from the target would fail here.
void TestMainWindow::captionAlwaysNamesNanoCad() {
    QVERIFY(writeFileBytes(m_ini, "[TargetCAD]\r\nProgID=AutoCAD.Application\r\nName=AutoCAD\r\n"));
    auto form = makeForm();
    QCOMPARE(form->windowTitle(), u"LETRAVO 0.97e 2025.12.15 [ nanoCAD 5 ]"_s);
    QCOMPARE(form->targetName(), u"AutoCAD"_s);
    QCOMPARE(form->targetProgId(), u"AutoCAD.Application"_s);
    QVERIFY(form->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
}

// One row for each control, with its state in a new window without a settings file. For an edit
// box the caption column holds its text, here the default steps 90 and 0.5.
void TestMainWindow::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QRect>("place"); // within its panel, at the design size
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("fontPixels");
    QTest::newRow("Button2") << u"Button2"_s << u"切り取り"_s
                             << u"CAD 上で切り取り範囲を左上、右下の順で２点を指示"_s
                             << QRect(6, 2, 75, 25) << true << 12;
    QTest::newRow("Button6") << u"Button6"_s << u"文字枠の色 ="_s << u"文字枠の色を変更"_s
                             << QRect(87, 2, 90, 25) << true << 12;
    QTest::newRow("Button8") << u"Button8"_s << u"画像確認"_s << u""_s << QRect(214, 0, 75, 25)
                             << true << 11;
    QTest::newRow("Button4") << u"Button4"_s << u"CAD"_s << u"ターゲット CAD を変更"_s
                             << QRect(530, 2, 62, 25) << false << 12;
    QTest::newRow("Button1") << u"Button1"_s << u"TEXT 挿入"_s << u"CAD 上に TEXT を作成"_s
                             << QRect(3, 40, 69, 25) << false << 12;
    QTest::newRow("CheckBox1") << u"CheckBox1"_s << u"中央"_s << u"文字基点を画面中央に表示"_s
                               << QRect(78, 43, 43, 25) << true << 12;
    QTest::newRow("CheckBox2") << u"CheckBox2"_s << u"矢印"_s << u""_s << QRect(127, 48, 44, 17)
                               << true << 11;
    QTest::newRow("Button3") << u"Button3"_s << u"角度丸め ="_s << u"文字角度を丸め"_s
                             << QRect(182, 40, 70, 25) << true << 12;
    QTest::newRow("Edit1") << u"Edit1"_s << u"90"_s << u"丸め角度"_s << QRect(255, 43, 37, 22)
                           << true << 12;
    QTest::newRow("Button7") << u"Button7"_s << u"座標丸め ="_s << u"X, Y 座標値を丸め"_s
                             << QRect(294, 40, 69, 25) << true << 12;
    QTest::newRow("Edit3") << u"Edit3"_s << u"0.5"_s << u"座標丸め"_s << QRect(363, 43, 32, 22)
                           << true << 12;
    // A width of -1 marks a label that takes its size from its text. For such a row just the
    // position is compared, as the width depends on the font installed.
    QTest::newRow("Label1") << u"Label1"_s << u"↓項目名クリックでソート"_s << u""_s
                            << QRect(405, 48, -1, -1) << true << 12;
    QTest::newRow("Button5") << u"Button5"_s << u"再読み込み"_s << u"OCR 結果ファイルを再読み込み"_s
                             << QRect(520, 40, 65, 25) << true << 12;
    QTest::newRow("Edit2") << u"Edit2"_s << u""_s << u"OCR 文字編集"_s << QRect(3, 4, 571, 33)
                           << true << 21;
    QTest::newRow("StringGrid1") << u"StringGrid1"_s << u""_s << u""_s << QRect(0, 71, 594, 152)
                                 << true << 13;
    QTest::newRow("Memo1") << u"Memo1"_s << u""_s << u""_s << QRect(3, 222, 591, 53) << true << 13;
    QTest::newRow("Image1") << u"Image1"_s << u""_s << u""_s << QRect(1, 31, 594, 150) << true
                            << 11;
    QTest::newRow("Image2") << u"Image2"_s << u""_s << u""_s << QRect(580, 10, 14, 21) << true
                            << 11;
    QTest::newRow("Button10")
        << u"Button10"_s << u"校正"_s
        << u"読みの候補、要確認行への移動、文字高丸め、挿入の取り消し (表の右クリックでも開きます)"_s
        << QRect(434, 2, 38, 25) << true << 11;
    QTest::newRow("Button9") << u"Button9"_s << u"挿入取消"_s
                             << u"最後の TEXT 挿入で作った TEXT を CAD から削除"_s
                             << QRect(474, 2, 54, 25) << true << 11;
    QTest::newRow("Shape1") << u"Shape1"_s << u""_s << u""_s << QRect(179, 7, 17, 15) << true << 11;
}

void TestMainWindow::controls() {
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, hint);
    QFETCH(QRect, place);
    QFETCH(bool, enabled);
    QFETCH(int, fontPixels);
    // Shown first, because the positions come from layouts that take effect on showing.
    auto form = makeShownForm();
    QWidget* w = child<QWidget>(*form, name);
    QVERIFY(w);
    QString text;
    // QAbstractButton covers push buttons and check boxes alike. A widget of none of these kinds,
    // such as the grid or an image, leaves the text empty, which is why its row has an empty
    // caption.
    if (auto* b = qobject_cast<QAbstractButton*>(w))
        text = b->text();
    else if (auto* e = qobject_cast<QLineEdit*>(w))
        text = e->text();
    else if (auto* l = qobject_cast<QLabel*>(w))
        text = l->text();
    else if (auto* m = qobject_cast<QPlainTextEdit*>(w))
        text = m->toPlainText();
    QCOMPARE(text, caption);
    QCOMPARE(w->toolTip(), hint);
    QCOMPARE(w->isEnabled(), enabled);
    QCOMPARE(w->font().pixelSize(), fontPixels);
    if (place.width() < 0) {
        QCOMPARE(w->pos(), place.topLeft()); // a label sized to its text
        // ...which ends before the next control: nothing covers its end.
        if (name == u"Label1"_s)
            QVERIFY2(w->x() + w->fontMetrics().horizontalAdvance(text) <=
                         child<QWidget>(*form, u"Button5"_s)->x(),
                     qPrintable(QString::number(w->fontMetrics().horizontalAdvance(text))));
    } else
        QCOMPARE(w->geometry(), place);
}

// The expected places are those of controls_data() with the growth added where a control is
// anchored for it. Button4 moves from 530 to 630, Image1 widens from 594 to 694 but keeps its
// height of 150, and the grid grows from 152 to 212 in height while Memo1 moves down from 222 to
// 282.
void TestMainWindow::anchorsFollowTheWindow_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("place"); // after the window grew by 100 x 60
    QTest::newRow("Button2 stays") << u"Button2"_s << QRect(6, 2, 75, 25);
    QTest::newRow("Button4 follows the right edge") << u"Button4"_s << QRect(630, 2, 62, 25);
    QTest::newRow("Image1 widens") << u"Image1"_s << QRect(1, 31, 694, 150);
    QTest::newRow("Edit2 widens") << u"Edit2"_s << QRect(3, 4, 671, 33);
    QTest::newRow("Image2 follows the right edge") << u"Image2"_s << QRect(680, 10, 14, 21);
    QTest::newRow("Button5 stays") << u"Button5"_s << QRect(520, 40, 65, 25);
    QTest::newRow("StringGrid1 grows") << u"StringGrid1"_s << QRect(0, 71, 694, 212);
    QTest::newRow("Memo1 follows the bottom") << u"Memo1"_s << QRect(3, 282, 691, 53);
}

void TestMainWindow::anchorsFollowTheWindow() {
    QFETCH(QString, name);
    QFETCH(QRect, place);
    auto form = makeShownForm();
    // The design size 596 x 460 plus 100 x 60. A change of the design size means changing this
    // line and the rows above.
    form->resize(696, 520);
    // Resizing a shown window may take effect later, when the window system answers, so the size
    // is awaited before a control is measured.
    QTRY_COMPARE(form->size(), QSize(696, 520));
    QWidget* w = child<QWidget>(*form, name);
    QVERIFY(w);
    QCOMPARE(w->geometry(), place);
}

void TestMainWindow::gridShowsHeadersAndHidesCornerColumns() {
    auto form = makeForm();
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    QVERIFY(grid);
    // The leading blank is part of each title. The last two columns have none, since they are kept
    // in the model but hidden by a width of 0.
    const QStringList headers{u" No."_s,    u" 文字列"_s, u" 文字高"_s, u" 角度"_s,
                              u" X 座標"_s, u" Y 座標"_s, u""_s,        u""_s};
    QCOMPARE(grid->model()->columnCount(), 8);
    for (int c = 0; c < 8; ++c)
        QCOMPARE(grid->model()->headerData(c, Qt::Horizontal).toString(), headers[c]);
    for (int c = 0; c < 6; ++c)
        QCOMPARE(grid->columnWidth(c), 64);
    QCOMPARE(grid->columnWidth(6), 0);
    QCOMPARE(grid->columnWidth(7), 0);
    // Before a result is read the grid has four blank rows. The model does not count the header as
    // a row, although the table's own numbering starts after it.
    QCOMPARE(grid->model()->rowCount(), 4); // five grid rows with the header
    QCOMPARE(grid->rowHeight(0), 21);
    QVERIFY(grid->horizontalHeader()->sectionsClickable());
    // Cells can be edited in place, the row numbers cannot.
    QVERIFY(grid->model()->flags(grid->model()->index(0, 1)).testFlag(Qt::ItemIsEditable));
    QVERIFY(!grid->model()->flags(grid->model()->index(0, 0)).testFlag(Qt::ItemIsEditable));
}

void TestMainWindow::progressTextFitsBeforeTheReviewButtons() {
    auto form = makeShownForm();
    auto* label = child<QLabel>(*form, u"Label2"_s);
    // The longest progress texts, of a result of up to 9999 lines.
    for (const QString& text : {u"塗りつぶし中... 9999/9999"_s, u"挿入中 9999/9999"_s})
        QVERIFY2(label->fontMetrics().horizontalAdvance(text) <= label->width(), qPrintable(text));
    // right() is the last pixel inside the label (x + width - 1), so a strict comparison lets the
    // label touch Button10 but not run under it.
    QVERIFY(label->geometry().right() < child<QWidget>(*form, u"Button10"_s)->x());
}

// Walks the focus with real Tab keys. Focus moves only in an active window, hence the wait for
// activation before the first key.
void TestMainWindow::tabOrder() {
    auto form = makeShownForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // The order is not that of the places on the screen. Of the fourteen names after the first,
    // two are disabled, so twelve Tab presses are checked.
    const QStringList expected{u"CheckBox1"_s, u"Edit1"_s,   u"Button3"_s,   u"StringGrid1"_s,
                               u"Button1"_s,   u"Button5"_s, u"Edit2"_s,     u"Button7"_s,
                               u"Edit3"_s,     u"Memo1"_s,   u"CheckBox2"_s, u"Button2"_s,
                               u"Button4"_s,   u"Button6"_s, u"Button8"_s};
    child<QWidget>(*form, expected.first())->setFocus();
    for (qsizetype i = 1; i < expected.size(); ++i) {
        // Tab leaves the grid and the memo too: neither keeps it for itself.
        if (!child<QWidget>(*form, expected[i])->isEnabled())
            continue; // Button1 and Button4 start disabled: Tab passes them over
        // The key goes to whatever has the focus now, so each step starts where the last one ended
        // and the first wrong step stops the test.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), expected[i]);
    }
    // A QPlainTextEdit takes Tab as text unless told otherwise; an empty memo shows that the key
    // moved the focus and typed nothing.
    QVERIFY(child<QPlainTextEdit>(*form, u"Memo1"_s)->toPlainText().isEmpty());
}

void TestMainWindow::imageMenu() {
    auto form = makeForm();
    auto* menu = child<QMenu>(*form, u"PopupMenu1"_s);
    QVERIFY(menu);
    // Object name and text of the entries in menu order. An empty text stands for a separator, and
    // the loop below relies on that.
    const QList<QPair<QString, QString>> expected{
        {u"N1"_s, u"■  CAD からの切り取り画像 (source.png) "_s},
        {u"N3"_s, u""_s},
        {u"OCRsource1png1"_s, u"■ OCR 後の字消し画像 (resultLN.png) : 文字枠色でライン描画"_s},
        {u"N2"_s, u""_s},
        {u"N2OCR1"_s, u"■ OCR 後の字消し画像 (resultBK.png) : 黒色で塗りつぶし"_s},
        {u"OCRsource2png1"_s, u"■ OCR 後の字消し画像 (resultWH.png) : 白色で塗りつぶし"_s},
        {u"N6"_s, u""_s},
        {u"ZENBRAexe1"_s, u"■ エクスプローラーで ZENBRA.exe のフォルダを開く"_s},
        {u"N5"_s, u""_s},
        {u"N4"_s, u"取り消し（メニューを閉じる）"_s},
    };
    const QList<QAction*> actions = menu->actions();
    // Compared first, because the loop indexes both lists with the same i.
    QCOMPARE(actions.size(), expected.size());
    for (qsizetype i = 0; i < actions.size(); ++i) {
        QCOMPARE(actions[i]->objectName(), expected[i].first);
        QCOMPARE(actions[i]->isSeparator(), expected[i].second.isEmpty());
        if (!actions[i]->isSeparator())
            QCOMPARE(actions[i]->text(), expected[i].second);
    }

    // The button pops the menu up under itself.
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    auto* button = child<QPushButton>(*form, u"Button8"_s);
    // Queued before the click, so that the menu is closed even if click() does not return while
    // the menu is open. The timer fires as soon as an event loop runs.
    QTimer::singleShot(0, menu, [menu] { menu->close(); });
    button->click();
    QTRY_VERIFY(!menu->isVisible());
    // The menu keeps its position after closing. Its top left corner must lie on the bottom left
    // corner of the button, in screen coordinates.
    QCOMPARE(menu->pos(), button->mapToGlobal(QPoint(0, button->height())));
}

void TestMainWindow::openFolderItemOpensTheProgramFolder() {
    auto form = makeForm();
    QAction* item = child<QAction>(*form, u"ZENBRAexe1"_s);
    QVERIFY(item);
    item->trigger();
    // The folder is passed with its closing slash, and exactly once. The recording shell notes it,
    // so no file manager opens during the test.
    QCOMPARE(m_shell.opened, QStringList{m_folder});
}

void TestMainWindow::failedSettingsWriteIsReportedAndKeepsTheFile_data() {
    QTest::addColumn<bool>("fullDisk");
    QTest::newRow("read-only folder") << false;
    QTest::newRow("full disk") << true;
}

// Makes the write at the end of the window fail in two ways and expects the same outcome: one
// message, the old file untouched and the message filter gone.
void TestMainWindow::failedSettingsWriteIsReportedAndKeepsTheFile() {
    QFETCH(bool, fullDisk);
    // Declared before the form, so the form is destroyed first on every way out, including a skip.
    FullFilesystem disk;
    if (fullDisk) {
        if (!disk.active())
            QSKIP("no small file system can be mounted here (needs root)");
        // Moves the paths to the small file system. This has to happen before makeForm(), which
        // copies them into the context.
        m_folder = disk.folder();
        m_ini = m_folder + u"letravo.ini"_s;
    }
    const QByteArray before = "[Form]\r\nLeft=1\r\n";
    QVERIFY(writeFileBytes(m_ini, before));
    auto form = makeForm();
    if (fullDisk) {
        // Filled only now: the old settings file had to be written while there was still room.
        QVERIFY(disk.fill());
        form.reset();
    } else {
        // The folder is read-only just around the destruction of the form, which is when the
        // settings are written.
        ReadOnlyFolder readOnly(m_dir->path());
        if (!readOnly.active())
            QSKIP("cannot make a folder read-only here");
        form.reset();
    }
    QCOMPARE(m_errors, QStringList{m_ini + u" に書き込めません"_s});
    // Equal bytes mean that the failed write neither cut the file short nor left half of the new
    // text in it.
    QCOMPARE(readFileBytes(m_ini), before);
    QCOMPARE(registeredMessageFilter(), nullptr);
}

void TestMainWindow::reloadFillsTheGridAndKeepsTheCurrentCell() {
    auto form = makeShownForm();
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    // The numbers below follow from this: the first box is 20 pixels high, 2.0 at a scale of 0.1,
    // and its text height of 1.6 is 0.8 of that. Its left edge at pixel 0 comes out as X 100.000.
    form->setCaptureTransform({0.1, 100.0, 50.0, 200, 40});
    form->setResultLines({u"1: AB, (0,0), (100,0), (100,20), (0,20)"_s,
                          u"2: 洋室, (0,20), (50,20), (50,40), (0,40)"_s});
    // Set while the grid still has its blank rows; the reload replaces them with two and must
    // leave the current cell at the same row and column.
    grid->setCurrentIndex(grid->model()->index(0, 3));
    child<QPushButton>(*form, u"Button5"_s)->click();

    const ResultTable& t = form->resultTable().table();
    QCOMPARE(t.rowCount(), 2);
    // Numbers are stored as padded text: the line number right-aligned to 5 characters, the
    // measures to 8.
    QCOMPARE(t.row(1)[0], u"    1"_s);
    QCOMPARE(t.row(1)[1], u"AB"_s);
    QCOMPARE(t.row(1)[2], u"     1.6"_s);
    QCOMPARE(t.row(1)[4], u" 100.000"_s);
    QCOMPARE(t.row(2)[1], u"洋室"_s);
    QCOMPARE(grid->currentIndex(), grid->model()->index(0, 3));
    // The number column is made as wide as seven digits; one pixel either way is allowed for
    // rounding.
    QVERIFY(qAbs(grid->columnWidth(0) - grid->fontMetrics().horizontalAdvance(u"0000000"_s)) <= 1);
    QVERIFY(QFile::exists(m_folder + u"letravo.tsv"_s));
    QVERIFY(m_errors.isEmpty());
}

void TestMainWindow::headerClickSortsAndNumberRestoresTheOrder() {
    auto form = makeShownForm();
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    form->setResultLines({u"1: b, (0,0), (10,0), (10,5), (0,5)"_s,
                          u"2: c, (0,0), (10,0), (10,5), (0,5)"_s,
                          u"3: a, (0,0), (10,0), (10,5), (0,5)"_s});
    form->readResultSL();
    // Model row 1 is table row 2, the row with "c"; the sorts below are followed by where this row
    // goes.
    grid->setCurrentIndex(grid->model()->index(1, 1));
    // Reads the table afresh at each call, so the same lambda serves before and after a sort.
    auto texts = [&] {
        QStringList out;
        for (int r = 1; r <= form->resultTable().table().rowCount(); ++r)
            out << form->resultTable().table().cell(r, 1);
        return out;
    };
    QHeaderView* header = grid->horizontalHeader();
    auto clickHeader = [&](int column) {
        // Mouse events of a header go to its viewport. The point is 5 pixels inside the clicked
        // section.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, 5));
    };
    clickHeader(1);
    QCOMPARE(texts(), (QStringList{u"a"_s, u"b"_s, u"c"_s}));
    // The current cell went with its row, "c".
    QCOMPARE(grid->currentIndex(), grid->model()->index(2, 1));
    QVERIFY(grid->selectionModel()->selectedIndexes().size() <= 1); // no column selected
    // Sorting by number brings back the order of the result, b, c, a, and "c" returns to model row
    // 1.
    clickHeader(0);
    QCOMPARE(texts(), (QStringList{u"b"_s, u"c"_s, u"a"_s}));
    QCOMPARE(grid->currentIndex(), grid->model()->index(1, 1));
}

// A keystroke in the edit box changes the row the box shows and no other:
// after a sort has moved that row, and after a click on a row the row
// display passes over (no height), which leaves the box as it was.
void TestMainWindow::editBoxEditsTheRowItShows() {
    auto form = makeShownForm();
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    auto* edit = child<QLineEdit>(*form, u"Edit2"_s);
    // The third text has a comma of its own and must stay whole. The fourth line has no
    // coordinates and becomes a row with an empty text.
    form->setResultLines({u"1: 洋室 6.0帖, (0,0), (10,0), (10,5), (0,5)"_s,
                          u"2: WC, (0,0), (10,0), (10,5), (0,5)"_s,
                          u"3: 3,600, (0,0), (10,0), (10,5), (0,5)"_s, u"4: 洗面所"_s});
    form->readResultSL();
    auto texts = [&] {
        QStringList out;
        for (int r = 1; r <= form->resultTable().table().rowCount(); ++r)
            out << form->resultTable().table().cell(r, 1);
        return out;
    };
    grid->setCurrentIndex(grid->model()->index(1, 1)); // row 2, WC
    QCOMPARE(edit->text(), u"WC"_s);

    QHeaderView* header = grid->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 5, 5));
    // The empty text sorts first, then the digit, the Latin letter and the kanji. WC moves from
    // table row 2 to table row 3.
    QCOMPARE(texts(), (QStringList{u""_s, u"3,600"_s, u"WC"_s, u"洋室 6.0帖"_s}));
    QCOMPARE(grid->currentIndex().row() + 1, 3);
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClicks(edit, u"Z"_s);
    QCOMPARE(edit->text(), u"WCZ"_s);
    QCOMPARE(texts(), (QStringList{u""_s, u"3,600"_s, u"WCZ"_s, u"洋室 6.0帖"_s}));

    // Row 1 now holds line 4, which has no values: the box stays on WCZ.
    grid->setCurrentIndex(grid->model()->index(0, 1));
    QCOMPARE(edit->text(), u"WCZ"_s);
    // The current cell is now in table row 1, yet the key must change row 3: the box remembers its
    // own row and does not ask the grid where the cursor is.
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(texts(), (QStringList{u""_s, u"3,600"_s, u"WC"_s, u"洋室 6.0帖"_s}));
}

// A line break pasted into the edit box or typed into a cell never reaches
// the row: each becomes a blank as it arrives.
void TestMainWindow::pastedLineBreaksBecomeBlanks() {
    auto form = makeShownForm();
    auto* grid = child<QTableView>(*form, u"StringGrid1"_s);
    auto* edit = child<QLineEdit>(*form, u"Edit2"_s);
    form->setResultLines({u"1: WC, (0,0), (10,0), (10,5), (0,5)"_s});
    form->readResultSL();
    grid->setCurrentIndex(grid->model()->index(0, 1));
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    edit->insert(u"\r\n"_s);
    // Two characters arrive, CR and LF, and each becomes a blank of its own, so the text grows
    // from 2 to 4 characters and the cursor stands at 4.
    QCOMPARE(edit->text(), u"WC  "_s);
    QCOMPARE(form->resultTable().table().cell(1, ResultTable::Text), u"WC  "_s);
    QCOMPARE(edit->cursorPosition(), 4);
}

void TestMainWindow::enterInAStepBoxRounds() {
    auto form = makeShownForm();
    form->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(form.get()));
    // Fills one row directly, without OCR lines, so that the values to be rounded are known
    // exactly.
    form->resultTable().change([](ResultTable& t) {
        t.setRowCount(1);
        t.cell(1, ResultTable::Angle) = u"44.9"_s;
        t.cell(1, ResultTable::X) = u"-3.75"_s;
    });
    auto* edit1 = child<QLineEdit>(*form, u"Edit1"_s);
    edit1->setFocus();
    QTest::keyClick(edit1, Qt::Key_Return);
    // 44.9 / 90 is just under one half, so it rounds to 0 steps. Return is used here and the
    // keypad's Enter below; both must round.
    QCOMPARE(form->resultTable().table().cell(1, ResultTable::Angle), u"     0.0"_s);
    QCOMPARE(edit1->text(), u"90"_s);
    QCOMPARE(QApplication::focusWidget(), edit1);

    auto* edit3 = child<QLineEdit>(*form, u"Edit3"_s);
    edit3->setFocus();
    QTest::keyClick(edit3, Qt::Key_Enter);
    // -3.75 / 0.5 is -7.5, a tie, which goes to -8 steps and so to -4.0.
    QCOMPARE(form->resultTable().table().cell(1, ResultTable::X), u"    -4.0"_s);
    QCOMPARE(edit3->text(), u"0.5"_s);
    // Other keys still type.
    QTest::keyClick(edit3, Qt::Key_5);
    // The digit is added at the end of 0.5, so rounding has neither selected the text nor moved
    // the cursor.
    QCOMPARE(edit3->text(), u"0.55"_s);
}

// Widgets need a full application object, which this macro creates before it runs the tests.
QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"

#include "app/letravounit.h"

#include "app/cutcommand.h"
#include "app/imageview.h"
#include "app/letravoapplication.h"
#include "app/shell.h"
#include "base/inifile.h"
#include "base/numbertext.h"
#include "base/onelinetext.h"
#include "cad/cadwait.h"
#include "cad/messagefilter.h"
#include "cad/viewnavigation.h"
#include "cad/windowsystem.h"
#include "editing/erasedimage.h"
#include "editing/gridsort.h"
#include "editing/resulttablemodel.h"
#include "editing/rounding.h"
#include "editing/rowpreview.h"
#include "editing/rowvalues.h"
#include "ocr/linealternatives.h"
#include "ocr/lineconfidence.h"
#include "ocr/ocrrun.h"
#include "ocr/processrunner.h"
#include "ocr/resultreader.h"
#include "ocr/textwidth.h"
#include "ocr/userwordlist.h"
#include "output/textinsertion.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QColorDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTextBlock>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <exception>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The row display's arrow: its length as a fraction of the view's width.
constexpr double kArrowSize = 0.05;

// Calls `undo` on every way out of its scope.
template <typename F> struct ScopeExit {
    F undo;
    ~ScopeExit() { undo(); }
};
template <typename F> ScopeExit(F) -> ScopeExit<F>;

QSize primaryScreenSize() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize(0, 0);
}

} // namespace

TForm102::TForm102(FormContext context, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)) {
    m_table = new ResultTableModel(this);
    setupUi(this, m_table);
    connectHandlers();
    FormCreate();
    LetravoApplication::setDialogParent(this);
}

TForm102::~TForm102() {
    LetravoApplication::setDialogParent(nullptr);
    FormDestroy();
}

void TForm102::FormCreate() {
    Label2->clear();
    m_settings = Settings{};
    m_frameColour = kLime;

    const IniFile ini(m_context.settingsPath);
    m_settings = readSettings(ini, size(), primaryScreenSize(), m_settings);
    move(m_settings.bounds.topLeft());
    resize(m_settings.bounds.size());
    CheckBox1->setChecked(m_settings.zoomCenter);
    CheckBox2->setChecked(m_settings.drawArrow);
    Edit1->setText(m_settings.degStep);
    Edit3->setText(m_settings.xyStep);
    m_frameColour = m_settings.lineColor;
    Shape1->setColor(toQColor(m_frameColour));

    setWindowTitle(LetravoApplication::title() + u" [ "_s + m_context.cadCaption + u" ]"_s);

    const char16_t* headers[] = {u" No.", u" 文字列", u" 文字高", u" 角度", u" X 座標", u" Y 座標"};
    for (int column = 0; column < 6; ++column)
        m_table->setHeaderText(column, QString::fromUtf16(headers[column]));
    // The corner lists stay in the table for the commands, out of the user's sight.
    StringGrid1->setColumnHidden(ResultTable::DrawingCorners, true);
    StringGrid1->setColumnHidden(ResultTable::PixelCorners, true);

    Button1->setEnabled(false);
    Edit2->clear();
    m_resultLines.clear();

    m_messageFilter = std::make_unique<TMessageFilter>();
    m_messageFilter->RegisterFilter();
}

void TForm102::FormDestroy() {
    m_resultLines.clear();

    Settings s = m_settings;
    s.bounds = QRect(pos(), size());
    s.zoomCenter = CheckBox1->isChecked();
    s.drawArrow = CheckBox2->isChecked();
    s.degStep = Edit1->text();
    s.xyStep = Edit3->text();
    s.lineColor = m_frameColour;
    try {
        IniFile ini(m_context.settingsPath);
        writeSettings(ini, s);
    } catch (const IniWriteError& e) {
        LetravoApplication::reportError(QString::fromUtf8(e.what()));
        return;
    }
    m_messageFilter->RevokeFilter();
}

void TForm102::LETRAVOexe1Click() {
    if (m_context.shell)
        m_context.shell->open(m_context.programFolder);
}

void TForm102::Button8Click() {
    PopupMenu1->popup(Button8->mapToGlobal(QPoint(0, Button8->height())));
}

void TForm102::Button10Click() {
    PopupMenu2->popup(Button10->mapToGlobal(QPoint(0, Button10->height())));
}

// Rounds every height to the nearest standard height of [Height] Steps; an
// empty table leaves them.
void TForm102::HeightSnap1Click() {
    editGrid([&](ResultTable& grid) {
        snapHeights(grid, parseHeightSteps(m_settings.heightStepsText()));
    });
}

void TForm102::guarded(const std::function<void()>& handler, const QString& command) {
    if (cadwait::isWaiting()) {
        // A timer or a queued signal while a call waits for the CAD: the
        // handler would start a second conversation inside the first. It
        // runs once the call is over, as the held user input does.
        QTimer::singleShot(50, this, [this, handler, command] { guarded(handler, command); });
        return;
    }
    try {
        handler();
    } catch (const CadError& e) {
        // A command given up because the window is closing says nothing.
        if (!m_commands.closeAsked() && e.name() != QLatin1StringView(cadwait::abandonedError))
            LetravoApplication::reportError(cadFailureText(command, e));
    } catch (const std::exception& e) {
        LetravoApplication::reportError(QString::fromUtf8(e.what()));
    } catch (...) {
        LetravoApplication::reportError(u"予期しないエラーが発生しました。"_s);
    }
    // A close asked for while a call waited, outside any command.
    if (m_commands.closeAsked() && !m_commands.isRunning())
        QTimer::singleShot(0, this, &QWidget::close);
}

QString TForm102::cadFailureText(const QString& command, const CadError& error) {
    const QString what = command.isEmpty() ? QString() : u"「%1」: "_s.arg(command);
    if (error.name() == QLatin1StringView(cadwait::noAnswerError))
        return what +
               u"CAD が %1 秒以上応答しないため、中止しました。"_s.arg(cadwait::noAnswerAfterMs /
                                                                       1000) +
               u"\nCAD が動いているか (ダイアログが開いたままでないか) 確かめてください。"_s;
    return what + u"CAD の操作に失敗しました。\n\nCAD からのメッセージ:\n"_s + error.message();
}

void TForm102::failIfCadDoesNotAnswer() {
    if (cadwait::hasNoAnswer())
        throw CadError(u"The CAD does not answer."_s, QString::fromLatin1(cadwait::noAnswerError));
}

void TForm102::connectHandlers() {
    const auto on = [this](auto* sender, auto signal, void (TForm102::*handler)(),
                           const QString& command = {}) {
        connect(sender, signal, this, [this, handler, command] {
            guarded([this, handler] { (this->*handler)(); }, command);
        });
    };
    on(Button2, &QPushButton::clicked, &TForm102::Button2Click, u"切り取り"_s);
    on(Button6, &QPushButton::clicked, &TForm102::Button6Click);
    on(Button8, &QPushButton::clicked, &TForm102::Button8Click);
    on(Button3, &QPushButton::clicked, &TForm102::Button3Click);
    on(Button7, &QPushButton::clicked, &TForm102::Button7Click);
    on(Button5, &QPushButton::clicked, &TForm102::Button5Click);
    on(CheckBox1, &QCheckBox::toggled, &TForm102::CheckBox1Click, u"中央"_s);
    on(Edit2, &QLineEdit::textChanged, &TForm102::Edit2Change);
    connect(
        StringGrid1->horizontalHeader(), &QHeaderView::sectionClicked, this,
        [this](int column) { guarded([this, column] { StringGrid1FixedCellClick(column, 0); }); });
    // The grid's click event: its current cell changed, by the mouse, the
    // keys or the program.
    connect(StringGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
        if (!m_rowDisplayMuted)
            guarded([this] { StringGrid1Click(); }, u"行の表示"_s);
    });
    on(Button1, &QPushButton::clicked, &TForm102::Button1Click, u"TEXT 挿入"_s);
    const auto item = [this](const char16_t* name) {
        return PopupMenu1->findChild<QAction*>(QString::fromUtf16(name));
    };
    on(item(u"N1"), &QAction::triggered, &TForm102::N1Click);
    on(item(u"OCRsource1png1"), &QAction::triggered, &TForm102::OCRsource1png1Click);
    on(item(u"N2OCR1"), &QAction::triggered, &TForm102::N2OCR1Click);
    on(item(u"OCRsource2png1"), &QAction::triggered, &TForm102::OCRsource2png1Click);
    on(item(u"ZENBRAexe1"), &QAction::triggered, &TForm102::LETRAVOexe1Click);
    on(Button10, &QPushButton::clicked, &TForm102::Button10Click);
    const auto reviewItem = [this](const char16_t* name) {
        return PopupMenu2->findChild<QAction*>(QString::fromUtf16(name));
    };
    on(reviewItem(u"HeightSnap1"), &QAction::triggered, &TForm102::HeightSnap1Click);
    on(Button9, &QPushButton::clicked, &TForm102::Button9Click, u"挿入取消"_s);
    on(reviewItem(u"UndoInsert1"), &QAction::triggered, &TForm102::Button9Click, u"挿入取消"_s);
    connect(reviewItem(u"Alternatives1"), &QAction::triggered, this,
            [this] { guarded([this] { showAlternatives(); }); });
    connect(reviewItem(u"NextUncertain1"), &QAction::triggered, this,
            [this] { guarded([this] { stepUncertainRow(false); }, u"行の表示"_s); });
    connect(reviewItem(u"PreviousUncertain1"), &QAction::triggered, this,
            [this] { guarded([this] { stepUncertainRow(true); }, u"行の表示"_s); });
    connect(StringGrid1, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        PopupMenu2->popup(StringGrid1->viewport()->mapToGlobal(at));
    });
    // Key presses and the memo's double-click arrive through eventFilter.
    for (QObject* watched :
         {static_cast<QObject*>(Edit1), static_cast<QObject*>(Edit3), static_cast<QObject*>(Edit2),
          static_cast<QObject*>(StringGrid1), static_cast<QObject*>(Memo1->viewport())})
        watched->installEventFilter(this);
}

bool TForm102::eventFilter(QObject* watched, QEvent* event) {
    // Input waits while a call waits for the CAD (cadwait holds what the
    // window system delivers); what is sent to a control directly waits too.
    if (cadwait::isWaiting() &&
        (event->type() == QEvent::KeyPress || event->type() == QEvent::MouseButtonDblClick))
        return true;
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        key->ignore();
        if (watched == Edit1)
            guarded([&] { Edit1KeyPress(key); });
        else if (watched == Edit3)
            guarded([&] { Edit3KeyPress(key); });
        else if (watched == Edit2)
            guarded([&] { Edit2KeyDown(key); });
        else if (watched == StringGrid1)
            guarded([&] { StringGrid1KeyDown(key); });
        if (key->isAccepted())
            return true;
        key->accept(); // the event goes on to its control
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == Memo1->viewport()) {
        // After the memo's own double-click has put the caret on the line.
        QTimer::singleShot(0, this, [this] { guarded([this] { Memo1DblClick(); }); });
    }
    return QWidget::eventFilter(watched, event);
}

void TForm102::editGrid(const std::function<void(ResultTable&)>& edit) {
    const QModelIndex current = StringGrid1->currentIndex();
    // Filling, rounding and sorting leave the preview and the CAD as they are.
    m_rowDisplayMuted = true;
    ScopeExit unmute{[this] { m_rowDisplayMuted = false; }};
    auto restore = [&] {
        if (current.isValid())
            StringGrid1->setCurrentIndex(
                m_table->index(std::min(current.row(), m_table->rowCount() - 1), current.column()));
    };
    try {
        m_table->change(edit);
    } catch (...) {
        restore();
        throw;
    }
    restore();
}

int TForm102::readResultSL() {
    // Each character measured once per fill: shaping every text anew costs a
    // third of a fill of ten thousand lines.
    CharacterWidths widths(StringGrid1->font());
    GridColumnWidths columns{
        [&widths](const QString& text) { return widths(text); },
        [this](int column) { return StringGrid1->columnWidth(column); },
        [this](int column, int width) { StringGrid1->setColumnWidth(column, width); },
    };
    // The tool's confidences go with the lines they were written for; read
    // anew with every fill, and only when there are lines, for without them
    // the rows stay as they are, marks included.
    std::optional<std::vector<double>> confidences;
    if (!m_resultLines.isEmpty())
        confidences =
            loadLineConfidences(ocrFilePath(m_context.programFolder, letravo::ocr::confidenceFile),
                                m_resultLines.size());
    std::optional<std::vector<QStringList>> alternatives;
    if (!m_resultLines.isEmpty())
        alternatives = loadLineAlternatives(
            ocrFilePath(m_context.programFolder, letravo::ocr::alternativesFile),
            m_resultLines.size());
    int count = 0;
    editGrid([&](ResultTable& grid) {
        // Also when the result copy fails: the rows are filled by then.
        ScopeExit mark{[&] {
            if (!m_resultLines.isEmpty()) {
                grid.setConfidences(confidences.value_or(std::vector<double>{}));
                grid.setAlternatives(alternatives.value_or(std::vector<QStringList>{}));
                grid.keepReadTexts();
            }
        }};
        // A fill makes new rows of them all: no name of an earlier row may
        // find one of these.
        if (!m_resultLines.isEmpty())
            grid.renewRowIds();
        count = ::readResultSL(m_resultLines, m_captureTransform, grid, m_context.resultCopyPath,
                               columns);
    });
    // The edit box shows the string of the row now under the current cell,
    // which it edits from now on.
    if (const int r = currentGridRow(); !m_resultLines.isEmpty() && r >= 1) {
        m_editedRowId = m_table->table().rowId(r);
        Edit2->setText(QString(m_table->table().cell(r, ResultTable::Text)));
    }
    return count;
}

void TForm102::Button5Click() {
    readResultSL();
}

void TForm102::Button3Click() {
    editGrid([&](ResultTable& grid) { roundAngles(grid, Edit1->text()); });
}

void TForm102::Button7Click() {
    editGrid([&](ResultTable& grid) { roundCoordinates(grid, Edit3->text()); });
}

// Enter in a step box runs its rounding; the box keeps the focus and its text.
void TForm102::Edit1KeyPress(QKeyEvent* key) {
    key->ignore();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        key->accept();
        Button3Click();
    }
}

void TForm102::Edit3KeyPress(QKeyEvent* key) {
    key->ignore();
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        key->accept();
        Button7Click();
    }
}

void TForm102::StringGrid1FixedCellClick(int aCol, int aRow) {
    const auto keys = sortKeysForFixedCellClick(aCol, aRow);
    if (!keys)
        return;
    const int current = currentGridRow();
    const quint64 currentId = current >= 1 ? m_table->table().rowId(current) : 0;
    editGrid([&](ResultTable& grid) {
        sortGridRows(grid, keys->keyCol, keys->secondKeyCol, keys->numeric);
    });
    // The current cell goes with its row: what the reviewer looks at (the
    // edit box, the preview, the CAD) stays one text, and Enter goes on from
    // there in the new order. Nothing is shown anew and the CAD is not moved.
    if (const int moved = m_table->table().rowOfId(currentId); moved >= 1) {
        m_rowDisplayMuted = true;
        ScopeExit unmute{[this] { m_rowDisplayMuted = false; }};
        const QModelIndex cell = m_table->index(moved - 1, currentGridColumn());
        StringGrid1->setCurrentIndex(cell);
        StringGrid1->scrollTo(cell);
    }
}

bool TForm102::connectToCad(std::unique_ptr<CadApplication>& application, bool activate) {
    // Each command asks the CAD afresh, also one that did not answer the last.
    cadwait::clearNoAnswer();
    if (!m_context.windows || !m_context.createCad)
        return false;
    return connectCad(application, activate, *m_context.windows, m_context.createCad,
                      m_context.cadWindowTitle);
}

void TForm102::addMemoLine(const QString& line) {
    Memo1->appendPlainText(line);
}

int TForm102::currentGridRow() const {
    const QModelIndex current = StringGrid1->currentIndex();
    return current.isValid() ? current.row() + 1 : 0;
}

int TForm102::currentGridColumn() const {
    const QModelIndex current = StringGrid1->currentIndex();
    return current.isValid() ? current.column() : ResultTable::Text;
}

void TForm102::selectCellAndShow(int row, int column) {
    {
        m_rowDisplayMuted = true;
        ScopeExit unmute{[this] { m_rowDisplayMuted = false; }};
        StringGrid1->setCurrentIndex(m_table->index(row - 1, column));
    }
    // Once, also when the cell did not change.
    StringGrid1Click();
}

void TForm102::Button2Click() {
    // A second press while the OCR tool runs would start a cut inside this
    // one and load its result twice; it is refused instead.
    if (!beginCommand())
        return;
    ScopeExit endOfCut{[this] { endCommand(); }};

    Memo1->clear();
    const MemoWriter memo = [this](const QString& line) { addMemoLine(line); };
    if (!checkOcrFiles(m_context.programFolder, memo, &LetravoApplication::showMessage))
        return;
    // Until this cut loads a result of its own, the earlier one stays whole:
    // its lines, the grid with the user's corrections, its capture transform
    // and its files, and the insert button as it was. A cancelled pick or a
    // failed run must not strand a reviewed grid.
    const bool couldInsert = Button1->isEnabled();
    bool replaced = false;
    Button1->setEnabled(false);
    ScopeExit keepEarlier{[&] {
        if (!replaced)
            Button1->setEnabled(couldInsert);
    }};

    CutDesk desk;
    desk.memo = memo;
    desk.connect = [this](std::unique_ptr<CadApplication>& cad) { return connectToCad(cad, true); };
    desk.hideForCapture = [this] { minimiseForCapture(); };
    desk.showAfterCapture = [this] { restoreAfterCapture(); };
    desk.showCapture = [this](const QImage& image) { Image1->setImage(image); };
    desk.failIfCadDoesNotAnswer = [this] { failIfCadDoesNotAnswer(); };
    desk.closing = [this] { return m_commands.closeAsked(); };
    std::optional<CutResult> cut =
        runCut(m_context.programFolder, m_context.windows, m_context.processes,
               m_settings.targetProgId, !m_resultLines.isEmpty(), desk);
    if (!cut)
        return;
    replaced = true;
    if (cut->transform)
        m_captureTransform = *cut->transform;
    loadOcrResult(cut->lines);
}

void TForm102::loadOcrResult(const QStringList& lines) {
    m_resultLines = lines;
    const int count = readResultSL();
    Button1->setEnabled(true);
    selectCellAndShow(1, ResultTable::Text);
    addMemoLine(QString::number(count) + u" データを読み込みました."_s);
    // Without ":" the line names no row for the memo's double-click.
    if (const int uncertain = m_table->table().uncertainRowCount(); uncertain > 0)
        addMemoLine(u"要確認 %1 行 (F3 で次の要確認行, Shift+F3 で前の行へ)."_s.arg(uncertain));
    // Enter steps through the rows at once, and typing corrects row 1.
    Edit2->setFocus(Qt::OtherFocusReason);
}

void TForm102::minimiseForCapture() {
    showMinimized();
    // The copy of the screen must not show this window: wait until the
    // window manager has taken it away.
    QElapsedTimer waited;
    waited.start();
    while (windowHandle() && windowHandle()->isExposed() &&
           waited.elapsed() < m_context.minimiseWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(5);
    }
    if (windowHandle() && windowHandle()->isExposed())
        hide(); // no window manager minimises it
}

void TForm102::restoreAfterCapture() {
    showNormal();
    raise();
    activateWindow();
}

bool TForm102::beginCommand() {
    if (m_commands.begin())
        return true;
    QApplication::beep();
    return false;
}

void TForm102::endCommand() {
    if (m_commands.end()) // the user closed the window meanwhile
        QTimer::singleShot(0, this, &QWidget::close);
}

void TForm102::closeEvent(QCloseEvent* event) {
    if (!m_commands.isRunning() && !cadwait::isWaiting()) {
        event->accept();
        return;
    }
    // The command ends first, so that nothing it holds goes away under it:
    // a running OCR tool is stopped, and a call that waits for the CAD (a
    // prompt, or a CAD that has stopped answering) is given up, as is every
    // call after it.
    event->ignore();
    m_commands.askToClose();
    cadwait::abandon();
    if (m_context.processes)
        m_context.processes->stopWaiting();
}

void TForm102::StringGrid1Click() {
    const int r = currentGridRow();
    if (r < 1)
        return;
    const ResultTable& grid = m_table->table();
    const RowValues row = rowValues(grid, r);
    // Rows without values (unreadable lines) are inert.
    if (row.height.isBlank() || row.angle.isBlank())
        return;
    // From here the edit box shows this row and edits it, wherever a sort
    // moves it.
    m_editedRowId = grid.rowId(r);
    Edit2->setText(row.text);

    const CadPoint basePoint{row.x.valueOr(0.0), row.y.valueOr(0.0), 0.0};
    std::unique_ptr<CadApplication> cad;
    if (connectToCad(cad, false) && CheckBox1->isChecked())
        centerViewOnPoint(*cad, basePoint, kArrowSize, CheckBox2->isChecked(), *m_context.windows);
    cad.reset();
    // A CAD that did not answer is told once the row is shown all the same.
    ScopeExit tellNoAnswer{[this, unanswered = cadwait::hasNoAnswer()] {
        if (unanswered && !m_commands.closeAsked())
            LetravoApplication::reportError(cadFailureText(
                u"行の表示"_s, CadError(u"The CAD does not answer."_s,
                                        QString::fromLatin1(cadwait::noAnswerError))));
    }};

    const QString sourcePath = ocrFilePath(m_context.programFolder, letravo::ocr::sourceImageFile);
    if (!QFile::exists(sourcePath))
        return;
    // The corners as the row stands once the CAD has answered.
    const std::optional<PixelCorners> corners = rowValues(m_table->table(), r).pixelCorners;
    if (!corners)
        return;
    Image1->setImage(loadRowPreview(sourcePath, *corners, toQColor(m_frameColour)));
}

void TForm102::stepRows(QKeyEvent* key) {
    key->ignore();
    const bool doubtful = key->key() == Qt::Key_F3;
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter && !doubtful)
        return;
    key->accept();
    const bool back = key->modifiers().testFlag(Qt::ShiftModifier);
    const auto step = [this, back, doubtful] {
        if (doubtful)
            stepUncertainRow(back);
        else
            stepRow(back);
    };
    if (StringGrid1->indexWidget(StringGrid1->currentIndex())) {
        // A key in a cell being edited: its editor hands the text to the
        // grid first, in a call of its own that is already queued.
        QTimer::singleShot(0, this, [this, step] { guarded(step); });
        return;
    }
    step();
}

void TForm102::stepUncertainRow(bool back) {
    const int next = m_table->table().nextUncertainRow(currentGridRow(), back);
    if (next < 1) {
        QApplication::beep(); // nothing left to doubt
        return;
    }
    selectCellAndShow(next, currentGridColumn());
    StringGrid1->scrollTo(StringGrid1->currentIndex());
}

void TForm102::stepRow(bool back) {
    const int last = m_table->rowCount(); // the grid's last data row
    if (last < 1)
        return;
    const int r = currentGridRow();
    int next;
    if (back)
        next = r > 1 ? r - 1 : last;
    else
        next = r < last ? r + 1 : 1;
    selectCellAndShow(next, currentGridColumn());
}

// Enter shows the next row, Shift+Enter the one before, both wrapping
// around; F3 and Shift+F3 do the same over the uncertain rows only. The
// focus stays where the user types.
void TForm102::StringGrid1KeyDown(QKeyEvent* key) {
    if (isAlternativesKey(key) && !StringGrid1->indexWidget(StringGrid1->currentIndex())) {
        key->accept();
        showAlternatives();
        return;
    }
    stepRows(key);
}

void TForm102::Edit2KeyDown(QKeyEvent* key) {
    if (isAlternativesKey(key)) {
        key->accept();
        showAlternatives();
        return;
    }
    stepRows(key);
}

bool TForm102::isAlternativesKey(const QKeyEvent* key) {
    const Qt::KeyboardModifiers mods =
        key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    return (key->key() == Qt::Key_Space && mods == Qt::ControlModifier) ||
           (key->key() == Qt::Key_Down && mods == Qt::AltModifier);
}

void TForm102::showAlternatives() {
    const int r = m_editedRowId != 0 ? m_table->table().rowOfId(m_editedRowId) : 0;
    const QStringList readings = r >= 1 ? m_table->table().alternatives(r) : QStringList{};
    if (readings.isEmpty()) {
        QApplication::beep(); // the tool read nothing else there
        return;
    }
    PopupMenu3->clear();
    for (const QString& reading : readings) {
        // "&" would make a hot key of the next letter rather than show itself.
        QAction* action = PopupMenu3->addAction(QString(reading).replace(u'&', u"&&"_s));
        action->setObjectName(u"Reading%1"_s.arg(PopupMenu3->actions().size()));
        // As if typed: Edit2Change puts it into the row.
        connect(action, &QAction::triggered, this,
                [this, reading] { guarded([this, reading] { Edit2->setText(reading); }); });
    }
    PopupMenu3->setActiveAction(PopupMenu3->actions().constFirst());
    PopupMenu3->popup(Edit2->mapToGlobal(QPoint(0, Edit2->height())));
}

void TForm102::Edit2Change() {
    // A line break pasted into the box becomes a blank at once: the row, the
    // files and the CAD's text hold one line. Setting the clean text runs
    // this handler again with it.
    if (!isOneLineText(Edit2->text())) {
        const int cursor = Edit2->cursorPosition();
        Edit2->setText(oneLineText(Edit2->text()));
        Edit2->setCursorPosition(cursor);
        return;
    }
    // The row the box shows, which a sort may have moved away from the
    // current cell; before any row was shown, the current row.
    int r = m_editedRowId != 0 ? m_table->table().rowOfId(m_editedRowId) : 0;
    if (m_editedRowId == 0 && currentGridRow() >= 1) {
        r = currentGridRow();
        m_editedRowId = m_table->table().rowId(r);
    }
    if (r < 1)
        return;
    m_table->setCell(r, ResultTable::Text, Edit2->text());
}

void TForm102::Memo1DblClick() {
    // The displayed line that holds the start of the selection.
    const int position = Memo1->textCursor().selectionStart();
    const QTextBlock block = Memo1->document()->findBlock(position);
    QString line = block.text();
    if (const QTextLayout* layout = block.layout()) {
        const QTextLine shown = layout->lineForTextPosition(position - block.position());
        if (shown.isValid())
            line = line.mid(shown.textStart(), shown.textLength());
    }
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return;
    const int row = numbertext::parseInteger(line.left(colon)).value_or(0);
    if (row <= 0)
        return;
    if (row > m_table->table().rowCount())
        throw std::out_of_range(
            u"グリッドのインデックスが範囲外です (%1)"_s.arg(row).toStdString());
    selectCellAndShow(row, currentGridColumn());
}

void TForm102::CheckBox1Click() {
    if (!CheckBox1->isChecked())
        return;
    const int r = currentGridRow();
    selectCellAndShow(r > 0 ? r : 1, ResultTable::Text);
}

void TForm102::Button6Click() {
    ColorDialog1->setCurrentColor(toQColor(m_frameColour));
    if (ColorDialog1->exec() != QDialog::Accepted)
        return;
    m_frameColour = fromQColor(ColorDialog1->selectedColor());
    Shape1->setColor(toQColor(m_frameColour));
}

void TForm102::Button1Click() {
    // Rows change under a running cut; the button is disabled then anyway.
    if (!beginCommand())
        return;
    ScopeExit end{[this] { endCommand(); }};
    std::unique_ptr<CadApplication> cad;
    if (!connectToCad(cad, false)) {
        failIfCadDoesNotAnswer();
        return;
    }
    const bool hasResult = !m_resultLines.isEmpty();
    // Every line of the result has its row, however the grid was edited.
    if (hasResult && m_table->rowCount() != m_resultLines.size())
        editGrid([&](ResultTable& grid) { grid.setRowCount(int(m_resultLines.size())); });
    // A thousand rows take seconds: the label tells how far it is, painted
    // as the rows go in (user input still waits for each call).
    ScopeExit clearProgress{[this] { Label2->clear(); }};
    // What went in is what the undo takes out, also when a call failed
    // half-way through the rows.
    InsertedTexts added;
    ScopeExit keepAdded{[&] {
        if (!added.handles.isEmpty() || !added.allNamed)
            m_lastInsertion = added;
    }};
    const int inserted = insertTexts(
        *cad, m_table->table(), hasResult, m_context.programFolder + QString::fromUtf16(kDxfFile),
        [this](int done, int total) {
            Label2->setText(u"挿入中 %1/%2"_s.arg(done).arg(total));
            Label2->repaint();
        },
        &added);
    if (hasResult)
        addMemoLine(u"%1 件の TEXT を挿入しました."_s.arg(inserted));
    learnCorrections();
}

void TForm102::learnCorrections() {
    const ResultTable& grid = m_table->table();
    QList<LearntWord> corrected;
    for (int r = 1; r <= grid.rowCount(); ++r) {
        const QString& text = grid.cell(r, ResultTable::Text);
        if (!text.isEmpty() && text != grid.readText(r))
            corrected.append({text, grid.readText(r)});
    }
    if (corrected.isEmpty())
        return;
    const QString file = QString::fromUtf8(letravo::ocr::userWordsFile.data(),
                                           qsizetype(letravo::ocr::userWordsFile.size()));
    // No ":" in these lines: the memo's double-click would read a row number.
    if (const std::optional<int> added = addUserWords(
            ocrFilePath(m_context.programFolder, letravo::ocr::userWordsFile), corrected)) {
        if (*added > 0)
            addMemoLine(u"%1 語を単語帳 %2 に加えました."_s.arg(*added).arg(file));
    } else {
        addMemoLine(u"単語帳 %1 に書き込めませんでした."_s.arg(file));
    }
}

void TForm102::Button9Click() {
    if (!beginCommand())
        return;
    ScopeExit end{[this] { endCommand(); }};
    if (m_lastInsertion.handles.isEmpty() && m_lastInsertion.allNamed) {
        addMemoLine(u"取り消す TEXT 挿入はありません."_s);
        return;
    }
    std::unique_ptr<CadApplication> cad;
    if (!connectToCad(cad, false)) {
        failIfCadDoesNotAnswer();
        return;
    }
    const QString cannot = u"この CAD は TEXT を削除できません。\n"
                           u"挿入した TEXT は CAD で削除してください。"_s;
    // A CAD that did not name every text cannot be asked for all of them.
    const std::optional<int> deleted = m_lastInsertion.allNamed
                                           ? removeInsertedTexts(*cad, m_lastInsertion.handles)
                                           : std::nullopt;
    if (!deleted) {
        LetravoApplication::showMessage(cannot);
        return;
    }
    m_lastInsertion = {};
    addMemoLine(u"%1 件の TEXT を取り消しました."_s.arg(*deleted));
}

void TForm102::openFile(const QString& path) {
    if (!QFile::exists(path)) {
        LetravoApplication::showMessage(path + u"\nファイルが見つかりません。"_s);
        return;
    }
    if (m_context.shell)
        m_context.shell->open(path);
}

void TForm102::erasedImage(const QColor& colour, bool lineMode, const QString& code) {
    if (!beginCommand())
        return;
    ScopeExit end{[this] { endCommand(); }};
    ErasedImageDesk desk;
    desk.setProgress = [this](const QString& text) {
        Label2->setText(text);
        // The label repaints and the window answers between the lines.
        if (!text.isEmpty())
            QCoreApplication::processEvents();
    };
    desk.showMessage = &LetravoApplication::showMessage;
    desk.open = [this](const QString& path) {
        return m_context.shell && m_context.shell->open(path);
    };
    makeErasedImage(m_context.programFolder, colour, lineMode, code, desk);
}

void TForm102::N1Click() {
    openFile(ocrFilePath(m_context.programFolder, letravo::ocr::sourceImageFile));
}

void TForm102::OCRsource1png1Click() {
    erasedImage(toQColor(m_frameColour), true, u"LN"_s);
}

void TForm102::N2OCR1Click() {
    erasedImage(QColor(0, 0, 0), false, u"BK"_s);
}

void TForm102::OCRsource2png1Click() {
    erasedImage(QColor(255, 255, 255), false, u"WH"_s);
}

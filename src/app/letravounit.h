#pragma once

#include "app/cutcommand.h"
#include "app/form102ui.h"
#include "app/settings.h"
#include "cad/cadconnection.h"
#include "cad/capturetransform.h"
#include "editing/colortext.h"
#include "output/textinsertion.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class CadError;
class QCloseEvent;
class QKeyEvent;
class ProcessRunner;
class ResultTable;
class ResultTableModel;
class Shell;
class TMessageFilter;
class WindowSystem;

// Where the main window finds its files, and the platform's objects it works
// with. The program's entry point makes the real ones; tests hand in fakes.
// A missing service counts as one that finds nothing: no CAD, no window.
struct FormContext {
    QString programFolder; // with a trailing "/"
    QString settingsPath;
    QString resultCopyPath; // the executable's name with ".tsv"
    Shell* shell = nullptr;
    WindowSystem* windows = nullptr;
    CadApplicationFactory createCad;
    // The CAD's name in the window's title, and the title of its main window
    // by which a running CAD is found (empty: the CAD names its window).
    QString cadCaption = QStringLiteral("nanoCAD 5");
    QString cadWindowTitle = QString::fromUtf16(kCadWindowTitle);
    ProcessRunner* processes = nullptr;
    // How long the window manager may take to take the minimised window off
    // the screen before the cut hides it instead (no window manager runs).
    int minimiseWaitMs = 1000;
};

// The main window. Its handlers keep the names of the controls and events
// they serve; each is a few lines that call the routine of its subsystem.
class TForm102 : public QWidget, private Form102Ui {
    Q_OBJECT
public:
    explicit TForm102(FormContext context, QWidget* parent = nullptr);
    ~TForm102() override;

    ColorValue frameColour() const { return m_frameColour; }
    const QString& targetProgId() const { return m_settings.targetProgId; }
    const QString& targetName() const { return m_settings.targetName; }
    const QStringList& resultLines() const { return m_resultLines; }
    ResultTableModel& resultTable() const { return *m_table; }
    const CaptureTransform& captureTransform() const { return m_captureTransform; }

    // What a cut leaves behind: the transform of its capture and the lines
    // of its OCR result.
    void setCaptureTransform(const CaptureTransform& transform) { m_captureTransform = transform; }
    void setResultLines(const QStringList& lines) { m_resultLines = lines; }

    void FormCreate();
    void FormDestroy();
    void LETRAVOexe1Click();
    void Button8Click();
    void Button10Click();
    void HeightSnap1Click();
    void Button9Click();

    void Button2Click();
    void StringGrid1Click();
    void StringGrid1KeyDown(QKeyEvent* key);
    void Edit2KeyDown(QKeyEvent* key);
    void Edit2Change();
    void Memo1DblClick();
    void CheckBox1Click();
    void Button6Click();

    void Button1Click();
    void N1Click();
    void OCRsource1png1Click();
    void N2OCR1Click();
    void OCRsource2png1Click();

    // Fills the grid from resultLines() and marks the rows result.conf in the
    // program folder calls uncertain; a file that does not fit the lines marks
    // none. The reload runs it again, reading result.conf afresh.
    int readResultSL();
    void Button5Click();
    void Button3Click();
    void Button7Click();
    void Edit1KeyPress(QKeyEvent* key);
    void Edit3KeyPress(QKeyEvent* key);
    void StringGrid1FixedCellClick(int aCol, int aRow);

    // True while a command that keeps the window usable runs: the cut (the
    // OCR tool's run included) or an erased-text image. Another such command
    // is refused meanwhile.
    bool isCommandRunning() const { return m_commands.isRunning(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Every handler runs through here: an error it ends with is shown in the
    // application's error display and the program goes on; nothing unwinds
    // into the toolkit.
    //
    // `command` names the command for the user when the CAD failed it.
    void guarded(const std::function<void()>& handler, const QString& command = {});
    // What the error display says when the CAD failed `command`: in the
    // user's words first, the CAD's own text after.
    static QString cadFailureText(const QString& command, const CadError& error);
    // Throws the no-answer error when a call of this command had no answer:
    // the steps that swallow the CAD's failures (the connection, the
    // capture, the view move) must not swallow that one.
    void failIfCadDoesNotAnswer();
    void connectHandlers();

    bool connectToCad(std::unique_ptr<CadApplication>& application, bool activate);
    void addMemoLine(const QString& line);
    // Moves the grid's current cell to the data row `row` (1-based) and
    // `column`, then runs the row display once.
    void selectCellAndShow(int row, int column);
    // The grid's current row and column, as the grid counts them: row 1 is
    // the first data row; 0 when there is no current cell.
    int currentGridRow() const;
    int currentGridColumn() const;
    void stepRows(QKeyEvent* key);
    void stepRow(bool back);
    // F3 and Shift+F3: the next or previous uncertain row, shown as Enter
    // shows a row; a beep when no row is uncertain.
    void stepUncertainRow(bool back);
    // Ctrl+Space or Alt+Down: the edited row's other readings (result.alt)
    // in a menu below the edit box; the one picked goes into the box as if
    // typed. A beep when the tool read nothing else there.
    static bool isAlternativesKey(const QKeyEvent* key);
    void showAlternatives();
    // After an insertion: every row whose string differs from what the OCR
    // read goes into the user's word list (letravo-words.txt), which the
    // next cut's OCR chooses by.
    void learnCorrections();
    void minimiseForCapture();
    void restoreAfterCapture();
    void loadOcrResult(const QStringList& lines);
    // Marks a command that keeps the window usable as running, or refuses
    // it with a beep when another one runs: false then.
    bool beginCommand();
    void endCommand();
    void openFile(const QString& path);
    void erasedImage(const QColor& colour, bool lineMode, const QString& code);
    // Changes the grid's rows with one repaint at the end; the current cell
    // stays where it was, whatever row now stands there.
    void editGrid(const std::function<void(ResultTable&)>& edit);

    FormContext m_context;
    Settings m_settings; // the values that are written back unchanged
    ColorValue m_frameColour = kLime;
    QStringList m_resultLines;
    CaptureTransform m_captureTransform;
    std::unique_ptr<TMessageFilter> m_messageFilter;
    ResultTableModel* m_table = nullptr;
    CommandGate m_commands;
    // The row whose string the edit box shows and edits (ResultTable::rowId),
    // 0 before any row was shown.
    quint64 m_editedRowId = 0;
    // While the program itself moves the grid's current cell, the row
    // display waits for the call that follows.
    bool m_rowDisplayMuted = false;
    // The texts the last insertion put into the drawing, until the undo
    // (Button9) takes them out.
    InsertedTexts m_lastInsertion;
};

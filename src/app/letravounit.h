#pragma once

#include "app/colortext.h"
#include "app/settings.h"
#include "ocr/capturetransform.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class AnchorPanel;
class ColorShape;
class ImageView;
class QCheckBox;
class QColorDialog;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;
class ResultTable;
class ResultTableModel;
class Shell;
class TMessageFilter;

// Where the main window finds its files and the desktop services it uses.
struct FormContext {
    QString programFolder; // with a trailing "/"
    QString settingsPath;
    QString resultCopyPath; // the executable's name with ".tsv"
    Shell* shell = nullptr;
};

// The main window. Its handlers keep the names of the controls and events
// they serve; each is a few lines that call the routine of its subsystem.
class TForm102 : public QWidget {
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

    int readResultSL();
    void Button5Click();
    void Button3Click();
    void Button7Click();
    void Edit1KeyPress(QKeyEvent* key);
    void Edit3KeyPress(QKeyEvent* key);
    void StringGrid1FixedCellClick(int aCol, int aRow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Changes the grid's rows with one repaint at the end; the current cell
    // stays where it was, whatever row now stands there.
    void editGrid(const std::function<void(ResultTable&)>& edit);

    void buildUpperPanel();
    void buildLowerPanel();
    void buildPopupMenu();
    void setTabOrder();

    FormContext m_context;
    Settings m_settings; // the values that are written back unchanged
    ColorValue m_frameColour = kLime;
    QStringList m_resultLines;
    CaptureTransform m_captureTransform;
    std::unique_ptr<TMessageFilter> m_messageFilter;
    ResultTableModel* m_table = nullptr;

    QSplitter* Splitter1 = nullptr;
    AnchorPanel* Panel2 = nullptr;
    AnchorPanel* Panel1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button6 = nullptr;
    ColorShape* Shape1 = nullptr;
    QPushButton* Button8 = nullptr;
    QLabel* Label2 = nullptr;
    QPushButton* Button4 = nullptr;
    ImageView* Image1 = nullptr;
    QLineEdit* Edit2 = nullptr;
    ImageView* Image2 = nullptr;
    QPushButton* Button1 = nullptr;
    QCheckBox* CheckBox1 = nullptr;
    QCheckBox* CheckBox2 = nullptr;
    QPushButton* Button3 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button7 = nullptr;
    QLineEdit* Edit3 = nullptr;
    QLabel* Label1 = nullptr;
    QPushButton* Button5 = nullptr;
    QTableView* StringGrid1 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QColorDialog* ColorDialog1 = nullptr;
    QMenu* PopupMenu1 = nullptr;
};

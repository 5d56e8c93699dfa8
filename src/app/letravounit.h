#pragma once

#include "app/colortext.h"
#include "app/settings.h"

#include <QStringList>
#include <QWidget>

class AnchorPanel;
class ColorShape;
class ImageView;
class QCheckBox;
class QColorDialog;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;
class ResultTableModel;
class Shell;

// Where the main window finds its files and the desktop services it uses.
struct FormContext {
    QString programFolder; // with a trailing "/"
    QString settingsPath;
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

    void FormCreate();
    void FormDestroy();
    void LETRAVOexe1Click();
    void Button8Click();

private:
    void buildUpperPanel();
    void buildLowerPanel();
    void buildPopupMenu();
    void setTabOrder();

    FormContext m_context;
    Settings m_settings; // the values that are written back unchanged
    ColorValue m_frameColour = kLime;
    QStringList m_resultLines;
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

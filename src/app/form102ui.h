#pragma once

class AnchorPanel;
class ColorShape;
class ImageView;
class QCheckBox;
class QColorDialog;
class QFont;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QTableView;
class QWidget;
class ResultTableModel;

// The main window's controls: what they are, where they stand, their
// captions and names (which the tests find them by), the tab order. No
// handler is connected here; TForm102 wires them. The names are the design's.
class Form102Ui {
public:
    // Builds every control on `form`, the grid showing `table`.
    void setupUi(QWidget* form, ResultTableModel* table);

    QSplitter* Splitter1 = nullptr;       // between the preview and the lower panel
    AnchorPanel* Panel2 = nullptr;        // upper panel: cut, frame colour, preview
    AnchorPanel* Panel1 = nullptr;        // lower panel: correction, commands, grid, memo
    QPushButton* Button2 = nullptr;       // 切り取り: the cut, from two picks in the CAD
    QPushButton* Button6 = nullptr;       // 文字枠の色: chooses the frame colour
    ColorShape* Shape1 = nullptr;         // shows the frame colour
    QPushButton* Button8 = nullptr;       // 画像確認: opens PopupMenu1
    QLabel* Label2 = nullptr;             // progress of the insertion and the images
    QPushButton* Button4 = nullptr;       // CAD: the target CAD, fixed, never enabled
    ImageView* Image1 = nullptr;          // the capture, or the current row's preview
    QLineEdit* Edit2 = nullptr;           // the edited row's string
    ImageView* Image2 = nullptr;          // the arrow pointing at Edit2
    QPushButton* Button1 = nullptr;       // TEXT 挿入: puts the rows into the drawing
    QCheckBox* CheckBox1 = nullptr;       // 中央: centres the CAD's view on the row
    QCheckBox* CheckBox2 = nullptr;       // 矢印: draws an arrow at the row's base point
    QPushButton* Button3 = nullptr;       // 角度丸め: rounds the angles to Edit1's step
    QLineEdit* Edit1 = nullptr;           // the angle step
    QPushButton* Button7 = nullptr;       // 座標丸め: rounds X and Y to Edit3's step
    QLineEdit* Edit3 = nullptr;           // the coordinate step
    QLabel* Label1 = nullptr;             // says that a header click sorts
    QPushButton* Button5 = nullptr;       // 再読み込み: fills the grid again
    QTableView* StringGrid1 = nullptr;    // the result's rows
    QPlainTextEdit* Memo1 = nullptr;      // messages; a double-click on "n:" goes to row n
    QColorDialog* ColorDialog1 = nullptr; // Button6's chooser
    // The images: N1 source.png, OCRsource1png1 resultLN.png, N2OCR1
    // resultBK.png, OCRsource2png1 resultWH.png, ZENBRAexe1 the folder.
    QMenu* PopupMenu1 = nullptr;
    // 校正: the review's own commands, popped up by Button10 and as the
    // grid's context menu. NextUncertain1 and PreviousUncertain1 step to the
    // uncertain rows (F3, Shift+F3), HeightSnap1 rounds the heights to the
    // standard ones.
    QPushButton* Button10 = nullptr;
    QPushButton* Button9 = nullptr; // 挿入取消: takes the last insertion out of the drawing
    QMenu* PopupMenu2 = nullptr;
    // The edited row's other readings, below Edit2 (Ctrl+Space, Alt+Down).
    QMenu* PopupMenu3 = nullptr;

private:
    void buildUpperPanel(const QFont& formFont);
    void buildLowerPanel(ResultTableModel* table);
    void buildPopupMenu(QWidget* form);
    void buildReviewMenu(QWidget* form);
    void orderTabs();
};

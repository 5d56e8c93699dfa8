#include "app/form102ui.h"

#include "app/anchorpanel.h"
#include "app/fonts.h"
#include "app/imageview.h"
#include "editing/colortext.h"
#include "editing/resulttablemodel.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// A menu item by its object name and caption; the caption "-" is a separator.
struct MenuItem {
    const char16_t* name;
    const char16_t* caption;
};

// The captions carry no "&": no item gets a hot key of its own.
template <size_t N> void fillMenu(QMenu& menu, const MenuItem (&items)[N]) {
    for (const MenuItem& item : items) {
        const QString caption = QString::fromUtf16(item.caption);
        QAction* action = caption == u"-"_s ? menu.addSeparator() : menu.addAction(caption);
        action->setObjectName(QString::fromUtf16(item.name));
    }
}

constexpr QSize kClientSize(596, 460);
constexpr int kUpperPanelHeight = 182;
constexpr int kSplitterHeight = 7;
constexpr int kGridRowHeight = 21;
constexpr int kGridColumnWidth = 64;

// The green arrow beside the edit box: it points at the text being corrected.
QImage arrowPicture() {
    QImage image(42, 82, QImage::Format_RGB888);
    image.fill(QColor(24, 25, 28));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 255, 0));
    painter.drawPolygon(QPolygonF({QPointF(9, 21), QPointF(35, 41), QPointF(9, 61)}));
    return image;
}

QPushButton* makeButton(const QString& name, const QString& caption, const QFont& font,
                        const QString& hint = {}) {
    auto* b = new QPushButton(caption);
    b->setObjectName(name);
    b->setFont(font);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
}

QLineEdit* makeEdit(const QString& name, const QFont& font, const QString& hint) {
    auto* e = new QLineEdit;
    e->setObjectName(name);
    e->setFont(font);
    e->setToolTip(hint);
    e->setAlignment(Qt::AlignCenter);
    return e;
}

// `font` with its letters narrowed (down to 70% of their width) until
// `text` is at most `width` pixels long; as it is if it fits already.
QFont narrowedToFit(QFont font, const QString& text, int width) {
    for (int stretch = 100; stretch >= 70; stretch -= 2) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

} // namespace

void Form102Ui::setupUi(QWidget* form, ResultTableModel* table) {
    installFontSubstitutions();
    form->setObjectName(u"Form102"_s);
    form->setFont(tahoma(11));
    form->setWindowFlag(Qt::WindowStaysOnTopHint);
    form->setBackgroundRole(QPalette::Button);
    form->setAutoFillBackground(true);

    Splitter1 = new QSplitter(Qt::Vertical, form);
    Splitter1->setObjectName(u"Splitter1"_s);
    Splitter1->setHandleWidth(kSplitterHeight);
    Splitter1->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Splitter1);

    Panel2 = new AnchorPanel(QSize(kClientSize.width(), kUpperPanelHeight));
    Panel2->setObjectName(u"Panel2"_s);
    Panel2->setFrameShape(QFrame::Panel);
    Panel2->setFrameShadow(QFrame::Raised);
    Panel2->setMinimumHeight(31); // the buttons stay reachable
    Panel1 = new AnchorPanel(
        QSize(kClientSize.width(), kClientSize.height() - kUpperPanelHeight - kSplitterHeight));
    Panel1->setObjectName(u"Panel1"_s);
    Panel1->setMinimumHeight(71);
    Splitter1->addWidget(Panel2);
    Splitter1->addWidget(Panel1);
    // Resizing the window changes the lower panel; only the splitter moves the upper one.
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->setSizes({Panel2->sizeHint().height(), Panel1->sizeHint().height()});

    buildUpperPanel(form->font());
    buildLowerPanel(table);
    buildPopupMenu(form);
    buildReviewMenu(form);
    orderTabs();
    // As in a string grid, the current cell starts on the first data row's text.
    StringGrid1->setCurrentIndex(table->index(0, ResultTable::Text));

    ColorDialog1 = new QColorDialog(toQColor(kLime), form);
    ColorDialog1->setObjectName(u"ColorDialog1"_s);
    // The same chooser on every desktop, reachable like the rest of the window.
    ColorDialog1->setOption(QColorDialog::DontUseNativeDialog);

    form->resize(kClientSize);
}

void Form102Ui::buildUpperPanel(const QFont& formFont) {
    const QFont f12 = tahoma(12);
    Button2 = makeButton(u"Button2"_s, u"切り取り"_s, f12,
                         u"CAD 上で切り取り範囲を左上、右下の順で２点を指示"_s);
    Panel2->place(Button2, {6, 2, 75, 25});
    Button6 = makeButton(u"Button6"_s, u"文字枠の色 ="_s, f12, u"文字枠の色を変更"_s);
    Panel2->place(Button6, {87, 2, 90, 25});
    Shape1 = new ColorShape;
    Shape1->setObjectName(u"Shape1"_s);
    Shape1->setAccessibleName(u"文字枠の色"_s);
    Panel2->place(Shape1, {179, 7, 17, 15});
    Button8 = makeButton(u"Button8"_s, u"画像確認"_s, formFont);
    Panel2->place(Button8, {214, 0, 75, 25});
    Label2 = new QLabel;
    Label2->setObjectName(u"Label2"_s);
    // Wide enough for its longest text, "塗りつぶし中... 9999/9999" (131
    // pixels); the review's buttons take the rest up to Button4.
    Panel2->place(Label2, {295, 7, 137, 16});
    Button10 = makeButton(
        u"Button10"_s, u"校正"_s, formFont,
        u"読みの候補、要確認行への移動、文字高丸め、挿入の取り消し (表の右クリックでも開きます)"_s);
    Panel2->place(Button10, {434, 2, 38, 25});
    Button9 = makeButton(u"Button9"_s, u"挿入取消"_s, formFont,
                         u"最後の TEXT 挿入で作った TEXT を CAD から削除"_s);
    Panel2->place(Button9, {474, 2, 54, 25});
    Button4 = makeButton(u"Button4"_s, u"CAD"_s, f12, u"ターゲット CAD を変更"_s);
    Button4->setEnabled(false); // the target CAD is fixed; the button never becomes usable
    Panel2->place(Button4, {530, 2, 62, 25}, AnchorPanel::Top | AnchorPanel::Right);
    Image1 = new ImageView(true);
    Image1->setObjectName(u"Image1"_s);
    Image1->setAccessibleName(u"プレビュー"_s);
    Panel2->place(Image1, {1, 31, 594, 150}, AnchorPanel::All);
}

void Form102Ui::buildLowerPanel(ResultTableModel* table) {
    const QFont f12 = tahoma(12);
    Edit2 = makeEdit(u"Edit2"_s, tahoma(21), u"OCR 文字編集"_s);
    Edit2->setAccessibleName(u"OCR 文字編集"_s);
    Panel1->place(Edit2, {3, 4, 571, 33},
                  AnchorPanel::Left | AnchorPanel::Top | AnchorPanel::Right);
    Image2 = new ImageView(false);
    Image2->setObjectName(u"Image2"_s);
    Image2->setImage(arrowPicture());
    Panel1->place(Image2, {580, 10, 14, 21}, AnchorPanel::Top | AnchorPanel::Right);

    Button1 = makeButton(u"Button1"_s, u"TEXT 挿入"_s, f12, u"CAD 上に TEXT を作成"_s);
    Panel1->place(Button1, {3, 40, 69, 25});
    CheckBox1 = new QCheckBox(u"中央"_s);
    CheckBox1->setObjectName(u"CheckBox1"_s);
    CheckBox1->setFont(f12);
    CheckBox1->setToolTip(u"文字基点を画面中央に表示"_s);
    Panel1->place(CheckBox1, {78, 43, 43, 25});
    CheckBox2 = new QCheckBox(u"矢印"_s);
    CheckBox2->setObjectName(u"CheckBox2"_s);
    Panel1->place(CheckBox2, {127, 48, 44, 17});
    Button3 = makeButton(u"Button3"_s, u"角度丸め ="_s, f12, u"文字角度を丸め"_s);
    Panel1->place(Button3, {182, 40, 70, 25});
    Edit1 = makeEdit(u"Edit1"_s, f12, u"丸め角度"_s);
    Edit1->setAccessibleName(u"丸め角度"_s);
    Edit1->setText(u"5.0"_s);
    // Steps are numbers: keep the input method out of the way.
    Edit1->setAttribute(Qt::WA_InputMethodEnabled, false);
    Edit1->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhLatinOnly);
    Panel1->place(Edit1, {255, 43, 37, 22});
    Button7 = makeButton(u"Button7"_s, u"座標丸め ="_s, f12, u"X, Y 座標値を丸め"_s);
    Panel1->place(Button7, {294, 40, 69, 25});
    Edit3 = makeEdit(u"Edit3"_s, f12, u"座標丸め"_s);
    Edit3->setAccessibleName(u"座標丸め"_s);
    Edit3->setText(u"0.5"_s);
    Panel1->place(Edit3, {363, 43, 32, 22});
    Label1 = new QLabel(u"↓項目名クリックでソート"_s);
    Label1->setObjectName(u"Label1"_s);
    // The design's 12-pixel lettering is wider in the Japanese fonts we
    // install than in the one it was drawn for, and "再読み込み" would cover
    // its end: the letters are narrowed, not lowered, until the text fits.
    constexpr QRect kLabel1Room(405, 48, 520 - 2 - 405, 16);
    Label1->setFont(narrowedToFit(f12, Label1->text(), kLabel1Room.width()));
    Panel1->place(Label1, QRect(kLabel1Room.topLeft(), Label1->sizeHint()));
    Button5 = makeButton(u"Button5"_s, u"再読み込み"_s, f12, u"OCR 結果ファイルを再読み込み"_s);
    Panel1->place(Button5, {520, 40, 65, 25});
    Button5->raise();

    StringGrid1 = new QTableView;
    StringGrid1->setObjectName(u"StringGrid1"_s);
    StringGrid1->setAccessibleName(u"OCR 結果"_s);
    StringGrid1->setFont(gridFont());
    StringGrid1->setModel(table);
    StringGrid1->setShowGrid(true);
    StringGrid1->setSelectionMode(QAbstractItemView::ContiguousSelection);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectItems);
    StringGrid1->setEditTriggers(QAbstractItemView::DoubleClicked |
                                 QAbstractItemView::EditKeyPressed |
                                 QAbstractItemView::AnyKeyPressed);
    StringGrid1->setWordWrap(false);
    StringGrid1->setTabKeyNavigation(false); // Tab leaves the grid for the next control
    StringGrid1->setTextElideMode(Qt::ElideNone);
    StringGrid1->verticalHeader()->hide();
    StringGrid1->verticalHeader()->setMinimumSectionSize(0);
    StringGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    StringGrid1->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
    QHeaderView* header = StringGrid1->horizontalHeader();
    header->setMinimumSectionSize(0);
    header->setDefaultSectionSize(kGridColumnWidth);
    header->setFixedHeight(kGridRowHeight);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setStretchLastSection(false);
    // A header click sorts; it must not select the column as a table view would.
    QObject::disconnect(header, SIGNAL(sectionPressed(int)), StringGrid1, SLOT(selectColumn(int)));
    QObject::disconnect(header, SIGNAL(sectionEntered(int)), StringGrid1,
                        SLOT(_q_selectColumn(int)));
    Panel1->place(StringGrid1, {0, 71, 594, 152}, AnchorPanel::All);

    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(u"Memo1"_s);
    Memo1->setAccessibleName(u"メッセージ"_s);
    Memo1->setFont(tahoma(13));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Panel1->place(Memo1, {3, 222, 591, 53},
                  AnchorPanel::Left | AnchorPanel::Right | AnchorPanel::Bottom);
}

void Form102Ui::buildPopupMenu(QWidget* form) {
    PopupMenu1 = new QMenu(form);
    PopupMenu1->setObjectName(u"PopupMenu1"_s);
    const MenuItem items[] = {
        {u"N1", u"■  CAD からの切り取り画像 (source.png) "},
        {u"N3", u"-"},
        {u"OCRsource1png1", u"■ OCR 後の字消し画像 (resultLN.png) : 文字枠色でライン描画"},
        {u"N2", u"-"},
        {u"N2OCR1", u"■ OCR 後の字消し画像 (resultBK.png) : 黒色で塗りつぶし"},
        {u"OCRsource2png1", u"■ OCR 後の字消し画像 (resultWH.png) : 白色で塗りつぶし"},
        {u"N6", u"-"},
        {u"ZENBRAexe1", u"■ エクスプローラーで ZENBRA.exe のフォルダを開く"},
        {u"N5", u"-"},
        {u"N4", u"取り消し（メニューを閉じる）"},
    };
    fillMenu(*PopupMenu1, items);
}

void Form102Ui::buildReviewMenu(QWidget* form) {
    PopupMenu2 = new QMenu(form);
    PopupMenu2->setObjectName(u"PopupMenu2"_s);
    const MenuItem items[] = {
        {u"Alternatives1", u"読みの候補 (Ctrl+Space)"},
        {u"N9", u"-"},
        {u"NextUncertain1", u"次の要確認行へ (F3)"},
        {u"PreviousUncertain1", u"前の要確認行へ (Shift+F3)"},
        {u"N7", u"-"},
        {u"HeightSnap1", u"文字高丸め (標準の文字高に)"},
        {u"N8", u"-"},
        {u"UndoInsert1", u"最後の TEXT 挿入を取り消し"},
    };
    fillMenu(*PopupMenu2, items);
    StringGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    PopupMenu3 = new QMenu(form);
    PopupMenu3->setObjectName(u"PopupMenu3"_s);
    PopupMenu3->setTitle(u"読みの候補"_s);
    PopupMenu3->setFont(tahoma(21)); // the edit box's size: the readings compare at a glance
}

void Form102Ui::orderTabs() {
    // The lower panel comes before the upper one.
    const QList<QWidget*> order{CheckBox1, Edit1,   Button3, StringGrid1, Button1,   Button5,
                                Edit2,     Button7, Edit3,   Memo1,       CheckBox2, Button2,
                                Button4,   Button6, Button8, Button10};
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

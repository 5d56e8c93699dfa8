/*
 * Builds the CAD's main window around a CadSession and keeps the two in step through signals.
 * Edits in the input line go to the session as they are made, Enter and Escape follow as control
 * characters through typeText, and the session's signals bring back history lines, the prompt
 * label and the input text. The dialogs opened from the menus run through runModal, whose
 * m_modalOpen flag keeps a second one from opening on top. The session is held by reference and
 * has to outlive the window.
 */
#include "cadwindow.h"

#include "cadbus/cadbusprotocol.h"
#include "cadsession.h"
#include "drawingdxf.h"
#include "drawingviewwidget.h"
#include "osnapdialog.h"
#include "platform/x11/xcbwindowsystem.h"

#include <QApplication>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

CadWindow::CadWindow(CadSession& session, const QString& drawingName) : m_session(session) {
    setWindowTitle(u"nanoCAD 5"_s);
    resize(1024, 720);
    // On other platforms m_x11 stays null, and runModal then leaves out the disabled mark.
    if (QGuiApplication::platformName() == "xcb"_L1)
        m_x11 = std::make_unique<XcbWindowSystem>();

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The drawing window and its two children are X11 windows of their own,
    // so that the program can find the view as the first child's next sibling.
    m_drawingWindow = new QWidget;
    m_drawingWindow->setObjectName(u"DrawingWindow"_s);
    m_drawingWindow->setAttribute(Qt::WA_NativeWindow);
    auto* drawingLayout = new QVBoxLayout(m_drawingWindow);
    drawingLayout->setContentsMargins(0, 0, 0, 0);
    drawingLayout->setSpacing(0);
    m_view = new DrawingViewWidget(session, m_drawingWindow);
    m_view->setObjectName(u"DrawingView"_s);
    m_view->setAttribute(Qt::WA_NativeWindow);
    auto* strip = new DocumentStrip(drawingName, m_drawingWindow);
    strip->setObjectName(u"DocumentStrip"_s);
    strip->setAttribute(Qt::WA_NativeWindow);
    // The strip on top of the stack is the drawing window's first child; the
    // view is the sibling just below it.
    strip->raise();
    // The layout decides only where the two sit on screen, strip above view; the stacking order
    // comes from raise() and is separate from it.
    drawingLayout->addWidget(strip);
    drawingLayout->addWidget(m_view, 1);
    layout->addWidget(m_drawingWindow, 1);
    // Creates m_input and m_promptLabel, so it has to run before the focus is set at the end of
    // the constructor.
    layout->addWidget(buildCommandLine());
    setCentralWidget(central);

    m_coordinates = new QLabel;
    statusBar()->addWidget(m_coordinates);
    connect(m_view, &DrawingViewWidget::cursorMoved, this, [this](const QPointF& p) {
        m_coordinates->setText(u"%1, %2"_s.arg(p.x(), 0, 'f', 4).arg(p.y(), 0, 'f', 4));
    });
    connect(m_view, &DrawingViewWidget::firstPainted, this, &CadWindow::firstPainted);

    buildMenus();
    // Installed on the application, since a filter on the window alone would not see keys that go
    // to its child widgets.
    qApp->installEventFilter(this);
    m_input->setFocus();
}

// Defined here, where XcbWindowSystem is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
CadWindow::~CadWindow() = default;

QWidget* CadWindow::buildCommandLine() {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    m_history = new QPlainTextEdit;
    m_history->setReadOnly(true);
    // Clicking the history does not take the keyboard away from the input line.
    m_history->setFocusPolicy(Qt::NoFocus);
    // The oldest lines drop out after 500, so a long session does not grow the history without
    // end.
    m_history->setMaximumBlockCount(500);
    m_history->setFixedHeight(m_history->fontMetrics().lineSpacing() * 4 + 10);
    layout->addWidget(m_history);
    auto* row = new QHBoxLayout;
    m_promptLabel = new QLabel(m_session.commandLabel());
    m_input = new QLineEdit;
    m_input->setObjectName(u"CommandInput"_s);
    row->addWidget(m_promptLabel);
    row->addWidget(m_input, 1);
    layout->addLayout(row);

    connect(&m_session, &CadSession::historyLine, this,
            [this](const QString& line) { m_history->appendPlainText(line); });
    connect(&m_session, &CadSession::promptChanged, this,
            [this] { m_promptLabel->setText(m_session.commandLabel()); });
    connect(&m_session, &CadSession::inputChanged, this, [this](const QString& text) {
        // setText moves the cursor to the end. Without this test, the session's echo of each edit
        // would throw the cursor there while the user types in the middle of the line.
        if (m_input->text() != text)
            m_input->setText(text);
    });
    // textEdited is emitted for the user's edits and not for setText, so text set by the session
    // does not come back to it.
    connect(m_input, &QLineEdit::textEdited, &m_session, &CadSession::setInput);
    // The session already holds the line from textEdited, so only the CR is sent. It clears its
    // input, and inputChanged then empties the edit line.
    connect(m_input, &QLineEdit::returnPressed, this, [this] { m_session.typeText(u"\r"_s); });
    return box;
}

void CadWindow::buildMenus() {
    QMenu* file = menuBar()->addMenu(u"&File"_s);
    file->addAction(u"Save &As DXF..."_s, this, &CadWindow::saveAs);
    file->addSeparator();
    file->addAction(u"E&xit"_s, QKeySequence::Quit, this, &QWidget::close);
    QMenu* view = menuBar()->addMenu(u"&View"_s);
    view->addAction(u"Zoom &Extents"_s, this, [this] { m_session.zoomExtents(); });
    // Converted to QRectF first, as the centre of a QRect is rounded to whole pixels. The factors
    // of Zoom In and Zoom Out cancel out: 1.25 times 0.8 is 1.
    view->addAction(u"Zoom &In"_s, QKeySequence::ZoomIn, this,
                    [this] { m_session.zoomAbout(QRectF(m_view->canvasRect()).center(), 1.25); });
    view->addAction(u"Zoom &Out"_s, QKeySequence::ZoomOut, this,
                    [this] { m_session.zoomAbout(QRectF(m_view->canvasRect()).center(), 0.8); });
    QMenu* tools = menuBar()->addMenu(u"&Tools"_s);
    tools->addAction(u"&Drafting Settings..."_s, this, &CadWindow::openDraftingSettings);
    QMenu* help = menuBar()->addMenu(u"&Help"_s);
    help->addAction(u"&About standin-cad"_s, this, &CadWindow::about);
}

WindowHandle CadWindow::mainWindowHandle() {
    return winId();
}

WindowHandle CadWindow::docWindowHandle() {
    return m_drawingWindow->winId();
}

void CadWindow::repaintView() {
    m_view->repaint();
}

int CadWindow::windowStateCode() const {
    // Tested first because a window minimised from the maximised state can carry both states; it
    // is reported as 2.
    if (isMinimized())
        return 2;
    if (isMaximized())
        return 3;
    return 1;
}

void CadWindow::setWindowStateCode(int code) {
    switch (code) {
    case 1:
        showNormal();
        break;
    case 2:
        showMinimized();
        break;
    case 3:
        showMaximized();
        break;
    default:
        throw CadRefusal{
            cadbus::errorInvalidArgument,
            u"A window state is 1 (normal), 2 (minimised) or 3 (maximised), not %1."_s.arg(code)};
    }
}

// exec() keeps handling events until the dialog closes, so other calls can reach this window
// meanwhile. The flag and the mark are therefore set before it and taken back after it; the
// callers test m_modalOpen before they build a dialog.
int CadWindow::runModal(QDialog& dialog) {
    m_modalOpen = true;
    if (m_x11)
        m_x11->setWindowDisabledMark(mainWindowHandle(), true);
    const int result = dialog.exec();
    if (m_x11)
        m_x11->setWindowDisabledMark(mainWindowHandle(), false);
    m_modalOpen = false;
    return result;
}

void CadWindow::openDraftingSettings() {
    if (m_modalOpen)
        return;
    OsnapDialog dialog(m_session.osmode(), this);
    // Written through writeVariable, so the dialog's value passes the same range check and sends
    // the same changed signal as a typed one. Cancelling leaves OSMODE alone.
    if (runModal(dialog) == QDialog::Accepted)
        m_session.writeVariable(u"OSMODE"_s, dialog.osmode());
}

void CadWindow::saveAs() {
    if (m_modalOpen)
        return;
    QFileDialog dialog(this, u"Save As DXF"_s, QString(), u"DXF R12 (*.dxf)"_s);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // A name typed without a suffix gets this one: "plan" is saved as "plan.dxf".
    dialog.setDefaultSuffix(u"dxf"_s);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // An empty string means the file was saved; otherwise it is the message to show.
    const QString error = saveDrawingDxf(m_session.drawing(), dialog.selectedFiles().first());
    m_history->appendPlainText(error.isEmpty() ? u"Saved %1"_s.arg(dialog.selectedFiles().first())
                                               : error);
}

void CadWindow::about() {
    if (m_modalOpen)
        return;
    QMessageBox box(QMessageBox::Information, u"About standin-cad"_s,
                    u"standin-cad: a small CAD that plays the CAD's part for LETRAVO on Linux. "
                    u"It serves its automation on the D-Bus session bus as %1."_s.arg(
                        QLatin1StringView(cadbus::serviceName)),
                    QMessageBox::Ok, this);
    runModal(box);
}

// Dialogs are windows of their own, so window() differs from this and Escape still closes them.
// The isWidgetType test has to come before the cast, because an application-wide filter also sees
// objects that are not widgets. Returning true keeps the key from the focused widget.
bool CadWindow::eventFilter(QObject* watched, QEvent* event) {
    // Escape anywhere in the main window cancels, as on the CAD's command line.
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        m_session.typeText(QString(QChar(0x1b)));
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

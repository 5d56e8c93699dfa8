#pragma once

#include "cad/windowhandle.h"

#include <QMainWindow>
#include <memory>

class CadSession;
class DrawingViewWidget;
class QDialog;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class XcbWindowSystem;

// The CAD's main window, titled "nanoCAD 5": menus, the drawing window (a
// native window whose first child is the document strip and whose next
// child below it is the drawing view), the command line and the status bar.
class CadWindow : public QMainWindow {
    Q_OBJECT
public:
    CadWindow(CadSession& session, const QString& drawingName);
    ~CadWindow() override;

    WindowHandle mainWindowHandle();
    WindowHandle docWindowHandle();
    // 1 normal, 2 minimised, 3 maximised.
    int windowStateCode() const;
    void setWindowStateCode(int code);

    // Drafting settings, a modal dialog: while it is open the main window
    // carries the disabled mark that the program's window services read.
    void openDraftingSettings();
    bool isModalDialogOpen() const { return m_modalOpen; }
    // Paints the view now rather than when the event loop gets to it.
    void repaintView();

signals:
    void firstPainted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    QWidget* buildCommandLine();
    int runModal(QDialog& dialog);
    void saveAs();
    void about();

    CadSession& m_session;
    QWidget* m_drawingWindow = nullptr;
    DrawingViewWidget* m_view = nullptr;
    QPlainTextEdit* m_history = nullptr;
    QLabel* m_promptLabel = nullptr;
    QLineEdit* m_input = nullptr;
    QLabel* m_coordinates = nullptr;
    std::unique_ptr<XcbWindowSystem> m_x11;
    bool m_modalOpen = false;
};

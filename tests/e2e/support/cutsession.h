#pragma once

// A cut as a user makes it, shared by the end-to-end tests of the cut and of
// the commands that work on its result: a stand-in CAD showing an underlay
// with labels at known places, LETRAVO in a program folder of its own, and
// the OCR tool, all real, on run-e2e.sh's private X server, bus and window
// manager. LETRAVO's controls are found by their captions over AT-SPI, as a
// screen reader finds them (atspi.py, with Debian's python3-pyatspi), and
// clicked with XTest.
//
// The steps check what the next one relies on with QtTest's macros; run
// them through E2E_STEP, which ends the test function after a failed check.

#include "cad/drawingview.h"
#include "e2esupport.h"
#include "platform/x11/xcbwindowsystem.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QPointF>
#include <QProcess>
#include <QRect>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#define E2E_STEP(step)                                                                             \
    do {                                                                                           \
        step;                                                                                      \
        if (QTest::currentTestFailed())                                                            \
            return;                                                                                \
    } while (false)

namespace e2e {

// A label of the underlay and where it lies in the drawing, worked out from
// its own ink.
struct DrawnLabel {
    QString text;
    QPointF position;  // drawing units: middle of the ink's left edge, as a row's base point
    double height = 0; // drawing units: the ink's height
};

// The middle and the rectangle of what atspi.py printed, in screen pixels.
QPoint centreOf(const QJsonObject& extents);
QRect rectOf(const QJsonObject& extents);

// A table as atspi.py's "table" prints it.
class AtspiTable {
public:
    AtspiTable() = default;
    explicit AtspiTable(QJsonObject table) : m_table(std::move(table)) {}
    bool isEmpty() const { return m_table.isEmpty(); }
    QRect rect() const { return rectOf(m_table); }
    qsizetype rowCount() const { return m_table[u"cells"].toArray().size(); }
    // The column whose header reads `header` (blanks around it aside); -1 if none.
    int column(const QString& header) const;
    QJsonObject cell(qsizetype row, int column) const;
    QJsonObject headerCell(int column) const; // its extents
    QString text(qsizetype row, int column) const;
    QString headers() const; // for messages

private:
    QJsonObject m_table;
};

// What the CAD shows and the cut a user makes of it.
struct Scene {
    QImage underlay;          // RGB888, placed in the drawing by the next two
    QPointF origin;           // the drawing point of its lower-left corner
    double scale = 1;         // drawing units per underlay pixel
    QPoint firstPick;         // underlay pixels: the first is inside the capture,
    QPoint secondPick;        // the second just outside it
    QList<DrawnLabel> labels; // where the scene knows them

    // A drawing point of the underlay's pixel grid: x and y of pixel edges.
    QPointF drawingPoint(double imageX, double imageY) const;
    // The underlay's pixels the cut captures.
    QRect cutPixels() const { return QRect(firstPick, secondPick - QPoint(1, 1)); }

    // An underlay drawn here with four labels at known places that
    // letravo-ocr reads exactly, Japanese and alphanumeric, two rows of two.
    // Its pixels are 2 drawing units (a power of two keeps the 1:1 zoom
    // exact in doubles), its lower-left corner at (1000, 2000). Null
    // underlay when a label drew no ink.
    static Scene labels4();
    // The sample drawing of the demo (1/100, pixels of 10 mm, lower-left
    // corner at the origin), cut around the rooms and dimensions of its
    // right half. Null underlay when the file cannot be read.
    static Scene samplePlan();
};

// What atspi.py prints for `command` (with `name` and `options`) about the
// LETRAVO of process `pid`; an empty object, with the reason in `error`,
// when it found nothing.
QJsonObject runAtspi(qint64 pid, const QString& command, const QString& name = {},
                     const QStringList& options = {}, int timeoutSeconds = 15,
                     QString* error = nullptr);

// A program folder for LETRAVO at `folder`: a copy of the build's letravo
// beside links to its OCR tool and models, and a letravo.ini placing the
// window at `form` with "中央" off, then `moreSettings` (CR LF lines).
bool makeProgramFolder(const QString& folder, const QRect& form, const QString& moreSettings = {});

class CutSession {
public:
    // Where the view shows the first pick's pixel, in view pixels.
    static constexpr QPoint kFirstPickInView{52, 30};

    // `work` is the folder for the session's files, emptied first; without
    // one a temporary folder, removed at the end.
    explicit CutSession(Scene scene = Scene::labels4(), const QString& work = {});
    ~CutSession(); // stops LETRAVO, then the CAD; LETRAVO's stderr goes to a failed test's log

    // The CAD with the underlay (and `moreArguments`), zoomed to one
    // underlay pixel per screen pixel and showing it pixel for pixel.
    void startCad(const QStringList& moreArguments = {});
    // LETRAVO below the part of the view that is cut, in its own program
    // folder, shown and clear of the cut. `environment` is its whole
    // environment.
    void startLetravo(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
    // This process's environment with a stand-in for the desktop's opener
    // (xdg-open, which Qt's desktop services start) first on the PATH: it
    // only notes what it is asked to open, so no viewer starts.
    QProcessEnvironment withNotingOpener();
    // The local files that opener was asked to open, in order.
    QStringList openedFiles() const;
    // "切り取り" clicked, both corners picked when the CAD asks for them,
    // and the OCR result in the grid.
    void cut();

    // What atspi.py prints for these arguments (after the command and
    // before the options) about LETRAVO; an empty object, with the reason
    // in atspiError(), when it found nothing.
    QJsonObject atspi(const QString& command, const QString& name = {},
                      const QStringList& options = {}, int timeoutSeconds = 15);
    AtspiTable table(const QString& name);
    // Clicks the push button `opener` and gives the popup's menu items
    // called `items`, in that order; empty, with the reason in
    // atspiError(), unless every one was there.
    QJsonArray popupMenuItems(const QString& opener, const QStringList& items);
    const QString& atspiError() const { return m_atspiError; }
    qint64 letravoProcessId() const { return m_letravo.processId(); }
    // LETRAVO's main window, once started.
    quint64 letravoWindow() const { return m_letravoWindow; }
    // Waits up to `timeoutMs` for LETRAVO to end; its exit code, or nothing
    // when it still runs or crashed.
    std::optional<int> waitForLetravoEnd(int timeoutMs);
    QPoint cutButton() const { return m_cutButton; } // screen pixels, once LETRAVO is started

    StandinCad& cad() { return m_cad; }
    XcbWindowSystem& windows() { return m_windows; }
    X11Desk& desk() { return m_desk; }
    const Scene& scene() const { return m_scene; }
    const QList<DrawnLabel>& labels() const { return m_scene.labels; }
    const DrawingView& view() const { return m_view; }
    QPoint viewOrigin() const { return {m_view.left, m_view.top}; }
    QPointF startCentre() const { return m_centre; } // VIEWCTR before the cut
    QPointF viewCentre() const;                      // VIEWCTR now
    QPoint firstPick() const;                        // screen pixels
    QPoint secondPick() const;
    QRect cutRect() const; // the screen from the first pick to the second
    // LETRAVO's program folder, and a path in the test's own folder beside it.
    QString folder() const { return m_folder; }
    QString scratchPath(const QString& name) const { return m_work + u'/' + name; }

private:
    XcbWindowSystem m_windows;
    X11Desk m_desk;
    Scene m_scene;
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_work;
    QString m_folder;
    StandinCad m_cad;
    QProcess m_letravo;
    QString m_atspiError;
    DrawingView m_view;
    QPointF m_centre;
    QPoint m_cutButton;
    quint64 m_letravoWindow = 0;
};

} // namespace e2e

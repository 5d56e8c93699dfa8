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
    QString text(qsizetype row, int column) const;
    QString headers() const; // for messages

private:
    QJsonObject m_table;
};

class CutSession {
public:
    // The underlay: image pixels of 2 drawing units, its lower-left corner
    // at (1000, 2000). A power of two keeps the 1:1 zoom below exact in doubles.
    static constexpr double kScale = 2.0;
    static constexpr double kOriginX = 1000.0;
    static constexpr double kOriginY = 2000.0;
    static constexpr QSize kUnderlaySize{640, 260};
    // Where the view shows the underlay's top-left pixel, in view pixels.
    static constexpr QPoint kUnderlayInView{40, 10};
    // The picks, in underlay pixels: the first is inside the capture, the
    // second just outside it.
    static constexpr QPoint kFirstPick{12, 20};
    static constexpr QPoint kSecondPick{628, 240};

    // A drawing point of the underlay's pixel grid: x and y of pixel edges.
    static QPointF drawingPoint(double imageX, double imageY);

    CutSession();
    ~CutSession(); // stops LETRAVO, then the CAD; LETRAVO's stderr goes to a failed test's log

    // The CAD with the underlay (and `moreArguments`), zoomed to one
    // underlay pixel per screen pixel and showing it pixel for pixel.
    void startCad(const QStringList& moreArguments = {});
    // LETRAVO below the part of the view that is cut, in its own program
    // folder, shown and clear of the cut. `environment` is its whole
    // environment.
    void startLetravo(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment());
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

    StandinCad& cad() { return m_cad; }
    XcbWindowSystem& windows() { return m_windows; }
    X11Desk& desk() { return m_desk; }
    const QList<DrawnLabel>& labels() const { return m_labels; }
    const QImage& underlayPixels() const { return m_underlayPixels; } // RGB888
    const DrawingView& view() const { return m_view; }
    QPoint viewOrigin() const { return {m_view.left, m_view.top}; }
    QPointF startCentre() const { return m_centre; } // VIEWCTR before the cut
    QPointF viewCentre() const;                      // VIEWCTR now
    QPoint firstPick() const;                        // screen pixels
    QPoint secondPick() const;
    QRect cutRect() const; // the screen from the first pick to the second
    // LETRAVO's program folder, and a path in the test's own folder beside it.
    QString folder() const { return m_folder; }
    QString scratchPath(const QString& name) const { return m_dir.filePath(name); }

private:
    bool makeProgramFolder(const QRect& form);
    QStringList atspiArguments(const QString& command, const QString& name,
                               const QStringList& options, int timeoutSeconds) const;
    void startAtspi(QProcess& python, const QStringList& arguments) const;

    XcbWindowSystem m_windows;
    X11Desk m_desk;
    QTemporaryDir m_dir;
    QString m_folder;
    StandinCad m_cad;
    QProcess m_letravo;
    QString m_atspiError;
    QList<DrawnLabel> m_labels;
    QImage m_underlayPixels;
    DrawingView m_view;
    QPointF m_centre;
    QPoint m_cutButton;
};

} // namespace e2e

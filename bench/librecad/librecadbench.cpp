// Times the insert command against the real LibreCAD 2.2.0 through LETRAVO's
// bridge: what "TEXT 挿入" does with [TargetCAD] Backend=librecad, less its
// progress label: connectCad with the LibreCAD backend, insertTexts with the rows
// (per row EntitySpace, AddText, the five setters and GetHandle, which the
// bridge lacks) and temp.dxf. The bridge holds the texts until no text call
// has come for 0.1 s or a call needs the drawing; the bench makes that call
// (LayerTable.Count) at once, which puts them into LibreCAD's drawing in one
// execComm, and leaves out that 0.1 s. The figure ends when LibreCAD answers
// calls again after that, its own work on the new texts done. Then LibreCAD saves the drawing
// (Ctrl+S) and ezdxf reads it back: every row must be there as a TEXT, string, base point, height,
// angle and layer, or the bench fails instead of printing a figure.
//
// Each run starts its own LibreCAD, in a HOME of its own with the bridge, on
// an empty drawing zoomed to the sample plan's extent, where the texts land:
// every run inserts into a fresh drawing and LibreCAD draws all of them.
// Prints each run, then the best and the median; not a test.
//
// It needs an X server, a window manager and a session bus of its own; from
// the top of the checkout, on all cores or pinned to two:
//
//   bench=build/bench/letravo-librecad-bench
//   tests/e2e/run-e2e.sh --wm --screen 1920x1080x24 -- $bench [ROWS] [RUNS]
//   taskset -c 0,1 tests/e2e/run-e2e.sh --wm --screen 1920x1080x24 -- $bench
//
// ROWS is 1000 and RUNS 5 unless given.

#include "benchtiming.h"
#include "cad/cadbackend.h"
#include "cad/cadconnection.h"
#include "cad/cadwait.h"
#include "cad/messagefilter.h"
#include "cadbus/cadbusprotocol.h"
#include "e2esupport.h"
#include "insertedtexts.h"
#include "insertiongrid.h"
#include "librecad.h"
#include "output/textinsertion.h"
#include "platform/dbus/cadbackends.h"
#include "platform/x11/xcbwindowsystem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kControl = 0xffe3;

// Thrown, so that the LibreCAD of the run is stopped on the way out.
struct Failure {
    QString why;
};

[[noreturn]] void fail(const QString& why) {
    throw Failure{why};
}

// The layer by which the bench knows that LibreCAD shows its drawing.
const QString kMarkLayer = u"BENCH"_s;

// A drawing with no entities, made as the e2e test's are: ezdxf's R2000,
// which LibreCAD saves back in place with Ctrl+S. Its layer kMarkLayer tells
// it from the empty drawing LibreCAD starts with.
bool writeEmptyDrawing(const QString& path) {
    QProcess python;
    python.setProcessChannelMode(QProcess::ForwardedChannels);
    python.start(QStringLiteral(LETRAVO_BENCH_PYTHON),
                 {u"-c"_s,
                  u"import ezdxf, sys\ndoc = ezdxf.new('R2000')\ndoc.layers.add(sys.argv[2])\n"
                  u"doc.saveas(sys.argv[1])\n"_s,
                  path, kMarkLayer});
    return python.waitForFinished(30000) && python.exitStatus() == QProcess::NormalExit &&
           python.exitCode() == 0;
}

// Whether the drawing LibreCAD shows has the layer `name`.
bool showsLayer(const e2e::LibreCad& cad, const QString& name) {
    const QDBusMessage count =
        cad.call(cadbus::layerTablePath, cadbus::layerTableInterface, u"Count"_s);
    if (count.type() != QDBusMessage::ReplyMessage)
        return false;
    for (int i = 0; i < count.arguments().value(0).toInt(); ++i) {
        const QByteArray layer = QByteArray(cadbus::layerTablePath) + '/' + QByteArray::number(i);
        if (cad.call(layer.constData(), cadbus::layerInterface, u"GetName"_s)
                .arguments()
                .value(0)
                .toString() == name)
            return true;
    }
    return false;
}

// The rows as the insertion must leave them in the drawing, from the cells
// as the grid holds them.
QList<e2e::InsertedRow> expectedRows(const ResultTable& grid) {
    QList<e2e::InsertedRow> rows;
    for (int r = 1; r <= grid.rowCount(); ++r)
        rows.append({grid.cell(r, ResultTable::Text), grid.cell(r, ResultTable::Height).toDouble(),
                     grid.cell(r, ResultTable::Angle).toDouble(),
                     QPointF(grid.cell(r, ResultTable::X).toDouble(),
                             grid.cell(r, ResultTable::Y).toDouble())});
    return rows;
}

struct Run {
    double queued;    // insertTexts returned: every call answered, texts held by the bridge
    double inDrawing; // the call after it returned: the texts are in LibreCAD's drawing
    double answering; // LibreCAD answers calls again, its work after the commit done
};

// One run on a fresh LibreCAD; fails the bench unless the saved drawing
// holds exactly `rows`.
Run insertOnce(const QString& folder, const ResultTable& grid, const QList<e2e::InsertedRow>& rows,
               XcbWindowSystem& windows, e2e::X11Desk& desk) {
    const QString home = folder + u"/home"_s;
    const QString drawing = folder + u"/drawing.dxf"_s;
    if (!e2e::makeLibreCadHome(home))
        fail(u"cannot make LibreCAD's HOME in "_s + home);
    if (!writeEmptyDrawing(drawing))
        fail(u"ezdxf cannot write the empty drawing "_s + drawing);

    e2e::LibreCad cad;
    if (!cad.start(home, drawing))
        fail(u"LibreCAD's bridge did not come up"_s);
    const quint64 window = cad.window();
    if (!e2e::waitUntil([&] { return desk.wmState(window) == 1u; }, 30000))
        fail(u"LibreCAD's window is not shown"_s);
    // The bridge answers as soon as LibreCAD shows a drawing, which can be
    // the empty one it starts with, before it has opened the one it was given.
    if (!e2e::waitUntil([&] { return showsLayer(cad, kMarkLayer); }, 30000))
        fail(u"LibreCAD does not show the drawing "_s + drawing);
    const QVariant lowerLeft = QVariant::fromValue(QList<double>{0.0, 0.0, 0.0});
    const QVariant upperRight =
        QVariant::fromValue(QList<double>{bench::planWidth, bench::planHeight, 0.0});
    if (!e2e::waitUntil(
            [&] {
                return cad.call(cadbus::applicationPath, cadbus::applicationInterface,
                                u"ZoomToCorners"_s, {lowerLeft, upperRight})
                           .type() == QDBusMessage::ReplyMessage;
            },
            30000))
        fail(u"LibreCAD does not zoom to the plan"_s);

    const CadBackend* backend = cadBackendNamed(QString::fromUtf16(kLibreCadBackendKey));
    std::unique_ptr<CadApplication> application;
    InsertedTexts added;
    Run run{};
    QElapsedTimer timer;
    try {
        cadwait::clearNoAnswer();
        timer.start();
        if (!connectCad(application, false, windows, backend->createApplication,
                        backend->mainWindowTitle))
            fail(u"LETRAVO does not connect to LibreCAD"_s);
        insertTexts(*application, grid, true, folder + u"/temp.dxf"_s, {}, &added);
        run.queued = double(timer.nsecsElapsed()) / 1e9;
        application->currentDocument()->layerTable()->layerCount();
        run.inDrawing = double(timer.nsecsElapsed()) / 1e9;
        // LibreCAD works on after the commit (0.15 s for 1,000 texts) and
        // answers the next call, or the one after, only then; a few calls
        // that need nothing of the drawing wait it out.
        for (int i = 0; i < 5; ++i)
            cad.call(cadbus::applicationPath, cadbus::applicationInterface, u"GetWindowState"_s);
        run.answering = double(timer.nsecsElapsed()) / 1e9;
    } catch (const std::exception& e) {
        fail(u"the insertion failed: "_s + QString::fromLocal8Bit(e.what()));
    }

    // Saved in LibreCAD, as a user saves it: the title bar gives it the
    // keyboard without touching the drawing.
    const std::optional<QRect> frame = windows.windowRect(window);
    if (!frame)
        fail(u"LibreCAD's window has no place on the screen"_s);
    desk.click(QPoint(frame->center().x(), frame->top() - 8));
    if (!e2e::waitUntil([&] { return windows.foregroundWindow() == window; }))
        fail(u"LibreCAD does not take the focus"_s);
    const QDateTime before = QFileInfo(drawing).lastModified();
    if (!desk.keyWith(kControl, 's'))
        fail(u"Ctrl+S cannot be typed"_s);
    QJsonObject saved;
    // A reading of a file that LibreCAD is still writing fails; read again.
    e2e::waitUntil(
        [&] {
            if (QFileInfo(drawing).lastModified() == before)
                return false;
            saved = e2e::readDxfWithEzdxf(drawing);
            return saved[u"texts"_s].toArray().size() >= rows.size();
        },
        120000);
    if (saved.isEmpty())
        fail(u"LibreCAD did not save the drawing"_s);
    if (saved[u"layers"_s].toObject()[u"ZENBRA"_s].toInt() != kTextLayerColour)
        fail(u"the saved drawing has no magenta layer ZENBRA: "_s +
             QString::fromUtf8(
                 QJsonDocument(saved[u"layers"_s].toObject()).toJson(QJsonDocument::Compact)));
    // LibreCAD lays each text out at width 1 and writes its own insertion
    // point; the base point is the alignment point.
    if (const QString wrong = e2e::textsMismatch(saved, rows, 1.0, true); !wrong.isEmpty())
        fail(u"the saved drawing is not the rows: "_s + wrong);
    return run;
}

int benchmark(int argc, char** argv) {
    const int rows = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1000;
    const int runs = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
    if (QStandardPaths::findExecutable(u"librecad"_s).isEmpty())
        fail(u"LibreCAD is not installed (Debian's librecad)"_s);
    if (!QFile::exists(e2e::libreCadBridgePlugin()))
        fail(u"the bridge "_s + e2e::libreCadBridgePlugin() +
             u" is missing: build it (it needs librecad and qtbase5-dev)"_s);
    XcbWindowSystem windows;
    e2e::X11Desk desk;
    if (!windows.isConnected() || !desk.isConnected())
        fail(u"no X server: run it under tests/e2e/run-e2e.sh --wm"_s);
    // As LETRAVO's main window does: "busy" is answered by calling again.
    TMessageFilter filter;
    filter.RegisterFilter();

    const ResultTable grid = bench::insertionGrid(rows);
    const QList<e2e::InsertedRow> expected = expectedRows(grid);
    std::vector<double> totals, calls, commits, after;
    for (int i = 0; i < runs; ++i) {
        QTemporaryDir folder;
        if (!folder.isValid())
            fail(u"no temporary folder"_s);
        const Run run = insertOnce(folder.path(), grid, expected, windows, desk);
        totals.push_back(run.answering);
        calls.push_back(run.queued);
        commits.push_back(run.inDrawing - run.queued);
        after.push_back(run.answering - run.inDrawing);
        std::printf("run %d: %.3f s (insertTexts %.3f s, into the drawing %.3f s, LibreCAD after "
                    "it %.3f s), %d texts saved and read back\n",
                    i + 1, run.answering, run.queued, run.inDrawing - run.queued,
                    run.answering - run.inDrawing, rows);
        std::fflush(stdout);
    }
    const bench::Figures total = bench::figuresOf(totals);
    const bench::Figures call = bench::figuresOf(calls);
    const bench::Figures commit = bench::figuresOf(commits);
    const bench::Figures rest = bench::figuresOf(after);
    // Eight calls a row; ensureLayer's few before them are not counted.
    const double perRow = 8.0 * rows;
    std::printf("LibreCAD, %d rows inserted: best %.3f s   median %.3f s   (target < 5 s for "
                "1,000)\n",
                rows, total.best, total.median);
    std::printf("  insertTexts, %d calls:      best %.3f s   median %.3f s   (%.3f ms a call)\n",
                int(perRow), call.best, call.median, call.median / perRow * 1e3);
    std::printf("  the texts into the drawing: best %.3f s   median %.3f s\n", commit.best,
                commit.median);
    std::printf("  LibreCAD busy after it:     best %.3f s   median %.3f s\n", rest.best,
                rest.median);
    filter.RevokeFilter();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    try {
        return benchmark(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "letravo-librecad-bench: %s\n", qPrintable(f.why));
        return 1;
    }
}

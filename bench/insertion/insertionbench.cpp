// Times the insert command against the real stand-in CAD: insertTexts puts
// the grid's rows into a fresh standin-cad over D-Bus (per row EntitySpace,
// AddText and the five setters: justification, alignment point, width
// factor, rotation, layer) and writes temp.dxf. The CAD shows the sample
// floor plan and the texts land on it, in its view, as the command's texts
// do. Each run starts its own CAD, so that every run begins with an empty
// drawing. Then 20,000 characters of command text in one call, as a
// stand-in that rebuilt its input line a character at a time took seconds
// for. Prints the best and the median of the runs; not a test.
//
// It needs an X server and a session bus of its own; from the top of the
// checkout:
//
//   tests/e2e/run-e2e.sh --wm -- build/bench/letravo-insertion-bench [ROWS] [RUNS]
//
// ROWS is 1000 and RUNS 5 unless given.

#include "benchtiming.h"
#include "e2esupport.h"
#include "insertiongrid.h"
#include "output/textinsertion.h"
#include "platform/dbus/dbuscad.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1000;
    const int runs = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;
    const QStringList underlay{
        QStringLiteral("--underlay"),
        QStringLiteral(LETRAVO_SOURCE_DIR "/tools/standin-cad/sample/floorplan.png"),
        QStringLiteral("--scale"), QStringLiteral("10")};
    const ResultTable grid = bench::insertionGrid(rows);
    QTemporaryDir dir;
    const QString dxf = dir.filePath(QStringLiteral("temp.dxf"));

    std::vector<double> seconds, roundTrips, commandTexts;
    for (int run = 0; run < runs; ++run) {
        e2e::StandinCad cad;
        if (!cad.start(underlay)) {
            std::fprintf(stderr, "standin-cad did not start: %s\n", qPrintable(cad.errorOutput()));
            return 1;
        }
        try {
            const auto application = createDbusCadApplication();
            QElapsedTimer timer;
            timer.start();
            insertTexts(*application, grid, true, dxf);
            seconds.push_back(double(timer.nsecsElapsed()) / 1e9);
            // The bus's own share: calls that change nothing and repaint
            // nothing, with the texts in the drawing.
            const auto layers = application->currentDocument()->layerTable();
            timer.restart();
            for (int i = 0; i < 1000; ++i)
                layers->layerCount();
            roundTrips.push_back(double(timer.nsecsElapsed()) / 1e6 / 1000);
            // A long command line in one call, then the escape that clears it.
            const auto doc = application->currentDocument();
            const QString typed(20000, QLatin1Char('A'));
            timer.restart();
            doc->sendCommandText(typed);
            doc->sendCommandText(QString(QChar(0x1b)));
            commandTexts.push_back(double(timer.nsecsElapsed()) / 1e6);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "insertTexts failed: %s\n", e.what());
            return 1;
        }
        std::printf("run %d: %.3f s\n", run + 1, seconds.back());
        std::fflush(stdout);
        if (cad.stop() != 0)
            std::fprintf(stderr, "standin-cad did not end normally: %s\n",
                         qPrintable(cad.errorOutput()));
    }
    const auto [best, median] = bench::figuresOf(seconds);
    const bench::Figures roundTrip = bench::figuresOf(roundTrips);
    // Seven calls a row: EntitySpace, AddText and the five setters.
    const double calls = 7.0 * rows;
    std::printf("insertTexts, %d rows: best %.3f s   median %.3f s   (target < 5 s for 1,000)\n",
                rows, best, median);
    std::printf("per call (%d calls a run): best %.3f ms   median %.3f ms\n", int(calls),
                best / calls * 1e3, median / calls * 1e3);
    std::printf("a call that changes nothing (LayerTable.Count): best %.3f ms   median %.3f ms\n",
                roundTrip.best, roundTrip.median);
    const bench::Figures command = bench::figuresOf(commandTexts);
    std::printf("20,000 characters of command text and an escape: best %.1f ms   median %.1f ms\n",
                command.best, command.median);
    return 0;
}

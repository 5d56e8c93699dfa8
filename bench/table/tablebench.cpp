// Times the big loops of the result table on data of the sizes users reach:
// filling the grid from 10,000 OCR result lines (with the result copy and
// real font metrics), sorting 2,000 rows by X, writing a DXF of 10,000 texts.
// Prints the best and the median of several runs; not a test.

#include "base/numbertext.h"
#include "benchtiming.h"
#include "editing/gridsort.h"
#include "ocr/resultreader.h"
#include "ocr/textwidth.h"
#include "output/dxfwriter.h"

#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

using bench::measure;
using bench::print;
using bench::wanted;

namespace {

constexpr int runs = 7;

// Builds lines of the form "number: text, four corners", the corners going round from the top
// left. The generator is seeded afresh in each call, so a shorter list equals the beginning of a
// longer one.
QStringList resultLines(int count) {
    static const QString texts[] = {
        QStringLiteral("平面図 S=1/100"),
        QStringLiteral("居間・食堂"),
        QStringLiteral("W1800"),
        QStringLiteral("(A) 通り芯"),
        QStringLiteral("寝室"),
        QStringLiteral("GL+450"),
        QStringLiteral("鉄筋コンクリート造 地上3階"),
        QStringLiteral("X1"),
    };
    QRandomGenerator rng(42);
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        const QString& text = texts[i % 8];
        const int x = int(rng.bounded(3000)), y = int(rng.bounded(2000));
        // Every fifth line is a vertical text. With eight texts in turn, the pairing of text and
        // direction repeats after 40 lines.
        const bool vertical = i % 5 == 0;
        // A rough box from the character count: "W1800" is 70 by 18 lying and 18 by 80 standing.
        const int w = vertical ? 18 : 14 * int(text.size()),
                  h = vertical ? 16 * int(text.size()) : 18;
        // Each arg() fills the lowest marker left, at every place it stands, so %3 to %6 serve two
        // corners each. For i = 2 at (100, 200) this gives "3: W1800, (100, 200), (170, 200),
        // (170, 218), (100, 218)". A text must hold no marker such as %3 itself, or a later arg()
        // would fill it.
        lines << QStringLiteral("%1: %2, (%3, %4), (%5, %4), (%5, %6), (%3, %6)")
                     .arg(i + 1)
                     .arg(text)
                     .arg(x)
                     .arg(y)
                     .arg(x + w)
                     .arg(y + h);
    }
    return lines;
}

} // namespace

int main(int argc, char** argv) {
    bench::preferOffscreen();
    QGuiApplication app(argc, argv);

    // The grid's font as the window uses it: a monospaced Japanese face at 13 px.
    QFont font(QStringLiteral("IPAGothic"));
    font.setPixelSize(13);
    font.setStyleHint(QFont::Monospace);
    CharacterWidths textWidth(font);
    // Stands in for the window's column widths. The lambdas below hold it and textWidth by
    // reference, so both must outlive `columns`, and a column index must stay below 8.
    int widths[8] = {64, 64, 64, 64, 64, 64, 0, 0};
    const GridColumnWidths columns{[&textWidth](const QString& s) { return textWidth(s); },
                                   [&widths](int c) { return widths[c]; },
                                   [&widths](int c, int w) { widths[c] = w; }};

    const QStringList lines = resultLines(10000);
    const CaptureTransform transform{0.05, 1000, 800, 3000, 2000};
    // Deletes itself with its files at the end of main, so the result copy and the DXF leave
    // nothing behind.
    QTemporaryDir dir;
    const QString copyPath = dir.filePath("letravo.tsv");
    ResultTable grid;
    if (wanted("reader"))
        print("reader: 10,000 lines (grid, widths, copy)",
              measure(
                  runs,
                  [&] {
                      grid = ResultTable();
                      // Goes back to the starting width with the fresh grid, so that no run begins
                      // with a width an earlier one has set.
                      widths[1] = 64;
                  },
                  [&] { readResultSL(lines, transform, grid, copyPath, columns); }),
              100);

    // Read once, outside the timing, and copied into `sorted` before each run; otherwise every run
    // after the first would sort rows already in order.
    ResultTable filled;
    readResultSL(resultLines(2000), transform, filled, copyPath, columns);
    ResultTable sorted;
    if (wanted("sort"))
        print("sort: 2,000 rows by X then Y",
              measure(
                  runs, [&] { sorted = filled; }, [&] { sortGridRows(sorted, 4, 5, true); }),
              300);
    if (wanted("sort"))
        print("sort: 2,000 rows by text",
              measure(
                  runs, [&] { sorted = filled; }, [&] { sortGridRows(sorted, 1, -1, false); }),
              300);

    const QString dxfPath = dir.filePath("temp.dxf");
    const ResultTable& rows = grid;
    // Shared by the runs and cleared in the setup, so that a run saves its own lines and not those
    // of the runs before.
    QStringList dxfLines;
    if (wanted("dxf"))
        print("DXF: 10,000 texts (writers and save)",
              measure(
                  runs, [&] { dxfLines.clear(); },
                  [&] {
                      writeDxfHeader(dxfLines);
                      writeDxfStyleTable(dxfLines, "Standard", "Txt.shx", "BigFont.shx");
                      writeDxfEntitiesStart(dxfLines);
                      CadPoint point;
                      // Rows count from 1 here, up to and including rowCount().
                      for (int r = 1; r <= rows.rowCount(); ++r) {
                          const QString& text = rows.cell(r, ResultTable::Text);
                          if (text.isEmpty())
                              continue;
                          // The cells hold numbers as text, so parsing them is part of the time
                          // measured.
                          point.x = numbertext::decimalOrZero(rows.cell(r, ResultTable::X));
                          point.y = numbertext::decimalOrZero(rows.cell(r, ResultTable::Y));
                          // A height that does not parse becomes 2.5. The same point is passed
                          // twice.
                          writeDxfText(dxfLines, text, point, point,
                                       numbertext::parseDecimal(rows.cell(r, ResultTable::Height))
                                           .value_or(2.5),
                                       0.8,
                                       numbertext::decimalOrZero(rows.cell(r, ResultTable::Angle)),
                                       0, 0, "ML", "ZENBRA", "Standard", 6);
                      }
                      writeDxfEnd(dxfLines);
                      // Inside the timed work: the figure includes writing the file.
                      saveDxfLines(dxfLines, dxfPath);
                  }),
              50);
    return 0;
}

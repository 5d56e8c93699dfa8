/*
 * Fills the benchmark table in one pass from a single seeded generator, so a shorter grid equals
 * the start of a longer one.
 */
#include "insertiongrid.h"

#include "cadcapture.h"

#include <QRandomGenerator>

namespace bench {

ResultTable insertionGrid(int rows) {
    const auto& texts = cadLabelTexts();
    QRandomGenerator rng(5);
    ResultTable grid;
    grid.setRowCount(rows);
    for (int r = 1; r <= rows; ++r) {
        ResultTable::Row& row = grid.row(r);
        row[ResultTable::Number] = QStringLiteral("%1").arg(r, 5);
        // Rows count from 1: row 1 takes texts[1], row 10 wraps to texts[0].
        row[ResultTable::Text] = texts[r % 10];
        // Height, X and Y draw in this order; adding or moving a draw changes the grid.
        row[ResultTable::Height] = QString::number(100 + int(rng.bounded(300)));
        row[ResultTable::Angle] = r % 7 == 0 ? QStringLiteral("90") : QStringLiteral("0");
        row[ResultTable::X] = QString::number(rng.bounded(planWidth), 'f', 1);
        row[ResultTable::Y] = QString::number(rng.bounded(planHeight), 'f', 1);
    }
    return grid;
}

} // namespace bench

/*
 * Reorders the data rows of a result grid in place and decides which columns a header click sorts
 * by. sortKeysForFixedCellClick gives the three values that sortGridRows takes, and the numeric
 * flag among them picks one of two exchange sorts. Both compare strictly, so a later row moves up
 * only when it truly comes first.
 */
#include "editing/gridsort.h"

#include "editing/rowvalues.h"

#include <vector>

namespace {

// The keys are read once and travel with their rows: every cell is read as
// it would be at the comparison, without parsing it again each time.
void sortNumeric(ResultTable& grid, int keyCol, int secondKeyCol) {
    const int n = grid.rowCount();
    // Data rows count from 1, so slot 0 stays unused and key[r] belongs to row r.
    std::vector<double> key(size_t(n) + 1), second(size_t(n) + 1);
    for (int r = 1; r <= n; ++r) {
        // A key that is not a number, a blank one too, sorts as 0.
        key[size_t(r)] = CellNumber(grid.cell(r, keyCol)).valueOr(0.0);
        if (secondKeyCol >= 0)
            second[size_t(r)] = CellNumber(grid.cell(r, secondKeyCol)).valueOr(0.0);
    }
    const bool hasSecond = secondKeyCol >= 0;
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            const double kj = key[size_t(j)];
            const double ki = key[size_t(i)];
            if (kj < ki || (hasSecond && kj == ki && second[size_t(j)] < second[size_t(i)])) {
                // Keys must move with their rows, or key[i] would describe a row that has left.
                // Keys 3, 1, 2 become 1, 3, 2 after i = 1 and 1, 2, 3 after i = 2.
                grid.swapRows(i, j);
                std::swap(key[size_t(i)], key[size_t(j)]);
                std::swap(second[size_t(i)], second[size_t(j)]);
            }
        }
    }
}

// The first differing unit decides, so "10" comes before "9".
bool ordinalLess(QStringView a, QStringView b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype k = 0; k < n; ++k) {
        if (a[k] != b[k])
            return a[k].unicode() < b[k].unicode();
    }
    return a.size() < b.size();
}

void sortText(ResultTable& grid, int keyCol) {
    const int n = grid.rowCount();
    for (int i = 1; i < n; ++i) {
        for (int j = i + 1; j <= n; ++j) {
            if (ordinalLess(grid.cell(j, keyCol), grid.cell(i, keyCol)))
                grid.swapRows(i, j);
        }
    }
}

} // namespace

void sortGridRows(ResultTable& grid, int keyCol, int secondKeyCol, bool numeric) {
    if (numeric)
        sortNumeric(grid, keyCol, secondKeyCol);
    else
        sortText(grid, keyCol);
}

std::optional<SortKeys> sortKeysForFixedCellClick(int aCol, int aRow) {
    if (aRow != 0)
        return std::nullopt;
    switch (aCol) {
    case ResultTable::Text:
        return SortKeys{ResultTable::Text, -1, false};
    case ResultTable::X:
        return SortKeys{ResultTable::X, ResultTable::Y, true};
    case ResultTable::Y:
        return SortKeys{ResultTable::Y, ResultTable::X, true};
    default:
        // aCol goes on unchecked, so it must be a column of the grid.
        return SortKeys{aCol, -1, true};
    }
}

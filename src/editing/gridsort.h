#pragma once

#include "editing/resulttable.h"

#include <optional>

// Sorts the data rows ascending by column `keyCol`, then by `secondKeyCol`
// (-1 for none; numeric only). Numeric keys are the cells read as decimal
// numbers, a text that is not one reading as 0; text keys compare by UTF-16
// code unit, a prefix first. Rows move whole, row number, hidden columns and
// the OCR tool's confidence included. The order of equal rows is that of a
// plain exchange sort (row i against every later row j, swapping when j comes
// first); users see it, so it must not change.
void sortGridRows(ResultTable& grid, int keyCol, int secondKeyCol, bool numeric);

struct SortKeys {
    int keyCol;
    int secondKeyCol; // -1 for none
    bool numeric;
    friend bool operator==(const SortKeys&, const SortKeys&) = default;
};

// What a click on a fixed cell sorts by: only header cells (aRow == 0) sort.
// The text column sorts as text; X sorts by X then Y, Y by Y then X; every
// other column by its numbers.
std::optional<SortKeys> sortKeysForFixedCellClick(int aCol, int aRow);

/*
 * Reads one grid row into typed values for the commands. rowValues copies the text, wraps four
 * number cells in CellNumber and passes the corner cell to readPixelCorners.
 */
#include "editing/rowvalues.h"

#include "base/numbertext.h"

#include <QStringList>

CellNumber::CellNumber(QStringView cell)
    : m_blank(numbertext::isBlank(cell)), m_value(numbertext::parseDecimal(cell)) {}

RowValues rowValues(const ResultTable& grid, int row) {
    return RowValues{
        grid.cell(row, ResultTable::Text),
        CellNumber(grid.cell(row, ResultTable::Height)),
        CellNumber(grid.cell(row, ResultTable::Angle)),
        CellNumber(grid.cell(row, ResultTable::X)),
        CellNumber(grid.cell(row, ResultTable::Y)),
        readPixelCorners(grid.cell(row, ResultTable::PixelCorners)),
    };
}

std::optional<PixelCorners> readPixelCorners(const QString& cell) {
    const QStringList fields = cell.split(u',');
    // Empty fields count, so a trailing comma after eight numbers makes nine and rejects the cell.
    if (fields.size() != 8)
        return std::nullopt;
    PixelCorners corners{};
    for (size_t i = 0; i < 8; ++i)
        corners[i] = numbertext::parseInteger(fields[qsizetype(i)]).value_or(-1);
    return corners;
}

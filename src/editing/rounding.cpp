#include "editing/rounding.h"

#include "editing/rowvalues.h"
#include "base/numbertext.h"

#include <cmath>

using numbertext::decimalOrZero;
using numbertext::formatFixed;
using numbertext::isBlank;
using numbertext::padLeft;

double roundToStep(double a, double step) {
    double q = std::trunc(a / step);
    const double r = a - q * step;
    if (r >= step / 2)
        q += 1;
    return q * step;
}

bool roundAngles(ResultTable& grid, const QString& stepText) {
    const double step = decimalOrZero(stepText);
    if (!(step > 0))
        return false;
    for (int r = 1; r < grid.rowCount(); ++r) {
        QString& cell = grid.cell(r, ResultTable::Angle);
        // A blank cell stays blank; one that is not a number rounds as 0.
        const CellNumber read(cell);
        if (read.isBlank())
            continue;
        double angle = roundToStep(read.valueOr(0.0), step);
        // A step so small that the count of steps overflows has no multiple
        // to give: the cell stays as it was rather than read "INF".
        if (!std::isfinite(angle))
            continue;
        if (angle >= 360)
            angle -= 360;
        if (angle < 0)
            angle += 360;
        cell = padLeft(formatFixed(angle, 1), 8);
    }
    return true;
}

bool roundCoordinates(ResultTable& grid, const QString& stepText) {
    const double step = decimalOrZero(stepText);
    if (!(step > 0))
        return false;
    qsizetype width = 8;
    for (int r = 1; r < grid.rowCount(); ++r) {
        for (int column : {int(ResultTable::X), int(ResultTable::Y)}) {
            QString& cell = grid.cell(r, column);
            const CellNumber read(cell);
            if (read.isBlank())
                continue;
            const double v = read.valueOr(0.0);
            const double rounded = roundToStep(std::fabs(v), step);
            if (std::isfinite(rounded))
                cell = formatFixed(std::copysign(rounded, v), 1);
            width = std::max(width, cell.size());
        }
    }
    // X and Y share one width so that the two columns line up as a pair.
    for (int r = 1; r < grid.rowCount(); ++r) {
        for (int column : {int(ResultTable::X), int(ResultTable::Y)}) {
            QString& cell = grid.cell(r, column);
            if (!isBlank(cell))
                cell = padLeft(cell, int(width));
        }
    }
    return true;
}

#include "editing/rounding.h"

#include "base/numbertext.h"
#include "editing/rowvalues.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

using numbertext::decimalOrZero;
using numbertext::formatFixed;
using numbertext::isBlank;
using numbertext::padLeft;
using numbertext::parseDecimal;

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
    for (int r = 1; r <= grid.rowCount(); ++r) {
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
    for (int r = 1; r <= grid.rowCount(); ++r) {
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
    for (int r = 1; r <= grid.rowCount(); ++r) {
        for (int column : {int(ResultTable::X), int(ResultTable::Y)}) {
            QString& cell = grid.cell(r, column);
            if (!isBlank(cell))
                cell = padLeft(cell, int(width));
        }
    }
    return true;
}

std::vector<double> parseHeightSteps(const QString& text) {
    std::vector<double> steps;
    for (const QString& field : text.split(u',')) {
        // The comma separates the heights, so the decimal point is always ".".
        const std::optional<double> value = parseDecimal(field, u'.');
        if (value && *value > 0 && std::isfinite(*value))
            steps.push_back(*value);
    }
    std::sort(steps.begin(), steps.end());
    steps.erase(std::unique(steps.begin(), steps.end()), steps.end());
    return steps;
}

namespace {

// A standard height as the grid shows it: 2.5 as "2.5", 5 as "5.0", 1.75
// as "1.75"; the grid's own "%.1f" would turn 1.75 into 1.8.
QString heightText(double height) {
    for (int decimals = 1; decimals < 3; ++decimals)
        if (std::fabs(std::round(height * std::pow(10, decimals)) -
                      height * std::pow(10, decimals)) < 1e-6)
            return formatFixed(height, decimals);
    return formatFixed(height, 3);
}

} // namespace

bool snapHeights(ResultTable& grid, const std::vector<double>& steps) {
    if (steps.empty())
        return false;
    for (int r = 1; r <= grid.rowCount(); ++r) {
        QString& cell = grid.cell(r, ResultTable::Height);
        // A cell that is no number stays: the insertion gives it its own
        // default height, which no table entry should replace unseen.
        const CellNumber read(cell);
        if (!read.value())
            continue;
        const double height = *read.value();
        // The first height not below this one, and the one before it.
        const auto above = std::lower_bound(steps.begin(), steps.end(), height);
        double nearest;
        if (above == steps.end())
            nearest = steps.back();
        else if (above == steps.begin())
            nearest = *above;
        else
            nearest = *above - height <= height - *(above - 1) ? *above : *(above - 1);
        cell = padLeft(heightText(nearest), int(cell.size()));
    }
    return true;
}

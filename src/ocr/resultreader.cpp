#include "ocr/resultreader.h"

#include "base/codepage.h"
#include "base/numbertext.h"
#include "base/onelinetext.h"
#include "base/wholefile.h"
#include "ocrformat/resultline.h"

#include <array>
#include <cmath>
#include <numbers>
#include <stdexcept>

using numbertext::formatFixed;
using numbertext::padLeft;

double pointDistance(const CadPoint& a, const CadPoint& b) {
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

double pointAngle(const CadPoint& a, const CadPoint& b) {
    constexpr double pi = std::numbers::pi;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    if (std::fabs(dx) < 0.00001)
        return a.y < b.y ? pi / 2 : 3 * pi / 2;
    if (std::fabs(dy) < 0.00001)
        return a.x < b.x ? 0.0 : pi;
    const double t = std::fabs(std::atan(dy / dx));
    if (dx >= 0 && dy >= 0)
        return t;
    if (dx < 0 && dy >= 0)
        return pi - t;
    if (dx < 0)
        return pi + t;
    return 2 * pi - t;
}

namespace {

constexpr double degreesPerRadian = 57.29577951308232;

// Characters, not UTF-16 units: a pair beyond the Basic Multilingual Plane
// (𠮟, common in Japanese) is one character.
bool twoOrMoreCharacters(const QString& text) {
    return text.size() > 2 ||
           (text.size() == 2 && !(text[0].isHighSurrogate() && text[1].isLowSurrogate()));
}

CadPoint midpoint(const CadPoint& a, const CadPoint& b) {
    return {(a.x + b.x) / 2, (a.y + b.y) / 2, 0.0};
}

// Columns 2 to 7 of a line whose corners could be read.
// P1 to P4 are clockwise on the screen from the top left.
void writeGeometry(ResultTable::Row& row, const LineCorners& c, const CaptureTransform& t) {
    std::array<CadPoint, 4> p;
    for (size_t k = 0; k < 4; ++k)
        p[k] = {t.leftX + c.value[2 * k] * t.scale, t.topY - c.value[2 * k + 1] * t.scale, 0.0};

    const double w = pointDistance(p[0], p[1]);
    const double h = pointDistance(p[0], p[3]);
    // A single character is as tall as it is wide whichever way it is read,
    // so only a run of two or more can tell a vertical line.
    const bool vertical = twoOrMoreCharacters(row[ResultTable::Text]) && h >= 1.4 * w;

    CadPoint base, end;
    double height;
    std::array<size_t, 4> order; // the corner that each listed corner is
    if (vertical) {
        base = midpoint(p[0], p[1]);
        end = midpoint(p[3], p[2]);
        height = 0.8 * w;
        order = {1, 2, 3, 0};
    } else {
        base = midpoint(p[0], p[3]);
        end = midpoint(p[1], p[2]);
        height = 0.8 * h;
        order = {0, 1, 2, 3};
    }

    QString angle = formatFixed(pointAngle(base, end) * degreesPerRadian, 1);
    static const QString fullTurn = formatFixed(360.0, 1);
    if (angle == fullTurn)
        angle = formatFixed(0.0, 1);

    QString drawing, pixels;
    drawing.reserve(80);
    pixels.reserve(48);
    for (size_t k : order) {
        if (!drawing.isEmpty()) {
            drawing += u',';
            pixels += u',';
        }
        drawing += formatFixed(p[k].x, 3);
        drawing += u',';
        drawing += formatFixed(p[k].y, 3);
        pixels += QString::number(c.whole[2 * k]);
        pixels += u',';
        pixels += QString::number(c.whole[2 * k + 1]);
    }

    row[ResultTable::Height] = formatFixed(height, 1);
    row[ResultTable::Angle] = angle;
    row[ResultTable::X] = formatFixed(base.x, 3);
    row[ResultTable::Y] = formatFixed(base.y, 3);
    row[ResultTable::DrawingCorners] = drawing;
    row[ResultTable::PixelCorners] = pixels;
}

void writeResultCopy(const ResultTable& grid, const CaptureTransform& t, const QString& path) {
    QString text;
    text.reserve(grid.rowCount() * 120);
    text += formatFixed(t.scale, 8);
    text += u'\t';
    text += QString::number(t.imageWidth);
    text += u',';
    text += QString::number(t.imageHeight);
    text += u'\t';
    text += formatFixed(t.leftX, 8);
    text += u',';
    text += formatFixed(t.topY, 8);
    text += QLatin1StringView("\r\n");
    for (int r = 1; r <= grid.rowCount(); ++r) {
        // A tab or a break inside a cell would shift or split the line's fields.
        const ResultTable::Row& row = grid.row(r);
        text += tsvField(row[ResultTable::Text]);
        text += u'\t';
        text += tsvField(row[ResultTable::PixelCorners]);
        text += u'\t';
        text += tsvField(row[ResultTable::DrawingCorners]);
        text += QLatin1StringView("\r\n");
    }
    const QByteArray bytes = cp932::encode(text, '?');

    QString error;
    if (!writeWholeFile(path, bytes, &error))
        throw std::runtime_error(
            QStringLiteral("%1 に書き込めません (%2)").arg(path, error).toStdString());
}

// Blanks in front right-align the numbers in the grid's monospaced font.
void alignNumericColumns(ResultTable& grid) {
    for (int column = ResultTable::Height; column <= ResultTable::Y; ++column) {
        qsizetype width = 8;
        for (int r = 1; r <= grid.rowCount(); ++r) {
            const QString& cell = grid.cell(r, column);
            if (!numbertext::isBlank(cell))
                width = std::max(width, cell.size());
        }
        for (int r = 1; r <= grid.rowCount(); ++r) {
            QString& cell = grid.cell(r, column);
            if (!numbertext::isBlank(cell) && cell.size() < width)
                cell = padLeft(cell, int(width));
        }
    }
}

} // namespace

int readResultSL(const QStringList& resultLines, const CaptureTransform& transform,
                 ResultTable& grid, const QString& resultCopyPath,
                 const GridColumnWidths& columns) {
    if (!resultLines.isEmpty()) {
        grid.setRowCount(int(resultLines.size()));
        const int numberWidth = columns.textWidth(QStringLiteral("0000000"));
        const int startTextWidth = columns.columnWidth(ResultTable::Text);
        int textWidth = startTextWidth;

        for (int i = 0; i < resultLines.size(); ++i) {
            const QString& line = resultLines[i];
            ResultTable::Row& row = grid.row(i + 1);
            row[ResultTable::Number] = padLeft(QString::number(i + 1), 5);

            const qsizetype p = coordinatePartStart(line);
            if (p == 0) {
                for (int column = ResultTable::Text; column < ResultTable::ColumnCount; ++column)
                    row[size_t(column)].clear();
                continue;
            }

            // The text runs from two characters after the first ":" to two
            // characters before the coordinate part.
            QStringView head = QStringView(line).first(std::max<qsizetype>(p - 3, 0));
            // A character cut in two there is left out whole, as the one
            // after the ":" is skipped whole.
            if (head.size() > 0 && head.back().isHighSurrogate() &&
                line[head.size()].isLowSurrogate())
                head.chop(1);
            // The character after the ":" (the line's first without one) is
            // skipped whole, both units of a pair beyond the Basic
            // Multilingual Plane.
            qsizetype skip = line.indexOf(u':') + 1;
            if (skip < line.size())
                skip += line[skip].isHighSurrogate() && skip + 1 < line.size() &&
                                line[skip + 1].isLowSurrogate()
                            ? 2
                            : 1;
            // The string goes on into files and the CAD as one value.
            row[ResultTable::Text] =
                oneLineText(head.sliced(std::min(skip, head.size())).toString());
            textWidth = std::max(
                textWidth, columns.textWidth(row[ResultTable::Text] + QStringLiteral("0000")));

            const std::optional<LineCorners> corners =
                readLineCorners(QStringView(line).sliced(p - 1));
            if (!corners) {
                for (int column = ResultTable::Height; column < ResultTable::ColumnCount; ++column)
                    row[size_t(column)].clear();
                continue;
            }
            writeGeometry(row, *corners, transform);
        }

        columns.setColumnWidth(ResultTable::Number, numberWidth);
        if (textWidth > startTextWidth)
            columns.setColumnWidth(ResultTable::Text, textWidth);
        writeResultCopy(grid, transform, resultCopyPath);
    }
    alignNumericColumns(grid);
    return int(resultLines.size());
}

#pragma once

#include <QString>
#include <array>
#include <vector>

// The rows of the result grid: one row of eight text cells per line of the
// OCR result. Rows are numbered as the grid numbers them: row 0 is the header
// row (not held here), data rows are 1 to rowCount() - 1. The cells hold text
// exactly as the user sees and edits it; every command reads its numbers back
// from that text.
class ResultTable {
public:
    static constexpr int ColumnCount = 8;
    enum Column {
        Number = 0,         // row number, padded to 5 characters
        Text = 1,           // the recognised string
        Height = 2,         // character height, drawing units
        Angle = 3,          // rotation, degrees
        X = 4,              // base point X, drawing units
        Y = 5,              // base point Y, drawing units
        DrawingCorners = 6, // hidden: 8 numbers, the corners in drawing units
        PixelCorners = 7,   // hidden: 8 whole numbers, the corners in pixels of source.png
    };
    using Row = std::array<QString, ColumnCount>;

    // A new grid shows four empty data rows under its header.
    ResultTable() : m_rows(4) {}

    // The grid's row count: the header row plus the data rows.
    int rowCount() const { return int(m_rows.size()) + 1; }
    // Grows with empty rows or drops rows from the end; at least the header stays.
    void setRowCount(int count) { m_rows.resize(size_t(count > 1 ? count - 1 : 0)); }

    const QString& cell(int row, int column) const {
        return m_rows[size_t(row - 1)][size_t(column)];
    }
    QString& cell(int row, int column) { return m_rows[size_t(row - 1)][size_t(column)]; }
    const Row& row(int row) const { return m_rows[size_t(row - 1)]; }
    Row& row(int row) { return m_rows[size_t(row - 1)]; }

    // Swaps two data rows whole, the row number and the hidden columns included.
    void swapRows(int a, int b) { std::swap(m_rows[size_t(a - 1)], m_rows[size_t(b - 1)]); }

private:
    std::vector<Row> m_rows;
};

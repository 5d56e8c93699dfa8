#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <array>
#include <optional>
#include <vector>

// The rows of the result grid: one row of eight text cells per line of the
// OCR result. Rows are numbered as the grid numbers them: row 0 is the header
// row (not held here), data rows are 1 to rowCount(). rowCount() counts the
// data rows only, as the table model's does (model row i is data row i + 1).
// The cells hold text
// exactly as the user sees and edits it; every command reads its numbers back
// from that text.
//
// Beside its cells a row may hold the OCR tool's confidence in its line. It is
// no cell: no file and no command reads it, and editing the cells leaves it.
// It lives in the row itself so that whatever moves rows moves it along.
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

    // Below this confidence the user should check a row before any other.
    static constexpr double UncertainBelow = 0.70;

    // A new grid shows four empty data rows under its header.
    ResultTable() { setRowCount(4); }

    // The data rows, the header row not counted.
    int rowCount() const { return int(m_rows.size()); }
    // Grows with empty rows or drops rows from the end.
    void setRowCount(int count) {
        const size_t kept = m_rows.size();
        m_rows.resize(size_t(count > 0 ? count : 0));
        for (size_t i = kept; i < m_rows.size(); ++i)
            m_rows[i].id = m_nextId++;
    }

    // A name for a data row that stays with it while rows move (a sort), so
    // that what shows one row, as the edit box does, finds it again. No two
    // rows of a table share one, and a row that is gone leaves its name unused.
    quint64 rowId(int row) const { return m_rows[size_t(row - 1)].id; }
    // The data row named `id` now, or 0 when no row has that name.
    int rowOfId(quint64 id) const {
        for (size_t i = 0; i < m_rows.size(); ++i)
            if (m_rows[i].id == id)
                return int(i) + 1;
        return 0;
    }
    // New names for every row: a fill makes new rows of them all, whatever
    // stood there before.
    void renewRowIds() {
        for (Entry& entry : m_rows)
            entry.id = m_nextId++;
    }

    const QString& cell(int row, int column) const {
        return m_rows[size_t(row - 1)].cells[size_t(column)];
    }
    QString& cell(int row, int column) { return m_rows[size_t(row - 1)].cells[size_t(column)]; }
    const Row& row(int row) const { return m_rows[size_t(row - 1)].cells; }
    Row& row(int row) { return m_rows[size_t(row - 1)].cells; }

    // The tool's estimate, 0 to 1, that the row's line was read exactly;
    // nothing when it gave none.
    std::optional<double> confidence(int row) const { return m_rows[size_t(row - 1)].confidence; }
    bool isUncertain(int row) const {
        const std::optional<double> c = confidence(row);
        return c && *c < UncertainBelow;
    }
    int uncertainRowCount() const {
        int count = 0;
        for (int r = 1; r <= rowCount(); ++r)
            count += isUncertain(r) ? 1 : 0;
        return count;
    }
    // The first uncertain data row after `from` (before it when `back`),
    // going round past either end, so that `from` itself comes last; 0 when
    // no row is uncertain. `from` may be 0: no row yet.
    int nextUncertainRow(int from, bool back) const {
        const int n = rowCount();
        if (n < 1)
            return 0;
        // Before any row, going back starts past the last one.
        const int start = from >= 1 && from <= n ? from : (back ? n + 1 : 0);
        for (int step = 1; step <= n; ++step) {
            const int r = back ? ((start - step - 1) % n + n) % n + 1 : (start + step - 1) % n + 1;
            if (isUncertain(r))
                return r;
        }
        return 0;
    }
    // Data row r takes values[r - 1]; rows beyond the values take none, so
    // that no row keeps the estimate of an earlier result.
    void setConfidences(const std::vector<double>& values) {
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_rows[i].confidence =
                i < values.size() ? std::optional<double>(values[i]) : std::nullopt;
    }

    // The other readings the tool weighed for the row's line, best first;
    // like the confidence, no cell, and it moves with its row.
    const QStringList& alternatives(int row) const { return m_rows[size_t(row - 1)].alternatives; }
    // Data row r takes values[r - 1]; rows beyond the values take none.
    void setAlternatives(const std::vector<QStringList>& values) {
        for (size_t i = 0; i < m_rows.size(); ++i)
            m_rows[i].alternatives = i < values.size() ? values[i] : QStringList{};
    }

    // The row's string as the fill read it from the OCR result, before any
    // correction; no cell either, and it moves with its row.
    const QString& readText(int row) const { return m_rows[size_t(row - 1)].readText; }
    // Every row's string as it now stands becomes its reading.
    void keepReadTexts() {
        for (Entry& entry : m_rows)
            entry.readText = entry.cells[Text];
    }

    // Swaps two data rows whole, the row number, the hidden columns and the
    // confidence included.
    void swapRows(int a, int b) { std::swap(m_rows[size_t(a - 1)], m_rows[size_t(b - 1)]); }

private:
    struct Entry {
        Row cells;
        std::optional<double> confidence;
        QStringList alternatives;
        QString readText;
        quint64 id = 0;
    };
    std::vector<Entry> m_rows;
    quint64 m_nextId = 1;
};

/*
 * Puts a ResultTable behind Qt's model interface, so that views read its cells, colours and
 * tooltips through data(). An edit made in a view passes through setData() to setCell(), which
 * announces a single cell, while bulk work goes through change(), which resets the whole model.
 * Rows shift by one on the way: model row 0 is data row 1.
 */
#include "editing/resulttablemodel.h"

#include "base/onelinetext.h"

#include <QLocale>
#include <QPalette>

using namespace Qt::StringLiterals;

ResultTableModel::ResultTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ResultTableModel::change(const std::function<void(ResultTable&)>& edit) {
    beginResetModel();
    try {
        edit(m_table);
    } catch (...) {
        // The reset must be closed on this path too, or the views would be left in the middle of
        // it. Nothing is rolled back: what edit changed before throwing stays in the table.
        endResetModel();
        throw;
    }
    endResetModel();
}

void ResultTableModel::setCell(int row, int column, const QString& text) {
    // A correction pasted from a spreadsheet cell ends in CR LF; every cell
    // goes on into a file or the CAD as one value, so it holds one line.
    QString line = oneLineText(text);
    QString& cell = m_table.cell(row, column);
    // The cleaned text is what counts here; when it equals the cell, no signal goes out.
    if (cell == line)
        return;
    cell = std::move(line);
    const QModelIndex i = index(row - 1, column);
    // Only the text roles are named, because an edit leaves the row's confidence, and with it the
    // tint and tooltip, as it was.
    emit dataChanged(i, i, {Qt::DisplayRole, Qt::EditRole});
}

void ResultTableModel::setHeaderText(int column, const QString& text) {
    m_headers[size_t(column)] = text;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int ResultTableModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : m_table.rowCount();
}

int ResultTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ResultTable::ColumnCount;
}

QVariant ResultTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return m_table.cell(index.row() + 1, index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    const int row = index.row() + 1;
    // Tested before the fixed column's brush below, so an uncertain row is tinted in its number
    // cell too.
    if (m_table.isUncertain(row)) {
        if (role == Qt::BackgroundRole)
            return QBrush(uncertainRowColour());
        // Shortest form: a rounded 0.70 beside a mark for "below 0.70" would puzzle.
        if (role == Qt::ToolTipRole)
            return u"読み取りが不確かです (信頼度 %1)"_s.arg(
                QString::number(*m_table.confidence(row), 'g', QLocale::FloatingPointShortest));
    }
    if (role == Qt::BackgroundRole && index.column() == ResultTable::Number)
        return QPalette().brush(QPalette::Button); // the fixed column looks like the header
    return {};
}

bool ResultTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole)
        return false;
    setCell(index.row() + 1, index.column(), value.toString());
    // True also when the text was already there and setCell changed nothing.
    return true;
}

QVariant ResultTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < ResultTable::ColumnCount)
        return m_headers[size_t(section)];
    if (orientation == Qt::Horizontal && role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags ResultTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Without the editable flag views open no editor here, though setCell() and change() can still
    // write the column.
    if (index.column() == ResultTable::Number)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable; // the fixed column
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

#pragma once

#include "editing/resulttable.h"

#include <QAbstractTableModel>
#include <QColor>
#include <array>
#include <functional>

// The result grid's data as the view shows it. Model row i is the grid's data
// row i + 1; the grid's header row is the model's horizontal header. The
// routines that fill, round and sort the rows work on the ResultTable through
// change(), which tells the view once when they are done, so that the view
// repaints once however many cells changed.
//
// Uncertain rows (ResultTable::isUncertain) show on a tint of their own, with
// a tooltip giving the tool's confidence, so that the user reviews them first.
class ResultTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultTableModel(QObject* parent = nullptr);

    // The uncertain rows' background: an amber dark enough for the light
    // text of the dark palette, and far from the blue of the selection,
    // which the view paints over it.
    static QColor uncertainRowColour() { return QColor(112, 78, 16); }

    const ResultTable& table() const { return m_table; }
    void change(const std::function<void(ResultTable&)>& edit);
    // Stores the text with its line breaks and NULs as blanks (oneLineText),
    // as the grid's own cell editor does through setData.
    void setCell(int row, int column, const QString& text);

    void setHeaderText(int column, const QString& text);
    const QString& headerText(int column) const { return m_headers[size_t(column)]; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    ResultTable m_table;
    std::array<QString, ResultTable::ColumnCount> m_headers;
};

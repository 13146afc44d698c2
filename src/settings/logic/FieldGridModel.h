#pragma once

#include <QAbstractTableModel>
#include <QHash>
#include <QString>

// The field settings grid: row 0 holds the header words, row r (from 1) the settings of display
// field r in columns 1 to 4 (show, width, alignment, wrap) and its number in column 0. Cells are
// kept for every row ever written, also beyond the row count, and only written cells cost
// memory, so a preset for row 2 000 000 000 is as cheap as one for row 2.
//
// As a Qt table model it shows the data rows 1 .. gridRowCount() - 1 (model row i is grid row
// i + 1) and serves row 0 as the horizontal header.
class FieldGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 5;

    explicit FieldGridModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // The number of grid rows, the header row included (at least 1).
    int gridRowCount() const { return m_rowCount; }
    void setGridRowCount(int rows);

    // The text of a cell; the empty text for a cell never written or out of range.
    QString cell(int column, int row) const;
    // False (and nothing written) for a column outside 0..4 or a negative row.
    bool setCell(int column, int row, const QString& text);

    // Numbers rows 1 .. rowCount - 1 in column 0, as every load does.
    void numberRows();

private:
    static quint64 key(int column, int row) {
        return (static_cast<quint64>(static_cast<quint32>(row)) << 3) |
               static_cast<quint32>(column);
    }
    QHash<quint64, QString> m_cells;
    int m_rowCount = 2;
    // Column 0 of rows 1 .. m_numberedRows holds the row's own number (nothing else ever writes
    // there once a load has numbered it); it is derived rather than stored, so numbering a grid
    // of many rows at every load costs nothing.
    int m_numberedRows = 0;
};

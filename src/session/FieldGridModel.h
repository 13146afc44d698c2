// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "board/logic/FieldLook.h"

#include <vector>

#include <QAbstractTableModel>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>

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
    // How grid row `row` shows its field (its cells read through ParseFieldLook).
    FieldLook look(int row) const;
    // Every grid row's look, row 0 (the header) included.
    std::vector<FieldLook> looks() const;
    // False (and nothing written) for a column outside 0..4 or a negative row.
    bool setCell(int column, int row, const QString& text);

    // Numbers rows 1 .. rowCount - 1 in column 0, as every load does.
    void numberRows();

    // First-load values (columns 1 to 4) are what a row holds until someone decides otherwise.
    // The first load gives them to every row. A row whose display field was not yet in the file
    // then, or that only a later load brings, takes them (again) at the first load in which its
    // field occurs: a board set up before the first finisher must end up as if the file had
    // been opened after the results came. Cells preset by the file's Settings lines keep their
    // text through those later values, and a row set by hand takes none.

    // A first load starts over: every row takes values again and no cell is preset. Rows set
    // by hand stay so.
    void startFirstLoad();
    // Display fields 1 .. fields occurred at this load: their rows take no more values.
    void settleRows(int fields);
    // Rows 1 .. settledRows() have had their values at a load with their field.
    int settledRows() const { return m_settledRows; }
    // Neither settled nor set by hand (and not the header).
    bool takesFirstLoadValues(int row) const;
    // Writes the values to columns 1 to 4 of a row that takes them, except its preset cells.
    // False, and nothing written, for a row that takes none.
    bool setFirstLoadValues(int row, const std::array<QString, 4>& values);
    // A Settings line's write: setCell, and the row's later first-load values leave the cell.
    bool presetCell(int column, int row, const QString& text);
    // The operator applied the editors to the row: it never takes first-load values again.
    void markSetByHand(int row);

    // A width that came from the loads follows the data: each later load widens it to the
    // longest text of its field, never narrower, so a long name or "+10:05" that comes after the
    // first finishers is not cut. A row set by hand, or whose width a Settings line wrote at the
    // first load, keeps its width.
    bool widensWithLoads(int row) const;
    // The first row (from 1) that widens with loads; rows before it need no measuring.
    int firstWideningRow() const;
    // Writes `units` as the row's width when the row widens with loads and its width is a
    // number below it. True when the width changed.
    bool widenWidth(int row, int units);
    // A width a Settings line wrote widens with loads after all (a result list's first look).
    void letWidthFollowLoads(int row) { m_widthPresetRows.remove(row); }
    bool isSetByHand(int row) const { return m_rowsSetByHand.contains(row); }

private:
    static quint64 key(int column, int row) {
        return (static_cast<quint64>(static_cast<quint32>(row)) << 3) |
               static_cast<quint32>(column);
    }
    static int rowOfKey(quint64 cellKey) { return static_cast<int>(cellKey >> 3); }
    QHash<quint64, QString> m_cells;
    int m_rowCount = 2;
    // Column 0 of rows 1 .. m_numberedRows holds the row's own number (nothing else ever writes
    // there once a load has numbered it); it is derived rather than stored, so numbering a grid
    // of many rows at every load costs nothing.
    int m_numberedRows = 0;
    // First-load bookkeeping. Rows settle in order (a line with field r has every field before
    // it), so one number tells them; a preset is kept only while its row has not settled, and a
    // row is marked by hand only by the operator: nothing here grows with a row's number.
    int m_settledRows = 0;
    QSet<quint64> m_presetCells;
    QSet<int> m_rowsSetByHand;
    // Rows whose width a Settings line wrote at the last first load: kept past settling, since
    // widening asks about settled rows too. One entry per Settings line at most.
    QSet<int> m_widthPresetRows;
};

// SPDX-License-Identifier: GPL-3.0-or-later
#include "FieldGridModel.h"

#include <algorithm>

FieldGridModel::FieldGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int FieldGridModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_rowCount - 1;
}

int FieldGridModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FieldGridModel::data(const QModelIndex& index, int role) const {
    // A stale or foreign index names no cell; checkIndex() would warn about it on every call.
    if (!index.isValid() || index.model() != this || index.row() >= rowCount())
        return {};
    if (role == Qt::DisplayRole)
        return cell(index.column(), index.row() + 1);
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return {};
}

QVariant FieldGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return cell(section, 0);
    if (orientation == Qt::Vertical && role == Qt::DisplayRole)
        return section + 1;
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void FieldGridModel::setGridRowCount(int rows) {
    rows = std::max(rows, 1);
    if (rows == m_rowCount)
        return;
    if (rows > m_rowCount) {
        beginInsertRows({}, m_rowCount - 1, rows - 2);
        m_rowCount = rows;
        endInsertRows();
    } else {
        beginRemoveRows({}, rows - 1, m_rowCount - 2);
        m_rowCount = rows;
        endRemoveRows();
    }
}

QString FieldGridModel::cell(int column, int row) const {
    if (column < 0 || column >= ColumnCount || row < 0)
        return {};
    if (column == 0 && row >= 1 && row <= m_numberedRows)
        return QString::number(row);
    return m_cells.value(key(column, row));
}

bool FieldGridModel::setCell(int column, int row, const QString& text) {
    if (column < 0 || column >= ColumnCount || row < 0)
        return false;
    m_cells.insert(key(column, row), text);
    if (row == 0) {
        Q_EMIT headerDataChanged(Qt::Horizontal, column, column);
    } else if (row < m_rowCount) {
        const QModelIndex i = index(row - 1, column);
        Q_EMIT dataChanged(i, i, {Qt::DisplayRole});
    }
    return true;
}

void FieldGridModel::numberRows() {
    const int last = m_rowCount - 1;
    m_numberedRows = std::max(m_numberedRows, last);
    if (last >= 1)
        Q_EMIT dataChanged(index(0, 0), index(last - 1, 0), {Qt::DisplayRole});
}

void FieldGridModel::startFirstLoad() {
    m_settledRows = 0;
    m_presetCells.clear();
    m_widthPresetRows.clear();
}

void FieldGridModel::settleRows(int fields) {
    if (fields <= m_settledRows)
        return;
    m_settledRows = fields;
    // A settled row takes no first-load values, so its presets have nothing left to guard.
    m_presetCells.removeIf([fields](quint64 cellKey) { return rowOfKey(cellKey) <= fields; });
}

bool FieldGridModel::takesFirstLoadValues(int row) const {
    return row >= 1 && row > m_settledRows && !isSetByHand(row);
}

bool FieldGridModel::setFirstLoadValues(int row, const std::array<QString, 4>& values) {
    if (!takesFirstLoadValues(row))
        return false;
    for (int column = 1; column <= 4; ++column) {
        if (!m_presetCells.contains(key(column, row)))
            setCell(column, row, values[column - 1]);
    }
    return true;
}

bool FieldGridModel::presetCell(int column, int row, const QString& text) {
    if (!setCell(column, row, text))
        return false;
    if (column >= 1 && row > m_settledRows)
        m_presetCells.insert(key(column, row));
    if (column == 2 && row >= 1)
        m_widthPresetRows.insert(row);
    return true;
}

void FieldGridModel::markSetByHand(int row) {
    if (row >= 1)
        m_rowsSetByHand.insert(row);
}

bool FieldGridModel::widensWithLoads(int row) const {
    return row >= 1 && !isSetByHand(row) && !m_widthPresetRows.contains(row);
}

int FieldGridModel::firstWideningRow() const {
    // Each row passed over is in one of the two sets, so this ends within their sizes.
    int row = 1;
    while (!widensWithLoads(row))
        ++row;
    return row;
}

FieldLook FieldGridModel::look(int row) const {
    return ParseFieldLook(cell(GridColumn::Show, row), cell(GridColumn::Width, row),
                          cell(GridColumn::Alignment, row), cell(GridColumn::Wrap, row));
}

std::vector<FieldLook> FieldGridModel::looks() const {
    std::vector<FieldLook> all;
    all.reserve(size_t(gridRowCount()));
    for (int row = 0; row < gridRowCount(); ++row)
        all.push_back(look(row));
    return all;
}

bool FieldGridModel::widenWidth(int row, int units) {
    if (!widensWithLoads(row))
        return false;
    bool isNumber = false;
    const int width = cell(GridColumn::Width, row).toInt(&isNumber);
    // A width that is no number did not come from a load: it is left as it stands.
    if (!isNumber || width >= units)
        return false;
    return setCell(GridColumn::Width, row, QString::number(units));
}

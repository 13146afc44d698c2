// SPDX-License-Identifier: GPL-3.0-or-later
#include "GroupListModel.h"

#include "GroupCollation.h"

#include <algorithm>

GroupListModel::GroupListModel(QObject* parent)
    : QAbstractListModel(parent), m_collator(MakeGroupCollator()) {}

int GroupListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

// checkIndex() would warn on every stale or foreign index a view or a caller hands in; such an
// index simply names no entry.
bool GroupListModel::isEntry(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.row() < count();
}

QVariant GroupListModel::data(const QModelIndex& index, int role) const {
    if (!isEntry(index))
        return {};
    const Entry& e = m_entries[index.row()];
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return e.name;
    if (role == Qt::CheckStateRole)
        return e.checked ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool GroupListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !isEntry(index))
        return false;
    setChecked(index.row(), value.value<Qt::CheckState>() == Qt::Checked);
    return true;
}

Qt::ItemFlags GroupListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

QString GroupListModel::name(int row) const {
    return row >= 0 && row < count() ? m_entries[row].name : QString();
}

bool GroupListModel::isChecked(int row) const {
    return row >= 0 && row < count() && m_entries[row].checked;
}

void GroupListModel::setChecked(int row, bool checked) {
    if (row < 0 || row >= count() || m_entries[row].checked == checked)
        return;
    m_entries[row].checked = checked;
    const QModelIndex i = index(row);
    Q_EMIT dataChanged(i, i, {Qt::CheckStateRole});
}

bool GroupListModel::containsName(const QString& name) const {
    return m_rowOfFolded.contains(name.toCaseFolded());
}

int GroupListModel::rowOfFolded(const QString& folded) const {
    const auto found = m_rowOfFolded.constFind(folded);
    if (found == m_rowOfFolded.cend())
        return -1;
    if (m_rowsMoved) {
        for (int i = 0; i < count(); ++i)
            m_rowOfFolded[m_entries[i].folded] = i;
        m_rowsMoved = false;
        return m_rowOfFolded.value(folded);
    }
    return *found;
}

int GroupListModel::indexOfName(const QString& name) const {
    return rowOfFolded(name.toCaseFolded());
}

int GroupListModel::addName(const QString& name) {
    m_offered.insert(name);
    QString folded = name.toCaseFolded();
    const int row = rowOfFolded(folded);
    return row >= 0 ? row : insertName(name, folded);
}

void GroupListModel::addNames(const QStringList& names) {
    for (const QString& name : names) {
        if (m_offered.contains(name))
            continue;
        m_offered.insert(name);
        QString folded = name.toCaseFolded();
        if (!m_rowOfFolded.contains(folded))
            insertName(name, folded);
    }
}

int GroupListModel::insertName(const QString& name, const QString& folded) {
    // After every entry that does not sort behind it, so equal-sorting names keep arrival order.
    const auto it = std::upper_bound(
        m_entries.cbegin(), m_entries.cend(), name,
        [this](const QString& n, const Entry& e) { return m_collator.compare(n, e.name) < 0; });
    const int row = static_cast<int>(it - m_entries.cbegin());
    beginInsertRows({}, row, row);
    m_entries.insert(row, Entry{name, folded, false});
    m_rowOfFolded.insert(folded, row);
    if (row + 1 < count())
        m_rowsMoved = true;
    const bool currentMoved = m_current >= row;
    if (currentMoved)
        ++m_current;
    endInsertRows();
    if (currentMoved)
        Q_EMIT currentIndexChanged(m_current);
    return row;
}

void GroupListModel::setCurrentIndex(int row) {
    if (row < 0 || row >= count())
        row = -1;
    if (row == m_current)
        return;
    m_current = row;
    Q_EMIT currentIndexChanged(m_current);
}

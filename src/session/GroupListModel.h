// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QCollator>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// The groups of the results file: names in collation order, unique without regard to letter
// case, each with a tick, and at most one current entry (the group on show). Loads add entries
// and never remove one; an entry keeps its tick and the current entry stays on its group when
// others are inserted before it.
class GroupListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit GroupListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    int count() const { return static_cast<int>(m_entries.size()); }
    QString name(int row) const;
    bool isChecked(int row) const;
    void setChecked(int row, bool checked);

    // True when a name equal to this one but for letter case is listed.
    bool containsName(const QString& name) const;
    // The entry whose name equals this one but for letter case, or -1.
    int indexOfName(const QString& name) const;
    // Adds the name at its collation place unless an entry of that name (letter case ignored)
    // exists; returns the entry's row either way.
    int addName(const QString& name);
    // addName for each name in order, for a load that offers every spelling it met: a
    // spelling offered before costs one exact lookup and no folding.
    void addNames(const QStringList& names);

    // The current (selected) entry, -1 for none. Out-of-range rows mean none.
    int currentIndex() const { return m_current; }
    void setCurrentIndex(int row);

Q_SIGNALS:
    void currentIndexChanged(int row);

private:
    bool isEntry(const QModelIndex& index) const;
    int insertName(const QString& name, const QString& folded);
    int rowOfFolded(const QString& folded) const;

    struct Entry {
        QString name;
        QString folded;
        bool checked = false;
    };
    QList<Entry> m_entries;
    // The row of each folded name. An insertion before the end moves the rows after it; they
    // are counted again at the next look-up rather than at every insertion, so a first load
    // that inserts thousands of names one by one stays linear.
    mutable QHash<QString, int> m_rowOfFolded;
    mutable bool m_rowsMoved = false;
    // Every exact spelling ever offered: most loads offer only names met before.
    QSet<QString> m_offered;
    QCollator m_collator;
    int m_current = -1;
};

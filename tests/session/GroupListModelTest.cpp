// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/GroupListModel.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QLocale>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/ModelContract.h"
#include "support/QtPrinting.h"
#include <memory>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

class GroupListModelContract : public ModelContract<GroupListModel> {
protected:
    QStringList names() const {
        QStringList list;
        for (int i = 0; i < m_model.count(); ++i)
            list.append(m_model.name(i));
        return list;
    }
};

TEST_F(GroupListModelContract, NamesGoToTheirPlaceInRussianOrderWhateverTheOrderOfArrival) {
    for (const QString& name : {u"М35"_s, u"Open"_s, u"Ж21"_s, u"ё"_s, u"а"_s, u"Е"_s, u"М21"_s,
                                u""_s, u"10"_s, u"9"_s, u"Ж"_s})
        m_model.addName(name);
#if defined(Q_OS_WIN)
    // Windows' own collation puts Latin letters before Cyrillic ones in a Russian locale too.
    EXPECT_EQ(names(), (QStringList{QString(), u"10"_s, u"9"_s, u"Open"_s, u"а"_s, u"Е"_s, u"ё"_s,
                                    u"Ж"_s, u"Ж21"_s, u"М21"_s, u"М35"_s}));
#else
    EXPECT_EQ(names(), (QStringList{QString(), u"10"_s, u"9"_s, u"а"_s, u"Е"_s, u"ё"_s, u"Ж"_s,
                                    u"Ж21"_s, u"М21"_s, u"М35"_s, u"Open"_s}));
#endif
}

TEST_F(GroupListModelContract, NameEqualButForCaseAddsNoEntryAndKeepsTheFirstSpelling) {
    m_model.addName(u"М21"_s);
    m_model.addName(u"Ж21"_s);
    QSignalSpy inserted(&m_model, &QAbstractItemModel::rowsInserted);

    EXPECT_EQ(m_model.addName(u"м21"_s), 1);
    EXPECT_EQ(m_model.addName(u"ж21"_s), 0);

    EXPECT_EQ(inserted.count(), 0);
    EXPECT_EQ(names(), (QStringList{u"Ж21"_s, u"М21"_s}));
    EXPECT_EQ(m_model.indexOfName(u"м21"_s), 1);
    EXPECT_TRUE(m_model.containsName(u"Ж21"_s));
    EXPECT_EQ(m_model.indexOfName(u"М 21"_s), -1);
    EXPECT_FALSE(m_model.containsName(u"М2"_s));
}

TEST_F(GroupListModelContract, InsertionBeforeAnEntryKeepsItsTickAndTheCurrentEntry) {
    m_model.addName(u"М21"_s);
    m_model.addName(u"Ж21"_s);
    m_model.setChecked(1, true);
    m_model.setCurrentIndex(1);
    QSignalSpy currentMoved(&m_model, &GroupListModel::currentIndexChanged);
    QSignalSpy inserted(&m_model, &QAbstractItemModel::rowsInserted);

    EXPECT_EQ(m_model.addName(u"А"_s), 0);
    EXPECT_EQ(m_model.addName(u"Я"_s), 3);

    ASSERT_EQ(inserted.count(), 2);
    EXPECT_EQ(inserted[0].at(1).toInt(), 0);
    EXPECT_EQ(inserted[1].at(1).toInt(), 3);

    EXPECT_EQ(names(), (QStringList{u"А"_s, u"Ж21"_s, u"М21"_s, u"Я"_s}));
    EXPECT_EQ(m_model.currentIndex(), 2);
    EXPECT_EQ(m_model.name(m_model.currentIndex()), u"М21"_s);
    ASSERT_EQ(currentMoved.count(), 1);
    EXPECT_EQ(currentMoved.front().front().toInt(), 2);
    for (int i = 0; i < m_model.count(); ++i)
        EXPECT_EQ(m_model.isChecked(i), i == 2) << "entry " << i;
}

TEST_F(GroupListModelContract, InsertionAtTheCurrentRowMovesTheCurrentEntryAlong) {
    m_model.addName(u"Б"_s);
    m_model.setCurrentIndex(0);
    m_model.addName(u"А"_s);
    EXPECT_EQ(m_model.name(m_model.currentIndex()), u"Б"_s);
}

TEST_F(GroupListModelContract, TicksAreSetThroughTheCheckStateRoleOnly) {
    m_model.addName(u"М21"_s);
    const QModelIndex entry = m_model.index(0);
    EXPECT_TRUE(m_model.flags(entry).testFlag(Qt::ItemIsUserCheckable));
    EXPECT_EQ(m_model.data(entry, Qt::CheckStateRole).toInt(), Qt::Unchecked);

    EXPECT_TRUE(m_model.setData(entry, Qt::Checked, Qt::CheckStateRole));
    EXPECT_TRUE(m_model.isChecked(0));
    EXPECT_EQ(m_model.data(entry, Qt::CheckStateRole).toInt(), Qt::Checked);

    EXPECT_FALSE(m_model.setData(entry, u"Ж21"_s, Qt::EditRole));
    EXPECT_EQ(m_model.data(entry).toString(), u"М21"_s);
    EXPECT_FALSE(m_model.setData(m_model.index(5), Qt::Checked, Qt::CheckStateRole));

    EXPECT_TRUE(m_model.setData(entry, Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(m_model.isChecked(0));
}

TEST_F(GroupListModelContract, RowsOutsideTheListMeanNoEntry) {
    m_model.addName(u"М21"_s);
    m_model.setCurrentIndex(0);
    m_model.setCurrentIndex(1);
    EXPECT_EQ(m_model.currentIndex(), -1);
    m_model.setCurrentIndex(0);
    m_model.setCurrentIndex(-5);
    EXPECT_EQ(m_model.currentIndex(), -1);

    m_model.setChecked(3, true);
    m_model.setChecked(-1, true);
    EXPECT_FALSE(m_model.isChecked(3));
    EXPECT_FALSE(m_model.isChecked(0));
    EXPECT_EQ(m_model.name(7), QString());
}

TEST_F(GroupListModelContract, EveryNameIsFoundAtItsRowAfterInsertionsBeforeIt) {
    // Each name goes before all earlier ones, so every insertion moves every row found so far.
    for (int i = 40; i > 0; --i) {
        m_model.addName(u"Группа "_s + QString::number(i).rightJustified(3, u'0'));
        EXPECT_EQ(m_model.indexOfName(u"группа 040"_s), 40 - i);
    }
    for (int row = 0; row < m_model.count(); ++row) {
        EXPECT_EQ(m_model.indexOfName(m_model.name(row).toUpper()), row);
        EXPECT_EQ(m_model.addName(m_model.name(row).toLower()), row);
    }
    EXPECT_EQ(m_model.count(), 40);
}

TEST_F(GroupListModelContract, OfferingAListAddsWhatAddingItsNamesOneByOneAdds) {
    const QStringList offered = {u"М21"_s,  u"ж21"_s,  u"м21"_s,  u"М21"_s, u"Ж21"_s,
                                 u"Open"_s, u"OPEN"_s, QString(), u"А"_s,   u"ж21"_s};
    GroupListModel oneByOne;
    for (const QString& name : offered)
        oneByOne.addName(name);
    m_model.setCurrentIndex(-1);
    m_model.addNames(offered);
    ASSERT_EQ(m_model.count(), oneByOne.count());
    for (int row = 0; row < m_model.count(); ++row)
        EXPECT_EQ(m_model.name(row), oneByOne.name(row)) << "row " << row;

    // A list offered again, as at every poll, changes nothing.
    QSignalSpy inserted(&m_model, &QAbstractItemModel::rowsInserted);
    m_model.addNames(offered);
    m_model.addNames({u"OpEn"_s});
    EXPECT_EQ(inserted.count(), 0);
}

TEST_F(GroupListModelContract, ManyNamesStaySortedAndUnique) {
    // Pairs of spellings that differ only in case, in a scrambled order.
    const QStringList base = {u"м"_s, u"ж"_s, u"open"_s, u"ё"_s, u"е"_s, u"а"_s, u"я"_s};
    for (int round = 0; round < 200; ++round) {
        QString name = base[(round * 5) % base.size()] + QString::number((round * 37) % 50);
        if (round % 3 == 0)
            name = name.toUpper();
        m_model.addName(name);
    }
    const QStringList list = names();
    QStringList folded;
    for (const QString& n : list)
        folded.append(n.toCaseFolded());
    folded.removeDuplicates();
    EXPECT_EQ(folded.size(), list.size());
    QCollator russian{QLocale(QLocale::Russian, QLocale::Russia)};
    russian.setCaseSensitivity(Qt::CaseInsensitive);
    for (int i = 1; i < list.size(); ++i)
        EXPECT_LT(russian.compare(list[i - 1], list[i]), 0)
            << list[i - 1].toStdString() << " before " << list[i].toStdString();
}

} // namespace

#include "settings/logic/FieldGridModel.h"

#include <QAbstractItemModelTester>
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

using FieldGridModelContract = ModelContract<FieldGridModel>;

TEST_F(FieldGridModelContract, NewGridHasTheHeaderAndOneEmptyFieldRow) {
    EXPECT_EQ(m_model.gridRowCount(), 2);
    EXPECT_EQ(m_model.rowCount(), 1);
    EXPECT_EQ(m_model.columnCount(), 5);
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(m_model.cell(column, 1), QString()) << "column " << column;
}

TEST_F(FieldGridModelContract, ModelRowsAreTheGridRowsAfterTheHeader) {
    m_model.setGridRowCount(4);
    m_model.numberRows();
    m_model.setCell(2, 3, u"12"_s);
    EXPECT_EQ(m_model.rowCount(), 3);
    EXPECT_EQ(m_model.data(m_model.index(2, 2)).toString(), u"12"_s);
    EXPECT_EQ(m_model.data(m_model.index(2, 0)).toString(), u"3"_s);
    EXPECT_EQ(m_model.headerData(2, Qt::Vertical).toInt(), 3);
}

TEST_F(FieldGridModelContract, HeaderComesFromRowZero) {
    QSignalSpy headerChanged(&m_model, &QAbstractItemModel::headerDataChanged);
    QSignalSpy dataChanged(&m_model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(m_model.setCell(3, 0, u"Выравнивание"_s));
    EXPECT_EQ(m_model.headerData(3, Qt::Horizontal).toString(), u"Выравнивание"_s);
    EXPECT_EQ(m_model.cell(3, 0), u"Выравнивание"_s);
    ASSERT_EQ(headerChanged.count(), 1);
    EXPECT_EQ(headerChanged.front().at(0).value<Qt::Orientation>(), Qt::Horizontal);
    EXPECT_EQ(headerChanged.front().at(1).toInt(), 3);
    EXPECT_EQ(dataChanged.count(), 0);
}

TEST_F(FieldGridModelContract, CellsBeyondTheRowCountAreKeptAndShowWhenTheRowsCome) {
    QSignalSpy dataChanged(&m_model, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(m_model.setCell(1, 5, u"да"_s));
    EXPECT_TRUE(m_model.setCell(4, 2000000000, u"пробел"_s));
    // Hidden rows have no model index to report a change for.
    EXPECT_EQ(dataChanged.count(), 0);
    EXPECT_EQ(m_model.cell(1, 5), u"да"_s);
    EXPECT_EQ(m_model.cell(4, 2000000000), u"пробел"_s);
    EXPECT_EQ(m_model.cell(4, 5), QString());

    m_model.setGridRowCount(6);
    EXPECT_EQ(m_model.data(m_model.index(4, 1)).toString(), u"да"_s);
}

TEST_F(FieldGridModelContract, LoweringTheRowCountHidesCellsWithoutClearingThem) {
    m_model.setGridRowCount(4);
    m_model.numberRows();
    m_model.setCell(2, 3, u"9"_s);
    QSignalSpy removed(&m_model, &QAbstractItemModel::rowsRemoved);
    m_model.setGridRowCount(2);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.front().at(1).toInt(), 1);
    EXPECT_EQ(removed.front().at(2).toInt(), 2);
    EXPECT_EQ(m_model.rowCount(), 1);
    EXPECT_EQ(m_model.cell(2, 3), u"9"_s);

    m_model.setGridRowCount(5);
    EXPECT_EQ(m_model.data(m_model.index(2, 2)).toString(), u"9"_s);
    EXPECT_EQ(m_model.data(m_model.index(2, 0)).toString(), u"3"_s);
    // Row 4 was never numbered: a load numbers what it shows.
    EXPECT_EQ(m_model.cell(0, 4), QString());
    m_model.numberRows();
    EXPECT_EQ(m_model.cell(0, 4), u"4"_s);
}

TEST_F(FieldGridModelContract, RaisingTheRowCountReportsTheNewModelRows) {
    QSignalSpy inserted(&m_model, &QAbstractItemModel::rowsInserted);
    m_model.setGridRowCount(4);
    m_model.setGridRowCount(4);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.front().at(1).toInt(), 1);
    EXPECT_EQ(inserted.front().at(2).toInt(), 2);
    EXPECT_EQ(m_model.rowCount(), 3);
}

TEST_F(FieldGridModelContract, RowCountNeverDropsBelowTheHeaderRow) {
    m_model.setGridRowCount(3);
    m_model.setGridRowCount(0);
    EXPECT_EQ(m_model.gridRowCount(), 1);
    EXPECT_EQ(m_model.rowCount(), 0);
    m_model.setGridRowCount(-4);
    EXPECT_EQ(m_model.gridRowCount(), 1);
    m_model.numberRows();
    m_model.setGridRowCount(2);
    EXPECT_EQ(m_model.rowCount(), 1);
}

TEST_F(FieldGridModelContract, CellsOutsideTheGridAreRefused) {
    EXPECT_FALSE(m_model.setCell(1, -1, u"да"_s));
    EXPECT_FALSE(m_model.setCell(1, -2147483647 - 1, u"да"_s));
    EXPECT_FALSE(m_model.setCell(5, 1, u"да"_s));
    EXPECT_FALSE(m_model.setCell(-1, 1, u"да"_s));
    EXPECT_EQ(m_model.cell(1, -1), QString());
    EXPECT_EQ(m_model.cell(5, 1), QString());
    // A refused write must not land on some other cell either.
    for (int column = 0; column < 5; ++column) {
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(m_model.cell(column, row), QString()) << column << ", " << row;
    }
    EXPECT_EQ(m_model.cell(1, 2147483647), QString());
}

TEST_F(FieldGridModelContract, CellsOfNeighbouringColumnsAndFarRowsDoNotCollide) {
    m_model.setCell(4, 1, u"a"_s);
    m_model.setCell(0, 2, u"b"_s);
    m_model.setCell(1, 2147483647, u"c"_s);
    m_model.setCell(1, 1073741823, u"d"_s);
    EXPECT_EQ(m_model.cell(4, 1), u"a"_s);
    EXPECT_EQ(m_model.cell(0, 2), u"b"_s);
    EXPECT_EQ(m_model.cell(1, 2147483647), u"c"_s);
    EXPECT_EQ(m_model.cell(1, 1073741823), u"d"_s);
    EXPECT_EQ(m_model.cell(1, 1), QString());
}

TEST_F(FieldGridModelContract, VisibleCellChangeIsReportedForItsIndex) {
    m_model.setGridRowCount(3);
    QSignalSpy dataChanged(&m_model, &QAbstractItemModel::dataChanged);
    m_model.setCell(2, 2, u"7"_s);
    ASSERT_EQ(dataChanged.count(), 1);
    const QModelIndex changed = dataChanged.front().at(0).value<QModelIndex>();
    EXPECT_EQ(changed.row(), 1);
    EXPECT_EQ(changed.column(), 2);
}

} // namespace

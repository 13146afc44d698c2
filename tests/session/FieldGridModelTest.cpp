// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/FieldGridModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/ModelContract.h"
#include "support/QtPrinting.h"
#include <array>
#include <functional>
#include <limits>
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

// What row 2 holds once first-load values are offered to it after some earlier history.
struct FirstLoadValuesCase {
    const char* name;
    std::function<void(FieldGridModel&)> before;
    bool taken;
    QStringList row2;
};

void PrintTo(const FirstLoadValuesCase& c, std::ostream* os) {
    *os << c.name;
}

class FirstLoadValuesOfRowTwo : public ModelContract<FieldGridModel>,
                                public ::testing::WithParamInterface<FirstLoadValuesCase> {};

const std::array<QString, 4> Plain = {u"да"_s, u"5"_s, u"слева"_s, u"нет"_s};
const QStringList PlainRow = {u"да"_s, u"5"_s, u"слева"_s, u"нет"_s};
const QStringList RowSetByHand = {u"нет"_s, u"99"_s, u"по центру"_s, u"пробел"_s};

void setByHand(FieldGridModel& grid, int row) {
    for (int column = 1; column <= 4; ++column)
        grid.setCell(column, row, RowSetByHand[column - 1]);
    grid.markSetByHand(row);
}

TEST_P(FirstLoadValuesOfRowTwo, LeaveItSo) {
    m_model.setGridRowCount(4);
    GetParam().before(m_model);
    EXPECT_EQ(m_model.setFirstLoadValues(2, Plain), GetParam().taken);
    QStringList row2;
    for (int column = 1; column <= 4; ++column)
        row2.append(m_model.cell(column, 2));
    EXPECT_EQ(row2, GetParam().row2);
}

INSTANTIATE_TEST_SUITE_P(
    FieldGridModel, FirstLoadValuesOfRowTwo,
    ::testing::Values(
        FirstLoadValuesCase{"NewRowTakesThemAll", [](FieldGridModel&) {}, true, PlainRow},
        FirstLoadValuesCase{"PresetCellsKeepTheirText",
                            [](FieldGridModel& g) {
                                g.presetCell(2, 2, u"12"_s);
                                g.presetCell(4, 2, QString());
                            },
                            true,
                            {u"да"_s, u"12"_s, u"слева"_s, QString()}},
        // Settling row 1 says nothing about row 2 and its presets.
        FirstLoadValuesCase{"PresetSurvivesTheSettlingOfEarlierRows",
                            [](FieldGridModel& g) {
                                g.presetCell(3, 2, u"по центру"_s);
                                g.settleRows(1);
                            },
                            true,
                            {u"да"_s, u"5"_s, u"по центру"_s, u"нет"_s}},
        FirstLoadValuesCase{"PresetOfAnotherRowOrColumnDoesNotGuardThisCell",
                            [](FieldGridModel& g) {
                                g.presetCell(2, 3, u"12"_s);
                                g.presetCell(2, 1, u"12"_s);
                                g.setCell(3, 2, u"справа"_s);
                            },
                            true, PlainRow},
        FirstLoadValuesCase{"SettledRowTakesNone",
                            [](FieldGridModel& g) {
                                g.setCell(1, 2, u"нет"_s);
                                g.settleRows(3);
                                g.settleRows(1);
                            },
                            false,
                            {u"нет"_s, {}, {}, {}}},
        FirstLoadValuesCase{"RowSetByHandTakesNone", [](FieldGridModel& g) { setByHand(g, 2); },
                            false, RowSetByHand},
        FirstLoadValuesCase{"FirstLoadStartsOverSettledRowsAndPresets",
                            [](FieldGridModel& g) {
                                g.presetCell(2, 2, u"12"_s);
                                g.settleRows(3);
                                g.startFirstLoad();
                            },
                            true, PlainRow},
        FirstLoadValuesCase{"FirstLoadForgetsPresetsOfRowsStillAwaitingTheirField",
                            [](FieldGridModel& g) {
                                g.presetCell(2, 2, u"12"_s);
                                g.startFirstLoad();
                            },
                            true, PlainRow},
        FirstLoadValuesCase{"RowSetByHandStaysSoThroughAFirstLoad",
                            [](FieldGridModel& g) {
                                setByHand(g, 2);
                                g.startFirstLoad();
                            },
                            false, RowSetByHand}),
    [](const ::testing::TestParamInfo<FirstLoadValuesCase>& info) {
        return std::string(info.param.name);
    });

TEST_F(FieldGridModelContract, FirstLoadBookkeepingOfFarRowsCostsNoRows) {
    constexpr int Far = std::numeric_limits<int>::max();
    EXPECT_TRUE(m_model.presetCell(2, Far, u"8"_s));
    EXPECT_TRUE(m_model.setFirstLoadValues(Far, Plain));
    EXPECT_EQ(m_model.cell(1, Far), u"да"_s);
    EXPECT_EQ(m_model.cell(2, Far), u"8"_s);

    m_model.markSetByHand(Far - 1);
    EXPECT_FALSE(m_model.takesFirstLoadValues(Far - 1));
    EXPECT_TRUE(m_model.takesFirstLoadValues(Far - 2));

    m_model.settleRows(Far);
    EXPECT_EQ(m_model.settledRows(), Far);
    EXPECT_FALSE(m_model.setFirstLoadValues(Far, {u"нет"_s, u"1"_s, u"1"_s, u"1"_s}));
    EXPECT_EQ(m_model.cell(1, Far), u"да"_s);
    EXPECT_EQ(m_model.gridRowCount(), 2);
}

TEST_F(FieldGridModelContract, HeaderAndNegativeRowsTakeNoFirstLoadValues) {
    m_model.setCell(1, 0, u"Показ"_s);
    m_model.markSetByHand(0);
    m_model.markSetByHand(-1);
    for (const int row : {0, -1, std::numeric_limits<int>::min()}) {
        EXPECT_FALSE(m_model.takesFirstLoadValues(row)) << row;
        EXPECT_FALSE(m_model.setFirstLoadValues(row, Plain)) << row;
        EXPECT_FALSE(m_model.isSetByHand(row)) << row;
    }
    EXPECT_EQ(m_model.cell(1, 0), u"Показ"_s);
    EXPECT_EQ(m_model.cell(2, 0), QString());
}

} // namespace

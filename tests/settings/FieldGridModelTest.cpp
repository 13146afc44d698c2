#include "settings/logic/FieldGridModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>

static void PrintTo(const QString& text, std::ostream* os) {
    *os << '[' << text.toStdString() << ']';
}

using namespace Qt::StringLiterals;

namespace {

QStringList g_contractBreaches;

void recordContractBreach(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_contractBreaches.append(message);
}

// A grid watched by Qt's model tester: every breach of the model/view contract that the tester
// finds while a test changes the grid is collected and fails the test at its end.
class FieldGridModelContract : public ::testing::Test {
protected:
    void SetUp() override {
        g_contractBreaches.clear();
        m_previousHandler = qInstallMessageHandler(recordContractBreach);
        m_tester = std::make_unique<QAbstractItemModelTester>(
            &m_grid, QAbstractItemModelTester::FailureReportingMode::Warning);
    }
    void TearDown() override {
        m_tester.reset();
        qInstallMessageHandler(m_previousHandler);
        EXPECT_TRUE(g_contractBreaches.isEmpty()) << g_contractBreaches.join(u'\n').toStdString();
    }

    FieldGridModel m_grid;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
    QtMessageHandler m_previousHandler = nullptr;
};

TEST_F(FieldGridModelContract, NewGridHasTheHeaderAndOneEmptyFieldRow) {
    EXPECT_EQ(m_grid.gridRowCount(), 2);
    EXPECT_EQ(m_grid.rowCount(), 1);
    EXPECT_EQ(m_grid.columnCount(), 5);
    for (int column = 0; column < 5; ++column)
        EXPECT_EQ(m_grid.cell(column, 1), QString()) << "column " << column;
}

TEST_F(FieldGridModelContract, ModelRowsAreTheGridRowsAfterTheHeader) {
    m_grid.setGridRowCount(4);
    m_grid.numberRows();
    m_grid.setCell(2, 3, u"12"_s);
    EXPECT_EQ(m_grid.rowCount(), 3);
    EXPECT_EQ(m_grid.data(m_grid.index(2, 2)).toString(), u"12"_s);
    EXPECT_EQ(m_grid.data(m_grid.index(2, 0)).toString(), u"3"_s);
    EXPECT_EQ(m_grid.headerData(2, Qt::Vertical).toInt(), 3);
}

TEST_F(FieldGridModelContract, HeaderComesFromRowZero) {
    QSignalSpy headerChanged(&m_grid, &QAbstractItemModel::headerDataChanged);
    QSignalSpy dataChanged(&m_grid, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(m_grid.setCell(3, 0, u"Выравнивание"_s));
    EXPECT_EQ(m_grid.headerData(3, Qt::Horizontal).toString(), u"Выравнивание"_s);
    EXPECT_EQ(m_grid.cell(3, 0), u"Выравнивание"_s);
    ASSERT_EQ(headerChanged.count(), 1);
    EXPECT_EQ(headerChanged.front().at(0).value<Qt::Orientation>(), Qt::Horizontal);
    EXPECT_EQ(headerChanged.front().at(1).toInt(), 3);
    EXPECT_EQ(dataChanged.count(), 0);
}

TEST_F(FieldGridModelContract, CellsBeyondTheRowCountAreKeptAndShowWhenTheRowsCome) {
    QSignalSpy dataChanged(&m_grid, &QAbstractItemModel::dataChanged);
    EXPECT_TRUE(m_grid.setCell(1, 5, u"да"_s));
    EXPECT_TRUE(m_grid.setCell(4, 2000000000, u"пробел"_s));
    // Hidden rows have no model index to report a change for.
    EXPECT_EQ(dataChanged.count(), 0);
    EXPECT_EQ(m_grid.cell(1, 5), u"да"_s);
    EXPECT_EQ(m_grid.cell(4, 2000000000), u"пробел"_s);
    EXPECT_EQ(m_grid.cell(4, 5), QString());

    m_grid.setGridRowCount(6);
    EXPECT_EQ(m_grid.data(m_grid.index(4, 1)).toString(), u"да"_s);
}

TEST_F(FieldGridModelContract, LoweringTheRowCountHidesCellsWithoutClearingThem) {
    m_grid.setGridRowCount(4);
    m_grid.numberRows();
    m_grid.setCell(2, 3, u"9"_s);
    QSignalSpy removed(&m_grid, &QAbstractItemModel::rowsRemoved);
    m_grid.setGridRowCount(2);
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.front().at(1).toInt(), 1);
    EXPECT_EQ(removed.front().at(2).toInt(), 2);
    EXPECT_EQ(m_grid.rowCount(), 1);
    EXPECT_EQ(m_grid.cell(2, 3), u"9"_s);

    m_grid.setGridRowCount(5);
    EXPECT_EQ(m_grid.data(m_grid.index(2, 2)).toString(), u"9"_s);
    EXPECT_EQ(m_grid.data(m_grid.index(2, 0)).toString(), u"3"_s);
    // Row 4 was never numbered: a load numbers what it shows.
    EXPECT_EQ(m_grid.cell(0, 4), QString());
    m_grid.numberRows();
    EXPECT_EQ(m_grid.cell(0, 4), u"4"_s);
}

TEST_F(FieldGridModelContract, RaisingTheRowCountReportsTheNewModelRows) {
    QSignalSpy inserted(&m_grid, &QAbstractItemModel::rowsInserted);
    m_grid.setGridRowCount(4);
    m_grid.setGridRowCount(4);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_EQ(inserted.front().at(1).toInt(), 1);
    EXPECT_EQ(inserted.front().at(2).toInt(), 2);
    EXPECT_EQ(m_grid.rowCount(), 3);
}

TEST_F(FieldGridModelContract, RowCountNeverDropsBelowTheHeaderRow) {
    m_grid.setGridRowCount(3);
    m_grid.setGridRowCount(0);
    EXPECT_EQ(m_grid.gridRowCount(), 1);
    EXPECT_EQ(m_grid.rowCount(), 0);
    m_grid.setGridRowCount(-4);
    EXPECT_EQ(m_grid.gridRowCount(), 1);
    m_grid.numberRows();
    m_grid.setGridRowCount(2);
    EXPECT_EQ(m_grid.rowCount(), 1);
}

TEST_F(FieldGridModelContract, CellsOutsideTheGridAreRefused) {
    EXPECT_FALSE(m_grid.setCell(1, -1, u"да"_s));
    EXPECT_FALSE(m_grid.setCell(1, -2147483647 - 1, u"да"_s));
    EXPECT_FALSE(m_grid.setCell(5, 1, u"да"_s));
    EXPECT_FALSE(m_grid.setCell(-1, 1, u"да"_s));
    EXPECT_EQ(m_grid.cell(1, -1), QString());
    EXPECT_EQ(m_grid.cell(5, 1), QString());
    // A refused write must not land on some other cell either.
    for (int column = 0; column < 5; ++column) {
        for (int row = 0; row < 3; ++row)
            EXPECT_EQ(m_grid.cell(column, row), QString()) << column << ", " << row;
    }
    EXPECT_EQ(m_grid.cell(1, 2147483647), QString());
}

TEST_F(FieldGridModelContract, CellsOfNeighbouringColumnsAndFarRowsDoNotCollide) {
    m_grid.setCell(4, 1, u"a"_s);
    m_grid.setCell(0, 2, u"b"_s);
    m_grid.setCell(1, 2147483647, u"c"_s);
    m_grid.setCell(1, 1073741823, u"d"_s);
    EXPECT_EQ(m_grid.cell(4, 1), u"a"_s);
    EXPECT_EQ(m_grid.cell(0, 2), u"b"_s);
    EXPECT_EQ(m_grid.cell(1, 2147483647), u"c"_s);
    EXPECT_EQ(m_grid.cell(1, 1073741823), u"d"_s);
    EXPECT_EQ(m_grid.cell(1, 1), QString());
}

TEST_F(FieldGridModelContract, VisibleCellChangeIsReportedForItsIndex) {
    m_grid.setGridRowCount(3);
    QSignalSpy dataChanged(&m_grid, &QAbstractItemModel::dataChanged);
    m_grid.setCell(2, 2, u"7"_s);
    ASSERT_EQ(dataChanged.count(), 1);
    const QModelIndex changed = dataChanged.front().at(0).value<QModelIndex>();
    EXPECT_EQ(changed.row(), 1);
    EXPECT_EQ(changed.column(), 2);
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardList.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

namespace {

// Only the count matters to the layout; empty texts keep a million items cheap.
QStringList Items(int count) {
    return QStringList(count);
}

// A list of a given client size, item height and column count, with `count` items.
struct ListFixture {
    BoardList list;
    ListFixture(QSize size, int itemHeight, int columns, int count) {
        list.resize(size);
        list.setItemHeight(itemHeight);
        list.setColumns(columns);
        list.setItems(Items(count));
    }
};

struct PlaceCase {
    const char* what;
    QSize size;
    int itemHeight;
    int columns;
    int index;
    QRect expected;
};

class ItemPlace : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ItemPlace, liesWhereTheColumnLayoutPutsIt) {
    const PlaceCase& c = GetParam();
    ListFixture f(c.size, c.itemHeight, c.columns, 100);
    const std::optional<QRect> place = f.list.itemRect(c.index);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ(*place, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    BoardList, ItemPlace,
    ::testing::Values(
        PlaceCase{
            "no columns: one column as wide as the list", {300, 100}, 20, 0, 0, {0, 0, 300, 20}},
        PlaceCase{"no columns: items go on below the list's bottom",
                  {300, 100},
                  20,
                  0,
                  7,
                  {0, 140, 300, 20}},
        PlaceCase{"negative columns behave like none", {300, 100}, 20, -2, 6, {0, 120, 300, 20}},
        // 70 px hold three whole items of 20; the fourth goes to the top of the next column.
        PlaceCase{"three columns: down the first", {301, 70}, 20, 3, 2, {0, 40, 100, 20}},
        PlaceCase{
            "three columns: on at the top of the next", {301, 70}, 20, 3, 3, {100, 0, 100, 20}},
        PlaceCase{"three columns: last row of the third", {301, 70}, 20, 3, 8, {200, 40, 100, 20}},
        PlaceCase{
            "columns narrower than a pixel are one pixel wide", {5, 20}, 20, 10, 3, {3, 0, 1, 20}},
        PlaceCase{"a list lower than an item still holds one per column",
                  {90, 10},
                  20,
                  3,
                  1,
                  {30, 0, 30, 20}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BoardList, hasNoPlaceForAnIndexOutsideItsItems) {
    ListFixture f({100, 100}, 10, 0, 3);
    EXPECT_FALSE(f.list.itemRect(-1).has_value());
    EXPECT_FALSE(f.list.itemRect(3).has_value());
}

TEST(BoardList, hasNoPlaceBeyondTheReachOfWidgetCoordinates) {
    ListFixture f({100, 100}, 1'000'000, 0, 5000);
    EXPECT_TRUE(f.list.itemRect(2000).has_value());
    EXPECT_FALSE(f.list.itemRect(4000).has_value());
}

TEST(BoardList, ignoresAnItemHeightOfZeroOrLess) {
    BoardList list;
    list.setItemHeight(20);
    list.setItemHeight(0);
    EXPECT_EQ(list.itemHeight(), 20);
    list.setItemHeight(-5);
    EXPECT_EQ(list.itemHeight(), 20);
}

TEST(BoardList, takesNoInput) {
    BoardList list;
    EXPECT_EQ(list.objectName(), QStringLiteral("LB"));
    EXPECT_TRUE(list.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(list.focusPolicy(), Qt::NoFocus);
}

// Records what the list asks its owner to draw, and draws each item in one colour.
struct PaintRecorder {
    QList<std::pair<int, QRect>> calls;
    BoardList::ItemPainter painter() {
        return [this](QPainter& p, int index, const QRect& rect) {
            calls.append({index, rect});
            p.fillRect(rect, Qt::blue);
        };
    }
};

struct VisibleCase {
    const char* what;
    QSize size;
    int itemHeight;
    int columns;
    int count;
    int expectedCalls;
};

class VisibleItems : public ::testing::TestWithParam<VisibleCase> {};

TEST_P(VisibleItems, areTheOnlyOnesPaintedEachAtItsPlace) {
    const VisibleCase& c = GetParam();
    ListFixture f(c.size, c.itemHeight, c.columns, c.count);
    PaintRecorder recorder;
    f.list.setItemPainter(recorder.painter());
    f.list.grab(); // grab() runs paintEvent(), which is where the owner is called

    ASSERT_EQ(recorder.calls.size(), c.expectedCalls);
    for (int i = 0; i < recorder.calls.size(); ++i) {
        EXPECT_EQ(recorder.calls[i].first, i);
        EXPECT_EQ(recorder.calls[i].second, f.list.itemRect(i));
    }
}

INSTANTIATE_TEST_SUITE_P(
    BoardList, VisibleItems,
    ::testing::Values(
        VisibleCase{"fewer items than room", {100, 100}, 10, 0, 4, 4},
        VisibleCase{
            "a partly shown item at the bottom of one column", {100, 95}, 10, 0, 1'000'000, 10},
        VisibleCase{"whole items in each of three columns", {90, 95}, 10, 3, 1'000'000, 27},
        VisibleCase{"a column that starts inside the width shows", {100, 20}, 10, 3, 1'000'000, 8},
        VisibleCase{
            "a huge column count", {4, 10}, 10, std::numeric_limits<int>::max(), 1'000'000, 4},
        VisibleCase{"an item taller than the list",
                    {100, 50},
                    std::numeric_limits<int>::max(),
                    0,
                    1'000'000,
                    1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(BoardList, bracketsTheItemsOfEachPaint) {
    ListFixture f({100, 100}, 10, 0, 3);
    QStringList calls;
    f.list.setItemPainter(
        [&calls](QPainter&, int index, const QRect&) { calls.append(QString::number(index)); });
    f.list.setPaintBracket([&calls] { calls.append(QStringLiteral("begins")); },
                           [&calls] { calls.append(QStringLiteral("ends")); });
    f.list.grab();
    f.list.grab();
    EXPECT_EQ(calls,
              (QStringList{QStringLiteral("begins"), QStringLiteral("0"), QStringLiteral("1"),
                           QStringLiteral("2"), QStringLiteral("ends"), QStringLiteral("begins"),
                           QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"),
                           QStringLiteral("ends")}));
}

TEST(BoardList, paintsItsColourOutsideTheItems) {
    ListFixture f({100, 100}, 10, 0, 2);
    f.list.setColour(Qt::green);
    PaintRecorder recorder;
    f.list.setItemPainter(recorder.painter());
    const QImage image = f.list.grab().toImage();
    EXPECT_EQ(image.pixelColor(50, 19), QColor(Qt::blue));
    EXPECT_EQ(image.pixelColor(50, 20), QColor(Qt::green));
    EXPECT_EQ(image.pixelColor(99, 99), QColor(Qt::green));
}

TEST(BoardList, paintsItsColourBesideAndBelowTheColumnsOfItems) {
    // Three columns of 33 pixels leave one on the right; the third column holds one item.
    ListFixture f({100, 30}, 10, 3, 7);
    f.list.setColour(Qt::green);
    PaintRecorder recorder;
    f.list.setItemPainter(recorder.painter());
    const QImage image = f.list.grab().toImage();
    for (const QPoint at : {QPoint(0, 0), QPoint(32, 29), QPoint(33, 0), QPoint(66, 5)})
        EXPECT_EQ(image.pixelColor(at), QColor(Qt::blue)) << at.x() << "," << at.y();
    for (const QPoint at : {QPoint(99, 0), QPoint(99, 29), QPoint(66, 10), QPoint(98, 29)})
        EXPECT_EQ(image.pixelColor(at), QColor(Qt::green)) << at.x() << "," << at.y();
}

TEST(BoardList, paintsItsColourEverywhereWithoutAnOwner) {
    ListFixture f({40, 40}, 10, 2, 10);
    f.list.setColour(Qt::darkCyan);
    const QImage image = f.list.grab().toImage();
    EXPECT_EQ(image.pixelColor(5, 5), QColor(Qt::darkCyan));
    EXPECT_EQ(image.pixelColor(39, 39), QColor(Qt::darkCyan));
}

} // namespace

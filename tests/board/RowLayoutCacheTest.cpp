// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/logic/RowLayoutCache.h"
#include "support/DrawOpPrinting.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <ostream>

namespace {

using namespace Qt::StringLiterals;

// A field grid of fields 1..3: the cells by (column, row), so a test can change one.
struct Grid {
    std::map<std::pair<int, int>, QString> cells = {
        {{1, 1}, u"да"_s}, {{2, 1}, u"6"_s}, {{3, 1}, u"слева"_s},     {{4, 1}, u"пробел"_s},
        {{1, 2}, u"да"_s}, {{2, 2}, u"4"_s}, {{3, 2}, u"справа"_s},    {{4, 2}, u"нет"_s},
        {{1, 3}, u"да"_s}, {{2, 3}, u"3"_s}, {{3, 3}, u"по центру"_s}, {{4, 3}, u"нет"_s},
    };
    GridCellReader reader() const {
        return [this](int column, int row) {
            const auto found = cells.find({column, row});
            return found == cells.end() ? QString() : found->second;
        };
    }
};

struct Measurer {
    int perUnit = 10;
    int calls = 0;
    TextMeasurer function() {
        return [this](QStringView text) {
            ++calls;
            return int(text.size()) * perUnit;
        };
    }
};

RowLayoutInput Row(const QString& item, int left, int top, int m = 2, int H = 20) {
    RowLayoutInput input;
    input.item = item;
    input.itemRect = {left, top, left + 400, top + 44};
    input.m = m;
    input.H = H;
    input.gapColour = 0x000000;
    input.rowColour = 0x000040;
    input.shownBottom = 300;
    return input;
}

QList<DrawOp> Fresh(const RowLayoutInput& input, const Grid& grid, const Measurer& measurer) {
    Measurer own = measurer; // so that only the cache's measuring is counted
    return LayoutBoardRow(input, grid.reader(), own.function());
}

// A row laid out at one reading and shown elsewhere at the next is drawn exactly as a fresh
// layout at its new place draws it: moved along the list, cut by the list's bottom, and rows
// so far off, or with a gap so wide, that their coordinates were clamped to int.
TEST(RowLayoutCache, aMovedRowIsDrawnAsAFreshLayoutDrawsIt) {
    const QString item = u"1\tИванов Пётр\t12:01\tМ21"_s;
    const QString lines = u"1\tА Б В Г Д Е Ж З"_s;
    constexpr int Far = INT_MAX - 500;
    constexpr int WideGap = 1 << 27;
    struct Case {
        const char* what;
        RowLayoutInput before;
        RowLayoutInput after;
    };
    const Case cases[] = {
        {"one row down", Row(item, 0, 0), Row(item, 0, 44)},
        {"into the next column", Row(item, 0, 220), Row(item, 400, 0)},
        {"up and left", Row(item, 400, 88), Row(item, 0, 0)},
        {"its lines cut by the list's bottom, then not", Row(lines, 0, 270), Row(lines, 0, 0)},
        {"cut alike in the next column", Row(lines, 0, 270), Row(lines, 400, 270)},
        {"cut, then cut less", Row(lines, 0, 280), Row(lines, 400, 270)},
        {"lines on one another", Row(lines, 0, 0, 2, 0), Row(lines, 400, 44, 2, 0)},
        // A line step below 0 stacks the lines upwards, out of the row.
        {"lines stacked up past int", Row(lines, 0, 0, 2, -(1 << 30)),
         Row(lines, 0, 44, 2, -(1 << 30))},
        {"to where its lines pass int", Row(lines, 0, 0, 2, -20),
         Row(lines, 0, INT_MIN + 100, 2, -20)},
        {"to the far end of int", Row(item, 0, 0), Row(item, Far, 0)},
        {"from the far end of int", Row(item, Far, 0), Row(item, 0, 0)},
        {"from below int", Row(item, INT_MIN + 10, 0), Row(item, 0, 0)},
        {"a gap that reached past int", Row(item, Far - WideGap, 0, WideGap),
         Row(item, 0, 0, WideGap)},
        {"a gap that reaches past int", Row(item, 0, 0, WideGap),
         Row(item, Far - WideGap, 0, WideGap)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid grid;
        Measurer measurer;
        RowLayoutCache cache;
        RowLayoutContext first = cache.begin(grid.reader(), measurer.function(), u"font"_s);
        EXPECT_EQ(cache.layout(c.before, first), Fresh(c.before, grid, measurer));
        RowLayoutContext second = cache.begin(grid.reader(), measurer.function(), u"font"_s);
        EXPECT_EQ(cache.layout(c.after, second), Fresh(c.after, grid, measurer));
    }
}

// The point of keeping layouts: the rows of the last reading, moved, cost no measuring.
TEST(RowLayoutCache, rowsThatOnlyMovedAreNotLaidOutAgain) {
    Grid grid;
    Measurer measurer;
    RowLayoutCache cache;
    const QStringList items = {u"1\tИванов\t12:01\tМ21"_s, u"2\tПетров\t12:07\tМ21"_s};
    RowLayoutContext first = cache.begin(grid.reader(), measurer.function(), u"font"_s);
    for (int i = 0; i < items.size(); ++i)
        cache.layout(Row(items[i], 0, 44 * i), first);
    // A new finisher on top: the two rows move down one place.
    RowLayoutContext second = cache.begin(grid.reader(), measurer.function(), u"font"_s);
    cache.layout(Row(u"3\tСидоров\t12:09\tМ21"_s, 0, 0), second);
    measurer.calls = 0;
    for (int i = 0; i < items.size(); ++i) {
        const RowLayoutInput moved = Row(items[i], 0, 44 * (i + 1));
        EXPECT_EQ(cache.layout(moved, second), Fresh(moved, grid, measurer));
    }
    EXPECT_EQ(measurer.calls, 0);
}

// Whatever a kept layout depends on beyond the row's own text and place changes between two
// readings: the row is laid out afresh, as the board now paints it.
TEST(RowLayoutCache, aChangeOfWhatTheLayoutReadsIsNeverServedStale) {
    struct Case {
        const char* what;
        std::function<void(Grid&, Measurer&, QString&, RowLayoutInput&)> change;
    };
    using G = Grid&;
    using M = Measurer&;
    using K = QString&;
    using I = RowLayoutInput&;
    const Case cases[] = {
        {"a field hidden",
         [](G g, M, K, I) {
             g.cells[{1, 2}] = u"нет"_s;
         }},
        {"a field wider",
         [](G g, M, K, I) {
             g.cells[{2, 1}] = u"9"_s;
         }},
        {"another alignment",
         [](G g, M, K, I) {
             g.cells[{3, 3}] = u"слева"_s;
         }},
        {"another wrap word",
         [](G g, M, K, I) {
             g.cells[{4, 1}] = u"нет"_s;
         }},
        {"another font",
         [](G, M m, K key, I) {
             m.perUnit = 12;
             key = u"bigger font"_s;
         }},
        {"another row colour", [](G, M, K, I in) { in.rowColour = 0x400000; }},
        {"another gap colour", [](G, M, K, I in) { in.gapColour = 0x004000; }},
        {"current finish on", [](G, M, K, I in) { in.currentFinish = true; }},
        {"a wider spacing", [](G, M, K, I in) { in.m = 3; }},
        {"a taller line step", [](G, M, K, I in) { in.H = 30; }},
        {"a shorter list", [](G, M, K, I in) { in.shownBottom = 60; }},
        {"a wider row", [](G, M, K, I in) { in.itemRect.right += 50; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Grid grid;
        Measurer measurer;
        QString measureKey = u"font"_s;
        RowLayoutInput input = Row(u"1\tИванов Пётр\t12:01\tМ21"_s, 0, 44);
        RowLayoutCache cache;
        RowLayoutContext first = cache.begin(grid.reader(), measurer.function(), measureKey);
        const QList<DrawOp> before = cache.layout(input, first);
        c.change(grid, measurer, measureKey, input);
        const QList<DrawOp> expected = Fresh(input, grid, measurer);
        ASSERT_NE(expected, before) << "the change must show in the drawing";
        RowLayoutContext second = cache.begin(grid.reader(), measurer.function(), measureKey);
        EXPECT_EQ(cache.layout(input, second), expected);
    }
}

} // namespace

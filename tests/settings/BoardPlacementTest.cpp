// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/logic/BoardPlacement.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(BoardPlacement, BoundsAreTheTypedOffsetAndSizeFromTheMonitorsCorner) {
    struct Case {
        QString left, top, width, height;
        QPoint origin;
        QRect expected;
    };
    const Case cases[] = {
        // The second monitor at 800, 0.
        {u"100"_s, u"50"_s, u"400"_s, u"300"_s, {800, 0}, {900, 50, 400, 300}},
        // Nothing keeps the board on its monitor.
        {u"-100"_s, u"-20"_s, u"640"_s, u"480"_s, {1920, 0}, {1820, -20, 640, 480}},
        // Texts that are no whole number count as 0.
        {u"x"_s, u""_s, u"1e3"_s, u" 5"_s, {0, 0}, {0, 0, 0, 5}},
        // Numbers beyond what a window system places are held at its limits, never wrapped;
        // a size at what a screen can be.
        {u"2147483647"_s,
         u"-2147483648"_s,
         u"2147483647"_s,
         u"-7"_s,
         {1920, 1080},
         {32767, -32768, 15360, 0}},
        // A setup's huge board: as large as the largest screen, not gigabytes of pixels.
        {u"0"_s, u"0"_s, u"2147483647"_s, u"2147483647"_s, {0, 0}, {0, 0, 15360, 8640}},
        {u"0"_s, u"0"_s, u"8640"_s, u"15360"_s, {0, 0}, {0, 0, 8640, 15360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left.toStdString() + " " + c.top.toStdString());
        EXPECT_EQ(BoardBounds(c.left, c.top, c.width, c.height, c.origin), c.expected);
    }
}

// A board the typed sizes leave empty or cut is said, naming the size; one seen whole is not.
TEST(BoardPlacement, SizeWarningNamesTheSizeThatHidesOrCutsTheBoard) {
    struct Case {
        QString width, height, expected;
    };
    const Case cases[] = {
        {u"1920"_s, u"1080"_s, QString()},
        {u"15360"_s, u"1"_s, QString()},
        {u"8640"_s, u"15360"_s, QString()},
        {u""_s, u"1080"_s, u"Табло не видно: ширина 0"_s},
        {u"0"_s, u"1080"_s, u"Табло не видно: ширина 0"_s},
        {u"1920"_s, u"-5"_s, u"Табло не видно: высота -5"_s},
        // Beyond a whole number: read as 0, as the placement reads it.
        {u"99999999999"_s, u"1080"_s, u"Табло не видно: ширина 0"_s},
        {u"40000"_s, u"1080"_s, u"Табло обрезано: ширина 40000 больше 15360"_s},
        {u"1920"_s, u"15361"_s, u"Табло обрезано: высота 15361 больше 15360"_s},
        {u"15360"_s, u"8641"_s,
         u"Табло обрезано: 15360 × 8641 больше любого экрана (15360 × 8640)"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width.toStdString() + " x " + c.height.toStdString());
        EXPECT_EQ(BoardSizeWarning(c.width, c.height), c.expected);
    }
}

TEST(BoardPlacement, HeaderIsTheRowSlotLessATwentiethAboveAndBelow) {
    struct Case {
        int boardHeight;
        QString rows;
        int margin, panelHeight;
    };
    const Case cases[] = {
        {960, u"15"_s, 3, 54},
        {300, u"15"_s, 0, 18},
        // An empty row edit counts as 20 rows: a twenty-first of the board.
        {960, u""_s, 2, 41},
        // Pasted 0 or negative rows never divide by zero: the slot is the whole board.
        {480, u"0"_s, 24, 432},
        {480, u"-1"_s, 24, 432},
        {480, u"-2147483648"_s, 24, 432},
        {300, u"2147483647"_s, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.boardHeight) + " px, rows " + c.rows.toStdString());
        const HeaderGeometry g = BoardHeaderGeometry(c.boardHeight, c.rows);
        EXPECT_EQ(g.marginTop, c.margin);
        EXPECT_EQ(g.marginBottom, c.margin);
        EXPECT_EQ(g.panelHeight, c.panelHeight);
    }
}

TEST(BoardPlacement, ColumnsAreTheColumnEditOrOneAndNeverNegative) {
    EXPECT_EQ(BoardColumns(u"3"_s), 3);
    EXPECT_EQ(BoardColumns(u"0"_s), 0);
    EXPECT_EQ(BoardColumns(u""_s), 1);
    EXPECT_EQ(BoardColumns(u"abc"_s), 1);
    EXPECT_EQ(BoardColumns(u"-2"_s), 0);
}

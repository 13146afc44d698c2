// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/DelimitedText.h"
#include "results/ResultsSnapshot.h"
#include "session/BoardCycle.h"
#include "session/FieldGridModel.h"
#include "session/GroupListModel.h"
#include "session/ShownLines.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include "support/QtPrinting.h"
#include <limits>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

// Line k of a group: order key k (zero-padded, so text order is number order), a place, and
// the competitor's name as the one display field.
QString groupLine(const QString& group, int k, const QString& display = QString()) {
    const QString order = u"%1"_s.arg(k, 4, 10, QChar(u'0'));
    return group + u'#' + order + u'\t' + group + u'\t' + order + u"\t1\t"_s +
           (display.isEmpty() ? u"n"_s + QString::number(k) : display);
}

// The state a run of ticks carries, as the settings window holds it.
class GroupStepTest : public testing::Test {
protected:
    GroupStepTest() {
        controls.rowsText = u"15"_s;
        controls.columnsText = u"3"_s;
        controls.pageUpToText = u"60"_s;
        controls.panelHeight = 30;
        controls.panelMarginTop = 4;
        grid.setCell(1, 1, u"да"_s);
    }

    void addGroup(const QString& name, int lineCount, bool ticked = true) {
        groups.setChecked(groups.addName(name), ticked);
        for (int k = 1; k <= lineCount; ++k)
            resultLines.prepend(groupLine(name, k));
    }

    void tick() {
        GroupStep(ResultsSnapshot::ofResultLines(resultLines), controls, groups, grid, shown,
                  rowLineCount, view, filePanel);
    }

    // The label after each of `ticks` ticks.
    QStringList labels(int ticks) {
        QStringList out;
        for (int t = 0; t < ticks; ++t) {
            tick();
            out << view.count;
        }
        return out;
    }

    QStringList resultLines;
    CycleControls controls;
    GroupListModel groups;
    FieldGridModel grid;
    ShownLines shown;
    int rowLineCount = 1;
    BoardView view;
    QString filePanel;
};

} // namespace

TEST_F(GroupStepTest, PagesThroughAGroupUpToTheLimitThenShowsTheNextTickedGroup) {
    addGroup(u"А"_s, 100);
    addGroup(u"Б"_s, 5);

    tick();
    EXPECT_EQ(view.count, u"1 - 45    "_s);
    EXPECT_EQ(view.header, u"    А"_s);
    EXPECT_EQ(filePanel, u"  А"_s);
    EXPECT_EQ(view.columns, 3);
    EXPECT_EQ(view.itemHeight, 38);
    ASSERT_EQ(view.items.size(), 45);
    EXPECT_EQ(view.items.front(), u"1\tn1"_s);
    EXPECT_EQ(view.items.back(), u"45\tn45"_s);

    tick();
    EXPECT_EQ(view.count, u"46 - 90    "_s);
    EXPECT_EQ(view.items.front(), u"46\tn46"_s);

    // 91 is beyond "Листать до" 60.
    tick();
    EXPECT_EQ(view.count, u"1 - 5    "_s);
    EXPECT_EQ(view.header, u"    Б"_s);
    EXPECT_EQ(filePanel, u"  Б"_s);
    EXPECT_EQ(view.columns, 1);
    EXPECT_EQ(view.items,
              (QStringList{u"1\tn1"_s, u"2\tn2"_s, u"3\tn3"_s, u"4\tn4"_s, u"5\tn5"_s}));
}

TEST_F(GroupStepTest, ALowerPageLimitCutsTheGroupShort) {
    addGroup(u"А"_s, 100);
    addGroup(u"Б"_s, 5);
    controls.pageUpToText = u"40"_s;
    EXPECT_EQ(labels(2), (QStringList{u"1 - 45    "_s, u"1 - 5    "_s}));
}

TEST_F(GroupStepTest, ALastShortPageKeepsTheFirstPagesColumns) {
    addGroup(u"А"_s, 50);
    tick();
    tick();
    EXPECT_EQ(view.count, u"46 - 50    "_s);
    EXPECT_EQ(view.items.size(), 5);
    EXPECT_EQ(view.columns, 3);
}

struct ColumnsCase {
    int lines;
    int expectedColumns;
};

class GroupStepColumns : public GroupStepTest, public testing::WithParamInterface<ColumnsCase> {};

TEST_P(GroupStepColumns, FirstPageUsesOnlyTheColumnsItFills) {
    addGroup(u"А"_s, GetParam().lines);
    tick();
    EXPECT_EQ(view.columns, GetParam().expectedColumns);
}

INSTANTIATE_TEST_SUITE_P(LineCounts, GroupStepColumns,
                         testing::Values(ColumnsCase{1, 1}, ColumnsCase{15, 1}, ColumnsCase{16, 2},
                                         ColumnsCase{30, 2}, ColumnsCase{31, 3},
                                         ColumnsCase{100, 3}),
                         [](const testing::TestParamInfo<ColumnsCase>& info) {
                             return "Lines" + std::to_string(info.param.lines);
                         });

TEST_F(GroupStepTest, TallRowsShrinkThePageAndGrowTheRows) {
    groups.setChecked(groups.addName(u"А"_s), true);
    for (int k = 1; k <= 30; ++k)
        resultLines << groupLine(u"А"_s, k, k == 7 ? u"Иванов^Пётр"_s : u"x"_s);
    tick();
    EXPECT_EQ(rowLineCount, 2);
    EXPECT_EQ(view.count, u"1 - 21    "_s);
    EXPECT_EQ(view.itemHeight, 76);
    // Two-line rows: 20 of them need 40 lines of 15, so three columns.
    EXPECT_EQ(view.columns, 3);
}

TEST_F(GroupStepTest, TallRowsThatOverflowOneColumnGetASecondOne) {
    groups.setChecked(groups.addName(u"А"_s), true);
    for (int k = 1; k <= 8; ++k)
        resultLines << groupLine(u"А"_s, k, k == 1 ? u"Иванов^Пётр"_s : u"x"_s);
    tick();
    ASSERT_EQ(rowLineCount, 2);
    EXPECT_EQ(view.count, u"1 - 8    "_s);
    // Seven two-line rows fill fifteen lines; the eighth needs the next column.
    EXPECT_EQ(view.columns, 2);
}

struct RowLinesCase {
    const char* name;
    QString show;
    QString wrap;
    QString text;
    int expectedRowLineCount;
};

class GroupStepRowLines : public GroupStepTest, public testing::WithParamInterface<RowLinesCase> {};

TEST_P(GroupStepRowLines, CountsTheLinesOfShownCellsOnly) {
    grid.setCell(1, 2, GetParam().show);
    grid.setCell(4, 2, GetParam().wrap);
    groups.setChecked(groups.addName(u"А"_s), true);
    resultLines << groupLine(u"А"_s, 1, u"plain\t"_s + GetParam().text) << groupLine(u"А"_s, 2);
    tick();
    EXPECT_EQ(rowLineCount, GetParam().expectedRowLineCount);
}

INSTANTIATE_TEST_SUITE_P(
    Cells, GroupStepRowLines,
    testing::Values(RowLinesCase{"CaretBreaksWhateverTheWrap", u"да"_s, u"нет"_s, u"a^b"_s, 2},
                    RowLinesCase{"BlanksBreakWithWrapBlank", u"да"_s, u"пробел"_s, u"a b c"_s, 3},
                    RowLinesCase{"DoubleCommasBreak", u"да"_s, u"двойн.запятая"_s, u"a,,b,c"_s, 2},
                    RowLinesCase{"HiddenFieldNeverCounts", u"нет"_s, u"пробел"_s, u"a^b c^d"_s, 1},
                    RowLinesCase{"ShowWordMustBeExact", u"да "_s, u"нет"_s, u"a^b^c"_s, 1},
                    RowLinesCase{"EmptyTextIsOneLineRow", u"да"_s, u"нет"_s, u""_s, 1}),
    [](const testing::TestParamInfo<RowLinesCase>& info) { return info.param.name; });

TEST_F(GroupStepTest, ASingleTickedGroupComesBackWithItsFreshLines) {
    addGroup(u"А"_s, 2);
    tick();
    resultLines.prepend(groupLine(u"А"_s, 3));
    tick();
    EXPECT_EQ(view.count, u"1 - 3    "_s);
    EXPECT_EQ(view.items.back(), u"3\tn3"_s);
}

TEST_F(GroupStepTest, WithNothingTickedPagingGoesOnPastTheLimitAndKeepsTheLastPage) {
    addGroup(u"А"_s, 100);
    controls.columnsText = u"1"_s;
    controls.pageUpToText = u"20"_s;
    tick();
    groups.setChecked(0, false);
    EXPECT_EQ(labels(7),
              (QStringList{u"16 - 30    "_s, u"31 - 45    "_s, u"46 - 60    "_s, u"61 - 75    "_s,
                           u"76 - 90    "_s, u"91 - 100    "_s, u"91 - 100    "_s}));
    EXPECT_EQ(view.items.front(), u"91\tn91"_s);
}

TEST_F(GroupStepTest, WhenEveryTickedGroupIsEmptyTheBoardKeepsItsPage) {
    addGroup(u"А"_s, 10);
    tick();
    const BoardView before = view;
    groups.setChecked(groups.indexOfName(u"А"_s), false);
    addGroup(u"Б"_s, 0);
    addGroup(u"В"_s, 0);

    tick();
    EXPECT_EQ(view, before);
    EXPECT_EQ(shown.count(), 0);
    EXPECT_EQ(groups.currentIndex(), groups.indexOfName(u"А"_s)) << "rests on the group on show";
}

TEST_F(GroupStepTest, LinesWhoseGroupIsWrittenInOtherLetterCaseNeverShow) {
    addGroup(u"М21"_s, 2);
    resultLines << u"x\tм21\t0000\t1\tother"_s;
    tick();
    EXPECT_EQ(view.items, (QStringList{u"1\tn1"_s, u"2\tn2"_s}));
}

TEST_F(GroupStepTest, LinesEqualButForKeyOrLetterCaseShowOnce) {
    groups.setChecked(groups.addName(u"А"_s), true);
    resultLines << u"k1\tА\t0001\t1\tИванов"_s << u"k2\tА\t0001\t1\tИванов"_s
                << u"k3\tА\t0001\t1\tИВАНОВ"_s;
    tick();
    EXPECT_EQ(view.items, (QStringList{u"1\tИванов"_s}));
}

TEST_F(GroupStepTest, OnlyLinesWithPlaceFlagOneShowTheirPosition) {
    groups.setChecked(groups.addName(u"А"_s), true);
    resultLines << u"a\tА\t1\t1\tx"_s << u"b\tА\t2\t1\tx"_s << u"c\tА\t3\t0\tx"_s
                << u"d\tА\t4\t1\tx"_s << u"e\tА\t5\t1 "_s;
    tick();
    EXPECT_EQ(view.items, (QStringList{u"1\tx"_s, u"2\tx"_s, u"\tx"_s, u"4\tx"_s, u""_s}));
}

TEST_F(GroupStepTest, SelectingAnotherGroupMidPagingChangesTheHeaderAndWhereRotationGoesOn) {
    addGroup(u"А"_s, 100);
    addGroup(u"Б"_s, 5);
    addGroup(u"В"_s, 5);
    tick();
    groups.setCurrentIndex(groups.indexOfName(u"В"_s));

    tick();
    EXPECT_EQ(view.header, u"    В"_s);
    EXPECT_EQ(view.items.front(), u"46\tn46"_s) << "still the lines of the group being paged";

    tick();
    EXPECT_EQ(view.header, u"    А"_s) << "the rotation goes on after the selected group";
    EXPECT_EQ(view.count, u"1 - 45    "_s);
}

struct StartCase {
    QString count; // the label as an earlier tick left it
    QString expected;
};

class GroupStepStart : public GroupStepTest, public testing::WithParamInterface<StartCase> {};

TEST_P(GroupStepStart, ReadsThePageStartBackFromTheLabel) {
    addGroup(u"А"_s, 100);
    controls.rowsText = u"10"_s;
    controls.columnsText = u"1"_s;
    controls.pageUpToText = u"100"_s;
    tick();
    view.count = GetParam().count;
    tick();
    EXPECT_EQ(view.count, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Labels, GroupStepStart,
                         testing::Values(StartCase{u"0"_s, u"1 - 10    "_s},
                                         StartCase{u"11 - 20    "_s, u"21 - 30    "_s},
                                         StartCase{u" 71 - 80"_s, u"81 - 90    "_s},
                                         // The character before the hyphen is cut off unseen.
                                         StartCase{u"123-"_s, u"22 - 31    "_s},
                                         StartCase{u"abc - 1"_s, u"1 - 10    "_s},
                                         StartCase{u"7-"_s, u"1 - 10    "_s},
                                         StartCase{u"-5 - 3"_s, u"1 - 10    "_s},
                                         StartCase{u"-"_s, u"1 - 10    "_s}),
                         [](const testing::TestParamInfo<StartCase>& info) {
                             return "Label" + CaseName(info.param.count.trimmed());
                         });

TEST_F(GroupStepTest, NoRowsPagesOneLineAtATime) {
    addGroup(u"А"_s, 3);
    controls.columnsText = u"1"_s;
    for (const QString& rowsText : {u"0"_s, u"-3"_s}) {
        controls.rowsText = rowsText;
        view.count = u"0"_s;
        EXPECT_EQ(labels(3), (QStringList{u"1 - 1    "_s, u"2 - 2    "_s, u"3 - 3    "_s}))
            << rowsText.toStdString();
        EXPECT_EQ(view.columns, 1);
    }
}

TEST_F(GroupStepTest, RowsTallerThanTheBoardStillPageOnOneLinePerColumn) {
    controls.rowsText = u"2"_s;
    controls.columnsText = u"2"_s;
    groups.setChecked(groups.addName(u"А"_s), true);
    for (int k = 1; k <= 5; ++k)
        resultLines << groupLine(u"А"_s, k, u"a^b^c"_s);
    addGroup(u"Б"_s, 1);
    EXPECT_EQ(labels(4),
              (QStringList{u"1 - 2    "_s, u"3 - 4    "_s, u"5 - 5    "_s, u"1 - 1    "_s}));
}

TEST_F(GroupStepTest, NoColumnsShowsNothingAndNeverLeavesTheGroup) {
    addGroup(u"А"_s, 10);
    addGroup(u"Б"_s, 10);
    for (const QString& columnsText : {u"0"_s, u"-2"_s}) {
        controls.columnsText = columnsText;
        // As after a run in current-finish mode: no page, no group on show.
        view.count = u"0"_s;
        shown.clear();
        groups.setCurrentIndex(-1);
        EXPECT_EQ(labels(3), (QStringList(3, u"1 - 0    "_s))) << columnsText.toStdString();
        EXPECT_TRUE(view.items.isEmpty());
        EXPECT_EQ(view.columns, 0);
        EXPECT_EQ(view.header, u"    А"_s);
    }
}

TEST_F(GroupStepTest, HugeSettingsShowTheWholeGroupWithoutOverflow) {
    addGroup(u"А"_s, 7);
    addGroup(u"Б"_s, 2);
    controls.rowsText = controls.columnsText = controls.pageUpToText = u"2147483647"_s;
    controls.panelHeight = std::numeric_limits<int>::max();
    EXPECT_EQ(labels(2), (QStringList{u"1 - 7    "_s, u"1 - 2    "_s}));
    EXPECT_EQ(view.columns, 1);
    EXPECT_EQ(view.itemHeight, std::numeric_limits<int>::max());
}

TEST_F(GroupStepTest, AnEmptyGroupListLeavesTheBoardAsItIs) {
    view.count = u"0"_s;
    view.items = {u"stale"_s};
    const BoardView before = view;
    tick();
    EXPECT_EQ(view, before);
    EXPECT_EQ(groups.currentIndex(), -1);
}

TEST_F(GroupStepTest, FirstTickOfARunRotatesAtOnce) {
    addGroup(u"А"_s, 1);
    addGroup(u"Б"_s, 1);
    groups.setCurrentIndex(0);
    tick();
    EXPECT_EQ(view.header, u"    Б"_s) << "starts after the group on show";
}

TEST_F(GroupStepTest, WithNoGroupOnShowTheRotationRunsFromTheFirstItemToTheLast) {
    addGroup(u"А"_s, 1, false);
    addGroup(u"Б"_s, 0);
    addGroup(u"В"_s, 1);
    tick();
    EXPECT_EQ(view.header, u"    В"_s);

    // Found nothing: the selection rests on the last item examined.
    groups.setChecked(groups.indexOfName(u"В"_s), false);
    groups.setCurrentIndex(-1);
    shown.clear();
    tick();
    EXPECT_EQ(groups.currentIndex(), groups.indexOfName(u"В"_s));
    EXPECT_EQ(filePanel, u"  В"_s);
}

// A group page puts a field that holds a TAB on its item as one field, as the current finish does.
TEST_F(GroupStepTest, AFieldWithATabStaysOneField) {
    groups.setChecked(groups.addName(u"А"_s), true);
    resultLines = {u"101\tА\t0001\t1\t\"x\ty\"\"z\"\tКлуб"_s};
    grid.setCell(1, 2, u"да"_s);
    tick();
    ASSERT_EQ(view.items.size(), 1);
    const QStringList fields = SplitDelimited(view.items[0], FieldDelimiter);
    ASSERT_EQ(fields.size(), 3) << view.items[0].toStdString();
    EXPECT_EQ(fields[1], u"x\ty\"z"_s);
    EXPECT_EQ(fields[2], u"Клуб"_s);
}

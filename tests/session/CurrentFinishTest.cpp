// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/DelimitedText.h"
#include "results/ResultsSnapshot.h"
#include "session/BoardCycle.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include "support/QtPrinting.h"
#include <algorithm>
#include <ostream>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString line(const QString& key, const QString& group, const QString& order, const QString& flag,
             const QString& display = QString()) {
    QString l = key + u'\t' + group + u'\t' + order + u'\t' + flag;
    if (!display.isEmpty())
        l += u'\t' + display;
    return l;
}

struct Shown {
    BoardView view;
    QString filePanel = u"  Ж21"_s;
};

Shown runCurrentFinish(const QStringList& resultLines, const QString& rowsText,
                       const QString& columnsText = u"1"_s) {
    Shown s;
    s.view.columns = 5;
    CycleControls c;
    c.rowsText = rowsText;
    c.columnsText = columnsText;
    c.panelHeight = 30;
    c.panelMarginTop = 4;
    CurrentFinishStep(ResultsSnapshot::ofResultLines(resultLines), c, s.view, s.filePanel);
    return s;
}

} // namespace

TEST(CurrentFinish, ShowsTheMostRecentLinesOldestFirstUnderTheFinishHeader) {
    QStringList lines;
    for (int i = 0; i < 7; ++i)
        lines << line(u"k"_s + QString::number(i), u"М"_s, u"0"_s, u"0"_s,
                      u"n"_s + QString::number(i));
    const Shown s = runCurrentFinish(lines, u"15"_s, u"3"_s);

    EXPECT_EQ(s.view.items, (QStringList{u"М\tn6"_s, u"М\tn5"_s, u"М\tn4"_s, u"М\tn3"_s, u"М\tn2"_s,
                                         u"М\tn1"_s, u"М\tn0"_s}));
    EXPECT_EQ(s.view.count, u"7  "_s);
    EXPECT_EQ(s.view.header, u"  Финиш"_s);
    EXPECT_EQ(s.filePanel, u"  "_s);
    EXPECT_EQ(s.view.itemHeight, 38);
    EXPECT_EQ(s.view.columns, 5) << "the list keeps the columns the start or a group page gave it";
}

struct RowsCase {
    const char* rowsText;
    const char* columnsText;
    qsizetype expectedItems;
};

class CurrentFinishRows : public testing::TestWithParam<RowsCase> {};

TEST_P(CurrentFinishRows, ShowsRowsTimesColumnsLinesAtMost) {
    QStringList lines;
    for (int i = 0; i < 10; ++i)
        lines << line(u"k"_s + QString::number(i), u"М"_s, u"0"_s, u"0"_s, QString::number(i));
    const Shown s = runCurrentFinish(lines, QString::fromUtf8(GetParam().rowsText),
                                     QString::fromUtf8(GetParam().columnsText));
    ASSERT_EQ(s.view.items.size(), GetParam().expectedItems);
    if (!s.view.items.isEmpty()) {
        EXPECT_EQ(s.view.items.back(), u"М\t0"_s) << "the most recent line comes last";
    }
    EXPECT_EQ(s.view.count, u"10  "_s);
}

INSTANTIATE_TEST_SUITE_P(Settings, CurrentFinishRows,
                         testing::Values(RowsCase{"", "1", 3}, RowsCase{"x", "2", 6},
                                         RowsCase{"0", "3", 0}, RowsCase{"-4", "3", 0},
                                         RowsCase{"3", "-1", 0}, RowsCase{"4", "", 4},
                                         RowsCase{"2147483647", "2147483647", 10}),
                         [](const testing::TestParamInfo<RowsCase>& info) {
                             return "Rows" + CaseName(info.param.rowsText) + "Columns" +
                                    CaseName(info.param.columnsText);
                         });

struct PlaceCase {
    const char* name;
    QStringList others; // lines of ResultLines after the one on show
    QString expectedColumn0;
};

class CurrentFinishPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(CurrentFinishPlace, CountsLinesOfTheExactGroupWithASmallerOrderKeyByCodeUnit) {
    // Only line 0 is on show; the others count for its place all the same.
    QStringList lines{line(u"t"_s, u"Ж12345"_s, u"m"_s, u"1"_s, u"Иванов"_s)};
    lines += GetParam().others;
    const Shown s = runCurrentFinish(lines, u"1"_s);
    ASSERT_EQ(s.view.items.size(), 1);
    EXPECT_EQ(s.view.items[0], GetParam().expectedColumn0 + u"\tИванов"_s);
}

INSTANTIATE_TEST_SUITE_P(
    Places, CurrentFinishPlace,
    testing::Values(
        PlaceCase{"Alone", {}, u"1 в Ж123"_s},
        PlaceCase{
            "OthersFlagsPlayNoPart",
            {line(u"a"_s, u"Ж12345"_s, u"a"_s, u"0"_s), line(u"b"_s, u"Ж12345"_s, u"b"_s, u""_s)},
            u"3 в Ж123"_s},
        PlaceCase{"EqualOrderKeyDoesNotCount",
                  {line(u"a"_s, u"Ж12345"_s, u"m"_s, u"1"_s)},
                  u"1 в Ж123"_s},
        PlaceCase{"GroupMatchIsCaseSensitive",
                  {line(u"a"_s, u"ж12345"_s, u"a"_s, u"1"_s)},
                  u"1 в Ж123"_s},
        PlaceCase{"WholeGroupNameCountsNotItsCut",
                  {line(u"a"_s, u"Ж1234"_s, u"a"_s, u"1"_s)},
                  u"1 в Ж123"_s},
        // Order keys compare by code unit, not in the user's language.
        PlaceCase{"CapitalLetterBeforeEverySmallOne",
                  {line(u"a"_s, u"Ж12345"_s, u"M"_s, u"1"_s)},
                  u"2 в Ж123"_s},
        PlaceCase{"CyrillicAfterLatin", {line(u"a"_s, u"Ж12345"_s, u"Б"_s, u"1"_s)}, u"1 в Ж123"_s},
        PlaceCase{"EmptyKeyBeforeAll", {line(u"a"_s, u"Ж12345"_s, u""_s, u"1"_s)}, u"2 в Ж123"_s},
        PlaceCase{"LongerKeyWithTheSamePrefixIsGreater",
                  {line(u"a"_s, u"Ж12345"_s, u"mm"_s, u"1"_s)},
                  u"1 в Ж123"_s},
        // Keys of more than eight bytes against short ones, either way round.
        PlaceCase{"LongKeysCompareWithShortOnesAsText",
                  {line(u"a"_s, u"Ж12345"_s, u"l9999999999"_s, u"1"_s),
                   line(u"b"_s, u"Ж12345"_s, u"m0"_s, u"1"_s),
                   line(u"c"_s, u"Ж12345"_s, u"lzzzzzzzzzzz"_s, u"1"_s)},
                  u"3 в Ж123"_s},
        PlaceCase{"NonAsciiKeysAfterAscii",
                  {line(u"a"_s, u"Ж12345"_s, u"\U0001F600"_s, u"1"_s),
                   line(u"b"_s, u"Ж12345"_s, u"\uE000"_s, u"1"_s)},
                  u"1 в Ж123"_s}),
    [](const testing::TestParamInfo<PlaceCase>& info) { return info.param.name; });

TEST(CurrentFinish, ACharacterBeyondTheBmpRanksAsItsSurrogatesDo) {
    // In UTF-16 a pair of surrogates (D800 to DFFF) comes after U+D7FF and before U+E000,
    // unlike in code point order.
    const Shown s = runCurrentFinish(
        {line(u"t"_s, u"М"_s, u"\uE000"_s, u"1"_s), line(u"a"_s, u"М"_s, u"\U0001F600"_s, u"1"_s),
         line(u"b"_s, u"М"_s, u"\uD7FF"_s, u"1"_s), line(u"c"_s, u"М"_s, u"\uFFFD"_s, u"1"_s)},
        u"1"_s);
    EXPECT_EQ(s.view.items, QStringList{u"3 в М"_s});
}

TEST(CurrentFinish, ManyShownLinesOfOneGroupEachGetTheirRank) {
    // Order keys of one group in a scrambled order, two of them equal; every line is shown.
    const std::vector<int> keys = {7, 3, 12, 3, 0, 25, 9, 14, 1, 30, 22, 18, 5, 27, 11};
    QStringList lines;
    for (size_t i = 0; i < keys.size(); ++i)
        lines << line(u"k"_s + QString::number(i), u"М21"_s,
                      QString::number(keys[i]).rightJustified(2, u'0'), u"1"_s);
    const Shown s = runCurrentFinish(lines, u"100"_s);
    ASSERT_EQ(s.view.items.size(), qsizetype(keys.size()));
    for (size_t i = 0; i < keys.size(); ++i) {
        const auto smaller =
            std::count_if(keys.begin(), keys.end(), [&](int k) { return k < keys[i]; });
        // Items run oldest first: line i is item size - 1 - i.
        EXPECT_EQ(s.view.items[qsizetype(keys.size() - 1 - i)],
                  QString::number(smaller + 1) + u" в М21"_s)
            << "key " << keys[i];
    }
}

TEST(CurrentFinish, ALineWithoutAPlaceShowsItsGroupCutToFourCharacters) {
    const Shown s = runCurrentFinish({line(u"a"_s, u"Ж12345"_s, u"1"_s, u"0"_s, u"x"_s),
                                      line(u"b"_s, u"М21"_s, u"1"_s, u"1 "_s)},
                                     u"2"_s);
    EXPECT_EQ(s.view.items, (QStringList{u"М21"_s, u"Ж123\tx"_s}));
}

TEST(CurrentFinish, ShortLinesReadMissingFieldsAsEmpty) {
    const Shown s = runCurrentFinish({u"k"_s, u"k\tМ21"_s, u"k\tМ21\t5"_s}, u"3"_s);
    EXPECT_EQ(s.view.items, (QStringList{u"М21"_s, u"М21"_s, u""_s}));
}

TEST(CurrentFinish, CopiesDisplayFieldsAsTheyStand) {
    const Shown s =
        runCurrentFinish({line(u"k"_s, u"М"_s, u"1"_s, u"1"_s, u"Иванов^Пётр\t\t9,,5 "_s)}, u"1"_s);
    EXPECT_EQ(s.view.items, (QStringList{u"1 в М\tИванов^Пётр\t\t9,,5 "_s}));
}

// A display field that holds a TAB or a quote (quoted in the file) reaches the board item as
// one field: the item's split gives it back, and the fields after it keep their places.
TEST(CurrentFinish, FieldsWithATabOrAQuoteStayOneFieldEach) {
    struct Case {
        QString inFile;
        QString shown;
    };
    const Case cases[] = {
        {u"\"x\ty\"\"z\""_s, u"x\ty\"z"_s},
        {u"a\"b"_s, u"a\"b"_s},
        {u"\"\"\"Бор\"\", Сосновка\""_s, u"\"Бор\", Сосновка"_s},
        {u"\"\t\""_s, u"\t"_s},
        {u"plain"_s, u"plain"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inFile.toStdString());
        const Shown s = runCurrentFinish(
            {line(u"101"_s, u"М21"_s, u"00:45:10"_s, u"1"_s, c.inFile + u"\tКлуб\t45:10"_s)},
            u"5"_s);
        ASSERT_EQ(s.view.items.size(), 1);
        EXPECT_EQ(SplitDelimited(s.view.items[0], FieldDelimiter),
                  (QStringList{u"1 в М21"_s, c.shown, u"Клуб"_s, u"45:10"_s}));
    }
}

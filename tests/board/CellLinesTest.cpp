// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/logic/CellLines.h"

#include <gtest/gtest.h>

#include "support/QtPrinting.h"
#include <ostream>
#include <random>

namespace {

using namespace Qt::StringLiterals;

struct CellLinesCase {
    const char* name;
    QString text;
    QString wrapWord;
    QStringList lines;
};

class CellLinesBreaks : public ::testing::TestWithParam<CellLinesCase> {};

TEST_P(CellLinesBreaks, IntoTheLinesTheWrapWordAndCaretsGive) {
    const CellLinesCase& c = GetParam();
    EXPECT_EQ(CellLines(c.text, c.wrapWord), c.lines);
    EXPECT_EQ(CellLineCount(c.text, c.wrapWord), c.lines.size());
}

TEST(CellLines, AreCountedAsManyAsTheyAreMade) {
    static const QString pieces[] = {u" "_s, u","_s, u",,"_s, u"^"_s, u"\""_s, u"a"_s, u"Ж"_s};
    static const QString words[] = {u"пробел"_s, u"запятая"_s, u"двойн.запятая"_s, u"нет"_s};
    std::mt19937 random(5);
    for (int i = 0; i < 20000; ++i) {
        QString text;
        for (int n = int(random() % 8); n > 0; --n)
            text += pieces[random() % std::size(pieces)];
        if (random() % 10 == 0)
            text.insert(int(random() % (text.size() + 1)), QChar(u'\0'));
        const QString& word = words[random() % std::size(words)];
        ASSERT_EQ(CellLineCount(text, word), CellLines(text, word).size())
            << ::testing::PrintToString(text) << " " << word.toStdString();
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    WrapWords, CellLinesBreaks,
    ::testing::Values(
        CellLinesCase{"BlanksBreakWithSpaceWord", u"a b c"_s, u"пробел"_s, {u"a"_s, u"b"_s, u"c"_s}},
        CellLinesCase{"WrapWordIsCaseSensitive", u"a b"_s, u"Пробел"_s, {u"a b"_s}},
        CellLinesCase{"BlankNotBrokenWithoutWord", u"a b"_s, u"нет"_s, {u"a b"_s}},
        CellLinesCase{"TrailingCommaGivesEmptyLastLine", u"a,b,"_s, u"запятая"_s, {u"a"_s, u"b"_s, QString()}},
        CellLinesCase{"DoubleCommaGivesEmptyLineWithCommaWord", u"a,,b"_s, u"запятая"_s, {u"a"_s, QString(), u"b"_s}},
        CellLinesCase{"TripleCommaPairsFromTheLeft", u"a,,,b"_s, u"двойн.запятая"_s, {u"a"_s, u",b"_s}},
        CellLinesCase{"FourCommasMakeTwoBreaks", u"a,,,,b"_s, u"двойн.запятая"_s, {u"a"_s, QString(), u"b"_s}},
        CellLinesCase{"SingleCommaKeptWithDoubleCommaWord", u"a,b"_s, u"двойн.запятая"_s, {u"a,b"_s}},
        CellLinesCase{"CaretBreaksWithoutWord", u"x^y"_s, u"нет"_s, {u"x"_s, u"y"_s}},
        CellLinesCase{"CaretBreaksWithEmptyWordCell", u"x^y"_s, QString(), {u"x"_s, u"y"_s}},
        CellLinesCase{"EmptyTextHasNoLine", QString(), u"пробел"_s, {}},
        CellLinesCase{"LoneBlankGivesTwoEmptyLines", u" "_s, u"пробел"_s, {QString(), QString()}},
        CellLinesCase{"QuotedLineLosesItsQuotes", u"\"x,y\""_s, u"нет"_s, {u"x,y"_s}},
        CellLinesCase{"QuotedLineKeepsItsCaret", u"\"a^b\"^c"_s, u"нет"_s, {u"a^b"_s, u"c"_s}}),
    [](const ::testing::TestParamInfo<CellLinesCase>& info) { return std::string(info.param.name); });
// clang-format on

} // namespace

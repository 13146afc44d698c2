// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/DelimitedText.h"
#include "support/QtPrinting.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <random>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

QString withNul(const QString& before, const QString& after) {
    return before + QChar(u'\0') + after;
}

struct SplitCase {
    const char* name;
    QString line;
    QStringList fields;
};

void PrintTo(const SplitCase& c, std::ostream* os) {
    *os << c.name;
}

class SplitAtTab : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitAtTab, GivesTheFieldsOfTheLine) {
    EXPECT_EQ(SplitDelimited(GetParam().line, FieldDelimiter), GetParam().fields);
}

INSTANTIATE_TEST_SUITE_P(
    DelimitedText, SplitAtTab,
    ::testing::Values(
        SplitCase{"ThreeFields", u"a\tb\td"_s, {u"a"_s, u"b"_s, u"d"_s}},
        SplitCase{"TwoTabsEncloseAnEmptyField", u"a\t\td"_s, {u"a"_s, {}, u"d"_s}},
        SplitCase{"TabAtTheEndGivesALastEmptyField", u"a\tb\t"_s, {u"a"_s, u"b"_s, {}}},
        SplitCase{"TabAtTheStartGivesAnEmptyFieldZero", u"\ta"_s, {{}, u"a"_s}},
        SplitCase{"EmptyLineHasNoFields", QString(), {}},
        SplitCase{"QuotedFieldHoldsATab", u"\"x\ty\"\tz"_s, {u"x\ty"_s, u"z"_s}},
        SplitCase{"DoubledQuoteInsideQuotesIsOneQuote", u"\"a\"\"b\"\td"_s, {u"a\"b"_s, u"d"_s}},
        SplitCase{"CharacterAfterClosingQuoteStartsTheNextField",
                  u"\"a b\"d e\tf"_s,
                  {u"a b"_s, u"d e"_s, u"f"_s}},
        SplitCase{"UnclosedQuoteTakesTheRestOfTheText", u"\"a b d\te"_s, {u"a b d\te"_s}},
        SplitCase{"TwoQuotesThenTabAreAnEmptyField", u"\"\"\tx"_s, {{}, u"x"_s}},
        SplitCase{"BlanksAreKept", u" a \t b "_s, {u" a "_s, u" b "_s}},
        SplitCase{"QuoteInsideAFieldIsOrdinary", u"a\"b\tc\""_s, {u"a\"b"_s, u"c\""_s}},
        SplitCase{"LoneTabIsTwoEmptyFields", u"\t"_s, {{}, {}}},
        SplitCase{"QuotedFieldThenTabAtTheEnd", u"\"a\"\t"_s, {u"a"_s, {}}},
        SplitCase{"TwoQuotesAloneAreOneEmptyField", u"\"\""_s, {QString()}},
        SplitCase{"TextEndsAtItsFirstNul", withNul(u"a\tb"_s, u"\tc"_s), {u"a"_s, u"b"_s}},
        SplitCase{"NulFirstLeavesNoField", withNul({}, u"a\tb"_s), {}},
        SplitCase{"NulInsideQuotesEndsTheText", withNul(u"\"a\tb"_s, u"\"\tc"_s), {u"a\tb"_s}}),
    [](const ::testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

TEST(DelimitedText, SplitsAtAnyDelimiterCharacter) {
    EXPECT_EQ(SplitDelimited(u"Иванов^\"Клуб^Юг\"^", LineBreakMark),
              (QStringList{u"Иванов"_s, u"Клуб^Юг"_s, {}}));
    // TAB is an ordinary character when the delimiter is "^".
    EXPECT_EQ(SplitDelimited(u"a\tb", LineBreakMark), QStringList{u"a\tb"_s});
}

struct JoinCase {
    const char* name;
    QStringList fields;
    QString text;
};

void PrintTo(const JoinCase& c, std::ostream* os) {
    *os << c.name;
}

class JoinAtTab : public ::testing::TestWithParam<JoinCase> {};

TEST_P(JoinAtTab, GivesTheText) {
    EXPECT_EQ(JoinDelimited(GetParam().fields, FieldDelimiter), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    DelimitedText, JoinAtTab,
    ::testing::Values(
        JoinCase{"EmptyListIsTheEmptyText", {}, QString()},
        // A bare empty text would read back as no field at all.
        JoinCase{"OneEmptyStringIsTwoQuotes", {QString()}, u"\"\""_s},
        JoinCase{"TwoEmptyStringsAreATab", {QString(), QString()}, u"\t"_s},
        JoinCase{"PlainFieldsAreJoinedAsTheyStand", {u"a"_s, u" b "_s, u"Ж21"_s}, u"a\t b \tЖ21"_s},
        JoinCase{"FieldWithATabIsQuoted", {u"x\ty"_s, u"z"_s}, u"\"x\ty\"\tz"_s},
        JoinCase{"QuotesAreDoubledInsideQuotes", {u"a\"b"_s}, u"\"a\"\"b\""_s},
        JoinCase{"LoneQuoteIsQuoted", {u"\""_s, QString()}, u"\"\"\"\"\t"_s},
        JoinCase{"CaretIsOrdinaryAtTab", {u"a^b"_s}, u"a^b"_s}),
    [](const ::testing::TestParamInfo<JoinCase>& info) { return std::string(info.param.name); });

// Pieces chosen to hit every rule of the splitting: delimiters, quotes at the start, inside and
// at the end of a field, doubled quotes, NULs, empty strings and text beyond Latin-1.
QStringList generatedList(std::mt19937& random, bool allowNul) {
    static const QString pieces[] = {u"\t"_s, u"\""_s, u"\"\""_s, u"^"_s,   u"a"_s,
                                     u" "_s,  u"Ж"_s,  u"ёлка"_s, u"М21"_s, u"0"_s};
    constexpr int pieceCount = int(std::size(pieces));
    std::uniform_int_distribution<int> listSize(0, 6);
    std::uniform_int_distribution<int> stringSize(0, 6);
    std::uniform_int_distribution<int> piece(0, allowNul ? pieceCount : pieceCount - 1);
    QStringList list;
    const int n = listSize(random);
    for (int i = 0; i < n; ++i) {
        QString s;
        const int m = stringSize(random);
        for (int j = 0; j < m; ++j) {
            const int p = piece(random);
            s += p == pieceCount ? QString(QChar(u'\0')) : pieces[p];
        }
        list.append(s);
    }
    return list;
}

// What a list comes back as when its joined text is cut at the first NUL.
QStringList cutAtFirstNul(const QStringList& list) {
    QStringList cut;
    for (const QString& s : list) {
        const qsizetype nul = s.indexOf(QChar(u'\0'));
        if (nul >= 0) {
            cut.append(s.left(nul));
            break;
        }
        cut.append(s);
    }
    return cut;
}

TEST(DelimitedText, SplitUndoesJoinForListsWithoutNul) {
    std::mt19937 random(20251012);
    for (QChar delimiter : {FieldDelimiter, LineBreakMark}) {
        for (int i = 0; i < 5000; ++i) {
            const QStringList list = generatedList(random, false);
            const QString joined = JoinDelimited(list, delimiter);
            ASSERT_EQ(SplitDelimited(joined, delimiter), list)
                << "joined as " << ::testing::PrintToString(joined);
        }
    }
}

TEST(DelimitedText, SplitOfJoinIsCutAtTheFirstNul) {
    std::mt19937 random(7);
    int listsWithNul = 0;
    int nulInFirstString = 0;
    for (QChar delimiter : {FieldDelimiter, LineBreakMark}) {
        for (int i = 0; i < 5000; ++i) {
            const QStringList list = generatedList(random, true);
            const QStringList expected = cutAtFirstNul(list);
            if (list.join(QString()).contains(QChar(u'\0'))) {
                ++listsWithNul;
                if (list.front().contains(QChar(u'\0')))
                    ++nulInFirstString;
            }
            const QString joined = JoinDelimited(list, delimiter);
            ASSERT_EQ(SplitDelimited(joined, delimiter), expected)
                << "joined as " << ::testing::PrintToString(joined);
        }
    }
    // The generator must really produce the cases this test is about.
    EXPECT_GT(listsWithNul, 1000);
    EXPECT_GT(nulInFirstString, 100);
}

// The fields SplitDelimitedBytes (or, byRule, SplitDelimitedBytesByRule) finds in the UTF-8 of a
// text, decoded.
QStringList splitBytes(const QString& text, QChar delimiter, bool byRule = false) {
    const QByteArray bytes = text.toUtf8();
    std::vector<FieldPiece> pieces = {FieldPiece{7, 7, false}}; // pieces are appended
    QByteArray side = "side";
    (byRule ? SplitDelimitedBytesByRule : SplitDelimitedBytes)(bytes, char(delimiter.unicode()),
                                                               pieces, side);
    QStringList fields;
    for (size_t p = 1; p < pieces.size(); ++p) {
        const QByteArrayView from = pieces[p].resolved ? QByteArrayView(side) : bytes;
        fields.append(QString::fromUtf8(from.sliced(pieces[p].begin, pieces[p].size)));
    }
    return fields;
}

TEST_P(SplitAtTab, FindsTheSameFieldsInTheUtf8OfTheLine) {
    EXPECT_EQ(splitBytes(GetParam().line, FieldDelimiter), GetParam().fields);
    EXPECT_EQ(splitBytes(GetParam().line, FieldDelimiter, true), GetParam().fields);
}

// The fields SplitIntoFieldEnds finds, decoded; none for a text it leaves to the quoting rule.
std::optional<QStringList> splitIntoEnds(const QString& text, QChar delimiter) {
    const QByteArray bytes = text.toUtf8();
    std::vector<quint16> ends(size_t(bytes.size()) + 1);
    const qsizetype count = SplitIntoFieldEnds(bytes, char(delimiter.unicode()), ends.data());
    if (count < 0)
        return std::nullopt;
    QStringList fields;
    for (qsizetype f = 0; f < count; ++f) {
        const qsizetype begin = f == 0 ? 0 : ends[size_t(f) - 1] + 1;
        fields.append(
            QString::fromUtf8(QByteArrayView(bytes).sliced(begin, ends[size_t(f)] - begin)));
    }
    return fields;
}

TEST(DelimitedText, SplittingBytesFindsWhatSplittingTheTextFinds) {
    // Long texts too, which are searched sixteen bytes at a time with an overlapping last step.
    std::mt19937 random(2026);
    int splitByEnds = 0;
    for (QChar delimiter : {FieldDelimiter, LineBreakMark}) {
        for (int i = 0; i < 5000; ++i) {
            QString text = generatedList(random, true).join(QString());
            if (i % 3 == 0)
                text = QString(int(random() % 40), u'x') + text;
            const QStringList expected = SplitDelimited(text, delimiter);
            ASSERT_EQ(splitBytes(text, delimiter), expected) << ::testing::PrintToString(text);
            ASSERT_EQ(splitBytes(text, delimiter, true), expected)
                << ::testing::PrintToString(text);
            const std::optional<QStringList> byEnds = splitIntoEnds(text, delimiter);
            const bool plain = !text.contains(u'"') && !text.contains(QChar(u'\0'));
            ASSERT_EQ(byEnds.has_value(), plain) << ::testing::PrintToString(text);
            if (byEnds) {
                ++splitByEnds;
                ASSERT_EQ(*byEnds, expected) << ::testing::PrintToString(text);
            }
        }
    }
    EXPECT_GT(splitByEnds, 1000);
    // A text beyond what 16-bit ends reach is left to the quoting rule.
    std::vector<quint16> ends(70002);
    EXPECT_EQ(SplitIntoFieldEnds(QByteArray(70000, 'x'), '\t', ends.data()), -1);
}

} // namespace

// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/ShownLines.h"
#include "results/DelimitedText.h"

#include <gtest/gtest.h>

#include "support/QtPrinting.h"
#include <ostream>

using namespace Qt::StringLiterals;

TEST(ShownLines, KeepsLinesInAscendingOrderOfTheUsersLanguageIgnoringLetterCase) {
    ShownLines shown;
    for (const char16_t* line : {u"в", u"Б", u"а", u"Г"})
        shown.add(QString::fromUtf16(line));
    // Capitals in among the small letters, not before them.
    EXPECT_EQ(shown.lines(), (QStringList{u"а"_s, u"Б"_s, u"в"_s, u"Г"_s}));
}

TEST(ShownLines, DropsALineEqualToOneHeldButForLetterCaseAndKeepsTheFirst) {
    ShownLines shown;
    EXPECT_TRUE(shown.add(u"010\t1\tИванов"_s));
    EXPECT_TRUE(shown.add(u"005\t1\tПетров"_s));
    EXPECT_FALSE(shown.add(u"010\t1\tИВАНОВ"_s));
    EXPECT_EQ(shown.lines(), (QStringList{u"005\t1\tПетров"_s, u"010\t1\tИванов"_s}));
    shown.clear();
    EXPECT_EQ(shown.count(), 0);
}

TEST(ShownLines, AssigningAListKeepsWhatAddingItsLinesOneByOneKeeps) {
    const QStringList lines{u"Б2"_s, u"а1"_s, u"б2"_s, u"A1"_s, u"а1"_s, u"Б1"_s,
                            u""_s,   u"a1"_s, u"Ё"_s,  u"е"_s,  u"ё"_s,  u"Е"_s};
    ShownLines oneByOne;
    for (const QString& line : lines)
        oneByOne.add(line);
    ShownLines assigned;
    assigned.add(u"stale"_s);
    assigned.assign(lines);
    EXPECT_EQ(assigned.lines(), oneByOne.lines());
    EXPECT_LT(assigned.count(), lines.size());
}

TEST(ShownLines, HoldEachLinesFieldsAsSplittingItGives) {
    const QStringList lines{u"010\t1\tИванов\tКлуб"_s,
                            u"\"005\"\t1\t\"a\tb\"\t\"x\"\"y\""_s,
                            u"001\t0\t"_s,
                            u"020\t1\tbefore"_s + QChar(u'\0') + u"\tafter"_s,
                            QString(),
                            u"\"\""_s};
    ShownLines assigned;
    assigned.assign(lines);
    ShownLines added;
    for (const QString& line : lines) {
        added.add(line);
        // Every insertion moves the lines after it: their fields must move along.
        for (int i = 0; i < added.count(); ++i) {
            const QStringList fields = SplitDelimited(added.at(i), FieldDelimiter);
            ASSERT_EQ(added.fieldCount(i), fields.size()) << i;
            for (qsizetype f = 0; f < fields.size(); ++f)
                EXPECT_EQ(added.field(i, f), fields[f]) << i << ", " << f;
        }
    }
    ASSERT_EQ(assigned.lines(), added.lines());
    for (int i = 0; i < assigned.count(); ++i) {
        const QStringList fields = SplitDelimited(assigned.at(i), FieldDelimiter);
        ASSERT_EQ(assigned.fieldCount(i), fields.size()) << i;
        for (qsizetype f = 0; f < fields.size(); ++f)
            EXPECT_EQ(assigned.field(i, f), fields[f]) << i << ", " << f;
        EXPECT_TRUE(assigned.field(i, fields.size()).isEmpty());
    }
}

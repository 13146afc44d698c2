#include "cycle/ShownLines.h"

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

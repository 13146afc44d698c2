// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/logic/FieldLook.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The grid's words as a setup, the operator or a load writes them, and what the board makes of
// them; a word the grid does not know is the column's plainest look.
TEST(FieldLook, IsParsedFromTheGridsWords) {
    struct Case {
        const char16_t* show;
        const char16_t* width;
        const char16_t* alignment;
        const char16_t* wrap;
        FieldLook look;
    };
    const Case cases[] = {
        {u"да", u"12", u"справа", u"пробел", {true, 12, FieldAlignment::Right, FieldWrap::Blank}},
        {u"да",
         u"0",
         u"по центру",
         u"двойн.запятая",
         {true, 0, FieldAlignment::Centre, FieldWrap::DoubleComma}},
        {u"да", u"7", u"слева", u"запятая", {true, 7, FieldAlignment::Left, FieldWrap::Comma}},
        // Not shown: nothing else of the row counts.
        {u"нет", u"12", u"справа", u"пробел", {}},
        {u"", u"12", u"справа", u"пробел", {}},
        // Unknown words and a width that is no number.
        {u"да", u"широко", u"Справа", u"точка", {true, 0, FieldAlignment::Left, FieldWrap::None}},
        {u"да", u"-3", u"", u"", {true, -3, FieldAlignment::Left, FieldWrap::None}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseFieldLook(QString::fromUtf16(c.show), QString::fromUtf16(c.width),
                                 QString::fromUtf16(c.alignment), QString::fromUtf16(c.wrap)),
                  c.look)
            << QString::fromUtf16(c.show).toStdString() << " "
            << QString::fromUtf16(c.alignment).toStdString();
}

// The editors offer exactly the words the board reads, each read back as itself.
TEST(FieldLook, EveryOfferedWordReadsBackAsItself) {
    for (const QString& word : FieldWords::alignments())
        EXPECT_EQ(WordOf(AlignmentOf(word)), word);
    for (const QString& word : FieldWords::wraps())
        EXPECT_EQ(WordOf(WrapOf(word)), word);
    EXPECT_EQ(FieldWords::alignments().size(), 3);
    EXPECT_EQ(FieldWords::wraps().size(), 4);
}

} // namespace

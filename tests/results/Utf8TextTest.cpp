// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/Utf8Text.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <gtest/gtest.h>

#include <ostream>
#include <random>

using namespace Qt::StringLiterals;

namespace {

// The name doubles as the test's name suffix, so it has to be unique and made of characters
// GoogleTest accepts there, without spaces.
struct PlainCase {
    const char* name;
    QByteArray bytes;
    bool plain;
};

// GoogleTest finds this by argument-dependent lookup; without it a failing case would be printed
// as the raw bytes of the struct.
void PrintTo(const PlainCase& c, std::ostream* os) {
    *os << c.name;
}

class Utf8Plainness : public ::testing::TestWithParam<PlainCase> {};

TEST_P(Utf8Plainness, IsTold) {
    EXPECT_EQ(IsPlainUtf8(GetParam().bytes), GetParam().plain);
    // The quick check has to give the same answer as the full one, on broken input too.
    EXPECT_EQ(IsPlainUtf8Quick(GetParam().bytes), GetParam().plain);
    // Plain or not, the length is the decoded text's, and never more than the bytes'.
    EXPECT_EQ(DecodedLength(GetParam().bytes), DecodePlain(GetParam().bytes).size());
    // ASCII reaches this bound with one unit per byte; Ж makes one unit of two bytes, and U+1F600
    // two units of four.
    EXPECT_LE(DecodedLength(GetParam().bytes), GetParam().bytes.size());
}

// The NUL case passes its length, since a bare literal would end at the NUL. "\xE2\x82" stands
// apart from "a" because a hex escape would take the letter as another digit. Noncharacters count
// as not plain, so the highest code point here is U+10FFFD, bytes F4 8F BF BD.
INSTANTIATE_TEST_SUITE_P(
    Utf8Text, Utf8Plainness,
    ::testing::Values(PlainCase{"Empty", "", true}, PlainCase{"Ascii", "00:45:10\tabc", true},
                      PlainCase{"NulIsACharacter", QByteArray("a\0b", 3), true},
                      PlainCase{"Cyrillic", "Ж21 Иванов", true},
                      PlainCase{"ThreeBytes", "\xE2\x82\xAC", true},
                      PlainCase{"BeyondTheBmp", "\xF0\x9F\x98\x80", true},
                      PlainCase{"HighestCodePoint", "\xF4\x8F\xBF\xBD", true},
                      PlainCase{"StrayContinuation", "a\x80", false},
                      PlainCase{"OverlongTwoBytes", "\xC0\x80", false},
                      PlainCase{"OverlongThreeBytes", "\xE0\x80\x80", false},
                      PlainCase{"OverlongFourBytes", "\xF0\x80\x80\x80", false},
                      PlainCase{"Surrogate", "\xED\xA0\x80", false},
                      PlainCase{"BeyondU10FFFF", "\xF4\x90\x80\x80", false},
                      PlainCase{"CutOffAtTheEnd", "Ж\xD0", false},
                      PlainCase{"CutOffByAnAsciiByte",
                                "\xE2\x82"
                                "a",
                                false},
                      PlainCase{"Noncharacter", "\xEF\xBF\xBE", false},
                      PlainCase{"NoncharacterBeyondTheBmp", "\xF0\x9F\xBF\xBF", false},
                      PlainCase{"LongAsciiThenBroken", "0123456789abcdef0123\xFF", false},
                      PlainCase{"LongCyrillic", "Иванова Екатерина Ж", true},
                      PlainCase{"CyrillicThenOverlongLead", "ЖЖЖ\xC1\x81ЖЖЖЖ", false},
                      PlainCase{"CyrillicThenLeadWithoutContinuation",
                                "ЖЖЖ\xD0"
                                "AЖЖЖЖ",
                                false},
                      PlainCase{"CyrillicThenTwoLeads", "ЖЖЖ\xD0\xD0ЖЖЖЖ", false},
                      PlainCase{"BeyondTheBmpThenBroken", "Ж\xF0\x9F\x98\x80\xFF\xD0", false},
                      PlainCase{"InvalidLeadByte", "\xF8\x88\x80\x80\x80", false}),
    [](const ::testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

// Characters from every UTF-8 length and from both sides of the surrogates, where UTF-8 and
// UTF-16 order differ.
QString randomText(std::mt19937& random) {
    // U+FFFD starts with byte EF and U+1F600 with F0, but in UTF-16 the latter starts with D83D,
    // below FFFD. Comparing bytes alone would put this pair the wrong way round.
    static const char32_t chars[] = {U'a',      U'Z',          U'0',          U'Ж',
                                     U'ж',      U'\u00E9',     U'\uD7FF',     U'\uE000',
                                     U'\uFFFD', U'\U0001F600', U'\U00010000', U'\U0010FFFD'};
    QString text;
    for (int n = int(random() % 5); n > 0; --n) {
        const char32_t c = chars[random() % std::size(chars)];
        text += QString::fromUcs4(&c, 1);
    }
    return text;
}

TEST(Utf8Text, OrdersAsUtf16CodeUnitsAndMeasuresInThem) {
    std::mt19937 random(11);
    for (int i = 0; i < 20000; ++i) {
        const QString a = randomText(random);
        // Every seventh pair makes b an extension of a, which random picks would seldom give; when
        // the added text is empty, the two are equal.
        const QString b = i % 7 == 0 ? a + randomText(random) : randomText(random);
        const int expected = QString::compare(a, b, Qt::CaseSensitive);
        const int found = CompareAsUtf16(a.toUtf8(), b.toUtf8());
        // Only the sign is compared, as the size of a comparison result carries no meaning.
        ASSERT_EQ(found < 0, expected < 0) << a.toStdString() << " : " << b.toStdString();
        ASSERT_EQ(found == 0, expected == 0) << a.toStdString() << " : " << b.toStdString();
        ASSERT_EQ(DecodedLength(a.toUtf8()), a.size());
    }
}

// Bytes of every kind a two-byte text may be mistaken for, at every place within and across
// eight-byte words: the length is the decoder's.
TEST(Utf8Text, MeasuresAnyBytesAsTheyDecode) {
    static const uchar kinds[] = {'a',  ' ',  '\t', 0xD0, 0xD1, 0xC2, 0xDF, 0x80, 0x96,
                                  0xBF, 0xC0, 0xC1, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0xFF};
    std::mt19937 random(17);
    for (int i = 0; i < 200000; ++i) {
        QByteArray bytes;
        // Up to 25 pieces give at most 50 bytes, enough to span several words and leave tails of
        // varying length.
        for (int n = int(random() % 26); n > 0; --n) {
            // Mostly whole two-byte characters, so that the long runs are met too.
            if (random() % 3)
                bytes += "Ж";
            else
                bytes += char(kinds[random() % std::size(kinds)]);
        }
        // Hex keeps a failing input readable when its bytes are not valid text.
        ASSERT_EQ(DecodedLength(bytes), DecodePlain(bytes).size()) << bytes.toHex(' ').data();
    }
}

TEST(Utf8Text, SameBytesSeesADifferenceAtAnyPlace) {
    // Sizes 0 to 20 fall below, on and above multiples of eight, so a difference is tried at each
    // place in whole words and in the remainder.
    for (int size = 0; size <= 20; ++size) {
        const QByteArray a(size, 'x');
        EXPECT_TRUE(SameBytes(a, QByteArray(size, 'x'))) << size;
        EXPECT_FALSE(SameBytes(a, QByteArray(size + 1, 'x'))) << size;
        for (int at = 0; at < size; ++at) {
            QByteArray b = a;
            // Writing through the index detaches b from the data it shares with a, so a keeps its
            // bytes for the next round.
            b[at] = 'y';
            EXPECT_FALSE(SameBytes(a, b)) << size << " at " << at;
        }
    }
}

TEST(Utf8Text, DecodesABomAtTheStartAsACharacter) {
    EXPECT_EQ(DecodePlain("\xEF\xBB\xBF"
                          "a"),
              QString(QChar(0xFEFF)) + u"a"_s);
    // Text already in the output must stay in front: D0 96 adds Ж, and the lone FF adds one
    // U+FFFD.
    QString out = u"x"_s;
    AppendPlain(out, "\xD0\x96\xFF");
    EXPECT_EQ(out, u"xЖ"_s + QChar(0xFFFD));
}

} // namespace

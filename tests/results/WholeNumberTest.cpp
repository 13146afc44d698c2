// SPDX-License-Identifier: GPL-3.0-or-later
#include "results/WholeNumber.h"
#include "support/CaseName.h"

#include <QString>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

using namespace Qt::StringLiterals;

namespace {

struct NumberCase {
    QString text;
    std::optional<int> value;
};

void PrintTo(const NumberCase& c, std::ostream* os) {
    *os << '"' << c.text.toStdString() << "\" -> ";
    if (c.value)
        *os << *c.value;
    else
        *os << "not a number";
}

class WholeNumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(WholeNumberText, ReadsAsItsValueOrAsNoNumber) {
    EXPECT_EQ(StrToInt(GetParam().text), GetParam().value);
}

TEST_P(WholeNumberText, FallsBackToTheDefaultExactlyWhenItIsNoNumber) {
    EXPECT_EQ(StrToIntDef(GetParam().text, -77), GetParam().value.value_or(-77));
}

INSTANTIATE_TEST_SUITE_P(
    WholeNumber, WholeNumberText,
    ::testing::Values(
        // decimal forms
        NumberCase{u"0"_s, 0}, NumberCase{u"15"_s, 15}, NumberCase{u"007"_s, 7},
        NumberCase{u"   12"_s, 12}, NumberCase{u"+5"_s, 5}, NumberCase{u"-5"_s, -5},
        NumberCase{u"-0"_s, 0}, NumberCase{u"  -42"_s, -42},
        // hexadecimal forms, with and without a sign
        NumberCase{u"$1F"_s, 31}, NumberCase{u"x1f"_s, 31}, NumberCase{u"X10"_s, 16},
        NumberCase{u"0x10"_s, 16}, NumberCase{u"0XfF"_s, 255}, NumberCase{u"-$10"_s, -16},
        NumberCase{u" +0x7FFFFFFF"_s, 2147483647}, NumberCase{u"-0x80000000"_s, -2147483647 - 1},
        // the edges of 32 signed bits
        NumberCase{u"2147483647"_s, 2147483647}, NumberCase{u"2147483648"_s, std::nullopt},
        NumberCase{u"-2147483648"_s, -2147483647 - 1}, NumberCase{u"-2147483649"_s, std::nullopt},
        NumberCase{u"0x80000000"_s, std::nullopt}, NumberCase{u"$FFFFFFFF"_s, std::nullopt},
        NumberCase{u"99999999999999999999999999999999999999"_s, std::nullopt},
        NumberCase{u"00000000000000000000000000000000000042"_s, 42},
        // everything else
        NumberCase{QString(), std::nullopt}, NumberCase{u"   "_s, std::nullopt},
        NumberCase{u"12 "_s, std::nullopt}, NumberCase{u"1 2"_s, std::nullopt},
        NumberCase{u"- 1"_s, std::nullopt}, NumberCase{u"+"_s, std::nullopt},
        NumberCase{u"-"_s, std::nullopt}, NumberCase{u"+-1"_s, std::nullopt},
        NumberCase{u"$"_s, std::nullopt}, NumberCase{u"0x"_s, std::nullopt},
        NumberCase{u"x"_s, std::nullopt}, NumberCase{u"$-1"_s, std::nullopt},
        NumberCase{u"0x1G"_s, std::nullopt}, NumberCase{u"1F"_s, std::nullopt},
        NumberCase{u"1.5"_s, std::nullopt}, NumberCase{u"1e3"_s, std::nullopt},
        NumberCase{u"\t1"_s, std::nullopt}, NumberCase{u"пять"_s, std::nullopt},
        NumberCase{u"１２"_s, std::nullopt}, NumberCase{u"٣"_s, std::nullopt},
        NumberCase{u"12а"_s, std::nullopt}),
    [](const ::testing::TestParamInfo<NumberCase>& info) { return CaseName(info.param.text); });

} // namespace

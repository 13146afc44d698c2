// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/BoardCycle.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <limits>

struct IntervalCase {
    const char* pollSecondsText;
    int expected;
};

class NextTimerIntervalTest : public testing::TestWithParam<IntervalCase> {};

TEST_P(NextTimerIntervalTest, IsThePollPeriodPlusOneSecondWithinTheTimersRange) {
    EXPECT_EQ(NextTimerInterval(QString::fromUtf8(GetParam().pollSecondsText)),
              GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    PollTexts, NextTimerIntervalTest,
    testing::Values(IntervalCase{"", 16000}, IntervalCase{"abc", 16000}, IntervalCase{"15", 16000},
                    IntervalCase{"0", 1000}, IntervalCase{"2147482", 2147483000},
                    IntervalCase{"2147483", std::numeric_limits<int>::max()},
                    IntervalCase{"2147483647", std::numeric_limits<int>::max()},
                    // Only pasted text is negative; it gives no negative delay.
                    IntervalCase{"-1", 0}, IntervalCase{"-2147483648", 0}),
    [](const testing::TestParamInfo<IntervalCase>& info) {
        return "Seconds" + CaseName(info.param.pollSecondsText);
    });

TEST(TickReloads, OnlyAfterAnIntervalAboveOneSecond) {
    EXPECT_FALSE(TickReloads(50));
    EXPECT_FALSE(TickReloads(1000));
    EXPECT_TRUE(TickReloads(1001));
}

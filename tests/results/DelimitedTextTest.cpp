#include "results/DelimitedText.h"

#include <gtest/gtest.h>

TEST(DelimitedText, Placeholder) {
    EXPECT_EQ(SplitDelimited(u"a\tb", u'\t').size(), 2);
}

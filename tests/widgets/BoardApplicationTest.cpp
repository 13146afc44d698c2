// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/BoardApplication.h"

#include <gtest/gtest.h>

#include <stdexcept>

TEST(ProgramStart, AnEscapedExceptionIsShownWithItsMessageAndGoesNoFurther) {
    QStringList shown;
    auto show = [&](const QString& message) { shown.append(message); };

    EXPECT_TRUE(RunShowingExceptions([] { return true; }, show));
    EXPECT_TRUE(shown.isEmpty());

    EXPECT_FALSE(
        RunShowingExceptions([]() -> bool { throw std::runtime_error("файл занят"); }, show));
    // An exception of no known kind is shown with an empty message.
    EXPECT_FALSE(RunShowingExceptions([]() -> bool { throw 42; }, show));
    EXPECT_EQ(shown, (QStringList{QStringLiteral("файл занят"), QString()}));
}

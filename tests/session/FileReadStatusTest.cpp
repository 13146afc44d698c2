// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/FileReadStatus.h"

#include <gtest/gtest.h>

namespace {

const QDateTime Noon(QDate(2026, 2, 21), QTime(12, 0, 0));

TEST(FileReadStatus, tellsNothingReadBeforeTheFirstRead) {
    FileReadStatus status;
    EXPECT_EQ(status.state(), FileReadStatus::State::NoFile);
    EXPECT_FALSE(status.summary().isEmpty());
}

TEST(FileReadStatus, tellsWhenTheFileWasLastReadAndHowManyResultsItHeld) {
    FileReadStatus status;
    status.recordRead(Noon, 133);
    EXPECT_EQ(status.state(), FileReadStatus::State::Reading);
    EXPECT_TRUE(status.summary().contains(QStringLiteral("12:00:00")));
    EXPECT_TRUE(status.summary().contains(QStringLiteral("133")));
}

// A failure that goes on for several polls keeps the time it began and the latest reason,
// and says how old the data on the board is; a good read ends it.
TEST(FileReadStatus, keepsTheStartOfAFailureUntilTheNextGoodRead) {
    FileReadStatus status;
    status.recordRead(Noon, 133);
    status.recordFailure(Noon.addSecs(16), QStringLiteral("файл занят"));
    status.recordFailure(Noon.addSecs(32), QStringLiteral("файл не найден"));
    EXPECT_EQ(status.state(), FileReadStatus::State::Failing);
    const QString text = status.summary();
    EXPECT_TRUE(text.contains(QStringLiteral("12:00:16")));
    EXPECT_FALSE(text.contains(QStringLiteral("12:00:32")));
    EXPECT_TRUE(text.contains(QStringLiteral("файл не найден")));
    EXPECT_TRUE(text.contains(QStringLiteral("12:00:00")));

    status.recordRead(Noon.addSecs(48), 134);
    EXPECT_EQ(status.state(), FileReadStatus::State::Reading);
    EXPECT_TRUE(status.summary().contains(QStringLiteral("134")));

    status.recordFailure(Noon.addSecs(64), QStringLiteral("файл занят"));
    EXPECT_TRUE(status.summary().contains(QStringLiteral("12:01:04")));
}

// A read held back while a writer is at the file is no failure: the data of the last read stays
// on the board, and the mark says so until a read is taken whole.
TEST(FileReadStatus, tellsAHeldBackReadApartFromAFailure) {
    FileReadStatus status;
    status.recordHeldBack(Noon, std::nullopt);
    EXPECT_EQ(status.state(), FileReadStatus::State::Changing);
    EXPECT_TRUE(status.summary().contains(QStringLiteral("ни разу")));

    status.recordRead(Noon.addSecs(2), 133);
    status.recordHeldBack(Noon.addSecs(4), std::nullopt);
    status.recordHeldBack(Noon.addSecs(6), 134);
    EXPECT_EQ(status.state(), FileReadStatus::State::Changing);
    QString text = status.summary();
    EXPECT_TRUE(text.contains(QStringLiteral("Файл меняется, оставлены прежние данные")));
    EXPECT_TRUE(text.contains(QStringLiteral("12:00:04")));
    EXPECT_TRUE(text.contains(QStringLiteral("12:00:06")));
    EXPECT_TRUE(text.contains(QStringLiteral("134")));

    status.recordFailure(Noon.addSecs(8), QStringLiteral("файл не найден"));
    EXPECT_EQ(status.state(), FileReadStatus::State::Failing);
    status.recordHeldBack(Noon.addSecs(10), std::nullopt);
    EXPECT_EQ(status.state(), FileReadStatus::State::Changing);
    text = status.summary();
    EXPECT_TRUE(text.contains(QStringLiteral("12:00:10")));
    EXPECT_FALSE(text.contains(QStringLiteral("не найден")));

    status.recordRead(Noon.addSecs(12), 135);
    EXPECT_EQ(status.state(), FileReadStatus::State::Reading);
}

// Held back whole poll after poll, the board no longer follows the file: that is a failure,
// since the holding began. A poll that takes the finished lines ends it.
TEST(FileReadStatus, holdingBackWholePollAfterPollBecomesAFailure) {
    FileReadStatus status;
    status.recordRead(Noon, 133);
    const int limit = FileReadStatus::HeldBackPollsBeforeFailing;
    for (int poll = 1; poll < limit; ++poll)
        status.recordHeldBack(Noon.addSecs(2 * poll), std::nullopt);
    EXPECT_EQ(status.state(), FileReadStatus::State::Changing);
    status.recordHeldBack(Noon.addSecs(2 * limit), std::nullopt);
    EXPECT_EQ(status.state(), FileReadStatus::State::Failing);
    const QString text = status.summary();
    EXPECT_TRUE(text.contains(QStringLiteral("с 12:00:02")));
    EXPECT_TRUE(text.contains(QStringLiteral("меняется")));
    EXPECT_TRUE(text.contains(QStringLiteral("133")));

    status.recordHeldBack(Noon.addSecs(2 * limit + 2), 134);
    EXPECT_EQ(status.state(), FileReadStatus::State::Changing);
    for (int poll = 1; poll < limit; ++poll)
        status.recordHeldBack(Noon.addSecs(2 * limit + 2 + 2 * poll), std::nullopt);
    EXPECT_EQ(status.state(), FileReadStatus::State::Changing);
}

TEST(FileReadStatus, givesTheDateOnceAFailureOutlastsMidnight) {
    FileReadStatus status;
    status.recordRead(Noon, 1);
    status.recordFailure(Noon.addDays(1), QStringLiteral("нет доступа"));
    EXPECT_TRUE(status.summary().contains(QStringLiteral("21.02.2026 12:00:00")));
}

} // namespace

namespace {

// An address is named first, and its last answer told: unchanged or new data, or the reason
// it failed, with the data the board keeps.
TEST(FileReadStatus, anAddressIsNamedWithItsLastAnswer) {
    FileReadStatus status;
    status.setSource(QStringLiteral("http://***@timing:2009/meos"), true);
    status.recordRead(Noon, 40);
    EXPECT_EQ(status.summary(), QStringLiteral("Адрес: http://***@timing:2009/meos\nПоследний "
                                               "ответ в 12:00:00: новые данные\nСтрок "
                                               "результатов: 40"));
    status.recordRead(Noon.addSecs(5), 40, true);
    EXPECT_TRUE(status.summary().contains(u"Последний ответ в 12:00:05: без изменений"));
    status.recordFailure(Noon.addSecs(10), QStringLiteral("адрес не отвечает"));
    EXPECT_EQ(status.state(), FileReadStatus::State::Failing);
    EXPECT_EQ(status.summary(), QStringLiteral("Адрес: http://***@timing:2009/meos\nАдрес не "
                                               "читается с 12:00:10: адрес не отвечает\nНа табло "
                                               "данные ответа в 12:00:05 (строк результатов: 40)"));
}

} // namespace

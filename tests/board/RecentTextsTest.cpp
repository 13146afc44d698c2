// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/logic/RecentTexts.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// A board in current-finish mode, round after round: the same standing texts shown at every
// tick and a few new ones (a new finisher's name, club and time) that stay on the board for a
// few rounds before they scroll off.
struct TextCacheBoard {
    RecentTexts<int> cache;
    long measured = 0;
    long wrong = 0; // widths found that are not the text's own

    int width(const QString& text) {
        if (const std::optional<int> found = cache.find(text))
            return *found;
        ++measured;
        cache.insert(text, int(text.size()));
        return int(text.size());
    }

    void show(const QStringList& texts) {
        cache.nextRound();
        for (const QString& text : texts)
            wrong += width(text) != text.size();
    }
};

QStringList Standing(int count) {
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts.append(QStringLiteral("Место %1").arg(i));
    return texts;
}

TEST(RecentTexts, KeepWhatTheBoardShowsAndForgetWhatLeftIt) {
    // Below and above the number of texts a round may keep without sweeping.
    for (const int standingCount : {20, 600}) {
        SCOPED_TRACE(standingCount);
        TextCacheBoard board;
        const QStringList standing = Standing(standingCount);
        board.show(standing);
        const long first = board.measured;
        constexpr int Rounds = 2000;
        constexpr int NewPerRound = 3;
        constexpr int RoundsShown = 4;
        QStringList fresh;
        for (int round = 0; round < Rounds; ++round) {
            for (int n = 0; n < NewPerRound; ++n)
                fresh.append(QStringLiteral("Финишёр %1/%2").arg(round).arg(n));
            if (fresh.size() > NewPerRound * RoundsShown)
                fresh.remove(0, NewPerRound);
            board.show(standing + fresh);
        }
        // Each text is measured once while it stays on the board, the standing ones only at
        // the start.
        EXPECT_EQ(board.measured, first + long(Rounds) * NewPerRound);
        EXPECT_EQ(board.wrong, 0);
        // Tens of thousands of texts went by; what is held is of the order of one board.
        const qsizetype shown = standingCount + NewPerRound * RoundsShown;
        EXPECT_LE(board.cache.size(), 2 * (shown + RecentTexts<int>::Slack));
    }
}

TEST(RecentTexts, StayBoundedWhenNoRoundEverEnds) {
    RecentTexts<int> cache;
    const QString standing = QStringLiteral("всегда на виду");
    cache.insert(standing, 7);
    for (int i = 0; i < 5 * RecentTexts<int>::MostPerRound; ++i) {
        cache.insert(QString::number(i), i);
        ASSERT_EQ(cache.find(standing), 7) << i;
    }
    EXPECT_LE(cache.size(), 2 * RecentTexts<int>::MostPerRound + 2);
    EXPECT_EQ(cache.find(QString::number(5 * RecentTexts<int>::MostPerRound - 1)),
              5 * RecentTexts<int>::MostPerRound - 1);
    cache.clear();
    EXPECT_EQ(cache.find(standing), std::nullopt);
}

} // namespace

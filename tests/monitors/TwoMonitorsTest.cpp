// SPDX-License-Identifier: GPL-3.0-or-later
#include "board/ui/BoardWindow.h"
#include "settings/ui/SettingsWindow.h"
#include "settings/ui/SetupFiles.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Board {
    SettingsWindow settings;
    BoardWindow board;
    QStringList messages;
    Board() {
        settings.setBoard(&board);
        settings.messageBox = [this](const QString& text) { messages.append(text); };
    }
};

// Each board of one machine is set up on its own monitor with its own group, saved, and then
// both come back from their setups alone: each board on its monitor, paging its group.
TEST(TwoBoardsOnTwoMonitors, eachComeBackOnItsMonitorWithItsGroups) {
    const QList<QScreen*> screens = QGuiApplication::screens();
    ASSERT_EQ(screens.size(), 2) << "the offscreen platform did not take the two-monitor file";
    // The second monitor is the primary one nowhere; the setup must find it by its name.
    ASSERT_EQ(screens[1]->name(), QStringLiteral("RIGHT-2"));

    QTemporaryDir dir;
    const QString results = dir.filePath(QStringLiteral("старт.vkd"));
    {
        QFile file(results);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0\tМ21\n0\tЖ21\n"
                   "101\tМ21\t0001\t1\tСмирнов Алексей\t10:01\n"
                   "102\tЖ21\t0001\t1\tКузнецова Анна\t11:02\n");
    }
    const struct {
        int monitor;
        QString group;
        QString setup;
    } boards[] = {{0, QStringLiteral("М21"), dir.filePath(QStringLiteral("финиш.ini"))},
                  {1, QStringLiteral("Ж21"), dir.filePath(QStringLiteral("зал.ini"))}};

    for (const auto& wanted : boards) {
        Board setUp;
        ASSERT_TRUE(setUp.settings.openResultsFile(results));
        setUp.settings.monitorBox->setCurrentIndex(wanted.monitor);
        setUp.settings.tickedGroupsButton->setChecked(true);
        setUp.settings.session.groupModel.setChecked(
            setUp.settings.session.groupModel.indexOfName(wanted.group), true);
        ASSERT_TRUE(setUp.settings.setupFiles->save(wanted.setup));
    }

    Board first;
    Board second;
    Board* running[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
        Board& board = *running[i];
        ASSERT_TRUE(board.settings.setupFiles->load(boards[i].setup));
        EXPECT_EQ(board.messages, QStringList());
        board.settings.startBoard();
    }
    for (int tick = 0; tick < 3; ++tick)
        for (Board* board : running) {
            board->settings.pollTick();
            board->settings.waitForRead();
        }

    for (int i = 0; i < 2; ++i) {
        const BoardWindow& board = running[i]->board;
        EXPECT_EQ(board.geometry(), screens[boards[i].monitor]->geometry()) << "board " << i;
        EXPECT_EQ(board.view().header.trimmed(), boards[i].group) << "board " << i;
        EXPECT_EQ(board.view().items.size(), 1) << "board " << i;
    }
}

} // namespace
